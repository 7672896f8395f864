// Living with other writers of the data folder: a sync tool bringing another
// machine's saves, or the user editing links.json by hand. Nothing another
// writer put on disk is written over unseen; it is merged first.

#include "core/library_merge.h"
#include "core/regular_file.h"
#include "core/snapshots.h"
#include "core/storage.h"
#include "core/text_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace orvane {

namespace {

std::optional<Library> library_from(const QByteArray &bytes)
{
    if (const auto top = parse_json(bytes))
        return accept_library(*top);
    return std::nullopt;
}

// Another machine's file may hold texts no way in here lets through; they
// are cut as they arrive. Returns how many were.
int cut_texts(Library &library)
{
    int cut = 0;
    for (Category &c : library.categories)
        cut += cut_to_limit(c.name);
    for (Link &l : library.links)
        cut += cut_to_limit(l.title) + cut_to_limit(l.url) + cut_to_limit(l.description);
    return cut;
}

QString unreadable_now(const QString &path)
{
    return QStringLiteral("%1 was changed outside Orvane and cannot be read at the moment (a sync "
                          "may be under way), so it was not overwritten.")
        .arg(QDir::toNativeSeparators(path));
}

// How many of `mine`'s links `merged` lacks, by id.
int links_lost(const std::vector<Link> &mine, const std::vector<Link> &merged)
{
    QSet<QString> kept;
    kept.reserve(qsizetype(merged.size()));
    for (const Link &l : merged)
        kept.insert(l.id);
    int lost = 0;
    for (const Link &l : mine)
        lost += kept.contains(l.id) ? 0 : 1;
    return lost;
}

} // namespace

Storage::LibraryText Storage::library_text(const std::vector<Category> &categories,
                                           const std::vector<Link> &links, const JsonObject &extra)
{
    // Made piece by piece as the save makes the library file.
    return [&categories, &links, &extra](const PieceWriter &put) {
        return write_library_pieces(categories, links, LineEnding::Native, extra, {}, put);
    };
}

QByteArray Storage::trash_text() const
{
    const JsonValue trash = trash_for_snapshots ? trash_for_snapshots() : JsonValue();
    return trash.is_null() ? QByteArray() : write_json(trash);
}

bool Storage::keep_snapshot(const QString &reason, const LibraryText &library,
                            const QByteArray &trash)
{
    SnapshotWrite written;
    if (write_snapshot_pieces(data_dir_, clock(), reason, library, trash, &written)) {
        last_snapshot_path_ = written.path;
        return true;
    }
    if (snapshot_failure_handler)
        snapshot_failure_handler(written.error);
    return false;
}

bool Storage::take_snapshot(const QString &reason)
{
    load_pending_links();
    return keep_snapshot(reason, library_text(categories_, links_, library_extra_), trash_text());
}

void Storage::take_daily_snapshot()
{
    const QDate today = clock().toLocalTime().date();
    if (snapshot_day_ == today)
        return;
    // Once a day, even when it fails: a message at every save would not help.
    snapshot_day_ = today;
    if (has_snapshot_of_day(data_dir_, today))
        return;
    // The files as the day found them, before this save replaces one.
    // Their bytes as they are: parsing a large library here would hold the
    // save up for as long again.
    const auto library =
        read_regular_file(links_path(), SymbolicLinks::follow, MAX_LIBRARY_FILE_BYTES);
    if (!library || !looks_like_json_object(*library))
        return; // nothing saved yet, or a file set aside at load
    QByteArray trash;
    const QString trash_path = QDir(data_dir_).filePath(QStringLiteral("trash.json"));
    if (const auto trash_bytes =
            read_regular_file(trash_path, SymbolicLinks::refuse, MAX_LIBRARY_FILE_BYTES))
        if (looks_like_json_object(*trash_bytes))
            trash = *trash_bytes;
    const QByteArray &bytes = *library;
    keep_snapshot(
        SNAPSHOT_DAILY, [&bytes](const PieceWriter &put) { return put(bytes); }, trash);
}

