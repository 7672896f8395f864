/*
 * Tests the folder grid and the link grid by driving them like a user and checking what they emit
 * and paint. Real mouse clicks, synthetic context-menu events and Return key presses go in, and
 * popup menus are scripted through the testing_support helpers. The tests check item text, item
 * data roles, tooltips, tile icons and grabbed pixels. initTestCase routes the application's
 * network traffic to a local server that never replies, so the tests emit the checker's and
 * favicon service's signals themselves. Data-driven cases pair each _data method with the test of
 * the same name, and icons are compared as images against compose_link_tile output.
 */
#include "core/icon_generator.h"
#include "core/network.h"
#include "core/theme_manager.h"
#include "support/modal.h"
#include "ui_text.h"
#include "widgets/desktop_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane;

namespace {

// Builds a Category with only id and name set; every other field keeps its default.
Category folder(const QString &id, const QString &name)
{
    Category c;
    c.id = id;
    c.name = name;
    return c;
}

// The url and description default to empty strings, and color keeps its default, which
// expected_icon reads back unchanged.
Link link(const QString &id, const QString &title, const QString &url = {},
          const QString &description = {})
{
    Link l;
    l.id = id;
    l.title = title;
    l.url = url;
    l.description = description;
    return l;
}

// Looks a link up by id rather than by row, so tests do not depend on the order set_links lays
// rows out in.
QModelIndex row_of(const LinkGridWidget &grid, const QString &id)
{
    return grid.index_of(id);
}

// Renders the row's DecorationRole icon at LINK_ICON square into an image, so two tiles can be
// compared pixel by pixel with QCOMPARE.
QImage icon_image(const QModelIndex &index)
{
    return index.data(Qt::DecorationRole)
        .value<QIcon>()
        .pixmap(QSize(LINK_ICON, LINK_ICON))
        .toImage();
}

// Renders the tile the grid should show for a link at the same size as icon_image. In these tests
// health is std::nullopt before any check result, false after an unreachable one and true after a
// reachable one; a null QPixmap means no favicon.
QImage expected_icon(const Link &l, const QPixmap &favicon, Health health)
{
    return compose_link_tile(l.title, l.description, l.color, favicon, health, LINK_ICON)
        .pixmap(QSize(LINK_ICON, LINK_ICON))
        .toImage();
}

// Centre of a QListWidget item in viewport coordinates, which is where the mouse helpers deliver
// their events.
QPoint center_of(QListWidget &grid, QListWidgetItem *item)
{
    return grid.visualItemRect(item).center();
}

// Same for model-based views such as the link grid, taking an index instead of an item.
QPoint center_of(QAbstractItemView &view, const QModelIndex &index)
{
    return view.visualRect(index).center();
}

// A real double-click: the view only takes one on the item that was pressed.
void double_click(QAbstractItemView &grid, const QPoint &pos)
{
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, pos);
}

void right_click(QAbstractItemView &grid, const QPoint &pos)
{
    // Builds a mouse-reason context-menu event with the global position mapped from the viewport,
    // and delivers it synchronously to the viewport, where item views handle context menus.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, grid.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(grid.viewport(), &event);
}

// Label of the first entry of both the folder menu and the link menu, with its two blanks, reused
// by every menu expectation.
const QString OPEN = QStringLiteral("Open  (double-click)");

} // namespace

// Each private slot is one test; QTest calls initTestCase first, then the others in declaration
// order.
class TestDesktopGrid : public QObject
{
    Q_OBJECT

    // Accepts connections and never answers: any request a view starts
    // stays pending, and nothing reaches the internet.
    QTcpServer silent;

private Q_SLOTS:
    void initTestCase();

    void folder_items_data();
    void folder_items();
    void double_click_opens_folder();
    void folder_menus_data();
    void folder_menus();
    void no_menu_between_items();
    void return_key_opens_the_selection();
    void folder_icons_shared_per_name();
    void folder_name_and_count_painted();

