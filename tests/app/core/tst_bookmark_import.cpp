// Bringing bookmark files into the store and the summary the user reads.

#include "core/bookmark_import.h"
#include "core/text_limit.h"
#include "core/web_address.h"
#include "support/test_paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

namespace {

// Reads a bookmark fixture and parses it. A missing file or a parse failure stops the whole run
// with qFatal, so a broken fixture cannot pass as an empty import.
BookmarkFile parsed_fixture(const QString &name)
{
    QFile f(test_data_path(QStringLiteral("bookmarks/") + name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    BookmarkFile out;
    if (!parse_bookmark_html(f.readAll(), &out))
        qFatal("fixture %s not read", qPrintable(name));
    return out;
}

// Turns a link's category id into a folder name for the comparisons. An empty id is the library's
// base level, shown as "Base". An id that matches no category gives "?", so a dangling reference
// shows up in the diff instead of failing somewhere else.
QString folder_name(const Storage &s, const CategoryId &id)
{
    if (!id)
        return QStringLiteral("Base");
    for (const Category &c : s.categories()) {
        if (c.id == *id)
            return c.name;
    }
    return QStringLiteral("?");
}

// "folder#order title <url> description" per link, library order.
QStringList describe(const Storage &s, size_t from = 0)
{
    QStringList out;
    // Starting at `from` skips links that were in the library before the import. For example,
    // describe(store, 2) leaves out the "Known" link and the base link added by hand in
    // imports_into_the_library.
    for (size_t i = from; i < s.links().size(); ++i) {
        const Link &l = s.links()[i];
        // The three-argument arg() fills %3, %4 and %5 in one pass, so a '%' inside a title or URL
        // is not substituted again. trimmed() drops the trailing space left when the description
        // is empty.
        out << QStringLiteral("%1#%2 %3 <%4> %5")
                   .arg(folder_name(s, l.category_id))
                   .arg(l.order)
                   .arg(l.title, l.url, l.description)
                   .trimmed();
    }
    return out;
}

// Folders in desktop order, each with its links in folder order.
QStringList contents(const Storage &s)
{
    // These pointers point into the storage's own vector, so the storage must not change while
    // they are in use.
    std::vector<const Category *> by_order;
    for (const Category &c : s.categories())
        by_order.push_back(&c);
    // stable_sort keeps library order among folders that share an order value, so the listing
    // stays deterministic.
    std::stable_sort(by_order.begin(), by_order.end(),
                     [](const Category *a, const Category *b) { return a->order < b->order; });
    QStringList out;
    const auto add = [&](const QString &name, const CategoryId &id) {
        out << QLatin1Char('[') + name + QLatin1Char(']');
        for (const Link &l : s.get_links_for_category(id))
            out << QStringList{l.title, l.url, l.description}.join(QLatin1Char('|'));
    };
    // The base level comes first, then folders in desktop order. Two libraries with the same
    // folders and links therefore compare equal even when their category vectors are ordered
    // differently, which the round-trip test relies on.
    add(QStringLiteral("Base"), std::nullopt);
    for (const Category *c : by_order)
        add(c->name, c->id);
    return out;
}

// Lists folders in library order as "name#order", so the tests check both where new folders were
// appended and what order value each got.
QStringList folder_names(const Storage &s)
{
    QStringList out;
    for (const Category &c : s.categories())
        out << QStringLiteral("%1#%2").arg(c.name).arg(c.order);
    return out;
}

} // namespace

class TestBookmarkImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void web_addresses_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("url"); // empty: refused
        // The flag says which refusal is expected for an empty url: true for a malformed address,
        // false for a well-formed one that is not http or https.
        QTest::addColumn<bool>("damaged");
        QTest::newRow("https kept") << " https://a.com/x "
                                    << "https://a.com/x" << false;
        QTest::newRow("http kept") << "http://a.com"
                                   << "http://a.com" << false;
        // Only the scheme is lowercased; the host keeps its case.
        QTest::newRow("scheme in capitals") << "HTTP://A.com/"
                                            << "http://A.com/" << false;
        QTest::newRow("no scheme") << "a.com/page"
                                   << "https://a.com/page" << false;
        QTest::newRow("host and port") << "localhost:8080/x"
                                       << "https://localhost:8080/x" << false;
        QTest::newRow("place") << "place:sort=8"
                               << "" << false;
        QTest::newRow("javascript") << "javascript:void(0)"
                                    << "" << false;
        QTest::newRow("data") << "data:text/plain,x"
                              << "" << false;
        QTest::newRow("file") << "file:///etc/hosts"
                              << "" << false;
        QTest::newRow("about") << "about:blank"
                               << "" << false;
        QTest::newRow("feed") << "feed://a.com/rss"
                              << "" << false;
        QTest::newRow("no host") << "https://"
                                 << "" << true;
        QTest::newRow("no slashes") << "http:a.com"
                                    << "" << true;
        QTest::newRow("relative path") << "/just/a/path"
                                       << "" << true;
        QTest::newRow("blanks") << "   "
                                << "" << true;
    }

