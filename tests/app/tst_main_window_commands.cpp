// Link and folder commands on a real main window over a temporary data
// directory, driven through their real dialogs, boxes and menus.
#include "core/storage.h"
#include "dialogs/category_dialog.h"
#include "dialogs/link_dialog.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/test_paths.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>

using namespace orvane;
using namespace testing_support;

namespace {

const QString FOLDER = QStringLiteral("\U0001F4C1 ");
const QString BROWSER_GONE =
    QStringLiteral("The configured browser no longer exists. Falling back to the system default. "
                   "Check the path in Settings.");
const QString BROWSER_REFUSED =
    QStringLiteral("Could not launch the configured browser. Falling back to the system default. "
                   "Check the path in Settings.");

Link make_link(const QString &id, const QString &title, const CategoryId &category, qint64 order,
               std::optional<int> x = std::nullopt, std::optional<int> y = std::nullopt)
{
    Link link;
    link.id = id;
    link.title = title;
    link.url = QStringLiteral("https://%1.test/").arg(id);
    link.category_id = category;
    link.order = order;
    if (x)
        link.x = GridCoord::from_int(*x);
    if (y)
        link.y = GridCoord::from_int(*y);
    return link;
}

// Answers every message box that shows while it lives and notes what it said.
class BoxRecorder
{
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            titles << box->windowTitle();
            texts << box->text();
            if (auto button = box->button(answer))
                button->click();
            else
                box->reject();
        });
        timer_.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer timer_;
};

// Fills the next link dialog and presses Save.
void save_next_link_dialog(const QString &title, const QString &url,
                           const QString &description = QString(), bool reset_color = false,
                           QString *window_title = nullptr)
{
    when_modal([=](QWidget *w) {
        auto dialog = qobject_cast<LinkDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        if (window_title)
            *window_title = dialog->windowTitle();
        dialog->title_edit->setText(title);
        dialog->url_edit->setText(url);
        dialog->desc_edit->setPlainText(description);
        if (reset_color)
            dialog->reset_btn->click();
        dialog->save_btn->click();
    });
}

// Types a name into the next folder dialog and presses Save.
void save_next_category_dialog(const QString &name, QString *window_title = nullptr,
                               QString *shown_name = nullptr)
{
    when_modal([=](QWidget *w) {
        auto dialog = qobject_cast<CategoryDialog *>(w);
        if (!dialog) {
            w->close();
            return;
        }
        if (window_title)
            *window_title = dialog->windowTitle();
        if (shown_name)
            *shown_name = dialog->name_edit->selectedText();
        dialog->name_edit->setText(name);
        dialog->save_btn->click();
    });
}

QStringList item_ids(const QAbstractItemView *view, int role)
{
    QStringList ids;
    const QAbstractItemModel *model = view->model();
    for (int i = 0; i < model->rowCount(); ++i)
        ids << model->index(i, 0).data(role).toString();
    return ids;
}

QStringList item_texts(const QAbstractItemView *view)
{
    return item_ids(view, Qt::DisplayRole);
}

} // namespace

// Stands in for the system's default browser.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open_url(const QUrl &url) { urls << url; }
};

class TestMainWindowCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void add_link_order_data();
    void add_link_order();
    void edit_keeps_identity_data();
    void edit_keeps_identity();
    void delete_link_asks_data();
    void delete_link_asks();
    void move_link_data();
    void move_link();
    void move_menu_at_tile_or_pointer_data();
    void move_menu_at_tile_or_pointer();

    void browser_gets_one_argument_data();
    void browser_gets_one_argument();
    void browser_fallback_data();
    void browser_fallback();
    void default_browser_data();
    void default_browser();
    void refused_address_opens_nothing_data();
    void refused_address_opens_nothing();

    void name_rules_data();
    void name_rules();
    void new_folder_data();
    void new_folder();
    void rename_folder_data();
    void rename_folder();
    void delete_folder_data();
    void delete_folder();
    void options_menu_of_base_folder();

    void failed_save_is_told_and_kept_data();
    void failed_save_is_told_and_kept();

private:
    MainWindow &open_window(const std::vector<Category> &categories,
                            const std::vector<Link> &links);
    QString links_path() const { return data_dir() + QStringLiteral("/links.json"); }
    QString data_dir() const { return tmp_->path() + QStringLiteral("/Orvane"); }
    QByteArray raw_file() const;
    QJsonObject saved() const;
    QJsonObject saved_link(const QString &id) const;
    QJsonObject saved_folder(const QString &id) const;
    void start_search(const QString &query);

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<MainWindow> win_;
    UrlSink sink_;
    QString start_dir_;
};

void TestMainWindowCommands::initTestCase()
{
    start_dir_ = QDir::currentPath();
    // Favicon and health requests of the views go to a dead local proxy, so
    // no test reaches the internet.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink_, "open_url");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink_, "open_url");
}

void TestMainWindowCommands::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestMainWindowCommands::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_->path()));
    sink_.urls.clear();
}

void TestMainWindowCommands::cleanup()
{
    win_.reset();
    QDir::setCurrent(start_dir_);
    tmp_.reset();
}

MainWindow &TestMainWindowCommands::open_window(const std::vector<Category> &categories,
                                                const std::vector<Link> &links)
{
    {
        Storage seed(data_dir());
        seed.change([&](LibraryRecords r) {
            r.categories = categories;
            r.links = links;
        });
        if (!seed.save_links())
            qFatal("cannot seed the library");
    }
    win_ = std::make_unique<MainWindow>();
    win_->show();
    return *win_;
}

