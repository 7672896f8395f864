#pragma once

// Theme palettes and the one stylesheet built from them.

#include "core/json.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>

namespace orvane {

// Nine colour slots, in the order the stylesheet and the settings file name them.
struct Palette
{
    QString background;
    QString surface;
    QString surface_alt;
    QString accent;
    QString accent_hover;
    QString text;
    QString text_secondary;
    QString danger;
    QString border;

    // The slot of that name, or a null string for an unknown name.
    QString slot(QStringView name) const;
    bool operator==(const Palette &other) const;
    bool operator!=(const Palette &other) const { return !(*this == other); }
};

// Slot names in palette order.
extern const QStringList PALETTE_SLOTS;
// The five slots a user may choose in a custom theme.
extern const QStringList CUSTOM_COLOR_SLOTS;
// "dark" and "light".
extern const QMap<QString, Palette> PRESET_THEMES;

// The trimmed value when it is "#" and 3 or 6 hex digits, else the fallback.
QString sanitize_hex(const JsonValue &value, const QString &fallback);
std::array<int, 3> _hex_to_rgb(const QString &color);
// Rounds halves to even and clamps to 0..255.
QString _rgb_to_hex(double red, double green, double blue);
QString _mix(const QString &a, const QString &b, double t);
double _relative_luminance(const QString &color);
QString hex_to_rgba(const QString &color, double alpha);

// A full palette from the user's custom_colors; bad or missing colours fall
// back to the dark preset's colour of their slot.
Palette derive_palette(const JsonValue &custom_colors);
// The palette the settings ask for; anything unexpected gives the dark preset.
Palette get_colors(const JsonValue &settings);
QString build_stylesheet(const Palette &palette);

} // namespace orvane
