// The rule for "the same address", and the groups of links it finds.
#include "core/duplicates.h"

#include <QTest>

using namespace orvane;

namespace {

Link link(const QString &id, const QString &url, const QString &description = QString())
{
    Link l;
    l.id = id;
    l.title = id;
    l.url = url;
    l.description = description;
    return l;
}

} // namespace

class TestDuplicates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void same_address_data();
    void same_address();
    void groups_largest_first_and_kept_left_out();
    void keeper_and_lookup();
};

void TestDuplicates::same_address_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("scheme and host case") << "HTTPS://Example.COM/Path"
                                          << "https://example.com/Path" << true;
    QTest::newRow("path case matters") << "https://example.com/Path"
                                       << "https://example.com/path" << false;
    QTest::newRow("http is not https") << "http://example.com/"
                                       << "https://example.com/" << false;
    QTest::newRow("trailing slash") << "https://example.com/docs/"
                                    << "https://example.com/docs" << true;
    QTest::newRow("root slash") << "https://example.com/"
                                << "https://example.com" << true;
    QTest::newRow("default port") << "https://example.com:443/a"
                                  << "https://example.com/a" << true;
    QTest::newRow("default http port") << "http://example.com:80/a"
                                       << "http://example.com/a" << true;
    QTest::newRow("other port") << "https://example.com:8443/a"
                                << "https://example.com/a" << false;
    QTest::newRow("www is another site") << "https://www.example.com/"
                                         << "https://example.com/" << false;
    QTest::newRow("fragment dropped") << "https://example.com/a#top"
                                      << "https://example.com/a" << true;
    QTest::newRow("tracking dropped")
        << "https://example.com/a?utm_source=x&id=3&fbclid=abc&UTM_Medium=y&gclid=z"
        << "https://example.com/a?id=3" << true;
    QTest::newRow("only tracking") << "https://example.com/a?utm_campaign=x"
                                   << "https://example.com/a" << true;
    QTest::newRow("parameter order kept") << "https://example.com/?a=1&b=2"
                                          << "https://example.com/?b=2&a=1" << false;
    QTest::newRow("other parameters kept") << "https://example.com/?page=2"
                                           << "https://example.com/?page=3" << false;
    QTest::newRow("a tracking-like name is not one") << "https://example.com/?utmost=1"
                                                     << "https://example.com/" << false;
    QTest::newRow("IDN host in either form") << "https://bücher.example/"
                                             << "https://xn--bcher-kva.example" << true;
    QTest::newRow("IDN host case") << "https://BÜCHER.example/x"
                                   << "https://bücher.example/x" << true;
    QTest::newRow("blanks around") << "  https://example.com/a  "
                                   << "https://example.com/a" << true;
    QTest::newRow("not an address compares as text") << "not a url"
                                                     << "not a url" << true;
    QTest::newRow("text is not an address") << "example.com"
                                            << "https://example.com" << false;
}

void TestDuplicates::same_address()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(address_key(a) == address_key(b), same);
}

void TestDuplicates::groups_largest_first_and_kept_left_out()
{
    const std::vector<Link> links{
        link("a1", "https://a.example/"), link("b1", "https://b.example/x"),
        link("a2", "https://A.example"),  link("b2", "https://b.example/x#part"),
        link("c1", "https://c.example/"), link("b3", "https://b.example/x/?utm_id=1"),
        link("d1", "https://d.example/"), link("d2", "https://d.example/"),
    };
    const auto ids = [](const std::vector<DuplicateGroup> &groups) {
        QStringList out;
        for (const DuplicateGroup &g : groups) {
            QStringList members;
            for (const QString &id : g.link_ids)
                members << id;
            out << members.join(QLatin1Char(','));
        }
        return out;
    };
    QCOMPARE(ids(find_duplicates(links)), (QStringList{"b1,b2,b3", "a1,a2", "d1,d2"}));
    QCOMPARE(ids(find_duplicates(links, {address_key("https://a.example")})),
             (QStringList{"b1,b2,b3", "d1,d2"}));
}

void TestDuplicates::keeper_and_lookup()
{
    const std::vector<Link> links{link("old", "https://x.example/"),
                                  link("described", "https://x.example", "notes"),
                                  link("other", "https://y.example/")};
    QHash<QString, const Link *> by_id;
    for (const Link &l : links)
        by_id.insert(l.id, &l);
    const std::vector<DuplicateGroup> groups = find_duplicates(links);
    QCOMPARE(groups.size(), std::size_t(1));
    QCOMPARE(suggested_keeper(groups.front(), by_id), QStringLiteral("described"));
    QCOMPARE(suggested_keeper({QString(), {"old", "other"}}, by_id), QStringLiteral("old"));

    QCOMPARE(link_with_address(links, "HTTPS://X.EXAMPLE/#a")->id, QStringLiteral("old"));
    QVERIFY(!link_with_address(links, "https://z.example/"));
}

QTEST_GUILESS_MAIN(TestDuplicates)
#include "tst_duplicates.moc"
