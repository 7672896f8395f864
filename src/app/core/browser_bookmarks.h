#pragma once

// A browser profile's bookmarks read straight from the browser's own files,
// as the same BookmarkFile the HTML import makes: each folder named by its
// path from the browser's root folders ("Bookmarks Toolbar / Dev"), links in
// the browser's order.
//
// Firefox's places.sqlite is locked by a running browser and its newest rows
// may still be in places.sqlite-wal: both are copied to a private temporary
// folder and the copy is read, read-only, so the browser is never disturbed.

#include "core/bookmark_file.h"
#include "core/browser_profiles.h"

#include <QString>
#include <vector>

namespace orvane {

struct BrowserBookmarks
{
    BrowserProfile profile;
    BookmarkFile file;
    // Why the profile could not be read (missing, unreadable, damaged, of a
    // layout not known here); empty when it was read.
    QString problem;

    bool readable() const { return problem.isEmpty(); }
    // Bookmarks as the browser counts them: every link, web or not.
    int count() const { return int(file.links.size()); }
};

// Reads the profile's bookmarks, by its kind.
BrowserBookmarks read_browser_bookmarks(const BrowserProfile &profile);

// Every profile on this computer with its bookmarks.
std::vector<BrowserBookmarks> read_installed_browsers(const BrowserPlaces &places);

// Firefox family: places.sqlite (and places.sqlite-wal) in the folder. Tags
// become the description "Tags: a, b" of a link that has none.
BookmarkFile read_places_bookmarks(const QString &profile_dir, QString *problem);

// Chromium family: the JSON file Bookmarks in the folder; roots
// "bookmark_bar", "other" and "synced" in that order. A profile without the
// file has no bookmarks yet.
BookmarkFile read_chromium_bookmarks(const QString &profile_dir, QString *problem);

// Several profiles as one file, for one import.
BookmarkFile combined_bookmarks(const std::vector<const BookmarkFile *> &files);

// "Firefox — default-release", and "(1,204 bookmarks)" for the list.
QString browser_profile_title(const BrowserProfile &profile);
QString bookmark_count_text(int count);

} // namespace orvane
