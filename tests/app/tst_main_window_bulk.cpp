// Many at once, in a shown window with real mouse and key events: selecting
// tiles, results and trash items, acting on them in one step, and the
// duplicates page.
#include "core/library_commands.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "pages/duplicates_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "pages/trash_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"
#include "widgets/trash_view.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <memory>

using namespace orvane;
using namespace testing_support;

namespace {

Link make_link(const QString &id, int x = -1, int y = -1, const QString &url = QString())
{
    Link link;
    link.id = id;
    link.title = id;
    link.url = url.isEmpty() ? QStringLiteral("https://%1.example/").arg(id) : url;
    if (x >= 0) {
        link.x = GridCoord::from_int(x);
        link.y = GridCoord::from_int(y);
    }
    return link;
}

std::vector<Link> numbered(int count)
{
    std::vector<Link> links;
    for (int i = 0; i < count; ++i) {
        Link link = make_link(QStringLiteral("l%1").arg(i));
        link.order = i;
        links.push_back(link);
    }
    return links;
}

QStringList sorted(QStringList ids)
{
    ids.sort();
    return ids;
}

} // namespace

class TestMainWindowBulk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void clicks_and_keys_select_many();
    void rubber_band_selects_what_it_touches();
    void drag_moves_the_selection_without_stacking();
    void trash_many_is_one_step();
    void open_many_asks_above_twenty();
    void copy_addresses();
    void results_and_trash_select_many();
    void duplicates_page_keeps_one_or_all();
    void adding_a_known_address_asks();

private:
    MainWindow &open(const std::vector<Link> &links, const std::vector<Category> &folders = {});
    DesktopCanvas *canvas() const { return win_->folder_page()->canvas(); }
    void click(const QString &id, Qt::KeyboardModifiers modifiers = {});
    QString title() const { return win_->toolbar()->title()->text(); }

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> win_;
};

void TestMainWindowBulk::initTestCase()
{
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

void TestMainWindowBulk::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
}

void TestMainWindowBulk::cleanup()
{
    win_.reset();
    tmp_.reset();
}

MainWindow &TestMainWindowBulk::open(const std::vector<Link> &links,
                                     const std::vector<Category> &folders)
{
    seed_library(tmp_->path() + QStringLiteral("/Orvane"), folders, links);
    win_ = std::make_unique<MainWindow>();
    win_->resize(1020, 700);
    win_->show();
    if (!QTest::qWaitForWindowExposed(win_.get()))
        qFatal("window not shown");
    win_->open_folder(std::nullopt);
    return *win_;
}

void TestMainWindowBulk::click(const QString &id, Qt::KeyboardModifiers modifiers)
{
    QWidget *tile = canvas()->tile(id);
    const QPoint at = tile->mapTo(win_.get(), QPoint(20, 20));
    QTest::mouseClick(win_->windowHandle(), Qt::LeftButton, modifiers, at);
}

