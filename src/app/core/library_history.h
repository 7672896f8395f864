#pragma once

// Undo records: what one command did to the library and the trash, kept as
// the records it replaced and the records it left, so that undo and redo put
// back exactly the same records (ids, order, cells, colours, every field) in
// the same places of the library's lists.

#include "core/models.h"
#include "core/trash.h"

#include <QUndoCommand>
#include <functional>
#include <vector>

namespace orvane {

// The lists a command works on.
struct LibraryLists
{
    std::vector<Category> &categories;
    std::vector<Link> &links;
    std::vector<TrashItem> &trash;
};

// A copy of the lists taken before a command runs.
struct LibraryCheckpoint
{
    explicit LibraryCheckpoint(const LibraryLists &lists)
        : categories(lists.categories), links(lists.links), trash(lists.trash)
    {}
    std::vector<Category> categories;
    std::vector<Link> links;
    std::vector<TrashItem> trash;
};

// One run of records replaced by another at the same place of a list.
template <class T> struct ListSplice
{
    std::size_t at = 0;
    std::vector<T> before;
    std::vector<T> after;

    bool empty() const { return before.empty() && after.empty(); }
};

class LibraryChange
{
public:
    // What turned `before` into the lists as they are now.
    static LibraryChange between(const LibraryCheckpoint &before, const LibraryLists &now);

    bool empty() const { return !changes_library() && !changes_trash(); }
    bool changes_library() const { return !categories_.empty() || !links_.empty(); }
    bool changes_trash() const { return !trash_removed_.empty() || !trash_added_.empty(); }
    // Whether going that way puts items into the trash.
    bool fills_trash(bool forward) const
    {
        return !(forward ? trash_added_ : trash_removed_).empty();
    }
    bool mentions_trash_item(const QString &item_id) const;

    // Redoes (forward) or undoes the change. The library must hold what the
    // other direction left; when it does not (it was changed behind the
    // history's back) nothing is touched and the result is false.
    bool apply(const LibraryLists &lists, bool forward) const;

private:
    ListSplice<Category> categories_;
    ListSplice<Link> links_;
    // Trash items by their place in the list before and after. Items are
    // matched by id, so deleting others forever does not upset the record.
    std::vector<std::pair<std::size_t, TrashItem>> trash_removed_;
    std::vector<std::pair<std::size_t, TrashItem>> trash_added_;
};

// One step of the undo stack. `apply` does the change's undo or redo and
// whatever must follow it (saving, refreshing); the first redo, which the
// stack runs when the step is pushed, is skipped because the command has
// already been done.
class LibraryCommand : public QUndoCommand
{
public:
    using Apply = std::function<void(const LibraryChange &change, bool forward)>;

    LibraryCommand(const QString &text, LibraryChange change, Apply apply);

    void undo() override;
    void redo() override;

    const LibraryChange &change() const { return change_; }

private:
    LibraryChange change_;
    Apply apply_;
    bool pushed_ = false;
};

} // namespace orvane
