/*
 * Keeps the links library and the settings as JSON files in a per-user data folder. Saves write
 * them so that a crash leaves either the old file or the new one. The constructor picks the
 * folder, creates it and loads both files. Loading falls back to an empty library or to default
 * settings, and a links file that cannot be read or parsed is renamed aside so that the next save
 * does not overwrite it. Each mutating method changes the in-memory vectors first and then saves
 * the whole library through _atomic_write, leaving any failure message in last_error_.
 */
#include "storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <filesystem>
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
    // Adds a separator only when base lacks one, so "/data/" and "/data" both give "/data/Orvane".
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
    // QFileInfo::exists follows links, so a link whose target is gone reports false; isSymLink
    // catches that case.
    return info.exists() || info.isSymLink();
}

// Renames without replacing what stands at `to`; on failure sets *reason.
bool rename_no_replace(const QString &from, const QString &to, QString *reason)
{
    // POSIX rename silently replaces an existing target, so the name is checked first, and a taken
    // name fails with EEXIST without any attempt to rename.
    if (path_taken(to)) {
        *reason = qt_error_string(EEXIST);
        return false;
    }
#ifdef Q_OS_WIN
    const std::wstring wfrom = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring wto = QDir::toNativeSeparators(to).toStdWString();
    // With no flags, MoveFileExW refuses to replace an existing file; qt_error_string(-1) then
    // reports the last system error.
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
// A single write may take fewer bytes than asked, so this loops until every byte is written. EINTR
// is retried; any other error returns false with errno left for the caller to read.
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
#endif

} // namespace

// The baseline that every settings load starts from: keys in settings.json overwrite these one by
// one, so a file that lacks a key keeps the value set here.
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

// The platform, home folder and environment lookup come in as arguments, so the path can be
// computed for any platform. For example, with OsKind::Other, an empty XDG_DATA_HOME and home
// "/h", the result is "/h/.local/share/Orvane".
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

Storage::Storage() : Storage(default_data_dir()) {}

// Loading runs even when the folder could not be made. The error text is dropped here, and only
// data_dir_ok_ records the outcome.
Storage::Storage(const QString &data_dir) : settings(default_settings()), data_dir_(data_dir)
{
    QString error;
    data_dir_ok_ = ensure_data_dir(&error);
    load_all();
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
    _load_links();
    _load_settings();
}

void Storage::_load_links()
{
    links.clear();
    categories.clear();
    const QString path = links_path();
    // With no file at all the library simply stays empty, and nothing is set aside.
    if (!path_taken(path))
        return;

    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const bool read_ok = file.error() == QFileDevice::NoError;
        file.close();
        if (read_ok) {
            // The vectors are replaced only when the file is read, parsed and accepted; on any
            // earlier failure they stay cleared.
            if (const auto top = parse_json(bytes)) {
                if (auto lib = accept_library(*top)) {
                    categories = std::move(lib->categories);
                    links = std::move(lib->links);
                    return;
                }
            }
        }
    }

    // Only a regular file can be replaced by the next save; a directory or
    // other odd entry makes that save fail instead, so it is left in place.
    if (QFileInfo(path).isFile())
        keep_unreadable_aside();
}

// Tries "links.json.unreadable-<time>", then adds "-2", "-3" and so on up to 9999. A rename that
// fails while the name is still free is not a clash, so the loop stops there. On failure
// aside_pending_ makes the next save_links try again before it writes.
bool Storage::keep_unreadable_aside()
{
    const QString path = links_path();
    const QString stem = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString reason;
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        if (path_taken(candidate))
            continue;
        if (rename_no_replace(path, candidate, &reason)) {
            unreadable_backup_ = candidate;
            aside_pending_ = false;
            return true;
        }
        if (path_taken(candidate))
            continue; // lost a race for the name; try the next one
        break;
    }
    aside_pending_ = true;
    // When every candidate was taken and no rename was tried, reason is still empty, and EEXIST
    // stands in as the cause.
    aside_error_ = failure(QStringLiteral("Could not keep the unreadable file"), path,
                           reason.isEmpty() ? qt_error_string(EEXIST) : reason);
    return false;
}

