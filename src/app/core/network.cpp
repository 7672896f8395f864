#include "core/network.h"

#include "core/bounded_http.h"
#include "core/regular_file.h"
#include "core/storage.h"
#include "core/text_case.h"

#include <QBuffer>
#include <QDir>
#include <QHostAddress>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>

namespace orvane {

const char *const USER_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                               "(KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";
const char *const DIRECT_FAVICON_PATTERN = "https://{domain}/favicon.ico";
const char *const FAVICON_LOOKUP_BASE = "https://www.google.com";

namespace {

constexpr int MIN_ICON_WIDTH = 8;
constexpr int MAX_ICON_SIDE = 1024;
// Qt's own reads stay small; the body is collected (and counted) by us.
constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;
// Decoded favicons kept in memory, in bytes of pixel data.
constexpr int MEMO_MAX_BYTES = 64 * 1024 * 1024;
// A cache file is a PNG of at most 1024 x 1024 pixels, as we wrote it.
constexpr qint64 MAX_CACHE_FILE_BYTES = 8 * 1024 * 1024;

bool is_scheme(QStringView s)
{
    if (s.isEmpty() || !(s[0].isLetter() && s[0].unicode() < 128))
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Host of a URL per the generic syntax; nothing when the URL cannot be parsed.
std::optional<QString> host_of(const QString &url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !is_scheme(QStringView(url).left(colon)))
        return QString();
    QStringView rest = QStringView(url).mid(colon + 1);
    if (!rest.startsWith(u"//"))
        return QString();
    rest = rest.mid(2);
    qsizetype end = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            end = i;
            break;
        }
    }
    QStringView host = rest.left(end);
    const qsizetype at = host.lastIndexOf(u'@');
    if (at >= 0)
        host = host.mid(at + 1);

    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QStringView after = host.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return std::nullopt;
        const QString inner = host.mid(1, close - 1).toString();
        if (inner.contains(u'[') || QHostAddress(inner).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return inner;
    }
    if (host.contains(u'[') || host.contains(u']'))
        return std::nullopt;
    const qsizetype port = host.indexOf(u':');
    if (port >= 0)
        host = host.left(port);
    return host.toString();
}

// Modification time (as precise as the file system keeps it) and size; a
// cheap test of whether a file changed since it was last decoded.
std::optional<FileStamp> file_stamp(const QString &path)
{
    namespace fs = std::filesystem;
    const fs::path p(path.toStdU16String());
    std::error_code ec;
    const auto modified = fs::last_write_time(p, ec);
    if (ec)
        return std::nullopt;
    const auto size = fs::file_size(p, ec);
    if (ec)
        return std::nullopt;
    return FileStamp{qint64(modified.time_since_epoch().count()), qint64(size)};
}

// Writes a cache file beside its place and renames it there, so that a link
// planted at the place is replaced, never written through. Not synced: a
// cache file lost to a power cut is fetched again.
void save_cache_file(const QString &path, const QByteArray &bytes)
{
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    QFile file(tmp);
    // NewOnly is O_EXCL: nothing that stands there, a link included, is opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    std::error_code ec;
    if (written)
        std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), ec);
    if (!written || ec)
        QFile::remove(tmp);
}

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<int> http_status(const QNetworkReply *reply)
{
    const QVariant v = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

// A released reply reaches our handlers no more, even when the event loop is
// slow to delete it. Only our own connections go: Qt's internal ones still
// have to carry an abort to the connection.
void release_reply(QNetworkReply *reply, QObject *owner)
{
    QObject::disconnect(reply, nullptr, owner, nullptr);
    reply->deleteLater();
}

} // namespace

QString extract_domain(const QString &url)
{
    const std::optional<QString> host = host_of(url);
    if (!host || host->isEmpty())
        return QString();
    QString domain = lower_full(*host);
    if (domain.startsWith(QLatin1String("www.")))
        domain.remove(0, 4);
    return domain;
}

QNetworkRequest _make_request(const QString &url, int timeout_ms)
{
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeout_ms);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(USER_AGENT));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QString _safe_filename(const QString &domain)
{
    QString name;
    name.reserve(domain.size() + 4);
    for (const char32_t c : domain.toUcs4()) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-';
        name.append(ok ? QChar(char16_t(c)) : QLatin1Char('_'));
    }
    return name + QLatin1String(".png");
}

