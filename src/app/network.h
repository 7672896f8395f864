#pragma once

// Favicons per domain with a disk cache, and link reachability checks.

#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvane {

constexpr int REQUEST_TIMEOUT_MS = 8000;
constexpr qint64 MAX_FAVICON_BYTES = 524288;
extern const char *const USER_AGENT;

// Lower-case host of a URL without one leading "www.", or empty.
QString extract_domain(const QString &url);

// The common setup of every request: transfer time-out, User-Agent, and
// redirects followed except from HTTPS to plain HTTP.
QNetworkRequest _make_request(const QString &url, int timeout_ms = REQUEST_TIMEOUT_MS);

class FaviconService : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_CONCURRENT = 6;

    // cache_dir is created (with parents) when missing.
    explicit FaviconService(const QString &cache_dir, QObject *parent = nullptr);

    QPixmap get_cached_pixmap(const QString &domain) const;
    void fetch(const QString &domain);

Q_SIGNALS:
    void favicon_ready(const QString &domain);

    // The members below are declared by the network module itself.
};

class LinkHealthChecker : public QObject
{
    Q_OBJECT
public:
    explicit LinkHealthChecker(QObject *parent = nullptr);

    void check(const QString &link_id, const QString &url);

Q_SIGNALS:
    void link_checked(const QString &link_id, bool healthy);
};

} // namespace orvane
