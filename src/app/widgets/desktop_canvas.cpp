#include "widgets/desktop_canvas.h"

#include "core/network.h"
#include "ui_text.h"
#include "widgets/link_keys.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace orvane {

const QString UNREACHABLE_NOTE = QStringLiteral("⚠ Unreachable on last check");

namespace {
// How near the page's top or bottom a dragged tile's pointer scrolls it.
constexpr int EDGE_SCROLL_ZONE = 40;
// How many links sharing a stored cell are each given the free cell nearest it.
constexpr std::size_t MAX_CROWDED = 256;
} // namespace

LinkDisplayData LinkDisplayData::from_link(const Link &link)
{
    LinkDisplayData d;
    d.title = link.title;
    d.description = link.description;
    d.color = link.color;
    d.domain = extract_domain(link.url);
    d.tooltip_lines << (link.title.isEmpty() ? QStringLiteral("(untitled)") : link.title)
                    << link.url;
    if (!link.description.isEmpty())
        d.tooltip_lines << QString() << link.description;
    return d;
}

namespace {

// Line breaks in a title are laid out as spaces: a row is one line.
QString flattened(const QString &text)
{
    QString flat = text;
    for (QChar &c : flat) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return flat;
}

// The last row when text is left over: the rest of the text from the row's
// start runs into it and is cut there.
QString elided_last_row(const QString &rest, const QFontMetrics &metrics, int width)
{
    const QString ellipsis(QChar(0x2026));
    QString last = metrics.elidedText(rest, Qt::ElideRight, width);
    if (!last.endsWith(ellipsis)) {
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
            last.chop(1);
        last += ellipsis;
    }
    return last;
}

void chop_trailing_spaces(QString &row)
{
    while (row.endsWith(QLatin1Char(' ')))
        row.chop(1);
}

QTextOption wrapping()
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// A row shaped on its own, as one line.
ShapedRow shaped_row(const QString &row, const QFont &font)
{
    ShapedRow shaped;
    shaped.text = row;
    if (row.isEmpty())
        return shaped;
    QTextLayout layout(row, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return shaped;
    shaped.glyphs = line.glyphRuns();
    shaped.origin = QPointF(line.naturalTextRect().x(), line.y());
    shaped.width = line.naturalTextWidth();
    return shaped;
}

// Breaks the layout's text into at most max_rows rows of `width`; *more
// when text is left over. The lines belong to `layout`.
std::vector<QTextLine> break_lines(QTextLayout &layout, int width, int max_rows, bool *more)
{
    layout.setTextOption(wrapping());
    layout.beginLayout();
    std::vector<QTextLine> lines;
    *more = false;
    for (int i = 0; i < max_rows; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.push_back(line);
        *more = line.textStart() + line.textLength() < layout.text().size();
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList elided_rows(const QString &text, const QFont &font, int width, int max_rows)
{
    QStringList rows;
    if (text.isEmpty() || max_rows < 1 || width < 1)
        return rows;
    const QString flat = flattened(text);
    // Most labels fit on one row, or have one row only: no layout needed.
    const QFontMetrics metrics(font);
    if (max_rows == 1 || metrics.horizontalAdvance(flat) <= width) {
        rows << metrics.elidedText(flat, Qt::ElideRight, width);
        return rows;
    }
    QTextLayout layout(flat, font);
    layout.setCacheEnabled(false);
    bool more = false;
    int last_start = 0;
    for (const QTextLine &line : break_lines(layout, width, max_rows, &more)) {
        last_start = line.textStart();
        rows << flat.mid(line.textStart(), line.textLength());
    }
    if (more && !rows.isEmpty())
        rows.last() = elided_last_row(flat.mid(last_start), metrics, width);
    for (QString &row : rows)
        chop_trailing_spaces(row);
    return rows;
}

std::vector<ShapedRow> shaped_rows(const QString &text, const QFont &font, int width, int max_rows)
{
    std::vector<ShapedRow> shaped;
    const auto each_on_its_own = [&] {
        for (const QString &row : elided_rows(text, font, width, max_rows))
            shaped.push_back(shaped_row(row, font));
        return shaped;
    };
    const QString flat = flattened(text);
    // Text elided_rows treats in ways a wrapping layout does not show: one
    // row only, spaces at the end, U+009C (elidedText's length variants).
    if (flat.isEmpty() || max_rows < 2 || width < 1 || flat.back().isSpace() ||
        flat.contains(QChar(0x9c)))
        return each_on_its_own();

    // One layout finds the rows and shapes them for painting.
    QTextLayout layout(flat, font);
    layout.setCacheEnabled(true);
    bool more = false;
    const std::vector<QTextLine> lines = break_lines(layout, width, max_rows, &more);
    if (lines.empty())
        return each_on_its_own();
    // The text's advance as elided_rows measures it, less the spaces at breaks.
    qreal advance = 0;
    for (const QTextLine &line : lines)
        advance += line.horizontalAdvance();
    // elided_rows keeps on one row a text whose advance rounds to the row's
    // width, and cuts it; such texts, and a glyph wider than a row, go its way.
    const bool one_row = lines.size() == 1 && !more;
    if (one_row ? advance > width : advance < width + 0.5)
        return each_on_its_own();

    const QFontMetricsF metrics(font);
    for (const QTextLine &line : lines) {
        ShapedRow row;
        row.text = flat.mid(line.textStart(), line.textLength());
        chop_trailing_spaces(row.text);
        row.glyphs = line.glyphRuns();
        row.origin = QPointF(line.naturalTextRect().x(), line.y());
        // As wide as the row laid out alone: a line broken before a space does
        // not count how far its last glyph reaches past its advance.
        if (!row.text.isEmpty() && !row.text.back().isSurrogate())
            row.width = line.horizontalAdvance() +
                        std::max<qreal>(0, -metrics.rightBearing(row.text.back()));
        else
            row.width = line.naturalTextWidth();
        shaped.push_back(std::move(row));
    }
    if (more) {
        QString last =
            elided_last_row(flat.mid(lines.back().textStart()), QFontMetrics(font), width);
        chop_trailing_spaces(last);
        shaped.back() = shaped_row(last, font);
    }
    return shaped;
}

QPixmap link_icon_pixmap(const QString &title, const QString &description,
                         const std::optional<QString> &color, const QPixmap &favicon, Health health,
                         int size, qreal scale)
{
    // Painted at the screen's pixel size, so the icon is as crisp as the text.
    const int pixels = std::max(1, int(std::lround(size * scale)));
    QPixmap pixmap = compose_link_tile(title, description, color, favicon, health, pixels)
                         .pixmap(QSize(pixels, pixels));
    pixmap.setDevicePixelRatio(qreal(pixels) / size);
    return pixmap;
}

// ---------------------------------------------------------------- LinkTile

namespace {

// Screen readers read a tile as a list item named by its title.
class LinkTileAccessible : public QAccessibleWidget
{
public:
    explicit LinkTileAccessible(LinkTile *tile) : QAccessibleWidget(tile, QAccessible::ListItem) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *tile = static_cast<const LinkTile *>(widget());
        if (t == QAccessible::Name)
            return tile->text();
        if (t == QAccessible::Description)
            return tile->_tooltip_lines.join(QLatin1Char('\n'));
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const auto *tile = static_cast<const LinkTile *>(widget());
        s.selectable = true;
        s.selected = tile->is_selected();
        // The canvas holds the keyboard focus; its current tile is what a
        // screen reader takes as focused.
        s.focusable = true;
        const auto *canvas = qobject_cast<const DesktopCanvas *>(tile->parentWidget());
        s.focused = canvas && canvas->hasFocus() && canvas->_selected_id == tile->link_id;
        return s;
    }
};

QAccessibleInterface *link_tile_accessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("orvane::LinkTile"))
        return new LinkTileAccessible(static_cast<LinkTile *>(object));
    // The tile area reads as a list of its tiles.
    if (key == QLatin1String("orvane::DesktopCanvas"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::List);
    return nullptr;
}

void install_accessible_factory()
{
    static const bool installed = [] {
        QAccessible::installFactory(link_tile_accessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// The stylesheet's fill of a tile (gradient, rounded border) costs as much to
// paint as the rest of the tile, and every tile of a page shows one of a few
// fills. Each is painted once, through the style, per parent and state. The
// stylesheet matches the same rules for all tiles of one parent except for
// the `selected` property, which is part of the key.
struct TileBackgrounds
{
    QHash<QObject *, QHash<quint64, QPixmap>> by_parent;
};

TileBackgrounds &tile_backgrounds()
{
    static TileBackgrounds backgrounds;
    return backgrounds;
}

void forget_tile_backgrounds(QObject *parent)
{
    auto &by_parent = tile_backgrounds().by_parent;
    const auto it = by_parent.find(parent);
    if (it != by_parent.end())
        it->clear();
}

quint64 tile_background_key(const QStyleOption &option, bool selected, qreal scale)
{
    return quint64(option.state.toInt()) | quint64(selected) << 32 |
           quint64(option.direction == Qt::RightToLeft) << 33 |
           quint64(std::lround(scale * 100)) << 34;
}

} // namespace

LinkTile::LinkTile(const QString &link_id_, QWidget *parent) : QWidget(parent), link_id(link_id_)
{
    install_accessible_factory();

    setFixedSize(TILE_W, TILE_H);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("linkTile"));
    // The stylesheet's fill is painted by paintEvent from a shared copy.
    setAttribute(Qt::WA_Hover, true);
}

void LinkTile::set_icon(const QIcon &icon)
{
    set_icon_pixmap(icon.pixmap(QSize(ICON_SIZE, ICON_SIZE), devicePixelRatioF()));
}

void LinkTile::set_icon_pixmap(const QPixmap &pixmap)
{
    _icon = pixmap;
    update(QRect((TILE_W - ICON_SIZE) / 2, 6, ICON_SIZE, ICON_SIZE));
}

void LinkTile::set_text(const QString &text)
{
    // Refreshes give every tile its text again; an unchanged one costs nothing.
    if (_text == text)
        return;
    _text = text;
    _rows_valid = false;
    setAccessibleName(text);
    update();
}

void LinkTile::set_selected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    // Qt does not re-apply a stylesheet when a property changes.
    style()->unpolish(this);
    style()->polish(this);
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void LinkTile::set_tooltip_lines(const QStringList &lines)
{
    _tooltip_lines = lines;
}

QString LinkTile::tooltip_text() const
{
    return _tooltip_lines.isEmpty() ? QString() : tooltip(_tooltip_lines);
}

bool LinkTile::is_selected() const
{
    return _selected;
}

QFont LinkTile::_title_font() const
{
    // The size the stylesheet gives tile titles; family and colour come from the tile.
    QFont f = font();
    f.setPointSizeF(8.5);
    return f;
}

const std::vector<ShapedRow> &LinkTile::_shaped_title() const
{
    if (!_rows_valid) {
        const QFont font = _title_font();
        const int rows =
            std::max(1, (TILE_H - TEXT_TOP - TEXT_BOTTOM) / QFontMetrics(font).lineSpacing());
        _rows = shaped_rows(_text, font, TILE_W - 2 * TEXT_SIDE, rows);
        _rows_valid = true;
    }
    return _rows;
}

QStringList LinkTile::title_rows() const
{
    QStringList rows;
    for (const ShapedRow &row : _shaped_title())
        rows << row.text;
    return rows;
}

bool LinkTile::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const QString tip = tooltip_text();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void LinkTile::changeEvent(QEvent *event)
{
    // Any change may alter the font or the screen the rows were shaped for.
    _rows_valid = false;
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        forget_tile_backgrounds(parent());
    QWidget::changeEvent(event);
}

void LinkTile::_paint_background(QPainter &painter)
{
    // What WA_StyledBackground would paint: the stylesheet's glass, hover and selected fills.
    QStyleOption option;
    option.initFrom(this);
    QObject *owner = parent();
    if (!owner) {
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        return;
    }
    auto &by_parent = tile_backgrounds().by_parent;
    auto cache = by_parent.find(owner);
    if (cache == by_parent.end()) {
        cache = by_parent.insert(owner, {});
        connect(owner, &QObject::destroyed,
                [owner] { tile_backgrounds().by_parent.remove(owner); });
    }
    const qreal scale = devicePixelRatioF();
    const quint64 key = tile_background_key(option, is_selected(), scale);
    auto fill = cache->constFind(key);
    if (fill == cache->constEnd()) {
        QPixmap pixmap(QSize(int(std::ceil(width() * scale)), int(std::ceil(height() * scale))));
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        // As a painter on the widget starts.
        p.setPen(palette().color(foregroundRole()));
        p.setBackground(palette().brush(backgroundRole()));
        p.setFont(font());
        style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
        p.end();
        fill = cache->insert(key, pixmap);
    }
    painter.drawPixmap(0, 0, *fill);
}

void LinkTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    _paint_background(painter);

    if (!_icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect((TILE_W - ICON_SIZE) / 2, 6, ICON_SIZE, ICON_SIZE), _icon);
    }
    const std::vector<ShapedRow> &rows = _shaped_title();
    if (rows.empty())
        return;
    painter.setPen(palette().color(QPalette::WindowText));
    const int line = QFontMetrics(_title_font()).lineSpacing();
    const int width = TILE_W - 2 * TEXT_SIDE;
    int y = TEXT_TOP;
    for (const ShapedRow &row : rows) {
        const QPointF at(TEXT_SIDE + (width - row.width) / 2, y);
        for (const QGlyphRun &glyphs : row.glyphs)
            painter.drawGlyphRun(at - row.origin, glyphs);
        y += line;
    }
}

void LinkTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _press_global = event->globalPosition();
        _grab = event->position().toPoint();
        _dragging = false;
    }
    // Left unaccepted, so the canvas behind sees the press and clears its selection.
    QWidget::mousePressEvent(event);
}

