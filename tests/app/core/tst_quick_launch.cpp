// The quick launcher's ranking: how a word is found, then use.
#include "core/quick_launch.h"

#include <QTest>

using namespace orvane;

namespace {

// A fixed clock handed to best(), so recency scoring gives the same order on every run; DAY is one
// day in milliseconds.
constexpr qint64 NOW = 1796000000000; // ms since the epoch
constexpr qint64 DAY = 86400000;

// last_opened is set only when opens > 0, so a never-opened link keeps 0 whatever days_ago says;
// e.g. opens 3 and days_ago 60 give NOW − 60·DAY.
Link link(const QString &title, const QString &url, const QString &description = {},
          qint64 opens = 0, qint64 days_ago = 0)
{
    Link l;
    l.title = title;
    l.url = url;
    l.description = description;
    l.open_count = opens;
    l.last_opened = opens > 0 ? NOW - days_ago * DAY : 0;
    return l;
}

// Each link is placed to hit one tier for "git": "News" matches only in its description, "Recipes"
// only in its address, and "Digital garden" only inside a word. The order of this list is the
// final tie-break.
std::vector<Link> library()
{
    return {
        link("GitHub", "https://github.com/"),
        link("Git book", "https://git-scm.com/book"),
        link("Digital garden", "https://garden.example/"),
        link("News", "https://news.example/", "about git internals", 1, 365),
        link("Gitter chat", "https://gitter.im/", {}, 5, 0),
        link("Recipes", "https://food.example/github-recipes"),
        link("Weather today", "https://weather.example/", {}, 3, 1),
        link("Weather radar", "https://radar.example/", {}, 3, 60),
        link("Weather archive", "https://archive.example/", {}, 9, 120),
        link("Caf\u00e9 Stra\u00dfe", "https://cafe.example/"),
    };
}

// Maps the indexes returned by best() to titles; they are used unchecked as positions in links.
QStringList titles(const std::vector<Link> &links, const std::vector<int> &indexes)
{
    QStringList out;
    for (const int i : indexes)
        out << links[std::size_t(i)].title;
    return out;
}

} // namespace

class TestQuickLaunch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ranking_data();
    void ranking();
    void limit_keeps_the_best();
    void host_of_address_data();
    void host_of_address();
};

// Tracing "git": "Git book" is the only whole word. "Gitter chat" beats "GitHub" among word starts
// because it was opened. "News" leads the anywhere tier on use, followed by "Digital garden" and
// "Recipes" in library order.
void TestQuickLaunch::ranking_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    // Whole word at a word's start (title or host) > a word's start >
    // anywhere (title, address, description); then use, then library order.
    QTest::newRow("whole word, starts, then anywhere")
        << "git"
        << QStringList{"Git book", "Gitter chat", "GitHub", "News", "Digital garden", "Recipes"};
    QTest::newRow("case does not matter") << "GITTER" << QStringList{"Gitter chat"};
    QTest::newRow("every word must be found") << "git book" << QStringList{"Git book"};
    QTest::newRow("words in any order, at starts of title and host")
        << "gard dig" << QStringList{"Digital garden"};
    QTest::newRow("inside a word only") << "hub" << QStringList{"GitHub", "Recipes"};
    QTest::newRow("the host's labels start words") << "scm" << QStringList{"Git book"};
    // All three were opened: 3 opens a day ago beats 3 opens 60 days ago, which beats 9 opens 120
    // days ago.
    QTest::newRow("often and lately: recent use beats old use")
        << "weather" << QStringList{"Weather today", "Weather radar", "Weather archive"};
    // An empty query returns only links that were opened; "Weather archive" has 9 opens yet still
    // ranks below the more recent ones with 3.
    QTest::newRow("empty: the links opened, by use")
        << ""
        << QStringList{"Gitter chat", "Weather today", "Weather radar", "Weather archive", "News"};
    QTest::newRow("blanks only count as empty")
        << "   "
        << QStringList{"Gitter chat", "Weather today", "Weather radar", "Weather archive", "News"};
    QTest::newRow("accented word") << "CAF\u00c9" << QStringList{"Caf\u00e9 Stra\u00dfe"};
    QTest::newRow("nothing") << "xyz" << QStringList{};
}

// The same query is answered by a fresh QuickLaunch and by one that saw every shorter prefix
// first, so whatever a QuickLaunch keeps between calls must not change the result.
void TestQuickLaunch::ranking()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);

    const std::vector<Link> links = library();
    QuickLaunch fresh;
    QCOMPARE(titles(links, fresh.best(links, query, 20, NOW)), expected);

    // Typed a key at a time, each key narrowing the last: the same.
    QuickLaunch typed;
    std::vector<int> last;
    // n runs up to and including query.size(), so the first call uses the empty string and the
    // last uses the whole query.
    for (qsizetype n = 0; n <= query.size(); ++n)
        last = typed.best(links, query.left(n), 20, NOW);
    QCOMPARE(titles(links, last), expected);
}

// With a limit of 2 the two best-ranked links come back, not the first two matches in library
// order, which would start with "GitHub".
void TestQuickLaunch::limit_keeps_the_best()
{
    const std::vector<Link> links = library();
    QuickLaunch launch;
    QCOMPARE(titles(links, launch.best(links, QStringLiteral("git"), 2, NOW)),
             (QStringList{"Git book", "Gitter chat"}));
}

// Unlike extract_domain, address_host still finds the host without a scheme, and '?' ends the host
// even when the query holds '/'.
void TestQuickLaunch::host_of_address_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::newRow("path") << "https://a.example/x"
                          << "a.example";
    QTest::newRow("port") << "http://a.example:8080/"
                          << "a.example";
    QTest::newRow("query") << "https://a.example?q=/x"
                           << "a.example";
    QTest::newRow("fragment") << "https://a.example#top"
                              << "a.example";
    QTest::newRow("no scheme") << "a.example/x"
                               << "a.example";
}

void TestQuickLaunch::host_of_address()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QCOMPARE(address_host(url).toString(), host);
}

QTEST_GUILESS_MAIN(TestQuickLaunch)
#include "tst_quick_launch.moc"
