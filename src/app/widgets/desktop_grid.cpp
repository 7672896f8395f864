/*
 * Builds two icon grids on Qt item views: a folder grid listing the Base Folder, each folder with
 * its link count, and a Trash entry, and a search results grid over a list model that reads its
 * links lazily. Both take their view settings from set_up_icon_view and paint through
 * GridItemDelegate, which draws each item in a box smaller than its grid cell and fits the text
 * into the rows left under the icon. The folder grid reorders folders by hand-made dragging: a
 * press on a folder, moves past the drag distance, then a release that emits folder_moved with the
 * new index. The results model keeps a pointer to a link list and one id-and-index row per result;
 * a row's first paint or tooltip asks the favicon and health services about it, and their answers
 * mark just the affected rows changed. Gestures leave the grids as signals carrying folder or link
 * ids.
 */
#include "widgets/desktop_grid.h"

#include "core/icon_generator.h"
#include "core/network.h"
#include "ui_text.h"
#include "widgets/link_keys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

namespace orvane {

// Folder icons keyed by name and icon size, filled by _folder_icon and emptied by a post routine
// before the application object goes.
QHash<QString, QIcon> FOLDER_ICON_CACHE;

namespace {

// Shown where a link has neither title nor URL, and as a tooltip's first line for a link without a
// title.
const QString UNTITLED = QStringLiteral("(untitled)");
const QString OPEN_ENTRY = QStringLiteral("Open  (double-click)");

// Set on every folder item and returned by the results model for TextAlignmentRole.
constexpr Qt::Alignment ITEM_ALIGNMENT = Qt::AlignHCenter | Qt::AlignTop;

// Paints an item in a box smaller than its grid cell, so neighbours keep a
// visible gap, with every line of its text fitted: the first line (the
// name) wraps into the rows left over and ends with "…" when it does not
// fit, each further line (count, folder) keeps one row of its own.
class GridItemDelegate : public QStyledItemDelegate
{
public:
    // The box is the cell size minus the view's spacing, as set_up_icon_view and _fit_grid compute
    // it.
    GridItemDelegate(QSize box, QObject *parent) : QStyledItemDelegate(parent), _box(box) {}

    // Called by _fit_grid when a font change gives the results grid a new cell height.
    void set_box(QSize box) { _box = box; }

    // The box height that leaves `rows` rows of text in `font` below the icon.
    static int box_height(int icon, int rows, const QFont &font)
    {
        // For example, with an icon of 48, 3 rows and a line spacing of 16: 8 + 48 + 4 + 48 + 4 =
        // 112 pixels.
        return PAD_TOP + icon + GAP + rows * QFontMetrics(font).lineSpacing() + PAD_BOTTOM;
    }

    // Every item reports the same size, matching the view's uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return _box;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // A copy, so initStyleOption can fill in the index's text, icon and font without touching
        // the view's option.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The box is centred across the cell and kept at its top; the panel is drawn in the box
        // only, so the rest of the cell stays as the gap between neighbours.
        const QRect box = box_in(option.rect);
        opt.rect = box;
        const QWidget *widget = opt.widget;
        // With no widget in the option, the application style paints the panel.
        QStyle *style = widget ? widget->style() : QApplication::style();
        // The panel through the style, so the stylesheet's item fills and borders apply.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        const QSize icon = opt.decorationSize;
        // The icon is centred across the box, PAD_TOP below its top; a null icon is skipped but
        // its space still stays above the text.
        const QRect icon_rect(box.x() + (box.width() - icon.width()) / 2, box.y() + PAD_TOP,
                              icon.width(), icon.height());
        if (!opt.icon.isNull())
            opt.icon.paint(painter, icon_rect);

        // The number of rows is the text area's height over the line spacing, at least 1: a
        // 50-pixel area at a spacing of 16 gives 3 rows.
        const QRect text_rect = text_area(opt, box);
        const int line = QFontMetrics(opt.font).lineSpacing();
        // Saved and restored so the font and pen set here do not carry over to the next item
        // painted with the same painter.
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(QPalette::Text));
        int y = text_rect.y();
        for (const QString &row : fitted_rows(opt.text, opt.font, text_rect.width(),
                                              std::max(1, text_rect.height() / line))) {
            // Each row is already fitted to the width, so it is drawn on one line, centred, one
            // line spacing below the last.
            painter->drawText(QRect(text_rect.x(), y, text_rect.width(), line),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, row);
            y += line;
        }
        painter->restore();
    }

    // The rows of text the item at `index` shows in `option.rect`.
    QStringList rows_for(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        // The same computation as paint, so LinkGridWidget::shown_rows reports exactly the rows
        // that are drawn.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QRect text_rect = text_area(opt, box_in(option.rect));
        return fitted_rows(opt.text, opt.font, text_rect.width(),
                           std::max(1, text_rect.height() / QFontMetrics(opt.font).lineSpacing()));
    }

