#include "pages/search_page.h"

#include "core/library_commands.h"
#include "core/storage.h"
#include "pages/page_frame.h"
#include "widgets/desktop_grid.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int SEARCH_DEBOUNCE_MS = 140;
// The most of a query the empty result's hint repeats.
constexpr int HINT_QUERY_CHARS = 60;

} // namespace

SearchPage::SearchPage(const Storage &storage, FaviconService *favicons, LinkHealthChecker *health,
                       QWidget *parent)
    : QWidget(parent), storage_(storage), grid_(new LinkGridWidget(favicons, health, this)),
      debounce_(new QTimer(this)), hint_(hint_label(QString(), grid_))
{
    page_frame(this)->addWidget(grid_);
    // The query is the user's text, never markup.
    hint_->setTextFormat(Qt::PlainText);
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
    hint_->hide();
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

    hint_->setVisible(!query_.isEmpty() && matches.empty());
    if (hint_->isVisible()) {
        QString shown = query_;
        if (shown.size() > HINT_QUERY_CHARS) {
            const bool split_pair = shown.at(HINT_QUERY_CHARS - 1).isHighSurrogate();
            shown = shown.left(HINT_QUERY_CHARS - (split_pair ? 1 : 0)) + QChar(0x2026);
        }
        hint_->setText(QStringLiteral("No links match '%1'.").arg(shown));
        hint_->adjustSize();
        hint_->move(0, 0);
    }
}

} // namespace orvane
