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

// Queues the read of the links once the folder grid has painted, so that
// they are read after the folders are on screen. Only this viewport's
// events pass it; everything else reaches the links through Storage's
// accessors, which read them when first asked.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QObject *parent, std::function<void()> then, QTimer *fallback)
        : QObject(parent), _then(std::move(then)), _fallback(fallback)
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The fallback counts from when the page is shown, not built.
        if (event->type() == QEvent::Show && _fallback->isActive())
            _fallback->start();
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Queued: it runs once this paint is on screen.
            QTimer::singleShot(0, parent(), _then);
        }
        return false;
    }

private:
    std::function<void()> _then;
    QTimer *_fallback;
};

} // namespace

void MainWindow::_read_links_after_first_paint()
{
    // What the page shows until the links are read.
    _outline_folders = storage.categories();
    if (const FolderTally *tally = storage.pending_tally())
        _outline_counts = tally->counts();
    connect(&storage, &Storage::links_read, this, &MainWindow::_on_links_read);
    const auto read = [this] { storage.load_pending_links(); };
    // Should nothing be painted at all (a window never exposed).
    _links_timer = new QTimer(this);
    _links_timer->setSingleShot(true);
    _links_timer->setInterval(1000);
    connect(_links_timer, &QTimer::timeout, this, read);
    folder_grid->viewport()->installEventFilter(new AfterFirstPaint(this, read, _links_timer));
    _links_timer->start();
}

void MainWindow::_on_links_read()
{
    if (_links_timer)
        _links_timer->stop();
    // The page shows what the outline gave; it changes only when the file
    // changed in between, and then after the event that may be on its way
    // to the page's items now.
    FolderTally read;
    for (const Link &link : storage.links())
        read.add(link.category_id);
    if (storage.categories() != _outline_folders || read.counts() != _outline_counts)
        QTimer::singleShot(0, this, &MainWindow::_refresh_current_view);
    _outline_folders.clear();
    _outline_counts.clear();
    if (_notices_after_load)
        QTimer::singleShot(0, this, &MainWindow::show_startup_notices);
}

void MainWindow::show_startup_notices_soon()
{
    if (storage.links_pending())
        _notices_after_load = true;
    else
        QTimer::singleShot(0, this, &MainWindow::show_startup_notices);
}

MainWindow::~MainWindow()
{
    // The children go after the members: nothing they do on the way may
    // reach the store.
    storage.disconnect(this);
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
