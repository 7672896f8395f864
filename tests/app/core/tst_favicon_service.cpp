// FaviconService against local HTTP(S) servers.

#include "core/bounded_http.h"
#include "core/network.h"
#include "support/http_server.h"

#include <QtTest>
#include <sys/stat.h>
#include <zlib.h>

using namespace orvane;
using namespace testing_support;

namespace {

// Path that the Fixture routes on the lookup server, and against which every fallback is counted.
// lookup_query_is_strictly_encoded shows a fallback request arriving as this path followed by a
// query string.
constexpr auto LOOKUP_PATH = "/s2/favicons";

// Encodes a blue square of the given side as an ICO file in memory through Qt's ICO image writer.
// The direct server can then serve a real icon file rather than a PNG.
QByteArray ico_bytes(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "ICO");
    return data;
}

// A tiny PNG whose header claims a picture far too large to allocate.
QByteArray png_claiming(quint32 width, quint32 height)
{
    // Starts from a valid 8x8 PNG and overwrites fields of its IHDR chunk in the PNG layout. Bytes
    // 16 and 20 hold the width and height, and byte 29 holds the chunk's CRC, recomputed over the
    // 17 bytes from 12 (chunk type plus 13 data bytes). A decoder therefore sees a checksummed,
    // consistent claim while the file stays tiny.
    QByteArray data = png_bytes(8, 8);
    // Writes v big-endian, most significant byte first, as PNG stores its integers.
    auto put32 = [&data](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char((v >> (24 - 8 * i)) & 0xff);
    };
    put32(16, width);
    put32(20, height);
    put32(29, quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData() + 12), 17)));
    return data;
}

// An icon file whose one entry declares 16 x 16 pixels and holds `picture`.
QByteArray ico_holding(const QByteArray &picture)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // ICO header: reserved 0, type 1 and a count of one image. The entry then gives 16x16, 32 bits
    // per pixel, the picture's byte size and offset 22. That offset is the 6-byte header plus the
    // 16-byte entry, so the picture follows at once.
    out << quint16(0) << quint16(1) << quint16(1);
    out << quint8(16) << quint8(16) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
        << quint32(picture.size()) << quint32(22);
    return data + picture;
}

// A bitmap info header claiming a large picture, with a few pixels after it.
QByteArray bitmap_claiming(qint32 width, qint32 height)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // A 40-byte bitmap info header, little-endian as in icon files. The height is written doubled
    // because icon bitmaps count the colour and mask halves together, so the claimed picture is
    // width by height. The 64 zero bytes after it are far fewer than such a picture needs.
    out << quint32(40) << width << qint32(2 * height) << quint16(1) << quint16(32) << quint32(0)
        << quint32(0) << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    return data + QByteArray(64, '\0');
}

HttpResponse held(HttpResponse r)
{
    // A held response stays unanswered until the server's release_one or release_all, which keeps
    // a request pending for six_domains_in_flight.
    r.hold = true;
    return r;
}

// One service with a cache in a temporary directory, a direct server and a
// lookup server that answers with a 32x32 icon.
struct Fixture
{
    // Members are built in declaration order. dir must precede service, whose constructor takes a
    // path inside it, and ready must follow service, which it watches.
    QTemporaryDir dir;
    HttpServer direct;
    HttpServer lookup;
    FaviconService service;
    QSignalSpy ready;

    // Points direct fetches at "/{domain}/favicon.ico" on the local server, with {domain} filled
    // in per fetch. The lookup gets a default 32x32 answer, so a 32x32 cached icon means the
    // fallback was used. Tests replace either route as they need.
    Fixture()
        : service(dir.filePath(QStringLiteral("data/favicon_cache"))),
          ready(&service, &FaviconService::favicon_ready)
    {
        direct.listen();
        lookup.listen();
        service.set_direct_url_pattern(direct.base_url() + QStringLiteral("/{domain}/favicon.ico"));
        service.set_lookup_base(lookup.base_url());
        lookup.route(LOOKUP_PATH, HttpResponse::with_body(png_bytes(32, 32), "image/png"));
    }
    // With an empty name this gives the cache directory itself, which direct_success_over_https
    // checks for.
    QString cache_file(const QString &name) const
    {
        return dir.filePath(QStringLiteral("data/favicon_cache/") + name);
    }
};

} // namespace

