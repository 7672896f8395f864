#pragma once

// The folder page: link tiles placed freely on a grid, like icons on a
// computer desktop. Tiles with a stored cell stay there; the others flow in
// reading order through as many columns as the page shows. The grid grows
// downward with its links. The canvas never changes a record; it reports
// gestures by signals carrying link ids.

#include "core/icon_generator.h"
#include "core/library_commands.h"
#include "core/models.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QPainter;
class QRubberBand;
class QScrollArea;
class QTimer;

namespace orvane {

class FaviconService;
class LinkHealthChecker;

constexpr int TILE_W = 92;
constexpr int TILE_H = 104;
constexpr int ICON_SIZE = 54;
constexpr int CELL_W = 100;
constexpr int CELL_H = 112;
constexpr int MARGIN = 16;
// Columns a canvas flows through before its page tells it how many fit.
constexpr int DEFAULT_FLOW_COLUMNS = 20;
// Bounds for stored cells: a hand-edited file may hold any number, and a
// widget may not be taller than QWIDGETSIZE_MAX.
constexpr int MAX_COLUMNS = 200;
constexpr int MAX_ROWS = (16777215 - 2 * MARGIN) / CELL_H;
extern const QString UNREACHABLE_NOTE; // "⚠ Unreachable on last check"

// A grid cell: column 0..MAX_COLUMNS-1, row 0..MAX_ROWS-1.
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
    qreal scale = 1; // device pixel ratio painted at

    bool operator==(const IconState &o) const
    {
        return title == o.title && description == o.description && color == o.color &&
               domain == o.domain && favicon_found == o.favicon_found && health == o.health &&
               scale == o.scale;
    }
    bool operator!=(const IconState &o) const { return !(*this == o); }
};

// A link's icon of size logical pixels painted at the given device pixel ratio.
QPixmap link_icon_pixmap(const QString &title, const QString &description,
                         const std::optional<QString> &color, const QPixmap &favicon, Health health,
                         int size, qreal scale);

// Text broken into at most max_rows rows of width pixels, at word boundaries
// where it can and anywhere else where it must (a URL has no spaces); when
// text is left over, the last row ends with "…".
QStringList elided_rows(const QString &text, const QFont &font, int width, int max_rows);

// A row of elided_rows with its glyphs, shaped once for every later paint.
struct ShapedRow
{
    QString text;
    QList<QGlyphRun> glyphs;
    QPointF origin; // where the row's text starts in the glyphs' coordinates (its top left)
    qreal width = 0;
};

// The rows elided_rows gives, shaped: where it can, by the one layout that
// breaks the text.
std::vector<ShapedRow> shaped_rows(const QString &text, const QFont &font, int width, int max_rows);

// One widget per link that paints its icon and title itself: a folder page
// holds up to 800 of them, and child labels and a layout per tile made
// opening a full folder several times slower.
class LinkTile : public QWidget
{
    Q_OBJECT
    // Read by the stylesheet's [selected="true"] rule; declared, so matching
    // each tile's rules finds it at once instead of searching every property.
    Q_PROPERTY(bool selected READ is_selected WRITE set_selected)
public:
    explicit LinkTile(const QString &link_id, QWidget *parent = nullptr);

    // The icon is painted at ICON_SIZE logical pixels; a pixmap with a device
    // pixel ratio above 1 stays crisp on a scaled screen.
    void set_icon(const QIcon &icon);
    void set_icon_pixmap(const QPixmap &pixmap);
    void set_text(const QString &text);
    void set_selected(bool selected);
    bool is_selected() const;
    // Keeps the tooltip's lines; the rich text is built when a tooltip is asked for.
    void set_tooltip_lines(const QStringList &lines);
    QString tooltip_text() const;

    const QPixmap &icon_pixmap() const { return _icon; }
    const QString &text() const { return _text; }
    // The title as painted below the icon: wrapped, the last row elided when it does not fit.
    QStringList title_rows() const;
    // Where the title rows start: below the icon and the gap under it.
    static constexpr int TEXT_TOP = 6 + ICON_SIZE + 4;
    static constexpr int TEXT_SIDE = 4;
    static constexpr int TEXT_BOTTOM = 4;

    const QString link_id;

    bool _dragging = false;
    std::optional<QPointF> _press_global;
    // Where in the tile the pointer took hold, kept under the pointer while dragging.
    QPoint _grab;
    QStringList _tooltip_lines;

Q_SIGNALS:
    void open_requested(const QString &link_id);
    void edit_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
    void drop_at(const QString &link_id, int x, int y);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QFont _title_font() const;
    const std::vector<ShapedRow> &_shaped_title() const;
    void _paint_background(QPainter &painter);

    QPixmap _icon;
    QString _text;
    bool _selected = false;
    // Laid out at the first paint after a change of text or font; every later paint reuses them.
    mutable std::vector<ShapedRow> _rows;
    mutable bool _rows_valid = false;
};

// The link whose cell is nearest `from` in the direction (dx, dy) of an
// arrow key; with no start, the first cell in reading order.
std::optional<QString> nearest_tile(const QHash<QString, Cell> &cells,
                                    const std::optional<Cell> &from, int dx, int dy);

class DesktopCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopCanvas(FaviconService *favicon_service = nullptr,
                           LinkHealthChecker *health_checker = nullptr, QWidget *parent = nullptr);

    void set_links(const std::vector<Link> &links);
    // The selected links in reading order.
    QStringList selected_ids() const;
    // Ctrl+A; Escape.
    void select_all();
    void clear_selection();
    // Ctrl+click toggles a tile; Shift+click selects the range from the last
    // plain or Ctrl click in reading order (with Ctrl too, added to what is
    // selected).
    void click_tile(const QString &link_id, Qt::KeyboardModifiers modifiers);
    // How many columns links without a stored cell flow through (at least
    // 1); a change flows them again, leaving stored cells where they are.
    void set_flow_columns(int columns);
    int flow_columns() const { return _flow_columns; }
    void select_tile(const std::optional<QString> &link_id);
    // Selects the tile nearest the current one in an arrow's direction (the
    // first tile when none is selected); with extend, the range from the
    // anchor to it. False when there is none.
    bool move_selection(int dx, int dy, bool extend = false);

    static QPoint _cell_to_pixel(int column, int row);
    static QPoint _cell_to_pixel(const Cell &cell) { return _cell_to_pixel(cell.column, cell.row); }
    static Cell _pixel_to_cell(int x, int y);

    // The free cell nearest the pixel `at` (a tile's top left), `start`
    // itself when it is free for link_id; `avoid` never counts as free.
    Cell _find_free_cell(const Cell &start, const QString &link_id, QPoint at,
                         const std::optional<Cell> &avoid = std::nullopt) const;
    Cell _find_free_cell(const Cell &start, const QString &link_id) const
    {
        return _find_free_cell(start, link_id, _cell_to_pixel(start));
    }
    // The nearest free cells to `start`, one for each of `count` new tiles.
    std::vector<Cell> free_cells_near(const Cell &start, int count);
    // Scans rows, then the flowing columns, from `from`.
    Cell _first_free_cell(const Cell &from = Cell{}) const;
    void _update_extent();

    void _on_tile_dropped(const QString &link_id, int x, int y);
    // A dragged tile follows the pointer; near the top or bottom of the page
    // the page scrolls, and the cell the tile would land in is outlined.
    void _drag_tile_to(LinkTile *tile, const QPoint &global);
    void _end_drag();
    // The selection dropped with the tile `grabbed` at (x, y): every tile
    // keeps its place relative to it, in a free cell.
    void _drop_selection(const QString &grabbed, int x, int y);
    // The menu of a tile right-clicked while several are selected, acting on
    // them all; false when it is not one of them.
    bool _selection_menu(const QString &link_id, const QPoint &global);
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
    // Every shown link's stored cell, if any, in the order of the last set_links.
    struct Placing
    {
        QString id;
        CategoryId folder;
        std::optional<Cell> stored;
    };
    std::vector<Placing> _placing;
    // Where a link without a stored cell was last shown, so that adding,
    // moving or deleting another link leaves it there; forgotten when the
    // columns change. Kept in memory only: writing it would make every
    // look at a folder a change to sync.
    struct Flowed
    {
        CategoryId folder;
        Cell cell;
    };
    QHash<QString, Flowed> _flowed;
    int _flow_columns = DEFAULT_FLOW_COLUMNS;
    // The columns stored cells reach (all held cells, after placing).
    int _shown_columns = 0;
    QHash<QString, IconState> _icon_state;
    // The current tile (where arrows start), the anchor of Shift ranges and
    // every selected tile.
    std::optional<QString> _selected_id;
    std::optional<QString> _anchor;
    QSet<QString> _selection;

Q_SIGNALS:
    // How many tiles are selected, after any change.
    void selection_changed(int count);
    // A gesture on several selected tiles.
    void open_many_requested(const QStringList &link_ids);
    void delete_many_requested(const QStringList &link_ids);
    void move_many_requested(const QStringList &link_ids);
    void copy_requested(const QStringList &link_ids);
    void check_requested(const QStringList &link_ids);
    void positions_changed(const std::vector<orvane::LinkPlace> &places);
    void item_opened(const QString &link_id);
    void edit_requested(const QString &link_id);
    void delete_requested(const QString &link_id);
    void move_to_requested(const QString &link_id);
    void position_changed(const QString &link_id, int column, int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Arrows move the selection; Return opens, F2 edits, Delete deletes it.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Tells a screen reader which tile is current, as a list tells its item.
    void _announce_current();
    bool _is_free_for(const Cell &cell, const QString &link_id) const;
    // How many columns a search for a free cell near `start` may use.
    int _search_columns(const Cell &start) const;
    // Gives every link of _placing its cell and moves the tiles there.
    void _place_all();
    QScrollArea *_scroll_area() const;
    void _auto_scroll();

    void _set_selection(const QSet<QString> &ids, const std::optional<QString> &current);
    // The tiles between two in reading order, both included.
    QSet<QString> _range(const QString &from, const QString &to) const;

    QWidget *_drop_target = nullptr;
    QRubberBand *_band = nullptr;
    std::optional<QPoint> _band_origin;
    QSet<QString> _band_base;
    // Where each selected tile was when a drag of the selection began.
    QHash<QString, QPoint> _drag_starts;
    QTimer *_scroll_timer = nullptr;
    QPointer<LinkTile> _dragged;
    QPoint _drag_global;
    // `favicons`, when given, keeps each domain's favicon for the rest of a refresh.
    IconState _current_icon_state(const LinkDisplayData &meta, const QString &link_id,
                                  QPixmap *favicon,
                                  QHash<QString, QPixmap> *favicons = nullptr) const;
    void _paint_icon_if_changed(LinkTile *tile, const QString &link_id, const LinkDisplayData &meta,
                                QHash<QString, QPixmap> *favicons = nullptr);
};

} // namespace orvane
