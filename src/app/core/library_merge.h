#pragma once

// Three-way merge of two copies of the library that went apart from a common
// base: this machine's (mine) and the one found on disk (theirs, written by
// another machine through a sync tool, or by hand). Records meet by id.

#include "core/json.h"
#include "core/models.h"

#include <QStringList>
#include <memory>

namespace orvane {

struct MergeResult
{
    Library library;
    // Titles of links and names of folders changed differently on both
    // sides, whose version from mine was kept; each once, in library order.
    QStringList conflicts;
    // Whether the result holds anything that theirs lacks, so that it must be
    // written back; and whether it holds anything that mine lacks, so that a
    // page showing mine must be refreshed. Differences in the list order or
    // in the form of a coordinate (3 against 3.0) do not count.
    bool differs_from_theirs = false;
    bool differs_from_mine = false;
};

// What a merge needs of the common base, kept small because a store holds
// one for as long as it runs: folders and top-level keys whole, each link as
// its id and a fingerprint of each field. Two values with equal
// fingerprints are taken as equal. Cells of whole numbers and orders that
// fit 32 bits are kept exactly; a change of any other field collides with
// its old value's fingerprint with odds of one in four billion.
struct LinkPrint
{
    // The id's hash: two of 100,000 ids share one with odds of one in three
    // billion.
    quint64 id = 0;
    quint32 title = 0, url = 0, description = 0, category = 0, order = 0, color = 0, cell = 0;
    // The open count itself (past 32 bits, its top), so that opens on both
    // sides add up; the time of the last one needs no base.
    quint32 opens = 0;
    // The unknown keys, whole; none for most links.
    std::shared_ptr<const JsonObject> extra;

    // Everything but the unknown keys, which the base keeps whole.
    static LinkPrint of(const Link &link);
};

struct LibraryBase
{
    std::vector<Category> categories;
    std::vector<LinkPrint> links;
    JsonObject extra;

    LibraryBase() = default;
    LibraryBase(std::vector<Category> categories, const std::vector<Link> &links, JsonObject extra);
    explicit LibraryBase(const Library &library);

    // Built a link at a time, as a reader or writer goes (see LinkVisitor),
    // then finished with the rest once the count is known. Calls for
    // different indices below a count set by expect_links may run at once.
    void expect_links(std::size_t count) { links.resize(count); }
    void set_link(std::size_t index, const Link &link);
    void finish(std::vector<Category> categories, JsonObject extra, std::size_t link_count);
};

// The rules, per record id:
//  - added on either side: kept; deleted on one side and unchanged on the
//    other: deleted; deleted on one side and changed on the other: kept with
//    its changes;
//  - per field: a change on one side only is taken; different changes on both
//    sides keep mine and list the record as a conflict. A tile's position
//    (x and y together) counts as one field; so does each unknown key;
//  - opening is never a conflict: the opens of both sides since the base add
//    up, and the later last-opened time wins;
//  - folders whose names end up equal (trimmed, lower-cased) become one (the
//    base's, else the one theirs holds) with the links of all; folders that
//    already shared a name in mine are left as they were;
//  - links of a folder that is gone go to the folder of the same name, if
//    any, else to the Base Folder. Links of a folder that none of the three
//    holds are left alone.
// Records of mine stay in mine's order; records only theirs holds follow the
// record they follow in theirs. Repeated ids pair up by occurrence.
MergeResult merge_libraries(const LibraryBase &base, const Library &mine, const Library &theirs);

// The same rules for the settings map, key by key; a conflict keeps mine.
JsonObject merge_settings(const JsonObject &base, const JsonObject &mine, const JsonObject &theirs);

// "Changed on both machines; this machine's version was kept: <titles>".
QString conflict_notice(const QStringList &titles);

} // namespace orvane
