// The command layer without a window: the folder-name rule, restores into
// folders of the same name, and the order of the two writes when one fails.
#include "core/library_commands.h"
#include "core/snapshots.h"
#include "core/storage.h"
#include "core/trash.h"
#include "support/records.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace orvane;

namespace {

// A fixed clock. The fixture installs it as commands.now, so open times and snapshot reads can be
// compared with a known value.
const QDateTime NOW = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);

Category folder(const QString &id, const QString &name)
{
    Category c;
    c.id = id;
    c.name = name;
    return c;
}

Link link(const QString &id, const CategoryId &in)
{
    Link l;
    l.id = id;
    l.title = id;
    l.url = QStringLiteral("https://%1.example/").arg(id);
    l.category_id = in;
    return l;
}

// Returns the file's bytes, or an empty array when the file cannot be opened. A missing file
// therefore compares equal to an empty one.
QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store, its trash and the commands over them in a private folder.
struct Fixture
{
    // Members are built in declaration order. dir must come first because storage and trash take
    // its path, and commands is built over the two of them.
    QTemporaryDir dir;
    Storage storage{dir.path()};
    Trash trash{dir.path()};
    LibraryCommands commands{storage, trash};

    Fixture()
    {
        commands.now = [] { return NOW; };
    }

    // Every later save of links.json fails: its temporary file cannot be made.
    void break_library_saves()
    {
        // QVERIFY inside this helper only returns from the helper. A failure is recorded, but the
        // calling test keeps running.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("links.json.tmp")));
    }
};

// Folder names in the order the storage holds them.
QStringList folder_names(const Storage &s)
{
    QStringList out;
    for (const Category &c : s.categories())
        out << c.name;
    return out;
}

} // namespace

class TestLibraryCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folder_name_rule_data();
    void folder_name_rule();
    void restore_joins_folder_of_same_name_data();
    void restore_joins_folder_of_same_name();
    void failed_save_loses_nothing_data();
    void failed_save_loses_nothing();
    void commands_are_steps();
    void opens_are_counted_outside_the_history();
    void arranged_order_data();
    void arranged_order();
    void arrange_stores_cells_and_undoes();
    void move_folder_data();
    void move_folder();
    void snapshots_before_bulk_changes();
    void restore_snapshot_is_one_step();
};

void TestLibraryCommands::folder_name_rule_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    // A name counts as taken when it differs only in case or surrounding spaces, including the
    // Greek final sigma and the dotted capital I. The Base Folder's name is reserved, and a blank
    // name counts as taken. ß and SS are treated as different names.
    QTest::newRow("case and spaces") << "Work"
                                     << " wORK " << true;
    QTest::newRow("final sigma") << "ΟΔΟΣ"
                                 << "οδος" << true;
    QTest::newRow("dotted capital I") << "İstanbul"
                                      << "i̇stanbul" << true;
    QTest::newRow("the Base Folder's name") << "Work"
                                            << "base folder" << true;
    QTest::newRow("empty") << "Work"
                           << "  " << true;
    QTest::newRow("another name") << "Work"
                                  << "Works" << false;
    QTest::newRow("sharp s is not ss") << "Straße"
                                       << "STRASSE" << false;
}

// The check and the command must agree. A taken name makes add_folder return no id and leaves one
// folder; a free name gives two folders.
void TestLibraryCommands::folder_name_rule()
{
    QFETCH(QString, existing);
    QFETCH(QString, name);
    QFETCH(bool, taken);
    Fixture lib;
    QVERIFY(lib.commands.add_folder(existing));
    QCOMPARE(folder_name_taken(lib.storage.categories(), name), taken);
    QCOMPARE(lib.commands.add_folder(name).has_value(), !taken);
    QCOMPARE(lib.storage.categories().size(), std::size_t(taken ? 1 : 2));
}

