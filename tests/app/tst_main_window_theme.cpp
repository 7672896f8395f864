// The theme as the main window shows it, measured on grabbed pixels.

#include "dialogs/category_dialog.h"
#include "dialogs/link_dialog.h"
#include "dialogs/settings_dialog.h"
#include "main_window.h"
#include "pages/desktop_page.h"
#include "pages/folder_page.h"
#include "support/modal.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"
#include "widgets/toolbar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

using namespace orvane;

namespace {

bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

double lightness(QColor c)
{
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// WCAG 2 relative luminance and contrast ratio.
double wcag_luminance(QColor c)
{
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = wcag_luminance(a) + 0.05;
    const double lb = wcag_luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The colour most pixels of the area have: a widget's fill.
QColor dominant(const QImage &image, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;
    return QColor::fromRgb(best->first);
}

// The pixel farthest in contrast from the fill: the core of the text.
QColor text_colour(const QImage &image, QRect area, QColor fill)
{
    QColor best = fill;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (contrast(c, fill) > contrast(best, fill))
                best = c;
        }
    return best;
}

// A tile with an empty URL: nothing reaches for the network.
Link offline_link(const QString &id, const QString &title)
{
    Link link;
    link.id = id;
    link.title = title;
    return link;
}

const char *const CUSTOM_THEME = R"({"theme": "custom", "custom_colors": {
    "background": "#102a1e", "surface": "#3a2f55", "accent": "#e0a030",
    "text": "#fdf6e3", "text_secondary": "#a8b3a0"}})";

} // namespace

class TestMainWindowTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void wallpaper_follows_theme_data();
    void wallpaper_follows_theme();
    void style_sheet_stays_on_the_window();
    void tile_tooltip_and_menu_on_surface_data();
    void tile_tooltip_and_menu_on_surface();
    void dialog_buttons_readable_data();
    void dialog_buttons_readable();
    void scroll_bars_round_with_clear_corner();

private:
    std::unique_ptr<MainWindow> make_window();
    QTemporaryDir data_home_;
};

void TestMainWindowTheme::initTestCase()
{
    QVERIFY(data_home_.isValid());
    qputenv("XDG_DATA_HOME", data_home_.path().toUtf8());
}

std::unique_ptr<MainWindow> TestMainWindowTheme::make_window()
{
    auto window = std::make_unique<MainWindow>();
    // A few folders so the desktop page looks as it does in use; no links, so
    // nothing reaches for the network.
    for (const char *name : {"Work", "Reading", "Tools"}) {
        Category folder;
        folder.name = QString::fromLatin1(name);
        window->storage().change([&](LibraryRecords r) { r.categories.push_back(folder); });
    }
    window->desktop_page()->refresh();
    return window;
}

void TestMainWindowTheme::wallpaper_follows_theme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("start");
    QTest::addColumn<QColor>("end");

    QTest::newRow("dark") << "dark" << QColor("#141726") << QColor("#374470");
    QTest::newRow("light") << "light" << QColor("#eef1fb") << QColor("#b4c2fc");
}

void TestMainWindowTheme::wallpaper_follows_theme()
{
    QFETCH(QString, theme);
    QFETCH(QColor, start);
    QFETCH(QColor, end);

    auto window = make_window();
    window->storage().settings.insert(QStringLiteral("theme"), JsonValue(theme));
    window->apply_theme();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QImage shot = window->grab().toImage();
    QCOMPARE(shot.size(), window->size());
    const int w = shot.width();
    const int h = shot.height();
    // The diagonal gradient runs from the background at the top-left to the
    // second wallpaper tone at the bottom-right.
    const QColor bottom_right = shot.pixelColor(w - 2, h - 2);
    const QColor middle_left = shot.pixelColor(2, h / 2);
    QVERIFY2(near(bottom_right, end, 8), qPrintable(bottom_right.name()));
    // Not flat: half-way down the left edge is still nearer the start.
    QVERIFY2(std::abs(lightness(middle_left) - lightness(start)) + 2 <
                 std::abs(lightness(bottom_right) - lightness(start)),
             qPrintable(middle_left.name()));
    // The toolbar lies on a fill of its own, apart from the wallpaper below.
    const int bar = window->toolbar()->height();
    const QColor on_bar = shot.pixelColor(w / 2, bar / 2);
    const QColor below = shot.pixelColor(w / 2, bar + 3);
    QVERIFY2(!near(on_bar, below, 10), qPrintable(on_bar.name() + QLatin1Char(' ') + below.name()));
}

