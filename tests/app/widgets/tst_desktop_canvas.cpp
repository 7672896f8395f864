#include "core/icon_generator.h"
#include "core/network.h"
#include "core/theme_manager.h"
#include "main_window.h"
#include "pages/folder_page.h"
#include "support/modal.h"
#include "ui_text.h"
#include "widgets/desktop_canvas.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <cmath>
#include <limits>
#include <memory>

using namespace orvane;

Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

Link make_link(const QString &id, std::optional<double> x = std::nullopt,
               std::optional<double> y = std::nullopt)
{
    Link link;
    link.id = id;
    link.title = id;
    if (x)
        link.x = GridCoord{*x, false};
    if (y)
        link.y = GridCoord{*y, false};
    return link;
}

std::optional<double> parse_coord(const QString &text)
{
    if (text == QLatin1String("-"))
        return std::nullopt;
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    return text.toDouble();
}

// "3.9,0.2" is a link with a stored cell; "-" stands for a missing value.
std::vector<Link> links_from(const QStringList &stored)
{
    std::vector<Link> links;
    for (int i = 0; i < stored.size(); ++i) {
        const QStringList xy = stored[i].split(QLatin1Char(','));
        links.push_back(
            make_link(QStringLiteral("l%1").arg(i), parse_coord(xy[0]), parse_coord(xy[1])));
    }
    return links;
}

QString cell_text(const Cell &cell)
{
    return QStringLiteral("%1,%2").arg(cell.column).arg(cell.row);
}

QImage icon_image(LinkTile *tile)
{
    return tile->icon_pixmap().toImage();
}

QImage expected_icon(const QString &title, const QPixmap &favicon, Health health)
{
    return compose_link_tile(title, QString(), std::nullopt, favicon, health, ICON_SIZE)
        .pixmap(ICON_SIZE, ICON_SIZE)
        .toImage();
}

// Presses at a point of the tile and moves by `travel`, in window coordinates so
// the tile moving under the pointer does not matter; release() lets go where the
// pointer is (a release elsewhere would add a move).
struct Drag
{
    QWindow *window;
    QPoint at;
    Qt::MouseButton button;

    Drag(LinkTile *tile, QPoint travel, Qt::MouseButton b = Qt::LeftButton,
         QPoint grab = QPoint(TILE_W / 2, TILE_H / 2))
        : window(tile->window()->windowHandle()), at(tile->mapTo(tile->window(), grab)), button(b)
    {
        QTest::mousePress(window, button, {}, at);
        at += travel;
        QTest::mouseMove(window, at);
    }
    void release() { QTest::mouseRelease(window, button, {}, at); }
};

void drag(LinkTile *tile, QPoint travel, Qt::MouseButton button = Qt::LeftButton)
{
    Drag(tile, travel, button).release();
}

// A shown window holding a 400 x 300 canvas with tiles a (0,0) and b (1,0).
struct Scene
{
    QWidget host;
    DesktopCanvas *canvas = nullptr;

    Scene()
    {
        host.resize(800, 600);
        canvas = new DesktopCanvas(nullptr, nullptr, &host);
        canvas->setGeometry(100, 100, 400, 300);
        canvas->set_links(
            {make_link(QStringLiteral("a"), 0, 0), make_link(QStringLiteral("b"), 1, 0)});
        host.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&host); }
    LinkTile *a() const { return canvas->tile(QStringLiteral("a")); }
    LinkTile *b() const { return canvas->tile(QStringLiteral("b")); }
};

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A library with one folder "c1" holding one link "l1" without a stored cell.
// Empty URLs keep the window's services off the network.
const QByteArray ONE_LINK_LIBRARY = R"({
  "categories": [{"id": "c1", "name": "Work", "order": 0, "collapsed": false}],
  "links": [{"id": "l1", "title": "One", "url": "", "description": "",
             "category_id": "c1", "order": 0, "color": null, "x": null, "y": null}]
})";

// A styled window as the program's, holding one tile at (0, 0).
struct StyledTile
{
    QWidget host;
    LinkTile *tile = nullptr;

    explicit StyledTile(const QString &text, bool with_icon = true,
                        const Palette &theme = get_colors(JsonValue(JsonObject())))
    {
        // The window's wallpaper behind the tile, as on the folder page.
        host.setObjectName(QStringLiteral("centralArea"));
        host.setAttribute(Qt::WA_StyledBackground);
        host.setStyleSheet(build_stylesheet(theme));
        host.resize(TILE_W + 20, TILE_H + 20);
        tile = new LinkTile(QStringLiteral("t"), &host);
        tile->move(10, 10);
        if (with_icon)
            tile->set_icon(compose_link_tile(text, QString(), std::nullopt, QPixmap(), std::nullopt,
                                             ICON_SIZE));
        tile->set_text(text);
        host.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&host); }
    QImage image() { return tile->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The rows, top to bottom, where two images of the same size differ.
std::pair<int, int> differing_rows(const QImage &a, const QImage &b)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

class TestDesktopCanvas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data();
    void placement();
    void more_links_than_cells();
    void pixel_to_cell_data();
    void pixel_to_cell();
    void drop_data();
    void drop();
    void drop_ignored_without_tile();
    void free_cells_for_many_are_the_nearest_in_turn();
    void extent_data();
    void extent();
    void refresh_keeps_tiles_and_repaints_nothing();
    void selection_across_refresh();
    void title_is_plain_text();
    void shaped_rows_are_elided_rows_data();
    void shaped_rows_are_elided_rows();
    void title_rows_below_icon_data();
    void title_rows_below_icon();
    void tooltip_carries_whole_title();
    void selected_fill_painted();
    void fill_follows_theme_change();
    void hover_fill_follows_pointer();
    void badge_repainted_on_health_change();
    void accessible_name_and_role();

    void click_selects_and_clears_other();
    void drag_moves_and_drops();
    void start_distance_data();
    void start_distance();
    void other_buttons_do_not_drag_data();
    void other_buttons_do_not_drag();
    void clamping_data();
    void clamping();
    void clamping_in_parent_smaller_than_tile();
    void double_click_opens_once();
    void menu_command_refreshing_canvas_defers_deletion();

    void favicon_arrival_repaints_domain();
    void health_badge_and_note();

    void drop_reaches_library_file();
    void failed_save_after_drop_keeps_cell();
};