class TestFaviconService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void direct_success_over_https();
    void direct_reply_data();
    void direct_reply();
    void redirect_data();
    void redirect();
    void both_failing_marks_domain_failed_for_the_run();
    void deadline_ends_a_trickling_download();
    void endless_head_gives_way_to_the_lookup();
    void lookup_query_is_strictly_encoded();
    void six_domains_in_flight_data();
    void six_domains_in_flight();
    void cache_file_on_disk_data();
    void cache_file_on_disk();
    void cached_pixmap_follows_the_file_data();
    void cached_pixmap_follows_the_file();
};

void TestFaviconService::direct_success_over_https()
{
    // A non-empty error means the shared test certificate could not be made, and the test stops
    // with that message.
    const TestCertificate &cert = test_certificate();
    QVERIFY2(cert.error.isEmpty(), qPrintable(cert.error));
    Fixture f;
    HttpServer tls;
    QVERIFY(tls.listen_tls(server_tls_config(cert)));
    tls.route("/example.com/favicon.ico", HttpResponse::with_body(png_bytes(16, 16), "image/png"));
    f.service.set_direct_url_pattern(tls.base_url() + QStringLiteral("/{domain}/favicon.ico"));
    // The client must trust the self-signed test certificate, or the handshake fails and the
    // lookup would answer instead.
    f.service.set_ssl_configuration(client_trusting(cert));

    // The cache directory exists as soon as the service is constructed, before any fetch.
    QVERIFY(QFileInfo(f.cache_file({})).isDir());
    f.service.fetch(QStringLiteral("example.com"));
    QTRY_COMPARE(f.ready.count(), 1);
    QCOMPARE(f.ready.at(0).at(0).toString(), QStringLiteral("example.com"));
    QVERIFY(QFileInfo::exists(f.cache_file(QStringLiteral("example.com.png"))));
    QCOMPARE(f.service.get_cached_pixmap(QStringLiteral("example.com")).size(), QSize(16, 16));
    // One GET to the direct server, carrying USER_AGENT, and no lookup request, since the direct
    // icon was good.
    QCOMPARE(f.lookup.requests().size(), 0);
    QCOMPARE(tls.requests().size(), 1);
    QCOMPARE(tls.requests().at(0).method, QByteArray("GET"));
    QCOMPARE(tls.requests().at(0).headers.value("user-agent"), QByteArray(USER_AGENT));

    // Cached now: nothing more is asked for.
    f.service.fetch(QStringLiteral("example.com"));
    // Checked at once, without waiting: a cached domain must not start a request at all.
    QCOMPARE(running_replies(f.service.manager), 0);
}

