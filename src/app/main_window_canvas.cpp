#include "main_window.h"
#include "widgets/desktop_canvas.h"

namespace orvane {

void MainWindow::refresh_folder_view()
{
    link_canvas->set_links(storage.get_links_for_category(current_category_id));
}

void MainWindow::on_link_position_changed(const QString &link_id, int column, int row)
{
    Link *link = _find_link(link_id);
    if (!link)
        return;
    // Whole numbers, so the file shows the cell without a fraction.
    link->x = GridCoord::from_int(column);
    link->y = GridCoord::from_int(row);
    // On failure the new cell stays in memory and the user has been told;
    // the canvas already shows the tile there, so nothing is refreshed.
    _save_links_or_warn();
}

} // namespace orvane