void TestDesktopCanvas::placement_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("fractions cut off") << QStringList{"3.9,0.2"} << QStringList{"3,0"};
    QTest::newRow("negative and below one")
        << QStringList{"-5,0.99", "2,-0.5"} << QStringList{"0,0", "2,0"};
    QTest::newRow("far out and past the bounds")
        << QStringList{"25,45", "19.5,38.2", "1e300,-1e300"}
        << QStringList{"25,45", "19,38", "199,0"};
    QTest::newRow("only x goes to first free")
        << QStringList{"4,-", "-,3"} << QStringList{"0,0", "1,0"};
    QTest::newRow("not finite counts as absent")
        << QStringList{"nan,2", "3,inf"} << QStringList{"0,0", "1,0"};
    QTest::newRow("two on one cell: the later goes to the nearest free cell")
        << QStringList{"2,1", "2.7,1.1", "-,-"} << QStringList{"2,1", "1,1", "0,0"};
    QTest::newRow("nearest free cell to a crowded one is found after every stored cell")
        << QStringList{"0,0", "0,0", "1,0", "0,1"} << QStringList{"0,0", "1,1", "1,0", "0,1"};
    QTest::newRow("stored cells placed before the others")
        << QStringList{"-,-", "-,-", "0,0"} << QStringList{"1,0", "2,0", "0,0"};
}

void TestDesktopCanvas::placement()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);

    DesktopCanvas canvas;
    const std::vector<Link> links = links_from(stored);
    canvas.set_links(links);

    QCOMPARE(canvas._tiles.size(), int(links.size()));
    for (size_t i = 0; i < links.size(); ++i) {
        const QString &id = links[i].id;
        QVERIFY2(canvas._link_cell.contains(id), qPrintable(id));
        const Cell cell = canvas._link_cell.value(id);
        QCOMPARE(cell_text(cell), expected[int(i)]);
        QCOMPARE(canvas.tile(id)->pos(), DesktopCanvas::_cell_to_pixel(cell));
        QCOMPARE(canvas._occupied.at(cell), id);
    }
}

void TestDesktopCanvas::more_links_than_cells()
{
    // Past the 800 cells a page once had, every link still gets a cell of its own.
    DesktopCanvas canvas;
    std::vector<Link> links;
    for (int i = 0; i < 900; ++i)
        links.push_back(make_link(QStringLiteral("l%1").arg(i)));
    canvas.set_links(links);

    QCOMPARE(cell_text(canvas._link_cell.value("l19")), QStringLiteral("19,0"));
    QCOMPARE(cell_text(canvas._link_cell.value("l20")), QStringLiteral("0,1"));
    QCOMPARE(cell_text(canvas._link_cell.value("l800")), QStringLiteral("0,40"));
    QCOMPARE(cell_text(canvas._link_cell.value("l899")), QStringLiteral("19,44"));
    QCOMPARE(canvas._occupied.size(), size_t(900));
    QCOMPARE(canvas.minimumSize(), QSize(2 * MARGIN + 20 * CELL_W, 2 * MARGIN + 46 * CELL_H));

    // A file that stores one cell for a thousand links: a cell each all the same.
    std::vector<Link> piled;
    for (int i = 0; i < 1000; ++i)
        piled.push_back(make_link(QStringLiteral("p%1").arg(i), 3, 3));
    canvas.set_links(piled);
    QCOMPARE(canvas._occupied.size(), size_t(1000));
    QCOMPARE(canvas._link_cell.size(), 1000);
    QCOMPARE(cell_text(canvas._link_cell.value("p0")), QStringLiteral("3,3"));
}

void TestDesktopCanvas::pixel_to_cell_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("cell");

    QTest::newRow("origin") << 16 << 16 << "0,0";
    QTest::newRow("half to even 0") << 66 << 72 << "0,0";
    QTest::newRow("just past half") << 67 << 73 << "1,1";
    QTest::newRow("1.5 to 2") << 166 << 184 << "2,2";
    QTest::newRow("2.5 to 2") << 266 << 296 << "2,2";
    QTest::newRow("3.5 to 4") << 366 << 408 << "4,4";
    QTest::newRow("past the last column and row") << 30000 << 100000000 << "199,149795";
    QTest::newRow("left of and above the grid") << -500 << -500 << "0,0";
}

void TestDesktopCanvas::pixel_to_cell()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, cell);
    QCOMPARE(cell_text(DesktopCanvas::_pixel_to_cell(x, y)), cell);
}

