#include "core/text_hash.h"

// Header-only use of xxHash: its short-input path inlines into the caller.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace orvane {

quint64 text_hash(QStringView text, quint64 seed)
{
    return XXH3_64bits_withSeed(text.data(), std::size_t(text.size()) * sizeof(QChar), seed);
}

} // namespace orvane
