// Start-up of the real window: from process start to the first paint of the
// shown, styled main window, in whole processes run in turn, for libraries of
// 1,000, 10,000 and 100,000 links against the same with an empty library.
// Peak memory comes from the kernel's account of each child (wait4).
//
//   bench_startup [repetitions]
//   bench_startup --make DIR LINKS   (a library in DIR/Orvane, for profiling
//                                     one child: XDG_DATA_HOME=DIR bench_startup --child)
//
// The child (this binary with --child) does what main() does before the event
// loop: the application object, the main window with its theme, show(). The
// window shows the folders from the file's outline and reads the links after
// its first paint, so the child prints the monotonic clock twice: at the end
// of the first paint, and once the links are read and the page refreshed
// (ready for input). It then exits at once, so tear-down is not counted.

#include "core/resources.h"
#include "main_window.h"
#include "support/library_generator.h"
#include "support/stats.h"
#include "widgets/desktop_grid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace orvane;
using bench::median;
using bench::minimum;

namespace {

std::int64_t now_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Prints the time of the window's first paint that shows the desktop's
// folders (the end of the outermost event during which the folder grid was
// painted: an update request or an expose, with the flush to the screen),
// then that of the first event after which its links are read, and ends
// the process. A paint request that comes before the window is exposed
// paints nothing, and does not count.
class FirstPaintApp : public QApplication
{
public:
    using QApplication::QApplication;
    MainWindow *window = nullptr;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && receiver == window->folder_grid->viewport())
            grid_painted_ = true;
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        if (depth_ == 0 && grid_painted_ && !painted_) {
            painted_ = true;
            std::printf("%lld\n", static_cast<long long>(now_ns()));
        }
        if (depth_ == 0 && painted_ && !window->storage.links_pending()) {
            std::printf("%lld\n", static_cast<long long>(now_ns()));
            std::fflush(stdout);
            std::_Exit(0);
        }
        return result;
    }

private:
    int depth_ = 0;
    bool grid_painted_ = false;
    bool painted_ = false;
};

int child_main(int argc, char **argv)
{
    FirstPaintApp app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QIcon icon;
    const QString icon_path = resource_path(QStringLiteral("Orvane.ico"));
    if (QFileInfo::exists(icon_path)) {
        icon = QIcon(icon_path);
        QApplication::setWindowIcon(icon);
    }
    MainWindow window(Storage::LinksLoad::Later);
    if (!icon.isNull())
        window.setWindowIcon(icon);
    app.window = &window;
    window.show();
    return QApplication::exec();
}

struct Sample
{
    double ms = 0;
    double ready_ms = 0;
    double peak_mb = 0;
};

