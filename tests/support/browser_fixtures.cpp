#include "support/browser_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace testing_support {

namespace {

// Firefox's own statements (toolkit/components/places/nsPlacesTables.h and
// nsPlacesIndexes.h), those a profile's bookmarks touch.
const char *const PLACES_SCHEMA[] = {
    "CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, "
    "frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency "
    "INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (host, prefix))",
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
    "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, "
    "typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date "
    "INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 "
    "NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER "
    "REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency "
    "INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id "
    "INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 "
    "NOT NULL, triggeringPlaceId INTEGER)",
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
    "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
    "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, "
    "syncChangeCounter INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE moz_bookmarks_deleted (guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL "
    "DEFAULT 0)",
    "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, "
    "place_id INTEGER, post_data TEXT)",
    "CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT "
    "NULL)",
    "CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, "
    "anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration "
    "INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified "
    "INTEGER DEFAULT 0)",
    "CREATE TABLE moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, "
    "anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration "
    "INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified "
    "INTEGER DEFAULT 0)",
    "CREATE TABLE moz_meta (key TEXT PRIMARY KEY, value NOT NULL) WITHOUT ROWID",
    "CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash)",
    "CREATE INDEX moz_places_hostindex ON moz_places (rev_host)",
    "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid)",
    "CREATE INDEX moz_places_originidindex ON moz_places (origin_id)",
    "CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type)",
    "CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position)",
    "CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified)",
    "CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded)",
    "CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid)",
    "CREATE UNIQUE INDEX moz_items_annos_itemattributeindex ON moz_items_annos (item_id, "
    "anno_attribute_id)",
    "PRAGMA user_version = 77",
};

constexpr int TYPE_BOOKMARK = 1;
constexpr int TYPE_FOLDER = 2;
constexpr int TYPE_SEPARATOR = 3;

} // namespace

PlacesFixture::PlacesFixture(const QString &profile_dir)
{
    static std::atomic<int> counter{0};
    QDir().mkpath(profile_dir);
    path_ = QDir(profile_dir).filePath(QStringLiteral("places.sqlite"));
    connection_ = QStringLiteral("places-fixture-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path_);
    if (!db.open())
        qFatal("cannot make %s: %s", qPrintable(path_), qPrintable(db.lastError().text()));
    // As Firefox opens it: the exclusive lock first (so no shared-memory
    // file), then the log; rows reach the file only at a checkpoint.
    exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    for (const char *statement : PLACES_SCHEMA) {
        if (!exec(QString::fromLatin1(statement)))
            qFatal("schema statement failed");
    }
    insert_item(TYPE_FOLDER, 0, QString(), 0, QStringLiteral("root________"));
    insert_item(TYPE_FOLDER, ROOT, QStringLiteral("menu"), 0, QStringLiteral("menu________"));
    insert_item(TYPE_FOLDER, ROOT, QStringLiteral("toolbar"), 0, QStringLiteral("toolbar_____"));
    insert_item(TYPE_FOLDER, ROOT, QStringLiteral("tags"), 0, QStringLiteral("tags________"));
    insert_item(TYPE_FOLDER, ROOT, QStringLiteral("unfiled"), 0, QStringLiteral("unfiled_____"));
    insert_item(TYPE_FOLDER, ROOT, QStringLiteral("mobile"), 0, QStringLiteral("mobile______"));
}

PlacesFixture::~PlacesFixture()
{
    close();
}

void PlacesFixture::close()
{
    if (connection_.isEmpty())
        return;
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
    connection_.clear();
}

bool PlacesFixture::exec(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

qint64 PlacesFixture::insert_item(int type, qint64 parent, const QString &title, qint64 place,
                                  const QString &guid)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO moz_bookmarks (type, fk, parent, position, title, "
                             "dateAdded, lastModified, guid) VALUES (?, ?, ?, (SELECT "
                             "COALESCE(MAX(position) + 1, 0) FROM moz_bookmarks WHERE parent = "
                             "?), ?, 1700000000000000, 1700000000000000, ?)"));
    q.addBindValue(type);
    q.addBindValue(place > 0 ? QVariant(place) : QVariant());
    q.addBindValue(parent);
    q.addBindValue(parent);
    q.addBindValue(title);
    q.addBindValue(guid.isEmpty()
                       ? QStringLiteral("item%1").arg(++next_guid_, 7, 10, QLatin1Char('0'))
                       : guid);
    if (!q.exec())
        qFatal("insert failed: %s", qPrintable(q.lastError().text()));
    return q.lastInsertId().toLongLong();
}

