/*
 * Turns the trash's items into rows for the trash view. refresh orders the deleted items newest
 * first and builds a title, a detail line and an icon for each. It then hands the whole list to
 * the view at once. Folder rows get a generated folder icon; link rows get a composed tile that
 * uses a favicon only when one is already cached.
 */
#include "pages/trash_page.h"

#include "core/icon_generator.h"
#include "core/library_commands.h"
#include "core/network.h"
#include "core/trash.h"
#include "pages/page_frame.h"
#include "widgets/trash_view.h"

#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

constexpr int TRASH_ICON = 40;

QString when_text(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace

TrashPage::TrashPage(const Trash &trash, FaviconService *favicons, QWidget *parent)
    : QWidget(parent), trash_(trash), favicons_(favicons), view_(new TrashView(this))
{
    page_frame(this)->addWidget(view_);
}

void TrashPage::refresh()
{
    // Newest first; of equal times the later deletion first.
    std::vector<const TrashItem *> items;
    // Walking the items backwards before a stable sort means that, of two equal deletion times,
    // the item stored later comes first.
    for (auto it = trash_.items.rbegin(); it != trash_.items.rend(); ++it)
        items.push_back(&*it);
    std::stable_sort(items.begin(), items.end(), [](const TrashItem *a, const TrashItem *b) {
        return a->deleted_at > b->deleted_at;
    });

    std::vector<TrashView::Row> rows;
    rows.reserve(items.size());
    for (const TrashItem *item : items) {
        TrashView::Row row;
        row.item_id = item->id;
        const QString deleted = QStringLiteral("deleted %1").arg(when_text(item->deleted_at));
        if (item->kind == TrashItem::Kind::Folder) {
            const int n = int(item->links.size());
            row.title = item->name();
            // One link reads "Folder with 1 link"; any other count, zero included, uses the plural
            // form.
            row.detail = (n == 1 ? QStringLiteral("Folder with 1 link")
                                 : QStringLiteral("Folder with %1 links").arg(n)) +
                         QStringLiteral("  \u00B7  ") + deleted;
            row.icon = generate_folder_icon(row.title, TRASH_ICON);
        } else {
            const Link &link = item->links.front();
            // An empty title falls back to the URL, and an empty URL falls back to "(untitled)".
            row.title = link.title.isEmpty() ? link.url : link.title;
            if (row.title.isEmpty())
                row.title = QStringLiteral("(untitled)");
            const QString from = item->folder ? item->folder->name : DEFAULT_FOLDER_NAME;
            row.detail = QStringLiteral("From %1  \u00B7  %2").arg(from, deleted);
            // With no favicon service, or no cached pixmap for the link's domain, the tile gets an
            // empty pixmap.
            const QPixmap favicon =
                favicons_ ? favicons_->get_cached_pixmap(extract_domain(link.url)) : QPixmap();
            row.icon = compose_link_tile(link.title, link.description, link.color, favicon,
                                         std::nullopt, TRASH_ICON);
        }
        rows.push_back(std::move(row));
    }
    view_->set_rows(rows);
}

} // namespace orvane
