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

struct DropContents
{
    std::vector<DroppedLink> links;
    // A local bookmark HTML file or JSON export to import instead.
    QString import_path;

    bool empty() const { return links.empty() && import_path.isEmpty(); }
};

DropContents read_drop(const QMimeData *mime);

// Whether a local file looks like something the imports take, by its name.
bool is_importable_file(const QString &path);
bool is_bookmark_html_file(const QString &path);

} // namespace orvane