QByteArray TestMainWindowCommands::raw_file() const
{
    QFile file(links_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject TestMainWindowCommands::saved() const
{
    return QJsonDocument::fromJson(raw_file()).object();
}

QJsonObject TestMainWindowCommands::saved_link(const QString &id) const
{
    for (const QJsonValue &v : saved().value(QLatin1String("links")).toArray()) {
        if (v.toObject().value(QLatin1String("id")).toString() == id)
            return v.toObject();
    }
    return {};
}

QJsonObject TestMainWindowCommands::saved_folder(const QString &id) const
{
    for (const QJsonValue &v : saved().value(QLatin1String("categories")).toArray()) {
        if (v.toObject().value(QLatin1String("id")).toString() == id)
            return v.toObject();
    }
    return {};
}

void TestMainWindowCommands::start_search(const QString &query)
{
    win_->toolbar()->search_field()->setText(query);
    QCOMPARE(win_->page(), Page::Search);
    QTRY_VERIFY(!win_->search_page()->debounce()->isActive());
}

// --- link commands ----------------------------------------------------------

void TestMainWindowCommands::add_link_order_data()
{
    QTest::addColumn<QString>("folder"); // "" for the Base Folder
    QTest::addColumn<qint64>("order");

    // The Base Folder holds a and b; work holds orders 0 and 2 after a deletion.
    QTest::newRow("empty folder") << "empty" << qint64(0);
    QTest::newRow("Base Folder counts null-category links") << "" << qint64(2);
    QTest::newRow("count, not highest order plus one") << "work" << qint64(2);
}

void TestMainWindowCommands::add_link_order()
{
    QFETCH(QString, folder);
    QFETCH(qint64, order);

    auto &win =
        open_window({make_folder("work", "Work", 0), make_folder("empty", "Empty", 1)},
                    {make_link("a", "A", std::nullopt, 0), make_link("w0", "W0", "work", 0),
                     make_link("b", "B", std::nullopt, 1), make_link("w2", "W2", "work", 2)});
    const CategoryId folder_id = folder.isEmpty() ? std::nullopt : CategoryId(folder);
    win.open_folder(folder_id);

    QString window_title;
    save_next_link_dialog(QStringLiteral(" New "), QStringLiteral("new.test"),
                          QStringLiteral(" two\nlines "), false, &window_title);
    win.toolbar()->add_link_button()->click();
    QCOMPARE(window_title, QStringLiteral("Add Link"));

    const QJsonArray links = saved().value(QLatin1String("links")).toArray();
    QCOMPARE(links.size(), 5);
    const QJsonObject added = links.last().toObject();
    QCOMPARE(added.value(QLatin1String("title")).toString(), QStringLiteral("New"));
    QCOMPARE(added.value(QLatin1String("url")).toString(), QStringLiteral("https://new.test"));
    QCOMPARE(added.value(QLatin1String("description")).toString(), QStringLiteral("two\nlines"));
    QCOMPARE(added.value(QLatin1String("category_id")),
             folder.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(folder));
    QCOMPARE(added.value(QLatin1String("order")).toInteger(), order);
    QVERIFY(added.value(QLatin1String("color")).isNull());
    QVERIFY(added.value(QLatin1String("x")).isNull());
    QVERIFY(added.value(QLatin1String("y")).isNull());
    const QString id = added.value(QLatin1String("id")).toString();
    QVERIFY(!id.isEmpty());
    // The folder page shows the new tile at once.
    QVERIFY(win.folder_page()->canvas()->tile(id));

    // A cancelled dialog adds nothing.
    const QByteArray before = raw_file();
    close_next_modal_rejected();
    win.toolbar()->add_link_button()->click();
    QCOMPARE(raw_file(), before);
    QCOMPARE(win.storage().links().size(), std::size_t(5));
}

void TestMainWindowCommands::edit_keeps_identity_data()
{
    QTest::addColumn<bool>("from_search");
    QTest::newRow("folder page") << false;
    QTest::newRow("search page") << true;
}

void TestMainWindowCommands::edit_keeps_identity()
{
    QFETCH(bool, from_search);

    Link link = make_link("e1", "Findme", "work", 5, 3, 4);
    link.color = QStringLiteral("red");
    auto &win = open_window({make_folder("work", "Work", 0)},
                            {link, make_link("e2", "Findme too", "work", 1)});
    win.open_folder(QStringLiteral("work"));
    if (from_search) {
        start_search(QStringLiteral("findme"));
        QCOMPARE(item_ids(win.search_page()->grid(), LINK_ID_ROLE).size(), 2);
    }

    QString window_title;
    save_next_link_dialog(QStringLiteral("Renamed"), QStringLiteral("http://changed.test"),
                          QString(), false, &window_title);
    if (from_search)
        Q_EMIT win.search_page()->grid()->edit_requested(QStringLiteral("e1"));
    else
        Q_EMIT win.folder_page()->canvas()->edit_requested(QStringLiteral("e1"));
    QCOMPARE(window_title, QStringLiteral("Edit Link"));

    const QJsonObject s = saved_link(QStringLiteral("e1"));
    QCOMPARE(s.value(QLatin1String("title")).toString(), QStringLiteral("Renamed"));
    QCOMPARE(s.value(QLatin1String("url")).toString(), QStringLiteral("http://changed.test"));
    QCOMPARE(s.value(QLatin1String("description")).toString(), QString());
    // The stored colour text comes back untouched when it was not picked or reset.
    QCOMPARE(s.value(QLatin1String("color")).toString(), QStringLiteral("red"));
    QCOMPARE(s.value(QLatin1String("category_id")).toString(), QStringLiteral("work"));
    QCOMPARE(s.value(QLatin1String("order")).toInteger(), 5);
    QCOMPARE(s.value(QLatin1String("x")).toInteger(), 3);
    QCOMPARE(s.value(QLatin1String("y")).toInteger(), 4);

    // The search runs again at once: the edited link no longer matches.
    if (from_search)
        QCOMPARE(item_ids(win.search_page()->grid(), LINK_ID_ROLE),
                 QStringList{QStringLiteral("e2")});
    else
        QCOMPARE(win.page(), Page::Folder);

    // Unknown ids are ignored without a dialog.
    const QByteArray before = raw_file();
    win.on_edit_link(QStringLiteral("nope"));
    QCOMPARE(raw_file(), before);
}

void TestMainWindowCommands::delete_link_asks_data()
{
    QTest::addColumn<bool>("from_search");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("yes");

    QTest::newRow("empty title, yes") << false << "" << true;
    QTest::newRow("no keeps it") << false << "Keep" << false;
    QTest::newRow("search page, yes") << true << "Doomed <b>" << true;
}

void TestMainWindowCommands::delete_link_asks()
{
    QFETCH(bool, from_search);
    QFETCH(QString, title);
    QFETCH(bool, yes);

    Link doomed = make_link("d1", title, std::nullopt, 0);
    doomed.description = QStringLiteral("needle");
    Link other = make_link("d2", QStringLiteral("Other"), std::nullopt, 1);
    other.description = QStringLiteral("needle");
    auto &win = open_window({}, {doomed, other});
    win.open_folder(std::nullopt);
    if (from_search)
        start_search(QStringLiteral("needle"));
    const QByteArray before = raw_file();

    BoxRecorder boxes(yes ? QMessageBox::Yes : QMessageBox::No);
    if (from_search)
        Q_EMIT win.search_page()->grid()->delete_requested(QStringLiteral("d1"));
    else
        Q_EMIT win.folder_page()->canvas()->delete_requested(QStringLiteral("d1"));

    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Delete Link")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Move '%1' to the Trash?").arg(title)});
    if (!yes) {
        QCOMPARE(raw_file(), before);
        QVERIFY(win.folder_page()->canvas()->tile(QStringLiteral("d1")));
        return;
    }
    QVERIFY(saved_link(QStringLiteral("d1")).isEmpty());
    QVERIFY(!saved_link(QStringLiteral("d2")).isEmpty());
    if (from_search)
        QCOMPARE(item_ids(win.search_page()->grid(), LINK_ID_ROLE),
                 QStringList{QStringLiteral("d2")});
    else
        QVERIFY(!win.folder_page()->canvas()->tile(QStringLiteral("d1")));
}

