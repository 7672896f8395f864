#pragma once

// Files shipped next to the program.

#include <QString>

#include <optional>

namespace orvane {

QString resource_path(const QString &relative_path);
// Whole text as UTF-8 (bad bytes become U+FFFD, CR LF and CR become LF, a BOM
// is kept), or nothing when the file cannot be read.
std::optional<QString> read_bundled_text(const QString &relative_path);

} // namespace orvane
