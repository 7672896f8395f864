#pragma once

// Reading files that someone else may have put in place: a sync tool, a
// hostile bookmark file's sender, a local user. Only a regular file is read,
// never a FIFO (which would wait for a writer forever) or a device such as
// /dev/zero (which never ends), and never more than a cap.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

namespace orvane {

enum class SymbolicLinks
{
    follow, // the user's own: a chosen file, a library kept elsewhere
    refuse, // a link in the last place is not the file (ELOOP)
};

// What stands at a path, without following a link there.
enum class EntryKind
{
    missing,
    regular,
    link,
    directory,
    other, // FIFO, socket, device
};
EntryKind entry_kind(const QString &path);

// The file open for reading, when it is a regular file of at most
// max_bytes at the moment it is opened. Never waits on a FIFO. Otherwise
// nothing, with a reason the user can read in *error, and *missing set when
// nothing stands at the path at all.
std::unique_ptr<QFile> open_regular_file(const QString &path, SymbolicLinks links, qint64 max_bytes,
                                         QString *error = nullptr, bool *missing = nullptr);

// The whole file by the same rules; a file that grows past max_bytes while
// it is read is refused too.
std::optional<QByteArray> read_regular_file(const QString &path, SymbolicLinks links,
                                            qint64 max_bytes, QString *error = nullptr,
                                            bool *missing = nullptr);

} // namespace orvane
