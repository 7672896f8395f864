/*
 * Exercises the storage layer that keeps the link library and the settings as JSON files in one
 * data directory. Each test builds a Storage over a temporary directory and compares what it holds
 * with what lands on disk. Loading happens in the constructor, so a second Storage over the same
 * directory acts as a reload that proves a change was written. The helpers read and write raw
 * bytes, list every directory entry, and pass JSON through parse_json and write_json so that two
 * documents compare by content and key order rather than by spacing.
 */
#include "app/storage.h"
#include "support/test_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <map>

using namespace orvane;

namespace {

// Returns a marker instead of an empty array when the file cannot be opened, so a missing file
// fails a comparison even where the expected content is empty.
QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Aborts the run on a failed open or a short write, because every check built on the setup would
// otherwise test against a file that was never written.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Hidden and system entries are included and sorted by name, so a leftover temporary or backup
// file cannot escape the checks that a directory holds exactly the expected files.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Renders with LF line ends on every platform, which gives one byte form for comparing JSON
// values.
QByteArray layout(const JsonValue &v)
{
    return write_json(v, LineEnding::LF);
}

// Re-renders hand-written expectations through the same writer, so their spacing is irrelevant and
// only keys, values and key order count; malformed expectation text aborts with the text shown.
QByteArray layout_of(const QByteArray &json)
{
    const auto v = parse_json(json);
    if (!v)
        qFatal("bad test JSON: %s", json.constData());
    return layout(*v);
}

// A nullopt category puts the link among the base-folder links, as
// get_links_for_category(std::nullopt) queries them below.
Link make_link(const QString &title, CategoryId cat, qint64 order)
{
    Link l;
    l.title = title;
    l.url = QStringLiteral("https://example.com/") + title;
    l.category_id = std::move(cat);
    l.order = order;
    return l;
}

QStringList titles(const std::vector<Link> &links)
{
    QStringList out;
    for (const Link &l : links)
        out << l.title;
    return out;
}

// The colours the tests expect defaults to carry; merge expectations splice this text in wherever
// the file gives no usable custom_colors object.
const QByteArray DEFAULT_COLORS = R"({"background": "#141726", "surface": "#1c2033",
    "accent": "#7c9bff", "text": "#f0f2f8", "text_secondary": "#9ba0bd"})";

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void data_dir_rules_data();
    void data_dir_rules();
    void start_writes_no_file();

    void settings_merge_data();
    void settings_merge();
    void settings_unknown_keys_written_back();

    void record_operations();
    void delete_category_moves_links_to_base();
    void dropped_cell_written_whole_then_float();

    void unreadable_library_kept_aside_data();
    void unreadable_library_kept_aside();
    void earlier_kept_file_never_overwritten();

    void failed_save_leaves_old_file_data();
    void failed_save_leaves_old_file();
};

// Each row gives the OS kind, the APPDATA and XDG_DATA_HOME values, and the directory expected for
// home /home/u. Windows uses APPDATA when it is non-empty and otherwise the home directory. macOS
// ignores both variables. Other systems use XDG_DATA_HOME as given, or .local/share under home
// when it is empty.
void TestStorage::data_dir_rules_data()
{
    QTest::addColumn<int>("os");
    QTest::addColumn<QString>("appdata");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");
    // The kinds travel as int because the column is int; data_dir_rules casts them back.
    const int win = int(OsKind::Windows), mac = int(OsKind::MacOS), other = int(OsKind::Other);
    QTest::newRow("windows appdata") << win << "C:/Users/u/AppData/Roaming"
                                     << "/x"
                                     << "C:/Users/u/AppData/Roaming/Orvane";
    QTest::newRow("windows no appdata") << win << ""
                                        << "/x"
                                        << "/home/u/Orvane";
    QTest::newRow("macos ignores env") << mac << "/a"
                                       << "/x"
                                       << "/home/u/Library/Application Support/Orvane";
    QTest::newRow("other xdg") << other << "/a"
                               << "/x/data"
                               << "/x/data/Orvane";
    // A trailing slash is not doubled: "/x/" becomes "/x/Orvane".
    QTest::newRow("other xdg trailing slash") << other << ""
                                              << "/x/"
                                              << "/x/Orvane";
    // A relative value is neither made absolute nor cleaned of its ".." part.
    QTest::newRow("other xdg relative unchanged") << other << ""
                                                  << "rel/../d"
                                                  << "rel/../d/Orvane";
    QTest::newRow("other no xdg") << other << "/a"
                                  << ""
                                  << "/home/u/.local/share/Orvane";
}

