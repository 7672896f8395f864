#pragma once

// Browser bookmark files (the HTML layout every browser exports: <DT><H3>
// folders nested in <DL> lists, <A HREF> links, <DD> descriptions): a lenient
// reader that keeps the folder tree, and a writer that browsers read back.

#include "core/models.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

namespace orvane {

struct BookmarkLink
{
    QString title;       // as in the file, entities decoded, trimmed
    QString url;         // the HREF as in the file, entities decoded
    QString description; // from <DD>, line breaks kept
    int folder = -1;     // index into BookmarkFile::folders; -1 is the top level
    bool feed = false;   // a live feed rather than a page
};

struct BookmarkFile
{
    // Each folder's path below the top, parts joined with " / ".
    std::vector<QString> folders;
    std::vector<BookmarkLink> links;
    // Parts skipped as unreadable: links without an address, tags or
    // comments cut off by the end of the file.
    int damaged = 0;
};

// Reads a bookmark file. Returns false (and leaves *out empty) when the
// bytes hold no bookmark structure at all.
bool parse_bookmark_html(const QByteArray &bytes, BookmarkFile *out);

// Text with HTML character references (&amp; &eacute; &#233; &#xE9;) decoded.
// Unknown names stay as written.
QString decode_html_entities(QStringView text);

// A bookmark file of the library: the Base Folder's links at the top, then
// each folder (desktop order) with its links (folder order).
QByteArray write_bookmark_html(const std::vector<Category> &categories,
                               const std::vector<Link> &links);

} // namespace orvane
