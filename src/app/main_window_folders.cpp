// STUB: replaced by the folders work.
#include "main_window.h"

namespace orvane {

bool MainWindow::_category_name_taken(const QString &, const CategoryId &) { return false; }
void MainWindow::on_new_category() {}
void MainWindow::on_rename_category(const QString &) {}
void MainWindow::on_delete_category(const QString &) {}
void MainWindow::_show_folder_menu() {}

} // namespace orvane
