/*
 * Reads a browser profile's bookmarks into a BookmarkFile, either from a copy of its SQLite places
 * database or from its JSON Bookmarks file. Both readers create folders through FolderPaths, which
 * merges folders by parent and simplified name and caps their depth. They add links through
 * add_link, which cuts long texts and counts the cuts; missing addresses count as damaged.
 * read_browser_bookmarks picks the reader by profile kind, and a failure leaves an empty file with
 * its reason in problem. combined_bookmarks joins several files by shifting their folder indexes.
 */
#include "core/browser_bookmarks.h"

#include "core/text_case.h"
#include "core/text_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>

namespace orvane {

namespace {

// Each browser folder once by name and parent, as the HTML reader keeps
// them, so both imports meet the same folders; past the depth limit the
// links go to the deepest folder kept.
class FolderPaths
{
public:
    explicit FolderPaths(BookmarkFile &out) : out_(out) {}

    // Returns the index of the folder named name under parent (-1 is the top level). Adding "News"
    // under folder 0 twice gives the same index. Once the parent is at MAX_BOOKMARK_DEPTH, the
    // parent itself is returned, so deeper links land there.
    int add(int parent, const QString &name)
    {
        // depths_ runs parallel to out_.folders, so parent must be an index this object returned.
        if (parent >= 0 && depths_[size_t(parent)] >= MAX_BOOKMARK_DEPTH)
            return parent;
        QString part = name.simplified();
        if (cut_to_limit(part))
            ++out_.texts_cut;
        // Names that are empty after trimming become "Imported", so such folders under one parent
        // merge into one.
        if (part.isEmpty())
            part = QStringLiteral("Imported");
        const auto key = std::make_pair(parent, part);
        const auto found = index_.constFind(key);
        if (found != index_.constEnd())
            return found.value();
        // Folders are only appended, so indexes stay valid and a parent always comes before its
        // children.
        const int index = int(out_.folders.size());
        index_.insert(key, index);
        out_.folders.push_back({std::move(part), parent});
        depths_.push_back(parent < 0 ? 1 : depths_[size_t(parent)] + 1);
        return index;
    }

private:
    BookmarkFile &out_;
    std::vector<int> depths_; // per folder: 1 at the top level
    QHash<std::pair<int, QString>, int> index_;
};

void add_link(BookmarkFile &out, int folder, const QString &title, QString url,
              QString description = QString())
{
    BookmarkLink link;
    // Only the title is simplified. The address is kept as read, and the description is only cut.
    link.title = title.simplified();
    link.url = std::move(url);
    link.description = std::move(description);
    if (cut_to_limit(link.title))
        ++out.texts_cut;
    if (cut_to_limit(link.description))
        ++out.texts_cut;
    link.folder = folder;
    out.links.push_back(std::move(link));
}

QString sql_error(const QSqlError &error)
{
    // Prefers the driver's own message and falls back to Qt's text.
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

// Copies a file, saying why when it cannot.
bool copy_file(const QString &from, const QString &to, QString *why)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *why = source.errorString();
        return false;
    }
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *why = target.errorString();
        return false;
    }
    QByteArray chunk;
    while (!source.atEnd()) {
        // Copies 1 MiB at a time. The error is checked after every read, because atEnd alone does
        // not tell a failed read from the end of the file.
        chunk = source.read(1 << 20);
        if (source.error() != QFileDevice::NoError) {
            *why = source.errorString();
            return false;
        }
        // A short write, for example on a full disk, counts as a failure.
        if (target.write(chunk) != chunk.size()) {
            *why = target.errorString();
            return false;
        }
    }
    return true;
}

