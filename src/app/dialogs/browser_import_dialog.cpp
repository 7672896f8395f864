#include "dialogs/browser_import_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

namespace {

QLabel *wrapped_label(const QString &text)
{
    auto label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Greys a row whatever the theme: the style sheet gives every widget the
// theme's text colour, disabled or not.
void grey_out(QWidget *row)
{
    auto effect = new QGraphicsOpacityEffect(row);
    effect->setOpacity(0.55);
    row->setGraphicsEffect(effect);
}

constexpr int BOX = 16;     // the square's side
constexpr int TEXT_AT = 28; // where the text starts

// A check box painted in the theme's text colour. The theme's style sheet
// makes every dialog widget's background transparent, which leaves an
// unticked box of the platform style invisible on a dark theme and gives no
// sign of focus.
class ProfileBox : public QCheckBox
{
public:
    explicit ProfileBox(const QString &text) : QCheckBox(text) {}

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        return {TEXT_AT + metrics.horizontalAdvance(text()) + 6,
                std::max(metrics.height(), BOX) + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        QColor paper = window()->palette().color(QPalette::Window);
        if (paper.alpha() < 255)
            paper = ink.lightness() > 128 ? QColor(20, 23, 38) : QColor(Qt::white);
        const QRectF box(3, (height() - BOX) / 2.0, BOX, BOX);

        if (hasFocus()) {
            QColor ring = ink;
            ring.setAlphaF(0.6);
            p.setPen(QPen(ring, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), 6, 6);
        }
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRoundedRect(box, 4, 4);
            p.setPen(QPen(paper, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF tick[3] = {{box.left() + 3.8, box.center().y() + 0.3},
                                     {box.left() + 6.8, box.bottom() - 4.2},
                                     {box.right() - 3.5, box.top() + 4.5}};
            p.drawPolyline(tick, 3);
        } else {
            QColor edge = ink;
            edge.setAlphaF(0.7);
            p.setPen(QPen(edge, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 4, 4);
        }
        p.setPen(ink);
        p.drawText(QRect(TEXT_AT, 0, width() - TEXT_AT, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
};

} // namespace

BrowserImportDialog::BrowserImportDialog(const std::vector<BrowserBookmarks> &found,
                                         QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import from a Browser"));
    setMinimumWidth(500);

    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto intro = wrapped_label(
        found.empty()
            ? QStringLiteral("No browser profiles were found on this computer. Export the "
                             "bookmarks from your browser to an HTML file and use \"Import Browser "
                             "Bookmarks...\" on the Backup tab instead.")
            : QStringLiteral("Choose the browser profiles to bring bookmarks in from. Each "
                             "browser folder becomes a folder named by its path, such as "
                             "\"Bookmarks Toolbar / Dev\"; links already there are skipped."));
    intro->setAccessibleName(intro->text());
    layout->addWidget(intro);

    auto list = new QWidget;
    auto rows = new QVBoxLayout(list);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(8);
    for (const BrowserBookmarks &entry : found) {
        const QString title = browser_profile_title(entry.profile);
        const bool usable = entry.readable() && entry.count() > 0;
        auto row = new QWidget;
        auto row_layout = new QVBoxLayout(row);
        row_layout->setContentsMargins(0, 0, 0, 0);
        row_layout->setSpacing(2);
        auto box = new ProfileBox(entry.readable() ? title + QLatin1Char(' ') +
                                                         bookmark_count_text(entry.count())
                                                   : title);
        box->setAccessibleName(box->text());
        box->setToolTip(QDir::toNativeSeparators(entry.profile.directory));
        box->setEnabled(usable);
        row_layout->addWidget(box);
        if (!entry.readable()) {
            auto reason = wrapped_label(entry.problem);
            reason->setContentsMargins(TEXT_AT, 0, 0, 0);
            reason->setAccessibleName(entry.problem);
            box->setAccessibleDescription(entry.problem);
            row_layout->addWidget(reason);
        }
        if (!usable)
            grey_out(row);
        boxes_.push_back(box);
        rows->addWidget(row);
    }
    rows->addStretch();

    // Ticked at the start: each browser's default profile, else the only
    // profile there is to take.
    int usable_count = 0;
    for (QCheckBox *box : boxes_)
        usable_count += box->isEnabled() ? 1 : 0;
    for (size_t i = 0; i < found.size(); ++i) {
        if (boxes_[i]->isEnabled() && (found[i].profile.is_default || usable_count == 1))
            boxes_[i]->setChecked(true);
    }

    auto scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setAccessibleName(QStringLiteral("Browser profiles"));
    // Not a stop of its own for Tab: the profiles in it are.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVisible(!found.empty());
    // Tall enough for every row up to about eight; more scroll.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 300));
    layout->addWidget(scroll, 1);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName(QStringLiteral("secondaryButton"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    import_ = new QPushButton(QStringLiteral("Import"));
    import_->setAccessibleName(QStringLiteral("Import"));
    import_->setDefault(true);
    connect(import_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(import_);
    layout->addLayout(buttons);

    for (QCheckBox *box : boxes_)
        connect(box, &QCheckBox::toggled, this, &BrowserImportDialog::update_import);
    update_import();
}

std::vector<int> BrowserImportDialog::chosen() const
{
    std::vector<int> out;
    for (size_t i = 0; i < boxes_.size(); ++i) {
        if (boxes_[i]->isEnabled() && boxes_[i]->isChecked())
            out.push_back(int(i));
    }
    return out;
}

void BrowserImportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Space then ticks a profile straight away.
    const auto first = std::find_if(boxes_.begin(), boxes_.end(),
                                    [](const QCheckBox *box) { return box->isEnabled(); });
    if (first != boxes_.end())
        (*first)->setFocus(Qt::OtherFocusReason);
    else
        cancel_->setFocus(Qt::OtherFocusReason);
}

void BrowserImportDialog::update_import()
{
    import_->setEnabled(!chosen().empty());
}

} // namespace orvane
