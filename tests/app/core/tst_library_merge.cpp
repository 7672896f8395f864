/*
 * Checks three-way merging of libraries. Each case parses a base, a local side (mine, this
 * machine) and a remote side (theirs) from JSON and merges them with merge_libraries. The result
 * is printed back through write_library_json and compared with an expected library, together with
 * the conflict names and two flags telling whether the result differs from theirs and from mine.
 * Further tests check that the per-field fingerprints in LinkPrint keep apart values that are easy
 * to confuse, that settings objects merge key by key with merge_settings, and how conflict_notice
 * words its message.
 */
#include "core/library_merge.h"

#include <QSet>
#include <QTest>
#include <functional>

using namespace orvane;

namespace {

// Records are written with their ids so that the three sides can meet.
Library lib(const QByteArray &json)
{
    // A row whose JSON fails to parse or is not a library stops the whole run, instead of silently
    // testing an empty library.
    const auto value = parse_json(json);
    if (!value)
        qFatal("bad test JSON: %s", json.constData());
    const auto library = accept_library(*value);
    if (!library)
        qFatal("not a library: %s", json.constData());
    return *library;
}

QByteArray text(const Library &l)
{
    // Printing with LF endings and the record's extra keys lets tests compare order, fields and
    // carried unknown keys as one text.
    return write_library_json(l.categories, l.links, LineEnding::LF, l.extra);
}

} // namespace

class TestLibraryMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void merge_rules_data();
    void merge_rules();
    void whole_and_float_cells_are_one_cell();
    void every_cell_prints_apart();
    void low_entropy_fields_print_apart_data();
    void low_entropy_fields_print_apart();
    void settings_by_key_data();
    void settings_by_key();
    void notice_names_the_records();
};

