#include "main_window.h"
#include "theme_manager.h"

namespace orvane {

// On the window, not the application: parentless boxes keep the platform look.
void MainWindow::apply_theme()
{
    setStyleSheet(build_stylesheet(get_colors(JsonValue(storage.settings))));
}

} // namespace orvane
