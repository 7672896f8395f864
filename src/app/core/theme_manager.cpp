/*
 * Turns theme settings into a palette of nine colour strings and turns a palette into a Qt style
 * sheet. get_colors reads the settings object and returns the dark or light preset, or
 * derive_palette's colours built from the custom_colors object. build_stylesheet then fills a
 * table of values: the nine palette slots, translucent white "glass" tints whose strength depends
 * on whether the background is dark, and mixes of the background with the accent or text. It
 * writes every RULES entry with its {name} placeholders replaced. All colour arithmetic goes
 * through _hex_to_rgb, which falls back to grey on unreadable input.
 */
#include "core/theme_manager.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Aggregate initialisation puts the arguments into Palette's members in declaration order, so the
// argument order here must follow that member order.
Palette make_palette(const char *background, const char *surface, const char *surface_alt,
                     const char *accent, const char *accent_hover, const char *text,
                     const char *text_secondary, const char *danger, const char *border)
{
    return Palette{QString::fromLatin1(background),     QString::fromLatin1(surface),
                   QString::fromLatin1(surface_alt),    QString::fromLatin1(accent),
                   QString::fromLatin1(accent_hover),   QString::fromLatin1(text),
                   QString::fromLatin1(text_secondary), QString::fromLatin1(danger),
                   QString::fromLatin1(border)};
}

const Palette &dark_preset()
{
    // Built on first call and then shared; PRESET_THEMES copies it during static initialisation,
    // which works because a function-local static is set up when it is first reached.
    static const Palette palette =
        make_palette("#141726", "#1c2033", "#252a42", "#7c9bff", "#97b1ff", "#f0f2f8", "#9ba0bd",
                     "#e5626b", "#343a5c");
    return palette;
}

const Palette &light_preset()
{
    static const Palette palette =
        make_palette("#eef1fb", "#ffffff", "#e7ebf9", "#4468ff", "#5c7dff", "#1a1d2e", "#666c8a",
                     "#d63c46", "#d7dcf2");
    return palette;
}

bool is_dark(const Palette &palette)
{
    // A background with luma below half is dark. "#141726" gives (0.299·20 + 0.587·23 +
    // 0.114·38)/255 ≈ 0.093, so dark; "#eef1fb" gives about 0.946, so light.
    return _relative_luminance(palette.background) < 0.5;
}

int hex_value(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // -1 marks a character that is not a hex digit; _hex_to_rgb turns it into the grey fallback.
    return -1;
}

// Each rule: a selector and up to seven declarations; {name} is a palette slot
// or a derived value.
struct Rule
{
    // Emitted unchanged as the selector text of one style sheet block.
    const char *selector;
    // Entries left out of an initialiser are null, and build_stylesheet stops at the first null. A
    // rule with seven declarations fills the array, and an eighth would not compile.
    const char *declarations[7];
};

