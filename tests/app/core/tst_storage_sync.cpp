// Two stores on one real folder stand for two machines sharing it through a
// sync tool: each saves over the other's file without losing its changes.
#include "core/storage.h"
#include "core/text_limit.h"
#include "support/fixtures.h"
#include "support/records.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <sys/stat.h>

using namespace orvane;

using Change = std::function<void(Storage &)>;
// Registering the std::function type lets QTest data rows carry each machine's edit as a value in
// a column.
Q_DECLARE_METATYPE(Change)

namespace {

// When the file cannot be opened, this returns the marker text instead of an empty array, so a
// failed read never compares equal to an empty file.
QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The file is truncated before writing. A failed open or a short write stops the whole run, so no
// later check runs against a half-written fixture.
void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Reads the file, parses it as JSON, and accepts it as a library. If either step fails, the run
// stops, so callers always get a Library.
Library library_in(const QString &path)
{
    const auto top = parse_json(read_bytes(path));
    const auto lib = top ? accept_library(*top) : std::nullopt;
    if (!lib)
        qFatal("not a library: %s", qPrintable(path));
    return *lib;
}

// A missing coordinate prints as "-", so a summary tells an unplaced link from one at a real cell.
QString coord(const std::optional<GridCoord> &c)
{
    return c ? QString::number(c->value) : QStringLiteral("-");
}

// What a user would see, independent of ids and of the list order.
QStringList summary(const std::vector<Category> &categories, const std::vector<Link> &links,
                    const JsonObject &extra = {})
{
    // Folder ids are mapped to names first, so each link line can name its folder instead of an
    // id. The final sort makes two summaries equal whatever order the lists were in. For example,
    // START's X gives "X u in F #0 at 1,1".
    QStringList out;
    std::map<QString, QString> names;
    for (const Category &c : categories) {
        names[c.id] = c.name;
        out << QStringLiteral("folder %1").arg(c.name);
    }
    for (const Link &l : links) {
        // A link without a category shows as "Base". One whose category id matches no folder shows
        // as "?", so a dangling folder reference shows up in the comparison.
        const QString folder = l.category_id ? names.count(*l.category_id) ? names[*l.category_id]
                                                                           : QStringLiteral("?")
                                             : QStringLiteral("Base");
        QString line =
            QStringLiteral("%1 %2 in %3 #%4 at %5,%6")
                .arg(l.title, l.url, folder, QString::number(l.order), coord(l.x), coord(l.y));
        // Unknown per-link keys are appended as key=JSON text, so a key that is dropped or altered
        // changes the line.
        for (const auto &[key, value] : l.extra)
            line += QStringLiteral(" %1=%2").arg(key, QString::fromUtf8(write_json(value)));
        out << line;
    }
    for (const auto &[key, value] : extra)
        out << QStringLiteral("top %1=%2").arg(key, QString::fromUtf8(write_json(value)));
    out.sort();
    return out;
}

QStringList summary(const Storage &s)
{
    return summary(s.categories(), s.links(), s.library_extra());
}

QStringList summary(const Library &l)
{
    return summary(l.categories, l.links, l.extra);
}

// A link to edit in place: these stores have no observers, and each edit
// is saved before the next change.
Link *by_title(Storage &s, const QString &title)
{
    // The lambda returns the address of the first record with that title, and change hands that
    // pointer back. Callers then edit through it directly and save at once.
    Link *found = s.change([&title](LibraryRecords r) -> Link * {
        for (Link &l : r.links)
            if (l.title == title)
                return &l;
        return nullptr;
    });
    if (!found)
        qFatal("no link %s", qPrintable(title));
    return found;
}

// The id is left at the Link default, and the url is the fixed "u" that every expected summary
// line shows.
Link new_link(const QString &title, CategoryId folder = std::nullopt)
{
    Link l;
    l.title = title;
    l.url = QStringLiteral("u");
    l.category_id = std::move(folder);
    return l;
}

// Stops the run with the store's own error text, so a failed save shows its reason instead of a
// later mismatch.
void save(Storage &s)
{
    if (!s.save_links())
        qFatal("save failed: %s", qPrintable(s.last_error()));
}

// A new folder and a link in it, saved at once.
Change folder_with_link(const QString &name, const QString &title)
{
    // The folder and its link go in through two separate changes, with the link pointing at the
    // new folder's id, and one save follows.
    return [=](Storage &s) {
        Category c;
        c.name = name;
        s.change([&](LibraryRecords r) { r.categories.push_back(c); });
        s.change([&](LibraryRecords r) { r.links.push_back(new_link(title, c.id)); });
        save(s);
    };
}

// The shared starting file has folder F holding X, placed at 1,1, and Y with no folder and no
// cell.
const QByteArray START = jq(R"({'categories': [{'id': 'f', 'name': 'F', 'order': 0}],
  'links': [{'id': 'x', 'title': 'X', 'url': 'u', 'category_id': 'f', 'order': 0, 'x': 1, 'y': 1},
            {'id': 'y', 'title': 'Y', 'url': 'u', 'category_id': null, 'order': 0}]})");

} // namespace

