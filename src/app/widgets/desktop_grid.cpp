#include "widgets/desktop_grid.h"

#include "icon_generator.h"
#include "network.h"
#include "ui_text.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace orvane {

QHash<QString, QIcon> _FOLDER_ICON_CACHE;

namespace {

const QString UNTITLED = QStringLiteral("(untitled)");
const QString OPEN_ENTRY = QStringLiteral("Open  (double-click)");

constexpr Qt::Alignment ITEM_ALIGNMENT = Qt::AlignHCenter | Qt::AlignTop;

// The settings both grids share; only sizes and spacing differ.
void set_up_icon_view(QListWidget *view, int icon, QSize grid, int spacing)
{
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
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setDragEnabled(false);
    view->setAcceptDrops(false);
    view->viewport()->setAcceptDrops(false);
    view->setDropIndicatorShown(false);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
}

} // namespace

// ---------------------------------------------------------------------------
// Folder grid

FolderGridWidget::FolderGridWidget(QWidget *parent) : QListWidget(parent)
{
    set_up_icon_view(this, FOLDER_ICON, FOLDER_GRID, 10);
    connect(this, &QListWidget::itemDoubleClicked, this,
            &FolderGridWidget::_on_item_double_clicked);
    connect(this, &QWidget::customContextMenuRequested, this, &FolderGridWidget::_on_context_menu);
}

QIcon FolderGridWidget::_folder_icon(const QString &name)
{
    const QString key = name + QLatin1Char('|') + QString::number(FOLDER_ICON);
    auto it = _FOLDER_ICON_CACHE.constFind(key);
    if (it != _FOLDER_ICON_CACHE.constEnd())
        return *it;
    if (_FOLDER_ICON_CACHE.isEmpty()) {
        // Pixmaps must go before the application object does.
        qAddPostRoutine([] { _FOLDER_ICON_CACHE.clear(); });
    }
    QIcon icon = generate_folder_icon(name, FOLDER_ICON);
    _FOLDER_ICON_CACHE.insert(key, icon);
    return icon;
}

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
    auto count_of = [&counts](const CategoryId &id) {
        auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    };
    clear();
    _add_folder_item(std::nullopt, default_name, count_of(std::nullopt));
    for (const Category &c : categories)
        _add_folder_item(c.id, c.name, count_of(c.id));
}

void FolderGridWidget::_add_folder_item(const CategoryId &category_id, const QString &name,
                                        int count)
{
    const QString text = count == 1 ? QStringLiteral("%1\n%2 link").arg(name).arg(count)
                                    : QStringLiteral("%1\n%2 links").arg(name).arg(count);
    auto *item = new QListWidgetItem(_folder_icon(name), text);
    item->setData(CATEGORY_ID_ROLE, category_id ? QVariant(*category_id) : QVariant());
    item->setTextAlignment(ITEM_ALIGNMENT);
    addItem(item);
}

void FolderGridWidget::_on_item_double_clicked(QListWidgetItem *item)
{
    if (item)
        Q_EMIT folder_opened(category_id_of(item));
}

void FolderGridWidget::_on_context_menu(const QPoint &pos)
{
    QListWidgetItem *item = itemAt(pos);
    if (!item)
        return;
    // Taken now: the menu's own event loop may outlive the item.
    const CategoryId id = category_id_of(item);

    QMenu menu(this);
    QAction *open = menu.addAction(OPEN_ENTRY);
    QAction *rename = id ? menu.addAction(QStringLiteral("Rename")) : nullptr;
    QAction *exp = menu.addAction(QStringLiteral("Export folder..."));
    QAction *del = nullptr;
    if (id) {
        menu.addSeparator();
        del = menu.addAction(QStringLiteral("Delete folder"));
    }

    QAction *chosen = menu.exec(viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == open)
        Q_EMIT folder_opened(id);
    else if (chosen == rename)
        Q_EMIT rename_requested(*id);
    else if (chosen == exp)
        Q_EMIT export_requested(id);
    else if (chosen == del)
        Q_EMIT delete_requested(*id);
}

// ---------------------------------------------------------------------------
// Search results grid

LinkGridWidget::LinkGridWidget(FaviconService *favicon_service, LinkHealthChecker *health_checker,
                               QWidget *parent)
    : QListWidget(parent), favicon_service(favicon_service), health_checker(health_checker)
{
    set_up_icon_view(this, LINK_ICON, LINK_GRID, 8);
    connect(this, &QListWidget::itemDoubleClicked, this, &LinkGridWidget::_on_item_double_clicked);
    connect(this, &QWidget::customContextMenuRequested, this, &LinkGridWidget::_on_context_menu);
    if (favicon_service)
        connect(favicon_service, &FaviconService::favicon_ready, this,
                &LinkGridWidget::_on_favicon_ready);
    if (health_checker)
        connect(health_checker, &LinkHealthChecker::link_checked, this,
                &LinkGridWidget::_on_health_checked);
}

