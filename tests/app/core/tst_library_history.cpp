// Undo records: a change taken back and done again gives exactly the lists
// it started from and the lists it left.
#include "core/library_history.h"

#include <QTest>
#include <QUndoStack>

using namespace orvane;

namespace {

// Fixed clock value stamped on items moved to the trash; the two items trashed before the
// checkpoint get times one and two days earlier, so they differ from each other and from any item
// trashed during a row.
const QDateTime NOW = QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC);

// Title equals the id and the URL embeds it, so links differ in several fields; x uses the
// aggregate form GridCoord{1.0, false} rather than from_int, and the drop row replaces it with
// from_int values.
Link make_link(const QString &id, const CategoryId &folder, qint64 order)
{
    Link l;
    l.id = id;
    l.title = id;
    l.url = QStringLiteral("https://%1.test/").arg(id);
    l.category_id = folder;
    l.order = order;
    l.x = GridCoord{1.0, false};
    return l;
}

// The name is the id in upper case, so a folder's name and id never match.
Category make_folder(const QString &id, qint64 order)
{
    Category c;
    c.id = id;
    c.name = id.toUpper();
    c.order = order;
    return c;
}

// Three folders and five links: b has no folder, d is in g, and f holds a, c and e at orders 0 to
// 2, spread through the list, so deleting f takes links from several places.
struct World
{
    std::vector<Category> categories{make_folder("f", 0), make_folder("g", 1), make_folder("h", 2)};
    std::vector<Link> links{make_link("a", QStringLiteral("f"), 0), make_link("b", std::nullopt, 0),
                            make_link("c", QStringLiteral("f"), 1),
                            make_link("d", QStringLiteral("g"), 0),
                            make_link("e", QStringLiteral("f"), 2)};
    std::vector<TrashItem> trash;

    // apply works on this World's own vectors through the returned lists, as every comparison of w
    // after an apply relies on.
    LibraryLists lists() { return {categories, links, trash}; }
    bool operator==(const World &o) const
    {
        // All three lists are compared, so undo and redo must restore the trash as well as folders
        // and links.
        return categories == o.categories && links == o.links && trash == o.trash;
    }
};

} // namespace

class TestLibraryHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void undo_redo_exact_data();
    void undo_redo_exact();
    void refuses_a_library_changed_behind_it();
    void trash_items_matched_by_id();
    void command_skips_its_first_redo();
};

// Each row names an edit made between checkpoint and change, and whether the change must report
// touching the trash; "none" makes no edit and must give an empty change.
void TestLibraryHistory::undo_redo_exact_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("touches_trash");

    QTest::newRow("edit a field") << "edit" << false;
    QTest::newRow("drop on a cell, float to whole") << "drop" << false;
    QTest::newRow("add a link") << "add" << false;
    QTest::newRow("delete a link to the trash") << "delete" << true;
    QTest::newRow("delete a folder with its scattered links") << "delete folder" << true;
    QTest::newRow("rename the first folder") << "rename" << false;
    QTest::newRow("import appends many") << "import" << false;
    QTest::newRow("restore from the trash") << "restore" << true;
    QTest::newRow("nothing changed") << "none" << false;
}