// QtTest runs these slots in declaration order, and each _data slot fills the rows for the test of
// the same name.
class TestStorageSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void two_machines_data();
    void two_machines();
    void settings_merged_by_key();
    void same_bytes_rewritten_is_no_change();
    void unreadable_file_never_overwritten();
    void conflict_copies_merged_and_kept();
    void conflict_copies_only_files_of_the_folder_data();
    void conflict_copies_only_files_of_the_folder();
    void long_texts_from_elsewhere_cut();
    void random_edits_on_two_machines_data();
    void random_edits_on_two_machines();
};

// Each row gives a starting file, A's change, B's change, the summary both the file and B must end
// with, and the titles B reports as conflicts.
void TestStorageSync::two_machines_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<Change>("on_a");
    QTest::addColumn<Change>("on_b");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("conflicts"); // as B, the second to save, sees them

    // Additions on both sides are unioned, so all four links survive.
    QTest::newRow("each adds a link")
        << START << Change([](Storage &s) { Q_UNUSED(store_add_link(s, new_link("A"))); })
        << Change([](Storage &s) { Q_UNUSED(store_add_link(s, new_link("B"))); })
        << QStringList{"A u in Base #0 at -,-", "B u in Base #0 at -,-", "X u in F #0 at 1,1",
                       "Y u in Base #0 at -,-", "folder F"}
        << QStringList();
    // B never touched Y, so A's deletion holds, while B's url edit to X still reaches the file.
    QTest::newRow("deleted there, edited elsewhere here") << START << Change([](Storage &s) {
        Q_UNUSED(store_remove_link(s, "y"));
    }) << Change([](Storage &s) {
        by_title(s, "X")->url = "v";
        save(s);
    }) << QStringList{"X v in F #0 at 1,1", "folder F"} << QStringList();
    // B changed the Y that A deleted, so the change beats the deletion and Y2 stays.
    QTest::newRow("deleted there, changed here: kept")
        << START << Change([](Storage &s) { Q_UNUSED(store_remove_link(s, "y")); })
        << Change([](Storage &s) {
               by_title(s, "Y")->title = "Y2";
               save(s);
           })
        << QStringList{"X u in F #0 at 1,1", "Y2 u in Base #0 at -,-", "folder F"} << QStringList();
    // The merge works field by field: the title comes from A, while the cell and order come from
    // B, with no conflict.
    QTest::newRow("different fields of one link") << START << Change([](Storage &s) {
        by_title(s, "X")->title = "X2";
        save(s);
    }) << Change([](Storage &s) {
        Link *x = by_title(s, "X");
        x->x = GridCoord::from_int(4);
        x->y = GridCoord::from_int(2);
        x->order = 3;
        save(s);
    }) << QStringList{"X2 u in F #3 at 4,2", "Y u in Base #0 at -,-", "folder F"}
                                                  << QStringList();
    // Both changed the title. B, saving second, keeps its own value and reports it as a conflict.
    QTest::newRow("one field both ways: this machine's kept") << START << Change([](Storage &s) {
        by_title(s, "X")->title = "From A";
        save(s);
    }) << Change([](Storage &s) {
        by_title(s, "X")->title = "From B";
        save(s);
    }) << QStringList{"From B u in F #0 at 1,1", "Y u in Base #0 at -,-", "folder F"}
                                                              << QStringList{"From B"};
    // "Work" and "WORK " end up as one folder, named "Work", and both links land in it.
    QTest::newRow("a folder of one name made on both")
        << START << folder_with_link("Work", "A") << folder_with_link("WORK ", "B")
        << QStringList{"A u in Work #0 at -,-",
                       "B u in Work #0 at -,-",
                       "X u in F #0 at 1,1",
                       "Y u in Base #0 at -,-",
                       "folder F",
                       "folder Work"}
        << QStringList();
    // A's deletion of F wins. B's new link, and X that was in F, both fall back to Base.
    QTest::newRow("folder deleted there, link added to it here")
        << START << Change([](Storage &s) { Q_UNUSED(store_remove_folder(s, "f")); })
        << Change(
               [](Storage &s) { Q_UNUSED(store_add_link(s, new_link("B", QStringLiteral("f")))); })
        << QStringList{"B u in Base #0 at -,-", "X u in Base #0 at 1,1", "Y u in Base #0 at -,-"}
        << QStringList();
    // Of repeated "links" members the last counts, for the base too: a link
    // only the first one held, written back by hand, is new, not deleted.
    QTest::newRow("repeated member, the first one's link written back")
        << jq(R"({'links': [{'id': 'x', 'title': 'X', 'url': 'u'}],
                  'links': [{'id': 'y', 'title': 'Y', 'url': 'u'}]})")
        << Change([](Storage &s) {
               // A writes the file by hand instead of saving, joining both links under a single
               // "links" member.
               write_bytes(s.links_path(), jq(R"({'links': [{'id': 'x', 'title': 'X', 'url': 'u'},
                                                        {'id': 'y', 'title': 'Y', 'url': 'u'}]})"));
           })
        << Change([](Storage &s) {
               by_title(s, "Y")->title = "Y2";
               save(s);
           })
        << QStringList{"X u in Base #0 at -,-", "Y2 u in Base #0 at -,-"} << QStringList();
    // The unknown link key "tags" and the top-level "v" survive both saves. The expected text
    // follows write_json's indented output.
    QTest::newRow("unknown keys carried through")
        << jq(R"({'links': [{'id': 'x', 'title': 'X', 'url': 'u', 'tags': ['t']}], 'v': 2})")
        << Change([](Storage &s) {
               by_title(s, "X")->url = "v";
               save(s);
           })
        << Change([](Storage &s) { Q_UNUSED(store_add_link(s, new_link("B"))); })
        << QStringList{"B u in Base #0 at -,-", "X v in Base #0 at -,- tags=[\n  \"t\"\n]",
                       "top v=2"}
        << QStringList();
}