QString LinkGridWidget::label_of(const Link &link)
{
    if (!link.title.isEmpty())
        return link.title;
    if (!link.url.isEmpty())
        return link.url;
    return UNTITLED;
}

const LinkDisplayData *LinkGridWidget::display_data(const QString &link_id) const
{
    auto it = _link_meta_index.constFind(link_id);
    return it == _link_meta_index.constEnd() ? nullptr : &_link_meta[*it].second;
}

Health LinkGridWidget::_health_of(const QString &link_id) const
{
    auto it = _health.constFind(link_id);
    return it == _health.constEnd() ? Health() : Health(*it);
}

void LinkGridWidget::set_links(const std::vector<Link> &links,
                               const FolderNameResolver &folder_name_resolver)
{
    clear();
    _items_by_id.clear();
    _link_meta.clear();
    _link_meta_index.clear();
    _link_meta.reserve(links.size());
    for (const Link &link : links)
        _add_link(link, folder_name_resolver);
}

void LinkGridWidget::_add_link(const Link &link, const FolderNameResolver &folder_name_resolver)
{
    LinkDisplayData meta = LinkDisplayData::from_link(link);
    auto found = _link_meta_index.constFind(link.id);
    if (found == _link_meta_index.constEnd()) {
        _link_meta_index.insert(link.id, int(_link_meta.size()));
        _link_meta.emplace_back(link.id, std::move(meta));
    } else {
        _link_meta[*found].second = std::move(meta);
    }
    const LinkDisplayData &d = *display_data(link.id);

    auto *item = new QListWidgetItem;
    item->setData(LINK_ID_ROLE, link.id);
    const QPixmap favicon =
        favicon_service ? favicon_service->get_cached_pixmap(d.domain) : QPixmap();
    item->setIcon(compose_link_tile(d.title, d.description, d.color, favicon, _health_of(link.id),
                                    LINK_ICON));
    QString text = label_of(link);
    if (folder_name_resolver)
        text += QLatin1Char('\n') + folder_name_resolver(link.category_id);
    item->setText(text);
    item->setTextAlignment(ITEM_ALIGNMENT);
    addItem(item);
    _items_by_id.insert(link.id, item);
    _apply_tooltip(link.id);

    if (favicon_service && favicon.isNull())
        favicon_service->fetch(d.domain);
    // May report at once (empty URL), which the item above is ready for.
    if (health_checker)
        health_checker->check(link.id, link.url);
}

void LinkGridWidget::_rebuild_icon(const QString &link_id)
{
    const LinkDisplayData *d = display_data(link_id);
    QListWidgetItem *item = _items_by_id.value(link_id);
    if (!d || !item)
        return;
    const QPixmap favicon =
        favicon_service ? favicon_service->get_cached_pixmap(d->domain) : QPixmap();
    item->setIcon(compose_link_tile(d->title, d->description, d->color, favicon,
                                    _health_of(link_id), LINK_ICON));
}

void LinkGridWidget::_on_favicon_ready(const QString &domain)
{
    if (domain.isEmpty())
        return;
    for (const auto &[id, meta] : _link_meta) {
        if (meta.domain == domain)
            _rebuild_icon(id);
    }
}

void LinkGridWidget::_apply_tooltip(const QString &link_id)
{
    const LinkDisplayData *d = display_data(link_id);
    QListWidgetItem *item = _items_by_id.value(link_id);
    if (!d || !item)
        return;
    QStringList lines = d->tooltip_lines;
    if (_health_of(link_id) == false)
        lines << QString() << UNREACHABLE_NOTE;
    item->setToolTip(tooltip(lines));
}

void LinkGridWidget::_on_health_checked(const QString &link_id, bool healthy)
{
    _health.insert(link_id, healthy);
    if (_items_by_id.contains(link_id)) {
        _rebuild_icon(link_id);
        _apply_tooltip(link_id);
    }
}

void LinkGridWidget::_on_item_double_clicked(QListWidgetItem *item)
{
    if (item)
        Q_EMIT item_opened(item->data(LINK_ID_ROLE).toString());
}

void LinkGridWidget::_on_context_menu(const QPoint &pos)
{
    QListWidgetItem *item = itemAt(pos);
    if (!item)
        return;
    const QString id = item->data(LINK_ID_ROLE).toString();

    QMenu menu(this);
    QAction *open = menu.addAction(OPEN_ENTRY);
    QAction *edit = menu.addAction(QStringLiteral("Edit"));
    QAction *move = menu.addAction(QStringLiteral("Move to folder..."));
    menu.addSeparator();
    QAction *del = menu.addAction(QStringLiteral("Delete"));

    QAction *chosen = menu.exec(viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == open)
        Q_EMIT item_opened(id);
    else if (chosen == edit)
        Q_EMIT edit_requested(id);
    else if (chosen == move)
        Q_EMIT move_to_requested(id);
    else if (chosen == del)
        Q_EMIT delete_requested(id);
}

} // namespace orvane
