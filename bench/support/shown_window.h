#pragma once

// What the window benchmarks share: a shown, styled main window over a
// generated library whose network requests never leave the machine, timing
// of paired runs with min and median, and the process's resident memory.

#include "main_window.h"
#include "pages/desktop_page.h"
#include "support/library_generator.h"
#include "support/stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace orvane::bench {

// Accepts connections and never answers: favicon fetches and health checks
// stay pending and nothing reaches the internet.
inline void keep_requests_local(QTcpServer &silent)
{
    if (silent.listen(QHostAddress::LocalHost))
        QNetworkProxy::setApplicationProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), silent.serverPort()));
}

// Delivers what is pending and paints the whole window, as the screen would.
// The shared main of the window benchmarks: offscreen unless told otherwise,
// requests kept on this machine, one run per library size given (default
// 1,000, 10,000 and 100,000 links).
inline int run_sizes(int argc, char **argv, const std::function<void(int)> &run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTcpServer silent;
    keep_requests_local(silent);

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    for (int n : sizes)
        run(n);
    return 0;
}

inline void paint(QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    const QPixmap shot = window.grab();
    if (shot.isNull())
        std::fprintf(stderr, "nothing painted\n");
}

// A main window with its own data folder, the theme applied, shown at a
// desktop size and painted once.
struct ShownWindow
{
    QTemporaryDir home;
    std::unique_ptr<MainWindow> window;

    explicit ShownWindow(Library library = {})
    {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        window = std::make_unique<MainWindow>();
        window->storage().change([&library](LibraryRecords records) {
            records.categories = std::move(library.categories);
            records.links = std::move(library.links);
        });
        window->apply_theme();
        window->resize(1280, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            std::fprintf(stderr, "window not exposed\n");
        window->desktop_page()->refresh();
        paint(*window);
    }
};

inline double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall time, and this thread's CPU time: on a shared machine the second
// leaves out the time spent waiting for a processor.
struct Timing
{
    double wall = 0, cpu = 0;
};

inline Timing measure(const std::function<void()> &fn)
{
    QElapsedTimer t;
    const double cpu = thread_cpu_ms();
    t.start();
    fn();
    return {double(t.nsecsElapsed()) / 1e6, thread_cpu_ms() - cpu};
}

inline double ms(const std::function<void()> &fn)
{
    return measure(fn).wall;
}

struct Stats
{
    double min = 0, median = 0;
};

inline Stats stats(const std::vector<double> &v)
{
    return {minimum(v), median(v)};
}

// Runs a and b in turn `rounds` times (so a busy machine weighs on both
// alike); `before_a` and `before_b` run untimed ahead of each.
struct Pair
{
    Stats a, b;         // wall
    Stats a_cpu, b_cpu; // thread CPU
};

inline Pair paired(int rounds, const std::function<void()> &before_a,
                   const std::function<void()> &a, const std::function<void()> &before_b,
                   const std::function<void()> &b)
{
    std::vector<double> ta, tb, ca, cb;
    for (int r = 0; r < rounds; ++r) {
        before_a();
        const Timing x = measure(a);
        before_b();
        const Timing y = measure(b);
        ta.push_back(x.wall);
        ca.push_back(x.cpu);
        tb.push_back(y.wall);
        cb.push_back(y.cpu);
    }
    return {stats(ta), stats(tb), stats(ca), stats(cb)};
}

inline void print_pair(const char *what, const char *floor, const Pair &p)
{
    std::printf("  %-30s wall min %8.2f median %8.2f | cpu min %8.2f median %8.2f ms\n", what,
                p.a.min, p.a.median, p.a_cpu.min, p.a_cpu.median);
    std::printf("  %-30s wall min %8.2f median %8.2f | cpu min %8.2f median %8.2f ms\n", floor,
                p.b.min, p.b.median, p.b_cpu.min, p.b_cpu.median);
    std::printf("  %-30s wall min %8.2f median %8.2f | cpu min %8.2f median %8.2f\n", "ratio",
                p.a.min / p.b.min, p.a.median / p.b.median, p.a_cpu.min / p.b_cpu.min,
                p.a_cpu.median / p.b_cpu.median);
}

// Resident memory of this process in MB.
inline double resident_mb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace orvane::bench
