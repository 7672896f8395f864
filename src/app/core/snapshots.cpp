/*
 * Writes, lists, reads, prunes and compares library snapshots, which are JSON files in the
 * snapshots folder under the data folder. A file's name holds the local time to the second and a
 * reason, with " (n)" added when the name is already taken. parse_snapshot_name reads this back,
 * and parsed_names orders names newest first. write_snapshot_pieces streams a header, the library
 * and the trash into one file and then prunes old files. read_snapshot accepts a file only when it
 * has the header key and a library that accept_library takes; list_snapshots and restore_diff
 * build on it for display.
 */
#include "core/snapshots.h"

#include "core/regular_file.h"
#include "core/storage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace orvane {

// These reasons become part of file names and come back as SnapshotName::reason when a name is
// parsed.
const QString SNAPSHOT_DAILY = QStringLiteral("daily");
const QString SNAPSHOT_BEFORE_MERGE = QStringLiteral("before merge");
const QString SNAPSHOT_BEFORE_IMPORT = QStringLiteral("before import");
const QString SNAPSHOT_BEFORE_EMPTY = QStringLiteral("before emptying the trash");
const QString SNAPSHOT_BEFORE_RESTORE = QStringLiteral("before restore");
const QString SNAPSHOT_OTHER_VERSION = QStringLiteral("version from elsewhere");

namespace {

// Hyphens stand in for colons in the time, so that the text can be used in a file name on every
// platform.
const QString TIME_FORMAT = QStringLiteral("yyyy-MM-ddTHH-mm-ss");
// The top-level key that tells a snapshot from a plain library file; read_snapshot refuses a file
// without it.
const QString HEADER_KEY = QStringLiteral("orvane_snapshot");

struct Named
{
    QString name;
    SnapshotName parsed;
};

// Newest first; names break ties so that the order never depends on the
// folder listing.
std::vector<Named> parsed_names(const QStringList &names)
{
    // Names that do not parse are dropped here, so they are never listed, pruned or counted for a
    // day.
    std::vector<Named> out;
    for (const QString &name : names)
        if (auto parsed = parse_snapshot_name(name))
            out.push_back({name, std::move(*parsed)});
    std::sort(out.begin(), out.end(), [](const Named &a, const Named &b) {
        if (a.parsed.when != b.parsed.when)
            return a.parsed.when > b.parsed.when;
        return a.name > b.name;
    });
    return out;
}

QStringList snapshot_names(const QString &data_dir)
{
    // NoSymLinks keeps links in the folder out of every listing, so they are never read or pruned
    // through it; hidden files are included.
    return QDir(snapshots_dir(data_dir))
        .entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
}

QString grouped(int n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

bool is_mass_removal(int lost, int total)
{
    // A mass removal is more than MASS_REMOVAL_LINKS links, or more than a quarter of the total.
    // For example, 30 of 100 gives 120 > 100. The product is taken in 64 bits so that a large
    // count cannot overflow.
    return lost > MASS_REMOVAL_LINKS || qint64(lost) * 4 > qint64(total);
}

QString snapshots_dir(const QString &data_dir)
{
    return QDir(data_dir).filePath(QStringLiteral("snapshots"));
}

QString snapshot_file_name(const QDateTime &when, const QString &reason)
{
    // Local time, matching the local day that has_snapshot_of_day and pruning compare against.
    return when.toLocalTime().toString(TIME_FORMAT) + QLatin1Char(' ') + reason +
           QStringLiteral(".json");
}

std::optional<SnapshotName> parse_snapshot_name(const QString &file_name)
{
    // The reason is matched lazily, so a trailing " (2)" is left out of it. "… before merge
    // (2).json" gives the reason "before merge"; the number group is not used.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d) (.+?)(?: \((\d+)\))?\.json$)"));
    const QRegularExpressionMatch m = pattern.match(file_name);
    if (!m.hasMatch())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(m.captured(1), TIME_FORMAT);
    // The pattern only checks digits, so an impossible time such as month 13 is refused here.
    if (!when.isValid())
        return std::nullopt;
    return SnapshotName{when, m.captured(2)};
}

QStringList snapshots_to_prune(const QStringList &names, const QDateTime &now)
{
    const std::vector<Named> all = parsed_names(names);
    // Each snapshot's day is its local day, compared against today's local date.
    const QDate today = now.toLocalTime().date();
    QSet<QString> kept;
    // Newest first, so the last one seen of a day is its oldest.
    QHash<QDate, QString> oldest_of_day;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The newest SNAPSHOTS_KEPT are always kept, whatever their age.
        if (i < std::size_t(SNAPSHOTS_KEPT))
            kept.insert(all[i].name);
        const QDate day = all[i].parsed.when.date();
        // Past days give a negative daysTo. Today gives 0, and three days ago gives -3, which is
        // kept when SNAPSHOT_DAYS is more than 3. Later days than today pass as well.
        if (today.daysTo(day) > -SNAPSHOT_DAYS)
            oldest_of_day.insert(day, all[i].name);
    }
    for (const QString &name : std::as_const(oldest_of_day))
        kept.insert(name);
    QStringList out;
    for (const Named &n : all)
        if (!kept.contains(n.name))
            out << n.name;
    return out;
}

bool has_snapshot_of_day(const QString &data_dir, const QDate &day)
{
    // Only names that parse count, and a day is compared by the local date in the name.
    for (const Named &n : parsed_names(snapshot_names(data_dir)))
        if (n.parsed.when.date() == day)
            return true;
    return false;
}

bool write_snapshot(const QString &data_dir, const QDateTime &now, const QString &reason,
                    const JsonValue &library, const JsonValue &trash, SnapshotWrite *out)
{
    // A null trash is passed as empty bytes, which the writer turns into JSON null.
    return write_snapshot_text(data_dir, now, reason, write_json(library),
                               trash.is_null() ? QByteArray() : write_json(trash), out);
}

bool looks_like_json_object(const QByteArray &bytes)
{
    // Only the first non-whitespace byte is looked at; empty or all-whitespace input gives false.
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '{';
    }
    return false;
}