    void link_labels_and_tooltips_data();
    void link_labels_and_tooltips();
    void result_rows_data();
    void result_rows();
    void link_menu_and_double_click_data();
    void link_menu_and_double_click();
    void health_states();
    void favicon_repaints_its_domain();
};

void TestDesktopGrid::initTestCase()
{
    // Listens on a free loopback port; serverPort() supplies the port the proxy and the test URLs
    // use.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Every request made through Qt's network classes now goes to the silent server, so health
    // checks and favicon fetches never complete on their own.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), silent.serverPort()));
}

void TestDesktopGrid::folder_items_data()
{
    // Rows cover zero, the singular and larger plurals: 1 gives "1 link", while 0 and 11 give "0
    // links" and "11 links".
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("second_line");
    QTest::newRow("none") << 0 << "0 links";
    QTest::newRow("one") << 1 << "1 link";
    QTest::newRow("two") << 2 << "2 links";
    QTest::newRow("eleven") << 11 << "11 links";
    QTest::newRow("twenty-one") << 21 << "21 links";
}

void TestDesktopGrid::folder_items()
{
    QFETCH(int, count);
    QFETCH(QString, second_line);

    FolderGridWidget grid;
    // A count for an id that no folder has must not show anywhere.
    std::map<CategoryId, int> counts{{CategoryId("w"), count}, {CategoryId("gone"), 7}};
    // The base folder is always row 0, ahead of the given folders, so two folders make three rows.
    // Its count is absent from the map and shows as "0 links".
    grid.set_folders({folder("w", "Work"), folder("p", "Play")}, counts, "Base Folder");

    QCOMPARE(grid.count(), 3);
    QCOMPARE(grid.item(0)->text(), QStringLiteral("Base Folder\n0 links"));
    // The base item carries no category id at all, which is how it differs from user folders.
    QVERIFY(!grid.item(0)->data(CATEGORY_ID_ROLE).isValid());
    QCOMPARE(grid.item(1)->text(), "Work\n" + second_line);
    QCOMPARE(grid.item(1)->data(CATEGORY_ID_ROLE).toString(), QStringLiteral("w"));
    QCOMPARE(grid.item(2)->text(), QStringLiteral("Play\n0 links"));
    QCOMPARE(grid.item(2)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignTop));

    // A refill replaces everything, the selection included.
    grid.setCurrentRow(2);
    // The std::nullopt key holds the base folder's count, so for count 21 the only row reads "Base
    // Folder\n21 links".
    grid.set_folders({}, {{std::nullopt, count}}, "Base Folder");
    QCOMPARE(grid.count(), 1);
    QCOMPARE(grid.item(0)->text(), "Base Folder\n" + second_line);
    QVERIFY(grid.selectedItems().isEmpty());
}

void TestDesktopGrid::double_click_opens_folder()
{
    FolderGridWidget grid;
    // The grid must be shown and exposed so visualItemRect has real geometry and mouse events
    // reach the viewport.
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.set_folders({folder("w", "Work")}, {}, "Base Folder");
    QSignalSpy opened(&grid, &FolderGridWidget::folder_opened);

    // Row 0 is the base folder and row 1 is "w"; the third double-click hits empty space and emits
    // nothing, which is why exactly two signals are expected.
    double_click(grid, center_of(grid, grid.item(0)));
    double_click(grid, center_of(grid, grid.item(1)));
    // Far below every item.
    double_click(grid, QPoint(300, 390));

    QCOMPARE(opened.count(), 2);
    // A default-constructed CategoryId stands for the base folder.
    QCOMPARE(opened[0][0].value<CategoryId>(), CategoryId());
    QCOMPARE(opened[1][0].value<CategoryId>(), CategoryId("w"));
}