    // The first line (the name) wraps into the rows that the further lines
    // (count, folder) leave it, each of those keeping one row of its own.
    static QStringList fitted_rows(const QString &text, const QFont &font, int width, int rows)
    {
        // The delegate hands line breaks on as line separators.
        QString breaks = text;
        breaks.replace(QChar::LineSeparator, QLatin1Char('\n'));
        const QStringList lines = breaks.split(QLatin1Char('\n'));
        // For example, 3 rows and the text "Name\n5 links" give 2 lines, so the name may take 2
        // rows; the name always gets at least 1.
        const int name_rows = std::max(1, rows - int(lines.size() - 1));
        QStringList out = elided_rows(lines.first(), font, width, name_rows);
        // When elided_rows gives no rows, a blank row keeps the name's place so each further line
        // still starts below it.
        if (out.isEmpty())
            out << QString();
        const QFontMetrics metrics(font);
        for (int i = 1; i < lines.size(); ++i)
            out << metrics.elidedText(lines[i], Qt::ElideRight, width);
        return out;
    }

private:
    QRect box_in(const QRect &cell) const
    {
        // The box's height is clipped to the cell, so a cell smaller than the box cuts off its
        // bottom.
        return QRect(cell.x() + (cell.width() - _box.width()) / 2, cell.y(), _box.width(),
                     std::min(_box.height(), cell.height()));
    }

    static QRect text_area(const QStyleOptionViewItem &opt, const QRect &box)
    {
        // icon_bottom is the last pixel row of the icon. With a box at y 0 of height 112 and a
        // 48-pixel icon: icon_bottom is 8 + 48 - 1 = 55, the text starts at 56 + 4 = 60 and is 111
        // - 4 - 55 - 4 = 48 pixels high, leaving 4 pixels of padding below.
        const int icon_bottom = box.y() + PAD_TOP + opt.decorationSize.height() - 1;
        return QRect(box.x() + PAD_SIDE, icon_bottom + 1 + GAP, box.width() - 2 * PAD_SIDE,
                     box.bottom() - PAD_BOTTOM - icon_bottom - GAP);
    }

    // The item rule's padding in the stylesheet, and the gap under the icon.
    static constexpr int PAD_TOP = 8;
    static constexpr int PAD_SIDE = 4;
    static constexpr int PAD_BOTTOM = 4;
    static constexpr int GAP = 4;
    QSize _box;
};

// The settings both grids share; only sizes and spacing differ.
void set_up_icon_view(QListView *view, int icon, QSize grid, int spacing)
{
    // Adjust lays items out again when the view's width changes; Static keeps the view from moving
    // items itself.
    view->setViewMode(QListView::IconMode);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    view->setIconSize(QSize(icon, icon));
    view->setGridSize(grid);
    view->setUniformItemSizes(true);
    view->setSpacing(spacing);
    view->setWordWrap(true);
    // Single selection here; both grid constructors switch to extended selection afterwards.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes right-clicks arrive as customContextMenuRequested, which each grid connects to its own
    // menu.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every built-in drag and drop is off: the folder grid reorders folders through its own mouse
    // handlers instead.
    view->setDragEnabled(false);
    view->setAcceptDrops(false);
    view->viewport()->setAcceptDrops(false);
    view->setDropIndicatorShown(false);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
    // A grid cell steps items whatever the spacing: the gap comes from a smaller item.
    view->setItemDelegate(new GridItemDelegate(grid - QSize(spacing, spacing), view));
}

} // namespace

// ---------------------------------------------------------------------------
// Folder grid

FolderGridWidget::FolderGridWidget(QWidget *parent) : QListWidget(parent)
{
    // Called before the selection mode is set below, because set_up_icon_view sets single
    // selection.
    set_up_icon_view(this, FOLDER_ICON, FOLDER_GRID, 10);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    // Reports how many items are selected after every change.
    connect(this, &QListWidget::itemSelectionChanged, this,
            [this] { Q_EMIT selection_changed(int(selectedItems().size())); });
    connect(this, &QListWidget::itemDoubleClicked, this,
            &FolderGridWidget::_on_item_double_clicked);
    connect(this, &QWidget::customContextMenuRequested, this, &FolderGridWidget::_on_context_menu);
}

QIcon FolderGridWidget::_folder_icon(const QString &name)
{
    // The size is part of the key, so the same name at another icon size gets an entry of its own.
    const QString key = name + QLatin1Char('|') + QString::number(FOLDER_ICON);
    auto it = FOLDER_ICON_CACHE.constFind(key);
    if (it != FOLDER_ICON_CACHE.constEnd())
        return *it;
    // Registered while the cache is still empty, that is before its first insert.
    if (FOLDER_ICON_CACHE.isEmpty()) {
        // Pixmaps must go before the application object does.
        qAddPostRoutine([] { FOLDER_ICON_CACHE.clear(); });
    }
    QIcon icon = generate_folder_icon(name, FOLDER_ICON);
    // A scaled screen gets a pixmap of its own size, as crisp as the text.
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    if (scale > 1) {
        // For example, at a scale of 1.5 and an icon of 48, pixels is 72 and the pixmap's ratio is
        // 72 / 48 = 1.5; the ratio is worked out from the rounded size so the pixmap maps to
        // exactly FOLDER_ICON logical pixels.
        const int pixels = int(std::lround(FOLDER_ICON * scale));
        QPixmap sharp = generate_folder_icon(name, pixels).pixmap(pixels, pixels);
        sharp.setDevicePixelRatio(qreal(pixels) / FOLDER_ICON);
        icon.addPixmap(sharp);
    }
    FOLDER_ICON_CACHE.insert(key, icon);
    return icon;
}

