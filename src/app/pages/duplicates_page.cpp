#include "pages/duplicates_page.h"

#include "core/library_commands.h"
#include "core/storage.h"
#include "pages/page_frame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int LINK_ROLE = Qt::UserRole + 1;
constexpr int GROUP_ROLE = Qt::UserRole + 2; // the group's index, on group rows

QString cell_text(const Link &link)
{
    if (!link.x || !link.y)
        return QStringLiteral("not placed");
    return QStringLiteral("column %1, row %2")
        .arg(qint64(link.x->value) + 1)
        .arg(qint64(link.y->value) + 1);
}

} // namespace

DuplicatesPage::DuplicatesPage(const Storage &storage, QWidget *parent)
    : QWidget(parent), storage_(storage), tree_(new QTreeWidget(this)), summary_(new QLabel(this)),
      keep_one_(new QPushButton(QStringLiteral("Keep One"), this)),
      keep_all_(new QPushButton(QStringLiteral("Keep All"), this)),
      keep_oldest_(new QPushButton(QStringLiteral("Keep Oldest in Every Group"), this))
{
    QVBoxLayout *layout = page_frame(this);
    summary_->setObjectName(QStringLiteral("fieldLabel"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    tree_->setObjectName(QStringLiteral("duplicatesList"));
    tree_->setAccessibleName(QStringLiteral("Duplicate links"));
    tree_->setColumnCount(3);
    tree_->setHeaderLabels(
        {QStringLiteral("Title"), QStringLiteral("Folder"), QStringLiteral("Place")});
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setStretchLastSection(false);
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(false);
    layout->addWidget(tree_, 1);

    auto buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    keep_one_->setToolTip(QStringLiteral("Keep the checked link of this group and move the "
                                         "others to the Trash"));
    keep_all_->setToolTip(QStringLiteral("Keep every link of this group and stop showing it"));
    keep_all_->setObjectName(QStringLiteral("secondaryButton"));
    keep_oldest_->setObjectName(QStringLiteral("secondaryButton"));
    for (QPushButton *b : {keep_one_, keep_all_, keep_oldest_}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
    }
    buttons->addWidget(keep_one_);
    buttons->addWidget(keep_all_);
    buttons->addStretch(1);
    buttons->addWidget(keep_oldest_);
    layout->addLayout(buttons);

    // One checked link per group: checking one unchecks its siblings.
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        QTreeWidgetItem *group = item->parent();
        if (column != 0 || !group || item->checkState(0) != Qt::Checked)
            return;
        const QSignalBlocker quiet(tree_);
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i) != item)
                group->child(i)->setCheckState(0, Qt::Unchecked);
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, &DuplicatesPage::update_buttons);

    connect(keep_one_, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem *group = current_group();
        if (!group)
            return;
        QString keep;
        QStringList others;
        for (int i = 0; i < group->childCount(); ++i) {
            const QString id = group->child(i)->data(0, LINK_ROLE).toString();
            if (group->child(i)->checkState(0) == Qt::Checked && keep.isEmpty())
                keep = id;
            else
                others << id;
        }
        if (!keep.isEmpty())
            Q_EMIT keep_one_requested(keep, others);
    });
    connect(keep_all_, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem *group = current_group())
            Q_EMIT keep_all_requested(groups_[std::size_t(group->data(0, GROUP_ROLE).toInt())].key);
    });
    connect(keep_oldest_, &QPushButton::clicked, this, [this] {
        QStringList others;
        for (const DuplicateGroup &group : groups_)
            for (std::size_t i = 1; i < group.link_ids.size(); ++i)
                others << group.link_ids[i];
        if (!others.isEmpty())
            Q_EMIT keep_oldest_requested(others);
    });
}

void DuplicatesPage::refresh()
{
    const std::vector<Link> &links = storage_.links();
    QSet<QString> kept;
    if (const JsonValue *list = storage_.settings.find(u"kept_duplicates");
        list && list->is_array())
        for (const JsonValue &key : list->as_array())
            if (key.is_string())
                kept.insert(key.as_string());
    groups_ = find_duplicates(links, kept);

    QHash<QString, const Link *> by_id;
    by_id.reserve(int(links.size()));
    for (const Link &link : links)
        by_id.insert(link.id, &link);
    QHash<QString, QString> folder_names;
    for (const Category &folder : storage_.categories())
        folder_names.insert(folder.id, folder.name);

    // The group shown before stays current.
    QTreeWidgetItem *before = current_group();
    const QString current_key =
        before ? before->data(0, Qt::AccessibleDescriptionRole).toString() : QString();
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    QTreeWidgetItem *current = nullptr;
    int duplicates = 0;
    // Built apart and added at once: thousands of groups added and expanded
    // one by one lay the tree out again each time.
    QList<QTreeWidgetItem *> headers;
    headers.reserve(int(groups_.size()));
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const DuplicateGroup &group = groups_[g];
        auto *header = new QTreeWidgetItem;
        headers << header;
        header->setText(0,
                        QStringLiteral("%1 (%2 links)").arg(group.key).arg(group.link_ids.size()));
        header->setData(0, GROUP_ROLE, int(g));
        header->setData(0, Qt::AccessibleDescriptionRole, group.key);
        header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const QString keeper = suggested_keeper(group, by_id);
        for (const QString &id : group.link_ids) {
            const Link *link = by_id.value(id, nullptr);
            if (!link)
                continue;
            auto *row = new QTreeWidgetItem(header);
            row->setText(0, link->title.isEmpty() ? link->url : link->title);
            row->setText(1, link->category_id ? folder_names.value(*link->category_id)
                                              : DEFAULT_FOLDER_NAME);
            row->setText(2, cell_text(*link));
            row->setToolTip(0, link->url);
            row->setData(0, LINK_ROLE, id);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            row->setCheckState(0, id == keeper ? Qt::Checked : Qt::Unchecked);
        }
        duplicates += int(group.link_ids.size()) - 1;
        if (group.key == current_key)
            current = header;
    }
    tree_->addTopLevelItems(headers);
    tree_->expandAll();
    for (QTreeWidgetItem *header : std::as_const(headers))
        header->setFirstColumnSpanned(true);
    if (!current && tree_->topLevelItemCount() > 0)
        current = tree_->topLevelItem(0);
    tree_->setCurrentItem(current);

    summary_->setText(groups_.empty()
                          ? QStringLiteral("No duplicate links: every address is in the library "
                                           "once.")
                          : QStringLiteral("%1 addresses are in the library more than once (%2 "
                                           "extra links). Check the link to keep in a group, "
                                           "then Keep One; Keep All stops showing a group.")
                                .arg(groups_.size())
                                .arg(duplicates));
    update_buttons();
}

QTreeWidgetItem *DuplicatesPage::current_group() const
{
    QTreeWidgetItem *item = tree_->currentItem();
    while (item && item->parent())
        item = item->parent();
    return item;
}

void DuplicatesPage::update_buttons()
{
    const bool any = current_group() != nullptr;
    keep_one_->setEnabled(any);
    keep_all_->setEnabled(any);
    keep_oldest_->setEnabled(!groups_.empty());
    tree_->setVisible(!groups_.empty());
    keep_one_->setVisible(!groups_.empty());
    keep_all_->setVisible(!groups_.empty());
    keep_oldest_->setVisible(!groups_.empty());
}

} // namespace orvane
