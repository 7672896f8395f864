#include "core/icon_generator.h"
#include "widgets/desktop_canvas.h"
#include "widgets/desktop_grid.h"

#include <QApplication>
#include <QIcon>
#include <QTest>

using namespace orvane;

// Icons on a screen scaled by two: the same geometry in logical pixels,
// painted with twice the pixels so they stay as crisp as the text.
class TestIconScale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tile_icon_has_screen_pixels();
    void folder_and_result_icons_have_screen_pixels();
};

void TestIconScale::tile_icon_has_screen_pixels()
{
    QWidget host;
    host.resize(300, 300);
    auto *canvas = new DesktopCanvas(nullptr, nullptr, &host);
    canvas->resize(300, 300);
    Link l;
    l.id = QStringLiteral("s");
    l.title = QStringLiteral("Sharp");
    canvas->set_links({l});
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(host.devicePixelRatioF(), 2.0);

    LinkTile *tile = canvas->tile(QStringLiteral("s"));
    QCOMPARE(tile->size(), QSize(TILE_W, TILE_H));
    QCOMPARE(tile->icon_pixmap().width(), 2 * ICON_SIZE); // 108 pixels for a 54-pixel icon
    QCOMPARE(tile->icon_pixmap().devicePixelRatio(), 2.0);
    QCOMPARE(tile->icon_pixmap().deviceIndependentSize(), QSizeF(ICON_SIZE, ICON_SIZE));
    QImage painted = tile->icon_pixmap().toImage();
    painted.setDevicePixelRatio(1);
    QCOMPARE(painted, compose_link_tile(l.title, QString(), std::nullopt, QPixmap(), std::nullopt,
                                        2 * ICON_SIZE)
                          .pixmap(2 * ICON_SIZE, 2 * ICON_SIZE)
                          .toImage()
                          .convertToFormat(painted.format()));

    // Painted at twice the pixels: the grab shows the fine pixmap, not a scaled-up one.
    const QImage shot = tile->grab().toImage();
    QCOMPARE(shot.width(), 2 * TILE_W);
}

void TestIconScale::folder_and_result_icons_have_screen_pixels()
{
    const QIcon folder = FolderGridWidget::_folder_icon(QStringLiteral("Scaled"));
    QCOMPARE(folder.pixmap(QSize(FOLDER_ICON, FOLDER_ICON), 2.0).width(), 2 * FOLDER_ICON);

    LinkGridWidget grid;
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    Link l;
    l.id = QStringLiteral("r");
    l.title = QStringLiteral("Result");
    grid.set_links({l});
    const QIcon icon = grid.data_at(0, Qt::DecorationRole).value<QIcon>();
    QCOMPARE(icon.pixmap(QSize(LINK_ICON, LINK_ICON), 2.0).width(), 2 * LINK_ICON);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestIconScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_icon_scale.moc"
