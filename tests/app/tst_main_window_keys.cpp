// The keyboard on a shown main window: real key clicks for every shortcut.

#include "dialogs/category_dialog.h"
#include "dialogs/link_dialog.h"
#include "dialogs/settings_dialog.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "support/modal.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkProxy>
#include <QStackedWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace orvane;
using testing_support::when_modal;

// It receives URLs that QDesktopServices would otherwise hand to the system. init registers it for
// https, and urls keeps them in call order.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open_url(const QUrl &url) { urls << url; }
};

// The window's shortcuts are driven through real key clicks. init builds the same Work folder with
// five placed tiles plus one uncategorised link for every row.
class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<MainWindow> w;
    UrlSink sink;
    QString work_id;
    // Filled in init from the cells table and read back by selected_letter to name the selected
    // tile.
    QMap<QString, QString> tile_ids; // letter -> link id

    // The key goes where the user's key would: the widget with the focus.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The key goes only to whatever has focus, so a shortcut works here only if focus really
        // moved where the user's would. A failed QVERIFY returns from this helper, and the failure
        // is recorded.
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key(k), mods);
    }

    // The title of the modal that the key opens, closed unanswered.
    QString modal_after_key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QString title;
        // The handler is registered before the key because a modal opened by the key runs until
        // closed. It closes the modal without answering, so nothing is changed. The title stays
        // empty if no modal appeared.
        when_modal([&](QWidget *m) {
            title = m->windowTitle();
            m->close();
        });
        key(k, mods);
        // The window manager's part: the window is active again.
        QApplication::setActiveWindow(w.get());
        return title;
    }

    QString selected_letter() const
    {
        const auto &sel = w->folder_page()->canvas()->_selected_id;
        // An empty optional gives "-", the same marker the arrow rows use for no selection.
        return sel ? tile_ids.key(*sel) : QStringLiteral("-");
    }

    void open_work_folder()
    {
        w->open_folder(work_id);
        // Arrow and Enter keys reach the canvas only if opening the folder gave it focus.
        QVERIFY(w->folder_page()->canvas()->hasFocus());
    }

    void search_for_alpha()
    {
        w->toolbar()->search_field()->setFocus();
        QTest::keyClicks(w->toolbar()->search_field(), QStringLiteral("alpha"));
        // QTRY_COMPARE waits for the results to appear. The only match is Alpha, and Down then
        // moves focus from the field into the results grid.
        QTRY_COMPARE(w->search_page()->grid()->count(), 1);
        key(Qt::Key_Down);
        QVERIFY(w->search_page()->grid()->hasFocus());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
        // Opening an https URL calls sink.open_url instead of a browser. The "opened" outcomes
        // check sink.urls.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open_url");
    }

    // The handler is removed before the test object, and the sink inside it, are destroyed.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
        // This row starts with no opened URLs, since the sink lives across rows.
        sink.urls.clear();
        w = std::make_unique<MainWindow>();
        Category work;
        work.name = QStringLiteral("Work");
        work_id = work.id;
        w->storage().change([&](LibraryRecords r) { r.categories.push_back(work); });
        // A(0,0) B(3,0) C(1,1) D(0,3) E(4,4)
        const struct
        {
            const char *letter;
            int column, row;
        } cells[] = {{"A", 0, 0}, {"B", 3, 0}, {"C", 1, 1}, {"D", 0, 3}, {"E", 4, 4}};
        tile_ids.clear();
        for (const auto &c : cells) {
            Link l;
            l.title = QStringLiteral("Tile %1").arg(QLatin1String(c.letter));
            l.url = QStringLiteral("https://%1.example/")
                        .arg(QLatin1String(c.letter).toString().toLower());
            l.category_id = work.id;
            l.x = GridCoord::from_int(c.column);
            l.y = GridCoord::from_int(c.row);
            // The id is recorded before the lambda stores its copy of the link.
            tile_ids.insert(QLatin1String(c.letter), l.id);
            w->storage().change([&](LibraryRecords r) { r.links.push_back(l); });
        }
        Link alpha;
        alpha.title = QStringLiteral("Alpha");
        alpha.url = QStringLiteral("https://alpha.example/");
        w->storage().change([&](LibraryRecords r) { r.links.push_back(alpha); });
        QVERIFY(w->storage().save_links());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Without an active window, QApplication::focusWidget() could be null and key() would
        // fail.
        QApplication::setActiveWindow(w.get());
        w->show_desktop();
    }

    void cleanup() { w.reset(); }

    void canvas_arrows_data()
    {
        QTest::addColumn<QString>("from"); // "-": nothing selected
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("to");
        // With nothing selected, the first arrow selects A, whatever its direction.
        QTest::newRow("first arrow selects the first tile") << "-" << int(Qt::Key_Left) << "A";
        // From A(0,0), B(3,0) lies straight ahead while C(1,1) is nearer but one row aside; B is
        // expected.
        QTest::newRow("straight ahead beats near and aside") << "A" << int(Qt::Key_Right) << "B";
        QTest::newRow("down the column") << "A" << int(Qt::Key_Down) << "D";
        QTest::newRow("back along the row") << "B" << int(Qt::Key_Left) << "A";
        // From B(3,0) going down, C(1,1) is two columns aside and E(4,4) only one, so E is
        // expected.
        QTest::newRow("tie goes to the less sideways") << "B" << int(Qt::Key_Down) << "E";
        // From C(1,1) going up, A(0,0) is one column aside and B(3,0) two, so A is expected.
        QTest::newRow("up and aside") << "C" << int(Qt::Key_Up) << "A";
        // Nothing lies above row 0, so the selection stays on A.
        QTest::newRow("nothing that way keeps the selection") << "A" << int(Qt::Key_Up) << "A";
        // From E(4,4) going left, D(0,3) is one row aside and C(1,1) three, so D is expected.
        QTest::newRow("left and up") << "E" << int(Qt::Key_Left) << "D";
    }

    void canvas_arrows()
    {
        QFETCH(QString, from);
        QFETCH(int, arrow);
        QFETCH(QString, to);
        open_work_folder();
        if (from != QLatin1String("-"))
            w->folder_page()->canvas()->select_tile(tile_ids.value(from));
        key(arrow);
        QCOMPARE(selected_letter(), to);
        // The tile itself must show as selected, not only the canvas's stored id.
        QVERIFY(w->folder_page()->canvas()->tile(tile_ids.value(to))->is_selected());
    }

    void keys_on_a_selection_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("outcome"); // modal title, "opened <url>" or "title <text>"
        QTest::newRow("desktop Enter")
            << "desktop" << int(Qt::Key_Return) << "title \U0001F4C1  Work";
        QTest::newRow("desktop F2") << "desktop" << int(Qt::Key_F2) << "Rename Folder";
        QTest::newRow("desktop Delete") << "desktop" << int(Qt::Key_Delete) << "Delete Folder";
        // Key_Enter, the keypad key, is used on results and Return on tiles, so both keys are
        // covered.
        QTest::newRow("results Enter")
            << "search" << int(Qt::Key_Enter) << "opened https://alpha.example/";
        QTest::newRow("results F2") << "search" << int(Qt::Key_F2) << "Edit Link";
        QTest::newRow("results Delete") << "search" << int(Qt::Key_Delete) << "Delete Link";
        QTest::newRow("tile Enter")
            << "folder" << int(Qt::Key_Return) << "opened https://a.example/";
        QTest::newRow("tile F2") << "folder" << int(Qt::Key_F2) << "Edit Link";
        QTest::newRow("tile Delete") << "folder" << int(Qt::Key_Delete) << "Delete Link";
    }

    void keys_on_a_selection()
    {
        QFETCH(QString, page);
        QFETCH(int, k);
        QFETCH(QString, outcome);
        if (page == QLatin1String("desktop")) {
            QVERIFY(w->desktop_page()->grid()->hasFocus());
            key(Qt::Key_Right); // the Base Folder
            key(Qt::Key_Right); // Work
        } else if (page == QLatin1String("search")) {
            search_for_alpha();
        } else {
            open_work_folder();
            // One Right selects A, the first tile.
            key(Qt::Key_Right);
        }
        if (outcome.startsWith(QLatin1String("opened "))) {
            key(k);
            QCOMPARE(sink.urls, QList<QUrl>{QUrl(outcome.mid(7))});
        } else if (outcome.startsWith(QLatin1String("title "))) {
            key(k);
            QCOMPARE(w->toolbar()->title()->text(), outcome.mid(6));
        } else {
            // Any other outcome is the title of the dialog the key opens, closed unanswered by
            // modal_after_key.
            QCOMPARE(modal_after_key(k), outcome);
        }
    }

    void window_shortcuts()
    {
        // Ctrl+N: a folder on the desktop page, a link on a folder page.
        QCOMPARE(modal_after_key(Qt::Key_N, Qt::ControlModifier), QStringLiteral("New Folder"));
        open_work_folder();
        QCOMPARE(modal_after_key(Qt::Key_N, Qt::ControlModifier), QStringLiteral("Add Link"));

        // Ctrl+F from the canvas; Backspace in the box edits; Escape clears
        // it and brings the folder back.
        key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w->toolbar()->search_field()->hasFocus());
        QTest::keyClicks(w->toolbar()->search_field(), QStringLiteral("alpha"));
        QCOMPARE(w->page(), Page::Search);
        // Backspace inside the search field deletes a character and does not go back.
        key(Qt::Key_Backspace);
        QCOMPARE(w->toolbar()->search_field()->text(), QStringLiteral("alph"));
        QCOMPARE(w->page(), Page::Search);
        key(Qt::Key_Escape);
        QCOMPARE(w->toolbar()->search_field()->text(), QString());
        QCOMPARE(w->page(), Page::Folder);

        // Alt+Left leaves a search, then the folder page.
        key(Qt::Key_A);
        QCOMPARE(w->page(), Page::Search);
        w->folder_page()->canvas()->setFocus();
        // The first Alt+Left clears the search and returns to the folder. The second goes back to
        // the desktop.
        key(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(w->toolbar()->search_field()->text(), QString());
        QCOMPARE(w->page(), Page::Folder);
        key(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(w->page(), Page::Desktop);

        // Backspace outside a text field goes back too.
        open_work_folder();
        // The canvas is not a text field, so Backspace goes back, and focus lands on the desktop
        // grid.
        key(Qt::Key_Backspace);
        QCOMPARE(w->page(), Page::Desktop);
        QVERIFY(w->desktop_page()->grid()->hasFocus());
    }

    void menus_show_the_keys_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("entries");
        // Each entry is "text|shortcut text". A lone "|" is a separator, which has neither.
        QTest::newRow("folder") << "folder"
                                << QStringList{QStringLiteral("Open  (double-click)|Return"),
                                               QStringLiteral("Open All Links|"),
                                               QStringLiteral("Rename|F2"),
                                               QStringLiteral("Export folder...|"),
                                               QStringLiteral("|"),
                                               QStringLiteral("Delete folder|Del")};
        const QStringList link_entries{QStringLiteral("Open  (double-click)|Return"),
                                       QStringLiteral("Edit|F2"),
                                       QStringLiteral("Move to folder...|"), QStringLiteral("|"),
                                       QStringLiteral("Delete|Del")};
        // A result's menu is the tile menu with "Show in Folder" as its second entry.
        QStringList result_entries = link_entries;
        result_entries.insert(1, QStringLiteral("Show in Folder|"));
        QTest::newRow("search result") << "search" << result_entries;
        QTest::newRow("tile") << "tile" << link_entries;
    }

    void menus_show_the_keys()
    {
        QFETCH(QString, view);
        QFETCH(QStringList, entries);
        QWidget *target = nullptr;
        QPoint pos;
        if (view == QLatin1String("folder")) {
            // Row 1 of the desktop grid is Work, and the event goes to the viewport in viewport
            // coordinates.
            target = w->desktop_page()->grid()->viewport();
            pos = w->desktop_page()
                      ->grid()
                      ->visualRect(w->desktop_page()->grid()->model()->index(1, 0))
                      .center();
        } else if (view == QLatin1String("search")) {
            search_for_alpha();
            target = w->search_page()->grid()->viewport();
            pos = w->search_page()
                      ->grid()
                      ->visualRect(w->search_page()->grid()->index_at(0))
                      .center();
        } else {
            open_work_folder();
            target = w->folder_page()->canvas()->tile(tile_ids.value(QStringLiteral("A")));
            pos = target->rect().center();
        }
        QStringList seen;
        // Each action is recorded. An action with a key must also allow it to be shown in a
        // context menu, since Qt may otherwise hide it there.
        when_modal([&](QWidget *m) {
            auto menu = qobject_cast<QMenu *>(m);
            QVERIFY(menu);
            for (QAction *a : menu->actions()) {
                seen << a->text() + QLatin1Char('|') + a->shortcut().toString();
                if (!a->shortcut().isEmpty())
                    QVERIFY(a->isShortcutVisibleInContextMenu());
            }
            menu->close();
        });
        // A Mouse-reason event at the item's centre, with its global position, is what a right
        // click would produce.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
        QApplication::sendEvent(target, &event);
        // The desktop page's menus end with the undo entries, shown with their keys too.
        if (view == QLatin1String("folder"))
            entries << QStringLiteral("|") << QStringLiteral("Undo|Ctrl+Z")
                    << QStringLiteral("Redo|Ctrl+Shift+Z");
        QCOMPARE(seen, entries);
    }

    // A screen reader takes the tile the arrows reach as focused, in a list
    // named after its folder, as it would an item of a list view.
    void arrows_focus_the_tile_for_screen_readers()
    {
        // The first Right selects A and the second moves straight ahead to B.
        open_work_folder();
        DesktopCanvas *canvas = w->folder_page()->canvas();
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QCOMPARE(selected_letter(), QStringLiteral("B"));

        // The canvas must present itself as a list named after its folder.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(canvas);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Links in Work"));
        const auto state_of = [&](const char *letter) {
            return QAccessible::queryAccessibleInterface(canvas->tile(tile_ids.value(letter)))
                ->state();
        };
        QVERIFY(state_of("B").focused);
        QVERIFY(state_of("B").selected);
        QVERIFY(state_of("A").focusable);
        QVERIFY(!state_of("A").focused);
        // Focus elsewhere: no tile is focused.
        w->toolbar()->search_field()->setFocus();
        QVERIFY(!state_of("B").focused);
    }

    // Every control a screen reader reaches says what it is.
    void controls_named_for_screen_readers()
    {
        const auto name = [](QObject *o) {
            return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
        };
        QLineEdit *search = w->toolbar()->search_field();
        QCOMPARE(name(search), QStringLiteral("Search all links"));
        // Text is set so the clear button is present. The button is then found among the field's
        // QToolButton children, and the failure message lists every name found.
        search->setText(QStringLiteral("x"));
        QStringList clear_names;
        for (QToolButton *b : search->findChildren<QToolButton *>())
            clear_names << name(b);
        QVERIFY2(clear_names.contains(QStringLiteral("Clear search")),
                 qPrintable(clear_names.join(QLatin1Char('|'))));
        search->clear();

        LinkDialog link(w.get());
        QCOMPARE(name(link.title_edit), QStringLiteral("Title"));
        QCOMPARE(name(link.url_edit), QStringLiteral("URL"));
        QCOMPARE(name(link.desc_edit), QStringLiteral("Description"));
        // The colour button's name includes its colour, "none" before one is chosen.
        QCOMPARE(name(link.color_btn), QStringLiteral("Icon colour, none"));
        CategoryDialog folder(w.get());
        QCOMPARE(name(folder.name_edit), QStringLiteral("Name"));
        SettingsDialog settings(w.get());
        // The swatch's name ends with the swatch's own colour string.
        QCOMPARE(name(settings.swatches.at(QStringLiteral("background"))),
                 QStringLiteral("Background colour, ") +
                     settings.swatches.at(QStringLiteral("background"))->color());
    }

    // Shift+F10 and the Menu key open the menu of the current item, at it.
    void menu_key_opens_the_item_menu_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("shift_f10");
        // This gives six rows: three views, each with the Menu key and with Shift+F10.
        for (const char *view : {"folder", "search", "tile"}) {
            QTest::addRow("%s, Menu", view) << QString::fromLatin1(view) << false;
            QTest::addRow("%s, Shift+F10", view) << QString::fromLatin1(view) << true;
        }
    }

    void menu_key_opens_the_item_menu()
    {
        QFETCH(QString, view);
        QFETCH(bool, shift_f10);
        // The item's rectangle in global coordinates. The menu's top-left must fall inside it.
        QRect item; // global
        if (view == QLatin1String("folder")) {
            FolderGridWidget *grid = w->desktop_page()->grid();
            grid->setFocus();
            // Focus and the current index are set directly to Work, row 1.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            const QRect r = grid->visualRect(grid->currentIndex());
            item = QRect(grid->viewport()->mapToGlobal(r.topLeft()), r.size());
        } else if (view == QLatin1String("search")) {
            search_for_alpha();
            LinkGridWidget *grid = w->search_page()->grid();
            const QRect r = grid->visualRect(grid->currentIndex());
            item = QRect(grid->viewport()->mapToGlobal(r.topLeft()), r.size());
        } else {
            open_work_folder();
            // One Right selects A, whose tile rectangle is the target.
            key(Qt::Key_Right);
            const QWidget *tile = w->folder_page()->canvas()->tile(tile_ids.value("A"));
            item = QRect(tile->mapToGlobal(QPoint(0, 0)), tile->size());
        }
        QString first;
        QPoint at;
        when_modal([&](QWidget *m) {
            auto menu = qobject_cast<QMenu *>(m);
            QVERIFY(menu);
            first = menu->actions().value(0)->text();
            at = menu->pos();
            menu->close();
        });
        if (shift_f10) {
            key(Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // What the window system makes of the Menu key, the pointer
            // far from the item.
            QContextMenuEvent menu_key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                       w->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(QApplication::focusWidget(), &menu_key);
        }
        // QTRY_COMPARE waits for the menu. Its first entry must be "Open  (double-click)", the
        // item menu, and not some other menu.
        QTRY_COMPARE(first, QStringLiteral("Open  (double-click)"));
        QVERIFY2(item.contains(at),
                 qPrintable(QStringLiteral("menu at %1,%2").arg(at.x()).arg(at.y())));
    }
};

QTEST_MAIN(TestMainWindowKeys)
#include "tst_main_window_keys.moc"
