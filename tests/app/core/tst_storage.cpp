/*
 * Tests the on-disk store for a link library and its settings. The tests cover where the data
 * folder lies on each platform, how a settings file merges with defaults, how unreadable or
 * special entries are moved aside, and how saves keep the previous file when they fail or are
 * killed. Each test builds a Storage over a QTemporaryDir and drives it directly, through
 * LibraryCommands or through the import helpers. It then checks memory, raw file bytes, folder
 * listings and permission bits. Some tests swap Storage::_sync_folder for a recording or failing
 * hook and put the old one back right after the call they observe.
 */
#include "core/bookmark_file.h"
#include "core/bookmark_import.h"
#include "core/library_commands.h"
#include "core/network.h"
#include "core/storage.h"
#include "support/records.h"
#include "support/test_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUndoStack>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;

Q_DECLARE_METATYPE(std::function<bool(orvane::Storage &)>)

namespace {

// A file that cannot be opened yields a marker rather than empty bytes. A comparison against an
// expected empty file (the "empty file" row) therefore still fails when the kept file is missing.
QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Setup failures abort the whole run through qFatal instead of becoming test failures. A short
// write counts as a failure, so a fixture is never silently truncated.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Lists every entry, hidden and system ones included, sorted by name. Tests compare the list
// whole, so any stray temporary file, backup or extra folder shows up as a mismatch.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Serialises with LF line ends so two JSON values compare byte for byte on every platform. Because
// the bytes are compared, key order counts as well as content.
QByteArray layout(const JsonValue &v)
{
    return write_json(v, LineEnding::LF);
}

// Expected JSON is written by hand in the rows. Parsing and re-serialising it makes spacing
// irrelevant while key order still matters. Malformed test JSON stops the run rather than
// producing a confusing mismatch.
QByteArray layout_of(const QByteArray &json)
{
    const auto v = parse_json(json);
    if (!v)
        qFatal("bad test JSON: %s", json.constData());
    return layout(*v);
}

// The URL is built from the title, so titles must be unique within a test to keep URLs apart. The
// id is left as Link sets it.
Link make_link(const QString &title, CategoryId cat, qint64 order)
{
    Link l;
    l.title = title;
    l.url = QStringLiteral("https://example.com/") + title;
    l.category_id = std::move(cat);
    l.order = order;
    return l;
}

// Keeps the order of the given vector, so comparisons against these lists check sort order as well
// as membership.
QStringList titles(const std::vector<Link> &links)
{
    QStringList out;
    for (const Link &l : links)
        out << l.title;
    return out;
}

// The custom colours object that the settings rows expect whenever the file gives no usable object
// of its own.
const QByteArray DEFAULT_COLORS = R"({"background": "#141726", "surface": "#1c2033",
    "accent": "#7c9bff", "text": "#f0f2f8", "text_secondary": "#9ba0bd"})";

} // namespace

// Each slot ending in _data fills the table rows that QTest feeds to the slot of the same name
// without the suffix.
class TestStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void new_folders_made_durable();
    void export_written_whole();
    void data_dir_rules_data();
    void data_dir_rules();
    void start_writes_no_file();

    void settings_merge_data();
    void settings_merge();
    void settings_unknown_keys_written_back();

    void record_operations();
    void dropped_cell_written_whole_then_float();

    void unreadable_library_kept_aside_data();
    void unreadable_library_kept_aside();
    void special_data_files_data();
    void special_data_files();
    void special_files_while_running_data();
    void special_files_while_running();
    void links_read_later_data();
    void links_read_later();
    void earlier_kept_file_never_overwritten();

    void failed_save_leaves_old_file_data();
    void failed_save_leaves_old_file();

    void private_modes_data();
    void private_modes();
    void temp_file_never_followed_data();
    void temp_file_never_followed();
    void library_link_saved_through_data();
    void library_link_saved_through();
    void failed_folder_sync_still_saved();
    void survives_kill_during_saves();
    void large_library_round_trip();
};

// Home is fixed at "/home/u". The rows show that Windows uses APPDATA and falls back to home when
// it is empty, and that macOS ignores both variables. Other systems use XDG_DATA_HOME as given:
// "/x/" becomes "/x/Orvane" with one separator, and "rel/../d" is not normalised. With XDG empty,
// other systems fall back to home/.local/share.
void TestStorage::data_dir_rules_data()
{
    QTest::addColumn<int>("os");
    QTest::addColumn<QString>("appdata");
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("expected");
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
    QTest::newRow("other xdg trailing slash") << other << ""
                                              << "/x/"
                                              << "/x/Orvane";
    QTest::newRow("other xdg relative unchanged") << other << ""
                                                  << "rel/../d"
                                                  << "rel/../d/Orvane";
    QTest::newRow("other no xdg") << other << "/a"
                                  << ""
                                  << "/home/u/.local/share/Orvane";
}

// The lambda stands in for the process environment, so the test never reads or changes real
// variables. An empty string in a row means the variable is set but empty.
void TestStorage::data_dir_rules()
{
    QFETCH(int, os);
    QFETCH(QString, appdata);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    const std::map<QByteArray, QString> env{{"APPDATA", appdata}, {"XDG_DATA_HOME", xdg}};
    const auto lookup = [&](const char *name) {
        const auto it = env.find(name);
        return it == env.end() ? QString() : it->second;
    };
    QCOMPARE(data_dir_for(OsKind(os), QStringLiteral("/home/u"), lookup), expected);
}

