// The trash page's commands: restore, delete forever, empty.
#include "main_window.h"
#include "ui_text.h"

namespace orvane {

void MainWindow::on_restore_trash_item(const QString &item_id)
{
    commands_->restore(item_id);
}

void MainWindow::on_delete_forever(const QString &item_id)
{
    const TrashItem *item = trash_.find(item_id);
    if (!item)
        return;
    if (!confirm(this, QStringLiteral("Delete Forever"),
                 QStringLiteral("Delete '%1' forever? This cannot be undone.").arg(item->name()),
                 QStringLiteral("Delete Forever"), Undoable::no))
        return;
    commands_->delete_forever(item_id);
}

void MainWindow::on_restore_trash_items(const QStringList &item_ids)
{
    commands_->restore_items(std::vector<QString>(item_ids.begin(), item_ids.end()));
}

void MainWindow::on_delete_forever_items(const QStringList &item_ids)
{
    if (!confirm(
            this, QStringLiteral("Delete Forever"),
            QStringLiteral("Delete %1 items forever? This cannot be undone.").arg(item_ids.size()),
            QStringLiteral("Delete Forever"), Undoable::no))
        return;
    commands_->delete_forever_items(std::vector<QString>(item_ids.begin(), item_ids.end()));
}

void MainWindow::on_empty_trash()
{
    if (trash_.items.empty())
        return;
    const int n = int(trash_.items.size());
    if (!confirm(this, QStringLiteral("Empty Trash"),
                 (n == 1 ? QStringLiteral("Delete the 1 item in the Trash forever?")
                         : QStringLiteral("Delete all %1 items in the Trash forever?").arg(n)) +
                     QStringLiteral(" This cannot be undone."),
                 QStringLiteral("Empty Trash"), Undoable::no))
        return;
    commands_->empty_trash();
}

} // namespace orvane
