#include "core/theme_manager.h"
#include "main_window.h"

#include <QLabel>

namespace orvane {

// On the window, not the application: parentless boxes keep the platform look.
void MainWindow::apply_theme()
{
    setStyleSheet(build_stylesheet(get_colors(JsonValue(storage.settings))));
    // The hints' font comes from the sheet; their size follows it.
    _folder_hint->adjustSize();
    _place_desktop_hint();
}

} // namespace orvane
