#include "app/single_instance.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>

using namespace orvane;

namespace {

constexpr int START_TIMEOUT_MS = 60000;
const char UNSET[] = "<unset>";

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
    if (!socket.waitForConnected(1000))
        return {};
    if (!payload.isEmpty()) {
        socket.write(payload);
        socket.waitForBytesWritten(1000);
    }
    // The answer may already be buffered: it is sent on connection, not on request.
    QByteArray reply = socket.readAll();
    while (!reply.contains('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    return reply;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    // Every test gets its own temp and runtime directories, so it never meets
    // a copy of the program that is running for real, nor another test's.
    std::unique_ptr<QTemporaryDir> root;
    QList<QProcess *> processes;
    QByteArray saved_username, saved_user;

    QString server() const { return _server_name(_singleton_key()); }

    QProcess *start_program()
    {
        auto process = new QProcess(this);
        process->setProgram(program_path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        processes << process;
        return process;
    }

    int running_count() const
    {
        int n = 0;
        for (QProcess *p : processes)
            n += p->state() != QProcess::NotRunning;
        return n;
    }

    // Plants a guard lock as a start-up killed while holding it would leave.
    void plant_dead_lock()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 dead_pid = gone.processId();
        QVERIFY(gone.waitForFinished());

        QByteArray content;
        {
            QLockFile probe(root->filePath("probe.lock"));
            QVERIFY(probe.tryLock());
            QFile file(root->filePath("probe.lock"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            content = file.readAll();
        }
        content = QByteArray::number(dead_pid) + content.mid(content.indexOf('\n'));
        QFile lock(_guard_lock_path(_singleton_key()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(content);
    }

private Q_SLOTS:
    void initTestCase()
    {
        saved_username = qgetenv("USERNAME");
        saved_user = qgetenv("USER");
    }

    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        QVERIFY(root->isValid());
        for (const char *sub : {"tmp", "run", "data", "config", "cache"})
            QVERIFY(QDir(root->path()).mkdir(sub));
        QVERIFY(QFile::setPermissions(root->filePath("run"), QFileDevice::ReadOwner |
                                                                 QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner));
        // Children inherit all of this.
        qputenv("TMPDIR", QFile::encodeName(root->filePath("tmp")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root->filePath("run")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root->filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root->filePath("config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root->filePath("cache")));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("USERNAME", "");
        qputenv("USER", "orvane-test");
    }

    void cleanup()
    {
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
        qputenv("USERNAME", saved_username);
        qputenv("USER", saved_user);
    }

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
        QCOMPARE(_singleton_key(), expected);
    }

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

    void every_connection_answered_and_raises_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("pending_before_wiring");
        QTest::newRow("request") << _ACTIVATE_REQUEST << false;
        QTest::newRow("garbage") << QByteArray("\x00\xffhello\r\n", 9) << false;
        QTest::newRow("silent") << QByteArray() << false;
        QTest::newRow("waiting while the window is built") << _ACTIVATE_REQUEST << true;
    }
    void every_connection_answered_and_raises()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, pending_before_wiring);
        std::unique_ptr<QLocalServer> claimed = _claim_singleton(_singleton_key());
        QVERIFY(claimed);
        QWidget window;
        window.showMinimized();

        QLocalSocket client;
        client.connectToServer(server());
        QVERIFY(client.waitForConnected(1000));
        client.write(payload);
        client.flush();

        if (pending_before_wiring) {
            QTRY_VERIFY(claimed->hasPendingConnections());
            _wire_activation(claimed.get(), &window);
            // Served at once, not on a later signal.
            QVERIFY(!claimed->hasPendingConnections());
        } else {
            _wire_activation(claimed.get(), &window);
        }
        QTRY_COMPARE(client.bytesAvailable(), qint64(3));
        QCOMPARE(client.readAll(), QByteArray("ok\n"));
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));

        // The connection is freed once the client hangs up.
        QCOMPARE(claimed->findChildren<QLocalSocket *>().size(), 1);
        client.disconnectFromServer();
        QTRY_COMPARE(claimed->findChildren<QLocalSocket *>().size(), 0);
    }

    void nobody_to_reach()
    {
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
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), _ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);

        // Raw clients: what they send does not matter.
        QCOMPARE(exchange(server(), QByteArray("GET / HTTP/1.0\r\n\r\n")), QByteArray("ok\n"));
        QCOMPARE(exchange(server(), QByteArray()), QByteArray("ok\n"));

        // A box would keep it from finishing: it finishes because it was answered.
        QProcess *second = start_program();
        QVERIFY(second->waitForFinished(START_TIMEOUT_MS));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(exchange(server(), _ACTIVATE_REQUEST), QByteArray("ok\n"));
    }

    void simultaneous_starts_leave_one()
    {
        // All wait on one FIFO and start the program the moment a line comes,
        // so their guards run as close together as the machine allows. The
        // test keeps the FIFO open for writing, so no reader blocks in open().
        const QString gate = root->filePath("gate");
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {gate}), 0);
        QFile writer(gate);
        QVERIFY(writer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const int starts = 4;
        for (int i = 0; i < starts; ++i) {
            auto process = new QProcess(this);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
                            return QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(p->processId()))
                                       .symLinkTarget() == gate;
                        }),
            START_TIMEOUT_MS);
        QCOMPARE(writer.write(QByteArray("go\n").repeated(starts)), qint64(3 * starts));

        QTRY_VERIFY_WITH_TIMEOUT(running_count() <= 1, START_TIMEOUT_MS);
        QCOMPARE(running_count(), 1);
        for (QProcess *p : processes) {
            if (p->state() == QProcess::NotRunning) {
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), _ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        QCOMPARE(running_count(), 1);
    }

    void killed_instance_does_not_block()
    {
        QProcess *first = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), _ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        first->kill();
        QVERIFY(first->waitForFinished());
        QVERIFY(QFileInfo::exists(server())); // left behind
        plant_dead_lock();

        QProcess *next = start_program();
        QTRY_COMPARE_WITH_TIMEOUT(exchange(server(), _ACTIVATE_REQUEST), QByteArray("ok\n"),
                                  START_TIMEOUT_MS);
        QCOMPARE(next->state(), QProcess::Running);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