void TestDesktopGrid::folder_menus_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("signal"); // empty: none expected
    QTest::addColumn<QStringList>("entries");

    // The base folder's menu lacks Rename and Delete folder; "---" is what the helper records
    // between Export folder... and Delete folder.
    const QStringList base{OPEN, "Open All Links", "Export folder..."};
    const QStringList user{OPEN,  "Open All Links", "Rename", "Export folder...",
                           "---", "Delete folder"};
    QTest::newRow("base open") << 0 << OPEN << "folder_opened" << base;
    QTest::newRow("base export") << 0 << "Export folder..."
                                 << "export_requested" << base;
    // An empty entry means the menu is dismissed; folder_menus passes "(none)" to the helper for
    // it.
    QTest::newRow("base dismissed") << 0 << ""
                                    << "" << base;
    QTest::newRow("user open") << 1 << OPEN << "folder_opened" << user;
    QTest::newRow("user rename") << 1 << "Rename"
                                 << "rename_requested" << user;
    QTest::newRow("user export") << 1 << "Export folder..."
                                 << "export_requested" << user;
    QTest::newRow("user delete") << 1 << "Delete folder"
                                 << "delete_requested" << user;
    QTest::newRow("user dismissed") << 1 << ""
                                    << "" << user;
}

void TestDesktopGrid::folder_menus()
{
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(QString, signal);
    QFETCH(QStringList, entries);

    FolderGridWidget grid;
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.set_folders({folder("w", "Work")}, {}, "Base Folder");

    QStringList fired;
    QVariant payload;
    // Each recorder appends its signal's name and keeps the last argument. The generic parameter
    // lets one recorder take whatever argument type each signal carries.
    auto record = [&](const char *name) {
        return [&fired, &payload, name](const auto &id) {
            fired << QString::fromLatin1(name);
            payload = QVariant::fromValue(id);
        };
    };
    connect(&grid, &FolderGridWidget::folder_opened, this, record("folder_opened"));
    connect(&grid, &FolderGridWidget::rename_requested, this, record("rename_requested"));
    connect(&grid, &FolderGridWidget::export_requested, this, record("export_requested"));
    connect(&grid, &FolderGridWidget::delete_requested, this, record("delete_requested"));

    QStringList seen;
    // An entry that does not exist closes the menu without a choice.
    testing_support::choose_next_menu_entry(entry.isEmpty() ? "(none)" : entry, &seen);
    // The helper is armed before the right-click, so it acts on the menu that click opens.
    right_click(grid, center_of(grid, grid.item(row)));

    // seen holds every entry the menu showed, so the entry list is checked even when nothing is
    // chosen.
    QCOMPARE(seen, entries);
    if (signal.isEmpty()) {
        QVERIFY(fired.isEmpty());
        return;
    }
    QCOMPARE(fired, QStringList{signal});
    // Rename and delete carry the plain id string "w"; open and export carry a CategoryId, which
    // is empty for the base row.
    if (signal == "rename_requested" || signal == "delete_requested")
        QCOMPARE(payload.toString(), QStringLiteral("w"));
    else
        QCOMPARE(payload.value<CategoryId>(), row == 0 ? CategoryId() : CategoryId("w"));
}

void TestDesktopGrid::no_menu_between_items()
{
    FolderGridWidget grid;
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.set_folders({folder("w", "Work")}, {}, "Base Folder");

    bool menu_shown = false;
    // If any modal widget appears it is recorded and closed, so a wrongly opened menu fails the
    // test instead of hanging it. The watcher's limit of 50 is shorter than the 80 ms waited
    // below.
    testing_support::when_modal(
        [&](QWidget *w) {
            menu_shown = true;
            w->close();
        },
        50);
    // This point lies far below both items.
    right_click(grid, QPoint(300, 390));
    QTest::qWait(80); // lets the watcher above give up
    QVERIFY(!menu_shown);
}

