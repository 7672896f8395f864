// Browser bookmark files through the Backup tab of a shown main window.

#include "dialogs/settings_dialog.h"
#include "main_window.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace orvane;
using testing_support::when_modal;

namespace {

QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Boxes
{
    QStringList titles;
    QStringList texts;
};

// Answers every message box that shows while fn runs.
void with_boxes(Boxes &seen, const std::function<void()> &fn)
{
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen.titles << box->windowTitle();
            seen.texts << box->text();
            box->accept();
        }
    });
    timer.start();
    fn();
}

QPushButton *button(QWidget *in, const QString &text)
{
    for (QPushButton *b : in->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

struct FileDialogSeen
{
    QString title;
    QString proposed;
    QString directory;
    QStringList filters;
};

// Opens the settings dialog, clicks a Backup-tab button and answers its
// file dialog with `choose`.
void through_backup_tab(MainWindow &w, const QString &button_text, const QString &choose,
                        FileDialogSeen *seen)
{
    when_modal([&](QWidget *widget) {
        auto dialog = qobject_cast<SettingsDialog *>(widget);
        QVERIFY(dialog);
        dialog->tabs->setCurrentIndex(2);
        QPushButton *b = button(dialog, button_text);
        QVERIFY(b);
        QVERIFY(b->isVisible());
        when_modal([&](QWidget *inner) {
            auto files = qobject_cast<QFileDialog *>(inner);
            QVERIFY(files);
            seen->title = files->windowTitle();
            seen->proposed = files->selectedFiles().value(0);
            seen->directory = files->directory().absolutePath();
            seen->filters = files->nameFilters();
            files->selectFile(choose);
            QMetaObject::invokeMethod(files, "accept");
        });
        b->click();
        dialog->accept();
    });
    w.on_open_settings();
}

} // namespace

class TestMainWindowBookmarks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> home;
    QString links_path() const { return home->filePath(QStringLiteral("data/Orvane/links.json")); }

    std::unique_ptr<MainWindow> make_window()
    {
        auto w = std::make_unique<MainWindow>();
        w->show();
        return w;
    }

private Q_SLOTS:
    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
    }

    void import_through_the_backup_tab()
    {
        auto w = make_window();
        const QString path = home->filePath(QStringLiteral("bookmarks.html"));
        QVERIFY(QFile::copy(test_data_path(QStringLiteral("bookmarks/firefox.html")), path));

        FileDialogSeen dialog;
        Boxes seen;
        with_boxes(seen, [&] {
            through_backup_tab(*w, QStringLiteral("Import Browser Bookmarks..."), path, &dialog);
        });
        QCOMPARE(dialog.title, QStringLiteral("Import Browser Bookmarks"));
        QCOMPARE(dialog.directory, QDir(home->path()).absolutePath());
        QCOMPARE(dialog.filters, QStringList{QStringLiteral("Bookmark files (*.html *.htm)")});
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Import complete")});
        QCOMPARE(seen.texts.at(0),
                 QStringLiteral("Added 5 links and 4 new folders.\n\nSkipped 5 links:\n\u2022 5 "
                                "not web links (javascript:, place:, file: and the like)"));
        QCOMPARE(w->storage().links().size(), size_t(5));
        QVERIFY(read_file(links_path()).contains("https://git-scm.com/"));
    }

    void export_through_the_backup_tab_data()
    {
        QTest::addColumn<QStringList>("other_urls");
        QTest::addColumn<QString>("note");
        QTest::newRow("web links only") << QStringList() << QString();
        QTest::newRow("a bookmarklet left out")
            << QStringList{QStringLiteral("javascript:alert(1)")}
            << "\n\nLeft out 1 link that is not a web address (javascript:, data:, file: and the "
               "like).";
        QTest::newRow("local pages left out")
            << QStringList{QStringLiteral("file:///etc/passwd"), QStringLiteral("data:text/html,x")}
            << "\n\nLeft out 2 links that are not web addresses (javascript:, data:, file: and "
               "the like).";
    }

    void export_through_the_backup_tab()
    {
        QFETCH(QStringList, other_urls);
        QFETCH(QString, note);
        auto w = make_window();
        Category work;
        work.name = QStringLiteral("Work");
        w->storage().change([&](LibraryRecords r) { r.categories.push_back(work); });
        Link link;
        link.title = QStringLiteral("A & B");
        link.url = QStringLiteral("https://a.example.com/");
        link.category_id = work.id;
        w->storage().change([&](LibraryRecords r) { r.links.push_back(link); });
        for (const QString &url : other_urls) {
            Link other;
            other.title = QStringLiteral("Other");
            other.url = url;
            w->storage().change([&](LibraryRecords r) { r.links.push_back(other); });
        }

        const QString path = home->filePath(QStringLiteral("out.html"));
        FileDialogSeen dialog;
        Boxes seen;
        with_boxes(seen, [&] {
            through_backup_tab(*w, QStringLiteral("Export Browser Bookmarks..."), path, &dialog);
        });
        QCOMPARE(dialog.title, QStringLiteral("Export Browser Bookmarks"));
        QCOMPARE(dialog.proposed, home->filePath(QStringLiteral("orvane_bookmarks.html")));
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Export complete")});
        QCOMPARE(seen.texts, QStringList{QStringLiteral("Bookmarks exported to:\n") + path + note});
        const QByteArray bytes = read_file(path);
        QVERIFY(bytes.contains("<DT><H3>Work</H3>"));
        QVERIFY(bytes.contains("<DT><A HREF=\"https://a.example.com/\">A &amp; B</A>"));
        QVERIFY(!bytes.contains("Other"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("fixture"); // or <directory>, <fifo>, <device>, <huge>
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text_start");
        QTest::newRow("web page") << "not_bookmarks.html"
                                  << "Import failed"
                                  << "That file holds no browser bookmarks.";
        QTest::newRow("empty file") << "empty.html"
                                    << "Import failed"
                                    << "That file holds no browser bookmarks.";
        QTest::newRow("unreadable") << "<directory>"
                                    << "Import failed"
                                    << "Could not read that file:\n";
        // Never waited on, never read without end.
        QTest::newRow("FIFO") << "<fifo>"
                              << "Import failed"
                              << "Could not read that file:\nIt is not an ordinary file.";
        QTest::newRow("link to a device")
            << "<device>"
            << "Import failed"
            << "Could not read that file:\nIt is not an ordinary file.";
        QTest::newRow("larger than an import reads")
            << "<huge>"
            << "Import failed"
            << "Could not read that file:\nThe file is larger than 256 MiB, more than Orvane "
               "reads.";
    }

    void refusals()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, title);
        QFETCH(QString, text_start);
        auto w = make_window();
        const QString path = home->filePath(QStringLiteral("in.html"));
        if (fixture == QLatin1String("<directory>")) {
            QVERIFY(QDir().mkpath(path));
        } else if (fixture == QLatin1String("<fifo>")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (fixture == QLatin1String("<device>")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (fixture == QLatin1String("<huge>")) {
            QFile huge(path); // sparse: no disk space taken
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(MAX_IMPORT_FILE_BYTES + 1));
        } else {
            QVERIFY(QFile::copy(test_data_path(QStringLiteral("bookmarks/") + fixture), path));
        }
        Boxes seen;
        with_boxes(seen, [&] { w->on_import_bookmarks(path); });
        QCOMPARE(seen.titles, QStringList{title});
        QVERIFY2(seen.texts.at(0).startsWith(text_start), qPrintable(seen.texts.at(0)));
        QVERIFY(w->storage().links().empty());
        QVERIFY(!QFile::exists(links_path()));
    }

    void failed_save_is_told()
    {
        auto w = make_window();
        QVERIFY(QDir().mkpath(links_path() + QStringLiteral(".tmp")));
        Boxes seen;
        with_boxes(seen, [&] {
            w->on_import_bookmarks(test_data_path(QStringLiteral("bookmarks/chromium.html")));
        });
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Could not save")});
        QCOMPARE(w->storage().links().size(), size_t(3));
    }
};

QTEST_MAIN(TestMainWindowBookmarks)
#include "tst_main_window_bookmarks.moc"
