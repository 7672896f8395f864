#pragma once

// Watches the data folder for changes other writers make (a sync tool, a hand
// edit) and says when they have settled: once the folder has been quiet for
// an interval and the owner is not busy.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QFileSystemWatcher;
class QTimer;

namespace orvane {

constexpr int FOLDER_QUIET_MS = 400;

class DataFolderWatcher : public QObject
{
    Q_OBJECT

public:
    // `files` lie in `folder`; they need not exist yet.
    DataFolderWatcher(const QString &folder, const QStringList &files, QObject *parent = nullptr);

    // Begins watching. Nothing is signalled until something changes: what
    // is on disk now is taken as already read.
    void start();

    // Takes effect from the next change.
    void set_quiet_ms(int ms) { quiet_ms_ = ms; }
    int quiet_ms() const { return quiet_ms_; }

    // While it returns true, settled() waits another quiet interval.
    void set_busy(std::function<bool()> busy) { busy_ = std::move(busy); }

    // Something changed that the watch may not show: settled() from the
    // event loop, without the quiet interval (still held back while busy).
    void check_soon();

Q_SIGNALS:
    void settled();

private:
    void on_changed();
    void on_quiet();
    void watch_files();

    QString folder_;
    QStringList files_;
    QFileSystemWatcher *watcher_;
    QTimer *timer_;
    int quiet_ms_ = FOLDER_QUIET_MS;
    std::function<bool()> busy_;
};

} // namespace orvane
