// A shown main window whose data folder another machine writes through a
// sync tool: files replaced by renaming while the program runs.
#include "core/snapshots.h"
#include "core/storage.h"
#include "core/text_limit.h"
#include "dialogs/link_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/snapshot_dialog.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/records.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <cstdio>
#include <memory>

using namespace orvane;
using namespace testing_support;

namespace {

// The disk-quiet delay handed to each window. A wait of QUIET_MS * 6 gives the window several
// times that delay in which to act on a changed file.
constexpr int QUIET_MS = 30;

QByteArray library(const QString &x_title, bool with_new)
{
    // Folder f holds link x at (0,0) with the given title. with_new adds link n at (1,0). The
    // title is pasted in unescaped, so it must not contain quotes or backslashes. The closing "]}"
    // is appended last so the optional link can come before it.
    QByteArray text = jq(R"({'categories': [{'id': 'f', 'name': 'F'}], 'links': [
        {'id': 'x', 'title': 'TITLE', 'url': 'https://x.test/', 'category_id': 'f', 'x': 0, 'y': 0})");
    text.replace("TITLE", x_title.toUtf8());
    if (with_new)
        text += jq(R"(, {'id': 'n', 'title': 'New link', 'url': 'https://n.test/',
            'category_id': 'f', 'x': 1, 'y': 0})");
    return text + "]}";
}

// A library of `count` links in the Base Folder.
QByteArray many_links(int count)
{
    // For example, a count of 3 gives ids l0, l1 and l2, titled "Link 0" to "Link 2", each with an
    // order equal to its index. None has a category, so all of them belong to the Base Folder.
    std::vector<Link> links;
    for (int i = 0; i < count; ++i) {
        Link l;
        l.id = QStringLiteral("l%1").arg(i);
        l.title = QStringLiteral("Link %1").arg(i);
        l.url = QStringLiteral("https://%1.test/").arg(i);
        l.order = i;
        links.push_back(l);
    }
    return write_json(library_to_json({}, links));
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList titles_in_file(const QString &path)
{
    // Titles are sorted so that comparisons ignore the order of the file. A file that does not
    // parse, or is rejected as a library, yields an empty list.
    QStringList out;
    const auto top = parse_json(read_file(path));
    if (const auto lib = top ? accept_library(*top) : std::nullopt)
        for (const Link &l : lib->links)
            out << l.title;
    out.sort();
    return out;
}

} // namespace

class TestMainWindowSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void replaced_file_shows_on_the_open_folder();
    void replaced_file_reruns_the_search();
    void no_merge_under_a_dialog_then_a_notice();
    void unreadable_file_left_alone();
    void long_texts_from_elsewhere_cut_and_told();
    void conflict_copy_offered_once_data();
    void conflict_copy_offered_once();
    void mass_removal_asked_data();
    void mass_removal_asked();
    void snapshot_restored_from_the_backup_tab();

private:
    MainWindow &open_window(const QByteArray &file);
    QString links_path() const { return tmp_->filePath(QStringLiteral("Orvane/links.json")); }

    // Per-test state. The window is kept here so that cleanup() can destroy it before its data
    // directory.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> win_;
};

void TestMainWindowSync::initTestCase()
{
    // Favicon and health requests go to a dead local proxy.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
}

void TestMainWindowSync::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    // The window's data folder therefore becomes the "Orvane" folder inside this directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
}

void TestMainWindowSync::cleanup()
{
    // The window goes first, so it has stopped watching and writing before its directory is
    // removed.
    win_.reset();
    tmp_.reset();
}

MainWindow &TestMainWindowSync::open_window(const QByteArray &file)
{
    QDir().mkpath(tmp_->filePath(QStringLiteral("Orvane")));
    // The library file is written before the window exists, so the window loads it at start-up. It
    // is written by rename, as a sync tool would do it.
    replace_by_rename(links_path(), file);
    win_ = std::make_unique<MainWindow>();
    // Set before show so that the short delay applies from the first change.
    win_->set_disk_quiet_ms(QUIET_MS);
    win_->show();
    if (!QTest::qWaitForWindowExposed(win_.get()))
        qFatal("window not shown");
    return *win_;
}