void TestLibraryCommands::restore_joins_folder_of_same_name_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("made_again");
    QTest::newRow("same name") << "Work"
                               << "Work";
    QTest::newRow("other case") << "Work"
                                << "WORK";
    QTest::newRow("final sigma") << "οδος"
                                 << "ΟΔΟΣ";
}

// A folder deleted and made again under its name: what comes back from the
// trash goes into the new folder, never into a second one of that name.
void TestLibraryCommands::restore_joins_folder_of_same_name()
{
    QFETCH(QString, deleted);
    QFETCH(QString, made_again);
    Fixture lib;
    lib.storage.change([&](LibraryRecords r) {
        r.categories.push_back(folder(QStringLiteral("old"), deleted));
        r.links.push_back(link(QStringLiteral("a"), QStringLiteral("old")));
        r.links.push_back(link(QStringLiteral("b"), QStringLiteral("old")));
    });
    // a is trashed on its own before its folder is deleted with b in it. Restoring must therefore
    // place both a link whose folder is gone and a folder that meets a new one of the same name.
    QVERIFY(lib.commands.delete_link(QStringLiteral("a")));
    QVERIFY(lib.commands.delete_folder(QStringLiteral("old")));
    const std::optional<CategoryId> again = lib.commands.add_folder(made_again);
    QVERIFY(again);

    // The loop works on a copy because each restore removes its item from trash.items.
    for (const TrashItem &item : std::vector<TrashItem>(lib.trash.items))
        QVERIFY(lib.commands.restore(item.id));
    // Only the folder made again exists afterwards, and both links have moved into it.
    QCOMPARE(folder_names(lib.storage), QStringList{made_again});
    QCOMPARE(lib.storage.links().size(), std::size_t(2));
    for (const Link &l : lib.storage.links())
        QCOMPARE(l.category_id, *again);
    QVERIFY(lib.trash.items.empty());
}

void TestLibraryCommands::failed_save_loses_nothing_data()
{
    QTest::addColumn<bool>("restoring");
    QTest::newRow("delete: the trash is written first") << false;
    QTest::newRow("restore: the library is written first") << true;
}

// When the library cannot be written, the record is still in one of the two
// files: a delete has put it in the trash file already, a restore has not
// taken it out yet.
void TestLibraryCommands::failed_save_loses_nothing()
{
    QFETCH(bool, restoring);
    Fixture lib;
    // The link is stored directly, not through the commands, so no undo step is made for it.
    QVERIFY(store_add_link(lib.storage, link(QStringLiteral("a"), std::nullopt)));
    // When restoring, a is deleted first while saves still work, so the trash file holds it.
    if (restoring)
        QVERIFY(lib.commands.delete_link(QStringLiteral("a")));
    const QByteArray library_before = read(lib.storage.links_path());
    const QByteArray trash_before = read(lib.trash.path());
    lib.break_library_saves();

    // The single failing save is the library's. save_failed is emitted once, and its message names
    // links.json.
    QSignalSpy failed(&lib.commands, &LibraryCommands::save_failed);
    const bool saved = restoring ? lib.commands.restore(lib.trash.items.at(0).id)
                                 : lib.commands.delete_link(QStringLiteral("a"));
    QVERIFY(!saved);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QStringLiteral("links.json")));
    QCOMPARE(read(lib.storage.links_path()), library_before);
    // A failed restore leaves the trash file untouched. A failed delete has already written a to
    // the trash file, while the unchanged library file still holds it.
    if (restoring) {
        QCOMPARE(read(lib.trash.path()), trash_before);
    } else {
        QVERIFY(read(lib.trash.path()).contains("\"a\""));
        QVERIFY(library_before.contains("\"a\""));
    }
    // Kept in memory, and the step can still be taken back.
    QCOMPARE(lib.storage.links().size(), std::size_t(restoring ? 1 : 0));
    // The step stays on the stack even though its save failed.
    QVERIFY(lib.commands.undo_stack()->canUndo());
}