void TestMainWindowTheme::style_sheet_stays_on_the_window()
{
    auto window = make_window();
    window->apply_theme();
    QVERIFY(window->styleSheet().contains(QLatin1String("stop:0.55 #252c49")));
    QVERIFY(qApp->styleSheet().isEmpty());

    // Each call replaces the sheet with one built from the settings of now.
    window->storage().settings.insert(QStringLiteral("theme"), JsonValue("light"));
    window->apply_theme();
    QVERIFY(window->styleSheet().contains(QLatin1String("stop:0.55 #d3dbfc")));
    QVERIFY(!window->styleSheet().contains(QLatin1String("#252c49")));
}

void TestMainWindowTheme::tile_tooltip_and_menu_on_surface_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QColor>("surface");
    QTest::addColumn<QColor>("accent");

    QTest::newRow("dark") << QByteArray(R"({"theme": "dark"})") << QColor("#1c2033")
                          << QColor("#7c9bff");
    QTest::newRow("light") << QByteArray(R"({"theme": "light"})") << QColor("#ffffff")
                           << QColor("#4468ff");
    QTest::newRow("custom") << QByteArray(CUSTOM_THEME) << QColor("#3a2f55") << QColor("#e0a030");
}

void TestMainWindowTheme::tile_tooltip_and_menu_on_surface()
{
    QFETCH(QByteArray, settings);
    QFETCH(QColor, surface);
    QFETCH(QColor, accent);

    auto window = make_window();
    window->storage().settings = parse_json(settings)->as_object();
    window->storage().change([&](LibraryRecords r) {
        r.links = {offline_link("a", "Alpha"), offline_link("b", "Beta")};
    });
    window->apply_theme();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->open_folder(std::nullopt);
    QWidget *tile = window->folder_page()->canvas()->tile(QStringLiteral("a"));
    QVERIFY(tile);

    // The tooltip, shown the way hovering shows it.
    const QPoint at(20, 20);
    QHelpEvent hover(QEvent::ToolTip, at, tile->mapToGlobal(at));
    QApplication::sendEvent(tile, &hover);
    QWidget *tip = nullptr;
    QTRY_VERIFY((tip = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    }()));
    const QColor tip_fill = dominant(tip->grab().toImage());
    QVERIFY2(near(tip_fill, surface, 2), qPrintable(tip_fill.name()));
    tip->hide();

    // The tile's menu.
    QColor menu_fill;
    testing_support::when_modal([&](QWidget *w) {
        if (qobject_cast<QMenu *>(w))
            menu_fill = dominant(w->grab().toImage());
        w->close();
    });
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
    QApplication::sendEvent(tile, &right_click);
    QVERIFY2(near(menu_fill, surface, 2), qPrintable(menu_fill.name()));

    // A tile keeps its fill: selecting it tints its side toward the accent.
    const QPoint side(5, tile->height() / 2);
    const QColor plain = tile->grab().toImage().pixelColor(side);
    window->folder_page()->canvas()->select_tile(QStringLiteral("a"));
    const QColor selected = tile->grab().toImage().pixelColor(side);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    QVERIFY2(distance(selected, accent) + 20 < distance(plain, accent),
             qPrintable(plain.name() + " -> " + selected.name()));
}