void TestStorage::data_dir_rules()
{
    QFETCH(int, os);
    QFETCH(QString, appdata);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    // The lookup reads a fixed map instead of the process environment, so no row depends on the
    // machine. A row's empty string is returned as found, so the rule under test must treat empty
    // the same as unset.
    const std::map<QByteArray, QString> env{{"APPDATA", appdata}, {"XDG_DATA_HOME", xdg}};
    const auto lookup = [&](const char *name) {
        const auto it = env.find(name);
        return it == env.end() ? QString() : it->second;
    };
    QCOMPARE(data_dir_for(OsKind(os), QStringLiteral("/home/u"), lookup), expected);
}

// Constructing a Storage creates the data directory, nested levels included, but writes no file.
// With nothing on disk it starts with no links or categories, with default settings and with no
// backup path.
void TestStorage::start_writes_no_file()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/a/b/Orvane");
    {
        Storage s(dir);
        QVERIFY(s.data_dir_ok());
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(s.links.empty() && s.categories.empty());
        QCOMPARE(layout(s.settings), layout(default_settings()));
        QVERIFY(s.unreadable_backup_path().isEmpty());
    }
    // Checked after the scope closes, so a write made on destruction would also be caught.
    QCOMPARE(entries(dir), QStringList());

    // Loading existing files does not touch them either.
    const QByteArray lib = R"({"categories": [], "links": [{"id": "abc", "url": "u"}]})";
    const QByteArray set = R"({"theme": "light"})";
    write_bytes(dir + QStringLiteral("/links.json"), lib);
    write_bytes(dir + QStringLiteral("/settings.json"), set);
    Storage s(dir);
    // A link record with only id and url is accepted, so missing fields do not make the library
    // unreadable.
    QCOMPARE(s.links.size(), std::size_t(1));
    QCOMPARE(s.links[0].id, QStringLiteral("abc"));
    QCOMPARE(entries(dir), QStringList({"links.json", "settings.json"}));
    QCOMPARE(read_bytes(dir + QStringLiteral("/links.json")), lib);
    QCOMPARE(read_bytes(dir + QStringLiteral("/settings.json")), set);
}

// Rows pair a settings file with the settings the store must end up with. In the expected text the
// known keys come first, in default order, and the file's own keys follow, whatever their place in
// the file.
void TestStorage::settings_merge_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray head = R"({"browser": "default", "browser_name": "System Default", )";
    QTest::newRow("theme then own key")
        << QByteArray(R"({"mine": 2, "theme": "light"})")
        << head + R"("theme": "light", "custom_colors": )" + DEFAULT_COLORS + R"(, "mine": 2})";
    // A custom_colors that is not an object, or is null, gives the default colours.
    QTest::newRow("colours not an object")
        << QByteArray(R"({"custom_colors": "red"})")
        << head + R"("theme": "dark", "custom_colors": )" + DEFAULT_COLORS + "}";
    QTest::newRow("colours null") << QByteArray(R"({"custom_colors": null})")
                                  << head + R"("theme": "dark", "custom_colors": )" +
                                         DEFAULT_COLORS + "}";
    // An object replaces the default colours whole; the missing colour keys are not filled in from
    // the defaults.
    QTest::newRow("colours partial replace whole")
        << QByteArray(R"({"custom_colors": {"accent": "#000000"}})")
        << head + R"("theme": "dark", "custom_colors": {"accent": "#000000"}})";
    // Known keys holding a value of an unexpected kind are kept as read, not reset to their
    // defaults.
    QTest::newRow("odd kinds kept")
        << QByteArray(R"({"browser": [1], "theme": 5})")
        << QByteArray(R"({"browser": [1], "browser_name": "System Default", "theme": 5, )"
                      R"("custom_colors": )") +
               DEFAULT_COLORS + "}";
    const QByteArray defaults =
        head + R"("theme": "dark", "custom_colors": )" + DEFAULT_COLORS + "}";
    // A top-level array, truncated JSON and a leading byte-order mark all give the plain defaults.
    QTest::newRow("array top") << QByteArray(R"([{"theme": "light"}])") << defaults;
    QTest::newRow("not json") << QByteArray(R"({"theme": "light")") << defaults;
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf{\"theme\": \"light\"}") << defaults;
}

