/*
 * Merges two libraries three ways against a common base. Each folder and link is paired by id
 * across base, mine and theirs, merged field by field, and kept in mine's order, with records only
 * theirs holds placed after the record they follow there. The base keeps its links only as
 * LinkPrint fingerprints built by LinkPrint::of, so a link's fields are compared with the base by
 * print, while mine and theirs are compared by value. merge_libraries then joins folders whose
 * names now clash and moves links out of folders that are gone, reporting conflict labels and
 * whether the result differs from each side.
 */
#include "core/library_merge.h"

#include "core/text_case.h"
#include "core/text_hash.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvane {

namespace {

// A position is one field: the same cell whether written 3 or 3.0.
bool same_cell(const Link &a, const Link &b)
{
    // Two positions match when both are unset, or both are set to the same value.
    auto same = [](const std::optional<GridCoord> &p, const std::optional<GridCoord> &q) {
        return p.has_value() == q.has_value() && (!p || p->value == q->value);
    };
    return same(a.x, b.x) && same(a.y, b.y);
}

bool same_value(const JsonValue *a, const JsonValue *b)
{
    // When either value is missing, they match only when both are.
    return a && b ? *a == *b : a == b;
}

// One field by the rules: a change on one side only wins; changes on both
// sides keep mine (already in out) and count as a conflict. Without a base
// (added on both sides under one id) any difference is a conflict.
template <typename Same, typename Take>
void merge_field(bool has_base, bool mine_as_base, bool theirs_as_base, Same same_mine_theirs,
                 Take take_theirs, bool &conflict)
{
    // Example: base "A", mine "A", theirs "B" takes B; mine "C", theirs "A" keeps C; mine "C",
    // theirs "B" keeps C and sets the conflict flag. Equal changes on both sides are no conflict.
    if (has_base && mine_as_base)
        take_theirs();
    else if (has_base && theirs_as_base)
        return;
    else if (!same_mine_theirs())
        conflict = true;
}

JsonObject merge_objects(const JsonObject *base, const JsonObject &mine, const JsonObject &theirs,
                         bool &conflict)
{
    JsonObject out;
    // A key absent from a side is a null value, so removing a key counts as a change. When chosen
    // ends up null, the key is left out of the result.
    auto one = [&](const QString &key) {
        const JsonValue *b = base ? base->find(key) : nullptr;
        const JsonValue *m = mine.find(key);
        const JsonValue *t = theirs.find(key);
        const JsonValue *chosen = m;
        merge_field(
            base != nullptr, same_value(m, b), same_value(t, b), [&] { return same_value(m, t); },
            [&] { chosen = t; }, conflict);
        if (chosen)
            out.insert(key, *chosen);
    };
    // Keys of mine come first, then keys only theirs has. A key left only in the base is never
    // visited, so removing it on both sides drops it.
    for (const auto &member : mine)
        one(member.first);
    for (const auto &member : theirs)
        if (!mine.contains(member.first))
            one(member.first);
    return out;
}

template <typename R, typename T>
void merge_member(R &out, const R *b, const R &m, const R &t, T R::*field, bool &conflict)
{
    // Without a base, both as-base flags are false, so any difference between the sides is a
    // conflict.
    merge_field(
        b != nullptr, b && m.*field == b->*field, b && t.*field == b->*field,
        [&] { return m.*field == t.*field; }, [&] { out.*field = t.*field; }, conflict);
}

// Lets extra_of return a reference for prints that stored no extras.
const JsonObject NO_KEYS;

// LinkPrint keeps open counts in 32 bits, so counts are capped here.
constexpr qint64 MAX_OPENS = std::numeric_limits<quint32>::max();

struct LinkRules
{
    // The name shown in the conflict notice: the address when the title is empty.
    static QString label(const Link &l) { return l.title.isEmpty() ? l.url : l.title; }

    static bool equal(const Link &a, const Link &b)
    {
        // Exact comparison of every merged field, used by differ().
        return a.title == b.title && a.url == b.url && a.description == b.description &&
               a.category_id == b.category_id && a.order == b.order && a.color == b.color &&
               same_cell(a, b) && a.open_count == b.open_count && a.last_opened == b.last_opened &&
               a.extra == b.extra;
    }

    // Compares a link with a base fingerprint: each field by print, extras by value, since the
    // fingerprint keeps the object.
    bool same(const Link &r, const LinkPrint &b) const
    {
        const LinkPrint p = LinkPrint::of(r);
        return p.title == b.title && p.url == b.url && p.description == b.description &&
               p.category == b.category && p.order == b.order && p.color == b.color &&
               p.cell == b.cell && p.opens == b.opens && r.extra == extra_of(b);
    }