void TestMainWindowTheme::dialog_buttons_readable_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void TestMainWindowTheme::dialog_buttons_readable()
{
    QFETCH(QString, theme);

    auto window = make_window();
    window->storage().settings.insert(QStringLiteral("theme"), JsonValue(theme));
    window->apply_theme();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Every button with a text; colour buttons show a colour instead.
    QStringList measured;
    const auto check = [&](QDialog *dialog, const QString &name) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QImage shot = dialog->grab().toImage();
        const QColor background = shot.pixelColor(2, 2);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text().isEmpty() || !button->isVisible())
                continue;
            // As the dialog paints it (a transparent button shows what is
            // behind it), inside the rounded corners.
            const QImage face =
                shot.copy(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size()));
            const QRect inner = face.rect().adjusted(8, 4, -8, -4);
            const QColor fill = dominant(face, inner);
            const QColor text = text_colour(face, inner, fill);
            const QString what =
                QStringLiteral("%1 \"%2\": fill %3 on %4, text %5")
                    .arg(name, button->text(), fill.name(), background.name(), text.name());
            QVERIFY2(contrast(fill, background) >= 1.5, qPrintable(what));
            QVERIFY2(contrast(text, fill) >= 2.5, qPrintable(what));
            measured << button->text();
        }
    };

    LinkDialog link(window.get());
    check(&link, QStringLiteral("link dialog"));
    // A box raised from a dialog wears the dialog's colours, its text
    // readable, rather than a black fill.
    std::unique_ptr<QMessageBox> over_dialog(
        _box(&link, QMessageBox::Warning, QStringLiteral("Missing title"),
             QStringLiteral("Please enter a title for the link."), QMessageBox::Ok));
    check(over_dialog.get(), QStringLiteral("message box over a dialog"));
    {
        const QImage shot = over_dialog->grab().toImage();
        const QColor fill = shot.pixelColor(2, 2);
        QVERIFY2(near(fill, link.grab().toImage().pixelColor(2, 2), 4), qPrintable(fill.name()));
        const auto *label = over_dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        const QRect area(label->mapTo(over_dialog.get(), QPoint(0, 0)), label->size());
        QVERIFY(contrast(text_colour(shot, area, fill), fill) >= 4.5);
    }
    over_dialog->hide();
    CategoryDialog folder(window.get(), QStringLiteral("Work"));
    check(&folder, QStringLiteral("folder dialog"));
    SettingsDialog settings(window.get(), window->storage().settings);
    for (int tab = 0; tab < settings.tabs->count(); ++tab) {
        settings.tabs->setCurrentIndex(tab);
        check(&settings, QStringLiteral("settings, ") + settings.tabs->tabText(tab));
    }
    std::unique_ptr<QMessageBox> box(
        _box(window.get(), QMessageBox::Question, QStringLiteral("Delete Link"),
             QStringLiteral("Delete 'Alpha'?"), QMessageBox::Yes | QMessageBox::No));
    check(box.get(), QStringLiteral("message box"));
    for (const char *text : {"Save", "Cancel", "Reset", "Close", "Browse...", "Export Library...",
                             "Import Folder / Libraries...", "&Yes", "&No"})
        QVERIFY2(measured.contains(QLatin1String(text)), text);
}

void TestMainWindowTheme::scroll_bars_round_with_clear_corner()
{
    auto window = make_window();
    Link far = offline_link("far", "Far");
    far.x = GridCoord::from_int(19);
    far.y = GridCoord::from_int(39);
    window->storage().change([&](LibraryRecords r) { r.links = {far}; });
    window->storage().settings.insert(QStringLiteral("theme"), JsonValue(QStringLiteral("light")));
    window->apply_theme();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->open_folder(std::nullopt);
    auto scroll = window->findChild<QScrollArea *>();
    QScrollBar *vertical = scroll->verticalScrollBar();
    QScrollBar *horizontal = scroll->horizontalScrollBar();
    QTRY_VERIFY(vertical->isVisible() && horizontal->isVisible());
    const QImage shot = window->grab().toImage();
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };

    // The handle's top end is round: its first row is handle-coloured in the
    // middle only.
    const QPoint bar = vertical->mapTo(window.get(), QPoint(0, 0));
    const int middle = bar.x() + vertical->width() / 2;
    const QColor handle = shot.pixelColor(middle, bar.y() + 20);
    int top = bar.y();
    while (top < bar.y() + 20 && distance(shot.pixelColor(middle, top), handle) > 30)
        ++top;
    const QColor end_edge = shot.pixelColor(bar.x() + 2, top);
    QVERIFY2(distance(end_edge, handle) > 30,
             qPrintable(end_edge.name() + " at the end of a handle of " + handle.name()));

    // Where the bars meet, the wallpaper shows, as it does in the track beside.
    const QRect corner(bar.x(), bar.y() + vertical->height(), vertical->width(),
                       horizontal->height());
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x) {
            const QColor beside = shot.pixelColor(corner.left() - 6, y);
            QVERIFY2(distance(shot.pixelColor(x, y), beside) < 12,
                     qPrintable(QStringLiteral("%1,%2: %3 beside %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(shot.pixelColor(x, y).name(), beside.name())));
        }
}

QTEST_MAIN(TestMainWindowTheme)
#include "tst_main_window_theme.moc"
