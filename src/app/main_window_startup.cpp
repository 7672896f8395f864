// Start-up: the links read after the window's first paint, and what the
// store could not do at start.
#include "main_window.h"
#include "pages/desktop_page.h"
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

void MainWindow::read_links_after_first_paint()
{
    // What the page shows until the links are read.
    outline_folders_ = storage_.categories();
    if (const FolderTally *tally = storage_.pending_tally())
        outline_counts_ = tally->counts();
    connect(&storage_, &Storage::links_read, this, &MainWindow::on_links_read);
    const auto read = [this] { storage_.load_pending_links(); };
    // Should nothing be painted at all (a window never exposed).
    links_timer_ = new QTimer(this);
    links_timer_->setSingleShot(true);
    links_timer_->setInterval(1000);
    connect(links_timer_, &QTimer::timeout, this, read);
    desktop_page_->grid()->viewport()->installEventFilter(
        new AfterFirstPaint(this, read, links_timer_));
    links_timer_->start();
}

void MainWindow::on_links_read()
{
    if (links_timer_)
        links_timer_->stop();
    // The page shows what the outline gave; it changes only when the file
    // changed in between, and then after the event that may be on its way
    // to the page's items now.
    FolderTally read;
    for (const Link &link : storage_.links())
        read.add(link.category_id);
    if (storage_.categories() != outline_folders_ || read.counts() != outline_counts_)
        QTimer::singleShot(0, this, [this] { refresh_current_page(); });
    outline_folders_.clear();
    outline_counts_.clear();
    if (notices_after_load_)
        QTimer::singleShot(0, this, &MainWindow::show_startup_notices);
}

void MainWindow::show_startup_notices_soon()
{
    if (storage_.links_pending())
        notices_after_load_ = true;
    else
        QTimer::singleShot(0, this, &MainWindow::show_startup_notices);
}

MainWindow::~MainWindow()
{
    // The children go after the members: nothing they do on the way may
    // reach the store.
    storage_.disconnect(this);
}

void MainWindow::show_startup_notices()
{
    offer_conflict_copies();
    if (!storage_.data_dir_ok()) {
        warn(this, QStringLiteral("Data folder unavailable"),
             QStringLiteral("The data folder could not be created:\n%1\n\n"
                            "Orvane runs with an empty library, and changes cannot be saved "
                            "until the folder can be created.")
                 .arg(QDir::toNativeSeparators(storage_.data_dir())));
    }
    const QString kept = storage_.unreadable_backup_path();
    if (!kept.isEmpty()) {
        warn(this, QStringLiteral("Library file unreadable"),
             QStringLiteral("Your library file could not be read, so Orvane started with an "
                            "empty library. The unreadable file was kept as:\n%1")
                 .arg(QDir::toNativeSeparators(kept)));
    }
    const QString kept_settings = storage_.unreadable_settings_backup_path();
    if (!kept_settings.isEmpty()) {
        warn(this, QStringLiteral("Settings file unreadable"),
             QStringLiteral("Your settings file could not be read, so Orvane started with the "
                            "default settings. The unreadable file was kept as:\n%1")
                 .arg(QDir::toNativeSeparators(kept_settings)));
    }
    const QString kept_trash = trash_.unreadable_backup_path();
    if (!kept_trash.isEmpty()) {
        warn(this, QStringLiteral("Trash file unreadable"),
             QStringLiteral("The Trash file could not be read, so the Trash starts empty. The "
                            "unreadable file was kept as:\n%1")
                 .arg(QDir::toNativeSeparators(kept_trash)));
    }
}

} // namespace orvane
