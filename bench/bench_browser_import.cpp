// Importing straight from a browser profile against importing the same links
// from the browser's HTML export, in the same run: a Firefox profile's
// places.sqlite and a Chromium profile's Bookmarks file. Each import reads its
// source, merges into an empty library and saves once, as the command does.
// Prints each round's times and ratios, then min and median.
//
//   bench_browser_import [links (100000)] [rounds (5)]

#include "core/bookmark_file.h"
#include "core/bookmark_import.h"
#include "core/browser_bookmarks.h"
#include "support/browser_files.h"
#include "support/library_generator.h"
#include "support/stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace orvane;

namespace {

struct Timing
{
    double read_ms = 0;  // the source to a BookmarkFile
    double total_ms = 0; // read, merge, save
};

Timing import_ms(const std::function<BookmarkFile()> &read, int *added)
{
    QTemporaryDir data;
    Storage storage(data.path());
    QElapsedTimer t;
    t.start();
    const BookmarkFile file = read();
    const double read_ms = double(t.nsecsElapsed()) / 1e6;
    bool saved = false;
    const BookmarkImportSummary summary = import_bookmarks(storage, file, &saved);
    const double total_ms = double(t.nsecsElapsed()) / 1e6;
    if (!saved) {
        std::fprintf(stderr, "the import was not saved\n");
        std::exit(1);
    }
    *added = summary.links_added;
    return {read_ms, total_ms};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

    const Library library = bench::generate_library(bench::realistic_shape(n));
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("bookmarks.html"));
    const QString firefox = dir.filePath(QStringLiteral("firefox/x.default-release"));
    const QString chromium = dir.filePath(QStringLiteral("chromium/Default"));
    QString error;
    QFile out(html);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(write_bookmark_html(library.categories, library.links)) < 0 || !out.flush() ||
        !bench::write_places_profile(firefox, library, &error) ||
        !bench::write_chromium_profile(chromium, library, &error)) {
        std::fprintf(stderr, "could not write the sources: %s %s\n", qPrintable(out.errorString()),
                     qPrintable(error));
        return 1;
    }
    out.close();
    std::printf("links %d: HTML %.1f MB, places.sqlite %.1f MB, Bookmarks %.1f MB\n", n,
                double(QFile(html).size()) / 1e6,
                double(QFile(firefox + QStringLiteral("/places.sqlite")).size()) / 1e6,
                double(QFile(chromium + QStringLiteral("/Bookmarks")).size()) / 1e6);

    const auto read_html = [&html] {
        QFile f(html);
        BookmarkFile file;
        if (!f.open(QIODevice::ReadOnly) || !parse_bookmark_html(f.readAll(), &file))
            std::exit(1);
        return file;
    };
    const auto read_profile = [](const QString &profile, bool places) {
        return [profile, places] {
            QString problem;
            BookmarkFile file = places ? read_places_bookmarks(profile, &problem)
                                       : read_chromium_bookmarks(profile, &problem);
            if (!problem.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(problem));
                std::exit(1);
            }
            return file;
        };
    };

    std::vector<double> firefox_ratios;
    std::vector<double> chromium_ratios;
    for (int r = 0; r < rounds; ++r) {
        int added[3] = {0, 0, 0};
        const Timing h = import_ms(read_html, &added[0]);
        const Timing f = import_ms(read_profile(firefox, true), &added[1]);
        const Timing c = import_ms(read_profile(chromium, false), &added[2]);
        // The same links each way (the generator repeats a few addresses).
        if (added[1] != added[0] || added[2] != added[0] || added[0] < n * 99 / 100) {
            std::fprintf(stderr, "added %d, %d and %d links\n", added[0], added[1], added[2]);
            return 1;
        }
        firefox_ratios.push_back(f.total_ms / h.total_ms);
        chromium_ratios.push_back(c.total_ms / h.total_ms);
        std::printf("round %d: html %.1f ms (read %.1f), places.sqlite %.1f ms (read %.1f), "
                    "Bookmarks %.1f ms (read %.1f); firefox/html %.2f, chromium/html %.2f\n",
                    r + 1, h.total_ms, h.read_ms, f.total_ms, f.read_ms, c.total_ms, c.read_ms,
                    firefox_ratios.back(), chromium_ratios.back());
    }
    std::printf("links %d, %d rounds: firefox/html min %.2f, median %.2f; chromium/html min "
                "%.2f, median %.2f\n",
                n, rounds, bench::minimum(firefox_ratios), bench::median(firefox_ratios),
                bench::minimum(chromium_ratios), bench::median(chromium_ratios));
    return 0;
}
