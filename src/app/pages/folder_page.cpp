#include "pages/folder_page.h"

#include "core/storage.h"
#include "pages/page_frame.h"
#include "widgets/desktop_canvas.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

FolderPage::FolderPage(const Storage &storage, FaviconService *favicons, LinkHealthChecker *health,
                       QWidget *parent)
    : QWidget(parent), storage_(storage), canvas_(new DesktopCanvas(favicons, health)),
      scroll_(new QScrollArea(this))
{
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    // Scoped to the viewport: a bare declaration would reach every tile, its
    // tooltip and its menu, and take their fills away.
    scroll_->viewport()->setStyleSheet(
        QStringLiteral("#qt_scrollarea_viewport { background: transparent; }"));
    scroll_->setWidget(canvas_);
    // Keys reach the canvas when it, rather than a tile, has the focus.
    canvas_->setFocusPolicy(Qt::StrongFocus);
    hint_ = hint_label(QStringLiteral("No links yet. Use + Add Link."), canvas_);
    page_frame(this)->addWidget(scroll_);
    scroll_->installEventFilter(this);
}

bool FolderPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scroll_ && event->type() == QEvent::Resize)
        fit_columns();
    return QWidget::eventFilter(watched, event);
}

void FolderPage::fit_columns()
{
    const int frame = 2 * scroll_->frameWidth();
    const int bar = scroll_->verticalScrollBar()->sizeHint().width();
    const int width = scroll_->width() - frame - bar - 2 * MARGIN;
    canvas_->set_flow_columns(std::max(1, width / CELL_W));
}

void FolderPage::show_folder(const CategoryId &folder)
{
    folder_ = folder;
    fit_columns();
    refresh();
}

void FolderPage::show_link(const QString &link_id)
{
    canvas_->select_tile(link_id);
    if (QWidget *tile = canvas_->tile(link_id))
        scroll_->ensureWidgetVisible(tile);
    canvas_->setFocus(Qt::OtherFocusReason);
}

void FolderPage::refresh(bool keep_place)
{
    const std::optional<QString> selected = canvas_->_selected_id;
    const QPoint at(scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value());

    const std::vector<Link> links = storage_.get_links_for_category(folder_);
    canvas_->set_links(links);
    hint_->setVisible(links.empty());
    if (links.empty())
        adjust_hint();

    if (!keep_place)
        return;
    if (selected && canvas_->tile(*selected))
        canvas_->select_tile(selected);
    scroll_->horizontalScrollBar()->setValue(at.x());
    scroll_->verticalScrollBar()->setValue(at.y());
}

void FolderPage::adjust_hint()
{
    hint_->adjustSize();
    hint_->move(0, 0);
}

} // namespace orvane
