#include "core/trash.h"

#include "core/storage.h"
#include "core/text_case.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace orvane {

namespace {

const QString TRASH_FILE = QStringLiteral("trash.json");

QString kind_text(TrashItem::Kind kind)
{
    return kind == TrashItem::Kind::Folder ? QStringLiteral("folder") : QStringLiteral("link");
}

// The cell a stored position names, as the canvas reads it; nothing when
// the link has none.
std::optional<std::pair<int, int>> stored_cell(const Link &link)
{
    if (!link.x || !link.y || !std::isfinite(link.x->value) || !std::isfinite(link.y->value))
        return std::nullopt;
    const int column = int(std::clamp(std::trunc(link.x->value), 0.0, 19.0));
    const int row = int(std::clamp(std::trunc(link.y->value), 0.0, 39.0));
    return std::make_pair(column, row);
}

} // namespace

QString TrashItem::name() const
{
    if (kind == Kind::Folder && folder)
        return folder->name;
    return links.empty() ? QString() : links.front().title;
}

JsonObject TrashItem::to_dict() const
{
    JsonArray link_dicts;
    link_dicts.reserve(links.size());
    for (const Link &l : links)
        link_dicts.emplace_back(l.to_dict());
    JsonObject d;
    d.insert(QStringLiteral("id"), id);
    d.insert(QStringLiteral("kind"), kind_text(kind));
    d.insert(QStringLiteral("deleted_at"), deleted_at.toUTC().toString(Qt::ISODate));
    d.insert(QStringLiteral("folder"), folder ? JsonValue(folder->to_dict()) : JsonValue());
    d.insert(QStringLiteral("links"), std::move(link_dicts));
    return d;
}

std::optional<TrashItem> TrashItem::from_dict(const JsonObject &d, const QDateTime &now)
{
    TrashItem item;
    const QString id = _text(d.find(u"id"));
    if (!id.isEmpty())
        item.id = id;
    const JsonValue *when = d.find(u"deleted_at");
    item.deleted_at = when && when->is_string()
                          ? QDateTime::fromString(when->as_string(), Qt::ISODate).toUTC()
                          : QDateTime();
    if (!item.deleted_at.isValid())
        item.deleted_at = now.toUTC();
    if (const JsonValue *f = d.find(u"folder"); f && f->is_object())
        item.folder = Category::from_dict(f->as_object());
    if (const JsonValue *ls = d.find(u"links"); ls && ls->is_array()) {
        for (const JsonValue &e : ls->as_array())
            if (e.is_object())
                item.links.push_back(Link::from_dict(e.as_object()));
    }
    const JsonValue *kind = d.find(u"kind");
    const bool folder_kind =
        kind && kind->is_string() && kind->as_string() == kind_text(Kind::Folder);
    item.kind = folder_kind && item.folder ? Kind::Folder : Kind::Link;
    if (item.kind == Kind::Link && item.links.empty())
        return std::nullopt;
    return item;
}

bool TrashItem::operator==(const TrashItem &o) const
{
    return id == o.id && kind == o.kind && deleted_at == o.deleted_at && folder == o.folder &&
           links == o.links;
}

Trash::Trash(const QString &data_dir) : data_dir_(data_dir) {}

QString Trash::path() const
{
    return QDir(data_dir_).filePath(TRASH_FILE);
}

void Trash::load(const QDateTime &now)
{
    items.clear();
    dirty = false;
    expired_ = 0;
    const QString file_path = path();
    // Left by a save that was cut short; never a file of value, and never
    // followed if it is a link.
    if (entry_kind(file_path + QStringLiteral(".tmp")) != EntryKind::directory)
        QFile::remove(file_path + QStringLiteral(".tmp"));
    if (entry_kind(file_path) == EntryKind::missing)
        return;

    bool readable = false;
    bool missing = false;
    // Never through a link, never a FIFO or device, never without end.
    const std::optional<QByteArray> bytes = read_regular_file(
        file_path, SymbolicLinks::refuse, MAX_LIBRARY_FILE_BYTES, nullptr, &missing);
    if (const std::optional<JsonValue> top = bytes ? parse_json(*bytes) : std::nullopt;
        top && top->is_object()) {
        const JsonValue *list = top->as_object().find(u"items");
        if (list && list->is_array()) {
            readable = true;
            for (const JsonValue &e : list->as_array()) {
                if (!e.is_object())
                    continue;
                if (auto item = TrashItem::from_dict(e.as_object(), now))
                    items.push_back(std::move(*item));
            }
        } else {
            readable = json_is_empty(list);
        }
    }
    if (!readable) {
        // Never replaced by the next save: its contents may still be wanted.
        if (set_aside_when_unreadable(file_path, missing) &&
            !Storage::_keep_aside(file_path, &unreadable_backup_, &last_error_))
            aside_pending_ = true;
        return;
    }

    const QDateTime cutoff = now.toUTC().addDays(-TRASH_KEEP_DAYS);
    const auto old_end = std::remove_if(items.begin(), items.end(), [&](const TrashItem &item) {
        return item.deleted_at < cutoff;
    });
    expired_ = int(items.end() - old_end);
    items.erase(old_end, items.end());
    if (expired_ > 0) {
        dirty = true;
        (void)save(); // a failed write drops them at the next save instead
    }
}