// Starting a store creates the nested a/b folders that do not exist yet, yet writes no file. The
// library is empty and the settings equal the defaults.
void TestStorage::start_writes_no_file()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/a/b/Orvane");
    {
        Storage s(dir);
        QVERIFY(s.data_dir_ok());
        QVERIFY(QFileInfo(dir).isDir());
        QVERIFY(s.links().empty() && s.categories().empty());
        QCOMPARE(layout(s.settings), layout(default_settings()));
        QVERIFY(s.unreadable_backup_path().isEmpty());
    }
    // Checked after the store is destroyed, so neither construction nor destruction saves
    // anything.
    QCOMPARE(entries(dir), QStringList());

    // Loading existing files does not touch them either.
    const QByteArray lib = R"({"categories": [], "links": [{"id": "abc", "url": "u"}]})";
    const QByteArray set = R"({"theme": "light"})";
    write_bytes(dir + QStringLiteral("/links.json"), lib);
    write_bytes(dir + QStringLiteral("/settings.json"), set);
    Storage s(dir);
    QCOMPARE(s.links().size(), std::size_t(1));
    QCOMPARE(s.links()[0].id, QStringLiteral("abc"));
    // Loading leaves both files byte for byte as written, with no backup, temporary file or
    // snapshot beside them.
    QCOMPARE(entries(dir), QStringList({"links.json", "settings.json"}));
    QCOMPARE(read_bytes(dir + QStringLiteral("/links.json")), lib);
    QCOMPARE(read_bytes(dir + QStringLiteral("/settings.json")), set);
}

// The head holds the default keys that come before theme. Rows show that missing known keys are
// filled in default order and unknown keys follow them. A custom_colors that is null or not an
// object is replaced by the defaults. A partial colours object is kept as is, and known keys of an
// odd type are kept. Only a file that cannot be read as an object is kept aside.
void TestStorage::settings_merge_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("kept_aside");
    const QByteArray head = R"({"browser": "default", "browser_name": "System Default", )";
    // The file has mine before theme. The result puts theme in its default place and mine after
    // every default key.
    QTest::newRow("theme then own key")
        << QByteArray(R"({"mine": 2, "theme": "light"})")
        << head + R"("theme": "light", "custom_colors": )" + DEFAULT_COLORS + R"(, "mine": 2})"
        << false;
    QTest::newRow("colours not an object")
        << QByteArray(R"({"custom_colors": "red"})")
        << head + R"("theme": "dark", "custom_colors": )" + DEFAULT_COLORS + "}" << false;
    QTest::newRow("colours null") << QByteArray(R"({"custom_colors": null})")
                                  << head + R"("theme": "dark", "custom_colors": )" +
                                         DEFAULT_COLORS + "}"
                                  << false;
    // A partial object is not topped up with the other default colours; it replaces the default
    // object whole.
    QTest::newRow("colours partial replace whole")
        << QByteArray(R"({"custom_colors": {"accent": "#000000"}})")
        << head + R"("theme": "dark", "custom_colors": {"accent": "#000000"}})" << false;
    QTest::newRow("odd kinds kept")
        << QByteArray(R"({"browser": [1], "theme": 5})")
        << QByteArray(R"({"browser": [1], "browser_name": "System Default", "theme": 5, )"
                      R"("custom_colors": )") +
               DEFAULT_COLORS + "}"
        << false;
    const QByteArray defaults =
        head + R"("theme": "dark", "custom_colors": )" + DEFAULT_COLORS + "}";
    // A top-level array, JSON cut short and a leading byte-order mark all count as unreadable, so
    // the result is the plain defaults and the file is kept aside.
    QTest::newRow("array top") << QByteArray(R"([{"theme": "light"}])") << defaults << true;
    QTest::newRow("not json") << QByteArray(R"({"theme": "light")") << defaults << true;
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbf{\"theme\": \"light\"}") << defaults << true;
}

// The merged settings are compared by layout, so key order is checked too.
void TestStorage::settings_merge()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QFETCH(bool, kept_aside);
    QTemporaryDir tmp;
    write_bytes(tmp.filePath(QStringLiteral("settings.json")), file);
    Storage s(tmp.path());
    QCOMPARE(layout(s.settings), layout_of(expected));
    // Untouched, or kept aside untouched when it could not be read.
    const QString kept = s.unreadable_settings_backup_path();
    QCOMPARE(!kept.isEmpty(), kept_aside);
    // Whichever path now holds the original bytes, the bytes must be exactly those written.
    // Loading never rewrites a readable file, and a kept-aside file is moved whole.
    QCOMPARE(read_bytes(kept.isEmpty() ? tmp.filePath(QStringLiteral("settings.json")) : kept),
             file);
}

// Unknown keys must survive a load and save, with the output matching the saved fixture byte for
// byte.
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
    // Only the settings file remains, so the save leaves no temporary file behind.
    QCOMPARE(entries(tmp.path()), QStringList({"settings.json"}));
}

// store_add_folder and store_add_link save the library on each call. Only links.json appears,
// because no settings save was made.
void TestStorage::record_operations()
{
    QTemporaryDir tmp;
    Storage s(tmp.path());
    Category work;
    work.name = QStringLiteral("Work");
    QVERIFY(store_add_folder(s, work));
    // The orders are 2, 0, 2 and 1, with a2 added before c2, which tests how ties are ordered.
    for (const auto &[title, order] : {std::pair{"a2", 2}, {"b0", 0}, {"c2", 2}, {"d1", 1}})
        QVERIFY(store_add_link(s, make_link(QString::fromLatin1(title), work.id, order)));
    QVERIFY(store_add_link(s, make_link(QStringLiteral("base"), std::nullopt, 0)));
    QCOMPARE(entries(tmp.path()), QStringList({"links.json"}));

    // The links are sorted by order and ties keep insertion order: b0 (0), d1 (1), a2 (2), c2 (2).
    QCOMPARE(titles(s.get_links_for_category(work.id)), QStringList({"b0", "d1", "a2", "c2"}));
    QCOMPARE(titles(s.get_links_for_category(std::nullopt)), QStringList({"base"}));
    // A folder id that no link uses gives an empty list, not an error.
    QCOMPARE(titles(s.get_links_for_category(QStringLiteral("none"))), QStringList());

    // A second store over the same folder must read back exactly what the first one holds.
    Storage reloaded(tmp.path());
    QCOMPARE(reloaded.categories(), s.categories());
    QCOMPARE(reloaded.links(), s.links());

    // Both records sharing an id go.
    Link twin = make_link(QStringLiteral("twin"), std::nullopt, 0);
    // The same Link value is added twice, so both records carry the same id.
    QVERIFY(store_add_link(s, twin));
    QVERIFY(store_add_link(s, twin));
    QVERIFY(store_remove_link(s, twin.id));
    // Five links remain: the four in Work plus base, so both twins were removed.
    QCOMPARE(s.links().size(), std::size_t(5));

    // A delete that matches nothing still writes the library.
    QVERIFY(QFile::remove(s.links_path()));
    QVERIFY(store_remove_link(s, QStringLiteral("nothing")));
    QCOMPARE(Storage(tmp.path()).links(), s.links());
}

