// The search field: typing starts a search over every link and shows its
// page; emptying the field returns to the page the search started from.
#include "main_window.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "widgets/toolbar.h"

#include <QLineEdit>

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

} // namespace orvane
