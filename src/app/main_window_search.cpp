// STUB: replaced by the search work.
#include "main_window.h"

namespace orvane {

void MainWindow::refresh_desktop() {}
void MainWindow::on_search_text_changed(const QString &) {}
void MainWindow::_on_search_debounced() {}
void MainWindow::_set_search_chrome() {}
void MainWindow::_run_search(const QString &) {}
QString MainWindow::_folder_display_name(const CategoryId &) { return {}; }

} // namespace orvane