// Each command is one step; undo and redo put the records back exactly and
// save them.
void TestLibraryCommands::commands_are_steps()
{
    Fixture lib;
    const std::optional<CategoryId> work = lib.commands.add_folder(QStringLiteral("Work"));
    QVERIFY(work);
    QVERIFY(
        lib.commands.add_link(*work, {QStringLiteral("One"), QStringLiteral("https://1.example"),
                                      QString(), std::nullopt}));
    QVERIFY(
        lib.commands.add_link(*work, {QStringLiteral("Two"), QStringLiteral("https://2.example"),
                                      QString(), std::nullopt}));
    const QString two = lib.storage.links().at(1).id;
    // Links added to one folder take consecutive orders, so the second link gets order 1.
    QCOMPARE(lib.storage.links().at(1).order, 1);
    // The link moves out of the folder and is then placed at column 4, row 7.
    QVERIFY(lib.commands.move_link(two, std::nullopt));
    QVERIFY(lib.commands.place_link(two, 4, 7));
    QVERIFY(lib.commands.rename_folder(**work, QStringLiteral("Office")));
    // Renaming to the reserved name is refused and adds no step. The stack then holds six steps:
    // add_folder, two add_link calls, move_link, place_link and rename_folder.
    QVERIFY(!lib.commands.rename_folder(**work, QStringLiteral("base folder")));
    const std::vector<Link> after = lib.storage.links();
    QCOMPARE(lib.commands.undo_stack()->count(), 6);

    // library_changed is expected once for each of the six undone steps.
    QSignalSpy changed(&lib.storage, &Storage::library_changed);
    while (lib.commands.undo_stack()->canUndo())
        lib.commands.undo_stack()->undo();
    QVERIFY(lib.storage.links().empty() && lib.storage.categories().empty());
    QCOMPARE(changed.count(), 6);
    while (lib.commands.undo_stack()->canRedo())
        lib.commands.undo_stack()->redo();
    QCOMPARE(lib.storage.links(), after);
    // A fresh Storage reads the files from disk, which shows that each redo also saved its result.
    const Storage reread(lib.dir.path());
    QCOMPARE(reread.links().size(), after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Link &a = reread.links()[i], &b = after[i];
        QCOMPARE(a.id, b.id);
        QCOMPARE(a.title, b.title);
        QCOMPARE(a.category_id, b.category_id);
        QCOMPARE(a.order, b.order);
        // The cell read back is the same cell, written whole or not.
        QCOMPARE(a.x.has_value(), b.x.has_value());
        // When x is present, y is dereferenced too, so a stored cell is expected to carry both
        // coordinates.
        if (a.x)
            QVERIFY(a.x->value == b.x->value && a.y->value == b.y->value);
    }
    QCOMPARE(folder_names(Storage(lib.dir.path())), QStringList{QStringLiteral("Office")});
}

void TestLibraryCommands::opens_are_counted_outside_the_history()
{
    Fixture lib;
    QVERIFY(lib.commands.add_link(
        std::nullopt,
        {QStringLiteral("One"), QStringLiteral("https://1.example"), QString(), std::nullopt}));
    const QString one = lib.storage.links().front().id;
    QVERIFY(lib.commands.edit_link(one, {QStringLiteral("Uno"), QStringLiteral("https://1.example"),
                                         QString(), std::nullopt}));
    // Unknown ids are skipped as long as one id is known. A list holding only an unknown id
    // returns false. After both calls, a has been opened twice.
    QVERIFY(lib.commands.note_opened({one}));
    QVERIFY(lib.commands.note_opened({one, QStringLiteral("gone")}));
    QVERIFY(!lib.commands.note_opened({QStringLiteral("gone")}));
    // Opens add no steps, so only the add and the edit are on the stack.
    QCOMPARE(lib.commands.undo_stack()->count(), 2);

    // Undoing the edit still works, and the opens made since stay.
    QSignalSpy refused(&lib.commands, &LibraryCommands::step_refused);
    // Undoing the edit brings back the old title without refusing. It also keeps the open count
    // and time recorded after the edit.
    lib.commands.undo_stack()->undo();
    QCOMPARE(refused.count(), 0);
    QCOMPARE(lib.storage.links().front().title, QStringLiteral("One"));
    QCOMPARE(lib.storage.links().front().open_count, 2);
    QCOMPARE(lib.storage.links().front().last_opened, NOW.toMSecsSinceEpoch());

    // Kept across a restart.
    const Storage reread(lib.dir.path());
    QCOMPARE(reread.links().front().open_count, 2);
    QCOMPARE(reread.links().front().last_opened, NOW.toMSecsSinceEpoch());
}