void TestDesktopGrid::return_key_opens_the_selection()
{
    FolderGridWidget folders;
    folders.set_folders({folder("w", "Work")}, {}, "Base Folder");
    LinkGridWidget links;
    links.set_links({link("a", "Alpha", "https://a.example/")});

    // The same checks run on both grids, each shown and then hidden in turn.
    for (QAbstractItemView *grid : std::initializer_list<QAbstractItemView *>{&folders, &links}) {
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        grid->setFocus();
        // Makes row 0 current and selected, so Return has a selection to open.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QSignalSpy activated(grid, &QAbstractItemView::activated);
        // The spies are made inside the loop so their counts start at zero for each grid. Only one
        // of the two open signals can fire per grid, so their sum is checked.
        QSignalSpy opened_folder(&folders, &FolderGridWidget::folder_opened);
        QSignalSpy opened_link(&links, &LinkGridWidget::item_opened);
        // The selected item opens; the key goes no further.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(opened_folder.count() + opened_link.count(), 1);
        QCOMPARE(activated.count(), 0);
        // Without a selection the view has the key, and nothing opens.
        grid->selectionModel()->clearSelection();
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(opened_folder.count() + opened_link.count(), 1);
        grid->hide();
    }
}

void TestDesktopGrid::folder_icons_shared_per_name()
{
    FolderGridWidget grid;
    FolderGridWidget other;
    // Rows 1 to 3 follow the base at row 0; two folders share the name "Twin".
    grid.set_folders({folder("a", "Twin"), folder("b", "Twin"), folder("c", "Solo")}, {},
                     "Base Folder");
    other.set_folders({folder("d", "Twin")}, {}, "Base Folder");

    // Equal cache keys mean the items hold the same shared icon, not merely equal pixels.
    const qint64 twin = grid.item(1)->icon().cacheKey();
    QCOMPARE(grid.item(2)->icon().cacheKey(), twin);
    // Sharing also crosses widget instances, so the cache lives outside any grid.
    QCOMPARE(other.item(1)->icon().cacheKey(), twin);
    QVERIFY(grid.item(3)->icon().cacheKey() != twin);
    // The cache key is the name, a bar and the size 68, and the cached icon paints exactly like a
    // freshly generated one at that size.
    QCOMPARE(FOLDER_ICON_CACHE.value("Twin|68").cacheKey(), twin);
    QCOMPARE(grid.item(1)->icon().pixmap(68, 68).toImage(),
             generate_folder_icon("Twin", 68).pixmap(68, 68).toImage());

    // After a rename the folder takes the icon of its new name; the old one stays.
    grid.set_folders({folder("a", "Renamed"), folder("b", "Twin")}, {}, "Base Folder");
    // Row 1 is now "Renamed" and gets that name's cached icon, while "Twin" keeps its entry for
    // row 2.
    QVERIFY(grid.item(1)->icon().cacheKey() != twin);
    QCOMPARE(grid.item(1)->icon().cacheKey(), FOLDER_ICON_CACHE.value("Renamed|68").cacheKey());
    QCOMPARE(grid.item(2)->icon().cacheKey(), twin);
    QVERIFY(FOLDER_ICON_CACHE.contains("Twin|68"));
}

