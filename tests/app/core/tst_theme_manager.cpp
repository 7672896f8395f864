/*
 * Tests the theme module: checking hex colours, the colour arithmetic helpers, deriving a palette
 * from custom colours, choosing a palette from settings, the two presets, and the stylesheet built
 * from a palette. Every input is written as JSON text and parsed by `json()`. Palettes are
 * compared as the comma-joined slot values from `joined()`, in `PALETTE_SLOTS` order. The
 * stylesheet tests parse the generated sheet back with `parse_sheet`. They check the selectors in
 * order against `SELECTORS`, and they check chosen declarations by one-based rule number.
 */
#include "core/json.h"
#include "core/theme_manager.h"

#include <QRegularExpression>
#include <QTest>

using namespace orvane;

namespace {

// Parses fixture text. A parse failure aborts the whole run, because a broken fixture is a mistake
// in the test and not a result.
JsonValue json(const char *text)
{
    QString error;
    const auto value = parse_json(QByteArray(text), &error);
    if (!value)
        qFatal("bad fixture %s: %s", text, qPrintable(error));
    return *value;
}

// Joins in `PALETTE_SLOTS` order, so a value that lands in the wrong slot shows up as a shifted
// entry in the compared string.
QString joined(const Palette &p)
{
    QStringList slots;
    for (const QString &name : PALETTE_SLOTS)
        slots << p.slot(name);
    return slots.join(QLatin1Char(','));
}

struct Rule
{
    QString selector;
    QStringList declarations;
};

// Reads the sheet back as selectors and declarations.
QList<Rule> parse_sheet(const QString &sheet)
{
    QList<Rule> rules;
    static const QRegularExpression rule_pattern(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    auto it = rule_pattern.globalMatch(sheet);
    while (it.hasNext()) {
        const auto m = it.next();
        Rule rule{m.captured(1).trimmed(), {}};
        // Splits the body on semicolons and drops empty or blank pieces, so a trailing semicolon
        // adds no declaration. The trimming lets comparisons ignore spacing.
        for (const QString &d : m.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!d.trimmed().isEmpty())
                rule.declarations << d.trimmed();
        rules << rule;
    }
    return rules;
}

// The expected selectors, in the order the sheet emits them, 68 in all. Entry i must equal rule i,
// and `stylesheet_values` numbers rules from one, so rule 2 is "QMainWindow, #centralArea".
const char *const SELECTORS[] = {
    "QWidget",
    "QMainWindow, #centralArea",
    "QScrollArea, #desktopContent",
    "#toolbar",
    "QLabel#appTitle",
    "QLabel#folderHeaderTitle",
    "QPushButton#pillButton",
    "QPushButton#pillButton:hover",
    "QPushButton#pillButtonOutline",
    "QPushButton#pillButtonOutline:hover",
    "QPushButton#iconButton",
    "QPushButton#iconButton:hover",
    "QListWidget, QListView#searchResults",
    "QListWidget::item, QListView#searchResults::item",
    "QListWidget::item:hover, QListView#searchResults::item:hover",
    "QListWidget::item:selected, QListView#searchResults::item:selected",
    "QLabel#tileLabel",
    "QWidget#desktopCanvas",
    "QWidget#folderDropBar",
    "QWidget#dropTarget",
    "QWidget#linkTile",
    "QWidget#linkTile:hover",
    "QWidget#linkTile[selected=\"true\"]",
    "QPushButton",
    "QPushButton:hover",
    "QPushButton#secondaryButton",
    "QPushButton#secondaryButton:hover",
    "QPushButton#dangerButton",
    "QDialog",
    "QDialog QWidget",
    "QLineEdit, QTextEdit, QComboBox",
    "QLineEdit:focus, QTextEdit:focus, QComboBox:focus",
    "QScrollBar:vertical",
    "QScrollBar::handle:vertical",
    "QScrollBar::handle:vertical:hover",
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical",
    "QScrollBar:horizontal",
    "QScrollBar::handle:horizontal",
    "QScrollBar::handle:horizontal:hover",
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal",
    "QLabel#emptyState",
    "QMenu",
    "QMenu::item",
    "QMenu::item:selected",
    "QTabWidget::pane",
    "QTabBar::tab",
    "QTabBar::tab:selected",
    "QLabel#fieldLabel",
    "QRadioButton",
    "QRadioButton::indicator",
    "QRadioButton::indicator:hover",
    "QRadioButton::indicator:checked",
    "QDialog QPushButton",
    "QToolTip",
    "QAbstractScrollArea::corner",
    "QTreeWidget#duplicatesList",
    "QTreeWidget#duplicatesList::item",
    "QTreeWidget#duplicatesList::item:selected",
    "QTreeWidget#duplicatesList QHeaderView",
    "QTreeWidget#duplicatesList QHeaderView::section",
    "QDialog QDialog",
    "QLabel#fieldError",
    "QFrame#quickLauncher",
    "QListWidget#quickLauncherList",
    "QListWidget#quickLauncherList::item",
    "QListWidget#quickLauncherList::item:hover",
    "QListWidget#quickLauncherList::item:selected",
    "QLabel#dialogNotice",
};

// The palette `derive_palette` gives for the default colours and for empty or unusable input. It
// differs from the dark preset in the third, fifth and ninth slots.
const char *const DARK_DEFAULTS =
    "#141726,#1c2033,#333647,#7c9bff,#94adff,#f0f2f8,#9ba0bd,#e5626b,#3e414d";

} // namespace

class TestThemeManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sanitize_hex_data();
    void sanitize_hex();
    void colour_arithmetic();
    void derive_palette_data();
    void derive_palette();
    void get_colors_data();
    void get_colors();
    void presets();
    void stylesheet_rules_in_order();
    void stylesheet_values_data();
    void stylesheet_values();
};