    Link merge(const LinkPrint *b, const Link &m, const Link &t, bool &conflict) const
    {
        const LinkPrint pm = LinkPrint::of(m);
        const LinkPrint pt = LinkPrint::of(t);
        Link out = m;
        // A field by its fingerprint against the base, by its value between
        // the two sides.
        const auto field = [&](quint32 LinkPrint::*print, auto same_sides, auto take_theirs) {
            merge_field(b != nullptr, b && pm.*print == b->*print, b && pt.*print == b->*print,
                        same_sides, take_theirs, conflict);
        };
        const auto member = [&](quint32 LinkPrint::*print, auto Link::*value) {
            field(
                print, [&] { return m.*value == t.*value; }, [&] { out.*value = t.*value; });
        };
        member(&LinkPrint::title, &Link::title);
        member(&LinkPrint::url, &Link::url);
        member(&LinkPrint::description, &Link::description);
        member(&LinkPrint::category, &Link::category_id);
        member(&LinkPrint::order, &Link::order);
        member(&LinkPrint::color, &Link::color);
        field(
            &LinkPrint::cell, [&] { return same_cell(m, t); },
            [&] {
                out.x = t.x;
                out.y = t.y;
            });
        // Extras merge key by key against the base's stored object, or with no base when there is
        // none.
        out.extra = merge_objects(b ? &extra_of(*b) : nullptr, m.extra, t.extra, conflict);
        // Usage never counts as a conflict: opens are added up and the later last-open time wins.
        out.open_count = merged_opens(b, m.open_count, t.open_count);
        out.last_opened = std::max(m.last_opened, t.last_opened);
        return out;
    }

private:
    static const JsonObject &extra_of(const LinkPrint &b) { return b.extra ? *b.extra : NO_KEYS; }

    // Opens counted on each side since the base, added up; a side that went
    // below the base (a hand edit) leaves the larger count.
    static qint64 merged_opens(const LinkPrint *b, qint64 mine, qint64 theirs)
    {
        // Example: base 5, mine 8 and theirs 7 give 8 + 7 - 5 = 10. Mine 3, below the base, gives
        // max(3, 7) = 7. A count at the cap may exceed the base's capped count, so it is not added
        // either.
        const qint64 base = b ? qint64(b->opens) : 0;
        if (!b || mine < base || theirs < base || mine >= MAX_OPENS || theirs >= MAX_OPENS)
            return std::max(mine, theirs);
        return mine + theirs - base;
    }
};

// The base keeps whole folders, so comparing with it is the same as equal().
struct CategoryRules
{
    static QString label(const Category &c) { return c.name; }

    static bool equal(const Category &a, const Category &b)
    {
        return a.name == b.name && a.order == b.order && a.collapsed == b.collapsed &&
               a.extra == b.extra;
    }

    bool same(const Category &a, const Category &b) const { return equal(a, b); }