// Besides the merged value, the file itself must stay unchanged, so the merge happens only in
// memory.
void TestStorage::settings_merge()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QTemporaryDir tmp;
    write_bytes(tmp.filePath(QStringLiteral("settings.json")), file);
    Storage s(tmp.path());
    QCOMPARE(layout(s.settings), layout_of(expected));
    QCOMPARE(read_bytes(tmp.filePath(QStringLiteral("settings.json"))), file);
}

// Saving writes the merged settings, unknown keys included, and must match a stored fixture byte
// for byte. Afterwards settings.json is the only entry, so no temporary file is left behind.
void TestStorage::settings_unknown_keys_written_back()
{
#ifdef Q_OS_WIN
    QSKIP("the saved fixture uses LF line ends");
#endif
    QTemporaryDir tmp;
    QVERIFY(QFile::copy(test_data_path(QStringLiteral("storage_settings_unknown.json")),
                        tmp.filePath(QStringLiteral("settings.json"))));
    Storage s(tmp.path());
    QVERIFY2(s.save_settings(), qPrintable(s.last_error()));
    QCOMPARE(read_bytes(tmp.filePath(QStringLiteral("settings.json"))),
             read_bytes(test_data_path(QStringLiteral("storage_settings_unknown_saved.json"))));
    QCOMPARE(entries(tmp.path()), QStringList({"settings.json"}));
}

void TestStorage::record_operations()
{
    QTemporaryDir tmp;
    Storage s(tmp.path());
    Category work;
    work.name = QStringLiteral("Work");
    QVERIFY(s.add_category(work));
    // Orders 2, 0, 2 and 1, with a tie between a2 and c2.
    for (const auto &[title, order] : {std::pair{"a2", 2}, {"b0", 0}, {"c2", 2}, {"d1", 1}})
        QVERIFY(s.add_link(make_link(QString::fromLatin1(title), work.id, order)));
    QVERIFY(s.add_link(make_link(QStringLiteral("base"), std::nullopt, 0)));
    // Each add writes the library before returning true. Settings were never written, so only
    // links.json exists.
    QCOMPARE(entries(tmp.path()), QStringList({"links.json"}));

    // Sorted by order, with the tie kept in insertion order: b0 (0), d1 (1), then a2 before c2
    // (both 2).
    QCOMPARE(titles(s.get_links_for_category(work.id)), QStringList({"b0", "d1", "a2", "c2"}));
    QCOMPARE(titles(s.get_links_for_category(std::nullopt)), QStringList({"base"}));
    // An unknown category gives an empty list, not an error.
    QCOMPARE(titles(s.get_links_for_category(QStringLiteral("none"))), QStringList());

    // The reload must equal memory record for record, so every add was written in full.
    Storage reloaded(tmp.path());
    QCOMPARE(reloaded.categories, s.categories);
    QCOMPARE(reloaded.links, s.links);

    // Both records sharing an id go.
    Link twin = make_link(QStringLiteral("twin"), std::nullopt, 0);
    QVERIFY(s.add_link(twin));
    QVERIFY(s.add_link(twin));
    QVERIFY(s.delete_link(twin.id));
    // Five remain: the four Work links and base.
    QCOMPARE(s.links.size(), std::size_t(5));

    // A delete that matches nothing still writes the library.
    QVERIFY(QFile::remove(s.links_path()));
    QVERIFY(s.delete_link(QStringLiteral("nothing")));
    QCOMPARE(Storage(tmp.path()).links, s.links);
}