bool write_snapshot_text(const QString &data_dir, const QDateTime &now, const QString &reason,
                         const QByteArray &library, const QByteArray &trash, SnapshotWrite *out)
{
    // Wraps ready library bytes as a single piece for the streaming writer.
    return write_snapshot_pieces(
        data_dir, now, reason, [&library](const Storage::PieceWriter &put) { return put(library); },
        trash, out);
}

bool write_snapshot_pieces(const QString &data_dir, const QDateTime &now, const QString &reason,
                           const std::function<bool(const Storage::PieceWriter &)> &library,
                           const QByteArray &trash, SnapshotWrite *out)
{
    const QString dir = snapshots_dir(data_dir);
    QString reason_text;
    if (!make_private_dir(dir, &reason_text)) {
        out->error = QStringLiteral("Could not create the folder %1: %2")
                         .arg(QDir::toNativeSeparators(dir), reason_text);
        return false;
    }
    tighten_private_dir(dir); // one the user or an older version made wider
    // Left by a snapshot cut short; removed, never followed.
    for (const QString &stale :
         QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::System | QDir::Hidden))
        QFile::remove(QDir(dir).filePath(stale));
    // The reason text goes straight into the file name.
    const QString base = snapshot_file_name(now, reason);
    QString path = QDir(dir).filePath(base);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        QString numbered = base;
        // base.size() - 5 is just before ".json", so the second file with a name becomes "…
        // (2).json". A link left under a name also counts as taken.
        numbered.insert(base.size() - 5, QStringLiteral(" (%1)").arg(n));
        path = QDir(dir).filePath(numbered);
    }

    JsonObject header;
    header.insert(QStringLiteral("taken_at"), now.toUTC().toString(Qt::ISODate));
    header.insert(QStringLiteral("reason"), reason);
    // The file is assembled as text: this head, the library pieces, then the tail. The library is
    // never held as one parsed value here; trimmed() drops the header's trailing newline.
    const QByteArray head =
        "{\"" + HEADER_KEY.toUtf8() + "\": " + write_json(header).trimmed() + ",\n\"library\": ";
    const QByteArray tail =
        ",\n\"trash\": " + (trash.isEmpty() ? QByteArray("null") : trash) + "}\n";
    // Private like the library: a new file is the owner's alone, and a
    // link planted under the name is replaced, never followed.
    if (!Storage::_atomic_write_pieces(
            path,
            [&](const Storage::PieceWriter &put) { return put(head) && library(put) && put(tail); },
            &out->error, &out->warning, SymbolicLinks::refuse))
        return false;
    // The path is set only after the write succeeded. Pruning then runs over a listing that
    // includes the new file.
    out->path = path;
    for (const QString &old : snapshots_to_prune(snapshot_names(data_dir), now))
        QFile::remove(QDir(dir).filePath(old));
    return true;
}

