// Takes the README's screenshots from a realistic library, and with --all
// every dialog and menu as well. Favicons and reachability answers come from
// a small server on 127.0.0.1; nothing reaches the internet.
//
//   orvane_screenshots <output dir> [--all]

#include "core/bookmark_import.h"
#include "core/browser_bookmarks.h"
#include "core/launch_request.h"
#include "core/network.h"
#include "dialogs/browser_import_dialog.h"
#include "dialogs/category_dialog.h"
#include "dialogs/link_dialog.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/snapshot_dialog.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/duplicates_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/quick_launcher.h"
#include "widgets/toolbar.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

using namespace orvane;

namespace {

// The link that answers 404 and so wears the warning badge.
const QString GONE_HOST = QStringLiteral("old-blog.example.net");

struct Favicon
{
    const char *domain;
    const char *fill;
    const char *glyph;
    bool round;
};

// Made-up sites with simple made-up icons.
const Favicon FAVICONS[] = {
    {"mail.northwind.example", "#d93025", "M", false},
    {"calendar.northwind.example", "#1a73e8", "31", false},
    {"tracker.fernhill.io", "#5e35b1", "T", true},
    {"docs.larkspur.dev", "#00897b", "D", false},
    {"chat.bluejay.app", "#f4511e", "\u2709", true},
    {"ci.fernhill.io", "#2e7d32", "\u2713", true},
    {"design.quillboard.com", "#ec407a", "Q", true},
    {"status.larkspur.dev", "#43a047", "\u25CF", false},
    {"maps.wayfarer.example", "#0f9d58", "O", true},
    {"wiki.fernhill.io", "#37474f", "W", false},
};

QByteArray favicon_png(const Favicon &f)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QString::fromLatin1(f.fill)));
    if (f.round)
        p.drawEllipse(QRectF(2, 2, 60, 60));
    else
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(qstrlen(f.glyph) > 1 && f.glyph[0] != '\xe2' ? 26 : 36);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QString::fromUtf8(f.glyph));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Serves favicons by path, answers HEAD requests that come as a proxy's
// (plain http) and holds every CONNECT (https) open without an answer, so
// those links stay "not yet known" instead of failing.
class LocalServer : public QTcpServer
{
public:
    LocalServer()
    {
        for (const Favicon &f : FAVICONS)
            _icons.insert(QByteArray(f.domain), favicon_png(f));
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        if (!socket->canReadLine())
            return;
        const QList<QByteArray> request = socket->readLine().trimmed().split(' ');
        if (request.size() < 2 || request[0] == "CONNECT")
            return;
        const QByteArray target = request[1];
        QByteArray status = "404 Not Found";
        QByteArray body;
        if (target.startsWith("/favicons/")) {
            const QByteArray domain = target.mid(10).chopped(4);
            if (_icons.contains(domain)) {
                status = "200 OK";
                body = _icons.value(domain);
            }
        } else if (target.startsWith("http://")) {
            status = target.contains(GONE_HOST.toLatin1()) ? "404 Not Found" : "200 OK";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        if (request[0] != "HEAD")
            socket->write(body);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QHash<QByteArray, QByteArray> _icons;
};

Category folder(const char *id, const char *name, int order)
{
    Category c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.order = order;
    return c;
}

struct LinkSpec
{
    const char *title;
    const char *url;
    const char *color; // null: none
    const char *description;
};

// The "Work" folder: letters, colours, favicons, favicons over colour,
// long titles, a URL-only label and one unreachable link.
const LinkSpec WORK[] = {
    {"Mail", "https://mail.northwind.example/inbox", nullptr, "Team inbox"},
    {"Calendar", "https://calendar.northwind.example/", nullptr, ""},
    {"Sprint board", "https://tracker.fernhill.io/boards/12", nullptr, "Current sprint"},
    {"API reference", "https://docs.larkspur.dev/api/v3", "#0e6b62", ""},
    {"Old release notes (archived)", "http://old-blog.example.net/releases", nullptr,
     "Moved last spring?"},
    {"Team chat", "https://chat.bluejay.app/c/platform", nullptr, ""},
    {"Build pipeline", "https://ci.fernhill.io/pipelines", nullptr, ""},
    {"Quarterly planning board for the platform team",
     "https://design.quillboard.com/b/q3-planning", nullptr, "Shared with product and design"},
    {"Status page", "https://status.larkspur.dev/", nullptr, ""},
    {"Expense reports", "https://expenses.acme-corp.example/", "#f6b93b", ""},
    {"Onboarding checklist", "https://wiki.fernhill.io/onboarding", nullptr, ""},
    {"Office map", "https://maps.wayfarer.example/office/3f", "#dfe6e9", ""},
    {"Payroll", "https://payroll.acme-corp.example/", "#6c5ce7", ""},
    {"Incident runbook: database failover and recovery",
     "https://wiki.fernhill.io/runbooks/db-failover", nullptr, ""},
    {"", "https://metrics.fernhill.io/d/latency-overview", nullptr, ""},
    {"Vacation planner", "https://hr.acme-corp.example/leave", "#e17055", ""},
    {"Design system", "https://design.quillboard.com/system", "#fdcb6e", ""},
    {"Code review", "https://review.fernhill.io/dashboard", nullptr, ""},
    {"Learning budget", "https://learn.acme-corp.example/", "#00b894", ""},
    {"Customer feedback", "https://feedback.bluejay.app/inbox", nullptr, ""},
};

const LinkSpec READING[] = {
    {"Long reads", "https://longform.example.org/", "#a29bfe", ""},
    {"Typography handbook", "https://type.example.org/handbook", nullptr, ""},
    {"Weekly newsletter", "https://news.example.org/weekly", nullptr, ""},
};

const LinkSpec TRAVEL[] = {
    {"Train times", "https://rail.example.eu/", "#0984e3", ""},
    {"Hotel booking", "https://stay.example.eu/trips/2027", nullptr, ""},
    {"Café guide: where the regulars go on weekends", "https://cafes.example.eu/", nullptr, ""},
};

const LinkSpec BASE[] = {
    {"Bank", "https://bank.example.com/", "#2d3436", ""},
    {"Weather", "https://weather.example.com/", "#74b9ff", ""},
};

void add_links(std::vector<Link> &out, const CategoryId &category, const LinkSpec *specs, int count,
               int columns)
{
    for (int i = 0; i < count; ++i) {
        Link link;
        link.id = QString::number(0xa00000000000ULL + out.size(), 16);
        link.title = QString::fromUtf8(specs[i].title);
        link.url = QString::fromLatin1(specs[i].url);
        if (specs[i].color)
            link.color = QString::fromLatin1(specs[i].color);
        link.description = QString::fromUtf8(specs[i].description);
        link.category_id = category;
        link.order = i;
        // No columns: the links flow through the page's columns.
        if (columns > 0) {
            link.x = GridCoord::from_int(i % columns);
            link.y = GridCoord::from_int(i / columns);
        }
        out.push_back(link);
    }
}

// Browser profiles as "Import from a Browser" lists them: made-up bookmarks
// in the browsers' folders (some already there, some bookmarklets), one
// profile that could not be read and one without bookmarks.
std::vector<BrowserBookmarks> browser_profiles_found()
{
    const auto profile = [](const char *browser, const char *name, bool is_default, int links,
                            const char *root, const char *problem = "") {
        BrowserBookmarks read;
        read.profile.browser = QString::fromUtf8(browser);
        read.profile.name = QString::fromUtf8(name);
        read.profile.directory = QStringLiteral("/home/sam/profiles/") + read.profile.name;
        read.profile.is_default = is_default;
        read.problem = QString::fromUtf8(problem);
        const QString top = QString::fromUtf8(root);
        // Under the root: Dev (with Web inside), News, Recipes, Travel.
        read.file.folders.push_back({top, -1});
        read.file.folders.push_back({QStringLiteral("Dev"), 0});
        read.file.folders.push_back({QStringLiteral("Web"), 1});
        for (const char *sub : {"News", "Recipes", "Travel"})
            read.file.folders.push_back({QString::fromUtf8(sub), 0});
        for (int i = 0; i < links; ++i) {
            BookmarkLink link;
            link.folder = i % int(read.file.folders.size());
            link.title = QStringLiteral("Bookmark %1").arg(i + 1);
            // Every 40th a bookmarklet, every 25th a repeat of the one before.
            link.url =
                i % 40 == 39
                    ? QStringLiteral("javascript:void(0)")
                    : QStringLiteral("https://site%1.example/page").arg(i % 25 == 24 ? i - 6 : i);
            read.file.links.push_back(link);
        }
        return read;
    };
    return {profile("Firefox", "default-release", true, 1204, "Bookmarks Toolbar"),
            profile("Firefox", "old-profile", false, 0, "",
                    "places.sqlite is damaged (file is not a database)"),
            profile("Chromium", "Work", false, 88, "Bookmarks bar"),
            profile("Brave (Flatpak)", "Default", true, 312, "Bookmarks bar"),
            profile("Chrome", "Person 1", false, 0, "Bookmarks bar")};
}

// Runs the event loop until done() holds or the time is up.
void wait_for(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void settle(int ms = 150)
{
    wait_for([] { return false; }, ms);
}

class Shooter
{
public:
    Shooter(MainWindow &window, QString dir) : _window(window), _dir(std::move(dir)) {}

    void save(const QImage &image, const QString &name)
    {
        const QString path = _dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!image.save(path))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

    void window(const QString &name)
    {
        settle();
        save(_window.grab().toImage(), name);
    }

    // The screen around the window, with whatever popup is open over it.
    void screen(const QString &name)
    {
        settle();
        QScreen *screen = _window.screen();
        const QRect area = _window.frameGeometry().adjusted(0, 0, 40, 40);
        save(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
             name);
    }

    // Opens a popup through `open` (which blocks in its own loop) and shoots
    // the screen once it shows, then closes it.
    void popup(const QString &name, const std::function<void()> &open)
    {
        QTimer::singleShot(400, [this, name] {
            screen(name);
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        });
        open();
    }

    void dialog(QDialog &dialog, const QString &name)
    {
        dialog.show();
        settle(250);
        save(dialog.grab().toImage(), name);
    }

private:
    MainWindow &_window;
    QString _dir;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: orvane_screenshots <output dir> [--all]\n");
        return 2;
    }
    const QString out_dir = args.at(1);
    const bool all = args.contains(QStringLiteral("--all"));
    QDir().mkpath(out_dir);

    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home.path()));

    LocalServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "no local port\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());

    for (const QString &theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
        MainWindow window;
        window.favicon_service()->set_direct_url_pattern(base +
                                                         QStringLiteral("/favicons/{domain}.png"));
        window.favicon_service()->set_lookup_base(base + QStringLiteral("/lookup"));
        window.health_checker()->manager->setProxy(QNetworkProxy(
            QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.serverPort()));
        window.health_checker()->set_transfer_timeout(10 * 60 * 1000);

        std::vector<Category> folders = {folder("a1b2c3d4e5f6", "Work", 0),
                                         folder("b2c3d4e5f6a1", "Reading list", 1),
                                         folder("c3d4e5f6a1b2", "Travel 2027", 2),
                                         folder("d4e5f6a1b2c3", "Recipes & cooking", 3),
                                         folder("e5f6a1b2c3d4", "Side projects", 4)};
        std::vector<Link> links;
        add_links(links, QStringLiteral("a1b2c3d4e5f6"), WORK, int(std::size(WORK)), 0);
        add_links(links, QStringLiteral("b2c3d4e5f6a1"), READING, int(std::size(READING)), 9);
        add_links(links, QStringLiteral("c3d4e5f6a1b2"), TRAVEL, int(std::size(TRAVEL)), 9);
        add_links(links, std::nullopt, BASE, int(std::size(BASE)), 9);
        window.storage().change([&](LibraryRecords records) {
            records.categories = folders;
            records.links = links;
        });
        const auto id_of = [&links](const char *title) {
            for (const Link &l : links)
                if (l.title == QLatin1String(title))
                    return l.id;
            return QString();
        };
        const QString sprint = id_of("Sprint board");
        const QString planning = id_of("Quarterly planning board for the platform team");
        window.storage().settings.insert(QStringLiteral("theme"), JsonValue(theme));
        window.apply_theme();
        window.show_desktop();
        window.move(0, 0);
        window.show();
        settle(300);

        Shooter shoot(window, out_dir);
        const QString suffix = QLatin1Char('-') + theme;
        shoot.window(QStringLiteral("screenshot-desktop") + suffix);
        if (all && window.storage().save_links() && window.storage().save_settings()) {
            // The program's own start paints the desktop from the file's
            // outline, before the links are read: it must look the same.
            MainWindow first(Storage::LinksLoad::Later);
            first.resize(window.size());
            const QImage painted = first.grab().toImage();
            if (!first.storage().links_pending())
                std::fprintf(stderr, "the links were read before the first paint\n");
            shoot.save(painted, QStringLiteral("startup-first-paint") + suffix);
        }

        window.open_folder(QStringLiteral("a1b2c3d4e5f6"));
        int icons = 0;
        QObject::connect(window.favicon_service(), &FaviconService::favicon_ready,
                         [&icons](const QString &) { ++icons; });
        wait_for([&] { return icons >= int(std::size(FAVICONS)); }, 5000);
        settle(400);
        // The selected tile, as a click leaves it.
        window.folder_page()->canvas()->select_tile(sprint);
        shoot.window(QStringLiteral("screenshot") + suffix);

        // The quick launcher over the folder, a few keys typed; the links
        // opened most come first among equal matches.
        window.storage().change([&](LibraryRecords records) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            for (Link &link : records.links) {
                if (link.title == QLatin1String("Build pipeline"))
                    link.open_count = 14;
                else if (link.title == QLatin1String("Code review"))
                    link.open_count = 6;
                if (link.open_count > 0)
                    link.last_opened = now - 3600000;
            }
        });
        window.activateWindow();
        window.open_launcher();
        window.quick_launcher()->text_box()->setText(QStringLiteral("fern"));
        shoot.window(QStringLiteral("screenshot-launcher") + suffix);
        window.quick_launcher()->hide();
        window.folder_page()->canvas()->select_tile(sprint);

