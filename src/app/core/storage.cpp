#include "core/storage.h"

#include "core/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

const QString LINKS_FILE = QStringLiteral("links.json");
const QString SETTINGS_FILE = QStringLiteral("settings.json");

QString join_path(const QString &base, const QString &name)
{
    if (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')))
        return base + name;
    return base + QLatin1Char('/') + name;
}

QString failure(const QString &what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), reason);
}

// Whether anything, even a dangling link, stands at path.
bool path_taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Renames without replacing what stands at `to`; on failure sets *reason.
bool rename_no_replace(const QString &from, const QString &to, QString *reason)
{
    if (path_taken(to)) {
        *reason = qt_error_string(EEXIST);
        return false;
    }
#ifdef Q_OS_WIN
    const std::wstring wfrom = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring wto = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), 0))
        return true;
    *reason = qt_error_string(-1);
    return false;
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = qt_error_string(errno);
    return false;
#endif
}

#ifndef Q_OS_WIN
bool write_all(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

int close_checked(int fd)
{
    // Linux closes the descriptor even when close reports EINTR; never retry.
    return ::close(fd);
}

// Where a save of `path` lands: a symbolic link (dotfile managers use them)
// is followed to its final target, so that the link itself stays in place.
// A link to anything but a file (a device, a FIFO, a folder) is no library
// of the user's: the save replaces the link itself. `st` receives lstat of
// the result; false when nothing stands there yet.
bool final_target(QByteArray &path, struct stat &st)
{
    const QByteArray given = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.constData(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode)) {
            if (hops > 0 && !S_ISREG(st.st_mode)) {
                path = given;
                return ::lstat(path.constData(), &st) == 0;
            }
            return true;
        }
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : PATH_MAX), Qt::Uninitialized);
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n <= 0)
            return false;
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = target;
    }
    return false; // a loop of links; the rename will fail on it
}
#endif

} // namespace

#ifndef Q_OS_WIN
int (*Storage::_sync_folder)(int fd) = ::fsync;
#endif

#ifndef Q_OS_WIN
namespace {

// A folder made but not synced in its parent may vanish at a power loss,
// with every file saved in it since, even those told as saved.
void sync_parent_of(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray parent = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : path.left(slash);
    const int fd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    Storage::_sync_folder(fd);
    ::close(fd);
}

} // namespace
#endif