// The order here is the order in the sheet, and for selectors of equal specificity the later rule
// wins, so reordering entries can change how widgets look.
const Rule RULES[] = {
    {"QWidget",
     {"color: {text}", "font-family: 'Segoe UI', 'Inter', sans-serif", "font-size: 10pt"}},
    {"QMainWindow, #centralArea",
     {"background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 {background}, stop:0.55 "
      "{wallpaper_a}, stop:1 {wallpaper_b})"}},
    {"QScrollArea, #desktopContent", {"background: transparent"}},
    {"#toolbar", {"background-color: {glass_fill}", "border-bottom: 1px solid {glass_edge_soft}"}},
    {"QLabel#appTitle",
     {"font-size: 14pt", "font-weight: 800", "letter-spacing: 0.5px", "color: {text}"}},
    {"QLabel#folderHeaderTitle", {"font-size: 15pt", "font-weight: 800", "color: {text}"}},
    {"QPushButton#pillButton",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.45 "
      "{accent_glass}, stop:1 {accent_glass})",
      "color: {text}", "border: 1px solid {glass_edge}", "border-top: 1px solid {shine_edge}",
      "border-radius: 18px", "padding: 9px 20px", "font-weight: 600"}},
    {"QPushButton#pillButton:hover",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.45 "
      "{accent_glass_hover}, stop:1 {accent_glass_hover})"}},
    {"QPushButton#pillButtonOutline",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.45 "
      "{glass_fill}, stop:1 {glass_fill})",
      "color: {text}", "border: 1px solid {glass_edge}", "border-top: 1px solid {shine_edge}",
      "border-radius: 18px", "padding: 9px 18px", "font-weight: 600"}},
    {"QPushButton#pillButtonOutline:hover",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.45 "
      "{glass_fill_hover}, stop:1 {glass_fill_hover})"}},
    {"QPushButton#iconButton",
     {"background-color: {glass_fill}", "border: 1px solid {glass_edge_soft}",
      "border-radius: 16px", "color: {text_secondary}", "font-weight: 700"}},
    {"QPushButton#iconButton:hover",
     {"background-color: {glass_fill_hover}", "border: 1px solid {glass_edge}", "color: {text}"}},
    {"QListWidget, QListView#searchResults",
     {"background-color: transparent", "border: none", "outline: none"}},
    {"QListWidget::item, QListView#searchResults::item",
     {"color: {text}", "background-color: {glass_fill}", "border: 1px solid {glass_edge_soft}",
      "border-radius: 16px", "padding: 8px 4px 4px 4px"}},
    {"QListWidget::item:hover, QListView#searchResults::item:hover",
     {"background-color: {glass_fill_hover}", "border-color: {glass_edge}"}},
    {"QListWidget::item:selected, QListView#searchResults::item:selected",
     {"background-color: {sel_bg}", "border-color: {accent}"}},
    {"QLabel#tileLabel", {"font-size: 8.5pt", "color: {text}", "background-color: transparent"}},
    {"QWidget#desktopCanvas", {"background-color: transparent"}},
    {"QWidget#folderDropBar", {"background-color: {accent}", "border-radius: 2px"}},
    {"QWidget#dropTarget",
     {"background-color: {sel_bg}", "border: 2px dashed {accent}", "border-radius: 16px"}},
    {"QWidget#linkTile",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.35 "
      "{glass_fill}, stop:1 {glass_fill})",
      "border: 1px solid {glass_edge_soft}", "border-top: 1px solid {shine_edge}",
      "border-radius: 16px"}},
    {"QWidget#linkTile:hover",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.35 "
      "{glass_fill_hover}, stop:1 {glass_fill_hover})",
      "border: 1px solid {glass_edge}", "border-top: 1px solid {shine_edge}"}},
    {"QWidget#linkTile[selected=\"true\"]",
     {"background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {shine_hi}, stop:0.35 {sel_bg}, "
      "stop:1 {sel_bg})",
      "border: 1px solid {accent}", "border-top: 1px solid {shine_edge}"}},
    {"QPushButton",
     {"background-color: {accent}", "color: white", "border: none", "border-radius: 8px",
      "padding: 9px 18px", "font-weight: 600"}},
    {"QPushButton:hover", {"background-color: {accent_hover}"}},
    {"QPushButton#secondaryButton", {"background-color: {secondary_fill}", "color: {text}"}},
    {"QPushButton#secondaryButton:hover", {"background-color: {secondary_fill_hover}"}},
    {"QPushButton#dangerButton", {"background-color: {danger}"}},
    {"QDialog", {"background-color: {background}"}},
    {"QDialog QWidget", {"background-color: transparent"}},
    {"QLineEdit, QTextEdit, QComboBox",
     {"background-color: {surface_alt}", "border: 1px solid {border}", "border-radius: 8px",
      "padding: 8px 10px", "color: {text}", "selection-background-color: {accent}"}},
    {"QLineEdit:focus, QTextEdit:focus, QComboBox:focus", {"border: 1.5px solid {accent}"}},
    {"QScrollBar:vertical", {"background: transparent", "width: 12px", "margin: 2px"}},
    {"QScrollBar::handle:vertical",
     {"background: {scrollbar_handle}", "border-radius: 4px", "min-height: 34px"}},
    {"QScrollBar::handle:vertical:hover", {"background: {accent}"}},
    {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {"height: 0px"}},
    {"QScrollBar:horizontal", {"background: transparent", "height: 12px", "margin: 2px"}},
    {"QScrollBar::handle:horizontal",
     {"background: {scrollbar_handle}", "border-radius: 4px", "min-width: 34px"}},
    {"QScrollBar::handle:horizontal:hover", {"background: {accent}"}},
    {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal", {"width: 0px"}},
    {"QLabel#emptyState", {"color: {text_secondary}", "font-size: 11pt", "padding: 40px"}},
    {"QMenu",
     {"background-color: {surface}", "border: 1px solid {border}", "border-radius: 10px",
      "padding: 6px"}},
    {"QMenu::item", {"padding: 7px 22px", "border-radius: 6px", "background-color: transparent"}},
    {"QMenu::item:selected", {"background-color: {accent}", "color: white"}},
    {"QTabWidget::pane",
     {"border: 1px solid {border}", "border-radius: 10px", "top: -1px",
      "background-color: {surface}"}},
    {"QTabBar::tab",
     {"background-color: transparent", "color: {text_secondary}", "padding: 8px 16px",
      "border-bottom: 2px solid transparent"}},
    {"QTabBar::tab:selected",
     {"color: {accent}", "border-bottom: 2px solid {accent}", "font-weight: 600"}},
    {"QLabel#fieldLabel",
     {"color: {text_secondary}", "font-size: 8.5pt", "font-weight: 700", "letter-spacing: 0.5px",
      "background-color: transparent"}},
    {"QRadioButton", {"spacing: 8px", "padding: 2px", "background-color: transparent"}},
    {"QRadioButton::indicator",
     {"width: 15px", "height: 15px", "border-radius: 9px", "border: 2px solid {border}",
      "background-color: {surface}"}},
    {"QRadioButton::indicator:hover", {"border: 2px solid {accent}"}},
    {"QRadioButton::indicator:checked",
     {"border: 2px solid {accent}",
      "background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 "
      "{accent}, stop:0.55 {accent}, stop:0.6 {surface}, stop:1 {surface})"}},
    // "QDialog QWidget" outranks the plain push-button rule; this puts the
    // fill back on every push button of a dialog or message box.
    {"QDialog QPushButton", {"background-color: {accent}"}},
    {"QToolTip",
     {"background-color: {surface}", "color: {text}", "border: 1px solid {border}",
      "padding: 4px"}},
    // Where both scroll bars meet; the wallpaper shows through.
    {"QAbstractScrollArea::corner", {"background: transparent"}},
    {"QTreeWidget#duplicatesList",
     {"background-color: {glass_fill}", "color: {text}", "border: 1px solid {glass_edge_soft}",
      "border-radius: 12px", "padding: 4px"}},
    {"QTreeWidget#duplicatesList::item", {"padding: 3px 0px"}},
    {"QTreeWidget#duplicatesList::item:selected", {"background-color: {sel_bg}", "color: {text}"}},
    {"QTreeWidget#duplicatesList QHeaderView", {"background-color: transparent", "border: none"}},
    {"QTreeWidget#duplicatesList QHeaderView::section",
     {"background-color: transparent", "color: {text_secondary}", "border: none",
      "padding: 6px 8px", "font-weight: 600"}},
    // A message box raised from a dialog is itself a widget inside a dialog:
    // it needs its own background back, or it shows black.
    {"QDialog QDialog", {"background-color: {background}"}},
    {"QLabel#fieldError", {"color: {danger}"}},
    {"QFrame#quickLauncher",
     {"background-color: {surface}", "border: 1px solid {accent}", "border-radius: 14px"}},
    {"QListWidget#quickLauncherList", {"background-color: transparent", "border: none"}},
    {"QListWidget#quickLauncherList::item",
     {"color: {text}", "background-color: transparent", "border: 1px solid transparent",
      "border-radius: 8px", "padding: 5px 8px"}},
    {"QListWidget#quickLauncherList::item:hover", {"background-color: {glass_fill_hover}"}},
    {"QListWidget#quickLauncherList::item:selected",
     {"background-color: {sel_bg}", "border-color: {accent}"}},
    {"QLabel#dialogNotice",
     {"color: {text}", "background-color: {sel_bg}", "border: 1px solid {accent}",
      "border-radius: 8px", "padding: 8px 10px"}},
};