void TestMainWindowCommands::move_link_data()
{
    QTest::addColumn<bool>("from_search");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("with_folders");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("target"); // "" for the Base Folder, "-" for unchanged

    // Folders: "b" (order 0) and "a" (order 1), listed by order; "a" holds a1.
    const QStringList from_base{FOLDER + "B & Co", FOLDER + "A"};
    QTest::newRow("Base Folder to a folder")
        << false << "base1" << true << FOLDER + "A" << from_base << "a";
    QTest::newRow("folder to the Base Folder")
        << false << "b1" << true << FOLDER + "Base Folder"
        << QStringList{FOLDER + "Base Folder", FOLDER + "A"} << "";
    QTest::newRow("missing folder offers all")
        << false << "lost" << true << FOLDER + "B & Co"
        << QStringList{FOLDER + "Base Folder", FOLDER + "B & Co", FOLDER + "A"} << "b";
    QTest::newRow("dismissed") << false << "base1" << true << "" << from_base << "-";
    QTest::newRow("search page") << true << "base1" << true << FOLDER + "A" << from_base << "a";
    QTest::newRow("only folder offers Base Folder")
        << false << "a1" << false << FOLDER + "Base Folder" << QStringList{FOLDER + "Base Folder"}
        << "";
}

void TestMainWindowCommands::move_link()
{
    QFETCH(bool, from_search);
    QFETCH(QString, link);
    QFETCH(bool, with_folders);
    QFETCH(QString, choose);
    QFETCH(QStringList, entries);
    QFETCH(QString, target);

    std::vector<Category> folders{make_folder("a", "A", 1)};
    std::vector<Link> links{make_link("a1", "x a1", "a", 7, 1, 2)};
    if (with_folders) {
        folders.push_back(make_folder("b", "B & Co", 0));
        links.push_back(make_link("base1", "x base1", std::nullopt, 0, 5, 6));
        links.push_back(make_link("b1", "x b1", "b", 0));
        links.push_back(make_link("lost", "x lost", "gone", 0, 9, 9));
    }
    auto &win = open_window(folders, links);
    const CategoryId source = find_link(win.storage().links(), link)->category_id;
    win.open_folder(source);
    if (from_search)
        start_search(QStringLiteral("x "));
    const QByteArray before = raw_file();
    const QJsonObject old = saved_link(link);

    // Menu texts come back with '&' doubled; compare what the user sees.
    QStringList seen;
    choose_next_menu_entry(QString(choose).replace(QLatin1Char('&'), QLatin1String("&&")), &seen);
    if (from_search)
        Q_EMIT win.search_page()->grid()->move_to_requested(link);
    else
        Q_EMIT win.folder_page()->canvas()->move_to_requested(link);
    for (QString &entry : seen)
        entry.replace(QLatin1String("&&"), QLatin1String("&"));
    QCOMPARE(seen, QStringList{QStringLiteral("Move to folder")} + entries);

    if (target == QLatin1String("-")) {
        QCOMPARE(raw_file(), before);
        return;
    }
    const CategoryId target_id = target.isEmpty() ? std::nullopt : CategoryId(target);
    qint64 held_before = 0;
    for (const Link &l : links)
        held_before += (l.category_id == target_id) ? 1 : 0;

    const QJsonObject s = saved_link(link);
    QCOMPARE(s.value(QLatin1String("category_id")),
             target.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(target));
    QCOMPARE(s.value(QLatin1String("order")).toInteger(), held_before);
    QCOMPARE(s.value(QLatin1String("x")), old.value(QLatin1String("x")));
    QCOMPARE(s.value(QLatin1String("y")), old.value(QLatin1String("y")));
    if (from_search)
        QCOMPARE(win.page(), Page::Search);
    else
        QVERIFY(!win.folder_page()->canvas()->tile(link)); // gone from the source folder's page
}

