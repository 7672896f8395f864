#pragma once

// Deterministic libraries that look like a real user's: titles, addresses and
// notes of real-world lengths, some non-ASCII text, folders of uneven size with
// one big folder. The same shape and seed always give the same bytes, so runs
// and machines compare.

#include "core/models.h"

#include <QString>
#include <cstdint>

namespace orvane::bench {

struct LibraryShape
{
    int links = 100000;
    int folders = 200;
    // Links in the first folder; the rest are spread unevenly over the others
    // and the Base Folder.
    int big_folder = 800;
    // Links left in the Base Folder (the page shown at start).
    int base_folder = 40;
    std::uint64_t seed = 1;
};

// The shape used for n links: a folder per 500 links (200 at 100,000), one of
// 800 links (or half the library when smaller), 40 links in the Base Folder.
LibraryShape realistic_shape(int links, std::uint64_t seed = 1);

// About 90 % of the links' addresses start with "https://", the rest with
// "http://": the query "https" matches about 90 % of the links, and
// NO_MATCH_QUERY matches none.
inline constexpr char16_t NO_MATCH_QUERY[] = u"qzxjvw";

Library generate_library(const LibraryShape &shape);

// Writes the library in the program's own file format to `path` (through the
// program's writer, so the bytes are what a save would write). False with a
// reason in *error when the file could not be written.
bool write_library_file(const QString &path, const LibraryShape &shape, QString *error = nullptr);

} // namespace orvane::bench