bool make_private_dir(const QString &path, QString *reason)
{
#ifdef Q_OS_WIN
    std::error_code ec;
    const std::filesystem::path p(path.toStdU16String());
    if (p.has_parent_path() && p.has_relative_path())
        std::filesystem::create_directories(p.parent_path(), ec);
    ec.clear();
    std::filesystem::create_directory(p, ec);
    if (!ec && std::filesystem::is_directory(p, ec))
        return true;
    if (reason)
        *reason = ec ? QString::fromStdString(ec.message()) : qt_error_string(ENOTDIR);
    return false;
#else
    // The missing folders, innermost first; each is made and then made
    // durable in its parent, outermost first.
    QByteArrayList missing;
    QByteArray at = QFile::encodeName(QDir::cleanPath(path));
    struct stat st;
    while (!at.isEmpty() && ::lstat(at.constData(), &st) != 0 && errno == ENOENT) {
        missing << at;
        const qsizetype slash = at.lastIndexOf('/');
        if (slash <= 0)
            break;
        at.truncate(slash);
    }
    int error = 0;
    for (qsizetype i = missing.size() - 1; i >= 0; --i) {
        // Folders on the way get the usual mode; the last one is private.
        if (::mkdir(missing[i].constData(), i == 0 ? 0700 : 0777) == 0) {
            sync_parent_of(missing[i]);
        } else if (errno != EEXIST) {
            error = errno;
            break;
        }
    }
    const QByteArray native = QFile::encodeName(path);
    if (error == 0 && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    if (reason)
        *reason = qt_error_string(error != 0                             ? error
                                  : ::stat(native.constData(), &st) != 0 ? errno
                                                                         : ENOTDIR);
    return false;
#endif
}

void tighten_private_dir(const QString &path)
{
#ifndef Q_OS_WIN
    // Earlier versions made these folders readable by everyone; only a
    // folder of our own is narrowed, never one another user lent us, and
    // never through a link: one planted in a shared folder such as /tmp
    // would have us narrow whatever it points at. The mode is read and set
    // on one open descriptor, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

JsonObject default_settings()
{
    JsonObject colors;
    colors.insert(QStringLiteral("background"), QStringLiteral("#141726"));
    colors.insert(QStringLiteral("surface"), QStringLiteral("#1c2033"));
    colors.insert(QStringLiteral("accent"), QStringLiteral("#7c9bff"));
    colors.insert(QStringLiteral("text"), QStringLiteral("#f0f2f8"));
    colors.insert(QStringLiteral("text_secondary"), QStringLiteral("#9ba0bd"));

    JsonObject s;
    s.insert(QStringLiteral("browser"), QStringLiteral("default"));
    s.insert(QStringLiteral("browser_name"), QStringLiteral("System Default"));
    s.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    s.insert(QStringLiteral("custom_colors"), std::move(colors));
    return s;
}

QString data_dir_for(OsKind os, const QString &home,
                     const std::function<QString(const char *)> &env)
{
    QString base;
    switch (os) {
    case OsKind::Windows:
        base = env("APPDATA");
        if (base.isEmpty())
            base = home;
        break;
    case OsKind::MacOS:
        base = join_path(home, QStringLiteral("Library/Application Support"));
        break;
    case OsKind::Other:
        base = env("XDG_DATA_HOME");
        if (base.isEmpty())
            base = join_path(home, QStringLiteral(".local/share"));
        break;
    }
    return join_path(base, QStringLiteral("Orvane"));
}

QString default_data_dir()
{
#if defined(Q_OS_WIN)
    constexpr OsKind os = OsKind::Windows;
#elif defined(Q_OS_MACOS)
    constexpr OsKind os = OsKind::MacOS;
#else
    constexpr OsKind os = OsKind::Other;
#endif
    return data_dir_for(os, QDir::homePath(),
                        [](const char *name) { return qEnvironmentVariable(name); });
}

Storage::Storage(LinksLoad load) : Storage(default_data_dir(), load) {}

Storage::Storage(const QString &data_dir, LinksLoad load)
    : settings(default_settings()), data_dir_(data_dir)
{
    library_aside_.path = links_path();
    settings_aside_.path = settings_path();
    QString error;
    data_dir_ok_ = ensure_data_dir(&error);
    if (data_dir_ok_) {
        tighten_private_dir(data_dir_);
        // Left by a save that was cut short; never a file of value.
        for (const QString &path : {links_path(), settings_path()}) {
            const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
#ifdef Q_OS_WIN
            QFile::remove(QFile::decodeName(tmp));
#else
            ::unlink(tmp.constData());
#endif
        }
    }
    if (load == LinksLoad::Later) {
        load_settings();
        start_outline();
    } else {
        load_all();
    }
}

Storage::~Storage()
{
    if (outline_thread_.joinable())
        outline_thread_.join();
}

QString Storage::links_path() const
{
    return join_path(data_dir_, LINKS_FILE);
}

QString Storage::settings_path() const
{
    return join_path(data_dir_, SETTINGS_FILE);
}

void Storage::load_all()
{
    load_links();
    load_settings();
}

namespace {

std::optional<LibraryOutline> read_outline(const QString &path)
{
    const auto file = open_regular_file(path, SymbolicLinks::follow, MAX_LIBRARY_FILE_BYTES);
    if (!file)
        return std::nullopt;
    return outline_library(*file, file->size(), JSON_STREAM_PIECE);
}

} // namespace

void Storage::start_outline()
{
    links_pending_ = true;
    outline_awaited_ = false;
    const QString path = links_path();
    try {
        outline_thread_ = std::thread([this, path] { outline_ = read_outline(path); });
    } catch (const std::system_error &) {
        outline_ = read_outline(path);
    }
}

void Storage::await_outline()
{
    if (outline_awaited_)
        return;
    outline_awaited_ = true;
    if (outline_thread_.joinable())
        outline_thread_.join();
    if (outline_) {
        categories_ = std::move(outline_->categories);
        pending_tally_ = std::move(outline_->tally);
        outline_.reset();
        return;
    }
    // Nothing to read, or a file that needs the full read's handling.
    load_links();
}

const std::vector<Link> &Storage::links() const
{
    // A lazy read: the object is never const itself, only the view callers get.
    if (links_pending_ || !outline_awaited_)
        const_cast<Storage *>(this)->load_pending_links();
    return links_;
}

const std::vector<Category> &Storage::categories() const
{
    if (!outline_awaited_)
        const_cast<Storage *>(this)->await_outline();
    return categories_;
}

void Storage::load_pending_links()
{
    await_outline();
    if (!links_pending_)
        return;
    load_links();
    Q_EMIT links_read();
}

void Storage::load_links()
{
    links_pending_ = false;
    pending_tally_.clear();
    links_.clear();
    categories_.clear();
    library_extra_ = JsonObject();
    links_base_ = LibraryBase();
    const QString path = links_path();
    links_identity_ = FileIdentity::of(path);
    if (!path_taken(path))
        return;

    // Read in pieces straight into the records, without the whole text or
    // its tree in memory. The user may keep the file elsewhere behind a link.
    bool missing = false;
    if (const auto file = open_regular_file(path, SymbolicLinks::follow, MAX_LIBRARY_FILE_BYTES,
                                            nullptr, &missing)) {
        // Ids made up just now are the base's too, or a merge would take
        // these records for new ones.
        LibraryBase read;
        auto lib = read_library(*file, file->size(), JSON_STREAM_PIECE,
                                [&read](std::size_t i, const Link &l) { read.set_link(i, l); });
        if (lib) {
            categories_ = std::move(lib->categories);
            links_ = std::move(lib->links);
            library_extra_ = std::move(lib->extra);
            read.finish(categories_, library_extra_, links_.size());
            links_base_ = std::move(read);
            return;
        }
    }

    if (set_aside_when_unreadable(path, missing))
        keep_unreadable_aside(library_aside_);
    links_identity_ = FileIdentity::of(path);
}

bool set_aside_when_unreadable(const QString &path, bool missing)
{
    // A link to a target not made yet is the user's; a directory makes the
    // next save fail rather than be replaced, so it is left in place. A
    // FIFO, a device or a link to one is set aside with the unreadable
    // files: it holds nothing of the user's, and the next save needs its name.
    return !missing && entry_kind(path) != EntryKind::directory;
}

bool Storage::keep_unreadable_aside(Aside &aside)
{
    QString error;
    if (_keep_aside(aside.path, &aside.kept, &error)) {
        aside.pending = false;
        return true;
    }
    aside.pending = true;
    aside.error = error;
    return false;
}

bool Storage::_keep_aside(const QString &path, QString *kept, QString *error)
{
    const QString stem = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString reason;
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (path_taken(candidate))
            continue;
        if (rename_no_replace(path, candidate, &reason)) {
            *kept = candidate;
            return true;
        }
        if (path_taken(candidate))
            continue; // lost a race for the name; try the next one
        break;
    }
    *error = failure(QStringLiteral("Could not keep the unreadable file"), path,
                     reason.isEmpty() ? qt_error_string(EEXIST) : reason);
    return false;
}

JsonObject settings_over_defaults(JsonObject file_object)
{
    JsonObject settings = default_settings();
    for (auto &[key, value] : file_object)
        settings.insert(key, std::move(value));
    const JsonValue *colors = settings.find(u"custom_colors");
    if (!colors || !colors->is_object())
        settings.insert(QStringLiteral("custom_colors"),
                        default_settings().value(u"custom_colors"));
    return settings;
}

void Storage::load_settings()
{
    settings = default_settings();
    settings_base_ = settings;
    settings_base_bytes_.clear();
    const QString path = settings_path();
    settings_identity_ = FileIdentity::of(path);
    if (!path_taken(path))
        return;
    // Never through a link: settings come from the data folder itself.
    bool missing = false;
    std::optional<QByteArray> bytes =
        read_regular_file(path, SymbolicLinks::refuse, MAX_SETTINGS_FILE_BYTES, nullptr, &missing);
    std::optional<JsonValue> top;
    if (bytes)
        top = parse_json(*bytes);
    if (!top || !top->is_object()) {
        // Kept as the library file is: the next settings save must not
        // replace what the user may still want.
        if (set_aside_when_unreadable(path, missing))
            keep_unreadable_aside(settings_aside_);
        settings_identity_ = FileIdentity::of(path);
        return;
    }
    settings = settings_over_defaults(std::move(top->as_object()));
    settings_base_ = settings;
    settings_base_bytes_ = std::move(*bytes);
}

bool Storage::ensure_data_dir(QString *error) const
{
    QString reason;
    if (make_private_dir(data_dir_, &reason))
        return true;
    if (error)
        *error = failure(QStringLiteral("Could not create the folder"), data_dir_, reason);
    return false;
}

bool Storage::save_links()
{
    load_pending_links();
    last_warning_.clear();
    if (!ensure_data_dir(&last_error_))
        return false;
    if (library_aside_.pending && !keep_unreadable_aside(library_aside_)) {
        last_error_ = library_aside_.error;
        return false;
    }
    take_daily_snapshot();
    if (!merge_links_before_save())
        return false;
    // What is written becomes the next merge's base; its fingerprints are
    // taken while the writer has each link's texts at hand.
    LibraryBase written;
    written.expect_links(links_.size());
    const QString path = links_path();
    const auto produce = [&](const PieceWriter &put) {
        return write_library_pieces(
            categories_, links_, LineEnding::Native, library_extra_,
            [&written](std::size_t i, const Link &l) { written.set_link(i, l); }, put);
    };
    if (!_atomic_write_pieces(path, produce, &last_error_, &last_warning_))
        return false;
    written.finish(categories_, library_extra_, links_.size());
    links_base_ = std::move(written);
    links_identity_ = FileIdentity::of(path);
    return finish_save(true);
}

bool Storage::save_settings()
{
    last_warning_.clear();
    if (!ensure_data_dir(&last_error_))
        return false;
    if (settings_aside_.pending && !keep_unreadable_aside(settings_aside_)) {
        last_error_ = settings_aside_.error;
        return false;
    }
    if (!merge_settings_before_save())
        return false;
    const QString path = settings_path();
    QByteArray bytes = write_json(settings);
    if (!_atomic_write(path, bytes, &last_error_, &last_warning_, SymbolicLinks::refuse))
        return false;
    settings_base_ = settings;
    settings_base_bytes_ = std::move(bytes);
    settings_identity_ = FileIdentity::of(path);
    return finish_save(true);
}

bool Storage::finish_save(bool ok)
{
    if (ok && !last_warning_.isEmpty() && save_warning_handler)
        save_warning_handler(last_warning_);
    return ok;
}

std::vector<Link> Storage::get_links_for_category(const CategoryId &category_id) const
{
    // Links read from the file share one copy of their folder's id: most
    // are told by its address, without comparing the texts.
    const auto in_folder = [&category_id](const CategoryId &id) {
        if (!id || !category_id)
            return !id && !category_id;
        return id->constData() == category_id->constData() ? id->size() == category_id->size()
                                                           : *id == *category_id;
    };
    std::vector<Link> out;
    for (const Link &l : links())
        if (in_folder(l.category_id))
            out.push_back(l);
    std::stable_sort(out.begin(), out.end(),
                     [](const Link &a, const Link &b) { return a.order < b.order; });
    return out;
}

bool Storage::_atomic_write_json(const QString &path, const JsonValue &payload, QString *error,
                                 QString *warning, SymbolicLinks links)
{
    return _atomic_write(path, write_json(payload), error, warning, links);
}

bool Storage::_atomic_write(const QString &path, const QByteArray &bytes, QString *error,
                            QString *warning, SymbolicLinks links)
{
    return _atomic_write_pieces(
        path, [&bytes](const PieceWriter &put) { return put(bytes); }, error, warning, links);
}

bool Storage::_atomic_write_pieces(const QString &path,
                                   const std::function<bool(const PieceWriter &)> &produce,
                                   QString *error, QString *warning, SymbolicLinks links)
{
#ifdef Q_OS_WIN
    Q_UNUSED(warning);
    Q_UNUSED(links);
    const QString tmp = path + QStringLiteral(".tmp");
#else
    QByteArray ntarget = QFile::encodeName(path);
    struct stat st;
    const bool replacing = links == SymbolicLinks::follow ? final_target(ntarget, st)
                                                          : ::lstat(ntarget.constData(), &st) == 0;
    const QString target = QFile::decodeName(ntarget);
    const QString tmp = target + QStringLiteral(".tmp");
#endif
    auto fail = [&](const QString &what, const QString &on, const QString &reason) {
        if (error)
            *error = failure(what, on, reason);
        QFile::remove(tmp); // fails harmlessly when tmp is not a file of ours
        return false;
    };

#ifdef Q_OS_WIN
    const std::wstring wtmp = QDir::toNativeSeparators(tmp).toStdWString();
    const std::wstring wpath = QDir::toNativeSeparators(path).toStdWString();
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(QStringLiteral("Could not create"), tmp, qt_error_string(-1));
    QString write_error;
    const auto put = [&](const QByteArray &bytes) {
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 30));
            DWORD written = 0;
            if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
                write_error = qt_error_string(-1);
                return false;
            }
            p += written;
            left -= written;
        }
        return true;
    };
    if (!produce(put)) {
        CloseHandle(h);
        return fail(QStringLiteral("Could not write"), tmp, write_error);
    }
    if (!FlushFileBuffers(h)) {
        const QString reason = qt_error_string(-1);
        CloseHandle(h);
        return fail(QStringLiteral("Could not flush"), tmp, reason);
    }
    if (!CloseHandle(h))
        return fail(QStringLiteral("Could not close"), tmp, qt_error_string(-1));
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(QStringLiteral("Could not replace"), path, qt_error_string(-1));
    return true;