void TestFaviconService::direct_reply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("content_length");
    QTest::addColumn<qint64>("stream_bytes");
    QTest::addColumn<QSize>("direct_size"); // invalid: the lookup service must answer

    // An invalid QSize marks rows where the direct answer must be refused and the lookup's 32x32
    // icon cached.
    const QSize none;
    QTest::newRow("png") << 200 << png_bytes(16, 16) << true << qint64(0) << QSize(16, 16);
    QTest::newRow("ico") << 200 << ico_bytes(16) << true << qint64(0) << QSize(16, 16);
    // Accepted and refused sizes bracket the limits: 8x2 and 1024 on a side pass, while 7 wide,
    // 1025 high and 1025 wide fail.
    QTest::newRow("8 wide, 2 high") << 200 << png_bytes(8, 2) << true << qint64(0) << QSize(8, 2);
    QTest::newRow("1024 square") << 200 << png_bytes(1024, 1024) << true << qint64(0)
                                 << QSize(1024, 1024);
    // Boundary rows: the byte limit and one byte past it, each with and without a declared length.
    // This covers both a declared length and a counted body.
    QTest::newRow("exactly the limit")
        << 200 << png_bytes(16, 16, MAX_FAVICON_BYTES) << true << qint64(0) << QSize(16, 16);
    QTest::newRow("exactly the limit, no length")
        << 200 << png_bytes(16, 16, MAX_FAVICON_BYTES) << false << qint64(0) << QSize(16, 16);
    QTest::newRow("one byte over")
        << 200 << png_bytes(16, 16, MAX_FAVICON_BYTES + 1) << true << qint64(0) << none;
    QTest::newRow("one byte over, no length")
        << 200 << png_bytes(16, 16, MAX_FAVICON_BYTES + 1) << false << qint64(0) << none;
    QTest::newRow("html page") << 200
                               << QByteArray("<!doctype html><html><body>hello</body></html>")
                               << true << qint64(0) << none;
    QTest::newRow("empty body") << 200 << QByteArray() << true << qint64(0) << none;
    // The 404 carries a valid PNG, so the status is checked and not only the bytes.
    QTest::newRow("not found") << 404 << png_bytes(16, 16) << true << qint64(0) << none;
    QTest::newRow("7 wide") << 200 << png_bytes(7, 16) << true << qint64(0) << none;
    QTest::newRow("1025 high") << 200 << png_bytes(16, 1025) << true << qint64(0) << none;
    QTest::newRow("1025 wide") << 200 << png_bytes(1025, 16) << true << qint64(0) << none;
    // Each of these claims a picture its bytes cannot hold. The service must refuse it from the
    // header, before Qt tries to allocate it.
    QTest::newRow("claims a huge picture")
        << 200 << png_claiming(60000, 60000) << true << qint64(0) << none;
    // An icon file's directory declares 16 pixels; what it holds is larger.
    QTest::newRow("icon holding a huge PNG")
        << 200 << ico_holding(png_claiming(20000, 20000)) << true << qint64(0) << none;
    QTest::newRow("icon holding a huge bitmap")
        << 200 << ico_holding(bitmap_claiming(20000, 20000)) << true << qint64(0) << none;
    QTest::newRow("icon holding a 1025-pixel PNG")
        << 200 << ico_holding(png_bytes(1025, 8)) << true << qint64(0) << none;
    // Accepted, and cached at the inner picture's 32x32 rather than the 16 the icon directory
    // declares.
    QTest::newRow("icon holding a 32-pixel PNG")
        << 200 << ico_holding(png_bytes(32, 32)) << true << qint64(0) << QSize(32, 32);
    // With stream_bytes non-zero the server generates the body: a declared 128 MiB here, or with
    // -1 an endless stream without a length.
    QTest::newRow("huge declared length")
        << 200 << QByteArray() << true << qint64(128) * 1024 * 1024 << none;
    QTest::newRow("endless body") << 200 << QByteArray() << false << qint64(-1) << none;
}

void TestFaviconService::direct_reply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, content_length);
    QFETCH(qint64, stream_bytes);
    QFETCH(QSize, direct_size);
    // Sizes are checked before any pixels are allocated.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("allocation limit")));

    Fixture f;
    // Every row claims image/png, ICO and HTML included, so acceptance must rest on the bytes.
    HttpResponse response = HttpResponse::with_body(body, "image/png");
    response.status = status;
    response.content_length = content_length;
    response.stream_bytes = stream_bytes;
    f.direct.route("/icon.test/favicon.ico", response);

    f.service.fetch(QStringLiteral("icon.test"));
    QTRY_COMPARE(f.ready.count(), 1);
    // Exactly one direct request: a refused answer is not retried.
    QCOMPARE(f.direct.count("/icon.test/favicon.ico"), 1);
    const QPixmap pixmap = f.service.get_cached_pixmap(QStringLiteral("icon.test"));
    if (direct_size.isValid()) {
        QCOMPARE(f.lookup.requests().size(), 0);
        QCOMPARE(pixmap.size(), direct_size);
    } else {
        QCOMPARE(f.lookup.count(LOOKUP_PATH), 1);
        QCOMPARE(pixmap.size(), QSize(32, 32));
    }
    // Refusing must also end the transfer: the server sees its stream cut.
    if (stream_bytes != 0) {
        // The client hung up long before the body was through.
        QTRY_COMPARE(f.direct.streams_cut(), 1);
        // A declared total can be compared with what went out; an endless stream has none.
        if (stream_bytes > 0)
            QVERIFY(f.direct.streamed_bytes() < stream_bytes);
    }
}

