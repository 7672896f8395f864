// Painting 1,000 link icons of each kind, against the floor of filling 1,000
// blank pixmaps of the same size. Ratios to the floor are printed at the end.
// The painting runs bypass the memo; memo_hit shows what a repeated icon costs.

#include "core/icon_generator.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace orvane;

namespace {

constexpr int ICONS = 1000;
constexpr int SIZE = 54;

QPixmap favicon()
{
    QPixmap p(16, 16);
    p.fill(QColor(40, 120, 200));
    return p;
}

void floor_blank_pixmaps(benchmark::State &state)
{
    for (auto _ : state)
        for (int i = 0; i < ICONS; ++i) {
            QPixmap p(SIZE, SIZE);
            p.fill(Qt::transparent);
            benchmark::DoNotOptimize(p);
        }
}

const std::optional<QString> COLOR_TEXT = QStringLiteral("#3366cc");

void paint(benchmark::State &state, std::optional<QString> color, bool with_favicon, Health healthy)
{
    const QPixmap icon = with_favicon ? favicon() : QPixmap();
    for (auto _ : state)
        for (int i = 0; i < ICONS; ++i) {
            QIcon result(
                paint_link_tile(QStringLiteral("Example"), QString(), color, icon, healthy, SIZE));
            benchmark::DoNotOptimize(result);
        }
}

void memo_hit(benchmark::State &state)
{
    const QPixmap icon = favicon();
    clear_link_tile_memo();
    for (auto _ : state)
        for (int i = 0; i < ICONS; ++i) {
            QIcon result = compose_link_tile(QStringLiteral("Example"), QString(), COLOR_TEXT, icon,
                                             false, SIZE);
            benchmark::DoNotOptimize(result);
        }
}

void letter_tile(benchmark::State &s)
{
    paint(s, std::nullopt, false, std::nullopt);
}
void colour_tile(benchmark::State &s)
{
    paint(s, COLOR_TEXT, false, std::nullopt);
}
void favicon_tile(benchmark::State &s)
{
    paint(s, std::nullopt, true, std::nullopt);
}
void favicon_over_colour(benchmark::State &s)
{
    paint(s, COLOR_TEXT, true, std::nullopt);
}
void letter_tile_with_badge(benchmark::State &s)
{
    paint(s, std::nullopt, false, false);
}
void favicon_over_colour_with_badge(benchmark::State &s)
{
    paint(s, COLOR_TEXT, true, false);
}

// Keeps each benchmark's time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Real and CPU time per iteration; on a shared machine CPU time is steadier.
    std::map<std::string, std::pair<double, double>> times;
    std::vector<std::string> order;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            if (!times.count(name))
                order.push_back(name);
            times[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    benchmark::RegisterBenchmark("floor_blank_pixmaps", floor_blank_pixmaps)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("letter_tile", letter_tile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("colour_tile", colour_tile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("favicon_tile", favicon_tile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("favicon_over_colour", favicon_over_colour)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("letter_tile_with_badge", letter_tile_with_badge)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("favicon_over_colour_with_badge", favicon_over_colour_with_badge)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memo_hit", memo_hit)->Unit(benchmark::kMillisecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto floor = reporter.times.find("floor_blank_pixmaps");
    if (floor != reporter.times.end() && floor->second.first > 0 && floor->second.second > 0) {
        std::printf("\nRatio to the floor (1,000 blank %dx%d pixmaps):\n", SIZE, SIZE);
        std::printf("  %-32s %9s %9s\n", "", "real", "cpu");
        for (const std::string &name : reporter.order) {
            const auto &t = reporter.times[name];
            std::printf("  %-32s %8.1fx %8.1fx\n", name.c_str(), t.first / floor->second.first,
                        t.second / floor->second.second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