// A coordinate built from an integer is first written without a fraction. Once the file has been
// loaded again, the next save writes it with ".0".
void TestStorage::dropped_cell_written_whole_then_float()
{
    QTemporaryDir tmp;
    {
        Storage s(tmp.path());
        Link l = make_link(QStringLiteral("t"), std::nullopt, 0);
        l.x = GridCoord::from_int(4);
        l.y = GridCoord::from_int(1);
        QVERIFY(store_add_link(s, l));
    }
    const QByteArray first = read_bytes(tmp.filePath(QStringLiteral("links.json")));
    // Matching the comma after x pins the exact number text, so a longer number such as 40 cannot
    // pass.
    QVERIFY2(first.contains("\"x\": 4,") && first.contains("\"y\": 1"), first);
    QVERIFY(!first.contains("4.0"));
    {
        Storage s(tmp.path());
        QVERIFY(s.save_links());
    }
    const QByteArray second = read_bytes(tmp.filePath(QStringLiteral("links.json")));
    // The same values after a load and save come out as 4.0 and 1.0.
    QVERIFY2(second.contains("\"x\": 4.0,") && second.contains("\"y\": 1.0"), second);
}

// The rows combine fixture files with inline cases: links given as a string, a raw 0xFF byte that
// is not valid UTF-8, JSON cut short, and a zero-length file.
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

// Both load modes are run, each in a fresh folder, so one mode's backup cannot affect the other.
void TestStorage::unreadable_library_kept_aside()
{
    QFETCH(QByteArray, bytes);
    // Reading the links later changes nothing here: such a file is read,
    // and kept aside, at once.
    for (const auto load : {Storage::LinksLoad::AtOnce, Storage::LinksLoad::Later}) {
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("links.json"));
        write_bytes(path, bytes);

        Storage s(tmp.path(), load);
        // With LinksLoad::Later this waits for the background outline. With AtOnce there is
        // nothing pending.
        s.await_outline();
        QVERIFY(!s.links_pending());
        QVERIFY(s.links().empty() && s.categories().empty());
        const QString kept = s.unreadable_backup_path();
        // Static, so the pattern is compiled once for all rows and loop passes. The name is
        // links.json.unreadable- followed by an 8-digit date and a 6-digit time.
        static const QRegularExpression name(
            QStringLiteral("/links\\.json\\.unreadable-\\d{8}-\\d{6}$"));
        QVERIFY2(name.match(kept).hasMatch(), qPrintable(kept));
        QCOMPARE(read_bytes(kept), bytes);
        // Moving the file aside is the only change at start.
        QCOMPARE(entries(tmp.path()), QStringList({QFileInfo(kept).fileName()}));

        // The first save after a move-aside creates a new links.json and leaves the kept copy
        // untouched. A reload sees only the new link.
        QVERIFY(store_add_link(s, make_link(QStringLiteral("new"), std::nullopt, 0)));
        QCOMPARE(read_bytes(kept), bytes);
        QCOMPARE(Storage(tmp.path()).links().size(), std::size_t(1));
    }
}

// What stands in a data file's place instead of a file: never waited on,
// never read without end, never followed where the file is the folder's own.
void plant(const QString &path, const QString &kind, const QString &outside)
{
    // A FIFO would block a plain open or read until a writer appears.
    if (kind == QLatin1String("FIFO")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("link to a device")) {
        // A link to /dev/zero reads without end, so the store must bound or reject it.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("link to a file elsewhere")) {
        // The outside file lies beside the data folder, not in it, so a write through the link
        // could be detected.
        write_bytes(outside, R"({"theme": "light", "secret": "s3cr3t"})");
        QVERIFY(QFile::link(outside, path));
    } else {
        // Resizing a file without writing leaves it sparse on common file systems, so the size
        // test needs no real disk space.
        QFile huge(path); // sparse: no disk space taken
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The limit is chosen by file name: one byte past the settings limit for settings.json,
        // and one past the library limit otherwise.
        QVERIFY(huge.resize(path.endsWith(QLatin1String("settings.json"))
                                ? MAX_SETTINGS_FILE_BYTES + 1
                                : MAX_LIBRARY_FILE_BYTES + 1));
    }
}

// Six rows cover each data file with a FIFO, a link to a device and an oversized file. One more
// row covers a settings file that links elsewhere.
void TestStorage::special_data_files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char *file : {"links.json", "settings.json"})
        for (const char *kind : {"FIFO", "link to a device", "larger than read"})
            QTest::addRow("%s: %s", file, kind) << file << kind;
    // The library may live elsewhere behind a link; the settings may not.
    QTest::addRow("settings.json: link to a file elsewhere") << "settings.json"
                                                             << "link to a file elsewhere";
}

// The data folder sits one level down, so the outside file is beside it and never listed by
// entries(dir).
void TestStorage::special_data_files()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    for (const auto load : {Storage::LinksLoad::AtOnce, Storage::LinksLoad::Later}) {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("Orvane"));
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QLatin1Char('/') + file;
        const QString outside = tmp.filePath(QStringLiteral("elsewhere.json"));
        plant(path, kind, outside);

        Storage s(dir, load);
        s.await_outline();
        // Whichever file was replaced, the store starts with an empty library and default
        // settings.
        QVERIFY(s.links().empty());
        QCOMPARE(s.settings, default_settings());
        const bool library = file == QLatin1String("links.json");
        const QString kept =
            library ? s.unreadable_backup_path() : s.unreadable_settings_backup_path();
        // The kept name must start with the original path, so the special entry was moved within
        // the data folder.
        QVERIFY2(kept.startsWith(path + QStringLiteral(".unreadable-")), qPrintable(kept));
        QCOMPARE(entries(dir), QStringList{QFileInfo(kept).fileName()});

        // The next save writes a file of its own in that place.
        if (library)
            QVERIFY(store_add_link(s, make_link(QStringLiteral("new"), std::nullopt, 0)));
        else
            QVERIFY(s.save_settings());
        // isFile follows links, so isSymLink is checked as well. Together they show the save
        // replaced the link with a regular file instead of writing through it.
        QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        // The linked outside file still holds its original bytes after the move and the save.
        if (kind == QLatin1String("link to a file elsewhere"))
            QCOMPARE(read_bytes(outside), QByteArray(R"({"theme": "light", "secret": "s3cr3t"})"));
    }
}