void LinkTile::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && _press_global) {
        // Screen coordinates: moving the tile under the pointer must not change the travel.
        const QPoint travel = (event->globalPosition() - *_press_global).toPoint();
        if (!_dragging && travel.manhattanLength() > QApplication::startDragDistance()) {
            _dragging = true;
            raise();
        }
        if (_dragging) {
            const QPoint global = event->globalPosition().toPoint();
            if (auto canvas = qobject_cast<DesktopCanvas *>(parentWidget())) {
                canvas->_drag_tile_to(this, global);
            } else if (QWidget *p = parentWidget()) {
                const QPoint target = p->mapFromGlobal(global) - _grab;
                move(std::clamp(target.x(), 0, std::max(0, p->width() - width())),
                     std::clamp(target.y(), 0, std::max(0, p->height() - height())));
            }
        }
    }
    QWidget::mouseMoveEvent(event);
}

void LinkTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        _press_global.reset();
        auto canvas = qobject_cast<DesktopCanvas *>(parentWidget());
        if (_dragging) {
            _dragging = false;
            if (canvas)
                canvas->_end_drag();
            Q_EMIT drop_at(link_id, x(), y());
        } else if (canvas) {
            canvas->click_tile(link_id, event->modifiers());
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void LinkTile::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT open_requested(link_id);
    // The default handling runs the press handling again.
    QWidget::mouseDoubleClickEvent(event);
}

