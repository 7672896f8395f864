// The folder page in a shown window: every link has a cell of its own and
// can be reached, links without a stored cell flow through the columns that
// fit, places stay put while other links change, Arrange, and dragging.
#include "core/library_commands.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "support/fixtures.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QNetworkProxy>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <memory>

using namespace orvane;

namespace {

Link make_link(const QString &id, int x = -1, int y = -1)
{
    Link link;
    link.id = id;
    link.title = id;
    link.url = QStringLiteral("https://%1.example/").arg(id);
    if (x >= 0) {
        link.x = GridCoord::from_int(x);
        link.y = GridCoord::from_int(y);
    }
    return link;
}

std::vector<Link> numbered(int count, const QString &prefix = QStringLiteral("l"))
{
    std::vector<Link> links;
    for (int i = 0; i < count; ++i) {
        Link link = make_link(prefix + QString::number(i));
        link.order = i;
        links.push_back(link);
    }
    return links;
}

QString cell_of(DesktopCanvas *canvas, const QString &id)
{
    const Cell cell = canvas->_link_cell.value(id);
    return QStringLiteral("%1,%2").arg(cell.column).arg(cell.row);
}

QHash<QString, QPoint> positions(DesktopCanvas *canvas)
{
    QHash<QString, QPoint> out;
    for (auto it = canvas->_tiles.constBegin(); it != canvas->_tiles.constEnd(); ++it)
        out.insert(it.key(), it.value()->pos());
    return out;
}

QScrollArea *scroll_of(DesktopCanvas *canvas)
{
    return qobject_cast<QScrollArea *>(canvas->parentWidget()->parentWidget());
}

// Whether the tile lies wholly inside the page's visible area.
bool visible_in_page(DesktopCanvas *canvas, const QString &id)
{
    QWidget *viewport = canvas->parentWidget();
    const QWidget *tile = canvas->tile(id);
    const QRect shown(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
    return viewport->rect().contains(shown);
}

} // namespace

class TestFolderPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void every_link_has_a_cell_and_is_reachable();
    void columns_follow_the_window_data();
    void columns_follow_the_window();
    void resize_flows_only_unplaced_links();
    void other_tiles_stay_put_data();
    void other_tiles_stay_put();
    void arrange_from_menu_and_undo_data();
    void arrange_from_menu_and_undo();
    void drag_near_edge_scrolls();
    void drop_on_taken_cell_goes_to_nearest_free();
    void folders_reordered_by_drag();

private:
    MainWindow &open(const std::vector<Link> &links, QSize size = QSize(1020, 700),
                     const std::vector<Category> &folders = {});
    DesktopCanvas *canvas() const { return win_->folder_page()->canvas(); }

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> win_;
};

void TestFolderPage::initTestCase()
{
    // Favicon and health requests go to a dead local proxy.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

void TestFolderPage::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
}

void TestFolderPage::cleanup()
{
    win_.reset();
    tmp_.reset();
}

MainWindow &TestFolderPage::open(const std::vector<Link> &links, QSize size,
                                 const std::vector<Category> &folders)
{
    seed_library(tmp_->path() + QStringLiteral("/Orvane"), folders, links);
    win_ = std::make_unique<MainWindow>();
    win_->resize(size);
    win_->show();
    if (!QTest::qWaitForWindowExposed(win_.get()))
        qFatal("window not shown");
    if (folders.empty())
        win_->open_folder(std::nullopt);
    return *win_;
}

void TestFolderPage::every_link_has_a_cell_and_is_reachable()
{
    open(numbered(900));
    QCOMPARE(canvas()->_tiles.size(), 900);
    QSet<QString> taken;
    for (const QPoint &p : positions(canvas()))
        taken.insert(QStringLiteral("%1,%2").arg(p.x()).arg(p.y()));
    QCOMPARE(taken.size(), 900);

    // By keyboard: down the first column, then along the last row.
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Right);
    QCOMPARE(canvas()->_selected_id, std::optional<QString>(QStringLiteral("l0")));
    for (int i = 0; i < 1000 && canvas()->move_selection(0, 1); ++i)
        ;
    QTest::keyClick(canvas(), Qt::Key_Down);
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(canvas(), Qt::Key_Right);
    QCOMPARE(canvas()->_selected_id, std::optional<QString>(QStringLiteral("l899")));
    QVERIFY(visible_in_page(canvas(), QStringLiteral("l899")));

    // And by scrolling to it.
    QScrollArea *scroll = scroll_of(canvas());
    scroll->verticalScrollBar()->setValue(0);
    QVERIFY(!visible_in_page(canvas(), QStringLiteral("l899")));
    scroll->ensureWidgetVisible(canvas()->tile(QStringLiteral("l899")));
    QVERIFY(visible_in_page(canvas(), QStringLiteral("l899")));
}

void TestFolderPage::columns_follow_the_window_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::newRow("default window: two rows") << 1020 << 2;
    QTest::newRow("wide window: one row") << 3800 << 1;
}

