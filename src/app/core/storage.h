#pragma once

// The one owner of the user's data: the library and the settings, loaded from
// and written atomically to the per-user data directory.

#include "core/json.h"
#include "core/library_merge.h"
#include "core/models.h"
#include "core/regular_file.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

// The largest files read: far above any real library, settings or import,
// far below what would exhaust memory.
constexpr qint64 MAX_LIBRARY_FILE_BYTES = qint64(1) << 30;
constexpr qint64 MAX_SETTINGS_FILE_BYTES = qint64(16) << 20;
constexpr qint64 MAX_IMPORT_FILE_BYTES = qint64(256) << 20;

// The default settings, in their key order.
JsonObject default_settings();

// The per-user data directory ("<base>/Orvane") for the given system kind and
// environment; `env` looks up an environment variable (empty when unset).
enum class OsKind
{
    Windows,
    MacOS,
    Other
};
QString data_dir_for(OsKind os, const QString &home,
                     const std::function<QString(const char *)> &env);
QString default_data_dir();

// Creates a folder that only its owner may enter (0700 where the system has
// modes), with any missing parents; true when it exists as a folder after.
bool make_private_dir(const QString &path, QString *reason = nullptr);
// Narrows a folder of the current user's own to its owner; a link in its
// place is left alone, and so is what it points at.
void tighten_private_dir(const QString &path);

// Whether a data file that could not be read is renamed aside before the
// next save takes its name; `missing` is what open_regular_file said.
bool set_aside_when_unreadable(const QString &path, bool missing);

// Writes an export file as the library is written (a temporary file, forced
// to disk, renamed over the target), so that a crash never leaves half an
// export over an older good one; false with the reason in *error.
bool write_json_file(const QString &path, const JsonValue &value, QString *error);

// The answer to a merge of outside changes that would take away many links.
enum class MassRemovalAnswer
{
    Apply,   // merge as usual
    KeepMine // keep this machine's library and write it over the file
};

// What the store knows of a file on disk: enough to tell, without reading it,
// that it is still the file last read or written.
struct FileIdentity
{
    bool exists = false;
    qint64 size = 0;
    qint64 mtime_ns = 0;
    quint64 inode = 0;
    quint64 device = 0;

    static FileIdentity of(const QString &path);
    bool operator==(const FileIdentity &o) const
    {
        return exists == o.exists && size == o.size && mtime_ns == o.mtime_ns && inode == o.inode &&
               device == o.device;
    }
    bool operator!=(const FileIdentity &o) const { return !(*this == o); }
};

// What a look at the file on disk found.
enum class DiskChange
{
    None,      // still the file last read or written, or gone
    Merged,    // another writer's change, now merged into memory
    Unreadable // changed, but unreadable for now (a sync tool may be mid-write)
};

// What an import did (see import_library).
struct ImportSummary
{
    int links_added = 0;
    int links_skipped = 0;
    int categories_added = 0;
    int links_too_long = 0; // addresses longer than MAX_TEXT_LENGTH, not taken
    int texts_cut = 0;      // titles, descriptions and folder names cut to MAX_TEXT_LENGTH
};

// The library's two lists as a change gets them (see Storage::change).
struct LibraryRecords
{
    std::vector<Category> &categories;
    std::vector<Link> &links;
};

class Storage : public QObject
{
    Q_OBJECT
public:
    // When the links are read: at construction, or later, when a window
    // shows the folders before the links are made. Later reads the outline
    // at construction (the folders, and links per folder) and the links
    // when first asked for (links(), change(), a save); a file the outline
    // cannot read is loaded at once, as with AtOnce.
    enum class LinksLoad
    {
        AtOnce,
        Later
    };

    // Uses default_data_dir().
    explicit Storage(LinksLoad load = LinksLoad::AtOnce);
    explicit Storage(const QString &data_dir, LinksLoad load = LinksLoad::AtOnce);
    ~Storage() override;

    const QString &data_dir() const { return data_dir_; }
    QString links_path() const;
    QString settings_path() const;

    // The records, read-only. links() reads deferred links first; the
    // folders need only the outline, so categories() waits for that alone.
    const std::vector<Link> &links() const;
    const std::vector<Category> &categories() const;
    // Top-level keys of the library file besides the two arrays, kept for
    // a newer version that wrote them.
    const JsonObject &library_extra() const { return library_extra_; }

