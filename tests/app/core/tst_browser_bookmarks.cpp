// Reading a profile's bookmarks from the browser's own files: Firefox's
// places.sqlite (with its log, while the browser holds it locked) and
// Chromium's Bookmarks, their failures, and importing them into the library.

#include "core/bookmark_import.h"
#include "core/browser_bookmarks.h"
#include "support/browser_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;
using testing_support::chromium_bookmarks;
using testing_support::chromium_folder;
using testing_support::chromium_url;
using testing_support::PlacesFixture;
using testing_support::write_file;

namespace {

// "folder|title|url|description" per link, folder as its path ("-" at the top).
QStringList describe(const BookmarkFile &file)
{
    // A negative folder index marks a link at the top level. Any other index is shown as its full
    // path, which folder_path joins with " / ".
    QStringList out;
    for (const BookmarkLink &l : file.links) {
        out << QStringList{l.folder < 0 ? QStringLiteral("-") : file.folder_path(l.folder), l.title,
                           l.url, l.description}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Name, size and time of each file in a folder.
QStringList folder_state(const QString &dir)
{
    QStringList out;
    // Hidden files are included, and the list is sorted because iteration order is not fixed. A
    // comparison therefore catches any file the reader adds, changes or removes.
    QDirIterator it(dir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        out << QStringLiteral("%1 %2 %3")
                   .arg(info.fileName())
                   .arg(info.size())
                   .arg(info.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out;
}

// A closed places.sqlite with enough rows to span many pages.
void make_closed_places(const QString &dir, int links)
{
    PlacesFixture places(dir);
    const qint64 folder = places.folder(PlacesFixture::TOOLBAR, QStringLiteral("Many"));
    // One transaction for all inserts keeps building thousands of rows fast.
    places.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < links; ++i)
        places.bookmark(folder, QStringLiteral("Link %1 with a longer title").arg(i),
                        QStringLiteral("https://site%1.example/page/%1").arg(i));
    places.exec(QStringLiteral("COMMIT"));
}

} // namespace

class TestBrowserBookmarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firefox_tree()
    {
        QTemporaryDir dir;
        PlacesFixture places(dir.path());
        places.bookmark(PlacesFixture::MENU, QStringLiteral("Mozilla"),
                        QStringLiteral("https://www.mozilla.org/"));
        const qint64 dev = places.folder(PlacesFixture::MENU, QStringLiteral("Dev"));
        // The expected path shows this name with its ends trimmed and its inner line break and
        // spaces collapsed to one space.
        const qint64 web = places.folder(dev, QStringLiteral("  Web\n tools "));
        places.bookmark(web, QStringLiteral("MDN"),
                        QStringLiteral("https://developer.mozilla.org/"));
        places.bookmark(dev, QStringLiteral("Git"), QStringLiteral("https://git-scm.com/"));
        places.bookmark(PlacesFixture::TOOLBAR, QStringLiteral("Most Visited"),
                        QStringLiteral("place:sort=8&maxResults=10"));
        places.separator(PlacesFixture::TOOLBAR);
        const qint64 tagged = places.bookmark(PlacesFixture::TOOLBAR, QStringLiteral("Qt docs"),
                                              QStringLiteral("https://doc.qt.io/"));
        places.bookmark(PlacesFixture::TOOLBAR, QStringLiteral("Tagged"),
                        QStringLiteral("https://tagged.example/"));
        places.bookmark(PlacesFixture::UNFILED, QString(), QStringLiteral("javascript:void(0)"));
        places.bookmark(PlacesFixture::MOBILE, QStringLiteral("Phone"),
                        QStringLiteral("https://m.example/"));
        // A folder with no bookmarks. Its path must still be present in file.folders, as checked
        // at the end.
        places.folder(PlacesFixture::UNFILED, QStringLiteral("Empty"));
        // Tags: kept as a description only where there is none.
        places.tag(QStringLiteral("https://tagged.example/"), QStringLiteral("work"));
        // Added after "work", yet expected first, so the tag list is not in insertion order.
        places.tag(QStringLiteral("https://tagged.example/"), QStringLiteral("Reading"));
        places.tag(QStringLiteral("https://doc.qt.io/"), QStringLiteral("qt"));
        // With its own description, this bookmark's "qt" tag is not used.
        places.describe(tagged, QStringLiteral("The reference"));
        // A bookmark whose page row is gone.
        const qint64 orphan = places.bookmark(PlacesFixture::UNFILED, QStringLiteral("Gone"),
                                              QStringLiteral("https://gone.example/"));
        // Pointing fk at a missing page row makes the bookmark unreadable. It is left out of the
        // links and counted in file.damaged.
        QVERIFY(places.exec(
            QStringLiteral("UPDATE moz_bookmarks SET fk = 999999 WHERE id = %1").arg(orphan)));

        QString problem;
        const BookmarkFile file = read_places_bookmarks(dir.path(), &problem);
        QCOMPARE(problem, QString());
        QCOMPARE(describe(file),
                 (QStringList{
                     "Bookmarks Menu|Mozilla|https://www.mozilla.org/|",
                     "Bookmarks Menu / Dev / Web tools|MDN|https://developer.mozilla.org/|",
                     "Bookmarks Menu / Dev|Git|https://git-scm.com/|",
                     "Bookmarks Toolbar|Most Visited|place:sort=8&maxResults=10|",
                     "Bookmarks Toolbar|Qt docs|https://doc.qt.io/|The reference",
                     "Bookmarks Toolbar|Tagged|https://tagged.example/|Tags: Reading, work",
                     "Other Bookmarks||javascript:void(0)|",
                     "Mobile Bookmarks|Phone|https://m.example/|",
                 }));
        QCOMPARE(file.damaged, 1);
        bool empty_kept = false;
        for (int f = 0; f < int(file.folders.size()); ++f)
            empty_kept |= file.folder_path(f) == QStringLiteral("Other Bookmarks / Empty");
        QVERIFY(empty_kept);
    }

    void firefox_newest_rows_while_the_browser_holds_the_lock()
    {
        QTemporaryDir dir;
        PlacesFixture places(dir.path());
        places.bookmark(PlacesFixture::TOOLBAR, QStringLiteral("Old"),
                        QStringLiteral("https://old.example/"));
        // After the checkpoint, "Old" is in the main file. "News" and "New" are written later and
        // stay only in the log.
        places.checkpoint();
        const qint64 news = places.folder(PlacesFixture::TOOLBAR, QStringLiteral("News"));
        places.bookmark(news, QStringLiteral("New"), QStringLiteral("https://new.example/"));
        QVERIFY(QFileInfo(places.wal_path()).size() > 0);

        // The file alone lacks the newest rows, and another connection
        // cannot open it while the browser's holds it.
        {
            QTemporaryDir bare;
            // Copying only the main file leaves the log behind, so a reader sees just the
            // checkpointed row.
            QVERIFY(QFile::copy(places.path(), bare.filePath(QStringLiteral("places.sqlite"))));
            QString problem;
            QCOMPARE(describe(read_places_bookmarks(bare.path(), &problem)),
                     QStringList{"Bookmarks Toolbar|Old|https://old.example/|"});
        }
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(places.path());
            // A zero busy timeout makes a blocked query fail at once instead of waiting, so the
            // lock shows up as an error.
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(!q.exec(QStringLiteral("SELECT COUNT(*) FROM moz_bookmarks")));
            QVERIFY2(q.lastError().databaseText().contains(QStringLiteral("locked")),
                     qPrintable(q.lastError().text()));
        }
        // Called outside the block so that `other` and its query are destroyed first; Qt warns
        // when a connection still in use is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));

        // Snapshot of names, sizes and times before reading. Comparing it afterwards shows the
        // read left the browser's folder untouched.
        const QStringList before = folder_state(dir.path());
        QString problem;
        const BookmarkFile file = read_places_bookmarks(dir.path(), &problem);
        QCOMPARE(problem, QString());
        QCOMPARE(describe(file),
                 (QStringList{"Bookmarks Toolbar|Old|https://old.example/|",
                              "Bookmarks Toolbar / News|New|https://new.example/|"}));
        // The browser's folder is as it was, and its connection goes on writing.
        QCOMPARE(folder_state(dir.path()), before);
        places.bookmark(news, QStringLiteral("Newer"), QStringLiteral("https://newer.example/"));
        // The fixture could still write after the read, and the third bookmark is seen on the next
        // read.
        QCOMPARE(read_places_bookmarks(dir.path(), &problem).links.size(), size_t(3));
    }

    void firefox_failures_data()
    {
        QTest::addColumn<QString>("kind");
        // Each expected problem is matched by its start, because several end with a detail in
        // brackets that varies.
        QTest::addColumn<QString>("problem"); // its start

        QTest::newRow("folder missing") << "no folder"
                                        << "Its folder is missing";
        QTest::newRow("file missing") << "no file"
                                      << "No places.sqlite in its folder";
        QTest::newRow("unreadable") << "directory"
                                    << "places.sqlite could not be read (";
        QTest::newRow("empty") << "empty"
                               << "places.sqlite is empty";
        QTest::newRow("not a database") << "garbage"
                                        << "places.sqlite is damaged (";
        QTest::newRow("cut short") << "truncated"
                                   << "places.sqlite is damaged (";
        QTest::newRow("older layout") << "old layout"
                                      << "places.sqlite has a layout this version does not know";
        QTest::newRow("no root folder") << "no root"
                                        << "places.sqlite has a layout this version does not know";
    }

    void firefox_failures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString profile = dir.filePath(QStringLiteral("p.default"));
        const QString db = profile + QStringLiteral("/places.sqlite");
        QDir().mkpath(profile);
        if (kind == QLatin1String("no folder")) {
            QDir(profile).removeRecursively();
        } else if (kind == QLatin1String("directory")) {
            // A directory named places.sqlite makes the file exist but impossible to read as a
            // file.
            QDir().mkpath(db);
        } else if (kind == QLatin1String("empty")) {
            write_file(db, QByteArray());
        } else if (kind == QLatin1String("garbage")) {
            write_file(db, QByteArray("This is not a database at all.\n").repeated(200));
        } else if (kind == QLatin1String("truncated")) {
            // 3000 rows make the file larger than 100000 bytes. Cutting it in half then removes
            // whole pages, not just the header.
            make_closed_places(profile, 3000);
            QFile f(db);
            QVERIFY(f.size() > 100000);
            QVERIFY(f.resize(f.size() / 2));
        } else if (kind == QLatin1String("old layout") || kind == QLatin1String("no root")) {
            {
                QSqlDatabase old =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
                old.setDatabaseName(db);
                QVERIFY(old.open());
                QSqlQuery q(old);
                // Firefox 3's table had no guid; without its root row the tree has no top.
                QVERIFY(q.exec(kind == QLatin1String("old layout")
                                   ? QStringLiteral("CREATE TABLE moz_bookmarks (id INTEGER "
                                                    "PRIMARY KEY, type INTEGER, fk INTEGER, parent "
                                                    "INTEGER, position INTEGER, title LONGVARCHAR)")
                                   : QStringLiteral("CREATE TABLE moz_bookmarks (id INTEGER "
                                                    "PRIMARY KEY, type INTEGER, fk INTEGER, parent "
                                                    "INTEGER, position INTEGER, title LONGVARCHAR, "
                                                    "guid TEXT)")));
                // Both layouts get a moz_places table with no rows, so the only difference between
                // the two cases is in moz_bookmarks.
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, "
                                              "url LONGVARCHAR)")));
                old.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("old"));
        }
        QString seen;
        const BookmarkFile file = read_places_bookmarks(profile, &seen);
        QVERIFY2(seen.startsWith(problem), qPrintable(seen));
        // On every failure, no partial links or folders come back.
        QVERIFY(file.links.empty());
        QVERIFY(file.folders.empty());
    }

    void chromium_tree()
    {
        // The three lists passed to chromium_bookmarks show up below under the "Favorites bar",
        // "Other bookmarks" and "Mobile bookmarks" roots.
        QTemporaryDir dir;
        QByteArray bytes = chromium_bookmarks(
            {chromium_url(QStringLiteral("Chromium"), QStringLiteral("https://www.chromium.org/")),
             chromium_folder(
                 QStringLiteral("Dev"),
                 {chromium_folder(QStringLiteral("Web"),
                                  {chromium_url(QStringLiteral("web.dev"),
                                                QStringLiteral("https://web.dev/"))}),
                  chromium_url(QStringLiteral("Data"), QStringLiteral("data:text/html,hi"))})},
            {chromium_url(QStringLiteral("Query"), QStringLiteral("https://example.com/a?x=1&y=2")),
             JsonObject{{QStringLiteral("name"), "No address"}, {QStringLiteral("type"), "url"}},
             JsonObject{{QStringLiteral("type"), "separator"}}},
            {chromium_url(QStringLiteral("On the phone"), QStringLiteral("https://m.example/"))});
        // Edge writes its roots' own names.
        bytes.replace("\"Bookmarks bar\"", "\"Favorites bar\"");
        // The root's name in the output is taken from the file, which is why the replaced name
        // appears in the expected paths.
        write_file(dir.filePath(QStringLiteral("Bookmarks")), bytes);

        QString problem;
        const BookmarkFile file = read_chromium_bookmarks(dir.path(), &problem);
        QCOMPARE(problem, QString());
        QCOMPARE(describe(file),
                 (QStringList{"Favorites bar|Chromium|https://www.chromium.org/|",
                              "Favorites bar / Dev / Web|web.dev|https://web.dev/|",
                              "Favorites bar / Dev|Data|data:text/html,hi|",
                              "Other bookmarks|Query|https://example.com/a?x=1&y=2|",
                              "Mobile bookmarks|On the phone|https://m.example/|"}));
        QCOMPARE(file.damaged, 1);
    }

    void chromium_failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem"); // its start; empty: no bookmarks, no fault

        // A profile folder without a Bookmarks file is not a fault: the problem stays empty and no
        // links come back.
        QTest::newRow("no file yet") << "none" << QByteArray() << "";
        QTest::newRow("folder missing") << "no folder" << QByteArray() << "Its folder is missing";
        QTest::newRow("unreadable")
            << "directory" << QByteArray() << "Bookmarks could not be read (";
        // The first 60 bytes of a valid file leave the JSON unfinished.
        QTest::newRow("cut short")
            << "file" << chromium_bookmarks({}).left(60) << "Bookmarks is damaged (";
        // Unlike Firefox's empty places.sqlite, an empty Bookmarks file is reported as damaged.
        QTest::newRow("empty") << "file" << QByteArray() << "Bookmarks is damaged (";
        QTest::newRow("no roots") << "file" << QByteArray("{\"version\": 1}")
                                  << "Bookmarks has a layout this version does not know";
        QTest::newRow("not an object") << "file" << QByteArray("[1, 2]")
                                       << "Bookmarks has a layout this version does not know";
    }

    void chromium_failures()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString profile = dir.filePath(QStringLiteral("Default"));
        QDir().mkpath(profile);
        if (kind == QLatin1String("no folder"))
            QDir(profile).removeRecursively();
        else if (kind == QLatin1String("directory"))
            QDir().mkpath(profile + QStringLiteral("/Bookmarks"));
        else if (kind == QLatin1String("file"))
            write_file(profile + QStringLiteral("/Bookmarks"), bytes);
        // Seeded with a non-empty value, so the "no file yet" row passes only if the reader clears
        // it.
        QString seen = QStringLiteral("unset");
        const BookmarkFile file = read_chromium_bookmarks(profile, &seen);
        QVERIFY2(problem.isEmpty() ? seen.isEmpty() : seen.startsWith(problem), qPrintable(seen));
        QVERIFY(file.links.empty());
    }

    void importing_again_adds_only_what_is_new()
    {
        QTemporaryDir dir;
        const QString firefox = dir.filePath(QStringLiteral("ff"));
        const QString chromium = dir.filePath(QStringLiteral("chromium"));
        PlacesFixture places(firefox);
        const qint64 dev = places.folder(PlacesFixture::TOOLBAR, QStringLiteral("Dev"));
        places.bookmark(dev, QStringLiteral("Git"), QStringLiteral("https://git-scm.com/"));
        places.bookmark(dev, QStringLiteral("Bookmarklet"), QStringLiteral("javascript:go()"));
        places.bookmark(PlacesFixture::UNFILED, QStringLiteral("Query"),
                        QStringLiteral("https://example.com/a"));
        write_file(
            chromium + QStringLiteral("/Bookmarks"),
            chromium_bookmarks(
                {chromium_folder(
                    QStringLiteral("Dev"),
                    {chromium_url(QStringLiteral("Git"), QStringLiteral("https://git-scm.com/"))})},
                {chromium_url(QStringLiteral("Query"), QStringLiteral("https://example.com/a"))}));

        BrowserProfile ff_profile{QStringLiteral("Firefox"), QStringLiteral("default"), firefox,
                                  BrowserKind::firefox, true};
        BrowserProfile chromium_profile{QStringLiteral("Chromium"), QStringLiteral("Person 1"),
                                        chromium, BrowserKind::chromium, true};
        // Both profiles are read again on each call, so the second pass sees the bookmark added to
        // Firefox in between. A failed save stops the run.
        const auto import_both = [&](Storage &storage) {
            const BrowserBookmarks a = read_browser_bookmarks(ff_profile);
            const BrowserBookmarks b = read_browser_bookmarks(chromium_profile);
            bool saved = false;
            const BookmarkImportSummary summary =
                import_bookmarks(storage, combined_bookmarks({&a.file, &b.file}), &saved);
            if (!saved)
                qFatal("not saved");
            return summary;
        };

        QTemporaryDir data;
        Storage storage(data.path());
        BookmarkImportSummary first = import_both(storage);
        // An address already taken from one browser is a duplicate in the
        // other, whatever its folder; a folder of only those is not made.
        QCOMPARE(first.links_added, 2);
        QCOMPARE(first.folders_added, 2);
        QCOMPARE(first.skipped_not_web, 1);
        QCOMPARE(first.skipped_duplicate, 2);
        QStringList names;
        for (const Category &c : storage.categories())
            names << c.name;
        QCOMPARE(names, (QStringList{"Bookmarks Toolbar / Dev", "Other Bookmarks"}));

        places.bookmark(dev, QStringLiteral("Qt"), QStringLiteral("https://www.qt.io/"));
        const BookmarkImportSummary second = import_both(storage);
        QCOMPARE(second.links_added, 1);
        QCOMPARE(second.folders_added, 0);
        // Firefox's Git and Query and Chromium's two links are all already there. The javascript:
        // link is refused again rather than counted here, and only Qt is new.
        QCOMPARE(second.skipped_duplicate, 4);
        QCOMPARE(storage.links().size(), size_t(3));
    }

    void labels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "(no bookmarks)";
        QTest::newRow("one") << 1 << "(1 bookmark)";
        // The count is written with a thousands separator.
        QTest::newRow("thousands") << 1204 << "(1,204 bookmarks)";
    }

    void labels()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(bookmark_count_text(count), text);
        BrowserProfile profile;
        profile.browser = QStringLiteral("Firefox");
        profile.name = QStringLiteral("default-release");
        // The title joins the browser and the profile name with an em dash.
        QCOMPARE(browser_profile_title(profile), QStringLiteral("Firefox \u2014 default-release"));
    }
};

// Builds a QCoreApplication without a GUI before running the slots.
QTEST_GUILESS_MAIN(TestBrowserBookmarks)
#include "tst_browser_bookmarks.moc"