void TestMainWindowCommands::move_menu_at_tile_or_pointer_data()
{
    QTest::addColumn<bool>("from_search");
    QTest::addColumn<bool>("pointer_on_tile");
    QTest::addColumn<bool>("at_pointer");

    QTest::newRow("pointer on the tile") << false << true << true;
    QTest::newRow("pointer elsewhere: the tile") << false << false << false;
    QTest::newRow("search result: the pointer") << true << false << true;
}

void TestMainWindowCommands::move_menu_at_tile_or_pointer()
{
    QFETCH(bool, from_search);
    QFETCH(bool, pointer_on_tile);
    QFETCH(bool, at_pointer);

    auto &win =
        open_window({make_folder("a", "A", 0)}, {make_link("l", "Link", std::nullopt, 0, 1, 1)});
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    win.open_folder(std::nullopt);
    const QWidget *tile = win.folder_page()->canvas()->tile(QStringLiteral("l"));
    QVERIFY(tile);
    const QPoint tile_centre = tile->mapToGlobal(tile->rect().center());
    QPoint pointer = win.mapToGlobal(QPoint(win.width() / 2, win.height() / 3));
    if (pointer_on_tile)
        pointer = tile->mapToGlobal(QPoint(10, 12));
    if (from_search)
        start_search(QStringLiteral("Link"));
    QCursor::setPos(pointer);
    QCOMPARE(QCursor::pos(), pointer);

    QPoint menu_at;
    QString heading;
    when_modal([&](QWidget *w) {
        if (auto menu = qobject_cast<QMenu *>(w)) {
            menu_at = menu->pos();
            heading = menu->actions().value(0)->text();
        }
        w->close();
    });
    if (from_search)
        Q_EMIT win.search_page()->grid()->move_to_requested(QStringLiteral("l"));
    else
        Q_EMIT win.folder_page()->canvas()->move_to_requested(QStringLiteral("l"));
    QCOMPARE(heading, QStringLiteral("Move to folder"));
    QCOMPARE(menu_at, at_pointer ? pointer : tile_centre);
}

// --- opening links ----------------------------------------------------------

void TestMainWindowCommands::browser_gets_one_argument_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("argument");

    QTest::newRow("no scheme") << "example.test"
                               << "https://example.test";
    QTest::newRow("upper-case scheme") << "HTTP://example.test"
                                       << "http://example.test";
    QTest::newRow("spaces and shell characters")
        << "  http://a.test/x y?q=1&r=$(touch pwned);`id`|tee \"o\" 'k' > z  "
        << "http://a.test/x y?q=1&r=$(touch pwned);`id`|tee \"o\" 'k' > z";
    QTest::newRow("leading dash stays an URL") << "-n.test/x y"
                                               << "https://-n.test/x y";
}

void TestMainWindowCommands::browser_gets_one_argument()
{
    QFETCH(QString, stored);
    QFETCH(QString, argument);

    Link link = make_link("o1", "Open", std::nullopt, 0);
    link.url = stored;
    auto &win = open_window({}, {link});

    const QString browser = tmp_->filePath(QStringLiteral("browser with space.sh"));
    QVERIFY(QFile::copy(test_data_path(QStringLiteral("fake_browser.sh")), browser));
    QVERIFY(QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString log = tmp_->filePath(QStringLiteral("browser.log"));
    qputenv("FAKE_BROWSER_LOG", QFile::encodeName(log));
    win.storage().settings.insert(QStringLiteral("browser"), browser);

    QDir::setCurrent(tmp_->path()); // where a shell would leave its traces
    BoxRecorder boxes;
    Q_EMIT win.folder_page()->canvas()->item_opened(QStringLiteral("o1"));

    QTRY_VERIFY(QFile::exists(log));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = file.readAll().split('\0');
    QCOMPARE(fields.size(), 3); // count, the one argument, and the end
    QCOMPARE(fields.at(0), QByteArray("1"));
    QCOMPARE(QString::fromUtf8(fields.at(1)), argument);
    QVERIFY(boxes.titles.isEmpty());
    QVERIFY(sink_.urls.isEmpty());
    QVERIFY(!QFile::exists(tmp_->filePath(QStringLiteral("pwned"))));
    // The stored link is not rewritten.
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("o1"))->url, stored);
}

void TestMainWindowCommands::browser_fallback_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("missing path") << "missing" << BROWSER_GONE;
    QTest::newRow("directory") << "directory" << BROWSER_GONE;
    QTest::newRow("setting not text") << "number" << BROWSER_GONE;
    QTest::newRow("empty path") << "empty" << BROWSER_GONE;
    QTest::newRow("not executable") << "plain file" << BROWSER_REFUSED;
}

