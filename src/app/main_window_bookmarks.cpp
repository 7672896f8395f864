// Browser bookmarks: files and the browsers' own profiles imported into the
// library; the library exported as a file.

#include "core/bookmark_import.h"
#include "core/browser_bookmarks.h"
#include "dialogs/browser_import_dialog.h"
#include "main_window.h"
#include "ui_text.h"

#include <QFile>
#include <QGuiApplication>

namespace orvane {

void MainWindow::on_import_bookmarks(const QString &path)
{
    const QString failed = QStringLiteral("Import failed");
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        warn(this, failed, QStringLiteral("Could not read that file:\n%1").arg(file.errorString()));
        return;
    }
    file.close();

    BookmarkFile parsed;
    if (!parse_bookmark_html(bytes, &parsed)) {
        warn(this, failed, not_a_bookmark_file_message());
        return;
    }
    bytes = QByteArray(); // the parsed links hold what is needed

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
    const QByteArray bytes = write_bookmark_html(storage_.categories(), storage_.links());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        warn(this, QStringLiteral("Export failed"), file.errorString());
        return;
    }
    file.close();
    info(this, QStringLiteral("Export complete"),
         QStringLiteral("Bookmarks exported to:\n%1").arg(path));
}

} // namespace orvane
