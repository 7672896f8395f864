#include "pages/page_frame.h"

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

} // namespace orvane
