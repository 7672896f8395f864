#pragma once

// The modal dialog that adds or edits a link. It never touches the library:
// the caller reads get_values() after an accepted run.

#include "core/library_commands.h"
#include "core/models.h"
#include "core/web_address.h"

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace orvane {

class LinkDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString DEFAULT_SWATCH; // "#ffffff"

    explicit LinkDialog(QWidget *parent = nullptr, const std::optional<Link> &link = std::nullopt);

    LinkValues get_values() const;

    // Said under the URL field when an address is refused.
    static QString address_refusal_text(AddressRefusal refusal);

    // For a link offered from outside: a line at the top (such as where the
    // address is already kept) and a choice of folder, `selected` chosen.
    void set_notice(const QString &text);
    void set_folder_choice(const std::vector<Category> &folders, const QString &base_name,
                           const CategoryId &selected);
    // The folder chosen; nothing without a choice or for the Base Folder.
    CategoryId chosen_folder() const;

    bool _editing = false;
    std::optional<QString> _color;

    QLineEdit *title_edit = nullptr;
    QLineEdit *url_edit = nullptr;
    QLabel *url_error = nullptr;
    QTextEdit *desc_edit = nullptr;
    QPushButton *color_btn = nullptr;
    QLabel *color_hint = nullptr;
    QPushButton *reset_btn = nullptr;
    QPushButton *cancel_btn = nullptr;
    QPushButton *save_btn = nullptr;
    QLabel *notice_label = nullptr;
    QComboBox *folder_box = nullptr;

    void _refresh_color_button();
    void _pick_color();
    void _reset_color();
    void _on_save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *folder_label_ = nullptr;
};

} // namespace orvane