// Both stores open before either change, so B saves over A's file from a stale view, which is the
// case being tested.
void TestStorageSync::two_machines()
{
    QFETCH(QByteArray, start);
    QFETCH(Change, on_a);
    QFETCH(Change, on_b);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, conflicts);

    QTemporaryDir dir;
    write_bytes(dir.filePath("links.json"), start);
    Storage a(dir.path());
    Storage b(dir.path());
    on_a(a);
    on_b(b); // saves over A's file without having seen it
    const QString path = b.links_path();
    QCOMPARE(summary(library_in(path)), expected);
    QCOMPARE(summary(b), expected);
    QCOMPARE(b.take_conflicts(), conflicts);

    // A sees B's file between saves; nothing is written back.
    const QByteArray file = read_bytes(path);
    // A's view now differs from the file, so the first merge reports Merged. Its result already
    // matches the file, so nothing is written and the next merge finds no change.
    QCOMPARE(a.merge_links_from_disk(), DiskChange::Merged);
    QCOMPARE(summary(a), expected);
    QCOMPARE(read_bytes(path), file);
    QCOMPARE(a.merge_links_from_disk(), DiskChange::None);
}

// Settings merge key by key: each machine's own keys survive. For "mine", set on both, B's value
// from the later save is the one stored.
void TestStorageSync::settings_merged_by_key()
{
    QTemporaryDir dir;
    Storage a(dir.path());
    Storage b(dir.path());
    a.settings.insert(QStringLiteral("theme"), QStringLiteral("light"));
    a.settings.insert(QStringLiteral("mine"), 1);
    QVERIFY(a.save_settings());
    b.settings.insert(QStringLiteral("browser"), QStringLiteral("/usr/bin/b"));
    b.settings.insert(QStringLiteral("mine"), 2);
    QVERIFY(b.save_settings());

    Storage fresh(dir.path());
    QCOMPARE(fresh.settings.value(u"theme").as_string(), QStringLiteral("light"));
    QCOMPARE(fresh.settings.value(u"browser").as_string(), QStringLiteral("/usr/bin/b"));
    QCOMPARE(fresh.settings.value(u"mine"), JsonValue(2)); // this machine won

    // A then catches up by merging and must hold exactly what a fresh reader sees.
    QCOMPARE(a.merge_settings_from_disk(), DiskChange::Merged);
    QCOMPARE(write_json(a.settings), write_json(fresh.settings));
}