    Category merge(const Category *b, const Category &m, const Category &t, bool &conflict) const
    {
        Category out = m;
        merge_member(out, b, m, t, &Category::name, conflict);
        merge_member(out, b, m, t, &Category::order, conflict);
        merge_member(out, b, m, t, &Category::collapsed, conflict);
        out.extra = merge_objects(b ? &b->extra : nullptr, m.extra, t.extra, conflict);
        return out;
    }
};

// Ids may repeat: the n-th record with an id meets the n-th on the other side.
template <typename R> std::vector<QString> keys_of(const std::vector<R> &records)
{
    // Example: ids [a, b, a] give keys "a", "b", and "a" joined by a NUL character to "1".
    std::vector<QString> keys;
    keys.reserve(records.size());
    QHash<QString, int> seen;
    seen.reserve(qsizetype(records.size()));
    for (const R &r : records) {
        const int n = seen[r.id]++;
        keys.push_back(n == 0 ? r.id : r.id + QChar(0) + QString::number(n));
    }
    return keys;
}

quint64 id_hash(const Category &c)
{
    return text_hash(c.id);
}

quint64 id_hash(const Link &l)
{
    return text_hash(l.id);
}

quint64 id_hash(const LinkPrint &p)
{
    return p.id;
}

// The same pairing by the ids' hashes, for meeting the base, which keeps
// only those of its links.
template <typename R> std::vector<quint64> hashed_keys_of(const std::vector<R> &records)
{
    std::vector<quint64> keys;
    keys.reserve(records.size());
    QHash<quint64, quint64> seen;
    seen.reserve(qsizetype(records.size()));
    for (const R &r : records) {
        const quint64 id = id_hash(r);
        const quint64 n = seen[id]++;
        // The first occurrence keeps the plain hash; each later one is mixed with its count,
        // matching keys_of's numbering.
        keys.push_back(id ^ (n * 0x9E3779B97F4A7C15ull));
    }
    return keys;
}

template <typename K> QHash<K, int> index_of(const std::vector<K> &keys)
{
    QHash<K, int> index;
    index.reserve(qsizetype(keys.size()));
    for (int i = 0; i < int(keys.size()); ++i)
        index.insert(keys[size_t(i)], i);
    return index;
}

template <typename Rules, typename R, typename B>
std::vector<R> merge_records(const Rules &rules, const std::vector<B> &base,
                             const std::vector<R> &mine, const std::vector<R> &theirs,
                             QStringList &conflicts)
{
    // Mine and theirs pair by id text. The base pairs by hashed keys, because its links keep only
    // id hashes.
    const std::vector<QString> mine_keys = keys_of(mine);
    const std::vector<QString> theirs_keys = keys_of(theirs);
    const std::vector<quint64> mine_hashed = hashed_keys_of(mine);
    const std::vector<quint64> theirs_hashed = hashed_keys_of(theirs);
    const QHash<quint64, int> in_base = index_of(hashed_keys_of(base));
    const QHash<QString, int> in_mine = index_of(mine_keys);
    const QHash<QString, int> in_theirs = index_of(theirs_keys);

    // One slot per record of mine, left empty when the record is dropped.
    std::vector<std::optional<R>> kept(mine.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        const R &m = mine[i];
        const int bi = in_base.value(mine_hashed[i], -1);
        const int ti = in_theirs.value(mine_keys[i], -1);
        const B *b = bi >= 0 ? &base[size_t(bi)] : nullptr;
        if (ti < 0) {
            // Added here, or deleted there: a deletion loses to a change.
            if (!b || !rules.same(m, *b))
                kept[i] = m;
            continue;
        }
        bool conflict = false;
        // A conflict is named by mine's label, since mine's values were kept.
        kept[i] = rules.merge(b, m, theirs[size_t(ti)], conflict);
        if (conflict)
            conflicts << Rules::label(m);
    }

    // Records only theirs holds, each after the record of mine it follows there.
    std::vector<R> front;
    QHash<QString, std::vector<const R *>> after;
    // A null anchor means no shared record has been seen yet, so the record goes to the front.
    QString anchor;
    for (size_t j = 0; j < theirs.size(); ++j) {
        const QString &key = theirs_keys[j];
        // Example: theirs [a, x, b, y] with mine [b, a] puts x after a and y after b, giving [b,
        // y, a, x].
        if (in_mine.contains(key)) {
            anchor = key;
            continue;
        }
        const R &t = theirs[j];
        const int bi = in_base.value(theirs_hashed[j], -1);
        if (bi >= 0 && rules.same(t, base[size_t(bi)]))
            continue; // deleted here, unchanged there
        if (anchor.isNull())
            front.push_back(t);
        else
            after[anchor].push_back(&t);
    }

    // Records only theirs holds that come before any shared record lead the list.
    std::vector<R> out = std::move(front);
    out.reserve(mine.size() + theirs.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        if (kept[i])
            out.push_back(std::move(*kept[i]));
        // Records anchored to a record of mine are written even when that record itself was
        // dropped.
        const auto it = after.constFind(mine_keys[i]);
        if (it != after.constEnd())
            for (const R *t : *it)
                out.push_back(*t);
    }
    return out;
}

template <typename Rules, typename R> bool differ(const std::vector<R> &a, const std::vector<R> &b)
{
    // Records are paired by key and compared with Rules::equal; their positions in the lists are
    // not compared.
    if (a.size() != b.size())
        return true;
    const std::vector<QString> a_keys = keys_of(a);
    const QHash<QString, int> in_b = index_of(keys_of(b));
    for (size_t i = 0; i < a.size(); ++i) {
        const int j = in_b.value(a_keys[i], -1);
        if (j < 0 || !Rules::equal(a[i], b[size_t(j)]))
            return true;
    }
    return false;
}

// A linear search that returns the first record with the id.
template <typename R> const R *find_id(const std::vector<R> &records, const QString &id)
{
    for (const R &r : records)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Folders whose names now clash become one; returns where each removed
// folder's links go.
QHash<QString, QString> join_same_names(std::vector<Category> &folders, const LibraryBase &base,
                                        const Library &mine, const Library &theirs)
{
    // Folders are grouped by folder_name_key, so names that key the same clash.
    QHash<QString, std::vector<size_t>> groups;
    for (size_t i = 0; i < folders.size(); ++i)
        groups[folder_name_key(folders[i].name)].push_back(i);

    QHash<QString, QString> joined;
    std::vector<bool> removed(folders.size(), false);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const std::vector<size_t> &members = it.value();
        if (members.size() < 2)
            continue;
        // A group that already clashed in mine is left as it is.
        const bool already_in_mine = std::all_of(members.begin(), members.end(), [&](size_t i) {
            const Category *m = find_id(mine.categories, folders[i].id);
            return m && folder_name_key(m->name) == it.key();
        });
        if (already_in_mine)
            continue;
        auto first_in = [&](const std::vector<Category> &side) -> std::optional<size_t> {
            for (size_t i : members)
                if (find_id(side, folders[i].id))
                    return i;
            return std::nullopt;
        };
        // The one other machines may know already: the base's, else the
        // one on disk.
        const size_t keeper =
            first_in(base.categories).value_or(first_in(theirs.categories).value_or(members[0]));
        for (size_t i : members) {
            // A folder sharing the keeper's id is neither removed nor mapped.
            if (i == keeper || folders[i].id == folders[keeper].id)
                continue;
            joined.insert(folders[i].id, folders[keeper].id);
            removed[i] = true;
        }
    }
    if (joined.isEmpty())
        return joined;
    // Rebuilds the list without the removed folders, keeping their order.
    std::vector<Category> rest;
    rest.reserve(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        if (!removed[i])
            rest.push_back(std::move(folders[i]));
    folders = std::move(rest);
    return joined;
}

// Links of folders that are gone go to the folder of the same name, if any,
// else to the Base Folder.
void rehome_links(Library &out, const QHash<QString, QString> &joined, const LibraryBase &base,
                  const Library &mine, const Library &theirs)
{
    // by_name holds the first folder for each name key.
    QSet<QString> present;
    QHash<QString, QString> by_name;
    for (const Category &c : out.categories) {
        present.insert(c.id);
        if (!by_name.contains(folder_name_key(c.name)))
            by_name.insert(folder_name_key(c.name), c.id);
    }
    QHash<QString, CategoryId> gone;
    // Every folder id that mine, theirs or the base knows but the result lacks gets a target. The
    // first side that lists it decides: a joined folder's keeper first, else a folder of the same
    // name, else none, which is the Base Folder.
    for (const std::vector<Category> *side :
         {&mine.categories, &theirs.categories, &base.categories}) {
        for (const Category &c : *side) {
            if (present.contains(c.id) || gone.contains(c.id))
                continue;
            if (joined.contains(c.id))
                gone.insert(c.id, joined.value(c.id));
            else if (by_name.contains(folder_name_key(c.name)))
                gone.insert(c.id, by_name.value(folder_name_key(c.name)));
            else
                gone.insert(c.id, std::nullopt);
        }
    }
    if (gone.isEmpty())
        return;
    for (Link &l : out.links) {
        // A link with no folder id is left as it is.
        if (!l.category_id)
            continue;
        const auto it = gone.constFind(*l.category_id);
        if (it != gone.constEnd())
            l.category_id = *it;
    }
}

} // namespace

namespace {

// A seed for field prints, so they are hashed differently from ids, which use text_hash without a
// seed.
constexpr quint64 PRINT_SEED = 0x2545F491;

// A full-avalanche mix (the finaliser of MurmurHash3): every input bit
// reaches every output bit, so values that differ in a few low bits
// still differ after folding to 32 bits.
quint64 mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

quint32 fold(quint64 h)
{
    // Folds 64 bits to 32 by XOR-ing the halves.
    return quint32(h ^ (h >> 32));
}

quint32 print_of(const QString &s)
{
    return fold(text_hash(s, PRINT_SEED));
}

// Unset and set to "" differ.
quint32 print_of(const std::optional<QString> &s)
{
    return s ? print_of(*s) ^ 0x9E3779B9u : 0;
}

// Orders that fit 32 bits are kept exactly: no two of them ever share a print.
quint32 print_of(qint64 n)
{
    if (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max())
        return quint32(qint32(n));
    return fold(mix(quint64(n)));
}

quint32 print_of(const std::optional<GridCoord> &x, const std::optional<GridCoord> &y)
{
    // As same_cell: the value counts, not whether it was written whole; -0
    // is the same cell as 0.
    const auto whole = [](const std::optional<GridCoord> &c) {
        // Whole values from 0 to 65535 fit in 16 bits each, so x goes in the high half and y in
        // the low half: x 3 and y 5 give 196613.
        return c && c->value >= 0 && c->value < 65536 && c->value == std::floor(c->value);
    };
    // Cells are small whole numbers: kept exactly, so no move between two
    // of them can look like no move.
    if (whole(x) && whole(y))
        return quint32(x->value) << 16 | quint32(y->value);
    const auto part = [](const std::optional<GridCoord> &c) -> quint64 {
        if (!c)
            return 1;
        // -0 compares equal to 0, so it is turned into +0 before its bits are read.
        const double v = c->value == 0 ? 0.0 : c->value;
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    };
    // x is mixed before y is combined, so swapping x and y gives a different print.
    return fold(mix(mix(part(x)) ^ part(y)));
}

} // namespace

LinkPrint LinkPrint::of(const Link &link)
{
    LinkPrint p;
    // Hashed without the print seed, as id_hash does, so base prints pair with live links.
    p.id = text_hash(link.id);
    p.title = print_of(link.title);
    p.url = print_of(link.url);
    p.description = print_of(link.description);
    p.category = print_of(link.category_id);
    p.order = print_of(link.order);
    p.color = print_of(link.color);
    p.cell = print_of(link.x, link.y);
    // The count is capped at MAX_OPENS to fit the 32-bit field.
    p.opens = quint32(std::min(link.open_count, MAX_OPENS));
    return p;
}

LibraryBase::LibraryBase(std::vector<Category> categories, const std::vector<Link> &links,
                         JsonObject extra)
{
    // Each link is turned into its fingerprint in turn; finish() then sets the final count.
    this->links.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); ++i)
        set_link(i, links[i]);
    finish(std::move(categories), std::move(extra), links.size());
}

