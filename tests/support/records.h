#pragma once

// Changes a test makes to a store and its files the way the program and a
// sync tool make them: through Storage::change(), then one save; a file
// renamed into place.

#include "core/storage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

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

// An import file merged and saved once, as the import command does.
inline orvane::ImportSummary store_import(orvane::Storage &s, const orvane::JsonObject &data,
                                          bool *saved = nullptr)
{
    const orvane::ImportSummary summary =
        s.change([&data](orvane::LibraryRecords r) { return orvane::import_library(r, data); });
    const bool ok = s.save_links();
    if (saved)
        *saved = ok;
    return summary;
}

// As sync tools do: a temporary file renamed over the old one.
inline void replace_by_rename(const QString &path, const QByteArray &bytes)
{
    const QString tmp = QFileInfo(path).dir().filePath(QStringLiteral(".syncing.tmp"));
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(tmp));
    f.close();
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename over %s", qPrintable(path));
}
