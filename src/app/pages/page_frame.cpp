#include "pages/page_frame.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace orvane {

QVBoxLayout *page_frame(QWidget *page)
{
    page->setObjectName(QStringLiteral("desktopContent"));
    auto layout = new QVBoxLayout(page);
    layout->setContentsMargins(22, 18, 22, 22);
    return layout;
}

QLabel *hint_label(const QString &text, QWidget *parent)
{
    auto label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("emptyState"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

QVariantList selected_data(const QAbstractItemView *view, int role)
{
    QVariantList out;
    if (!view->selectionModel())
        return out;
    for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
        out << index.data(role);
    return out;
}

void reselect(QAbstractItemView *view, int role, const QVariantList &wanted)
{
    if (wanted.isEmpty() || !view->model() || !view->selectionModel())
        return;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (!wanted.contains(index.data(role)))
            continue;
        view->selectionModel()->select(index, QItemSelectionModel::Select);
        if (!view->currentIndex().isValid() || !wanted.contains(view->currentIndex().data(role)))
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
}

} // namespace orvane
