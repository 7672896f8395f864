// Browser bookmark files: import into the library, export of the library.

#include "core/bookmark_import.h"
#include "main_window.h"
#include "ui_text.h"

#include <QFile>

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

    BookmarkImportSummary summary;
    const bool saved = _record([&] {
        summary = merge_bookmarks(storage, parsed);
        ImportSummary step;
        step.links_added = summary.links_added;
        step.categories_added = summary.folders_added;
        return _import_step_name(step);
    });
    if (!saved) {
        // What was merged stays in memory; show it.
        refresh_desktop();
        if (_viewing_folder)
            refresh_folder_view();
        return;
    }
    info(this, QStringLiteral("Import complete"), bookmark_import_message(summary));

    refresh_desktop();
    if (_viewing_folder)
        refresh_folder_view();
}

void MainWindow::on_export_bookmarks(const QString &path)
{
    const QByteArray bytes = write_bookmark_html(storage.categories, storage.links);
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
