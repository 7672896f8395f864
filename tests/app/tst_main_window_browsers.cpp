// "Import from a Browser..." on the Backup tab of a shown main window, with
// browser profiles in a home made for the test.

#include "dialogs/browser_import_dialog.h"
#include "dialogs/settings_dialog.h"
#include "main_window.h"
#include "support/browser_fixtures.h"
#include "support/modal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace orvane;
using testing_support::chromium_bookmarks;
using testing_support::chromium_folder;
using testing_support::chromium_local_state;
using testing_support::chromium_url;
using testing_support::PlacesFixture;
using testing_support::when_modal;
using testing_support::write_file;

namespace {

struct Seen
{
    QStringList profiles; // the dialog's check boxes
    QStringList titles;   // message boxes
    QStringList texts;
};

// Opens the settings, presses "Import from a Browser...", lets `use` work
// the dialog (keys only), and answers every message box after it.
void import_through_backup_tab(MainWindow &w, Seen &seen,
                               const std::function<void(BrowserImportDialog *)> &use)
{
    QTimer boxes;
    boxes.setInterval(5);
    QObject::connect(&boxes, &QTimer::timeout, [&seen] {
        if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen.titles << box->windowTitle();
            seen.texts << box->text();
            box->accept();
        }
    });
    when_modal([&](QWidget *widget) {
        auto settings = qobject_cast<SettingsDialog *>(widget);
        QVERIFY(settings);
        settings->tabs->setCurrentIndex(2);
        QPushButton *button = nullptr;
        for (QPushButton *b : settings->findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Import from a Browser..."))
                button = b;
        }
        QVERIFY(button && button->isVisible());
        when_modal([&](QWidget *inner) {
            auto dialog = qobject_cast<BrowserImportDialog *>(inner);
            QVERIFY(dialog);
            for (const QCheckBox *box : dialog->boxes())
                seen.profiles << (box->isChecked() ? QStringLiteral("[x] ")
                                                   : QStringLiteral("[ ] ")) +
                                     box->text();
            boxes.start();
            use(dialog);
            // A fault fails the test rather than leaving it waiting.
            if (dialog->isVisible()) {
                dialog->reject();
                QFAIL("the dialog stayed open");
            }
        });
        button->click();
        settings->accept();
    });
    w.on_open_settings();
}

void keys(BrowserImportDialog *dialog, const QList<Qt::Key> &pressed)
{
    for (const Qt::Key key : pressed)
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key);
}

} // namespace

class TestMainWindowBrowsers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<PlacesFixture> firefox;
    qint64 dev = 0;

    QString links_path() const { return home->filePath(QStringLiteral("data/Orvane/links.json")); }