// Removing and renaming gives a new file with the same bytes. A merge must report None and emit no
// changed_outside, so identical contents count as no change.
void TestStorageSync::same_bytes_rewritten_is_no_change()
{
    QTemporaryDir dir;
    write_bytes(dir.filePath("links.json"), START);
    Storage a(dir.path());
    // A sync tool writes the very same bytes anew: a new file, nothing changed.
    const QString path = a.links_path();
    write_bytes(path + ".new", read_bytes(path));
    QVERIFY(QFile::remove(path) && QFile::rename(path + ".new", path));
    QSignalSpy changed(&a, &Storage::changed_outside);
    QCOMPARE(a.merge_links_from_disk(), DiskChange::None);
    QCOMPARE(changed.count(), 0);
}

// A file cut in half must be reported, and must never be replaced or have side files made beside
// it.
void TestStorageSync::unreadable_file_never_overwritten()
{
    QTemporaryDir dir;
    write_bytes(dir.filePath("links.json"), START);
    Storage a(dir.path());
    const QString path = a.links_path();
    const QByteArray half = START.left(START.size() / 2); // a sync tool mid-write
    write_bytes(path, half);

    // The partial file cannot be parsed, so the merge reports Unreadable and A keeps its own
    // records.
    QCOMPARE(a.merge_links_from_disk(), DiskChange::Unreadable);
    by_title(a, "X")->title = "Mine";
    // Saving is refused while the file is unreadable, and the error text says the file was not
    // overwritten.
    QVERIFY(!a.save_links());
    QVERIFY(a.last_error().contains("not overwritten"));
    QCOMPARE(read_bytes(path), half);
    // The listing shows only links.json, so the refused save left no temporary or backup file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"links.json"});

    // Readable again, with a change of its own: both survive the next save.
    write_bytes(path, QByteArray(START).replace("'Y'", "'Y2'").replace("\"Y\"", "\"Y2\""));
    // Once the file is readable, the save merges: A's "Mine" title and the file's "Y2" are both
    // kept.
    save(a);
    QCOMPARE(summary(library_in(path)),
             (QStringList{"Mine u in F #0 at 1,1", "Y2 u in Base #0 at -,-", "folder F"}));
}