void LinkTile::contextMenuEvent(QContextMenuEvent *event)
{
    if (auto canvas = qobject_cast<DesktopCanvas *>(parentWidget());
        canvas && canvas->_selection_menu(link_id, event->globalPos()))
        return;
    QMenu menu(this);
    QAction *open_action = menu.addAction(QStringLiteral("Open  (double-click)"));
    QAction *edit_action = menu.addAction(QStringLiteral("Edit"));
    QAction *move_action = menu.addAction(QStringLiteral("Move to folder..."));
    menu.addSeparator();
    QAction *delete_action = menu.addAction(QStringLiteral("Delete"));
    show_shortcut(open_action, QKeySequence(Qt::Key_Return));
    show_shortcut(edit_action, QKeySequence(Qt::Key_F2));
    show_shortcut(delete_action, QKeySequence(QKeySequence::Delete));

    QAction *chosen = menu.exec(event->globalPos());
    // The command may refresh the canvas, which only schedules this tile's deletion.
    const QString id = link_id;
    if (!chosen)
        return;
    if (chosen == open_action)
        Q_EMIT open_requested(id);
    else if (chosen == edit_action)
        Q_EMIT edit_requested(id);
    else if (chosen == move_action)
        Q_EMIT move_to_requested(id);
    else if (chosen == delete_action)
        Q_EMIT delete_requested(id);
}

// ----------------------------------------------------------- DesktopCanvas