void LibraryBase::set_link(std::size_t index, const Link &link)
{
    // The list grows when the index is past its end, so links may be filled in any order.
    if (index >= links.size())
        links.resize(index + 1);
    LinkPrint &print = links[index] = LinkPrint::of(link);
    // Extras are stored only when there are any; otherwise extra_of falls back to NO_KEYS.
    if (!link.extra.empty())
        print.extra = std::make_shared<const JsonObject>(link.extra);
}

void LibraryBase::finish(std::vector<Category> categories, JsonObject extra, std::size_t link_count)
{
    this->categories = std::move(categories);
    this->extra = std::move(extra);
    links.resize(link_count);
}

LibraryBase::LibraryBase(const Library &library)
    : LibraryBase(library.categories, library.links, library.extra)
{}

MergeResult merge_libraries(const LibraryBase &base, const Library &mine, const Library &theirs)
{
    MergeResult result;
    Library &out = result.library;
    QStringList folder_conflicts;
    // Folder conflicts are gathered apart so they can lead the list.
    out.categories = merge_records(CategoryRules(), base.categories, mine.categories,
                                   theirs.categories, folder_conflicts);
    out.links = merge_records(LinkRules(), base.links, mine.links, theirs.links, result.conflicts);
    bool top_conflict = false;
    // Top-level extras merge too, but their conflicts are not reported.
    out.extra = merge_objects(&base.extra, mine.extra, theirs.extra, top_conflict);

    // Merging can leave two folders with clashing names; they are joined first, then links are
    // moved out of folders that are gone.
    const QHash<QString, QString> joined = join_same_names(out.categories, base, mine, theirs);
    rehome_links(out, joined, base, mine, theirs);

    // Folder names come before link labels; removeDuplicates drops repeats such as two links with
    // the same title.
    result.conflicts = folder_conflicts + result.conflicts;
    result.conflicts.removeDuplicates();
    // The flags compare the merged result with each side: records by Rules::equal, plus the
    // top-level extras.
    result.differs_from_theirs = differ<CategoryRules>(out.categories, theirs.categories) ||
                                 differ<LinkRules>(out.links, theirs.links) ||
                                 out.extra != theirs.extra;
    result.differs_from_mine = differ<CategoryRules>(out.categories, mine.categories) ||
                               differ<LinkRules>(out.links, mine.links) || out.extra != mine.extra;
    return result;
}

JsonObject merge_settings(const JsonObject &base, const JsonObject &mine, const JsonObject &theirs)
{
    // Settings merge like extras; their conflicts are dropped, so mine's value stays.
    bool conflict = false;
    return merge_objects(&base, mine, theirs, conflict);
}

QString conflict_notice(const QStringList &titles)
{
    // Example: 23 titles show the first 20 followed by " and 3 more".
    constexpr int SHOWN = 20;
    QStringList shown = titles.mid(0, SHOWN);
    QString text = shown.join(QStringLiteral(", "));
    if (titles.size() > SHOWN)
        text += QStringLiteral(" and %1 more").arg(titles.size() - SHOWN);
    return QStringLiteral("Changed on both machines; this machine's version was kept: ") + text;
}

} // namespace orvane