void TestStorageSync::conflict_copies_merged_and_kept()
{
    QTemporaryDir dir;
    write_bytes(dir.filePath("links.json"), START);
    const QString syncthing = "links.sync-conflict-20240101-101010-ABCDEFG.json";
    const QString dropbox = "links (Ann's conflicted copy 2024-01-01).json";
    // One copy renames X and adds Z but lacks the folder and Y. The other copy is broken JSON.
    write_bytes(dir.filePath(syncthing),
                jq(R"({'links': [{'id': 'x', 'title': 'Other X', 'url': 'u', 'category_id': 'f',
                      'x': 1, 'y': 1}, {'id': 'z', 'title': 'Z', 'url': 'u'}]})"));
    write_bytes(dir.filePath(dropbox), "{");
    // These names are not conflict copies of links.json: a temporary file, a kept unreadable file,
    // the settings file, an already merged copy, and a copy of another file. None of them may be
    // listed.
    for (const char *other : {"links.json.tmp", "links.json.unreadable-1", "settings.json",
                              "links.sync-conflict-1.json.merged", "other (conflicted copy).json"})
        write_bytes(dir.filePath(other), "{}");

    Storage a(dir.path());
    // Only the two copy names are listed, and the expected order puts the parenthesised name
    // first.
    QCOMPARE(a.conflict_copies(), (QStringList{dropbox, syncthing}));
    // The broken copy is refused and stays listed.
    QVERIFY(!a.merge_conflict_copy(dropbox));
    QVERIFY(a.merge_conflict_copy(syncthing));

    // Nothing lost: the folder and Y stay although the copy lacks them; X
    // differs and keeps this machine's title.
    QCOMPARE(summary(library_in(a.links_path())),
             (QStringList{"X u in F #0 at 1,1", "Y u in Base #0 at -,-", "Z u in Base #0 at -,-",
                          "folder F"}));
    // X's title differs between the copy and this machine, so X is reported once as a conflict.
    QCOMPARE(a.take_conflicts(), QStringList{"X"});
    QCOMPARE(a.conflict_copies(), QStringList{dropbox});
    // A merged copy is renamed with ".merged", which is why it drops out of the list while its
    // contents stay on disk.
    QVERIFY(QFile::exists(dir.filePath(syncthing + ".merged")));
}

void TestStorageSync::conflict_copies_only_files_of_the_folder_data()
{
    // Each row makes the conflict-copy name refer to something other than a plain file in the data
    // folder.
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a library elsewhere") << "link";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device") << "device";
    QTest::newRow("a path, not a name") << "path";
}

// A copy that is a link could reach any file of the user's (a key store
// that happens to read as a library), and merging it would spread it to
// every machine; a FIFO would hang the start.
void TestStorageSync::conflict_copies_only_files_of_the_folder()
{
    // The data folder sits one level down, so secrets.json lies just outside it, where "../" or a
    // link can reach it.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString data = dir.filePath("Orvane");
    QVERIFY(QDir().mkpath(data));
    write_bytes(data + "/links.json", START);
    const QString outside = dir.filePath("secrets.json");
    const QByteArray secrets = jq(R"({'links': [{'id': 's', 'title': 'token', 'url': 'u'}]})");
    write_bytes(outside, secrets);
    QString name = "links.sync-conflict-20240101-101010-ABCDEFG.json";
    const QString copy = data + '/' + name;
    // Each kind is set up here: a link to the outside file, a FIFO, a link to a device, or a name
    // that climbs out of the folder.
    if (kind == "link")
        QVERIFY(QFile::link(outside, copy));
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
    else if (kind == "device")
        QVERIFY(QFile::link("/dev/zero", copy));
    else
        name = "../secrets.json";

    Storage a(data);
    const QStringList before = summary(a);
    // Whatever the kind, nothing is listed and the merge is refused. The store, the outside file
    // and its neighbours stay exactly as they were.
    QCOMPARE(a.conflict_copies(), QStringList());
    QVERIFY(!a.merge_conflict_copy(name));
    QCOMPARE(summary(a), before);
    QCOMPARE(read_bytes(outside), secrets);
    QVERIFY(!QFile::exists(outside + ".merged"));
}

