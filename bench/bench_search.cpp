// One search keystroke as the user waits for it, in a shown, styled main
// window over a generated library: matching, ordering, filling the results
// and painting the first screen of them. A query matching about 90 % of the
// links is timed against one matching none (the floor), side by side, at
// 1,000, 10,000 and 100,000 links; then the memory a large result list
// keeps, against the memory the library itself takes.
//
//   bench_search [links...]     (default: 1000 10000 100000)

#include "core/network.h"
#include "pages/desktop_page.h"
#include "pages/search_page.h"
#include "support/shown_window.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"

#include <QLineEdit>
#include <QTimer>
#include <malloc.h>

using namespace orvane;
using namespace orvane::bench;

namespace {

const QString MANY = QStringLiteral("https");
const QString NONE = QString::fromUtf16(NO_MATCH_QUERY);

// What the debounce timer's time-out does, then the paint.
void keystroke(MainWindow &w, const QString &query)
{
    // The field shows the query and the search page; the search itself
    // runs at once instead of after the pause.
    w.toolbar()->search_field()->setText(query);
    w.search_page()->search_now();
    paint(w);
}

void run(int links)
{
    ShownWindow shown;
    MainWindow &w = *shown.window;
    malloc_trim(0);
    const double before_library = resident_mb();
    Library library = generate_library(realistic_shape(links));
    w.storage().change([&library](LibraryRecords records) {
        records.categories = std::move(library.categories);
        records.links = std::move(library.links);
    });
    w.desktop_page()->refresh();
    paint(w);
    malloc_trim(0);
    const double with_library = resident_mb();

    std::printf("%d links\n", links);
    // The first search also puts the whole library in result order once.
    const double first = ms([&] { keystroke(w, NONE); });
    std::printf("  first search (orders the library): %.2f ms\n", first);
    // The first rows shown anywhere (a folder, or results) start the network:
    // its threads and their memory come once per run, whatever starts them.
    QTest::qWait(500);
    malloc_trim(0);
    const double before_network = resident_mb();
    w.health_checker()->check(QStringLiteral("warm-up"), QStringLiteral("http://warm-up.example/"));
    w.favicon_service()->fetch(QStringLiteral("warm-up.example"));
    QTest::qWait(1500);
    malloc_trim(0);
    const double before_results = resident_mb();
    keystroke(w, MANY);
    const int hits = w.search_page()->grid()->count();
    // What the first search of a run leaves in memory, the order included.
    QTest::qWait(2000);
    malloc_trim(0);
    const double after_first = resident_mb();
    keystroke(w, NONE);

    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                       : links >= 100000 ? 11
                                         : 21;
    // Both start from the same page: the results of a query matching nothing.
    const auto reset = [&] { keystroke(w, NONE); };
    const Pair p = paired(
        rounds, reset, [&] { keystroke(w, MANY); }, reset, [&] { keystroke(w, NONE); });
    std::printf("  query \"https\": %d of %d links match\n", hits, links);
    print_pair("keystroke, ~90 % match", "keystroke, no match (floor)", p);

    // Memory: what a result list of 90 % of the library keeps, on top of a
    // search that found nothing.
    keystroke(w, NONE);
    malloc_trim(0);
    const double before_search = resident_mb();
    keystroke(w, MANY);
    // The rest of the list is laid out between events; let it finish.
    QTest::qWait(2000);
    malloc_trim(0);
    const double after_search = resident_mb();
    const double library_mb = with_library - before_library;
    std::printf("  memory: library %.1f MB (window with it %.1f MB); after the search %.1f MB "
                "above before it = %.1f %% of the library\n",
                library_mb, with_library, after_search - before_search,
                100.0 * (after_search - before_search) / library_mb);
    std::printf("  memory: after the run's first search, %.1f MB above the window before any "
                "search = %.1f %% of the library: the order %.1f MB, the network's first use "
                "%.1f MB, the first results %.1f MB = %.1f %%\n",
                after_first - with_library, 100.0 * (after_first - with_library) / library_mb,
                before_network - with_library, before_results - before_network,
                after_first - before_results, 100.0 * (after_first - before_results) / library_mb);
}

} // namespace

int main(int argc, char **argv)
{
    return run_sizes(argc, argv, run);
}
