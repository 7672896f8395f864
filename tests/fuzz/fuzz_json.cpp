// Feeds arbitrary bytes to the JSON reader and the library-file acceptance;
// whatever reads must write and read back to the same bytes.

#include "app/json.h"
#include "app/models.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orvane;

namespace {

[[noreturn]] void fault(const char *what, const QByteArray &bytes)
{
    std::fprintf(stderr, "%s\n--- bytes ---\n%.*s\n", what, int(bytes.size()), bytes.constData());
    std::abort();
}

// Write, read again, write again: the two writes must agree. (Values are not
// compared directly, since NaN never equals itself.)
QByteArray check_round_trip(const JsonValue &value)
{
    const QByteArray first = write_json(value, LineEnding::LF);
    QString error;
    const std::optional<JsonValue> again = parse_json(first, &error);
    if (!again)
        fault(qPrintable(QStringLiteral("written JSON does not read back: ") + error), first);
    if (write_json(*again, LineEnding::LF) != first)
        fault("second write differs from the first", first);
    const QByteArray crlf = write_json(*again, LineEnding::CRLF);
    if (QByteArray(first).replace('\n', "\r\n") != crlf)
        fault("CRLF form differs from the LF form", crlf);
    return first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<JsonValue> value = parse_json(bytes, &error);
    if (!value) {
        if (!error.contains(QStringLiteral("line")) || !error.contains(QStringLiteral("column")))
            fault(qPrintable(QStringLiteral("error without a position: ") + error), bytes);
        return 0;
    }
    check_round_trip(*value);

    // A library that is accepted must save and load back to the same file.
    if (const std::optional<Library> lib = accept_library(*value)) {
        const QByteArray saved = check_round_trip(library_to_json(lib->categories, lib->links));
        if (write_library_json(lib->categories, lib->links, LineEnding::LF) != saved)
            fault("the direct library writer differs from the tree's", saved);
        const std::optional<JsonValue> reread = parse_json(saved);
        const std::optional<Library> again = reread ? accept_library(*reread) : std::nullopt;
        if (!again)
            fault("a saved library is not accepted", saved);
        if (write_json(library_to_json(again->categories, again->links), LineEnding::LF) != saved)
            fault("a saved library loads back differently", saved);
    }
    return 0;
}