void TestThemeManager::sanitize_hex_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    // A valid value is returned as written, including its mixed case.
    QTest::newRow("six digits") << QByteArray("\"#a1B2c3\"") << "#a1B2c3";
    // The JSON escape becomes a real newline, and leading and trailing whitespace is trimmed
    // before the check; only three or six hex digits after one hash pass.
    QTest::newRow("three digits trimmed") << QByteArray("\"  #ABC \\n\"") << "#ABC";
    QTest::newRow("no hash") << QByteArray("\"abc\"") << "#fallback";
    QTest::newRow("four digits") << QByteArray("\"#abcd\"") << "#fallback";
    QTest::newRow("five digits") << QByteArray("\"#abcde\"") << "#fallback";
    QTest::newRow("seven digits") << QByteArray("\"#abcdef0\"") << "#fallback";
    QTest::newRow("not hex") << QByteArray("\"#ggg\"") << "#fallback";
    // Whitespace after the hash is not trimmed, so the value fails.
    QTest::newRow("blank inside") << QByteArray("\"# abc\"") << "#fallback";
    QTest::newRow("empty") << QByteArray("\"\"") << "#fallback";
    // A JSON value that is not a string, such as a number, null or a list, always gives the
    // fallback.
    QTest::newRow("number") << QByteArray("123") << "#fallback";
    QTest::newRow("null") << QByteArray("null") << "#fallback";
    QTest::newRow("list") << QByteArray("[\"#fff\"]") << "#fallback";
}

void TestThemeManager::sanitize_hex()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(orvane::sanitize_hex(json(value.constData()), "#fallback"), expected);
}

