#pragma once

// Bringing a browser's bookmark file into the library and writing the
// library out as one.

#include "core/bookmark_file.h"
#include "core/storage.h"

#include <QString>

namespace orvane {

struct BookmarkImportSummary
{
    int links_added = 0;
    int folders_added = 0;
    int skipped_duplicate = 0; // the target folder already holds the address
    int skipped_not_web = 0;   // place:, javascript:, data:, file:, about:, feeds...
    int skipped_damaged = 0;   // no usable address, or a part of the file cut off
};

// The address to keep for a bookmark's HREF, by web_address(). Nothing when
// it is not an http(s) address; *damaged then tells whether it was unusable
// rather than another kind.
std::optional<QString> bookmark_web_url(const QString &href, bool *damaged = nullptr);

// Adds the file's web links: top-level links to the Base Folder, the others
// to the folder named by their path, reusing a folder of that name (trimmed,
// case ignored) as the JSON import does. A URL the target already holds is
// skipped. Saves once; *saved tells whether that worked.
BookmarkImportSummary import_bookmarks(Storage &storage, const BookmarkFile &file,
                                       bool *saved = nullptr);
// The same on the records only, for callers that save themselves.
BookmarkImportSummary merge_bookmarks(LibraryRecords records, const BookmarkFile &file);

// The "Import complete" text.
QString bookmark_import_message(const BookmarkImportSummary &summary);

// The message shown for a file that holds no bookmarks at all.
QString not_a_bookmark_file_message();

} // namespace orvane