FileIdentity FileIdentity::of(const QString &path)
{
    FileIdentity id;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return id;
    id.exists = true;
    id.size = info.size();
    id.mtime_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
#else
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return id;
    id.exists = true;
    id.size = qint64(st.st_size);
    id.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.inode = quint64(st.st_ino);
    id.device = quint64(st.st_dev);
#endif
    return id;
}

DiskChange Storage::merge_links(bool *write_back)
{
    load_pending_links();
    *write_back = false;
    const QString path = links_path();
    // The cheap test first: an unchanged stat means our own file.
    const FileIdentity now = FileIdentity::of(path);
    if (now == links_identity_ || !now.exists)
        return DiskChange::None;
    if (guard_open_)
        return DiskChange::Unreadable; // asked about already; the answer comes first
    std::optional<Library> theirs;
    LibraryBase read;
    if (const auto file = open_regular_file(path, SymbolicLinks::follow, MAX_LIBRARY_FILE_BYTES))
        theirs = read_library(*file, file->size(), JSON_STREAM_PIECE,
                              [&read](std::size_t i, const Link &l) { read.set_link(i, l); });
    if (!theirs)
        return DiskChange::Unreadable;
    read.finish(theirs->categories, theirs->extra, theirs->links.size());
    const int cut = cut_texts(*theirs);
    texts_cut_ += cut;

    Library mine{std::move(categories_), std::move(links_), std::move(library_extra_)};
    MergeResult merged = merge_libraries(links_base_, mine, *theirs);
    // Back in place before anything is asked: the window paints from them.
    categories_ = std::move(mine.categories);
    links_ = std::move(mine.links);
    library_extra_ = std::move(mine.extra);

    if (merged.differs_from_mine) {
        const int lost = links_lost(links_, merged.library.links);
        const int total = int(links_.size());
        if (is_mass_removal(lost, total) && mass_removal_guard) {
            guard_open_ = true;
            const MassRemovalAnswer answer = mass_removal_guard(lost, total);
            guard_open_ = false;
            if (answer == MassRemovalAnswer::KeepMine) {
                keep_snapshot(SNAPSHOT_OTHER_VERSION,
                              library_text(theirs->categories, theirs->links, theirs->extra),
                              trash_text());
                // This machine's library goes over the file; the one read is
                // the base until then.
                links_base_ = std::move(read);
                links_identity_ = now;
                *write_back = true;
                return DiskChange::None;
            }
        }
        keep_snapshot(SNAPSHOT_BEFORE_MERGE, library_text(categories_, links_, library_extra_),
                      trash_text());
    }
    categories_ = std::move(merged.library.categories);
    links_ = std::move(merged.library.links);
    library_extra_ = std::move(merged.library.extra);
    conflicts_ << merged.conflicts;

    // Records the file gave no id got new ones here; the next reading would
    // give other ones, so the file must get these.
    *write_back = merged.differs_from_theirs || theirs->fresh_ids || cut > 0;
    links_base_ = std::move(read);
    links_identity_ = now;
    if (merged.differs_from_mine) {
        Q_EMIT changed_outside();
        return DiskChange::Merged;
    }
    return DiskChange::None;
}

bool Storage::merge_links_before_save()
{
    bool write_back = false;
    if (merge_links(&write_back) != DiskChange::Unreadable)
        return true;
    last_error_ = unreadable_now(links_path());
    return false;
}

DiskChange Storage::merge_links_from_disk()
{
    bool write_back = false;
    const DiskChange change = merge_links(&write_back);
    // Only when this machine holds what the file lacks, so that two machines
    // never answer each other's writes forever. A failure stays in
    // last_error(); the next save tries again.
    if (write_back && save_links())
        last_error_.clear();
    return change;
}

