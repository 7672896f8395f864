#include "widgets/toolbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace orvane {

namespace {

// Paints its text cut to the width it is given and asks for no more than an
// ellipsis, so a long folder name never widens the window.
class ElidingLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + m.left() + m.right(),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        const QRect area = contentsRect();
        style()->drawItemText(
            &painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
            isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()),
            foregroundRole());
    }
};

QPushButton *pill_button(const QString &text, const char *object_name, QWidget *parent)
{
    auto button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(object_name));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

Toolbar::Toolbar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbar"));
    // A QWidget subclass paints its style sheet background only when asked.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(60);
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 8, 18, 8);
    layout->setSpacing(10);

    back_ = pill_button(QStringLiteral("\u2190  Back"), "pillButtonOutline", this);
    back_->setVisible(false);
    layout->addWidget(back_);

    title_ = new ElidingLabel(this);
    title_->setObjectName(QStringLiteral("appTitle"));
    // Folder names are user text and must never be read as markup.
    title_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("\U0001F50D  Search all links..."));
    search_->setFixedWidth(240);
    search_->setClearButtonEnabled(true);
    // The placeholder is no name: a screen reader reads it only while empty.
    search_->setAccessibleName(QStringLiteral("Search all links"));
    if (auto *clear = search_->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(QStringLiteral("Clear search"));
        clear->setToolTip(QStringLiteral("Clear search"));
    }
    layout->addWidget(search_);

    layout->addStretch(1);

    new_folder_ = pill_button(QStringLiteral("+ New Folder"), "pillButton", this);
    layout->addWidget(new_folder_);

    add_link_ = pill_button(QStringLiteral("+ Add Link"), "pillButton", this);
    add_link_->setVisible(false);
    layout->addWidget(add_link_);

    options_ = pill_button(QStringLiteral("Options"), "pillButtonOutline", this);
    options_->setVisible(false);
    layout->addWidget(options_);

    settings_ = pill_button(QStringLiteral("Settings"), "pillButtonOutline", this);
    layout->addWidget(settings_);
}

void Toolbar::set_title(const QString &text, bool app_title)
{
    title_->setText(text);
    const QString name =
        app_title ? QStringLiteral("appTitle") : QStringLiteral("folderHeaderTitle");
    if (title_->objectName() == name)
        return;
    title_->setObjectName(name);
    // Style sheets are not re-applied when only the object name changes.
    title_->style()->unpolish(title_);
    title_->style()->polish(title_);
    title_->update();
}

} // namespace orvane
