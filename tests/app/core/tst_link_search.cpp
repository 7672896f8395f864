/*
 * Checks that LinkSearch::matches finds links by title, description or address, ignoring case and
 * accents, and returns the indexes of the links it finds. One data-driven slot runs each query and
 * title pair through a search over a single link and expects one hit or none. The second slot
 * checks that descriptions and addresses are searched too, and checks the order of the returned
 * indexes.
 */
#include "core/link_search.h"
#include "core/text_case.h"

#include <QTest>

using namespace orvane;

class TestLinkSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A query finds a title whatever its case and the accents of its letters,
    // in every cased script; scripts without case keep their marks.
    void folds_case_and_accents_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("found");
        // Each row is decoded explicitly from UTF-8, so the search sees the characters as they are
        // written in the source, including the combining and full-width ones.
        const auto row = [](const char *name, const char *query, const char *title, bool found) {
            QTest::newRow(name) << QString::fromUtf8(query) << QString::fromUtf8(title) << found;
        };
        row("accent in the title", "cafe", "Café de Flore", true);
        row("accent in the query", "CAFÉ", "cafe society", true);
        // Here the accent is a separate combining mark after the plain letter, so matching must
        // also work on decomposed text, not only on precomposed letters.
        row("accent decomposed in the title", "cafe", "Cafe\u0301", true);
        row("stacked marks", "viet", "Việt Nam", true);
        row("German umlaut", "munchen", "München", true);
        row("Greek tonos", "αθηνα", "ΑΘΉΝΑ", true);
        row("Greek final sigma", "οσοσ", "ΌΣΟΣ", true);
        row("Greek sigma in the query finds the final one", "σ", "ὅς", true);
        row("Cyrillic", "елка", "Ёлка", true);
        row("dotted capital I", "istanbul", "İstanbul", true);
        row("ligature", "file", "Ofﬁce ﬁle", true);
        row("full-width letters", "abc", "ＡＢＣ", true);
        row("superscript", "x2", "x²", true);
        // The rows from here on mostly expect no hit: folding may drop case and accents but must
        // never merge different base letters or marks that change the letter.
        row("other letters stay apart", "cafe", "Cafi", false);
        row("dotless i stays apart", "i", "ı", false);
        row("kana keep their voicing", "が", "か", false);
        row("Devanagari keeps its vowel signs", "कि", "का", false);
        row("Devanagari found as written", "कि", "हिंदी कि", true);
    }
    void folds_case_and_accents()
    {
        QFETCH(QString, query);
        QFETCH(QString, title);
        QFETCH(bool, found);
        Link link;
        link.title = title;
        link.url = QStringLiteral("https://example.org/");
        LinkSearch search;
        // matches returns the indexes of the matching links, so with a single link the size is 1
        // for a hit and 0 for a miss.
        QCOMPARE(search.matches({link}, query).size(), std::size_t(found ? 1 : 0));
    }

    // Descriptions and addresses are folded the same way; the order stays
    // that of the lower-cased titles.
    void description_url_and_order()
    {
        std::vector<Link> links(3);
        links[0].title = QStringLiteral("Zèbre");
        links[1].title = QStringLiteral("Ábaco");
        links[1].description = QStringLiteral("Notes sur l’été");
        links[2].title = QStringLiteral("Plain");
        links[2].url = QStringLiteral("https://xn--caf-dma.example/ÉTÉ");
        LinkSearch search;
        // For "ete", link 1 matches through its description and link 2 through its address. The
        // lower-cased titles are "zèbre", "ábaco" and "plain", and "á" comes after "z" by code
        // point. So the order is plain, zèbre, ábaco, which gives {2, 1} here and {2, 0, 1} for
        // "e".
        QCOMPARE(search.matches(links, QStringLiteral("ete")), (std::vector<int>{2, 1}));
        QCOMPARE(search.matches(links, QStringLiteral("e")), (std::vector<int>{2, 0, 1}));
    }
};

QTEST_GUILESS_MAIN(TestLinkSearch)
#include "tst_link_search.moc"