    void web_addresses()
    {
        QFETCH(QString, href);
        QFETCH(QString, url);
        QFETCH(bool, damaged);
        // The refusal is seeded with the opposite of the expected kind. The check below then
        // passes only if web_address really writes it. For example, with damaged true the seed is
        // not_web, and only a written damaged matches.
        AddressRefusal refusal = damaged ? AddressRefusal::not_web : AddressRefusal::damaged;
        // value_or(QString()) turns a refused address into the empty string that the url column
        // uses for refusals.
        QCOMPARE(web_address(href, &refusal).value_or(QString()), url);
        if (url.isEmpty())
            QCOMPARE(refusal == AddressRefusal::damaged, damaged);
    }

    void imports_into_the_library()
    {
        QTemporaryDir dir;
        Storage store(dir.path());
        Category existing;
        // The padding and mixed case make this folder differ in spacing and case only. The
        // expected counts require the import to match it to the fixture's folder rather than add a
        // fourth new one.
        existing.name = QStringLiteral("  mozilla FIREFOX ");
        store.change([&](LibraryRecords r) { r.categories.push_back(existing); });
        Link known;
        known.title = QStringLiteral("Known");
        // A capitalised scheme and host. The expected skipped_duplicate of 1 requires the import
        // to treat this address as already present.
        known.url = QStringLiteral("HTTPS://SUPPORT.mozilla.org/");
        known.category_id = existing.id;
        store.change([&](LibraryRecords r) { r.links.push_back(known); });
        Link base;
        base.url = QStringLiteral("https://elsewhere.example/");
        store.change([&](LibraryRecords r) { r.links.push_back(base); });

        // Starts false, so the check passes only if import_bookmarks reports a successful write.
        bool saved = false;
        const BookmarkImportSummary s =
            import_bookmarks(store, parsed_fixture(QStringLiteral("firefox.html")), &saved);
        QVERIFY(saved);
        QCOMPARE(s.links_added, 4);
        QCOMPARE(s.folders_added, 3);
        QCOMPARE(s.skipped_duplicate, 1);
        QCOMPARE(s.skipped_not_web, 5);
        QCOMPARE(s.skipped_damaged, 0);
        // Folders holding no web link are not made; the existing one keeps its name.
        QCOMPARE(folder_names(store),
                 (QStringList{QStringLiteral("  mozilla FIREFOX #0"),
                              QStringLiteral("Bookmarks Toolbar / Dev / Web#1"),
                              QStringLiteral("Bookmarks Toolbar / Dev#2"),
                              QStringLiteral("Other Bookmarks#3")}));
        // The imported base link gets order 1, placed after the base link added by hand at order
        // 0. Each new folder's first link starts at 0.
        QCOMPARE(describe(store, 2),
                 (QStringList{
                     QStringLiteral("Base#1 Get Help <https://www.mozilla.org/en-US/firefox/>"),
                     QStringLiteral(
                         "Bookmarks Toolbar / Dev / Web#0 MDN <https://developer.mozilla.org/>"),
                     QStringLiteral("Bookmarks Toolbar / Dev#0 Git <https://git-scm.com/>"),
                     QStringLiteral("Other Bookmarks#0 Other one <https://example.org/other>")}));

        // What is on disk is what is in memory.
        Storage reloaded(dir.path());
        // Reopening the same directory and comparing with memory shows the import saved links and
        // folders together.
        QCOMPARE(reloaded.links(), store.links());
        QCOMPARE(reloaded.categories(), store.categories());
    }

