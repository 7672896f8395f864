#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>
#include <zlib.h>

namespace orvane {

const QByteArray _ACTIVATE_REQUEST = QByteArrayLiteral("activate\n");
const QByteArray _ACTIVATE_REPLY = QByteArrayLiteral("ok\n");

namespace {

constexpr int CONNECT_WAIT_MS = 400;
constexpr int WRITE_WAIT_MS = 1000;
constexpr int REPLY_WAIT_MS = 2000;
// Unix socket paths must fit sockaddr_un::sun_path (104 bytes on some systems).
constexpr int MAX_SOCKET_PATH = 100;

QString user_name()
{
    for (const char *var : {"USERNAME", "USER"}) {
        const QString value = qEnvironmentVariable(var);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("user");
}

QString runtime_dir()
{
#ifdef Q_OS_WIN
    // Pipe names are not paths; the access option already limits the pipe to this user.
    return {};
#else
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

} // namespace

QString _singleton_key()
{
    const QByteArray name = user_name().toUtf8();
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(name.constData()),
                            uInt(name.size()));
    return QStringLiteral("Orvane-instance-%1").arg(qulonglong(crc), 8, 16, QLatin1Char('0'));
}

QString _server_name(const QString &key)
{
    const QString dir = runtime_dir();
    if (dir.isEmpty())
        return key;
    const QString path = QDir(dir).filePath(key);
    if (QFile::encodeName(path).size() > MAX_SOCKET_PATH)
        return key;
    return path;
}

QString _guard_lock_path(const QString &key)
{
    const QString name = _server_name(key);
    if (QDir::isAbsolutePath(name))
        return name + QStringLiteral(".lock");
    return QDir::temp().filePath(key + QStringLiteral(".lock"));
}

bool _activate_running_instance(const QString &key, QLockFile *held)
{
    QLocalSocket socket;
    socket.connectToServer(_server_name(key));
    if (!socket.waitForConnected(CONNECT_WAIT_MS))
        return false;

    socket.write(_ACTIVATE_REQUEST);
    socket.flush();
    socket.waitForBytesWritten(WRITE_WAIT_MS);
    const bool arrived = socket.waitForReadyRead(REPLY_WAIT_MS) || socket.bytesAvailable() > 0;
    bool acknowledged = false;
    if (arrived)
        acknowledged = socket.readAll().startsWith("ok");
    socket.disconnectFromServer();

    if (!acknowledged) {
        if (held)
            held->unlock();
        QMessageBox::information(
            nullptr, QStringLiteral("Orvane"),
            QStringLiteral("Orvane is already running, but it isn't responding right now.\n\n"
                           "Only one instance can be open at a time \u2014 look for its window in "
                           "the taskbar, or close it and try again."),
            QMessageBox::Ok);
    }
    return true;
}

std::unique_ptr<QLocalServer> _claim_singleton(const QString &key)
{
    const QString name = _server_name(key);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (!server->listen(name))
        return nullptr;
    return server;
}

void _bring_to_front(QWidget *window)
{
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void _wire_activation(QLocalServer *server, QWidget *window)
{
    auto serve = [server, window] {
        while (QLocalSocket *connection = server->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection,
                             &QObject::deleteLater);
            connection->write(_ACTIVATE_REPLY);
            connection->flush();
            // A client that already hung up will never signal disconnected.
            if (connection->state() == QLocalSocket::UnconnectedState)
                connection->deleteLater();
            _bring_to_front(window);
        }
    };
    QObject::connect(server, &QLocalServer::newConnection, window, serve);
    if (server->hasPendingConnections())
        serve();
}

} // namespace orvane