#else
    const QByteArray ntmp = QFile::encodeName(tmp);
    // Private from the first byte; a save never widens what the user narrowed.
    const mode_t mode = replacing && S_ISREG(st.st_mode) ? (st.st_mode & 0600) : 0600;
    // A stale or planted entry goes first; creating exclusively and never
    // through a link keeps the library from being written anywhere else.
    ::unlink(ntmp.constData());
    const int fd =
        ::open(ntmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return fail(QStringLiteral("Could not create"), tmp, qt_error_string(errno));
    int write_error = 0;
    off_t written = 0;
    const auto put = [&](const QByteArray &bytes) {
        if (!write_all(fd, bytes)) {
            write_error = errno;
            return false;
        }
#ifdef Q_OS_LINUX
        // The disk starts on this piece while the next is made, so the
        // sync below has less left to wait for. Only a hint.
        ::sync_file_range(fd, written, off_t(bytes.size()), SYNC_FILE_RANGE_WRITE);
#endif
        written += off_t(bytes.size());
        return true;
    };
    if (!produce(put)) {
        close_checked(fd);
        return fail(QStringLiteral("Could not write"), tmp, qt_error_string(write_error));
    }
    if (::fsync(fd) != 0) {
        const int e = errno;
        close_checked(fd);
        return fail(QStringLiteral("Could not flush"), tmp, qt_error_string(e));
    }
    if (close_checked(fd) != 0)
        return fail(QStringLiteral("Could not close"), tmp, qt_error_string(errno));

    // Opened before the rename, so that only the sync itself can fail after it.
    const QString dir = QFileInfo(target).absolutePath();
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return fail(QStringLiteral("Could not open the folder"), dir, qt_error_string(errno));
    if (::rename(ntmp.constData(), ntarget.constData()) != 0) {
        const int e = errno;
        ::close(dfd);
        return fail(QStringLiteral("Could not replace"), target, qt_error_string(e));
    }

    // The new file is in place; a failed sync of the folder only leaves it
    // uncertain whether the new name survives a power loss. Some file
    // systems cannot sync a folder at all (EINVAL), which is no doubt.
    if (_sync_folder(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        if (warning)
            *warning =
                failure(QStringLiteral("Could not flush the folder"), dir, qt_error_string(errno));
    }
    ::close(dfd);
    return true;
#endif
}

} // namespace orvane