void TestLibraryMerge::merge_rules_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("mine");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("conflicts");
    QTest::addColumn<bool>("write_back"); // differs from theirs
    QTest::addColumn<bool>("refresh");    // differs from mine

    // Additions on each side are all kept, theirs first and mine after them, so the result differs
    // from both sides.
    QTest::newRow("added on each side")
        << QByteArray(R"({})") << QByteArray(R"({"links": [{"id": "a"}]})")
        << QByteArray(R"({"links": [{"id": "b"}]})")
        << QByteArray(R"({"links": [{"id": "b"}, {"id": "a"}]})") << QStringList() << true << true;
    // A deletion wins over the same record left unchanged on the other side.
    QTest::newRow("deleted here, unchanged there")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b", "title": "B"}]})")
        << QByteArray(R"({"links": [{"id": "a"}]})")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b", "title": "B"}]})")
        << QByteArray(R"({"links": [{"id": "a"}]})") << QStringList() << true << false;
    QTest::newRow("deleted there, unchanged here")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b"}]})")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b"}]})")
        << QByteArray(R"({"links": [{"id": "b"}]})") << QByteArray(R"({"links": [{"id": "b"}]})")
        << QStringList() << false << true;
    // A deletion loses to an edit on the other side: the record survives with theirs' title, so
    // the result equals theirs and only refresh is set.
    QTest::newRow("deleted here, changed there: kept with the change")
        << QByteArray(R"({"links": [{"id": "a", "title": "T"}]})") << QByteArray(R"({})")
        << QByteArray(R"({"links": [{"id": "a", "title": "U"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "U"}]})") << QStringList() << false
        << true;
    QTest::newRow("deleted there, changed here: kept with the change")
        << QByteArray(R"({"categories": [{"id": "f", "name": "F"}]})")
        << QByteArray(R"({"categories": [{"id": "f", "name": "G"}]})") << QByteArray(R"({})")
        << QByteArray(R"({"categories": [{"id": "f", "name": "G"}]})") << QStringList() << true
        << false;
    // Changes merge field by field: title and colour come from mine, url from theirs, with no
    // conflict.
    QTest::newRow("different fields changed on each side")
        << QByteArray(R"({"links": [{"id": "a", "title": "T", "url": "u", "color": null}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "T2", "url": "u", "color": "#ff0000"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "T", "url": "u2", "color": null}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "T2", "url": "u2", "color": "#ff0000"}]})")
        << QStringList() << true << true;
    // The title changed differently on both sides, so mine's value is kept and the record is named
    // by that title; the url, changed only by theirs, still comes from theirs.
    QTest::newRow("one field changed differently: mine kept and named")
        << QByteArray(R"({"links": [{"id": "a", "title": "T", "url": "u"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "Mine", "url": "u"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "Theirs", "url": "u2"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "Mine", "url": "u2"}]})")
        << QStringList{"Mine"} << true << true;
    // Identical changes on both sides are no conflict, and the result equals both sides, so
    // neither flag is set.
    QTest::newRow("the same change on both sides is no conflict")
        << QByteArray(R"({"links": [{"id": "a", "title": "T"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "U"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "U"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "U"}]})") << QStringList() << false
        << false;
    // The base keeps fingerprints of fields: unset and empty must differ.
    QTest::newRow("folder and colour set to empty here, unset there")
        << QByteArray(R"({"links": [{"id": "a", "category_id": null, "color": null}]})")
        << QByteArray(R"({"links": [{"id": "a", "category_id": "", "color": ""}]})")
        << QByteArray(R"({"links": [{"id": "a", "category_id": null, "color": null}]})")
        << QByteArray(R"({"links": [{"id": "a", "category_id": "", "color": ""}]})")
        << QStringList() << true << false;
    // Cell and order are separate fields, so a move on one side and a reorder on the other both
    // survive.
    QTest::newRow("cell moved here, order changed there")
        << QByteArray(R"({"links": [{"id": "a", "order": 0, "x": 1, "y": 1}]})")
        << QByteArray(R"({"links": [{"id": "a", "order": 0, "x": 2, "y": 3}]})")
        << QByteArray(R"({"links": [{"id": "a", "order": 5, "x": 1, "y": 1}]})")
        << QByteArray(R"({"links": [{"id": "a", "order": 5, "x": 2, "y": 3}]})") << QStringList()
        << true << true;
    // x and y count as one cell: mine moved x and theirs moved y, and instead of combining them
    // into (2, 7) mine's whole cell (2, 1) is kept and the record named.
    QTest::newRow("cell moved on both sides: one cell, mine kept")
        << QByteArray(R"({"links": [{"id": "a", "title": "A", "x": 1, "y": 1}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "A", "x": 2, "y": 1}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "A", "x": 1, "y": 7}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "A", "x": 2, "y": 1}]})")
        << QStringList{"A"} << true << false;
    // Unknown keys merge per key: pin, dropped by theirs, stays dropped; tags and v take theirs'
    // change; new and w, added there, appear; and mine's added title is kept.
    QTest::newRow("unknown keys carried and merged like fields")
        << QByteArray(R"({"links": [{"id": "a", "tags": [1], "pin": 1}], "v": 1})")
        << QByteArray(R"({"links": [{"id": "a", "tags": [1], "pin": 1, "title": "M"}], "v": 1})")
        << QByteArray(R"({"links": [{"id": "a", "tags": [2], "new": {}}], "v": 2, "w": null})")
        << QByteArray(R"({"links": [{"id": "a", "title": "M", "tags": [2], "new": {}}], "v": 2,
            "w": null})")
        << QStringList() << true << true;
    // Folders made on both sides whose names match ignoring case and a leading space become one:
    // theirs' f2 is kept with its name and mine's link a moves into it, after b.
    QTest::newRow("folders of one name made on both machines become one")
        << QByteArray(R"({})") << QByteArray(R"({"categories": [{"id": "f1", "name": "Work"}],
                          "links": [{"id": "a", "category_id": "f1"}]})")
        << QByteArray(R"({"categories": [{"id": "f2", "name": " work"}],
                          "links": [{"id": "b", "category_id": "f2"}]})")
        << QByteArray(R"({"categories": [{"id": "f2", "name": " work"}],
                          "links": [{"id": "b", "category_id": "f2"},
                                    {"id": "a", "category_id": "f2"}]})")
        << QStringList() << true << true;
    // Name matching treats the upper-case word with sigma and the lower-case word ending in a
    // final sigma as equal, so the two new folders again become one.
    QTest::newRow("folder names one by the final-sigma rule become one")
        << QByteArray(R"({})") << QByteArray(R"({"categories": [{"id": "f1", "name": "ΟΔΟΣ"}],
                          "links": [{"id": "a", "category_id": "f1"}]})")
        << QByteArray(R"({"categories": [{"id": "f2", "name": "οδος"}],
                          "links": [{"id": "b", "category_id": "f2"}]})")
        << QByteArray(R"({"categories": [{"id": "f2", "name": "οδος"}],
                          "links": [{"id": "b", "category_id": "f2"},
                                    {"id": "a", "category_id": "f2"}]})")
        << QStringList() << true << true;
    // Theirs renames the base folder old to a name matching mine's new folder n; old, which
    // existed in the base, survives and a moves from n into it.
    QTest::newRow("a folder renamed there to a name made here: the older one stays")
        << QByteArray(R"({"categories": [{"id": "old", "name": "Old"}]})")
        << QByteArray(R"({"categories": [{"id": "old", "name": "Old"}, {"id": "n", "name": "News"}],
                          "links": [{"id": "a", "category_id": "n"}]})")
        << QByteArray(R"({"categories": [{"id": "old", "name": "NEWS"}]})")
        << QByteArray(R"({"categories": [{"id": "old", "name": "NEWS"}],
                          "links": [{"id": "a", "category_id": "old"}]})")
        << QStringList() << true << true;
    // Folders that already shared a name in the base are not joined; the only merged change is
    // theirs' new link.
    QTest::newRow("folders that already shared a name here stay apart")
        << QByteArray(R"({"categories": [{"id": "f1", "name": "A"}, {"id": "f2", "name": "a"}]})")
        << QByteArray(R"({"categories": [{"id": "f1", "name": "A"}, {"id": "f2", "name": "a"}]})")
        << QByteArray(R"({"categories": [{"id": "f1", "name": "A"}, {"id": "f2", "name": "a"}],
                          "links": [{"id": "l", "category_id": "f2"}]})")
        << QByteArray(R"({"categories": [{"id": "f1", "name": "A"}, {"id": "f2", "name": "a"}],
                          "links": [{"id": "l", "category_id": "f2"}]})")
        << QStringList() << false << true;
    // Theirs deleted f and moved a out of it; b, added to f by mine, ends with no category_id
    // instead of pointing at the missing folder.
    QTest::newRow("folder deleted there: links added here go to the Base Folder")
        << QByteArray(R"({"categories": [{"id": "f", "name": "F"}],
                          "links": [{"id": "a", "category_id": "f"}]})")
        << QByteArray(R"({"categories": [{"id": "f", "name": "F"}],
                          "links": [{"id": "a", "category_id": "f"},
                                    {"id": "b", "category_id": "f"}]})")
        << QByteArray(R"({"links": [{"id": "a"}]})")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b"}]})") << QStringList() << true << true;
    // A category_id that no side holds as a folder is kept as it is.
    QTest::newRow("a link of a folder none of them holds is left alone")
        << QByteArray(R"({})") << QByteArray(R"({"links": [{"id": "a", "category_id": "zz"}]})")
        << QByteArray(R"({})") << QByteArray(R"({"links": [{"id": "a", "category_id": "zz"}]})")
        << QStringList() << true << false;
    // Records added on a side are placed after the record before them there: d, first in theirs,
    // goes first, e follows a, and mine's c follows b.
    QTest::newRow("records added there follow their neighbour")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b"}]})")
        << QByteArray(R"({"links": [{"id": "a"}, {"id": "b"}, {"id": "c"}]})")
        << QByteArray(R"({"links": [{"id": "d"}, {"id": "a"}, {"id": "e"}, {"id": "b"}]})")
        << QByteArray(
               R"({"links": [{"id": "d"}, {"id": "a"}, {"id": "e"}, {"id": "b"}, {"id": "c"}]})")
        << QStringList() << true << true;
    // Duplicate ids pair by occurrence, first with first and second with second, so each pair
    // merges separately without conflict.
    QTest::newRow("repeated ids pair up in order")
        << QByteArray(R"({"links": [{"id": "a", "title": "1"}, {"id": "a", "title": "2"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "1"}, {"id": "a", "title": "2m"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "1t"}, {"id": "a", "title": "2"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "1t"}, {"id": "a", "title": "2m"}]})")
        << QStringList() << true << true;
    // open_count adds both sides' increases to the base, 2 + (3 - 2) + (5 - 2) = 6, and
    // last_opened takes the later time, 30; the title comes from theirs.
    QTest::newRow("opened on both sides: the opens add up, the later time wins")
        << QByteArray(
               R"({"links": [{"id": "a", "title": "A", "open_count": 2, "last_opened": 10}]})")
        << QByteArray(
               R"({"links": [{"id": "a", "title": "A", "open_count": 3, "last_opened": 30}]})")
        << QByteArray(
               R"({"links": [{"id": "a", "title": "B", "open_count": 5, "last_opened": 20}]})")
        << QByteArray(
               R"({"links": [{"id": "a", "title": "B", "open_count": 6, "last_opened": 30}]})")
        << QStringList() << true << true;
    // Open data changed only there is taken as is, so the result equals theirs.
    QTest::newRow("opened there only: taken")
        << QByteArray(R"({"links": [{"id": "a"}]})") << QByteArray(R"({"links": [{"id": "a"}]})")
        << QByteArray(R"({"links": [{"id": "a", "open_count": 1, "last_opened": 7}]})")
        << QByteArray(R"({"links": [{"id": "a", "open_count": 1, "last_opened": 7}]})")
        << QStringList() << false << true;
    // The same id added on both sides with different titles is a conflict; mine is kept and named
    // "Here".
    QTest::newRow("the same id added on both sides, different titles")
        << QByteArray(R"({})") << QByteArray(R"({"links": [{"id": "a", "title": "Here"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "There"}]})")
        << QByteArray(R"({"links": [{"id": "a", "title": "Here"}]})") << QStringList{"Here"} << true
        << false;
}