QString _percent_encode_strict(const QString &text)
{
    // QUrl's encoder exempts exactly the unreserved set and writes upper-case hex.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// ---------------------------------------------------------------------------
// FaviconService

FaviconService::FaviconService(const QString &cache_dir, QObject *parent)
    : QObject(parent), manager(new BoundedAccessManager(this)), _cache_dir(cache_dir),
      _direct_pattern(QString::fromLatin1(DIRECT_FAVICON_PATTERN)),
      _lookup_base(QString::fromLatin1(FAVICON_LOOKUP_BASE)), _memo(MEMO_MAX_BYTES)
{
    // Without the directory every save fails quietly and favicons are
    // fetched again; nothing else depends on it. Which sites the user keeps
    // is nobody else's business, so the folder is the user's alone.
    if (make_private_dir(_cache_dir))
        tighten_private_dir(_cache_dir);
}

FaviconService::~FaviconService()
{
    // Replies aborted while the manager goes down must not reach our handlers.
    const auto replies = manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect(this);
}

void FaviconService::set_memo_enabled(bool enabled)
{
    _memo_enabled = enabled;
    _memo.clear();
}

QString FaviconService::_cache_path(const QString &domain) const
{
    return QDir(_cache_dir).filePath(_safe_filename(domain));
}

QPixmap FaviconService::get_cached_pixmap(const QString &domain) const
{
    if (domain.isEmpty())
        return QPixmap();
    const QString path = _cache_path(domain);
    const std::optional<FileStamp> stamp = file_stamp(path);
    if (!stamp)
        return QPixmap();
    if (_memo_enabled) {
        if (const MemoEntry *hit = _memo.object(path); hit && hit->stamp == *stamp)
            return hit->pixmap;
    }
    // The cache is in the data folder: a link or a FIFO planted there is
    // no favicon of ours, and is never followed or waited on.
    QPixmap pixmap;
    if (const auto bytes = read_regular_file(path, SymbolicLinks::refuse, MAX_CACHE_FILE_BYTES))
        pixmap = _decode_within_limits(*bytes);
    if (_memo_enabled) {
        const qint64 bytes =
            qint64(pixmap.width()) * pixmap.height() * qMax(pixmap.depth(), 8) / 8 + 64;
        if (bytes < MEMO_MAX_BYTES)
            _memo.insert(path, new MemoEntry{*stamp, pixmap}, bytes);
    }
    return pixmap;
}

void FaviconService::fetch(const QString &domain)
{
    if (domain.isEmpty())
        return;
    if (_pending.contains(domain) || _queued.contains(domain))
        return;
    if (_failed.contains(domain))
        return;
    if (!get_cached_pixmap(domain).isNull())
        return;
    _queue.push_back(domain);
    _queued.insert(domain);
    _pump();
}

void FaviconService::_pump()
{
    while (!_queue.empty() && _pending.size() < MAX_CONCURRENT) {
        const QString domain = _queue.front();
        _queue.pop_front();
        _queued.remove(domain);
        _pending.insert(domain);
        _try_direct(domain);
    }
}

QNetworkReply *FaviconService::_get(const QString &url)
{
    QNetworkRequest request = _make_request(url, _timeout_ms);
    if (_ssl)
        request.setSslConfiguration(*_ssl);
    QNetworkReply *reply = manager->get(request);
    reply->setReadBufferSize(READ_BUFFER_BYTES);
    _limit_duration(reply, _deadline_ms);
    return reply;
}

// Collects a reply's body as it arrives, and gives up on it as soon as it is
// known to exceed MAX_FAVICON_BYTES: a site must not make us buffer more.
static void collect_body(QNetworkReply *reply, QObject *context,
                         const std::shared_ptr<QByteArray> &body)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, [reply] {
        bool ok = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && declared > MAX_FAVICON_BYTES)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, body] {
        const qint64 room = MAX_FAVICON_BYTES + 1 - body->size();
        body->append(reply->read(qMax<qint64>(room, 0)));
        if (body->size() > MAX_FAVICON_BYTES) {
            body->clear();
            body->squeeze();
            reply->abort();
        }
    });
}

static QByteArray rest_of_body(QNetworkReply *reply, QByteArray body)
{
    if (body.size() <= MAX_FAVICON_BYTES && reply->isOpen()) {
        if (reply->bytesAvailable() > MAX_FAVICON_BYTES - body.size())
            return QByteArray();
        body.append(reply->readAll());
    }
    return body.size() > MAX_FAVICON_BYTES ? QByteArray() : body;
}

void FaviconService::_try_direct(const QString &domain)
{
    QString url = _direct_pattern;
    url.replace(QLatin1String("{domain}"), domain);
    QNetworkReply *reply = _get(url);
    auto body = std::make_shared<QByteArray>();
    collect_body(reply, this, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, domain] {
        _on_direct_finished(reply, rest_of_body(reply, *body), domain);
    });
}

bool FaviconService::_succeeded(QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError;
}

