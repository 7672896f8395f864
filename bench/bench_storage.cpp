// Library load and save against their floor: reading the same bytes and
// parsing them, and writing the same bytes plus fsync. Python's json.load of
// the same file is timed as the peer a user's own script would be.

#include "app/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace orvane;

namespace {

double time_ms(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

void fill(Storage &s, int n)
{
    s.categories.clear();
    s.links.clear();
    for (int c = 0; c < 20; ++c) {
        Category cat;
        cat.name = QStringLiteral("Folder %1").arg(c);
        cat.order = c;
        s.categories.push_back(cat);
    }
    for (int i = 0; i < n; ++i) {
        Link l;
        l.title = QStringLiteral("Link number %1 \u00e9").arg(i);
        l.url = QStringLiteral("https://www.example%1.com/some/path?q=%2").arg(i % 997).arg(i);
        if (i % 3 == 0)
            l.description = QStringLiteral("A note about link %1, with \"quotes\"").arg(i);
        if (i % 4 != 0)
            l.category_id = s.categories[std::size_t(i % 20)].id;
        l.order = i % 50;
        if (i % 2 == 0)
            l.color = QStringLiteral("#7c9bff");
        if (i % 5 != 0) {
            l.x = GridCoord{double(i % 20), false};
            l.y = GridCoord::from_int(i % 40);
        }
        s.links.push_back(std::move(l));
    }
}

bool write_and_sync(const QString &path, const QByteArray &bytes)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ok = ::fsync(fd) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

double python_load_ms(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                        QStringLiteral("import json, sys, time\n"
                                                       "f = open(sys.argv[1], encoding='utf-8')\n"
                                                       "t = time.perf_counter()\n"
                                                       "json.load(f)\n"
                                                       "print((time.perf_counter() - t) * 1000)\n"),
                                        path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toDouble();
}

void run(int n, int reps)
{
    QTemporaryDir tmp;
    Storage s(tmp.path());
    fill(s, n);
    if (!s.save_links()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(s.last_error()));
        return;
    }
    const QString path = s.links_path();
    const QString plain = tmp.filePath(QStringLiteral("plain.json"));
    const QByteArray bytes = write_json(library_to_json(s.categories, s.links));

    constexpr double inf = std::numeric_limits<double>::infinity();
    double load = inf, read_parse = inf, save = inf, write_sync = inf, python = inf;
    double tree = inf, serialize = inf;
    const auto measure_read_parse = [&] {
        read_parse = std::min(read_parse, time_ms([&] {
                                  QFile f(path);
                                  if (!f.open(QIODevice::ReadOnly) || !parse_json(f.readAll()))
                                      std::abort();
                              }));
    };
    const auto measure_load = [&] {
        load = std::min(load, time_ms([&] { s._load_links(); }));
        if (int(s.links.size()) != n)
            std::abort();
    };
    // Interleaved, order alternated, best-of: the machine is shared, so the
    // minimum is the least disturbed measure of each.
    for (int r = 0; r < reps; ++r) {
        if (r % 2 == 0) {
            measure_read_parse();
            measure_load();
        } else {
            measure_load();
            measure_read_parse();
        }
        write_sync = std::min(write_sync, time_ms([&] {
                                  if (!write_and_sync(plain, bytes))
                                      std::abort();
                              }));
        save = std::min(save, time_ms([&] {
                            if (!s.save_links())
                                std::abort();
                        }));
        JsonValue top;
        tree = std::min(tree, time_ms([&] { top = library_to_json(s.categories, s.links); }));
        serialize = std::min(serialize, time_ms([&] { (void)write_json(top); }));
        if (r < 3) {
            const double py = python_load_ms(path);
            if (py >= 0)
                python = std::min(python, py);
        }
    }
    std::printf("%7d links, %5.1f MB\n"
                "  load   %9.2f ms  read+parse  %9.2f ms  ratio %5.2f\n"
                "  save   %9.2f ms  write+fsync %9.2f ms  ratio %5.2f"
                "  (of which records to tree %.2f ms, serializing %.2f ms)\n"
                "  python json.load %9.2f ms  (ratio to our load %.2f)\n",
                n, double(bytes.size()) / 1e6, load, read_parse, load / read_parse, save,
                write_sync, save / write_sync, tree, serialize, python, python / load);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    run(1000, 30);
    run(10000, 10);
    run(100000, 5);
    return 0;
}