DesktopCanvas::DesktopCanvas(FaviconService *favicon_service_, LinkHealthChecker *health_checker_,
                             QWidget *parent)
    : QWidget(parent), favicon_service(favicon_service_), health_checker(health_checker_)
{
    install_accessible_factory();

    setObjectName(QStringLiteral("desktopCanvas"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMinimumSize(CELL_W + 2 * MARGIN, CELL_H + 2 * MARGIN);

    if (favicon_service)
        connect(favicon_service, &FaviconService::favicon_ready, this,
                &DesktopCanvas::_on_favicon_ready);
    if (health_checker)
        connect(health_checker, &LinkHealthChecker::link_checked, this,
                &DesktopCanvas::_on_health_checked);
}

QPoint DesktopCanvas::_cell_to_pixel(int column, int row)
{
    return {MARGIN + column * CELL_W, MARGIN + row * CELL_H};
}

Cell DesktopCanvas::_pixel_to_cell(int x, int y)
{
    // nearbyint under the default rounding mode sends exact halves to the even neighbour.
    const double column = std::nearbyint((x - MARGIN) / double(CELL_W));
    const double row = std::nearbyint((y - MARGIN) / double(CELL_H));
    return {int(std::clamp(column, 0.0, double(MAX_COLUMNS - 1))),
            int(std::clamp(row, 0.0, double(MAX_ROWS - 1)))};
}

bool DesktopCanvas::_is_free_for(const Cell &cell, const QString &link_id) const
{
    const auto it = _occupied.find(cell);
    return it == _occupied.end() || it->second == link_id;
}

Cell DesktopCanvas::_first_free_cell(const Cell &from) const
{
    const int columns = std::max(1, _flow_columns);
    Cell cell = from;
    if (cell.column >= columns) {
        cell.column = 0;
        ++cell.row;
    }
    // The rows are bounded, the grid is not full: the last row catches the rest.
    while (cell.row < MAX_ROWS - 1 && _occupied.find(cell) != _occupied.end()) {
        if (++cell.column == columns) {
            cell.column = 0;
            ++cell.row;
        }
    }
    return cell;
}

namespace {

// Calls consider(cell) for each cell of the square ring `ring` cells around
// `start` that lies on the grid within its first `columns` columns.
template <class Consider>
void visit_ring(const Cell &start, int ring, int columns, Consider &&consider)
{
    const int left = std::max(start.column - ring, 0);
    const int right = std::min(start.column + ring, columns - 1);
    for (int dy = -ring; dy <= ring; ++dy) {
        const int row = start.row + dy;
        if (row < 0 || row >= MAX_ROWS)
            continue;
        if (dy == -ring || dy == ring) {
            for (int column = left; column <= right; ++column)
                consider(Cell{column, row});
        } else {
            if (start.column - ring >= 0)
                consider(Cell{start.column - ring, row});
            if (start.column + ring < columns)
                consider(Cell{start.column + ring, row});
        }
    }
}

} // namespace

int DesktopCanvas::_search_columns(const Cell &start) const
{
    // Only the columns the page shows: a free cell out of sight to the side
    // would bring a side scroll bar.
    return std::min(std::max({_flow_columns, _shown_columns, start.column + 1}), MAX_COLUMNS);
}

Cell DesktopCanvas::_find_free_cell(const Cell &start, const QString &link_id, QPoint at,
                                    const std::optional<Cell> &avoid) const
{
    const auto free_for = [&](const Cell &cell) {
        return cell != avoid && _is_free_for(cell, link_id);
    };
    if (free_for(start))
        return start;

    // Ring by ring around `start`, until no cell of a further ring can be
    // nearer `at` (at most half a cell from start) than the best found.
    const auto distance = [&](const Cell &cell) {
        const QPoint d = _cell_to_pixel(cell) - at;
        return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
    };
    std::optional<Cell> best;
    qint64 best_distance = 0;
    const auto consider = [&](const Cell &cell) {
        if (!free_for(cell))
            return;
        const qint64 d = distance(cell);
        // Ties go to the left, then up: the order of reading.
        if (!best || d < best_distance ||
            (d == best_distance &&
             std::make_pair(cell.column, cell.row) < std::make_pair(best->column, best->row))) {
            best = cell;
            best_distance = d;
        }
    };
    const int columns = _search_columns(start);
    constexpr int step = std::min(CELL_W, CELL_H);
    for (int ring = 1; ring < std::max(MAX_COLUMNS, MAX_ROWS); ++ring) {
        const qint64 nearest = qint64(ring) * step - step / 2;
        if (best && nearest * nearest > best_distance)
            break;
        visit_ring(start, ring, columns, consider);
    }
    return best.value_or(start);
}

std::vector<Cell> DesktopCanvas::free_cells_near(const Cell &start, int count)
{
    // One sweep ring by ring, keeping every free cell met, until no cell of
    // a further ring can be nearer than the count-th nearest found: the same
    // cells as count searches in turn, without searching the near rings again.
    std::vector<Cell> cells;
    if (count <= 0)
        return cells;
    struct Found
    {
        qint64 distance;
        Cell cell;
        bool operator<(const Found &o) const
        {
            return distance != o.distance ? distance < o.distance
                                          : std::make_pair(cell.column, cell.row) <
                                                std::make_pair(o.cell.column, o.cell.row);
        }
    };
    const QPoint at = _cell_to_pixel(start);
    const int columns = _search_columns(start);
    std::vector<Found> found;
    const auto consider = [&](const Cell &cell) {
        if (_occupied.find(cell) != _occupied.end())
            return;
        const QPoint d = _cell_to_pixel(cell) - at;
        found.push_back({qint64(d.x()) * d.x() + qint64(d.y()) * d.y(), cell});
    };
    consider(start);
    constexpr int step = std::min(CELL_W, CELL_H);
    const std::size_t wanted = std::size_t(count);
    for (int ring = 1; ring < MAX_ROWS; ++ring) {
        if (found.size() >= wanted) {
            std::nth_element(found.begin(), found.begin() + std::ptrdiff_t(wanted - 1),
                             found.end());
            const qint64 nearest = qint64(ring) * step;
            if (nearest * nearest > found[wanted - 1].distance)
                break;
        }
        visit_ring(start, ring, columns, consider);
    }
    std::sort(found.begin(), found.end());
    for (std::size_t i = 0; i < std::min(found.size(), wanted); ++i)
        cells.push_back(found[i].cell);
    while (cells.size() < wanted)
        cells.push_back(cells.empty() ? start : cells.back());
    return cells;
}

void DesktopCanvas::_update_extent()
{
    int max_column = 0;
    int max_row = -1;
    for (const auto &entry : _occupied) {
        max_column = std::max(max_column, entry.first.column);
        max_row = std::max(max_row, entry.first.row);
    }
    // A spare row below the last, to drag a tile into; no spare column, so
    // that links flowing through the visible columns need no side scrolling.
    const int rows = std::min(MAX_ROWS, max_row + 2);
    _shown_columns = max_column + 1;
    setMinimumSize(2 * MARGIN + CELL_W * (max_column + 1), 2 * MARGIN + CELL_H * std::max(1, rows));
}

void DesktopCanvas::set_flow_columns(int columns)
{
    columns = std::clamp(columns, 1, MAX_COLUMNS);
    if (columns == _flow_columns)
        return;
    _flow_columns = columns;
    _flowed.clear();
    _place_all();
}

void DesktopCanvas::_place_all()
{
    _occupied.clear();
    _link_cell.clear();

    // Stored cells first; a cell stored twice goes to the first, and the
    // later link to the free cell nearest it once every stored cell is held.
    std::vector<const Placing *> crowded;
    std::vector<const Placing *> flowing;
    _shown_columns = 0;
    for (const Placing &p : _placing) {
        if (p.stored && _occupied.emplace(*p.stored, p.id).second) {
            _link_cell.insert(p.id, *p.stored);
            _shown_columns = std::max(_shown_columns, p.stored->column + 1);
        } else if (p.stored && crowded.size() < MAX_CROWDED) {
            crowded.push_back(&p);
        } else {
            // A file that piles thousands of links on a few cells gets them
            // flowed: a search each would cost the square of their number.
            flowing.push_back(&p);
        }
    }
    for (const Placing *p : crowded) {
        const Cell cell = _find_free_cell(*p->stored, p->id);
        _occupied.emplace(cell, p->id);
        _link_cell.insert(p->id, cell);
    }

    // Links shown before keep their cells while those are free.
    std::vector<const Placing *> unseen;
    for (const Placing *p : flowing) {
        const auto seen = _flowed.constFind(p->id);
        if (seen != _flowed.constEnd() && seen->folder == p->folder &&
            seen->cell.column < _flow_columns && _occupied.emplace(seen->cell, p->id).second)
            _link_cell.insert(p->id, seen->cell);
        else
            unseen.push_back(p);
    }
    // Cells only fill up here, so each search resumes where the last one
    // ended. Past MAX_ROWS rows the flow widens, so no two links share a cell.
    const int saved_columns = _flow_columns;
    const int needed = int((_placing.size() + MAX_ROWS - 2) / (MAX_ROWS - 1));
    _flow_columns = std::max(_flow_columns, std::min(MAX_COLUMNS, needed));
    Cell scan_from;
    for (const Placing *p : unseen) {
        const Cell cell = _first_free_cell(scan_from);
        scan_from = cell;
        _occupied[cell] = p->id;
        _link_cell.insert(p->id, cell);
        _flowed.insert(p->id, Flowed{p->folder, cell});
    }
    _flow_columns = saved_columns;

    for (auto it = _tiles.constBegin(); it != _tiles.constEnd(); ++it) {
        const QPoint position = _cell_to_pixel(_link_cell.value(it.key()));
        if (it.value()->pos() != position)
            it.value()->move(position);
    }
    _update_extent();
}

IconState DesktopCanvas::_current_icon_state(const LinkDisplayData &meta, const QString &link_id,
                                             QPixmap *favicon,
                                             QHash<QString, QPixmap> *favicons) const
{
    if (favicon_service && favicons) {
        const auto known = favicons->constFind(meta.domain);
        *favicon =
            known != favicons->constEnd()
                ? *known
                : *favicons->insert(meta.domain, favicon_service->get_cached_pixmap(meta.domain));
    } else if (favicon_service) {
        *favicon = favicon_service->get_cached_pixmap(meta.domain);
    }
    IconState state;
    state.title = meta.title;
    state.description = meta.description;
    state.color = meta.color;
    state.domain = meta.domain;
    state.favicon_found = !favicon->isNull();
    state.scale = devicePixelRatioF();
    const auto health = _health.constFind(link_id);
    if (health != _health.constEnd())
        state.health = *health;
    return state;
}

void DesktopCanvas::_paint_icon_if_changed(LinkTile *tile, const QString &link_id,
                                           const LinkDisplayData &meta,
                                           QHash<QString, QPixmap> *favicons)
{
    QPixmap favicon;
    IconState state = _current_icon_state(meta, link_id, &favicon, favicons);
    const auto recorded = _icon_state.constFind(link_id);
    if (recorded != _icon_state.constEnd() && *recorded == state)
        return;
    tile->set_icon_pixmap(link_icon_pixmap(meta.title, meta.description, meta.color, favicon,
                                           state.health, ICON_SIZE, state.scale));
    _icon_state.insert(link_id, std::move(state));
}

void DesktopCanvas::set_links(const std::vector<Link> &links)
{
    QSet<QString> incoming;
    incoming.reserve(int(links.size()));
    for (const Link &link : links)
        incoming.insert(link.id);

    // Deferred: this can run inside a handler of the very tile that goes.
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (incoming.contains(it.key())) {
            ++it;
            continue;
        }
        LinkTile *gone = it.value();
        gone->disconnect(this);
        gone->hide();
        gone->deleteLater();
        it = _tiles.erase(it);
    }
    for (auto it = _icon_state.begin(); it != _icon_state.end();)
        it = incoming.contains(it.key()) ? std::next(it) : _icon_state.erase(it);
    for (auto it = _health.begin(); it != _health.end();)
        it = incoming.contains(it.key()) ? std::next(it) : _health.erase(it);
    if (_selected_id && !incoming.contains(*_selected_id))
        _selected_id.reset();
    if (_anchor && !incoming.contains(*_anchor))
        _anchor.reset();
    QSet<QString> still;
    for (const QString &id : std::as_const(_selection))
        if (incoming.contains(id))
            still.insert(id);
    _set_selection(still, _selected_id);

    _meta_order.clear();
    _link_meta.clear();
    _placing.clear();

    // A hand-edited file may repeat an id; the first link with it is the one shown.
    std::vector<const Link *> shown;
    shown.reserve(links.size());
    _placing.reserve(links.size());
    QSet<QString> seen;
    seen.reserve(int(links.size()));
    for (const Link &link : links) {
        if (seen.contains(link.id))
            continue;
        seen.insert(link.id);
        shown.push_back(&link);
        Placing p{link.id, link.category_id, std::nullopt};
        if (link.x && link.y && std::isfinite(link.x->value) && std::isfinite(link.y->value)) {
            // Clamp before converting: a stored value may be far outside int's range.
            p.stored =
                Cell{int(std::clamp(std::trunc(link.x->value), 0.0, double(MAX_COLUMNS - 1))),
                     int(std::clamp(std::trunc(link.y->value), 0.0, double(MAX_ROWS - 1)))};
        }
        _placing.push_back(std::move(p));
    }
    _place_all();

    // A folder holds many links of one site: its favicon file is looked up once.
    QHash<QString, QPixmap> favicons;
    _meta_order.reserve(shown.size());
    for (const Link *link : shown) {
        const QString &id = link->id;
        LinkDisplayData meta = LinkDisplayData::from_link(*link);
        _meta_order.push_back(id);
        const LinkDisplayData &stored = *_link_meta.insert(id, std::move(meta));

        const QPoint position = _cell_to_pixel(_link_cell.value(id));
        LinkTile *tile = _tiles.value(id, nullptr);
        bool fresh = false;
        if (!tile) {
            tile = new LinkTile(id, this);
            connect(tile, &LinkTile::open_requested, this, &DesktopCanvas::item_opened);
            connect(tile, &LinkTile::edit_requested, this, &DesktopCanvas::edit_requested);
            connect(tile, &LinkTile::delete_requested, this, &DesktopCanvas::delete_requested);
            connect(tile, &LinkTile::move_to_requested, this, &DesktopCanvas::move_to_requested);
            connect(tile, &LinkTile::drop_at, this, &DesktopCanvas::_on_tile_dropped);
            _tiles.insert(id, tile);
            tile->move(position);
            fresh = true;
        } else if (tile->pos() != position) {
            tile->move(position);
        }

        _paint_icon_if_changed(tile, id, stored, &favicons);
        const bool favicon_found = _icon_state.value(id).favicon_found;

        if (!link->title.isEmpty())
            tile->set_text(link->title);
        else if (!link->url.isEmpty())
            tile->set_text(link->url);
        else
            tile->set_text(QStringLiteral("(untitled)"));
        _apply_tooltip(id);
        // Shown once it has its icon and text: a shown tile that changes is
        // repainted on its own, and each such tile is checked against all its
        // siblings at the next paint.
        if (fresh)
            tile->show();

        if (favicon_service && !favicon_found)
            favicon_service->fetch(stored.domain);
        // May report at once (an empty URL), which repaints the tile just set up.
        if (health_checker)
            health_checker->check(id, link->url);
    }
}

void DesktopCanvas::_on_tile_dropped(const QString &link_id, int x, int y)
{
    LinkTile *tile = _tiles.value(link_id, nullptr);
    const bool many = _drag_starts.size() > 1 && _drag_starts.contains(link_id);
    _drag_starts.clear();
    if (!tile)
        return;
    if (many) {
        _drop_selection(link_id, x, y);
        return;
    }
    const Cell target = _pixel_to_cell(x, y);
    const std::optional<Cell> origin = _link_cell.contains(link_id)
                                           ? std::optional<Cell>(_link_cell.value(link_id))
                                           : std::nullopt;
    // Dropped on another tile: the free cell nearest the drop, never back
    // where it came from.
    const Cell final_cell =
        _find_free_cell(target, link_id, QPoint(x, y), target == origin ? std::nullopt : origin);
    if (origin)
        _occupied.erase(*origin);
    _occupied[final_cell] = link_id;
    _link_cell.insert(link_id, final_cell);
    for (Placing &p : _placing)
        if (p.id == link_id)
            p.stored = final_cell;
    tile->move(_cell_to_pixel(final_cell));
    _update_extent();
    Q_EMIT position_changed(link_id, final_cell.column, final_cell.row);
}

QScrollArea *DesktopCanvas::_scroll_area() const
{
    // The canvas sits in a scroll area's viewport.
    QWidget *viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

void DesktopCanvas::_drag_tile_to(LinkTile *tile, const QPoint &global)
{
    if (_dragged != tile) {
        // A selected tile takes the whole selection along; any other goes alone.
        _drag_starts.clear();
        if (_selection.contains(tile->link_id) && _selection.size() > 1) {
            for (const QString &id : std::as_const(_selection))
                if (LinkTile *t = _tiles.value(id, nullptr)) {
                    _drag_starts.insert(id, t->pos());
                    t->raise();
                }
        } else {
            clear_selection();
            _drag_starts.insert(tile->link_id, tile->pos());
        }
    }
    _dragged = tile;
    _drag_global = global;
    const QPoint target = mapFromGlobal(global) - tile->_grab;
    const QPoint at(std::clamp(target.x(), 0, std::max(0, width() - tile->width())),
                    std::clamp(target.y(), 0, std::max(0, height() - tile->height())));
    tile->move(at);
    if (_drag_starts.size() > 1) {
        const QPoint delta = at - _drag_starts.value(tile->link_id);
        for (auto it = _drag_starts.constBegin(); it != _drag_starts.constEnd(); ++it)
            if (LinkTile *t = _tiles.value(it.key(), nullptr); t && t != tile)
                t->move(it.value() + delta);
    }

    if (!_drop_target) {
        _drop_target = new QWidget(this);
        _drop_target->setObjectName(QStringLiteral("dropTarget"));
        _drop_target->setAttribute(Qt::WA_StyledBackground, true);
        _drop_target->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        _drop_target->resize(TILE_W, TILE_H);
    }
    const Cell cell = _pixel_to_cell(at.x(), at.y());
    const std::optional<Cell> origin = _link_cell.contains(tile->link_id)
                                           ? std::optional<Cell>(_link_cell.value(tile->link_id))
                                           : std::nullopt;
    _drop_target->move(_cell_to_pixel(
        _find_free_cell(cell, tile->link_id, at, cell == origin ? std::nullopt : origin)));
    _drop_target->show();
    _drop_target->stackUnder(tile);

    QScrollArea *scroll = _scroll_area();
    if (!scroll)
        return;
    const int y = scroll->viewport()->mapFromGlobal(global).y();
    const bool near_edge =
        y < EDGE_SCROLL_ZONE || y > scroll->viewport()->height() - EDGE_SCROLL_ZONE;
    if (!_scroll_timer) {
        _scroll_timer = new QTimer(this);
        _scroll_timer->setInterval(16);
        connect(_scroll_timer, &QTimer::timeout, this, &DesktopCanvas::_auto_scroll);
    }
    if (near_edge && !_scroll_timer->isActive())
        _scroll_timer->start();
    else if (!near_edge)
        _scroll_timer->stop();
}

void DesktopCanvas::_auto_scroll()
{
    QScrollArea *scroll = _scroll_area();
    if (!scroll || !_dragged || !_dragged->_dragging) {
        _end_drag();
        return;
    }
    const int y = scroll->viewport()->mapFromGlobal(_drag_global).y();
    const int height = scroll->viewport()->height();
    // Faster the nearer the edge, up to a cell's height a second at 60 frames.
    int speed = 0;
    if (y < EDGE_SCROLL_ZONE)
        speed = -std::clamp(EDGE_SCROLL_ZONE - y, 1, EDGE_SCROLL_ZONE) / 2 - 1;
    else if (y > height - EDGE_SCROLL_ZONE)
        speed = std::clamp(y - (height - EDGE_SCROLL_ZONE), 1, EDGE_SCROLL_ZONE) / 2 + 1;
    QScrollBar *bar = scroll->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + speed);
    if (bar->value() != before)
        _drag_tile_to(_dragged, _drag_global);
}

void DesktopCanvas::_end_drag()
{
    if (_scroll_timer)
        _scroll_timer->stop();
    if (_drop_target)
        _drop_target->hide();
    _dragged.clear();
}

void DesktopCanvas::_set_selection(const QSet<QString> &ids, const std::optional<QString> &current)
{
    const bool moved = _selected_id != current;
    _selected_id = current;
    if (moved)
        _announce_current();
    if (ids == _selection)
        return;
    for (const QString &id : std::as_const(_selection))
        if (!ids.contains(id))
            if (LinkTile *tile = _tiles.value(id, nullptr))
                tile->set_selected(false);
    for (const QString &id : ids)
        if (!_selection.contains(id))
            if (LinkTile *tile = _tiles.value(id, nullptr))
                tile->set_selected(true);
    _selection = ids;
    Q_EMIT selection_changed(int(_selection.size()));
}

void DesktopCanvas::_announce_current()
{
    if (!hasFocus() || !_selected_id)
        return;
    if (LinkTile *current = tile(*_selected_id)) {
        QAccessibleEvent event(current, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void DesktopCanvas::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    _announce_current();
}

bool DesktopCanvas::event(QEvent *event)
{
    // Shift+F10 and the Menu key: the current tile's menu, at the tile.
    if (is_menu_key(event) && _selected_id) {
        if (LinkTile *current = tile(*_selected_id)) {
            const QPoint at(current->width() / 2, current->height() / 2);
            QContextMenuEvent on_tile(QContextMenuEvent::Keyboard, at, current->mapToGlobal(at));
            QCoreApplication::sendEvent(current, &on_tile);
            return true;
        }
    }
    return QWidget::event(event);
}

void DesktopCanvas::select_tile(const std::optional<QString> &link_id)
{
    _anchor = link_id;
    _set_selection(link_id ? QSet<QString>{*link_id} : QSet<QString>(), link_id);
}

void DesktopCanvas::select_all()
{
    QSet<QString> all;
    all.reserve(int(_tiles.size()));
    for (auto it = _tiles.constBegin(); it != _tiles.constEnd(); ++it)
        all.insert(it.key());
    std::optional<QString> current = _selected_id;
    if (!current && !_meta_order.empty())
        current = _meta_order.front();
    _set_selection(all, current);
}

void DesktopCanvas::clear_selection()
{
    _anchor.reset();
    _set_selection({}, std::nullopt);
}

QStringList DesktopCanvas::selected_ids() const
{
    std::vector<std::pair<Cell, QString>> cells;
    cells.reserve(std::size_t(_selection.size()));
    for (const QString &id : _selection)
        cells.emplace_back(_link_cell.value(id), id);
    std::sort(cells.begin(), cells.end());
    QStringList ids;
    ids.reserve(int(cells.size()));
    for (const auto &entry : cells)
        ids << entry.second;
    return ids;
}

QSet<QString> DesktopCanvas::_range(const QString &from, const QString &to) const
{
    Cell first = _link_cell.value(from);
    Cell last = _link_cell.value(to);
    if (last < first)
        std::swap(first, last);
    QSet<QString> ids;
    for (auto it = _occupied.lower_bound(first); it != _occupied.end() && !(last < it->first); ++it)
        ids.insert(it->second);
    return ids;
}

void DesktopCanvas::click_tile(const QString &link_id, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (modifiers & Qt::ShiftModifier) {
        QSet<QString> ids = _range(_anchor.value_or(link_id), link_id);
        if (ctrl)
            ids.unite(_selection);
        if (!_anchor)
            _anchor = link_id;
        _set_selection(ids, link_id);
    } else if (ctrl) {
        QSet<QString> ids = _selection;
        if (!ids.remove(link_id))
            ids.insert(link_id);
        _anchor = link_id;
        _set_selection(ids, link_id);
    } else {
        select_tile(link_id);
    }
}

void DesktopCanvas::_drop_selection(const QString &grabbed, int x, int y)
{
    const Cell target = _pixel_to_cell(x, y);
    const Cell origin = _link_cell.value(grabbed);
    int dx = target.column - origin.column;
    int dy = target.row - origin.row;
    // Kept inside the grid as a whole, so the shape holds.
    QStringList ids = selected_ids();
    for (const QString &id : std::as_const(ids)) {
        const Cell from = _link_cell.value(id);
        dx = std::max(dx, -from.column);
        dy = std::max(dy, -from.row);
    }
    for (const QString &id : std::as_const(ids)) {
        const auto held = _occupied.find(_link_cell.value(id));
        if (held != _occupied.end() && held->second == id)
            _occupied.erase(held);
    }
    QHash<QString, Placing *> placing;
    for (Placing &p : _placing)
        placing.insert(p.id, &p);
    std::vector<LinkPlace> places;
    places.reserve(std::size_t(ids.size()));
    // The grabbed tile first: it lands where it was dropped when that is free.
    ids.removeOne(grabbed);
    ids.prepend(grabbed);
    for (const QString &id : std::as_const(ids)) {
        const Cell from = _link_cell.value(id);
        const Cell wanted{std::min(from.column + dx, MAX_COLUMNS - 1),
                          std::min(from.row + dy, MAX_ROWS - 1)};
        const Cell cell = _find_free_cell(wanted, id);
        _occupied[cell] = id;
        _link_cell.insert(id, cell);
        if (Placing *p = placing.value(id, nullptr))
            p->stored = cell;
        if (LinkTile *tile = _tiles.value(id, nullptr))
            tile->move(_cell_to_pixel(cell));
        places.push_back({id, cell.column, cell.row});
    }
    _update_extent();
    Q_EMIT positions_changed(places);
}

bool DesktopCanvas::_selection_menu(const QString &link_id, const QPoint &global)
{
    if (!_selection.contains(link_id) || _selection.size() < 2)
        return false;
    many_links_menu(this, selected_ids(), global);
    return true;
}

std::optional<QString> nearest_tile(const QHash<QString, Cell> &cells,
                                    const std::optional<Cell> &from, int dx, int dy)
{
    std::optional<QString> best;
    Cell best_cell;
    int best_score = 0;
    int best_off = 0;
    for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
        const Cell &c = it.value();
        int score = 0;
        int off = 0;
        if (from) {
            const int along = (c.column - from->column) * dx + (c.row - from->row) * dy;
            if (along <= 0)
                continue;
            off = std::abs((c.column - from->column) * dy) + std::abs((c.row - from->row) * dx);
            // A tile straight ahead beats one as near but off to the side.
            score = along + 3 * off;
        }
        const bool better =
            !best || score < best_score ||
            (score == best_score && (off < best_off || (off == best_off && c < best_cell)));
        if (better) {
            best = it.key();
            best_cell = c;
            best_score = score;
            best_off = off;
        }
    }
    return best;
}

bool DesktopCanvas::move_selection(int dx, int dy, bool extend)
{
    std::optional<Cell> from;
    if (_selected_id) {
        const auto found = _link_cell.constFind(*_selected_id);
        if (found != _link_cell.constEnd())
            from = found.value();
    }
    const std::optional<QString> next = nearest_tile(_link_cell, from, dx, dy);
    if (!next)
        return false;
    if (extend && _selected_id) {
        if (!_anchor)
            _anchor = _selected_id;
        _set_selection(_range(*_anchor, *next), next);
    } else {
        select_tile(next);
    }
    return true;
}

void DesktopCanvas::_rebuild_icon(const QString &link_id)
{
    const auto meta = _link_meta.constFind(link_id);
    LinkTile *tile = _tiles.value(link_id, nullptr);
    if (meta == _link_meta.constEnd() || !tile)
        return;
    _paint_icon_if_changed(tile, link_id, *meta);
}

void DesktopCanvas::_on_favicon_ready(const QString &domain)
{
    for (const QString &id : _meta_order) {
        const auto meta = _link_meta.constFind(id);
        if (meta != _link_meta.constEnd() && meta->domain == domain)
            _rebuild_icon(id);
    }
}

void DesktopCanvas::_apply_tooltip(const QString &link_id)
{
    LinkTile *tile = _tiles.value(link_id, nullptr);
    const auto meta = _link_meta.constFind(link_id);
    if (!tile || meta == _link_meta.constEnd())
        return;
    QStringList lines = meta->tooltip_lines;
    const auto health = _health.constFind(link_id);
    if (health != _health.constEnd() && !*health)
        lines << QString() << UNREACHABLE_NOTE;
    tile->set_tooltip_lines(lines);
}

void DesktopCanvas::_on_health_checked(const QString &link_id, bool healthy)
{
    _health.insert(link_id, healthy);
    if (!_tiles.contains(link_id))
        return;
    _rebuild_icon(link_id);
    _apply_tooltip(link_id);
}

void DesktopCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (auto tile = qobject_cast<LinkTile *>(childAt(pos))) {
        // A press on a tile starts afresh, but for a left press on one of
        // several selected tiles (which may drag them all); the release or
        // the drag does the rest.
        const bool takes_selection = event->button() == Qt::LeftButton && _selection.size() > 1 &&
                                     _selection.contains(tile->link_id);
        if (!ctrl && !(event->modifiers() & Qt::ShiftModifier) && !takes_selection)
            clear_selection();
        QWidget::mousePressEvent(event);
        return;
    }
    if (!ctrl)
        clear_selection();
    if (event->button() == Qt::LeftButton) {
        // A rubber band from the empty spot; Ctrl adds to what was selected.
        _band_origin = pos;
        _band_base = ctrl ? _selection : QSet<QString>();
    }
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void DesktopCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!_band_origin || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRect area = QRect(*_band_origin, event->position().toPoint()).normalized();
    if (!_band)
        _band = new QRubberBand(QRubberBand::Rectangle, this);
    _band->setGeometry(area);
    _band->show();
    _band->raise();
    QSet<QString> ids = _band_base;
    std::optional<QString> current;
    for (auto it = _tiles.constBegin(); it != _tiles.constEnd(); ++it)
        if (it.value()->geometry().intersects(area)) {
            ids.insert(it.key());
            current = it.key();
        }
    if (current)
        _anchor = current;
    _set_selection(ids, current ? current : _selected_id);
}

void DesktopCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    _band_origin.reset();
    _band_base.clear();
    if (_band)
        _band->hide();
    QWidget::mouseReleaseEvent(event);
}