// What another machine's file or a conflict copy brings past the text
// limit is cut on the way in, and counted for the user.
void TestStorageSync::long_texts_from_elsewhere_cut()
{
    QTemporaryDir dir;
    write_bytes(dir.filePath("links.json"), START);
    Storage a(dir.path());
    // The text is five characters over the limit, and kept is what must remain after cutting.
    const QByteArray long_text(MAX_TEXT_LENGTH + 5, 'x');
    const QString kept(MAX_TEXT_LENGTH, QLatin1Char('x'));
    write_bytes(a.links_path(), "{\"links\": [{\"id\": \"l\", \"title\": \"" + long_text +
                                    "\", \"url\": \"https://a.example/\", \"description\": \"" +
                                    long_text + "\"}]}");
    QCOMPARE(a.merge_links_from_disk(), DiskChange::Merged);
    // The title and the description were each over the limit, so two cuts are counted.
    QCOMPARE(a.take_texts_cut(), 2);
    QCOMPARE(by_title(a, kept)->description, kept);
    // The cut values are written back, so the file no longer holds the long title.
    QCOMPARE(library_in(a.links_path()).links.at(0).title, kept); // written back cut

    const QString copy = "links.sync-conflict-20240101-101010-ABCDEFG.json";
    // A conflict copy with an over-long folder name shows that copies are cut on the way in too.
    write_bytes(dir.filePath(copy),
                "{\"categories\": [{\"id\": \"c\", \"name\": \"" + long_text + "\"}]}");
    QVERIFY(a.merge_conflict_copy(copy));
    QCOMPARE(a.take_texts_cut(), 1);
    QCOMPARE(a.categories().back().name, kept);
    // Taking the count resets it, so a second take with nothing new returns zero.
    QCOMPARE(a.take_texts_cut(), 0);
}

