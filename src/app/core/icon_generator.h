#pragma once

// Paints link icons (letter, colour, favicon and favicon over colour tiles,
// with an optional warning badge) and folder icons. Link icons are memoised
// by what they look like, on the GUI thread only.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>

namespace orvane {

// Health state of a link: nothing = not yet known.
using Health = std::optional<bool>;

QIcon compose_link_tile(const QString &title, const QString &description,
                        const std::optional<QString> &color, const QPixmap &favicon_pixmap,
                        Health healthy, int size = 56);
// What compose_link_tile shows, painted afresh without the memo.
QPixmap paint_link_tile(const QString &title, const QString &description,
                        const std::optional<QString> &color, const QPixmap &favicon_pixmap,
                        Health healthy, int size = 56);
void clear_link_tile_memo();
QIcon generate_folder_icon(const QString &name, int size = 72);
// The Trash on the desktop page; `full` when it holds something.
QIcon generate_trash_icon(int size, bool full);
QPixmap generate_link_pixmap(const QString &title, const QString &description = QString(),
                             const std::optional<QString> &color = std::nullopt, int size = 56,
                             bool draw_letter = true);
QPixmap render_favicon_tile(const QPixmap &favicon_pixmap, int size = 56);
QPixmap overlay_favicon(const QPixmap &base_pixmap, const QPixmap &favicon_pixmap, int size = 56);
QPixmap add_warning_badge(const QPixmap &pixmap);
QIcon generate_link_icon(const QString &title, const QString &description = QString(),
                         const std::optional<QString> &color = std::nullopt, int size = 56);

QString _icon_letter(const QString &title, const QString &description);
double _luminance(const QColor &color);
double _hash_hue(const QString &seed);

} // namespace orvane