namespace {

// Its icon is painted when first asked for, that is when the item is first
// shown: a desktop of hundreds of folders opens with one screenful painted.
class FolderItem : public QListWidgetItem
{
public:
    // The name is kept apart from the text because the text also carries the count line.
    FolderItem(const QString &name, const QString &text) : QListWidgetItem(text), _name(name) {}

    QVariant data(int role) const override
    {
        // An icon set on the item wins; otherwise the icon comes from the cache, which makes a
        // repeated request a lookup.
        if (role == Qt::DecorationRole) {
            const QVariant set = QListWidgetItem::data(role);
            return set.isValid() ? set : QVariant(FolderGridWidget::_folder_icon(_name));
        }
        return QListWidgetItem::data(role);
    }

private:
    const QString _name;
};

} // namespace

// The Base Folder stores an invalid value, and the Trash entry stores none, so both read back as
// nullopt.
CategoryId FolderGridWidget::category_id_of(const QListWidgetItem *item)
{
    const QVariant v = item->data(CATEGORY_ID_ROLE);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void FolderGridWidget::set_folders(const std::vector<Category> &categories,
                                   const std::map<CategoryId, int> &counts,
                                   const QString &default_name)
{
    // A folder missing from counts shows 0 links.
    auto count_of = [&counts](const CategoryId &id) {
        auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    };
    // Clearing also drops the Trash entry; set_trash_entry adds it after the folders, and
    // _drop_index takes the last row to be the Trash.
    clear();
    _add_folder_item(std::nullopt, default_name, count_of(std::nullopt));
    for (const Category &c : categories)
        _add_folder_item(c.id, c.name, count_of(c.id));
}

void FolderGridWidget::_add_folder_item(const CategoryId &category_id, const QString &name,
                                        int count)
{
    // One link reads "1 link", any other count "N links"; the count goes on a second line, which
    // the delegate keeps on a row of its own.
    const QString text = count == 1 ? QStringLiteral("%1\n%2 link").arg(name).arg(count)
                                    : QStringLiteral("%1\n%2 links").arg(name).arg(count);
    auto *item = new FolderItem(name, text);
    // The Base Folder's missing id is stored as an invalid QVariant, which category_id_of reads
    // back as nullopt.
    item->setData(CATEGORY_ID_ROLE, category_id ? QVariant(*category_id) : QVariant());
    item->setTextAlignment(ITEM_ALIGNMENT);
    addItem(item);
}

void FolderGridWidget::set_trash_entry(int count)
{
    const QString text =
        count == 1 ? QStringLiteral("Trash\n1 item") : QStringLiteral("Trash\n%1 items").arg(count);
    // The second argument tells the icon generator whether the Trash holds anything.
    auto *item = new QListWidgetItem(generate_trash_icon(FOLDER_ICON, count > 0), text);
    item->setData(TRASH_ROLE, true);
    item->setTextAlignment(ITEM_ALIGNMENT);
    addItem(item);
}

void FolderGridWidget::set_history_actions(const QList<QAction *> &actions)
{
    // These actions end every context menu of the grid, and are the only entries over empty space.
    history_actions_ = actions;
}

bool FolderGridWidget::is_trash(const QListWidgetItem *item)
{
    // A null item is not the Trash.
    return item && item->data(TRASH_ROLE).toBool();
}

void FolderGridWidget::_on_item_double_clicked(QListWidgetItem *item)
{
    if (is_trash(item))
        Q_EMIT trash_opened();
    else if (item)
        Q_EMIT folder_opened(category_id_of(item));
}

void FolderGridWidget::_on_context_menu(const QPoint &pos)
{
    QListWidgetItem *item = itemAt(pos);
    QMenu menu(this);
    // A separator goes in only when the menu already has entries above the history actions.
    auto add_history = [&] {
        if (history_actions_.isEmpty())
            return;
        if (!menu.isEmpty())
            menu.addSeparator();
        menu.addActions(history_actions_);
    };
    const QPoint at = viewport()->mapToGlobal(pos);

    // Over empty space a menu shows only when there are history actions to list.
    if (!item) {
        add_history();
        if (!menu.isEmpty())
            menu.exec(at);
        return;
    }
    if (is_trash(item)) {
        QAction *open = menu.addAction(OPEN_ENTRY);
        QAction *empty = menu.addAction(QStringLiteral("Empty Trash"));
        add_history();
        QAction *chosen = menu.exec(at);
        // exec gives null when the menu is dismissed without a choice.
        if (chosen && chosen == open)
            Q_EMIT trash_opened();
        else if (chosen && chosen == empty)
            Q_EMIT empty_trash_requested();
        return;
    }

    // Taken now: the menu's own event loop may outlive the item.
    const CategoryId id = category_id_of(item);
    QAction *open = menu.addAction(OPEN_ENTRY);
    QAction *open_all = menu.addAction(QStringLiteral("Open All Links"));
    // Rename and Delete exist only for a real folder; the Base Folder's nullopt id gets neither,
    // which is why *id is dereferenced only for those two choices.
    QAction *rename = id ? menu.addAction(QStringLiteral("Rename")) : nullptr;
    QAction *exp = menu.addAction(QStringLiteral("Export folder..."));
    QAction *del = nullptr;
    if (id) {
        menu.addSeparator();
        del = menu.addAction(QStringLiteral("Delete folder"));
    }
    // The shortcuts shown are the keys keyPressEvent handles for a selected folder.
    show_shortcut(open, QKeySequence(Qt::Key_Return));
    if (id) {
        show_shortcut(rename, QKeySequence(Qt::Key_F2));
        show_shortcut(del, QKeySequence(QKeySequence::Delete));
    }
    add_history();

    QAction *chosen = menu.exec(at);
    if (!chosen)
        return;
    if (chosen == open)
        Q_EMIT folder_opened(id);
    else if (chosen == open_all)
        Q_EMIT open_all_requested(id);
    else if (chosen == rename)
        Q_EMIT rename_requested(*id);
    else if (chosen == exp)
        Q_EMIT export_requested(id);
    else if (chosen == del)
        Q_EMIT delete_requested(*id);
}

void FolderGridWidget::mousePressEvent(QMouseEvent *event)
{
    // Any drag state left over from an earlier press is dropped first.
    _end_folder_drag();
    if (event->button() == Qt::LeftButton) {
        const QListWidgetItem *pressed = itemAt(event->position().toPoint());
        // Only a real folder can be dragged: the Base Folder and the Trash never set a press
        // position.
        const CategoryId id =
            pressed && !is_trash(pressed) ? category_id_of(pressed) : std::nullopt;
        if (id) {
            press_pos_ = event->position().toPoint();
            pressed_folder_ = *id;
        }
    }
    // The base class still gets the press, so clicking selects as usual.
    QListWidget::mousePressEvent(event);
}

void FolderGridWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Without a press on a folder, or once the left button is up, moves go to the base class as
    // usual, rubber band included.
    if (!press_pos_ || !(event->buttons() & Qt::LeftButton)) {
        QListWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Until the pointer has gone past the drag distance, moves are swallowed; from then on the
    // base class gets none of them.
    if (!dragging_folder_ &&
        (pos - *press_pos_).manhattanLength() <= QApplication::startDragDistance())
        return;
    dragging_folder_ = true;
    // Made once, as a child of the viewport, styled through its object name and passing mouse
    // events through so itemAt still sees the item under it.
    if (!drop_bar_) {
        drop_bar_ = new QWidget(viewport());
        drop_bar_->setObjectName(QStringLiteral("folderDropBar"));
        drop_bar_->setAttribute(Qt::WA_StyledBackground, true);
        drop_bar_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    QRect bar;
    // Where no drop place exists the bar is hidden instead of left at its last place.
    if (_drop_index(pos, &bar)) {
        drop_bar_->setGeometry(bar);
        drop_bar_->show();
    } else {
        drop_bar_->hide();
    }
}

void FolderGridWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that never became a drag ends as a plain release, so the click selects as usual.
    if (!dragging_folder_ || event->button() != Qt::LeftButton) {
        press_pos_.reset();
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    const std::optional<int> index = _drop_index(event->position().toPoint(), nullptr);
    // The id is read before the drag state is reset; the signal follows the reset.
    const QString id = pressed_folder_;
    _end_folder_drag();
    if (index)
        Q_EMIT folder_moved(id, *index);
}

std::optional<int> FolderGridWidget::_drop_index(const QPoint &pos, QRect *bar) const
{
    // Rows: the Base Folder, the folders in their order, the Trash.
    const int folders = count() - 2;
    int from = -1;
    // from is the dragged folder's index among the folders, or -1 when the grid no longer holds
    // it, in which case there is no drop place.
    for (int row = 1; row <= folders; ++row)
        if (category_id_of(item(row)) == pressed_folder_)
            from = row - 1;
    if (from < 0)
        return std::nullopt;
    const QListWidgetItem *over = itemAt(pos);
    int before = 0; // the folder index the dragged one goes in front of
    QRect rect;
    if (over) {
        const int row = this->row(over);
        rect = visualItemRect(over);
        const bool after = pos.x() >= rect.center().x();
        // Over the Base Folder the folder goes first, the bar at the Base Folder's right edge.
        if (row == 0) {
            before = 0;
            rect.moveLeft(rect.right());
        } else if (row > folders) {
            before = folders;
            rect.moveRight(rect.left());
        } else {
            // For example, over row 3 (folder index 2) with the pointer in its right half, before
            // is 3 and the bar moves to the item's right edge.
            before = row - 1 + (after ? 1 : 0);
            if (after)
                rect.moveLeft(rect.right());
        }
    } else {
        // Below or after every item: to the end.
        const QRect last = visualItemRect(item(count() - 1));
        // Empty space above the last item's top, or on its row to its left, gives no drop place;
        // anywhere else below or after it means the end.
        if (pos.y() < last.top() || (pos.y() <= last.bottom() && pos.x() < last.left()))
            return std::nullopt;
        before = folders;
        rect = visualItemRect(item(folders));
        rect.moveLeft(rect.right());
    }
    if (bar)
        *bar = QRect(rect.left() - 2, rect.top() + 8, 4, rect.height() - 16);
    // before counts the dragged folder still in its place; taking it out shifts later places down
    // one. With folders A B C D, dragging A (from 0) in front of C (before 2) gives 1; dragging C
    // (from 2) in front of B (before 1) gives 1.
    return before > from ? before - 1 : before;
}

void FolderGridWidget::_end_folder_drag()
{
    press_pos_.reset();
    dragging_folder_ = false;
    if (drop_bar_)
        drop_bar_->hide();
}

// ---------------------------------------------------------------------------
// Search results grid

// A result is its link's id and place in the list it was picked from; the
// texts are read from that list when the row is shown, so a long result
// list costs little memory.
struct ResultRow
{
    // The id outlives the index: link() finds the id again when the index no longer points to it.
    QString id;
    int index = 0;
};

class LinkResultModel : public QAbstractListModel
{
public:
    // Parented to the grid, which deletes it, and whose services touch uses.
    explicit LinkResultModel(LinkGridWidget *grid) : QAbstractListModel(grid), grid(grid) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has rows.
        return parent.isValid() ? 0 : int(rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override;

    void reset(const std::vector<Link> *source, std::vector<ResultRow> fresh,
               const FolderNameResolver &folder_name_resolver)
    {
        beginResetModel();
        library = source;
        rows = std::move(fresh);
        resolver = folder_name_resolver;
        // One flag per row, all cleared, so every row asks the services again on its first show
        // after a fill; health results are kept across fills.
        touched.assign(rows.size(), 0);
        shown.clear();
        domains.clear();
        favicons.clear();
        endResetModel();
    }

    Health health_of(const QString &link_id) const
    {
        auto it = health.constFind(link_id);
        // A link with no reported result gives a default Health.
        return it == health.constEnd() ? Health() : Health(*it);
    }

    // A row's first look asks the services about it: a list of 90,000
    // results checks and fetches only what the user gets to see.
    void touch(int row);
    const QString &domain_of(int row);
    QPixmap favicon(const QString &domain);
    QIcon icon(int row);
    QStringList tooltip_lines(int row) const;
    void changed(int row, int role)
    {
        // Signals a change of one role on one row, so the view repaints that row alone.
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i, {role});
    }

    // The link a row shows. The list may have changed since the fill (an
    // import while results show): the id finds the link again.
    const Link *link(int row) const
    {
        // const_cast so that a const lookup can still store the repaired index.
        ResultRow &r = const_cast<ResultRow &>(rows[size_t(row)]);
        if (!library)
            return nullptr;
        const std::vector<Link> &links = *library;
        if (r.index >= 0 && size_t(r.index) < links.size()) {
            const QString &id = links[size_t(r.index)].id;
            // Two ids sharing the same string data are equal without comparing characters;
            // otherwise the characters are compared.
            if (id.constData() == r.id.constData() || id == r.id)
                return &links[size_t(r.index)];
        }
        // When the index has gone stale, a linear scan looks for the id and stores the index it
        // finds; a link that is gone leaves -1, and each later call scans again.
        for (size_t i = 0; i < links.size(); ++i) {
            if (links[i].id == r.id) {
                r.index = int(i);
                return &links[i];
            }
        }
        r.index = -1;
        return nullptr;
    }

    LinkGridWidget *const grid;
    // The list rows point into: the main window's library, or own_links.
    const std::vector<Link> *library = nullptr;
    std::vector<Link> own_links;
    std::vector<ResultRow> rows;
    FolderNameResolver resolver;
    // Every health result that reached the grid, kept for its whole life.
    QHash<QString, bool> health;
    // Indexed by row and sized by reset; a set flag means touch has already run for that row.
    std::vector<char> touched;
    // Touched rows by link id (a repeated id keeps its first row), and their domains.
    QHash<QString, int> shown;
    QHash<int, QString> domains;
    // Favicons by domain, for this fill: repaints ask no disk.
    QHash<QString, QPixmap> favicons;
};

void LinkResultModel::touch(int row)
{
    // Each row asks the services at most once per fill.
    if (touched[size_t(row)])
        return;
    touched[size_t(row)] = 1;
    const ResultRow &r = rows[size_t(row)];
    // Only the first row of a repeated id is kept, so a service's answer repaints that row alone.
    if (!shown.contains(r.id))
        shown.insert(r.id, row);
    const Link *l = link(row);
    if (!l)
        return;
    const QString domain = domain_of(row);
    // A fetch is asked only when no favicon is cached for the domain.
    if (grid->favicon_service && favicon(domain).isNull())
        grid->favicon_service->fetch(domain);
    // May report at once (an empty URL), which repaints this row.
    if (grid->health_checker)
        grid->health_checker->check(r.id, l->url);
}

const QString &LinkResultModel::domain_of(int row)
{
    auto it = domains.find(row);
    if (it == domains.end()) {
        const Link *l = link(row);
        // A row's domain is worked out once per fill, an empty string for a link that is gone, and
        // its entry also lets _on_favicon_ready find the rows of a domain.
        it = domains.insert(row, l ? extract_domain(l->url) : QString());
    }
    return *it;
}

QPixmap LinkResultModel::favicon(const QString &domain)
{
    // With no service or no domain the result is a null pixmap, and nothing is stored.
    if (!grid->favicon_service || domain.isEmpty())
        return QPixmap();
    auto it = favicons.constFind(domain);
    if (it == favicons.constEnd())
        it = favicons.insert(domain, grid->favicon_service->get_cached_pixmap(domain));
    return *it;
}

QIcon LinkResultModel::icon(int row)
{
    // A row whose link is gone is drawn from an empty Link.
    static const Link none;
    const Link *l = link(row);
    const Link &r = l ? *l : none;
    const QPixmap fav = favicon(domain_of(row));
    const Health h = health_of(rows[size_t(row)].id);
    // The icon at LINK_ICON logical pixels; a scaled screen also gets a pixmap painted at its own
    // ratio.
    QIcon icon = compose_link_tile(r.title, r.description, r.color, fav, h, LINK_ICON);
    // A scaled screen gets a pixmap of its own size, as crisp as the text.
    const qreal scale = grid->devicePixelRatioF();
    if (scale > 1)
        icon.addPixmap(link_icon_pixmap(r.title, r.description, r.color, fav, h, LINK_ICON, scale));
    return icon;
}

QStringList LinkResultModel::tooltip_lines(int row) const
{
    static const Link none;
    const Link *l = link(row);
    const Link &r = l ? *l : none;
    QStringList lines;
    // The title or "(untitled)", then the URL; the description and the unreachable note each
    // follow a blank line.
    lines << (r.title.isEmpty() ? UNTITLED : r.title) << r.url;
    if (!r.description.isEmpty())
        lines << QString() << r.description;
    // The note shows only when the stored health compares equal to false.
    if (health_of(rows[size_t(row)].id) == false)
        lines << QString() << UNREACHABLE_NOTE;
    return lines;
}

QVariant LinkResultModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end, which can be asked for during a reset, get no data.
    if (!index.isValid() || index.row() >= int(rows.size()))
        return QVariant();
    const int row = index.row();
    auto *self = const_cast<LinkResultModel *>(this);
    // The id is answered straight from the row, without looking up the link.
    if (role == LINK_ID_ROLE)
        return rows[size_t(row)].id;
    static const Link none;
    const Link *l = link(row);
    const Link &r = l ? *l : none;
    switch (role) {
    case CATEGORY_ID_ROLE:
        return r.category_id ? QVariant(*r.category_id) : QVariant();
    case Qt::DisplayRole: {
        // Title, else URL, else "(untitled)"; a resolver adds the folder's name as a second line,
        // which fitted_rows keeps on its own row.
        QString text = !r.title.isEmpty() ? r.title : !r.url.isEmpty() ? r.url : UNTITLED;
        if (resolver)
            text += QLatin1Char('\n') + resolver(r.category_id);
        return text;
    }
    case Qt::TextAlignmentRole:
        return int(ITEM_ALIGNMENT);
    case Qt::DecorationRole:
        // The icon and the tooltip are what the view asks for when it shows a row, so these are
        // where the services are first asked about it.
        self->touch(row);
        return self->icon(row);
    case Qt::ToolTipRole:
        self->touch(row);
        return tooltip(tooltip_lines(row));
    default:
        return QVariant();
    }
}

LinkGridWidget::LinkGridWidget(FaviconService *favicon_service, LinkHealthChecker *health_checker,
                               QWidget *parent)
    : QListView(parent), favicon_service(favicon_service), health_checker(health_checker),
      _model(new LinkResultModel(this))
{
    // The stylesheet finds the results grid by this name.
    setObjectName(QStringLiteral("searchResults"));
    setModel(_model);
    set_up_icon_view(this, LINK_ICON, LINK_GRID, 8);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Q_EMIT selection_changed(int(selectionModel()->selectedIndexes().size())); });
    // The first screen is laid out and painted at once, the rest of a long
    // result list in batches between events.
    setLayoutMode(QListView::Batched);
    setBatchSize(500);
    // Run after set_up_icon_view, which set the fixed LINK_GRID size that this may make taller.
    _fit_grid();
    connect(this, &QAbstractItemView::doubleClicked, this, &LinkGridWidget::_on_double_clicked);
    connect(this, &QWidget::customContextMenuRequested, this, &LinkGridWidget::_on_context_menu);
    // Each service is connected only when given; without one, rows never ask it either.
    if (favicon_service)
        connect(favicon_service, &FaviconService::favicon_ready, this,
                &LinkGridWidget::_on_favicon_ready);
    if (health_checker)
        connect(health_checker, &LinkHealthChecker::link_checked, this,
                &LinkGridWidget::_on_health_checked);
}

