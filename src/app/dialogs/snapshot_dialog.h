#pragma once

// Getting a library back: the list of snapshots with what restoring one
// would change, and the question asked before a merge from elsewhere takes
// away many links.

#include "core/snapshots.h"
#include "core/storage.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QMessageBox;
class QPushButton;

namespace orvane {

class SnapshotDialog : public QDialog
{
    Q_OBJECT
public:
    // What restoring a snapshot would change; nothing, with the reason in
    // *problem, when it cannot be read after all.
    using Preview =
        std::function<std::optional<RestoreDiff>(const SnapshotInfo &, QString *problem)>;

    SnapshotDialog(std::vector<SnapshotInfo> snapshots, Preview preview, QWidget *parent = nullptr);

    // The snapshot chosen, once the dialog was accepted.
    const SnapshotInfo *chosen() const;

    QListWidget *list = nullptr;
    QLabel *preview_label = nullptr;
    QPushButton *restore_btn = nullptr;
    QPushButton *cancel_btn = nullptr;

private:
    void show_preview();

    std::vector<SnapshotInfo> snapshots_;
    Preview preview_;
};

// "2026-12-15 10:42:03 · before merge", as the list shows a snapshot.
QString snapshot_title(const SnapshotInfo &info);
// What a preview says: the counts, then a short list of names.
QString restore_diff_text(const RestoreDiff &diff);

// The question asked before a mass removal is merged, with "Apply the
// Change" and "Keep My Links" (the default, also on Escape).
QMessageBox *mass_removal_box(QWidget *parent, int lost, int total);
MassRemovalAnswer ask_mass_removal(QWidget *parent, int lost, int total);

} // namespace orvane
