// The settings command, export and import on a real main window over a
// temporary data directory.

#include "core/text_limit.h"
#include "dialogs/settings_dialog.h"
#include "main_window.h"
#include "support/fixtures.h"
#include "support/modal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace orvane;

using testing_support::answer_next_box;
using testing_support::when_modal;

namespace orvane {
// Declared by hand in the orvane namespace so export_file_names can call the name-building
// function directly; the signature must match its definition or the test fails to link.
QString _export_file_name(const QString &display_name);
}

namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare equal in the checks below.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString &path, const QByteArray &bytes)
{
    // The parent folders are made first because a fresh temporary home has no data/Orvane
    // directory yet. A failed QVERIFY here returns only from this helper, but QTest still records
    // the failure.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Seen message boxes, answered with OK.
struct Boxes
{
    // Both lists grow together, one entry per box, so index i of titles and index i of texts
    // describe the same box.
    QStringList titles;
    QStringList texts;
};

// Answers every message box that shows while fn runs.
void with_boxes(Boxes &seen, const std::function<void()> &fn)
{
    // Every 5 ms the timer looks for a modal message box. It only fires while fn runs an event
    // loop, for example inside a modal exec, and it stops when it goes out of scope on return.
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
        if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen.titles << box->windowTitle();
            seen.texts << box->text();
            // Each box must use plain text so that paths and names appear literally. A failed
            // QCOMPARE here returns from the lambda only, and the box is then left unanswered.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            box->accept();
        }
    });
    timer.start();
    fn();
}

} // namespace

class TestMainWindowSettings : public QObject
{
    Q_OBJECT

private:
    // A fresh directory is made by init() for each test function. The paths below follow from the
    // XDG_DATA_HOME that init() points into it.
    std::unique_ptr<QTemporaryDir> home;
    QString data_dir() const { return home->filePath(QStringLiteral("data/Orvane")); }
    QString links_path() const { return data_dir() + QStringLiteral("/links.json"); }
    QString settings_path() const { return data_dir() + QStringLiteral("/settings.json"); }

    std::unique_ptr<MainWindow> make_window()
    {
        // The window is shown so that its modal dialogs have a visible parent and its style sheet
        // is in effect when the tests compare it.
        auto w = std::make_unique<MainWindow>();
        w->show();
        return w;
    }

    void add_sample_links(MainWindow &w)
    {
        // Builds one folder, "Work", plus link A outside any folder and link B inside Work. Each
        // record goes in through its own change call, and the links are then written to links.json
        // so that tests can compare the file before and after.
        Category work;
        work.name = QStringLiteral("Work");
        w.storage().change([&](LibraryRecords r) { r.categories.push_back(work); });
        Link a;
        a.title = QStringLiteral("A");
        a.url = QStringLiteral("https://a.com");
        w.storage().change([&](LibraryRecords r) { r.links.push_back(a); });
        Link b;
        b.title = QStringLiteral("B");
        b.url = QStringLiteral("https://b.com");
        b.category_id = work.id;
        w.storage().change([&](LibraryRecords r) { r.links.push_back(b); });
        QVERIFY(w.storage().save_links());
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the unique_ptr deletes the previous test's directory. HOME and XDG_DATA_HOME
        // both point inside the new one, so the window reads and writes nowhere else.
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        qputenv("XDG_DATA_HOME", home->filePath(QStringLiteral("data")).toUtf8());
    }

    void export_file_names_data()
    {
        // For example, "My  Links!" becomes "My_Links": the two spaces collapse into one
        // underscore and the trailing '!' is dropped. "Über uns" loses the Ü rather than
        // transliterating it. "Папка" leaves nothing, so the name falls back to "folder".
        // Underscores already present inside a name are kept, while those at the ends are trimmed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("runs of others") << "My  Links!"
                                        << "My_Links.json";
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("Über uns") << "ber_uns.json";
        QTest::newRow("only non-ASCII") << QString::fromUtf8("Папка") << "folder.json";
        QTest::newRow("underscores at the ends") << "_notes_"
                                                 << "notes.json";
        QTest::newRow("inner underscores") << "a__b"
                                           << "a__b.json";
        QTest::newRow("points and hyphens") << "v1.2-beta"
                                            << "v1.2-beta.json";
    }

