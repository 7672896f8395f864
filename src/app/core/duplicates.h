#pragma once

// The one rule for "the same address", and the groups of links that share one.

#include "core/models.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace orvane {

// What two addresses must share to be the same page: scheme and host
// without case (a host in any script as its ASCII form), no default port,
// no trailing slash on the path, no fragment, no tracking parameters
// (utm_*, fbclid, gclid); "www." and the other parameters, in their order,
// are kept. Text that is no address with a host is its own key, trimmed.
QString address_key(const QString &url);

// A link of `links` with the same address as `url`, or null.
const Link *link_with_address(const std::vector<Link> &links, const QString &url);

struct DuplicateGroup
{
    QString key;
    // In library order: the oldest first.
    std::vector<QString> link_ids;
};

// Groups of two or more links with one key, largest first (equal sizes in
// the order their first link joined the library); keys in `kept` are left out.
std::vector<DuplicateGroup> find_duplicates(const std::vector<Link> &links,
                                            const QSet<QString> &kept = {});

// The link a group keeps unless the user picks another: the oldest with a
// description, else the oldest.
// by_id finds the links of the library.
QString suggested_keeper(const DuplicateGroup &group, const QHash<QString, const Link *> &by_id);

} // namespace orvane
