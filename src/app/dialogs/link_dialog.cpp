#include "dialogs/link_dialog.h"

#include "core/text_limit.h"
#include "core/web_address.h"

#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace orvane {

const QString LinkDialog::DEFAULT_SWATCH = QStringLiteral("#ffffff");

namespace {

QLabel *field_label(const QString &text, QWidget *parent)
{
    auto label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

LinkDialog::LinkDialog(QWidget *parent, const std::optional<Link> &link)
    : QDialog(parent), _editing(link.has_value())
{
    if (link)
        _color = link->color;

    setWindowTitle(_editing ? QStringLiteral("Edit Link") : QStringLiteral("Add Link"));
    setMinimumWidth(420);

    auto layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);

    notice_label = new QLabel(this);
    notice_label->setObjectName(QStringLiteral("dialogNotice"));
    notice_label->setTextFormat(Qt::PlainText);
    notice_label->setWordWrap(true);
    notice_label->hide();
    layout->addWidget(notice_label);

    layout->addWidget(field_label(QStringLiteral("TITLE"), this));
    title_edit = new QLineEdit(this);
    title_edit->setPlaceholderText(QStringLiteral("e.g. Example"));
    title_edit->setAccessibleName(QStringLiteral("Title"));
    layout->addWidget(title_edit);

    layout->addWidget(field_label(QStringLiteral("URL"), this));
    url_edit = new QLineEdit(this);
    url_edit->setPlaceholderText(QStringLiteral("e.g. https://example.com"));
    url_edit->setAccessibleName(QStringLiteral("URL"));
    layout->addWidget(url_edit);
    // Why an address is refused, under the field, until it is edited.
    url_error = new QLabel(this);
    url_error->setObjectName(QStringLiteral("fieldError"));
    url_error->setWordWrap(true);
    url_error->hide();
    layout->addWidget(url_error);
    connect(url_edit, &QLineEdit::textEdited, url_error, &QLabel::hide);

    layout->addWidget(field_label(QStringLiteral("DESCRIPTION (optional)"), this));
    desc_edit = new QTextEdit(this);
    desc_edit->setAccessibleName(QStringLiteral("Description"));
    // Enter is a new line in a note; Ctrl+Enter saves from there.
    desc_edit->installEventFilter(this);
    desc_edit->setAcceptRichText(false);
    desc_edit->setPlaceholderText(QStringLiteral("A short note about this link..."));
    desc_edit->setFixedHeight(70);
    // Tab moves on, so the keyboard reaches Save; a note needs no tab characters.
    desc_edit->setTabChangesFocus(true);
    layout->addWidget(desc_edit);

    layout->addWidget(field_label(QStringLiteral("ICON COLOR (optional)"), this));
    auto color_row = new QHBoxLayout;
    color_btn = new QPushButton(this);
    color_btn->setFixedSize(40, 32);
    color_hint = field_label(QStringLiteral("No color: white with black border"), this);
    reset_btn = new QPushButton(QStringLiteral("Reset"), this);
    reset_btn->setObjectName(QStringLiteral("secondaryButton"));
    color_row->addWidget(color_btn);
    color_row->addWidget(color_hint, 1);
    color_row->addWidget(reset_btn);
    layout->addLayout(color_row);

    folder_label_ = field_label(QStringLiteral("FOLDER"), this);
    folder_label_->hide();
    layout->addWidget(folder_label_);
    folder_box = new QComboBox(this);
    folder_box->hide();
    layout->addWidget(folder_box);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_btn->setObjectName(QStringLiteral("secondaryButton"));
    save_btn = new QPushButton(QStringLiteral("Save"), this);
    buttons->addWidget(cancel_btn);
    buttons->addWidget(save_btn);
    layout->addLayout(buttons);

    connect(color_btn, &QPushButton::clicked, this, &LinkDialog::_pick_color);
    connect(reset_btn, &QPushButton::clicked, this, &LinkDialog::_reset_color);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_btn, &QPushButton::clicked, this, &LinkDialog::_on_save);

    // Enter in a one-line field saves; a focused button takes Enter itself.
    save_btn->setDefault(true);

    // One character past the limit, so that a paste past it is cut short
    // (a line edit's default keeps half the limit) and refused at Save.
    title_edit->setMaxLength(int(MAX_TEXT_LENGTH) + 1);
    url_edit->setMaxLength(int(MAX_TEXT_LENGTH) + 1);

    if (link) {
        title_edit->setText(link->title);
        url_edit->setText(link->url);
        desc_edit->setPlainText(link->description);
    }
    _refresh_color_button();
}

LinkValues LinkDialog::get_values() const
{
    return {title_edit->text().trimmed(), url_edit->text().trimmed(),
            desc_edit->toPlainText().trimmed(), _color};
}