void TestFolderPage::columns_follow_the_window()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    open(numbered(10), QSize(width, 700));
    QScrollArea *scroll = scroll_of(canvas());
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QSet<int> used_rows;
    for (const QString &id : canvas()->_link_cell.keys()) {
        QVERIFY2(visible_in_page(canvas(), id), qPrintable(id));
        used_rows.insert(canvas()->_link_cell.value(id).row);
    }
    QCOMPARE(used_rows.size(), rows);
}

void TestFolderPage::resize_flows_only_unplaced_links()
{
    std::vector<Link> links = numbered(10);
    links.push_back(make_link(QStringLiteral("placed"), 12, 0));
    MainWindow &w = open(links, QSize(2000, 700));
    QCOMPARE(cell_of(canvas(), "l9"), QStringLiteral("9,0"));
    QCOMPARE(cell_of(canvas(), "placed"), QStringLiteral("12,0"));

    w.resize(640, 700);
    QTRY_VERIFY(canvas()->flow_columns() < 10);
    const int columns = canvas()->flow_columns();
    QCOMPARE(cell_of(canvas(), "l9"), QStringLiteral("%1,%2").arg(9 % columns).arg(9 / columns));
    QCOMPARE(cell_of(canvas(), "placed"), QStringLiteral("12,0"));
    // The stored cell beyond the width is what brings the side scroll bar.
    QTRY_VERIFY(scroll_of(canvas())->horizontalScrollBar()->isVisible());
    QCOMPARE(canvas()->_occupied.size(), size_t(11));
}

void TestFolderPage::other_tiles_stay_put_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << "add";
    QTest::newRow("move") << "move";
    QTest::newRow("delete") << "delete";
    QTest::newRow("move to another folder") << "away";
}

void TestFolderPage::other_tiles_stay_put()
{
    QFETCH(QString, change);
    std::vector<Category> folders{make_folder(QStringLiteral("f"), QStringLiteral("F")),
                                  make_folder(QStringLiteral("g"), QStringLiteral("G"), 1)};
    std::vector<Link> links = numbered(12);
    for (Link &link : links)
        link.category_id = QStringLiteral("f");
    MainWindow &w = open(links, QSize(1020, 700), folders);
    w.open_folder(QStringLiteral("f"));
    QHash<QString, QPoint> before = positions(canvas());

    LibraryCommands *commands = &w.commands();
    if (change == QLatin1String("add")) {
        QVERIFY(commands->add_link(QStringLiteral("f"),
                                   {QStringLiteral("New"), QStringLiteral("https://new.example/"),
                                    QString(), std::nullopt}));
        QCOMPARE(canvas()->_tiles.size(), 13);
    } else if (change == QLatin1String("move")) {
        QVERIFY(commands->place_link(QStringLiteral("l3"), 0, 5));
        before.remove(QStringLiteral("l3"));
        QCOMPARE(cell_of(canvas(), "l3"), QStringLiteral("0,5"));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(commands->delete_link(QStringLiteral("l3")));
        before.remove(QStringLiteral("l3"));
    } else {
        QVERIFY(commands->move_link(QStringLiteral("l3"), QStringLiteral("g")));
        before.remove(QStringLiteral("l3"));
    }
    const QHash<QString, QPoint> after = positions(canvas());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        QCOMPARE(after.value(it.key()), it.value());

    // Undone, the link comes back to where it was shown.
    if (change != QLatin1String("add")) {
        const QPoint l3 = DesktopCanvas::_cell_to_pixel(3, 0);
        commands->undo_stack()->undo();
        QCOMPARE(positions(canvas()).value(QStringLiteral("l3")), l3);
    }
}

void TestFolderPage::arrange_from_menu_and_undo_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("name") << "Arrange by Name" << QStringList{"apple", "Kiwi", "mango", "Zest"};
    QTest::newRow("address") << "Arrange by Address"
                             << QStringList{"mango", "Zest", "apple", "Kiwi"};
    QTest::newRow("date added") << "Arrange by Date Added"
                                << QStringList{"Zest", "apple", "mango", "Kiwi"};
}