// Runs one child for the data folder `xdg` (XDG_DATA_HOME); false on failure.
bool run_child(const char *self, const std::string &xdg, Sample *out)
{
    std::vector<std::string> env_text;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "QT_", 3) != 0)
            env_text.emplace_back(*e);
    env_text.push_back("XDG_DATA_HOME=" + xdg);
    env_text.push_back("XDG_RUNTIME_DIR=" + xdg);
    env_text.push_back("QT_QPA_PLATFORM=offscreen");
    env_text.push_back("QT_LOGGING_RULES=qt.qpa.*=false;default.warning=false");
    std::vector<char *> env;
    for (std::string &s : env_text)
        env.push_back(s.data());
    env.push_back(nullptr);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string self_text = self;
    std::string flag = "--child";
    char *args[] = {self_text.data(), flag.data(), nullptr};

    const std::int64_t start = now_ns();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, args, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        return false;
    }
    std::string text;
    char buf[256];
    for (;;) {
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n > 0)
            text.append(buf, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    long long painted = 0;
    long long ready = 0;
    if (std::sscanf(text.c_str(), "%lld %lld", &painted, &ready) != 2 || painted <= 0 ||
        ready < painted)
        return false;
    out->ms = double(painted - start) / 1e6;
    out->ready_ms = double(ready - start) / 1e6;
    out->peak_mb = double(usage.ru_maxrss) / 1024.0;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child_main(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        const QString dir = QFile::decodeName(argv[2]) + QStringLiteral("/Orvane");
        QDir().mkpath(dir);
        return bench::write_library_file(dir + QStringLiteral("/links.json"),
                                         bench::realistic_shape(std::atoi(argv[3])))
                   ? 0
                   : 1;
    }

    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<int> sizes = {0, 1000, 10000, 100000};
    QTemporaryDir tmp;
    std::vector<std::string> dirs;
    std::vector<double> file_mb;
    // The files are made in a child of their own: a spawned child's peak
    // memory starts from this process's size at the spawn.
    const pid_t maker = fork();
    if (maker == 0) {
        for (int n : sizes) {
            const QString dir = tmp.filePath(QString::number(n)) + QStringLiteral("/Orvane");
            QDir().mkpath(dir);
            QFile::setPermissions(QFileInfo(dir).path(), QFileDevice::ReadOwner |
                                                             QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
            if (n > 0 && !bench::write_library_file(dir + QStringLiteral("/links.json"),
                                                    bench::realistic_shape(n)))
                std::_Exit(1);
        }
        std::_Exit(0);
    }
    int maker_status = 0;
    if (maker < 0 || waitpid(maker, &maker_status, 0) != maker || !WIFEXITED(maker_status) ||
        WEXITSTATUS(maker_status) != 0) {
        std::fprintf(stderr, "could not write the libraries\n");
        return 1;
    }
    for (int n : sizes) {
        const QString xdg = tmp.filePath(QString::number(n));
        dirs.push_back(QFile::encodeName(xdg).toStdString());
        file_mb.push_back(double(QFileInfo(xdg + QStringLiteral("/Orvane/links.json")).size()) /
                          (1024.0 * 1024.0));
    }

    // One warm-up round so that every run finds the program and files cached.
    std::vector<std::vector<double>> ms(sizes.size()), ready(sizes.size()), peak(sizes.size());
    for (int r = -1; r < reps; ++r) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            Sample s;
            if (!run_child(argv[0], dirs[i], &s)) {
                std::fprintf(stderr, "a child run failed (%d links)\n", sizes[i]);
                return 1;
            }
            if (r >= 0) {
                ms[i].push_back(s.ms);
                ready[i].push_back(s.ready_ms);
                peak[i].push_back(s.peak_mb);
            }
        }
    }

    std::printf("start to first paint, %d runs each, in turn (min / median)\n", reps);
    std::printf("%8s %8s %18s %9s %18s %18s %14s\n", "links", "file MB", "time ms", "x empty",
                "peak MB", "above empty MB", "/ file size");
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double above_min = minimum(peak[i]) - minimum(peak[0]);
        const double above_med = median(peak[i]) - median(peak[0]);
        std::printf("%8d %8.1f %8.1f / %7.1f %4.2f/%4.2f %8.1f / %7.1f %8.1f / %7.1f", sizes[i],
                    file_mb[i], minimum(ms[i]), median(ms[i]), minimum(ms[i]) / minimum(ms[0]),
                    median(ms[i]) / median(ms[0]), minimum(peak[i]), median(peak[i]), above_min,
                    above_med);
        if (sizes[i] > 0)
            std::printf("  %5.2f/%4.2f", above_min / file_mb[i], above_med / file_mb[i]);
        std::printf("\n");
    }
    std::printf("\nstart to ready for input (links read, page refreshed), min / median\n");
    std::printf("%8s %18s %9s\n", "links", "time ms", "x empty");
    for (std::size_t i = 0; i < sizes.size(); ++i)
        std::printf("%8d %8.1f / %7.1f %4.2f/%4.2f\n", sizes[i], minimum(ready[i]),
                    median(ready[i]), minimum(ready[i]) / minimum(ready[0]),
                    median(ready[i]) / median(ready[0]));
    return 0;
}