void LinkDialog::set_notice(const QString &text)
{
    notice_label->setText(text);
    notice_label->setVisible(!text.isEmpty());
}

void LinkDialog::set_folder_choice(const std::vector<Category> &folders, const QString &base_name,
                                   const CategoryId &selected)
{
    folder_box->clear();
    folder_box->addItem(base_name);
    for (const Category &folder : folders) {
        folder_box->addItem(folder.name, folder.id);
        if (selected && *selected == folder.id)
            folder_box->setCurrentIndex(folder_box->count() - 1);
    }
    folder_label_->show();
    folder_box->show();
}

CategoryId LinkDialog::chosen_folder() const
{
    const QVariant id = folder_box->currentData();
    return id.isValid() ? CategoryId(id.toString()) : std::nullopt;
}

void LinkDialog::_refresh_color_button()
{
    if (_color && !_color->isEmpty()) {
        color_btn->setStyleSheet(
            QStringLiteral("background-color: %1; border: 1px solid #55555a; border-radius: 6px;")
                .arg(*_color));
        color_hint->setText(QStringLiteral("Selected color: %1").arg(*_color));
        color_btn->setAccessibleName(QStringLiteral("Icon colour, %1").arg(*_color));
    } else {
        color_btn->setStyleSheet(QStringLiteral(
            "background-color: #ffffff; border: 2px solid #111111; border-radius: 6px;"));
        color_hint->setText(QStringLiteral("No color: white with black border"));
        color_btn->setAccessibleName(QStringLiteral("Icon colour, none"));
    }
}

void LinkDialog::_pick_color()
{
    // A stored text that names no colour starts the picker at the default
    // swatch rather than at whatever an invalid QColor shows.
    QColor start(DEFAULT_SWATCH);
    if (_color && !_color->isEmpty()) {
        const QColor stored = QColor::fromString(*_color);
        if (stored.isValid())
            start = stored;
    }
    const QColor picked = QColorDialog::getColor(start, this, QStringLiteral("Choose a color"));
    if (!picked.isValid())
        return;
    _color = picked.name();
    _refresh_color_button();
}

void LinkDialog::_reset_color()
{
    _color.reset();
    _refresh_color_button();
}

bool LinkDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == desc_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            _on_save();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString LinkDialog::address_refusal_text(AddressRefusal refusal)
{
    switch (refusal) {
    case AddressRefusal::not_web:
        return QStringLiteral("Only web addresses can be saved: they start with http:// or "
                              "https://.");
    case AddressRefusal::too_long:
    case AddressRefusal::damaged:
        break;
    }
    return QStringLiteral("This is not a web address: it needs a host name, like example.com, "
                          "and no spaces.");
}

void LinkDialog::_on_save()
{
    const QString title = title_edit->text().trimmed();
    const QString url = url_edit->text().trimmed();
    // After a refusal the field at fault has the focus, its text kept.
    const auto refuse = [this](QWidget *field, const QString &box_title, const QString &text) {
        QMessageBox::warning(this, box_title, text);
        field->setFocus(Qt::OtherFocusReason);
    };
    if (title.isEmpty()) {
        refuse(title_edit, QStringLiteral("Missing title"),
               QStringLiteral("Please enter a title for the link."));
        return;
    }
    if (url.isEmpty()) {
        refuse(url_edit, QStringLiteral("Missing URL"),
               QStringLiteral("Please enter a URL for the link."));
        return;
    }
    const auto too_long = [&refuse](QWidget *field, const QString &what) {
        refuse(field, QStringLiteral("Too long"),
               QStringLiteral("The %1 is longer than %2 characters. Shorten it and save again.")
                   .arg(what, max_text_length_shown()));
    };
    if (title.size() > MAX_TEXT_LENGTH) {
        too_long(title_edit, QStringLiteral("title"));
        return;
    }
    if (desc_edit->toPlainText().trimmed().size() > MAX_TEXT_LENGTH) {
        too_long(desc_edit, QStringLiteral("description"));
        return;
    }
    AddressRefusal refusal = AddressRefusal::damaged;
    const std::optional<QString> address = web_address(url, &refusal);
    if (!address && refusal == AddressRefusal::too_long) {
        too_long(url_edit, QStringLiteral("URL"));
        return;
    }
    if (!address) {
        url_error->setText(address_refusal_text(refusal));
        url_error->show();
        // Taller by the note, rather than squeezing the fields below it.
        layout()->activate();
        resize(width(), std::max(height(), sizeHint().height()));
        url_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    url_error->hide();
    // The field shows what is kept: with its scheme, written in lower case.
    if (*address != url)
        url_edit->setText(*address);
    accept();
}

} // namespace orvane
