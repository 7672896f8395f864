// The settings command and the export and import handlers.

#include "core/regular_file.h"
#include "core/text_limit.h"
#include "dialogs/settings_dialog.h"
#include "main_window.h"
#include "ui_text.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace orvane {

QString _export_file_name(const QString &display_name)
{
    QString out;
    bool in_run = false;
    for (const QChar c : display_name) {
        const ushort u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (keep) {
            out.append(c);
            in_run = false;
        } else if (!in_run) {
            out.append(QLatin1Char('_'));
            in_run = true;
        }
    }
    int start = 0;
    int end = int(out.size());
    while (start < end && out.at(start) == QLatin1Char('_'))
        ++start;
    while (end > start && out.at(end - 1) == QLatin1Char('_'))
        --end;
    out = out.mid(start, end - start);
    if (out.isEmpty())
        out = QStringLiteral("folder");
    return out + QStringLiteral(".json");
}

void MainWindow::on_open_settings()
{
    SettingsDialog dialog(this, storage_.settings);
    connect(&dialog, &SettingsDialog::settings_changed, this, [this](const JsonObject &previewed) {
        storage_.settings = previewed;
        apply_theme();
    });
    connect(&dialog, &SettingsDialog::export_requested, this, &MainWindow::on_export_library);
    connect(&dialog, &SettingsDialog::import_requested, this, &MainWindow::on_import_library);
    connect(&dialog, &SettingsDialog::bookmarks_import_requested, this,
            &MainWindow::on_import_bookmarks);
    connect(&dialog, &SettingsDialog::browser_import_requested, this,
            &MainWindow::on_import_from_browsers);
    connect(&dialog, &SettingsDialog::bookmarks_export_requested, this,
            &MainWindow::on_export_bookmarks);
    connect(&dialog, &SettingsDialog::snapshot_restore_requested, this,
            &MainWindow::on_restore_snapshot);
    dialog.exec();

    // Every way of closing keeps what the dialog shows.
    storage_.settings = dialog.get_settings();
    if (!save_settings_or_warn())
        return;
    apply_theme();
}

void MainWindow::on_export_library(const QString &path)
{
    QString error;
    if (!write_json_file(path, storage_.export_data(), &error)) {
        warn(this, QStringLiteral("Export failed"), error);
        return;
    }
    info(this, QStringLiteral("Export complete"),
         QStringLiteral("Library exported to:\n%1").arg(path));
}

void MainWindow::on_export_folder(const CategoryId &category_id)
{
    const Category *category = find_category(storage_.categories(), category_id);
    const QString name = category ? category->name : DEFAULT_FOLDER_NAME;
    const QString proposed = QDir(QDir::homePath()).filePath(_export_file_name(name));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export '%1'").arg(name),
                                                      proposed, QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!write_json_file(path, storage_.export_folder(category_id), &error)) {
        warn(this, QStringLiteral("Export failed"), error);
        return;
    }
    info(this, QStringLiteral("Export complete"),
         QStringLiteral("'%1' exported to:\n%2").arg(name, path));
}

void MainWindow::on_import_library(const QString &path)
{
    const QString failed = QStringLiteral("Import failed");
    QString error;
    const std::optional<QByteArray> bytes =
        read_regular_file(path, SymbolicLinks::follow, MAX_IMPORT_FILE_BYTES, &error);
    if (!bytes) {
        warn(this, failed, QStringLiteral("Could not read that file:\n%1").arg(error));
        return;
    }
    const std::optional<JsonValue> top = parse_json(*bytes, &error);
    if (!top) {
        warn(this, failed, QStringLiteral("Could not read that file:\n%1").arg(error));
        return;
    }
    if (!top->is_object()) {
        warn(this, failed,
             QStringLiteral("That file is valid JSON but is not an Orvane export.\n\nPick a file "
                            "produced by \"Export Library\" or \"Export folder...\"."));
        return;
    }

    bool saved = false;
    // What was merged stays in memory even when the save failed.
    const ImportSummary summary = commands_->import_library(top->as_object(), &saved);
    if (!saved)
        return;
    QString message = QStringLiteral("Added %1 link(s) and %2 new folder(s).")
                          .arg(summary.links_added)
                          .arg(summary.categories_added);
    if (summary.links_skipped != 0)
        message += QStringLiteral("\nSkipped %1 duplicate link(s) already in your library.")
                       .arg(summary.links_skipped);
    if (summary.links_too_long != 0)
        message += QLatin1Char('\n') + addresses_too_long_note(summary.links_too_long);
    if (summary.texts_cut != 0)
        message += QLatin1Char('\n') + texts_cut_note(summary.texts_cut);
    info(this, QStringLiteral("Import complete"), message);
}

} // namespace orvane
