#include "dialogs/category_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

CategoryDialog::CategoryDialog(QWidget *parent, const std::optional<QString> &current_name)
    : QDialog(parent), _editing(current_name.has_value())
{
    setWindowTitle(_editing ? QStringLiteral("Rename Folder") : QStringLiteral("New Folder"));
    setMinimumWidth(340);

    auto layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);

    auto label = new QLabel(QStringLiteral("NAME"), this);
    label->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(label);
    name_edit = new QLineEdit(this);
    name_edit->setPlaceholderText(QStringLiteral("e.g. Example"));
    name_edit->setAccessibleName(QStringLiteral("Name"));
    layout->addWidget(name_edit);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_btn->setObjectName(QStringLiteral("secondaryButton"));
    save_btn = new QPushButton(QStringLiteral("Save"), this);
    buttons->addWidget(cancel_btn);
    buttons->addWidget(save_btn);
    layout->addLayout(buttons);

    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_btn, &QPushButton::clicked, this, &CategoryDialog::_on_save);

    // Enter in the field saves; a focused button takes Enter itself.
    save_btn->setDefault(true);

    if (current_name && !current_name->isEmpty()) {
        // Selected, so the first key pressed replaces the old name.
        name_edit->setText(*current_name);
        name_edit->selectAll();
    }
}

QString CategoryDialog::get_name() const
{
    return name_edit->text().trimmed();
}

void CategoryDialog::_on_save()
{
    if (name_edit->text().trimmed().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Missing name"),
                             QStringLiteral("Please enter a name for the folder."));
        name_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    accept();
}

} // namespace orvane