void TestMainWindowSync::replaced_file_shows_on_the_open_folder()
{
    MainWindow &w = open_window(library("X", false));
    w.open_folder(QStringLiteral("f"));
    // Selecting x before the replacement checks that the merge keeps the selection, the page and
    // the open folder.
    w.folder_page()->canvas()->select_tile(QStringLiteral("x"));

    replace_by_rename(links_path(), library("X", true));
    // QTRY polls until link n shows up as a tile, which can only happen after the quiet delay.
    QTRY_VERIFY(w.folder_page()->canvas()->tile(QStringLiteral("n")));
    QCOMPARE(w.page(), Page::Folder);
    QCOMPARE(w.current_folder(), CategoryId(QStringLiteral("f")));
    QCOMPARE(w.folder_page()->canvas()->_selected_id, std::optional<QString>(QStringLiteral("x")));

    // A link added through the window afterwards joins both in the file.
    when_modal([](QWidget *dialog_widget) {
        auto dialog = qobject_cast<LinkDialog *>(dialog_widget);
        QVERIFY(dialog);
        dialog->title_edit->setText(QStringLiteral("Added"));
        dialog->url_edit->setText(QStringLiteral("https://added.test/"));
        dialog->save_btn->click();
    });
    w.toolbar()->add_link_button()->click();
    QCOMPARE(titles_in_file(links_path()), (QStringList{"Added", "New link", "X"}));
}

void TestMainWindowSync::replaced_file_reruns_the_search()
{
    MainWindow &w = open_window(library("X link", false));
    // "link" matches only "X link" at first, giving one row, which is then made current.
    QTest::keyClicks(w.toolbar()->search_field(), QStringLiteral("link"));
    QTRY_COMPARE(w.search_page()->grid()->model()->rowCount(), 1);
    w.search_page()->grid()->setCurrentIndex(w.search_page()->grid()->model()->index(0, 0));

    replace_by_rename(links_path(), library("X link", true));
    // "New link" matches as well after the merge. The search text, the page and the selection on x
    // all survive the rerun, and the id is read back through UserRole + 1.
    QTRY_COMPARE(w.search_page()->grid()->model()->rowCount(), 2);
    QCOMPARE(w.toolbar()->search_field()->text(), QStringLiteral("link"));
    QCOMPARE(w.page(), Page::Search);
    const QModelIndexList selected = w.search_page()->grid()->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].data(Qt::UserRole + 1).toString(), QStringLiteral("x"));
}

void TestMainWindowSync::no_merge_under_a_dialog_then_a_notice()
{
    MainWindow &w = open_window(library("X", false));
    w.open_folder(QStringLiteral("f"));
    bool merged_under_dialog = true;
    QString title, text;
    // The file is replaced while the edit dialog is open. After six quiet delays, the store must
    // still hold one link.
    when_modal([&](QWidget *dialog_widget) {
        auto dialog = qobject_cast<LinkDialog *>(dialog_widget);
        QVERIFY(dialog);
        replace_by_rename(links_path(), library("Theirs", true));
        QTest::qWait(QUIET_MS * 6);
        merged_under_dialog = w.storage().links().size() != 1;
        dialog->title_edit->setText(QStringLiteral("Mine"));
        dialog->save_btn->click();
        // Armed before save returns, because the notice appears only after the dialog closes.
        answer_next_box(QMessageBox::Ok, &title, &text);
    });
    w.on_edit_link(QStringLiteral("x"));
    QVERIFY(!merged_under_dialog);
    QTRY_COMPARE(text, QStringLiteral("Changed on both machines; this machine's version was kept: "
                                      "Mine"));
    // Both machines changed x, so the local "Mine" is kept, while link n from the other file still
    // joins.
    QCOMPARE(titles_in_file(links_path()), (QStringList{"Mine", "New link"}));
    QTRY_VERIFY(w.folder_page()->canvas()->tile(QStringLiteral("n")));
}