    // The one way to change the records: reads deferred links first, hands
    // `edit` the lists and tells library_changed() once the outermost
    // change has ended. Saving is the caller's.
    template <class F> decltype(auto) change(F &&edit)
    {
        load_pending_links();
        const ChangeScope scope(*this);
        return std::forward<F>(edit)(LibraryRecords{categories_, links_});
    }

    JsonObject settings;

    void load_all();

    // With Later the outline is read on a thread of its own while the
    // caller builds its window: the folders and pending_tally() are there
    // only once await_outline() has returned (the thread touches neither),
    // which every accessor and method here calls first.
    void await_outline();
    // Whether the links are still to be read; until then pending_tally()
    // counts the file's links per folder. links(), change() and every
    // method here that writes the library read them first.
    bool links_pending() const { return links_pending_; }
    const FolderTally *pending_tally() const
    {
        return links_pending_ && outline_awaited_ ? &pending_tally_ : nullptr;
    }
    void load_pending_links();

    // Each returns false when the file could not be written; the file on disk
    // is then unchanged and last_error() says why.
    [[nodiscard]] bool save_links();
    [[nodiscard]] bool save_settings();

    std::vector<Link> get_links_for_category(const CategoryId &category_id) const;

    // Export objects in the library file's layout: the whole library, or one
    // folder (nothing = the Base Folder) with its links in folder order.
    JsonObject export_data() const;
    JsonObject export_folder(const CategoryId &category_id) const;

    // The path and the platform's error text of the last failed save.
    const QString &last_error() const { return last_error_; }
    // Set when the last save put the new file in place but could not make
    // sure it survives a power loss; empty otherwise.
    const QString &last_warning() const { return last_warning_; }
    // Called with last_warning() after each such save, which still counts
    // as saved: the command that saved goes on.
    std::function<void(const QString &)> save_warning_handler;
    // Whether the data directory existed or could be created at start.
    bool data_dir_ok() const { return data_dir_ok_; }
    // Where an unreadable library or settings file was kept aside at load, or empty.
    const QString &unreadable_backup_path() const { return library_aside_.kept; }
    const QString &unreadable_settings_backup_path() const { return settings_aside_.kept; }

    // Writes payload to a new private <target>.tmp, forces it to disk and
    // renames it over the target: path itself, or, with links followed, the
    // final target when path is a symbolic link to a file. On failure removes
    // the .tmp, leaves the target untouched and returns false with the path
    // and the platform's reason in *error. A failed sync of the folder after
    // the rename still returns true, with the reason in *warning.
    static bool _atomic_write_json(const QString &path, const JsonValue &payload, QString *error,
                                   QString *warning = nullptr,
                                   SymbolicLinks links = SymbolicLinks::follow);

    // Another machine (through a sync tool) or the user may change the files
    // while the program runs. Each save first merges what changed on disk
    // since the last read or write (see library_merge.h); these do the same
    // between saves. A change that leaves memory different emits
    // changed_outside(), also from inside a save.
    DiskChange merge_links_from_disk();
    DiskChange merge_settings_from_disk();
    // Titles of records changed differently on both sides since the last call.
    QStringList take_conflicts();
    // Titles, names, addresses and descriptions longer than MAX_TEXT_LENGTH
    // that merges cut since the last call.
    int take_texts_cut();

    // Snapshots (see snapshots.h): before the first save of each day, before
    // a merge of outside changes that changes memory, and when a caller asks.
    // The clock names them; tests set a fixed one.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // The trash as a snapshot keeps it ({"items": [...]}); null without one.
    std::function<JsonValue()> trash_for_snapshots;
    // Told why a snapshot could not be kept; what it came before goes on.
    std::function<void(const QString &)> snapshot_failure_handler;
    // Asked, with the counts, before a merge of outside changes takes away
    // more of this machine's links than is_mass_removal allows. Unset, the
    // merge is applied. KeepMine keeps the other version as a snapshot.
    std::function<MassRemovalAnswer(int lost, int total)> mass_removal_guard;
    // A snapshot of the library in memory and the trash; false when it
    // could not be written (told to snapshot_failure_handler).
    bool take_snapshot(const QString &reason);
    const QString &last_snapshot_path() const { return last_snapshot_path_; }