qint64 PlacesFixture::place_for(const QString &url)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT id FROM moz_places WHERE url = ?"));
    q.addBindValue(url);
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    q.prepare(QStringLiteral("INSERT INTO moz_places (url, title, guid, foreign_count) VALUES "
                             "(?, NULL, ?, 1)"));
    q.addBindValue(url);
    q.addBindValue(QStringLiteral("page%1").arg(++next_guid_, 7, 10, QLatin1Char('0')));
    if (!q.exec())
        qFatal("insert failed: %s", qPrintable(q.lastError().text()));
    return q.lastInsertId().toLongLong();
}

qint64 PlacesFixture::folder(qint64 parent, const QString &title)
{
    return insert_item(TYPE_FOLDER, parent, title, 0);
}

qint64 PlacesFixture::bookmark(qint64 parent, const QString &title, const QString &url)
{
    return insert_item(TYPE_BOOKMARK, parent, title, place_for(url));
}

void PlacesFixture::separator(qint64 parent)
{
    insert_item(TYPE_SEPARATOR, parent, QString(), 0);
}

void PlacesFixture::tag(const QString &url, const QString &tag)
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT id FROM moz_bookmarks WHERE parent = ? AND title = ?"));
    q.addBindValue(TAGS);
    q.addBindValue(tag);
    const qint64 tag_folder = q.exec() && q.next() ? q.value(0).toLongLong() : folder(TAGS, tag);
    // A tag entry has no title: the tag is its folder's.
    insert_item(TYPE_BOOKMARK, tag_folder, QString(), place_for(url));
}

void PlacesFixture::describe(qint64 item, const QString &description)
{
    exec(QStringLiteral("INSERT OR IGNORE INTO moz_anno_attributes (name) VALUES "
                        "('bookmarkProperties/description')"));
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO moz_items_annos (item_id, anno_attribute_id, content) "
                             "SELECT ?, id, ? FROM moz_anno_attributes WHERE name = "
                             "'bookmarkProperties/description'"));
    q.addBindValue(item);
    q.addBindValue(description);
    if (!q.exec())
        qFatal("insert failed: %s", qPrintable(q.lastError().text()));
}

void PlacesFixture::checkpoint()
{
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

orvane::JsonValue chromium_url(const QString &name, const QString &url)
{
    static std::atomic<int> id{100};
    return orvane::JsonObject{{QStringLiteral("date_added"), "13340000000000000"},
                              {QStringLiteral("guid"), QStringLiteral("url-%1").arg(++id)},
                              {QStringLiteral("id"), QString::number(id)},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("type"), "url"},
                              {QStringLiteral("url"), url}};
}

orvane::JsonValue chromium_folder(const QString &name, orvane::JsonArray children)
{
    static std::atomic<int> id{10};
    return orvane::JsonObject{{QStringLiteral("children"), std::move(children)},
                              {QStringLiteral("date_added"), "13340000000000000"},
                              {QStringLiteral("date_modified"), "13340000000000000"},
                              {QStringLiteral("guid"), QStringLiteral("folder-%1").arg(++id)},
                              {QStringLiteral("id"), QString::number(id)},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("type"), "folder"}};
}

QByteArray chromium_bookmarks(orvane::JsonArray bar, orvane::JsonArray other,
                              orvane::JsonArray synced)
{
    orvane::JsonObject roots{
        {QStringLiteral("bookmark_bar"), chromium_folder(QStringLiteral("Bookmarks bar"), bar)},
        {QStringLiteral("other"), chromium_folder(QStringLiteral("Other bookmarks"), other)},
        {QStringLiteral("synced"), chromium_folder(QStringLiteral("Mobile bookmarks"), synced)}};
    return orvane::write_json(
        orvane::JsonObject{{QStringLiteral("checksum"), "0123456789abcdef0123456789abcdef"},
                           {QStringLiteral("roots"), std::move(roots)},
                           {QStringLiteral("version"), 1}});
}

QByteArray chromium_local_state(const QList<QPair<QString, QString>> &folders_and_names,
                                const QString &last_used)
{
    orvane::JsonObject cache;
    for (const auto &entry : folders_and_names)
        cache.insert(entry.first,
                     orvane::JsonObject{{QStringLiteral("name"), entry.second},
                                        {QStringLiteral("is_using_default_name"), false}});
    orvane::JsonObject profile{{QStringLiteral("info_cache"), std::move(cache)}};
    if (!last_used.isEmpty())
        profile.insert(QStringLiteral("last_used"), last_used);
    return orvane::write_json(orvane::JsonObject{{QStringLiteral("browser"), orvane::JsonObject{}},
                                                 {QStringLiteral("profile"), std::move(profile)}});
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace testing_support
