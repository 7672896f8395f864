// The trash page and its commands: restore, delete forever, empty.
#include "core/icon_generator.h"
#include "core/library_history.h"
#include "core/network.h"
#include "main_window.h"
#include "ui_text.h"
#include "widgets/desktop_grid.h"
#include "widgets/trash_view.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>
#include <algorithm>

namespace orvane {

namespace {

constexpr int TRASH_ICON = 40;

QString when_text(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace

void MainWindow::show_trash()
{
    _viewing_folder = false;
    _viewing_trash = true;
    current_category_id.reset();
    stack->setCurrentIndex(PAGE_TRASH);

    back_btn->setVisible(true);
    title_label->setText(QStringLiteral("\U0001F5D1  Trash"));
    title_label->setObjectName(QStringLiteral("folderHeaderTitle"));
    new_category_btn->setVisible(false);
    add_link_btn->setVisible(false);
    folder_menu_btn->setVisible(false);

    _restyle_title();
    refresh_trash();
}

void MainWindow::refresh_trash()
{
    // Newest first; of equal times the later deletion first.
    std::vector<const TrashItem *> items;
    for (auto it = trash.items.rbegin(); it != trash.items.rend(); ++it)
        items.push_back(&*it);
    std::stable_sort(items.begin(), items.end(), [](const TrashItem *a, const TrashItem *b) {
        return a->deleted_at > b->deleted_at;
    });

    std::vector<TrashView::Row> rows;
    rows.reserve(items.size());
    for (const TrashItem *item : items) {
        TrashView::Row row;
        row.item_id = item->id;
        const QString deleted = QStringLiteral("deleted %1").arg(when_text(item->deleted_at));
        if (item->kind == TrashItem::Kind::Folder) {
            const int n = int(item->links.size());
            row.title = item->name();
            row.detail = (n == 1 ? QStringLiteral("Folder with 1 link")
                                 : QStringLiteral("Folder with %1 links").arg(n)) +
                         QStringLiteral("  \u00B7  ") + deleted;
            row.icon = generate_folder_icon(row.title, TRASH_ICON);
        } else {
            const Link &link = item->links.front();
            row.title = link.title.isEmpty() ? link.url : link.title;
            if (row.title.isEmpty())
                row.title = QStringLiteral("(untitled)");
            const QString from = item->folder ? item->folder->name : DEFAULT_FOLDER_NAME;
            row.detail = QStringLiteral("From %1  \u00B7  %2").arg(from, deleted);
            const QPixmap favicon =
                favicon_service ? favicon_service->get_cached_pixmap(extract_domain(link.url))
                                : QPixmap();
            row.icon = compose_link_tile(link.title, link.description, link.color, favicon,
                                         std::nullopt, TRASH_ICON);
        }
        rows.push_back(std::move(row));
    }
    trash_view->set_rows(rows);
}

void MainWindow::on_restore_trash_item(const QString &item_id)
{
    commands->restore(item_id);
}

void MainWindow::on_delete_forever(const QString &item_id)
{
    const TrashItem *item = trash.find(item_id);
    if (!item)
        return;
    if (!confirm(this, QStringLiteral("Delete Forever"),
                 QStringLiteral("Delete '%1' forever? This cannot be undone.").arg(item->name())))
        return;
    commands->delete_forever(item_id);
}

void MainWindow::on_empty_trash()
{
    if (trash.items.empty())
        return;
    const int n = int(trash.items.size());
    if (!confirm(this, QStringLiteral("Empty Trash"),
                 (n == 1 ? QStringLiteral("Delete the 1 item in the Trash forever?")
                         : QStringLiteral("Delete all %1 items in the Trash forever?").arg(n)) +
                     QStringLiteral(" This cannot be undone.")))
        return;
    commands->empty_trash();
}

} // namespace orvane