void TestLibraryCommands::arranged_order_data()
{
    QTest::addColumn<int>("by");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("expected"); // titles, in reading order

    const QStringList no_urls{"", "", "", ""};
    // Names are compared without regard to case and with numbers taken by value, so Item 2 comes
    // before item 10.
    QTest::newRow("name: case ignored, numbers by value")
        << int(LinkArrangement::Name) << QStringList{"item 10", "Item 2", "apple", "Banana"}
        << no_urls << QStringList{"apple", "Banana", "Item 2", "item 10"};
    // É sorts with E, which puts Eagle before Éclair and Fig after both.
    QTest::newRow("name: accents sort with their letter")
        << int(LinkArrangement::Name) << QStringList{"Zoo", "Éclair", "Eagle", "Fig"} << no_urls
        << QStringList{"Eagle", "Éclair", "Fig", "Zoo"};
    // With the scheme and a leading www removed, and case ignored, the keys are zeta.org,
    // alpha.net/x, beta.com and ftp-less.example. In order that gives b, c, d, a.
    QTest::newRow("address: without scheme and www")
        << int(LinkArrangement::Address) << QStringList{"a", "b", "c", "d"}
        << QStringList{"https://www.zeta.org/", "http://alpha.net/x", "https://Beta.com/",
                       "ftp-less.example"}
        << QStringList{"b", "c", "d", "a"};
    // Date added keeps the order the links were added in, which here is their position in the
    // vector.
    QTest::newRow("date added: the order they joined")
        << int(LinkArrangement::DateAdded) << QStringList{"c", "a", "b", "d"} << no_urls
        << QStringList{"c", "a", "b", "d"};
}

void TestLibraryCommands::arranged_order()
{
    QFETCH(int, by);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, expected);
    std::vector<Link> links;
    for (int i = 0; i < titles.size(); ++i) {
        Link l = link(titles[i], std::nullopt);
        l.url = urls[i];
        // The folder order must not matter, nor links of other folders.
        l.order = titles.size() - i;
        links.push_back(l);
        // A link of folder f follows each link. It must not appear in the result, because
        // arrangement here covers only links with no folder.
        links.push_back(link(QStringLiteral("other%1").arg(i), QStringLiteral("f")));
    }
    QStringList got;
    for (const QString &id : arranged_link_ids(links, std::nullopt, LinkArrangement(by)))
        got << id;
    QCOMPARE(got, expected);
}

