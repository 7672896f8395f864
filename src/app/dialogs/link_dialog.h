#pragma once

// The modal dialog that adds or edits a link. It never touches the library:
// the caller reads get_values() after an accepted run.

#include "core/library_commands.h"
#include "core/models.h"
#include "core/web_address.h"

#include <QDialog>
#include <QString>
#include <optional>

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

    void _refresh_color_button();
    void _pick_color();
    void _reset_color();
    void _on_save();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace orvane
