#pragma once

// The folder page: link tiles placed freely on a 20 x 40 grid, like icons on
// a computer desktop. The canvas never changes a record; it reports gestures
// by signals carrying link ids.

#include "icon_generator.h"
#include "models.h"

#include <QHash>
#include <QIcon>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QLabel;

namespace orvane {

class FaviconService;
class LinkHealthChecker;

constexpr int TILE_W = 92;
constexpr int TILE_H = 104;
constexpr int ICON_SIZE = 54;
constexpr int CELL_W = 100;
constexpr int CELL_H = 112;
constexpr int MARGIN = 16;
constexpr int GRID_COLS = 20;
constexpr int GRID_ROWS = 40;
constexpr int CANVAS_W = 2 * MARGIN + GRID_COLS * CELL_W; // 2032
constexpr int CANVAS_H = 2 * MARGIN + GRID_ROWS * CELL_H; // 4512
extern const QString UNREACHABLE_NOTE;                    // "⚠ Unreachable on last check"

// A grid cell: column 0..19, row 0..39.
struct Cell
{
    int column = 0;
    int row = 0;

    bool operator==(const Cell &o) const { return column == o.column && row == o.row; }
    bool operator!=(const Cell &o) const { return !(*this == o); }
    bool operator<(const Cell &o) const { return row != o.row ? row < o.row : column < o.column; }
};

// What a link view keeps per shown link.
struct LinkDisplayData
{
    QString title;
    QString description;
    std::optional<QString> color;
    QString domain;
    QStringList tooltip_lines;

    static LinkDisplayData from_link(const Link &link);
};

// The inputs of a painted icon; a tile is repainted only when they change.
struct IconState
{
    QString title;
    QString description;
    std::optional<QString> color;
    QString domain;
    bool favicon_found = false;
    Health health;

    bool operator==(const IconState &o) const
    {
        return title == o.title && description == o.description && color == o.color &&
               domain == o.domain && favicon_found == o.favicon_found && health == o.health;
    }
    bool operator!=(const IconState &o) const { return !(*this == o); }
};

class LinkTile : public QWidget
{
    Q_OBJECT
public:
    explicit LinkTile(const QString &link_id, QWidget *parent = nullptr);

    void set_icon(const QIcon &icon);
    void set_text(const QString &text);
    void set_selected(bool selected);
    bool is_selected() const;
    // Sets the tooltip built from these lines; skips the rebuild when they are unchanged.
    void set_tooltip_lines(const QStringList &lines);

    const QString link_id;
    QLabel *icon_label = nullptr;
    QLabel *text_label = nullptr;

    bool _dragging = false;
    std::optional<QPointF> _press_global;
    QPoint _press_origin;
    QStringList _tooltip_lines;

Q_SIGNALS:
    void open_requested(const QString &link_id);
    void edit_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
    void drop_at(const QString &link_id, int x, int y);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

class DesktopCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopCanvas(FaviconService *favicon_service = nullptr,
                           LinkHealthChecker *health_checker = nullptr, QWidget *parent = nullptr);

    void set_links(const std::vector<Link> &links);
    void select_tile(const std::optional<QString> &link_id);

    static QPoint _cell_to_pixel(int column, int row);
    static QPoint _cell_to_pixel(const Cell &cell) { return _cell_to_pixel(cell.column, cell.row); }
    static Cell _pixel_to_cell(int x, int y);

    Cell _find_free_cell(const Cell &start, const QString &link_id) const;
    // Scans rows, then columns, from `from`; nothing when every cell is held.
    std::optional<Cell> _first_free_cell(const Cell &from = Cell{}) const;
    void _update_extent();

    void _on_tile_dropped(const QString &link_id, int x, int y);
    void _on_favicon_ready(const QString &domain);
    void _on_health_checked(const QString &link_id, bool healthy);
    void _rebuild_icon(const QString &link_id);
    void _apply_tooltip(const QString &link_id);

    // The tile of a link, or null.
    LinkTile *tile(const QString &link_id) const { return _tiles.value(link_id, nullptr); }

    FaviconService *const favicon_service;
    LinkHealthChecker *const health_checker;

    QHash<QString, LinkTile *> _tiles;
    // Display data in the order of the last set_links.
    std::vector<QString> _meta_order;
    QHash<QString, LinkDisplayData> _link_meta;
    QHash<QString, bool> _health;
    std::map<Cell, QString> _occupied;
    QHash<QString, Cell> _link_cell;
    QHash<QString, IconState> _icon_state;
    std::optional<QString> _selected_id;

Q_SIGNALS:
    void item_opened(const QString &link_id);
    void edit_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void position_changed(const QString &link_id, int column, int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool _is_free_for(const Cell &cell, const QString &link_id) const;
    IconState _current_icon_state(const LinkDisplayData &meta, const QString &link_id,
                                  QPixmap *favicon) const;
    void _paint_icon_if_changed(LinkTile *tile, const QString &link_id,
                                const LinkDisplayData &meta);
};

} // namespace orvane