void TestThemeManager::colour_arithmetic()
{
    using Rgb = std::array<int, 3>;
    // The three-digit form doubles each digit: a becomes aa (170), b becomes bb (187), c becomes
    // cc (204).
    QCOMPARE(_hex_to_rgb("#abc"), (Rgb{170, 187, 204}));
    // Unlike the sanitiser, `_hex_to_rgb` accepts extra leading hashes.
    QCOMPARE(_hex_to_rgb("##123456"), (Rgb{0x12, 0x34, 0x56}));
    // An empty, too short or non-hex value gives mid grey, 136 in each channel.
    QCOMPARE(_hex_to_rgb(QString()), (Rgb{136, 136, 136}));
    QCOMPARE(_hex_to_rgb("#12"), (Rgb{136, 136, 136}));
    QCOMPARE(_hex_to_rgb("#zz0000"), (Rgb{136, 136, 136}));

    // Halves go to the even neighbour; out-of-range values are clamped.
    QCOMPARE(_rgb_to_hex(34.5, 229.5, 254.5), QString("#22e6fe"));
    // -3 is clamped to 0 and 300 to 255, and 10.49 rounds down to 10 (0x0a).
    QCOMPARE(_rgb_to_hex(-3, 300, 10.49), QString("#00ff0a"));
    // Mixing is start plus (end minus start) times t: 10 + 245 × 0.1 = 34.5, which rounds to even
    // 34, that is 0x22.
    QCOMPARE(_mix("#0a0a0a", "#ffffff", 0.1), QString("#222222"));
    // Per channel: 20 + 104 × 0.16 = 36.64 → 37 (0x25), 23 + 132 × 0.16 = 44.12 → 44 (0x2c), 38 +
    // 217 × 0.16 = 72.72 → 73 (0x49).
    QCOMPARE(_mix("#141726", "#7c9bff", 0.16), QString("#252c49"));

    // The short form expands to 00, aa, ff, and the alpha is printed as given.
    QCOMPARE(hex_to_rgba("#0af", 0.3), QString("rgba(0, 170, 255, 0.3)"));
    QCOMPARE(hex_to_rgba("#f0f2f8", 0.38), QString("rgba(240, 242, 248, 0.38)"));
    QCOMPARE(hex_to_rgba("#7c9bff", 0.28), QString("rgba(124, 155, 255, 0.28)"));

    // 0.5 is the dark/light boundary; the "grey 7f" and "grey 80" rows show `derive_palette`
    // switching its derived slots across it.
    QVERIFY(_relative_luminance("#7f7f7f") < 0.5);
    QVERIFY(_relative_luminance("#808080") >= 0.5);
}