std::optional<SnapshotContents> read_snapshot(const QString &path, const QDateTime &now,
                                              QString *problem)
{
    QString error;
    const auto bytes =
        read_regular_file(path, SymbolicLinks::refuse, MAX_LIBRARY_FILE_BYTES, &error);
    if (!bytes) {
        if (problem)
            *problem = error;
        return std::nullopt;
    }
    const std::optional<JsonValue> top = parse_json(*bytes, &error);
    std::optional<Library> library;
    if (top && top->is_object() && top->as_object().contains(HEADER_KEY))
        library = accept_library(top->as_object().value(u"library"));
    if (!library) {
        if (problem)
            *problem = top ? QStringLiteral("not a snapshot of a library")
                           : QStringLiteral("damaged (%1)").arg(error);
        return std::nullopt;
    }
    SnapshotContents contents;
    contents.library = std::move(*library);
    const JsonValue trash = top->as_object().value(u"trash");
    // A missing or null trash gives an empty trash. Entries that are not objects, or that
    // from_dict rejects, are skipped one by one.
    if (trash.is_object()) {
        const JsonValue items = trash.as_object().value(u"items");
        if (items.is_array())
            for (const JsonValue &e : items.as_array())
                if (e.is_object())
                    if (auto item = TrashItem::from_dict(e.as_object(), now))
                        contents.trash.push_back(std::move(*item));
    }
    return contents;
}

std::vector<SnapshotInfo> list_snapshots(const QString &data_dir)
{
    std::vector<SnapshotInfo> out;
    const QDir dir(snapshots_dir(data_dir));
    // One clock reading serves every snapshot read in this listing.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Named &n : parsed_names(snapshot_names(data_dir))) {
        SnapshotInfo info;
        info.path = dir.filePath(n.name);
        info.when = n.parsed.when;
        info.reason = n.parsed.reason;
        // An unreadable snapshot is still listed, with readable false, zero counts and its problem
        // text.
        if (const auto contents = read_snapshot(info.path, now, &info.problem)) {
            info.readable = true;
            info.links = int(contents->library.links.size());
            info.folders = int(contents->library.categories.size());
        }
        out.push_back(std::move(info));
    }
    // Two in one second: the one written last first.
    std::vector<qint64> written(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        written[i] = FileIdentity::of(out[i].path).mtime_ns;
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (out[a].when != out[b].when)
            return out[a].when > out[b].when;
        return written[a] > written[b];
    });
    std::vector<SnapshotInfo> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(out[i]));
    return sorted;
}

QString snapshot_counts_text(int links, int folders)
{
    // Grouped in English with singular forms: (1, 1234) gives "1 link in 1,234 folders".
    return QStringLiteral("%1 %2 in %3 %4")
        .arg(grouped(links), links == 1 ? QStringLiteral("link") : QStringLiteral("links"),
             grouped(folders), folders == 1 ? QStringLiteral("folder") : QStringLiteral("folders"));
}

// Compares as a restore would change things: added means in the snapshot but not now, and changed
// uses operator==. Links are noted before folders in the shared name lists, each capped at names,
// while the counts keep going.
RestoreDiff restore_diff(const Library &current, const Library &snapshot, int names)
{
    RestoreDiff diff;
    const auto note = [names](QStringList &list, const QString &name) {
        if (list.size() < names)
            list << name;
    };
    QHash<QString, const Link *> now_links;
    // Keyed by id; when ids repeat, the last link with that id is the one compared.
    for (const Link &l : current.links)
        now_links.insert(l.id, &l);
    QSet<QString> snapshot_links;
    for (const Link &l : snapshot.links) {
        snapshot_links.insert(l.id);
        const Link *there = now_links.value(l.id, nullptr);
        if (!there) {
            ++diff.links_added;
            note(diff.added, l.title);
        } else if (!(*there == l)) {
            ++diff.links_changed;
            note(diff.changed, l.title);
        }
    }
    for (const Link &l : current.links)
        if (!snapshot_links.contains(l.id)) {
            ++diff.links_removed;
            note(diff.removed, l.title);
        }

    QHash<QString, const Category *> now_folders;
    for (const Category &c : current.categories)
        now_folders.insert(c.id, &c);
    QSet<QString> snapshot_folders;
    for (const Category &c : snapshot.categories) {
        snapshot_folders.insert(c.id);
        const Category *there = now_folders.value(c.id, nullptr);
        if (!there) {
            ++diff.folders_added;
            note(diff.added, c.name);
        } else if (!(*there == c)) {
            ++diff.folders_changed;
            note(diff.changed, c.name);
        }
    }
    for (const Category &c : current.categories)
        if (!snapshot_folders.contains(c.id)) {
            ++diff.folders_removed;
            note(diff.removed, c.name);
        }
    return diff;
}

} // namespace orvane
