#pragma once

// The quick launcher's matching: every word of the query must be found in a
// link. A word found whole at a word's start in the title or the host counts
// most, then one found at a word's start there, then one found anywhere in
// the title, address or description. Equal matches go by use: links opened
// often and lately first (each open counts half as much per 30 days of age),
// then the later last open, then library order. An empty query lists the
// links opened before, by use.

#include "core/models.h"

#include <QString>
#include <vector>

namespace orvane {

// The host of an address: what follows "//" up to the path, port or query.
QStringView address_host(QStringView url);

class QuickLaunch
{
public:
    // Indexes into links of the best `limit` matches, best first, at the
    // time `now_ms` (ms since the epoch).
    std::vector<int> best(const std::vector<Link> &links, const QString &query, int limit,
                          qint64 now_ms);

    // The links changed: forget what the last query found.
    void reset();

private:
    // Which characters (case-folded, in 64 classes) each link's texts hold:
    // a word missing one of its classes is skipped without reading texts.
    void index(const std::vector<Link> &links);

    std::vector<quint64> masks_;
    // The classes of the characters that start a word of the title or host:
    // a link without a word's first one finds it nowhere at a word's start.
    std::vector<quint64> start_masks_;
    // Every link holding the characters of the last query, for the next key
    // that only adds to it.
    QString last_query_;
    std::vector<int> last_matches_;
    bool have_last_ = false;
};

} // namespace orvane