void TestMainWindowCommands::browser_fallback()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);

    auto &win = open_window({}, {make_link("o1", "Open", std::nullopt, 0)});
    JsonValue setting;
    if (kind == QLatin1String("missing")) {
        setting = tmp_->filePath(QStringLiteral("no-such-browser"));
    } else if (kind == QLatin1String("directory")) {
        setting = tmp_->path();
    } else if (kind == QLatin1String("number")) {
        setting = JsonValue(qint64(42));
    } else if (kind == QLatin1String("empty")) {
        setting = QString();
    } else {
        const QString plain = tmp_->filePath(QStringLiteral("browser.sh"));
        QVERIFY(QFile::copy(test_data_path(QStringLiteral("fake_browser.sh")), plain));
        QVERIFY(QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner));
        setting = plain;
    }
    win.storage().settings.insert(QStringLiteral("browser"), setting);

    BoxRecorder boxes;
    Q_EMIT win.folder_page()->canvas()->item_opened(QStringLiteral("o1"));

    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Browser not found")});
    QCOMPARE(boxes.texts, QStringList{text});
    QCOMPARE(sink_.urls, QList<QUrl>{QUrl(QStringLiteral("https://o1.test/"))});
    QCOMPARE(win.storage().settings.value(u"browser"), setting);
}

void TestMainWindowCommands::default_browser_data()
{
    QTest::addColumn<QString>("setting"); // "<absent>" leaves the key out
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("opened"); // "" when nothing may open

    QTest::newRow("default") << "default"
                             << "example.test"
                             << "https://example.test";
    QTest::newRow("key absent") << "<absent>"
                                << " http://example.test/a "
                                << "http://example.test/a";
    QTest::newRow("blanks only") << "default"
                                 << "   "
                                 << "";
    QTest::newRow("empty URL opens nothing") << "default"
                                             << ""
                                             << "";
}

void TestMainWindowCommands::default_browser()
{
    QFETCH(QString, setting);
    QFETCH(QString, stored);
    QFETCH(QString, opened);

    Link link = make_link("o1", "Open", std::nullopt, 0);
    link.url = stored;
    auto &win = open_window({}, {link});
    if (setting == QLatin1String("<absent>"))
        win.storage().settings.remove(u"browser");
    else
        win.storage().settings.insert(QStringLiteral("browser"), setting);

    BoxRecorder boxes;
    start_search(QStringLiteral("open"));
    Q_EMIT win.search_page()->grid()->item_opened(QStringLiteral("o1"));
    QCoreApplication::processEvents();

    QVERIFY(boxes.titles.isEmpty());
    if (opened.isEmpty())
        QVERIFY(sink_.urls.isEmpty());
    else
        QCOMPARE(sink_.urls, QList<QUrl>{QUrl(opened)});
}

void TestMainWindowCommands::refused_address_opens_nothing_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("configured"); // a browser program set, or the system's

    QTest::newRow("javascript, system") << "javascript:alert(1)" << false;
    QTest::newRow("file, configured") << " FILE:///etc/passwd" << true;
    QTest::newRow("ftp, system") << "ftp://example.test/" << false;
    QTest::newRow("no host, configured") << "https://" << true;
    // Held in the file as another machine or a hand edit left it.
    const QString nul = QStringLiteral("https://a.test/") + QChar(0) + QStringLiteral("x");
    QTest::newRow("NUL inside, configured") << nul << true;
    QTest::newRow("NUL inside, system") << nul << false;
    QTest::newRow("line break inside, system") << "https://a.test/\nx" << false;
}

void TestMainWindowCommands::refused_address_opens_nothing()
{
    QFETCH(QString, stored);
    QFETCH(bool, configured);

    Link link = make_link("o1", "Open", std::nullopt, 0);
    link.url = stored;
    auto &win = open_window({}, {link});
    const QString log = tmp_->filePath(QStringLiteral("browser.log"));
    if (configured) {
        const QString browser = tmp_->filePath(QStringLiteral("browser.sh"));
        QVERIFY(QFile::copy(test_data_path(QStringLiteral("fake_browser.sh")), browser));
        QVERIFY(
            QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("FAKE_BROWSER_LOG", QFile::encodeName(log));
        win.storage().settings.insert(QStringLiteral("browser"), browser);
    }
    // Whatever reaches the system is caught here, never by a real program.
    const QStringList schemes{QStringLiteral("javascript"), QStringLiteral("file"),
                              QStringLiteral("ftp")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &sink_, "open_url");

    BoxRecorder boxes;
    Q_EMIT win.folder_page()->canvas()->item_opened(QStringLiteral("o1"));
    QTRY_COMPARE(boxes.titles, QStringList{QStringLiteral("Invalid URL")});
    QTest::qWait(200); // time for a started browser to leave its log
    for (const QString &scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);

    QCOMPARE(boxes.texts, QStringList{QStringLiteral("This link's URL is not a web address "
                                                     "(http or https). Edit the link to correct "
                                                     "it.")});
    QVERIFY(sink_.urls.isEmpty());
    QVERIFY(!QFile::exists(log));
    QCOMPARE(find_link(win.storage().links(), QStringLiteral("o1"))->url, stored);
}

// --- folder commands --------------------------------------------------------

void TestMainWindowCommands::name_rules_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("exclude"); // index into existing, or -1
    QTest::addColumn<bool>("taken");

    const QStringList work{QStringLiteral("work")};
    QTest::newRow("case and end blanks") << work << " Work\t" << -1 << true;
    QTest::newRow("inner blanks differ") << work << "wo rk" << -1 << false;
    QTest::newRow("free") << work << "Home" << -1 << false;
    QTest::newRow("Base Folder reserved, empty library")
        << QStringList() << "  base FOLDER " << -1 << true;
    QTest::newRow("blank") << QStringList() << " " << -1 << true;
    QTest::newRow("null") << QStringList() << QString() << -1 << true;
    QTest::newRow("own name in other case") << QStringList{"Work", "Home"} << "WORK" << 0 << false;
    QTest::newRow("other's name in other case")
        << QStringList{"Work", "Home"} << "hOME" << 0 << true;
    QTest::newRow("two of one name") << QStringList{"Dup", "dup"} << "DUP" << 0 << true;
    QTest::newRow("Unicode lower-casing")
        << QStringList{QStringLiteral("Ärger Ω")} << QStringLiteral("äRGER ω") << -1 << true;
    QTest::newRow("Base Folder even when excluded")
        << QStringList{"Base Folder"} << "Base Folder" << 0 << true;
}

