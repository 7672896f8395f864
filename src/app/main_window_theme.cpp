// STUB: replaced by the theme work.
#include "main_window.h"

namespace orvane {

void MainWindow::apply_theme() {}

} // namespace orvane