void TestMainWindowBulk::clicks_and_keys_select_many()
{
    open(numbered(10));
    const QString folder_title = title();
    QSignalSpy changed(canvas(), &DesktopCanvas::selection_changed);

    click("l0");
    click("l3", Qt::ControlModifier);
    QCOMPARE(canvas()->selected_ids(), (QStringList{"l0", "l3"}));
    QCOMPARE(title(), QStringLiteral("2 selected"));
    QVERIFY(canvas()->tile("l3")->is_selected());
    // From the last Ctrl-click to the Shift-click, in reading order.
    click("l6", Qt::ShiftModifier);
    QCOMPARE(canvas()->selected_ids(), (QStringList{"l3", "l4", "l5", "l6"}));
    click("l4", Qt::ControlModifier);
    QCOMPARE(canvas()->selected_ids(), (QStringList{"l3", "l5", "l6"}));
    QVERIFY(!canvas()->tile("l4")->is_selected());
    click("l1");
    QCOMPARE(canvas()->selected_ids(), QStringList{"l1"});
    QCOMPARE(title(), folder_title);

    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(canvas(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(canvas()->selected_ids(), (QStringList{"l1", "l2", "l3"}));
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(canvas()->selected_ids().size(), 10);
    QCOMPARE(title(), QStringLiteral("10 selected"));
    QTest::keyClick(canvas(), Qt::Key_Escape);
    QVERIFY(canvas()->selected_ids().isEmpty());
    QCOMPARE(title(), folder_title);
    QVERIFY(changed.size() >= 6);

    // A click on an empty spot clears.
    click("l2");
    QTest::mouseClick(win_->windowHandle(), Qt::LeftButton, {},
                      canvas()->mapTo(win_.get(), QPoint(canvas()->width() - 5, 300)));
    QVERIFY(canvas()->selected_ids().isEmpty());
}

void TestMainWindowBulk::rubber_band_selects_what_it_touches()
{
    open(numbered(10));
    QWindow *window = win_->windowHandle();
    // From below the tiles, up across the second and third column's first row.
    const QPoint from =
        canvas()->mapTo(win_.get(), DesktopCanvas::_cell_to_pixel(1, 3) + QPoint(50, 0));
    const QPoint to =
        canvas()->mapTo(win_.get(), DesktopCanvas::_cell_to_pixel(2, 0) + QPoint(20, 20));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from - QPoint(10, 10));
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    QCOMPARE(canvas()->selected_ids(), (QStringList{"l1", "l2"}));

    // Ctrl adds a second band's tiles to the first's.
    const QPoint corner = canvas()->mapTo(win_.get(), DesktopCanvas::_cell_to_pixel(6, 3));
    const QPoint inside =
        canvas()->mapTo(win_.get(), DesktopCanvas::_cell_to_pixel(7, 0) + QPoint(30, 30));
    QTest::mousePress(window, Qt::LeftButton, Qt::ControlModifier, corner);
    QTest::mouseMove(window, corner - QPoint(10, 10));
    QTest::mouseMove(window, inside);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ControlModifier, inside);
    QCOMPARE(canvas()->selected_ids(), (QStringList{"l1", "l2", "l6", "l7"}));
}

void TestMainWindowBulk::drag_moves_the_selection_without_stacking()
{
    // a and b side by side; c holds the cell b would land in.
    MainWindow &w = open(
        {make_link("a", 0, 0), make_link("b", 1, 0), make_link("c", 4, 2), make_link("d", 6, 6)});
    click("a");
    click("b", Qt::ControlModifier);
    const int steps = w.commands().undo_stack()->count();

    QWindow *window = w.windowHandle();
    const QPoint grab = canvas()->tile("a")->mapTo(&w, QPoint(20, 20));
    const QPoint onto = canvas()->mapTo(&w, DesktopCanvas::_cell_to_pixel(3, 2) + QPoint(20, 20));
    QTest::mousePress(window, Qt::LeftButton, {}, grab);
    QTest::mouseMove(window, grab + QPoint(30, 30));
    QTest::mouseMove(window, onto);
    // b follows a while held.
    QCOMPARE(canvas()->tile("b")->pos() - canvas()->tile("a")->pos(), QPoint(CELL_W, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, onto);

    const auto cell = [&](const char *id) {
        const Link *link = find_link(w.storage().links(), QString::fromLatin1(id));
        return QStringLiteral("%1,%2").arg(link->x->value).arg(link->y->value);
    };
    QCOMPARE(cell("a"), QStringLiteral("3,2"));
    QCOMPARE(cell("c"), QStringLiteral("4,2"));
    QVERIFY(cell("b") != cell("c") && cell("b") != cell("a"));
    QCOMPARE(cell("d"), QStringLiteral("6,6"));
    QCOMPARE(w.commands().undo_stack()->count(), steps + 1);
    QCOMPARE(canvas()->selected_ids().size(), 2);

    w.commands().undo_stack()->undo();
    QCOMPARE(cell("a"), QStringLiteral("0,0"));
    QCOMPARE(cell("b"), QStringLiteral("1,0"));
}

void TestMainWindowBulk::trash_many_is_one_step()
{
    MainWindow &w = open(numbered(6));
    click("l1");
    click("l2", Qt::ControlModifier);
    click("l4", Qt::ControlModifier);
    QString question;
    answer_next_box(QMessageBox::Yes, nullptr, &question);
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_Delete);

    QCOMPARE(question, QStringLiteral("Move 3 links to the Trash?"));
    QCOMPARE(int(w.storage().links().size()), 3);
    QCOMPARE(int(w.trash().items.size()), 3);
    QCOMPARE(w.commands().undo_stack()->count(), 1);
    QCOMPARE(w.commands().undo_stack()->undoText(), QStringLiteral("deleting 3 links"));
    w.commands().undo_stack()->undo();
    QCOMPARE(int(w.storage().links().size()), 6);
    QVERIFY(w.trash().items.empty());
    // Back where they were shown.
    QCOMPARE(canvas()->tile("l2")->pos(), DesktopCanvas::_cell_to_pixel(2, 0));
}

