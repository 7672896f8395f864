#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/duplicates_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "pages/trash_page.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace orvane;

namespace {

const char NO_ID[] = "<none>";
const char KNOWN_ID[] = "f00d00000001";

CategoryId id_from(const QString &text)
{
    return text == QLatin1String(NO_ID) ? CategoryId() : CategoryId(text);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<MainWindow> window;

    // The data directory is a fresh temporary one, filled by `prepare` first.
    MainWindow &fresh_window(const std::function<void(const QString &data_dir)> &prepare = {})
    {
        window.reset();
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
        if (prepare)
            prepare(home->filePath("Orvane"));
        window = std::make_unique<MainWindow>();
        return *window;
    }

private Q_SLOTS:
    void cleanup()
    {
        window.reset();
        home.reset();
    }

    void frame_at_construction()
    {
        MainWindow &w = fresh_window();
        QCOMPARE(w.windowTitle(), QStringLiteral("Orvane"));
        QCOMPARE(w.size(), QSize(1020, 700));
        QCOMPARE(w.centralWidget()->objectName(), QStringLiteral("centralArea"));
        QVERIFY(!w.current_folder());
        QVERIFY(!(w.page() == Page::Folder));
        QVERIFY(!(w.page() == Page::Search));
        QVERIFY(w.search_page()->debounce()->isSingleShot());
        QCOMPARE(w.search_page()->debounce()->interval(), 140);
        QVERIFY(!w.search_page()->debounce()->isActive());

        // Pages in order, each in its padded container.
        const auto stack = qobject_cast<QStackedWidget *>(w.desktop_page()->parentWidget());
        QVERIFY(stack);
        QCOMPARE(stack->count(), 5);
        QCOMPARE(w.page(), Page::Desktop);
        for (int page = 0; page < 5; ++page)
            QCOMPARE(stack->widget(page)->objectName(), QStringLiteral("desktopContent"));
        QCOMPARE(w.desktop_page()->grid()->parentWidget(), stack->widget(int(Page::Desktop)));
        QCOMPARE(w.search_page()->grid()->parentWidget(), stack->widget(int(Page::Search)));
        QCOMPARE(static_cast<QWidget *>(w.folder_page()), stack->widget(int(Page::Folder)));
        QCOMPARE(static_cast<QWidget *>(w.trash_page()), stack->widget(int(Page::Trash)));
        QCOMPARE(static_cast<QWidget *>(w.duplicates_page()), stack->widget(int(Page::Duplicates)));
        auto scroll = stack->widget(int(Page::Folder))->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QCOMPARE(scroll->widget(), w.folder_page()->canvas());
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);

        // Exact texts: two blanks after the arrow and each emoji.
        struct Expected
        {
            QPushButton *button;
            QString text, object_name;
        };
        QPushButton *settings = settings_button(w);
        QVERIFY(settings);
        const Expected buttons[] = {
            {w.toolbar()->back_button(), QStringLiteral("\u2190  Back"), "pillButtonOutline"},
            {w.toolbar()->new_folder_button(), "+ New Folder", "pillButton"},
            {w.toolbar()->add_link_button(), "+ Add Link", "pillButton"},
            {w.toolbar()->options_button(), "Options", "pillButtonOutline"},
            {settings, "Settings", "pillButtonOutline"},
        };
        for (const Expected &e : buttons) {
            QCOMPARE(e.button->text(), e.text);
            QCOMPARE(e.button->objectName(), e.object_name);
            QCOMPARE(e.button->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(w.toolbar()->title()->textFormat(), Qt::PlainText);
        QCOMPARE(w.toolbar()->search_field()->placeholderText(),
                 QStringLiteral("\U0001F50D  Search all links..."));
        QCOMPARE(w.toolbar()->search_field()->width(), 240);
        QVERIFY(w.toolbar()->search_field()->isClearButtonEnabled());
        QCOMPARE(w.toolbar()->title()->parentWidget()->objectName(), QStringLiteral("toolbar"));
        QCOMPARE(w.toolbar()->title()->parentWidget()->height(), 60);
    }

    void toolbar_follows_page_data()
    {
        QTest::addColumn<QString>("open"); // NO_ID: the Base Folder; empty: stay on the desktop
        QTest::addColumn<QString>("name"); // of the folder KNOWN_ID, when there is one
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("options");

        const QString app = QStringLiteral("\U0001F517  Orvane");
        const QString folder = QStringLiteral("\U0001F4C1  ");
        QTest::newRow("desktop") << QString() << QString() << app << false;
        QTest::newRow("base folder")
            << QString(NO_ID) << QString() << folder + "Base Folder" << true;
        QTest::newRow("user folder") << QString(KNOWN_ID) << "Work" << folder + "Work" << true;
        QTest::newRow("markup shows literally") << QString(KNOWN_ID) << "<b>Team</b> &amp; co"
                                                << folder + "<b>Team</b> &amp; co" << true;
        // Options belongs to every folder page, even one whose id names no folder.
        QTest::newRow("unknown id")
            << "0123456789ab" << QString() << folder + "Base Folder" << true;
    }
    void toolbar_follows_page()
    {
        QFETCH(QString, open);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(bool, options);
        MainWindow &w = fresh_window();
        if (!name.isEmpty()) {
            Category c;
            c.id = KNOWN_ID;
            c.name = name;
            w.storage().change([&](LibraryRecords r) { r.categories.push_back(c); });
        }
        const bool folder_page = !open.isNull();
        if (folder_page)
            w.open_folder(id_from(open));

        QCOMPARE(w.toolbar()->title()->text(), title);
        QCOMPARE(w.toolbar()->title()->objectName(),
                 folder_page ? QStringLiteral("folderHeaderTitle") : QStringLiteral("appTitle"));
        QCOMPARE(w.page(), folder_page ? Page::Folder : Page::Desktop);
        QCOMPARE((w.page() == Page::Folder), folder_page);
        QCOMPARE(w.current_folder().value_or(NO_ID), folder_page ? open : QString(NO_ID));
        QCOMPARE(w.toolbar()->back_button()->isHidden(), !folder_page);
        QCOMPARE(w.toolbar()->new_folder_button()->isHidden(), folder_page);
        QCOMPARE(w.toolbar()->add_link_button()->isHidden(), !folder_page);
        QCOMPARE(w.toolbar()->options_button()->isHidden(), !options);
        QVERIFY(!settings_button(w)->isHidden());
        QVERIFY(!w.toolbar()->search_field()->isHidden());

        // Back restores the desktop toolbar.
        w.toolbar()->back_button()->click();
        QCOMPARE(w.page(), Page::Desktop);
        QCOMPARE(w.toolbar()->title()->text(), QStringLiteral("\U0001F517  Orvane"));
        QVERIFY(w.toolbar()->back_button()->isHidden());
        QVERIFY(!w.toolbar()->new_folder_button()->isHidden());
        QVERIFY(w.toolbar()->add_link_button()->isHidden());
        QVERIFY(w.toolbar()->options_button()->isHidden());
        QVERIFY(!w.current_folder());
        QVERIFY(!(w.page() == Page::Folder));
    }

    void folder_grid_opens_folders()
    {
        MainWindow &w = fresh_window();
        Q_EMIT w.desktop_page()->grid()->folder_opened(CategoryId(KNOWN_ID));
        QCOMPARE(w.page(), Page::Folder);
        QCOMPARE(w.current_folder(), CategoryId(KNOWN_ID));
        Q_EMIT w.desktop_page()->grid()->folder_opened(std::nullopt);
        QVERIFY(!w.current_folder());
        QVERIFY((w.page() == Page::Folder));
    }

    // Qt does not re-read a style sheet when an object name changes: the
    // title must take its new colours at once, without a theme change.
    void title_restyles_at_once()
    {
        MainWindow &w = fresh_window();
        w.setStyleSheet("QLabel#appTitle { color: #102030; }"
                        "QLabel#folderHeaderTitle { color: #c0d0e0; }");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto colour = [&] {
            return w.toolbar()->title()->palette().color(QPalette::WindowText);
        };
        QCOMPARE(colour(), QColor("#102030"));

        w.open_folder(std::nullopt);
        QCOMPARE(colour(), QColor("#c0d0e0"));
        w.toolbar()->back_button()->click();
        QCOMPARE(colour(), QColor("#102030"));
    }

    void long_folder_name_keeps_window_width()
    {
        MainWindow &w = fresh_window();
        Category c;
        c.id = KNOWN_ID;
        c.name = QStringLiteral("Quarterly planning notes ").repeated(8); // 200 characters
        QCOMPARE(c.name.size(), 200);
        w.storage().change([&](LibraryRecords r) { r.categories.push_back(c); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int width = w.width();

        w.open_folder(CategoryId(KNOWN_ID));
        QCoreApplication::processEvents();
        QCOMPARE(w.width(), width);
        QVERIFY(w.minimumWidth() <= width);
        // The right end of the toolbar stays in view; the title keeps the whole name.
        QPushButton *settings = settings_button(w);
        QVERIFY(settings->mapTo(&w, QPoint(settings->width(), 0)).x() <= width);
        QVERIFY(w.toolbar()->title()->width() < w.toolbar()->title()->sizeHint().width());
        QCOMPARE(w.toolbar()->title()->text(), QStringLiteral("\U0001F4C1  ") + c.name);

        w.toolbar()->back_button()->click();
        QCoreApplication::processEvents();
        QCOMPARE(w.width(), width);
    }

    void hints_on_empty_pages()
    {
        MainWindow &w = fresh_window();
        Category c;
        c.id = KNOWN_ID;
        c.name = QStringLiteral("Work");
        w.storage().change([&](LibraryRecords r) { r.categories.push_back(c); });
        w.desktop_page()->refresh();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto hint = [&w](const char *text) {
            for (QLabel *label : w.findChildren<QLabel *>())
                if (label->text() == QLatin1String(text))
                    return label;
            return static_cast<QLabel *>(nullptr);
        };
        QLabel *desktop = hint("Double-click a folder to open it.");
        QLabel *folder = hint("No links yet. Use + Add Link.");
        QVERIFY(desktop && folder);

        // Below the folders, lined up with the first, in the secondary text colour.
        QVERIFY(desktop->isVisible());
        const QAbstractItemModel *model = w.desktop_page()->grid()->model();
        const QRect first = w.desktop_page()->grid()->visualRect(model->index(0, 0));
        const QRect last =
            w.desktop_page()->grid()->visualRect(model->index(model->rowCount() - 1, 0));
        QCOMPARE(desktop->parentWidget(), w.desktop_page()->grid()->viewport());
        QVERIFY(desktop->y() > last.bottom());
        QCOMPARE(desktop->x() + desktop->contentsRect().left(), first.left());
        QCOMPARE(desktop->palette().color(QPalette::WindowText), QColor("#9ba0bd"));
        w.storage().settings.insert(QStringLiteral("theme"), JsonValue(QStringLiteral("light")));
        w.apply_theme();
        QCOMPARE(desktop->palette().color(QPalette::WindowText), QColor("#666c8a"));

        w.open_folder(std::nullopt);
        QVERIFY(folder->isVisible());
        QCOMPARE(folder->palette().color(QPalette::WindowText), QColor("#666c8a"));

        // One link in another folder: the library is no longer empty, this folder still is.
        Link link;
        link.id = QStringLiteral("aaaaaaaaaaaa");
        link.title = QStringLiteral("Docs");
        link.category_id = CategoryId(KNOWN_ID);
        w.storage().change([&](LibraryRecords r) { r.links.push_back(link); });
        w.folder_page()->refresh();
        QVERIFY(folder->isVisible());
        w.open_folder(CategoryId(KNOWN_ID));
        QVERIFY(!folder->isVisible());
        w.show_desktop();
        QVERIFY(!desktop->isVisible());
    }

    void look_ups_take_first_match()
    {
        MainWindow &w = fresh_window();
        for (const char *name : {"first", "second"}) {
            Category c;
            c.id = "aaaaaaaaaaaa";
            c.name = name;
            w.storage().change([&](LibraryRecords r) { r.categories.push_back(c); });
            Link l;
            l.id = "bbbbbbbbbbbb";
            l.title = name;
            w.storage().change([&](LibraryRecords r) { r.links.push_back(l); });
        }
        QCOMPARE(find_category(w.storage().categories(), CategoryId("aaaaaaaaaaaa")),
                 &w.storage().categories()[0]);
        QCOMPARE(find_link(w.storage().links(), "bbbbbbbbbbbb"), &w.storage().links()[0]);
        QVERIFY(!find_category(w.storage().categories(), std::nullopt));
        QVERIFY(!find_category(w.storage().categories(), CategoryId("bbbbbbbbbbbb")));
        QVERIFY(!find_link(w.storage().links(), "aaaaaaaaaaaa"));
    }

    void failed_save_warns_data()
    {
        QTest::addColumn<bool>("settings");
        QTest::newRow("library") << false;
        QTest::newRow("settings") << true;
    }
    void failed_save_warns()
    {
        QFETCH(bool, settings);
        MainWindow &w = fresh_window();
        const QString target = settings ? w.storage().settings_path() : w.storage().links_path();
        // A directory where the temporary file must go makes the write fail.
        QVERIFY(QDir().mkpath(target + ".tmp"));

        QString title, text;
        testing_support::answer_next_box(QMessageBox::Ok, &title, &text);
        const LinkValues link{QStringLiteral("A"), QStringLiteral("https://a.example/"), QString(),
                              std::nullopt};
        const bool saved =
            settings ? w.save_settings_or_warn() : w.commands().add_link(std::nullopt, link);
        QVERIFY(!saved);
        QCOMPARE(title, QStringLiteral("Could not save"));
        QVERIFY2(text.contains(QDir::toNativeSeparators(target)) || text.contains(target),
                 qPrintable(text));
        QVERIFY2(text.contains("kept in memory"), qPrintable(text));
        QVERIFY(!QFile::exists(target));
    }

    void uncertain_save_told_after_the_command()
    {
        MainWindow &w = fresh_window();
        const auto saved_sync = Storage::_sync_folder;
        Storage::_sync_folder = [](int) {
            errno = EIO;
            return -1;
        };
        QString title, text;
        testing_support::answer_next_box(QMessageBox::Ok, &title, &text);
        // Two saves of one command: one notice, and only once the command is done.
        const LinkValues link{QStringLiteral("A"), QStringLiteral("https://a.example/"), QString(),
                              std::nullopt};
        const bool saved = w.commands().add_link(std::nullopt, link) && w.save_settings_or_warn();
        Storage::_sync_folder = saved_sync;
        QVERIFY(saved);
        QVERIFY(title.isEmpty());
        QTRY_COMPARE(title, QStringLiteral("Saved, not confirmed on disk"));
        QVERIFY2(text.contains(qt_error_string(EIO)), qPrintable(text));
        QVERIFY(QFile::exists(w.storage().links_path()));
    }

    // The program's own start: the folders show from the file's outline and
    // the links are read after the first paint, or before any input.
    MainWindow &window_reading_later()
    {
        window.reset();
        home = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->path()));
        const QString data_dir = home->filePath("Orvane");
        if (!QDir().mkpath(data_dir))
            qFatal("no data folder");
        QFile file(data_dir + "/links.json");
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(jq("{'categories': [{'id': 'w', 'name': 'Work', 'order': 0}],"
                          " 'links': [{'id': 'a', 'title': 'One', 'category_id': 'w'},"
                          " {'id': 'b', 'title': 'Two', 'category_id': 'w', 'x': 1, 'y': 0},"
                          " {'id': 'c', 'title': 'Three'}]}")) < 0)
            qFatal("no library file");
        file.close();
        window = std::make_unique<MainWindow>(Storage::LinksLoad::Later);
        window->resize(900, 600);
        return *window;
    }

    static QStringList folder_texts(const MainWindow &w)
    {
        QStringList out;
        for (int i = 0; i < w.desktop_page()->grid()->count(); ++i)
            out << w.desktop_page()->grid()->item(i)->text();
        return out;
    }

    void links_read_after_first_paint()
    {
        MainWindow &w = window_reading_later();
        const QStringList shown = {"Base Folder\n1 link", "Work\n2 links", "Trash\n0 items"};
        QVERIFY(w.storage().links_pending());
        QCOMPARE(folder_texts(w), shown);

        // Painting alone reads nothing; the read follows it, and the page
        // looks the same, pixel for pixel.
        const QImage first = w.grab().toImage();
        QVERIFY(w.storage().links_pending());
        QCoreApplication::processEvents();
        QVERIFY(!w.storage().links_pending());
        QCOMPARE(w.storage().links().size(), std::size_t(3));
        QCOMPARE(folder_texts(w), shown);
        QCOMPARE(w.grab().toImage(), first);
    }

    void library_changed_before_links_read()
    {
        MainWindow &w = window_reading_later();
        // Another writer moves a link into "Work" between the outline and
        // the read: the page follows the file.
        QFile file(w.storage().links_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(jq("{'categories': [{'id': 'w', 'name': 'Work', 'order': 0}],"
                      " 'links': [{'id': 'a', 'category_id': 'w'}, {'id': 'b', 'category_id': 'w'},"
                      " {'id': 'c', 'category_id': 'w'}]}"));
        file.close();
        w.grab();
        QCoreApplication::processEvents();
        QVERIFY(!w.storage().links_pending());
        QTRY_COMPARE(folder_texts(w),
                     QStringList({"Base Folder\n0 links", "Work\n3 links", "Trash\n0 items"}));
    }

    void input_before_first_paint_reads_links_first()
    {
        MainWindow &w = window_reading_later();
        w.show();
        QVERIFY(w.storage().links_pending());
        // Return on "Work" before anything was painted opens it whole.
        w.desktop_page()->grid()->setCurrentItem(w.desktop_page()->grid()->item(1));
        QTest::keyClick(w.desktop_page()->grid(), Qt::Key_Return);
        QVERIFY(!w.storage().links_pending());
        QCOMPARE(w.page(), Page::Folder);
        QCOMPARE(w.current_folder(), CategoryId(QStringLiteral("w")));
        QVERIFY(w.folder_page()->canvas()->tile(QStringLiteral("a")) &&
                w.folder_page()->canvas()->tile(QStringLiteral("b")));

        // So does a key in the search field: its search sees every link.
        MainWindow &w2 = window_reading_later();
        w2.show();
        QTest::keyClick(w2.toolbar()->search_field(), 'o');
        QTRY_COMPARE(w2.page(), Page::Search);
        QTRY_COMPARE(w2.search_page()->grid()->count(), 2);
        QVERIFY(!w2.storage().links_pending());
    }

    void startup_notices()
    {
        // An unreadable library is kept aside and named.
        MainWindow &w = fresh_window([](const QString &data_dir) {
            QVERIFY(QDir().mkpath(data_dir));
            QFile file(data_dir + "/links.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{ not json");
        });
        const QString kept = w.storage().unreadable_backup_path();
        QVERIFY(!kept.isEmpty());
        QString title, text;
        testing_support::answer_next_box(QMessageBox::Ok, &title, &text);
        w.show_startup_notices();
        QVERIFY2(text.contains(QDir::toNativeSeparators(kept)), qPrintable(text));

        // So is an unreadable settings file.
        MainWindow &w1 = fresh_window([](const QString &data_dir) {
            QVERIFY(QDir().mkpath(data_dir));
            QFile file(data_dir + "/settings.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[]");
        });
        const QString kept_settings = w1.storage().unreadable_settings_backup_path();
        QVERIFY(kept_settings.contains("settings.json.unreadable-"));
        text.clear();
        testing_support::answer_next_box(QMessageBox::Ok, &title, &text);
        w1.show_startup_notices();
        QCOMPARE(title, QStringLiteral("Settings file unreadable"));
        QVERIFY2(text.contains(QDir::toNativeSeparators(kept_settings)), qPrintable(text));

        // A data directory that cannot be created: the window still starts.
        MainWindow &w2 = fresh_window([this](const QString &) {
            QFile blocker(home->filePath("file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath("file/below")));
        });
        QVERIFY(!w2.storage().data_dir_ok());
        QCOMPARE(w2.page(), Page::Desktop);
        text.clear();
        testing_support::answer_next_box(QMessageBox::Ok, &title, &text);
        w2.show_startup_notices();
        QVERIFY2(text.contains(QDir::toNativeSeparators(w2.storage().data_dir())),
                 qPrintable(text));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
