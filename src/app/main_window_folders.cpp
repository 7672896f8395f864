// Folder commands: new, rename, delete, the unique-name rule and the Options menu.
#include "core/text_case.h"
#include "dialogs/category_dialog.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/toolbar.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

namespace orvane {

namespace {

// Both folder commands warn with this text when the chosen name clashes with an existing folder.
QString name_in_use_text(const QString &name)
{
    return QStringLiteral("A folder named '%1' already exists. Folder names must be unique.")
        .arg(name);
}

} // namespace

// Asks for a name, checks it against every folder with folder_name_taken, and warns and drops it
// on a clash; only an unused name reaches add_folder. A cancelled dialog does nothing.
void MainWindow::on_new_category()
{
    CategoryDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.get_name();
    if (folder_name_taken(storage_.categories(), name)) {
        warn(this, QStringLiteral("Name already in use"), name_in_use_text(name));
        return;
    }

    commands_->add_folder(name);
}

// An id with no folder behind it returns without a word. Unlike the new-folder check, this one
// passes the folder's own id along with the name.
void MainWindow::on_rename_category(const QString &category_id)
{
    const Category *category = find_category(storage_.categories(), category_id);
    if (!category)
        return;
    CategoryDialog dialog(this, category->name);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.get_name();
    if (folder_name_taken(storage_.categories(), name, category_id)) {
        warn(this, QStringLiteral("Duplicate name"), name_in_use_text(name));
        return;
    }

    commands_->rename_folder(category_id, name);
}

void MainWindow::on_delete_category(const QString &category_id)
{
    const Category *category = find_category(storage_.categories(), category_id);
    if (!category)
        return;
    const QString name = category->name;
    // next_link_order's value for the folder is used here as the number of links it holds: 0 adds
    // nothing to the question, 1 the singular, and 3 gives "Its 3 links go with it."
    const auto held = next_link_order(storage_.links(), category_id);
    QString question = QStringLiteral("Move '%1' to the Trash?").arg(name);
    if (held == 1)
        question += QStringLiteral(" Its 1 link goes with it.");
    else if (held > 1)
        question += QStringLiteral(" Its %1 links go with it.").arg(held);
    // The folder is deleted only once the user confirms; the dialog says the step can be undone.
    if (!confirm(this, QStringLiteral("Delete Folder"), question, MOVE_TO_TRASH, Undoable::yes))
        return;
    commands_->delete_folder(category_id);
}

// The Options menu works only on the folder page; elsewhere the call does nothing.
void MainWindow::show_folder_menu()
{
    if (page_ != Page::Folder)
        return;
    // Copied: the commands below may change the current folder.
    const CategoryId folder = current_folder();

    QMenu menu(this);
    QAction *rename = nullptr;
    QAction *export_folder = nullptr;
    QAction *remove = nullptr;
    // Rename, Export and Delete are offered only when there is a current folder; without one their
    // actions stay null, so the last branches can never match.
    if (folder) {
        rename = menu.addAction(QStringLiteral("Rename"));
        export_folder = menu.addAction(QStringLiteral("Export folder..."));
        menu.addSeparator();
    }
    // Each arrangement's action is paired with its order, so one loop enables them and one loop
    // acts on the choice.
    const std::pair<QAction *, LinkArrangement> arrangements[] = {
        {menu.addAction(QStringLiteral("Arrange by Name")), LinkArrangement::Name},
        {menu.addAction(QStringLiteral("Arrange by Address")), LinkArrangement::Address},
        {menu.addAction(QStringLiteral("Arrange by Date Added")), LinkArrangement::DateAdded},
    };
    // A next_link_order of 0 means the folder is empty: there is nothing to arrange or open, so
    // those items are greyed out.
    const bool empty = next_link_order(storage_.links(), folder) == 0;
    for (const auto &arrangement : arrangements)
        arrangement.first->setEnabled(!empty);
    menu.addSeparator();
    QAction *open_all = menu.addAction(QStringLiteral("Open All Links"));
    open_all->setEnabled(!empty);
    QAction *duplicates = menu.addAction(QStringLiteral("Find Duplicates"));
    if (folder) {
        menu.addSeparator();
        remove = menu.addAction(QStringLiteral("Delete Folder"));
    }
    menu.addSeparator();
    // The window's own undo and redo actions are added rather than copies, so they keep their
    // enabled state and text.
    menu.addAction(undo_action_);
    menu.addAction(redo_action_);

    const QPushButton *button = toolbar_->options_button();
    // The menu opens below the Options button and blocks until closed; a dismissed menu returns
    // null.
    QAction *chosen = menu.exec(button->mapToGlobal(button->rect().bottomLeft()));
    if (!chosen)
        return;
    if (chosen == open_all) {
        on_open_folder_links(folder);
        return;
    }
    if (chosen == duplicates) {
        show_duplicates();
        return;
    }
    for (const auto &arrangement : arrangements) {
        if (chosen == arrangement.first) {
            // The canvas's current column count is passed so the arranged tiles fill the width the
            // page shows.
            commands_->arrange_links(folder, arrangement.second,
                                     folder_page_->canvas()->flow_columns());
            return;
        }
    }
    if (chosen == rename)
        on_rename_category(*folder);
    else if (chosen == export_folder)
        on_export_folder(*folder);
    else if (chosen == remove)
        on_delete_category(*folder);
}

} // namespace orvane
