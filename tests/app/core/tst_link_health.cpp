// LinkHealthChecker against local HTTP(S) servers, with an injected clock.

#include "core/bounded_http.h"
#include "core/network.h"
#include "support/http_server.h"

#include <QTcpServer>
#include <QtTest>

using namespace orvane;
using namespace testing_support;

namespace {

// Fixture: a local HTTP server, the checker under test, and a spy on link_checked, whose arguments
// are the link id and whether it is healthy; the clock and network state are read from fields the
// test sets by hand.
struct Fixture
{
    HttpServer server;
    LinkHealthChecker checker;
    QSignalSpy checked;
    // Seconds; tests move it forward to drive the cool-down without waiting.
    double now = 1000.0;
    NetworkState network = NetworkState::Unknown;

    Fixture() : checked(&checker, &LinkHealthChecker::link_checked)
    {
        server.listen();
        checker.set_clock([this] { return now; });
        checker.set_network_state_source([this] { return network; });
    }
    // Joins the server's base URL for the given port with a path.
    QString url(const QByteArray &path, quint16 port = 0) const
    {
        return server.base_url(port) + QString::fromLatin1(path);
    }
};

// Marks a response as held: the server keeps the request unanswered until release_one or
// release_all.
HttpResponse held(HttpResponse r)
{
    r.hold = true;
    return r;
}

} // namespace

class TestLinkHealth : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void status_data();
    void status();
    void no_response_data();
    void no_response();
    void six_checks_in_flight();
    void cooldown_data();
    void cooldown();
    void cooldown_counts_from_the_end_of_a_check();
    void deadline_ends_a_trickling_check();
    void endless_head_refused_at_once_data();
    void endless_head_refused_at_once();
    void offline_leaves_state_unknown_data();
    void offline_leaves_state_unknown();
};

// Redirects are followed and judged by the final status; 403, 405 and 429 count as healthy, while
// 404, 410 and 5xx count as broken.
void TestLinkHealth::status_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("healthy");

    QTest::newRow("200") << 200 << QByteArray() << true;
    QTest::newRow("301 to 200 is followed") << 301 << QByteArray("/ok") << true;
    QTest::newRow("301 to 404 is followed") << 301 << QByteArray("/missing") << false;
    QTest::newRow("403") << 403 << QByteArray() << true;
    QTest::newRow("405") << 405 << QByteArray() << true;
    QTest::newRow("429") << 429 << QByteArray() << true;
    QTest::newRow("404") << 404 << QByteArray() << false;
    QTest::newRow("410") << 410 << QByteArray() << false;
    QTest::newRow("500") << 500 << QByteArray() << false;
    QTest::newRow("503") << 503 << QByteArray() << false;
}

void TestLinkHealth::status()
{
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(bool, healthy);

    Fixture f;
    HttpResponse response = HttpResponse::status_only(status);
    if (!location.isEmpty())
        response.headers.append({"Location", location});
    f.server.route("/link", response);
    f.server.route("/ok", HttpResponse::status_only(200));

    f.checker.check(QStringLiteral("id1"), f.url("/link"));
    // The check runs asynchronously, so the result is awaited with QTRY_COMPARE.
    QTRY_COMPARE(f.checked.count(), 1);
    QCOMPARE(f.checked.at(0).at(0).toString(), QStringLiteral("id1"));
    QCOMPARE(f.checked.at(0).at(1).toBool(), healthy);

    // Every request, the first and any redirect, must be a HEAD carrying USER_AGENT.
    const HttpRequest &first = f.server.requests().at(0);
    QCOMPARE(first.method, QByteArray("HEAD"));
    QCOMPARE(first.path, QByteArray("/link"));
    QCOMPARE(first.headers.value("user-agent"), QByteArray(USER_AGENT));
    if (!location.isEmpty()) {
        QCOMPARE(f.server.requests().size(), 2);
        QCOMPARE(f.server.requests().at(1).path, location);
        QCOMPARE(f.server.requests().at(1).method, QByteArray("HEAD"));
    }
}

void TestLinkHealth::no_response_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("no scheme") << "no scheme";
    QTest::newRow("never answers") << "silent";
    QTest::newRow("untrusted certificate") << "tls";
}

