#pragma once

// The trash page: what was deleted, newest first, with Restore, Delete
// Forever and Empty Trash. A view only: it shows rows and reports choices by
// trash item id.

#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace orvane {

constexpr int TRASH_ITEM_ROLE = Qt::UserRole + 3;

class TrashView : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString item_id;
        QString title;
        QString detail; // where it came from and when it was deleted
        QIcon icon;
    };

    explicit TrashView(QWidget *parent = nullptr);

    // Keeps the selected row selected when it is still given.
    void set_rows(const std::vector<Row> &rows);
    // The id of the selected row, or empty.
    QString selected_id() const;
    // Every selected row's id, in the order shown.
    QStringList selected_ids() const;

    QListWidget *list = nullptr;
    QLabel *empty_label = nullptr;
    QPushButton *restore_btn = nullptr;
    QPushButton *delete_btn = nullptr;
    QPushButton *empty_btn = nullptr;

Q_SIGNALS:
    void restore_requested(const QString &item_id);
    void delete_requested(const QString &item_id);
    void restore_many_requested(const QStringList &item_ids);
    void delete_many_requested(const QStringList &item_ids);
    void selection_changed(int count);
    void empty_requested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Restore or delete the rows with these ids: one row's signal, or the many's.
    void _act(bool restore, const QStringList &ids);
    void _update_buttons();
    void _on_context_menu(const QPoint &pos);
};

} // namespace orvane
