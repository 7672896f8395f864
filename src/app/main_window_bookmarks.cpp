// Browser bookmarks: files and the browsers' own profiles imported into the
// library; the library exported as a file.

#include "core/bookmark_import.h"
#include "core/browser_bookmarks.h"
#include "core/regular_file.h"
#include "dialogs/browser_import_dialog.h"
#include "main_window.h"
#include "ui_text.h"

#include <QGuiApplication>

namespace orvane {

void MainWindow::on_import_bookmarks(const QString &path)
{
    const QString failed = QStringLiteral("Import failed");
    QString error;
    std::optional<QByteArray> bytes =
        read_regular_file(path, SymbolicLinks::follow, MAX_IMPORT_FILE_BYTES, &error);
    if (!bytes) {
        warn(this, failed, QStringLiteral("Could not read that file:\n%1").arg(error));
        return;
    }

    BookmarkFile parsed;
    // Moved in: the bytes go once decoded, the parsed links hold what is needed.
    if (!parse_bookmark_html(std::move(*bytes), &parsed)) {
        warn(this, failed, not_a_bookmark_file_message());
        return;
    }

    bool saved = false;
    // What was merged stays in memory even when the save failed.
    const BookmarkImportSummary summary = commands_->import_bookmarks(parsed, &saved);
    if (!saved)
        return;
    info(this, QStringLiteral("Import complete"), bookmark_import_message(summary));
}

void MainWindow::on_import_from_browsers()
{
    // Read once, before the list shows: the counts it shows are what is
    // imported.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<BrowserBookmarks> found = read_installed_browsers(BrowserPlaces::current());
    QGuiApplication::restoreOverrideCursor();

    BrowserImportDialog dialog(found, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<const BookmarkFile *> chosen;
    for (const int i : dialog.chosen())
        chosen.push_back(&found[size_t(i)].file);
    if (chosen.empty())
        return;

    bool saved = false;
    // All the chosen profiles are one import: one undo step, one save.
    const BookmarkImportSummary summary =
        commands_->import_bookmarks(combined_bookmarks(chosen), &saved);
    if (!saved)
        return;
    info(this, QStringLiteral("Import complete"), bookmark_import_message(summary));
}

void MainWindow::on_export_bookmarks(const QString &path)
{
    int skipped = 0;
    const QByteArray bytes = write_bookmark_html(storage_.categories(), storage_.links(), &skipped);
    // Written as the library is, so that a crash never leaves half a file
    // over an older good one.
    QString error;
    if (!Storage::_atomic_write(path, bytes, &error)) {
        warn(this, QStringLiteral("Export failed"), error);
        return;
    }
    QString message = QStringLiteral("Bookmarks exported to:\n%1").arg(path);
    if (skipped > 0)
        message += skipped == 1 ? QStringLiteral("\n\nLeft out 1 link that is not a web address "
                                                 "(javascript:, data:, file: and the like).")
                                : QStringLiteral("\n\nLeft out %1 links that are not web addresses "
                                                 "(javascript:, data:, file: and the like).")
                                      .arg(skipped);
    info(this, QStringLiteral("Export complete"), message);
}

} // namespace orvane
