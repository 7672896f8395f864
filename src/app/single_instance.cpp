#include "single_instance.h"

#include "core/launch_request.h"
#include "core/storage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <zlib.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

const QByteArray ACTIVATE_REQUEST = QByteArrayLiteral("activate\n");
const QByteArray ACTIVATE_REPLY = QByteArrayLiteral("ok\n");

namespace {

constexpr int CONNECT_WAIT_MS = 400;
constexpr int WRITE_WAIT_MS = 1000;
constexpr int REPLY_WAIT_MS = 2000;
constexpr int RETRY_PAUSE_MS = 50;
// A connection that has not sent its request by then is closed.
constexpr int IDLE_CLOSE_MS = 5000;
// Unix socket paths must fit sockaddr_un::sun_path (104 bytes on some systems).
constexpr int MAX_SOCKET_PATH = 100;

const QString NOT_RESPONDING_TEXT =
    QStringLiteral("Orvane is already running, but it isn't responding right now.\n\n"
                   "Only one instance can be open at a time \u2014 look for its window in "
                   "the taskbar, or close it and try again.");

QString user_name()
{
    for (const char *var : {"USERNAME", "USER"}) {
        const QString value = qEnvironmentVariable(var);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("user");
}

#ifndef Q_OS_WIN
// A real folder (not a link), ours, that nobody else may write into.
bool is_private_dir(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// Whether the lock and the socket of any key fit under `dir`.
bool fits(const QString &dir)
{
    return QFile::encodeName(QDir(dir).filePath(_singleton_key() + QStringLiteral(".lock")))
               .size() <= MAX_SOCKET_PATH;
}

// A folder of our own made for the purpose: created if missing, narrowed
// if an earlier start left it open, and refused if someone else owns it.
QString own_private_dir(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !fits(path))
        return {};
    if (!make_private_dir(path))
        return {};
    tighten_private_dir(path);
    return is_private_dir(path) ? path : QString();
}

// Nothing in our private folder can belong to anyone else; if it does
// (only root could put it there), it is no lock or instance of ours.
void drop_if_foreign(const QString &path)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) == 0 && (st.st_uid != ::geteuid() || S_ISLNK(st.st_mode)))
        ::unlink(native.constData());
}
#endif

} // namespace

QString _singleton_key()
{
    const QByteArray name = user_name().toUtf8();
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(name.constData()),
                            uInt(name.size()));
    return QStringLiteral("Orvane-instance-%1").arg(qulonglong(crc), 8, 16, QLatin1Char('0'));
}

QString _private_runtime_dir()
{
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && fits(runtime) && is_private_dir(runtime))
        return runtime;
    const QString uid = QString::number(::geteuid());
    for (const QString &candidate :
         {QDir(QDir::tempPath()).filePath(QStringLiteral("orvane-") + uid),
          QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
              .filePath(QStringLiteral("orvane-run-") + uid)}) {
        const QString dir = own_private_dir(candidate);
        if (!dir.isEmpty())
            return dir;
    }
    return {};
#endif
}

QString _server_name(const QString &key)
{
#ifdef Q_OS_WIN
    // Pipe names are not paths; the access option limits the pipe to this user.
    return key;
#else
    const QString dir = _private_runtime_dir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(key);
#endif
}

QString _guard_lock_path(const QString &key)
{
    const QString dir = _private_runtime_dir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(key + QStringLiteral(".lock"));
}

bool _activate_running_instance(const QString &key, const QByteArray &request)
{
    const QString name = _server_name(key);
    if (name.isEmpty())
        return false;
#ifndef Q_OS_WIN
    drop_if_foreign(name);
#endif
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(CONNECT_WAIT_MS))
        return false;

    socket.write(request);
    socket.flush();
    socket.waitForBytesWritten(WRITE_WAIT_MS);
    const bool arrived = socket.waitForReadyRead(REPLY_WAIT_MS) || socket.bytesAvailable() > 0;
    bool acknowledged = false;
    if (arrived)
        acknowledged = socket.read(ACTIVATE_REPLY.size()).startsWith("ok");
    socket.disconnectFromServer();

    if (!acknowledged)
        QMessageBox::information(nullptr, QStringLiteral("Orvane"), NOT_RESPONDING_TEXT,
                                 QMessageBox::Ok);
    return true;
}

std::unique_ptr<QLocalServer> _claim_singleton(const QString &key)
{
    const QString name = _server_name(key);
    if (name.isEmpty())
        return nullptr;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return nullptr;
    return server;
}

InstanceGuard _acquire_guard(const QString &key, int wait_ms, const QByteArray &request)
{
    InstanceGuard guard;
    const QString lock_path = _guard_lock_path(key);
    if (lock_path.isEmpty()) {
        QMessageBox::warning(
            nullptr, QStringLiteral("Orvane"),
            QStringLiteral("Orvane cannot start safely: it found no folder that only you can "
                           "write to for its single-instance lock.\n\n"
                           "Set XDG_RUNTIME_DIR to a folder that belongs to you and is closed "
                           "to other users (mode 700), or make sure the temporary folder is "
                           "usable, and try again."),
            QMessageBox::Ok);
        return guard;
    }

    // Two starts at the same moment must not both fail to reach and both
    // listen: only the holder of the lock listens, the other keeps trying
    // to reach it. A lock left by a dead process is taken over; age alone
    // never makes it stale.
    guard.lock = std::make_unique<QLockFile>(lock_path);
    guard.lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(wait_ms);
    for (;;) {
        if (_activate_running_instance(key, request)) {
            guard.outcome = InstanceGuard::HandedOver;
            return guard;
        }
#ifndef Q_OS_WIN
        drop_if_foreign(lock_path);
#endif
        if (guard.lock->tryLock(0))
            break;
        if (deadline.hasExpired()) {
            QMessageBox::information(nullptr, QStringLiteral("Orvane"), NOT_RESPONDING_TEXT,
                                     QMessageBox::Ok);
            guard.outcome = InstanceGuard::HandedOver;
            return guard;
        }
        QThread::msleep(RETRY_PAUSE_MS);
    }
    guard.server = _claim_singleton(key);
    guard.outcome = guard.server ? InstanceGuard::Claimed : InstanceGuard::HandedOver;
    return guard;
}