void TestFaviconService::redirect_data()
{
    QTest::addColumn<bool>("to_plain_http");
    QTest::newRow("https to http is not followed") << true;
    QTest::newRow("https to https is followed") << false;
}

void TestFaviconService::redirect()
{
    QFETCH(bool, to_plain_http);
    const TestCertificate &cert = test_certificate();
    QVERIFY2(cert.error.isEmpty(), qPrintable(cert.error));
    Fixture f;
    HttpServer tls;
    QVERIFY(tls.listen_tls(server_tls_config(cert)));
    f.service.set_ssl_configuration(client_trusting(cert));
    f.service.set_direct_url_pattern(tls.base_url() + QStringLiteral("/{domain}/favicon.ico"));
    const HttpResponse icon = HttpResponse::with_body(png_bytes(16, 16), "image/png");
    // Both servers serve the same icon at /icon.png, so which one is asked, if either, tells
    // whether the redirect was followed.
    f.direct.route("/icon.png", icon);
    tls.route("/icon.png", icon);
    const QString target = (to_plain_http ? f.direct.base_url() : tls.base_url()) + "/icon.png";
    tls.route("/r.test/favicon.ico", HttpResponse::redirect(302, target.toUtf8()));

    f.service.fetch(QStringLiteral("r.test"));
    QTRY_COMPARE(f.ready.count(), 1);
    const QPixmap pixmap = f.service.get_cached_pixmap(QStringLiteral("r.test"));
    // HTTPS to plain HTTP is refused. The HTTP server never sees the request, and the lookup's
    // icon is cached instead.
    if (to_plain_http) {
        QCOMPARE(f.direct.count("/icon.png"), 0);
        QCOMPARE(f.lookup.count(LOOKUP_PATH), 1);
        QCOMPARE(pixmap.size(), QSize(32, 32));
    } else {
        QCOMPARE(tls.count("/icon.png"), 1);
        QCOMPARE(f.lookup.count(LOOKUP_PATH), 0);
        QCOMPARE(pixmap.size(), QSize(16, 16));
    }
}

void TestFaviconService::both_failing_marks_domain_failed_for_the_run()
{
    Fixture f;
    f.direct.route("/gone.test/favicon.ico", HttpResponse::status_only(404));
    f.lookup.route(LOOKUP_PATH, HttpResponse::with_body("<html></html>", "text/html"));

    f.service.fetch(QStringLiteral("gone.test"));
    QTRY_COMPARE(f.lookup.count(LOOKUP_PATH), 1);
    // Waits for every reply to end before checking that nothing was announced, so a late success
    // could not slip past.
    QTRY_COMPARE(running_replies(f.service.manager), 0);
    QCOMPARE(f.ready.count(), 0);
    QVERIFY(!QFileInfo::exists(f.cache_file(QStringLiteral("gone.test.png"))));

    // Even with the network back, the domain is not tried again.
    f.direct.route("/gone.test/favicon.ico", HttpResponse::with_body(png_bytes(16, 16)));
    f.lookup.route(LOOKUP_PATH, HttpResponse::with_body(png_bytes(32, 32)));
    f.service.fetch(QStringLiteral("gone.test"));
    // Checked at once: the domain is marked failed in memory, so fetch starts nothing even though
    // both routes now answer.
    QCOMPARE(running_replies(f.service.manager), 0);

    // Other domains still go ahead.
    f.direct.route("/ok.test/favicon.ico", HttpResponse::with_body(png_bytes(16, 16)));
    f.service.fetch(QStringLiteral("ok.test"));
    QTRY_COMPARE(f.ready.count(), 1);
    // gone.test's counts stay at one each, and ok.test's direct icon succeeded, so the lookup was
    // not asked again.
    QCOMPARE(f.direct.count("/gone.test/favicon.ico"), 1);
    QCOMPARE(f.lookup.count(LOOKUP_PATH), 1);
}

