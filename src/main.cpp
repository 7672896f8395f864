#include "core/launch_request.h"
#include "core/resources.h"
#include "core/web_address.h"
#include "main_window.h"
#include "single_instance.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocalServer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

using namespace orvane;

namespace {

// Help and the version need no display and never touch the guard: looked
// for before the application object, which would want a display.
int print_and_exit(int argc, char *argv[], bool *done)
{
    *done = false;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(help_text().toLocal8Bit().constData(), stdout);
            *done = true;
            return 0;
        }
        if (argument == QLatin1String("--version")) {
            std::printf("Orvane %s\n", ORVANE_VERSION);
            *done = true;
            return 0;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bool done = false;
    const int printed = print_and_exit(argc, argv, &done);
    if (done)
        return printed;

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    // Wayland desktops match the window to its desktop entry by this name; X11
    // ones by the window class, "Orvane" from the application name.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_APP_ID));

    // Qt has taken its own options out by now.
    const CommandLine command = parse_command_line(QCoreApplication::arguments().mid(1));
    QByteArray request = ACTIVATE_REQUEST;
    if (command.kind == CommandLine::Invalid) {
        std::fprintf(stderr, "orvane: %s\n", qPrintable(command.error));
        // A link from a browser has nobody reading what is printed.
        if (command.from_link)
            QMessageBox::warning(nullptr, QStringLiteral("Orvane"), command.error);
        return 2;
    }
    if (command.kind == CommandLine::Add && !command.from_link &&
        !web_address(command.add.url, nullptr, BareAddress::refuse)) {
        std::fprintf(stderr,
                     "orvane: '%s' is not a web address; only http and https addresses can be "
                     "added.\n",
                     qPrintable(command.add.url.left(200)));
        return 2;
    }
    if (command.kind == CommandLine::Add) {
        const std::optional<QByteArray> message = encode_add_message(command.add);
        if (!message) {
            std::fputs("orvane: the address or title is too long to hand over.\n", stderr);
            return 2;
        }
        request = *message;
    }

    const QString key = _singleton_key();
    InstanceGuard guard = _acquire_guard(key, 10000, request);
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

    _wire_activation(server, &window,
                     [&window](const AddRequest &offered) { window.offer_link(offered); });

    window.show();
    window.show_startup_notices_soon();
    if (command.kind == CommandLine::Add) {
        // Once the event loop runs, so that the window is painted behind it.
        QTimer::singleShot(0, &window, [&window, &command] { window.offer_link(command.add); });
    }
    const int code = QApplication::exec();
    server->close();
    return code;
}