void TestLinkHealth::no_response()
{
    QFETCH(QString, kind);
    Fixture f;
    f.server.route("/ok", HttpResponse::status_only(200));
    QString url;
    HttpServer tls;
    if (kind == QLatin1String("refused")) {
        // A port that was listening and then closed answers with connection refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/ok").arg(closed.serverPort());
        closed.close();
    } else if (kind == QLatin1String("no scheme")) {
        // Sent unchanged: with a scheme put in front it would reach the server.
        url = QStringLiteral("127.0.0.1:%1/ok").arg(f.server.port());
    } else if (kind == QLatin1String("silent")) {
        f.server.route("/silent", held(HttpResponse::status_only(200)));
        // The transfer time-out ends the check of a server that never answers; the request itself
        // still reaches /silent.
        f.checker.set_transfer_timeout(300);
        url = f.url("/silent");
    } else {
        const TestCertificate &cert = test_certificate();
        QVERIFY2(cert.error.isEmpty(), qPrintable(cert.error));
        QVERIFY(tls.listen_tls(server_tls_config(cert)));
        tls.route("/ok", HttpResponse::status_only(200));
        url = tls.base_url() + QStringLiteral("/ok");
    }

    f.checker.check(QStringLiteral("id1"), url);
    // For these failures the result never comes from inside check itself, unlike the empty URL in
    // cooldown.
    QCOMPARE(f.checked.count(), 0);
    QTRY_COMPARE(f.checked.count(), 1);
    QCOMPARE(f.checked.at(0).at(1).toBool(), false);
    // No request reaches either /ok: the port is closed, the URL without scheme is not rewritten,
    // and the TLS client here does not trust the test certificate.
    QCOMPARE(f.server.count("/ok"), 0);
    QCOMPARE(tls.count("/ok"), 0);
    if (kind == QLatin1String("silent"))
        QCOMPARE(f.server.count("/silent"), 1);
}

// At most six checks run at once; a seventh waits until one of them ends.
void TestLinkHealth::six_checks_in_flight()
{
    Fixture f;
    // One port per link, so that the manager's own per-host limit plays no part.
    QList<quint16> ports{f.server.port()};
    while (ports.size() < 7)
        ports << f.server.add_port();
    f.server.route("/hold", held(HttpResponse::status_only(200)));
    auto requests_to = [&f](quint16 port) {
        int n = 0;
        for (const HttpRequest &r : f.server.requests())
            n += r.port == port;
        return n;
    };

    for (int i = 0; i < 7; ++i)
        f.checker.check(QStringLiteral("l%1").arg(i), f.url("/hold", ports[i]));
    // Six held requests mean six checks are in flight and the seventh was not sent.
    QTRY_COMPARE(f.server.held(), 6);
    QCOMPARE(running_replies(f.checker.manager), 6);
    QCOMPARE(requests_to(ports[6]), 0);

    // Checks of queued or in-flight links add nothing.
    for (int i = 0; i < 7; ++i)
        f.checker.check(QStringLiteral("l%1").arg(i), f.url("/hold", ports[i]));
    QCOMPARE(running_replies(f.checker.manager), 6);

    // Releasing one held request frees a slot, so the seventh check is sent and held in turn.
    QVERIFY(f.server.release_one());
    QTRY_COMPARE(requests_to(ports[6]), 1);
    QTRY_COMPARE(f.server.held(), 6);
    f.server.release_all();
    QTRY_COMPARE(f.checked.count(), 7);
    // max_held shows the server never held more than six at once.
    QCOMPARE(f.server.max_held(), 6);
    QStringList ids;
    for (const QList<QVariant> &args : std::as_const(f.checked)) {
        ids << args.at(0).toString();
        QVERIFY(args.at(1).toBool());
    }
    ids.sort();
    QCOMPARE(ids, (QStringList{"l0", "l1", "l2", "l3", "l4", "l5", "l6"}));
    // One request per port shows the repeated checks were never sent later either.
    for (quint16 port : std::as_const(ports))
        QCOMPARE(requests_to(port), 1);
}

void TestLinkHealth::cooldown_data()
{
    // Seconds after the first result; a check of the same id within 60 s of it is skipped, and at
    // exactly 60 s it runs again.
    QTest::addColumn<double>("later");
    QTest::addColumn<bool>("checked_again");
    QTest::newRow("at once") << 0.0 << false;
    QTest::newRow("30 s") << 30.0 << false;
    QTest::newRow("59.9 s") << 59.9 << false;
    QTest::newRow("60 s") << 60.0 << true;
    QTest::newRow("90 s") << 90.0 << true;
}

