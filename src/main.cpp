#include "app/main_window.h"
#include "app/resources.h"
#include "app/single_instance.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocalServer>
#include <QLockFile>
#include <QTimer>

using namespace orvane;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));

    const QString key = _singleton_key();

    // Two starts at the same moment must not both fail to connect and both
    // listen: reaching and claiming happen under one per-user lock. A lock
    // left by a dead process is taken over; age alone never makes it stale.
    QLockFile guard(_guard_lock_path(key));
    guard.setStaleLockTime(0);
    if (!guard.tryLock(GUARD_LOCK_WAIT_MS))
        return 0;
    if (_activate_running_instance(key, &guard))
        return 0;
    std::unique_ptr<QLocalServer> server = _claim_singleton(key);
    guard.unlock();
    if (!server)
        return 0;

    QIcon icon;
    const QString icon_path = resource_path(QStringLiteral("Orvane.ico"));
    if (QFileInfo::exists(icon_path)) {
        icon = QIcon(icon_path);
        QApplication::setWindowIcon(icon);
    }

    MainWindow window;
    if (!icon.isNull())
        window.setWindowIcon(icon);

    _wire_activation(server.get(), &window);

    window.show();
    QTimer::singleShot(0, &window, &MainWindow::show_startup_notices);
    const int code = QApplication::exec();
    server->close();
    return code;
}
