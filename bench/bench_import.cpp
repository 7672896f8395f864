// Importing a library-sized file against loading the same file as the library.
// Import parses, merges into an empty library and saves once; load reads and
// accepts. Both run here in the same process, best of three.

#include "core/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using namespace orvane;

namespace {

double best_ms(const std::function<void()> &fn, int runs = 3)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void fill(Storage &s, int n)
{
    s.change([n](LibraryRecords records) {
        for (int c = 0; c < 50; ++c) {
            Category cat;
            cat.name = QStringLiteral("Folder %1").arg(c);
            cat.order = c;
            records.categories.push_back(cat);
        }
        for (int i = 0; i < n; ++i) {
            Link l;
            l.title = QStringLiteral("Link %1").arg(i);
            l.url = QStringLiteral("https://example%1.com/page/%2").arg(i % 1000).arg(i);
            l.category_id = i % 5 == 0 ? CategoryId() : CategoryId(records.categories[i % 50].id);
            l.order = i / 50;
            records.links.push_back(std::move(l));
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir source_dir;
    {
        Storage source(source_dir.path());
        fill(source, n);
        if (!source.save_links()) {
            std::fprintf(stderr, "could not write the library: %s\n",
                         qPrintable(source.last_error()));
            return 1;
        }
    }
    const QString file = source_dir.filePath(QStringLiteral("links.json"));

    const double load = best_ms([&] {
        Storage loaded(source_dir.path());
        if (loaded.links().size() != std::size_t(n))
            std::abort();
    });

    const double import = best_ms([&] {
        QTemporaryDir target_dir;
        Storage target(target_dir.path());
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const auto top = parse_json(f.readAll());
        // As the import command does: one change, one save.
        const ImportSummary summary = target.change(
            [&top](LibraryRecords records) { return import_library(records, top->as_object()); });
        if (!target.save_links() || summary.links_added != n)
            std::abort();
    });

    std::printf("links %d: load %.1f ms, import %.1f ms, import/load %.2f\n", n, load, import,
                import / load);
    return 0;
}
