#pragma once

// What the pages share: their frame and their hints.

#include <QString>
#include <QVariantList>

class QAbstractItemView;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace orvane {

// Lays `page` out as a page of the stack: the content area's margins and name.
QVBoxLayout *page_frame(QWidget *page);
// A hint on a page that shows nothing to act on yet; hidden at first.
QLabel *hint_label(const QString &text, QWidget *parent);

// The item data under `role` of a view's selected items, and the same items
// selected again after a refill.
QVariantList selected_data(const QAbstractItemView *view, int role);
void reselect(QAbstractItemView *view, int role, const QVariantList &wanted);

} // namespace orvane
