// STUB: replaced by the settings work.
#include "main_window.h"

namespace orvane {

void MainWindow::on_open_settings() {}
void MainWindow::on_export_library(const QString &) {}
void MainWindow::on_export_folder(const CategoryId &) {}
void MainWindow::on_import_library(const QString &) {}

} // namespace orvane
