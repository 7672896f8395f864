// Changes that reach the data folder from outside while the program runs: a
// sync tool bringing another machine's saves, or the user editing a file by
// hand. They are merged into memory once the folder has been quiet for a
// moment, and never under an open dialog, menu or drag.
#include "core/folder_watcher.h"
#include "core/library_merge.h"
#include "core/snapshots.h"
#include "core/text_limit.h"
#include "dialogs/snapshot_dialog.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "ui_text.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace orvane {

namespace {

const QString IGNORED_COPIES = QStringLiteral("ignored_conflict_copies");

} // namespace

void MainWindow::tell_merge_outcome()
{
    const QStringList conflicts = storage_.take_conflicts();
    const int cut = storage_.take_texts_cut();
    QStringList parts;
    if (!conflicts.isEmpty())
        parts << conflict_notice(conflicts);
    if (cut > 0)
        parts << texts_cut_note(cut);
    if (!parts.isEmpty())
        info(this, QStringLiteral("Library merged"), parts.join(QStringLiteral("\n\n")));
}

void MainWindow::watch_data_folder()
{
    // Outside changes that would take away many links are asked about;
    // the user's own deletions never get here (they have undo).
    storage_.mass_removal_guard = [this](int lost, int total) {
        return ask_mass_removal(this, lost, total);
    };
    storage_.snapshot_failure_handler = [this](const QString &reason) {
        report_snapshot_failure(reason);
    };
    data_watcher_ = new DataFolderWatcher(storage_.data_dir(),
                                          {storage_.links_path(), storage_.settings_path()}, this);
    data_watcher_->set_busy([this] { return busy_with_user(); });
    connect(data_watcher_, &DataFolderWatcher::settled, this, &MainWindow::merge_disk_changes);
    data_watcher_->start(); // nothing to read yet: the store has just loaded

    // A save that had to merge first changed memory under the command
    // that saved; the page is brought up to date once that command is done.
    connect(&storage_, &Storage::changed_outside, this, [this] {
        library_changed_outside_ = true;
        data_watcher_->check_soon();
        // Undoing across records that came from elsewhere would undo them too.
        // Deferred: this may run inside an undo step's own save.
        QTimer::singleShot(0, commands_, &LibraryCommands::clear_history);
    });
}

bool MainWindow::busy_with_user() const
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QWidget::mouseGrabber() || QApplication::mouseButtons() != Qt::NoButton;
}

void MainWindow::merge_disk_changes()
{
    if (storage_.merge_settings_from_disk() == DiskChange::Merged)
        apply_theme();
    // An unreadable file (a sync tool mid-write) is left alone; its next
    // change brings us back here.
    storage_.merge_links_from_disk();
    if (!library_changed_outside_)
        return;
    library_changed_outside_ = false;
    refresh_after_outside_change();
    tell_merge_outcome();
}

void MainWindow::refresh_after_outside_change()
{
    const CategoryId folder = folder_page_->folder();
    if (page_ == Page::Folder && folder && !find_category(storage_.categories(), folder)) {
        show_desktop(); // the folder was deleted elsewhere
        return;
    }
    if (page_ != Page::Desktop && storage_.categories() != desktop_page_->shown_folders())
        desktop_page_->refresh();
    if (page_ == Page::Folder)
        show_chrome(); // its name may have changed too
    refresh_current_page(true);
}

void MainWindow::report_snapshot_failure(const QString &reason)
{
    // Told after what it came before has finished, once for a burst.
    if (snapshot_notice_pending_)
        return;
    snapshot_notice_pending_ = true;
    QTimer::singleShot(0, this, [this, reason] {
        snapshot_notice_pending_ = false;
        warn(this, QStringLiteral("No snapshot kept"),
             QStringLiteral("Orvane could not keep a snapshot of your library:\n%1\n\nYour "
                            "library itself is saved as usual.")
                 .arg(reason));
    });
}

void MainWindow::on_restore_snapshot()
{
    const QDateTime now = commands_->now();
    const Library current{storage_.categories(), storage_.links(), storage_.library_extra()};
    SnapshotDialog dialog(
        list_snapshots(storage_.data_dir()),
        [&current, now](const SnapshotInfo &info, QString *problem) -> std::optional<RestoreDiff> {
            const auto contents = read_snapshot(info.path, now, problem);
            if (!contents)
                return std::nullopt;
            return restore_diff(current, contents->library);
        },
        this);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    QString problem;
    const auto contents = read_snapshot(dialog.chosen()->path, now, &problem);
    if (!contents) {
        warn(this, QStringLiteral("Could not restore"),
             QStringLiteral("The snapshot cannot be read: %1").arg(problem));
        return;
    }
    // One step: Undo brings back the library as it was a moment ago.
    commands_->restore_snapshot(contents->library, contents->trash);
}

void MainWindow::set_disk_quiet_ms(int ms)
{
    data_watcher_->set_quiet_ms(ms);
}

void MainWindow::offer_conflict_copies()
{
    const JsonValue *ignored = storage_.settings.find(IGNORED_COPIES);
    JsonArray ignored_names = ignored && ignored->is_array() ? ignored->as_array() : JsonArray();
    bool merged = false;
    for (const QString &name : storage_.conflict_copies()) {
        if (std::find(ignored_names.begin(), ignored_names.end(), JsonValue(name)) !=
            ignored_names.end())
            continue;
        if (!confirm(this, QStringLiteral("Conflict copy found"),
                     QStringLiteral("Merge the conflict copy %1 into your library?").arg(name))) {
            // Offered once: a copy the user keeps apart is not asked about again.
            ignored_names.push_back(JsonValue(name));
            storage_.settings.insert(IGNORED_COPIES, JsonValue(ignored_names));
            save_settings_or_warn();
            continue;
        }
        if (!storage_.merge_conflict_copy(name)) {
            warn(this, QStringLiteral("Could not merge"), storage_.last_error());
            continue;
        }
        merged = true;
    }
    if (!merged)
        return;
    commands_->clear_history();
    library_changed_outside_ = false;
    refresh_after_outside_change();
    tell_merge_outcome();
}

} // namespace orvane
