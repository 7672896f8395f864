#pragma once

// The trash: deleted links and folders (with the links they held), kept in
// trash.json beside the library until they are restored, deleted forever or
// older than TRASH_KEEP_DAYS.

#include "core/json.h"
#include "core/models.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace orvane {

constexpr int TRASH_KEEP_DAYS = 30;

struct TrashItem
{
    enum class Kind
    {
        Link,
        Folder
    };

    QString id = new_id();
    Kind kind = Kind::Link;
    QDateTime deleted_at; // UTC
    // The folder deleted, or the folder the link was in (nothing: the Base
    // Folder, or a folder that no longer existed).
    std::optional<Category> folder;
    std::vector<Link> links;

    // The link's title or the folder's name.
    QString name() const;

    JsonObject to_dict() const;
    // Nothing when the object holds nothing to restore. A missing or
    // unreadable time counts as `now`, so such an item gets its full 30 days.
    static std::optional<TrashItem> from_dict(const JsonObject &d, const QDateTime &now);
    bool operator==(const TrashItem &o) const;
    bool operator!=(const TrashItem &o) const { return !(*this == o); }
};

class Trash
{
public:
    explicit Trash(const QString &data_dir);

    QString path() const;

    // Deletion order; the trash page shows them newest first.
    std::vector<TrashItem> items;
    // Set by every change in memory, cleared by a successful save.
    bool dirty = false;

    // Reads trash.json and drops the items deleted more than TRASH_KEEP_DAYS
    // before `now`, writing the file back only when one was dropped. An
    // unreadable file is renamed aside and the trash starts empty.
    void load(const QDateTime &now);
    [[nodiscard]] bool save();

    const TrashItem *find(const QString &item_id) const;
    // Removes the item; false when there is none with that id.
    bool remove(const QString &item_id);

    // How many items load() dropped for their age.
    int expired() const { return expired_; }
    const QString &last_error() const { return last_error_; }
    // Set when the last save put the file in place but could not make sure
    // it survives a power loss; empty otherwise.
    const QString &last_warning() const { return last_warning_; }
    // Where an unreadable trash.json was kept aside at load, or empty.
    const QString &unreadable_backup_path() const { return unreadable_backup_; }

private:
    QString data_dir_;
    QString last_error_;
    QString last_warning_;
    QString unreadable_backup_;
    int expired_ = 0;
    // An unreadable trash.json that could not be renamed aside: saves fail
    // rather than replace it.
    bool aside_pending_ = false;
};

// Takes every link with that id out of the library into a new trash item.
std::optional<TrashItem> take_link(std::vector<Category> &categories, std::vector<Link> &links,
                                   const QString &link_id, const QDateTime &now);
// Each of the links with these ids as a trash item of its own, in one pass
// over the library.
std::vector<TrashItem> take_links(std::vector<Category> &categories, std::vector<Link> &links,
                                  const QSet<QString> &link_ids, const QDateTime &now);
// Takes the folder and every link it holds out of the library into a new
// trash item.
std::optional<TrashItem> take_folder(std::vector<Category> &categories, std::vector<Link> &links,
                                     const QString &category_id, const QDateTime &now);

// Puts an item's records back at the end of the library. Their folder is the
// one with the same id, else one with the same name (names stay unique), else
// the kept record recreated. A link keeps its cell when no other link of that
// folder stands there, and is placed afresh otherwise. Links whose id the
// library already holds are not added twice.
void restore_item(std::vector<Category> &categories, std::vector<Link> &links,
                  const TrashItem &item);

} // namespace orvane
