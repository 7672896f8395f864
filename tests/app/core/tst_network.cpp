// URL and file-name helpers of the network module.

#include "core/network.h"

#include <QtTest>

using namespace orvane;

// Data-driven QtTest case: each *_data slot fills a table, and QtTest runs the slot of the same
// name without the suffix once per row, reading the columns by name with QFETCH.
class TestNetwork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void extract_domain_data();
    void extract_domain();
    void safe_filename_data();
    void safe_filename();
    void percent_encode_strict();
};

void TestNetwork::extract_domain_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("domain");

    QTest::newRow("www, port, path") << "https://WWW.Example.com:8080/a/b?q=1"
                                     << "example.com";
    QTest::newRow("www removed once") << "http://www.www.example.com/"
                                      << "www.example.com";
    QTest::newRow("userinfo and ipv6") << "http://user:pw@[::1]:8080/x"
                                       << "::1";
    QTest::newRow("ipv6 kept as written") << "http://[2001:DB8::1]/"
                                          << "2001:db8::1";
    QTest::newRow("last @ wins") << "https://a@b.com@evil.example/"
                                 << "evil.example";
    QTest::newRow("query ends host") << "http://example.com?x=1"
                                     << "example.com";
    QTest::newRow("fragment ends host") << "http://example.com#top"
                                        << "example.com";
    QTest::newRow("any scheme") << "ftp://www.files.org/pub"
                                << "files.org";
    // Lower-casing covers non-ASCII letters, and the host is not converted to punycode.
    QTest::newRow("unicode lower-cased") << "https://ÜBER.Example/"
                                         << "über.example";
    QTest::newRow("not punycoded") << "https://bücher.de"
                                   << "bücher.de";
    QTest::newRow("www only after lower-casing") << "https://WwW.x.org"
                                                 << "x.org";
    QTest::newRow("www. alone") << "https://www./"
                                << "";
    // Brackets must be closed and hold an IPv6 address, and junk right after ']' fails; each of
    // these rows expects an empty string.
    QTest::newRow("unclosed bracket") << "http://[::1/x"
                                      << "";
    QTest::newRow("closing bracket only") << "http://::1]/x"
                                          << "";
    QTest::newRow("not ipv6 in brackets") << "http://[example.com]/"
                                          << "";
    QTest::newRow("ipv4 in brackets") << "http://[127.0.0.1]/"
                                      << "";
    QTest::newRow("junk after brackets") << "http://[::1]x/"
                                         << "";
    QTest::newRow("mailto") << "mailto:x@example.com"
                            << "";
    QTest::newRow("no scheme") << "example.com/page"
                               << "";
    QTest::newRow("host:port without scheme") << "localhost:8080/x"
                                              << "";
    QTest::newRow("scheme-relative") << "//example.com/x"
                                     << "";
    QTest::newRow("empty host") << "https:///path"
                                << "";
    QTest::newRow("only userinfo") << "https://user@/"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNetwork::extract_domain()
{
    QFETCH(QString, url);
    QFETCH(QString, domain);
    // Qualified because the unqualified name would find this slot, not the function under test.
    QCOMPARE(orvane::extract_domain(url), domain);
}

// Each character other than an ASCII letter, digit, dash or dot becomes one underscore, runs are
// not merged, and ".png" is appended; e.g. "::1" gives "__1.png".
void TestNetwork::safe_filename_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "example.com"
                           << "example.com.png";
    QTest::newRow("letters digits dash kept") << "Ab-9.x"
                                              << "Ab-9.x.png";
    QTest::newRow("one _ per character") << "ü.de"
                                         << "_.de.png";
    QTest::newRow("runs not merged") << "a::b_c"
                                     << "a__b_c.png";
    // The emoji is two UTF-16 units in a QString yet yields one '_', so replacement counts code
    // points.
    QTest::newRow("non-BMP is one character") << "😀.de"
                                              << "_.de.png";
    QTest::newRow("ipv6") << "::1"
                          << "__1.png";
}

void TestNetwork::safe_filename()
{
    QFETCH(QString, domain);
    QFETCH(QString, name);
    QCOMPARE(_safe_filename(domain), name);
}

// Only ASCII letters, digits and "~_.-" pass through. Every other character, '/', '%' and '+'
// included, is written as its UTF-8 bytes in upper-case %XX form, so 'ü' becomes "%C3%BC".
void TestNetwork::percent_encode_strict()
{
    QCOMPARE(_percent_encode_strict(QStringLiteral("a b/ü:c~_.-Z9")),
             QStringLiteral("a%20b%2F%C3%BC%3Ac~_.-Z9"));
    QCOMPARE(_percent_encode_strict(QStringLiteral("x?&=#%+")),
             QStringLiteral("x%3F%26%3D%23%25%2B"));
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