// No oversized row: the while-running test checks only the FIFO, device and link-elsewhere cases.
void TestStorage::special_files_while_running_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char *file : {"links.json", "settings.json"})
        for (const char *kind : {"FIFO", "link to a device"})
            QTest::addRow("%s: %s", file, kind) << file << kind;
    QTest::addRow("settings.json: link to a file elsewhere") << "settings.json"
                                                             << "link to a file elsewhere";
}

// Both files are first saved normally, then one is swapped for a special entry while the store
// keeps running.
void TestStorage::special_files_while_running()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("Orvane"));
    Storage s(dir);
    QVERIFY(store_add_link(s, make_link(QStringLiteral("a"), std::nullopt, 0)));
    QVERIFY(s.save_settings());
    const QString path = dir + QLatin1Char('/') + file;
    const QString outside = tmp.filePath(QStringLiteral("elsewhere.json"));
    QVERIFY(QFile::remove(path));
    plant(path, kind, outside);

    // Unreadable for now: looked at without waiting, and never saved over.
    const bool library = file == QLatin1String("links.json");
    // The merge must return Unreadable at once; the FIFO case shows it does not wait for a writer.
    QCOMPARE(library ? s.merge_links_from_disk() : s.merge_settings_from_disk(),
             DiskChange::Unreadable);
    // The save is refused instead of replacing the special entry.
    QVERIFY(library ? !s.save_links() : !s.save_settings());
    // Memory is kept: the one link stays, and the settings remain the defaults saved earlier.
    QCOMPARE(s.links().size(), std::size_t(1));
    QCOMPARE(s.settings, default_settings());
    if (kind == QLatin1String("link to a file elsewhere"))
        QCOMPARE(read_bytes(outside), QByteArray(R"({"theme": "light", "secret": "s3cr3t"})"));
}

using StorageStep = std::function<bool(Storage &, LibraryCommands &)>;

// Each row is an action on a store whose links are still pending, paired with the titles expected
// afterwards both in memory and on disk. The saved list is the library written by
// links_read_later: w1 and w2 in folder w, then base.
void TestStorage::links_read_later_data()
{
    QTest::addColumn<StorageStep>("step");
    QTest::addColumn<QStringList>("titles");
    const QStringList saved = {"w1", "w2", "base"};
    QTest::newRow("save") << StorageStep([](Storage &s, LibraryCommands &) {
        return s.save_links();
    }) << saved;
    QTest::newRow("read") << StorageStep([](Storage &s, LibraryCommands &) {
        return s.links().size() == 3 && s.save_links();
    }) << saved;
    QTest::newRow("add a link") << StorageStep([](Storage &, LibraryCommands &c) {
        return c.add_link(std::nullopt, {QStringLiteral("new"), QStringLiteral("https://n.example"),
                                         QString(), std::nullopt});
    }) << (saved + QStringList{"new"});
    // After an undo the library matches the saved one, so the undo is written as well as the add.
    QTest::newRow("undo an add") << StorageStep([](Storage &, LibraryCommands &c) {
        c.add_link(std::nullopt, {QStringLiteral("new"), QStringLiteral("https://n.example"),
                                  QString(), std::nullopt});
        c.undo_stack()->undo();
        return true;
    }) << saved;
    // A new folder leaves the links unchanged but must see them, giving two folders.
    QTest::newRow("new folder") << StorageStep([](Storage &s, LibraryCommands &c) {
        return c.add_folder(QStringLiteral("Home")) && s.categories().size() == 2;
    }) << saved;
    // links()[0] is l1 because it was added first. After the move it has no folder, while titles
    // and order are unchanged.
    QTest::newRow("move a link") << StorageStep([](Storage &s, LibraryCommands &c) {
        return c.move_link(QStringLiteral("l1"), std::nullopt) && !s.links()[0].category_id;
    }) << saved;
    QTest::newRow("delete a link") << StorageStep([](Storage &, LibraryCommands &c) {
        return c.delete_link(QStringLiteral("l1"));
    }) << QStringList{"w2", "base"};
    // Deleting folder w takes w1 and w2 with it, leaving only base.
    QTest::newRow("delete a folder") << StorageStep([](Storage &s, LibraryCommands &c) {
        return c.delete_folder(QStringLiteral("w")) && s.categories().empty();
    }) << QStringList{"base"};
    // Nothing changed on disk since the start, so the merge reports None and the following save
    // writes the same three links.
    QTest::newRow("merge from disk") << StorageStep([](Storage &s, LibraryCommands &) {
        return s.merge_links_from_disk() == DiskChange::None && s.save_links();
    }) << saved;
    // import_library reports whether its save succeeded through saved_ok; the return value is not
    // used.
    QTest::newRow("import") << StorageStep([](Storage &, LibraryCommands &c) {
        bool saved_ok = false;
        const auto data =
            parse_json("{\"links\": [{\"title\": \"imported\", \"url\": \"https://i.example\"}]}");
        c.import_library(data->as_object(), &saved_ok);
        return saved_ok;
    }) << (saved + QStringList{"imported"});
    // A minimal bookmark HTML document with one entry. The summary must count exactly one added
    // link.
    QTest::newRow("bookmark import") << StorageStep([](Storage &s, LibraryCommands &) {
        BookmarkFile file;
        if (!parse_bookmark_html("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                                 "<DT><A HREF=\"https://b.example/\">bookmark</A>\n</DL><p>\n",
                                 &file))
            return false;
        bool saved_ok = false;
        const BookmarkImportSummary summary = import_bookmarks(s, file, &saved_ok);
        return saved_ok && summary.links_added == 1;
    }) << (saved + QStringList{"bookmark"});
}