void TestMainWindowSync::unreadable_file_left_alone()
{
    MainWindow &w = open_window(library("X", false));
    w.open_folder(QStringLiteral("f"));
    // The first 60 bytes of a valid library do not parse.
    const QByteArray half = library("X", true).left(60);
    replace_by_rename(links_path(), half);
    QTest::qWait(QUIET_MS * 6);
    // The half-written file is neither overwritten nor accompanied by a copy: "links.json" is the
    // only file starting with that name. The store keeps its single link.
    QCOMPARE(read_file(links_path()), half);
    QCOMPARE(QDir(tmp_->filePath("Orvane")).entryList({"links.json*"}, QDir::Files),
             QStringList{"links.json"});
    QCOMPARE(w.storage().links().size(), size_t(1));

    // Watching goes on after the unreadable version, so the next complete file is merged.
    replace_by_rename(links_path(), library("X", true));
    QTRY_VERIFY(w.folder_page()->canvas()->tile(QStringLiteral("n")));
}

void TestMainWindowSync::long_texts_from_elsewhere_cut_and_told()
{
    MainWindow &w = open_window(library("X", false));
    w.open_folder(QStringLiteral("f"));
    QString title, text;
    // Armed before the replacement, because the box is raised by the delayed reload rather than by
    // a call made here.
    answer_next_box(QMessageBox::Ok, &title, &text);
    const QString long_title(MAX_TEXT_LENGTH + 1, QLatin1Char('t'));
    replace_by_rename(links_path(), library(long_title, true));
    QTRY_COMPARE(text, texts_cut_note(1));
    QCOMPARE(title, QStringLiteral("Library merged"));
    // The merged title is cut to exactly MAX_TEXT_LENGTH and written back that way.
    QCOMPARE(titles_in_file(links_path()),
             (QStringList{"New link", QString(MAX_TEXT_LENGTH, QLatin1Char('t'))}));
}

void TestMainWindowSync::conflict_copy_offered_once_data()
{
    QTest::addColumn<bool>("merge");
    QTest::newRow("merged") << true;
    QTest::newRow("declined") << false;
}

void TestMainWindowSync::conflict_copy_offered_once()
{
    QFETCH(bool, merge);
    const QString name = QStringLiteral("links.sync-conflict-20240101-101010-ABCDEFG.json");
    QDir().mkpath(tmp_->filePath(QStringLiteral("Orvane")));
    // The conflict copy is written beside links.json before the window opens, so it is found among
    // the start-up notices.
    replace_by_rename(tmp_->filePath(QStringLiteral("Orvane/") + name), library("X", true));
    MainWindow &w = open_window(library("X", false));

    QString text;
    answer_next_box(merge ? QMessageBox::Yes : QMessageBox::No, nullptr, &text);
    w.show_startup_notices();
    QCOMPARE(text, QStringLiteral("Merge the conflict copy %1 into your library?").arg(name));
    QCOMPARE(titles_in_file(links_path()),
             merge ? QStringList({"New link", "X"}) : QStringList({"X"}));
    const QString copy = tmp_->filePath(QStringLiteral("Orvane/") + name);
    // Yes merges the copy and renames it with ".merged" added. No leaves it where it is.
    QCOMPARE(QFile::exists(copy), !merge);
    QCOMPARE(QFile::exists(copy + ".merged"), merge);

    // Never asked again, in this run or the next.
    bool asked = false;
    // Any modal appearing within 200 ms is recorded and closed. The 250 ms wait below outlasts
    // that window.
    when_modal(
        [&](QWidget *box) {
            asked = true;
            box->close();
        },
        200);
    win_.reset();
    // A fresh window over the same folder. Even a declined copy, still present on disk, must not
    // be offered again.
    MainWindow &again = open_window(read_file(links_path()));
    again.show_startup_notices();
    QTest::qWait(250);
    QVERIFY(!asked);
}

