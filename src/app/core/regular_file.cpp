/*
 * Opens or reads a path only when it names a regular file no larger than a byte cap. There are two
 * branches: on Windows the checks are made by path through QFileInfo, and elsewhere the file is
 * opened with O_NONBLOCK and judged by fstat on the descriptor. read_regular_file builds on
 * open_regular_file and reads in pieces up to one byte past the cap, so a file that grows while it
 * is read is caught. Every failure goes through fail, which fills the optional error text and
 * returns an empty value.
 */
#include "core/regular_file.h"

#include <QFileInfo>
#include <QLocale>
#include <cerrno>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

// The size is formatted in English with no decimals, so the message reads the same whatever the
// user's locale.
QString too_large(qint64 max_bytes)
{
    return QStringLiteral("The file is larger than %1, more than Orvane reads.")
        .arg(QLocale(QLocale::English).formattedDataSize(max_bytes, 0));
}

QString not_regular()
{
    return QStringLiteral("It is not an ordinary file.");
}

// Returns a default T, which is a null unique_ptr or an empty optional, so each failure path is a
// single line; error may be null.
template <class T> T fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return T();
}

} // namespace

EntryKind entry_kind(const QString &path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    // Checked before exists(): a dangling link does not exist by QFileInfo's rules but is still
    // reported as a link, not as missing.
    if (info.isSymLink() || info.isJunction())
        return EntryKind::link;
    if (!info.exists())
        return EntryKind::missing;
    return info.isDir()    ? EntryKind::directory
           : info.isFile() ? EntryKind::regular
                           : EntryKind::other;
#else
    struct stat st;
    // lstat, not stat, so a link is reported as a link rather than as its target's kind; any lstat
    // failure counts as missing, not only ENOENT.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return EntryKind::missing;
    if (S_ISLNK(st.st_mode))
        return EntryKind::link;
    if (S_ISREG(st.st_mode))
        return EntryKind::regular;
    return S_ISDIR(st.st_mode) ? EntryKind::directory : EntryKind::other;
#endif
}

std::unique_ptr<QFile> open_regular_file(const QString &path, SymbolicLinks links, qint64 max_bytes,
                                         QString *error, bool *missing)
{
    using Result = std::unique_ptr<QFile>;
    if (missing)
        *missing = false;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    // A dangling link is an entry at the path, so it is not reported as missing.
    if (!info.exists() && !info.isSymLink()) {
        if (missing)
            *missing = true;
        return fail<Result>(error, qt_error_string(ERROR_FILE_NOT_FOUND));
    }
    if (links == SymbolicLinks::refuse && (info.isSymLink() || info.isJunction()))
        return fail<Result>(error, not_regular());
    if (!info.isFile())
        return fail<Result>(error, not_regular());
    // The size is only checked here, when the file is opened; read_regular_file checks again while
    // reading.
    if (info.size() > max_bytes)
        return fail<Result>(error, too_large(max_bytes));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail<Result>(error, file->errorString());
    return file;
#else
    // Non-blocking, so that opening a FIFO returns at once; the kind is
    // then told from the open descriptor, which nothing can swap.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (links == SymbolicLinks::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int e = errno;
        if (missing)
            *missing = e == ENOENT && entry_kind(path) == EntryKind::missing;
        // With O_NOFOLLOW, ELOOP means the last part of the path is a link, which is reported as
        // not an ordinary file.
        return fail<Result>(error, e == ELOOP ? not_regular() : qt_error_string(e));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail<Result>(error, not_regular());
    }
    // Judged from the descriptor's own size; past this point O_NONBLOCK is cleared, so reads on
    // the regular file behave normally.
    if (st.st_size > max_bytes) {
        ::close(fd);
        return fail<Result>(error, too_large(max_bytes));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // The name only tells; the descriptor is what is read.
    file->setFileName(path);
    // AutoCloseHandle gives the descriptor to the QFile; when the open fails it is still ours and
    // is closed here.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail<Result>(error, file->errorString());
    }
    return file;
#endif
}

std::optional<QByteArray> read_regular_file(const QString &path, SymbolicLinks links,
                                            qint64 max_bytes, QString *error, bool *missing)
{
    const std::unique_ptr<QFile> file = open_regular_file(path, links, max_bytes, error, missing);
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    // One byte more than the size, room for the extra byte the cap check asks for.
    bytes.reserve(qsizetype(file->size()) + 1);
    constexpr qint64 PIECE = 1 << 20;
    for (;;) {
        // At most one byte past the cap is ever asked for. With max_bytes 10, an 11-byte file gets
        // 11 bytes in one read, and 11 > 10 refuses it. A 10-byte file gets 10, then asks for 1,
        // gets 0 and is returned.
        const qint64 want = qMin(PIECE, max_bytes + 1 - bytes.size());
        const qsizetype at = bytes.size();
        bytes.resize(at + qsizetype(want));
        const qint64 got = file->read(bytes.data() + at, want);
        if (got < 0) {
            if (error)
                *error = file->errorString();
            return std::nullopt;
        }
        // Trimmed to what was actually read, so the size check sees only real bytes.
        bytes.resize(at + qsizetype(got));
        if (bytes.size() > max_bytes) {
            if (error)
                *error = too_large(max_bytes);
            return std::nullopt;
        }
        // A zero-byte read is the end of the file.
        if (got == 0)
            return bytes;
    }
}

} // namespace orvane
