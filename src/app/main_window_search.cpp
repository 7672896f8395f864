// The search field: typing starts a search over every link and shows its
// page; emptying the field returns to the page the search started from.
#include "core/library_commands.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "widgets/desktop_canvas.h"
#include "widgets/toolbar.h"

#include <QLineEdit>
#include <QSignalBlocker>

namespace orvane {

void MainWindow::on_search_text_changed(const QString &text)
{
    if (!text.trimmed().isEmpty()) {
        if (page_ != Page::Search) {
            before_search_ = page_;
            show_page(Page::Search);
        }
        search_page_->search_soon(text.trimmed());
        return;
    }
    search_page_->cancel();
    if (page_ != Page::Search)
        return;
    if (before_search_ == Page::Folder)
        open_folder(folder_page_->folder());
    else if (before_search_ == Page::Trash)
        show_trash();
    else if (before_search_ == Page::Duplicates)
        show_duplicates();
    else
        show_desktop();
}

void MainWindow::on_show_in_folder(const QString &link_id)
{
    const Link *link = find_link(storage_.links(), link_id);
    // A link whose folder is gone is on no folder page.
    if (!link || (link->category_id && !find_category(storage_.categories(), link->category_id)))
        return;
    const CategoryId folder = link->category_id;
    {
        // Emptying the field would return to the page the search began on.
        const QSignalBlocker quiet(toolbar_->search_field());
        toolbar_->search_field()->clear();
    }
    search_page_->cancel();
    open_folder(folder);
    folder_page_->reveal(link_id);
    folder_page_->canvas()->setFocus(Qt::OtherFocusReason);
}

} // namespace orvane