private Q_SLOTS:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral(".config"))));
        // A running Firefox (locked, newest rows in its log) and a Chromium
        // with two people.
        write_file(home->filePath(QStringLiteral(".mozilla/firefox/profiles.ini")),
                   "[Install4F96D1932A9F858E]\nDefault=k2.default-release\n\n[Profile0]\n"
                   "Name=default-release\nIsRelative=1\nPath=k2.default-release\n");
        firefox = std::make_unique<PlacesFixture>(
            home->filePath(QStringLiteral(".mozilla/firefox/k2.default-release")));
        dev = firefox->folder(PlacesFixture::TOOLBAR, QStringLiteral("Dev"));
        firefox->bookmark(dev, QStringLiteral("Git"), QStringLiteral("https://git-scm.com/"));
        firefox->bookmark(PlacesFixture::MENU, QStringLiteral("Bookmarklet"),
                          QStringLiteral("javascript:go()"));
        firefox->checkpoint();
        firefox->bookmark(dev, QStringLiteral("Qt"), QStringLiteral("https://www.qt.io/"));
        const QString chromium = home->filePath(QStringLiteral(".config/chromium"));
        write_file(chromium + QStringLiteral("/Local State"),
                   chromium_local_state({{"Default", "Person 1"}, {"Profile 1", "Work"}},
                                        QStringLiteral("Profile 1")));
        write_file(chromium + QStringLiteral("/Default/Bookmarks"),
                   chromium_bookmarks({chromium_folder(
                       QStringLiteral("Dev"),
                       {chromium_url(QStringLiteral("Git"), QStringLiteral("https://git-scm.com/")),
                        chromium_url(QStringLiteral("Rust"),
                                     QStringLiteral("https://www.rust-lang.org/"))})}));
        write_file(chromium + QStringLiteral("/Profile 1/Bookmarks"), "{\"roots\": {\"bookm");
    }

    void cleanup()
    {
        firefox.reset();
        home.reset();
    }

    void import_with_the_keyboard()
    {
        MainWindow w;
        w.show();
        Seen seen;
        import_through_backup_tab(w, seen, [](BrowserImportDialog *dialog) {
            // Firefox is ticked; Down, Space ticks Chromium's Person 1; Enter.
            keys(dialog, {Qt::Key_Down, Qt::Key_Space, Qt::Key_Return});
        });
        QCOMPARE(seen.profiles, (QStringList{"[x] Firefox \u2014 default-release (3 bookmarks)",
                                             "[ ] Chromium \u2014 Person 1 (2 bookmarks)",
                                             "[ ] Chromium \u2014 Work"}));
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Import complete")});
        // Git is in both browsers: the second copy is already there.
        QCOMPARE(seen.texts.at(0),
                 QStringLiteral("Added 3 links and 2 new folders.\n\nSkipped 2 links:\n\u2022 1 "
                                "already there\n\u2022 1 not a web link (javascript:, place:, "
                                "file: and the like)"));
        QStringList names;
        for (const Category &c : w.storage().categories())
            names << c.name;
        QCOMPARE(names, (QStringList{"Bookmarks Toolbar / Dev", "Bookmarks bar / Dev"}));
        QFile saved(links_path());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("https://www.rust-lang.org/"));

        // One step: undo takes the whole import back.
        QCOMPARE(w.undo_action()->text(), QStringLiteral("Undo import of 3 links"));
        w.undo_action()->trigger();
        QVERIFY(w.storage().links().empty());
        QVERIFY(w.storage().categories().empty());
    }

    void importing_again_adds_only_what_is_new()
    {
        MainWindow w;
        w.show();
        Seen first;
        import_through_backup_tab(
            w, first, [](BrowserImportDialog *dialog) { keys(dialog, {Qt::Key_Return}); });
        QCOMPARE(first.texts.size(), 1);
        firefox->bookmark(dev, QStringLiteral("Docs"), QStringLiteral("https://doc.qt.io/"));
        Seen second;
        import_through_backup_tab(
            w, second, [](BrowserImportDialog *dialog) { keys(dialog, {Qt::Key_Return}); });
        QCOMPARE(second.texts,
                 QStringList{QStringLiteral(
                     "Added 1 link and 0 new folders.\n\nSkipped 3 links:\n\u2022 2 already "
                     "there\n\u2022 1 not a web link (javascript:, place:, file: and the like)")});
        QCOMPARE(w.storage().links().size(), size_t(3));
    }

    void escape_changes_nothing()
    {
        MainWindow w;
        w.show();
        Seen seen;
        import_through_backup_tab(
            w, seen, [](BrowserImportDialog *dialog) { keys(dialog, {Qt::Key_Escape}); });
        QCOMPARE(seen.profiles.size(), 3);
        QVERIFY(seen.titles.isEmpty());
        QVERIFY(w.storage().links().empty());
        QVERIFY(!QFile::exists(links_path()));
    }

    void no_browser_found()
    {
        firefox.reset();
        QTemporaryDir empty;
        qputenv("HOME", QFile::encodeName(empty.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(empty.filePath(QStringLiteral(".config"))));
        MainWindow w;
        w.show();
        Seen seen;
        bool import_enabled = true;
        import_through_backup_tab(w, seen, [&](BrowserImportDialog *dialog) {
            import_enabled = dialog->import_button()->isEnabled();
            keys(dialog, {Qt::Key_Return, Qt::Key_Escape});
        });
        QVERIFY(seen.profiles.isEmpty());
        QVERIFY(!import_enabled);
        QVERIFY(seen.titles.isEmpty());
        QVERIFY(w.storage().links().empty());
    }
};

QTEST_MAIN(TestMainWindowBrowsers)
#include "tst_main_window_browsers.moc"
