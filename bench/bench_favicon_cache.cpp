// Reading favicons from the disk cache, with and without the decoded copies
// the service keeps in memory, measured in the same run:
//   5,000 get_cached_pixmap calls over 500 cached domains
//   filling the search grid with 5,000 results over 500 cached domains
// Prints best-of-N times and the ratio without / with the in-memory copies.

#include "core/network.h"
#include "widgets/desktop_grid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace orvane;

namespace {

constexpr int DOMAINS = 500;
constexpr int CALLS = 5000;
constexpr int ROUNDS = 5;

QString domain_of(int i)
{
    return QStringLiteral("site%1.example").arg(i % DOMAINS);
}

void fill_cache(const FaviconService &service)
{
    for (int d = 0; d < DOMAINS; ++d) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(d % 360, 200, 220));
        image.save(service._cache_path(domain_of(d)), "PNG");
    }
}

std::vector<Link> results()
{
    std::vector<Link> links;
    links.reserve(CALLS);
    for (int i = 0; i < CALLS; ++i) {
        Link l;
        l.id = QStringLiteral("%1").arg(i, 12, 16, QLatin1Char('0'));
        l.title = QStringLiteral("Result %1").arg(i);
        l.url = QStringLiteral("https://www.%1/page/%2").arg(domain_of(i)).arg(i);
        links.push_back(l);
    }
    return links;
}

double best_ms(const std::function<void()> &fn)
{
    fn(); // warm up: the first round fills what can be kept
    double best = 1e300;
    for (int r = 0; r < ROUNDS; ++r) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    FaviconService service(dir.filePath(QStringLiteral("favicon_cache")));
    fill_cache(service);

    int found = 0;
    auto lookups = [&] {
        for (int i = 0; i < CALLS; ++i)
            found += !service.get_cached_pixmap(domain_of(i)).isNull();
    };
    const std::vector<Link> links = results();
    LinkGridWidget grid(&service, nullptr);
    auto fill = [&] { grid.set_links(links); };

    service.set_memo_enabled(false);
    const double lookups_plain = best_ms(lookups);
    const double fill_plain = best_ms(fill);
    service.set_memo_enabled(true);
    const double lookups_memo = best_ms(lookups);
    const double fill_memo = best_ms(fill);

    if (found != 2 * (ROUNDS + 1) * CALLS) {
        std::fprintf(stderr, "cache files were not all found (%d)\n", found);
        return 1;
    }
    std::printf("%d get_cached_pixmap over %d domains: %.2f ms without, %.2f ms with in-memory "
                "copies; ratio %.1fx\n",
                CALLS, DOMAINS, lookups_plain, lookups_memo, lookups_plain / lookups_memo);
    std::printf("search grid fill of %d results over %d domains: %.2f ms without, %.2f ms with "
                "in-memory copies; ratio %.2fx\n",
                CALLS, DOMAINS, fill_plain, fill_memo, fill_plain / fill_memo);
    return 0;
}
