// The desktop page's refill and the search over all links.
#include "main_window.h"
#include "widgets/desktop_grid.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <map>

namespace orvane {

void MainWindow::refresh_desktop()
{
    std::vector<Category> folders = storage.categories();
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category &a, const Category &b) { return a.order < b.order; });
    FolderTally read;
    const FolderTally *tally = storage.pending_tally();
    if (!tally) {
        for (const Link &link : storage.links())
            read.add(link.category_id);
        tally = &read;
    }
    // Refilling scrolls the grid back to the top; keep the user's place.
    const int scrolled = folder_grid->verticalScrollBar()->value();
    folder_grid->set_folders(folders, tally->counts(), DEFAULT_FOLDER_NAME);
    _desktop_folders = storage.categories();
    folder_grid->set_trash_entry(int(trash.items.size()));
    folder_grid->verticalScrollBar()->setValue(scrolled);
    _desktop_hint->setVisible(tally->links() == 0);
    _place_desktop_hint();
}

void MainWindow::on_search_text_changed(const QString &text)
{
    if (!text.trimmed().isEmpty()) {
        if (!_search_active) {
            _search_active = true;
            _pre_search_page = stack->currentIndex();
            _pre_search_category = current_category_id;
            _set_search_chrome();
        }
        _search_timer->start();
        return;
    }
    _search_timer->stop();
    if (!_search_active)
        return;
    _search_active = false;
    if (_pre_search_page == PAGE_FOLDER)
        open_folder(_pre_search_category);
    else if (_pre_search_page == PAGE_TRASH)
        show_trash();
    else
        show_desktop();
}

void MainWindow::_on_search_debounced()
{
    if (_search_active)
        _run_search(search_box->text().trimmed());
}

void MainWindow::_set_search_chrome()
{
    stack->setCurrentIndex(PAGE_SEARCH);
    back_btn->hide();
    title_label->setText(QStringLiteral("🔍  Search results"));
    title_label->setObjectName(QStringLiteral("folderHeaderTitle"));
    new_category_btn->hide();
    add_link_btn->hide();
    folder_menu_btn->hide();
    _restyle_title();
}

void MainWindow::_run_search(const QString &query)
{
    _set_search_chrome();
    const std::vector<int> matches = _search.matches(storage.links(), query);
    search_grid->set_links(storage.links(), matches,
                           [this](const CategoryId &id) { return _folder_display_name(id); });
}

QString MainWindow::_folder_display_name(const CategoryId &category_id)
{
    if (const Category *c = _find_category(category_id))
        return c->name;
    return DEFAULT_FOLDER_NAME;
}

} // namespace orvane