// Deleting a category removes only that category and moves its links to the base set, clearing
// their category and keeping their grid position. The vector holds base1 (1), moved0 (0), moved1
// (1), base0 (0). The expected list moved0, base0, base1, moved1 shows that links with equal order
// keep their vector order.
void TestStorage::delete_category_moves_links_to_base()
{
    QTemporaryDir tmp;
    Storage s(tmp.path());
    Category gone;
    QVERIFY(s.add_category(gone));
    Category kept;
    QVERIFY(s.add_category(kept));
    QVERIFY(s.add_link(make_link(QStringLiteral("base1"), std::nullopt, 1)));
    Link moved = make_link(QStringLiteral("moved0"), gone.id, 0);
    // x and y are made in the two different ways, so both coordinate forms must survive the move
    // unchanged.
    moved.x = GridCoord{3.0, false};
    moved.y = GridCoord::from_int(2);
    QVERIFY(s.add_link(moved));
    QVERIFY(s.add_link(make_link(QStringLiteral("moved1"), gone.id, 1)));
    QVERIFY(s.add_link(make_link(QStringLiteral("base0"), std::nullopt, 0)));
    QVERIFY(s.add_link(make_link(QStringLiteral("other"), kept.id, 0)));

    QVERIFY(s.delete_category(gone.id));
    QCOMPARE(s.categories.size(), std::size_t(1));
    QCOMPARE(s.categories[0].id, kept.id);
    QCOMPARE(titles(s.get_links_for_category(std::nullopt)),
             QStringList({"moved0", "base0", "base1", "moved1"}));
    // moved0 is still at index 1, so the move updated the record in place rather than appending a
    // new one.
    const Link &m = s.links[1];
    QCOMPARE(m.title, QStringLiteral("moved0"));
    QVERIFY(!m.category_id);
    QCOMPARE(m.x, moved.x);
    QCOMPARE(m.y, moved.y);
    QCOMPARE(titles(s.get_links_for_category(kept.id)), QStringList({"other"}));
    QCOMPARE(Storage(tmp.path()).categories, s.categories);
}

// A coordinate made with from_int is written without a fraction when first saved. After a reload
// and a second save it is written as 4.0 and 1.0, so the whole-number form does not survive a
// reload.
void TestStorage::dropped_cell_written_whole_then_float()
{
    QTemporaryDir tmp;
    {
        Storage s(tmp.path());
        Link l = make_link(QStringLiteral("t"), std::nullopt, 0);
        l.x = GridCoord::from_int(4);
        l.y = GridCoord::from_int(1);
        QVERIFY(s.add_link(l));
    }
    const QByteArray first = read_bytes(tmp.filePath(QStringLiteral("links.json")));
    QVERIFY2(first.contains("\"x\": 4,") && first.contains("\"y\": 1"), first);
    QVERIFY(!first.contains("4.0"));
    {
        Storage s(tmp.path());
        QVERIFY(s.save_links());
    }
    const QByteArray second = read_bytes(tmp.filePath(QStringLiteral("links.json")));
    QVERIFY2(second.contains("\"x\": 4.0,") && second.contains("\"y\": 1.0"), second);
}

// Each row is a library the store cannot use: a byte-order mark, an array at the top level, links
// given as a string, an invalid byte inside a string, truncated JSON, and an empty file.
void TestStorage::unreadable_library_kept_aside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("byte-order mark")
        << read_bytes(test_data_path(QStringLiteral("storage_bom.json")));
    QTest::newRow("array top level")
        << read_bytes(test_data_path(QStringLiteral("storage_array_top.json")));
    QTest::newRow("links a string")
        << QByteArray(R"({"categories": [{"name": "A"}], "links": "x"})");
    QTest::newRow("invalid utf-8") << QByteArray("{\"links\": [{\"title\": \"\xff\"}]}");
    QTest::newRow("cut short") << QByteArray(R"({"links": [{"title": "a")");
    QTest::newRow("empty file") << QByteArray();
}

// The file is renamed aside to links.json.unreadable- followed by an eight-digit date and a
// six-digit time, with its bytes intact, and the store starts empty. The first add then writes a
// fresh links.json, leaves the kept copy alone, and a reload finds just the new link.
void TestStorage::unreadable_library_kept_aside()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("links.json"));
    write_bytes(path, bytes);

    Storage s(tmp.path());
    QVERIFY(s.links.empty() && s.categories.empty());
    const QString kept = s.unreadable_backup_path();
    static const QRegularExpression name(
        QStringLiteral("/links\\.json\\.unreadable-\\d{8}-\\d{6}$"));
    QVERIFY2(name.match(kept).hasMatch(), qPrintable(kept));
    QCOMPARE(read_bytes(kept), bytes);
    // Moving the file aside is the only change at start.
    QCOMPARE(entries(tmp.path()), QStringList({QFileInfo(kept).fileName()}));

    QVERIFY(s.add_link(make_link(QStringLiteral("new"), std::nullopt, 0)));
    QCOMPARE(read_bytes(kept), bytes);
    QCOMPARE(Storage(tmp.path()).links.size(), std::size_t(1));
}

