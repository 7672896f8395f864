// Find Duplicates over a generated library, against the floor of one plain
// pass that makes each link's address key and hashes it into a set (the
// least any grouping by address must do), side by side and repeated; then
// the duplicates page filled and painted in a shown window.
//
//   bench_duplicates [links...]     (default: 1000 10000 100000)

#include "core/duplicates.h"
#include "pages/duplicates_page.h"
#include "support/shown_window.h"

#include <QSet>
#include <QTreeWidget>

using namespace orvane;
using namespace orvane::bench;

namespace {

void run(int count)
{
    Library library = generate_library(realistic_shape(count));
    // One link in twenty saved again, some with a tracking parameter.
    const std::size_t originals = library.links.size();
    for (std::size_t i = 0; i < originals; i += 20) {
        Link copy = library.links[i];
        copy.id = copy.id + QStringLiteral("d");
        if (i % 40 == 0)
            copy.url += QStringLiteral("?utm_source=newsletter");
        library.links.push_back(copy);
    }
    const std::vector<Link> &links = library.links;
    std::printf("%d links (+%zu saved twice)\n", count, links.size() - originals);

    std::size_t groups = 0;
    std::size_t keys = 0;
    const auto find = [&] { groups = find_duplicates(links).size(); };
    const auto floor = [&] {
        QSet<QString> seen;
        seen.reserve(int(links.size()));
        for (const Link &link : links)
            seen.insert(address_key(link.url));
        keys = std::size_t(seen.size());
    };
    const int rounds = qEnvironmentVariableIsSet("BENCH_ROUNDS")
                           ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                           : 7;
    const Pair pair = paired(
        rounds, [] {}, find, [] {}, floor);
    print_pair("find duplicates", "key and hash each address", pair);
    std::printf("  %zu groups, %zu distinct addresses\n", groups, keys);

    // The page as the user waits for it.
    ShownWindow shown(std::move(library));
    MainWindow &w = *shown.window;
    const double page = ms([&] {
        w.show_duplicates();
        paint(w);
    });
    std::printf("  duplicates page shown and painted: %.2f ms (%d groups listed)\n", page,
                w.duplicates_page()->tree()->topLevelItemCount());
}

} // namespace

int main(int argc, char **argv)
{
    return run_sizes(argc, argv, run);
}