void TestMainWindowCommands::name_rules()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(int, exclude);
    QFETCH(bool, taken);

    std::vector<Category> folders;
    for (int i = 0; i < existing.size(); ++i)
        folders.push_back(make_folder(QStringLiteral("f%1").arg(i), existing.at(i), i));
    auto &win = open_window(folders, {});
    const CategoryId exclude_id =
        exclude < 0 ? std::nullopt : CategoryId(QStringLiteral("f%1").arg(exclude));
    QCOMPARE(folder_name_taken(win.storage().categories(), name, exclude_id), taken);
}

void TestMainWindowCommands::new_folder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning"); // "" when the folder is made
    QTest::addColumn<qint64>("order");

    QTest::newRow("taken, name trimmed in the text") << "  Work  "
                                                     << "A folder named 'Work' already exists. "
                                                        "Folder names must be unique."
                                                     << qint64(0);
    QTest::newRow("Base Folder") << "BASE folder"
                                 << "A folder named 'BASE folder' already exists. "
                                    "Folder names must be unique."
                                 << qint64(0);
    // Two folders left, with orders 0 and 2: the count gives 2 again.
    QTest::newRow("order is the count") << " Fresh "
                                        << "" << qint64(2);
}

void TestMainWindowCommands::new_folder()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(qint64, order);

    auto &win = open_window({make_folder("w", "work", 0), make_folder("z", "Zeta", 2)}, {});
    const QByteArray before = raw_file();

    QString window_title;
    BoxRecorder boxes;
    save_next_category_dialog(typed, &window_title);
    win.toolbar()->new_folder_button()->click();
    QCOMPARE(window_title, QStringLiteral("New Folder"));

    if (!warning.isEmpty()) {
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Name already in use")});
        QCOMPARE(boxes.texts, QStringList{warning});
        QCOMPARE(raw_file(), before);
        return;
    }
    QVERIFY(boxes.titles.isEmpty());
    const QJsonArray folders = saved().value(QLatin1String("categories")).toArray();
    QCOMPARE(folders.size(), 3);
    const QJsonObject made = folders.last().toObject();
    QCOMPARE(made.value(QLatin1String("name")).toString(), typed.trimmed());
    QCOMPARE(made.value(QLatin1String("order")).toInteger(), order);
    QVERIFY(item_ids(win.desktop_page()->grid(), CATEGORY_ID_ROLE)
                .contains(made.value(QLatin1String("id")).toString()));
}

void TestMainWindowCommands::rename_folder_data()
{
    QTest::addColumn<bool>("via_options");
    QTest::addColumn<QString>("typed"); // "<cancel>" cancels the dialog
    QTest::addColumn<QString>("warning");

    QTest::newRow("own name in other case") << false << "WORK"
                                            << "";
    QTest::newRow("other's name") << false << " home "
                                  << "A folder named 'home' already exists. "
                                     "Folder names must be unique.";
    QTest::newRow("duplicate of a pair") << false << "dup"
                                         << "A folder named 'dup' already exists. "
                                            "Folder names must be unique.";
    QTest::newRow("cancelled") << false << "<cancel>"
                               << "";
    QTest::newRow("open folder's title follows") << true << "Job <i>"
                                                 << "";
}

