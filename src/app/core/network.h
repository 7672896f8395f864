#pragma once

// Favicons per domain with a disk cache, and link reachability checks.

#include <QCache>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QTimer;

namespace orvane {

constexpr int REQUEST_TIMEOUT_MS = 8000;
// Whole-request limit: a server that trickles bytes never trips the transfer
// time-out, which only measures silence.
constexpr int REQUEST_DEADLINE_MS = 20000;
constexpr qint64 MAX_FAVICON_BYTES = 524288;
extern const char *const USER_AGENT;

// Where favicons come from when nothing is configured otherwise.
extern const char *const DIRECT_FAVICON_PATTERN; // "{domain}" is replaced
extern const char *const FAVICON_LOOKUP_BASE;

// Lower-case host of a URL without one leading "www.", or empty.
QString extract_domain(const QString &url);

// The common setup of every request: transfer time-out, User-Agent, and
// redirects followed except from HTTPS to plain HTTP.
QNetworkRequest _make_request(const QString &url, int timeout_ms = REQUEST_TIMEOUT_MS);

// Cache file name of a domain: characters outside [A-Za-z0-9.-] become "_".
QString _safe_filename(const QString &domain);

// Query value for the lookup service: every UTF-8 byte except the
// unreserved characters as upper-case %XX.
QString _percent_encode_strict(const QString &text);

struct FileStamp
{
    qint64 modified = 0;
    qint64 size = -1;
    bool operator==(const FileStamp &o) const { return modified == o.modified && size == o.size; }
};

class FaviconService : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_CONCURRENT = 6;

    // cache_dir is created (with parents) when missing.
    explicit FaviconService(const QString &cache_dir, QObject *parent = nullptr);
    ~FaviconService() override;

    QPixmap get_cached_pixmap(const QString &domain) const;
    void fetch(const QString &domain);

    // Seams for tests and benchmarks; production keeps the defaults.
    void set_direct_url_pattern(const QString &pattern) { _direct_pattern = pattern; }
    void set_lookup_base(const QString &base) { _lookup_base = base; }
    void set_transfer_timeout(int ms) { _timeout_ms = ms; }
    void set_deadline(int ms) { _deadline_ms = ms; }
    void set_ssl_configuration(const QSslConfiguration &config) { _ssl = config; }
    void set_memo_enabled(bool enabled);

    QString _cache_path(const QString &domain) const;

    QNetworkAccessManager *const manager;

Q_SIGNALS:
    void favicon_ready(const QString &domain);

private:
    struct MemoEntry
    {
        FileStamp stamp;
        QPixmap pixmap;
    };

    void _pump();
    QNetworkReply *_get(const QString &url);
    void _try_direct(const QString &domain);
    void _on_direct_finished(QNetworkReply *reply, const QByteArray &body, const QString &domain);
    void _try_fallback(const QString &domain);
    void _on_fallback_finished(QNetworkReply *reply, const QByteArray &body, const QString &domain);
    void _cache_and_emit(const QString &domain, const QPixmap &pixmap);
    static bool _succeeded(QNetworkReply *reply);

public:
    // A pixmap of a reply body within the size and dimension limits, or null.
    static QPixmap _decode_icon(const QByteArray &body);
    // The same without the limit on the body's size (cache files).
    static QPixmap _decode_within_limits(const QByteArray &body);

private:
    QString _cache_dir;
    QString _direct_pattern;
    QString _lookup_base;
    int _timeout_ms = REQUEST_TIMEOUT_MS;
    int _deadline_ms = REQUEST_DEADLINE_MS;
    std::optional<QSslConfiguration> _ssl;

    QSet<QString> _pending;
    std::deque<QString> _queue;
    QSet<QString> _queued;
    QSet<QString> _failed;

    // Decoded cache files by path, valid while the file's time and size
    // stay the same; bounded by pixel bytes.
    bool _memo_enabled = true;
    mutable QCache<QString, MemoEntry> _memo;
};

// HTTP statuses that always mean a link is gone.
constexpr int GONE_STATUSES[] = {404, 410};

// The reachability rule: status is the HTTP status when a response arrived.
bool _is_reachable(QNetworkReply::NetworkError error, std::optional<int> status);

// Aborts the reply once `ms` have passed since it started.
void _limit_duration(QNetworkReply *reply, int ms);

// What the system says about the network.
enum class NetworkState
{
    Unknown, // no way to tell on this platform
    Offline,
    Online
};

class LinkHealthChecker : public QObject
{
    Q_OBJECT
public:
    static constexpr double CHECK_COOLDOWN_SEC = 60.0;
    static constexpr int MAX_CONCURRENT = 6;

    using Clock = std::function<double()>; // monotonic seconds

    explicit LinkHealthChecker(QObject *parent = nullptr);
    ~LinkHealthChecker() override;

    void check(const QString &link_id, const QString &url);
    // The same without waiting out the cool-down: the user asked.
    void check_again(const QString &link_id, const QString &url)
    {
        _last_checked.remove(link_id);
        check(link_id, url);
    }

    // A check that fails without any HTTP status says nothing about the
    // link while the machine is offline: the system reports no network, or
    // every check of a burst (two or more in a row with nothing in between)
    // failed the same way. Such links get no result and are checked again
    // when the network returns (or after the cool-down when the system
    // cannot tell). A dead host among answering ones is still unreachable.
    void network_changed();
    // Links waiting for the network to return.
    int deferred_count() const { return int(_deferred.size()); }

    // Seams for tests; production keeps the defaults.
    void set_clock(Clock clock) { _clock = std::move(clock); }
    void set_transfer_timeout(int ms) { _timeout_ms = ms; }
    void set_deadline(int ms) { _deadline_ms = ms; }
    void set_ssl_configuration(const QSslConfiguration &config) { _ssl = config; }
    // Where the system's view of the network comes from; by default
    // QNetworkInformation, where the platform has a backend for it.
    void set_network_state_source(std::function<NetworkState()> source)
    {
        _network_state = std::move(source);
    }
    void set_retry_interval(int ms);

    QNetworkAccessManager *const manager;

Q_SIGNALS:
    void link_checked(const QString &link_id, bool healthy);

private:
    struct Failure
    {
        QString link_id;
        QString url;
        QNetworkReply::NetworkError error;
    };

    void _pump();
    void _on_finished(QNetworkReply *reply, const QString &link_id, const QString &url);
    void _end_burst();
    void _defer(const QString &link_id, const QString &url);
    void _report(const QString &link_id, bool healthy);
    NetworkState _system_network_state();

    Clock _clock;
    int _timeout_ms = REQUEST_TIMEOUT_MS;
    int _deadline_ms = REQUEST_DEADLINE_MS;
    std::optional<QSslConfiguration> _ssl;
    std::function<NetworkState()> _network_state;
    bool _watching_system = false;

    // Failures without a status, held until the burst they belong to ends.
    std::vector<Failure> _burst_failures;
    bool _burst_answered = false;
    QHash<QString, QString> _deferred; // link id -> URL
    QTimer *_retry_timer;

    QSet<QString> _inflight;
    QHash<QString, double> _last_checked;
    std::deque<std::pair<QString, QString>> _queue;
    QSet<QString> _queued;
};

} // namespace orvane