void TestLinkHealth::cooldown()
{
    QFETCH(double, later);
    QFETCH(bool, checked_again);
    Fixture f;

    // An empty URL is answered from inside check itself.
    f.checker.check(QStringLiteral("e"), QString());
    // The empty URL is reported unhealthy at once, with no waiting.
    QCOMPARE(f.checked.count(), 1);
    QCOMPARE(f.checked.at(0).at(0).toString(), QStringLiteral("e"));
    QCOMPARE(f.checked.at(0).at(1).toBool(), false);

    f.now += later;
    f.checker.check(QStringLiteral("e"), QString());
    QCOMPARE(f.checked.count(), checked_again ? 2 : 1);
    // Neither call sends any request.
    QCOMPARE(running_replies(f.checker.manager), 0);
}

// The cool-down counts from when the result arrives: started at 1000, answered at 1050, a check at
// 1100 is skipped and one at 1110 runs.
void TestLinkHealth::cooldown_counts_from_the_end_of_a_check()
{
    Fixture f;
    f.server.route("/slow", held(HttpResponse::status_only(200)));
    const QString url = f.url("/slow");

    f.checker.check(QStringLiteral("a"), url);
    QTRY_COMPARE(f.server.held(), 1);
    f.now += 50; // the answer comes late
    // The route no longer holds before release, so the second check is answered at once.
    f.server.route("/slow", HttpResponse::status_only(200));
    f.server.release_all();
    QTRY_COMPARE(f.checked.count(), 1);

    f.now += 50; // 100 s after the start, 50 s after the result
    f.checker.check(QStringLiteral("a"), url);
    QCOMPARE(running_replies(f.checker.manager), 0);

    f.now += 10; // 60 s after the result
    f.checker.check(QStringLiteral("a"), url);
    QCOMPARE(running_replies(f.checker.manager), 1);
    QTRY_COMPARE(f.checked.count(), 2);
    QCOMPARE(f.server.count("/slow"), 2);
}

void TestLinkHealth::deadline_ends_a_trickling_check()
{
    Fixture f;
    // Seconds from the end; the transfer time-out is kept out of the way.
    HttpResponse slow = HttpResponse::status_only(200);
    slow.trickle_ms = 100;
    f.server.route("/slow", slow);
    // Each trickled piece arrives well within the transfer time-out, so only the 600 deadline can
    // end the check, which must report unhealthy and leave no reply running.
    f.checker.set_transfer_timeout(60000);
    f.checker.set_deadline(600);
    f.checker.check(QStringLiteral("id1"), f.url("/slow"));
    QTRY_COMPARE(f.checked.count(), 1);
    QCOMPARE(f.checked.at(0).at(1).toBool(), false);
    QCOMPARE(running_replies(f.checker.manager), 0);
}

void TestLinkHealth::endless_head_refused_at_once_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("plain HTTP") << "http";
    QTest::newRow("HTTPS") << "https";
}

// Headers sent without end are refused once they pass the limit, long
// before any time-out, and the checks after them go ahead.
void TestLinkHealth::endless_head_refused_at_once()
{
    QFETCH(QString, scheme);
    Fixture f;
    HttpServer tls;
    // The same test runs against a plain and a TLS server.
    HttpServer &server = scheme == QLatin1String("https") ? tls : f.server;
    if (&server == &tls) {
        const TestCertificate &cert = test_certificate();
        QVERIFY2(cert.error.isEmpty(), qPrintable(cert.error));
        QVERIFY(tls.listen_tls(server_tls_config(cert)));
        // The client trusts the test certificate, so the TLS connection succeeds and only the
        // limit on response headers stops the check.
        f.checker.set_ssl_configuration(client_trusting(cert));
    }
    HttpResponse endless;
    endless.endless_head = true;
    server.route("/endless", endless);
    server.route("/ok", HttpResponse::status_only(200));
    f.checker.set_transfer_timeout(60000);
    f.checker.set_deadline(60000);

    f.checker.check(QStringLiteral("endless"), server.base_url() + QStringLiteral("/endless"));
    QTRY_COMPARE(f.checked.count(), 1);
    QCOMPARE(f.checked.at(0).at(1).toBool(), false);
    // The server must see the stream cut by the client.
    QTRY_COMPARE(server.streams_cut(), 1);
    QVERIFY(server.streamed_bytes() < 512 * MAX_RESPONSE_HEAD_BYTES); // what sockets hold

    // A later check on the same server still runs and reports healthy.
    f.checker.check(QStringLiteral("ok"), server.base_url() + QStringLiteral("/ok"));
    QTRY_COMPARE(f.checked.count(), 2);
    QCOMPARE(f.checked.at(1).at(1).toBool(), true);
}