DiskChange Storage::merge_settings_from_disk()
{
    const QString path = settings_path();
    const FileIdentity now = FileIdentity::of(path);
    if (now == settings_identity_ || !now.exists)
        return DiskChange::None;
    std::optional<QByteArray> read =
        read_regular_file(path, SymbolicLinks::refuse, MAX_SETTINGS_FILE_BYTES);
    if (!read)
        return DiskChange::Unreadable;
    QByteArray bytes = std::move(*read);
    if (bytes == settings_base_bytes_) {
        settings_identity_ = now;
        return DiskChange::None;
    }
    auto top = parse_json(bytes);
    if (!top || !top->is_object())
        return DiskChange::Unreadable;
    JsonObject theirs = settings_over_defaults(std::move(top->as_object()));
    JsonObject merged = merge_settings(settings_base_, settings, theirs);
    const bool changed = merged != settings;
    settings = std::move(merged);
    settings_base_ = std::move(theirs);
    settings_base_bytes_ = std::move(bytes);
    settings_identity_ = now;
    return changed ? DiskChange::Merged : DiskChange::None;
}

bool Storage::merge_settings_before_save()
{
    if (merge_settings_from_disk() != DiskChange::Unreadable)
        return true;
    last_error_ = unreadable_now(settings_path());
    return false;
}

int Storage::take_texts_cut()
{
    return std::exchange(texts_cut_, 0);
}

QStringList Storage::take_conflicts()
{
    QStringList out = std::move(conflicts_);
    conflicts_.clear();
    out.removeDuplicates();
    return out;
}

QStringList Storage::conflict_copies() const
{
    // Syncthing: links.sync-conflict-<date>-<time>-<device>.json; Dropbox and
    // Nextcloud: links (<who>'s conflicted copy <date>).json.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^links(\.sync-conflict-.*| \(.*conflicted copy.*\))\.json$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only files of the folder itself: a link could reach any file of the
    // user's (a key store), and merging it would spread it to every machine.
    QStringList out;
    const QDir dir(data_dir_);
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden |
                                                QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                            QDir::Name);
    for (const QString &name : names)
        if (pattern.match(name).hasMatch() && entry_kind(dir.filePath(name)) == EntryKind::regular)
            out << name;
    return out;
}

bool Storage::merge_conflict_copy(const QString &name)
{
    load_pending_links();
    const QString path = QDir(data_dir_).filePath(name);
    std::optional<Library> copy;
    // A name, not a path: the copy lies in the folder itself, and is a file there.
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
        name != QLatin1String("..")) {
        if (const auto bytes =
                read_regular_file(path, SymbolicLinks::refuse, MAX_LIBRARY_FILE_BYTES))
            copy = library_from(*bytes);
    }
    if (!copy) {
        last_error_ = QStringLiteral("%1 could not be read as a library.")
                          .arg(QDir::toNativeSeparators(path));
        return false;
    }
    texts_cut_ += cut_texts(*copy);
    // Which of the two last saw the other is unknown, so nothing counts as
    // deleted: records of either side are kept.
    change([&](LibraryRecords records) {
        Library mine{std::move(records.categories), std::move(records.links),
                     std::move(library_extra_)};
        MergeResult merged = merge_libraries(LibraryBase(), mine, *copy);
        records.categories = std::move(merged.library.categories);
        records.links = std::move(merged.library.links);
        library_extra_ = std::move(merged.library.extra);
        conflicts_ << merged.conflicts;
    });
    if (!save_links())
        return false;

    // Kept, under a name no sync tool or later start takes for a copy.
    for (int n = 1; n < 1000; ++n) {
        const QString aside =
            path + (n == 1 ? QStringLiteral(".merged") : QStringLiteral(".merged-%1").arg(n));
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        if (QFile::rename(path, aside))
            return true;
        break;
    }
    last_error_ = QStringLiteral("The conflict copy was merged, but %1 could not be renamed.")
                      .arg(QDir::toNativeSeparators(path));
    return true;
}

} // namespace orvane
