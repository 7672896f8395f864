// Start-up of the real window: from process start to the first paint of the
// shown, styled main window, in whole processes run in turn, for libraries of
// 1,000, 10,000 and 100,000 links against the same with an empty library.
// Peak memory comes from the kernel's account of each child (wait4).
//
// The children run as on a desktop: on xcb, under a D-Bus session bus and a
// window manager. Qt's own work on the bus (queued calls of its D-Bus
// dispatcher) then comes during start-up too, which the offscreen platform
// never shows.
//
//   bench_startup [repetitions]
//       starts its own session: re-runs itself under dbus-run-session and
//       xvfb-run, with openbox as the window manager when installed
//   bench_startup --here [repetitions]
//       on this environment's X display and session bus as they are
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
#include "pages/desktop_page.h"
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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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
        if (event->type() == QEvent::Paint &&
            receiver == window->desktop_page()->grid()->viewport())
            grid_painted_ = true;
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        if (depth_ == 0 && grid_painted_ && !painted_) {
            painted_ = true;
            std::printf("%lld\n", static_cast<long long>(now_ns()));
        }
        if (depth_ == 0 && painted_ && !window->storage().links_pending()) {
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
    // A window that is never painted fails its run rather than holding the
    // benchmark.
    alarm(120);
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
    env_text.push_back("QT_QPA_PLATFORM=xcb");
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

bool on_path(const char *program)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = dirs.find(':', from);
        const std::string dir = dirs.substr(from, to == std::string::npos ? to : to - from);
        if (!dir.empty() && access((dir + '/' + program).c_str(), X_OK) == 0)
            return true;
        if (to == std::string::npos)
            return false;
        from = to + 1;
    }
}

// This program's file, whatever argv[0] says.
std::string own_path()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        std::fprintf(stderr, "cannot find this program's own path\n");
        return {};
    }
    return std::string(path, std::size_t(n));
}

// Runs this benchmark again inside a session of its own: a private session
// bus around a virtual X server, so that every run, here or on a machine
// without a display, meets the same desktop.
int rerun_in_session(int argc, char **argv)
{
    for (const char *tool : {"dbus-run-session", "xvfb-run"}) {
        if (!on_path(tool)) {
            std::fprintf(stderr,
                         "%s not found: the benchmark runs under dbus-run-session and "
                         "xvfb-run (Debian packages dbus-daemon and xvfb; "
                         "scripts/install-deps.sh installs them)\n",
                         tool);
            return 1;
        }
    }
    const std::string self = own_path();
    if (self.empty())
        return 1;
    std::vector<std::string> text = {"dbus-run-session", "--", "xvfb-run", "-a"};
    text.insert(text.end(), {"-s", "-screen 0 1920x1080x24", self, "--in-session"});
    for (int i = 1; i < argc; ++i)
        text.emplace_back(argv[i]);
    std::vector<char *> args;
    for (std::string &t : text)
        args.push_back(t.data());
    args.push_back(nullptr);
    std::fflush(stdout);
    execvp(args[0], args.data());
    std::fprintf(stderr, "could not run dbus-run-session: %s\n", std::strerror(errno));
    return 1;
}

// Openbox on the display, once it manages the screen, so that the window is
// mapped and exposed as on a desktop; 0 when it is not installed or did not
// start.
pid_t start_window_manager(const QString &dir)
{
    if (!on_path("openbox"))
        return 0;
    // Openbox runs its start-up command once it has taken the screen.
    const std::string ready = QFile::encodeName(dir + QStringLiteral("/wm-ready")).toStdString();
    std::string program = "openbox";
    std::string sm = "--sm-disable";
    std::string startup = "--startup";
    std::string touch = "touch '" + ready + "'";
    char *args[] = {program.data(), sm.data(), startup.data(), touch.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return 0;
    for (int waited_ms = 0; waited_ms < 10000; waited_ms += 10) {
        if (access(ready.c_str(), F_OK) == 0)
            return pid;
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return 0;
        usleep(10000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 0;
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
    const bool in_session = argc > 1 && std::strcmp(argv[1], "--in-session") == 0;
    const bool here = argc > 1 && std::strcmp(argv[1], "--here") == 0;
    if (!in_session && !here)
        return rerun_in_session(argc, argv);
    const std::string self = own_path();
    if (self.empty())
        return 1;
    --argc;
    ++argv;
    const char *display = std::getenv("DISPLAY");
    const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!display || !*display || !bus || !*bus) {
        std::fprintf(stderr, "--here needs an X display (DISPLAY) and a session bus "
                             "(DBUS_SESSION_BUS_ADDRESS)\n");
        return 1;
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

    const pid_t window_manager = in_session ? start_window_manager(tmp.path()) : 0;
    const char *wm_name = window_manager ? "openbox" : here ? "this session's own" : "none";
    std::printf("xcb on display %s, D-Bus session bus, window manager: %s\n\n", display, wm_name);

    // One warm-up round so that every run finds the program and files cached.
    std::vector<std::vector<double>> ms(sizes.size()), ready(sizes.size()), peak(sizes.size());
    for (int r = -1; r < reps; ++r) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            Sample s;
            if (!run_child(self.c_str(), dirs[i], &s)) {
                std::fprintf(stderr, "a child run failed (%d links)\n", sizes[i]);
                if (window_manager)
                    kill(window_manager, SIGTERM);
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
    if (window_manager) {
        kill(window_manager, SIGTERM);
        waitpid(window_manager, nullptr, 0);
    }
    return 0;
}