void TestLibraryMerge::merge_rules()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, theirs);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, conflicts);
    QFETCH(bool, write_back);
    QFETCH(bool, refresh);

    // LibraryBase wraps the base library; the merge compares each side against it.
    const MergeResult r = merge_libraries(LibraryBase(lib(base)), lib(mine), lib(theirs));
    // Both sides are compared as QString so a failure prints readable JSON.
    QCOMPARE(QString::fromUtf8(text(r.library)), QString::fromUtf8(text(lib(expected))));
    QCOMPARE(r.conflicts, conflicts);
    QCOMPARE(r.differs_from_theirs, write_back);
    QCOMPARE(r.differs_from_mine, refresh);

    // Merging the result once more changes nothing.
    const MergeResult again = merge_libraries(LibraryBase(lib(theirs)), r.library, lib(theirs));
    QCOMPARE(text(again.library), text(r.library));
}

void TestLibraryMerge::whole_and_float_cells_are_one_cell()
{
    // A drop stores 3; the same cell read back from a file is 3.0.
    Library base = lib(R"({"links": [{"id": "a", "title": "T", "x": 3, "y": 4}]})");
    Library mine = base;
    // Mine stores the cell again in from_int form; if that printed apart from the parsed 3 and 4,
    // mine would seem moved and the result would differ from theirs.
    mine.links[0].x = GridCoord::from_int(3);
    mine.links[0].y = GridCoord::from_int(4);
    Library theirs = base;
    theirs.links[0].title = QStringLiteral("U");
    const MergeResult r = merge_libraries(LibraryBase(base), mine, theirs);
    QVERIFY(r.conflicts.isEmpty());
    QCOMPARE(r.library.links[0].title, QStringLiteral("U"));
    QVERIFY(!r.differs_from_theirs);
}