void TestDesktopCanvas::drop_data()
{
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QPoint>("drop_pos");
    QTest::addColumn<QString>("expected");

    const QStringList ring{"4,4", "5,4", "6,4", "4,5", "5,5", "6,5", "4,6", "5,6", "6,6"};
    const QPoint at_5_5 = DesktopCanvas::_cell_to_pixel(5, 5);

    QTest::newRow("free target") << QStringList{} << at_5_5 << "5,5";
    QTest::newRow("left neighbour first") << QStringList{"5,5"} << at_5_5 << "4,5";
    QTest::newRow("then right") << QStringList{"5,5", "4,5"} << at_5_5 << "6,5";
    QTest::newRow("full neighbourhood: two to the left") << ring << at_5_5 << "3,5";
    QTest::newRow("then two to the right") << (ring + QStringList{"3,5"}) << at_5_5 << "7,5";
    QTest::newRow("wide cells: two across before one diagonal")
        << (ring + QStringList{"3,5", "7,5"}) << at_5_5 << "5,3";
    QTest::newRow("left side full: two to the right")
        << (ring + QStringList{"3,4", "3,5", "3,6"}) << at_5_5 << "7,5";
    QTest::newRow("corner skips cells off the grid")
        << QStringList{"0,0", "1,0"} << QPoint(0, 0) << "0,1";
    QTest::newRow("far right") << QStringList{} << QPoint(2600, 16) << "26,0";
    QTest::newRow("far right, taken") << QStringList{"26,0"} << QPoint(2600, 16) << "25,0";
    QTest::newRow("nearest the drop point, not the cell")
        << QStringList{"5,5"} << (at_5_5 + QPoint(30, 0)) << "6,5";
    QTest::newRow("taken target never sends the tile back")
        << QStringList{"1,39"} << DesktopCanvas::_cell_to_pixel(1, 39) << "2,39";
    QTest::newRow("below the last row") << QStringList{} << QPoint(20, 4700) << "0,42";
    QTest::newRow("halfway goes to even column") << QStringList{} << QPoint(266, 72) << "2,0";
    QTest::newRow("back onto own cell")
        << QStringList{"0,38"} << DesktopCanvas::_cell_to_pixel(0, 39) << "0,39";
}

void TestDesktopCanvas::drop()
{
    QFETCH(QStringList, taken);
    QFETCH(QPoint, drop_pos);
    QFETCH(QString, expected);

    // The dragged link "m" starts on the last cell; the others hold `taken`.
    std::vector<Link> links = links_from(taken);
    links.push_back(make_link(QStringLiteral("m"), 0, 39));
    DesktopCanvas canvas;
    canvas.set_links(links);
    QSignalSpy moved(&canvas, &DesktopCanvas::position_changed);

    canvas._on_tile_dropped(QStringLiteral("m"), drop_pos.x(), drop_pos.y());

    QCOMPARE(moved.size(), 1);
    const QString got = QStringLiteral("%1,%2").arg(moved[0][1].toInt()).arg(moved[0][2].toInt());
    QCOMPARE(moved[0][0].toString(), QStringLiteral("m"));
    QCOMPARE(got, expected);
    const Cell cell = canvas._link_cell.value("m");
    QCOMPARE(cell_text(cell), expected);
    QCOMPARE(canvas._occupied.at(cell), QStringLiteral("m"));
    QCOMPARE(canvas.tile("m")->pos(), DesktopCanvas::_cell_to_pixel(cell));
    // The old cell is free again unless the tile came back to it.
    if (expected != QLatin1String("0,39"))
        QVERIFY(!canvas._occupied.count(Cell{0, 39}));
    // Every other tile kept its cell.
    for (const QString &t : taken)
        QVERIFY(canvas._occupied.at(Cell{t.section(',', 0, 0).toInt(),
                                         t.section(',', 1).toInt()}) != QLatin1String("m"));
}

void TestDesktopCanvas::drop_ignored_without_tile()
{
    DesktopCanvas canvas;
    canvas.set_links({make_link(QStringLiteral("a"))});
    canvas.set_links({});
    QSignalSpy moved(&canvas, &DesktopCanvas::position_changed);
    canvas._on_tile_dropped(QStringLiteral("a"), 500, 500);
    QCOMPARE(moved.size(), 0);
    QVERIFY(canvas._occupied.empty());
}

// Dropped links land in the cells that searching for each in turn, holding
// the ones before, would give.
void TestDesktopCanvas::free_cells_for_many_are_the_nearest_in_turn()
{
    DesktopCanvas canvas;
    std::vector<Link> links;
    for (int i = 0; i < 300; ++i)
        if (i % 7 != 0 && i % 11 != 3)
            links.push_back(make_link(QStringLiteral("l%1").arg(i), i % 20, i / 20));
    canvas.set_links(links);
    const std::size_t held = canvas._occupied.size();

    for (const Cell &start : {Cell{0, 0}, Cell{9, 6}, Cell{19, 14}}) {
        const std::vector<Cell> cells = canvas.free_cells_near(start, 120);
        QCOMPARE(canvas._occupied.size(), held);
        std::map<Cell, QString> occupied = canvas._occupied;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Cell expected = canvas._find_free_cell(start, QStringLiteral("new"));
            QCOMPARE(cell_text(cells[i]), cell_text(expected));
            canvas._occupied.emplace(expected, QStringLiteral("held"));
        }
        canvas._occupied = occupied;
    }
}

