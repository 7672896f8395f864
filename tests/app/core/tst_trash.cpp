// The trash file, its 30-day rule, an unreadable file kept aside, and
// putting items back into the library.
#include "core/storage.h"
#include "core/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace orvane;

namespace {

// A fixed clock passed to `take_*` and `load`, so the 30-day cutoff does not depend on when the
// test runs.
const QDateTime NOW = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);

// An open failure yields a marker rather than empty bytes, so a missing file never compares equal
// to an empty one.
QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Aborts on a failed open or a short write, because a fixture that was not written would make
// later checks meaningless.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Order 7 and the colour are distinctive so that `restore` can check they survive. A cell is set
// only when x or y is given, and it is stored as not whole.
Link make_link(const QString &id, const CategoryId &folder, std::optional<int> x = std::nullopt,
               std::optional<int> y = std::nullopt)
{
    Link l;
    l.id = id;
    l.title = id.toUpper();
    l.url = QStringLiteral("https://%1.test/").arg(id);
    l.category_id = folder;
    l.order = 7;
    l.color = QStringLiteral("#ff8800");
    if (x)
        l.x = GridCoord{double(*x), false};
    if (y)
        l.y = GridCoord{double(*y), false};
    return l;
}

Category make_folder(const QString &id, const QString &name, qint64 order = 0)
{
    Category c;
    c.id = id;
    c.name = name;
    c.order = order;
    return c;
}

// Renders each record as id@folder, with "base" for a link that has no folder.
QStringList ids(const std::vector<Link> &links)
{
    QStringList out;
    for (const Link &l : links)
        out << l.id + QLatin1Char('@') + l.category_id.value_or(QStringLiteral("base"));
    return out;
}

} // namespace

class TestTrash : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void round_trip();
    void keeps_thirty_days_data();
    void keeps_thirty_days();
    void unreadable_file_kept_aside_data();
    void unreadable_file_kept_aside();
    void special_file_kept_aside_data();
    void special_file_kept_aside();
    void save_never_writes_through_a_link();
    void take_records();
    void restore_data();
    void restore();
    void stale_temporary_file_removed();
    void unsynced_folder_told();

private:
    // Recreated in `init` and dropped in `cleanup`, so each test function and each data row starts
    // with an empty directory.
    std::unique_ptr<QTemporaryDir> tmp_;
    QString dir() const { return tmp_->path(); }
};

void TestTrash::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
}

void TestTrash::cleanup()
{
    tmp_.reset();
}

void TestTrash::round_trip()
{
    std::vector<Category> cats{make_folder("f", "Work", 3)};
    std::vector<Link> links{make_link("a", QStringLiteral("f"), 2, 5),
                            make_link("b", std::nullopt)};
    links[0].x = GridCoord::from_int(2); // a drop's whole number stays whole
    Trash trash(dir());
    // `take_link` removes the records from the vectors and returns an optional item; the
    // dereference relies on the id being present.
    trash.items.push_back(*take_link(cats, links, QStringLiteral("a"), NOW));
    trash.items.push_back(*take_folder(cats, links, QStringLiteral("f"), NOW.addSecs(60)));
    QVERIFY(trash.save());
    QVERIFY(!trash.dirty);

    const QByteArray bytes = read_bytes(trash.path());
    QCOMPARE(write_json(*parse_json(bytes)), bytes); // the program's one JSON style
    // The deletion time is written as UTC with a Z suffix.
    QVERIFY(bytes.contains("\"deleted_at\": \"2026-12-15T09:00:00Z\""));

    Trash again(dir());
    again.load(NOW);
    QCOMPARE(again.items.size(), size_t(2));
    QVERIFY(again.items[0].links[0].x->whole == false); // read back as a float, like the library
    // Restored to the whole form so the rest of the item can be compared with the saved one as a
    // whole.
    again.items[0].links[0].x = GridCoord::from_int(2);
    QVERIFY(again.items == trash.items);
    QCOMPARE(again.items[1].kind, TrashItem::Kind::Folder);
    QCOMPARE(again.items[1].name(), QStringLiteral("Work"));
    QCOMPARE(read_bytes(trash.path()), bytes); // loading writes nothing
}

