// The quick launcher over a real window, and links offered from outside:
// the Add Link dialog filled in, nothing saved before Save.
#include "core/launch_request.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/test_paths.h"
#include "widgets/desktop_canvas.h"
#include "widgets/quick_launcher.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <memory>

using namespace orvane;
using namespace testing_support;

namespace {

// Builds a seed link. Only a positive opens also stamps last_opened with the current time, so in
// open_window link "b" (opens 2) is the one link treated as opened before, while "a" and "c" keep
// both fields at zero.
Link make(const QString &id, const QString &title, const QString &url, const CategoryId &folder,
          qint64 opens = 0)
{
    Link l;
    l.id = id;
    l.title = title;
    l.url = url;
    l.category_id = folder;
    l.open_count = opens;
    l.last_opened = opens > 0 ? QDateTime::currentMSecsSinceEpoch() : 0;
    return l;
}

// What the next link dialog showed, before it was answered.
struct Seen
{
    // Filled by the handler in answer_next_link_dialog. notice stays empty when the label is
    // hidden, so an expected empty notice means none was shown.
    QString title, url, folder, notice;
};

// Queues a handler through when_modal. The tests call it before offer_link and read seen right
// after offer_link returns, so the dialog has been answered by then.
void answer_next_link_dialog(Seen *seen, bool save)
{
    when_modal([seen, save](QWidget *w) {
        auto dialog = qobject_cast<LinkDialog *>(w);
        // A modal widget that is not a LinkDialog is closed unread, so an unexpected box cannot
        // keep the test waiting, and seen keeps its old values.
        if (!dialog) {
            w->close();
            return;
        }
        seen->title = dialog->title_edit->text();
        seen->url = dialog->url_edit->text();
        seen->folder = dialog->folder_box->currentText();
        seen->notice = dialog->notice_label->isVisible() ? dialog->notice_label->text() : QString();
        // Cancel is what lets offered_link_saved_only_on_save check that nothing reaches
        // links.json or the undo stack; Save lets it check the added link.
        if (save)
            dialog->save_btn->click();
        else
            dialog->cancel_btn->click();
    });
}

} // namespace

// Runs the launcher and offered-link tests against a window seeded with the same three links. init
// and cleanup give each test function and each data row its own data directory and window.
class TestMainWindowLauncher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void offered_link_fills_the_dialog_data();
    void offered_link_fills_the_dialog();
    void offered_link_saved_only_on_save();
    void offered_address_not_web_is_refused();
    void launcher_enter_opens_and_counts();
    void launcher_alt_enter_shows_the_link();
    void launcher_escape_closes();

private:
    MainWindow &open_window();
    // The library lives in an Orvane folder under the directory that init sets as XDG_DATA_HOME.
    // Tests read links.json here and open a second Storage on it to see what reached the disk.
    QString data_dir() const { return tmp_->path() + QStringLiteral("/Orvane"); }

    std::unique_ptr<QTemporaryDir> tmp_;
    // Reset before tmp_ in cleanup, so the window is destroyed while its data directory still
    // exists.
    std::unique_ptr<MainWindow> win_;
};