void TestDesktopCanvas::extent_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QSize>("minimum");

    QTest::newRow("empty") << QStringList{} << QSize(132, 144);
    QTest::newRow("one tile at origin") << QStringList{"0,0"} << QSize(132, 256);
    QTest::newRow("column 4, row 2") << QStringList{"4,0", "1,2"} << QSize(532, 480);
    QTest::newRow("column 19") << QStringList{"19,0"} << QSize(2032, 256);
    QTest::newRow("row 39") << QStringList{"0,39"} << QSize(132, 4624);
}

void TestDesktopCanvas::extent()
{
    QFETCH(QStringList, stored);
    QFETCH(QSize, minimum);
    DesktopCanvas canvas;
    QCOMPARE(canvas.minimumSize(), QSize(132, 144));
    canvas.set_links(links_from(stored));
    QCOMPARE(canvas.minimumSize(), minimum);
}

void TestDesktopCanvas::refresh_keeps_tiles_and_repaints_nothing()
{
    DesktopCanvas canvas;
    std::vector<Link> links{make_link(QStringLiteral("a")), make_link(QStringLiteral("b"))};
    canvas.set_links(links);
    QPointer<LinkTile> a = canvas.tile("a");
    QPointer<LinkTile> b = canvas.tile("b");
    const qint64 a_key = a->icon_pixmap().cacheKey();
    const qint64 b_key = b->icon_pixmap().cacheKey();

    // Another first letter: a title with the same letter would look the same.
    links[1].title = QStringLiteral("Zebra");
    canvas.set_links(links);
    QCOMPARE(canvas.tile("a"), a.data());
    QCOMPARE(a->icon_pixmap().cacheKey(), a_key);
    QVERIFY(b->icon_pixmap().cacheKey() != b_key);
    QCOMPARE(b->text(), QStringLiteral("Zebra"));

    // A removed tile goes only through the event loop.
    canvas.set_links({links[1]});
    QVERIFY(a);
    QVERIFY(!canvas.tile("a"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a);
    QVERIFY(b);
}

void TestDesktopCanvas::selection_across_refresh()
{
    DesktopCanvas canvas;
    const std::vector<Link> links{make_link(QStringLiteral("a")), make_link(QStringLiteral("b"))};
    canvas.set_links(links);
    canvas.select_tile(QStringLiteral("a"));
    canvas.set_links(links);
    QVERIFY(canvas.tile("a")->is_selected());
    QCOMPARE(canvas._selected_id, std::optional<QString>(QStringLiteral("a")));

    canvas.set_links({links[1]});
    QVERIFY(!canvas._selected_id);
    canvas.set_links(links);
    QVERIFY(!canvas.tile("a")->is_selected());
}

void TestDesktopCanvas::title_is_plain_text()
{
    DesktopCanvas canvas;
    Link markup = make_link(QStringLiteral("m"));
    markup.title = QStringLiteral("<b>bold</b>");
    Link url_only = make_link(QStringLiteral("u"));
    url_only.title.clear();
    url_only.url = QStringLiteral("https://example.com/x");
    Link nothing = make_link(QStringLiteral("n"));
    nothing.title.clear();
    canvas.set_links({markup, url_only, nothing});

    QCOMPARE(canvas.tile("m")->text(), QStringLiteral("<b>bold</b>"));
    // Painted as its characters: the rows are the text itself, not markup read.
    QCOMPARE(canvas.tile("m")->title_rows(), QStringList{QStringLiteral("<b>bold</b>")});
    QCOMPARE(canvas.tile("u")->text(), QStringLiteral("https://example.com/x"));
    QCOMPARE(canvas.tile("n")->text(), QStringLiteral("(untitled)"));
    QCOMPARE(canvas.tile("n")->tooltip_text(), tooltip({QStringLiteral("(untitled)"), QString()}));
}

void TestDesktopCanvas::shaped_rows_are_elided_rows_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("fits") << "Docs";
    QTest::newRow("two rows") << "Wikipedia, the free encyclopedia";
    QTest::newRow("cut") << "The Rust Programming Language Book, Second Edition, Chapter Fourteen";
    QTest::newRow("URL") << "http://www.example-with-a-long-domain.com/path/to/page.html";
    QTest::newRow("spaces at the end") << "Docs and more docs      ";
    QTest::newRow("line breaks") << "first\nsecond\r\nthird line of a title";
    QTest::newRow("length variants") << QStringLiteral("long variant\u009cshort");
    QTest::newRow("one wide word") << "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    QTest::newRow("CJK") << QStringLiteral("日本語のタイトルがとても長い場合の折り返し");
    QTest::newRow("right to left") << QStringLiteral("مرحبا بالعالم هذا عنوان طويل جدا");
}

void TestDesktopCanvas::shaped_rows_are_elided_rows()
{
    QFETCH(QString, text);
    QFont font;
    font.setPointSizeF(8.5);
    // Every width from a few letters to a whole title: rows break at each.
    for (int width = 20; width <= 200; ++width) {
        for (int rows = 1; rows <= 3; ++rows) {
            QStringList shaped;
            for (const ShapedRow &row : shaped_rows(text, font, width, rows)) {
                shaped << row.text;
                QCOMPARE(row.glyphs.isEmpty(), row.text.isEmpty());
            }
            QCOMPARE(shaped, elided_rows(text, font, width, rows));
        }
    }
}