// A store that shows its folders before reading its links reads them before
// anything that changes or writes the library: a save never writes the
// library without them.
void TestStorage::links_read_later()
{
    QFETCH(StorageStep, step);
    QFETCH(QStringList, titles);
    // A fixed clock for LibraryCommands, so the two loop passes make identical records.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With the outline taken, as the window does, or still being read.
    for (const bool outlined : {true, false}) {
        QTemporaryDir tmp;
        {
            // The first store writes folder w with w1 (id l1) and w2, plus base with no folder.
            Storage first(tmp.path());
            Category work;
            work.id = QStringLiteral("w");
            work.name = QStringLiteral("Work");
            QVERIFY(store_add_folder(first, work));
            Link one = make_link(QStringLiteral("w1"), work.id, 0);
            one.id = QStringLiteral("l1");
            QVERIFY(store_add_link(first, one));
            QVERIFY(store_add_link(first, make_link(QStringLiteral("w2"), work.id, 1)));
            QVERIFY(store_add_link(first, make_link(QStringLiteral("base"), std::nullopt, 0)));
        }

        // Before the outline is ready the links are pending and there is no tally of links per
        // folder.
        Storage s(tmp.path(), Storage::LinksLoad::Later);
        QVERIFY(s.links_pending() && !s.pending_tally());
        Trash trash(tmp.path());
        LibraryCommands commands(s, trash);
        commands.now = [now] { return now; };
        // Counts links_read emissions. The step must make the store read the links exactly once.
        QSignalSpy read(&s, &Storage::links_read);
        if (outlined) {
            // After the outline the folders are known but the links are still pending. The tally
            // gives one link with no folder and two in w.
            s.await_outline();
            QVERIFY(s.links_pending());
            QCOMPARE(s.categories().size(), std::size_t(1));
            QCOMPARE(s.categories()[0].name, QStringLiteral("Work"));
            const std::map<CategoryId, int> counts = {{std::nullopt, 1}, {QStringLiteral("w"), 2}};
            QVERIFY(s.pending_tally() && s.pending_tally()->counts() == counts);
        }

        // Whatever the step does, it must read the links first. The pending state and tally are
        // cleared afterwards.
        QVERIFY2(step(s, commands), qPrintable(s.last_error()));
        QVERIFY(!s.links_pending() && !s.pending_tally());
        QCOMPARE(read.count(), 1);
        QCOMPARE(::titles(s.links()), titles);
        // A fresh store reading the file proves the save wrote every link, not only those the step
        // touched.
        QCOMPARE(::titles(Storage(tmp.path()).links()), titles);
    }
}

// Backup names are taken for five consecutive seconds with distinct contents. A store started
// within those seconds finds its plain name taken.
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
    // A top-level array is unreadable, so construction moves this file aside.
    write_bytes(path, "[]");

    Storage s(tmp.path());
    const QString kept = s.unreadable_backup_path();
    // The store adds "-2" to the taken name. For example, if the stamp ...-120000 is taken, it
    // keeps links.json.unreadable-...-120000-2. Chopping those two characters must give one of the
    // taken names.
    QVERIFY2(kept.endsWith(QStringLiteral("-2")) && taken.contains(kept.chopped(2)),
             qPrintable(kept));
    QCOMPARE(read_bytes(kept), QByteArray("[]"));
    // Every earlier backup keeps its own bytes, so none was overwritten.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(read_bytes(taken[i]), "earlier " + QByteArray::number(i));
}

// Each row names a setup and the system error text the failure message must contain: EEXIST when a
// folder holds the temporary name, EISDIR when links.json is a folder, ENOTDIR when the data path
// runs through a regular file.
void TestStorage::failed_save_leaves_old_file_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason");
    QTest::newRow("directory at links.json.tmp") << "links tmp" << qt_error_string(EEXIST);
    QTest::newRow("directory at settings.json.tmp") << "settings tmp" << qt_error_string(EEXIST);
    QTest::newRow("directory at links.json") << "links dir" << qt_error_string(EISDIR);
    QTest::newRow("data dir under a file") << "under file" << qt_error_string(ENOTDIR);
}

// guarded is the file that must keep its bytes. In "under file" it is the regular file the data
// path runs through. In "links dir" it is a file inside the links.json folder. Otherwise it is the
// data file itself.
void TestStorage::failed_save_leaves_old_file()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QTemporaryDir tmp;
    const QByteArray old = R"({"categories": [], "links": [{"id": "old", "title": "keep"}]})";
    QString dir = tmp.path();
    QString guarded; // the file that must survive byte for byte
    QString tmp_path;
    // The data folder cannot be created under a regular file, so data_dir_ok is false for this
    // setup alone.
    if (setup == QLatin1String("under file")) {
        guarded = tmp.filePath(QStringLiteral("plain"));
        write_bytes(guarded, old);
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

    // The old library is readable, so no backup is made at start.
    Storage s(dir);
    QVERIFY(s.unreadable_backup_path().isEmpty());
    QCOMPARE(s.data_dir_ok(), setup != QLatin1String("under file"));
    // The folder at the temporary name is created only after the store has started, so the save is
    // what meets it.
    if (setup.endsWith(QLatin1String(" tmp")))
        QVERIFY(QDir().mkdir(tmp_path));

    // A settings change in memory, so the settings save has something new to write.
    s.settings.insert(QStringLiteral("theme"), QStringLiteral("light"));
    const bool saved = setup == QLatin1String("settings tmp")
                           ? s.save_settings()
                           : store_add_link(s, make_link(QStringLiteral("new"), std::nullopt, 0));
    QVERIFY(!saved);
    // The message carries both the system reason and the folder path, with native separators.
    QVERIFY2(s.last_error().contains(reason), qPrintable(s.last_error()));
    QVERIFY2(s.last_error().contains(QDir::toNativeSeparators(tmp.path())),
             qPrintable(s.last_error()));
    QCOMPARE(read_bytes(guarded), old);
    // No regular file is left at the temporary name. In the " tmp" setups the folder put there is
    // still there.
    QVERIFY(!QFileInfo(tmp_path).isFile());
    // The change stays in memory for the next attempt.
    QVERIFY(setup == QLatin1String("settings tmp") || !s.links().empty());
}

