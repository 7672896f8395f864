#pragma once

// Changes a test makes to a store the way the program makes them: through
// Storage::change(), then one save.

#include "core/storage.h"

#include <algorithm>

inline bool store_add_link(orvane::Storage &s, orvane::Link link)
{
    s.change([&link](orvane::LibraryRecords r) { r.links.push_back(std::move(link)); });
    return s.save_links();
}

inline bool store_add_folder(orvane::Storage &s, orvane::Category folder)
{
    s.change([&folder](orvane::LibraryRecords r) { r.categories.push_back(std::move(folder)); });
    return s.save_links();
}

inline bool store_remove_link(orvane::Storage &s, const QString &link_id)
{
    s.change([&link_id](orvane::LibraryRecords r) {
        r.links.erase(std::remove_if(r.links.begin(), r.links.end(),
                                     [&](const orvane::Link &l) { return l.id == link_id; }),
                      r.links.end());
    });
    return s.save_links();
}

// The folder goes and its links stay, in the Base Folder.
inline bool store_remove_folder(orvane::Storage &s, const QString &folder_id)
{
    s.change([&folder_id](orvane::LibraryRecords r) {
        for (orvane::Link &l : r.links)
            if (l.category_id == folder_id)
                l.category_id.reset();
        r.categories.erase(
            std::remove_if(r.categories.begin(), r.categories.end(),
                           [&](const orvane::Category &c) { return c.id == folder_id; }),
            r.categories.end());
    });
    return s.save_links();
}
