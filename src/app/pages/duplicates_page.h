#pragma once

// The duplicates page: groups of links that share an address, largest
// first, each with the link it would keep checked, to keep one or keep all.

#include "core/duplicates.h"

#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvane {

class Storage;

class DuplicatesPage : public QWidget
{
    Q_OBJECT
public:
    explicit DuplicatesPage(const Storage &storage, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return tree_; }
    QPushButton *keep_one_button() const { return keep_one_; }
    QPushButton *keep_all_button() const { return keep_all_; }
    QPushButton *keep_oldest_button() const { return keep_oldest_; }
    const std::vector<DuplicateGroup> &groups() const { return groups_; }

    // Finds the groups again, leaving out the addresses the user kept.
    void refresh();

Q_SIGNALS:
    // The group's other links go to the Trash.
    void keep_one_requested(const QString &keep_id, const QStringList &trash_ids);
    // The group is shown no more.
    void keep_all_requested(const QString &key);
    // The oldest of every group stays; the others go to the Trash.
    void keep_oldest_requested(const QStringList &trash_ids);

private:
    // The group of the current row (a group or one of its links).
    QTreeWidgetItem *current_group() const;
    void update_buttons();

    const Storage &storage_;
    std::vector<DuplicateGroup> groups_;
    QTreeWidget *tree_;
    QLabel *summary_;
    QPushButton *keep_one_;
    QPushButton *keep_all_;
    QPushButton *keep_oldest_;
};

} // namespace orvane