// lstat does not follow links, so this reports the entry itself. It keeps all 12 permission bits,
// special bits included, and returns -1 when nothing is there.
int mode_of(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// chmod follows links. Failure aborts the run, like the other setup helpers.
void set_mode(const QString &path, int mode)
{
    if (::chmod(QFile::encodeName(path).constData(), mode_t(mode)) != 0)
        qFatal("cannot chmod %s", qPrintable(path));
}

// The rows show that new files get 0600 and that wider modes such as 0644 or 0640 are narrowed to
// 0600. A mode narrower than 0600, such as 0400, is kept.
void TestStorage::private_modes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("old_mode"); // -1: no file and no folder yet
    QTest::addColumn<int>("expected");
    QTest::newRow("new library") << "links.json" << -1 << 0600;
    QTest::newRow("new settings") << "settings.json" << -1 << 0600;
    QTest::newRow("world-readable library") << "links.json" << 0644 << 0600;
    QTest::newRow("world-readable settings") << "settings.json" << 0644 << 0600;
    QTest::newRow("group-readable") << "links.json" << 0640 << 0600;
    QTest::newRow("narrowed by the user") << "links.json" << 0400 << 0400;
    QTest::newRow("already private") << "settings.json" << 0600 << 0600;
}

// A data folder left at 0755 is narrowed to 0700 when the store starts, before any save.
void TestStorage::private_modes()
{
    QFETCH(QString, file);
    QFETCH(int, old_mode);
    QFETCH(int, expected);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("share/Orvane"));
    if (old_mode >= 0) {
        // As earlier versions left it: a folder anyone may enter.
        QVERIFY(QDir().mkpath(dir));
        set_mode(dir, 0755);
        write_bytes(dir + QLatin1Char('/') + file, "{}");
        set_mode(dir + QLatin1Char('/') + file, old_mode);
    }
    Storage s(dir);
    QCOMPARE(mode_of(dir), 0700);
    QVERIFY(file == QLatin1String("links.json") ? s.save_links() : s.save_settings());
    QCOMPARE(mode_of(dir + QLatin1Char('/') + file), expected);

    // A favicon cache folder made inside the data folder is private too.
    FaviconService favicons(dir + QStringLiteral("/favicon_cache"));
    QCOMPARE(mode_of(dir + QStringLiteral("/favicon_cache")), 0700);
}

// The temporary link points either at an existing file or at nothing. A write through it would
// change the first or create the second.
void TestStorage::temp_file_never_followed_data()
{
    QTest::addColumn<bool>("victim_exists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("link to nowhere") << false;
}

void TestStorage::temp_file_never_followed()
{
    QFETCH(bool, victim_exists);
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("Orvane"));
    const QString victim = tmp.filePath(QStringLiteral("victim"));
    const QString temp = dir + QStringLiteral("/links.json.tmp");
    QVERIFY(QDir().mkpath(dir));
    if (victim_exists)
        write_bytes(victim, "victim");
    // Removes any earlier entry first, because QFile::link does not replace an existing path.
    const auto plant = [&] {
        QFile::remove(temp);
        QVERIFY(QFile::link(victim, temp));
    };

    // One left from before the start is cleared at once, the stale settings one too.
    plant();
    write_bytes(dir + QStringLiteral("/settings.json.tmp"), "half");
    Storage s(dir);
    // Construction cleared both the links temporary link and the stale settings temporary file,
    // leaving the folder empty.
    QCOMPARE(entries(dir), QStringList());

    // One planted while the program runs is not written through either.
    plant();
    QVERIFY2(store_add_link(s, make_link(QStringLiteral("new"), std::nullopt, 0)),
             qPrintable(s.last_error()));
    // In the dangling case, a write through the link would have created victim.
    QCOMPARE(QFileInfo::exists(victim), victim_exists);
    if (victim_exists)
        QCOMPARE(read_bytes(victim), QByteArray("victim"));
    // links.json must be a regular file, not the planted link renamed into place.
    QVERIFY(!QFileInfo(dir + QStringLiteral("/links.json")).isSymLink());
    QCOMPARE(Storage(dir).links().size(), std::size_t(1));
    QCOMPARE(entries(dir), QStringList({"links.json"}));
}

// The rows cover links.json as an absolute link, a relative link, and a chain through a second
// link.
void TestStorage::library_link_saved_through_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("absolute link") << "absolute";
    QTest::newRow("relative link") << "relative";
    QTest::newRow("chain of links") << "chain";
}

void TestStorage::library_link_saved_through()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    // The data folder is two levels below tmp, so "../../dotfiles" reaches the dotfiles folder
    // from it.
    const QString dir = tmp.filePath(QStringLiteral("data/Orvane"));
    const QString dots = tmp.filePath(QStringLiteral("dotfiles"));
    const QString target = dots + QStringLiteral("/orvane-links.json");
    const QString link = dir + QStringLiteral("/links.json");
    QVERIFY(QDir().mkpath(dir) && QDir().mkpath(dots));
    write_bytes(target, R"({"links": [{"id": "old", "url": "https://old"}]})");
    // The target starts at 0644 to show the save narrows it.
    set_mode(target, 0644);
    QString link_text = target;
    if (kind == QLatin1String("relative")) {
        link_text = QStringLiteral("../../dotfiles/orvane-links.json");
    } else if (kind == QLatin1String("chain")) {
        link_text = dots + QStringLiteral("/middle.json");
        QVERIFY(QFile::link(target, link_text));
    }
    QVERIFY(::symlink(QFile::encodeName(link_text).constData(),
                      QFile::encodeName(link).constData()) == 0);

    // The one link in the target is loaded through the link.
    Storage s(dir);
    QCOMPARE(s.links().size(), std::size_t(1));
    QVERIFY2(store_add_link(s, make_link(QStringLiteral("new"), std::nullopt, 0)),
             qPrintable(s.last_error()));

    // The link stays as the user made it; the target holds the new library.
    QCOMPARE(QFile::decodeName(QFile::encodeName(QFileInfo(link).symLinkTarget())),
             QFileInfo(link_text).isAbsolute()
                 ? QFileInfo(link_text).absoluteFilePath()
                 : QFileInfo(dir + '/' + link_text).absoluteFilePath());
    QCOMPARE(Storage(dir).links().size(), std::size_t(2));
    QVERIFY(read_bytes(target).contains("\"new\""));
    // The target ends at 0600, like any file the store saves.
    QCOMPARE(mode_of(target), 0600);
    // The day's snapshot of the library as it was, and nothing left over.
    QCOMPARE(entries(dir), QStringList({"links.json", "snapshots"}));
    // No temporary file is left beside the target, where it was written.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".tmp")));
}