// Runs once before all test functions, so the proxy set here holds for every test and data row.
void TestMainWindowLauncher::initTestCase()
{
    // Favicon requests go to a dead local proxy: no test reaches the internet.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

void TestMainWindowLauncher::init()
{
    // A new directory is made per test function and per data row, and XDG_DATA_HOME is set before
    // open_window builds a window, so no test sees another's library.
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
}

void TestMainWindowLauncher::cleanup()
{
    win_.reset();
    tmp_.reset();
}

MainWindow &TestMainWindowLauncher::open_window()
{
    // Seeding must come before the window is constructed so that it loads these links: "a" in
    // Work, "b" in News with two opens, and "c" with no folder. Tests later count these three.
    seed_library(data_dir(), {make_folder("work", "Work", 0), make_folder("news", "News", 1)},
                 {make("a", "Ada docs", "https://ada.example/", CategoryId("work")),
                  make("b", "Basic news", "https://news.example/b", CategoryId("news"), 2),
                  make("c", "Base link", "https://base.example/", std::nullopt)});
    win_ = std::make_unique<MainWindow>();
    win_->show();
    return *win_;
}

void TestMainWindowLauncher::offered_link_fills_the_dialog_data()
{
    QTest::addColumn<QString>("showing"); // folder page open, or "" for the desktop
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("shown_title");
    QTest::addColumn<QString>("shown_folder");
    QTest::addColumn<QString>("notice");

    QTest::newRow("the folder named, any case") << ""
                                                << "https://new.example/x"
                                                << "New"
                                                << "wORK"
                                                << "New"
                                                << "Work"
                                                << "";
    QTest::newRow("no folder named: the folder showing") << "news"
                                                         << "https://new.example/x"
                                                         << "New"
                                                         << ""
                                                         << "New"
                                                         << "News"
                                                         << "";
    QTest::newRow("no folder named, the desktop: the Base Folder") << ""
                                                                   << "https://new.example/x"
                                                                   << ""
                                                                   << ""
                                                                   << "new.example"
                                                                   << "Base Folder"
                                                                   << "";
    // An unknown folder name falls back to the folder showing, Work here, and the notice names the
    // missing one.
    QTest::newRow("a folder that is not there") << "work"
                                                << "https://new.example/x"
                                                << "New"
                                                << "Nowhere"
                                                << "New"
                                                << "Work"
                                                << "There is no folder named 'Nowhere'.";
    QTest::newRow("already in the library, told where")
        << ""
        << "HTTPS://News.Example/b#top"
        << "Again"
        << ""
        << "Again"
        << "Base Folder"
        << "This address is already in News as 'Basic news'.";
}

void TestMainWindowLauncher::offered_link_fills_the_dialog()
{
    QFETCH(QString, showing);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, folder);
    QFETCH(QString, shown_title);
    QFETCH(QString, shown_folder);
    QFETCH(QString, notice);

    MainWindow &win = open_window();
    // Opening a folder first makes it the fallback when the offer names none.
    if (!showing.isEmpty())
        win.open_folder(showing);
    Seen seen;
    answer_next_link_dialog(&seen, false);
    win.offer_link({url, title, folder});
    QCOMPARE(seen.title, shown_title);
    QCOMPARE(seen.folder, shown_folder);
    QCOMPARE(seen.notice, notice);
    // Every row cancels, so the three seeded links must remain.
    QCOMPARE(win.storage().links().size(), std::size_t(3));
}

