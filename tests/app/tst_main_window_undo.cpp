// Undo, redo and the trash on a real main window over a temporary data
// directory: every command taken back and done again gives the library file
// byte for byte as it was, deleted items wait in the trash, and the
// shortcuts work on a shown window.
#include "core/storage.h"
#include "dialogs/category_dialog.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "pages/trash_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"
#include "widgets/trash_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <memory>

using namespace orvane;
using namespace testing_support;

namespace {

const QString FOLDER = QStringLiteral("\U0001F4C1 ");

// Answers every message box that shows while it lives and notes what it said.
class BoxRecorder
{
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Yes) : answer(answer)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            titles << box->windowTitle();
            texts << box->text();
            if (auto button = box->button(this->answer))
                button->click();
            else
                box->reject();
        });
        timer_.start();
    }

    QMessageBox::StandardButton answer;
    QStringList titles;
    QStringList texts;

private:
    QTimer timer_;
};

void save_next_link_dialog(const QString &title, const QString &url)
{
    when_modal([=](QWidget *w) {
        auto dialog = qobject_cast<LinkDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->title_edit->setText(title);
        dialog->url_edit->setText(url);
        dialog->save_btn->click();
    });
}

void save_next_category_dialog(const QString &name)
{
    when_modal([=](QWidget *w) {
        auto dialog = qobject_cast<CategoryDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->name_edit->setText(name);
        dialog->save_btn->click();
    });
}

QStringList row_texts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().section(QLatin1Char('\n'), 0, 0);
    return out;
}

// Floats, whole numbers, colours, an unusual order and a non-ASCII title:
// whatever undo must put back exactly.
const char *LIBRARY = R"({
  'categories': [
    {'id': 'f1', 'name': 'Work', 'order': 4, 'collapsed': true},
    {'id': 'f2', 'name': 'Home', 'order': 1, 'collapsed': false}
  ],
  'links': [
    {'id': 'a', 'title': 'Alpha', 'url': 'https:\/\/a.test\/', 'description': 'd\tx', 'category_id': 'f1', 'order': 2, 'color': '#aa3300', 'x': 3.0, 'y': 1.5},
    {'id': 'b', 'title': 'Béta', 'url': 'b.test', 'description': '', 'category_id': null, 'order': 0, 'color': null},
    {'id': 'c', 'title': 'Gamma', 'url': 'https:\/\/c.test\/', 'description': '', 'category_id': 'f1', 'order': 0, 'color': 'red', 'x': 0.0, 'y': 0.0},
    {'id': 'd', 'title': 'Delta', 'url': 'https:\/\/d.test\/', 'description': '', 'category_id': 'f2', 'order': 7, 'color': null, 'x': 5.0}
  ]
})";

} // namespace

class TestMainWindowUndo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void command_undone_and_redone_data();
    void command_undone_and_redone();
    void undone_import_removes_what_it_added();
    void trash_page();
    void failed_save_during_undo();
    void shortcuts_and_menus();

private:
    MainWindow &open_window();
    QString data_dir() const { return tmp_->path() + QStringLiteral("/Orvane"); }
    QByteArray read(const QString &name) const;

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> win_;
};

void TestMainWindowUndo::initTestCase()
{
    // The views' favicon and health requests go to a dead local proxy.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

void TestMainWindowUndo::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
}

void TestMainWindowUndo::cleanup()
{
    win_.reset();
    tmp_.reset();
}

