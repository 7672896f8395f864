#include "widgets/trash_view.h"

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
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setTextElideMode(Qt::ElideRight);
    layout->addWidget(list, 1);

    empty_label = new QLabel(QStringLiteral("The Trash is empty."), this);
    empty_label->setObjectName(QStringLiteral("emptyState"));
    empty_label->setAlignment(Qt::AlignCenter);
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
        b->setAutoDefault(false);
    }
    buttons->addWidget(restore_btn);
    buttons->addWidget(delete_btn);
    buttons->addStretch(1);
    buttons->addWidget(empty_btn);
    layout->addLayout(buttons);

    connect(restore_btn, &QPushButton::clicked, this, [this] {
        if (const QString id = selected_id(); !id.isEmpty())
            Q_EMIT restore_requested(id);
    });
    connect(delete_btn, &QPushButton::clicked, this, [this] {
        if (const QString id = selected_id(); !id.isEmpty())
            Q_EMIT delete_requested(id);
    });
    connect(empty_btn, &QPushButton::clicked, this, &TrashView::empty_requested);
    connect(list, &QListWidget::itemSelectionChanged, this, &TrashView::_update_buttons);
    connect(list, &QWidget::customContextMenuRequested, this, &TrashView::_on_context_menu);
    set_rows({});
}

void TrashView::set_rows(const std::vector<Row> &rows)
{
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
    if (list->selectedItems().isEmpty() && list->count() > 0)
        list->item(0)->setSelected(true);
    list->setVisible(!rows.empty());
    empty_label->setVisible(rows.empty());
    // Nothing to act on: the buttons go with the list.
    for (QPushButton *b : {restore_btn, delete_btn, empty_btn})
        b->setVisible(!rows.empty());
    _update_buttons();
}

QString TrashView::selected_id() const
{
    const QList<QListWidgetItem *> chosen = list->selectedItems();
    return chosen.isEmpty() ? QString() : chosen.first()->data(TRASH_ITEM_ROLE).toString();
}

void TrashView::_update_buttons()
{
    const bool any = !selected_id().isEmpty();
    restore_btn->setEnabled(any);
    delete_btn->setEnabled(any);
}

void TrashView::_on_context_menu(const QPoint &pos)
{
    QListWidgetItem *item = list->itemAt(pos);
    if (!item)
        return;
    // Taken now: the menu's own event loop may outlive the item.
    const QString id = item->data(TRASH_ITEM_ROLE).toString();
    QMenu menu(this);
    QAction *restore = menu.addAction(QStringLiteral("Restore"));
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("Delete Forever"));
    QAction *chosen = menu.exec(list->viewport()->mapToGlobal(pos));
    if (chosen == restore)
        Q_EMIT restore_requested(id);
    else if (chosen == remove)
        Q_EMIT delete_requested(id);
}

} // namespace orvane
