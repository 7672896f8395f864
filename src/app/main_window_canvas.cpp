#include "main_window.h"
#include "widgets/desktop_canvas.h"

#include <QLabel>

namespace orvane {

void MainWindow::refresh_folder_view()
{
    const std::vector<Link> links = storage.get_links_for_category(current_category_id);
    link_canvas->set_links(links);
    _folder_hint->setVisible(links.empty());
    if (!links.empty())
        return;
    _folder_hint->adjustSize();
    _folder_hint->move(0, 0);
}

void MainWindow::on_link_position_changed(const QString &link_id, int column, int row)
{
    // On failure the new cell stays in memory and the user has been told.
    commands->place_link(link_id, column, row);
}

} // namespace orvane
