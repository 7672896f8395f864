// One key in the quick launcher as the user waits for it, in a shown,
// styled main window over a generated library: ranking the whole library,
// filling the rows and painting the window. Timed against filling the same
// rows, already ranked, and painting (the floor), side by side, at 1,000,
// 10,000 and 100,000 links; then the memory the launcher keeps, against the
// size of the library's file.
//
//   bench_launcher [links...]     (default: 1000 10000 100000)

#include "support/shown_window.h"
#include "widgets/quick_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <malloc.h>

using namespace orvane;
using namespace orvane::bench;

namespace {

// What the launcher shows, read back from its list: the floor fills it again.
std::vector<LauncherRow> shown_rows(QuickLauncher &launcher)
{
    std::vector<LauncherRow> rows;
    QListWidget *list = launcher.list();
    for (int i = 0; i < list->count(); ++i) {
        const QStringList lines = list->item(i)->text().split(QLatin1Char('\n'));
        rows.push_back({list->item(i)->data(Qt::UserRole).toString(), lines.value(0),
                        lines.value(1), QString(), list->item(i)->icon()});
    }
    return rows;
}

void type_key(QuickLauncher &launcher, QWidget &window, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(launcher.text_box(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(launcher.text_box(), &release);
    paint(window);
}

void run(int links)
{
    const LibraryShape shape = realistic_shape(links);
    QTemporaryDir scratch;
    const QString file = QDir(scratch.path()).filePath(QStringLiteral("links.json"));
    if (!write_library_file(file, shape))
        std::fprintf(stderr, "could not write the library file\n");
    const double file_mb = double(QFileInfo(file).size()) / (1024.0 * 1024.0);

    ShownWindow shown(generate_library(shape));
    MainWindow &w = *shown.window;
    QuickLauncher &launcher = *w.quick_launcher();
    QLineEdit *box = launcher.text_box();
    // The first opening makes the launcher's widgets and styles once.
    w.open_launcher();
    paint(w);
    launcher.hide();
    QTest::qWait(500);
    malloc_trim(0);
    const double before = resident_mb();
    w.open_launcher();
    paint(w);

    std::printf("%d links, library file %.1f MB\n", links, file_mb);
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                       : links >= 100000 ? 21
                                         : 41;
    struct Case
    {
        const char *what;
        QString from; // the text before the key
        Qt::Key key;
        QString typed;
    };
    const Case cases[] = {
        {"first key (whole library)", QString(), Qt::Key_S, QStringLiteral("s")},
        {"next key (narrows)", QStringLiteral("s"), Qt::Key_T, QStringLiteral("t")},
        {"a word more (narrows)", QStringLiteral("st "), Qt::Key_C, QStringLiteral("c")},
        {"backspace (whole library)", QStringLiteral("st"), Qt::Key_Backspace, QString()},
    };
    for (const Case &c : cases) {
        // The rows the key leaves, for the floor to show again.
        box->setText(c.from);
        type_key(launcher, w, c.key, c.typed);
        const std::vector<LauncherRow> rows = shown_rows(launcher);
        const QString after = box->text();
        const Pair p = paired(
            rounds,
            [&] {
                box->setText(c.from);
                paint(w);
            },
            [&] { type_key(launcher, w, c.key, c.typed); },
            [&] {
                box->blockSignals(true);
                box->setText(after);
                box->blockSignals(false);
                launcher.set_rows({});
                paint(w);
            },
            [&] {
                launcher.set_rows(rows);
                paint(w);
            });
        std::printf("  \"%s\" -> \"%s\": %d rows\n", qPrintable(c.from), qPrintable(after),
                    int(rows.size()));
        print_pair(c.what, "the same rows, fixed (floor)", p);
    }

    box->setText(QStringLiteral("st"));
    paint(w);
    QTest::qWait(500);
    malloc_trim(0);
    const double after = resident_mb();
    std::printf("  memory: the launcher open with a query, %.2f MB above before it was opened = "
                "%.1f %% of the library file\n",
                after - before, 100.0 * (after - before) / file_mb);
    launcher.hide();
}

} // namespace

int main(int argc, char **argv)
{
    return run_sizes(argc, argv, run);
}