void TestFolderPage::arrange_from_menu_and_undo()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, expected);
    const QStringList titles{"Zest", "apple", "mango", "Kiwi"};
    const QStringList urls{"https://b.example/", "https://www.c.example/", "http://a.example/",
                           "https://d.example/"};
    std::vector<Link> links;
    for (int i = 0; i < titles.size(); ++i) {
        Link link = make_link(titles[i]);
        link.url = urls[i];
        links.push_back(link);
    }
    // One was dragged far away: arranging brings it into the columns.
    links[3].x = GridCoord::from_int(6);
    links[3].y = GridCoord::from_int(4);
    MainWindow &w = open(links);
    const QHash<QString, QPoint> before = positions(canvas());
    const int columns = canvas()->flow_columns();

    QTimer::singleShot(0, [&] {
        auto menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            if (action->text() == entry)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    w.toolbar()->options_button()->click();

    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(cell_of(canvas(), expected[i]),
                 QStringLiteral("%1,%2").arg(i % columns).arg(i / columns));
    QCOMPARE(w.commands().undo_stack()->count(), 1);
    w.commands().undo_stack()->undo();
    QCOMPARE(positions(canvas()), before);
}

void TestFolderPage::drag_near_edge_scrolls()
{
    MainWindow &w = open(numbered(300));
    QScrollArea *scroll = scroll_of(canvas());
    QWidget *viewport = scroll->viewport();
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    QSignalSpy placed(canvas(), &DesktopCanvas::position_changed);

    LinkTile *tile = canvas()->tile(QStringLiteral("l0"));
    QWindow *window = w.windowHandle();
    const QPoint grab = tile->mapTo(&w, QPoint(TILE_W / 2, TILE_H / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    const QPoint near_bottom =
        viewport->mapTo(&w, QPoint(viewport->width() / 2, viewport->height() - 6));
    QTest::mouseMove(window, grab + QPoint(20, 20));
    QTest::mouseMove(window, near_bottom);
    QWidget *target = canvas()->findChild<QWidget *>(QStringLiteral("dropTarget"));
    QVERIFY(target && target->isVisible());
    QTRY_VERIFY(scroll->verticalScrollBar()->value() > 3 * CELL_H);
    // The tile stays under the pointer while the page scrolls.
    QCOMPARE(tile->mapTo(&w, QPoint(TILE_W / 2, TILE_H / 2)), near_bottom);
    QTest::mouseRelease(window, Qt::LeftButton, {}, near_bottom);
    QVERIFY(!target->isVisible());

    QCOMPARE(placed.size(), 1);
    QVERIFY(placed[0][2].toInt() > 5);
    // The outline showed the cell the tile went to.
    QCOMPARE(target->pos(), tile->pos());
    const Link *link = find_link(w.storage().links(), QStringLiteral("l0"));
    QCOMPARE(int(link->y->value), placed[0][2].toInt());
}

void TestFolderPage::drop_on_taken_cell_goes_to_nearest_free()
{
    MainWindow &w =
        open({make_link(QStringLiteral("a"), 0, 0), make_link(QStringLiteral("b"), 2, 0),
              make_link(QStringLiteral("c"), 3, 0)});
    QWindow *window = w.windowHandle();
    const QPoint from = canvas()->tile(QStringLiteral("a"))->mapTo(&w, QPoint(10, 10));
    const QPoint onto = canvas()->tile(QStringLiteral("b"))->mapTo(&w, QPoint(10, 10));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from + QPoint(30, 0));
    QTest::mouseMove(window, onto);
    QTest::mouseRelease(window, Qt::LeftButton, {}, onto);

    QCOMPARE(cell_of(canvas(), "a"), QStringLiteral("1,0"));
    QCOMPARE(cell_of(canvas(), "b"), QStringLiteral("2,0"));
    const Link *a = find_link(w.storage().links(), QStringLiteral("a"));
    QCOMPARE(QStringLiteral("%1,%2").arg(a->x->value).arg(a->y->value), QStringLiteral("1,0"));
}

void TestFolderPage::folders_reordered_by_drag()
{
    MainWindow &w = open({}, QSize(1020, 700),
                         {make_folder(QStringLiteral("a"), QStringLiteral("Alpha"), 0),
                          make_folder(QStringLiteral("b"), QStringLiteral("Beta"), 1),
                          make_folder(QStringLiteral("c"), QStringLiteral("Gamma"), 2)});
    FolderGridWidget *grid = w.desktop_page()->grid();
    const auto names = [grid] {
        QStringList out;
        for (int i = 0; i < grid->count(); ++i)
            out << grid->item(i)->text().section(QLatin1Char('\n'), 0, 0);
        return out;
    };
    QCOMPARE(names(), (QStringList{"Base Folder", "Alpha", "Beta", "Gamma", "Trash"}));

    // Gamma onto Alpha's left half: in front of it.
    QWidget *viewport = grid->viewport();
    const QRect gamma = grid->visualItemRect(grid->item(3));
    const QRect alpha = grid->visualItemRect(grid->item(1));
    QTest::mousePress(viewport, Qt::LeftButton, {}, gamma.center());
    QTest::mouseMove(viewport, gamma.center() - QPoint(40, 0));
    QTest::mouseMove(viewport, alpha.center() - QPoint(20, 0));
    QWidget *bar = viewport->findChild<QWidget *>(QStringLiteral("folderDropBar"));
    QVERIFY(bar && bar->isVisible());
    QVERIFY(qAbs(bar->geometry().center().x() - alpha.left()) <= 2);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, alpha.center() - QPoint(20, 0));
    QCOMPARE(names(), (QStringList{"Base Folder", "Gamma", "Alpha", "Beta", "Trash"}));
    QVERIFY(!bar->isVisible());

    w.commands().undo_stack()->undo();
    QCOMPARE(names(), (QStringList{"Base Folder", "Alpha", "Beta", "Gamma", "Trash"}));
}

QTEST_MAIN(TestFolderPage)
#include "tst_folder_page.moc"