// Titles get two rows, as on tiles, above the folder's row: the cell grows
// with the font to hold them.
void LinkGridWidget::_fit_grid()
{
    constexpr int SPACING = 8;
    constexpr int TEXT_ROWS = 3;
    // Three text rows: two for the title and one for the folder's name. The cell is never shorter
    // than LINK_GRID.
    const int height = std::max(
        LINK_GRID.height(), GridItemDelegate::box_height(LINK_ICON, TEXT_ROWS, font()) + SPACING);
    const QSize grid(LINK_GRID.width(), height);
    // An unchanged size returns early, so the view is not laid out again for nothing.
    if (gridSize() == grid)
        return;
    setGridSize(grid);
    // The box is the cell minus the spacing, the same rule set_up_icon_view used.
    if (auto *delegate = dynamic_cast<GridItemDelegate *>(itemDelegate()))
        delegate->set_box(grid - QSize(SPACING, SPACING));
}

void LinkGridWidget::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    // After the base class handles the change, font() returns the new font.
    if (event->type() == QEvent::FontChange)
        _fit_grid();
}

QStringList LinkGridWidget::shown_rows(int row) const
{
    const QModelIndex index = _model->index(row);
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    // The view fills in its font and palette, and the rect is the row's place on screen, as when
    // it is painted; an invalid row or another delegate gives no rows.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (auto *delegate = dynamic_cast<GridItemDelegate *>(itemDelegate()))
        return delegate->rows_for(option, index);
    return {};
}