void Storage::_load_settings()
{
    // Resetting first means a missing, unreadable or non-object file leaves exactly the defaults.
    settings = default_settings();
    QFile file(settings_path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    auto top = parse_json(bytes);
    if (!top || !top->is_object())
        return;
    // Keys from the file override the defaults, and keys the defaults lack are kept as well.
    for (auto &[key, value] : top->as_object())
        settings.insert(key, std::move(value));
    // Only a custom_colors value of the wrong type is replaced. An object that holds just "accent"
    // stays as it is and is not merged with the default colors.
    const JsonValue *colors = settings.find(u"custom_colors");
    if (!colors || !colors->is_object())
        settings.insert(QStringLiteral("custom_colors"),
                        default_settings().value(u"custom_colors"));
}

bool Storage::ensure_data_dir(QString *error) const
{
    std::error_code ec;
    const std::filesystem::path p(data_dir_.toStdU16String());
    std::filesystem::create_directories(p, ec);
    // create_directories reports no error when the folder already exists; is_directory then
    // catches a regular file standing at the path, which is reported as ENOTDIR.
    if (!ec && std::filesystem::is_directory(p, ec))
        return true;
    if (error) {
        const QString reason = ec ? QString::fromStdString(ec.message()) : qt_error_string(ENOTDIR);
        *error = failure(QStringLiteral("Could not create the folder"), data_dir_, reason);
    }
    return false;
}

bool Storage::save_links()
{
    if (!ensure_data_dir(&last_error_))
        return false;
    // Setting the unreadable file aside must come first, otherwise this write would replace it.
    if (aside_pending_ && !keep_unreadable_aside()) {
        last_error_ = aside_error_;
        return false;
    }
    return _atomic_write(links_path(), write_library_json(categories, links), &last_error_);
}

bool Storage::save_settings()
{
    if (!ensure_data_dir(&last_error_))
        return false;
    return _atomic_write_json(settings_path(), settings, &last_error_);
}

// The change stays in memory even when the save fails; the return value reports only the save.
bool Storage::add_link(Link link)
{
    links.push_back(std::move(link));
    return save_links();
}

bool Storage::add_category(Category category)
{
    categories.push_back(std::move(category));
    return save_links();
}

bool Storage::delete_link(const QString &link_id)
{
    links.erase(
        std::remove_if(links.begin(), links.end(), [&](const Link &l) { return l.id == link_id; }),
        links.end());
    return save_links();
}

bool Storage::delete_category(const QString &category_id)
{
    // Links in the removed category are detached first, so no link is left pointing at an id that
    // no longer exists.
    for (Link &l : links)
        if (l.category_id == category_id)
            l.category_id.reset();
    categories.erase(std::remove_if(categories.begin(), categories.end(),
                                    [&](const Category &c) { return c.id == category_id; }),
                     categories.end());
    return save_links();
}

std::vector<Link> Storage::get_links_for_category(const CategoryId &category_id) const
{
    std::vector<Link> out;
    for (const Link &l : links)
        if (l.category_id == category_id)
            out.push_back(l);
    // A stable sort keeps links with equal order in their stored sequence.
    std::stable_sort(out.begin(), out.end(),
                     [](const Link &a, const Link &b) { return a.order < b.order; });
    return out;
}

bool Storage::_atomic_write_json(const QString &path, const JsonValue &payload, QString *error)
{
    return _atomic_write(path, write_json(payload), error);
}

// Writes to path plus ".tmp", flushes and closes it, then renames it over path, so readers see
// either the whole old file or the whole new one. Each failure before the rename removes the
// temporary file and names the step and path in *error.
bool Storage::_atomic_write(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString tmp = path + QStringLiteral(".tmp");
    auto fail = [&](const QString &what, const QString &on, const QString &reason) {
        if (error)
            *error = failure(what, on, reason);
        QFile::remove(tmp); // fails harmlessly when tmp is not a file of ours
        return false;
    };

#ifdef Q_OS_WIN
    const std::wstring wtmp = QDir::toNativeSeparators(tmp).toStdWString();
    const std::wstring wpath = QDir::toNativeSeparators(path).toStdWString();
    // CREATE_ALWAYS truncates a leftover temporary file, and share mode 0 keeps others from
    // opening it while it is written.
    HANDLE h = CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail(QStringLiteral("Could not create"), tmp, qt_error_string(-1));
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // WriteFile takes a DWORD length, so large buffers go out in chunks of at most 1 << 30
        // bytes. A write of zero bytes counts as failure, which keeps the loop from spinning.
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
            const QString reason = qt_error_string(-1);
            CloseHandle(h);
            return fail(QStringLiteral("Could not write"), tmp, reason);
        }
        p += written;
        left -= written;
    }
    if (!FlushFileBuffers(h)) {
        const QString reason = qt_error_string(-1);
        CloseHandle(h);
        return fail(QStringLiteral("Could not flush"), tmp, reason);
    }
    if (!CloseHandle(h))
        return fail(QStringLiteral("Could not close"), tmp, qt_error_string(-1));
    // MOVEFILE_WRITE_THROUGH returns only once the move has been flushed to disk.
    if (!MoveFileExW(wtmp.c_str(), wpath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(QStringLiteral("Could not replace"), path, qt_error_string(-1));
    return true;
#else
    const QByteArray ntmp = QFile::encodeName(tmp);
    const QByteArray npath = QFile::encodeName(path);
    // O_TRUNC clears a leftover temporary file; the 0666 mode is narrowed by the process umask.
    const int fd = ::open(ntmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(QStringLiteral("Could not create"), tmp, qt_error_string(errno));
    if (!write_all(fd, bytes)) {
        const int e = errno;
        close_checked(fd);
        return fail(QStringLiteral("Could not write"), tmp, qt_error_string(e));
    }
    // Syncing before the rename ensures that the new name never points at data still waiting in
    // the cache.
    if (::fsync(fd) != 0) {
        const int e = errno;
        close_checked(fd);
        return fail(QStringLiteral("Could not flush"), tmp, qt_error_string(e));
    }
    if (close_checked(fd) != 0)
        return fail(QStringLiteral("Could not close"), tmp, qt_error_string(errno));
    if (::rename(ntmp.constData(), npath.constData()) != 0)
        return fail(QStringLiteral("Could not replace"), path, qt_error_string(errno));

    // Make the new name itself survive a power loss. Some file systems cannot
    // sync a directory (EINVAL); that is not a failure of the save.
    const QString dir = QFileInfo(path).absolutePath();
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so the new bytes are in place even though false is
    // returned; error is set directly rather than through fail, because the temporary file no
    // longer exists.
    if (dfd < 0) {
        if (error)
            *error =
                failure(QStringLiteral("Could not open the folder"), dir, qt_error_string(errno));
        return false;
    }
    // ENOTSUP is tolerated for the same reason as EINVAL.
    if (::fsync(dfd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        const int e = errno;
        ::close(dfd);
        if (error)
            *error = failure(QStringLiteral("Could not flush the folder"), dir, qt_error_string(e));
        return false;
    }
    ::close(dfd);
    return true;
#endif
}

} // namespace orvane