// Replaces each {name} in one pass, so inserted values are never scanned again.
QString fill_placeholders(const QString &pattern, const QHash<QString, QString> &values)
{
    // The 64 spare characters are room for values that are longer than their placeholders.
    QString out;
    out.reserve(pattern.size() + 64);
    int i = 0;
    while (i < pattern.size()) {
        const int open = pattern.indexOf(QLatin1Char('{'), i);
        const int close = open < 0 ? -1 : pattern.indexOf(QLatin1Char('}'), open + 1);
        // A '{' with no closing '}' after it, or no '{' at all, ends the scan, and the rest is
        // copied as it stands.
        if (open < 0 || close < 0) {
            out += QStringView(pattern).mid(i);
            break;
        }
        out += QStringView(pattern).mid(i, open - i);
        // A name missing from values gives an empty string, so "color: {nope}" becomes "color: ".
        out += values.value(pattern.mid(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

} // namespace

// Every slot of Palette; build_stylesheet copies each one through Palette::slot into its value
// table, so a slot left out here would fill its placeholders with nothing.
const QStringList PALETTE_SLOTS = {
    QStringLiteral("background"),     QStringLiteral("surface"),      QStringLiteral("surface_alt"),
    QStringLiteral("accent"),         QStringLiteral("accent_hover"), QStringLiteral("text"),
    QStringLiteral("text_secondary"), QStringLiteral("danger"),       QStringLiteral("border")};

// The colours derive_palette reads from custom_colors; surface_alt, accent_hover, border and
// danger are computed instead.
const QStringList CUSTOM_COLOR_SLOTS = {QStringLiteral("background"), QStringLiteral("surface"),
                                        QStringLiteral("accent"), QStringLiteral("text"),
                                        QStringLiteral("text_secondary")};

const QMap<QString, Palette> PRESET_THEMES = {{QStringLiteral("dark"), dark_preset()},
                                              {QStringLiteral("light"), light_preset()}};

// Maps a slot name to the member of that name; an unknown name gives an empty string.
QString Palette::slot(QStringView name) const
{
    if (name == u"background")
        return background;
    if (name == u"surface")
        return surface;
    if (name == u"surface_alt")
        return surface_alt;
    if (name == u"accent")
        return accent;
    if (name == u"accent_hover")
        return accent_hover;
    if (name == u"text")
        return text;
    if (name == u"text_secondary")
        return text_secondary;
    if (name == u"danger")
        return danger;
    if (name == u"border")
        return border;
    return QString();
}

bool Palette::operator==(const Palette &o) const
{
    return background == o.background && surface == o.surface && surface_alt == o.surface_alt &&
           accent == o.accent && accent_hover == o.accent_hover && text == o.text &&
           text_secondary == o.text_secondary && danger == o.danger && border == o.border;
}

// Accepts only "#rgb" or "#rrggbb" after trimming, so " #ABC " gives "#ABC" while "#abcd", "abc"
// or a non-string value give the fallback.
QString sanitize_hex(const JsonValue &value, const QString &fallback)
{
    if (!value.is_string())
        return fallback;
    // anchoredPattern makes the whole trimmed text match, not just a part of it. The static
    // compiles the pattern once.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})")));
    const QString trimmed = value.as_string().trimmed();
    return pattern.match(trimmed).hasMatch() ? trimmed : fallback;
}

std::array<int, 3> _hex_to_rgb(const QString &color)
{
    // Mid grey "#888888" is the answer for empty, too short or non-hex input, so a bad colour
    // still mixes to something.
    const std::array<int, 3> grey{136, 136, 136};
    QString digits = color.isEmpty() ? QStringLiteral("888888") : color;
    // Every leading '#' is dropped, so "##fff" reads the same as "#fff".
    while (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    // Short form: "#abc" becomes "aabbcc" before parsing.
    if (digits.size() == 3) {
        QString doubled;
        for (QChar c : digits)
            doubled += QString(2, c);
        digits = doubled;
    }
    // Longer input is accepted, but only its first six digits are read.
    if (digits.size() < 6)
        return grey;
    std::array<int, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const int high = hex_value(digits.at(2 * i));
        const int low = hex_value(digits.at(2 * i + 1));
        if (high < 0 || low < 0)
            return grey;
        rgb[i] = high * 16 + low;
    }
    return rgb;
}

QString _rgb_to_hex(double red, double green, double blue)
{
    // nearbyint rounds halves to even under the default rounding mode.
    const auto channel = [](double v) {
        const double r = std::nearbyint(v);
        // A NaN channel becomes 0 and anything else is clamped to 0..255, so mixes outside the
        // range still give valid colours. Each channel prints as two lowercase hex digits.
        const int c = std::isnan(r) ? 0 : static_cast<int>(std::clamp(r, 0.0, 255.0));
        return QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + channel(red) + channel(green) + channel(blue);
}

QString _mix(const QString &a, const QString &b, double t)
{
    const auto ca = _hex_to_rgb(a);
    const auto cb = _hex_to_rgb(b);
    double out[3];
    // Straight interpolation per channel: t = 0 gives a, t = 1 gives b. Mixing "#000000" toward
    // "#ffffff" by 0.1 gives 25.5 per channel, which rounds to 26, so the result is "#1a1a1a".
    for (int i = 0; i < 3; ++i)
        out[i] = ca[i] + (static_cast<double>(cb[i]) - ca[i]) * t;
    return _rgb_to_hex(out[0], out[1], out[2]);
}

double _relative_luminance(const QString &color)
{
    const auto c = _hex_to_rgb(color);
    // The weights add up to 1, so white gives 1.0 and black 0.0.
    return (0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]) / 255.0;
}

QString hex_to_rgba(const QString &color, double alpha)
{
    const auto c = _hex_to_rgb(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c[0])
        .arg(c[1])
        .arg(c[2])
        .arg(QString::number(alpha, 'g', QLocale::FloatingPointShortest));
}

Palette derive_palette(const JsonValue &custom_colors)
{
    const JsonObject empty;
    // A missing or non-object custom_colors reads as empty, so each colour falls back to the dark
    // preset's.
    const JsonObject &colors = custom_colors.is_object() ? custom_colors.as_object() : empty;
    const Palette &fallback = dark_preset();

    Palette p;
    p.background = sanitize_hex(colors.value(u"background"), fallback.background);
    p.surface = sanitize_hex(colors.value(u"surface"), fallback.surface);
    p.accent = sanitize_hex(colors.value(u"accent"), fallback.accent);
    p.text = sanitize_hex(colors.value(u"text"), fallback.text);
    p.text_secondary = sanitize_hex(colors.value(u"text_secondary"), fallback.text_secondary);

    // Darkness is judged on the already-sanitised background and decides which way surface_alt and
    // border lean. A white background is light, so border = mix("#ffffff", "#000000", 0.18): 255 −
    // 45.9 = 209.1, which gives "#d1d1d1".
    const bool dark = is_dark(p);
    const QString target = dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
    p.surface_alt = _mix(p.surface, target, 0.1);
    p.border = _mix(p.background, target, 0.18);
    // The accent always lightens on hover, whatever the background.
    p.accent_hover = _mix(p.accent, QStringLiteral("#ffffff"), 0.18);
    // Danger is never taken from the settings; it is the preset red that matches the brightness.
    p.danger = dark ? QStringLiteral("#e5626b") : QStringLiteral("#d63c46");
    return p;
}

Palette get_colors(const JsonValue &settings)
{
    // Any shape other than an object with a "theme" of "custom" or "light" ends at the dark
    // preset, including "dark", a non-string theme or an unknown name.
    if (!settings.is_object())
        return dark_preset();
    const JsonObject &map = settings.as_object();
    const JsonValue *theme = map.find(u"theme");
    if (!theme)
        return dark_preset();
    if (theme->is_string()) {
        const QString &name = theme->as_string();
        if (name == u"custom")
            return derive_palette(map.value(u"custom_colors"));
        if (name == u"light")
            return light_preset();
    }
    return dark_preset();
}

QString build_stylesheet(const Palette &palette)
{
    const bool dark = is_dark(palette);
    QHash<QString, QString> v;
    for (const QString &slot : PALETTE_SLOTS)
        v.insert(slot, palette.slot(slot));
    // The alphas are string literals pasted in as they stand; a dark background gets faint white,
    // a light one nearly opaque white.
    const auto glass = [dark](const char *dark_alpha, const char *light_alpha) {
        return QStringLiteral("rgba(255, 255, 255, %1)")
            .arg(QLatin1String(dark ? dark_alpha : light_alpha));
    };
    v.insert(QStringLiteral("glass_fill"), glass("0.07", "0.55"));
    v.insert(QStringLiteral("glass_fill_hover"), glass("0.12", "0.75"));
    v.insert(QStringLiteral("glass_edge"), glass("0.16", "0.85"));
    v.insert(QStringLiteral("glass_edge_soft"), glass("0.09", "0.55"));
    v.insert(QStringLiteral("shine_hi"), glass("0.55", "0.85"));
    v.insert(QStringLiteral("shine_edge"), glass("0.55", "0.95"));
    // The selection fill, the accent-tinted glass and the scroll bar handle are the palette's own
    // colours made translucent, so they follow custom accents and text colours.
    v.insert(QStringLiteral("sel_bg"), hex_to_rgba(palette.accent, 0.3));
    v.insert(QStringLiteral("accent_glass"), hex_to_rgba(palette.accent, 0.28));
    v.insert(QStringLiteral("accent_glass_hover"), hex_to_rgba(palette.accent, 0.4));
    v.insert(QStringLiteral("scrollbar_handle"), hex_to_rgba(palette.text, 0.38));
    // A step from the background toward the text: visible on every palette,
    // where surface_alt is barely apart from the background.
    v.insert(QStringLiteral("secondary_fill"), _mix(palette.background, palette.text, 0.22));
    v.insert(QStringLiteral("secondary_fill_hover"), _mix(palette.background, palette.text, 0.3));
    v.insert(QStringLiteral("wallpaper_a"), _mix(palette.background, palette.accent, 0.16));
    v.insert(QStringLiteral("wallpaper_b"), _mix(palette.background, palette.accent, 0.34));

    QString sheet;
    sheet.reserve(8192);
    // Each rule becomes "selector {", one indented "declaration;" line per entry, then "}" and a
    // blank line.
    for (const Rule &rule : RULES) {
        sheet += QLatin1String(rule.selector);
        sheet += QLatin1String(" {\n");
        for (const char *declaration : rule.declarations) {
            // The first null ends the rule's declarations, because the unused entries of the fixed
            // array are null.
            if (!declaration)
                break;
            sheet += QLatin1String("    ");
            sheet += fill_placeholders(QLatin1String(declaration), v);
            sheet += QLatin1String(";\n");
        }
        sheet += QLatin1String("}\n\n");
    }
    return sheet;
}

} // namespace orvane