void TestDesktopCanvas::title_rows_below_icon_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("elided");

    QTest::newRow("one row") << "Docs" << 1 << false;
    QTest::newRow("two rows") << "Wikipedia, the free" << 2 << false;
    // Four rows' worth: what fits is shown, the last row cut with an ellipsis.
    QTest::newRow("four rows") << "The Rust Programming Language Book, Second Edition, Chapter "
                                  "Fourteen and more"
                               << 2 << true;
    QTest::newRow("URL only") << "http://www.example-with-a-long-domain.com/path/to/page.html" << 2
                              << true;
}

void TestDesktopCanvas::title_rows_below_icon()
{
    QFETCH(QString, title);
    QFETCH(int, rows);
    QFETCH(bool, elided);

    StyledTile with_title(title);
    StyledTile without_title(title);
    QVERIFY(with_title.exposed() && without_title.exposed());
    without_title.tile->set_text(QString());

    const QStringList painted = with_title.tile->title_rows();
    QCOMPARE(painted.size(), rows);
    QCOMPARE(painted.last().endsWith(QChar(0x2026)), elided);
    const QFontMetrics metrics(with_title.tile->font());
    QString shown = painted.join(QString());
    shown.remove(QChar(0x2026));
    shown.remove(QLatin1Char(' '));
    QString whole = title;
    whole.remove(QLatin1Char(' '));
    // The rows run on from one another: nothing is lost before the cut.
    QVERIFY2(whole.startsWith(shown), qPrintable(shown));
    QVERIFY(shown.size() >= std::min<qsizetype>(whole.size(), 12)); // more than a URL's scheme

    // Pixels: the title is painted, and only below the icon's bottom edge.
    const auto [first, last] = differing_rows(with_title.image(), without_title.image());
    QVERIFY(first >= 0);
    QVERIFY2(first >= 6 + ICON_SIZE, qPrintable(QString::number(first)));
    QVERIFY(last < TILE_H);
    const int line = QFontMetrics(QFont(with_title.tile->font().family(), 9)).lineSpacing();
    QVERIFY(rows == 1 ? last - first < line : last - first >= line);
}

void TestDesktopCanvas::tooltip_carries_whole_title()
{
    const QString title = QStringLiteral("A title far too long for one tile, with <b> and & in it");
    StyledTile styled(title);
    QVERIFY(styled.exposed());
    styled.tile->set_tooltip_lines({title, QStringLiteral("https://x.example/")});
    QVERIFY(styled.tile->title_rows().last().endsWith(QChar(0x2026)));

    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), styled.tile->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(styled.tile, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tooltip({title, QStringLiteral("https://x.example/")}));
    QToolTip::hideText();
}

void TestDesktopCanvas::selected_fill_painted()
{
    StyledTile styled(QStringLiteral("Docs"));
    QVERIFY(styled.exposed());
    // Inside the border, beside the icon: only the tile's fill is there.
    const QPoint fill(8, 40);
    const QRgb plain = styled.image().pixel(fill);
    styled.tile->set_selected(true);
    const QRgb selected = styled.image().pixel(fill);
    QVERIFY(selected != plain);
    styled.tile->set_selected(false);
    QCOMPARE(styled.image().pixel(fill), plain);
}

void TestDesktopCanvas::fill_follows_theme_change()
{
    const Palette light = PRESET_THEMES.value(QStringLiteral("light"));
    StyledTile switched(QStringLiteral("Docs"));
    StyledTile born_light(QStringLiteral("Docs"), true, light);
    QVERIFY(switched.exposed() && born_light.exposed());
    // Painted plain and selected before the switch, so both fills were made.
    const QImage dark = switched.image();
    switched.tile->set_selected(true);
    switched.image();
    switched.tile->set_selected(false);

    switched.host.setStyleSheet(build_stylesheet(light));
    QVERIFY(switched.image() != dark);
    QCOMPARE(switched.image(), born_light.image());
    switched.tile->set_selected(true);
    born_light.tile->set_selected(true);
    QCOMPARE(switched.image(), born_light.image());
}

void TestDesktopCanvas::hover_fill_follows_pointer()
{
    StyledTile styled(QStringLiteral("Docs"));
    QVERIFY(styled.exposed());
    QWindow *window = styled.host.windowHandle();
    // As the window shows it: the glass fill over the wallpaper, beside the icon.
    const QPoint fill = styled.tile->mapTo(&styled.host, QPoint(8, 40));
    const auto shown = [&] { return styled.host.grab().toImage().pixel(fill); };
    const QPoint outside(2, 2);
    QTest::mouseMove(window, outside);
    const QRgb plain = shown();

    QTest::mouseMove(window, fill);
    QTRY_VERIFY(styled.tile->underMouse());
    QVERIFY(shown() != plain);
    QTest::mouseMove(window, outside);
    QTRY_VERIFY(!styled.tile->underMouse());
    QCOMPARE(shown(), plain);
}

