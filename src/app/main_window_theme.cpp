#include "core/theme_manager.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"

namespace orvane {

// On the window, not the application: parentless boxes keep the platform look.
void MainWindow::apply_theme()
{
    setStyleSheet(build_stylesheet(get_colors(JsonValue(storage_.settings))));
    // The hints' font comes from the sheet; their size follows it.
    folder_page_->adjust_hint();
    desktop_page_->place_hint();
}

} // namespace orvane
