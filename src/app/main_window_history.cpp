// The undo stack: every library change is recorded as one step; undo and
// redo put back the exact records, save once and refresh what is showing.
#include "core/library_history.h"
#include "main_window.h"
#include "ui_text.h"
#include "widgets/desktop_grid.h"

#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QUndoStack>

namespace orvane {

QString _step_name(const QString &name)
{
    constexpr int MAX = 40;
    QString shown = name.size() <= MAX ? name : name.left(MAX - 1) + QChar(0x2026);
    // The step names Undo and Redo actions, where '&' marks a shortcut letter.
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

bool MainWindow::_record(const std::function<QString()> &change)
{
    const LibraryLists lists{storage.categories, storage.links, trash.items};
    const LibraryCheckpoint before(lists);
    const QString text = change();
    LibraryChange diff = LibraryChange::between(before, lists);
    if (diff.changes_trash())
        trash.dirty = true;
    // Whatever takes records out of the trash reaches the library file first,
    // so that a failed second write never loses them.
    const bool trash_first = !diff.fills_trash(false);
    if (!diff.empty()) {
        // Pushed before saving: a change kept in memory after a failed save
        // can still be taken back.
        undo_stack->push(
            new LibraryCommand(text, std::move(diff), [this](const LibraryChange &c, bool forward) {
                _step_history(c, forward);
            }));
    }
    return _save_library_and_trash(trash_first);
}

bool MainWindow::_save_library_and_trash(bool trash_first)
{
    if (trash_first && trash.dirty && !trash.save()) {
        _report_save_failure(trash.last_error());
        return false;
    }
    if (!_save_links_or_warn())
        return false;
    if (trash.dirty && !trash.save()) {
        _report_save_failure(trash.last_error());
        return false;
    }
    return true;
}

void MainWindow::clear_history()
{
    undo_stack->clear();
}

void MainWindow::_step_history(const LibraryChange &change, bool forward)
{
    const LibraryLists lists{storage.categories, storage.links, trash.items};
    if (!change.apply(lists, forward)) {
        // Only a change made outside the history gets here; stepping across
        // it would scramble the library, so the history ends instead.
        QTimer::singleShot(0, undo_stack, &QUndoStack::clear);
        warn(this, forward ? QStringLiteral("Cannot redo") : QStringLiteral("Cannot undo"),
             QStringLiteral("The library has changed since this step, so it cannot be taken "
                            "back. Nothing was changed."));
        return;
    }
    if (change.changes_trash())
        trash.dirty = true;
    // A failed save is told and the records stay as undone; the page shows
    // them either way.
    _save_library_and_trash(!change.fills_trash(!forward));
    _refresh_keeping_place();
}

void MainWindow::_refresh_keeping_place()
{
    const auto gone = [this](const CategoryId &id) { return id && !_find_category(id); };
    if (_search_active) {
        if (_pre_search_page == PAGE_FOLDER && gone(_pre_search_category)) {
            _pre_search_page = PAGE_DESKTOP;
            _pre_search_category.reset();
            _viewing_folder = false;
            current_category_id.reset();
        }
        _refresh_current_view();
        return;
    }
    if (_viewing_folder && gone(current_category_id)) {
        show_desktop();
        return;
    }
    if (_viewing_folder) {
        // A rename taken back shows at once in the title.
        if (const Category *category = _find_category(current_category_id))
            title_label->setText(QStringLiteral("\U0001F4C1  ") + category->name);
        refresh_folder_view();
        return;
    }
    _refresh_current_view();
}

} // namespace orvane
