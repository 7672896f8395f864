#pragma once

// Small helpers shared by several tests.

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

// The toolbar's Settings button has no member of its own.
inline QPushButton *settings_button(orvane::MainWindow &w)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("Settings"))
            return b;
    }
    return nullptr;
}
