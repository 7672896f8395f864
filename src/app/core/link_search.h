#pragma once

// The search over all links: a link matches when the query is part of its
// title, description or URL (each on its own), both folded as search_fold
// does (case and accents set aside), and results come in the order of their
// lower-cased titles (the URL for an untitled link), by code point, equal
// keys in library order.

#include "core/models.h"

#include <QString>
#include <vector>

namespace orvane {

class LinkSearch
{
public:
    // Indexes into links of the links matching query, in result order.
    std::vector<int> matches(const std::vector<Link> &links, const QString &query);

private:
    // Keeps no copy of the texts, which would cost about half the library's
    // memory: each search folds them as it reads them. Only the order
    // of the whole library is kept, with a hash of each link's sort key to
    // tell when it must be made again.
    void order(const std::vector<Link> &links);

    std::vector<int> order_;
    std::vector<int> rank_;
    std::vector<quint64> key_hashes_;
    QString scratch_;
};

} // namespace orvane