void TestDesktopCanvas::badge_repainted_on_health_change()
{
    LinkHealthChecker checker;
    QWidget host;
    host.resize(300, 300);
    auto *canvas = new DesktopCanvas(nullptr, &checker, &host);
    canvas->resize(300, 300);
    // An empty URL is reported unreachable at once: the tile starts with its badge.
    canvas->set_links({make_link(QStringLiteral("h"))});
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    LinkTile *tile = canvas->tile(QStringLiteral("h"));

    // Left of the badge's "!", in the tile: the icon stands at (19, 6).
    const QPoint badge(19 + 43 - 6, 6 + 43);
    auto red = [&] {
        const QColor c = tile->grab().toImage().pixelColor(badge);
        return c.red() > 180 && c.green() < 90 && c.blue() < 90;
    };
    int paints = 0;
    struct Counter : QObject
    {
        int *n;
        explicit Counter(int *count) : n(count) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            *n += e->type() == QEvent::Paint;
            return false;
        }
    } counter(&paints);
    tile->installEventFilter(&counter);

    QVERIFY(red());
    Q_EMIT checker.link_checked(QStringLiteral("h"), true);
    QTRY_VERIFY(paints > 0); // repainted by itself, not only when grabbed
    QVERIFY(!red());
    paints = 0;
    Q_EMIT checker.link_checked(QStringLiteral("h"), false);
    QTRY_VERIFY(paints > 0);
    QVERIFY(red());
}

void TestDesktopCanvas::accessible_name_and_role()
{
    DesktopCanvas canvas;
    Link l = make_link(QStringLiteral("r"));
    l.title = QStringLiteral("Read me");
    canvas.set_links({l});
    LinkTile *tile = canvas.tile(QStringLiteral("r"));
    QCOMPARE(tile->objectName(), QStringLiteral("linkTile"));

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(tile);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::ListItem);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Read me"));
    QVERIFY(face->state().selectable);
    QVERIFY(!face->state().selected);
    canvas.select_tile(QStringLiteral("r"));
    QVERIFY(face->state().selected);

    l.title = QStringLiteral("Renamed");
    canvas.set_links({l});
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Renamed"));
}

void TestDesktopCanvas::click_selects_and_clears_other()
{
    Scene scene;
    QVERIFY(scene.exposed());
    scene.canvas->select_tile(QStringLiteral("b"));
    QVERIFY(scene.b()->is_selected());

    QWindow *window = scene.host.windowHandle();
    const QPoint centre = scene.a()->mapTo(&scene.host, QPoint(TILE_W / 2, TILE_H / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, centre);
    QVERIFY(!scene.b()->is_selected());
    QVERIFY(!scene.canvas->_selected_id);
    QTest::mouseRelease(window, Qt::LeftButton, {}, centre);

    QVERIFY(scene.a()->is_selected());
    QVERIFY(!scene.b()->is_selected());
    QCOMPARE(scene.canvas->_selected_id, std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(scene.a()->pos(), QPoint(16, 16));

    // A press on the empty canvas clears the selection too.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(450, 350));
    QVERIFY(!scene.a()->is_selected());
}

void TestDesktopCanvas::drag_moves_and_drops()
{
    Scene scene;
    QVERIFY(scene.exposed());
    scene.canvas->select_tile(QStringLiteral("b"));
    QSignalSpy moved(scene.canvas, &DesktopCanvas::position_changed);

    Drag held(scene.a(), QPoint(130, 120));
    QCOMPARE(scene.a()->pos(), QPoint(146, 136));
    QCOMPARE(moved.size(), 0);
    held.release();

    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0], (QVariantList{QStringLiteral("a"), 1, 1}));
    QCOMPARE(scene.a()->pos(), DesktopCanvas::_cell_to_pixel(1, 1));
    QVERIFY(!scene.a()->_dragging);
    QVERIFY(!scene.a()->_press_global);
    // Nothing is selected after a drag.
    QVERIFY(!scene.a()->is_selected());
    QVERIFY(!scene.b()->is_selected());
    QCOMPARE(scene.canvas->minimumSize(), QSize(232, 368));
}

void TestDesktopCanvas::start_distance_data()
{
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<bool>("drags");

    const int d = QApplication::startDragDistance();
    QTest::newRow("exactly the distance") << QPoint(d, 0) << false;
    QTest::newRow("exactly the distance, diagonal") << QPoint(d - 1, -1) << false;
    QTest::newRow("one pixel more") << QPoint(d + 1, 0) << true;
    QTest::newRow("one pixel more, diagonal") << QPoint(-1, d) << true;
}

void TestDesktopCanvas::start_distance()
{
    QFETCH(QPoint, travel);
    QFETCH(bool, drags);

    Scene scene;
    QVERIFY(scene.exposed());
    QSignalSpy dropped(scene.a(), &LinkTile::drop_at);
    Drag held(scene.a(), travel);
    QCOMPARE(scene.a()->pos(), drags ? QPoint(16, 16) + travel : QPoint(16, 16));
    QCOMPARE(scene.a()->_dragging, drags);
    held.release();

    QCOMPARE(dropped.size(), drags ? 1 : 0);
    QCOMPARE(scene.a()->is_selected(), !drags);
    QCOMPARE(scene.a()->pos(), QPoint(16, 16));
}

