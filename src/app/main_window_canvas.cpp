// STUB: replaced by the canvas work.
#include "main_window.h"

namespace orvane {

void MainWindow::refresh_folder_view() {}
void MainWindow::on_link_position_changed(const QString &, int, int) {}

} // namespace orvane