void TestMainWindowCommands::rename_folder()
{
    QFETCH(bool, via_options);
    QFETCH(QString, typed);
    QFETCH(QString, warning);

    auto &win = open_window({make_folder("w", "Work", 0), make_folder("h", "Home", 1),
                             make_folder("d1", "Dup", 2), make_folder("d2", "DUP", 3)},
                            {make_link("l", "L", "w", 4, 2, 3)});
    const bool pair = typed == QLatin1String("dup");
    const QString id = pair ? QStringLiteral("d1") : QStringLiteral("w");
    const QString old_name = find_category(win.storage().categories(), id)->name;
    const QByteArray before = raw_file();

    QString window_title, selected;
    BoxRecorder boxes;
    auto answer_dialog = [&] {
        if (typed == QLatin1String("<cancel>"))
            close_next_modal_rejected();
        else
            save_next_category_dialog(typed, &window_title, &selected);
    };
    QStringList entries;
    if (via_options) {
        win.open_folder(id);
        // The menu comes first; the dialog handler is armed from inside it.
        when_modal([&](QWidget *w) {
            auto menu = qobject_cast<QMenu *>(w);
            if (!menu) {
                w->close();
                return;
            }
            for (QAction *a : menu->actions())
                entries << (a->isSeparator() ? QStringLiteral("---") : a->text());
            answer_dialog();
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        });
        win.toolbar()->options_button()->click();
        QCOMPARE(entries, (QStringList{"Rename", "Export folder...", "---", "Arrange by Name",
                                       "Arrange by Address", "Arrange by Date Added", "---",
                                       "Open All Links", "Find Duplicates", "---", "Delete Folder",
                                       "---", "Undo", "Redo"}));
    } else {
        answer_dialog();
        Q_EMIT win.desktop_page()->grid()->rename_requested(id);
    }

    if (typed == QLatin1String("<cancel>")) {
        QCOMPARE(raw_file(), before);
        return;
    }
    QCOMPARE(window_title, QStringLiteral("Rename Folder"));
    QCOMPARE(selected, old_name);
    if (!warning.isEmpty()) {
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("Duplicate name")});
        QCOMPARE(boxes.texts, QStringList{warning});
        QCOMPARE(raw_file(), before);
        return;
    }
    QVERIFY(boxes.titles.isEmpty());
    const QJsonObject s = saved_folder(id);
    QCOMPARE(s.value(QLatin1String("name")).toString(), typed.trimmed());
    QCOMPARE(s.value(QLatin1String("order")).toInteger(), 0);
    QCOMPARE(saved_link(QStringLiteral("l")).value(QLatin1String("category_id")).toString(), id);
    if (via_options) {
        QCOMPARE(win.toolbar()->title()->text(), QStringLiteral("\U0001F4C1  ") + typed.trimmed());
        QCOMPARE(win.page(), Page::Folder);
    }
    QVERIFY(
        item_texts(win.desktop_page()->grid()).join('|').contains(typed.trimmed() + "\n1 link"));
}

void TestMainWindowCommands::delete_folder_data()
{
    QTest::addColumn<bool>("via_options");
    QTest::addColumn<bool>("yes");

    QTest::newRow("from the desktop") << false << true;
    QTest::newRow("open folder returns to the desktop") << true << true;
    QTest::newRow("answered no") << false << false;
}

void TestMainWindowCommands::delete_folder()
{
    QFETCH(bool, via_options);
    QFETCH(bool, yes);

    auto &win = open_window(
        {make_folder("a", "Alpha", 0), make_folder("g", "Gone", 1), make_folder("c", "Gamma", 2)},
        {make_link("in", "In", "g", 3, 4, 5), make_link("base", "Base", std::nullopt, 0)});
    const QByteArray before = raw_file();

    BoxRecorder boxes(yes ? QMessageBox::Yes : QMessageBox::No);
    if (via_options) {
        win.open_folder(QStringLiteral("g"));
        choose_next_menu_entry(QStringLiteral("Delete Folder"));
        win.toolbar()->options_button()->click();
    } else {
        Q_EMIT win.desktop_page()->grid()->delete_requested(QStringLiteral("g"));
    }

    QCOMPARE(boxes.titles, QStringList{QStringLiteral("Delete Folder")});
    QCOMPARE(boxes.texts,
             QStringList{QStringLiteral("Move 'Gone' to the Trash? Its 1 link goes with it.")});
    if (!yes) {
        QCOMPARE(raw_file(), before);
        return;
    }
    // The folder and its link go to the trash; nothing is renumbered.
    QVERIFY(saved_folder(QStringLiteral("g")).isEmpty());
    QVERIFY(saved_link(QStringLiteral("in")).isEmpty());
    QCOMPARE(saved_folder(QStringLiteral("c")).value(QLatin1String("order")).toInteger(), 2);
    QCOMPARE(win.trash().items.size(), size_t(1));
    QCOMPARE(win.trash().items[0].links.size(), size_t(1));

    QCOMPARE(win.page(), Page::Desktop);
    QVERIFY(!(win.page() == Page::Folder));
    QVERIFY(!win.current_folder());
    QCOMPARE(
        item_texts(win.desktop_page()->grid()),
        (QStringList{"Base Folder\n1 link", "Alpha\n0 links", "Gamma\n0 links", "Trash\n1 item"}));
}

void TestMainWindowCommands::options_menu_of_base_folder()
{
    auto &win = open_window({make_folder("a", "Alpha", 0)}, {});
    win.open_folder(std::nullopt);
    QVERIFY(!win.toolbar()->options_button()->isHidden());

    // The Base Folder cannot be renamed, exported alone or deleted; an
    // empty one has nothing to arrange.
    QStringList entries;
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            for (QAction *a : popup->actions())
                entries << (a->isSeparator() ? QStringLiteral("---")
                                             : a->text() + (a->isEnabled() ? "" : " (off)"));
            popup->close();
        }
    });
    win.toolbar()->options_button()->click();
    QCOMPARE(entries, (QStringList{"Arrange by Name (off)", "Arrange by Address (off)",
                                   "Arrange by Date Added (off)", "---", "Open All Links (off)",
                                   "Find Duplicates", "---", "Undo (off)", "Redo (off)"}));

    // Moving out of the Base Folder is possible once a folder exists, but
    // not without one.
    win.storage().change([&](LibraryRecords r) { r.categories.clear(); });
    win.storage().change(
        [&](LibraryRecords r) { r.links.push_back(make_link("b", "B", std::nullopt, 0)); });
    BoxRecorder boxes;
    win.on_move_link(QStringLiteral("b"));
    QCOMPARE(boxes.titles, QStringList{QStringLiteral("No other folders")});
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Create another folder first.")});
}

// --- a save that fails ------------------------------------------------------

void TestMainWindowCommands::failed_save_is_told_and_kept_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("add link") << "add link";
    QTest::newRow("edit link") << "edit link";
    QTest::newRow("move link") << "move link";
    QTest::newRow("delete link") << "delete link";
    QTest::newRow("new folder") << "new folder";
    QTest::newRow("rename folder") << "rename folder";
    QTest::newRow("delete open folder") << "delete folder";
}