void TestTrash::keeps_thirty_days_data()
{
    QTest::addColumn<qint64>("age_seconds");
    QTest::addColumn<bool>("kept");

    const qint64 day = 24 * 3600;
    QTest::newRow("deleted today") << qint64(0) << true;
    // The limit is inclusive: exactly 30 days old is kept, and one second more is dropped.
    QTest::newRow("exactly 30 days") << 30 * day << true;
    QTest::newRow("30 days and a second") << 30 * day + 1 << false;
    QTest::newRow("a year") << 365 * day << false;
    // A deletion time in the future is kept rather than treated as expired.
    QTest::newRow("clock set back: deleted later than now") << -day << true;
}

void TestTrash::keeps_thirty_days()
{
    QFETCH(qint64, age_seconds);
    QFETCH(bool, kept);

    std::vector<Category> cats;
    std::vector<Link> links{make_link("old", std::nullopt), make_link("new", std::nullopt)};
    Trash trash(dir());
    trash.items.push_back(
        *take_link(cats, links, QStringLiteral("old"), NOW.addSecs(-age_seconds)));
    trash.items.push_back(*take_link(cats, links, QStringLiteral("new"), NOW));
    QVERIFY(trash.save());
    const QByteArray before = read_bytes(trash.path());

    Trash loaded(dir());
    loaded.load(NOW);
    QCOMPARE(loaded.items.size(), kept ? size_t(2) : size_t(1));
    // `expired()` reports how many items the load dropped.
    QCOMPARE(loaded.expired(), kept ? 0 : 1);
    QCOMPARE(loaded.items.back().links[0].id, QStringLiteral("new"));
    // Written back only when something went.
    QCOMPARE(read_bytes(trash.path()) == before, kept);
    // A fresh load confirms that the rewritten file holds the pruned list.
    Trash reread(dir());
    reread.load(NOW);
    QCOMPARE(reread.items.size(), loaded.items.size());
}

void TestTrash::unreadable_file_kept_aside_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("{\"items\": [");
    QTest::newRow("array at the top") << QByteArray("[]");
    QTest::newRow("items not a list") << QByteArray("{\"items\": \"x\"}");
    // A leading byte-order mark makes the file unreadable even though the JSON after it is valid.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"items\": []}");
}

void TestTrash::unreadable_file_kept_aside()
{
    QFETCH(QByteArray, bytes);
    Trash trash(dir());
    write_bytes(trash.path(), bytes);

    trash.load(NOW);
    QVERIFY(trash.items.empty());
    const QString kept = trash.unreadable_backup_path();
    // The moved-aside copy is named after the trash path plus ".unreadable-" and a suffix.
    QVERIFY(kept.startsWith(trash.path() + QStringLiteral(".unreadable-")));
    QCOMPARE(read_bytes(kept), bytes);

    // The next save writes a fresh file and leaves the kept one alone.
    std::vector<Category> cats;
    std::vector<Link> links{make_link("a", std::nullopt)};
    trash.items.push_back(*take_link(cats, links, QStringLiteral("a"), NOW));
    QVERIFY(trash.save());
    QCOMPARE(read_bytes(kept), bytes);
    Trash reread(dir());
    reread.load(NOW);
    QCOMPARE(reread.items.size(), size_t(1));
    // After a good load there is no backup path.
    QVERIFY(reread.unreadable_backup_path().isEmpty());
}

void TestTrash::special_file_kept_aside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
    QTest::newRow("link to a trash file elsewhere") << "elsewhere";
}

// Never waited on, never read without end, never read through a link.
void TestTrash::special_file_kept_aside()
{
    QFETCH(QString, kind);
    Trash trash(dir());
    const QString outside = tmp_->filePath(QStringLiteral("elsewhere.json"));
    const QByteArray elsewhere = R"({"items": []})";
    if (kind == QLatin1String("fifo")) {
        // A FIFO at the trash path: the load must not block waiting for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(trash.path()).constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        // A link to an endless device, which must not be read.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), trash.path()));
    } else {
        write_bytes(outside, elsewhere);
        // Even a link to a valid trash file is refused and set aside.
        QVERIFY(QFile::link(outside, trash.path()));
    }

    trash.load(NOW);
    QVERIFY(trash.items.empty());
    QVERIFY(
        trash.unreadable_backup_path().startsWith(trash.path() + QStringLiteral(".unreadable-")));
    std::vector<Category> cats;
    std::vector<Link> links{make_link("a", std::nullopt)};
    trash.items.push_back(*take_link(cats, links, QStringLiteral("a"), NOW));
    QVERIFY(trash.save());
    // The save leaves a regular file at the path in place of whatever was there.
    QVERIFY(QFileInfo(trash.path()).isFile() && !QFileInfo(trash.path()).isSymLink());
    if (kind == QLatin1String("elsewhere"))
        QCOMPARE(read_bytes(outside), elsewhere);
}