void TestMainWindowLauncher::offered_link_saved_only_on_save()
{
    MainWindow &win = open_window();
    QFile file(data_dir() + QStringLiteral("/links.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved file's exact bytes before any offer; comparing raw bytes catches any write that
    // changes the file.
    const QByteArray before = file.readAll();
    file.close();

    Seen seen;
    answer_next_link_dialog(&seen, false);
    win.offer_link(
        {QStringLiteral("https://new.example/"), QStringLiteral("New"), QStringLiteral("Work")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    // Cancelling pushes no undo step either.
    QCOMPARE(win.commands().undo_stack()->count(), 0);

    answer_next_link_dialog(&seen, true);
    win.offer_link(
        {QStringLiteral("https://new.example/"), QStringLiteral("New"), QStringLiteral("Work")});
    QCOMPARE(win.storage().links().size(), std::size_t(4));
    // The saved link is expected last, with the folder name Work resolved to the id work.
    const Link &added = win.storage().links().back();
    QCOMPARE(added.url, QStringLiteral("https://new.example/"));
    QCOMPARE(added.title, QStringLiteral("New"));
    QCOMPARE(added.category_id, CategoryId(QStringLiteral("work")));
    // A new Storage reads from disk, so this shows that Save wrote the link out and did not only
    // change memory.
    QCOMPARE(Storage(data_dir()).links().size(), std::size_t(4));
}

void TestMainWindowLauncher::offered_address_not_web_is_refused()
{
    MainWindow &win = open_window();
    QString title, text;
    // The answer for the message box is queued before offer_link shows the box; title and text
    // capture what it said.
    answer_next_box(QMessageBox::Ok, &title, &text);
    win.offer_link({QStringLiteral("javascript:alert(1)"), QStringLiteral("T"), QString()});
    QCOMPARE(title, QStringLiteral("Not a Web Address"));
    QVERIFY(text.contains(QLatin1String("javascript:alert(1)")));
    QCOMPARE(win.storage().links().size(), std::size_t(3));
}

void TestMainWindowLauncher::launcher_enter_opens_and_counts()
{
    MainWindow &win = open_window();
    const QString browser = tmp_->filePath(QStringLiteral("browser.sh"));
    // The fake browser script is copied into the temporary directory and made executable for the
    // owner. FAKE_BROWSER_LOG tells it where to write, and the browser setting makes the window
    // run it.
    QVERIFY(QFile::copy(test_data_path(QStringLiteral("fake_browser.sh")), browser));
    QVERIFY(QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString log = tmp_->filePath(QStringLiteral("browser.log"));
    qputenv("FAKE_BROWSER_LOG", QFile::encodeName(log));
    win.storage().settings.insert(QStringLiteral("browser"), browser);
    // The window must be active for the Ctrl+K click on it to open the launcher.
    QVERIFY(QTest::qWaitForWindowActive(&win));

    QuickLauncher *launcher = win.quick_launcher();
    QTest::keyClick(&win, Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(launcher->isVisible());
    QVERIFY(launcher->text_box()->hasFocus());
    // Before typing: the links opened before.
    QCOMPARE(launcher->list()->count(), 1);
    QTest::keyClicks(launcher->text_box(), QStringLiteral("ba"));
    // Both start a word with "ba"; the one opened before comes first.
    QCOMPARE(launcher->list()->count(), 2);
    QVERIFY(launcher->list()->item(0)->text().startsWith(QLatin1String("Basic news")));
    // Down moves from Basic news to the second row, Base link (link "c"), which Return then opens.
    QTest::keyClick(launcher->text_box(), Qt::Key_Down);
    QTest::keyClick(launcher->text_box(), Qt::Key_Return);
    QVERIFY(!launcher->isVisible());

    QTRY_VERIFY(QFile::exists(log));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The log's fields are separated by NUL bytes; field one is expected to hold the opened URL.
    QCOMPARE(file.readAll().split('\0').value(1), QByteArray("https://base.example/"));
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("c"))->open_count, 1);
    // Opening is no step to undo, and is saved.
    QCOMPARE(win.commands().undo_stack()->count(), 0);
    QCOMPARE(find_link(Storage(data_dir()).links(), QStringLiteral("c"))->open_count, 1);
}

void TestMainWindowLauncher::launcher_alt_enter_shows_the_link()
{
    MainWindow &win = open_window();
    QVERIFY(QTest::qWaitForWindowActive(&win));
    // Ctrl+Space opens the same launcher as Ctrl+K.
    QTest::keyClick(&win, Qt::Key_Space, Qt::ControlModifier);
    QuickLauncher *launcher = win.quick_launcher();
    QTRY_VERIFY(launcher->isVisible());
    QTest::keyClicks(launcher->text_box(), QStringLiteral("ada"));
    // Alt+Return shows the link instead of opening it: the window moves to a's folder with its
    // tile selected, and its open count stays zero.
    QTest::keyClick(launcher->text_box(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!launcher->isVisible());
    QCOMPARE(win.page(), Page::Folder);
    QCOMPARE(win.current_folder(), CategoryId(QStringLiteral("work")));
    QCOMPARE(win.folder_page()->canvas()->selected_ids(), QStringList{QStringLiteral("a")});
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("a"))->open_count, 0);
}

void TestMainWindowLauncher::launcher_escape_closes()
{
    MainWindow &win = open_window();
    QVERIFY(QTest::qWaitForWindowActive(&win));
    QuickLauncher *launcher = win.quick_launcher();
    QTest::keyClick(&win, Qt::Key_K, Qt::ControlModifier);
    QTRY_VERIFY(launcher->isVisible());
    // Spies on open_requested so the test can show that Escape closed the launcher without opening
    // the matching Basic news.
    QSignalSpy opened(launcher, &QuickLauncher::open_requested);
    QTest::keyClicks(launcher->text_box(), QStringLiteral("news"));
    QTest::keyClick(launcher->text_box(), Qt::Key_Escape);
    QVERIFY(!launcher->isVisible());
    QCOMPARE(opened.count(), 0);
}

QTEST_MAIN(TestMainWindowLauncher)
#include "tst_main_window_launcher.moc"