void FaviconService::_on_direct_finished(QNetworkReply *reply, const QByteArray &body,
                                         const QString &domain)
{
    if (_succeeded(reply)) {
        const QPixmap pixmap = _decode_icon(body);
        if (!pixmap.isNull())
            _cache_and_emit(domain, pixmap);
    }
    release_reply(reply, this);
    if (!_pending.contains(domain)) {
        _pump();
        return;
    }
    _try_fallback(domain);
}

void FaviconService::_try_fallback(const QString &domain)
{
    const QString url =
        _lookup_base + QLatin1String("/s2/favicons?sz=64&domain=") + _percent_encode_strict(domain);
    QNetworkReply *reply = _get(url);
    auto body = std::make_shared<QByteArray>();
    collect_body(reply, this, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, domain] {
        _on_fallback_finished(reply, rest_of_body(reply, *body), domain);
    });
}

void FaviconService::_on_fallback_finished(QNetworkReply *reply, const QByteArray &body,
                                           const QString &domain)
{
    const QPixmap pixmap = _succeeded(reply) ? _decode_icon(body) : QPixmap();
    if (!pixmap.isNull()) {
        _cache_and_emit(domain, pixmap);
    } else {
        _pending.remove(domain);
        _failed.insert(domain);
    }
    release_reply(reply, this);
    _pump();
}

QPixmap FaviconService::_decode_icon(const QByteArray &body)
{
    if (body.isEmpty() || body.size() > MAX_FAVICON_BYTES)
        return QPixmap();
    return _decode_within_limits(body);
}

namespace {

quint32 little_endian_32(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint32 big_endian_32(const uchar *p)
{
    return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
}

// Whether every picture an ICO or CUR file holds is within `max_side`. The
// directory declares at most 256 pixels a side, but the PNG or bitmap each
// entry points at is decoded at its own size, which only its own header
// tells; Qt reports the directory's. Other formats pass.
bool icon_pictures_within(const QByteArray &body, int max_side)
{
    const auto *p = reinterpret_cast<const uchar *>(body.constData());
    const qint64 n = body.size();
    if (n < 6 || p[0] != 0 || p[1] != 0 || (p[2] != 1 && p[2] != 2) || p[3] != 0)
        return true;
    const int count = p[4] | p[5] << 8;
    if (count == 0 || 6 + 16 * qint64(count) > n)
        return false;
    for (int i = 0; i < count; ++i) {
        const uchar *entry = p + 6 + 16 * i;
        const qint64 offset = little_endian_32(entry + 12);
        if (offset < 0 || offset + 24 > n)
            return false;
        const uchar *picture = p + offset;
        qint64 width = 0;
        qint64 height = 0;
        if (std::memcmp(picture, "\x89PNG\r\n\x1a\n", 8) == 0) {
            width = big_endian_32(picture + 16);
            height = big_endian_32(picture + 20);
        } else {
            // A bitmap's info header; its height counts the mask too.
            width = qint32(little_endian_32(picture + 4));
            height = qAbs(qint64(qint32(little_endian_32(picture + 8)))) / 2;
        }
        if (width <= 0 || height <= 0 || width > max_side || height > max_side)
            return false;
    }
    return true;
}

} // namespace

QPixmap FaviconService::_decode_within_limits(const QByteArray &body)
{
    if (!icon_pictures_within(body, MAX_ICON_SIDE))
        return QPixmap();
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Refuse what the header declares before any pixels are allocated.
    const QSize declared = reader.size();
    if (declared.isValid() &&
        (declared.width() < MIN_ICON_WIDTH || declared.width() > MAX_ICON_SIDE ||
         declared.height() > MAX_ICON_SIDE))
        return QPixmap();
    const QImage image = reader.read();
    if (image.isNull() || image.width() < MIN_ICON_WIDTH || image.width() > MAX_ICON_SIDE ||
        image.height() > MAX_ICON_SIDE)
        return QPixmap();
    return QPixmap::fromImage(image);
}

void FaviconService::_cache_and_emit(const QString &domain, const QPixmap &pixmap)
{
    _pending.remove(domain);
    const QString path = _cache_path(domain);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    save_cache_file(path, png);
    _memo.remove(path);
    Q_EMIT favicon_ready(domain);
}

// ---------------------------------------------------------------------------
// LinkHealthChecker

bool _is_reachable(QNetworkReply::NetworkError error, std::optional<int> status)
{
    if (!status)
        return error == QNetworkReply::NoError;
    for (const int gone : GONE_STATUSES) {
        if (*status == gone)
            return false;
    }
    return *status < 500;
}

void _limit_duration(QNetworkReply *reply, int ms)
{
    // Ends with OperationCanceledError and, unless the head had arrived,
    // without an HTTP status, as a transfer time-out does.
    QTimer::singleShot(ms, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
}

LinkHealthChecker::LinkHealthChecker(QObject *parent)
    : QObject(parent), manager(new BoundedAccessManager(this)), _clock(steady_seconds),
      _retry_timer(new QTimer(this))
{
    _retry_timer->setSingleShot(true);
    _retry_timer->setInterval(int(CHECK_COOLDOWN_SEC * 1000));
    connect(_retry_timer, &QTimer::timeout, this, &LinkHealthChecker::network_changed);
}

LinkHealthChecker::~LinkHealthChecker()
{
    const auto replies = manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect(this);
}

void LinkHealthChecker::set_retry_interval(int ms)
{
    _retry_timer->setInterval(ms);
}

void LinkHealthChecker::check(const QString &link_id, const QString &url)
{
    if (_inflight.contains(link_id) || _queued.contains(link_id))
        return;
    const double now = _clock();
    const auto last = _last_checked.constFind(link_id);
    if (last != _last_checked.constEnd() && now - *last < CHECK_COOLDOWN_SEC)
        return;
    if (url.isEmpty()) {
        _last_checked.insert(link_id, now);
        Q_EMIT link_checked(link_id, false);
        return;
    }
    _deferred.remove(link_id);
    _queue.emplace_back(link_id, url);
    _queued.insert(link_id);
    _pump();
}

void LinkHealthChecker::_pump()
{
    while (!_queue.empty() && _inflight.size() < MAX_CONCURRENT) {
        const auto [link_id, url] = _queue.front();
        _queue.pop_front();
        _queued.remove(link_id);
        _inflight.insert(link_id);
        QNetworkRequest request = _make_request(url, _timeout_ms);
        if (_ssl)
            request.setSslConfiguration(*_ssl);
        QNetworkReply *reply = manager->head(request);
        _limit_duration(reply, _deadline_ms);
        const QString id = link_id;
        const QString checked_url = url;
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, id, checked_url] { _on_finished(reply, id, checked_url); });
    }
}

