// The theme as the main window shows it. With ORVANE_SCREENSHOT_DIR set, the
// screenshots of both presets are written there (docs/ keeps them for the README).

#include "app/main_window.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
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

} // namespace

class TestMainWindowTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void wallpaper_follows_theme_data();
    void wallpaper_follows_theme();
    void style_sheet_stays_on_the_window();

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
        window->storage.categories.push_back(folder);
    }
    window->refresh_desktop();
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
    window->storage.settings.insert(QStringLiteral("theme"), JsonValue(theme));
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

    const QByteArray out_dir = qgetenv("ORVANE_SCREENSHOT_DIR");
    if (!out_dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(out_dir));
        QVERIFY(shot.save(QString::fromLocal8Bit(out_dir) + "/screenshot-" + theme + ".png"));
    }
}

void TestMainWindowTheme::style_sheet_stays_on_the_window()
{
    auto window = make_window();
    window->apply_theme();
    QVERIFY(window->styleSheet().contains(QLatin1String("stop:0.55 #252c49")));
    QVERIFY(qApp->styleSheet().isEmpty());

    // Each call replaces the sheet with one built from the settings of now.
    window->storage.settings.insert(QStringLiteral("theme"), JsonValue("light"));
    window->apply_theme();
    QVERIFY(window->styleSheet().contains(QLatin1String("stop:0.55 #d3dbfc")));
    QVERIFY(!window->styleSheet().contains(QLatin1String("#252c49")));
}

QTEST_MAIN(TestMainWindowTheme)
#include "tst_main_window_theme.moc"