// The same choice of text as the first line of a result's DisplayRole.
QString LinkGridWidget::label_of(const Link &link)
{
    if (!link.title.isEmpty())
        return link.title;
    if (!link.url.isEmpty())
        return link.url;
    return UNTITLED;
}

int LinkGridWidget::count() const
{
    return _model->rowCount();
}

QModelIndex LinkGridWidget::index_at(int row) const
{
    return _model->index(row);
}

QModelIndex LinkGridWidget::index_of(const QString &link_id) const
{
    // A linear scan that gives the first row holding the id.
    for (size_t i = 0; i < _model->rows.size(); ++i) {
        if (_model->rows[i].id == link_id)
            return _model->index(int(i));
    }
    return QModelIndex();
}

QVariant LinkGridWidget::data_at(int row, int role) const
{
    return _model->data(_model->index(row), role);
}

namespace {

std::vector<ResultRow> result_rows(const std::vector<Link> &links, const std::vector<int> &picked)
{
    std::vector<ResultRow> rows;
    rows.reserve(picked.size());
    // Each picked number must be an index into links.
    for (int i : picked)
        rows.push_back({links[size_t(i)].id, i});
    return rows;
}

} // namespace

void LinkGridWidget::set_links(const std::vector<Link> &links,
                               const FolderNameResolver &folder_name_resolver)
{
    // A copy owned by the model, so the rows stay valid whatever the caller later does with its
    // vector.
    std::vector<Link> copy = links;
    std::vector<int> all(copy.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    std::vector<ResultRow> rows = result_rows(copy, all);
    // Moved in before the reset, which then points library at it.
    _model->own_links = std::move(copy);
    _model->reset(&_model->own_links, std::move(rows), folder_name_resolver);
}

void LinkGridWidget::set_links(const std::vector<Link> &library, const std::vector<int> &picked,
                               const FolderNameResolver &folder_name_resolver)
{
    std::vector<ResultRow> rows = result_rows(library, picked);
    // The list is the caller's: drop a copy of our own only after the reset.
    _model->reset(&library, std::move(rows), folder_name_resolver);
    // When the caller passed the model's own list back, it is kept.
    if (&library != &_model->own_links)
        _model->own_links.clear();
}

void LinkGridWidget::_rebuild_icon(const QString &link_id)
{
    const auto it = _model->shown.constFind(link_id);
    if (it != _model->shown.constEnd())
        _model->changed(*it, Qt::DecorationRole);
}

void LinkGridWidget::_apply_tooltip(const QString &link_id)
{
    const auto it = _model->shown.constFind(link_id);
    if (it != _model->shown.constEnd())
        _model->changed(*it, Qt::ToolTipRole);
}

void LinkGridWidget::_on_favicon_ready(const QString &domain)
{
    if (domain.isEmpty())
        return;
    // Dropping the cached pixmap makes the next icon() read the new favicon; only rows whose
    // domain has been worked out are repainted.
    _model->favicons.remove(domain);
    for (auto it = _model->domains.constBegin(); it != _model->domains.constEnd(); ++it) {
        if (*it == domain)
            _model->changed(it.key(), Qt::DecorationRole);
    }
}

void LinkGridWidget::_on_health_checked(const QString &link_id, bool healthy)
{
    _model->health.insert(link_id, healthy);
    // A row not yet painted reads the state when it is.
    _rebuild_icon(link_id);
    _apply_tooltip(link_id);
}

void LinkGridWidget::_on_double_clicked(const QModelIndex &index)
{
    // A double-click on empty space is ignored.
    if (index.isValid())
        Q_EMIT item_opened(index.data(LINK_ID_ROLE).toString());
}

void LinkGridWidget::_on_context_menu(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    const QString id = index.data(LINK_ID_ROLE).toString();
    const QPoint at = viewport()->mapToGlobal(pos);
    // Right-clicking an unselected row makes it current and shows the single-link menu;
    // right-clicking one of several selected rows shows a menu acting on all of them.
    if (!selectionModel()->isSelected(index)) {
        setCurrentIndex(index);
    } else if (const QStringList ids = selected_ids(); ids.size() > 1) {
        many_links_menu(this, ids, at);
        return;
    }

    QMenu menu(this);
    QAction *open = menu.addAction(OPEN_ENTRY);
    QAction *show = menu.addAction(QStringLiteral("Show in Folder"));
    QAction *edit = menu.addAction(QStringLiteral("Edit"));
    QAction *move = menu.addAction(QStringLiteral("Move to folder..."));
    menu.addSeparator();
    QAction *del = menu.addAction(QStringLiteral("Delete"));
    show_shortcut(open, QKeySequence(Qt::Key_Return));
    show_shortcut(edit, QKeySequence(Qt::Key_F2));
    show_shortcut(del, QKeySequence(QKeySequence::Delete));

    QAction *chosen = menu.exec(at);
    if (!chosen)
        return;
    if (chosen == open)
        Q_EMIT item_opened(id);
    else if (chosen == show)
        Q_EMIT show_in_folder_requested(id);
    else if (chosen == edit)
        Q_EMIT edit_requested(id);
    else if (chosen == move)
        Q_EMIT move_to_requested(id);
    else if (chosen == del)
        Q_EMIT delete_requested(id);
}

bool FolderGridWidget::event(QEvent *event)
{
    // current_item_menu goes first and the base class gets the event only when it returns false.
    return current_item_menu(this, event) || QListWidget::event(event);
}

void FolderGridWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape clears a selection; with nothing selected it goes to the base class.
    if (event->key() == Qt::Key_Escape && !selectedItems().isEmpty()) {
        clearSelection();
        return;
    }
    const QListWidgetItem *item = currentItem();
    // These keys act only with no modifier but the keypad's, and only on a current item that is
    // also selected.
    if (!(event->modifiers() & ~Qt::KeypadModifier) && item && item->isSelected()) {
        const CategoryId id = category_id_of(item);
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (is_trash(item))
                Q_EMIT trash_opened();
            else
                Q_EMIT folder_opened(id);
            return;
        }
        // The Base Folder and the Trash are neither renamed nor deleted.
        if (key == Qt::Key_F2 && id && !is_trash(item)) {
            Q_EMIT rename_requested(*id);
            return;
        }
        if (key == Qt::Key_Delete && id && !is_trash(item)) {
            Q_EMIT delete_requested(*id);
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

QStringList LinkGridWidget::selected_ids() const
{
    // Sorted by row, so the ids come in the grid's order whatever order the items were selected
    // in.
    QModelIndexList rows = selectionModel()->selectedIndexes();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList ids;
    for (const QModelIndex &row : rows)
        ids << row.data(LINK_ID_ROLE).toString();
    return ids;
}

bool LinkGridWidget::event(QEvent *event)
{
    return current_item_menu(this, event) || QListView::event(event);
}

void LinkGridWidget::keyPressEvent(QKeyEvent *event)
{
    // The copy shortcut is always taken, even when nothing is selected and no signal goes out.
    if (event->matches(QKeySequence::Copy)) {
        if (const QStringList ids = selected_ids(); !ids.isEmpty())
            Q_EMIT copy_requested(ids);
        return;
    }
    if (event->key() == Qt::Key_Escape && selectionModel()->hasSelection()) {
        clearSelection();
        return;
    }
    // With several links selected, the many-links keys are tried first; a key they do not take
    // falls through to the single-link keys.
    if (const QStringList ids = selected_ids(); ids.size() > 1 &&
                                                !(event->modifiers() & ~Qt::KeypadModifier) &&
                                                many_links_key(this, event->key(), ids))
        return;
    const QModelIndex index = currentIndex();
    if (!(event->modifiers() & ~Qt::KeypadModifier) && index.isValid() &&
        selectionModel()->isSelected(index)) {
        // link_key acts on the current link only; a key it does not take goes to the base class,
        // which moves the current item.
        if (link_key(this, event->key(), index.data(LINK_ID_ROLE).toString()))
            return;
    }
    QListView::keyPressEvent(event);
}

} // namespace orvane
