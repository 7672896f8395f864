#pragma once

// The modal dialog that names a new folder or renames one. Whether the name
// is free is the caller's business.

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;
class QPushButton;

namespace orvane {

class CategoryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CategoryDialog(QWidget *parent = nullptr,
                            const std::optional<QString> &current_name = std::nullopt);

    // The name field, trimmed.
    QString get_name() const;

    bool _editing = false;
    QLineEdit *name_edit = nullptr;
    QPushButton *cancel_btn = nullptr;
    QPushButton *save_btn = nullptr;

    void _on_save();
};

} // namespace orvane