// save_warning_handler records each warning so the test can count them.
void TestStorage::failed_folder_sync_still_saved()
{
    QTemporaryDir tmp;
    Storage s(tmp.path());
    QStringList told;
    s.save_warning_handler = [&](const QString &why) { told << why; };
    const auto saved_sync = Storage::_sync_folder;
    // The hook fails like a real folder sync, setting errno to EIO and returning -1.
    Storage::_sync_folder = [](int) {
        errno = EIO;
        return -1;
    };
    const bool saved = store_add_link(s, make_link(QStringLiteral("new"), std::nullopt, 0));
    // The old hook is restored before any check, so a failing check cannot leave the failing hook
    // in place for later tests.
    Storage::_sync_folder = saved_sync;

    // A failed folder sync does not fail the save: the new file is already in place and a reload
    // sees it.
    QVERIFY(saved);
    QCOMPARE(Storage(tmp.path()).links().size(), std::size_t(1));
    // One warning is reported, the same as last_warning, with the EIO text and the folder's native
    // path.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0], s.last_warning());
    QVERIFY2(told[0].contains(qt_error_string(EIO)) &&
                 told[0].contains(QDir::toNativeSeparators(tmp.path())),
             qPrintable(told[0]));

    // A save whose sync succeeds clears last_warning without calling the handler again.
    QVERIFY(s.save_links());
    QVERIFY(s.last_warning().isEmpty());
    QCOMPARE(told.size(), 1);
}

// A real save loop in a child process, killed at random moments: the file
// on disk is always the last finished save or the one being written.
// ORVANE_KILL_ROUNDS sets the number of kills (a few seconds' worth by default).
void TestStorage::survives_kill_during_saves()
{
    // An unset variable gives 30 rounds.
    const int rounds = qEnvironmentVariableIsSet("ORVANE_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("ORVANE_KILL_ROUNDS")
                           : 30;
    // The seed is logged, so the delays of a failing run are on record.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill rounds: %d, seed: %u", rounds, seed);
    QRandomGenerator random(seed);
    QTemporaryDir tmp;
    {
        // 3000 links plus one folder whose name holds a generation counter starting at "0". The
        // child bumps the counter on each save, and a reload reads it back.
        Storage s(tmp.path());
        for (int i = 0; i < 3000; ++i)
            s.change([&](LibraryRecords r) {
                r.links.push_back(make_link(QStringLiteral("link%1").arg(i), std::nullopt, i));
            });
        s.change([&](LibraryRecords r) { r.categories.push_back(Category()); });
        s.change([&](LibraryRecords r) { r.categories[0].name = QStringLiteral("0"); });
        QVERIFY(s.save_links());
    }
    // at(0) throws if a load finds no folder, instead of reading past the end.
    const auto generation = [](const Storage &s) { return s.categories().at(0).name.toLongLong(); };

    qint64 acked = 0;
    int mid_write = 0;
    for (int round = 0; round < rounds; ++round) {
        int pipe_fds[2];
        QVERIFY(::pipe(pipe_fds) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child keeps only the write end. Its loop never returns, so it leaves only by _exit
        // or by the kill.
        if (child == 0) {
            ::close(pipe_fds[0]);
            Storage s(tmp.path());
            // Each save is reported only after save_links returned true, so every number in the
            // pipe is a finished save.
            for (qint64 gen = generation(s) + 1;; ++gen) {
                s.change(
                    [gen](LibraryRecords r) { r.categories.at(0).name = QString::number(gen); });
                // _exit skips destructors. The exit codes 2 and 3 make the child end without a
                // signal, and the WIFSIGNALED check below turns that into a failure.
                if (!s.save_links())
                    ::_exit(2);
                if (::write(pipe_fds[1], &gen, sizeof gen) != sizeof gen)
                    ::_exit(3);
            }
        }
        ::close(pipe_fds[1]);
        // A random delay of 2 to 40 milliseconds, so kills land at varied points in a save.
        QThread::usleep(random.bounded(2000, 40000));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status), "the save loop stopped by itself");
        qint64 gen = 0;
        // Only whole 8-byte numbers are taken. The last one is the last save the child confirmed.
        while (::read(pipe_fds[0], &gen, sizeof gen) == sizeof gen)
            acked = gen;
        ::close(pipe_fds[0]);
        mid_write += QFileInfo::exists(tmp.filePath(QStringLiteral("links.json.tmp")));

        Storage s(tmp.path());
        QVERIFY2(s.unreadable_backup_path().isEmpty(), "half-written library");
        QCOMPARE(s.links().size(), std::size_t(3000));
        const qint64 on_disk = generation(s);
        // The file holds the last confirmed save, or the next one if its rename finished before
        // the child could report it. For example, with 41 confirmed, 42 is accepted and 43 is not.
        QVERIFY2(on_disk == acked || on_disk == acked + 1,
                 qPrintable(QStringLiteral("round %1: file holds %2, last save told %3")
                                .arg(round)
                                .arg(on_disk)
                                .arg(acked)));
        // The next child starts from what is on disk, so the next round compares against that.
        acked = on_disk;
        // The snapshots folder may hold a snapshot cut short; the next
        // snapshot clears it.
        QStringList left = entries(tmp.path());
        left.removeAll(QStringLiteral("snapshots"));
        QCOMPARE(left, QStringList({"links.json"}));
    }
    qInfo("%d of %d kills came while a temporary file was open", mid_write, rounds);
}

