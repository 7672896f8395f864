/*
 * Shows deleted items as a list whose rows each carry their trash id under TRASH_ITEM_ROLE, with a
 * note above and Restore, Delete Forever and Empty Trash below. The window fills it through
 * set_rows, and the view reports choices only as signals that carry ids. Restore and delete,
 * whether they come from the buttons or the context menu, both pass through _act, which picks the
 * one-id signal or the many-ids signal. _update_buttons enables the buttons from the selection and
 * runs after every rebuild.
 */
#include "widgets/trash_view.h"

#include "widgets/link_keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

TrashView::TrashView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trashView"));
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto note = new QLabel(
        QStringLiteral("Deleted links and folders stay here for 30 days, then they are removed."),
        this);
    note->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(note);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("trashList"));
    list->setViewMode(QListView::ListMode);
    list->setIconSize(QSize(40, 40));
    list->setSpacing(3);
    list->setUniformItemSizes(true);
    // Extended selection lets Shift and Ctrl pick several rows, which is how _act and the menu
    // come to get more than one id.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setTextElideMode(Qt::ElideRight);
    layout->addWidget(list, 1);

    empty_label = new QLabel(QStringLiteral("The Trash is empty."), this);
    empty_label->setObjectName(QStringLiteral("emptyState"));
    empty_label->setAlignment(Qt::AlignCenter);
    // The label takes the same stretch as the list; set_rows shows exactly one of the two, so they
    // never share the space.
    layout->addWidget(empty_label, 1);

    auto buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    restore_btn = new QPushButton(QStringLiteral("Restore"), this);
    delete_btn = new QPushButton(QStringLiteral("Delete Forever"), this);
    delete_btn->setObjectName(QStringLiteral("secondaryButton"));
    empty_btn = new QPushButton(QStringLiteral("Empty Trash"), this);
    empty_btn->setObjectName(QStringLiteral("dangerButton"));
    for (QPushButton *b : {restore_btn, delete_btn, empty_btn}) {
        b->setCursor(Qt::PointingHandCursor);
        // None becomes an auto-default button, so Enter does not press one just because it had
        // focus.
        b->setAutoDefault(false);
    }
    buttons->addWidget(restore_btn);
    buttons->addWidget(delete_btn);
    buttons->addStretch(1);
    buttons->addWidget(empty_btn);
    layout->addLayout(buttons);

    connect(restore_btn, &QPushButton::clicked, this, [this] { _act(true, selected_ids()); });
    connect(delete_btn, &QPushButton::clicked, this, [this] { _act(false, selected_ids()); });
    connect(list, &QListWidget::itemSelectionChanged, this,
            [this] { Q_EMIT selection_changed(int(list->selectedItems().size())); });
    connect(empty_btn, &QPushButton::clicked, this, &TrashView::empty_requested);
    connect(list, &QListWidget::itemSelectionChanged, this, &TrashView::_update_buttons);
    connect(list, &QWidget::customContextMenuRequested, this, &TrashView::_on_context_menu);
    list->installEventFilter(this);
    // Starts in the empty state: the label is shown, the list and all three buttons are hidden,
    // and Restore and Delete are disabled.
    set_rows({});
}

void TrashView::set_rows(const std::vector<Row> &rows)
{
    // Read before clear() drops every item; only one id survives, so a selection of several rows
    // comes back as at most one.
    const QString selected = selected_id();
    list->clear();
    for (const Row &row : rows) {
        auto item = new QListWidgetItem(row.icon, row.title + QLatin1Char('\n') + row.detail);
        item->setData(TRASH_ITEM_ROLE, row.item_id);
        item->setToolTip(row.detail);
        list->addItem(item);
        if (row.item_id == selected)
            item->setSelected(true);
    }
    // When that id is gone, or nothing was selected, the first row is picked so that Restore and
    // Delete stay usable.
    if (list->selectedItems().isEmpty() && list->count() > 0)
        list->item(0)->setSelected(true);
    list->setVisible(!rows.empty());
    empty_label->setVisible(rows.empty());
    // Nothing to act on: the buttons go with the list.
    for (QPushButton *b : {restore_btn, delete_btn, empty_btn})
        b->setVisible(!rows.empty());
    // With no rows, no selection signal fires, so the buttons are set here as well.
    _update_buttons();
}

QString TrashView::selected_id() const
{
    const QList<QListWidgetItem *> chosen = list->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->data(TRASH_ITEM_ROLE).toString();
}

QStringList TrashView::selected_ids() const
{
    QStringList ids;
    // Walks the rows from top to bottom instead of using selectedItems(), so the ids come in
    // display order.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            ids << list->item(row)->data(TRASH_ITEM_ROLE).toString();
    return ids;
}

void TrashView::_act(bool restore, const QStringList &ids)
{
    // An empty list emits nothing; three ids send one restore_many_requested or
    // delete_many_requested carrying all three.
    if (ids.size() == 1)
        Q_EMIT(restore ? restore_requested(ids.front()) : delete_requested(ids.front()));
    else if (ids.size() > 1)
        Q_EMIT(restore ? restore_many_requested(ids) : delete_many_requested(ids));
}

void TrashView::_update_buttons()
{
    // A selected row whose id is empty counts here as no selection.
    const bool any = !selected_id().isEmpty();
    restore_btn->setEnabled(any);
    delete_btn->setEnabled(any);
}

bool TrashView::eventFilter(QObject *watched, QEvent *event)
{
    // When current_item_menu takes an event on the list, returning true keeps the list from seeing
    // it.
    if (watched == list && current_item_menu(list, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TrashView::_on_context_menu(const QPoint &pos)
{
    // pos is in viewport coordinates; a click on blank space finds no item and shows no menu.
    QListWidgetItem *item = list->itemAt(pos);
    if (!item)
        return;
    // A right-click outside the selection acts on that row alone.
    if (!item->isSelected()) {
        list->clearSelection();
        item->setSelected(true);
    }
    // Taken now: the menu's own event loop may outlive the items.
    const QStringList ids = selected_ids();
    QMenu menu(this);
    QAction *restore =
        menu.addAction(ids.size() == 1 ? QStringLiteral("Restore")
                                       : QStringLiteral("Restore %1 Items").arg(ids.size()));
    menu.addSeparator();
    QAction *remove =
        menu.addAction(ids.size() == 1 ? QStringLiteral("Delete Forever")
                                       : QStringLiteral("Delete %1 Items Forever").arg(ids.size()));
    // exec blocks until the menu closes; a dismissed menu returns null, which matches neither
    // action.
    QAction *chosen = menu.exec(list->viewport()->mapToGlobal(pos));
    if (chosen == restore)
        _act(true, ids);
    else if (chosen == remove)
        _act(false, ids);
}

} // namespace orvane
