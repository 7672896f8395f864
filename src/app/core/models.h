#pragma once

// The two library records and their JSON form.

#include "core/json.h"

#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvane {

// A folder id, or nothing for the built-in Base Folder.
using CategoryId = std::optional<QString>;

// A grid column or row as stored: whole numbers come from a drop and are
// written without a fraction; values read from a file are floats.
struct GridCoord
{
    double value = 0.0;
    bool whole = false;

    static GridCoord from_int(int v) { return {double(v), true}; }
    JsonValue to_json() const;
    bool operator==(const GridCoord &o) const { return value == o.value && whole == o.whole; }
};

QString new_id();

struct Link
{
    QString id = new_id();
    QString title;
    QString url;
    QString description;
    CategoryId category_id;
    qint64 order = 0;
    std::optional<QString> color;
    std::optional<GridCoord> x;
    std::optional<GridCoord> y;
    // How often the link was opened, and when last (ms since the epoch,
    // UTC; 0 for never). Written only when set, so a library nobody opens
    // from stays as it was; older versions keep them as unknown keys.
    qint64 open_count = 0;
    qint64 last_opened = 0;
    // Keys this version does not know (a newer version's), in file order,
    // written back after the known ones.
    JsonObject extra;

    Link() = default;

    JsonObject to_dict() const;
    static Link from_dict(const JsonObject &d);
    bool operator==(const Link &o) const;
    bool operator!=(const Link &o) const { return !(*this == o); }
    // Equal but perhaps for the open count and time, which opening a link
    // changes without an undo step.
    bool same_but_usage(const Link &o) const;

private:
    friend class LibraryReader;
    // Reading a file usually supplies the id: skip making one only to drop it.
    struct NoId
    {
    };
    explicit Link(NoId) : id() {}
    // One member of a link's object; the last of repeated names wins.
    // One member of a record's object; false for a key this version does
    // not know.
    bool read_field(QStringView key, const JsonValue &value);
    // The same for a string or a plain whole number; false when the member
    // needs read_field.
    bool read_text(QStringView key, QString &text);
    bool read_integer(QStringView key, qint64 value);
    // What a missing or empty member leaves once all are read.
    void finish_reading();
};

struct Category
{
    QString id = new_id();
    QString name = QStringLiteral("New Category");
    qint64 order = 0;
    bool collapsed = false;
    JsonObject extra; // unknown keys, as for Link

    Category() = default;

    JsonObject to_dict() const;
    static Category from_dict(const JsonObject &d);
    bool operator==(const Category &o) const;
    bool operator!=(const Category &o) const { return !(*this == o); }

private:
    friend class LibraryReader;
    struct NoId
    {
    };
    explicit Category(NoId) : id() {}
    // One member of a record's object; false for a key this version does
    // not know.
    bool read_field(QStringView key, const JsonValue &value);
    bool read_text(QStringView key, QString &text);
    bool read_integer(QStringView key, qint64 value);
    void finish_reading();
};

// When a link was first bookmarked, as a browser's bookmark file gave it
// (ADD_DATE, seconds since 1970). Kept among the link's other keys as
// "added", which versions that do not know it keep as they are.
std::optional<qint64> link_added(const Link &link);
void set_link_added(Link &link, qint64 seconds);

// Lenient field readers; `raw` is null when the key is missing. Whole numbers
// past the 64-bit range clamp to its ends in _int.
QString _text(const JsonValue *raw);
qint64 _int(const JsonValue *raw, qint64 fallback = 0);
std::optional<double> _opt_float(const JsonValue *raw);

// Whether a value counts as empty: missing, null, false, zero, "", [] or {}.
bool json_is_empty(const JsonValue *raw);

// The library file's shape: an object whose categories and links are arrays
// or empty values. Returns nothing when the file must not be accepted.
struct Library
{
    std::vector<Category> categories;
    std::vector<Link> links;
    // Top-level keys besides the two arrays, in file order.
    JsonObject extra;
    // Whether some record had no id and was given a new one on reading.
    bool fresh_ids = false;
};
std::optional<Library> accept_library(const JsonValue &top);

// The same as accept_library(parse_json(all of source)), read straight into
// the records in pieces, without the whole text or its tree in memory.
// size_hint: the text's size, if known, to size the link list once; piece:
// as for parse_json_stream.
// each_link, if given, sees each link as it is made, with its index in the
// result, while its texts are still in the processor's cache; an index seen
// again (a repeated "links" member) replaces what the first one gave.
using LinkVisitor = std::function<void(std::size_t index, const Link &link)>;
// A large file (from _read_split_min_size bytes) has the second half of its
// links read on another thread, from an element start found after
// _read_split_from (-1: the middle); tests set both.
extern qint64 _read_split_min_size;
extern qint64 _read_split_from;
std::optional<Library> read_library(QIODevice &source, qint64 size_hint = 0,
                                    qsizetype piece = JSON_STREAM_PIECE,
                                    const LinkVisitor &each_link = {});

// Links per folder (nothing = the Base Folder). Links of one folder mostly
// share one copy of its id: the copy's address finds the count without
// reading or hashing the text.
class FolderTally
{
public:
    void add(const CategoryId &folder, int links = 1);
    void add(const FolderTally &other);
    std::map<CategoryId, int> counts() const;
    std::size_t links() const { return links_; }
    void clear();

private:
    static constexpr std::size_t MAX_PINNED = 16384;
    std::vector<QString> pinned_;
    QHash<const QChar *, int> slot_by_copy_;
    QHash<QString, int> slot_by_id_;
    std::vector<std::pair<QString, int>> per_folder_;
    int base_ = 0;
    std::size_t links_ = 0;
};

// What the desktop shows of a library file: its folders and how many links
// each holds, read as read_library reads them but without making the links,
// so that the window can show before they are all made. Nothing exactly when
// read_library gives nothing for the same text.
struct LibraryOutline
{
    std::vector<Category> categories;
    FolderTally tally;
};
std::optional<LibraryOutline> outline_library(QIODevice &source, qint64 size_hint = 0,
                                              qsizetype piece = JSON_STREAM_PIECE);

// The file form of a library: {"categories": [...], "links": [...]}.
JsonObject library_to_json(const std::vector<Category> &categories, const std::vector<Link> &links,
                           const JsonObject &extra = {});

// The bytes of write_json(library_to_json(...)), written straight from the
// records without building the JsonValue tree.
// each_link as for read_library, after the link is written.
// The same bytes as write_library_json, handed to `put` in order in pieces of
// a few thousand links, which up to `threads` threads make at once (0: as
// many as the machine runs at once, at most four); each_link may then be
// called from several threads, for different indices. False as soon as put
// returns false.
bool write_library_pieces(const std::vector<Category> &categories, const std::vector<Link> &links,
                          LineEnding ending, const JsonObject &extra, const LinkVisitor &each_link,
                          const std::function<bool(const QByteArray &piece)> &put, int threads = 0,
                          std::size_t links_per_piece = 4096);

QByteArray write_library_json(const std::vector<Category> &categories,
                              const std::vector<Link> &links,
                              LineEnding ending = LineEnding::Native, const JsonObject &extra = {},
                              const LinkVisitor &each_link = {});

} // namespace orvane
