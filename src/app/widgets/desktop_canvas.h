#pragma once

// The folder page: link tiles placed freely on a 20 x 40 grid.
// (Contract only so far: the full class is filled in with the canvas work.)

#include "models.h"

#include <QWidget>

#include <vector>

namespace orvane {

class FaviconService;
class LinkHealthChecker;

class DesktopCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopCanvas(FaviconService *favicon_service = nullptr,
                           LinkHealthChecker *health_checker = nullptr,
                           QWidget *parent = nullptr);

    void set_links(const std::vector<Link> &links);
    void select_tile(const std::optional<QString> &link_id);

Q_SIGNALS:
    void item_opened(const QString &link_id);
    void edit_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void position_changed(const QString &link_id, int column, int row);
};

} // namespace orvane
