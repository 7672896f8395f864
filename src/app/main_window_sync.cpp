// Changes that reach the data folder from outside while the program runs: a
// sync tool bringing another machine's saves, or the user editing a file by
// hand. They are merged into memory once the folder has been quiet for a
// moment, and never under an open dialog, menu or drag.
#include "core/folder_watcher.h"
#include "core/library_merge.h"
#include "main_window.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace orvane {

namespace {

const QString IGNORED_COPIES = QStringLiteral("ignored_conflict_copies");

// The item data under `role` of the selected items of a grid.
QVariantList selected_data(const QAbstractItemView *view, int role)
{
    QVariantList out;
    if (!view->selectionModel())
        return out;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
        out << index.data(role);
    return out;
}

void reselect(QAbstractItemView *view, int role, const QVariantList &wanted)
{
    if (wanted.isEmpty() || !view->model() || !view->selectionModel())
        return;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!wanted.contains(index.data(role)))
            continue;
        view->selectionModel()->select(index, QItemSelectionModel::Select);
        if (!view->currentIndex().isValid() || !wanted.contains(view->currentIndex().data(role)))
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

} // namespace

void MainWindow::_watch_data_folder()
{
    _data_watcher = new DataFolderWatcher(storage.data_dir(),
                                          {storage.links_path(), storage.settings_path()}, this);
    _data_watcher->set_busy([this] { return _busy_with_user(); });
    connect(_data_watcher, &DataFolderWatcher::settled, this, &MainWindow::_merge_disk_changes);
    _data_watcher->start(); // nothing to read yet: the store has just loaded

    // A save that had to merge first changed memory under the command
    // that saved; the page is brought up to date once that command is done.
    connect(&storage, &Storage::changed_outside, this, [this] {
        _library_changed_outside = true;
        _data_watcher->check_soon();
        // Undoing across records that came from elsewhere would undo them too.
        // Deferred: this may run inside an undo step's own save.
        QTimer::singleShot(0, this, &MainWindow::clear_history);
    });
}

bool MainWindow::_busy_with_user() const
{
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QWidget::mouseGrabber() || QApplication::mouseButtons() != Qt::NoButton;
}

void MainWindow::_merge_disk_changes()
{
    if (storage.merge_settings_from_disk() == DiskChange::Merged)
        apply_theme();
    // An unreadable file (a sync tool mid-write) is left alone; its next
    // change brings us back here.
    storage.merge_links_from_disk();
    if (!_library_changed_outside)
        return;
    _library_changed_outside = false;
    _refresh_after_outside_change();
    const QStringList conflicts = storage.take_conflicts();
    if (!conflicts.isEmpty())
        info(this, QStringLiteral("Library merged"), conflict_notice(conflicts));
}

void MainWindow::_refresh_after_outside_change()
{
    if (_search_active) {
        const QVariantList selected = selected_data(search_grid, Qt::UserRole + 1);
        _search_timer->stop();
        _run_search(search_box->text().trimmed());
        reselect(search_grid, Qt::UserRole + 1, selected);
    } else if (_viewing_folder) {
        if (current_category_id && !_find_category(current_category_id)) {
            show_desktop(); // the folder was deleted elsewhere
            return;
        }
        const std::optional<QString> selected = link_canvas->_selected_id;
        auto scroll = qobject_cast<QScrollArea *>(link_canvas->parentWidget()->parentWidget());
        const QPoint at = scroll ? QPoint(scroll->horizontalScrollBar()->value(),
                                          scroll->verticalScrollBar()->value())
                                 : QPoint();
        open_folder(current_category_id); // its name may have changed too
        if (selected && link_canvas->tile(*selected))
            link_canvas->select_tile(selected);
        if (scroll) {
            scroll->horizontalScrollBar()->setValue(at.x());
            scroll->verticalScrollBar()->setValue(at.y());
        }
    } else {
        const QVariantList selected = selected_data(folder_grid, Qt::UserRole + 2);
        refresh_desktop();
        reselect(folder_grid, Qt::UserRole + 2, selected);
    }
}

void MainWindow::_offer_conflict_copies()
{
    const JsonValue *ignored = storage.settings.find(IGNORED_COPIES);
    JsonArray ignored_names = ignored && ignored->is_array() ? ignored->as_array() : JsonArray();
    bool merged = false;
    for (const QString &name : storage.conflict_copies()) {
        if (std::find(ignored_names.begin(), ignored_names.end(), JsonValue(name)) !=
            ignored_names.end())
            continue;
        if (!confirm(this, QStringLiteral("Conflict copy found"),
                     QStringLiteral("Merge the conflict copy %1 into your library?").arg(name))) {
            // Offered once: a copy the user keeps apart is not asked about again.
            ignored_names.push_back(JsonValue(name));
            storage.settings.insert(IGNORED_COPIES, JsonValue(ignored_names));
            _save_settings_or_warn();
            continue;
        }
        if (!storage.merge_conflict_copy(name)) {
            warn(this, QStringLiteral("Could not merge"), storage.last_error());
            continue;
        }
        merged = true;
    }
    if (!merged)
        return;
    clear_history();
    _library_changed_outside = false;
    _refresh_after_outside_change();
    const QStringList conflicts = storage.take_conflicts();
    if (!conflicts.isEmpty())
        info(this, QStringLiteral("Library merged"), conflict_notice(conflicts));
}

} // namespace orvane
