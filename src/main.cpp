#include "core/resources.h"
#include "main_window.h"
#include "single_instance.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocalServer>

using namespace orvane;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    // Wayland desktops match the window to its desktop entry by this name; X11
    // ones by the window class, "Orvane" from the application name.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));

    const QString key = _singleton_key();
    InstanceGuard guard = _acquire_guard(key);
    if (guard.outcome == InstanceGuard::HandedOver)
        return 0;
    if (guard.outcome == InstanceGuard::Unsafe)
        return 1;
    QLocalServer *server = guard.server.get();

    QIcon icon;
    const QString icon_path = resource_path(QStringLiteral("Orvane.ico"));
    if (QFileInfo::exists(icon_path)) {
        icon = QIcon(icon_path);
        QApplication::setWindowIcon(icon);
    }

    // The folders show first; the links are read right after.
    MainWindow window(Storage::LinksLoad::Later);
    if (!icon.isNull())
        window.setWindowIcon(icon);

    _wire_activation(server, &window);

    window.show();
    window.show_startup_notices_soon();
    const int code = QApplication::exec();
    server->close();
    return code;
}
