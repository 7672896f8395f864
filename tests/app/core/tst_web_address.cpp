#include "core/text_limit.h"
#include "core/web_address.h"

#include <QTest>

using namespace orvane;

namespace {

// The name a row gives a refusal.
QString refusal_name(AddressRefusal refusal)
{
    switch (refusal) {
    case AddressRefusal::damaged:
        return QStringLiteral("damaged");
    case AddressRefusal::not_web:
        return QStringLiteral("not web");
    case AddressRefusal::too_long:
        return QStringLiteral("too long");
    }
    return QString();
}

} // namespace

class TestWebAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // "" when refused
        QTest::addColumn<QString>("refused"); // why, when refused
        QTest::addColumn<QString>("bare");    // address when only named schemes count

        const auto taken = [](const char *name, const char *text, const char *address) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(address)
                                << QString() << QString::fromUtf8(address);
        };
        // Without a scheme: taken as https, refused where a scheme is required.
        const auto schemeless = [](const char *name, const char *text, const char *address) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(address)
                                << QString() << QString();
        };
        const auto refused = [](const char *name, const char *text, const char *why) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString() << QString::fromUtf8(why)
                                << QString();
        };

        taken("https", "https://example.com/x", "https://example.com/x");
        taken("http", "http://example.com", "http://example.com");
        taken("upper-case scheme", "HTTP://x", "http://x");
        taken("mixed-case scheme, rest as typed", "hTTpS://Example.COM/A?B=C#D",
              "https://Example.COM/A?B=C#D");
        taken("blanks around", " \t https://example.com/ \n", "https://example.com/");
        taken("port", "https://example.com:8443/x", "https://example.com:8443/x");
        taken("user and port", "http://me@example.com:80", "http://me@example.com:80");
        taken("IPv6 host and port", "http://[::1]:8080/", "http://[::1]:8080/");
        taken("IDN host", "https://bücher.example/straße", "https://bücher.example/straße");
        taken("path with spaces", "https://example.com/a b/c d", "https://example.com/a b/c d");
        taken("scheme inside the path", "https://a.test/?u=javascript:x",
              "https://a.test/?u=javascript:x");
        schemeless("no scheme", "example.com/x", "https://example.com/x");
        schemeless("no scheme, blanks around", "  example.com  ", "https://example.com");
        schemeless("no scheme, host and port", "localhost:8080/x", "https://localhost:8080/x");
        schemeless("no scheme, port only", "example.com:8080", "https://example.com:8080");
        schemeless("no scheme, IDN host", "bücher.example", "https://bücher.example");
        schemeless("no scheme, path with spaces", "example.com/a b", "https://example.com/a b");
        refused("javascript", "javascript:alert(1)", "not web");
        refused("javascript in capitals", " JavaScript:alert(1)", "not web");
        refused("file", "file:///etc/passwd", "not web");
        refused("mailto", "mailto:me@example.com", "not web");
        refused("data", "data:text/html,<b>x</b>", "not web");
        refused("ftp", "ftp://example.com", "not web");
        refused("scheme like a host", "localhost:x", "not web");
        refused("empty", "", "damaged");
        refused("blanks only", " \t\u3000 ", "damaged");
        refused("no host", "https://", "damaged");
        refused("no host after blank", "http:// ", "damaged");
        refused("blank in the host", "https:// example.com", "damaged");
        refused("no slashes", "http:example.com", "damaged");
        refused("port without host", "https://:8080/x", "damaged");
        refused("letters as port", "https://example.com:http/", "damaged");
        refused("user without host", "https://me@/x", "damaged");
        refused("path only", "/just/a/path", "damaged");
        refused("no scheme, blank in the host", "example com", "damaged");

        // Control characters anywhere: a NUL would cut what a browser gets.
        const QString nul = QStringLiteral("https://a.test/x") + QChar(0) + QStringLiteral("evil");
        QTest::newRow("NUL inside") << nul << QString() << "damaged" << QString();
        QTest::newRow("line break inside")
            << "https://a.test/a\nb" << QString() << "damaged" << QString();
        QTest::newRow("DEL inside")
            << "https://a.test/a\x7f" << QString() << "damaged" << QString();
        QTest::newRow("C1 control inside")
            << QStringLiteral("example.com/\u0085x") << QString() << "damaged" << QString();

        // Up to the text limit, blanks around not counted.
        const QString host = QStringLiteral("https://a.test/");
        const QString longest = host + QString(MAX_TEXT_LENGTH - host.size(), QLatin1Char('x'));
        QTest::newRow("longest address")
            << "  " + longest + "  " << longest << QString() << longest;
        QTest::newRow("one character too long")
            << longest + QLatin1Char('x') << QString() << "too long" << QString();
        QTest::newRow("far too long, no scheme") << QString(50 * MAX_TEXT_LENGTH, QLatin1Char('x'))
                                                 << QString() << "too long" << QString();
    }
    void rule()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(QString, refused);
        QFETCH(QString, bare);

        AddressRefusal why = AddressRefusal::not_web;
        const std::optional<QString> got = web_address(text, &why);
        QCOMPARE(got.value_or(QString()), address);
        if (!got)
            QCOMPARE(refusal_name(why), refused);

        // Where a scheme is required, text without one is another kind of thing.
        why = AddressRefusal::damaged;
        const std::optional<QString> named = web_address(text, &why, BareAddress::refuse);
        QCOMPARE(named.value_or(QString()), bare);
        if (!named && !got)
            QCOMPARE(refusal_name(why), refused);
        else if (!named)
            QCOMPARE(why, AddressRefusal::not_web);

        // What the rule gives back is taken again unchanged.
        if (got)
            QCOMPARE(web_address(*got, nullptr, BareAddress::refuse), got);
    }
};

QTEST_GUILESS_MAIN(TestWebAddress)
#include "tst_web_address.moc"
