/*
 * Tests the program's single-instance guard: the per-user key and socket path, the choice of
 * private runtime directory, the guard lock, and the local-socket server that answers later
 * starts. Some tests call the guard functions in this process, claiming the server with
 * _claim_singleton and wiring it to a window with _wire_activation before clients connect. Others
 * start the real program as child processes through start_program and probe it from outside
 * through the socket, /proc and the lock file. init gives each test fresh temp, runtime, data,
 * config and cache directories through the environment, which children inherit, and cleanup kills
 * leftover children and removes those directories, so no two tests share a server or a lock. The
 * process-level checks rely on Linux facilities: /proc, prlimit and raw AF_UNIX sockets.
 */
#include "core/launch_request.h"
#include "single_instance.h"
#include "support/modal.h"
#include "support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orvane;

namespace {

// Generous bound for a child program to start, to begin answering or to finish; used as the
// timeout of every wait on a real process.
constexpr int START_TIMEOUT_MS = 60000;
// Sentinel that set_env turns into removing the variable, so data rows can tell an unset variable
// from an empty one.
const char UNSET[] = "<unset>";

// Applies a data-row value to the environment. UNSET removes the variable; any other value, the
// empty string included, is set as given.
void set_env(const char *name, const QByteArray &value)
{
    if (value == UNSET)
        qunsetenv(name);
    else
        qputenv(name, value);
}

// A blocking client: connects, sends `payload` and returns what came back up
// to the first line end (empty when nobody answered).
QByteArray exchange(const QString &server, const QByteArray &payload)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    // One second to connect. A refused or missing server gives the empty reply, which never equals
    // the "ok\n" the tests expect.
    if (!socket.waitForConnected(1000))
        return {};
    // An empty payload models a client that says nothing. It is still answered, because the server
    // replies on connection.
    if (!payload.isEmpty()) {
        socket.write(payload);
        socket.waitForBytesWritten(1000);
    }
    // The answer may already be buffered: it is sent on connection, not on request.
    QByteArray reply = socket.readAll();
    // Keeps reading until a line end arrives, or until five seconds pass with no data, so a reply
    // split across reads is joined. A server that closes without a newline ends the loop with
    // whatever arrived.
    while (!reply.contains('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

// A uid other than the test's own, given to planted files with chown and lchown. On Linux, giving
// a file to another uid needs privilege, so the tests that use it need that privilege.
constexpr uid_t OTHER_UID = 4242;

// A raw client socket (no Qt buffering), non-blocking; -1 when it could not connect.
int raw_connect(const QString &path)
{
    // Non-blocking, so a full listen backlog makes connect fail at once with EAGAIN instead of
    // waiting; raw_connect reports that as -1. Close-on-exec keeps these descriptors out of
    // children started later.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // addr was zero-initialised, so the bytes after the copied path are NUL and terminate it.
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    // A failed connect closes the descriptor before returning -1. Callers therefore hold only
    // descriptors that connected.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads a numeric field of /proc/<pid>/status and returns the first word after the field name. For
// the line "VmRSS:    12345 kB" it returns 12345. The result is -1 if the file cannot be opened or
// the field is absent.
qint64 status_value(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int open_fds(qint64 pid)
{
    // Number of entries in /proc/<pid>/fd, one per open descriptor of that process. It is compared
    // against the limit set with prlimit.
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System).size();
}

int mode_of(const QString &path)
{
    struct stat st;
    // lstat, not stat, so a symlink reports its own mode rather than its target's. The result
    // keeps the permission and special bits (07777), or is -1 if nothing is at the path.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Test object run by QTEST_MAIN. Each private slot is a test, and each *_data slot supplies the
// rows for the test of the same name.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    // Every test gets its own temp and runtime directories, so it never meets
    // a copy of the program that is running for real, nor another test's.
    std::unique_ptr<QTemporaryDir> root;
    // Every child started by start_program or by simultaneous_starts_leave_one. cleanup kills
    // those still running and deletes all of them.
    QList<QProcess *> processes;
    // USERNAME and USER as found at start. cleanupTestCase puts them back, because init and key
    // overwrite them.
    QByteArray saved_username, saved_user;

    // Socket path the guard uses under the current environment. It calls the guard functions on
    // every use instead of caching, so it reflects whatever the test has just set.
    QString server() const { return _server_name(_singleton_key()); }

    QProcess *start_program(const QStringList &arguments = {})
    {
        // Parented to the test object and also recorded in processes, so cleanup kills and deletes
        // it.
        auto process = new QProcess(this);
        process->setProgram(program_path());
        process->setArguments(arguments);
        // The child's standard error is forwarded to the test's, so its diagnostics appear in the
        // test output.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Not waited on here. Each caller decides whether to wait for the child to start, to
        // answer or to finish.
        process->start();
        processes << process;
        return process;
    }

    int running_count() const
    {
        // Counts tracked children that have not finished. A child that is still starting counts as
        // running.
        int n = 0;
        for (QProcess *p : processes)
            n += p->state() != QProcess::NotRunning;
        return n;
    }

    // Plants a guard lock as a start-up killed while holding it would leave.
    void plant_dead_lock()
    {
        // Runs a process that exits at once, only to get the pid of a process that is known to be
        // gone.
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 dead_pid = gone.processId();
        QVERIFY(gone.waitForFinished());

        QByteArray content;
        {
            // Lets QLockFile write a real lock file, so the planted content has its format; only
            // the pid line is changed afterwards.
            QLockFile probe(root->filePath("probe.lock"));
            QVERIFY(probe.tryLock());
            QFile file(root->filePath("probe.lock"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            content = file.readAll();
        }
        // Replaces the first line, the pid, with the dead pid and keeps everything from the first
        // line end on. A lock of the form "<pid>\n...\n" becomes "<dead pid>\n...\n": a
        // well-formed lock whose owner no longer exists.
        content = QByteArray::number(dead_pid) + content.mid(content.indexOf('\n'));
        // Written at the guard's own lock path, which lies inside this test's runtime directory.
        QFile lock(_guard_lock_path(_singleton_key()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Saved once, before any test's init overwrites them.
        saved_username = qgetenv("USERNAME");
        saved_user = qgetenv("USER");
    }

    void init()
    {
        // A fresh root for every test, so nothing planted by an earlier test can affect this one.
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        for (const char *sub : {"tmp", "run", "data", "config", "cache"})
            QVERIFY(QDir(root->path()).mkdir(sub));
        // The run directory is owner-only, like a real per-user runtime directory.
        // private_dir_choice shows that a runtime directory open to others is passed over, so this
        // mode matters.
        QVERIFY(QFile::setPermissions(root->filePath("run"), QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner));
        // Children inherit all of this.
        qputenv("TMPDIR", QFile::encodeName(root->filePath("tmp")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root->filePath("run")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root->filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root->filePath("config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root->filePath("cache")));
        // Child programs start without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // An empty USERNAME with a fixed USER gives every test the same key. The key rows show
        // that USER is used when USERNAME is empty.
        qputenv("USERNAME", "");
        qputenv("USER", "orvane-test");
    }

    void cleanup()
    {
        // Kills children still running before deleting them, so no program outlives its test or
        // keeps holding the guard into the next one. Resetting root then removes the directories
        // and everything planted in them.
        for (QProcess *p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
            delete p;
        }
        processes.clear();
        root.reset();
    }

    void cleanupTestCase()
    {
        // Restores the saved values. A variable that was unset at start ends up set but empty.
        qputenv("USERNAME", saved_username);
        qputenv("USER", saved_user);
    }

    // Rows give USERNAME and USER, where UNSET means removed, together with the expected key.
    // USERNAME is used when it is non-empty, and USER otherwise. Rows with no usable name expect
    // the same key as the literal USERNAME "user".
    void key_data()
    {
        QTest::addColumn<QByteArray>("username");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QString>("expected");
        const QString nobody = QStringLiteral("Orvane-instance-8d93d649");
        const QString alice = QStringLiteral("Orvane-instance-278ebc47");
        QTest::newRow("both unset") << QByteArray(UNSET) << QByteArray(UNSET) << nobody;
        QTest::newRow("both empty") << QByteArray("") << QByteArray("") << nobody;
        QTest::newRow("USER only") << QByteArray("") << QByteArray("alice") << alice;
        QTest::newRow("USERNAME unset") << QByteArray(UNSET) << QByteArray("alice") << alice;
        QTest::newRow("USERNAME first") << QByteArray("alice") << QByteArray("bob") << alice;
        QTest::newRow("literal user") << QByteArray("user") << QByteArray(UNSET) << nobody;
    }
    void key()
    {
        QFETCH(QByteArray, username);
        QFETCH(QByteArray, user);
        set_env("USERNAME", username);
        set_env("USER", user);
        QFETCH(QString, expected);
        // _singleton_key reads the environment on each call, so setting the variables just before
        // comparing is enough.
        QCOMPARE(_singleton_key(), expected);
    }

    // Claims in this process and checks where the server lives. The socket path is the key inside
    // the per-test run directory. Group and others have no read or write access to it. The guard
    // lock sits in the same run directory.
    void claim_is_private_to_the_user()
    {
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        // In the per-user runtime directory, and the socket itself owner-only.
        const QString expected = QDir(root->filePath("run")).filePath(_singleton_key());
        QCOMPARE(claimed->fullServerName(), expected);
        const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(expected).permissions() & others, QFile::Permissions());
        QVERIFY(_guard_lock_path(_singleton_key()).startsWith(root->filePath("run")));
    }

    // Columns: what the client writes, whether its connection is already queued before
    // _wire_activation runs, and whether the window should come up. Only ACTIVATE_REQUEST raises
    // the window; a binary line and silence are answered but otherwise ignored.
    void every_connection_answered_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("pending_before_wiring");
        QTest::addColumn<bool>("raises");
        QTest::newRow("request") << ACTIVATE_REQUEST << false << true;
        QTest::newRow("garbage") << QByteArray("\x00\xffhello\r\n", 9) << false << false;
        QTest::newRow("silent") << QByteArray() << false << false;
        QTest::newRow("waiting while the window is built") << ACTIVATE_REQUEST << true << true;
    }
    void every_connection_answered()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, pending_before_wiring);
        QFETCH(bool, raises);
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        QWidget window;
        // Starting minimized makes raising observable: the minimized state is what the checks
        // below read.
        window.showMinimized();

        QLocalSocket client;
        client.connectToServer(server());
        QVERIFY(client.waitForConnected(1000));
        // An empty payload writes nothing, which models a silent client.
        client.write(payload);
        client.flush();

        if (pending_before_wiring) {
            // Waits until the connection is queued on the server, and only then wires it up. This
            // proves that connections accepted before wiring are still served.
            QTRY_VERIFY(claimed->hasPendingConnections());
            _wire_activation(claimed.get(), &window);
            // Served at once, not on a later signal.
            QVERIFY(!claimed->hasPendingConnections());
        } else {
            _wire_activation(claimed.get(), &window);
        }
        // Every row receives exactly three bytes, "ok\n", garbage and silence included.
        QTRY_COMPARE(client.bytesAvailable(), qint64(3));
        QCOMPARE(client.readAll(), QByteArray("ok\n"));
        // Only a request brings the window up; anything else is closed.
        if (raises) {
            QVERIFY(window.isVisible());
            QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        } else {
            QVERIFY(window.windowState() & Qt::WindowMinimized);
        }

        // Closed and freed once the request is in, or once a silent client hangs up.
        if (payload.isEmpty()) {
            // The silent client's server-side socket is a child of the server and stays, exactly
            // one, until the client hangs up.
            QCOMPARE(claimed->findChildren<QLocalSocket *>().size(), 1);
            client.disconnectFromServer();
        }
        QTRY_COMPARE(claimed->findChildren<QLocalSocket *>().size(), 0);
    }

    void add_message_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("handed");
        const AddRequest request{QStringLiteral("https://a.example/"), QStringLiteral("A"),
                                 QStringLiteral("Work")};
        // Dereferenced without a check; the test counts on this request being encodable.
        const QByteArray message = *encode_add_message(request);
        QByteArray other_version = message;
        // Overwrites the byte right after the magic, the version byte, with 7, leaving the length
        // and the payload valid.
        other_version[MESSAGE_MAGIC.size()] = 7;
        QByteArray oversized = MESSAGE_MAGIC;
        oversized.append(MESSAGE_VERSION);
        // The length field is four bytes, most significant first: "\x00\x00\x00\x03" in the
        // malformed row announces the three bytes "{]}".
        oversized.append(QByteArray("\x00\x01\x00\x00", 4)); // 64 KiB of payload: past the cap
        oversized.append(QByteArray(64 * 1024, ' '));
        QTest::newRow("whole") << message << true;
        // Same bytes as "whole"; add_message recognises this row by its data tag and sends it in
        // two parts.
        QTest::newRow("in two writes") << message << true;
        QTest::newRow("another version") << other_version << false;
        QTest::newRow("malformed payload") << MESSAGE_MAGIC + QByteArray(1, MESSAGE_VERSION) +
                                                  QByteArray("\x00\x00\x00\x03", 4) + "{]}"
                                           << false;
        QTest::newRow("oversized") << oversized << false;
        // A whole message followed by anything more is not handed over either, so the message must
        // be all the client sends.
        QTest::newRow("followed by more") << message + "activate\n" << false;
    }
    // Over the real socket in this process: a whole message reaches the
    // handler once; anything else is closed without acting.
    void add_message()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, handed);
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        QWidget window;
        window.showMinimized();
        QList<AddRequest> offered;
        _wire_activation(claimed.get(), &window,
                         [&offered](const AddRequest &request) { offered << request; });

        QLocalSocket client;
        client.connectToServer(server());
        QVERIFY(client.waitForConnected(1000));
        if (QByteArray(QTest::currentDataTag()) == "in two writes") {
            // The first five bytes go out, and the rest follows 50 ms later, so the server has to
            // wait for the remainder rather than judge a partial message.
            client.write(payload.left(5));
            client.flush();
            QTest::qWait(50);
            client.write(payload.mid(5));
        } else {
            client.write(payload);
        }
        client.flush();
        // In every row the server ends by closing the connection, whether or not it acted.
        QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
        // A short wait, so that a late call of the handler would still be counted before the
        // check.
        QTest::qWait(50);
        QCOMPARE(offered.size(), handed ? 1 : 0);
        // The window leaves its minimized state only when the message was handed over.
        QCOMPARE(bool(window.windowState() & Qt::WindowMinimized), !handed);
        if (handed) {
            QCOMPARE(offered.front().url, QStringLiteral("https://a.example/"));
            QCOMPARE(offered.front().title, QStringLiteral("A"));
            QCOMPARE(offered.front().folder, QStringLiteral("Work"));
        }
        QTRY_COMPARE(claimed->findChildren<QLocalSocket *>().size(), 0);
    }

    // A client that sends part of a message and stops is cut off, and the
    // next one is served.
    void slow_message_closed()
    {
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        QWidget window;
        QList<AddRequest> offered;
        _wire_activation(claimed.get(), &window,
                         [&offered](const AddRequest &request) { offered << request; });
        const QByteArray message =
            *encode_add_message({QStringLiteral("https://a.example/"), QString(), QString()});

        QLocalSocket slow;
        slow.connectToServer(server());
        QVERIFY(slow.waitForConnected(1000));
        // Everything but the last byte, so this message can never complete.
        slow.write(message.left(message.size() - 1));
        slow.flush();
        QElapsedTimer waited;
        waited.start();
        // Allows up to 15 s for the server to drop the stalled client. The elapsed check requires
        // at least 4 s, so the client is cut off after waiting, not as soon as its partial data
        // arrives.
        QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QLocalSocket::UnconnectedState, 15000);
        QVERIFY(waited.elapsed() >= 4000);
        QCOMPARE(offered.size(), 0);

        // A client that comes after the cut still has its whole message handed over, so one
        // stalled client does not block the server.
        QLocalSocket next;
        next.connectToServer(server());
        QVERIFY(next.waitForConnected(1000));
        next.write(message);
        next.flush();
        QTRY_COMPARE(offered.size(), 1);
    }

    // Three ways to name a link on the command line, with the request each should produce. --add
    // takes --title and --folder. A bare web address gives an empty title and folder. A link of
    // the program's own scheme has its query percent-decoded, %26 into & and %C3%A9 into é.
    void command_line_hands_over_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        QTest::newRow("--add") << QStringList{"--add",    "https://a.example/x",
                                              "--title",  "A \"page\"",
                                              "--folder", "Work"}
                               << "https://a.example/x"
                               << "A \"page\""
                               << "Work";
        QTest::newRow("an address") << QStringList{"https://a.example/"} << "https://a.example/"
                                    << ""
                                    << "";
        QTest::newRow("an orvane link")
            << QStringList{"orvane://add?url=https%3A%2F%2Fa.example%2F%3Fq%3D%C3%A9&title=T%26U"}
            << QString::fromUtf8("https://a.example/?q=\u00e9") << "T&U"
            << "";
    }
    // A real second start reaches the window over the real socket, hands the
    // request over and exits 0.
    void command_line_hands_over()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, url);
        QFETCH(QString, title);
        QFETCH(QString, folder);
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        QWidget window;
        QList<AddRequest> offered;
        _wire_activation(claimed.get(), &window,
                         [&offered](const AddRequest &request) { offered << request; });

        // A real start of the program. It finds the in-process server because it inherits the same
        // environment.
        QProcess *second = start_program(arguments);
        // It must exit on its own, normally and with code 0, once it has handed over.
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, START_TIMEOUT_MS);
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_COMPARE(offered.size(), 1);
        QCOMPARE(offered.front().url, url);
        QCOMPARE(offered.front().title, title);
        QCOMPARE(offered.front().folder, folder);
    }

    // Without a running window the start becomes it, and saves nothing:
    // the link waits in the dialog for Save.
    void command_line_starts_the_window()
    {
        QProcess *first =
            start_program({QStringLiteral("--add"), QStringLiteral("https://new.example/"),
                           QStringLiteral("--title"), QStringLiteral("New")});
        // Polls until the first start listens and answers, which is how the test knows it became
        // the instance.
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        // A second start, with only an address, hands it to the first and exits.
        QProcess *second = start_program({QStringLiteral("https://other.example/")});
        QVERIFY(second->waitForFinished(START_TIMEOUT_MS));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        // Gives the first start time to act on what it received before the saved library is
        // inspected.
        QTest::qWait(200);
        QFile library(QDir(root->filePath("data")).filePath("Orvane/links.json"));
        // The library file may not exist yet. Only if it does, neither address may appear in it.
        if (library.open(QIODevice::ReadOnly)) {
            const QByteArray text = library.readAll();
            QVERIFY(!text.contains("new.example"));
            QVERIFY(!text.contains("other.example"));
        }
    }

    // Rows for arguments that end the program before it takes the guard. --help and --version
    // print on standard output and exit 0. Rejected addresses and an unknown option exit 2 with a
    // message on standard error.
    void printed_and_refused_leave_the_guard_alone_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("printed"); // on standard output, else on standard error
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: orvane")
                                << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QByteArray("Orvane " ORVANE_VERSION_TEXT) << QByteArray();
        QTest::newRow("a file address") << QStringList{"--add", "file:///etc/passwd"} << 2
                                        << QByteArray() << QByteArray("not a web address");
        QTest::newRow("javascript") << QStringList{"javascript:alert(1)"} << 2 << QByteArray()
                                    << QByteArray("not a web address");
        QTest::newRow("an unknown option")
            << QStringList{"--bogus"} << 2 << QByteArray() << QByteArray("Unknown option --bogus");
    }
    void printed_and_refused_leave_the_guard_alone()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QByteArray, printed);
        QFETCH(QByteArray, error);
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);

        QProcess program;
        // Started directly rather than through start_program, so standard output and standard
        // error are both captured for the checks.
        program.start(program_path(), arguments);
        QVERIFY(program.waitForFinished(START_TIMEOUT_MS));
        QCOMPARE(program.exitCode(), code);
        QVERIFY(program.readAllStandardOutput().contains(printed));
        QVERIFY(program.readAllStandardError().contains(error));
        // The held server saw no connection, and no guard lock file appeared, so these runs touch
        // neither the socket nor the lock.
        QVERIFY(!claimed->hasPendingConnections());
        QVERIFY(!QFile::exists(_guard_lock_path(_singleton_key())));
    }

    void nobody_to_reach()
    {
        // With nothing at the socket path, the call reports false.
        QVERIFY(!_activate_running_instance(_singleton_key()));
        // A socket left by a dead instance is not an instance either.
        QFile stale(server());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(!_activate_running_instance(_singleton_key()));
    }

    void second_start_hands_over()
    {
        QProcess *first = start_program();
        // Polls until the first start answers. Until then connects fail and exchange returns
        // empty.
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);

        // Raw clients: what they send does not matter.
        QCOMPARE(exchange(server(), QByteArray("GET / HTTP/1.0\r\n\r\n")), QByteArray("ok\n"));
        QCOMPARE(exchange(server(), QByteArray()), QByteArray("ok\n"));

        // A box would keep it from finishing: it finishes because it was answered.
        QProcess *second = start_program();
        // The second start finishes with exit 0 while the first keeps running and answering, so it
        // handed over rather than taking the guard.
        QVERIFY(second->waitForFinished(START_TIMEOUT_MS));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"));
    }

    void simultaneous_starts_leave_one()
    {
        // All wait on one FIFO and start the program the moment a line comes,
        // so their guards run as close together as the machine allows. The
        // test keeps the FIFO open for writing, so no reader blocks in open().
        const QString gate = root->filePath("gate");
        // mkfifo creates the named pipe each shell reads its go line from.
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {gate}), 0);
        QFile writer(gate);
        // Opened read-write because opening a FIFO write-only blocks until a reader appears, while
        // on Linux opening it read-write returns at once.
        QVERIFY(writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const int starts = 4;
        for (int i = 0; i < starts; ++i) {
            auto process = new QProcess(this);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each shell reads one line through a redirection from the FIFO, then replaces itself
            // with the program via exec, so the tracked pid becomes the program's own.
            process->start(QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral("read x < \"$1\" && exec \"$2\""),
                            QStringLiteral("sh"), gate, program_path()});
            QVERIFY(process->waitForStarted());
            processes << process;
        }
        // Wait until every shell is reading the FIFO, then let them all go at once.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(processes.begin(), processes.end(),
                        [&](QProcess *p) {
                            // A shell is ready once its descriptor 0 points at the FIFO, which
                            // shows the redirection has opened it.
                            return QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(p->processId()))
                                       .symLinkTarget() == gate;
                        }),
            START_TIMEOUT_MS);
        // Four three-byte lines in one write. Each read takes one line, so this single write
        // releases every shell.
        QCOMPARE(writer.write(QByteArray("go\n").repeated(starts)), qint64(3 * starts));

        // Waits until at most one is left, then requires exactly one to remain.
        QTRY_VERIFY_WITH_TIMEOUT(running_count() <= 1, START_TIMEOUT_MS);
        QCOMPARE(running_count(), 1);
        // Every start that exited did so normally with code 0, which means it handed over to the
        // winner rather than failing.
        for (QProcess *p : processes) {
            if (p->state() == QProcess::NotRunning) {
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
        }
        // The one left is the instance that answers.
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        QCOMPARE(running_count(), 1);
    }

    void killed_instance_does_not_block()
    {
        QProcess *first = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        // QProcess::kill sends SIGKILL, so the program gets no chance to remove its socket or
        // lock.
        first->kill();
        QVERIFY(first->waitForFinished());
        QVERIFY(QFileInfo::exists(server())); // left behind
        // Also plants a guard lock naming an exited pid, as such a kill during start-up would
        // leave.
        plant_dead_lock();

        // The next start has to get past both the stale socket and the dead lock and become the
        // instance.
        QProcess *next = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        QCOMPARE(next->state(), QProcess::Running);
    }

    // private_dir_choice reads each setup string for keywords. expected is the chosen directory
    // under the test root, with the effective uid in the fallback names. The runtime directory is
    // used when it is ours and owner-only; otherwise tmp/orvane-<uid>; otherwise
    // cache/orvane-run-<uid> when that temp folder is another user's or a symlink; otherwise none.
    void private_dir_choice_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected"); // under the test's root; empty: none
        const QString uid = QString::number(::geteuid());
        QTest::newRow("runtime dir") << ""
                                     << "run";
        QTest::newRow("runtime dir unset") << "no runtime"
                                           << "tmp/orvane-" + uid;
        QTest::newRow("runtime dir of another user") << "runtime foreign"
                                                     << "tmp/orvane-" + uid;
        QTest::newRow("runtime dir open to others") << "runtime open"
                                                    << "tmp/orvane-" + uid;
        QTest::newRow("temp folder taken by another user") << "no runtime, tmp foreign"
                                                           << "cache/orvane-run-" + uid;
        QTest::newRow("temp folder a link to ours") << "no runtime, tmp link"
                                                    << "cache/orvane-run-" + uid;
        // Never narrowed through the link: what it points at keeps its mode.
        QTest::newRow("temp folder a link to an open folder") << "no runtime, tmp link to open"
                                                              << "cache/orvane-run-" + uid;
        // A temp folder of ours that is too open is still chosen. The mode check in
        // private_dir_choice shows it ends up owner-only.
        QTest::newRow("earlier temp folder too open") << "no runtime, tmp open"
                                                      << "tmp/orvane-" + uid;
        QTest::newRow("no safe place") << "no runtime, nowhere"
                                       << "";
    }
    void private_dir_choice()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        // The temp-folder fallback path, where several rows plant things.
        const QString ours = root->filePath("tmp/orvane-" + QString::number(::geteuid()));
        if (setup.contains("no runtime"))
            qunsetenv("XDG_RUNTIME_DIR");
        if (setup.contains("runtime foreign"))
            QVERIFY(::chown(QFile::encodeName(root->filePath("run")), OTHER_UID, OTHER_UID) == 0);
        if (setup.contains("runtime open"))
            QVERIFY(::chmod(QFile::encodeName(root->filePath("run")), 0777) == 0);
        if (setup.contains("tmp foreign")) {
            QVERIFY(QDir().mkdir(ours));
            QVERIFY(::chown(QFile::encodeName(ours), OTHER_UID, OTHER_UID) == 0);
        }
        const QString open_target = root->filePath("open");
        if (setup.contains("tmp link to open")) {
            QVERIFY(QDir().mkdir(open_target));
            QVERIFY(::chmod(QFile::encodeName(open_target), 0755) == 0);
            // ours becomes a symlink to a 0755 folder, which must still be 0755 after the call.
            QVERIFY(QFile::link(open_target, ours));
        } else if (setup.contains("tmp link")) {
            // ours becomes a symlink to the owner-only run directory. Even so, it is passed over
            // for the cache fallback.
            QVERIFY(QFile::link(root->filePath("run"), ours));
        }
        if (setup.contains("tmp open")) {
            QVERIFY(QDir().mkdir(ours));
            QVERIFY(::chmod(QFile::encodeName(ours), 0777) == 0);
        }
        // TMPDIR and XDG_CACHE_HOME point below a regular file, so no directory can be made under
        // either.
        if (setup.contains("nowhere")) {
            QFile blocker(root->filePath("file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            qputenv("TMPDIR", QFile::encodeName(root->filePath("file/tmp")));
            qputenv("XDG_CACHE_HOME", QFile::encodeName(root->filePath("file/cache")));
        }

        const QString dir = _private_runtime_dir();
        // An empty expected means nothing was found, and the call returns an empty string.
        QCOMPARE(dir, expected.isEmpty() ? QString() : root->filePath(expected));
        if (setup.contains("tmp link to open"))
            QCOMPARE(mode_of(open_target) & 07777, 0755);
        if (!dir.isEmpty()) {
            // Whatever directory is chosen ends with no access for group and others, and both the
            // lock and the socket are placed inside it.
            QCOMPARE(mode_of(dir) & 077, 0);
            QVERIFY(_guard_lock_path(_singleton_key()).startsWith(dir + '/'));
            QVERIFY(_server_name(_singleton_key()).startsWith(dir + '/'));
        }
    }

    void no_safe_place_says_so()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        QFile blocker(root->filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(root->filePath("file/tmp")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root->filePath("file/cache")));
        QString text;
        // The message box is answered with Ok, and its message is captured into text for the check
        // below.
        testing_support::answer_next_box(QMessageBox::Ok, nullptr, &text);
        const InstanceGuard guard = _acquire_guard(_singleton_key());
        // With no private directory, the guard reports Unsafe.
        QCOMPARE(guard.outcome, InstanceGuard::Unsafe);
        QVERIFY2(text.contains("no folder that only you can write to"), qPrintable(text));
    }

    void foreign_lock_or_socket_not_trusted_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::newRow("lock of another user") << false;
        QTest::newRow("socket of another user") << true;
    }
    // Plants either a socket or a lock at the guard's paths and gives it to another user. The
    // program started afterwards must replace it and become the instance.
    void foreign_lock_or_socket_not_trusted()
    {
        QFETCH(bool, socket);
        QLocalServer fake;
        QString planted;
        if (socket) {
            // Answers "ok", so a start that trusted it would exit at once.
            QVERIFY(fake.listen(server()));
            connect(&fake, &QLocalServer::newConnection, &fake, [&fake] {
                while (QLocalSocket *c = fake.nextPendingConnection())
                    c->write(ACTIVATE_REPLY);
            });
            planted = server();
        } else {
            // Names a live process, so a start that trusted it would wait for good.
            planted = _guard_lock_path(_singleton_key());
            QFile lock(planted);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            // The content names this test's own live pid and this host, so by content alone the
            // lock looks held.
            lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\norvane\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
        }
        // lchown changes the planted path itself, not a link target.
        QVERIFY(::lchown(QFile::encodeName(planted), OTHER_UID, OTHER_UID) == 0);

        QProcess *program = start_program();
        // The program listens in place of what was planted.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(server()).ownerId() == ::geteuid() &&
                                     QFileInfo(planted).ownerId() == ::geteuid(),
                                 START_TIMEOUT_MS);
        QCOMPARE(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"));
        QCOMPARE(program->state(), QProcess::Running);
    }

    void listens_again_data()
    {
        QTest::addColumn<bool>("remove_file");
        QTest::newRow("server closed") << false;
        QTest::newRow("socket file removed") << true;
    }
    // The socket file is removed, or the server is closed, after wiring. In both cases the server
    // must come back and answer without a restart.
    void listens_again()
    {
        QFETCH(bool, remove_file);
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        QWidget window;
        _wire_activation(claimed.get(), &window);
        if (remove_file)
            QVERIFY(QFile::remove(server()));
        else
            claimed->close();
        // Right after that step the server is down or its file is gone. The next check polls until
        // the event loop has it listening again with the file present.
        QVERIFY(!claimed->isListening() || !QFileInfo::exists(server()));
        QTRY_VERIFY(claimed->isListening() && QFileInfo::exists(server()));
        QLocalSocket client;
        client.connectToServer(server());
        QVERIFY(client.waitForConnected(1000));
        client.write(ACTIVATE_REQUEST);
        QTRY_COMPARE(client.bytesAvailable(), qint64(3));
        QCOMPARE(client.readAll(), QByteArray("ok\n"));
    }

    void lock_held_for_life()
    {
        QProcess *first = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        QLockFile probe(_guard_lock_path(_singleton_key()));
        // tryLock with a zero timeout fails with LockFailedError, meaning another process holds
        // the lock, not a permission or other error.
        QVERIFY(!probe.tryLock(0));
        QCOMPARE(probe.error(), QLockFile::LockFailedError);

        // Even a removed socket gives no second start a way in: it comes back.
        QVERIFY(QFile::remove(server()));
        QProcess *second = start_program();
        QVERIFY(second->waitForFinished(START_TIMEOUT_MS));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"));
    }

    // A same-user client floods the socket while the program may open only a
    // few descriptors: the guard stays, and a second start still hands over.
    void flood_under_fd_limit()
    {
        QProcess *first = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        // Room for fewer connections than the program keeps open, so that
        // accepting runs out of descriptors.
        const qint64 pid = first->processId();
        // Descriptors already open plus half of MAX_OPEN_CONNECTIONS. For example, with 40 open
        // and a cap of 64, the limit is 72, leaving room for only 32 accepted connections.
        const int fd_limit = open_fds(pid) + MAX_OPEN_CONNECTIONS / 2;
        const rlimit limit{rlim_t(fd_limit), rlim_t(fd_limit)};
        // Lowers both the soft and the hard descriptor limit of the running program from outside.
        QVERIFY(::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr) == 0);
        const qint64 rss_before = status_value(pid, "VmRSS:");
        // Connects fail while the program is between losing its server and
        // listening again, so keep at it across those gaps: how many get in
        // at one go depends on who runs first.
        QList<int> flood;
        QElapsedTimer flooding;
        flooding.start();
        // Goes up to four times the cap, or until the start timeout. Each failed connect waits 20
        // ms before the next try.
        while (flood.size() < 4 * MAX_OPEN_CONNECTIONS && flooding.elapsed() < START_TIMEOUT_MS) {
            const int fd = raw_connect(server());
            if (fd >= 0)
                flood << fd;
            else
                QTest::qWait(20);
        }
        // More connections got in than the program keeps open.
        QVERIFY(flood.size() > MAX_OPEN_CONNECTIONS);
        // A real request is still answered while the flood is held open.
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        // On failure, prints the current descriptor count.
        QVERIFY2(open_fds(pid) <= fd_limit, qPrintable(QString::number(open_fds(pid))));
        qInfo("%lld connections held open; program: %d descriptors (limit %d), resident %lld KiB "
              "before, %lld KiB after",
              qint64(flood.size()), open_fds(pid), fd_limit, rss_before,
              status_value(pid, "VmRSS:"));

        // A fresh start still finds the instance and hands over, with the flood still connected.
        QProcess *second = start_program();
        QVERIFY(second->waitForFinished(START_TIMEOUT_MS));
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        // The flood stays open until here, so the second start has to get through it.
        for (const int fd : flood)
            ::close(fd);
    }

    // Garbage on one connection: the program reads a request's worth and
    // closes, so the sender is cut off and memory stays flat.
    void garbage_is_not_buffered()
    {
        QProcess *first = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        const qint64 pid = first->processId();
        const qint64 rss_before = status_value(pid, "VmRSS:");
        const int fd = raw_connect(server());
        QVERIFY(fd >= 0);
        // 64 KiB chunks, up to a ceiling of 256 MiB (256 << 20 bytes).
        const QByteArray chunk(64 * 1024, 'g');
        const qint64 limit = qint64(256) << 20;
        qint64 sent = 0;
        int error = 0;
        while (sent < limit) {
            // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE
            // that would end the test.
            const ssize_t n = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                continue;
            }
            // Any error other than a full buffer ends the loop. The expected one is EPIPE, once
            // the program has closed its end.
            if (errno != EAGAIN) {
                error = errno;
                break;
            }
            // Full buffer: waits up to 10 s for room. A timeout also ends the loop with error
            // still 0, which fails the EPIPE check.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10000) <= 0)
                break;
        }
        ::close(fd);
        const qint64 rss_after = status_value(pid, "VmRSS:");
        qInfo("sent %lld KiB before being cut off (%s); resident %lld KiB before, %lld KiB after",
              sent / 1024, qPrintable(qt_error_string(error)), rss_before, rss_after);
        // Cut off before the ceiling, with resident memory grown by less than 32 MiB; VmRSS is in
        // KiB.
        QCOMPARE(error, EPIPE);
        QVERIFY(sent < limit);
        QVERIFY(rss_after - rss_before < 32 * 1024);
        // The instance still answers afterwards.
        QCOMPARE(exchange(server(), ACTIVATE_REQUEST), QByteArray("ok\n"));
    }
};

// QTEST_MAIN supplies main and, with widgets linked, a QApplication, which the windows and message
// boxes need.
QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
