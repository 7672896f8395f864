/*
 * Carries out each edit of the link library and its trash as one undoable step and saves it. Most
 * editing methods first check their ids or names against the stored records, then give record a
 * lambda that edits the records inside storage_.change. record compares the lists before and after
 * into a LibraryChange and pushes it as a LibraryCommand whose callback leads into step. It then
 * saves library and trash in an order chosen by whether the change fills the trash. Deleting
 * forever, emptying the trash and counting opens bypass record, and settings changes go through
 * SettingStep instead.
 */
#include "core/library_commands.h"

#include "core/library_history.h"
#include "core/snapshots.h"
#include "core/text_case.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
#include <QUndoStack>
#include <algorithm>
#include <limits>
#include <utility>

namespace orvane {

const QString DEFAULT_FOLDER_NAME = QStringLiteral("Base Folder");

// A name is taken when its key is empty, equals the key of DEFAULT_FOLDER_NAME, or equals the key
// of any folder other than exclude, so a folder's own name never blocks its rename. The comparison
// uses folder_name_key, not the raw text.
bool folder_name_taken(const std::vector<Category> &folders, const QString &name,
                       const CategoryId &exclude)
{
    const QString key = folder_name_key(name);
    if (key.isEmpty() || key == folder_name_key(DEFAULT_FOLDER_NAME))
        return true;
    return std::any_of(folders.begin(), folders.end(), [&](const Category &folder) {
        return !(exclude && folder.id == *exclude) && folder_name_key(folder.name) == key;
    });
}

// The number of links now in the folder, which is the order the next appended link takes: with 3
// links there, the next one gets order 3.
qint64 next_link_order(const std::vector<Link> &links, const CategoryId &folder)
{
    return qint64(std::count_if(links.begin(), links.end(),
                                [&](const Link &link) { return link.category_id == folder; }));
}

const Link *find_link(const std::vector<Link> &links, const QString &link_id)
{
    const auto it = std::find_if(links.begin(), links.end(),
                                 [&](const Link &link) { return link.id == link_id; });
    return it == links.end() ? nullptr : &*it;
}

// Makes one pass over the library with a hash instead of one search per id. The result follows
// link_ids' order and skips ids with no link, and a link whose id is given twice appears twice.
// When two links share an id, the first one in the library is used.
std::vector<const Link *> find_links(const std::vector<Link> &links, const QStringList &link_ids)
{
    QHash<QString, const Link *> wanted;
    wanted.reserve(link_ids.size());
    for (const QString &id : link_ids)
        wanted.insert(id, nullptr);
    for (const Link &link : links) {
        const auto it = wanted.find(link.id);
        if (it != wanted.end() && !*it)
            *it = &link;
    }
    std::vector<const Link *> found;
    for (const QString &id : link_ids)
        if (const Link *link = wanted.value(id, nullptr))
            found.push_back(link);
    return found;
}

const Category *find_category(const std::vector<Category> &folders, const CategoryId &id)
{
    // A CategoryId that holds no value finds no folder.
    if (!id)
        return nullptr;
    const auto it = std::find_if(folders.begin(), folders.end(),
                                 [&](const Category &folder) { return folder.id == *id; });
    return it == folders.end() ? nullptr : &*it;
}

namespace {

// The records a change edits, found as the read-only look-ups find them.
Link *find_link(std::vector<Link> &links, const QString &link_id)
{
    // Casts away const on a pointer into the non-const vector the caller passed, so the edit
    // reaches the stored record itself.
    return const_cast<Link *>(find_link(std::as_const(links), link_id));
}

Category *find_category(std::vector<Category> &folders, const CategoryId &id)
{
    return const_cast<Category *>(find_category(std::as_const(folders), id));
}

} // namespace

// Cuts a name longer than 40 characters to 39 plus an ellipsis, so a 50-character title shows as
// 40 characters. The '&' doubling comes after the cut, so "R&D" becomes "R&&D".
QString step_name(const QString &name)
{
    constexpr int MAX = 40;
    QString shown = name.size() <= MAX ? name : name.left(MAX - 1) + QChar(0x2026);
    // The step names Undo and Redo actions, where '&' marks a shortcut letter.
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// The folder wording is used only when no link came in but at least one folder did; an import that
// adds nothing reads "import of 0 links".
QString import_step_name(int links_added, int folders_added)
{
    if (links_added == 0 && folders_added > 0)
        return folders_added == 1 ? QStringLiteral("import of 1 folder")
                                  : QStringLiteral("import of %1 folders").arg(folders_added);
    return links_added == 1 ? QStringLiteral("import of 1 link")
                            : QStringLiteral("import of %1 links").arg(links_added);
}

LibraryCommands::LibraryCommands(Storage &storage, Trash &trash, QObject *parent)
    : QObject(parent), storage_(storage), trash_(trash), undo_stack_(new QUndoStack(this))
{
    // Snapshots keep the trash too: an emptied trash can come back with them.
    storage_.trash_for_snapshots = [&trash] {
        // Builds {"items": [...]} from each item's to_dict at the moment a snapshot is taken. The
        // trash is held by reference, so the snapshot sees the trash as it is then.
        JsonArray list;
        list.reserve(trash.items.size());
        for (const TrashItem &item : trash.items)
            list.emplace_back(item.to_dict());
        JsonObject top;
        top.insert(QStringLiteral("items"), std::move(list));
        return JsonValue(std::move(top));
    };
}

// Nothing of the store is touched here: a window's store and trash are gone
// by the time its children are.
LibraryCommands::~LibraryCommands() = default;

// Runs the edit inside storage_.change with the lists saved as a checkpoint beforehand, and takes
// the step's name from the edit's return value. An edit that changes nothing pushes no step, yet
// library and trash are still saved. Returns whether the saves succeeded.
bool LibraryCommands::record(const std::function<QString(LibraryRecords records)> &edit)
{
    std::optional<LibraryChange> diff;
    QString text;
    storage_.change([&](LibraryRecords records) {
        // The trash items go into the same lists, so one LibraryChange covers records that move
        // between library and trash.
        const LibraryLists lists{records.categories, records.links, trash_.items};
        const LibraryCheckpoint before(lists);
        text = edit(records);
        diff = LibraryChange::between(before, lists);
    });
    // Marking the trash dirty is what makes save_trash write it.
    if (diff->changes_trash()) {
        trash_.dirty = true;
        Q_EMIT trash_changed();
    }
    // Whatever takes records out of the trash reaches the library file first,
    // so that a failed second write never loses them.
    const bool trash_first = !diff->fills_trash(false);
    if (!diff->empty()) {
        // Pushed before saving: a change kept in memory after a failed save
        // can still be taken back.
        undo_stack_->push(
            new LibraryCommand(text, std::move(*diff),
                               [this](const LibraryChange &c, bool forward) { step(c, forward); }));
    }
    return save_library_and_trash(trash_first);
}

// Applies a stored change forward or backward to the same three lists that record compared.
void LibraryCommands::step(const LibraryChange &change, bool forward)
{
    const bool applied = storage_.change([&](LibraryRecords records) {
        return change.apply(LibraryLists{records.categories, records.links, trash_.items}, forward);
    });
    if (!applied) {
        // Only a change made outside the history gets here; stepping across
        // it would scramble the library, so the history ends instead.
        QMetaObject::invokeMethod(undo_stack_, &QUndoStack::clear, Qt::QueuedConnection);
        Q_EMIT step_refused(forward);
        return;
    }
    if (change.changes_trash()) {
        trash_.dirty = true;
        Q_EMIT trash_changed();
    }
    // A failed save is told and the records stay as undone.
    save_library_and_trash(!change.fills_trash(!forward));
}

// A clean trash counts as saved without being written. A successful save may still carry a
// warning, which goes to the library's warning handler when one is set. A failure is reported
// through save_failed and returns false.
bool LibraryCommands::save_trash()
{
    if (!trash_.dirty)
        return true;
    if (trash_.save()) {
        // Told as the library's own saves are.
        if (!trash_.last_warning().isEmpty() && storage_.save_warning_handler)
            storage_.save_warning_handler(trash_.last_warning());
        return true;
    }
    Q_EMIT save_failed(trash_.last_error());
    return false;
}

// With trash_first, a failed trash save stops before the library is written. Otherwise the library
// goes first, and a failed library save leaves the trash unwritten. Either way the first failure
// is reported and false is returned.
bool LibraryCommands::save_library_and_trash(bool trash_first)
{
    if (trash_first && !save_trash())
        return false;
    if (!storage_.save_links()) {
        Q_EMIT save_failed(storage_.last_error());
        return false;
    }
    return save_trash();
}

// Counts opens outside the history, so no step is pushed and Undo cannot take them back.
// open_count stops at the largest qint64 instead of wrapping, and last_opened never moves
// backward. The library is written only when at least one id matched; with no match the method
// returns false.
bool LibraryCommands::note_opened(const std::vector<QString> &link_ids)
{
    const qint64 when = now().toMSecsSinceEpoch();
    const QSet<QString> wanted(link_ids.begin(), link_ids.end());
    const int counted = storage_.change([&](LibraryRecords records) {
        int n = 0;
        for (Link &link : records.links) {
            if (!wanted.contains(link.id))
                continue;
            if (link.open_count < std::numeric_limits<qint64>::max())
                ++link.open_count;
            link.last_opened = std::max(link.last_opened, when);
            ++n;
        }
        return n;
    });
    return counted > 0 && storage_.save_links();
}

void LibraryCommands::clear_history()
{
    undo_stack_->clear();
}

// A single link goes through add_links, so it is named and ordered like any other.
bool LibraryCommands::add_link(const CategoryId &folder, const LinkValues &values)
{
    Link link;
    link.title = values.title;
    link.url = values.url;
    link.description = values.description;
    link.color = values.color;
    std::vector<Link> one;
    one.push_back(std::move(link));
    return add_links(folder, std::move(one));
}

bool LibraryCommands::add_links(const CategoryId &folder, std::vector<Link> links)
{
    // An empty list returns true, with no step and no save.
    if (links.empty())
        return true;
    const QString name = links.size() == 1
                             ? QStringLiteral("adding '%1'").arg(step_name(links.front().title))
                             : QStringLiteral("adding %1 links").arg(links.size());
    return record([&](LibraryRecords records) {
        // Orders continue after the folder's current links: with 2 links there, three new links
        // get orders 2, 3 and 4.
        qint64 order = next_link_order(records.links, folder);
        for (Link &link : links) {
            link.category_id = folder;
            link.order = order++;
            records.links.push_back(std::move(link));
        }
        return name;
    });
}

bool LibraryCommands::edit_link(const QString &link_id, const LinkValues &values)
{
    // Checked against the stored records before recording, because the lambda dereferences the
    // found pointer without testing it.
    if (!find_link(storage_.links(), link_id))
        return false;
    return record([&](LibraryRecords records) {
        Link *link = find_link(records.links, link_id);
        // The step is named after the title as it was before the edit.
        const QString name = link->title;
        link->title = values.title;
        link->url = values.url;
        link->description = values.description;
        link->color = values.color;
        return QStringLiteral("editing '%1'").arg(step_name(name));
    });
}

bool LibraryCommands::move_link(const QString &link_id, const CategoryId &target)
{
    if (!find_link(storage_.links(), link_id))
        return false;
    // A target with no folder record is shown by DEFAULT_FOLDER_NAME in the step's text.
    const Category *folder = find_category(storage_.categories(), target);
    const QString target_name = folder ? folder->name : DEFAULT_FOLDER_NAME;
    return record([&](LibraryRecords records) {
        // Counted before the link joins the target; x and y stay for the
        // target's page.
        const qint64 order = next_link_order(records.links, target);
        Link *link = find_link(records.links, link_id);
        link->order = order;
        link->category_id = target;
        return QStringLiteral("moving '%1' to '%2'")
            .arg(step_name(link->title), step_name(target_name));
    });
}

bool LibraryCommands::place_link(const QString &link_id, int column, int row)
{
    if (!find_link(storage_.links(), link_id))
        return false;
    return record([&](LibraryRecords records) {
        Link *link = find_link(records.links, link_id);
        // Whole numbers, so the file shows the cell without a fraction.
        link->x = GridCoord::from_int(column);
        link->y = GridCoord::from_int(row);
        return QStringLiteral("dragging '%1'").arg(step_name(link->title));
    });
}

// Returns the ids of the folder's links in arranged order. DateAdded keeps their order in the
// library's list. Name and Address sort by a case-insensitive, number-aware collation of the title
// or of address_key, so "item 2" comes before "item 10". Links with equal keys keep their library
// order because the sort is stable.
std::vector<QString> arranged_link_ids(const std::vector<Link> &links, const CategoryId &folder,
                                       LinkArrangement by)
{
    struct Entry
    {
        QString id;
        QString key;
        QString title;
        std::size_t added;
    };
    // The C locale collates by code point, which puts "Zoo" before "apple".
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto address_key = [](const QString &url) {
        QString rest = url;
        const qsizetype scheme = rest.indexOf(QLatin1String("://"));
        if (scheme >= 0)
            rest = rest.mid(scheme + 3);
        if (rest.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            rest = rest.mid(4);
        return rest;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Link &link = links[i];
        if (link.category_id != folder)
            continue;
        QString key = by == LinkArrangement::Name      ? link.title
                      : by == LinkArrangement::Address ? address_key(link.url)
                                                       : QString();
        entries.push_back({link.id, std::move(key), link.title, i});
    }
    if (by != LinkArrangement::DateAdded) {
        // Sort keys are made once per link, not once per comparison.
        std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
        keys.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            keys.emplace_back(collator.sortKey(entries[i].key), i);
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        std::vector<Entry> sorted;
        sorted.reserve(entries.size());
        for (const auto &k : keys)
            sorted.push_back(std::move(entries[k.second]));
        entries = std::move(sorted);
    }
    std::vector<QString> ids;
    ids.reserve(entries.size());
    for (Entry &e : entries)
        ids.push_back(std::move(e.id));
    return ids;
}

bool LibraryCommands::arrange_links(const CategoryId &folder, LinkArrangement by, int columns)
{
    // Fewer than one column, or a folder with no links, returns false without a step.
    if (columns < 1)
        return false;
    const std::vector<QString> ids = arranged_link_ids(storage_.links(), folder, by);
    if (ids.empty())
        return false;
    const Category *category = find_category(storage_.categories(), folder);
    const QString name = category ? category->name : DEFAULT_FOLDER_NAME;
    return record([&](LibraryRecords records) {
        QHash<QString, int> place;
        place.reserve(int(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i)
            place.insert(ids[i], int(i));
        for (Link &link : records.links) {
            const auto at = place.constFind(link.id);
            if (at == place.constEnd() || link.category_id != folder)
                continue;
            // Fills the grid row by row: with 4 columns, the link in place 6 goes to column 2 of
            // row 1.
            link.x = GridCoord::from_int(*at % columns);
            link.y = GridCoord::from_int(*at / columns);
        }
        const char *how = by == LinkArrangement::Name      ? "name"
                          : by == LinkArrangement::Address ? "address"
                                                           : "date added";
        return QStringLiteral("arranging '%1' by %2").arg(step_name(name), QLatin1String(how));
    });
}

bool LibraryCommands::delete_link(const QString &link_id)
{
    return delete_links({link_id});
}

namespace {

// The ids that name links of the library, each once, in the given order.
std::vector<QString> known_links(const std::vector<Link> &links, const std::vector<QString> &ids)
{
    // With a library holding a and b, the ids b, a, b, z give b, a, because present.remove
    // succeeds only the first time an id is met.
    QSet<QString> wanted(ids.begin(), ids.end());
    QSet<QString> present;
    for (const Link &link : links)
        if (wanted.contains(link.id))
            present.insert(link.id);
    std::vector<QString> out;
    for (const QString &id : ids)
        if (present.remove(id))
            out.push_back(id);
    return out;
}

QString many_links(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 link") : QStringLiteral("%1 links").arg(count);
}

} // namespace

bool LibraryCommands::delete_links(const std::vector<QString> &link_ids)
{
    const std::vector<QString> ids = known_links(storage_.links(), link_ids);
    if (ids.empty())
        return false;
    // A single link is named by its title and several by their count, as in "deleting 3 links".
    const QString name =
        ids.size() == 1
            ? QStringLiteral("'%1'").arg(step_name(find_link(storage_.links(), ids.front())->title))
            : many_links(ids.size());
    return record([&](LibraryRecords records) {
        std::vector<TrashItem> items = take_links(records.categories, records.links,
                                                  QSet<QString>(ids.begin(), ids.end()), now());
        // The taken items join the trash inside the same edit, so one step covers both library and
        // trash.
        for (TrashItem &item : items)
            trash_.items.push_back(std::move(item));
        return QStringLiteral("deleting %1").arg(name);
    });
}

bool LibraryCommands::move_links(const std::vector<QString> &link_ids, const CategoryId &target)
{
    // A single id goes through move_link, which names the step after the link's title.
    if (link_ids.size() == 1)
        return move_link(link_ids.front(), target);
    const std::vector<QString> ids = known_links(storage_.links(), link_ids);
    if (ids.empty())
        return false;
    const Category *folder = find_category(storage_.categories(), target);
    const QString target_name = folder ? folder->name : DEFAULT_FOLDER_NAME;
    return record([&](LibraryRecords records) {
        // Appended to the target in the order given; x and y stay for its page.
        const qint64 order = next_link_order(records.links, target);
        QHash<QString, int> rank;
        for (std::size_t i = 0; i < ids.size(); ++i)
            rank.insert(ids[i], int(i));
        for (Link &link : records.links) {
            const auto at = rank.constFind(link.id);
            if (at == rank.constEnd())
                continue;
            link.category_id = target;
            // Each link's order is the target's count plus its rank in ids: with 5 links in the
            // target and ids c, a, link c gets 5 and link a gets 6.
            link.order = order + *at;
        }
        return QStringLiteral("moving %1 to '%2'")
            .arg(many_links(ids.size()), step_name(target_name));
    });
}

bool LibraryCommands::place_links(const std::vector<LinkPlace> &places)
{
    if (places.size() == 1)
        return place_link(places.front().link_id, places.front().column, places.front().row);
    // For an id given twice, the later place wins because insert replaces the earlier one. The
    // step's count is the number of distinct ids given, whether known or not.
    QHash<QString, const LinkPlace *> by_id;
    for (const LinkPlace &place : places)
        by_id.insert(place.link_id, &place);
    std::vector<QString> ids;
    for (const LinkPlace &place : places)
        ids.push_back(place.link_id);
    // Nothing is recorded only when none of the ids names a link; otherwise unknown ids are simply
    // skipped in the loop.
    if (known_links(storage_.links(), ids).empty())
        return false;
    return record([&](LibraryRecords records) {
        for (Link &link : records.links) {
            if (const LinkPlace *place = by_id.value(link.id, nullptr)) {
                link.x = GridCoord::from_int(place->column);
                link.y = GridCoord::from_int(place->row);
            }
        }
        return QStringLiteral("dragging %1").arg(many_links(by_id.size()));
    });
}

std::optional<CategoryId> LibraryCommands::add_folder(const QString &name)
{
    if (folder_name_taken(storage_.categories(), name))
        return std::nullopt;
    Category folder;
    folder.name = name;
    // The id is read before folder is moved into the records. The new folder's order is the
    // current folder count, which puts it last when orders run from 0 to n-1. Returns nothing when
    // the name is taken.
    const CategoryId id = folder.id;
    record([&](LibraryRecords records) {
        folder.order = qint64(records.categories.size());
        records.categories.push_back(std::move(folder));
        return QStringLiteral("creating folder '%1'").arg(step_name(name));
    });
    return id;
}

bool LibraryCommands::rename_folder(const QString &category_id, const QString &name)
{
    const Category *folder = find_category(storage_.categories(), category_id);
    if (!folder || folder_name_taken(storage_.categories(), name, category_id))
        return false;
    const QString old_name = folder->name;
    return record([&](LibraryRecords records) {
        find_category(records.categories, category_id)->name = name;
        return QStringLiteral("renaming '%1' to '%2'").arg(step_name(old_name), step_name(name));
    });
}

// Folders are sorted stably by order and the index is clamped into range: folders A, B, C with
// orders 0, 1, 2, with A moved to index 9, give B, C, A. Moving a folder to where it already is
// returns false without a step.
bool LibraryCommands::move_folder(const QString &category_id, int index)
{
    std::vector<const Category *> folders;
    for (const Category &folder : storage_.categories())
        folders.push_back(&folder);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category *a, const Category *b) { return a->order < b->order; });
    const auto from = std::find_if(folders.begin(), folders.end(),
                                   [&](const Category *f) { return f->id == category_id; });
    // Returning here also means clamp never gets an upper bound of -1 from an empty folder list.
    if (from == folders.end())
        return false;
    index = std::clamp(index, 0, int(folders.size()) - 1);
    if (from - folders.begin() == index)
        return false;
    const QString name = (*from)->name;
    std::vector<QString> ids;
    for (const Category *folder : folders)
        if (folder->id != category_id)
            ids.push_back(folder->id);
    ids.insert(ids.begin() + index, category_id);
    return record([&](LibraryRecords records) {
        // Renumbered in their new order: orders read from a file may tie.
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (Category *folder = find_category(records.categories, ids[i]))
                folder->order = qint64(i);
        return QStringLiteral("moving folder '%1'").arg(step_name(name));
    });
}

bool LibraryCommands::delete_folder(const QString &category_id)
{
    const Category *folder = find_category(storage_.categories(), category_id);
    if (!folder)
        return false;
    const QString name = folder->name;
    // take_folder may give no item; the step is then still named, and it records whatever did
    // change.
    return record([&](LibraryRecords records) {
        if (auto item = take_folder(records.categories, records.links, category_id, now()))
            trash_.items.push_back(std::move(*item));
        return QStringLiteral("deleting folder '%1'").arg(step_name(name));
    });
}

bool LibraryCommands::restore(const QString &item_id)
{
    return restore_items({item_id});
}

bool LibraryCommands::restore_items(const std::vector<QString> &item_ids)
{
    // The items are copied first because the edit removes them from the trash. Ids not in the
    // trash are skipped, and if none is found the method returns false.
    std::vector<TrashItem> taken;
    for (const QString &id : item_ids)
        if (const TrashItem *item = trash_.find(id))
            taken.push_back(*item);
    if (taken.empty())
        return false;
    return record([&](LibraryRecords records) {
        for (const TrashItem &item : taken) {
            trash_.remove(item.id);
            restore_item(records.categories, records.links, item);
        }
        return taken.size() == 1
                   ? QStringLiteral("restoring '%1'").arg(step_name(taken.front().name()))
                   : QStringLiteral("restoring %1 items").arg(taken.size());
    });
}

bool LibraryCommands::delete_forever(const QString &item_id)
{
    return delete_forever_items({item_id});
}

// Not a step of the history: the items leave the trash and only the trash is saved. If any step
// mentions one of them, the whole history is cleared, not just that step.
bool LibraryCommands::delete_forever_items(const std::vector<QString> &item_ids)
{
    std::vector<QString> ids;
    for (const QString &id : item_ids)
        if (trash_.find(id))
            ids.push_back(id);
    if (ids.empty())
        return false;
    // Final: no step of the history may bring them back.
    for (int i = 0; i < undo_stack_->count(); ++i) {
        const auto step = dynamic_cast<const LibraryCommand *>(undo_stack_->command(i));
        if (step && std::any_of(ids.begin(), ids.end(), [&](const QString &id) {
                return step->change().mentions_trash_item(id);
            })) {
            clear_history();
            break;
        }
    }
    for (const QString &id : ids)
        trash_.remove(id);
    Q_EMIT trash_changed();
    return save_trash();
}

namespace {

// A step of the history that changes the settings, not the records.
class SettingStep : public QUndoCommand
{
public:
    SettingStep(const QString &text, std::function<void(bool forward)> apply)
        : QUndoCommand(text), apply_(std::move(apply))
    {}
    void undo() override { apply_(false); }
    void redo() override { apply_(true); }

private:
    std::function<void(bool forward)> apply_;
};

} // namespace

bool LibraryCommands::keep_duplicates(const QString &address_key)
{
    if (address_key.isEmpty())
        return false;
    // QUndoStack::push calls redo, so pushing marks the key kept at once; undo unmarks it. An
    // empty key returns false without a step.
    undo_stack_->push(new SettingStep(
        QStringLiteral("keeping the duplicates of '%1'").arg(step_name(address_key)),
        [this, address_key](bool forward) { set_kept(address_key, forward); }));
    return true;
}

// Reads kept_duplicates, treating a missing or non-array value as empty. It drops every string
// equal to the key, then appends the key when kept, so the key appears at most once and other
// entries keep their places. A failed save is reported, yet the change stays in memory and
// kept_duplicates_changed is still emitted.
void LibraryCommands::set_kept(const QString &address_key, bool kept)
{
    JsonArray keys;
    if (const JsonValue *list = storage_.settings.find(u"kept_duplicates");
        list && list->is_array())
        keys = list->as_array();
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const JsonValue &key) {
                                  return key.is_string() && key.as_string() == address_key;
                              }),
               keys.end());
    if (kept)
        keys.push_back(JsonValue(address_key));
    storage_.settings.insert(QStringLiteral("kept_duplicates"), JsonValue(std::move(keys)));
    if (!storage_.save_settings())
        Q_EMIT save_failed(storage_.last_error());
    Q_EMIT kept_duplicates_changed();
}