void TestMainWindowBulk::open_many_asks_above_twenty()
{
    MainWindow &w = open(numbered(25));
    const QString browser = tmp_->filePath(QStringLiteral("browser.sh"));
    const QString log = tmp_->filePath(QStringLiteral("launches.log"));
    {
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1\" >> \"$LAUNCH_LOG\"\n");
    }
    QVERIFY(QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("LAUNCH_LOG", QFile::encodeName(log));
    w.storage().settings.insert(QStringLiteral("browser"), browser);
    const auto launches = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    };

    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QString question;
    answer_next_box(QMessageBox::No, nullptr, &question);
    QTest::keyClick(canvas(), Qt::Key_Return);
    QCOMPARE(question, QStringLiteral("Open 25 links?"));
    QTest::qWait(300);
    QCOMPARE(launches(), 0);

    answer_next_box(QMessageBox::Yes);
    QTest::keyClick(canvas(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(launches(), 25, 10000);

    // Twenty open without a question.
    click("l0");
    for (int i = 1; i < 20; ++i)
        click(QStringLiteral("l%1").arg(i), Qt::ControlModifier);
    QTest::keyClick(canvas(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(launches(), 45, 10000);
}

void TestMainWindowBulk::copy_addresses()
{
    open(numbered(4));
    click("l3");
    click("l1", Qt::ControlModifier);
    canvas()->setFocus();
    QTest::keyClick(canvas(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl("https://l1.example/"), QUrl("https://l3.example/")}));
    QCOMPARE(data->text(), QStringLiteral("https://l1.example/\nhttps://l3.example/"));
    QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
}

void TestMainWindowBulk::results_and_trash_select_many()
{
    MainWindow &w = open(numbered(5));
    w.toolbar()->search_field()->setText(QStringLiteral("example"));
    LinkGridWidget *results = w.search_page()->grid();
    QTRY_COMPARE(results->count(), 5);
    const auto click_row = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(results->viewport(), Qt::LeftButton, modifiers,
                          results->visualRect(results->index_at(row)).center());
    };
    click_row(0, {});
    click_row(2, Qt::ControlModifier);
    click_row(3, Qt::ControlModifier);
    QCOMPARE(results->selected_ids().size(), 3);
    QCOMPARE(title(), QStringLiteral("3 selected"));
    answer_next_box(QMessageBox::Yes);
    results->setFocus();
    QTest::keyClick(results, Qt::Key_Delete);
    QCOMPARE(int(w.storage().links().size()), 2);
    QCOMPARE(w.commands().undo_stack()->count(), 1);

    // On the Trash page: Shift-click a range, restore it in one step.
    w.toolbar()->search_field()->clear();
    w.show_trash();
    QListWidget *list = w.trash_page()->view()->list;
    QCOMPARE(list->count(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list->visualItemRect(list->item(2)).center());
    QCOMPARE(title(), QStringLiteral("3 selected"));
    w.trash_page()->view()->restore_btn->click();
    QCOMPARE(int(w.storage().links().size()), 5);
    QCOMPARE(w.commands().undo_stack()->count(), 2);
    QCOMPARE(w.commands().undo_stack()->undoText(), QStringLiteral("restoring 3 items"));
}

void TestMainWindowBulk::duplicates_page_keeps_one_or_all()
{
    std::vector<Link> links{make_link("a1", -1, -1, "https://a.example/"),
                            make_link("a2", -1, -1, "https://A.example"),
                            make_link("a3", -1, -1, "https://a.example/#x"),
                            make_link("b1", -1, -1, "https://b.example/"),
                            make_link("b2", -1, -1, "https://b.example/?utm_source=z"),
                            make_link("c1", -1, -1, "https://c.example/")};
    links[1].description = QStringLiteral("the one with notes");
    MainWindow &w = open(links);
    w.show_duplicates();
    DuplicatesPage *page = w.duplicates_page();
    QTreeWidget *tree = page->tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    // Largest first; the link with a description is the one kept by default.
    QTreeWidgetItem *a = tree->topLevelItem(0);
    QCOMPARE(a->childCount(), 3);
    QCOMPARE(a->child(1)->checkState(0), Qt::Checked);
    QCOMPARE(a->child(0)->checkState(0), Qt::Unchecked);

    // Another pick unchecks the first.
    a->child(2)->setCheckState(0, Qt::Checked);
    QCOMPARE(a->child(1)->checkState(0), Qt::Unchecked);
    tree->setCurrentItem(a);
    page->keep_one_button()->click();
    QStringList left;
    for (const Link &link : w.storage().links())
        left << link.id;
    QCOMPARE(sorted(left), (QStringList{"a3", "b1", "b2", "c1"}));
    QCOMPARE(tree->topLevelItemCount(), 1);

    // Keep All hides the group for good, as one step of its own.
    tree->setCurrentItem(tree->topLevelItem(0));
    page->keep_all_button()->click();
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(w.storage().links().size(), std::size_t(4));
    QCOMPARE(w.commands().undo_stack()->count(), 2);
    w.commands().undo_stack()->undo();
    QCOMPARE(tree->topLevelItemCount(), 1);
    w.commands().undo_stack()->undo();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(w.storage().links().size(), std::size_t(6));

    // The whole page at once, after asking.
    QString question;
    answer_next_box(QMessageBox::Yes, nullptr, &question);
    page->keep_oldest_button()->click();
    QCOMPARE(question, QStringLiteral("Keep the oldest link of every group and move the other 3 "
                                      "links to the Trash?"));
    left.clear();
    for (const Link &link : w.storage().links())
        left << link.id;
    QCOMPARE(sorted(left), (QStringList{"a1", "b1", "c1"}));

    // Back returns to the folder it was opened from.
    w.open_folder(std::nullopt);
    w.show_duplicates();
    w.toolbar()->back_button()->click();
    QCOMPARE(w.page(), Page::Folder);
}

void TestMainWindowBulk::adding_a_known_address_asks()
{
    Link known = make_link("k", -1, -1, "https://example.com/page");
    known.title = QStringLiteral("Example");
    known.category_id = QStringLiteral("w");
    MainWindow &w = open({known}, {make_folder("w", "Work")});

    QString question;
    when_modal([&](QWidget *widget) {
        auto dialog = qobject_cast<LinkDialog *>(widget);
        QVERIFY(dialog);
        dialog->title_edit->setText(QStringLiteral("Again"));
        dialog->url_edit->setText(QStringLiteral("HTTPS://EXAMPLE.com/page/#top"));
        answer_next_box(QMessageBox::No, nullptr, &question);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    w.on_add_link(std::nullopt);
    QCOMPARE(question, QStringLiteral("Already in Work as 'Example'. Add it anyway?"));
    QCOMPARE(w.storage().links().size(), std::size_t(1));
}

QTEST_MAIN(TestMainWindowBulk)
#include "tst_main_window_bulk.moc"
