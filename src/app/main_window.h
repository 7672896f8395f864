#pragma once

// The main window: toolbar, the stack of three pages and every command on
// links and folders. Its implementation is split by concern:
//   main_window.cpp           frame, navigation, look-ups, save reporting
//   main_window_theme.cpp     apply_theme
//   main_window_search.cpp    refresh_desktop and search
//   main_window_canvas.cpp    the folder page's canvas handlers
//   main_window_links.cpp     link commands
//   main_window_folders.cpp   folder commands
//   main_window_settings.cpp  settings dialog, export and import
//   main_window_bookmarks.cpp browser bookmark files
//   main_window_drop.cpp      drops from other programs
//   main_window_keys.cpp      the keyboard
//   main_window_history.cpp   the undo stack: recording, undo and redo
//   main_window_trash.cpp     the trash page and its commands
//   main_window_startup.cpp   the links read after the first paint, notices

#include "core/library_commands.h"
#include "core/link_search.h"
#include "core/models.h"
#include "core/storage.h"
#include "core/trash.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QAction;
class QLabel;
class QMimeData;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QUndoStack;

namespace orvane {

class DataFolderWatcher;
class DesktopCanvas;
struct DroppedLink;
class FaviconService;
class FolderGridWidget;
class LinkGridWidget;
class LinkHealthChecker;
class LibraryChange;
class TrashView;

constexpr int PAGE_DESKTOP = 0;
constexpr int PAGE_FOLDER = 1;
constexpr int PAGE_SEARCH = 2;
constexpr int PAGE_TRASH = 3;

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

    Storage storage;
    Trash trash{storage.data_dir()};
    // Every change of the library and the trash; the views follow Storage.
    LibraryCommands *commands = nullptr;
    FaviconService *favicon_service = nullptr;
    LinkHealthChecker *health_checker = nullptr;

    CategoryId current_category_id;
    bool _viewing_folder = false;
    bool _viewing_trash = false;
    bool _search_active = false;
    int _pre_search_page = PAGE_DESKTOP;
    CategoryId _pre_search_category;
    QTimer *_search_timer = nullptr;

    QStackedWidget *stack = nullptr;
    FolderGridWidget *folder_grid = nullptr;
    DesktopCanvas *link_canvas = nullptr;
    LinkGridWidget *search_grid = nullptr;
    TrashView *trash_view = nullptr;
    QPushButton *back_btn = nullptr;
    QLabel *title_label = nullptr;
    QLineEdit *search_box = nullptr;
    QPushButton *new_category_btn = nullptr;
    QPushButton *add_link_btn = nullptr;
    QPushButton *folder_menu_btn = nullptr;

    // Frame and navigation.
    void show_desktop();
    void open_folder(const CategoryId &category_id);
    void _restyle_title();
    void _refresh_current_view();
    const Link *_find_link(const QString &link_id) const;
    const Category *_find_category(const CategoryId &category_id) const;
    QWidget *_wrap(QWidget *widget);

    // Theme.
    void apply_theme();

    // Desktop page and search.
    void refresh_desktop();
    void on_search_text_changed(const QString &text);
    void _on_search_debounced();
    void _set_search_chrome();
    void _run_search(const QString &query);
    QString _folder_display_name(const CategoryId &category_id);

    // Folder page.
    void refresh_folder_view();
    void on_link_position_changed(const QString &link_id, int column, int row);

    // Link commands.
    void on_add_link(const CategoryId &category_id);
    void on_edit_link(const QString &link_id);
    void on_delete_link(const QString &link_id);
    void on_open_link(const QString &link_id);
    void on_move_link(const QString &link_id);

    // Folder commands.
    bool _category_name_taken(const QString &name, const CategoryId &exclude_id = std::nullopt);
    void on_new_category();
    void on_rename_category(const QString &category_id);
    void on_delete_category(const QString &category_id);
    void _show_folder_menu();

    // Settings, export and import.
    void on_open_settings();
    void on_export_library(const QString &path);
    void on_export_folder(const CategoryId &category_id);
    void on_import_library(const QString &path);
    // Browser bookmark files (main_window_bookmarks.cpp).
    void on_import_bookmarks(const QString &path);
    void on_export_bookmarks(const QString &path);

    // Undo and redo: the command layer's history.
    QUndoStack *undo_stack = nullptr;
    QAction *undo_action = nullptr;
    QAction *redo_action = nullptr;
    // Ends the history without touching the library, for when the library is
    // replaced from outside.
    void clear_history();
    // Refreshes the page showing after its records changed; a folder gone
    // takes the window back to the desktop.
    void _refresh_keeping_place();

    // The trash page and its commands.
    void show_trash();
    void refresh_trash();
    void on_restore_trash_item(const QString &item_id);
    void on_delete_forever(const QString &item_id);
    void on_empty_trash();

    // Every command that saves goes through these: on failure the change
    // stays in memory and the user is told once, with the reason.
    bool _save_links_or_warn();
    bool _save_settings_or_warn();
    void _report_save_failure(const QString &error);
    // A save that put the file in place but could not confirm it on disk.
    void _report_save_uncertain(const QString &reason);

    // The keyboard (main_window_keys.cpp).
    void _build_keys();
    void _go_back();
    void _focus_page();

    // Drops from other programs (main_window_drop.cpp).
    struct LinkDropTarget
    {
        bool ok = false;
        CategoryId folder;
        std::optional<QPoint> canvas_pos; // on the folder page
    };
    LinkDropTarget _link_drop_target(const QPoint &window_pos) const;
    bool _drop_wanted(const QMimeData *mime, const QPoint &window_pos) const;
    void _add_dropped_links(const LinkDropTarget &target, const std::vector<DroppedLink> &dropped);

    // Changes other writers make in the data folder while we run
    // (main_window_sync.cpp): merged once the folder has been quiet for
    // its quiet interval and no dialog, menu or drag is open.
    DataFolderWatcher *_data_watcher = nullptr;
    bool _library_changed_outside = false;
    void _watch_data_folder();
    bool _busy_with_user() const;
    void _merge_disk_changes();
    void _refresh_after_outside_change();
    // Offers each conflict copy of a sync tool once.
    void _offer_conflict_copies();

    // Once, after the window is shown: what the store could not do at start
    // (an unreadable library kept aside, a data directory it could not create).
    void show_startup_notices();
    // The same from the event loop, once the links are read.
    void show_startup_notices_soon();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The links read after the first paint (main_window_startup.cpp).
    QTimer *_links_timer = nullptr;
    std::vector<Category> _outline_folders;
    std::map<CategoryId, int> _outline_counts;
    bool _notices_after_load = false;
    void _read_links_after_first_paint();
    void _on_links_read();

    void _build_ui();
    QWidget *_build_toolbar();

    bool _uncertain_notice_pending = false;
    // Where the move menu opens: at the link's tile, or at the pointer.
    QPoint _move_menu_anchor(const QString &link_id) const;
    // Hints on pages that show nothing to act on yet.
    QLabel *_folder_hint = nullptr;
    QLabel *_desktop_hint = nullptr;
    void _place_desktop_hint();
    // The folders the desktop page last showed.
    std::vector<Category> _desktop_folders;
    LinkSearch _search;
};

} // namespace orvane