// Backup names for five consecutive seconds are created first, so the timestamp the store picks
// within that window is already taken. The store must then append -2 rather than replace the
// earlier file, and every earlier file keeps its contents.
void TestStorage::earlier_kept_file_never_overwritten()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("links.json"));
    // Occupy the plain names for the next few seconds so the store meets one.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    for (int i = 0; i < 5; ++i) {
        taken << path + QStringLiteral(".unreadable-") +
                     now.addSecs(i).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        write_bytes(taken.last(), "earlier " + QByteArray::number(i));
    }
    // An array at the top level cannot be loaded, so the store moves this file aside.
    write_bytes(path, "[]");

    Storage s(tmp.path());
    const QString kept = s.unreadable_backup_path();
    // chopped(2) strips the "-2" to recover one of the taken names.
    QVERIFY2(kept.endsWith(QStringLiteral("-2")) && taken.contains(kept.chopped(2)),
             qPrintable(kept));
    QCOMPARE(read_bytes(kept), QByteArray("[]"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(read_bytes(taken[i]), "earlier " + QByteArray::number(i));
}

// Rows name a way to make a save fail, with the system error text the message must contain. The
// ways are a directory where the temporary file goes, a directory at links.json itself, or a data
// directory under a plain file.
void TestStorage::failed_save_leaves_old_file_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("directory at links.json.tmp") << "links tmp" << qt_error_string(EISDIR);
    QTest::newRow("directory at settings.json.tmp") << "settings tmp" << qt_error_string(EISDIR);
    QTest::newRow("directory at links.json") << "links dir" << qt_error_string(EISDIR);
    QTest::newRow("data dir under a file") << "under file" << qt_error_string(ENOTDIR);
}

// Builds the blocking layout for the row, triggers one save, and checks that it fails with a
// message naming the reason and the path, while the guarded file keeps its old bytes.
void TestStorage::failed_save_leaves_old_file()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    const QByteArray old = R"({"categories": [], "links": [{"id": "old", "title": "keep"}]})";
    QString dir = tmp.path();
    QString guarded; // the file that must survive byte for byte
    QString tmp_path;
    if (setup == QLatin1String("under file")) {
        guarded = tmp.filePath(QStringLiteral("plain"));
        write_bytes(guarded, old);
        // A directory cannot be created beneath a regular file, so data_dir_ok is false for this
        // row.
        dir = guarded + QStringLiteral("/Orvane");
        tmp_path = dir + QStringLiteral("/links.json.tmp");
    } else if (setup == QLatin1String("links dir")) {
        QVERIFY(QDir(dir).mkpath(QStringLiteral("links.json")));
        guarded = dir + QStringLiteral("/links.json/inner");
        write_bytes(guarded, old);
        tmp_path = dir + QStringLiteral("/links.json.tmp");
    } else {
        const QString file = setup == QLatin1String("links tmp") ? QStringLiteral("links.json")
                                                                 : QStringLiteral("settings.json");
        guarded = dir + QLatin1Char('/') + file;
        write_bytes(guarded, old);
        tmp_path = guarded + QStringLiteral(".tmp");
    }

    // In the tmp rows the blocking directory is made only after construction, so the load sees an
    // ordinary library. A directory at links.json does not count as unreadable either, so no
    // backup path is set.
    Storage s(dir);
    QVERIFY(s.unreadable_backup_path().isEmpty());
    QCOMPARE(s.data_dir_ok(), setup != QLatin1String("under file"));
    if (setup.endsWith(QLatin1String(" tmp")))
        QVERIFY(QDir().mkdir(tmp_path));

    // Gives the settings row a change to save.
    s.settings.insert(QStringLiteral("theme"), QStringLiteral("light"));
    const bool saved = setup == QLatin1String("settings tmp")
                           ? s.save_settings()
                           : s.add_link(make_link(QStringLiteral("new"), std::nullopt, 0));
    QVERIFY(!saved);
    QVERIFY2(s.last_error().contains(reason), qPrintable(s.last_error()));
    // The message must include the directory in native separators.
    QVERIFY2(s.last_error().contains(QDir::toNativeSeparators(tmp.path())),
             qPrintable(s.last_error()));
    QCOMPARE(read_bytes(guarded), old);
    // No regular temporary file may be left behind; in the tmp rows the blocking directory is
    // still there.
    QVERIFY(!QFileInfo(tmp_path).isFile());
    // The change stays in memory for the next attempt.
    QVERIFY(setup == QLatin1String("settings tmp") || !s.links.empty());
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