    void service_file_fills_titles_and_skips_repeats()
    {
        QTemporaryDir dir;
        Storage store(dir.path());
        BookmarkFile file = parsed_fixture(QStringLiteral("service.html"));
        // at() throws if the fixture has fewer than two links. The empty title is expected back as
        // the link's URL, as the second line below shows.
        file.links.at(1).title.clear();
        const BookmarkImportSummary s = import_bookmarks(store, file);
        // The repeat here is within the file itself, since the library starts empty.
        QCOMPARE(s.skipped_duplicate, 1);
        QCOMPARE(describe(store),
                 (QStringList{QStringLiteral("Base#0 One <https://one.example.com/> First line "
                                             "of a note\nsecond line of the note"),
                              QStringLiteral("Base#1 https://two.example.com/ "
                                             "<https://two.example.com/>"),
                              QStringLiteral("Base#2 No scheme "
                                             "<https://two.example.com/no-scheme>")}));
    }

    void damaged_parts_are_counted()
    {
        QTemporaryDir dir;
        Storage store(dir.path());
        const BookmarkImportSummary s =
            import_bookmarks(store, parsed_fixture(QStringLiteral("damaged.html")));
        QCOMPARE(s.links_added, 4);
        QCOMPARE(s.skipped_damaged, 4); // three from reading, "http://" without a host
        // The folder keeps its name even though its list never closes.
        QCOMPARE(folder_names(store), QStringList{QStringLiteral("Folder without end#0")});
    }

    void round_trip_into_an_empty_library()
    {
        QTemporaryDir source_dir;
        Storage source(source_dir.path());
        source.change([](LibraryRecords records) {
            // These names include " / ", an ampersand, angle brackets and a non-ASCII letter. The
            // round trip must survive both HTML escaping and the path separator.
            for (const char *name : {"Zeta", "Work / Dev", "Caf\u00e9 & <Bar>"}) {
                Category c;
                c.name = QString::fromUtf8(name);
                // Each order starts as the folder's index; the next line moves the first folder to
                // 5, so desktop order becomes Work / Dev, Café, Zeta.
                c.order = qint64(records.categories.size());
                records.categories.push_back(c);
            }
            records.categories[0].order = 5; // desktop order differs from library order
            const CategoryId folders[] = {std::nullopt, records.categories[0].id,
                                          records.categories[1].id, records.categories[2].id};
            for (int i = 0; i < 12; ++i) {
                Link l;
                l.title = QStringLiteral("Link %1 \"&<>'\u00e9\U0001F600").arg(i);
                // i % 3 and i together keep all twelve addresses distinct, so none is skipped as a
                // duplicate. The query part holds '&' and quotes that must be escaped in the
                // attribute.
                l.url = QStringLiteral("https://example%1.com/p?a=%2&b='x'").arg(i % 3).arg(i);
                if (i % 4 == 1)
                    l.description = QStringLiteral("Note %1\nsecond line & <more>").arg(i);
                // i % 4 cycles through base, Zeta, Work / Dev and Café, giving each three links.
                l.category_id = folders[i % 4];
                // Orders run from 10 down to -1, so within each folder the links come back
                // reversed relative to library order; a negative order is also exercised.
                l.order = 10 - i; // folder order is not library order
                // Links 0, 3, 6 and 9 get a date added. The others have none and show as 0 in the
                // dates list.
                if (i % 3 == 0)
                    set_link_added(l, 1460000000 + i);
                records.links.push_back(l);
            }
        });

        QTemporaryDir target_dir;
        Storage target(target_dir.path());
        BookmarkFile file;
        QVERIFY(
            parse_bookmark_html(write_bookmark_html(source.categories(), source.links()), &file));
        const BookmarkImportSummary s = import_bookmarks(target, file);
        QCOMPARE(s.links_added, 12);
        QCOMPARE(s.folders_added, 3);

        QCOMPARE(contents(target), contents(source));
        // Each link's date added comes back, and is saved with it.
        const auto dates = [](const std::vector<Link> &links) {
            QStringList out;
            for (const Link &l : links)
                out << l.title + "@" + QString::number(link_added(l).value_or(0));
            // Sorted because the target's library order need not match the source's.
            out.sort();
            return out;
        };
        QCOMPARE(dates(target.links()), dates(source.links()));
        // A fresh Storage reads from disk, so this checks that the dates were saved, not just held
        // in memory.
        QCOMPARE(dates(Storage(target_dir.path()).links()), dates(source.links()));
    }

