// Filling the folder page with 800 tiles, and refreshing it unchanged, against
// creating 800 bare widgets of a tile's size in the same run.

#include "icon_generator.h"
#include "models.h"
#include "widgets/desktop_canvas.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orvane;

namespace {

constexpr int LINK_COUNT = 800;

std::vector<Link> make_links()
{
    std::vector<Link> links;
    links.reserve(LINK_COUNT);
    for (int i = 0; i < LINK_COUNT; ++i) {
        Link link;
        link.title = QStringLiteral("Link number %1").arg(i);
        link.url = QStringLiteral("https://site%1.example/page").arg(i);
        link.description = i % 3 ? QString() : QStringLiteral("A short description");
        if (i % 2)
            link.color = QStringLiteral("#3366cc");
        // Half stored (as read from a file), half placed on the first free cells.
        if (i % 2 == 0) {
            link.x = GridCoord{double((i / 2) % GRID_COLS), false};
            link.y = GridCoord{double((i / 2) / GRID_COLS), false};
        }
        links.push_back(std::move(link));
    }
    return links;
}

void BM_BareWidgets(benchmark::State &state)
{
    for (auto _ : state) {
        auto parent = std::make_unique<QWidget>();
        for (int i = 0; i < LINK_COUNT; ++i) {
            auto w = new QWidget(parent.get());
            w->setFixedSize(TILE_W, TILE_H);
            w->move(DesktopCanvas::_cell_to_pixel(i % GRID_COLS, i / GRID_COLS));
            w->show();
        }
        state.PauseTiming();
        parent.reset();
        state.ResumeTiming();
    }
}

void BM_CanvasFirstFill(benchmark::State &state)
{
    const std::vector<Link> links = make_links();
    for (auto _ : state) {
        auto canvas = std::make_unique<DesktopCanvas>();
        canvas->set_links(links);
        state.PauseTiming();
        canvas.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// As a first fill, but with no icon painted before in this process.
void BM_CanvasFirstFillEmptyMemo(benchmark::State &state)
{
    const std::vector<Link> links = make_links();
    for (auto _ : state) {
        state.PauseTiming();
        clear_link_tile_memo();
        state.ResumeTiming();
        auto canvas = std::make_unique<DesktopCanvas>();
        canvas->set_links(links);
        state.PauseTiming();
        canvas.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_CanvasRefresh(benchmark::State &state)
{
    const std::vector<Link> links = make_links();
    DesktopCanvas canvas;
    canvas.set_links(links);
    for (auto _ : state)
        canvas.set_links(links);
}

BENCHMARK(BM_BareWidgets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFirstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFirstFillEmptyMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasRefresh)->Unit(benchmark::kMillisecond);

// Keeps each run's times per iteration so the ratios can be printed at the end.
// CPU time is the steadier one on a shared machine; both are printed.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, std::pair<double, double>> seconds; // real, cpu

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.iterations > 0)
                seconds[run.benchmark_name()] = {run.real_accumulated_time / double(run.iterations),
                                                 run.cpu_accumulated_time / double(run.iterations)};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto &t = reporter.seconds;
    const auto base = t.find("BM_BareWidgets");
    if (base == t.end() || base->second.first <= 0 || base->second.second <= 0)
        return 0;
    for (const char *name :
         {"BM_CanvasFirstFill", "BM_CanvasFirstFillEmptyMemo", "BM_CanvasRefresh"}) {
        const auto it = t.find(name);
        if (it != t.end())
            std::printf("%s / BM_BareWidgets: real %.2f, cpu %.2f\n", name,
                        it->second.first / base->second.first,
                        it->second.second / base->second.second);
    }
    return 0;
}