// Where two grabs of the same grid differ, within a rectangle.
QRect difference(const QImage &a, const QImage &b, const QRect &within)
{
    // found starts as a null rectangle and each differing pixel is united into it. The result is
    // the bounding box of all differences, still invalid if none exist. within must lie inside
    // both images.
    QRect found;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

void TestDesktopGrid::folder_name_and_count_painted()
{
    FolderGridWidget grid;
    // The stylesheet built from the colours of an empty theme object is applied, so font and
    // spacing come from the stylesheet as in the checks below.
    grid.setStyleSheet(build_stylesheet(get_colors(JsonValue(JsonObject()))));
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Refills the grid with one folder "W", lays items out at once so the rects are current, and
    // grabs the viewport as RGB32 so pixel values compare exactly.
    auto grab = [&](const QString &base_name, int count) {
        grid.set_folders({folder("w", "W")}, {{std::nullopt, count}}, base_name);
        grid.doItemsLayout();
        return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage shown = grab("Base Folder", 3);
    const QRect base = grid.visualItemRect(grid.item(0));
    const QRect w = grid.visualItemRect(grid.item(1));

    // The name: one row below the icon (whose colour follows the name, so it
    // is left out), as wide as the whole name: not cut, not wrapped.
    const QRect text_area = base.adjusted(0, 8 + FOLDER_ICON, 0, 0);
    // Only the base name differs between the two grabs, so the difference box is where the name
    // was drawn.
    const QRect name = difference(shown, grab(QString(), 3), text_area);
    QVERIFY(name.isValid());
    // A width within 3 pixels of the font's advance means the name was neither elided nor wrapped,
    // and a height under one line spacing plus 2 means it occupies a single row.
    const int advance = QFontMetrics(grid.font()).horizontalAdvance("Base Folder");
    QVERIFY2(std::abs(name.width() - advance) <= 3,
             qPrintable(QStringLiteral("%1 vs %2").arg(name.width()).arg(advance)));
    QVERIFY(name.height() < QFontMetrics(grid.font()).lineSpacing() + 2);

    // The count line: below the name, inside the item.
    const QRect count = difference(shown, grab("Base Folder", 12345), text_area);
    QVERIFY(count.isValid());
    QVERIFY(count.top() > name.bottom());
    QVERIFY(count.bottom() <= base.bottom());

    // Wallpaper shows between the two items.
    const QRgb background =
        shown.pixel(grid.viewport()->width() - 2, grid.viewport()->height() - 2);
    // Sampling on a row halfway down the icon, at least 6 background pixels must lie between the
    // two item centres.
    const int y = base.top() + FOLDER_ICON / 2;
    int gap = 0;
    for (int x = base.center().x(); x < w.center().x(); ++x)
        gap = shown.pixel(x, y) == background ? gap + 1 : gap;
    QVERIFY2(gap >= 6, qPrintable(QString::number(gap)));
}

void TestDesktopGrid::link_labels_and_tooltips_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("with_folder");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("tip");

    // The tooltip wraps its text in a white-space:pre div so doubled blanks such as "two  blanks"
    // survive. Parts are joined with <br> and the description follows an empty line. The title is
    // HTML-escaped in the tooltip but not in the label.
    const QString div = QStringLiteral("<div style=\"white-space:pre\">");
    QTest::newRow("titled") << "Docs"
                            << "https://d.example/"
                            << "" << false << "Docs" << div + "Docs<br>https://d.example/</div>";
    QTest::newRow("described") << "A <b>&"
                               << "https://d.example/"
                               << "two  blanks" << false << "A <b>&"
                               << div + "A &lt;b&gt;&amp;<br>https://d.example/<br><br>two  "
                                        "blanks</div>";
    // Without a title the label falls back to the URL while the tooltip says "(untitled)"; with
    // neither, the tooltip still keeps an empty URL line.
    QTest::newRow("untitled") << ""
                              << "https://u.example/p"
                              << "" << false << "https://u.example/p"
                              << div + "(untitled)<br>https://u.example/p</div>";
    QTest::newRow("nothing") << ""
                             << ""
                             << "" << false << "(untitled)" << div + "(untitled)<br></div>";
    // A resolver adds the folder name as a second label line and leaves the tooltip unchanged. In
    // the untitled case the id is the empty string, not nullopt, so value_or gives "" and the line
    // reads "Folder of ".
    QTest::newRow("with folder") << "Docs"
                                 << "https://d.example/"
                                 << "" << true << "Docs\nFolder of Docs"
                                 << div + "Docs<br>https://d.example/</div>";
    QTest::newRow("untitled with folder")
        << ""
        << ""
        << "" << true << "(untitled)\nFolder of " << div + "(untitled)<br></div>";
}

void TestDesktopGrid::link_labels_and_tooltips()
{
    QFETCH(QString, title);
    QFETCH(QString, url);
    QFETCH(QString, description);
    QFETCH(bool, with_folder);
    QFETCH(QString, label);
    QFETCH(QString, tip);

    LinkGridWidget grid;
    Link l = link("x", title, url, description);
    // The category id copies the title, giving the resolver a distinct id per row; the
    // CATEGORY_ID_ROLE check reads it back.
    l.category_id = title;
    // A default-constructed resolver is left empty when with_folder is false, and those rows get
    // no folder line.
    FolderNameResolver resolver;
    if (with_folder)
        resolver = [](const CategoryId &id) { return "Folder of " + id.value_or("?"); };
    grid.set_links({l}, resolver);

    QCOMPARE(grid.count(), 1);
    const QModelIndex item = grid.index_at(0);
    QCOMPARE(item.data(LINK_ID_ROLE).toString(), QStringLiteral("x"));
    QCOMPARE(item.data(CATEGORY_ID_ROLE).toString(), title);
    QCOMPARE(item.data().toString(), label);
    QCOMPARE(item.data(Qt::ToolTipRole).toString(), tip);
    QCOMPARE(item.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignTop));
    // With no favicon service and no checker, the tile has no favicon and no health badge.
    QCOMPARE(icon_image(item), expected_icon(l, QPixmap(), std::nullopt));
}