void TestMainWindowCommands::failed_save_is_told_and_kept()
{
    QFETCH(QString, command);

    auto &win = open_window({make_folder("f", "Folder", 0), make_folder("g", "Other", 1)},
                            {make_link("l1", "One", "f", 0), make_link("l2", "Two", "f", 1)});
    win.open_folder(QStringLiteral("f"));
    const QByteArray before = raw_file();
    // A directory where the temporary file must go makes every save fail.
    const QString blocker = links_path() + QStringLiteral(".tmp");
    QVERIFY(QDir().mkpath(blocker));

    BoxRecorder boxes(QMessageBox::Yes);
    std::function<bool()> kept; // the change, as it must stand in memory
    if (command == QLatin1String("add link")) {
        save_next_link_dialog(QStringLiteral("Three"), QStringLiteral("three.test"));
        win.toolbar()->add_link_button()->click();
        kept = [&] {
            return win.storage().links().size() == 3 && win.storage().links()[2].title == "Three";
        };
    } else if (command == QLatin1String("edit link")) {
        save_next_link_dialog(QStringLiteral("Edited"), QStringLiteral("e.test"));
        win.on_edit_link(QStringLiteral("l1"));
        kept = [&] {
            return find_link(win.storage().links(), QStringLiteral("l1"))->title == "Edited";
        };
    } else if (command == QLatin1String("move link")) {
        choose_next_menu_entry(FOLDER + QStringLiteral("Other"));
        win.on_move_link(QStringLiteral("l1"));
        kept = [&] {
            return find_link(win.storage().links(), QStringLiteral("l1"))->category_id ==
                   QString("g");
        };
    } else if (command == QLatin1String("delete link")) {
        win.on_delete_link(QStringLiteral("l1"));
        kept = [&] { return !find_link(win.storage().links(), QStringLiteral("l1")); };
    } else if (command == QLatin1String("new folder")) {
        win.show_desktop();
        save_next_category_dialog(QStringLiteral("Third"));
        win.on_new_category();
        kept = [&] { return win.storage().categories().size() == 3; };
    } else if (command == QLatin1String("rename folder")) {
        save_next_category_dialog(QStringLiteral("Renamed"));
        win.on_rename_category(QStringLiteral("f"));
        kept = [&] {
            return find_category(win.storage().categories(), QStringLiteral("f"))->name ==
                   "Renamed";
        };
    } else {
        win.on_delete_category(QStringLiteral("f"));
        kept = [&] { return !find_category(win.storage().categories(), QStringLiteral("f")); };
    }

    // Told once; the change stays in memory and the file as it was, and the
    // page shows what memory holds, as after a save that worked.
    QCOMPARE(boxes.titles.filter(QStringLiteral("Could not save")).size(), 1);
    QVERIFY(boxes.texts.last().contains(QStringLiteral("links.json")));
    QVERIFY(kept());
    QCOMPARE(raw_file(), before);
    const QStringList folders = item_texts(win.desktop_page()->grid());
    const auto shows_folder = [&folders](const QString &name) {
        for (const QString &text : folders) {
            if (text == name || text.startsWith(name + QLatin1Char('\n')))
                return true;
        }
        return false;
    };
    if (command == QLatin1String("add link")) {
        QVERIFY(win.folder_page()->canvas()->tile(win.storage().links()[2].id));
    } else if (command == QLatin1String("edit link")) {
        QCOMPARE(win.folder_page()->canvas()->tile(QStringLiteral("l1"))->text(),
                 QStringLiteral("Edited"));
    } else if (command == QLatin1String("move link") || command == QLatin1String("delete link")) {
        QVERIFY(!win.folder_page()->canvas()->tile(QStringLiteral("l1")));
        QVERIFY(win.folder_page()->canvas()->tile(QStringLiteral("l2")));
    } else if (command == QLatin1String("new folder")) {
        QVERIFY(shows_folder(QStringLiteral("Third")));
    } else if (command == QLatin1String("rename folder")) {
        QCOMPARE(win.toolbar()->title()->text(), QStringLiteral("\U0001F4C1  Renamed"));
        QVERIFY(shows_folder(QStringLiteral("Renamed")));
    } else {
        QCOMPARE(win.page(), Page::Desktop);
        QVERIFY(!shows_folder(QStringLiteral("Folder")));
    }

    // The next successful save writes everything, the failed change included.
    QVERIFY(QDir(blocker).removeRecursively());
    save_next_category_dialog(QStringLiteral("Later"));
    win.on_rename_category(QStringLiteral("g"));
    QCOMPARE(boxes.titles.filter(QStringLiteral("Could not save")).size(), 1);
    QCOMPARE(saved_folder(QStringLiteral("g")).value(QLatin1String("name")).toString(),
             QStringLiteral("Later"));
    Storage reread(data_dir());
    QCOMPARE(reread.links().size(), win.storage().links().size());
    QCOMPARE(reread.categories().size(), win.storage().categories().size());
    for (const Link &l : win.storage().links()) {
        const QJsonObject s = saved_link(l.id);
        QCOMPARE(s.value(QLatin1String("title")).toString(), l.title);
        QCOMPARE(s.value(QLatin1String("category_id")).toString(), l.category_id.value_or(""));
    }
    for (const Category &c : win.storage().categories())
        QCOMPARE(saved_folder(c.id).value(QLatin1String("name")).toString(), c.name);
}

QTEST_MAIN(TestMainWindowCommands)
#include "tst_main_window_commands.moc"
