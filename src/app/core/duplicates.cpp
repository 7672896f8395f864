#include "core/duplicates.h"

#include <QHash>
#include <QUrl>
#include <algorithm>

namespace orvane {

namespace {

bool is_tracking(QStringView parameter)
{
    const QStringView name = parameter.left(parameter.indexOf(QLatin1Char('=')));
    return name.startsWith(QLatin1String("utm_"), Qt::CaseInsensitive) ||
           name.compare(QLatin1String("fbclid"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("gclid"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString address_key(const QString &url)
{
    const QString trimmed = url.trimmed();
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return trimmed;

    const QString scheme = parsed.scheme().toLower();
    QString host = QString::fromLatin1(QUrl::toAce(parsed.host()));
    if (host.isEmpty())
        host = parsed.host();
    QString key = scheme + QLatin1String("://");
    const QString user = parsed.userInfo(QUrl::FullyEncoded);
    if (!user.isEmpty())
        key += user + QLatin1Char('@');
    key += host.toLower();
    const int port = parsed.port();
    const bool default_port = (port == 80 && scheme == QLatin1String("http")) ||
                              (port == 443 && scheme == QLatin1String("https"));
    if (port >= 0 && !default_port)
        key += QLatin1Char(':') + QString::number(port);
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    key += path;
    if (parsed.hasQuery()) {
        QString kept;
        const QString query = parsed.query(QUrl::FullyEncoded);
        for (const QStringView parameter : QStringView(query).split(QLatin1Char('&'))) {
            if (parameter.isEmpty() || is_tracking(parameter))
                continue;
            kept += (kept.isEmpty() ? QLatin1Char('?') : QLatin1Char('&')) + parameter.toString();
        }
        key += kept;
    }
    return key;
}

const Link *link_with_address(const std::vector<Link> &links, const QString &url)
{
    const QString key = address_key(url);
    // Only an address naming the host in either of its forms can match:
    // parsing every address of a large library would make adding slow.
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString host = parsed.host();
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    for (const Link &link : links) {
        if (!host.isEmpty() && !link.url.contains(host, Qt::CaseInsensitive) &&
            (ace.isEmpty() || !link.url.contains(ace, Qt::CaseInsensitive)))
            continue;
        if (address_key(link.url) == key)
            return &link;
    }
    return nullptr;
}

std::vector<DuplicateGroup> find_duplicates(const std::vector<Link> &links,
                                            const QSet<QString> &kept)
{
    QHash<QString, std::size_t> group_of;
    group_of.reserve(int(links.size()));
    std::vector<DuplicateGroup> groups;
    for (const Link &link : links) {
        QString key = address_key(link.url);
        auto it = group_of.find(key);
        if (it == group_of.end()) {
            it = group_of.insert(key, groups.size());
            groups.push_back({std::move(key), {}});
        }
        groups[*it].link_ids.push_back(link.id);
    }
    std::vector<DuplicateGroup> out;
    for (DuplicateGroup &group : groups)
        if (group.link_ids.size() > 1 && !kept.contains(group.key))
            out.push_back(std::move(group));
    std::stable_sort(out.begin(), out.end(), [](const DuplicateGroup &a, const DuplicateGroup &b) {
        return a.link_ids.size() > b.link_ids.size();
    });
    return out;
}

QString suggested_keeper(const DuplicateGroup &group, const QHash<QString, const Link *> &by_id)
{
    for (const QString &id : group.link_ids) {
        const Link *link = by_id.value(id, nullptr);
        if (link && !link->description.trimmed().isEmpty())
            return id;
    }
    return group.link_ids.empty() ? QString() : group.link_ids.front();
}

} // namespace orvane
