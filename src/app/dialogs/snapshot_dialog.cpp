/*
 * Builds the snapshot-restore dialog and the question asked before a mass removal is merged.
 * SnapshotDialog lists the snapshots it is given, one row per snapshot in the same order, with
 * unreadable ones shown but disabled. Each change of the current row runs show_preview, which asks
 * the Preview callback for a RestoreDiff, renders it with restore_diff_text and enables Restore
 * only when something would change. After exec, chosen() returns the snapshot only if the dialog
 * was accepted. mass_removal_box builds the warning, and ask_mass_removal runs it modally and
 * turns the clicked button's role into an answer.
 */
#include "dialogs/snapshot_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

// The English locale fixes the grouping separator whatever the system locale is, so 12345 always
// becomes "12,345".
QString grouped(int n)
{
    return QLocale(QLocale::English).toString(n);
}

// Only exactly 1 takes the singular word, so 0 and 2 both take the plural: count_of(1, "link",
// "links") gives "1 link" and count_of(2, ...) gives "2 links".
QString count_of(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(grouped(n), QLatin1String(n == 1 ? one : many));
}

// "3 links and 1 folder", leaving out what is none.
QString links_and_folders(int links, int folders)
{
    // When both counts are zero, parts stays empty and the result is an empty string; the line
    // lambda below returns before that can happen.
    QStringList parts;
    if (links > 0)
        parts << count_of(links, "link", "links");
    if (folders > 0)
        parts << count_of(folders, "folder", "folders");
    return parts.join(QStringLiteral(" and "));
}

} // namespace

// The timestamp uses a fixed 24-hour pattern so that rows sort and read alike in every locale; the
// snapshot's reason follows after a separator.
QString snapshot_title(const SnapshotInfo &info)
{
    return QStringLiteral("%1 \u00b7 %2")
        .arg(info.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), info.reason);
}

// Builds up to three lines, in the order added, removed, changed, skipping any kind with no links
// and no folders, and joins them with newlines.
QString restore_diff_text(const RestoreDiff &diff)
{
    // An empty diff gets a sentence rather than an empty label, and show_preview also keeps
    // Restore disabled in this case.
    if (diff.empty())
        return QStringLiteral("This snapshot holds the same links and folders as your library.");
    QStringList lines;
    const auto line = [&lines](const QString &what, int links, int folders,
                               const QStringList &names) {
        if (links + folders == 0)
            return;
        QString text = what.arg(links_and_folders(links, folders));
        if (!names.isEmpty())
            text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
        // The ellipsis marks names as only a sample: 5 removed links with names A and B gives
        // "Removed: 5 links: A, B, …". With no names at all, the line ends at the counts.
        if (links + folders > names.size())
            text += names.isEmpty() ? QString() : QStringLiteral(", \u2026");
        lines << text;
    };
    line(QStringLiteral("Added back: %1"), diff.links_added, diff.folders_added, diff.added);
    line(QStringLiteral("Removed: %1"), diff.links_removed, diff.folders_removed, diff.removed);
    line(QStringLiteral("Changed: %1"), diff.links_changed, diff.folders_changed, diff.changed);
    return lines.join(QLatin1Char('\n'));
}

