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
    Link *link = _find_link(link_id);
    if (!link)
        return;
    // On failure the new cell stays in memory and the user has been told;
    // the canvas already shows the tile there, so nothing is refreshed.
    _record([&] {
        // Whole numbers, so the file shows the cell without a fraction.
        link->x = GridCoord::from_int(column);
        link->y = GridCoord::from_int(row);
        return QStringLiteral("dragging '%1'").arg(_step_name(link->title));
    });
}

} // namespace orvane