void TestLibraryCommands::arrange_stores_cells_and_undoes()
{
    Fixture lib;
    lib.storage.change([&](LibraryRecords r) {
        for (const char *id : {"d", "b", "c", "a", "e"})
            r.links.push_back(link(QString::fromLatin1(id), QStringLiteral("f")));
        // r.links[2] is c, which starts with cell 7,7 so the test can check that undo brings that
        // cell back.
        r.links[2].x = GridCoord::from_int(7);
        r.links[2].y = GridCoord::from_int(7);
        r.links.push_back(link(QStringLiteral("elsewhere"), std::nullopt));
    });
    const std::vector<Link> before = lib.storage.links();

    // The folder is arranged by name with a width of 2, filling row by row. a goes to 0,0, b to
    // 1,0, c to 0,1, d to 1,1 and e to 0,2.
    QVERIFY(lib.commands.arrange_links(QStringLiteral("f"), LinkArrangement::Name, 2));
    QCOMPARE(lib.commands.undo_stack()->count(), 1);
    QStringList cells;
    for (const char *id : {"a", "b", "c", "d", "e"}) {
        const Link *l = find_link(lib.storage.links(), QString::fromLatin1(id));
        cells << QStringLiteral("%1,%2").arg(l->x->value).arg(l->y->value);
    }
    QCOMPARE(cells, (QStringList{"0,0", "1,0", "0,1", "1,1", "0,2"}));
    // A link outside the folder keeps having no cell, and the new cells reach links.json.
    QVERIFY(!find_link(lib.storage.links(), QStringLiteral("elsewhere"))->x);
    QVERIFY(read(lib.dir.filePath(QStringLiteral("links.json"))).contains("\"x\""));

    lib.commands.undo_stack()->undo();
    // One undo brings back every link exactly, including c's 7,7.
    QCOMPARE(lib.storage.links(), before);
    // Arranging a folder with no links is refused.
    QVERIFY(!lib.commands.arrange_links(QStringLiteral("empty"), LinkArrangement::Name, 2));
}

void TestLibraryCommands::move_folder_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    // index is the position in the shown order after the move. A position past the end puts the
    // folder last.
    QTest::newRow("to the front") << "C" << 0 << QStringList{"C", "A", "B", "D"};
    QTest::newRow("one later") << "A" << 1 << QStringList{"B", "A", "C", "D"};
    QTest::newRow("to the end") << "B" << 3 << QStringList{"A", "C", "D", "B"};
    QTest::newRow("past the end") << "A" << 99 << QStringList{"B", "C", "D", "A"};
}

void TestLibraryCommands::move_folder()
{
    QFETCH(QString, moved);
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    Fixture lib;
    // Orders as a file may hold them: tied and out of library order.
    lib.storage.change([&](LibraryRecords r) {
        // The orders are C 5, A 1, B 1 and D 9. A stable sort keeps the tie A before B in vector
        // order, so the order shown is A, B, C, D.
        r.categories = {folder("C", "C"), folder("A", "A"), folder("B", "B"), folder("D", "D")};
        r.categories[0].order = 5;
        r.categories[1].order = 1;
        r.categories[2].order = 1;
        r.categories[3].order = 9;
    });
    const std::vector<Category> before = lib.storage.categories();
    const auto shown = [&] {
        std::vector<Category> sorted = lib.storage.categories();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Category &a, const Category &b) { return a.order < b.order; });
        QStringList names;
        for (const Category &c : sorted)
            names << c.name;
        return names;
    };
    QCOMPARE(shown(), (QStringList{"A", "B", "C", "D"}));

    QVERIFY(lib.commands.move_folder(moved, index));
    QCOMPARE(shown(), expected);
    lib.commands.undo_stack()->undo();
    // Undo restores the folders exactly, tied orders included.
    QCOMPARE(lib.storage.categories(), before);
    // Where it already is: no step.
    QVERIFY(!lib.commands.move_folder(QStringLiteral("A"), 0));
    QCOMPARE(lib.commands.undo_stack()->index(), 0);
}