// A result's title takes two rows, as on a tile, its folder a third, in
// the stylesheet's font.
void TestDesktopGrid::result_rows_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("title_rows");
    // "Docs" fits on one row, three words wrap onto two, and the long title is cut to two.
    QTest::newRow("short") << "Docs" << 1;
    QTest::newRow("three words") << "Debian Wiki Index" << 2;
    QTest::newRow("long") << "The documentation of the standard library, all of it" << 2;
}

void TestDesktopGrid::result_rows()
{
    QFETCH(QString, title);
    QFETCH(int, title_rows);
    LinkGridWidget grid;
    grid.setStyleSheet(build_stylesheet(get_colors(JsonValue(JsonObject()))));
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The resolver always answers "Work", which supplies the folder row.
    grid.set_links({link("x", title, "https://d.example/")},
                   [](const CategoryId &) { return QStringLiteral("Work"); });
    grid.doItemsLayout();

    // shown_rows(0) lists the text rows actually displayed for row 0, with the folder last.
    const QStringList rows = grid.shown_rows(0);
    QCOMPARE(rows.size(), title_rows + 1);
    QCOMPARE(rows.last(), QStringLiteral("Work"));
    const QString joined = rows.mid(0, title_rows).join(QLatin1Char(' ')).simplified();
    // A cut title must end with the ellipsis U+2026; otherwise the rows, joined by blanks and
    // simplified, give back the title exactly.
    if (title_rows == 2 && joined != title)
        QVERIFY2(joined.endsWith(QChar(0x2026)), qPrintable(joined));
    else
        QCOMPARE(joined, title);
    // Every row lies inside the item.
    const int line = QFontMetrics(grid.font()).lineSpacing();
    // Top 8, the icon, 4, three text lines and 4 at the bottom must all fit within the item's
    // height.
    QVERIFY(8 + LINK_ICON + 4 + 3 * line + 4 <= grid.visualRect(grid.index_at(0)).height());
}

void TestDesktopGrid::link_menu_and_double_click_data()
{
    QTest::addColumn<QString>("entry"); // empty: double-click
    QTest::addColumn<QString>("signal");
    QTest::newRow("double-click") << ""
                                  << "item_opened";
    QTest::newRow("open") << OPEN << "item_opened";
    QTest::newRow("show in folder") << "Show in Folder"
                                    << "show_in_folder_requested";
    QTest::newRow("edit") << "Edit"
                          << "edit_requested";
    QTest::newRow("move") << "Move to folder..."
                          << "move_to_requested";
    QTest::newRow("delete") << "Delete"
                            << "delete_requested";
    // "(none)" names no entry, so the menu closes without a choice and no signal is expected.
    QTest::newRow("dismissed") << "(none)"
                               << "";
}