void TestLinkHealth::offline_leaves_state_unknown_data()
{
    // Columns: the network state reported by the system, how many links fail, how many answer, and
    // whether the failures must be deferred instead of reported.
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("failing");
    QTest::addColumn<int>("answering");
    QTest::addColumn<bool>("unknown");
    const int offline = int(NetworkState::Offline), unknown = int(NetworkState::Unknown);
    // When the system is offline, failures are deferred even if some links answer; when its state
    // is unknown, a burst of three failing alike is deferred, while a failure alongside answering
    // links or a lone failure is reported as broken.
    QTest::newRow("system offline") << offline << 1 << 0 << true;
    QTest::newRow("system offline, some answer") << offline << 2 << 1 << true;
    QTest::newRow("whole burst failed alike") << unknown << 3 << 0 << true;
    QTest::newRow("dead host among answering ones") << unknown << 1 << 2 << false;
    QTest::newRow("lone failure") << unknown << 1 << 0 << false;
}

void TestLinkHealth::offline_leaves_state_unknown()
{
    QFETCH(int, system);
    QFETCH(int, failing);
    QFETCH(int, answering);
    QFETCH(bool, unknown);
    Fixture f;
    f.network = NetworkState(system);
    // Fails without a status: nothing comes back before the transfer time-out.
    f.server.route("/down", held(HttpResponse::status_only(200)));
    f.server.route("/up", HttpResponse::status_only(200));
    // The /down checks fail after 300 of transfer time-out; the retry interval sets when deferred
    // links are tried again.
    f.checker.set_transfer_timeout(300);
    f.checker.set_retry_interval(200);
    for (int i = 0; i < answering; ++i)
        f.checker.check(QStringLiteral("up%1").arg(i), f.url("/up"));
    for (int i = 0; i < failing; ++i)
        f.checker.check(QStringLiteral("down%1").arg(i), f.url("/down"));
    // Each link is either reported or deferred.
    QTRY_COMPARE(f.checked.count() + f.checker.deferred_count(), failing + answering);
    QTRY_COMPARE(running_replies(f.checker.manager), 0);

    QMap<QString, bool> results;
    for (const QList<QVariant> &args : std::as_const(f.checked))
        results.insert(args.at(0).toString(), args.at(1).toBool());
    for (int i = 0; i < answering; ++i)
        QCOMPARE(results.value(QStringLiteral("up%1").arg(i)), true);
    // Deferred links get no link_checked signal until they are checked again.
    QCOMPARE(f.checker.deferred_count(), unknown ? failing : 0);
    for (int i = 0; i < failing; ++i)
        QCOMPARE(results.contains(QStringLiteral("down%1").arg(i)), !unknown);
    if (!unknown)
        return;

    // The network returns: the links are checked again and get their answer.
    f.server.route("/down", HttpResponse::status_only(200));
    f.checked.clear();
    // While still offline, network_changed sends nothing; once the state is Online, the next call
    // checks the deferred links.
    if (f.network == NetworkState::Offline) {
        f.checker.network_changed();
        QCOMPARE(f.checker.deferred_count(), failing); // still offline: nothing sent
        f.network = NetworkState::Online;
        f.checker.network_changed();
    } // else the retry after the cool-down finds it back
    QTRY_COMPARE(f.checked.count(), failing);
    for (const QList<QVariant> &args : std::as_const(f.checked))
        QCOMPARE(args.at(1).toBool(), true);
    // Every deferred link has been checked and answered.
    QCOMPARE(f.checker.deferred_count(), 0);
}

QTEST_MAIN(TestLinkHealth)
#include "tst_link_health.moc"
