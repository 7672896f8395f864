#pragma once

// Snapshots: copies of the library and the trash kept in "snapshots/" inside
// the data folder, before the first save of each day and before anything that
// may change a great deal at once (a merge, an import, emptying the trash, a
// restore), so that a library lost whole can be had back in a minute.

#include "core/json.h"
#include "core/models.h"
#include "core/storage.h"
#include "core/trash.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {

// The newest snapshots kept whatever their day, and the days back for which
// one a day is kept besides.
constexpr int SNAPSHOTS_KEPT = 20;
constexpr int SNAPSHOT_DAYS = 30;

// A merge of outside changes that would take away more than this many of
// this machine's links, or more than a quarter of them, is asked about.
constexpr int MASS_REMOVAL_LINKS = 100;
bool is_mass_removal(int lost, int total);

// Why a snapshot was taken, as its file name says it.
extern const QString SNAPSHOT_DAILY;          // "daily"
extern const QString SNAPSHOT_BEFORE_MERGE;   // "before merge"
extern const QString SNAPSHOT_BEFORE_IMPORT;  // "before import"
extern const QString SNAPSHOT_BEFORE_EMPTY;   // "before emptying the trash"
extern const QString SNAPSHOT_BEFORE_RESTORE; // "before restore"
extern const QString SNAPSHOT_OTHER_VERSION;  // "version from elsewhere"

QString snapshots_dir(const QString &data_dir);

// "2026-12-15T10-42-03 before merge.json" for a local time; no colons, which
// some systems refuse in file names.
QString snapshot_file_name(const QDateTime &when, const QString &reason);

struct SnapshotName
{
    QDateTime when; // local time
    QString reason;
};
// Nothing for a name snapshot_file_name did not make (" (2)" before the
// extension, for a second snapshot in one second, is taken too).
std::optional<SnapshotName> parse_snapshot_name(const QString &file_name);

// Which of these names to remove at `now`: all but the SNAPSHOTS_KEPT newest
// and the oldest of each of the last SNAPSHOT_DAYS days (the state a day
// started with). Names of other files are never chosen.
QStringList snapshots_to_prune(const QStringList &names, const QDateTime &now);

// A snapshot as written: the library in its file's layout, and the trash
// ({"items": [...]}) or null.
struct SnapshotWrite
{
    QString path; // where it was written
    QString error;
    QString warning; // written, but the folder sync failed
};
// Writes a snapshot under a free name with the store's atomic write into a
// private snapshots folder (made with its parents made durable), then prunes.
// False with the reason in out->error.
bool write_snapshot(const QString &data_dir, const QDateTime &now, const QString &reason,
                    const JsonValue &library, const JsonValue &trash, SnapshotWrite *out);
// The same from the JSON texts of the library and the trash (empty: none),
// put in the file as they are: a library's text is written far faster than
// its tree is built, and a file's bytes need no parse.
bool write_snapshot_text(const QString &data_dir, const QDateTime &now, const QString &reason,
                         const QByteArray &library, const QByteArray &trash, SnapshotWrite *out);
// The same with the library's text handed over in pieces as `library` makes
// them (as the store's save writes it).
bool write_snapshot_pieces(const QString &data_dir, const QDateTime &now, const QString &reason,
                           const std::function<bool(const Storage::PieceWriter &)> &library,
                           const QByteArray &trash, SnapshotWrite *out);
// Whether the bytes can be a JSON object, by their first character: what a
// snapshot takes from a file without reading it whole.
bool looks_like_json_object(const QByteArray &bytes);

// Whether a snapshot of that local day is in the folder already.
bool has_snapshot_of_day(const QString &data_dir, const QDate &day);

struct SnapshotInfo
{
    QString path;
    QDateTime when;
    QString reason;
    bool readable = false;
    QString problem; // why it cannot be read
    int links = 0;
    int folders = 0;
};
// The snapshots in the folder, newest first, each read to count it.
std::vector<SnapshotInfo> list_snapshots(const QString &data_dir);

struct SnapshotContents
{
    Library library;
    std::vector<TrashItem> trash;
};
std::optional<SnapshotContents> read_snapshot(const QString &path, const QDateTime &now,
                                              QString *problem = nullptr);

// "12,403 links in 212 folders".
QString snapshot_counts_text(int links, int folders);

// What restoring `snapshot` over `current` would do, by record id.
struct RestoreDiff
{
    int links_added = 0; // back from the snapshot
    int links_removed = 0;
    int links_changed = 0;
    int folders_added = 0;
    int folders_removed = 0;
    int folders_changed = 0;
    // The first few names of each, in library order.
    QStringList added;
    QStringList removed;
    QStringList changed;

    bool empty() const
    {
        return links_added + links_removed + links_changed + folders_added + folders_removed +
                   folders_changed ==
               0;
    }
};
RestoreDiff restore_diff(const Library &current, const Library &snapshot, int names = 5);

} // namespace orvane
