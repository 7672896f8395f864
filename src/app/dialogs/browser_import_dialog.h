#pragma once

// "Import from a Browser": the browser profiles found on this computer, each
// with a check box and its number of bookmarks; those that could not be read
// are greyed, with the reason under them. Space toggles the focused profile,
// Tab and the arrow keys move between them, Enter imports, Escape cancels.

#include "core/browser_bookmarks.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QPushButton;

namespace orvane {

class BrowserImportDialog : public QDialog
{
    Q_OBJECT
public:
    // Ticked at the start: each browser's default profile, or the only
    // profile that holds bookmarks.
    explicit BrowserImportDialog(const std::vector<BrowserBookmarks> &found,
                                 QWidget *parent = nullptr);

    // Indexes into `found` of the ticked profiles, in its order.
    std::vector<int> chosen() const;

    // One per profile, in the order of `found`.
    const std::vector<QCheckBox *> &boxes() const { return boxes_; }
    QPushButton *import_button() const { return import_; }
    QPushButton *cancel_button() const { return cancel_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void update_import();

    std::vector<QCheckBox *> boxes_;
    QPushButton *import_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace orvane
