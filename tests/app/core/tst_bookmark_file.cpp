// Reading browser bookmark files (one small fixture per exporter's habits)
// and writing them back.

#include "core/bookmark_file.h"
#include "core/text_limit.h"
#include "core/web_address.h"
#include "support/test_paths.h"

#include <QFile>
#include <QTest>

using namespace orvane;

namespace {

// Reads a file under bookmarks/ in the test data; a missing fixture aborts the whole run through
// qFatal instead of failing one row.
QByteArray fixture(const QString &name)
{
    QFile f(test_data_path(QStringLiteral("bookmarks/") + name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// One line per link: folder path|title|url|description, "|feed" for feeds.
QString render(const BookmarkFile &file)
{
    QStringList lines;
    for (const BookmarkLink &l : file.links) {
        // A link with folder -1 sits at the top level and gets an empty path, so its line starts
        // with '|'.
        const QString path = l.folder < 0 ? QString() : file.folder_path(l.folder);
        QString line = QStringList{path, l.title, l.url, l.description}.join(QLatin1Char('|'));
        if (l.feed)
            line += QStringLiteral("|feed");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// What an import of the file makes, as the library would hold it: one
// line per web link, "folder path|title|address", sorted.
QStringList imported(const BookmarkFile &file)
{
    QStringList lines;
    for (const BookmarkLink &l : file.links) {
        // Links whose url web_address rejects are left out, and the address it returns is listed
        // instead of the raw url.
        if (const std::optional<QString> address = web_address(l.url))
            lines << (l.folder < 0 ? QString() : file.folder_path(l.folder)) + "|" + l.title + "|" +
                         *address;
    }
    // Sorted, so the order in which the writer puts links out does not affect the comparison.
    lines.sort();
    return lines;
}

} // namespace

class TestBookmarkFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a fixture, whether the parser accepts it, the expected render output and the
    // count of damaged parts.
    void reads_exporters_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("links");
        QTest::addColumn<int>("damaged");

        // The expected lines keep place:, javascript:, file: and about: links: parsing keeps every
        // link, and only the import (see imported) drops the non-web ones.
        QTest::newRow("Firefox: menu at the top, nested toolbar, folder note, feed")
            << "firefox.html" << true
            << "|Recent Tags|place:parent=menu________&sort=12&maxResults=10|\n"
               "|Get Help|https://www.mozilla.org/en-US/firefox/|\n"
               "Mozilla Firefox|Help and Tutorials|https://support.mozilla.org/|Where to ask\n"
               "Bookmarks Toolbar|Bookmarklet|javascript:alert(1)|\n"
               "Bookmarks Toolbar|News feed|https://news.example.org/||feed\n"
               "Bookmarks Toolbar / Dev / Web|MDN|https://developer.mozilla.org/|\n"
               "Bookmarks Toolbar / Dev|Git|https://git-scm.com/|\n"
               "Other Bookmarks|Notes|file:///home/me/notes.txt|\n"
               "Other Bookmarks|about:config|about:config|\n"
               "Other Bookmarks|Other one|https://example.org/other|"
            << 0;
        QTest::newRow("Chromium: bar and other bookmarks, lower-case attributes in any order")
            << "chromium.html" << true
            << "Bookmarks bar|Chromium|https://www.chromium.org/|\n"
               "Bookmarks bar / Dev / Web|web.dev|https://web.dev/|\n"
               "Bookmarks bar / Dev / Web|Data page|data:text/html,hello|\n"
               "Other bookmarks|Query|https://example.com/a?x=1&y=2|"
            << 0;
        // A reading-list note that runs over two lines keeps its line break in the description.
        QTest::newRow("Safari: no outer list, folded folders, reading list notes")
            << "safari.html" << true
            << "Favorites|Apple|https://www.apple.com/|\n"
               "Favorites / News|Daily|https://news.example.com/|\n"
               "Reading List|A long read|https://blog.example.com/post|The first lines of the "
               "page,\nkept by Safari as a preview.\n"
               "|Loose at the top|https://top.example.com/|"
            << 0;
        // Undeclared bytes in this file come out as Windows-1252 characters, such as the é and ü
        // and the en dash.
        QTest::newRow("Internet Explorer: CR LF, undeclared Windows-1252")
            << "ie.html" << true
            << "Favorites Bar|MSN|http://www.msn.com/|\n"
               "Caf\u00e9|Men\u00fc \u2013 today|http://cafe.example.com/menu|\n"
               "|Example|http://www.example.net/|"
            << 0;
        // Both links to one.example.com are kept, and an address without a scheme is kept exactly
        // as written.
        QTest::newRow("bookmark service: flat list, notes over several lines")
            << "service.html" << true
            << "|One|https://one.example.com/|First line of a note\nsecond line of the note\n"
               "|Two|https://two.example.com/|\n"
               "|No scheme|two.example.com/no-scheme|\n"
               "|One again|https://one.example.com/|A duplicate"
            << 0;
        // An unknown reference like &foo; stays as text, while references that cannot be decoded
        // give U+FFFD.
        QTest::newRow("entities and references in names, titles, notes and addresses")
            << "entities.html" << true
            << "Tom & Jerry's|Caf\u00e9 \u00e9t\u00e9 <b> \U0001F600 &foo; a\u00a0b|"
               "https://example.com/?a=1&b=%20&c|\"Quoted\" && \u20ac \ufffd \ufffd\n"
               "Tom & Jerry's|A title wrapped over lines|https://example.com/long|"
            << 0;
        QTest::newRow("damage: bad parts skipped, the rest kept")
            << "damaged.html" << true
            << "|Open quote|https://quote.example.com/|\n"
               "|Unclosed title|https://unclosed.example.com/|\n"
               "|No host|http://|\n"
               "Folder without end|Inner|https://inner.example.com/|\n"
               "Folder without end|After|https://after.example.com/|"
            << 3;
        // Rejected input yields no links and no damage count.
        QTest::newRow("an ordinary web page") << "not_bookmarks.html" << false << "" << 0;
        QTest::newRow("empty file") << "empty.html" << false << "" << 0;
    }

    void reads_exporters()
    {
        QFETCH(QString, file);
        QFETCH(bool, accepted);
        QFETCH(QString, links);
        QFETCH(int, damaged);
        BookmarkFile parsed;
        // The links and the damage count are compared even when the file is rejected, so a
        // rejection must leave both empty.
        QCOMPARE(parse_bookmark_html(fixture(file), &parsed), accepted);
        QCOMPARE(render(parsed), links);
        QCOMPARE(parsed.damaged, damaged);
    }

    void writes_what_it_reads()
    {
        // Folder orders 1, 0 and 2 put Work / Dev first, Later second and Empty last in the
        // expected output.
        std::vector<Category> folders(3);
        folders[0].name = QStringLiteral("Later <b> & \"quoted\"");
        folders[0].order = 1;
        folders[1].name = QStringLiteral("Work / Dev");
        folders[1].order = 0;
        folders[2].name = QStringLiteral("Empty");
        folders[2].order = 2;
        // links[0] has order 1, and the expected output lists First before Second inside Work /
        // Dev.
        std::vector<Link> links(5);
        links[0].title = QStringLiteral("Second in Work / Dev");
        links[0].url = QStringLiteral("https://b.example.com/?q=1&r='2'");
        links[0].category_id = folders[1].id;
        links[0].order = 1;
        links[1].title = QStringLiteral("First in Work / Dev");
        links[1].url = QStringLiteral("https://a.example.com/");
        links[1].description = QStringLiteral("Two lines,\nwith <tags> & \"quotes\"");
        links[1].category_id = folders[1].id;
        links[2].title = QStringLiteral("Base \u00e9 \U0001F600");
        links[2].url = QStringLiteral("https://base.example.com/");
        links[3].title = QStringLiteral("Later's one");
        links[3].url = QStringLiteral("http://later.example.com/");
        links[3].category_id = folders[0].id;
        links[4].title = QStringLiteral("Lost folder");
        links[4].url = QStringLiteral("https://lost.example.com/");
        // An id that matches no folder is expected to end up at the top level, as "Lost folder"
        // does.
        links[4].category_id = QStringLiteral("gone");
        // Only web addresses go out, as the program opens them.
        for (const char *url : {"javascript:alert(1)", "data:text/html,<b>x</b>",
                                "file:///etc/passwd", "example.org/no-scheme"}) {
            Link other;
            other.title = QStringLiteral("Other");
            other.url = QString::fromLatin1(url);
            other.category_id = folders[2].id;
            links.push_back(other);
        }

        // Starts at -1, so an out value the writer never sets fails the comparison.
        int skipped = -1;
        const QByteArray bytes = write_bookmark_html(folders, links, &skipped);
        QCOMPARE(skipped, 3);
        QVERIFY(!bytes.contains("javascript") && !bytes.contains("data:") &&
                !bytes.contains("file:"));
        QVERIFY(bytes.startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));
        QVERIFY(bytes.contains("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                               "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>"));
        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(bytes, &parsed));
        // Top-level links come first, then the folders by order; escaped names, quotes and the
        // two-line note come back unchanged.
        QCOMPARE(
            render(parsed),
            QStringLiteral("|Base \u00e9 \U0001F600|https://base.example.com/|\n"
                           "|Lost folder|https://lost.example.com/|\n"
                           "Work / Dev|First in Work / Dev|https://a.example.com/|Two "
                           "lines,\nwith <tags> & \"quotes\"\n"
                           "Work / Dev|Second in Work / Dev|https://b.example.com/?q=1&r='2'|\n"
                           "Later <b> & \"quoted\"|Later's one|http://later.example.com/|\n"
                           "Empty|Other|https://example.org/no-scheme|"));
        QCOMPARE(parsed.damaged, 0);
    }

    // Every fixture an import takes, written as the library holds it and
    // read again, gives the same folders, titles and addresses.
    void reads_back_what_it_writes_data()
    {
        QTest::addColumn<QString>("file");
        // Runs across every exporter fixture, including damaged.html and one with a UTF-7 charset
        // label.
        for (const char *file :
             {"chromium.html", "firefox.html", "safari.html", "ie.html", "entities.html",
              "service.html", "damaged.html", "roundtrip-utf7-label.html"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void reads_back_what_it_writes()
    {
        QFETCH(QString, file);
        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(fixture(file), &parsed));
        // Each parsed folder becomes a Category named by its full path, so any nesting must be
        // rebuilt by the writer from the names alone.
        std::vector<Category> folders(parsed.folders.size());
        for (std::size_t f = 0; f < folders.size(); ++f)
            folders[f].name = parsed.folder_path(int(f));
        std::vector<Link> links;
        for (const BookmarkLink &b : parsed.links) {
            Link l;
            l.title = b.title;
            l.url = b.url;
            // Top-level links keep an empty category_id.
            if (b.folder >= 0)
                l.category_id = folders[std::size_t(b.folder)].id;
            links.push_back(l);
        }
        BookmarkFile again;
        QVERIFY(parse_bookmark_html(write_bookmark_html(folders, links), &again));
        // Compared through imported, so non-web links drop out on both sides, order is ignored and
        // descriptions are not checked.
        QCOMPARE(imported(again), imported(parsed));
    }

    // A folder named by its path is written inside its parents, as browsers
    // nest folders; a name whose parts would not read back stays whole.
    void nests_folders_by_path()
    {
        std::vector<Category> folders(5);
        // "Dev / PHP" comes before "Dev" in order, yet it is expected inside Dev; "Odd /  padded",
        // with two spaces, stays one folder.
        const char *names[] = {"Dev / PHP", "Dev", "Dev / PHP / Old", "Odd /  padded", "Tools"};
        for (std::size_t i = 0; i < folders.size(); ++i) {
            folders[i].name = QString::fromLatin1(names[i]);
            folders[i].order = qint64(i);
        }
        std::vector<Link> links;
        for (const Category &folder : folders) {
            Link l;
            l.title = "In " + folder.name;
            // links.size() is taken before the push, so example.org/N marks the link of folder N.
            l.url = QStringLiteral("https://example.org/") + QString::number(links.size());
            l.category_id = folder.id;
            links.push_back(l);
        }
        const QString written = QString::fromUtf8(write_bookmark_html(folders, links));
        // Compares from the first folder header at four spaces of indent, skipping the file's
        // header.
        const qsizetype start = written.indexOf(QLatin1String("    <DT><H3>"));
        QCOMPARE(
            written.mid(start),
            QStringLiteral("    <DT><H3>Dev</H3>\n"
                           "    <DL><p>\n"
                           "        <DT><A HREF=\"https://example.org/1\">In Dev</A>\n"
                           "        <DT><H3>PHP</H3>\n"
                           "        <DL><p>\n"
                           "            <DT><A HREF=\"https://example.org/0\">In Dev / PHP</A>\n"
                           "            <DT><H3>Old</H3>\n"
                           "            <DL><p>\n"
                           "                <DT><A HREF=\"https://example.org/2\">In Dev / PHP / "
                           "Old</A>\n"
                           "            </DL><p>\n"
                           "        </DL><p>\n"
                           "    </DL><p>\n"
                           "    <DT><H3>Odd /  padded</H3>\n"
                           "    <DL><p>\n"
                           "        <DT><A HREF=\"https://example.org/3\">In Odd /  padded</A>\n"
                           "    </DL><p>\n"
                           "    <DT><H3>Tools</H3>\n"
                           "    <DL><p>\n"
                           "        <DT><A HREF=\"https://example.org/4\">In Tools</A>\n"
                           "    </DL><p>\n"
                           "</DL><p>\n"));
        // Read back, each link is in the folder of its old name.
        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(written.toUtf8(), &parsed));
        QStringList paths;
        // Every link here has a folder, so folder_path never gets -1.
        for (const BookmarkLink &l : parsed.links)
            paths << parsed.folder_path(l.folder) + "|" + l.title;
        paths.sort();
        QCOMPARE(paths,
                 (QStringList{"Dev / PHP / Old|In Dev / PHP / Old", "Dev / PHP|In Dev / PHP",
                              "Dev|In Dev", "Odd /  padded|In Odd /  padded", "Tools|In Tools"}));
    }

    // A link's ADD_DATE is read when it is whole seconds, and written back.
    void keeps_add_date_data()
    {
        QTest::addColumn<QString>("attribute");
        // A value of 0 means the parser keeps no date and the writer puts none out.
        QTest::addColumn<qint64>("added"); // 0: none
        QTest::newRow("seconds") << " ADD_DATE=\"1463686918\"" << qint64(1463686918);
        QTest::newRow("unquoted, with other attributes")
            << " LAST_MODIFIED=\"1\" add_date=1460294956 ICON=\"x\"" << qint64(1460294956);
        QTest::newRow("missing") << "" << qint64(0);
        // Text dates, zero, microsecond counts and negative numbers are all refused and read as no
        // date.
        QTest::newRow("a date as text") << " ADD_DATE=\"10/Oct/2000:13:55:36 +0300\"" << qint64(0);
        QTest::newRow("zero") << " ADD_DATE=\"0\"" << qint64(0);
        QTest::newRow("microseconds") << " ADD_DATE=\"1463686918000000\"" << qint64(0);
        QTest::newRow("negative") << " ADD_DATE=\"-5\"" << qint64(0);
    }

    void keeps_add_date()
    {
        QFETCH(QString, attribute);
        QFETCH(qint64, added);
        const QString html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A "
                             "HREF=\"https://a.example/\"" +
                             attribute + ">A</A>\n</DL><p>\n";
        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(html.toUtf8(), &parsed));
        QCOMPARE(parsed.links.size(), std::size_t(1));
        // value_or(0) turns a missing date into 0, so it matches the column.
        QCOMPARE(parsed.links[0].added.value_or(0), added);

        Link link;
        link.title = QStringLiteral("A");
        link.url = QStringLiteral("https://a.example/");
        // A date is set only when one is expected, so the "missing" rows also check that the
        // writer leaves ADD_DATE out.
        if (added)
            set_link_added(link, added);
        const QByteArray written = write_bookmark_html({}, {link});
        QCOMPARE(written.contains("ADD_DATE"), added != 0);
        BookmarkFile again;
        QVERIFY(parse_bookmark_html(written, &again));
        QCOMPARE(again.links[0].added.value_or(0), added);
    }

    // Nested folders cost memory in line with the file: each keeps its own
    // name, and folders deeper than the limit hand their links to the one
    // at the limit.
    void deep_folders_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("three levels") << 3;
        QTest::newRow("as deep as kept") << MAX_BOOKMARK_DEPTH;
        QTest::newRow("one level deeper") << MAX_BOOKMARK_DEPTH + 1;
        QTest::newRow("a thousand levels") << 1000;
    }

    void deep_folders()
    {
        QFETCH(int, depth);
        // A link at every level, and one at the top once every list is closed.
        QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
        // Each level opens folder fN and its list, then puts link LN inside it before going
        // deeper.
        for (int level = 1; level <= depth; ++level)
            html += "<DT><H3>f" + QByteArray::number(level) +
                    "</H3>\n<DL><p>\n<DT><A HREF=\"https://" + QByteArray::number(level) +
                    ".example/\">L" + QByteArray::number(level) + "</A>\n";
        for (int level = 1; level <= depth; ++level)
            html += "</DL><p>\n";
        // Top comes after every list is closed and must land back at the top level.
        html += "<DT><A HREF=\"https://top.example/\">Top</A>\n</DL><p>\n";

        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(html, &parsed));
        // Folders stop at MAX_BOOKMARK_DEPTH, but every link is kept: depth links, plus Top.
        const int kept = std::min(depth, MAX_BOOKMARK_DEPTH);
        QCOMPARE(int(parsed.folders.size()), kept);
        QCOMPARE(int(parsed.links.size()), depth + 1);
        // Even "f1000" is five characters, so no folder name grows with the path above it.
        for (const BookmarkFolder &folder : parsed.folders)
            QVERIFY(folder.name.size() <= 5);

        QStringList parts;
        for (int level = 1; level <= kept; ++level)
            parts << QStringLiteral("f%1").arg(level);
        const QString deepest = parts.join(QStringLiteral(" / "));
        // With a depth of 1000, link L1000 at index 999 shares the deepest kept folder's path with
        // the link at the limit.
        QCOMPARE(parsed.folder_path(parsed.links[size_t(depth - 1)].folder), deepest);
        QCOMPARE(parsed.folder_path(parsed.links[size_t(kept - 1)].folder), deepest);
        QCOMPARE(parsed.folder_path(parsed.links[0].folder), QStringLiteral("f1"));
        QCOMPARE(parsed.links.back().title, QStringLiteral("Top"));
        // Extra closing lists past the limit still return to the top level, where folder is -1.
        QCOMPARE(parsed.links.back().folder, -1);
    }

    // Titles, notes and folder names are cut to the text limit, and counted.
    void long_texts()
    {
        // Each text runs 100 characters over the limit.
        const QByteArray long_text(MAX_TEXT_LENGTH + 100, 'x');
        const QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>" +
                                long_text + "</H3>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">" +
                                long_text + "</A>\n<DD>" + long_text +
                                "\n<DT><A HREF=\"https://b.example/\">Short</A>\n</DL><p>\n</DL>\n";
        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(html, &parsed));
        const QString cut(MAX_TEXT_LENGTH, QLatin1Char('x'));
        QCOMPARE(parsed.folders.at(0).name, cut);
        QCOMPARE(parsed.links.at(0).title, cut);
        QCOMPARE(parsed.links.at(0).description, cut);
        QCOMPARE(parsed.links.at(1).title, QStringLiteral("Short"));
        // The folder name, the title and the note are each cut once; "Short" is not counted.
        QCOMPARE(parsed.texts_cut, 3);
    }

