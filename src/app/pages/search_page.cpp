#include "pages/search_page.h"

#include "core/library_commands.h"
#include "core/storage.h"
#include "pages/page_frame.h"
#include "widgets/desktop_grid.h"

#include <QItemSelectionModel>
#include <QTimer>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int SEARCH_DEBOUNCE_MS = 140;

} // namespace

SearchPage::SearchPage(const Storage &storage, FaviconService *favicons, LinkHealthChecker *health,
                       QWidget *parent)
    : QWidget(parent), storage_(storage), grid_(new LinkGridWidget(favicons, health, this)),
      debounce_(new QTimer(this))
{
    page_frame(this)->addWidget(grid_);
    debounce_->setSingleShot(true);
    debounce_->setInterval(SEARCH_DEBOUNCE_MS);
    connect(debounce_, &QTimer::timeout, this, [this] { search_now(); });
}

void SearchPage::search_soon(const QString &query)
{
    query_ = query;
    debounce_->start();
}

void SearchPage::cancel()
{
    debounce_->stop();
    query_.clear();
}

void SearchPage::search_now(bool keep_selection)
{
    debounce_->stop();
    const QVariantList selected =
        keep_selection ? selected_data(grid_, LINK_ID_ROLE) : QVariantList();

    const std::vector<Link> &links = storage_.links();
    // No query, no results: a search ended shows nothing if asked again.
    const std::vector<int> matches =
        query_.isEmpty() ? std::vector<int>() : search_.matches(links, query_);
    grid_->set_links(links, matches, [this](const CategoryId &id) {
        const Category *folder = find_category(storage_.categories(), id);
        return folder ? folder->name : DEFAULT_FOLDER_NAME;
    });

    reselect(grid_, LINK_ID_ROLE, selected);
}

} // namespace orvane