bool Trash::save()
{
    if (aside_pending_) {
        QString error;
        if (!Storage::_keep_aside(path(), &unreadable_backup_, &error)) {
            last_error_ = error;
            return false;
        }
        aside_pending_ = false;
    }
    last_warning_.clear();
    QString reason;
    if (!make_private_dir(data_dir_, &reason)) {
        last_error_ = QStringLiteral("Could not create the folder %1: %2")
                          .arg(QDir::toNativeSeparators(data_dir_), reason);
        return false;
    }
    JsonArray list;
    list.reserve(items.size());
    for (const TrashItem &item : items)
        list.emplace_back(item.to_dict());
    JsonObject top;
    top.insert(QStringLiteral("items"), std::move(list));
    // The trash file is the folder's own; a link planted there is replaced.
    if (!Storage::_atomic_write_json(path(), top, &last_error_, &last_warning_,
                                     SymbolicLinks::refuse))
        return false;
    dirty = false;
    return true;
}

const TrashItem *Trash::find(const QString &item_id) const
{
    for (const TrashItem &item : items)
        if (item.id == item_id)
            return &item;
    return nullptr;
}

bool Trash::remove(const QString &item_id)
{
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const TrashItem &item) { return item.id == item_id; });
    if (it == items.end())
        return false;
    items.erase(it);
    dirty = true;
    return true;
}

std::optional<TrashItem> take_link(std::vector<Category> &categories, std::vector<Link> &links,
                                   const QString &link_id, const QDateTime &now)
{
    TrashItem item;
    item.kind = TrashItem::Kind::Link;
    item.deleted_at = now.toUTC();
    const auto gone = std::stable_partition(links.begin(), links.end(),
                                            [&](const Link &l) { return l.id != link_id; });
    item.links.assign(std::make_move_iterator(gone), std::make_move_iterator(links.end()));
    links.erase(gone, links.end());
    if (item.links.empty())
        return std::nullopt;
    if (const CategoryId &from = item.links.front().category_id) {
        for (const Category &c : categories)
            if (c.id == *from) {
                item.folder = c;
                break;
            }
    }
    return item;
}

std::vector<TrashItem> take_links(std::vector<Category> &categories, std::vector<Link> &links,
                                  const QSet<QString> &link_ids, const QDateTime &now)
{
    QHash<QString, const Category *> folders;
    for (const Category &c : categories)
        folders.insert(c.id, &c);
    const auto gone = std::stable_partition(
        links.begin(), links.end(), [&](const Link &l) { return !link_ids.contains(l.id); });
    std::vector<TrashItem> items;
    items.reserve(std::size_t(links.end() - gone));
    for (auto it = gone; it != links.end(); ++it) {
        TrashItem item;
        item.kind = TrashItem::Kind::Link;
        item.deleted_at = now.toUTC();
        if (const CategoryId &from = it->category_id)
            if (const Category *folder = folders.value(*from, nullptr))
                item.folder = *folder;
        item.links.push_back(std::move(*it));
        items.push_back(std::move(item));
    }
    links.erase(gone, links.end());
    return items;
}

std::optional<TrashItem> take_folder(std::vector<Category> &categories, std::vector<Link> &links,
                                     const QString &category_id, const QDateTime &now)
{
    const auto found = std::find_if(categories.begin(), categories.end(),
                                    [&](const Category &c) { return c.id == category_id; });
    if (found == categories.end())
        return std::nullopt;
    TrashItem item;
    item.kind = TrashItem::Kind::Folder;
    item.deleted_at = now.toUTC();
    item.folder = *found;
    categories.erase(std::remove_if(categories.begin(), categories.end(),
                                    [&](const Category &c) { return c.id == category_id; }),
                     categories.end());
    const auto gone = std::stable_partition(links.begin(), links.end(), [&](const Link &l) {
        return l.category_id != CategoryId(category_id);
    });
    item.links.assign(std::make_move_iterator(gone), std::make_move_iterator(links.end()));
    links.erase(gone, links.end());
    return item;
}

void restore_item(std::vector<Category> &categories, std::vector<Link> &links,
                  const TrashItem &item)
{
    CategoryId target;
    if (item.folder) {
        const Category *home = nullptr;
        for (const Category &c : categories)
            if (c.id == item.folder->id) {
                home = &c;
                break;
            }
        if (!home) {
            const QString key = folder_name_key(item.folder->name);
            for (const Category &c : categories)
                if (folder_name_key(c.name) == key) {
                    home = &c;
                    break;
                }
        }
        if (home) {
            target = home->id;
        } else {
            categories.push_back(*item.folder);
            target = item.folder->id;
        }
    }

    QSet<QString> ids;
    std::set<std::pair<int, int>> taken;
    for (const Link &l : links) {
        ids.insert(l.id);
        if (l.category_id == target)
            if (const auto cell = stored_cell(l))
                taken.insert(*cell);
    }
    for (Link link : item.links) {
        if (ids.contains(link.id))
            continue;
        link.category_id = target;
        if (const auto cell = stored_cell(link)) {
            if (!taken.insert(*cell).second) {
                link.x.reset();
                link.y.reset();
            }
        }
        ids.insert(link.id);
        links.push_back(std::move(link));
    }
}

} // namespace orvane