    // As browsers do: a byte-order mark, else the declared charset by the
    // labels browsers honour, else UTF-8 when the bytes are mostly UTF-8.
    void decides_encoding_per_file_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QByteArray>("titles"); // raw bytes, separated by '|'
        QTest::addColumn<QStringList>("read");
        // One stray 0xff in text that is otherwise UTF-8 still reads as UTF-8, and that byte
        // becomes U+FFFD.
        QTest::newRow("undeclared UTF-8 with one stray byte")
            << QByteArray() << QByteArray("Caf\xc3\xa9 \xff|Men\xc3\xbc \xe2\x80\x93 \xe2\x82\xac")
            << QStringList{QStringLiteral("Caf\u00e9 \ufffd"),
                           QStringLiteral("Men\u00fc \u2013 \u20ac")};
        // With no valid UTF-8 sequences, 0x96 and 0x80 read as Windows-1252, giving the en dash
        // and the euro sign.
        QTest::newRow("undeclared Windows-1252")
            << QByteArray() << QByteArray("Caf\xe9|Men\xfc \x96 \x80")
            << QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("Men\u00fc \u2013 \u20ac")};
        // The UTF-7 label is ignored: the é bytes read as UTF-8, and the second title stays as its
        // literal bytes.
        QTest::newRow("declared UTF-7, which browsers never decode")
            << QByteArray("UTF-7") << QByteArray("Caf\xc3\xa9|+AGEAYgBj-")
            << QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("+AGEAYgBj-")};
        // The Latin-1 label is read as Windows-1252, so 0x80, 0x93 and 0x94 become €, and curly
        // quotes.
        QTest::newRow("declared Latin-1 read as Windows-1252")
            << QByteArray("ISO-8859-1") << QByteArray("Caf\xe9|\x80 \x93x\x94")
            << QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("\u20ac \u201cx\u201d")};
        // A UTF-16 label on single-byte text is ignored, and the bytes are read as UTF-8.
        QTest::newRow("declared UTF-16 in a file of bytes")
            << QByteArray("UTF-16") << QByteArray("Caf\xc3\xa9|ab")
            << QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("ab")};
    }

    void decides_encoding_per_file()
    {
        QFETCH(QByteArray, meta);
        QFETCH(QByteArray, titles);
        QFETCH(QStringList, read);
        QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
        // Without a meta value, no charset is declared and the parser must decide from the bytes.
        if (!meta.isEmpty())
            html +=
                "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" + meta + "\">\n";
        html += "<DL><p>\n";
        for (const QByteArray &title : titles.split('|'))
            html += "<DT><A HREF=\"https://a.example/\">" + title + "</A>\n";
        html += "</DL>\n";
        BookmarkFile parsed;
        QVERIFY(parse_bookmark_html(html, &parsed));
        QStringList got;
        for (const BookmarkLink &link : parsed.links)
            got << link.title;
        QCOMPARE(got, read);
    }

    void decodes_references_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("no ampersand") << "plain"
                                      << "plain";
        // "&amp" without its semicolon is kept as text, while "&amp;" becomes "&".
        QTest::newRow("named needs its semicolon") << "&amp &amp;"
                                                   << "&amp &";
        // A numeric reference ends at the first non-digit, so "&#65B" gives "A" followed by "B".
        QTest::newRow("numeric without semicolon") << "&#65B"
                                                   << "AB";
        // A code point beyond the Unicode range becomes U+FFFD.
        QTest::newRow("huge number") << "&#99999999999999;"
                                     << "\ufffd";
        // "&#;" and "&#x;" have no digits and stay as written.
        QTest::newRow("no digits") << "&#;&#x;"
                                   << "&#;&#x;";
        QTest::newRow("ampersand at the end") << "a&"
                                              << "a&";
    }

    void decodes_references()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(decode_html_entities(in), out);
    }
};

// QTEST_APPLESS_MAIN creates no application object, so these tests run without one.
QTEST_APPLESS_MAIN(TestBookmarkFile)
#include "tst_bookmark_file.moc"