MainWindow &TestMainWindowUndo::open_window()
{
    QDir().mkpath(data_dir());
    QFile file(data_dir() + QStringLiteral("/links.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(jq(LIBRARY)) < 0)
        qFatal("cannot seed the library");
    file.close();
    win_ = std::make_unique<MainWindow>();
    // One save first, so that "before" is the program's own form of the files.
    if (!win_->storage().save_links() || !win_->trash().save())
        qFatal("cannot save the library");
    win_->show();
    return *win_;
}

QByteArray TestMainWindowUndo::read(const QString &name) const
{
    QFile file(data_dir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestMainWindowUndo::command_undone_and_redone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("undo_text");

    QTest::newRow("add link") << "add"
                              << "Undo adding 'New'";
    QTest::newRow("edit link") << "edit"
                               << "Undo editing 'Alpha'";
    QTest::newRow("delete link") << "delete"
                                 << "Undo deleting 'Alpha'";
    QTest::newRow("move link") << "move"
                               << "Undo moving 'Alpha' to 'Home'";
    QTest::newRow("drag link") << "drag"
                               << "Undo dragging 'Alpha'";
    QTest::newRow("new folder") << "new folder"
                                << "Undo creating folder 'Later'";
    QTest::newRow("rename folder") << "rename"
                                   << "Undo renaming 'Work' to 'Job'";
    QTest::newRow("delete folder") << "delete folder"
                                   << "Undo deleting folder 'Work'";
    QTest::newRow("import") << "import"
                            << "Undo import of 3 links";
    QTest::newRow("browser bookmarks") << "bookmarks"
                                       << "Undo import of 2 links";
    QTest::newRow("restore from trash") << "restore"
                                        << "Undo restoring 'Delta'";
}

void TestMainWindowUndo::command_undone_and_redone()
{
    QFETCH(QString, command);
    QFETCH(QString, undo_text);

    auto &win = open_window();
    BoxRecorder boxes;
    if (command == QLatin1String("restore")) {
        win.on_delete_link(QStringLiteral("d"));
        win.show_trash();
    }
    win.open_folder(QStringLiteral("f1"));
    const QByteArray before = read(QStringLiteral("links.json"));
    const QByteArray trash_before = read(QStringLiteral("trash.json"));
    const int steps = win.commands().undo_stack()->count();

    if (command == QLatin1String("add")) {
        save_next_link_dialog(QStringLiteral("New"), QStringLiteral("new.test"));
        win.toolbar()->add_link_button()->click();
    } else if (command == QLatin1String("edit")) {
        save_next_link_dialog(QStringLiteral("Edited"), QStringLiteral("e.test"));
        win.on_edit_link(QStringLiteral("a"));
    } else if (command == QLatin1String("delete")) {
        win.on_delete_link(QStringLiteral("a"));
    } else if (command == QLatin1String("move")) {
        choose_next_menu_entry(FOLDER + QStringLiteral("Home"));
        win.on_move_link(QStringLiteral("a"));
    } else if (command == QLatin1String("drag")) {
        Q_EMIT win.folder_page()->canvas()->position_changed(QStringLiteral("a"), 6, 2);
    } else if (command == QLatin1String("new folder")) {
        win.show_desktop();
        save_next_category_dialog(QStringLiteral("Later"));
        win.on_new_category();
    } else if (command == QLatin1String("rename")) {
        save_next_category_dialog(QStringLiteral("Job"));
        win.on_rename_category(QStringLiteral("f1"));
    } else if (command == QLatin1String("delete folder")) {
        win.show_desktop();
        win.on_delete_category(QStringLiteral("f1"));
    } else if (command == QLatin1String("import")) {
        const QString path = tmp_->filePath(QStringLiteral("in.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // b.test is added again: the stored URL has no scheme, the imported one gets one.
        file.write(jq("{'links': [{'url': 'x.test'}, {'url': 'b.test'}, {'url': 'y.test'}]}"));
        file.close();
        win.on_import_library(path);
    } else if (command == QLatin1String("bookmarks")) {
        const QString path = tmp_->filePath(QStringLiteral("bookmarks.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                   "<DT><A HREF=\"https://x.test/\">X</A>\n"
                   "<DT><A HREF=\"https://y.test/\">Y</A>\n</DL><p>\n");
        file.close();
        win.on_import_bookmarks(path);
    } else if (command == QLatin1String("restore")) {
        win.show_trash();
        win.on_restore_trash_item(win.trash().items.front().id);
    }

    const QByteArray after = read(QStringLiteral("links.json"));
    const QByteArray trash_after = read(QStringLiteral("trash.json"));
    QVERIFY(after != before);
    QCOMPARE(win.commands().undo_stack()->count(), steps + 1);
    QCOMPARE(win.undo_action()->text(), undo_text);
    QVERIFY(boxes.titles.filter(QStringLiteral("Could not save")).isEmpty());

    for (int round = 0; round < 2; ++round) {
        win.undo_action()->trigger();
        QCOMPARE(read(QStringLiteral("links.json")), before);
        QCOMPARE(read(QStringLiteral("trash.json")), trash_before);
        win.redo_action()->trigger();
        QCOMPARE(read(QStringLiteral("links.json")), after);
        QCOMPARE(read(QStringLiteral("trash.json")), trash_after);
    }
    // The records in memory are the file's, ids and all.
    Storage reread(data_dir());
    QVERIFY(reread.links().size() == win.storage().links().size());
    for (size_t i = 0; i < reread.links().size(); ++i)
        QCOMPARE(reread.links()[i].id, win.storage().links()[i].id);
}

void TestMainWindowUndo::undone_import_removes_what_it_added()
{
    auto &win = open_window();
    const std::vector<Category> categories = win.storage().categories();
    const std::vector<Link> links = win.storage().links();

    const QString path = tmp_->filePath(QStringLiteral("in.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Into an existing folder by name, into a new one, and duplicates skipped.
    file.write(jq("{'categories': [{'id': 1, 'name': ' work '}, {'id': 2, 'name': 'New'}],"
                  " 'links': [{'url': 'https://a.test/', 'category_id': 1},"
                  "           {'url': 'w.test', 'category_id': 1},"
                  "           {'url': 'n1.test', 'category_id': 2},"
                  "           {'url': 'n2.test', 'category_id': 2}]}"));
    file.close();
    BoxRecorder boxes(QMessageBox::Ok);
    win.on_import_library(path);
    QCOMPARE(boxes.texts.last(),
             QStringLiteral("Added 3 link(s) and 1 new folder(s).\nSkipped 1 duplicate link(s) "
                            "already in your library."));
    QCOMPARE(win.undo_action()->text(), QStringLiteral("Undo import of 3 links"));

    win.undo_action()->trigger();
    QVERIFY(win.storage().categories() == categories);
    QVERIFY(win.storage().links() == links);
    QCOMPARE(row_texts(win.desktop_page()->grid()),
             (QStringList{"Base Folder", "Home", "Work", "Trash"}));
}

void TestMainWindowUndo::trash_page()
{
    auto &win = open_window();
    BoxRecorder boxes;
    win.open_folder(QStringLiteral("f1"));
    win.on_delete_link(QStringLiteral("a"));
    win.show_desktop();
    win.on_delete_category(QStringLiteral("f1"));
    QCOMPARE(boxes.texts, (QStringList{"Move 'Alpha' to the Trash?",
                                       "Move 'Work' to the Trash? Its 1 link goes with it."}));
    QCOMPARE(row_texts(win.desktop_page()->grid()), (QStringList{"Base Folder", "Home", "Trash"}));
    QCOMPARE(win.desktop_page()->grid()->item(2)->text(), QStringLiteral("Trash\n2 items"));

    // Search never shows what is in the trash.
    QVERIFY(!find_link(win.storage().links(), QStringLiteral("c")));

    // Newest first, with where each came from.
    win.show_trash();
    QCOMPARE(win.page(), Page::Trash);
    QCOMPARE(win.toolbar()->title()->text(), QStringLiteral("\U0001F5D1  Trash"));
    QCOMPARE(row_texts(win.trash_page()->view()->list), (QStringList{"Work", "Alpha"}));
    QVERIFY(win.trash_page()->view()->list->item(0)->text().contains(
        QStringLiteral("Folder with 1 link")));
    QVERIFY(win.trash_page()->view()->list->item(1)->text().contains(QStringLiteral("From Work")));

    // A link whose folder is in the trash too: its folder comes back, with
    // the same id, and the link on its own cell.
    win.trash_page()->view()->list->setCurrentRow(1);
    win.trash_page()->view()->restore_btn->click();
    QCOMPARE(find_category(win.storage().categories(), QStringLiteral("f1"))->name,
             QStringLiteral("Work"));
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("a"))->x->value, 3.0);
    QCOMPARE(row_texts(win.trash_page()->view()->list), (QStringList{"Work"}));

    // Restoring the folder then puts its link into the folder already back.
    win.trash_page()->view()->restore_btn->click();
    QCOMPARE(win.storage().categories().size(), size_t(2));
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("c"))->category_id,
             CategoryId(QStringLiteral("f1")));
    QVERIFY(win.trash_page()->view()->empty_label->isVisibleTo(win.trash_page()->view()));

    // Deleting from the trash is final and says so; No keeps the item.
    win.on_delete_link(QStringLiteral("b"));
    win.on_delete_link(QStringLiteral("c"));
    boxes.texts.clear();
    boxes.answer = QMessageBox::No;
    win.on_delete_forever(win.trash().items.front().id);
    QCOMPARE(boxes.texts, QStringList{"Delete 'Béta' forever? This cannot be undone."});
    QCOMPARE(win.trash().items.size(), size_t(2));
    boxes.answer = QMessageBox::Yes;
    win.on_delete_forever(win.trash().items.front().id);
    QCOMPARE(win.trash().items.size(), size_t(1));
    // Undo can no longer bring it back.
    QVERIFY(!win.commands().undo_stack()->canUndo() ||
            !win.undo_action()->text().contains(QStringLiteral("Béta")));
    win.on_empty_trash();
    QCOMPARE(boxes.texts.last(),
             QStringLiteral("Delete the 1 item in the Trash forever? This cannot be undone."));
    QVERIFY(win.trash().items.empty());
    QCOMPARE(read(QStringLiteral("trash.json")), QByteArray("{\n  \"items\": []\n}"));
    QVERIFY(!find_link(win.storage().links(), QStringLiteral("c")));
}

void TestMainWindowUndo::failed_save_during_undo()
{
    auto &win = open_window();
    BoxRecorder boxes;
    win.open_folder(QStringLiteral("f1"));
    save_next_link_dialog(QStringLiteral("Edited"), QStringLiteral("e.test"));
    win.on_edit_link(QStringLiteral("a"));
    const QByteArray after = read(QStringLiteral("links.json"));

    const QString blocker = data_dir() + QStringLiteral("/links.json.tmp");
    QVERIFY(QDir().mkpath(blocker));
    win.undo_action()->trigger();
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Could not save")});
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("a"))->title,
             QStringLiteral("Alpha")); // kept undone
    QCOMPARE(read(QStringLiteral("links.json")), after);
    QCOMPARE(win.folder_page()->canvas()->tile(QStringLiteral("a"))->text(),
             QStringLiteral("Alpha"));

    // The next successful save writes it.
    QVERIFY(QDir(blocker).removeRecursively());
    win.redo_action()->trigger();
    win.undo_action()->trigger();
    Storage reread(data_dir());
    QCOMPARE(reread.links()[0].title, QStringLiteral("Alpha"));
}

void TestMainWindowUndo::shortcuts_and_menus()
{
    auto &win = open_window();
    QApplication::setActiveWindow(&win);
    QVERIFY(QTest::qWaitForWindowActive(&win));
    win.open_folder(QStringLiteral("f1"));
    Q_EMIT win.folder_page()->canvas()->position_changed(QStringLiteral("a"), 6, 2);
    const QByteArray after = read(QStringLiteral("links.json"));

    QTest::keyClick(&win, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("a"))->x->value, 3.0);
    QCOMPARE(win.folder_page()->canvas()->tile(QStringLiteral("a"))->pos(),
             QPoint(16 + 3 * 100, 16 + 1 * 112)); // the page shows it at once
    QTest::keyClick(&win, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(read(QStringLiteral("links.json")), after);
    QTest::keyClick(&win, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&win, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(read(QStringLiteral("links.json")), after);

    // The Options menu and the desktop page's context menu name the step.
    QStringList seen;
    choose_next_menu_entry(QStringLiteral("Undo dragging 'Alpha'"), &seen);
    win.toolbar()->options_button()->click();
    QVERIFY(seen.contains(QStringLiteral("Redo")));
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("a"))->x->value, 3.0);

    win.show_desktop();
    seen.clear();
    choose_next_menu_entry(QStringLiteral("Redo dragging 'Alpha'"), &seen);
    Q_EMIT win.desktop_page()->grid()->customContextMenuRequested(QPoint(600, 400)); // empty area
    QCOMPARE(seen, (QStringList{"Undo", "Redo dragging 'Alpha'"}));
    QCOMPARE(read(QStringLiteral("links.json")), after);
}

QTEST_MAIN(TestMainWindowUndo)
#include "tst_main_window_undo.moc"