void TestDesktopGrid::link_menu_and_double_click()
{
    QFETCH(QString, entry);
    QFETCH(QString, signal);

    LinkGridWidget grid;
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The test acts on "b" in row 1, so a signal carrying "b" proves it names the clicked item
    // rather than the first one.
    grid.set_links({link("a", "Alpha"), link("b", "Beta")});

    QStringList fired;
    auto record = [&](const char *name) {
        // Records "name:id", for example "edit_requested:b".
        return [&fired, name](const QString &id) { fired << QString::fromLatin1(name) + ":" + id; };
    };
    connect(&grid, &LinkGridWidget::item_opened, this, record("item_opened"));
    connect(&grid, &LinkGridWidget::edit_requested, this, record("edit_requested"));
    connect(&grid, &LinkGridWidget::show_in_folder_requested, this,
            record("show_in_folder_requested"));
    connect(&grid, &LinkGridWidget::move_to_requested, this, record("move_to_requested"));
    connect(&grid, &LinkGridWidget::delete_requested, this, record("delete_requested"));

    const QPoint pos = center_of(grid, row_of(grid, "b"));
    if (entry.isEmpty()) {
        double_click(grid, pos);
    } else {
        QStringList seen;
        testing_support::choose_next_menu_entry(entry, &seen);
        right_click(grid, pos);
        QCOMPARE(seen, (QStringList{OPEN, "Show in Folder", "Edit", "Move to folder...", "---",
                                    "Delete"}));
    }
    QCOMPARE(fired, signal.isEmpty() ? QStringList() : QStringList{signal + ":b"});
}

void TestDesktopGrid::health_states()
{
    LinkHealthChecker checker;
    // The checker goes in as the second constructor argument; the test emits its link_checked
    // signal directly.
    LinkGridWidget grid(nullptr, &checker);
    // The links point at the silent server, so any real check the grid starts never answers.
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
    const Link shown = link("s", "Shown", base + "s");
    const Link later = link("l", "Later", base + "l");
    // The fourth part of the tooltip parts is the warning note added after an unreachable result.
    const QString plain_tip = tooltip({"Later", later.url});
    const QString warned_tip =
        tooltip({"Later", later.url, QString(), QStringLiteral("⚠ Unreachable on last check")});

    grid.set_links({shown});
    // A result for a link that is not shown is kept for a later result list.
    Q_EMIT checker.link_checked("l", false);
    QCOMPARE(icon_image(grid.index_at(0)), expected_icon(shown, QPixmap(), std::nullopt));
    // Refilling with "l" applies the stored unreachable result straight away: warning tooltip and
    // unreachable badge.
    grid.set_links({later});
    QCOMPARE(grid.index_at(0).data(Qt::ToolTipRole).toString(), warned_tip);
    QCOMPARE(icon_image(grid.index_at(0)), expected_icon(later, QPixmap(), false));

    // Reachable after unreachable removes badge and note, and repaints the row.
    QSignalSpy repaints(grid.model(), &QAbstractItemModel::dataChanged);
    Q_EMIT checker.link_checked("l", true);
    QVERIFY(repaints.count() >= 1);
    QCOMPARE(repaints.last()[0].toModelIndex().row(), 0);
    repaints.clear();
    // A result for an id with no row emits no dataChanged.
    Q_EMIT checker.link_checked("nowhere", false);
    QCOMPARE(repaints.count(), 0);
    QCOMPARE(grid.index_at(0).data(Qt::ToolTipRole).toString(), plain_tip);
    QCOMPARE(icon_image(grid.index_at(0)), expected_icon(later, QPixmap(), true));
    // The reachable badge must differ visibly from the unreachable one.
    QVERIFY(icon_image(grid.index_at(0)) != expected_icon(later, QPixmap(), false));

    Q_EMIT checker.link_checked("l", false);
    QCOMPARE(grid.index_at(0).data(Qt::ToolTipRole).toString(), warned_tip);

    // An empty result list keeps every state.
    grid.set_links({});
    QCOMPARE(grid.count(), 0);
    grid.set_links({shown, later});
    // After the empty refill, "l" still shows its warning and "s" is still unchecked.
    QCOMPARE(row_of(grid, "l").data(Qt::ToolTipRole).toString(), warned_tip);
    QCOMPARE(icon_image(row_of(grid, "s")), expected_icon(shown, QPixmap(), std::nullopt));

    // An empty URL is reported unreachable from inside check, at the row's first look.
    const Link empty = link("e", "Empty");
    // No result is emitted by the test here; the unreachable state appears at once.
    grid.set_links({empty});
    QCOMPARE(
        grid.index_at(0).data(Qt::ToolTipRole).toString(),
        tooltip({"Empty", QString(), QString(), QStringLiteral("⚠ Unreachable on last check")}));
    QCOMPARE(icon_image(grid.index_at(0)), expected_icon(empty, QPixmap(), false));
}

