#pragma once

// Browser bookmark files (the HTML layout every browser exports: <DT><H3>
// folders nested in <DL> lists, <A HREF> links, <DD> descriptions): a lenient
// reader that keeps the folder tree, and a writer that browsers read back.

#include "core/models.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace orvane {

struct BookmarkLink
{
    QString title;       // as in the file, entities decoded, trimmed
    QString url;         // the HREF as in the file, entities decoded
    QString description; // from <DD>, line breaks kept
    int folder = -1;     // index into BookmarkFile::folders; -1 is the top level
    bool feed = false;   // a live feed rather than a page
    // ADD_DATE: seconds since 1970, when the file gives a plausible one.
    std::optional<qint64> added;
};

// Folders nest at most this deep; the links of deeper ones go to their
// ancestor at this depth. Browsers export no deeper trees, and a path per
// level would otherwise make a hostile file's folders cost memory by the
// square of its depth.
constexpr int MAX_BOOKMARK_DEPTH = 64;

struct BookmarkFolder
{
    QString name;    // "Imported" for a folder without one
    int parent = -1; // index into BookmarkFile::folders; -1 is the top level
};

struct BookmarkFile
{
    // Each folder once, by name and parent: the file's size bounds them.
    std::vector<BookmarkFolder> folders;
    std::vector<BookmarkLink> links;
    // Parts skipped as unreadable: links without an address, tags or
    // comments cut off by the end of the file.
    int damaged = 0;
    // Titles, descriptions and folder names cut to MAX_TEXT_LENGTH.
    int texts_cut = 0;

    // The folder's path below the top, parts joined with " / ".
    QString folder_path(int index) const;
};

// Reads a bookmark file. Returns false (and leaves *out empty) when the
// bytes hold no bookmark structure at all. The bytes are let go once decoded,
// so a caller that moves them in does not hold them through the parse.
bool parse_bookmark_html(QByteArray bytes, BookmarkFile *out);

// The links of any HTML text (a page's fragment, as a browser drags it):
// each <a href> with its text, entities decoded and blanks folded.
std::vector<BookmarkLink> read_html_anchors(QStringView html);

// Text with HTML character references (&amp; &eacute; &#233; &#xE9;) decoded.
// Unknown names stay as written.
QString decode_html_entities(QStringView text);

// A bookmark file of the library: the Base Folder's links at the top, then
// each folder (desktop order) with its links (folder order). Only web
// addresses are written, as web_address() gives them; *skipped counts the
// links left out.
QByteArray write_bookmark_html(const std::vector<Category> &categories,
                               const std::vector<Link> &links, int *skipped = nullptr);

} // namespace orvane