    // Titles, notes and folder paths past the text limit are cut, addresses
    // past it left out; both counted.
    void long_texts()
    {
        // Two nested folders of MAX_TEXT_LENGTH / 2 + 10 characters each make a path of
        // MAX_TEXT_LENGTH + 23 characters with the three-character separator. Neither name alone
        // is too long; only the joined path is cut.
        const QByteArray long_part(MAX_TEXT_LENGTH / 2 + 10, 'p');
        const QByteArray long_title(MAX_TEXT_LENGTH + 10, 't');
        const QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>" +
                                long_part + "</H3>\n<DL><p>\n<DT><H3>" + long_part +
                                "</H3>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">" + long_title +
                                "</A>\n<DT><A HREF=\"https://b.example/" + long_title +
                                "\">Too long</A>\n</DL><p>\n</DL><p>\n</DL>\n";
        BookmarkFile file;
        QVERIFY(parse_bookmark_html(html, &file));
        QTemporaryDir dir;
        Storage store(dir.path());
        const BookmarkImportSummary s = import_bookmarks(store, file);
        QCOMPARE(s.links_added, 1);
        QCOMPARE(s.skipped_too_long, 1);
        QCOMPARE(s.texts_cut, 2); // the title and the folder's path
        QCOMPARE(store.links().at(0).title, QString(MAX_TEXT_LENGTH, QLatin1Char('t')));
        // Only the inner folder holds a link, so only it is made, and it is the first category.
        QCOMPARE(store.categories().at(0).name.size(), MAX_TEXT_LENGTH);
        // The cut keeps the start of the path: the whole outer name, the separator, then the start
        // of the inner name.
        QVERIFY(store.categories().at(0).name.startsWith(QString::fromLatin1(long_part) +
                                                         QStringLiteral(" / pp")));
    }

    void failed_save_keeps_the_import_in_memory()
    {
        QTemporaryDir dir;
        Storage store(dir.path());
        // A directory where the temporary file must go makes the save fail.
        QVERIFY(QDir().mkpath(store.links_path() + QStringLiteral(".tmp")));
        // Starts true, so the check below needs import_bookmarks to report the failure.
        bool saved = true;
        const BookmarkImportSummary s =
            import_bookmarks(store, parsed_fixture(QStringLiteral("chromium.html")), &saved);
        QVERIFY(!saved);
        QCOMPARE(s.links_added, 3);
        QCOMPARE(store.links().size(), size_t(3));
        // No links file should appear, even a partial one, when the temporary file cannot be
        // written.
        QVERIFY(!QFile::exists(store.links_path()));
    }

    void summary_texts_data()
    {
        // A sixth and seventh value, when present, give skipped_too_long and texts_cut.
        QTest::addColumn<QList<int>>("counts"); // added, folders, duplicate, not web, damaged
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing skipped")
            << QList<int>{240, 12, 0, 0, 0} << "Added 240 links and 12 new folders.";
        QTest::newRow("singulars") << QList<int>{1, 1, 0, 1, 0}
                                   << "Added 1 link and 1 new folder.\n\nSkipped 1 link:\n\u2022 1 "
                                      "not a web link (javascript:, place:, file: and the like)";
        QTest::newRow("every reason")
            << QList<int>{0, 0, 3, 2, 4}
            << "Added 0 links and 0 new folders.\n\nSkipped 9 links:\n\u2022 3 already there\n"
               "\u2022 2 not web links (javascript:, place:, file: and the like)\n\u2022 4 damaged";
        QTest::newRow("only damaged") << QList<int>{5, 0, 0, 0, 1}
                                      << "Added 5 links and 0 new folders.\n\nSkipped 1 link:\n"
                                         "\u2022 1 damaged";
        QTest::newRow("addresses too long, texts cut")
            << QList<int>{3, 0, 0, 0, 0, 2, 4}
            << "Added 3 links and 0 new folders. 4 titles or descriptions were longer than 65,536 "
               "characters and were cut.\n\nSkipped 2 links:\n\u2022 2 with an address longer "
               "than 65,536 characters";
    }

    void summary_texts()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QString, text);
        BookmarkImportSummary s;
        s.links_added = counts[0];
        s.folders_added = counts[1];
        s.skipped_duplicate = counts[2];
        s.skipped_not_web = counts[3];
        s.skipped_damaged = counts[4];
        // value() gives 0 for rows that list only five counts.
        s.skipped_too_long = counts.value(5);
        s.texts_cut = counts.value(6);
        QCOMPARE(bookmark_import_message(s), text);
    }
};

// Runs the slots without constructing any application object.
QTEST_APPLESS_MAIN(TestBookmarkImport)
#include "tst_bookmark_import.moc"
