#pragma once

// What the pages share: their frame and their hints.

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace orvane {

// Lays `page` out as a page of the stack: the content area's margins and name.
QVBoxLayout *page_frame(QWidget *page);
// A hint on a page that shows nothing to act on yet; hidden at first.
QLabel *hint_label(const QString &text, QWidget *parent);

} // namespace orvane