void TestStorage::large_library_round_trip()
{
    // Big enough that the file is read in many pieces, records straddling
    // each boundary.
    QTemporaryDir tmp;
    Storage s(tmp.path());
    // Every third folder is collapsed, and the names include a non-ASCII letter.
    for (int c = 0; c < 200; ++c) {
        Category cat;
        cat.name = QStringLiteral("Folder \u00e9 %1").arg(c);
        cat.order = c;
        cat.collapsed = c % 3 == 0;
        s.change([&](LibraryRecords r) { r.categories.push_back(cat); });
    }
    // The titles add quotes, CJK text and an emoji outside the basic plane. URLs hold a backslash,
    // and every third link gets a newline and tab in its description. Every fifth has no folder,
    // odd i give a positive order and even i a negative one, every seventh has a colour, and every
    // fourth has no coordinates.
    for (int i = 0; i < 100000; ++i) {
        Link l;
        l.title = QStringLiteral("Link %1 \"q\" \u65e5\u672c \U0001F600").arg(i);
        l.url = QStringLiteral("https://example%1.com/a\\b?q=%2").arg(i % 997).arg(i);
        if (i % 3 == 0)
            l.description = QStringLiteral("line one\nline two\t%1").arg(i);
        if (i % 5 != 0)
            l.category_id = s.categories()[std::size_t(i % 200)].id;
        l.order = i % 2 ? i : -i;
        if (i % 7 == 0)
            l.color = QStringLiteral("#7c9bff");
        if (i % 4 != 0) {
            // Odd i get half-step x values, so i = 3 gives x 3.5 and y 0, which tests fractional
            // coordinates.
            l.x = GridCoord{double(i % 8) + (i % 2 ? 0.5 : 0.0), false};
            l.y = GridCoord{double(i / 8), false};
        }
        s.change([&](LibraryRecords r) { r.links.push_back(std::move(l)); });
    }
    QVERIFY2(s.save_links(), qPrintable(s.last_error()));

    const Storage again(tmp.path());
    QVERIFY(again.unreadable_backup_path().isEmpty());
    QVERIFY(again.links() == s.links());
    QVERIFY(again.categories() == s.categories());
    // Parsing the whole file at once and passing it to accept_library must give the same records
    // the store read.
    const auto tree = accept_library(*parse_json(read_bytes(s.links_path())));
    QVERIFY(tree && tree->links == again.links() && tree->categories == again.categories());

    // As the program starts: the outline read on a thread while the window
    // is built, that thread handing the file's second half to another.
    Storage later(tmp.path(), Storage::LinksLoad::Later);
    // The outline gives the folders, and the tally is compared with counts made from the full link
    // list.
    later.await_outline();
    QVERIFY(later.categories() == s.categories());
    std::map<CategoryId, int> counts;
    for (const Link &l : s.links())
        ++counts[l.category_id];
    QVERIFY(later.pending_tally() && later.pending_tally()->counts() == counts);
    // Loading the pending half must give links equal to the saved ones, in the same order.
    later.load_pending_links();
    QVERIFY(later.links() == s.links());
}

namespace {

// The sync hook receives only a descriptor, so each synced folder's path is collected here at file
// scope.
QStringList synced_folders;

// Resolves the descriptor through /proc/self/fd to the folder's path. readlink adds no terminator,
// so the returned length n is used, and a failed lookup records an empty string. Returning 0
// reports success, so the caller goes on.
int record_synced_folder(int fd)
{
    char target[4096];
    const QByteArray link = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), target, sizeof target);
    synced_folders << (n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString());
    return 0;
}

} // namespace

// Each folder made (the data folder on the first start, any missing parent,
// the snapshots folder) is synced in its parent, or a power loss could take
// it with every file saved in it.
void TestStorage::new_folders_made_durable()
{
    QTemporaryDir tmp;
    // The canonical path is used because /proc gives resolved paths, and a temporary root reached
    // through a link would not match otherwise.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    const QString data = root + QStringLiteral("/share/Orvane");
    synced_folders.clear();
    const auto saved_sync = Storage::_sync_folder;
    Storage::_sync_folder = record_synced_folder;
    // The first call creates share and then the app folder. It syncs root, which now holds share,
    // then share, which now holds the app folder, in that order.
    const bool made = make_private_dir(data);
    const QStringList when_made = synced_folders;
    synced_folders.clear();
    // The folder already exists, so this call makes nothing and must sync nothing.
    const bool again = make_private_dir(data);
    Storage::_sync_folder = saved_sync;

    QVERIFY(made && again);
    QCOMPARE(when_made, (QStringList{root, root + QStringLiteral("/share")}));
    QVERIFY(synced_folders.isEmpty()); // nothing made, nothing to sync
    // The new folder denies reading to group and others.
    QCOMPARE(QFileInfo(data).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

// An export replaces an older one whole or not at all.
void TestStorage::export_written_whole()
{
    // An older export stands at the path. It must survive a failed write and be replaced whole by
    // a successful one.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("export.json"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older good export");
    old.close();

    // The temporary file's name is taken by a folder: the write fails
    // before anything reaches the export.
    QVERIFY(QDir().mkdir(path + QStringLiteral(".tmp")));
    QString error;
    // An empty library is enough, because the test is about how the file is replaced, not its
    // content.
    const JsonObject library = library_to_json({}, {});
    QVERIFY(!write_json_file(path, library, &error));
    // The error names the temporary file, showing the write failed before reaching the export.
    QVERIFY2(error.contains(QStringLiteral("export.json.tmp")), qPrintable(error));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("older good export"));
    old.close();

    QVERIFY(QDir().rmdir(path + QStringLiteral(".tmp")));
    // With the folder gone the write succeeds. The file equals write_json of the library, and no
    // temporary file is left.
    QVERIFY2(write_json_file(path, library, &error), qPrintable(error));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), write_json(library));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".tmp")));
}

// Runs every private slot in declaration order without a GUI application.
QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
