#pragma once

// Icon grids: the folders on the desktop page and the search results.
// (Contract only so far: the full classes are filled in with the grid work.)

#include "models.h"

#include <QListWidget>

#include <functional>
#include <map>
#include <vector>

namespace orvane {

class FaviconService;
class LinkHealthChecker;

constexpr int LINK_ID_ROLE = Qt::UserRole + 1;
constexpr int CATEGORY_ID_ROLE = Qt::UserRole + 2;

class FolderGridWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderGridWidget(QWidget *parent = nullptr);

    // counts: links per folder id (nothing = the Base Folder); missing = 0.
    void set_folders(const std::vector<Category> &categories,
                     const std::map<CategoryId, int> &counts, const QString &default_name);

Q_SIGNALS:
    void folder_opened(const orvane::CategoryId &category_id);
    void rename_requested(const QString &category_id);
    void export_requested(const orvane::CategoryId &category_id);
    void delete_requested(const QString &category_id);
};

using FolderNameResolver = std::function<QString(const CategoryId &)>;

class LinkGridWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit LinkGridWidget(FaviconService *favicon_service = nullptr,
                            LinkHealthChecker *health_checker = nullptr,
                            QWidget *parent = nullptr);

    void set_links(const std::vector<Link> &links,
                   const FolderNameResolver &folder_name_resolver = {});

Q_SIGNALS:
    void item_opened(const QString &link_id);
    void edit_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
};

} // namespace orvane
