#pragma once

// The main window: the toolbar over a stack of four pages, and the commands
// a user gives it. It asks the user what a command needs (dialogs,
// confirmations), hands the change to LibraryCommands, and shows the page
// the user is on; the pages refresh from the store. Its implementation is
// split by concern:
//   main_window.cpp           frame, navigation, refresh, save reporting
//   main_window_theme.cpp     apply_theme
//   main_window_search.cpp    the search field and the search page
//   main_window_links.cpp     link commands
//   main_window_folders.cpp   folder commands and the Options menu
//   main_window_trash.cpp     the trash page's commands
//   main_window_settings.cpp  settings dialog, export and import
//   main_window_bookmarks.cpp browser bookmark files
//   main_window_launcher.cpp  the quick launcher, links offered from outside
//   main_window_drop.cpp      drops from other programs
//   main_window_keys.cpp      window shortcuts and the search field's keys
//   main_window_sync.cpp      changes other writers make in the data folder
//   main_window_startup.cpp   the links read after the first paint, notices

#include "core/dropped_links.h"
#include "core/library_commands.h"
#include "core/models.h"
#include "core/quick_launch.h"
#include "core/storage.h"
#include "core/trash.h"

#include <QMainWindow>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QStackedWidget;
class QTimer;
class QUndoStack;

