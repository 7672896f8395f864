// Library load and save against floors doing the same physical work, for
// realistic libraries of 1,000, 10,000 and 100,000 links:
//   load: Storage::load_all (the library; no settings file) against reading the file's bytes and
//   decoding
//         them to UTF-16 text (what any reader of the texts must do at least),
//         both from the page cache and with the file dropped from it first;
//   save: Storage::save_links against writing the same bytes to a temporary
//         file, fsync, rename over the target and fsync of the folder;
//   snapshot: Storage::take_snapshot (the library and an empty trash into
//         snapshots/, pruned) against the same floor as the save.
// Each pair runs in turn, order alternated; min and median are printed.
//
//   bench_storage [repetitions]

#include "core/snapshots.h"
#include "core/storage.h"
#include "support/library_generator.h"
#include "support/stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace orvane;
using bench::median;
using bench::minimum;

namespace {

double time_ms(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// Drops the file's pages from the cache, so the next read goes to the disk.
void drop_cached(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The load floor: every byte read and decoded once.
qsizetype read_and_decode(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        std::abort();
    const QString text = QString::fromUtf8(f.readAll());
    return text.size();
}

bool write_all(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// The save floor: the same steps as an atomic save, on bytes already made.
bool write_sync_rename(const QString &dir, const QByteArray &bytes)
{
    const QByteArray tmp = QFile::encodeName(dir + QStringLiteral("/floor.json.tmp"));
    const QByteArray target = QFile::encodeName(dir + QStringLiteral("/floor.json"));
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write_all(fd, bytes);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.constData(), target.constData()) == 0;
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dfd >= 0 && ::fsync(dfd) == 0 && ok;
    if (dfd >= 0)
        ::close(dfd);
    return ok;
}

struct Pair
{
    std::vector<double> ours, floor;
    void print(const char *name, const char *floor_name) const
    {
        std::printf("  %-11s %8.2f / %8.2f ms   %-22s %8.2f / %8.2f ms   ratio %5.2f / %5.2f\n",
                    name, minimum(ours), median(ours), floor_name, minimum(floor), median(floor),
                    minimum(ours) / minimum(floor), median(ours) / median(floor));
    }
};

// Runs a and b in turn `reps` times, alternating which goes first.
void in_turn(int reps, Pair &pair, const std::function<void()> &ours,
             const std::function<void()> &floor, const std::function<void()> &before = {})
{
    for (int r = 0; r < reps; ++r) {
        for (int k = 0; k < 2; ++k) {
            if (before)
                before();
            if ((r + k) % 2 == 0)
                pair.ours.push_back(time_ms(ours));
            else
                pair.floor.push_back(time_ms(floor));
        }
    }
}

void run(int n, int reps)
{
    QTemporaryDir tmp;
    Storage s(tmp.path());
    Library lib = bench::generate_library(bench::realistic_shape(n));
    s.change([&lib](LibraryRecords records) {
        records.categories = std::move(lib.categories);
        records.links = std::move(lib.links);
    });
    if (!s.save_links()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(s.last_error()));
        std::exit(1);
    }
    const QString path = s.links_path();
    const QByteArray bytes = write_library_json(s.categories(), s.links());
    const auto load = [&] {
        s.load_all(); // no settings file here: the library alone is read
        if (int(s.links().size()) != n)
            std::abort();
    };
    const auto floor_load = [&] { (void)read_and_decode(path); };

    Pair warm, cold, save, snapshot;
    in_turn(reps, warm, load, floor_load);
    in_turn(reps, cold, load, floor_load, [&] { drop_cached(path); });
    in_turn(
        reps, save,
        [&] {
            if (!s.save_links())
                std::abort();
        },
        [&] {
            if (!write_sync_rename(tmp.path(), bytes))
                std::abort();
        });

    in_turn(
        reps, snapshot,
        [&] {
            if (!s.take_snapshot(SNAPSHOT_BEFORE_MERGE))
                std::abort();
        },
        [&] {
            if (!write_sync_rename(tmp.path(), bytes))
                std::abort();
        });

    std::printf("%7d links, %5.1f MB (min / median of %d)\n", n, double(bytes.size()) / 1e6, reps);
    warm.print("load", "read+decode");
    cold.print("load cold", "read+decode cold");
    save.print("save", "write+fsync+rename");
    snapshot.print("snapshot", "write+fsync+rename");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    run(1000, reps * 3);
    run(10000, reps);
    run(100000, reps);
    return 0;
}
