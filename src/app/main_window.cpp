/*
 * Builds the main window: a toolbar above a stack of desktop, folder, search, trash and duplicates
 * pages, each wired to window handlers or straight to LibraryCommands. The storage, the trash and
 * the commands are set up before any page, because the pages are built on them. Each
 * library_changed or trash_changed runs refresh_keeping_place, which keeps the desktop's folder
 * list current, leaves a folder page whose folder was removed, and refreshes the page showing.
 * show_page switches the stack by the Page value and calls show_chrome, which sets the toolbar's
 * buttons and title from page_ and the current selection count. Save failures and unconfirmed
 * saves come back to the user as warnings.
 */
#include "main_window.h"

#include "core/network.h"
#include "pages/desktop_page.h"
#include "pages/duplicates_page.h"
#include "pages/folder_page.h"
#include "pages/search_page.h"
#include "pages/trash_page.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"
#include "widgets/toolbar.h"
#include "widgets/trash_view.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace orvane {

namespace {

// The title shown on the desktop page; the other pages set their own titles in show_chrome.
const QString APP_TITLE = QStringLiteral("\U0001F517  Orvane");

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(Storage::LinksLoad::AtOnce, parent) {}

// storage_ is built in the initializer with the given load mode, so everything below can use it.
MainWindow::MainWindow(Storage::LinksLoad load, QWidget *parent)
    : QMainWindow(parent), storage_(load)
{
    setWindowTitle(QStringLiteral("Orvane"));
    resize(1020, 700);
    // Links and bookmark files dragged in from other programs.
    setAcceptDrops(true);

    // The store is a member and has already loaded the library by now.
    storage_.save_warning_handler = [this](const QString &reason) {
        report_save_uncertain(reason);
    };
    // The favicon cache lives in a subfolder of the storage's data directory, and the window owns
    // the service.
    favicon_service_ =
        new FaviconService(storage_.data_dir() + QStringLiteral("/favicon_cache"), this);
    health_checker_ = new LinkHealthChecker(this);

    // LibraryCommands takes both storage_ and trash_. The trash load on the next line takes its
    // clock from commands_, so this line must come first.
    commands_ = new LibraryCommands(storage_, trash_, this);
    // Deleted items older than the trash keeps them go now.
    trash_.load(commands_->now());
    // Failed saves from any command end in the same warning as failed settings saves.
    connect(commands_, &LibraryCommands::save_failed, this, &MainWindow::report_save_failure);
    connect(commands_, &LibraryCommands::trash_changed, this, &MainWindow::refresh_keeping_place);
    // forward is true for a refused redo and false for a refused undo.
    connect(commands_, &LibraryCommands::step_refused, this, [this](bool forward) {
        warn(this, forward ? QStringLiteral("Cannot redo") : QStringLiteral("Cannot undo"),
             QStringLiteral("The library has changed since this step, so it cannot be taken "
                            "back. Nothing was changed."));
    });
    // The pages follow the records, whichever command or step changed them.
    connect(&storage_, &Storage::library_changed, this, &MainWindow::refresh_keeping_place);

    // The actions follow the stack's enabled state. They must exist before build_ui, which hands
    // them to the desktop grid.
    QUndoStack *undo_stack = commands_->undo_stack();
    undo_action_ = undo_stack->createUndoAction(this, QStringLiteral("Undo"));
    // Undo is on Ctrl+Z; redo is on both Ctrl+Shift+Z and Ctrl+Y.
    undo_action_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    redo_action_ = undo_stack->createRedoAction(this, QStringLiteral("Redo"));
    redo_action_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Window-wide shortcuts; a focused text field keeps its own undo.
    addAction(undo_action_);
    addAction(redo_action_);

    // The pages have to exist before the theme is applied and before show_desktop reads them.
    build_ui();
    build_keys();
    apply_theme();
    // The folders, read while the window was being built.
    storage_.await_outline();
    // Shown only after await_outline, so the desktop grid's first refresh sees the folders.
    show_desktop();
    watch_data_folder();
    // Links still to be read at this point are left to read_links_after_first_paint.
    if (storage_.links_pending())
        read_links_after_first_paint();
}

// Lays out a central widget with the toolbar on top and the page stack taking all remaining
// height.
void MainWindow::build_ui()
{
    auto central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbar_ = new Toolbar(central);
    connect(toolbar_->back_button(), &QPushButton::clicked, this, &MainWindow::go_back);
    connect(toolbar_->search_field(), &QLineEdit::textChanged, this,
            &MainWindow::on_search_text_changed);
    connect(toolbar_->new_folder_button(), &QPushButton::clicked, this,
            &MainWindow::on_new_category);
    // The folder is the one showing at the moment of the click.
    connect(toolbar_->add_link_button(), &QPushButton::clicked, this,
            [this] { on_add_link(current_folder()); });
    connect(toolbar_->options_button(), &QPushButton::clicked, this, &MainWindow::show_folder_menu);
    connect(toolbar_->settings_button(), &QPushButton::clicked, this,
            &MainWindow::on_open_settings);
    layout->addWidget(toolbar_);

    // Pages are added in the same order as the Page values, because show_page picks the page with
    // setCurrentIndex(int(page)).
    stack_ = new QStackedWidget(central);

    desktop_page_ = new DesktopPage(storage_, trash_);
    FolderGridWidget *folders = desktop_page_->grid();
    connect(folders, &FolderGridWidget::folder_opened, this, &MainWindow::open_folder);
    connect(folders, &FolderGridWidget::rename_requested, this, &MainWindow::on_rename_category);
    connect(folders, &FolderGridWidget::delete_requested, this, &MainWindow::on_delete_category);
    connect(folders, &FolderGridWidget::export_requested, this, &MainWindow::on_export_folder);
    // A folder move goes straight to the commands, with no window handler in between.
    connect(folders, &FolderGridWidget::folder_moved, commands_, &LibraryCommands::move_folder);
    connect(folders, &FolderGridWidget::open_all_requested, this,
            &MainWindow::on_open_folder_links);
    connect(folders, &FolderGridWidget::selection_changed, this, &MainWindow::show_selection_count);
    connect(folders, &FolderGridWidget::trash_opened, this, &MainWindow::show_trash);
    connect(folders, &FolderGridWidget::empty_trash_requested, this, &MainWindow::on_empty_trash);
    // Hands the window's undo and redo actions to the desktop grid.
    folders->set_history_actions({undo_action_, redo_action_});
    stack_->addWidget(desktop_page_);

    folder_page_ = new FolderPage(storage_, favicon_service_, health_checker_);
    DesktopCanvas *canvas = folder_page_->canvas();
    connect(canvas, &DesktopCanvas::item_opened, this, &MainWindow::on_open_link);
    connect(canvas, &DesktopCanvas::edit_requested, this, &MainWindow::on_edit_link);
    connect(canvas, &DesktopCanvas::delete_requested, this, &MainWindow::on_delete_link);
    connect(canvas, &DesktopCanvas::move_to_requested, this, &MainWindow::on_move_link);
    // On failure the new cell stays in memory and the user has been told.
    connect(canvas, &DesktopCanvas::position_changed, commands_, &LibraryCommands::place_link);
    connect(canvas, &DesktopCanvas::positions_changed, commands_, &LibraryCommands::place_links);
    connect(canvas, &DesktopCanvas::open_many_requested, this, &MainWindow::on_open_links);
    connect(canvas, &DesktopCanvas::delete_many_requested, this, &MainWindow::on_delete_links);
    connect(canvas, &DesktopCanvas::move_many_requested, this, &MainWindow::on_move_links);
    connect(canvas, &DesktopCanvas::copy_requested, this, &MainWindow::on_copy_addresses);
    connect(canvas, &DesktopCanvas::check_requested, this, &MainWindow::on_check_links);
    connect(canvas, &DesktopCanvas::selection_changed, this, &MainWindow::show_selection_count);
    stack_->addWidget(folder_page_);

    search_page_ = new SearchPage(storage_, favicon_service_, health_checker_);
    LinkGridWidget *results = search_page_->grid();
    connect(results, &LinkGridWidget::item_opened, this, &MainWindow::on_open_link);
    connect(results, &LinkGridWidget::edit_requested, this, &MainWindow::on_edit_link);
    connect(results, &LinkGridWidget::delete_requested, this, &MainWindow::on_delete_link);
    connect(results, &LinkGridWidget::move_to_requested, this, &MainWindow::on_move_link);
    connect(results, &LinkGridWidget::show_in_folder_requested, this,
            &MainWindow::on_show_in_folder);
    connect(results, &LinkGridWidget::open_many_requested, this, &MainWindow::on_open_links);
    connect(results, &LinkGridWidget::delete_many_requested, this, &MainWindow::on_delete_links);
    connect(results, &LinkGridWidget::move_many_requested, this, &MainWindow::on_move_links);
    connect(results, &LinkGridWidget::copy_requested, this, &MainWindow::on_copy_addresses);
    connect(results, &LinkGridWidget::check_requested, this, &MainWindow::on_check_links);
    connect(results, &LinkGridWidget::selection_changed, this, &MainWindow::show_selection_count);
    stack_->addWidget(search_page_);

    trash_page_ = new TrashPage(trash_, favicon_service_);
    TrashView *trash_view = trash_page_->view();
    connect(trash_view, &TrashView::restore_requested, this, &MainWindow::on_restore_trash_item);
    connect(trash_view, &TrashView::delete_requested, this, &MainWindow::on_delete_forever);
    connect(trash_view, &TrashView::empty_requested, this, &MainWindow::on_empty_trash);
    connect(trash_view, &TrashView::restore_many_requested, this,
            &MainWindow::on_restore_trash_items);
    connect(trash_view, &TrashView::delete_many_requested, this,
            &MainWindow::on_delete_forever_items);
    connect(trash_view, &TrashView::selection_changed, this, &MainWindow::show_selection_count);
    stack_->addWidget(trash_page_);

    duplicates_page_ = new DuplicatesPage(storage_);
    connect(duplicates_page_, &DuplicatesPage::keep_one_requested, this,
            [this](const QString &, const QStringList &trash_ids) {
                commands_->delete_links(std::vector<QString>(trash_ids.begin(), trash_ids.end()));
            });
    connect(duplicates_page_, &DuplicatesPage::keep_all_requested, commands_,
            &LibraryCommands::keep_duplicates);
    connect(duplicates_page_, &DuplicatesPage::keep_oldest_requested, this,
            [this](const QStringList &trash_ids) {
                // The confirmation gives the number of links to be trashed, and nothing is deleted
                // unless the user confirms.
                if (confirm(this, QStringLiteral("Keep Oldest in Every Group"),
                            QStringLiteral("Keep the oldest link of every group and move the "
                                           "other %1 links to the Trash?")
                                .arg(trash_ids.size())))
                    commands_->delete_links(
                        std::vector<QString>(trash_ids.begin(), trash_ids.end()));
            });
    connect(commands_, &LibraryCommands::kept_duplicates_changed, this, [this] {
        // Refreshed only while the duplicates page shows; otherwise show_duplicates refreshes it
        // the next time it opens.
        if (page_ == Page::Duplicates)
            duplicates_page_->refresh();
    });
    stack_->addWidget(duplicates_page_);

    layout->addWidget(stack_, 1);
    setCentralWidget(central);
}

CategoryId MainWindow::current_folder() const
{
    // This is the folder on screen, or the folder a search was started from; on any other page
    // there is no folder, and that is what the add-link button passes on.
    const bool on_folder =
        page_ == Page::Folder || (page_ == Page::Search && before_search_ == Page::Folder);
    return on_folder ? folder_page_->folder() : std::nullopt;
}

void MainWindow::show_page(Page page)
{
    // page_ is set before show_chrome runs, because show_chrome reads it.
    page_ = page;
    stack_->setCurrentIndex(int(page));
    show_chrome();
}

void MainWindow::show_chrome()
{
    const bool desktop = page_ == Page::Desktop;
    const bool folder = page_ == Page::Folder;
    // The back button shows on the folder, trash and duplicates pages only.
    toolbar_->back_button()->setVisible(folder || page_ == Page::Trash ||
                                        page_ == Page::Duplicates);
    toolbar_->new_folder_button()->setVisible(desktop);
    toolbar_->add_link_button()->setVisible(folder);
    toolbar_->options_button()->setVisible(folder);
    switch (page_) {
    case Page::Desktop:
        toolbar_->set_title(APP_TITLE, true);
        break;
    case Page::Folder: {
        // A folder id that is not among the categories falls back to DEFAULT_FOLDER_NAME in the
        // title.
        const Category *category = find_category(storage_.categories(), folder_page_->folder());
        toolbar_->set_title(QStringLiteral("\U0001F4C1  ") +
                                (category ? category->name : DEFAULT_FOLDER_NAME),
                            false);
        break;
    }
    case Page::Search:
        toolbar_->set_title(QStringLiteral("🔍  Search results"), false);
        break;
    case Page::Trash:
        toolbar_->set_title(QStringLiteral("\U0001F5D1  Trash"), false);
        break;
    case Page::Duplicates:
        toolbar_->set_title(QStringLiteral("Duplicate links"), false);
        break;
    }
    // With more than one item selected, the count replaces the title: 3 selected tiles gives "3
    // selected". A single selection keeps the page title.
    if (const int selected = selected_count(); selected > 1)
        toolbar_->set_title(QStringLiteral("%1 selected").arg(selected), desktop);
}

// The signal's count is ignored; show_chrome reads the count again from the page showing.
void MainWindow::show_selection_count(int)
{
    show_chrome();
}

// Each page counts its own kind of selection, and the duplicates page always counts 0.
int MainWindow::selected_count() const
{
    switch (page_) {
    case Page::Desktop:
        return int(desktop_page_->grid()->selectedItems().size());
    case Page::Folder:
        return int(folder_page_->canvas()->_selection.size());
    case Page::Search:
        return int(search_page_->grid()->selectionModel()->selectedIndexes().size());
    case Page::Trash:
        return int(trash_page_->view()->list->selectedItems().size());
    case Page::Duplicates:
        return 0;
    }
    // Reached only if page_ holds a value outside the Page cases.
    return 0;
}

void MainWindow::show_desktop()
{
    show_page(Page::Desktop);
    desktop_page_->refresh();
    focus_page();
}

void MainWindow::open_folder(const CategoryId &category_id)
{
    // The folder is set before show_page, so show_chrome can find its name for the title.
    folder_page_->show_folder(category_id);
    show_page(Page::Folder);
    focus_page();
}

void MainWindow::show_trash()
{
    show_page(Page::Trash);
    trash_page_->refresh();
}

void MainWindow::show_duplicates()
{
    // Remembers the folder when the page is opened from a folder page. Opening it again from the
    // duplicates page keeps the folder already remembered, and opening it from any other page
    // clears it.
    if (page_ == Page::Folder)
        duplicates_from_ = folder_page_->folder();
    else if (page_ != Page::Duplicates)
        duplicates_from_.reset();
    show_page(Page::Duplicates);
    duplicates_page_->refresh();
    // The tree takes focus so the keyboard works on it at once.
    duplicates_page_->tree()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::refresh_current_page(bool keep_place)
{
    switch (page_) {
    case Page::Desktop:
        desktop_page_->refresh(keep_place);
        break;
    case Page::Folder:
        folder_page_->refresh(keep_place);
        break;
    case Page::Search:
        // The search page runs its query again instead of redrawing old results.
        search_page_->search_now(keep_place);
        break;
    case Page::Trash:
        trash_page_->refresh();
        break;
    case Page::Duplicates:
        duplicates_page_->refresh();
        break;
    }
}

void MainWindow::refresh_keeping_place()
{
    // A folder page whose folder went; one opened for links whose folder
    // was missing already stays open.
    const CategoryId folder = folder_page_->folder();
    // A folder counts as gone only when storage no longer has it but the desktop still shows it,
    // meaning it was removed since the desktop's last refresh. This is worked out before the
    // desktop refresh below, which would drop the folder from shown_folders.
    const bool folder_gone = folder && !find_category(storage_.categories(), folder) &&
                             find_category(desktop_page_->shown_folders(), folder);
    // The desktop's folders follow even while another page shows.
    if (page_ != Page::Desktop && storage_.categories() != desktop_page_->shown_folders())
        desktop_page_->refresh();
    // A search started in a folder that has since gone will go back to the desktop instead.
    if (page_ == Page::Search && before_search_ == Page::Folder && folder_gone)
        before_search_ = Page::Desktop;
    if (page_ == Page::Folder && folder_gone) {
        // No refresh_current_page after this, because show_desktop has already refreshed the
        // desktop.
        show_desktop();
        return;
    }
    // A rename shows at once in the title.
    if (page_ == Page::Folder)
        show_chrome();
    refresh_current_page();
}

bool MainWindow::save_settings_or_warn()
{
    // Returns false after warning the user, using the storage's last error as the reason.
    if (storage_.save_settings())
        return true;
    report_save_failure(storage_.last_error());
    return false;
}

void MainWindow::report_save_failure(const QString &error)
{
    warn(this, QStringLiteral("Could not save"),
         QStringLiteral("Your change could not be written to disk:\n%1\n\n"
                        "It is kept in memory and will be written by the next successful save.")
             .arg(error));
}

void MainWindow::report_save_uncertain(const QString &reason)
{
    // Told after the command has finished, once for a burst of saves.
    if (uncertain_notice_pending_)
        return;
    // The flag merges a burst of calls into one warning, carrying the first reason given; later
    // calls in the burst are dropped until the timer has run.
    uncertain_notice_pending_ = true;
    // A zero-delay timer shows the warning once the current event is done, so the command that
    // saved has finished first.
    QTimer::singleShot(0, this, [this, reason] {
        uncertain_notice_pending_ = false;
        warn(this, QStringLiteral("Saved, not confirmed on disk"),
             QStringLiteral("Your change was saved, but the system could not confirm that it is "
                            "safely on disk:\n%1\n\nIf the computer loses power soon, the "
                            "change may be lost.")
                 .arg(reason));
    });
}

QPoint MainWindow::move_menu_anchor(const QString &link_id) const
{
    // Inside a visible tile, the menu opens at the pointer; otherwise it opens at the tile's
    // centre. Outside the folder page, it opens at the pointer when the pointer is within the
    // window, or else at the window's centre. Every result is in global coordinates.
    const QPoint pointer = QCursor::pos();
    if (page_ == Page::Folder) {
        const QWidget *tile = folder_page_->canvas()->tile(link_id);
        if (tile && tile->isVisible()) {
            // The tile's area is built in global coordinates so it can be compared with
            // QCursor::pos().
            const QRect area(tile->mapToGlobal(QPoint(0, 0)), tile->size());
            return area.contains(pointer) ? pointer : area.center();
        }
    }
    // A search result's menu opened at the pointer; the window's centre
    // only when the pointer is elsewhere.
    return rect().contains(mapFromGlobal(pointer)) ? pointer : mapToGlobal(rect().center());
}

} // namespace orvane
