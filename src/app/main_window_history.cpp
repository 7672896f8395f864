// What the window does around the command layer's history: the refresh
// that keeps the user's place when records change under a page.
#include "core/library_commands.h"
#include "main_window.h"
#include "ui_text.h"
#include "widgets/desktop_grid.h"

#include <QLabel>
#include <QStackedWidget>
#include <QUndoStack>

namespace orvane {

void MainWindow::clear_history()
{
    commands->clear_history();
}

void MainWindow::_refresh_keeping_place()
{
    // A folder page whose folder went; one opened for links whose folder
    // was missing already stays open.
    const std::vector<Category> shown = _desktop_folders;
    const auto gone = [this, &shown](const CategoryId &id) {
        return id && !_find_category(id) && find_category(shown, id);
    };
    // The desktop's folders follow even while another page shows.
    if (stack->currentIndex() != PAGE_DESKTOP && storage.categories() != _desktop_folders)
        refresh_desktop();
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
        // A rename shows at once in the title.
        if (const Category *category = _find_category(current_category_id))
            title_label->setText(QStringLiteral("\U0001F4C1  ") + category->name);
        refresh_folder_view();
        return;
    }
    _refresh_current_view();
}

} // namespace orvane