void TestTrash::save_never_writes_through_a_link()
{
    Trash trash(dir());
    const QString outside = tmp_->filePath(QStringLiteral("victim"));
    write_bytes(outside, "victim");
    QVERIFY(QFile::link(outside, trash.path()));
    std::vector<Category> cats;
    std::vector<Link> links{make_link("a", std::nullopt)};
    trash.items.push_back(*take_link(cats, links, QStringLiteral("a"), NOW));
    QVERIFY(trash.save());
    // The link's target keeps its bytes, so the save replaced the link instead of writing through
    // it.
    QCOMPARE(read_bytes(outside), QByteArray("victim"));
    QVERIFY(!QFileInfo(trash.path()).isSymLink());
    Trash reread(dir());
    reread.load(NOW);
    QCOMPARE(reread.items.size(), size_t(1));
}

void TestTrash::take_records()
{
    std::vector<Category> cats{make_folder("f", "Work"), make_folder("g", "Home")};
    std::vector<Link> links{make_link("a", QStringLiteral("f")),
                            make_link("b", QStringLiteral("g")),
                            make_link("c", QStringLiteral("f")), make_link("b", std::nullopt)};

    const auto link = take_link(cats, links, QStringLiteral("b"), NOW);
    QVERIFY(link);
    // The item's folder is that of the first matching record, folder g "Home".
    QCOMPARE(ids(link->links), (QStringList{"b@g", "b@base"})); // every record with that id
    QCOMPARE(link->folder->name, QStringLiteral("Home"));
    // An unknown id gives an empty result.
    QVERIFY(!take_link(cats, links, QStringLiteral("zz"), NOW));

    const auto folder = take_folder(cats, links, QStringLiteral("f"), NOW);
    QVERIFY(folder);
    QCOMPARE(ids(folder->links), (QStringList{"a@f", "c@f"}));
    // Taking folder f also takes its links a and c; b was already gone, so nothing is left.
    QVERIFY(links.empty());
    QCOMPARE(cats.size(), size_t(1));
    // A folder that was already taken cannot be taken again.
    QVERIFY(!take_folder(cats, links, QStringLiteral("f"), NOW));
}

void TestTrash::restore_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("folders_after");
    QTest::addColumn<QStringList>("links_after");
    QTest::addColumn<bool>("cell_kept");

    // The library: folder f "Work" holding link "w" on cell (2, 3); link "z"
    // in the Base Folder. The trash item's link "a" stood on cell (2, 3).
    QTest::newRow("link, its folder still there, cell taken")
        << "link from f" << QStringList{"f:Work"} << QStringList{"w@f", "z@base", "a@f"} << false;
    // The folder is recreated with its id, name and order, and the cell is free in it.
    QTest::newRow("link, its folder deleted meanwhile: recreated")
        << "link from gone" << QStringList{"f:Work", "gone:Gone"}
        << QStringList{"w@f", "z@base", "a@gone"} << true;
    // " work " matches the existing "Work", so the name test ignores case and surrounding blanks,
    // and the link joins f, where its cell is taken.
    QTest::newRow("link, folder gone but its name is used by another")
        << "link from old work" << QStringList{"f:Work"} << QStringList{"w@f", "z@base", "a@f"}
        << false;
    // Cells are taken per folder: (2, 3) is used only in f, so the link keeps it in the Base
    // Folder.
    QTest::newRow("link from the Base Folder, cell free there")
        << "link from base" << QStringList{"f:Work"} << QStringList{"w@f", "z@base", "a@base"}
        << true;
    QTest::newRow("folder with its links")
        << "folder gone" << QStringList{"f:Work", "gone:Gone"}
        << QStringList{"w@f", "z@base", "a@gone", "b@gone"} << true;
    // z is already in the library, so restoring does not add a second record.
    QTest::newRow("a link already back is not doubled")
        << "link z" << QStringList{"f:Work"} << QStringList{"w@f", "z@base"} << true;
}

