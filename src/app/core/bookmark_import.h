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
    int skipped_too_long = 0;  // an address longer than MAX_TEXT_LENGTH
    int texts_cut = 0;         // titles, descriptions and folder names cut to MAX_TEXT_LENGTH
};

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