void TestStorageSync::random_edits_on_two_machines_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make each random run repeatable, so a failure can be replayed.
    for (quint32 seed : {1u, 2u, 3u, 4u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestStorageSync::random_edits_on_two_machines()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    QTemporaryDir dir;
    Storage a(dir.path());
    Storage b(dir.path());
    Storage *stores[] = {&a, &b};

    // Every step saves at once, so the file always holds the last save, and
    // each machine has seen the file as of its own last step. From that the
    // rules tell whether each link must be there at the end.
    int last_sync[2] = {-1, -1};
    // alive records whether each link must be in the final file. deleted_at holds the step of its
    // counted deletion.
    std::map<QString, bool> alive;
    std::map<QString, int> deleted_at;
    std::map<QString, std::map<int, int>> last_edit;  // id -> machine -> step
    std::map<QString, std::map<int, QString>> titles; // id -> machine -> its last title
    // cells holds each machine's last cell for a link. The final check uses it only when a single
    // machine moved that link.
    std::map<QString, std::map<int, std::pair<int, int>>> cells;

    for (int step = 0; step < 100; ++step) {
        // Each step picks a machine at random, and a mark like "1-37" gives that machine and step
        // a unique title.
        const int who = int(rng.bounded(2));
        const int other = 1 - who;
        Storage &s = *stores[who];
        const QString mark = QStringLiteral("%1-%2").arg(who).arg(step);
        // Picks one of this machine's links at random, or none if it has no links.
        Link *target = s.change([&rng](LibraryRecords r) {
            return r.links.empty() ? nullptr : &r.links[rng.bounded(int(r.links.size()))];
        });
        // If this machine last looked before the deletion, it edits without having seen it. The
        // edit then beats the deletion when it saves, so the link must come back.
        auto edited = [&](const QString &id) {
            last_edit[id][who] = step;
            if (!alive[id] && last_sync[who] < deleted_at[id])
                alive[id] = true; // changed here before this machine saw the deletion
        };
        // Of the eight outcomes, two add a link, one retitles, one moves a link to a cell, one
        // changes its folder, one removes it, one adds a folder, and one lets the watcher merge.
        switch (rng.bounded(8)) {
        case 0:
        case 1: {
            Link l = new_link(mark);
            if (!s.categories().empty() && rng.bounded(2))
                l.category_id = s.categories()[rng.bounded(int(s.categories().size()))].id;
            alive[l.id] = true;
            titles[l.id][who] = mark;
            QVERIFY(store_add_link(s, l));
            break;
        }
        case 2:
            if (!target)
                break;
            target->title = mark;
            titles[target->id][who] = mark;
            edited(target->id);
            save(s);
            break;
        case 3: {
            if (!target)
                break;
            const int column = int(rng.bounded(20)), row = int(rng.bounded(40));
            // Choosing the cell the link already has would not be a change, so the step does
            // nothing.
            if (target->x && int(target->x->value) == column && int(target->y->value) == row)
                break;
            target->x = GridCoord::from_int(column);
            target->y = GridCoord::from_int(row);
            cells[target->id][who] = {column, row};
            edited(target->id);
            save(s);
            break;
        }
        case 4: {
            if (!target || s.categories().empty())
                break;
            const QString folder = s.categories()[rng.bounded(int(s.categories().size()))].id;
            if (target->category_id == folder)
                break;
            target->category_id = folder;
            edited(target->id);
            save(s);
            break;
        }
        case 5: {
            if (!target)
                break;
            const QString id = target->id;
            // A change the other machine saved since this one last looked wins.
            const auto edit = last_edit[id].find(other);
            // The removal counts only if the other machine has not edited the link since this one
            // last looked. Otherwise that edit wins and the link must stay.
            if (alive[id] && !(edit != last_edit[id].end() && edit->second > last_sync[who])) {
                alive[id] = false;
                deleted_at[id] = step;
            }
            QVERIFY(store_remove_link(s, id));
            break;
        }
        case 6: {
            Category c;
            c.name = QStringLiteral("Folder ") + mark;
            QVERIFY(store_add_folder(s, c));
            break;
        }
        default:
            s.merge_links_from_disk(); // the watcher's turn
            break;
        }
        // This step becomes the machine's latest view of the file for the rules above.
        last_sync[who] = step;
    }
    // Both machines merge once more, so each must then match the file exactly.
    a.merge_links_from_disk();
    b.merge_links_from_disk();

    const Library file = library_in(a.links_path());
    QCOMPARE(summary(a), summary(file));
    QCOMPARE(summary(b), summary(file));
    QSet<QString> names;
    std::map<QString, const Link *> found;
    // The file must hold no repeated link id and no repeated folder name.
    for (const Link &l : file.links) {
        QVERIFY2(!found.count(l.id), "a link is duplicated");
        found[l.id] = &l;
    }
    for (const Category &c : file.categories) {
        QVERIFY2(!names.contains(c.name), "a folder is duplicated");
        names.insert(c.name);
    }
    // Each link's presence must match the model. Its title must be one of the machines' last
    // titles, and its cell must match when only one machine moved it.
    for (const auto &[id, must_live] : alive) {
        QVERIFY2(
            bool(found.count(id)) == must_live,
            qPrintable(QStringLiteral("%1 should %2 there").arg(id, must_live ? "be" : "not be")));
        if (!must_live)
            continue;
        const Link &l = *found[id];
        const auto &by = titles[id];
        if (by.size() == 1)
            QCOMPARE(l.title, by.begin()->second);
        else
            QVERIFY(l.title == by.at(0) || l.title == by.at(1));
        const auto cell = cells.find(id);
        if (cell != cells.end() && cell->second.size() == 1) {
            QCOMPARE(int(l.x->value), cell->second.begin()->second.first);
            QCOMPARE(int(l.y->value), cell->second.begin()->second.second);
        }
    }
}

QTEST_GUILESS_MAIN(TestStorageSync)
#include "tst_storage_sync.moc"