// A read-only connection of its own, closed and removed when it goes.
// Connections are per thread in Qt: every read makes its own.
class ReadOnlyDatabase
{
public:
    explicit ReadOnlyDatabase(const QString &path)
    {
        // A process-wide atomic counter gives each object its own connection name, so connections
        // on different threads get separate names.
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("orvane-browser-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // The copy is opened with SQLite's read-only flag.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            error_ = sql_error(db.lastError());
    }
    ~ReadOnlyDatabase()
    {
        // The connection is closed and then removed. db() returns a fresh handle on each call
        // instead of keeping one in a member.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    ReadOnlyDatabase(const ReadOnlyDatabase &) = delete;
    ReadOnlyDatabase &operator=(const ReadOnlyDatabase &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    const QString &error() const { return error_; }

private:
    QString name_;
    QString error_;
};

// How read_places ended. read_places_bookmarks turns every value but none into a problem text.
enum class PlacesFault
{
    none,
    damaged,
    unknown_layout,
    empty,
};

struct PlacesItem
{
    qint64 id = 0;
    int type = 0;
    QString title;
    QString guid;
    QString url; // empty: no page, or not a bookmark
};

// moz_bookmarks types.
constexpr int TYPE_BOOKMARK = 1;
constexpr int TYPE_FOLDER = 2;

QString root_folder_name(const QString &guid)
{
    // Known top-level guids get fixed English names. Any other guid gives an empty name, so the
    // stored title is used.
    if (guid == QLatin1String("menu________"))
        return QStringLiteral("Bookmarks Menu");
    if (guid == QLatin1String("toolbar_____"))
        return QStringLiteral("Bookmarks Toolbar");
    if (guid == QLatin1String("unfiled_____"))
        return QStringLiteral("Other Bookmarks");
    if (guid == QLatin1String("mobile______"))
        return QStringLiteral("Mobile Bookmarks");
    return QString();
}

PlacesFault read_places(const QSqlDatabase &db, BookmarkFile &out, QString *detail)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Every query failure ends the read as damaged, with the driver's message in detail.
    const auto failed = [&] {
        *detail = sql_error(q.lastError());
        return PlacesFault::damaged;
    };

    QSet<QString> tables;
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return failed();
    while (q.next())
        tables.insert(q.value(0).toString());
    // A database with no tables at all is reported as empty rather than damaged.
    if (tables.isEmpty())
        return PlacesFault::empty;
    const auto has_columns = [&](const QString &table, std::initializer_list<const char *> names) {
        if (!tables.contains(table) || !q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return false;
        QSet<QString> columns;
        while (q.next())
            columns.insert(q.value(1).toString());
        return std::all_of(names.begin(), names.end(),
                           [&](const char *name) { return columns.contains(QLatin1String(name)); });
    };
    if (!has_columns(QStringLiteral("moz_bookmarks"),
                     {"id", "type", "fk", "parent", "position", "title", "guid"}) ||
        !has_columns(QStringLiteral("moz_places"), {"id", "url"}))
        return q.lastError().isValid() ? failed() : PlacesFault::unknown_layout;

    // The whole tree at once, each folder's children together in the
    // browser's order: one pass of the database instead of one per folder.
    if (!q.exec(QStringLiteral(
            "SELECT b.id, b.type, b.parent, b.title, b.guid, p.url FROM moz_bookmarks b "
            "LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position, b.id")))
        return failed();
    std::vector<PlacesItem> items;
    QHash<qint64, std::pair<int, int>> children; // parent -> [first, end) in items
    qint64 last_parent = 0;
    while (q.next()) {
        PlacesItem item;
        item.id = q.value(0).toLongLong();
        item.type = q.value(1).toInt();
        const qint64 parent = q.value(2).toLongLong();
        item.title = q.value(3).toString();
        item.guid = q.value(4).toString();
        item.url = q.value(5).toString();
        const int at = int(items.size());
        // Rows come sorted by parent, so each parent's children form one run, and a new run begins
        // when the parent changes. Parents 1, 1, 3 give 1 → [0, 2) and 3 → [2, 3).
        if (items.empty() || parent != last_parent)
            children.insert(parent, {at, at});
        ++children[parent].second;
        last_parent = parent;
        items.push_back(std::move(item));
    }
    if (q.lastError().isValid())
        return failed();

    // The root and tags folders are found by their fixed guids. Without a root, the layout counts
    // as unknown.
    qint64 root = -1;
    qint64 tags_root = -1;
    for (const PlacesItem &item : items) {
        if (item.guid == QLatin1String("root________"))
            root = item.id;
        else if (item.guid == QLatin1String("tags________"))
            tags_root = item.id;
    }
    if (root < 0)
        return PlacesFault::unknown_layout;

    // Tags are folders under the tags root holding a bookmark per tagged page.
    QHash<QString, QStringList> tags_of;
    // With {0, 0} as the fallback, a missing tags root (-1) or a childless folder gives an empty
    // range.
    const auto tag_folders = children.value(tags_root, {0, 0});
    for (int t = tag_folders.first; t < tag_folders.second; ++t) {
        const PlacesItem &tag = items[size_t(t)];
        const QString name = tag.title.simplified();
        const auto tagged = children.value(tag.id, {0, 0});
        // Tag names that are empty after trimming are skipped. An address found in several tag
        // folders collects every one of their names.
        for (int i = tagged.first; i < tagged.second && !name.isEmpty(); ++i) {
            if (items[size_t(i)].type == TYPE_BOOKMARK && !items[size_t(i)].url.isEmpty())
                tags_of[items[size_t(i)].url].append(name);
        }
    }

    // Descriptions were item annotations until Firefox dropped them; old
    // profiles still hold some.
    QHash<qint64, QString> descriptions;
    if (tables.contains(QStringLiteral("moz_items_annos")) &&
        tables.contains(QStringLiteral("moz_anno_attributes"))) {
        if (!q.exec(QStringLiteral(
                "SELECT a.item_id, a.content FROM moz_items_annos a JOIN moz_anno_attributes n "
                "ON n.id = a.anno_attribute_id WHERE n.name = 'bookmarkProperties/description'")))
            return failed();
        while (q.next())
            descriptions.insert(q.value(0).toLongLong(), q.value(1).toString().trimmed());
        if (q.lastError().isValid())
            return failed();
    }

    // Depth first from the root, as the browser shows the tree; a stack, not
    // recursion, so no nesting can exhaust the call stack.
    FolderPaths paths(out);
    struct Frame
    {
        int next;
        int end;
        int folder;
    };
    const auto under_root = children.value(root, {0, 0});
    std::vector<Frame> stack{{under_root.first, under_root.second, -1}};
    // One link at most per row, so the vector is sized once.
    out.links.reserve(items.size());
    while (!stack.empty()) {
        // Each frame walks one run [next, end) of items. A folder pushes a frame for its own run,
        // so its contents are finished before its next sibling.
        if (stack.back().next == stack.back().end) {
            stack.pop_back();
            continue;
        }
        const PlacesItem &item = items[size_t(stack.back().next++)];
        const int folder = stack.back().folder;
        if (item.type == TYPE_BOOKMARK) {
            if (item.url.isEmpty()) {
                ++out.damaged; // its page is gone
                continue;
            }
            QString description = descriptions.value(item.id);
            // A stored description wins. Only without one are the page's tags written, sorted
            // without case and with exact repeats removed, so "b", "A", "b" gives "Tags: A, b".
            if (description.isEmpty()) {
                QStringList tags = tags_of.value(item.url);
                if (!tags.isEmpty()) {
                    std::sort(tags.begin(), tags.end(), [](const QString &a, const QString &b) {
                        return lower_full(a) < lower_full(b);
                    });
                    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
                    description = QStringLiteral("Tags: ") + tags.join(QLatin1String(", "));
                }
            }
            add_link(out, folder, item.title, item.url, std::move(description));
        } else if (item.type == TYPE_FOLDER && item.id != tags_root) {
            // Only folders directly under the root can take a fixed name; deeper ones keep their
            // title.
            const QString root_name = folder < 0 ? root_folder_name(item.guid) : QString();
            const int index = paths.add(folder, root_name.isEmpty() ? item.title : root_name);
            const auto inside = children.value(item.id, {0, 0});
            // An empty folder is still added but pushes no frame.
            if (inside.first < inside.second)
                stack.push_back({inside.first, inside.second, index});
        }
    }
    return PlacesFault::none;
}

// Root keys, read in this order, each paired with the name used when the file gives none.
const char *const CHROMIUM_ROOTS[3][2] = {
    {"bookmark_bar", "Bookmarks bar"},
    {"other", "Other bookmarks"},
    {"synced", "Mobile bookmarks"},
};

void read_chromium_children(const QJsonArray &children, int folder, FolderPaths &paths,
                            BookmarkFile &out)
{
    // Recurses once per nested folder. Past MAX_BOOKMARK_DEPTH, paths.add returns the parent, so
    // deeper links land in the deepest folder kept.
    for (const QJsonValue &node : children) {
        const QJsonObject fields = node.toObject();
        const QString type = fields.value(QLatin1String("type")).toString();
        if (type == QLatin1String("url")) {
            const QString url = fields.value(QLatin1String("url")).toString();
            // A url entry with a blank address counts as damaged. A kept address is stored
            // untrimmed.
            if (url.trimmed().isEmpty())
                ++out.damaged;
            else
                add_link(out, folder, fields.value(QLatin1String("name")).toString(), url);
        } else if (type == QLatin1String("folder")) {
            read_chromium_children(
                fields.value(QLatin1String("children")).toArray(),
                paths.add(folder, fields.value(QLatin1String("name")).toString()), paths, out);
        } else if (!node.isObject()) {
            ++out.damaged;
        }
    }
}

} // namespace

BookmarkFile read_places_bookmarks(const QString &profile_dir, QString *problem)
{
    // An empty problem on return means the read worked, even if no bookmarks were found.
    problem->clear();
    const QDir dir(profile_dir);
    if (!dir.exists()) {
        *problem = QStringLiteral("Its folder is missing");
        return {};
    }
    const QString name = QStringLiteral("places.sqlite");
    const QString log = QStringLiteral("places.sqlite-wal");
    if (!QFileInfo::exists(dir.filePath(name))) {
        *problem = QStringLiteral("No places.sqlite in its folder");
        return {};
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        *problem = QStringLiteral("Qt's SQLite driver is not installed");
        return {};
    }

    // A private folder (only this user can enter it) for the copy.
    QTemporaryDir copy;
    // QTemporaryDir deletes the folder and both copies when the function returns.
    if (!copy.isValid()) {
        *problem = QStringLiteral("No temporary folder for a copy (%1)").arg(copy.errorString());
        return {};
    }
    QString why;
    // The log before the database: a checkpoint between the two copies then
    // leaves its pages in both rather than in neither.
    if (QFileInfo::exists(dir.filePath(log)) &&
        !copy_file(dir.filePath(log), copy.filePath(log), &why)) {
        *problem = QStringLiteral("places.sqlite-wal could not be read (%1)").arg(why);
        return {};
    }
    if (!copy_file(dir.filePath(name), copy.filePath(name), &why)) {
        *problem = QStringLiteral("places.sqlite could not be read (%1)").arg(why);
        return {};
    }

    BookmarkFile out;
    QString detail;
    PlacesFault fault = PlacesFault::none;
    {
        // This scope closes and removes the connection before the temporary copy is deleted.
        ReadOnlyDatabase db(copy.filePath(name));
        if (!db.error().isEmpty()) {
            fault = PlacesFault::damaged;
            detail = db.error();
        } else {
            fault = read_places(db.db(), out, &detail);
        }
    }
    switch (fault) {
    case PlacesFault::none:
        return out;
    case PlacesFault::damaged:
        *problem = QStringLiteral("places.sqlite is damaged (%1)").arg(detail);
        break;
    case PlacesFault::unknown_layout:
        *problem = QStringLiteral("places.sqlite has a layout this version does not know");
        break;
    case PlacesFault::empty:
        *problem = QStringLiteral("places.sqlite is empty");
        break;
    }
    return {};
}

BookmarkFile read_chromium_bookmarks(const QString &profile_dir, QString *problem)
{
    problem->clear();
    const QDir dir(profile_dir);
    if (!dir.exists()) {
        *problem = QStringLiteral("Its folder is missing");
        return {};
    }
    QFile file(dir.filePath(QStringLiteral("Bookmarks")));
    // A missing Bookmarks file is not a problem. The profile simply has none, so an empty file
    // comes back with an empty problem.
    if (!file.exists())
        return {};
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // isOpen catches a failed open, and error() catches a failed readAll.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        *problem = QStringLiteral("Bookmarks could not be read (%1)").arg(file.errorString());
        return {};
    }
    file.close();

    // Qt's reader, not the library file's: nothing here needs member order
    // or big numbers kept, and it reads a large file in about half the time.
    QJsonParseError error;
    const QJsonDocument top = QJsonDocument::fromJson(bytes, &error);
    // The raw bytes are released before the tree is walked, so only the parsed document stays in
    // memory.
    bytes = QByteArray();
    if (error.error != QJsonParseError::NoError) {
        *problem = QStringLiteral("Bookmarks is damaged (%1 at byte %2)")
                       .arg(error.errorString())
                       .arg(error.offset);
        return {};
    }
    const QJsonValue roots = top.object().value(QLatin1String("roots"));
    if (!roots.isObject()) {
        *problem = QStringLiteral("Bookmarks has a layout this version does not know");
        return {};
    }

    BookmarkFile out;
    FolderPaths paths(out);
    // Each root present becomes a top-level folder, in the fixed order. Roots that are missing,
    // not objects, or empty objects are skipped.
    for (const auto &root : CHROMIUM_ROOTS) {
        const QJsonObject node = roots.toObject().value(QLatin1String(root[0])).toObject();
        if (node.isEmpty())
            continue;
        // The browser writes its roots' names in the language it shows.
        const QString shown = node.value(QLatin1String("name")).toString().simplified();
        // FolderPaths merges two roots that end up with the same name.
        const int folder = paths.add(-1, shown.isEmpty() ? QString::fromLatin1(root[1]) : shown);
        read_chromium_children(node.value(QLatin1String("children")).toArray(), folder, paths, out);
    }
    return out;
}

BrowserBookmarks read_browser_bookmarks(const BrowserProfile &profile)
{
    BrowserBookmarks read;
    read.profile = profile;
    // Every kind other than firefox is read in the JSON format.
    read.file = profile.kind == BrowserKind::firefox
                    ? read_places_bookmarks(profile.directory, &read.problem)
                    : read_chromium_bookmarks(profile.directory, &read.problem);
    return read;
}

std::vector<BrowserBookmarks> read_installed_browsers(const BrowserPlaces &places)
{
    std::vector<BrowserBookmarks> out;
    for (const BrowserProfile &profile : find_browser_profiles(places))
        out.push_back(read_browser_bookmarks(profile));
    return out;
}

BookmarkFile combined_bookmarks(const std::vector<const BookmarkFile *> &files)
{
    BookmarkFile out;
    // Links are counted first so that out.links is allocated once.
    size_t links = 0;
    for (const BookmarkFile *file : files)
        links += file->links.size();
    out.links.reserve(links);
    for (const BookmarkFile *file : files) {
        // Each file's folder indexes are shifted by the number of folders already copied, so after
        // a first file with five folders, a second file's folder 0 becomes 5. Top-level -1 stays
        // as it is.
        const int offset = int(out.folders.size());
        for (BookmarkFolder folder : file->folders) {
            if (folder.parent >= 0)
                folder.parent += offset;
            out.folders.push_back(std::move(folder));
        }
        for (BookmarkLink link : file->links) {
            if (link.folder >= 0)
                link.folder += offset;
            out.links.push_back(std::move(link));
        }
        out.damaged += file->damaged;
        out.texts_cut += file->texts_cut;
    }
    return out;
}

QString browser_profile_title(const BrowserProfile &profile)
{
    // The browser, a dash and the profile name, for example "Browser — Default".
    return profile.browser + QStringLiteral(" \u2014 ") + profile.name;
}

QString bookmark_count_text(int count)
{
    if (count == 0)
        return QStringLiteral("(no bookmarks)");
    if (count == 1)
        return QStringLiteral("(1 bookmark)");
    // The English locale groups digits to match the English words around them, so 1234 gives
    // "(1,234 bookmarks)".
    return QStringLiteral("(%1 bookmarks)").arg(QLocale(QLocale::English).toString(count));
}

} // namespace orvane