void TestDesktopCanvas::other_buttons_do_not_drag_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestDesktopCanvas::other_buttons_do_not_drag()
{
    QFETCH(Qt::MouseButton, button);

    Scene scene;
    QVERIFY(scene.exposed());
    scene.canvas->select_tile(QStringLiteral("a"));
    QSignalSpy dropped(scene.a(), &LinkTile::drop_at);
    QSignalSpy opened(scene.canvas, &DesktopCanvas::item_opened);
    // A right press opens the context menu on some platforms; dismiss it if it comes.
    QStringList entries;
    if (button == Qt::RightButton)
        testing_support::choose_next_menu_entry(QStringLiteral("no such entry"), &entries);

    drag(scene.a(), QPoint(150, 150), button);

    QCOMPARE(scene.a()->pos(), QPoint(16, 16));
    QCOMPARE(dropped.size(), 0);
    QCOMPARE(opened.size(), 0);
    if (button == Qt::RightButton)
        QCOMPARE(entries.size(), 5);
    // The press still cleared the selection, and the release selects nothing.
    QVERIFY(!scene.a()->is_selected());
    QVERIFY(!scene.canvas->_selected_id);
}

void TestDesktopCanvas::clamping_data()
{
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<QPoint>("held_at");

    // The canvas is 400 x 300; tile a starts at (16, 16).
    QTest::newRow("left") << QPoint(-90, 20) << QPoint(0, 36);
    QTest::newRow("top") << QPoint(20, -90) << QPoint(36, 0);
    QTest::newRow("right") << QPoint(380, 20) << QPoint(400 - TILE_W, 36);
    QTest::newRow("bottom") << QPoint(20, 280) << QPoint(36, 300 - TILE_H);
    QTest::newRow("bottom right corner") << QPoint(390, 290) << QPoint(400 - TILE_W, 300 - TILE_H);
}

void TestDesktopCanvas::clamping()
{
    QFETCH(QPoint, travel);
    QFETCH(QPoint, held_at);

    Scene scene;
    QVERIFY(scene.exposed());
    QSignalSpy dropped(scene.a(), &LinkTile::drop_at);
    Drag held(scene.a(), travel);
    QCOMPARE(scene.a()->pos(), held_at);
    held.release();
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped[0], (QVariantList{QStringLiteral("a"), held_at.x(), held_at.y()}));
}

void TestDesktopCanvas::clamping_in_parent_smaller_than_tile()
{
    QWidget host;
    host.resize(400, 400);
    auto small = new QWidget(&host);
    small->setGeometry(100, 100, 60, 60);
    auto tile = new LinkTile(QStringLiteral("t"), small);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy dropped(tile, &LinkTile::drop_at);

    Drag held(tile, QPoint(120, 90), Qt::LeftButton, QPoint(20, 20));
    QVERIFY(tile->_dragging);
    QCOMPARE(tile->pos(), QPoint(0, 0));
    held.release();
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped[0], (QVariantList{QStringLiteral("t"), 0, 0}));
}

void TestDesktopCanvas::double_click_opens_once()
{
    Scene scene;
    QVERIFY(scene.exposed());
    QSignalSpy opened(scene.canvas, &DesktopCanvas::item_opened);
    QSignalSpy moved(scene.canvas, &DesktopCanvas::position_changed);

    QTest::mouseDClick(scene.host.windowHandle(), Qt::LeftButton, {},
                       scene.a()->mapTo(&scene.host, QPoint(TILE_W / 2, TILE_H / 2)));

    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0][0].toString(), QStringLiteral("a"));
    QCOMPARE(moved.size(), 0);
    QVERIFY(!scene.a()->_dragging);
    QVERIFY(scene.a()->is_selected());
    QCOMPARE(scene.a()->pos(), QPoint(16, 16));
}

void TestDesktopCanvas::menu_command_refreshing_canvas_defers_deletion()
{
    Scene scene;
    QVERIFY(scene.exposed());
    QPointer<LinkTile> a = scene.a();
    bool alive_during_handler = false;
    QStringList entries;
    // Deleting the link refreshes the folder page from inside the tile's menu handler.
    connect(scene.canvas, &DesktopCanvas::delete_requested, this, [&](const QString &id) {
        QCOMPARE(id, QStringLiteral("a"));
        scene.canvas->set_links({make_link(QStringLiteral("b"), 1, 0)});
        alive_during_handler = !a.isNull();
    });
    testing_support::choose_next_menu_entry(QStringLiteral("Delete"), &entries);

    const QPoint local(TILE_W / 2, TILE_H / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, a->mapToGlobal(local));
    QApplication::sendEvent(a.data(), &event);

    QCOMPARE(entries,
             (QStringList{"Open  (double-click)", "Edit", "Move to folder...", "---", "Delete"}));
    QVERIFY(alive_during_handler);
    QVERIFY(!scene.canvas->tile("a"));
    QTRY_VERIFY(a.isNull());
    QVERIFY(scene.b());
}

void TestDesktopCanvas::favicon_arrival_repaints_domain()
{
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    FaviconService service(cache.path());
    // The fetches that set_links starts go to a local port that nobody serves.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    service.set_direct_url_pattern(base + QStringLiteral("/{domain}/favicon.ico"));
    service.set_lookup_base(base);
    DesktopCanvas canvas(&service);

    auto with_url = [](const QString &id, const QString &url) {
        Link link = make_link(id);
        link.url = url;
        return link;
    };
    canvas.set_links({with_url("a", "https://www.one.example/x"),
                      with_url("b", "https://one.example/y"),
                      with_url("c", "https://two.example/")});
    const QImage c_before = icon_image(canvas.tile("c"));
    QCOMPARE(icon_image(canvas.tile("a")), expected_icon("a", QPixmap(), std::nullopt));

    QImage favicon(16, 16, QImage::Format_ARGB32);
    favicon.fill(QColor(20, 200, 60));
    QVERIFY(favicon.save(cache.filePath("one.example.png"), "PNG"));
    const QPixmap cached = service.get_cached_pixmap("one.example");
    QVERIFY(!cached.isNull());

    Q_EMIT service.favicon_ready(QStringLiteral("one.example"));

    QCOMPARE(icon_image(canvas.tile("a")), expected_icon("a", cached, std::nullopt));
    QCOMPARE(icon_image(canvas.tile("b")), expected_icon("b", cached, std::nullopt));
    QVERIFY(icon_image(canvas.tile("a")) != expected_icon("a", QPixmap(), std::nullopt));
    QCOMPARE(icon_image(canvas.tile("c")), c_before);
    QVERIFY(canvas._icon_state.value("a").favicon_found);
}

