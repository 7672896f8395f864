#pragma once

// Icon grids: the folders on the desktop page and the search results.
// Views only: they keep ids and data derived from the records and report
// every gesture by a signal.

#include "models.h"
#include "widgets/desktop_canvas.h" // LinkDisplayData and UNREACHABLE_NOTE, shared with the canvas

#include <QHash>
#include <QIcon>
#include <QListWidget>
#include <QSize>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

class FaviconService;
class LinkHealthChecker;

constexpr int LINK_ID_ROLE = Qt::UserRole + 1;
constexpr int CATEGORY_ID_ROLE = Qt::UserRole + 2;

constexpr QSize FOLDER_GRID(120, 128);
constexpr int FOLDER_ICON = 68;
constexpr QSize LINK_GRID(104, 118);
constexpr int LINK_ICON = 54;

// Folder icons by "{name}|{size}", shared by every folder grid of the
// process; entries are only ever added.
extern QHash<QString, QIcon> _FOLDER_ICON_CACHE;

class FolderGridWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderGridWidget(QWidget *parent = nullptr);

    // counts: links per folder id (nothing = the Base Folder); missing = 0.
    void set_folders(const std::vector<Category> &categories,
                     const std::map<CategoryId, int> &counts, const QString &default_name);

    static QIcon _folder_icon(const QString &name);
    // The category id an item carries (nothing for the Base Folder).
    static CategoryId category_id_of(const QListWidgetItem *item);

Q_SIGNALS:
    void folder_opened(const orvane::CategoryId &category_id);
    void rename_requested(const QString &category_id);
    void export_requested(const orvane::CategoryId &category_id);
    void delete_requested(const QString &category_id);

private:
    void _add_folder_item(const CategoryId &category_id, const QString &name, int count);
    void _on_item_double_clicked(QListWidgetItem *item);
    void _on_context_menu(const QPoint &pos);
};

using FolderNameResolver = std::function<QString(const CategoryId &)>;

class LinkGridWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit LinkGridWidget(FaviconService *favicon_service = nullptr,
                            LinkHealthChecker *health_checker = nullptr, QWidget *parent = nullptr);

    void set_links(const std::vector<Link> &links,
                   const FolderNameResolver &folder_name_resolver = {});

    void _rebuild_icon(const QString &link_id);
    void _apply_tooltip(const QString &link_id);
    void _on_favicon_ready(const QString &domain);
    void _on_health_checked(const QString &link_id, bool healthy);

    // Display data of one link; nothing when it is not shown.
    const LinkDisplayData *display_data(const QString &link_id) const;
    static QString label_of(const Link &link);

    FaviconService *const favicon_service;
    LinkHealthChecker *const health_checker;

    // In the order of the last set_links; a repeated id keeps its first place.
    std::vector<std::pair<QString, LinkDisplayData>> _link_meta;
    QHash<QString, int> _link_meta_index;
    QHash<QString, QListWidgetItem *> _items_by_id;
    // Every health result that reached the grid, kept for its whole life.
    QHash<QString, bool> _health;

Q_SIGNALS:
    void item_opened(const QString &link_id);
    void edit_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void delete_requested(const QString &link_id);

private:
    void _add_link(const Link &link, const FolderNameResolver &folder_name_resolver);
    Health _health_of(const QString &link_id) const;
    void _on_item_double_clicked(QListWidgetItem *item);
    void _on_context_menu(const QPoint &pos);
};

} // namespace orvane