void TestLibraryHistory::undo_redo_exact()
{
    QFETCH(QString, command);
    QFETCH(bool, touches_trash);

    // b and d go to the trash before the checkpoint, so the trash is non-empty and the restore row
    // has an item; the link indices below refer to the list left after these removals.
    World w;
    auto doomed = take_link(w.categories, w.links, QStringLiteral("b"), NOW.addDays(-1));
    w.trash.push_back(*doomed);
    w.trash.push_back(*take_link(w.categories, w.links, QStringLiteral("d"), NOW.addDays(-2)));
    const World before = w;
    // Captures the lists before the edit; LibraryChange::between later compares them with the
    // edited lists.
    const LibraryCheckpoint checkpoint(w.lists());

    if (command == QLatin1String("edit")) {
        w.links[1].title = QStringLiteral("edited");
        w.links[1].color = QStringLiteral("#123456");
    } else if (command == QLatin1String("drop")) {
        w.links[2].x = GridCoord::from_int(1);
        w.links[2].y = GridCoord::from_int(4);
    } else if (command == QLatin1String("add")) {
        w.links.push_back(make_link("new", std::nullopt, 3));
    } else if (command == QLatin1String("delete")) {
        w.trash.push_back(*take_link(w.categories, w.links, QStringLiteral("c"), NOW));
    } else if (command == QLatin1String("delete folder")) {
        w.trash.push_back(*take_folder(w.categories, w.links, QStringLiteral("f"), NOW));
    } else if (command == QLatin1String("rename")) {
        w.categories[0].name = QStringLiteral("Renamed");
    } else if (command == QLatin1String("import")) {
        w.categories.push_back(make_folder("imp", 3));
        // 240 links in a new folder make a change far larger than the five-link fixture.
        for (int i = 0; i < 240; ++i)
            w.links.push_back(make_link(QString::number(i), QStringLiteral("imp"), i));
    } else if (command == QLatin1String("restore")) {
        // restore_item puts the first trash item back and the row erases it from the trash itself,
        // so the change must hold both the returning link and the shrinking trash.
        restore_item(w.categories, w.links, w.trash[0]);
        w.trash.erase(w.trash.begin());
    }
    const World after = w;
    const LibraryChange change = LibraryChange::between(checkpoint, w.lists());
    QCOMPARE(change.empty(), command == QLatin1String("none"));
    QCOMPARE(change.changes_trash(), touches_trash);

    // Two rounds: after the first redo the lists are again exactly what the change was built from,
    // so the second undo and redo must succeed as well.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(change.apply(w.lists(), false));
        QVERIFY(w == before);
        QVERIFY(change.apply(w.lists(), true));
        QVERIFY(w == after);
    }
}

// The change records an edit of one title; once that title is changed elsewhere the undo returns
// false and leaves the lists as they were, and a list too short for the change is refused as well.
void TestLibraryHistory::refuses_a_library_changed_behind_it()
{
    World w;
    const LibraryCheckpoint checkpoint(w.lists());
    w.links[2].title = QStringLiteral("edited");
    const LibraryChange change = LibraryChange::between(checkpoint, w.lists());

    w.links[2].title = QStringLiteral("changed elsewhere");
    const World held = w;
    QVERIFY(!change.apply(w.lists(), false));
    QVERIFY(w == held);
    w.links.resize(2); // shorter than the change's place
    QVERIFY(!change.apply(w.lists(), false));
}

// a is already in the trash at the checkpoint, so the change covers only c: fills_trash is true
// only for the forward direction, and only c's id is mentioned.
void TestLibraryHistory::trash_items_matched_by_id()
{
    World w;
    w.trash.push_back(*take_link(w.categories, w.links, QStringLiteral("a"), NOW));
    const LibraryCheckpoint checkpoint(w.lists());
    w.trash.push_back(*take_link(w.categories, w.links, QStringLiteral("c"), NOW));
    const LibraryChange change = LibraryChange::between(checkpoint, w.lists());
    QVERIFY(change.fills_trash(true));
    QVERIFY(!change.fills_trash(false));
    QVERIFY(change.mentions_trash_item(w.trash[1].id));
    QVERIFY(!change.mentions_trash_item(w.trash[0].id));

    // An older item deleted forever in between does not stop the undo.
    w.trash.erase(w.trash.begin());
    // The undo still finds c in the trash after a was erased in front of it, and c returns to the
    // links at index 1.
    QVERIFY(change.apply(w.lists(), false));
    QVERIFY(w.trash.empty());
    QCOMPARE(w.links[1].id, QStringLiteral("c"));
}

// Pushing onto a QUndoStack calls redo at once; the command must skip that call because the lists
// already hold the change, and later undo and redo reach the callback with forward false, then
// true.
void TestLibraryHistory::command_skips_its_first_redo()
{
    World w;
    QStringList calls;
    QUndoStack stack;
    const LibraryCheckpoint checkpoint(w.lists());
    w.links.push_back(make_link("x", std::nullopt, 0));
    stack.push(new LibraryCommand(QStringLiteral("adding 'x'"),
                                  LibraryChange::between(checkpoint, w.lists()),
                                  [&](const LibraryChange &c, bool forward) {
                                      calls << (forward ? "redo" : "undo");
                                      c.apply(w.lists(), forward);
                                  }));
    // No call yet proves the redo made by push did nothing.
    QVERIFY(calls.isEmpty());
    QCOMPARE(stack.undoText(), QStringLiteral("adding 'x'"));
    // Undo removes x through the callback and redo puts it back, so x ends last again.
    stack.undo();
    stack.redo();
    QCOMPARE(calls, (QStringList{"undo", "redo"}));
    QCOMPARE(w.links.back().id, QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(TestLibraryHistory)
#include "tst_library_history.moc"