void TestFaviconService::deadline_ends_a_trickling_download()
{
    Fixture f;
    // A valid icon at one byte per interval, seconds long; the transfer
    // time-out is kept out of the way.
    HttpResponse slow = HttpResponse::with_body(png_bytes(16, 16), "image/png");
    slow.trickle_ms = 50;
    f.direct.route("/slow.test/favicon.ico", slow);
    // A 60 s transfer time-out leaves the 600 ms deadline as the only thing that can end the
    // transfer. At 50 ms per byte, 600 ms lets about 12 bytes through.
    f.service.set_transfer_timeout(60000);
    f.service.set_deadline(600);
    f.service.fetch(QStringLiteral("slow.test"));
    // Given up on, so the lookup service is asked and its icon cached.
    QTRY_COMPARE(f.ready.count(), 1);
    QCOMPARE(f.lookup.count(LOOKUP_PATH), 1);
    // The file on disk holds the lookup's 32-pixel icon, not the slow direct one.
    QCOMPARE(QImage(f.cache_file(QStringLiteral("slow.test.png"))).width(), 32);
}

// Headers without end are refused once past the limit, before any time-out.
void TestFaviconService::endless_head_gives_way_to_the_lookup()
{
    Fixture f;
    HttpResponse endless;
    // A response whose header lines never end.
    endless.endless_head = true;
    f.direct.route("/endless.test/favicon.ico", endless);
    f.service.set_transfer_timeout(60000);
    f.service.set_deadline(60000);
    f.service.fetch(QStringLiteral("endless.test"));
    QTRY_COMPARE(f.ready.count(), 1);
    QCOMPARE(f.lookup.count(LOOKUP_PATH), 1);
    QTRY_COMPARE(f.direct.streams_cut(), 1);
    QVERIFY(f.direct.streamed_bytes() < 512 * MAX_RESPONSE_HEAD_BYTES); // what sockets hold
}

void TestFaviconService::lookup_query_is_strictly_encoded()
{
    Fixture f;
    // A pattern without {domain} and with no route on the server, so the direct step fails for any
    // domain and the lookup must answer.
    f.service.set_direct_url_pattern(f.direct.base_url() + QStringLiteral("/missing"));
    const QString domain = QStringLiteral("a b/ü:c~_.-");
    f.service.fetch(domain);
    QTRY_COMPARE(f.ready.count(), 1);
    QCOMPARE(f.lookup.requests().size(), 1);
    // The space becomes %20, "/" becomes %2F, ":" becomes %3A and "ü" becomes its two UTF-8 bytes
    // %C3%BC. "~", "_", "." and "-" pass unchanged, and sz=64 comes before the domain.
    QCOMPARE(f.lookup.requests().at(0).target,
             QByteArray("/s2/favicons?sz=64&domain=a%20b%2F%C3%BC%3Ac~_.-"));
    QCOMPARE(f.ready.at(0).at(0).toString(), domain);
    // Space, "/", "ü", ":" and "~" each become one "_", while letters, "_", "." and "-" stay. So
    // "a b/ü:c~_.-" is stored as "a_b___c__.-.png".
    QVERIFY(QFileInfo::exists(f.cache_file(QStringLiteral("a_b___c__.-.png"))));
}