// An import and emptying the trash keep a snapshot of what was there.
void TestLibraryCommands::snapshots_before_bulk_changes()
{
    Fixture lib;
    // Adding and deleting links take no snapshot. Only emptying the trash does, which leaves
    // exactly one.
    QVERIFY(lib.commands.add_links(std::nullopt, {link(QStringLiteral("a"), std::nullopt),
                                                  link(QStringLiteral("b"), std::nullopt)}));
    QVERIFY(lib.commands.delete_link(QStringLiteral("a")));
    QVERIFY(lib.commands.empty_trash());
    std::vector<SnapshotInfo> kept = list_snapshots(lib.dir.path());
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept[0].reason, SNAPSHOT_BEFORE_EMPTY);
    // The snapshot's trash holds a, the link that was emptied from the trash.
    const auto emptied = read_snapshot(kept[0].path, NOW);
    QVERIFY(emptied);
    QCOMPARE(emptied->trash.size(), std::size_t(1));
    QCOMPARE(emptied->trash[0].links[0].id, QStringLiteral("a"));

    bool saved = false;
    // import_library reports its save through the bool pointer. The newest snapshot comes first in
    // the list, and it holds the one link present before the import, b.
    lib.commands.import_library(library_to_json({}, {link(QStringLiteral("c"), std::nullopt)}),
                                &saved);
    QVERIFY(saved);
    kept = list_snapshots(lib.dir.path());
    QCOMPARE(kept.size(), std::size_t(2));
    QCOMPARE(kept[0].reason, SNAPSHOT_BEFORE_IMPORT);
    QCOMPARE(kept[0].links, 1);
}

// Restore makes the library the snapshot's, brings its trash items back,
// and is one step that Undo takes back whole.
void TestLibraryCommands::restore_snapshot_is_one_step()
{
    Fixture lib;
    const auto made = lib.commands.add_folder(QStringLiteral("Work"));
    QVERIFY(made);
    const CategoryId work = *made;
    QVERIFY(lib.commands.add_links(
        work, {link(QStringLiteral("a"), work), link(QStringLiteral("b"), work)}));
    QVERIFY(lib.commands.add_links(std::nullopt, {link(QStringLiteral("c"), std::nullopt)}));
    QVERIFY(lib.commands.delete_link(QStringLiteral("c")));
    // The snapshot holds Work with a and b, and a trash holding c.
    QVERIFY(lib.storage.take_snapshot(QStringLiteral("test")));
    const auto snapshot = read_snapshot(lib.storage.last_snapshot_path(), NOW);
    QVERIFY(snapshot);

    // After these steps the library holds only d and the trash is empty.
    QVERIFY(lib.commands.delete_folder(*work));
    QVERIFY(lib.commands.empty_trash());
    QVERIFY(lib.commands.add_links(std::nullopt, {link(QStringLiteral("d"), std::nullopt)}));
    const std::vector<Link> before_links = lib.storage.links();
    const std::vector<Category> before_folders = lib.storage.categories();
    // Going from the current library to the snapshot adds back a and b and the folder Work, and
    // removes d.
    const RestoreDiff diff =
        restore_diff(Library{before_folders, before_links, {}}, snapshot->library);
    QCOMPARE(diff.links_added, 2);
    QCOMPARE(diff.folders_added, 1);
    QCOMPARE(diff.links_removed, 1);

    const int steps = lib.commands.undo_stack()->count();
    // The whole restore, trash included, adds exactly one step.
    QVERIFY(lib.commands.restore_snapshot(snapshot->library, snapshot->trash));
    QCOMPARE(lib.commands.undo_stack()->count(), steps + 1);
    QVERIFY(lib.storage.links() == snapshot->library.links);
    QVERIFY(lib.storage.categories() == snapshot->library.categories);
    QCOMPARE(lib.trash.items.size(), std::size_t(1)); // c, from the snapshot's trash
    // The restored library is saved to disk. A snapshot taken before the restore is now the newest
    // in the list.
    QCOMPARE(Storage(lib.dir.path()).links().size(), std::size_t(2));
    QCOMPARE(list_snapshots(lib.dir.path()).front().reason, SNAPSHOT_BEFORE_RESTORE);

    // One undo brings back d alone and an empty trash, both in memory and on disk.
    lib.commands.undo_stack()->undo();
    QVERIFY(lib.storage.links() == before_links);
    QVERIFY(lib.storage.categories() == before_folders);
    QVERIFY(lib.trash.items.empty());
    QCOMPARE(Storage(lib.dir.path()).links().size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestLibraryCommands)
#include "tst_library_commands.moc"
