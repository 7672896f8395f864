#pragma once

// Browser profiles made the way the browsers make them: a Firefox
// places.sqlite with Firefox's tables, indexes and root folders, kept open in
// WAL mode with an exclusive lock as a running Firefox keeps it; Chromium's
// Bookmarks and Local State files; profiles.ini.

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace testing_support {

class PlacesFixture
{
public:
    // Root folders, with Firefox's ids.
    static constexpr qint64 ROOT = 1;
    static constexpr qint64 MENU = 2;
    static constexpr qint64 TOOLBAR = 3;
    static constexpr qint64 TAGS = 4;
    static constexpr qint64 UNFILED = 5;
    static constexpr qint64 MOBILE = 6;

    // Makes the folder and places.sqlite in it. Rows stay in
    // places.sqlite-wal until checkpoint() or close().
    explicit PlacesFixture(const QString &profile_dir);
    ~PlacesFixture();
    PlacesFixture(const PlacesFixture &) = delete;
    PlacesFixture &operator=(const PlacesFixture &) = delete;

    qint64 folder(qint64 parent, const QString &title);
    qint64 bookmark(qint64 parent, const QString &title, const QString &url);
    void separator(qint64 parent);
    void tag(const QString &url, const QString &tag);
    // The description annotation older Firefox versions kept.
    void describe(qint64 item, const QString &description);
    // Any statement; false with the reason printed when it fails.
    bool exec(const QString &sql);

    // Writes the log's rows into places.sqlite; the log starts empty again.
    void checkpoint();
    // Closes the connection: the browser quits, the log is folded in.
    void close();

    QString path() const { return path_; }
    QString wal_path() const { return path_ + QStringLiteral("-wal"); }

private:
    qint64 insert_item(int type, qint64 parent, const QString &title, qint64 place,
                       const QString &guid = QString());
    qint64 place_for(const QString &url);

    QString path_;
    QString connection_;
    qint64 next_guid_ = 0;
};

// Chromium's Bookmarks nodes and file.
orvane::JsonValue chromium_url(const QString &name, const QString &url);
orvane::JsonValue chromium_folder(const QString &name, orvane::JsonArray children);
// Roots "bookmark_bar", "other" and "synced" with their English names.
QByteArray chromium_bookmarks(orvane::JsonArray bar, orvane::JsonArray other = {},
                              orvane::JsonArray synced = {});
// Local State naming profile folders: {"Default", "Person 1"}, ...
QByteArray chromium_local_state(const QList<QPair<QString, QString>> &folders_and_names,
                                const QString &last_used = QString());

// Writes bytes to a file, making its folder; fails the process on error.
void write_file(const QString &path, const QByteArray &bytes);

} // namespace testing_support
