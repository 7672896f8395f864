#include "support/browser_files.h"

#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <map>

namespace orvane::bench {

namespace {

// Firefox's statements for the tables and indexes bookmarks use.
const char *const PLACES_SCHEMA[] = {
    "PRAGMA page_size = 32768",
    "PRAGMA journal_mode = WAL",
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
    "rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, "
    "typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date "
    "INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 "
    "NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER, "
    "recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency "
    "INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
    "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, "
    "dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, "
    "syncChangeCounter INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT "
    "NULL)",
    "CREATE TABLE moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, "
    "anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration "
    "INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified "
    "INTEGER DEFAULT 0)",
    "CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash)",
    "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid)",
    "CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type)",
    "CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position)",
    "CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified)",
    "CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded)",
    "CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid)",
    "PRAGMA user_version = 77",
};

// The Base Folder's links, then each folder (desktop order) with its links.
std::vector<std::pair<const Category *, std::vector<const Link *>>> in_order(const Library &lib)
{
    std::vector<const Category *> folders;
    for (const Category &c : lib.categories)
        folders.push_back(&c);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category *a, const Category *b) { return a->order < b->order; });
    std::map<QString, std::vector<const Link *>> by_folder;
    for (const Link &l : lib.links)
        by_folder[l.category_id ? *l.category_id : QString()].push_back(&l);
    for (auto &entry : by_folder)
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](const Link *a, const Link *b) { return a->order < b->order; });
    std::vector<std::pair<const Category *, std::vector<const Link *>>> out;
    out.emplace_back(nullptr, by_folder[QString()]);
    for (const Category *c : folders)
        out.emplace_back(c, by_folder[c->id]);
    return out;
}

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

bool write_places(const QString &path, const Library &library, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench-places"), false);
    db.setDatabaseName(path);
    if (!db.open())
        return fail(error, db.lastError().text());
    QSqlQuery q(db);
    for (const char *statement : PLACES_SCHEMA) {
        if (!q.exec(QString::fromLatin1(statement)))
            return fail(error, q.lastError().text());
    }
    q.exec(QStringLiteral("BEGIN"));
    qint64 next_guid = 0;
    const auto guid = [&next_guid] {
        return QStringLiteral("g%1").arg(++next_guid, 11, 10, QLatin1Char('0'));
    };
    QSqlQuery item(db);
    item.prepare(QStringLiteral("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, "
                                "dateAdded, lastModified, guid) VALUES (?, ?, ?, ?, ?, ?, "
                                "1700000000000000, 1700000000000000, ?)"));
    QSqlQuery page(db);
    page.prepare(QStringLiteral("INSERT INTO moz_places (id, url, title, guid, foreign_count) "
                                "VALUES (?, ?, ?, ?, 1)"));
    qint64 next_id = 0;
    const auto add_item = [&](int type, qint64 fk, qint64 parent, int position,
                              const QString &title, const QString &item_guid) {
        item.addBindValue(++next_id);
        item.addBindValue(type);
        item.addBindValue(fk > 0 ? QVariant(fk) : QVariant());
        item.addBindValue(parent);
        item.addBindValue(position);
        item.addBindValue(title);
        item.addBindValue(item_guid);
        return item.exec() ? next_id : qint64(-1);
    };
    const qint64 root = add_item(2, 0, 0, 0, QString(), QStringLiteral("root________"));
    const qint64 menu =
        add_item(2, 0, root, 0, QStringLiteral("menu"), QStringLiteral("menu________"));
    add_item(2, 0, root, 1, QStringLiteral("toolbar"), QStringLiteral("toolbar_____"));
    add_item(2, 0, root, 2, QStringLiteral("tags"), QStringLiteral("tags________"));
    add_item(2, 0, root, 3, QStringLiteral("unfiled"), QStringLiteral("unfiled_____"));
    add_item(2, 0, root, 4, QStringLiteral("mobile"), QStringLiteral("mobile______"));

    qint64 next_page = 0;
    int menu_position = 0;
    for (const auto &[folder, links] : in_order(library)) {
        qint64 parent = menu;
        if (folder)
            parent = add_item(2, 0, menu, menu_position++, folder->name, guid());
        int position = folder ? 0 : menu_position;
        for (const Link *link : links) {
            page.addBindValue(++next_page);
            page.addBindValue(link->url);
            page.addBindValue(link->title);
            page.addBindValue(guid());
            if (!page.exec() || add_item(1, next_page, parent, position++, link->title, guid()) < 0)
                return fail(error, db.lastError().text());
        }
        if (!folder)
            menu_position = position;
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return fail(error, q.lastError().text());
    return true;
}

JsonValue chromium_node(const QString &name, const QString &type, int id)
{
    return JsonObject{
        {QStringLiteral("date_added"), "13340000000000000"},
        {QStringLiteral("guid"),
         QStringLiteral("00000000-0000-4000-8000-%1").arg(id, 12, 10, QLatin1Char('0'))},
        {QStringLiteral("id"), QString::number(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("type"), type}};
}

} // namespace

bool write_places_profile(const QString &profile_dir, const Library &library, QString *error)
{
    QDir().mkpath(profile_dir);
    bool ok = false;
    {
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-places"));
        ok = write_places(QDir(profile_dir).filePath(QStringLiteral("places.sqlite")), library,
                          error);
        QSqlDatabase::database(QStringLiteral("bench-places"), false).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-places"));
    return ok;
}

bool write_chromium_profile(const QString &profile_dir, const Library &library, QString *error)
{
    int next_id = 10;
    JsonArray bar;
    for (const auto &[folder, links] : in_order(library)) {
        JsonArray nodes;
        for (const Link *link : links) {
            JsonValue node = chromium_node(link->title, QStringLiteral("url"), ++next_id);
            node.as_object().insert(QStringLiteral("url"), link->url);
            nodes.push_back(std::move(node));
        }
        if (!folder) {
            bar = std::move(nodes);
            continue;
        }
        JsonValue node = chromium_node(folder->name, QStringLiteral("folder"), ++next_id);
        node.as_object().insert(QStringLiteral("children"), std::move(nodes));
        bar.push_back(std::move(node));
    }
    JsonValue bar_node =
        chromium_node(QStringLiteral("Bookmarks bar"), QStringLiteral("folder"), 1);
    bar_node.as_object().insert(QStringLiteral("children"), std::move(bar));
    JsonValue other = chromium_node(QStringLiteral("Other bookmarks"), QStringLiteral("folder"), 2);
    other.as_object().insert(QStringLiteral("children"), JsonArray{});
    JsonValue synced =
        chromium_node(QStringLiteral("Mobile bookmarks"), QStringLiteral("folder"), 3);
    synced.as_object().insert(QStringLiteral("children"), JsonArray{});
    const QByteArray bytes = write_json(JsonObject{
        {QStringLiteral("checksum"), "0123456789abcdef0123456789abcdef"},
        {QStringLiteral("roots"), JsonObject{{QStringLiteral("bookmark_bar"), std::move(bar_node)},
                                             {QStringLiteral("other"), std::move(other)},
                                             {QStringLiteral("synced"), std::move(synced)}}},
        {QStringLiteral("version"), 1}});
    QDir().mkpath(profile_dir);
    QFile f(QDir(profile_dir).filePath(QStringLiteral("Bookmarks")));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return fail(error, f.errorString());
    return true;
}

} // namespace orvane::bench