void DesktopCanvas::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        select_all();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        if (!_selection.isEmpty())
            Q_EMIT copy_requested(selected_ids());
        return;
    }
    if (event->key() == Qt::Key_Escape && !_selection.isEmpty()) {
        clear_selection();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ShiftModifier) {
        static constexpr std::pair<int, QPoint> ARROWS[] = {{Qt::Key_Left, {-1, 0}},
                                                            {Qt::Key_Right, {1, 0}},
                                                            {Qt::Key_Up, {0, -1}},
                                                            {Qt::Key_Down, {0, 1}}};
        for (const auto &arrow : ARROWS) {
            if (event->key() != arrow.first)
                continue;
            if (move_selection(arrow.second.x(), arrow.second.y(), true))
                if (QScrollArea *scroll = _scroll_area(); scroll && _selected_id)
                    if (LinkTile *shown = tile(*_selected_id))
                        scroll->ensureWidgetVisible(shown, 8, 8);
            return;
        }
    }
    if (_selection.size() > 1 && !modifiers && many_links_key(this, event->key(), selected_ids()))
        return;
    if (modifiers) {
        QWidget::keyPressEvent(event);
        return;
    }
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        break;
    }
    if (dx || dy) {
        if (move_selection(dx, dy)) {
            QScrollArea *scroll = _scroll_area();
            if (LinkTile *shown = tile(*_selected_id); shown && scroll)
                scroll->ensureWidgetVisible(shown, 8, 8);
        }
        return;
    }
    if (_selected_id && link_key(this, event->key(), *_selected_id))
        return;
    QWidget::keyPressEvent(event);
}

} // namespace orvane