// A move between two cells whose prints matched counted as no change and
// was lost at the next merge.
void TestLibraryMerge::every_cell_prints_apart()
{
    // Every one of the 100 by 1000 whole cells must get its own fingerprint, and the unset cell
    // must match none of them.
    QSet<quint32> prints;
    Link link;
    for (int column = 0; column < 100; ++column) {
        for (int row = 0; row < 1000; ++row) {
            link.x = GridCoord::from_int(column);
            link.y = GridCoord::from_int(row);
            prints.insert(LinkPrint::of(link).cell);
        }
    }
    QCOMPARE(prints.size(), 100 * 1000);
    link.x.reset();
    link.y.reset();
    QVERIFY(!prints.contains(LinkPrint::of(link).cell));

    // The pair once seen to collide, through a whole merge.
    const Library base = lib(R"({"links": [{"id": "a", "x": 17, "y": 28}]})");
    // A move from (17, 28) to (0, 23) must survive a merge in which theirs is unchanged from the
    // base.
    Library mine = base;
    mine.links[0].x = GridCoord::from_int(0);
    mine.links[0].y = GridCoord::from_int(23);
    const MergeResult r = merge_libraries(LibraryBase(base), mine, base);
    QCOMPARE(r.library.links.at(0).x->value, 0.0);
    QCOMPARE(r.library.links.at(0).y->value, 23.0);
}

using SetField = std::function<void(Link &, int)>;