void TestFaviconService::six_domains_in_flight_data()
{
    QTest::addColumn<bool>("direct_fails");
    QTest::newRow("direct requests held") << false;
    QTest::newRow("direct fails, fallback held") << true;
}

void TestFaviconService::six_domains_in_flight()
{
    QFETCH(bool, direct_fails);
    Fixture f;
    // One port per domain, so that the manager's own per-host limit plays no part.
    QStringList domains{QStringLiteral("127.0.0.1:%1").arg(f.direct.port())};
    // Seven domains on seven ports of one server: one more than the six the service runs at once.
    while (domains.size() < 7)
        domains << QStringLiteral("127.0.0.1:%1").arg(f.direct.add_port());
    f.service.set_direct_url_pattern(QStringLiteral("http://{domain}/favicon.ico"));
    // When direct_fails is set, the 404 comes at once and the lookup holds instead. The six slots
    // stay full with fallbacks, so a domain keeps its slot until its whole chain ends.
    HttpServer &holder = direct_fails ? f.lookup : f.direct;
    if (direct_fails) {
        f.direct.route("/favicon.ico", HttpResponse::status_only(404));
        f.lookup.route(LOOKUP_PATH, held(HttpResponse::with_body(png_bytes(32, 32))));
    } else {
        f.direct.route("/favicon.ico", held(HttpResponse::with_body(png_bytes(16, 16))));
    }
    // All ports share one server and path, so requests are matched to a domain by their arrival
    // port.
    auto direct_requests_to = [&f](const QString &domain) {
        int n = 0;
        for (const HttpRequest &r : f.direct.requests())
            n += QStringLiteral("127.0.0.1:%1").arg(r.port) == domain;
        return n;
    };

    for (const QString &d : domains)
        f.service.fetch(d);
    // Six held and none from the seventh domain: it waits in a queue rather than failing, and even
    // its direct request has not started.
    QTRY_COMPARE(holder.held(), 6);
    QCOMPARE(running_replies(f.service.manager), 6);
    QCOMPARE(direct_requests_to(domains.last()), 0);

    // Asking again for queued or pending domains adds nothing.
    for (const QString &d : domains)
        f.service.fetch(d);
    QCOMPARE(running_replies(f.service.manager), 6);

    // Freeing one slot lets the queued domain go: its direct request arrives and the held count
    // climbs back to six.
    QVERIFY(holder.release_one());
    QTRY_COMPARE(direct_requests_to(domains.last()), 1);
    QTRY_COMPARE(holder.held(), 6);
    holder.release_all();
    QTRY_COMPARE(f.ready.count(), 7);
    QCOMPARE(holder.max_held(), 6);

    QStringList announced;
    for (const QList<QVariant> &args : std::as_const(f.ready))
        announced << args.at(0).toString();
    announced.sort();
    domains.sort();
    QCOMPARE(announced, domains);
    // Each domain got exactly one direct request, so the repeated fetches added none.
    for (const QString &d : domains)
        QCOMPARE(direct_requests_to(d), 1);
}

void TestFaviconService::cache_file_on_disk_data()
{
    QTest::addColumn<QString>("existing"); // what stands at the cache file's place
    QTest::newRow("decodable file") << "png";
    QTest::newRow("undecodable file") << "garbage";
    QTest::newRow("directory in the way") << "directory";
    // Planted in the data folder: never read, never written through.
    QTest::newRow("link to an image elsewhere") << "link";
    QTest::newRow("FIFO") << "fifo";
}