void TestDesktopGrid::favicon_repaints_its_domain()
{
    // A temporary directory serves as the favicon cache and is removed when the test ends.
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    FaviconService service(cache.path());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    // Both fetch routes point at the silent server, so a favicon only appears when the test writes
    // a file into the cache and emits favicon_ready.
    service.set_direct_url_pattern(base + "/{domain}/favicon.ico");
    service.set_lookup_base(base);

    QImage known(16, 16, QImage::Format_ARGB32);
    known.fill(QColor(200, 40, 40));
    // Cache files are named after the domain plus ".png", which get_cached_pixmap("known.example")
    // reads back below.
    QVERIFY(known.save(cache.filePath("known.example.png"), "PNG"));

    LinkGridWidget grid(&service);
    const Link a = link("a", "A", "https://www.one.example/x");
    const Link b = link("b", "B", "https://one.example/y");
    const Link c = link("c", "C", "https://two.example/");
    const Link k = link("k", "K", "https://known.example/");
    const Link n = link("n", "N"); // no domain
    grid.set_links({a, b, c, k, n});

    // A favicon already in the cache is used at the fill.
    const QPixmap known_px = service.get_cached_pixmap("known.example");
    QVERIFY(!known_px.isNull());
    QCOMPARE(icon_image(row_of(grid, "k")), expected_icon(k, known_px, std::nullopt));
    QCOMPARE(icon_image(row_of(grid, "a")), expected_icon(a, QPixmap(), std::nullopt));
    const QImage c_before = icon_image(row_of(grid, "c"));
    const QImage n_before = icon_image(row_of(grid, "n"));

    QImage arrived(16, 16, QImage::Format_ARGB32);
    arrived.fill(QColor(20, 200, 60));
    // The file is written after the fill, so a and b showed no favicon until the signal below.
    QVERIFY(arrived.save(cache.filePath("one.example.png"), "PNG"));
    // Also for the domainless link's lookups, were any made.
    QVERIFY(arrived.save(cache.filePath(".png"), "PNG"));
    const QPixmap arrived_px = service.get_cached_pixmap("one.example");
    QVERIFY(!arrived_px.isNull());

    // The signal repaints every row of that domain from the cache and leaves other domains
    // unchanged.
    Q_EMIT service.favicon_ready("one.example");
    QCOMPARE(icon_image(row_of(grid, "a")), expected_icon(a, arrived_px, std::nullopt));
    QCOMPARE(icon_image(row_of(grid, "b")), expected_icon(b, arrived_px, std::nullopt));
    QCOMPARE(icon_image(row_of(grid, "c")), c_before);

    // An empty domain leaves the domainless row as it was, even though ".png" now exists in the
    // cache.
    Q_EMIT service.favicon_ready(QString());
    QCOMPARE(icon_image(row_of(grid, "n")), n_before);
}

// QTEST_MAIN creates the QApplication the widgets need and runs every slot. The .moc include is
// required because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestDesktopGrid)
#include "tst_desktop_grid.moc"