// Rows are added in the order of snapshots_, so row i is snapshots_[i]; both chosen and
// show_preview rely on that.
SnapshotDialog::SnapshotDialog(std::vector<SnapshotInfo> snapshots, Preview preview,
                               QWidget *parent)
    : QDialog(parent), snapshots_(std::move(snapshots)), preview_(std::move(preview))
{
    setWindowTitle(QStringLiteral("Restore a Snapshot"));
    setMinimumSize(560, 460);
    auto layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);

    auto intro = new QLabel(
        QStringLiteral("Orvane keeps a snapshot of your library every day and before merges, "
                       "imports and emptying the trash. Restoring one makes your library what "
                       "it was then; Undo takes it back."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("snapshotList"));
    list->setSpacing(2);
    // Greyed, in a grey that reads on the dark and the light theme alike.
    list->setStyleSheet(
        QStringLiteral("QListWidget#snapshotList::item:disabled { color: #8a8fa6; }"));
    for (const SnapshotInfo &info : snapshots_) {
        auto item = new QListWidgetItem(list);
        const QString second = info.readable
                                   ? snapshot_counts_text(info.links, info.folders)
                                   : QStringLiteral("Cannot be read: %1").arg(info.problem);
        // Two lines per item: the title, then either the counts or the reason the snapshot cannot
        // be read.
        item->setText(snapshot_title(info) + QLatin1Char('\n') + second);
        if (!info.readable) {
            // Listed, so the user knows it is there, but not to be chosen.
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            item->setToolTip(info.problem);
        }
    }
    layout->addWidget(list, 1);

    auto preview_title = new QLabel(QStringLiteral("WHAT WOULD CHANGE"), this);
    preview_title->setObjectName(QStringLiteral("fieldLabel"));
    layout->addWidget(preview_title);
    preview_label = new QLabel(this);
    preview_label->setObjectName(QStringLiteral("snapshotPreview"));
    preview_label->setWordWrap(true);
    preview_label->setTextFormat(Qt::PlainText);
    preview_label->setMinimumHeight(64);
    preview_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(preview_label);

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_btn->setObjectName(QStringLiteral("secondaryButton"));
    restore_btn = new QPushButton(QStringLiteral("Restore"), this);
    // Restore starts disabled; only show_preview enables it, and only after a non-empty diff.
    restore_btn->setEnabled(false);
    buttons->addWidget(cancel_btn);
    buttons->addWidget(restore_btn);
    layout->addLayout(buttons);
    // No button becomes the Enter default just by taking focus, so Enter does not press Restore on
    // its own.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(restore_btn, &QPushButton::clicked, this, &QDialog::accept);
    // Connected before the initial row is set below, so that selecting the first row also fills
    // the preview.
    connect(list, &QListWidget::currentRowChanged, this, &SnapshotDialog::show_preview);

    // With no snapshots no row is selected, and Restore stays disabled.
    if (snapshots_.empty()) {
        preview_label->setText(QStringLiteral("No snapshots yet."));
        return;
    }
    preview_label->setText(QStringLiteral("Choose a snapshot to see what restoring it would "
                                          "change."));
    // Selects the first enabled row and skips the disabled, unreadable ones. If every snapshot is
    // unreadable, no row is selected and the prompt text stays.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->flags() & Qt::ItemIsEnabled) {
            list->setCurrentRow(row);
            break;
        }
}

const SnapshotInfo *SnapshotDialog::chosen() const
{
    const int row = list->currentRow();
    // Returns null unless the dialog ended Accepted and a valid row is current. The pointer points
    // into snapshots_ and is only valid while the dialog lives.
    if (result() != QDialog::Accepted || row < 0 || row >= int(snapshots_.size()))
        return nullptr;
    return &snapshots_[std::size_t(row)];
}

void SnapshotDialog::show_preview()
{
    const int row = list->currentRow();
    // Disabled first, so that every early return below leaves Restore off.
    restore_btn->setEnabled(false);
    if (row < 0 || row >= int(snapshots_.size()) || !snapshots_[std::size_t(row)].readable)
        return;
    QString problem;
    const std::optional<RestoreDiff> diff =
        preview_ ? preview_(snapshots_[std::size_t(row)], &problem) : std::nullopt;
    if (!diff) {
        preview_label->setText(QStringLiteral("This snapshot cannot be read: %1").arg(problem));
        return;
    }
    preview_label->setText(restore_diff_text(*diff));
    // Restore is offered only when restoring would actually change the library.
    restore_btn->setEnabled(!diff->empty());
}

// The caller owns the returned box. "Keep My Links" is both the default and the Escape button, so
// Enter and Escape both keep the user's links.
QMessageBox *mass_removal_box(QWidget *parent, int lost, int total)
{
    auto box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Library changed elsewhere"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("The library file changed elsewhere and now lacks %1 of your %2 "
                                "links")
                     .arg(grouped(lost), grouped(total)));
    box->setInformativeText(
        QStringLiteral("\"Keep My Links\" saves this computer's library over it; the other "
                       "version is kept as a snapshot. \"Apply the Change\" takes it as it is; "
                       "your links are kept in a snapshot first."));
    // Only this button has AcceptRole, and that role is what ask_mass_removal checks.
    box->addButton(QStringLiteral("Apply the Change"), QMessageBox::AcceptRole);
    QPushButton *keep = box->addButton(QStringLiteral("Keep My Links"), QMessageBox::RejectRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    return box;
}

MassRemovalAnswer ask_mass_removal(QWidget *parent, int lost, int total)
{
    // The QPointer becomes null if the box is destroyed during exec, for instance together with
    // its parent; in that case the answer is KeepMine.
    QPointer<QMessageBox> box = mass_removal_box(parent, lost, total);
    box->exec();
    if (!box)
        return MassRemovalAnswer::KeepMine;
    // Only AcceptRole counts as Apply. Any other button, or none at all, keeps the user's links.
    const bool apply = box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
    // deleteLater frees the box once control is back in the event loop, rather than leaving it
    // alive until its parent goes.
    box->deleteLater();
    return apply ? MassRemovalAnswer::Apply : MassRemovalAnswer::KeepMine;
}

} // namespace orvane