void TestDesktopCanvas::health_badge_and_note()
{
    LinkHealthChecker checker;
    DesktopCanvas canvas(nullptr, &checker);
    // An empty URL is reported unreachable from inside check, during set_links.
    Link empty = make_link(QStringLiteral("e"));
    canvas.set_links({empty});
    const QString plain_tip = tooltip({QStringLiteral("e"), QString()});
    const QString warned_tip =
        tooltip({QStringLiteral("e"), QString(), QString(), UNREACHABLE_NOTE});
    QCOMPARE(canvas.tile("e")->tooltip_text(), warned_tip);
    QCOMPARE(icon_image(canvas.tile("e")), expected_icon("e", QPixmap(), false));

    Q_EMIT checker.link_checked(QStringLiteral("e"), true);
    QCOMPARE(canvas.tile("e")->tooltip_text(), plain_tip);
    QCOMPARE(icon_image(canvas.tile("e")), expected_icon("e", QPixmap(), true));
    QVERIFY(icon_image(canvas.tile("e")) != expected_icon("e", QPixmap(), false));

    Q_EMIT checker.link_checked(QStringLiteral("e"), false);
    QCOMPARE(canvas.tile("e")->tooltip_text(), warned_tip);
    QCOMPARE(icon_image(canvas.tile("e")), expected_icon("e", QPixmap(), false));

    // A result for a link that is not shown is kept until the next refresh prunes it.
    Q_EMIT checker.link_checked(QStringLiteral("elsewhere"), false);
    QVERIFY(canvas._health.contains("elsewhere"));
    canvas.set_links({empty});
    QVERIFY(!canvas._health.contains("elsewhere"));
}

void TestDesktopCanvas::drop_reaches_library_file()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QVERIFY(QDir().mkpath(home.filePath("Orvane")));
    const QString links_path = home.filePath("Orvane/links.json");
    QVERIFY(write_file(links_path, ONE_LINK_LIBRARY));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.open_folder(QStringLiteral("c1"));
    LinkTile *tile = window.folder_page()->canvas()->tile("l1");
    QVERIFY(tile);
    QVERIFY(tile->isVisible());
    QCOMPARE(tile->pos(), DesktopCanvas::_cell_to_pixel(0, 0));

    drag(tile, DesktopCanvas::_cell_to_pixel(4, 1) - DesktopCanvas::_cell_to_pixel(0, 0));

    QCOMPARE(tile->pos(), DesktopCanvas::_cell_to_pixel(4, 1));
    const QByteArray saved = read_all(links_path);
    const QJsonObject link =
        QJsonDocument::fromJson(saved).object()["links"].toArray()[0].toObject();
    QCOMPARE(link["x"].toDouble(), 4.0);
    QCOMPARE(link["y"].toDouble(), 1.0);
    // Whole numbers, written without a fraction.
    QVERIFY2(QRegularExpression(R"("x": 4\b(?!\.))").match(QString::fromUtf8(saved)).hasMatch(),
             saved.constData());
    QVERIFY2(QRegularExpression(R"("y": 1\b(?!\.))").match(QString::fromUtf8(saved)).hasMatch(),
             saved.constData());
}

void TestDesktopCanvas::failed_save_after_drop_keeps_cell()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QVERIFY(QDir().mkpath(home.filePath("Orvane")));
    const QString links_path = home.filePath("Orvane/links.json");
    QVERIFY(write_file(links_path, ONE_LINK_LIBRARY));

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.open_folder(QStringLiteral("c1"));
    // A directory where the temporary file must go makes the save fail.
    QVERIFY(QDir().mkpath(links_path + ".tmp"));

    QString box_text;
    testing_support::answer_next_box(QMessageBox::Ok, nullptr, &box_text);
    drag(window.folder_page()->canvas()->tile("l1"),
         DesktopCanvas::_cell_to_pixel(4, 1) - DesktopCanvas::_cell_to_pixel(0, 0));

    QVERIFY(!box_text.isEmpty());
    QCOMPARE(read_all(links_path), ONE_LINK_LIBRARY);
    const Link *link = find_link(window.storage().links(), QStringLiteral("l1"));
    QVERIFY(link);
    QVERIFY(link->x && link->y);
    QCOMPARE(*link->x, GridCoord::from_int(4));
    QCOMPARE(*link->y, GridCoord::from_int(1));
    QCOMPARE(window.folder_page()->canvas()->tile("l1")->pos(),
             DesktopCanvas::_cell_to_pixel(4, 1));
}

QTEST_MAIN(TestDesktopCanvas)
#include "tst_desktop_canvas.moc"
