// Drops from other programs: web links onto the folder page or onto a folder
// on the desktop page, and bookmark or JSON files anywhere to import them.

#include "core/dropped_links.h"
#include "core/text_limit.h"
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
#include <QLocale>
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

const DropContents &MainWindow::drop_contents(const QMimeData *mime)
{
    // A pointer to the drag's own object: a new drag's payload is never
    // taken for the last one's.
    if (!drop_mime_ || drop_mime_ != mime) {
        drop_contents_ = read_drop(mime);
        drop_mime_ = mime;
    }
    return drop_contents_;
}

bool MainWindow::drop_wanted(const QMimeData *mime, const QPoint &window_pos)
{
    const DropContents &contents = drop_contents(mime);
    if (!contents.import_path.isEmpty())
        return true;
    return !contents.empty() && link_drop_target(window_pos).ok;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Entered: judge the contents, read afresh for this drag; the position
    // is judged by the moves that follow.
    drop_mime_ = nullptr;
    if (drop_contents(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    drop_mime_ = nullptr;
    drop_contents_ = DropContents();
    QMainWindow::dragLeaveEvent(event);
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
    drop_contents(event->mimeData());
    // The drag ends here; what it carried goes with it.
    const DropContents contents = std::exchange(drop_contents_, DropContents());
    drop_mime_ = nullptr;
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
    if (contents.empty() || !target.ok) {
        event->ignore();
        return;
    }
    if (contents.too_many) {
        event->ignore();
        warn(this, QStringLiteral("Too many links"),
             QStringLiteral("That drop holds more than %1 links, more than Orvane adds at once. "
                            "Drop them in smaller groups, or save them as a bookmark file and "
                            "import that.")
                 .arg(QLocale(QLocale::English).toString(MAX_DROPPED_LINKS)));
        return;
    }
    if (contents.links.empty()) {
        event->ignore();
        warn(this, QStringLiteral("Link too long"), addresses_too_long_note(contents.too_long));
        return;
    }
    event->acceptProposedAction();
    add_dropped_links(target, contents);
}

void MainWindow::add_dropped_links(const LinkDropTarget &target, const DropContents &dropped)
{
    QStringList urls;
    urls.reserve(qsizetype(dropped.links.size()));
    for (const DroppedLink &d : dropped.links)
        urls << d.url;
    if (!add_duplicate_anyway(urls))
        return;
    std::vector<Link> links;
    links.reserve(dropped.links.size());
    for (const DroppedLink &d : dropped.links) {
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
    const int added = int(links.size());
    commands_->add_links(target.folder, std::move(links));

    QStringList notes;
    if (dropped.too_long > 0)
        notes << addresses_too_long_note(dropped.too_long);
    if (dropped.titles_cut > 0)
        notes << texts_cut_note(dropped.titles_cut);
    if (!notes.isEmpty())
        info(this, QStringLiteral("Links added"),
             (added == 1 ? QStringLiteral("Added 1 link.")
                         : QStringLiteral("Added %1 links.").arg(added)) +
                 QLatin1Char(' ') + notes.join(QLatin1Char(' ')));
}

} // namespace orvane
