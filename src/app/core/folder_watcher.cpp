#include "core/folder_watcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace orvane {

DataFolderWatcher::DataFolderWatcher(const QString &folder, const QStringList &files,
                                     QObject *parent)
    : QObject(parent), folder_(folder), files_(files), watcher_(new QFileSystemWatcher(this)),
      timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &DataFolderWatcher::on_quiet);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &DataFolderWatcher::on_changed);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &DataFolderWatcher::on_changed);
}

void DataFolderWatcher::start()
{
    // A missing folder only makes the watcher warn; there is nothing to see.
    if (QFileInfo::exists(folder_))
        watcher_->addPath(folder_);
    watch_files();
}

void DataFolderWatcher::check_soon()
{
    timer_->start(0);
}

void DataFolderWatcher::on_changed()
{
    watch_files();
    timer_->start(quiet_ms_);
}

void DataFolderWatcher::on_quiet()
{
    if (busy_ && busy_()) {
        timer_->start(quiet_ms_);
        return;
    }
    Q_EMIT settled();
}

void DataFolderWatcher::watch_files()
{
    // Sync tools replace files by renaming, which ends the watch on the old
    // file; editors write in place, which only the file's own watch sees.
    const QStringList watched = watcher_->files();
    for (const QString &path : files_)
        if (!watched.contains(path) && QFileInfo::exists(path))
            watcher_->addPath(path);
}

} // namespace orvane
