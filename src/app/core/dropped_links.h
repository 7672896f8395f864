#pragma once

// What a drag from another program carries: web links (from text/x-moz-url
// with its title lines, text/uri-list, or plain text that is one http(s)
// address), or a file to import.

#include <QString>
#include <vector>

class QMimeData;

namespace orvane {

struct DroppedLink
{
    QString url;
    QString title; // the drag's own title, or the URL
};

// The most links one drop adds: a page of tiles, one step and one save stay
// quick below it; more belong in a bookmark file's import.
constexpr int MAX_DROPPED_LINKS = 10000;

struct DropContents
{
    std::vector<DroppedLink> links;
    // A local bookmark HTML file or JSON export to import instead.
    QString import_path;
    // More than MAX_DROPPED_LINKS addresses; none of them is read, so
    // `links` is empty.
    bool too_many = false;
    int too_long = 0;   // addresses longer than MAX_TEXT_LENGTH, left out
    int titles_cut = 0; // titles cut to MAX_TEXT_LENGTH

    bool empty() const
    {
        return links.empty() && import_path.isEmpty() && !too_many && too_long == 0;
    }
};

DropContents read_drop(const QMimeData *mime);

// Whether a local file looks like something the imports take, by its name.
bool is_importable_file(const QString &path);
bool is_bookmark_html_file(const QString &path);

} // namespace orvane