    void export_file_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(_export_file_name(name), file);
    }

    void closing_stores_the_dialog_state_data()
    {
        // The row value picks how the dialog closes in the modal callback below.
        QTest::addColumn<int>("how"); // 0 Close, 1 Escape, 2 window close
        QTest::newRow("Close") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close button") << 2;
    }

    void closing_stores_the_dialog_state()
    {
        QFETCH(int, how);
        // The seeded file carries an extra key, "mine", to show that saving keeps settings the
        // dialog does not know about.
        write_file(home->filePath(QStringLiteral("data/Orvane/settings.json")),
                   jq("{'theme': 'dark', 'mine': 1}"));
        auto w = make_window();
        const QString dark_sheet = w->styleSheet();

        QString sheet_during;
        QByteArray file_during;
        // Runs once the settings dialog is modal. It picks the light theme, records the window's
        // style sheet and the file on disk while the dialog is still open, and then closes the
        // dialog in the chosen way.
        when_modal([&](QWidget *widget) {
            auto dialog = qobject_cast<SettingsDialog *>(widget);
            QVERIFY(dialog);
            dialog->_light_radio->setChecked(true);
            sheet_during = w->styleSheet();
            file_during = read_file(settings_path());
            if (how == 0)
                dialog->accept();
            else if (how == 1)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
        });
        // Blocks until the dialog closes, so every check below sees the state after closing.
        w->on_open_settings();

        QVERIFY(sheet_during != dark_sheet); // the live preview restyled at once
        // While the dialog is open the file still holds the seeded bytes. The theme is previewed
        // live but written only once the dialog closes.
        QCOMPARE(file_during, QByteArray(jq("{'theme': 'dark', 'mine': 1}")));
        const auto saved = parse_json(read_file(settings_path()));
        QVERIFY(saved && saved->is_object());
        // Each of the three ways of closing, Escape and the close button included, stores the
        // light theme rather than reverting it. The file and the in-memory settings end up
        // identical.
        QCOMPARE(saved->as_object().value(u"theme").as_string(), QStringLiteral("light"));
        QCOMPARE(saved->as_object().value(u"mine").integer_text(), QStringLiteral("1"));
        QCOMPARE(w->storage().settings, saved->as_object());
        QCOMPARE(w->styleSheet(), sheet_during);
    }

    void failed_settings_save_is_told_and_kept()
    {
        auto w = make_window();
        // A directory sitting at the settings path plus ".tmp" makes the save fail, since the test
        // expects no settings.json afterwards.
        QVERIFY(QDir().mkpath(settings_path() + QStringLiteral(".tmp")));
        Boxes seen;
        with_boxes(seen, [&] {
            when_modal([](QWidget *widget) {
                auto dialog = qobject_cast<SettingsDialog *>(widget);
                dialog->_light_radio->setChecked(true);
                dialog->accept();
            });
            w->on_open_settings();
        });
        // Exactly one "Could not save" box appears. The new theme stays in memory, but nothing is
        // written to disk.
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Could not save")});
        QCOMPARE(w->storage().settings.value(u"theme").as_string(), QStringLiteral("light"));
        QVERIFY(!QFile::exists(settings_path()));
    }

    void export_and_import_round_trip()
    {
        auto w = make_window();
        add_sample_links(*w);
        const QString path = home->filePath(QStringLiteral("backup.json"));
        Boxes seen;
        with_boxes(seen, [&] {
            // Importing the file just exported adds nothing. Both sample links count as
            // duplicates, and the Work folder is not new, so the summary reads 0 added and 2
            // skipped.
            w->on_export_library(path);
            w->on_import_library(path);
        });
        QCOMPARE(seen.titles, (QStringList{QStringLiteral("Export complete"),
                                           QStringLiteral("Import complete")}));
        QCOMPARE(seen.texts.at(0), QStringLiteral("Library exported to:\n") + path);
        QCOMPARE(seen.texts.at(1),
                 QStringLiteral("Added 0 link(s) and 0 new folder(s).\nSkipped 2 duplicate "
                                "link(s) already in your library."));
        // The export is byte-for-byte the same as the library file itself.
        QCOMPARE(read_file(path), read_file(links_path()));
    }

    void import_failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text_start");
        // "[]" parses but is not an object, so it gets the complete not-an-export message. A
        // leading byte-order mark is not stripped: that file counts as unreadable, just like plain
        // text.
        QTest::newRow("array top level")
            << QByteArray("[]")
            << "That file is valid JSON but is not an Orvane export.\n\nPick a file produced by "
               "\"Export Library\" or \"Export folder...\".";
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{}") << "Could not read that file:\n";
        QTest::newRow("not JSON") << QByteArray("hello") << "Could not read that file:\n";
    }

    void import_failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text_start);
        auto w = make_window();
        add_sample_links(*w);
        const QByteArray before = read_file(links_path());
        const QString path = home->filePath(QStringLiteral("in.json"));
        write_file(path, bytes);
        Boxes seen;
        with_boxes(seen, [&] { w->on_import_library(path); });
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Import failed")});
        QVERIFY2(seen.texts.at(0).startsWith(text_start), qPrintable(seen.texts.at(0)));
        // Either a reason follows the expected prefix, as with the parser's error after "Could not
        // read that file:\n", or the prefix is already a whole sentence ending in '.'.
        QVERIFY(seen.texts.at(0).size() > text_start.size() ||
                text_start.endsWith(QLatin1Char('.')));
        // A failed import leaves both links.json and the two links in memory untouched.
        QCOMPARE(read_file(links_path()), before);
        QCOMPARE(w->storage().links().size(), std::size_t(2));
    }

    // As with bookmark files: nothing but an ordinary file is read, and
    // never more than the cap.
    void import_refuses_special_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("FIFO") << "fifo"
                              << "Could not read that file:\nIt is not an ordinary file.";
        QTest::newRow("link to a device")
            << "device"
            << "Could not read that file:\nIt is not an ordinary file.";
        QTest::newRow("larger than an import reads")
            << "huge"
            << "Could not read that file:\nThe file is larger than 256 MiB, more than Orvane "
               "reads.";
    }

    void import_refuses_special_files()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        auto w = make_window();
        const QString path = home->filePath(QStringLiteral("in.json"));
        // Opening a FIFO that has no writer would block, so it must be refused by its type before
        // any read.
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            // The symbolic link leads to a character device that never ends. It is refused as not
            // an ordinary file even though the link itself points somewhere valid.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile huge(path); // sparse: no disk space taken
            // One byte past MAX_IMPORT_FILE_BYTES is refused by size alone. The expected text
            // names 256 MiB, so it has to change together with that constant.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(MAX_IMPORT_FILE_BYTES + 1));
        }
        Boxes seen;
        with_boxes(seen, [&] { w->on_import_library(path); });
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Import failed")});
        QCOMPARE(seen.texts, QStringList{text});
        // Nothing was imported in any of the three cases, since the library started empty and
        // stays empty.
        QVERIFY(w->storage().links().empty());
    }

    // Texts past the limit are cut and addresses past it left out; the
    // summary says how many.
    void import_tells_of_long_texts()
    {
        auto w = make_window();
        // One character over the limit. Link a carries it as a title, while links b and c carry it
        // inside their URLs, which are longer still because of the prefix.
        const QByteArray long_text(MAX_TEXT_LENGTH + 1, 'x');
        const QString path = home->filePath(QStringLiteral("long.json"));
        write_file(path, "{\"links\": [{\"url\": \"https://a.example/\", \"title\": \"" +
                             long_text + "\"}, {\"url\": \"https://b.example/" + long_text +
                             "\"}, {\"url\": \"https://c.example/" + long_text + "\"}]}");
        Boxes seen;
        with_boxes(seen, [&] { w->on_import_library(path); });
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Import complete")});
        // Of the three links, a is added with its title cut, and b and c are left out for their
        // addresses. That gives 1 added, 2 left out and 1 cut. The 65,536 in the text has to agree
        // with MAX_TEXT_LENGTH.
        QCOMPARE(seen.texts.at(0),
                 QStringLiteral("Added 1 link(s) and 0 new folder(s).\n2 links were left out: "
                                "their addresses are longer than 65,536 characters.\n1 title or "
                                "description was longer than 65,536 characters and was cut."));
        QCOMPARE(w->storage().links().at(0).title.size(), MAX_TEXT_LENGTH);
    }

    void export_to_a_directory_fails()
    {
        auto w = make_window();
        add_sample_links(*w);
        const QString path = home->filePath(QStringLiteral("taken"));
        // A directory already sitting at the target path makes the export write fail.
        QVERIFY(QDir().mkpath(path));
        const QByteArray before = read_file(links_path());
        Boxes seen;
        with_boxes(seen, [&] { w->on_export_library(path); });
        QCOMPARE(seen.titles, QStringList{QStringLiteral("Export failed")});
        QVERIFY(!seen.texts.at(0).isEmpty());
        // A failed export must not touch the library file.
        QCOMPARE(read_file(links_path()), before);
    }

    void base_folder_export_through_the_file_dialog()
    {
        auto w = make_window();
        add_sample_links(*w);
        const QString chosen = home->filePath(QStringLiteral("base.json"));
        QString title;
        QString proposed;
        Boxes seen;
        with_boxes(seen, [&] {
            // Records the dialog's title and its proposed file, then swaps in the test's own path.
            // accept is called through invokeMethod because it is a slot.
            when_modal([&](QWidget *widget) {
                auto dialog = qobject_cast<QFileDialog *>(widget);
                QVERIFY(dialog);
                title = dialog->windowTitle();
                proposed = dialog->selectedFiles().value(0);
                dialog->selectFile(chosen);
                QMetaObject::invokeMethod(dialog, "accept");
            });
            // With no folder given, the Base Folder is exported: the links that have no category.
            w->on_export_folder(std::nullopt);
        });
        QCOMPARE(title, QStringLiteral("Export 'Base Folder'"));
        // The proposed name comes from _export_file_name("Base Folder") and sits in the home
        // directory.
        QCOMPARE(proposed, home->filePath(QStringLiteral("Base_Folder.json")));
        QCOMPARE(seen.texts, QStringList{QStringLiteral("'Base Folder' exported to:\n") + chosen});
        const auto out = parse_json(read_file(chosen));
        QVERIFY(out && out->is_object());
        // The export carries no folders and holds only link A, because link B lives in Work.
        QVERIFY(out->as_object().value(u"categories").as_array().empty());
        QCOMPARE(out->as_object().value(u"links").as_array().size(), std::size_t(1));
    }
};

QTEST_MAIN(TestMainWindowSettings)
#include "tst_main_window_settings.moc"