// An empty trash returns true with nothing written. Otherwise the history is cleared if any step
// touches the trash, a snapshot is taken first, and the clearing itself is not a step of the
// history.
bool LibraryCommands::empty_trash()
{
    if (trash_.items.empty())
        return true;
    for (int i = 0; i < undo_stack_->count(); ++i) {
        const auto step = dynamic_cast<const LibraryCommand *>(undo_stack_->command(i));
        if (step && step->change().changes_trash()) {
            clear_history();
            break;
        }
    }
    storage_.take_snapshot(SNAPSHOT_BEFORE_EMPTY);
    trash_.items.clear();
    trash_.dirty = true;
    Q_EMIT trash_changed();
    return save_trash();
}

// The snapshot is taken before the records change, and the whole import is one step. *saved must
// not be null; it receives whether library and trash were written. The summary comes out of the
// edit through the capture.
ImportSummary LibraryCommands::import_library(const JsonObject &data, bool *saved)
{
    ImportSummary summary;
    storage_.take_snapshot(SNAPSHOT_BEFORE_IMPORT);
    *saved = record([&](LibraryRecords records) {
        summary = orvane::import_library(records, data);
        return import_step_name(summary.links_added, summary.categories_added);
    });
    return summary;
}

BookmarkImportSummary LibraryCommands::import_bookmarks(const BookmarkFile &file, bool *saved)
{
    BookmarkImportSummary summary;
    storage_.take_snapshot(SNAPSHOT_BEFORE_IMPORT);
    *saved = record([&](LibraryRecords records) {
        summary = merge_bookmarks(records, file);
        return import_step_name(summary.links_added, summary.folders_added);
    });
    return summary;
}

bool LibraryCommands::restore_snapshot(const Library &library, const std::vector<TrashItem> &trash)
{
    // The state it replaces is kept first, so that even a restore that
    // outlived its undo can be taken back.
    storage_.take_snapshot(SNAPSHOT_BEFORE_RESTORE);
    return record([&](LibraryRecords records) {
        // The library lists are replaced whole, while the trash is merged by item id, so no item
        // held now is duplicated.
        records.categories = library.categories;
        records.links = library.links;
        // Items the snapshot's trash held come back to the trash; what is
        // there now stays.
        QSet<QString> held;
        for (const TrashItem &item : trash_.items)
            held.insert(item.id);
        for (const TrashItem &item : trash)
            if (!held.contains(item.id))
                trash_.items.push_back(item);
        return QStringLiteral("restore of a snapshot");
    });
}

} // namespace orvane
