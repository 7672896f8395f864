/*
 * Records one command's effect as the shortest differing run of folders and of links, plus the
 * trash items that left or joined, and replays it in either direction. between() diffs a
 * checkpoint against the live lists. apply() first checks with holds() that the lists still
 * contain the run the other direction left, then splices with replace(), which carries open counts
 * over, and moves trash items by id. LibraryCommand wraps one change for the undo stack.
 */
#include "core/library_history.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace orvane {

namespace {

// The shortest run that differs: everything before it and after it is equal.
template <class T>
ListSplice<T> splice_between(const std::vector<T> &before, const std::vector<T> &after)
{
    // Worked example: before [a,b,c,d] and after [a,x,d] give shorter 3, head 1 (b differs from
    // x), tail 1 (d matches), so at is 1, before is [b,c] and after is [x].
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    // Bounded by shorter - head so the tail never re-counts what the head matched: for [a,a] to
    // [a], head is 1, the tail stays 0, and the splice removes one a at 1.
    while (tail < shorter - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    ListSplice<T> s;
    s.at = head;
    s.before.assign(before.begin() + std::ptrdiff_t(head), before.end() - std::ptrdiff_t(tail));
    s.after.assign(after.begin() + std::ptrdiff_t(head), after.end() - std::ptrdiff_t(tail));
    return s;
}

inline bool same_record(const Category &a, const Category &b)
{
    // Folders have no usage fields, so every field must match.
    return a == b;
}

// Opening a link is no step of the history: its count may have changed since.
inline bool same_record(const Link &a, const Link &b)
{
    return a.same_but_usage(b);
}

template <class T> bool holds(const std::vector<T> &list, std::size_t at, const std::vector<T> &run)
{
    // The size test comes first so the range compared never runs past the list's end.
    return list.size() >= at + run.size() &&
           std::equal(run.begin(), run.end(), list.begin() + std::ptrdiff_t(at),
                      [](const T &a, const T &b) { return same_record(a, b); });
}

// Folders carry no usage to keep.
inline void keep_usage(const std::vector<Category> &, std::vector<Category> &) {}

// The records put back keep the opens counted since the step was taken.
void keep_usage(const std::vector<Link> &leaving, std::vector<Link> &coming)
{
    // Links being put back that share an id with a leaving link take its current count and last
    // open; the others keep what was recorded.
    QHash<QString, const Link *> by_id;
    for (const Link &link : leaving)
        by_id.insert(link.id, &link);
    for (Link &link : coming) {
        if (const Link *now = by_id.value(link.id)) {
            link.open_count = now->open_count;
            link.last_opened = now->last_opened;
        }
    }
}

template <class T>
void replace(std::vector<T> &list, std::size_t at, const std::vector<T> &from,
             const std::vector<T> &to)
{
    // holds() has already checked this run, so first + from.size() stays inside the list.
    const auto first = list.begin() + std::ptrdiff_t(at);
    // Copied before the erase, which would invalidate these elements.
    const std::vector<T> leaving(first, first + std::ptrdiff_t(from.size()));
    std::vector<T> coming = to;
    keep_usage(leaving, coming);
    list.erase(first, first + std::ptrdiff_t(from.size()));
    list.insert(list.begin() + std::ptrdiff_t(at), coming.begin(), coming.end());
}

using PlacedItems = std::vector<std::pair<std::size_t, TrashItem>>;

// Items of `list` whose id `other` lacks, with their places in `list`.
PlacedItems missing_from(const std::vector<TrashItem> &list, const std::vector<TrashItem> &other)
{
    QSet<QString> ids;
    for (const TrashItem &item : other)
        ids.insert(item.id);
    PlacedItems out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!ids.contains(list[i].id))
            out.emplace_back(i, list[i]);
    return out;
}

// Items are removed by id, not by place, so places shifted by other deletions do not matter.
void move_trash(std::vector<TrashItem> &trash, const PlacedItems &out, const PlacedItems &in)
{
    QSet<QString> leaving;
    for (const auto &[place, item] : out)
        leaving.insert(item.id);
    trash.erase(std::remove_if(trash.begin(), trash.end(),
                               [&](const TrashItem &item) { return leaving.contains(item.id); }),
                trash.end());
    // Ascending places, so each one is where it stood once those before it are in.
    for (const auto &[place, item] : in)
        trash.insert(trash.begin() + std::ptrdiff_t(std::min(place, trash.size())), item);
}

} // namespace

LibraryChange LibraryChange::between(const LibraryCheckpoint &before, const LibraryLists &now)
{
    LibraryChange c;
    c.categories_ = splice_between(before.categories, now.categories);
    c.links_ = splice_between(before.links, now.links);
    // Items that were in the trash before and are gone now, such as restored ones.
    c.trash_removed_ = missing_from(before.trash, now.trash);
    // Items that joined the trash, such as deleted ones.
    c.trash_added_ = missing_from(now.trash, before.trash);
    return c;
}

bool LibraryChange::mentions_trash_item(const QString &item_id) const
{
    for (const PlacedItems *list : {&trash_removed_, &trash_added_})
        for (const auto &[place, item] : *list)
            if (item.id == item_id)
                return true;
    return false;
}

bool LibraryChange::apply(const LibraryLists &lists, bool forward) const
{
    const auto &cats_from = forward ? categories_.before : categories_.after;
    const auto &cats_to = forward ? categories_.after : categories_.before;
    const auto &links_from = forward ? links_.before : links_.after;
    const auto &links_to = forward ? links_.after : links_.before;
    // Both lists are checked before either is replaced, so a refusal leaves nothing half done.
    if (!holds(lists.categories, categories_.at, cats_from) ||
        !holds(lists.links, links_.at, links_from))
        return false;
    replace(lists.categories, categories_.at, cats_from, cats_to);
    replace(lists.links, links_.at, links_from, links_to);
    // Forward takes out what the command took out and puts back what it added; backward swaps the
    // two.
    if (forward)
        move_trash(lists.trash, trash_removed_, trash_added_);
    else
        move_trash(lists.trash, trash_added_, trash_removed_);
    return true;
}

LibraryCommand::LibraryCommand(const QString &text, LibraryChange change, Apply apply)
    : change_(std::move(change)), apply_(std::move(apply))
{
    // The text the undo stack shows for this step.
    setText(text);
}

void LibraryCommand::undo()
{
    apply_(change_, false);
}

void LibraryCommand::redo()
{
    // QUndoStack::push calls redo() at once; this flag turns that first call into a no-op.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    apply_(change_, true);
}

} // namespace orvane
