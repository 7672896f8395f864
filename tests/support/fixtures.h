#pragma once

// Small helpers shared by several tests.

#include "core/storage.h"
#include "main_window.h"

#include <QByteArray>
#include <QPushButton>

// JSON fixtures are written with single quotes, which keeps them readable
// inside C++ string literals (and keeps "//" in URLs away from moc, which
// misreads raw string literals).
inline QByteArray jq(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

inline orvane::Category make_folder(const QString &id, const QString &name, qint64 order = 0)
{
    orvane::Category c;
    c.id = id;
    c.name = name;
    c.order = order;
    return c;
}

// Writes a library of these folders and links into `data_dir`, as a window
// started there will read it.
inline void seed_library(const QString &data_dir, const std::vector<orvane::Category> &folders,
                         const std::vector<orvane::Link> &links)
{
    orvane::Storage seed(data_dir);
    seed.change([&](orvane::LibraryRecords r) {
        r.categories = folders;
        r.links = links;
    });
    if (!seed.save_links())
        qFatal("cannot seed the library");
}

// The toolbar's Settings button has no member of its own.
inline QPushButton *settings_button(orvane::MainWindow &w)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("Settings"))
            return b;
    }
    return nullptr;
}