void TestThemeManager::derive_palette_data()
{
    QTest::addColumn<QByteArray>("custom_colors");
    QTest::addColumn<QString>("expected");

    // In these rows the third slot is the surface mixed 10% toward white, or toward black on a
    // light background. For example, 0x1c = 28 gives 28 + 227 × 0.1 = 50.7 → 51 (0x33), while 28 ×
    // 0.9 = 25.2 → 25 (0x19).
    QTest::newRow("defaults") << QByteArray(R"({"background": "#141726", "surface": "#1c2033",
        "accent": "#7c9bff", "text": "#f0f2f8", "text_secondary": "#9ba0bd"})")
                              << DARK_DEFAULTS;
    QTest::newRow("empty map") << QByteArray("{}") << DARK_DEFAULTS;
    QTest::newRow("not a map") << QByteArray("\"#ffffff\"") << DARK_DEFAULTS;
    QTest::newRow("null") << QByteArray("null") << DARK_DEFAULTS;
    // In these rows the fifth slot is the accent mixed 18% toward white, as in 124 + 131 × 0.18 =
    // 147.58 → 148 (0x94). The ninth slot is the background mixed 18% toward white when dark, or
    // toward black when light: 127 + 128 × 0.18 = 150.04 → 150 (0x96).
    QTest::newRow("grey 7f is dark")
        << QByteArray(R"({"background": "#7f7f7f"})")
        << "#7f7f7f,#1c2033,#333647,#7c9bff,#94adff,#f0f2f8,#9ba0bd,#e5626b,#969696";
    QTest::newRow("grey 80 is light")
        << QByteArray(R"({"background": "#808080"})")
        << "#808080,#1c2033,#191d2e,#7c9bff,#94adff,#f0f2f8,#9ba0bd,#d63c46,#696969";
    // 255 × 0.9 = 229.5 in the light row below rounds to even 230 (0xe6); this row rounds 34.5 to
    // 34 on the dark side.
    QTest::newRow("half rounds to even")
        << QByteArray(R"({"surface": "#0a0a0a"})")
        << "#141726,#0a0a0a,#222222,#7c9bff,#94adff,#f0f2f8,#9ba0bd,#e5626b,#3e414d";
    // The background is stored trimmed but otherwise as written. It parses as light, so the
    // derived slots take the light branch, for example 170 × 0.82 = 139.4 → 0x8b in the ninth
    // slot.
    QTest::newRow("short and upper case kept")
        << QByteArray(R"({"background": "  #ABC ", "accent": "#0af"})")
        << "#ABC,#1c2033,#191d2e,#0af,#2eb9ff,#f0f2f8,#9ba0bd,#d63c46,#8b99a7";
    // Each bad value falls back only for its own slot, and " #FFF" is accepted once trimmed.
    QTest::newRow("bad colours fall back per slot")
        << QByteArray(R"({"background": "abc", "surface": "#abcd", "accent": "#ggg",
            "text": 5, "text_secondary": " #FFF"})")
        << "#141726,#1c2033,#333647,#7c9bff,#94adff,#f0f2f8,#FFF,#e5626b,#3e414d";
    QTest::newRow("light colours")
        << QByteArray(R"({"background": "#eef1fb", "surface": "#ffffff", "accent": "#4468ff",
            "text": "#1a1d2e", "text_secondary": "#666c8a"})")
        << "#eef1fb,#ffffff,#e6e6e6,#4468ff,#6683ff,#1a1d2e,#666c8a,#d63c46,#c3c6ce";
}

void TestThemeManager::derive_palette()
{
    QFETCH(QByteArray, custom_colors);
    QFETCH(QString, expected);
    QCOMPARE(joined(orvane::derive_palette(json(custom_colors.constData()))), expected);
}

void TestThemeManager::get_colors_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected");

    const QString dark = joined(PRESET_THEMES.value("dark"));
    const QString light = joined(PRESET_THEMES.value("light"));
    // Anything other than the exact string "light" or "custom" gives the dark preset, including
    // the wrong case, other types and null.
    QTest::newRow("no theme") << QByteArray("{}") << dark;
    QTest::newRow("not a map") << QByteArray("[\"light\"]") << dark;
    QTest::newRow("dark") << QByteArray(R"({"theme": "dark"})") << dark;
    QTest::newRow("light") << QByteArray(R"({"theme": "light"})") << light;
    QTest::newRow("other case") << QByteArray(R"({"theme": "Light"})") << dark;
    QTest::newRow("number") << QByteArray(R"({"theme": 1})") << dark;
    QTest::newRow("list") << QByteArray(R"({"theme": ["light"]})") << dark;
    QTest::newRow("null") << QByteArray(R"({"theme": null})") << dark;
    // A custom theme whose colours are missing or not a map derives from the defaults, which
    // differ from the dark preset.
    QTest::newRow("custom without colours")
        << QByteArray(R"({"theme": "custom"})") << DARK_DEFAULTS;
    QTest::newRow("custom with a list")
        << QByteArray(R"({"theme": "custom", "custom_colors": ["#ffffff"]})") << DARK_DEFAULTS;
    QTest::newRow("custom accent")
        << QByteArray(R"({"theme": "custom", "custom_colors": {"accent": "#0af"}})")
        << "#141726,#1c2033,#333647,#0af,#2eb9ff,#f0f2f8,#9ba0bd,#e5626b,#3e414d";
    // `custom_colors` is read only when the theme is "custom".
    QTest::newRow("colours ignored unless custom")
        << QByteArray(R"({"theme": "light", "custom_colors": {"accent": "#0af"}})") << light;
}

void TestThemeManager::get_colors()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, expected);
    QCOMPARE(joined(orvane::get_colors(json(settings.constData()))), expected);
}

void TestThemeManager::presets()
{
    // Exactly these two keys, in this order.
    QCOMPARE(PRESET_THEMES.keys(), QStringList({"dark", "light"}));
    QCOMPARE(joined(PRESET_THEMES.value("dark")),
             QString("#141726,#1c2033,#252a42,#7c9bff,#97b1ff,#f0f2f8,#9ba0bd,#e5626b,#343a5c"));
    QCOMPARE(joined(PRESET_THEMES.value("light")),
             QString("#eef1fb,#ffffff,#e7ebf9,#4468ff,#5c7dff,#1a1d2e,#666c8a,#d63c46,#d7dcf2"));
    // The custom defaults are close to, but not, the dark preset.
    QVERIFY(orvane::derive_palette(JsonObject()) != PRESET_THEMES.value("dark"));
}

void TestThemeManager::stylesheet_rules_in_order()
{
    for (const char *theme : {"dark", "light"}) {
        const QString sheet = build_stylesheet(PRESET_THEMES.value(theme));
        const QList<Rule> rules = parse_sheet(sheet);
        // One rule for each entry of `SELECTORS`, for both presets.
        QCOMPARE(rules.size(), 68);
        for (int i = 0; i < rules.size(); ++i) {
            QCOMPARE(rules[i].selector, QString(SELECTORS[i]));
            // Each declaration that was kept must be a property and value pair separated by a
            // colon.
            for (const QString &d : rules[i].declarations)
                QVERIFY2(!d.isEmpty() && d.contains(QLatin1Char(':')), qPrintable(d));
        }
        // Counting braces directly catches any block that `parse_sheet` could not match, which the
        // rule count alone would miss.
        QCOMPARE(sheet.count(QLatin1Char('{')), 68);
    }
}

void TestThemeManager::stylesheet_values_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("declaration");

    const QByteArray dark = R"({"theme": "dark"})";
    const QByteArray light = R"({"theme": "light"})";
    QTest::newRow("dark wallpaper")
        << dark << 2
        << "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #141726, "
           "stop:0.55 #252c49, stop:1 #374470)";
    QTest::newRow("light wallpaper")
        << light << 2
        << "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #eef1fb, "
           "stop:0.55 #d3dbfc, stop:1 #b4c2fc)";
    // The glass alpha depends on the theme: 0.07 on dark and 0.55 on light.
    QTest::newRow("dark glass") << dark << 4 << "background-color: rgba(255, 255, 255, 0.07)";
    QTest::newRow("light glass") << light << 4 << "background-color: rgba(255, 255, 255, 0.55)";
    QTest::newRow("dark pill")
        << dark << 7
        << "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, "
           "0.55), stop:0.45 rgba(124, 155, 255, 0.28), stop:1 rgba(124, 155, 255, 0.28))";
    QTest::newRow("light pill hover")
        << light << 8
        << "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, "
           "0.85), stop:0.45 rgba(68, 104, 255, 0.4), stop:1 rgba(68, 104, 255, 0.4))";
    QTest::newRow("dark selection") << dark << 16 << "background-color: rgba(124, 155, 255, 0.3)";
    QTest::newRow("light selection") << light << 16 << "background-color: rgba(68, 104, 255, 0.3)";
    QTest::newRow("light tile edge")
        << light << 21 << "border-top: 1px solid rgba(255, 255, 255, 0.95)";
    QTest::newRow("dark secondary") << dark << 26 << "background-color: #444754";
    QTest::newRow("light secondary") << light << 26 << "background-color: #bfc2ce";
    QTest::newRow("dark secondary hover") << dark << 27 << "background-color: #565965";
    QTest::newRow("light danger") << light << 28 << "background-color: #d63c46";
    // The scroll handles use the text colour at 0.38 alpha; the dark row checks the vertical
    // handle (rule 34) and the light row the horizontal one (rule 38).
    QTest::newRow("dark scroll handle") << dark << 34 << "background: rgba(240, 242, 248, 0.38)";
    QTest::newRow("light scroll handle") << light << 38 << "background: rgba(26, 29, 46, 0.38)";
    // Half the handle's width (12 less 2 x 2 margin): a larger radius makes Qt drop it.
    QTest::newRow("round handle") << dark << 34 << "border-radius: 4px";
    QTest::newRow("dialog button") << light << 53 << "background-color: #4468ff";
    QTest::newRow("tooltip") << dark << 54 << "background-color: #1c2033";
    // The accent fills the centre up to 0.55, then white from 0.6 to the edge.
    QTest::newRow("light checked radio")
        << light << 52
        << "background-color: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, "
           "stop:0 #4468ff, stop:0.55 #4468ff, stop:0.6 #ffffff, stop:1 #ffffff)";
    // The first stop keeps the custom text "#ABC" as written, while the mixed stops are computed
    // from its channels: 170 − 46 × 0.16 = 162.64 → 163 (0xa3).
    QTest::newRow("custom short colour unchanged")
        << QByteArray(R"({"theme": "custom", "custom_colors": {"background": " #ABC "}})") << 2
        << "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #ABC, "
           "stop:0.55 #a3b6d4, stop:1 #9ab0dd)";
}

void TestThemeManager::stylesheet_values()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, rule);
    QFETCH(QString, declaration);

    const QList<Rule> rules =
        parse_sheet(build_stylesheet(orvane::get_colors(json(settings.constData()))));
    QCOMPARE(rules.size(), 68);
    // `rule` is one-based, and on failure the message lists that rule's declarations.
    QVERIFY2(rules[rule - 1].declarations.contains(declaration),
             qPrintable(rules[rule - 1].declarations.join(QLatin1String(" | "))));
}

QTEST_MAIN(TestThemeManager)
#include "tst_theme_manager.moc"