// Each row gives a setter, how many values to try and which print to read; print_index indexes the
// array built in low_entropy_fields_print_apart, where 0 is title, 3 category, 4 order and 5
// colour.
void TestLibraryMerge::low_entropy_fields_print_apart_data()
{
    QTest::addColumn<SetField>("set");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("print_index");
    // Each row sets one field to `count` likely values of it.
    QTest::newRow("order") << SetField([](Link &l, int i) { l.order = i - 1000; }) << 200000 << 4;
    QTest::newRow("short number titles")
        << SetField([](Link &l, int i) { l.title = QString::number(i); }) << 20000 << 0;
    // i = 0 gives a null title; then each letter repeats: i = 1 to 26 give "a" to "z", 27 gives
    // "aa", up to length 20 at i = 519.
    QTest::newRow("empty and short titles") << SetField([](Link &l, int i) {
        l.title =
            i == 0 ? QString() : QString(QChar(u'a' + (i - 1) % 26)).repeated(1 + (i - 1) / 26);
    }) << 520 << 0;
    // i = 0 leaves the colour unset; otherwise "#" and i - 1 as six zero-padded hex digits, so i =
    // 1 gives "#000000" and i = 11 gives "#00000a".
    QTest::newRow("colours") << SetField([](Link &l, int i) {
        l.color =
            i == 0
                ? std::nullopt
                : std::optional<QString>(QStringLiteral("#%1").arg(i - 1, 6, 16, QLatin1Char('0')));
    }) << 20000 << 5;
    // Unset id, empty-string id and numbered ids, so unset and empty must print apart.
    QTest::newRow("folders") << SetField([](Link &l, int i) {
        l.category_id = i == 0   ? CategoryId()
                        : i == 1 ? CategoryId(QString())
                                 : CategoryId(QString::number(i));
    }) << 5000 << 3;
}

void TestLibraryMerge::low_entropy_fields_print_apart()
{
    QFETCH(SetField, set);
    QFETCH(int, count);
    QFETCH(int, print_index);
    QSet<quint32> prints;
    for (int i = 0; i < count; ++i) {
        // A fresh Link each time, so only the one field set by the row varies.
        Link link;
        set(link, i);
        const LinkPrint p = LinkPrint::of(link);
        const quint32 fields[] = {p.title, p.url, p.description, p.category, p.order, p.color};
        prints.insert(fields[print_index]);
    }
    // Any collision among the prints of the tried values makes the set smaller than count.
    QCOMPARE(prints.size(), count);
}

// Settings merge per key: a key changed on one side takes that change, both changed keeps mine,
// and keys added or dropped there are added or dropped.
void TestLibraryMerge::settings_by_key_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("mine");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("each side's change taken")
        << QByteArray(R"({"browser": "default", "theme": "dark"})")
        << QByteArray(R"({"browser": "/usr/bin/b", "theme": "dark"})")
        << QByteArray(R"({"browser": "default", "theme": "light"})")
        << QByteArray(R"({"browser": "/usr/bin/b", "theme": "light"})");
    QTest::newRow("both changed: this machine wins")
        << QByteArray(R"({"theme": "dark"})") << QByteArray(R"({"theme": "custom"})")
        << QByteArray(R"({"theme": "light"})") << QByteArray(R"({"theme": "custom"})");
    QTest::newRow("key added there, key dropped there")
        << QByteArray(R"({"theme": "dark", "old": 1})")
        << QByteArray(R"({"theme": "dark", "old": 1})")
        << QByteArray(R"({"theme": "dark", "new": [1]})")
        << QByteArray(R"({"theme": "dark", "new": [1]})");
}

void TestLibraryMerge::settings_by_key()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, theirs);
    QFETCH(QByteArray, expected);
    // Rows hold valid objects, so the parse result is used without a check.
    auto object = [](const QByteArray &json) { return parse_json(json)->as_object(); };
    // Printed JSON is compared, so both keys and values must match.
    QCOMPARE(write_json(merge_settings(object(base), object(mine), object(theirs)), LineEnding::LF),
             write_json(object(expected), LineEnding::LF));
}

void TestLibraryMerge::notice_names_the_records()
{
    QCOMPARE(conflict_notice({"A", "B"}),
             QStringLiteral("Changed on both machines; this machine's version was kept: A, B"));
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << QString::number(i);
    // With 25 names the notice lists the first 20, up to "19", then counts the other 5.
    QVERIFY(conflict_notice(many).endsWith(QStringLiteral("18, 19 and 5 more")));
}

QTEST_GUILESS_MAIN(TestLibraryMerge)
#include "tst_library_merge.moc"