void _bring_to_front(QWidget *window)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

// Serves activation requests with bounded resources, and keeps the server
// reachable: Qt closes a server whose accept fails (out of descriptors),
// and a cleaner of the temp folder may remove the socket file.
class ActivationService : public QObject
{
public:
    ActivationService(QLocalServer *server, QWidget *window, AddHandler on_add)
        : QObject(server), _server(server), _window(window), _on_add(std::move(on_add)),
          _name(server->fullServerName())
    {
        connect(server, &QLocalServer::newConnection, this, &ActivationService::serve);
        auto timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &ActivationService::keep_listening);
        timer->start(RELISTEN_CHECK_MS);
        remember_socket_file();
    }

    void serve()
    {
        while (QLocalSocket *connection = _server->nextPendingConnection()) {
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            // Whatever the client sends beyond the largest message stays in
            // the kernel; the connection closes once a message is in, at the
            // first byte that cannot begin one, or when the client is too
            // slow.
            connection->setReadBufferSize(MAX_MESSAGE_SIZE);
            auto received = std::make_shared<QByteArray>();
            QPointer<ActivationService> self(this);
            const auto take = [self, connection, received] {
                char buffer[4096];
                for (;;) {
                    const qint64 room = MAX_MESSAGE_SIZE + 1 - received->size();
                    const qint64 n = connection->read(buffer, qMin<qint64>(sizeof buffer, room));
                    if (n <= 0)
                        return;
                    received->append(buffer, n);
                    const Message message = decode_message(*received, ACTIVATE_REQUEST);
                    if (message.state == Message::Incomplete)
                        continue;
                    if (message.state == Message::Refused) {
                        connection->abort();
                        connection->deleteLater();
                        return;
                    }
                    connection->disconnectFromServer();
                    if (self)
                        self->act(message);
                    return;
                }
            };
            connect(connection, &QLocalSocket::readyRead, connection, take);
            QTimer::singleShot(IDLE_CLOSE_MS, connection, [connection] { connection->abort(); });
            // The answer says an instance is here, whatever comes next.
            connection->write(ACTIVATE_REPLY);
            connection->flush();
            if (connection->bytesAvailable() > 0)
                take();
            // A client that already hung up will never signal disconnected.
            if (connection->state() == QLocalSocket::UnconnectedState)
                connection->deleteLater();
            else
                _open.push_back(connection);
            limit_open();
        }
    }

private:
    void act(const Message &message)
    {
        _bring_to_front(_window);
        // Not from inside the socket's signal: the handler opens a dialog.
        if (message.state == Message::Add && _on_add)
            QTimer::singleShot(0, this, [this, add = message.add] { _on_add(add); });
    }

    void limit_open()
    {
        while (!_open.empty() && (!_open.front() || _open.size() > MAX_OPEN_CONNECTIONS)) {
            QPointer<QLocalSocket> oldest = _open.front();
            _open.pop_front();
            if (oldest) {
                oldest->abort();
                oldest->deleteLater();
            }
        }
    }

    void keep_listening()
    {
        if (_server->isListening() && socket_file_intact())
            return;
        // Being reachable matters more than clients that hold connections:
        // their descriptors go first, so that listening can succeed.
        for (const QPointer<QLocalSocket> &connection : _open) {
            if (connection) {
                connection->abort();
                connection->deleteLater();
            }
        }
        _open.clear();
        _server->close();
        QLocalServer::removeServer(_name);
        if (_server->listen(_name))
            remember_socket_file();
    }

    void remember_socket_file()
    {
#ifndef Q_OS_WIN
        struct stat st = {};
        _have_inode = ::lstat(QFile::encodeName(_name).constData(), &st) == 0;
        _dev = st.st_dev;
        _ino = st.st_ino;
#endif
    }

    bool socket_file_intact() const
    {
#ifndef Q_OS_WIN
        struct stat st;
        if (!_have_inode)
            return true;
        return ::lstat(QFile::encodeName(_name).constData(), &st) == 0 && st.st_dev == _dev &&
               st.st_ino == _ino;
#else
        return true;
#endif
    }

    QLocalServer *_server;
    QWidget *_window;
    AddHandler _on_add;
    QString _name;
    std::deque<QPointer<QLocalSocket>> _open;
#ifndef Q_OS_WIN
    bool _have_inode = false;
    dev_t _dev = 0;
    ino_t _ino = 0;
#endif
};

} // namespace

void _wire_activation(QLocalServer *server, QWidget *window, AddHandler on_add)
{
    auto service = new ActivationService(server, window, std::move(on_add));
    if (server->hasPendingConnections())
        service->serve();
}

} // namespace orvane
