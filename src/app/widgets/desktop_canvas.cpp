// STUB: replaced by the canvas work.
#include "widgets/desktop_canvas.h"

namespace orvane {

DesktopCanvas::DesktopCanvas(FaviconService *, LinkHealthChecker *, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopCanvas"));
}

void DesktopCanvas::set_links(const std::vector<Link> &) {}
void DesktopCanvas::select_tile(const std::optional<QString> &) {}

} // namespace orvane
