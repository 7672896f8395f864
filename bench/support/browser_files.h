#pragma once

// A library written as the browsers keep their bookmarks, for imports that
// compare with the same links in an HTML export: a Firefox profile's
// places.sqlite (Firefox's tables and indexes; the Base Folder's links in the
// Bookmarks Menu, each folder a folder there) and a Chromium profile's
// Bookmarks file (the same under the bookmarks bar).

#include "core/models.h"

#include <QString>

namespace orvane::bench {

bool write_places_profile(const QString &profile_dir, const Library &library,
                          QString *error = nullptr);
bool write_chromium_profile(const QString &profile_dir, const Library &library,
                            QString *error = nullptr);

} // namespace orvane::bench
