// STUB: replaced by the grid work.
#include "widgets/desktop_grid.h"

namespace orvane {

FolderGridWidget::FolderGridWidget(QWidget *parent) : QListWidget(parent) {}
void FolderGridWidget::set_folders(const std::vector<Category> &, const std::map<CategoryId, int> &,
                                   const QString &)
{
}

LinkGridWidget::LinkGridWidget(FaviconService *, LinkHealthChecker *, QWidget *parent)
    : QListWidget(parent)
{
}
void LinkGridWidget::set_links(const std::vector<Link> &, const FolderNameResolver &) {}

} // namespace orvane
