/*
 * Merges a parsed bookmark file into the library records and words the outcome for the user.
 * import_bookmarks runs merge_bookmarks inside storage.change and then saves the links.
 * merge_bookmarks maps each folder of the file, by its whole path, to a library folder of the same
 * name, or makes one when that folder's first link is kept. It skips links that are not web
 * addresses or that the library already holds, and counts each skip by its cause.
 * bookmark_import_message turns those counts into the text shown after an import.
 */
#include "core/bookmark_import.h"

#include "core/duplicates.h"
#include "core/text_case.h"
#include "core/text_limit.h"
#include "core/web_address.h"

#include <QHash>
#include <QSet>
#include <map>

namespace orvane {

namespace {

// The singular is picked only for exactly 1, so 0 reads "0 links".
QString count_of(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

// The summary is returned even when saving fails; *saved, when given, reports whether the save
// worked.
BookmarkImportSummary import_bookmarks(Storage &storage, const BookmarkFile &file, bool *saved)
{
    const BookmarkImportSummary summary =
        storage.change([&file](LibraryRecords records) { return merge_bookmarks(records, file); });
    const bool ok = storage.save_links();
    if (saved)
        *saved = ok;
    return summary;
}

BookmarkImportSummary merge_bookmarks(LibraryRecords records, const BookmarkFile &file)
{
    BookmarkImportSummary summary;
    summary.skipped_damaged = file.damaged;
    summary.texts_cut = file.texts_cut;

    QHash<QString, QString> name_index; // trimmed lower-cased name -> folder id
    for (const Category &c : records.categories)
        name_index.insert(folder_name_key(c.name), c.id);

    // A link whose address the library holds anywhere is a duplicate.
    QSet<QString> known;
    // The next order in a folder starts at its current link count: a folder holding 3 links gives
    // the first imported one order 3.
    std::map<CategoryId, qint64> next_order;
    for (const Link &l : records.links) {
        known.insert(address_key(l.url));
        ++next_order[l.category_id];
    }

    // Per folder of the file: its target once known (an existing folder, or
    // one made for its first link).
    std::vector<std::optional<QString>> targets(file.folders.size());

    for (const BookmarkLink &entry : file.links) {
        // Starts as not_web because web_address is never called for a feed, so feeds are counted
        // as not web links.
        AddressRefusal refusal = AddressRefusal::not_web;
        const std::optional<QString> url =
            entry.feed ? std::nullopt : web_address(entry.url, &refusal);
        if (!url) {
            ++(refusal == AddressRefusal::damaged    ? summary.skipped_damaged
               : refusal == AddressRefusal::too_long ? summary.skipped_too_long
                                                     : summary.skipped_not_web);
            continue;
        }

        // Known anywhere in the library: skipped before its folder is made,
        // so a folder of nothing but duplicates is not added empty.
        QString key = address_key(*url);
        if (known.contains(key)) {
            ++summary.skipped_duplicate;
            continue;
        }
        // Adding the key here also makes a second copy of an address within the same file count as
        // a duplicate.
        known.insert(std::move(key));

        // For a top-level entry (folder -1) the target stays a default-constructed CategoryId.
        CategoryId target;
        if (entry.folder >= 0) {
            const size_t f = size_t(entry.folder);
            if (!targets[f]) {
                // Nested folders become one library folder named by the whole path: "Docs" inside
                // "Work" gives "Work / Docs". The cut name is also the one matched against
                // existing folders.
                QString path = file.folder_path(entry.folder).trimmed();
                if (cut_to_limit(path))
                    ++summary.texts_cut;
                const auto found = name_index.constFind(folder_name_key(path));
                if (found != name_index.constEnd()) {
                    targets[f] = found.value();
                } else {
                    Category created;
                    created.name = std::move(path);
                    // New folders go after the existing ones: with 5 categories, the first new
                    // folder gets order 5 and the next gets 6.
                    created.order = qint64(records.categories.size());
                    // The id is read before the move. It is also entered into name_index, so a
                    // later file folder with the same path reuses this folder.
                    targets[f] = created.id;
                    name_index.insert(folder_name_key(created.name), created.id);
                    records.categories.push_back(std::move(created));
                    ++summary.folders_added;
                }
            }
            target = targets[f];
        }

        Link created;
        // A link without a title shows its address instead.
        created.title = entry.title.isEmpty() ? *url : entry.title;
        created.url = *url;
        created.description = entry.description;
        created.category_id = target;
        created.order = next_order[target]++;
        if (entry.added)
            set_link_added(created, *entry.added);
        records.links.push_back(std::move(created));
        ++summary.links_added;
    }
    return summary;
}

QString bookmark_import_message(const BookmarkImportSummary &summary)
{
    QString message = QStringLiteral("Added %1 and %2.")
                          .arg(count_of(summary.links_added, "link", "links"),
                               count_of(summary.folders_added, "new folder", "new folders"));
    if (summary.texts_cut)
        message += QLatin1Char(' ') + texts_cut_note(summary.texts_cut);
    // When all four skip counts are zero, the message ends after the line of additions.
    const int skipped = summary.skipped_duplicate + summary.skipped_not_web +
                        summary.skipped_damaged + summary.skipped_too_long;
    if (skipped == 0)
        return message;
    message += QStringLiteral("\n\nSkipped %1:").arg(count_of(skipped, "link", "links"));
    if (summary.skipped_duplicate)
        message += QStringLiteral("\n\u2022 %1 already there").arg(summary.skipped_duplicate);
    if (summary.skipped_not_web)
        message += QStringLiteral("\n\u2022 %1 (javascript:, place:, file: and the like)")
                       .arg(count_of(summary.skipped_not_web, "not a web link", "not web links"));
    if (summary.skipped_damaged)
        message += QStringLiteral("\n\u2022 %1 damaged").arg(summary.skipped_damaged);
    if (summary.skipped_too_long)
        message += QStringLiteral("\n\u2022 %1 with an address longer than %2 characters")
                       .arg(summary.skipped_too_long)
                       .arg(max_text_length_shown());
    return message;
}

QString not_a_bookmark_file_message()
{
    return QStringLiteral("That file holds no browser bookmarks.\n\nIn your browser, export the "
                          "bookmarks to an HTML file (Firefox: Bookmarks \u2192 Manage Bookmarks "
                          "\u2192 Import and Backup \u2192 Export Bookmarks to HTML; Chrome, Edge: "
                          "Bookmark manager \u2192 \u22ee \u2192 Export bookmarks) and pick "
                          "that file.");
}

} // namespace orvane
