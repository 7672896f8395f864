// Start-up: the links read after the window's first paint, and what the
// store could not do at start.
#include "main_window.h"
#include "ui_text.h"
#include "widgets/desktop_grid.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

namespace orvane {

namespace {

// Lets through, while the links are still to be read, what only shows the
// window; anything that could act on the library (input, timers, queued
// calls, sockets) has them read first. The first paint of `painted` queues
// the read itself, so that it follows the paint on screen.
class PendingLinksGate : public QObject
{
public:
    PendingLinksGate(QWidget *window, QWidget *painted, std::function<void()> load)
        : QObject(window), _window(window), _painted(painted), _load(std::move(load))
    {
        // Should nothing be painted or done at all.
        QTimer::singleShot(1000, this, [] {});
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == this)
            return false;
        if (type == QEvent::Paint && watched == _painted) {
            // Queued: it runs once this paint is on screen.
            QMetaObject::invokeMethod(
                this, [this] { _load(); }, Qt::QueuedConnection);
        } else if (!only_shows(type) && !moves_pixels(watched, type)) {
            _load();
        }
        return false;
    }

private:
    // Qt's own clocks behind a widget (a delayed layout, a blinking cursor)
    // and its animations (the search field's fading clear button) only move
    // pixels. This program's widgets other than the window run no timers or
    // queued calls of their own but for their layout, nor any animation.
    bool moves_pixels(QObject *receiver, QEvent::Type type) const
    {
        if ((type == QEvent::Timer || type == QEvent::MetaCall) && receiver->isWidgetType() &&
            receiver != _window)
            return true;
        const char *name = receiver->metaObject()->className();
        return receiver->inherits("QAbstractAnimation") || qstrcmp(name, "QUnifiedTimer") == 0 ||
               qstrcmp(name, "QAnimationTimer") == 0;
    }

    static bool only_shows(QEvent::Type type)
    {
        switch (type) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Expose:
        case QEvent::PlatformSurface:
        case QEvent::WinIdChange:
        case QEvent::Polish:
        case QEvent::PolishRequest:
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::ShowToParent:
        case QEvent::Hide:
        case QEvent::HideToParent:
        case QEvent::ZOrderChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::ApplicationFontChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
        case QEvent::ChildRemoved:
        case QEvent::DynamicPropertyChange:
        case QEvent::MouseTrackingChange:
        case QEvent::ContentsRectChange:
        case QEvent::CursorChange:
        case QEvent::ToolTipChange:
        case QEvent::EnabledChange:
        case QEvent::ReadOnlyChange:
        case QEvent::ModifiedChange:
        case QEvent::AcceptDropsChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::LocaleChange:
        case QEvent::LanguageChange:
        case QEvent::ThemeChange:
        case QEvent::ParentAboutToChange:
        case QEvent::ParentChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::WindowStateChange:
        case QEvent::WindowTitleChange:
        case QEvent::WindowIconChange:
        case QEvent::ActivationChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationStateChange:
        case QEvent::ApplicationActivate:
        case QEvent::ApplicationDeactivate:
        case QEvent::FocusAboutToChange:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
            return true;
        default:
            return false;
        }
    }

    QWidget *_window;
    QWidget *_painted;
    std::function<void()> _load;
};

} // namespace

void MainWindow::_read_links_after_first_paint()
{
    _links_gate =
        new PendingLinksGate(this, folder_grid->viewport(), [this] { _load_pending_links(); });
    qApp->installEventFilter(_links_gate);
}

void MainWindow::_load_pending_links()
{
    if (!_links_gate)
        return;
    qApp->removeEventFilter(_links_gate);
    _links_gate->deleteLater();
    _links_gate = nullptr;
    // The page shows what the outline gave; it changes only when the file
    // changed in between, and then after the event that may be on its way
    // to the page's items now.
    const FolderTally *outline = storage.pending_tally();
    const std::vector<Category> shown_folders = storage.categories;
    const std::map<CategoryId, int> shown_counts =
        outline ? outline->counts() : std::map<CategoryId, int>();
    storage.load_pending_links();
    FolderTally read;
    for (const Link &link : storage.links)
        read.add(link.category_id);
    if (!outline || storage.categories != shown_folders || read.counts() != shown_counts)
        QTimer::singleShot(0, this, &MainWindow::_refresh_current_view);
    if (_notices_after_load)
        QTimer::singleShot(0, this, &MainWindow::show_startup_notices);
}

void MainWindow::show_startup_notices_soon()
{
    if (_links_gate)
        _notices_after_load = true;
    else
        QTimer::singleShot(0, this, &MainWindow::show_startup_notices);
}

MainWindow::~MainWindow()
{
    // Closing before the links were read: the events of the tear-down must
    // not read them into a window half gone.
    delete _links_gate;
}

void MainWindow::show_startup_notices()
{
    _offer_conflict_copies();
    if (!storage.data_dir_ok()) {
        warn(this, QStringLiteral("Data folder unavailable"),
             QStringLiteral("The data folder could not be created:\n%1\n\n"
                            "Orvane runs with an empty library, and changes cannot be saved "
                            "until the folder can be created.")
                 .arg(QDir::toNativeSeparators(storage.data_dir())));
    }
    const QString kept = storage.unreadable_backup_path();
    if (!kept.isEmpty()) {
        warn(this, QStringLiteral("Library file unreadable"),
             QStringLiteral("Your library file could not be read, so Orvane started with an "
                            "empty library. The unreadable file was kept as:\n%1")
                 .arg(QDir::toNativeSeparators(kept)));
    }
    const QString kept_settings = storage.unreadable_settings_backup_path();
    if (!kept_settings.isEmpty()) {
        warn(this, QStringLiteral("Settings file unreadable"),
             QStringLiteral("Your settings file could not be read, so Orvane started with the "
                            "default settings. The unreadable file was kept as:\n%1")
                 .arg(QDir::toNativeSeparators(kept_settings)));
    }
    const QString kept_trash = trash.unreadable_backup_path();
    if (!kept_trash.isEmpty()) {
        warn(this, QStringLiteral("Trash file unreadable"),
             QStringLiteral("The Trash file could not be read, so the Trash starts empty. The "
                            "unreadable file was kept as:\n%1")
                 .arg(QDir::toNativeSeparators(kept_trash)));
    }
}

} // namespace orvane
