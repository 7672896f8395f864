/*
 * Shows a palette over its parent widget: every edit of the text box emits text_changed, the owner
 * answers through set_rows, and place() resizes the frame to fit the rows. The text box keeps the
 * focus throughout, and an event filter on it turns arrow and page keys into moves of the list's
 * current row, Enter into open_requested and Alt+Enter into show_requested. The palette hides on
 * Escape, when the focus leaves it, and after acting. A second filter on the parent re-places the
 * palette when the parent is resized while it is shown.
 */
#include "widgets/quick_launcher.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int WIDTH = 640;
constexpr int MARGIN = 24;
constexpr int ICON = 24;

} // namespace

QuickLauncher::QuickLauncher(QWidget *parent)
    : QFrame(parent), text_box_(new QLineEdit(this)), list_(new QListWidget(this))
{
    setObjectName(QStringLiteral("quickLauncher"));
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    text_box_->setObjectName(QStringLiteral("quickLauncherText"));
    text_box_->setPlaceholderText(QStringLiteral("Open a link\u2026"));
    text_box_->setClearButtonEnabled(true);
    list_->setObjectName(QStringLiteral("quickLauncherList"));
    list_->setIconSize(QSize(ICON, ICON));
    list_->setUniformItemSizes(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(text_box_);
    layout->addWidget(list_);
    connect(text_box_, &QLineEdit::textChanged, this, &QuickLauncher::text_changed);
    // One click opens, as Enter does: the list never takes the focus.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        list_->setCurrentItem(item);
        act(false);
    });
    text_box_->installEventFilter(this);
    // The parent is dereferenced here and in place(), so a launcher needs a non-null parent.
    parent->installEventFilter(this);
    hide();
}

void QuickLauncher::open()
{
    place();
    show();
    raise();
    text_box_->clear();
    // clear() emits textChanged only when the box held text, so this emit makes the owner fill
    // rows for an empty query on every open.
    Q_EMIT text_changed(QString());
    text_box_->setFocus(Qt::ShortcutFocusReason);
}

void QuickLauncher::set_rows(const std::vector<LauncherRow> &rows)
{
    // Updates stay off while items are replaced, so the list is not repainted after each one.
    list_->setUpdatesEnabled(false);
    list_->clear();
    for (const LauncherRow &row : rows) {
        const QString second = row.folder.isEmpty()
                                   ? row.address
                                   : QStringLiteral("%1  \u00b7  %2").arg(row.address, row.folder);
        auto *item = new QListWidgetItem(row.icon, row.title + QLatin1Char('\n') + second, list_);
        // chosen_id() reads the link id back from this role.
        item->setData(Qt::UserRole, row.link_id);
        item->setToolTip(row.address);
    }
    // The top row is selected at once, so Enter acts on the best match without any arrow key.
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    list_->setUpdatesEnabled(true);
    place();
}

QString QuickLauncher::chosen_id() const
{
    const QListWidgetItem *item = list_->currentItem();
    if (!item && list_->count() > 0)
        item = list_->item(0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void QuickLauncher::act(bool show_it)
{
    const QString id = chosen_id();
    // With no rows there is no id, and the palette stays open.
    if (id.isEmpty())
        return;
    hide();
    if (show_it)
        Q_EMIT show_requested(id);
    else
        Q_EMIT open_requested(id);
}

void QuickLauncher::place()
{
    QWidget *owner = parentWidget();
    // For example, an owner 500 px wide gives min(640, 452) = 452, placed at x = (500 - 452) / 2 =
    // 24.
    const int width = std::min(WIDTH, owner->width() - 2 * MARGIN);
    // The list is sized for at least one row and at most MAX_ROWS, so 30 results show 12 rows and
    // scroll.
    const int rows = std::max(1, std::min(list_->count(), MAX_ROWS));
    const int row_height = list_->count() > 0 ? list_->sizeHintForRow(0) : 0;
    list_->setFixedHeight(rows * row_height + 2 * list_->frameWidth() + 4);
    list_->setVisible(list_->count() > 0);
    adjustSize();
    setGeometry((owner->width() - width) / 2, MARGIN * 3, width,
                std::min(sizeHint().height(), owner->height() - MARGIN * 4));
}

bool QuickLauncher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize && isVisible())
            place();
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // A click elsewhere in the window closes the palette.
        if (!isAncestorOf(QApplication::focusWidget()))
            hide();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        hide();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        act(key->modifiers() & Qt::AltModifier);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        // The keys are consumed even with no rows, so they never move the text box cursor.
        if (list_->count() == 0)
            return true;
        const int step = key->key() == Qt::Key_Down       ? 1
                         : key->key() == Qt::Key_Up       ? -1
                         : key->key() == Qt::Key_PageDown ? MAX_ROWS
                                                          : -MAX_ROWS;
        // For example, on row 5 of 8, PageDown gives 5 + 12 = 17, clamped to row 7.
        list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, list_->count() - 1));
        return true;
    }
    default:
        return false;
    }
}

} // namespace orvane
