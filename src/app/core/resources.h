#pragma once

// Files shipped with the program.

#include <QString>
#include <optional>

namespace orvane {

// Beside the program (build tree, Windows) when the file is there, else in the
// installed data folder relative to the program (`../share/orvane/` on Linux).
QString resource_path(const QString &relative_path);
QString resource_path_from(const QString &program_dir, const QString &relative_path);
// Whole text as UTF-8 (bad bytes become U+FFFD, CR LF and CR become LF, a BOM
// is kept), or nothing when the file cannot be read.
std::optional<QString> read_bundled_text(const QString &relative_path);

} // namespace orvane