void TestTrash::restore()
{
    QFETCH(QString, what);
    QFETCH(QStringList, folders_after);
    QFETCH(QStringList, links_after);
    QFETCH(bool, cell_kept);

    std::vector<Category> cats{make_folder("f", "Work")};
    std::vector<Link> links{make_link("w", QStringLiteral("f"), 2, 3),
                            make_link("z", std::nullopt)};

    TrashItem item;
    item.deleted_at = NOW;
    Link a = make_link("a", std::nullopt, 2, 3);
    if (what == QLatin1String("link from f")) {
        item.folder = make_folder("f", "Work");
    } else if (what == QLatin1String("link from gone")) {
        item.folder = make_folder("gone", "Gone", 5);
    } else if (what == QLatin1String("link from old work")) {
        item.folder = make_folder("old", " work ");
    } else if (what == QLatin1String("folder gone")) {
        item.kind = TrashItem::Kind::Folder;
        item.folder = make_folder("gone", "Gone", 5);
        item.links.push_back(make_link("b", QStringLiteral("gone")));
    } else if (what == QLatin1String("link z")) {
        a = make_link("z", std::nullopt);
    }
    // The link's folder is made to agree with the item's folder, or left empty when there is none.
    a.category_id = item.folder ? CategoryId(item.folder->id) : std::nullopt;
    // Inserted first, so the checks below find the link in front of any folder links.
    item.links.insert(item.links.begin(), a);

    restore_item(cats, links, item);

    QStringList folders;
    for (const Category &c : cats)
        folders << c.id + QLatin1Char(':') + c.name;
    QCOMPARE(folders, folders_after);
    if (cats.size() == 2)
        QCOMPARE(cats[1].order, 5); // recreated as it was
    QCOMPARE(ids(links), links_after);
    // In every row with three or more links the restored link sits third; only the "link z" row
    // has two, where it is the existing z second.
    const Link &back = links[2 < links.size() ? 2 : 1];
    QCOMPARE(back.color, std::optional<QString>(QStringLiteral("#ff8800")));
    QCOMPARE(back.order, 7);
    // Only a had a cell to keep or lose; z never had one.
    if (back.id == QLatin1String("a")) {
        QCOMPARE(back.x.has_value(), cell_kept);
        QCOMPARE(back.y.has_value(), cell_kept);
    }
}

// A save cut short leaves trash.json.tmp; the next start clears it, and
// never through a link planted in its place.
void TestTrash::stale_temporary_file_removed()
{
    const QString tmp_file = QDir(dir()).filePath(QStringLiteral("trash.json.tmp"));
    write_bytes(tmp_file, "{\"items\": [");
    Trash trash(dir());
    trash.load(NOW);
    // Loading deletes a leftover temporary file.
    QVERIFY(!QFileInfo::exists(tmp_file));

    const QString target = QDir(dir()).filePath(QStringLiteral("elsewhere"));
    write_bytes(target, "kept");
    // This time the temporary path is a link; the second load must remove the link without
    // touching its target.
    QVERIFY(QFile::link(target, tmp_file));
    trash.load(NOW);
    QVERIFY(!QFileInfo(tmp_file).isSymLink());
    QCOMPARE(read_bytes(target), QByteArray("kept"));
}

// A trash saved but not confirmed on disk says so, as the library does.
void TestTrash::unsynced_folder_told()
{
    Trash trash(dir());
    TrashItem item;
    item.deleted_at = NOW;
    item.links.push_back(make_link("a", std::nullopt));
    trash.items.push_back(item);
    // The folder sync is a replaceable hook; it is swapped here to fail with EIO.
    const auto saved_sync = Storage::_sync_folder;
    Storage::_sync_folder = [](int) {
        errno = EIO;
        return -1;
    };
    const bool saved = trash.save();
    // Restored before any check, because a failing `QVERIFY` returns at once and would leave the
    // failing hook for later tests.
    Storage::_sync_folder = saved_sync;
    // The save still succeeds, but its warning carries the system's text for the error.
    QVERIFY(saved);
    QVERIFY2(trash.last_warning().contains(qt_error_string(EIO)), qPrintable(trash.last_warning()));
    // The next save, with the real sync, clears the warning.
    QVERIFY(trash.save());
    QVERIFY(trash.last_warning().isEmpty());
}

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
