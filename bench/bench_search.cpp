// Search over a large library and the search grid's fill, each against a
// floor measured in the same run:
//   matching + ordering of 100,000 links   vs  a bare indexOf scan over the
//                                               same lower-cased texts
//   filling the search grid with 5,000     vs  a bare QListWidget with 5,000
//                                               items sharing one icon
// Prints best-of-N times and their ratios.

#include "icon_generator.h"
#include "main_window.h"
#include "widgets/desktop_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <utility>
#include <vector>

using namespace orvane;

namespace {

constexpr int LIBRARY_SIZE = 100000;
constexpr int GRID_RESULTS = 5000;

std::vector<Link> generate_links(int n)
{
    static const char *const words[] = {
        "news",   "Weather", "recipes", "Bank",    "mail",   "Docs",     "travel", "Maps",
        "photos", "music",   "Video",   "forum",   "wiki",   "shop",     "Code",   "Review",
        "Sport",  "garden",  "Cinema",  "library", "Office", "Schedule", "Café",   "Straße"};
    constexpr int word_count = int(sizeof(words) / sizeof(words[0]));
    std::mt19937 rng(12345);
    auto word = [&] { return QString::fromUtf8(words[rng() % word_count]); };

    std::vector<Link> links;
    links.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        Link l;
        l.id = QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0'));
        if (i % 10 != 0)
            l.title = word() + QLatin1Char(' ') + word() + QLatin1Char(' ') + QString::number(i);
        l.url = QStringLiteral("https://www.site%1.example/%2/%3").arg(i % 5000).arg(word()).arg(i);
        if (i % 3 == 0)
            l.description = word() + QStringLiteral(" and ") + word() + QStringLiteral(" notes");
        links.push_back(std::move(l));
    }
    return links;
}

double elapsed_ms(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// Best of `rounds` for each, the two taken in turn so that a busy machine
// weighs on both alike.
std::pair<double, double> best_of_pair(int rounds, const std::function<void()> &a,
                                       const std::function<void()> &b)
{
    double best_a = 1e300;
    double best_b = 1e300;
    for (int r = 0; r < rounds; ++r) {
        best_a = std::min(best_a, elapsed_ms(a));
        best_b = std::min(best_b, elapsed_ms(b));
    }
    return {best_a, best_b};
}

struct LowerTexts
{
    QString title, description, url;
};

// The floor: the same lower-cased texts, a plain substring scan.
std::vector<int> floor_scan(const std::vector<LowerTexts> &texts, QStringView needle)
{
    std::vector<int> hits;
    for (size_t i = 0; i < texts.size(); ++i) {
        const LowerTexts &t = texts[i];
        if (QStringView(t.title).indexOf(needle) >= 0 ||
            QStringView(t.description).indexOf(needle) >= 0 ||
            QStringView(t.url).indexOf(needle) >= 0)
            hits.push_back(int(i));
    }
    return hits;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    MainWindow window;
    window.storage.links = generate_links(LIBRARY_SIZE);

    QElapsedTimer lowering;
    lowering.start();
    std::vector<LowerTexts> lowered;
    lowered.reserve(window.storage.links.size());
    for (const Link &l : window.storage.links)
        lowered.push_back({l.title.toLower(), l.description.toLower(), l.url.toLower()});
    std::printf("lower-casing all texts once: %.2f ms\n", double(lowering.nsecsElapsed()) / 1e6);

    const std::clock_t cpu_start = std::clock();
    const double cold = elapsed_ms([&] { window._search_matches(QStringLiteral("x")); });
    std::printf("first search (lower-cases and orders all %d links): %.2f ms (%.2f ms CPU)\n",
                LIBRARY_SIZE, cold, double(std::clock() - cpu_start) * 1000.0 / CLOCKS_PER_SEC);

    struct Query
    {
        const char *name;
        QString text;
    };
    const Query queries[] = {{"rare", QStringLiteral("site4242.")},
                             {"common", QStringLiteral("e")}};
    for (const Query &q : queries) {
        const QString needle = q.text.toLower();
        size_t found = 0;
        size_t floor_found = 0;
        const auto [search, base] = best_of_pair(
            25, [&] { found = window._search_matches(q.text).size(); },
            [&] { floor_found = floor_scan(lowered, needle).size(); });
        std::printf("search %-6s (%zu hits): %.2f ms; indexOf floor (%zu hits): %.2f ms; "
                    "ratio %.2f\n",
                    q.name, found, search, floor_found, base, search / base);
    }

    const std::vector<Link> results(window.storage.links.begin(),
                                    window.storage.links.begin() + GRID_RESULTS);
    LinkGridWidget grid;
    const FolderNameResolver resolver = [](const CategoryId &) {
        return QStringLiteral("Base Folder");
    };

    QListWidget bare;
    QPixmap shared_pixmap(LINK_ICON, LINK_ICON);
    shared_pixmap.fill(Qt::darkCyan);
    const QIcon shared(shared_pixmap);
    // The first fill meets an empty icon memo; later rounds find it filled.
    clear_link_tile_memo();
    const double first_fill = elapsed_ms([&] { grid.set_links(results, resolver); });
    const auto [fill, bare_fill] = best_of_pair(
        5, [&] { grid.set_links(results, resolver); },
        [&] {
            bare.clear();
            for (const Link &l : results)
                bare.addItem(new QListWidgetItem(shared, l.title));
        });
    // How much painting every icon afresh would cost, without the memo.
    double paint = 1e300;
    for (int r = 0; r < 5; ++r) {
        paint = std::min(paint, elapsed_ms([&] {
                             for (const Link &l : results)
                                 paint_link_tile(l.title, l.description, l.color, QPixmap(),
                                                 std::nullopt, LINK_ICON);
                         }));
    }
    std::printf("search grid fill (%d): %.2f ms; bare QListWidget: %.2f ms; ratio %.2f "
                "(painting the icons alone: %.2f ms)\n",
                GRID_RESULTS, fill, bare_fill, fill / bare_fill, paint);
    std::printf("search grid first fill, empty icon memo: %.2f ms; ratio %.2f\n", first_fill,
                first_fill / bare_fill);
    return 0;
}
