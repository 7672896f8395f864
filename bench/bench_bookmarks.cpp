// Importing a browser bookmark file against importing the same links from
// the program's own JSON export: each through the main window's handler into
// an empty library of a shown, styled window, ending after the repaint.
// Prints the ratio html/json per round, then min and median.

#include "core/bookmark_file.h"
#include "core/storage.h"
#include "main_window.h"
#include "support/library_generator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orvane;

namespace {

// Closes each message box as soon as it shows, the same way for both imports.
class BoxCloser : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto box = qobject_cast<QMessageBox *>(watched))
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        }
        return false;
    }
};

double import_ms(const QString &path, bool html)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    MainWindow w;
    w.show();
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    if (html)
        w.on_import_bookmarks(path);
    else
        w.on_import_library(path);
    w.grab();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (w.storage().links().empty())
        std::abort();
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    BoxCloser closer;
    app.installEventFilter(&closer);

    const Library library = bench::generate_library(bench::realistic_shape(n));
    const std::vector<Category> &folders = library.categories;
    const std::vector<Link> &links = library.links;
    QTemporaryDir dir;
    const QString json = dir.filePath(QStringLiteral("export.json"));
    const QString html = dir.filePath(QStringLiteral("bookmarks.html"));
    QString error;
    if (!write_json_file(json, library_to_json(folders, links), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QFile out(html);
    if (!out.open(QIODevice::WriteOnly) || out.write(write_bookmark_html(folders, links)) < 0)
        return 1;
    out.close();

    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const double j = import_ms(json, false);
        const double h = import_ms(html, true);
        ratios.push_back(h / j);
        std::printf("round %d: json %.1f ms, html %.1f ms, html/json %.2f\n", r + 1, j, h, h / j);
    }
    std::printf("links %d, %d rounds: html/json min %.2f, median %.2f\n", n, rounds,
                *std::min_element(ratios.begin(), ratios.end()), median(ratios));
    return 0;
}
