// A shown main window whose data folder another machine writes through a
// sync tool: files replaced by renaming while the program runs.
#include "core/storage.h"
#include "core/text_limit.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/records.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

using namespace orvane;
using namespace testing_support;

namespace {

constexpr int QUIET_MS = 30;

QByteArray library(const QString &x_title, bool with_new)
{
    QByteArray text = jq(R"({'categories': [{'id': 'f', 'name': 'F'}], 'links': [
        {'id': 'x', 'title': 'TITLE', 'url': 'https://x.test/', 'category_id': 'f', 'x': 0, 'y': 0})");
    text.replace("TITLE", x_title.toUtf8());
    if (with_new)
        text += jq(R"(, {'id': 'n', 'title': 'New link', 'url': 'https://n.test/',
            'category_id': 'f', 'x': 1, 'y': 0})");
    return text + "]}";
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList titles_in_file(const QString &path)
{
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

private:
    MainWindow &open_window(const QByteArray &file);
    QString links_path() const { return tmp_->filePath(QStringLiteral("Orvane/links.json")); }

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
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
}

void TestMainWindowSync::cleanup()
{
    win_.reset();
    tmp_.reset();
}

MainWindow &TestMainWindowSync::open_window(const QByteArray &file)
{
    QDir().mkpath(tmp_->filePath(QStringLiteral("Orvane")));
    replace_by_rename(links_path(), file);
    win_ = std::make_unique<MainWindow>();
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
    w.folder_page()->canvas()->select_tile(QStringLiteral("x"));

    replace_by_rename(links_path(), library("X", true));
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
    QTest::keyClicks(w.toolbar()->search_field(), QStringLiteral("link"));
    QTRY_COMPARE(w.search_page()->grid()->model()->rowCount(), 1);
    w.search_page()->grid()->setCurrentIndex(w.search_page()->grid()->model()->index(0, 0));

    replace_by_rename(links_path(), library("X link", true));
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
    when_modal([&](QWidget *dialog_widget) {
        auto dialog = qobject_cast<LinkDialog *>(dialog_widget);
        QVERIFY(dialog);
        replace_by_rename(links_path(), library("Theirs", true));
        QTest::qWait(QUIET_MS * 6);
        merged_under_dialog = w.storage().links().size() != 1;
        dialog->title_edit->setText(QStringLiteral("Mine"));
        dialog->save_btn->click();
        answer_next_box(QMessageBox::Ok, &title, &text);
    });
    w.on_edit_link(QStringLiteral("x"));
    QVERIFY(!merged_under_dialog);
    QTRY_COMPARE(text, QStringLiteral("Changed on both machines; this machine's version was kept: "
                                      "Mine"));
    QCOMPARE(titles_in_file(links_path()), (QStringList{"Mine", "New link"}));
    QTRY_VERIFY(w.folder_page()->canvas()->tile(QStringLiteral("n")));
}

void TestMainWindowSync::unreadable_file_left_alone()
{
    MainWindow &w = open_window(library("X", false));
    w.open_folder(QStringLiteral("f"));
    const QByteArray half = library("X", true).left(60);
    replace_by_rename(links_path(), half);
    QTest::qWait(QUIET_MS * 6);
    QCOMPARE(read_file(links_path()), half);
    QCOMPARE(QDir(tmp_->filePath("Orvane")).entryList({"links.json*"}, QDir::Files),
             QStringList{"links.json"});
    QCOMPARE(w.storage().links().size(), size_t(1));

    replace_by_rename(links_path(), library("X", true));
    QTRY_VERIFY(w.folder_page()->canvas()->tile(QStringLiteral("n")));
}

void TestMainWindowSync::long_texts_from_elsewhere_cut_and_told()
{
    MainWindow &w = open_window(library("X", false));
    w.open_folder(QStringLiteral("f"));
    QString title, text;
    answer_next_box(QMessageBox::Ok, &title, &text);
    const QString long_title(MAX_TEXT_LENGTH + 1, QLatin1Char('t'));
    replace_by_rename(links_path(), library(long_title, true));
    QTRY_COMPARE(text, texts_cut_note(1));
    QCOMPARE(title, QStringLiteral("Library merged"));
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
    replace_by_rename(tmp_->filePath(QStringLiteral("Orvane/") + name), library("X", true));
    MainWindow &w = open_window(library("X", false));

    QString text;
    answer_next_box(merge ? QMessageBox::Yes : QMessageBox::No, nullptr, &text);
    w.show_startup_notices();
    QCOMPARE(text, QStringLiteral("Merge the conflict copy %1 into your library?").arg(name));
    QCOMPARE(titles_in_file(links_path()),
             merge ? QStringList({"New link", "X"}) : QStringList({"X"}));
    const QString copy = tmp_->filePath(QStringLiteral("Orvane/") + name);
    QCOMPARE(QFile::exists(copy), !merge);
    QCOMPARE(QFile::exists(copy + ".merged"), merge);

    // Never asked again, in this run or the next.
    bool asked = false;
    when_modal(
        [&](QWidget *box) {
            asked = true;
            box->close();
        },
        200);
    win_.reset();
    MainWindow &again = open_window(read_file(links_path()));
    again.show_startup_notices();
    QTest::qWait(250);
    QVERIFY(!asked);
}

QTEST_MAIN(TestMainWindowSync)
#include "tst_main_window_sync.moc"