void TestMainWindowSync::mass_removal_asked_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("kept");
    // Applying the change leaves the other file's 50 links, while keeping mine leaves all 200.
    QTest::newRow("apply") << QStringLiteral("Apply the Change") << 50;
    QTest::newRow("keep") << QStringLiteral("Keep My Links") << 200;
}

// Another machine's file that lacks most links is asked about, with the
// two answers named, and each does what it says.
void TestMainWindowSync::mass_removal_asked()
{
    QFETCH(QString, answer);
    QFETCH(int, kept);
    MainWindow &w = open_window(many_links(200));
    QString text;
    QStringList buttons;
    // All button texts are collected before the chosen one is clicked, so the list is complete
    // either way.
    when_modal([&](QWidget *widget) {
        auto box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == answer)
                b->click();
    });
    QByteArray theirs = many_links(200);
    {
        const auto top = parse_json(theirs);
        auto lib = accept_library(*top);
        // Dropping the first 150 of 200 leaves 50, so the question names 150 of 200.
        lib->links.erase(lib->links.begin(), lib->links.begin() + 150);
        theirs = write_json(library_to_json({}, lib->links));
    }
    replace_by_rename(links_path(), theirs);
    QTRY_COMPARE(text, QStringLiteral("The library file changed elsewhere and now lacks 150 of "
                                      "your 200 links"));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Apply the Change", "Keep My Links"}));
    QTRY_COMPARE(int(w.storage().links().size()), kept);
    QTRY_COMPARE(titles_in_file(links_path()).size(), kept);
    const std::vector<SnapshotInfo> snapshots = list_snapshots(w.storage().data_dir());
    QVERIFY(!snapshots.empty());
    // The first listed snapshot holds the side not kept: 200 links after applying the change, 50
    // after keeping mine.
    QCOMPARE(snapshots.front().links, kept == 200 ? 50 : 200);
}

// Settings, Backup, "Restore a Snapshot...": the list, the preview, and a
// restore that Undo takes back.
void TestMainWindowSync::snapshot_restored_from_the_backup_tab()
{
    MainWindow &w = open_window(library("X", true));
    // The snapshot holds both links. The deletion afterwards leaves one, so the restore has
    // something to add back.
    QVERIFY(w.storage().take_snapshot(SNAPSHOT_BEFORE_IMPORT));
    QVERIFY(w.commands().delete_link(QStringLiteral("n")));
    QCOMPARE(w.storage().links().size(), std::size_t(1));

    QStringList rows;
    QString preview;
    when_modal([&](QWidget *settings_widget) {
        auto settings = qobject_cast<SettingsDialog *>(settings_widget);
        QVERIFY(settings);
        // Registered inside the settings callback so that it catches the snapshot dialog opened by
        // the button click below.
        when_modal([&](QWidget *widget) {
            auto dialog = qobject_cast<SnapshotDialog *>(widget);
            QVERIFY(dialog);
            for (int i = 0; i < dialog->list->count(); ++i)
                rows << dialog->list->item(i)->text();
            preview = dialog->preview_label->text();
            dialog->restore_btn->click();
        });
        for (QPushButton *b : settings->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Restore a Snapshot..."))
                b->click();
        settings->accept();
    });
    settings_button(w)->click();

    // The one taken here; it stands for the day too, so the deletion's
    // save took no other.
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains(QStringLiteral("before import")) &&
                 rows[0].endsWith(QStringLiteral("\n2 links in 1 folder")),
             qPrintable(rows.join(QLatin1Char('|'))));
    // The preview names the one link the restore adds back. After restoring, both the store and
    // the file hold two links, and a single undo returns to one.
    QCOMPARE(preview, QStringLiteral("Added back: 1 link: New link"));
    QCOMPARE(w.storage().links().size(), std::size_t(2));
    QCOMPARE(titles_in_file(links_path()), (QStringList{"New link", "X"}));
    w.commands().undo_stack()->undo();
    QCOMPARE(w.storage().links().size(), std::size_t(1));
}

QTEST_MAIN(TestMainWindowSync)
#include "tst_main_window_sync.moc"
