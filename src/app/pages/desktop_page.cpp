#include "pages/desktop_page.h"

#include "core/library_commands.h"
#include "core/storage.h"
#include "core/trash.h"
#include "pages/page_frame.h"
#include "widgets/desktop_grid.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace orvane {

namespace {

// Runs a callback once the event loop is back after a resize, when the view
// has laid out its items for the new size.
class AfterResize : public QObject
{
public:
    AfterResize(QObject *parent, std::function<void()> callback)
        : QObject(parent), callback_(std::move(callback))
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Posted to the resized widget, whose own layout it follows.
        if (event->type() == QEvent::Resize)
            QTimer::singleShot(0, watched, callback_);
        return false;
    }

private:
    std::function<void()> callback_;
};

} // namespace

DesktopPage::DesktopPage(const Storage &storage, const Trash &trash, QWidget *parent)
    : QWidget(parent), storage_(storage), trash_(trash), grid_(new FolderGridWidget(this))
{
    page_frame(this)->addWidget(grid_);
    hint_ = hint_label(QStringLiteral("Double-click a folder to open it."), grid_->viewport());
    grid_->viewport()->installEventFilter(new AfterResize(this, [this] { place_hint(); }));
    connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, this, &DesktopPage::place_hint);
}

void DesktopPage::refresh(bool keep_selection)
{
    const QVariantList selected =
        keep_selection ? selected_data(grid_, Qt::UserRole + 2) : QVariantList();

    std::vector<Category> folders = storage_.categories();
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category &a, const Category &b) { return a.order < b.order; });
    FolderTally read;
    const FolderTally *tally = storage_.pending_tally();
    if (!tally) {
        for (const Link &link : storage_.links())
            read.add(link.category_id);
        tally = &read;
    }
    // Refilling scrolls the grid back to the top; keep the user's place.
    const int scrolled = grid_->verticalScrollBar()->value();
    grid_->set_folders(folders, tally->counts(), DEFAULT_FOLDER_NAME);
    grid_->set_trash_entry(int(trash_.items.size()));
    grid_->verticalScrollBar()->setValue(scrolled);
    shown_ = storage_.categories();
    hint_->setVisible(tally->links() == 0);
    place_hint();

    reselect(grid_, Qt::UserRole + 2, selected);
}

void DesktopPage::place_hint()
{
    if (!hint_->isVisibleTo(grid_))
        return;
    hint_->adjustSize();
    const QAbstractItemModel *model = grid_->model();
    const int rows = model->rowCount();
    if (rows == 0)
        return;
    const QRect first = grid_->visualRect(model->index(0, 0));
    const QRect last = grid_->visualRect(model->index(rows - 1, 0));
    // The text lines up with the first folder; the label's padding is the gap.
    const QRect inner = hint_->contentsRect();
    hint_->move(first.left() - inner.left(), last.bottom() + 1);
}

} // namespace orvane
