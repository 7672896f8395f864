// STUB: replaced by the links work.
#include "main_window.h"

namespace orvane {

void MainWindow::on_add_link(const CategoryId &) {}
void MainWindow::on_edit_link(const QString &) {}
void MainWindow::on_delete_link(const QString &) {}
void MainWindow::on_open_link(const QString &) {}
void MainWindow::on_move_link(const QString &) {}

} // namespace orvane