void TestFaviconService::cache_file_on_disk()
{
    QFETCH(QString, existing);
    Fixture f;
    const QString path = f.cache_file(QStringLiteral("example.com.png"));
    const QString elsewhere = f.dir.filePath(QStringLiteral("elsewhere.png"));
    if (existing == QLatin1String("directory")) {
        // A directory at the cache file's own path, so the icon cannot be written there.
        QVERIFY(QDir().mkpath(path));
    } else if (existing == QLatin1String("link")) {
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write(png_bytes(24, 24));
        other.close();
        // The link sits in the cache folder and points outside it to a valid 24x24 PNG. A service
        // that read through it would show 24x24 and skip the fetch.
        QVERIFY(QFile::link(elsewhere, path));
    } else if (existing == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(existing == QLatin1String("png") ? png_bytes(24, 24) : QByteArray("junk"));
    }
    f.direct.route("/example.com/favicon.ico", HttpResponse::with_body(png_bytes(16, 16)));

    f.service.fetch(QStringLiteral("example.com"));
    // A decodable regular file is a cache hit: no request starts and its own 24x24 size comes
    // back.
    if (existing == QLatin1String("png")) {
        QCOMPARE(running_replies(f.service.manager), 0);
        QCOMPARE(f.service.get_cached_pixmap(QStringLiteral("example.com")).size(), QSize(24, 24));
        return;
    }
    QTRY_COMPARE(f.ready.count(), 1);
    const QPixmap pixmap = f.service.get_cached_pixmap(QStringLiteral("example.com"));
    // For garbage, link and FIFO, the downloaded 16x16 icon ends up as a regular file at the path.
    // For the link, the file outside keeps its 24x24 content.
    if (existing != QLatin1String("directory")) {
        QCOMPARE(pixmap.size(), QSize(16, 16));
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        if (existing == QLatin1String("link"))
            QCOMPARE(QImage(elsewhere).size(), QSize(24, 24));
        return;
    }
    // The save failed unnoticed: no icon, and the next fetch starts over.
    QVERIFY(pixmap.isNull());
    f.service.fetch(QStringLiteral("example.com"));
    // The failed save left neither a cached file nor a failed mark, so a second fetch starts one
    // request at once.
    QCOMPARE(running_replies(f.service.manager), 1);
    QTRY_COMPARE(f.ready.count(), 2);
}

void TestFaviconService::cached_pixmap_follows_the_file_data()
{
    QTest::addColumn<bool>("memo");
    QTest::newRow("in-memory copies") << true;
    QTest::newRow("no in-memory copies") << false;
}

void TestFaviconService::cached_pixmap_follows_the_file()
{
    QFETCH(bool, memo);
    Fixture f;
    f.service.set_memo_enabled(memo);
    const QString domain = QStringLiteral("a.test");
    const QString path = f.cache_file(QStringLiteral("a.test.png"));
    auto write = [&path](const QByteArray &data) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(data), data.size());
    };

    // An empty domain gives a null pixmap and starts no request.
    QVERIFY(f.service.get_cached_pixmap(QString()).isNull());
    f.service.fetch(QString());
    QCOMPARE(running_replies(f.service.manager), 0);

    QVERIFY(f.service.get_cached_pixmap(domain).isNull());
    write(png_bytes(16, 16));
    // Read twice: with copies in memory the second read may come from memory, yet must still match
    // the file.
    QCOMPARE(f.service.get_cached_pixmap(domain).size(), QSize(16, 16));
    QCOMPARE(f.service.get_cached_pixmap(domain).size(), QSize(16, 16));
    // Each rewrite changes the size, so a stale copy would show the old one. The expected results
    // run 24, null for bytes that are no image, 20, then null once the file is removed.
    write(png_bytes(24, 24));
    QCOMPARE(f.service.get_cached_pixmap(domain).size(), QSize(24, 24));
    write("not an image");
    QVERIFY(f.service.get_cached_pixmap(domain).isNull());
    write(png_bytes(20, 20));
    QCOMPARE(f.service.get_cached_pixmap(domain).size(), QSize(20, 20));
    QVERIFY(QFile::remove(path));
    QVERIFY(f.service.get_cached_pixmap(domain).isNull());
}

QTEST_MAIN(TestFaviconService)
#include "tst_favicon_service.moc"
