#pragma once

// Icon grids: the folders on the desktop page and the search results.
// Views only: they keep ids and data derived from the records and report
// every gesture by a signal.

#include "core/models.h"
#include "widgets/desktop_canvas.h" // LinkDisplayData and UNREACHABLE_NOTE, shared with the canvas

#include <QHash>
#include <QIcon>
#include <QListView>
#include <QListWidget>
#include <QSize>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;

namespace orvane {

class FaviconService;
class LinkHealthChecker;

constexpr int LINK_ID_ROLE = Qt::UserRole + 1;
constexpr int CATEGORY_ID_ROLE = Qt::UserRole + 2;
constexpr int TRASH_ROLE = Qt::UserRole + 4; // true on the Trash item of the folder grid

constexpr QSize FOLDER_GRID(120, 128);
constexpr int FOLDER_ICON = 68;
constexpr QSize LINK_GRID(104, 118);
constexpr int LINK_ICON = 54;

// Folder icons by "{name}|{size}", shared by every folder grid of the
// process; entries are only ever added.
extern QHash<QString, QIcon> FOLDER_ICON_CACHE;

class FolderGridWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderGridWidget(QWidget *parent = nullptr);

    // counts: links per folder id (nothing = the Base Folder); missing = 0.
    void set_folders(const std::vector<Category> &categories,
                     const std::map<CategoryId, int> &counts, const QString &default_name);

    // Appends the Trash after the folders, holding `count` items.
    void set_trash_entry(int count);
    // Undo and Redo, offered at the end of every context menu of the grid.
    void set_history_actions(const QList<QAction *> &actions);

    static QIcon _folder_icon(const QString &name);
    // The category id an item carries (nothing for the Base Folder).
    static CategoryId category_id_of(const QListWidgetItem *item);
    static bool is_trash(const QListWidgetItem *item);

Q_SIGNALS:
    void folder_opened(const orvane::CategoryId &category_id);
    void rename_requested(const QString &category_id);
    void export_requested(const orvane::CategoryId &category_id);
    void delete_requested(const QString &category_id);
    void trash_opened();
    void empty_trash_requested();
    // A folder dragged to `index` among the folders (the Base Folder and
    // the Trash keep their places).
    void folder_moved(const QString &category_id, int index);
    void open_all_requested(const orvane::CategoryId &category_id);
    // How many folders are selected, after any change.
    void selection_changed(int count);

protected:
    // Return opens the selected folder, F2 renames it, Delete deletes it.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Where a folder dragged to `pos` (viewport coordinates) would go among
    // the folders, and the bar that shows it; nothing off the folders.
    std::optional<int> _drop_index(const QPoint &pos, QRect *bar) const;
    void _end_folder_drag();

    std::optional<QPoint> press_pos_;
    QString pressed_folder_;
    bool dragging_folder_ = false;
    QWidget *drop_bar_ = nullptr;

    QList<QAction *> history_actions_;
    void _add_folder_item(const CategoryId &category_id, const QString &name, int count);
    void _on_item_double_clicked(QListWidgetItem *item);
    void _on_context_menu(const QPoint &pos);
};

using FolderNameResolver = std::function<QString(const CategoryId &)>;

class LinkResultModel;

// The search results: a view over a model that keeps one small record per
// result and builds icons, labels and tooltips only for what is painted or
// asked for, so that a query matching most of a large library stays quick.
class LinkGridWidget : public QListView
{
    Q_OBJECT
public:
    explicit LinkGridWidget(FaviconService *favicon_service = nullptr,
                            LinkHealthChecker *health_checker = nullptr, QWidget *parent = nullptr);

    void set_links(const std::vector<Link> &links,
                   const FolderNameResolver &folder_name_resolver = {});
    // The same for the links of `library` at the indexes `rows`. Rows read
    // their texts from `library` when shown (it must outlive the grid), and
    // find their link again by id when it has changed.
    void set_links(const std::vector<Link> &library, const std::vector<int> &rows,
                   const FolderNameResolver &folder_name_resolver = {});

    int count() const;
    QModelIndex index_at(int row) const;
    // The row showing a link, or an invalid index.
    QModelIndex index_of(const QString &link_id) const;
    // Data of a row under a role, as the view reads it.
    QVariant data_at(int row, int role) const;

    void _rebuild_icon(const QString &link_id);
    void _apply_tooltip(const QString &link_id);
    void _on_favicon_ready(const QString &domain);
    void _on_health_checked(const QString &link_id, bool healthy);

    static QString label_of(const Link &link);
    // The rows of text a result shows, as painted: its title in up to two
    // rows, then its folder.
    QStringList shown_rows(int row) const;

    FaviconService *const favicon_service;
    LinkHealthChecker *const health_checker;

Q_SIGNALS:
    void item_opened(const QString &link_id);
    void edit_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
    // The link's folder, opened with the link selected.
    void show_in_folder_requested(const QString &link_id);
    // A gesture on several selected results, as on a folder page.
    void open_many_requested(const QStringList &link_ids);
    void delete_many_requested(const QStringList &link_ids);
    void move_many_requested(const QStringList &link_ids);
    void copy_requested(const QStringList &link_ids);
    void check_requested(const QStringList &link_ids);
    void selection_changed(int count);

public:
    // The selected results' links, in the order shown.
    QStringList selected_ids() const;

protected:
    // Return opens the selected link, F2 edits it, Delete deletes it; with
    // several selected, Return opens and Delete deletes them all, and
    // Ctrl+C copies their addresses.
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _fit_grid();
    void _on_double_clicked(const QModelIndex &index);
    void _on_context_menu(const QPoint &pos);

    LinkResultModel *_model;
};

} // namespace orvane
