// Drops from other programs: web links onto the folder page or onto a folder
// on the desktop page, and bookmark or JSON files anywhere to import them.

#include "core/dropped_links.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStackedWidget>

namespace orvane {

MainWindow::LinkDropTarget MainWindow::link_drop_target(const QPoint &window_pos) const
{
    LinkDropTarget target;
    if (page_ == Page::Folder) {
        // Only over the visible part of the canvas, not the toolbar.
        QWidget *viewport = folder_page_->canvas()->parentWidget();
        if (viewport && viewport->rect().contains(viewport->mapFrom(this, window_pos))) {
            target.ok = true;
            target.folder = folder_page_->folder();
            target.canvas_pos = folder_page_->canvas()->mapFrom(this, window_pos);
        }
    } else if (page_ == Page::Desktop) {
        const FolderGridWidget *grid = desktop_page_->grid();
        QWidget *viewport = grid->viewport();
        const QModelIndex index = grid->indexAt(viewport->mapFrom(this, window_pos));
        if (index.isValid()) {
            target.ok = true;
            const QVariant id = index.data(CATEGORY_ID_ROLE);
            if (id.isValid())
                target.folder = id.toString();
        }
    }
    return target;
}

bool MainWindow::drop_wanted(const QMimeData *mime, const QPoint &window_pos) const
{
    const DropContents contents = read_drop(mime);
    if (!contents.import_path.isEmpty())
        return true;
    return !contents.links.empty() && link_drop_target(window_pos).ok;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Entered: judge the contents; the position is judged by the moves that follow.
    if (read_drop(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (drop_wanted(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const DropContents contents = read_drop(event->mimeData());
    if (!contents.import_path.isEmpty()) {
        event->acceptProposedAction();
        const QString path = contents.import_path;
        if (!confirm(this, QStringLiteral("Import"),
                     QStringLiteral("Import %1?").arg(QFileInfo(path).fileName())))
            return;
        if (is_bookmark_html_file(path))
            on_import_bookmarks(path);
        else
            on_import_library(path);
        return;
    }
    const LinkDropTarget target = link_drop_target(pos);
    if (contents.links.empty() || !target.ok) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    add_dropped_links(target, contents.links);
}

void MainWindow::add_dropped_links(const LinkDropTarget &target,
                                   const std::vector<DroppedLink> &dropped)
{
    QStringList urls;
    for (const DroppedLink &d : dropped)
        urls << d.url;
    if (!add_duplicate_anyway(urls))
        return;
    std::vector<Link> links;
    links.reserve(dropped.size());
    for (const DroppedLink &d : dropped) {
        Link link;
        link.title = d.title;
        link.url = d.url;
        links.push_back(std::move(link));
    }
    if (target.canvas_pos) {
        // The tiles land around the pointer, the first centred under it as a
        // dragged tile would.
        const QPoint top_left = *target.canvas_pos - QPoint(TILE_W / 2, TILE_H / 2);
        const std::vector<Cell> cells = folder_page_->canvas()->free_cells_near(
            DesktopCanvas::_pixel_to_cell(top_left.x(), top_left.y()), int(links.size()));
        for (std::size_t i = 0; i < links.size(); ++i) {
            links[i].x = GridCoord::from_int(cells[i].column);
            links[i].y = GridCoord::from_int(cells[i].row);
        }
    }
    // The page shows what memory holds, saved or not.
    commands_->add_links(target.folder, std::move(links));
}

} // namespace orvane
