// Folder commands: new, rename, delete, the unique-name rule and the Options menu.
#include "core/text_case.h"
#include "dialogs/category_dialog.h"
#include "main_window.h"
#include "ui_text.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

namespace orvane {

namespace {

QString name_in_use_text(const QString &name)
{
    return QStringLiteral("A folder named '%1' already exists. Folder names must be unique.")
        .arg(name);
}

} // namespace

bool MainWindow::_category_name_taken(const QString &name, const CategoryId &exclude_id)
{
    return folder_name_taken(storage.categories(), name, exclude_id);
}

void MainWindow::on_new_category()
{
    CategoryDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.get_name();
    if (_category_name_taken(name)) {
        warn(this, QStringLiteral("Name already in use"), name_in_use_text(name));
        return;
    }

    commands->add_folder(name);
}

void MainWindow::on_rename_category(const QString &category_id)
{
    const Category *category = _find_category(category_id);
    if (!category)
        return;
    CategoryDialog dialog(this, category->name);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.get_name();
    if (_category_name_taken(name, category_id)) {
        warn(this, QStringLiteral("Duplicate name"), name_in_use_text(name));
        return;
    }

    commands->rename_folder(category_id, name);
}

void MainWindow::on_delete_category(const QString &category_id)
{
    const Category *category = _find_category(category_id);
    if (!category)
        return;
    const QString name = category->name;
    const auto held = next_link_order(storage.links(), category_id);
    QString question = QStringLiteral("Move '%1' to the Trash?").arg(name);
    if (held == 1)
        question += QStringLiteral(" Its 1 link goes with it.");
    else if (held > 1)
        question += QStringLiteral(" Its %1 links go with it.").arg(held);
    if (!confirm(this, QStringLiteral("Delete Folder"), question))
        return;
    commands->delete_folder(category_id);
}

void MainWindow::_show_folder_menu()
{
    if (!current_category_id)
        return;
    // Copied: the commands below may change the current folder.
    const QString category_id = *current_category_id;

    QMenu menu(this);
    QAction *rename = menu.addAction(QStringLiteral("Rename"));
    QAction *export_folder = menu.addAction(QStringLiteral("Export folder..."));
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("Delete Folder"));
    menu.addSeparator();
    menu.addAction(undo_action);
    menu.addAction(redo_action);

    QAction *chosen = menu.exec(folder_menu_btn->mapToGlobal(folder_menu_btn->rect().bottomLeft()));
    if (!chosen)
        return;
    if (chosen == rename)
        on_rename_category(category_id);
    else if (chosen == export_folder)
        on_export_folder(category_id);
    else if (chosen == remove)
        on_delete_category(category_id);
}

} // namespace orvane
