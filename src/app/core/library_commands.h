#pragma once

// Every change a user makes to the library, without a window: each command
// is one step of the undo history and ends with one save of the library and
// the trash. A failed save keeps the change in memory and in the history and
// is told through save_failed().

#include "core/bookmark_import.h"
#include "core/storage.h"
#include "core/trash.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QUndoStack;

namespace orvane {

class LibraryChange;

extern const QString DEFAULT_FOLDER_NAME; // "Base Folder"

// Whether a folder may not take `name`: empty, the Base Folder's, or another
// folder's (but `exclude`'s) by folder_name_key().
bool folder_name_taken(const std::vector<Category> &folders, const QString &name,
                       const CategoryId &exclude = std::nullopt);
// The order of a link appended to `folder`: the count, not the highest order
// plus one, so that equal orders keep library order.
qint64 next_link_order(const std::vector<Link> &links, const CategoryId &folder);

const Link *find_link(const std::vector<Link> &links, const QString &link_id);
// The links with these ids, in the ids' order, found in one pass; ids of no
// link are left out.
std::vector<const Link *> find_links(const std::vector<Link> &links, const QStringList &link_ids);
const Category *find_category(const std::vector<Category> &folders, const CategoryId &id);

// A record's name as an undo step quotes it, shortened to keep menus narrow.
QString step_name(const QString &name);
// "import of 240 links", the undo step of one import.
QString import_step_name(int links_added, int folders_added);

// What the link dialog edits.
struct LinkValues
{
    QString title;
    QString url;
    QString description;
    std::optional<QString> color;
};

// How Arrange puts a folder's links in reading order.
enum class LinkArrangement
{
    Name,
    Address,
    DateAdded
};

// The links of `folder` in the order `by` gives: by title or by address
// (without its scheme and "www."), ignoring case and accents' weight as the
// user's locale sorts; by date added, in the order they joined the library.
std::vector<QString> arranged_link_ids(const std::vector<Link> &links, const CategoryId &folder,
                                       LinkArrangement by);

// A link and the cell it goes to.
struct LinkPlace
{
    QString link_id;
    int column = 0;
    int row = 0;
};

class LibraryCommands : public QObject
{
    Q_OBJECT
public:
    LibraryCommands(Storage &storage, Trash &trash, QObject *parent = nullptr);
    ~LibraryCommands() override;

    QUndoStack *undo_stack() const { return undo_stack_; }
    // The clock for deletion times; tests set a fixed one.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // Each returns false when the record is gone or the save failed.
    bool add_link(const CategoryId &folder, const LinkValues &values);
    // Links made by the caller (a drop), appended to `folder` in turn.
    bool add_links(const CategoryId &folder, std::vector<Link> links);
    bool edit_link(const QString &link_id, const LinkValues &values);
    bool move_link(const QString &link_id, const CategoryId &target);
    bool place_link(const QString &link_id, int column, int row);
    // Stores a cell for every link of `folder`, in the order `by` gives,
    // through `columns` columns.
    bool arrange_links(const CategoryId &folder, LinkArrangement by, int columns);
    bool delete_link(const QString &link_id);
    // Many links in one step and one save; false when none is left.
    bool delete_links(const std::vector<QString> &link_ids);
    bool move_links(const std::vector<QString> &link_ids, const CategoryId &target);
    bool place_links(const std::vector<LinkPlace> &places);

    // Nothing when the name is taken (see folder_name_taken).
    std::optional<CategoryId> add_folder(const QString &name);
    bool rename_folder(const QString &category_id, const QString &name);
    // Puts a folder at `index` among the folders in their order.
    bool move_folder(const QString &category_id, int index);
    bool delete_folder(const QString &category_id);

    bool restore(const QString &item_id);
    // Several items in one step.
    bool restore_items(const std::vector<QString> &item_ids);
    // Final: the history ends first when a step of it mentions the item.
    bool delete_forever(const QString &item_id);
    bool delete_forever_items(const std::vector<QString> &item_ids);
    bool empty_trash();

    // The merge is kept in memory even when the save fails; *saved tells.
    ImportSummary import_library(const JsonObject &data, bool *saved);
    BookmarkImportSummary import_bookmarks(const BookmarkFile &file, bool *saved);

    // Makes the library the snapshot's, and brings back the items of its
    // trash that the trash lacks, as one step; a snapshot of the current
    // state is kept first.
    bool restore_snapshot(const Library &library, const std::vector<TrashItem> &trash);

    // Shows the duplicates of an address no more (one step, kept in the
    // settings as "kept_duplicates").
    bool keep_duplicates(const QString &address_key);

    // Counts one open of each link, at now(). Opening is not an edit: no
    // undo step, and a failed save stays quiet (the count goes out with the
    // next save). False when no link was found or the save failed.
    bool note_opened(const std::vector<QString> &link_ids);

    // Ends the history without touching the library, for when the library
    // changed from outside.
    void clear_history();

Q_SIGNALS:
    void save_failed(const QString &error);
    // The trash's items changed (the library's changes come from Storage).
    void trash_changed();
    // An undo or redo found the library changed behind the history's back;
    // nothing was changed and the history has ended.
    void step_refused(bool forward);
    // The addresses whose duplicates are kept changed.
    void kept_duplicates_changed();

private:
    // Runs `edit` (which returns the step's name) as one step and saves.
    bool record(const std::function<QString(LibraryRecords records)> &edit);
    void step(const LibraryChange &change, bool forward);
    bool save_library_and_trash(bool trash_first);
    bool save_trash();
    void set_kept(const QString &address_key, bool kept);

    Storage &storage_;
    Trash &trash_;
    QUndoStack *undo_stack_;
};

} // namespace orvane
