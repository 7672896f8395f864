#include "dialogs/link_dialog.h"

#include "core/text_limit.h"
#include "core/web_address.h"

#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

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
    layout->addWidget(title_edit);

    layout->addWidget(field_label(QStringLiteral("URL"), this));
    url_edit = new QLineEdit(this);
    url_edit->setPlaceholderText(QStringLiteral("e.g. https://example.com"));
    layout->addWidget(url_edit);

    layout->addWidget(field_label(QStringLiteral("DESCRIPTION (optional)"), this));
    desc_edit = new QTextEdit(this);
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

    // No default button: Enter in a field must not press Cancel or open a picker.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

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
    } else {
        color_btn->setStyleSheet(QStringLiteral(
            "background-color: #ffffff; border: 2px solid #111111; border-radius: 6px;"));
        color_hint->setText(QStringLiteral("No color: white with black border"));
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

void LinkDialog::_on_save()
{
    const QString title = title_edit->text().trimmed();
    const QString url = url_edit->text().trimmed();
    if (title.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Missing title"),
                             QStringLiteral("Please enter a title for the link."));
        return;
    }
    if (url.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Missing URL"),
                             QStringLiteral("Please enter a URL for the link."));
        return;
    }
    const auto too_long = [this](const QString &what) {
        QMessageBox::warning(this, QStringLiteral("Too long"),
                             QStringLiteral("The %1 is longer than %2 characters. Shorten it and "
                                            "save again.")
                                 .arg(what, max_text_length_shown()));
    };
    if (title.size() > MAX_TEXT_LENGTH) {
        too_long(QStringLiteral("title"));
        return;
    }
    if (desc_edit->toPlainText().trimmed().size() > MAX_TEXT_LENGTH) {
        too_long(QStringLiteral("description"));
        return;
    }
    AddressRefusal refusal = AddressRefusal::damaged;
    const std::optional<QString> address = web_address(url, &refusal);
    if (refusal == AddressRefusal::too_long && !address) {
        too_long(QStringLiteral("URL"));
        return;
    }
    if (!address) {
        QMessageBox::warning(this, QStringLiteral("Invalid URL"),
                             QStringLiteral("Please enter a web address (http or https) for the "
                                            "link."));
        return;
    }
    // The field shows what is kept: with its scheme, written in lower case.
    if (*address != url)
        url_edit->setText(*address);
    accept();
}

} // namespace orvane