    // Copies that sync tools leave beside links.json when two machines wrote
    // it at once ("links.sync-conflict-….json", "links (… conflicted copy
    // ….json"), by file name.
    QStringList conflict_copies() const;
    // Merges one into the library (nothing of either is dropped; a field that
    // differs keeps this machine's value), saves, and renames the copy aside.
    [[nodiscard]] bool merge_conflict_copy(const QString &name);

    // The same for bytes already in the JSON writing style.
    static bool _atomic_write(const QString &path, const QByteArray &bytes, QString *error,
                              QString *warning = nullptr,
                              SymbolicLinks links = SymbolicLinks::follow);
    // The same for bytes that `produce` hands to its argument piece by piece
    // as it makes them, so that writing starts before the last is made; the
    // argument returns false when a write failed, and produce then does too.
    using PieceWriter = std::function<bool(const QByteArray &piece)>;
    static bool _atomic_write_pieces(const QString &path,
                                     const std::function<bool(const PieceWriter &)> &produce,
                                     QString *error, QString *warning = nullptr,
                                     SymbolicLinks links = SymbolicLinks::follow);
#ifndef Q_OS_WIN
    // Syncs the folder after the rename; tests put a failing one in.
    static int (*_sync_folder)(int fd);
#endif
    // Renames an unreadable file to <path>.unreadable-<time> without
    // replacing anything; the new path in *kept, or the reason in *error.
    static bool _keep_aside(const QString &path, QString *kept, QString *error);

Q_SIGNALS:
    // The records changed through change().
    void library_changed();
    // Another writer's change was merged into memory (records or settings).
    void changed_outside();
    // The deferred links have just been read.
    void links_read();

private:
    // Emits library_changed() when the outermost change ends.
    class ChangeScope
    {
    public:
        explicit ChangeScope(Storage &storage) : storage_(storage) { ++storage_.change_depth_; }
        ~ChangeScope()
        {
            if (--storage_.change_depth_ == 0)
                Q_EMIT storage_.library_changed();
        }
        ChangeScope(const ChangeScope &) = delete;
        ChangeScope &operator=(const ChangeScope &) = delete;

    private:
        Storage &storage_;
    };

    void load_links();
    void load_settings();

    // An unreadable file kept aside at load, under "<name>.unreadable-<time>".
    struct Aside
    {
        QString path;
        QString kept;
        // Not yet renamed aside; saves retry first and fail rather than replace it.
        bool pending = false;
        QString error;
    };

    bool ensure_data_dir(QString *error) const;
    bool keep_unreadable_aside(Aside &aside);
    bool finish_save(bool ok);
    // The merge a save does first; false (with last_error_) when the file
    // changed but cannot be read, which must then not be overwritten.
    bool merge_links_before_save();
    bool merge_settings_before_save();
    DiskChange merge_links(bool *write_back);
    void take_daily_snapshot();
    using LibraryText = std::function<bool(const PieceWriter &)>;
    static LibraryText library_text(const std::vector<Category> &categories,
                                    const std::vector<Link> &links, const JsonObject &extra);
    QByteArray trash_text() const;
    bool keep_snapshot(const QString &reason, const LibraryText &library, const QByteArray &trash);

    void start_outline();

    QString data_dir_;
    std::vector<Link> links_;
    std::vector<Category> categories_;
    JsonObject library_extra_;
    int change_depth_ = 0;
    bool links_pending_ = false;
    bool outline_awaited_ = true;
    std::thread outline_thread_;
    std::optional<LibraryOutline> outline_;
    FolderTally pending_tally_;
    QString last_error_;
    QString last_warning_;
    bool data_dir_ok_ = true;
    Aside library_aside_;
    Aside settings_aside_;
    // The files as last read or written: identity, and what the next merge
    // takes as the common base.
    FileIdentity links_identity_;
    LibraryBase links_base_;
    FileIdentity settings_identity_;
    QByteArray settings_base_bytes_;
    JsonObject settings_base_;
    QStringList conflicts_;
    int texts_cut_ = 0;
    QDate snapshot_day_;
    QString last_snapshot_path_;
    // A mass removal is being asked about; merges wait until it is answered.
    bool guard_open_ = false;
};

// Merges an import file's top level (the library file's layout) into the
// records: folders joined by name, links whose URL the target folder holds
// skipped.
ImportSummary import_library(LibraryRecords records, const JsonObject &data);

// The settings a settings file's object gives: merged over the defaults.
JsonObject settings_over_defaults(JsonObject file_object);

} // namespace orvane