        if (all) {
            QWidget *tile = window.folder_page()->canvas()->tile(planning);
            const QPoint at(30, 40);
            QCursor::setPos(tile->mapToGlobal(at));
            shoot.popup(QStringLiteral("menu-tile") + suffix, [&] {
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
                QApplication::sendEvent(tile, &event);
            });
            shoot.popup(QStringLiteral("menu-move") + suffix, [&] {
                Q_EMIT window.folder_page()->canvas()->move_to_requested(planning);
            });
            shoot.popup(QStringLiteral("menu-options") + suffix,
                        [&] { window.toolbar()->options_button()->click(); });
            QHelpEvent hover(QEvent::ToolTip, at, tile->mapToGlobal(at));
            QApplication::sendEvent(tile, &hover);
            shoot.screen(QStringLiteral("tooltip-tile") + suffix);

            LinkDialog edit(&window, *find_link(window.storage().links(), planning));
            shoot.dialog(edit, QStringLiteral("dialog-link") + suffix);
            // A refused address, and a box raised from the dialog itself.
            LinkDialog refused(&window);
            refused.title_edit->setText(QStringLiteral("Launch"));
            refused.url_edit->setText(QStringLiteral("javascript:alert(1)"));
            refused.show();
            refused.save_btn->click();
            shoot.dialog(refused, QStringLiteral("dialog-link-refused") + suffix);
            std::unique_ptr<QMessageBox> over(
                _box(&refused, QMessageBox::Warning, QStringLiteral("Missing title"),
                     QStringLiteral("Please enter a title for the link."), QMessageBox::Ok));
            shoot.dialog(*over, QStringLiteral("dialog-box-over-dialog") + suffix);
            over->hide();
            refused.hide();
            // A page handed over by the browser button, its address already kept.
            QTimer::singleShot(400, [&shoot, suffix] {
                if (QWidget *offered = QApplication::activeModalWidget()) {
                    shoot.save(offered->grab().toImage(),
                               QStringLiteral("dialog-link-offered") + suffix);
                    offered->close();
                }
            });
            window.offer_link({QStringLiteral("https://tracker.fernhill.io/boards/12"),
                               QStringLiteral("Sprint 42 \u2014 Tracker"),
                               QStringLiteral("Reading list")});
            CategoryDialog rename(&window, QStringLiteral("Work"));
            shoot.dialog(rename, QStringLiteral("dialog-folder") + suffix);
            SettingsDialog settings(&window, window.storage().settings);
            for (int tab = 0; tab < settings.tabs->count(); ++tab) {
                settings.tabs->setCurrentIndex(tab);
                shoot.dialog(settings, QStringLiteral("dialog-settings-%1").arg(tab) + suffix);
            }
            settings.hide();

            // Import from a Browser: the profiles found, then the summary of
            // importing the ones ticked at the start.
            const std::vector<BrowserBookmarks> found = browser_profiles_found();
            BrowserImportDialog browsers(found, &window);
            // Active, so the first profile shows the keyboard's focus.
            browsers.show();
            browsers.activateWindow();
            shoot.dialog(browsers, QStringLiteral("dialog-browser-import") + suffix);
            browsers.hide();
            std::vector<const BookmarkFile *> ticked;
            for (const int i : browsers.chosen())
                ticked.push_back(&found[size_t(i)].file);
            QTemporaryDir scratch;
            Storage imported(scratch.path());
            const BookmarkImportSummary summary =
                import_bookmarks(imported, combined_bookmarks(ticked));
            std::unique_ptr<QMessageBox> summary_box(
                _box(&window, QMessageBox::Information, QStringLiteral("Import complete"),
                     bookmark_import_message(summary), QMessageBox::Ok));
            shoot.dialog(*summary_box, QStringLiteral("dialog-browser-import-summary") + suffix);
            summary_box->hide();
            std::unique_ptr<QMessageBox> box(_box(&window, QMessageBox::Question,
                                                  QStringLiteral("Delete Link"),
                                                  QStringLiteral("Move 'Team chat' to the Trash?"),
                                                  QMessageBox::Yes | QMessageBox::No));
            box->button(QMessageBox::Yes)->setText(MOVE_TO_TRASH);
            box->button(QMessageBox::No)->setText(QStringLiteral("Cancel"));
            box->setDefaultButton(QMessageBox::Yes);
            shoot.dialog(*box, QStringLiteral("dialog-confirm") + suffix);
            box->hide();

            // Restore a Snapshot, with one that cannot be read, and the
            // question before a merge that would take many links away.
            std::vector<SnapshotInfo> kept;
            const QDateTime taken(QDate(2026, 12, 15), QTime(10, 42, 3));
            const auto snapshot = [&kept](const QDateTime &when, const QString &reason, int links,
                                          int folders, const QString &problem) {
                SnapshotInfo info;
                info.when = when;
                info.reason = reason;
                info.readable = problem.isEmpty();
                info.problem = problem;
                info.links = links;
                info.folders = folders;
                kept.push_back(info);
            };
            snapshot(taken, SNAPSHOT_BEFORE_MERGE, 12403, 212, {});
            snapshot(taken.addSecs(-3 * 3600), SNAPSHOT_BEFORE_IMPORT, 12398, 211, {});
            snapshot(taken.addSecs(-3 * 3600 - 60), SNAPSHOT_DAILY, 11950, 208,
                     QStringLiteral("damaged (unterminated string at offset 48213)"));
            snapshot(taken.addDays(-1), SNAPSHOT_DAILY, 11950, 208, {});
            snapshot(taken.addDays(-2), SNAPSHOT_BEFORE_EMPTY, 11870, 207, {});
            SnapshotDialog restore(
                kept,
                [](const SnapshotInfo &, QString *) -> std::optional<RestoreDiff> {
                    RestoreDiff diff;
                    diff.links_added = 5210;
                    diff.folders_added = 31;
                    diff.links_removed = 2;
                    diff.links_changed = 14;
                    diff.added = QStringList{"Sprint board", "API reference", "Status page",
                                             "Payroll", "Design system"};
                    diff.removed = QStringList{"Weekend hike", "Bike shop"};
                    diff.changed =
                        QStringList{"Team chat", "Mail", "Office map", "Bank", "Weather"};
                    return diff;
                },
                &window);
            shoot.dialog(restore, QStringLiteral("dialog-restore-snapshot") + suffix);
            restore.hide();
            std::unique_ptr<QMessageBox> guard(mass_removal_box(&window, 5210, 12403));
            shoot.dialog(*guard, QStringLiteral("dialog-mass-removal") + suffix);
            guard->hide();

            // A far tile: both scroll bars and the corner where they meet.
            const QString far = id_of("Hotel booking");
            window.storage().change([&far](LibraryRecords records) {
                for (Link &link : records.links) {
                    if (link.id == far) {
                        link.x = GridCoord::from_int(19);
                        link.y = GridCoord::from_int(39);
                    }
                }
            });
            window.open_folder(QStringLiteral("c3d4e5f6a1b2"));
            shoot.window(QStringLiteral("folder-scroll-bars") + suffix);

            // An empty folder and its hint.
            window.open_folder(QStringLiteral("e5f6a1b2c3d4"));
            shoot.window(QStringLiteral("folder-empty") + suffix);

            // The Work folder in a narrow and a wide window.
            const QSize size = window.size();
            window.open_folder(QStringLiteral("a1b2c3d4e5f6"));
            window.resize(760, size.height());
            shoot.window(QStringLiteral("folder-narrow") + suffix);
            window.resize(1900, size.height());
            shoot.window(QStringLiteral("folder-wide") + suffix);
            window.resize(size);

            // A tile held over a taken cell: the outline shows where it lands.
            DesktopCanvas *canvas = window.folder_page()->canvas();
            LinkTile *held = canvas->tile(id_of("Mail"));
            held->_grab = QPoint(TILE_W / 2, TILE_H / 2);
            held->_dragging = true;
            held->raise();
            canvas->_drag_tile_to(held,
                                  canvas->mapToGlobal(DesktopCanvas::_cell_to_pixel(3, 0) +
                                                      QPoint(TILE_W / 2 + 20, TILE_H / 2 + 30)));
            shoot.window(QStringLiteral("folder-drag-target") + suffix);
            held->_dragging = false;
            canvas->_end_drag();

            // Several tiles selected: their fill, and the count in the title.
            window.open_folder(QStringLiteral("a1b2c3d4e5f6"));
            canvas->select_tile(id_of("Mail"));
            for (const char *title : {"Calendar", "Team chat", "Payroll"})
                canvas->click_tile(id_of(title), Qt::ControlModifier);
            shoot.window(QStringLiteral("folder-multi-select") + suffix);
            canvas->clear_selection();

            // Links saved twice, found by address.
            window.storage().change([&](LibraryRecords records) {
                const auto copy = [&](const char *title, const char *url, const CategoryId &to) {
                    Link link;
                    link.id = QString::number(0xc00000000000ULL + records.links.size(), 16);
                    link.title = QString::fromUtf8(title);
                    link.url = QString::fromLatin1(url);
                    link.category_id = to;
                    records.links.push_back(link);
                };
                for (const Link &l : std::vector<Link>(records.links))
                    if (l.title == QLatin1String("Mail"))
                        copy("Mail (work)", qPrintable(l.url + QStringLiteral("#inbox")),
                             QStringLiteral("b2c3d4e5f6a1"));
                copy("Calendar again", "https://calendar.northwind.example/?utm_source=mail",
                     std::nullopt);
                copy("Calendar", "HTTPS://Calendar.northwind.example",
                     QStringLiteral("c3d4e5f6a1b2"));
            });
            window.show_duplicates();
            shoot.window(QStringLiteral("duplicates") + suffix);

            // A large imported folder: every link has a cell, top to bottom.
            window.storage().change([](LibraryRecords records) {
                for (int i = 0; i < 900; ++i) {
                    Link link;
                    link.id = QString::number(0xb00000000000ULL + i, 16);
                    link.title = QStringLiteral("Bookmark %1").arg(i + 1);
                    link.url = QStringLiteral("https://site%1.example/page").arg(i % 37);
                    link.category_id = QStringLiteral("d4e5f6a1b2c3");
                    link.order = i;
                    records.links.push_back(link);
                }
            });
            window.open_folder(QStringLiteral("d4e5f6a1b2c3"));
            shoot.window(QStringLiteral("folder-900-top") + suffix);
            auto *scroll = window.folder_page()->findChild<QScrollArea *>();
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            shoot.window(QStringLiteral("folder-900-bottom") + suffix);

            window.show_desktop();
            const QRect item = window.desktop_page()->grid()->visualRect(
                window.desktop_page()->grid()->model()->index(1, 0));
            const QPoint grid_at = item.center();
            QCursor::setPos(window.desktop_page()->grid()->viewport()->mapToGlobal(grid_at));
            shoot.popup(QStringLiteral("menu-folder") + suffix, [&] {
                QContextMenuEvent event(
                    QContextMenuEvent::Mouse, grid_at,
                    window.desktop_page()->grid()->viewport()->mapToGlobal(grid_at));
                QApplication::sendEvent(window.desktop_page()->grid()->viewport(), &event);
            });

            // A folder dragged in front of another: the bar shows where it goes.
            QWidget *viewport = window.desktop_page()->grid()->viewport();
            const auto mouse = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
                QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, {});
                QApplication::sendEvent(viewport, &event);
            };
            const QPoint travel =
                window.desktop_page()
                    ->grid()
                    ->visualRect(window.desktop_page()->grid()->model()->index(3, 0))
                    .center();
            mouse(QEvent::MouseButtonPress, travel, Qt::LeftButton);
            mouse(QEvent::MouseMove, travel - QPoint(30, 0), Qt::LeftButton);
            mouse(QEvent::MouseMove, grid_at - QPoint(30, 0), Qt::LeftButton);
            shoot.window(QStringLiteral("desktop-folder-drag") + suffix);
            mouse(QEvent::MouseButtonRelease, travel, Qt::NoButton);
        }

        window.toolbar()->search_field()->setText(QStringLiteral("r"));
        settle(400);
        window.toolbar()->search_field()->setText(QStringLiteral("re"));
        wait_for([] { return false; }, 600);
        shoot.window(QStringLiteral("screenshot-search") + suffix);
        if (all) {
            // A result's menu, and where Show in Folder takes the user.
            LinkGridWidget *results = window.search_page()->grid();
            const QPoint result_at = results->visualRect(results->index_at(0)).center();
            QCursor::setPos(results->viewport()->mapToGlobal(result_at));
            shoot.popup(QStringLiteral("menu-result") + suffix, [&] {
                QContextMenuEvent event(QContextMenuEvent::Mouse, result_at,
                                        results->viewport()->mapToGlobal(result_at));
                QApplication::sendEvent(results->viewport(), &event);
            });
            window.on_show_in_folder(
                results->data_at(results->count() - 1, LINK_ID_ROLE).toString());
            shoot.window(QStringLiteral("search-show-in-folder") + suffix);
            // Accents and case set aside, and a search that finds nothing.
            window.toolbar()->search_field()->setText(QStringLiteral("CAFE"));
            window.search_page()->search_now();
            shoot.window(QStringLiteral("search-accents") + suffix);
            window.toolbar()->search_field()->setText(QStringLiteral("xyz"));
            window.search_page()->search_now();
            shoot.window(QStringLiteral("search-nothing") + suffix);
        }
        window.toolbar()->search_field()->clear();
        window.hide();

        if (all) {
            // A first start: the Base Folder alone and the hint below it.
            window.storage().change([](LibraryRecords records) {
                records.links.clear();
                records.categories.clear();
            });
            window.show_desktop();
            window.show();
            Shooter(window, out_dir).window(QStringLiteral("desktop-first-start") + suffix);
            window.hide();
        }
    }
    return 0;
}