void LinkHealthChecker::_on_finished(QNetworkReply *reply, const QString &link_id,
                                     const QString &url)
{
    _inflight.remove(link_id);
    const std::optional<int> status = http_status(reply);
    const QNetworkReply::NetworkError error = reply->error();
    if (!status && error != QNetworkReply::NoError) {
        // Dead link or no network: the system may know, else the burst tells.
        if (_system_network_state() == NetworkState::Offline)
            _defer(link_id, url);
        else
            _burst_failures.push_back({link_id, url, error});
    } else {
        _burst_answered = true;
        _report(link_id, _is_reachable(error, status));
    }
    release_reply(reply, this);
    _pump();
    if (_inflight.isEmpty() && _queue.empty())
        _end_burst();
}

void LinkHealthChecker::_end_burst()
{
    std::vector<Failure> failures;
    failures.swap(_burst_failures);
    bool all_alike = !_burst_answered && failures.size() >= 2;
    for (const Failure &f : failures)
        all_alike = all_alike && f.error == failures.front().error;
    _burst_answered = false;
    for (const Failure &f : failures) {
        if (all_alike)
            _defer(f.link_id, f.url);
        else
            _report(f.link_id, false);
    }
}

void LinkHealthChecker::_report(const QString &link_id, bool healthy)
{
    _last_checked.insert(link_id, _clock());
    Q_EMIT link_checked(link_id, healthy);
}

void LinkHealthChecker::_defer(const QString &link_id, const QString &url)
{
    // No result and no cool-down: the next check, or the network's return, tries again.
    _deferred.insert(link_id, url);
    if (!_retry_timer->isActive())
        _retry_timer->start();
}

void LinkHealthChecker::network_changed()
{
    if (_deferred.isEmpty() || _system_network_state() == NetworkState::Offline)
        return;
    const QHash<QString, QString> waiting = std::exchange(_deferred, {});
    for (auto it = waiting.begin(); it != waiting.end(); ++it)
        check(it.key(), it.value());
}

NetworkState LinkHealthChecker::_system_network_state()
{
    if (_network_state)
        return _network_state();
    // Loaded on first need: most runs never meet a failed check.
    if (!_watching_system) {
        _watching_system = true;
        if (QNetworkInformation::loadBackendByFeatures(
                QNetworkInformation::Feature::Reachability)) {
            connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged,
                    this, &LinkHealthChecker::network_changed);
        }
    }
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return NetworkState::Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkState::Offline;
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return NetworkState::Online;
    default:
        return NetworkState::Unknown; // a local network says little about the sites
    }
}

} // namespace orvane