namespace orvane {

class DataFolderWatcher;
class DesktopPage;
class FaviconService;
class FolderPage;
class LinkHealthChecker;
class SearchPage;
class QuickLauncher;
class Toolbar;
class TrashPage;
struct AddRequest;
class DuplicatesPage;

// Where the window is; the pages' order in its stack.
enum class Page
{
    Desktop,
    Folder,
    Search,
    Trash,
    Duplicates
};

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    // With Later, the window shows the folders from the file's outline and
    // reads the links after its first paint, or as soon as anything asks the
    // store for them, whichever comes first.
    explicit MainWindow(Storage::LinksLoad load, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What the program, tests and tools reach.
    Storage &storage() { return storage_; }
    const Storage &storage() const { return storage_; }
    Trash &trash() { return trash_; }
    const Trash &trash() const { return trash_; }
    LibraryCommands &commands() { return *commands_; }
    FaviconService *favicon_service() const { return favicon_service_; }
    LinkHealthChecker *health_checker() const { return health_checker_; }
    Toolbar *toolbar() const { return toolbar_; }
    DesktopPage *desktop_page() const { return desktop_page_; }
    FolderPage *folder_page() const { return folder_page_; }
    SearchPage *search_page() const { return search_page_; }
    TrashPage *trash_page() const { return trash_page_; }
    DuplicatesPage *duplicates_page() const { return duplicates_page_; }
    QAction *undo_action() const { return undo_action_; }
    QAction *redo_action() const { return redo_action_; }
    QuickLauncher *quick_launcher() const { return launcher_; }

    Page page() const { return page_; }
    // The folder of the folder page, or of the page a search started from.
    CategoryId current_folder() const;

    // Navigation.
    void show_desktop();
    void open_folder(const CategoryId &category_id);
    void show_trash();
    // Groups of links with the same address, to clean up.
    void show_duplicates();

    void apply_theme();

    // The user's commands, as the toolbar, menus and keys give them.
    void on_add_link(const CategoryId &category_id);
    void on_edit_link(const QString &link_id);
    void on_delete_link(const QString &link_id);
    void on_open_link(const QString &link_id);
    void on_move_link(const QString &link_id);
    // Many links at once: Open asks first above 20; Move to Trash asks once
    // and is one step.
    void on_open_links(const QStringList &link_ids);
    void on_delete_links(const QStringList &link_ids);
    void on_move_links(const QStringList &link_ids);
    void on_copy_addresses(const QStringList &link_ids);
    void on_check_links(const QStringList &link_ids);
    void on_open_folder_links(const CategoryId &category_id);
    // Ends the search and opens the link's folder with its tile selected.
    void on_show_in_folder(const QString &link_id);
    void on_new_category();
    void on_rename_category(const QString &category_id);
    void on_delete_category(const QString &category_id);
    void on_restore_trash_item(const QString &item_id);
    void on_delete_forever(const QString &item_id);
    void on_restore_trash_items(const QStringList &item_ids);
    void on_delete_forever_items(const QStringList &item_ids);
    void on_empty_trash();
    void on_open_settings();
    void on_export_library(const QString &path);
    void on_export_folder(const CategoryId &category_id);
    void on_import_library(const QString &path);
    void on_import_bookmarks(const QString &path);
    // Bookmarks read straight from the browsers' profiles on this computer.
    void on_import_from_browsers();
    void on_export_bookmarks(const QString &path);
    void show_folder_menu();

    // A link offered from outside (the command line, an orvane: link): never
    // added by itself. Raises the window and opens the Add Link dialog
    // filled in, saying where the address is kept already; an address that
    // is not http or https gets a message instead.
    void offer_link(const AddRequest &request);
    // The quick launcher (main_window_launcher.cpp).
    void open_launcher();

    // Settings are saved through this: on failure the change stays in
    // memory and the user is told once, with the reason.
    bool save_settings_or_warn();

    // Changes in the data folder are merged once it has been quiet this long.
    void set_disk_quiet_ms(int ms);

    // Once, after the window is shown: what the store could not do at start
    // (an unreadable library kept aside, a data directory it could not
    // create), offered conflict copies.
    void show_startup_notices();
    // The same from the event loop, once the links are read.
    void show_startup_notices_soon();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void build_ui();
    void build_keys();
    void show_page(Page page);
    // The toolbar for the page showing.
    void show_chrome();
    // The toolbar's title says "3 selected" while more than one item of the
    // page showing is.
    void show_selection_count(int count);
    // Asks before adding addresses the library already holds; true to go on.
    bool add_duplicate_anyway(const QStringList &urls);
    int selected_count() const;

    // Refreshes the page showing after its records changed; a folder gone
    // takes the window back to the desktop.
    void refresh_keeping_place();
    // After another writer's change: the same, keeping selections and the
    // scroll position.
    void refresh_after_outside_change();
    void refresh_current_page(bool keep_place = false);

    // The search field (main_window_search.cpp).
    void on_search_text_changed(const QString &text);
    void go_back();
    void focus_page();

    // Drops from other programs (main_window_drop.cpp).
    struct LinkDropTarget
    {
        bool ok = false;
        CategoryId folder;
        std::optional<QPoint> canvas_pos; // on the folder page
    };
    LinkDropTarget link_drop_target(const QPoint &window_pos) const;
    // What the drag carries, read once per drag: moves come many times a
    // second, and a large payload takes long to read.
    const DropContents &drop_contents(const QMimeData *mime);
    bool drop_wanted(const QMimeData *mime, const QPoint &window_pos);
    void add_dropped_links(const LinkDropTarget &target, const DropContents &dropped);
    // Where the move menu opens: at the link's tile, or at the pointer.
    QPoint move_menu_anchor(const QString &link_id) const;

    // Changes other writers make in the data folder while we run
    // (main_window_sync.cpp): merged once the folder has been quiet for
    // its quiet interval and no dialog, menu or drag is open.
    void watch_data_folder();
    bool busy_with_user() const;
    void merge_disk_changes();
    void offer_conflict_copies();
    void on_restore_snapshot();
    void report_snapshot_failure(const QString &reason);
    // Tells the conflicts and the texts cut by the merges since the last time.
    void tell_merge_outcome();

    // Saving outside commands, and what the user is told.
    void report_save_failure(const QString &error);
    void report_save_uncertain(const QString &reason);

    void fill_launcher(const QString &text);

    // The links read after the first paint (main_window_startup.cpp).
    void read_links_after_first_paint();
    void on_links_read();

    Storage storage_;
    Trash trash_{storage_.data_dir()};
    LibraryCommands *commands_ = nullptr;
    FaviconService *favicon_service_ = nullptr;
    LinkHealthChecker *health_checker_ = nullptr;

    Toolbar *toolbar_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    DesktopPage *desktop_page_ = nullptr;
    FolderPage *folder_page_ = nullptr;
    SearchPage *search_page_ = nullptr;
    TrashPage *trash_page_ = nullptr;
    DuplicatesPage *duplicates_page_ = nullptr;
    // The folder a Back from the duplicates page returns to (nothing: the desktop).
    std::optional<CategoryId> duplicates_from_;
    QAction *undo_action_ = nullptr;
    QAction *redo_action_ = nullptr;
    QuickLauncher *launcher_ = nullptr;
    QuickLaunch launch_ranking_;

    Page page_ = Page::Desktop;
    // The page a search was started from, and its folder.
    Page before_search_ = Page::Desktop;

    DataFolderWatcher *data_watcher_ = nullptr;
    bool library_changed_outside_ = false;

    // The drag under way and what it carries (see drop_contents).
    QPointer<const QMimeData> drop_mime_;
    DropContents drop_contents_;

    QTimer *links_timer_ = nullptr;
    std::vector<Category> outline_folders_;
    std::map<CategoryId, int> outline_counts_;
    bool notices_after_load_ = false;
    bool uncertain_notice_pending_ = false;
    bool snapshot_notice_pending_ = false;
};

} // namespace orvane
