/*
 * Drives the link and folder icon painters and checks their output pixel by pixel at fixed
 * coordinates. Pixmaps and icons become ARGB32 images, and colours are compared with per-channel
 * tolerances. The tests cover which letter a tile shows, how the ink follows the fill colour's
 * luminance, where a favicon lands and the badge for unreachable links. compose_link_tile's
 * results are checked against paint_link_tile for memo sharing, and changed favicons must give new
 * icons. Folder icons are checked for a hue derived from the name and a fixed shape.
 */
#include "core/icon_generator.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>

using namespace orvane;

namespace {

// Default tile side. Coordinates below such as (27, 27) for the centre and (1, 27) for the left
// edge assume it.
constexpr int SIZE = 54;

// One format for every image, so pixelColor and whole-image comparisons do not depend on the
// pixmap's own format.
QImage image_of(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage image_of(const QIcon &icon)
{
    return image_of(icon.pixmap(QSize(SIZE, SIZE)));
}

// Each channel, alpha included, may differ by up to tolerance and still count as near.
bool near(QColor actual, QColor expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QPixmap solid(int w, int h, QColor color)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

// The bounding box of the pixels that match the colour.
QRect box_of(const QImage &image, QColor color)
{
    // A null QRect united with another gives the other, so the first match sets the box and later
    // ones widen it.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color, 2))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The colour of the letter: among the pixels the letter changed, the one
// farthest from what lay beneath is fully covered by the glyph.
QColor ink_of(const QImage &with_letter, const QImage &without)
{
    QColor ink;
    int best = -1;
    for (int y = 0; y < with_letter.height(); ++y)
        for (int x = 0; x < with_letter.width(); ++x) {
            const QColor a = with_letter.pixelColor(x, y);
            const QColor b = without.pixelColor(x, y);
            // Sum of absolute RGB differences; alpha is ignored.
            const int d = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                          std::abs(a.blue() - b.blue());
            if (d > best) {
                best = d;
                ink = a;
            }
        }
    // An invalid QColor when the two images match everywhere.
    return best > 0 ? ink : QColor();
}

double lightness(QColor c)
{
    // Luma weights on 0 to 255 channels, used only to order brightness. It is separate from the
    // _luminance under test.
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// Expected badge fill, sampled at the two points below.
const QColor BADGE_RED(220, 38, 38);
// Inside the badge circle, left and right of the "!".
const QPoint BADGE_LEFT(37, 43);
const QPoint BADGE_RIGHT(48, 43);

// One link's icon inputs; the favicon is named by its colour, empty for none.
struct TileInputs
{
    QString title;
    QString description;
    std::optional<QString> color;
    QString favicon;
    // A value-initialised health, as {} gives in the rows, is the unknown case; false is
    // unreachable.
    Health health;
    int size = SIZE;
};

} // namespace

Q_DECLARE_METATYPE(TileInputs)

class TestIconGenerator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void letter_data();
    void letter();
    void letter_colour_follows_luminance_data();
    void letter_colour_follows_luminance();
    void letter_tile_is_white_with_dark_outline();
    void colour_tile_is_a_diagonal_gradient();
    void favicon_box_data();
    void favicon_box();
    void null_favicon_is_no_favicon();
    void no_letter_under_favicon_over_colour();
    void badge_only_when_unreachable_data();
    void badge_only_when_unreachable();
    void given_pixmaps_are_not_changed();
    void alike_icons_share_and_others_do_not_data();
    void alike_icons_share_and_others_do_not();
    void changed_favicon_is_never_served_an_old_icon();
    void folder_hue_data();
    void folder_hue();
    void folder_shape();
};

void TestIconGenerator::letter_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // A description with any non-blank character wins. Leading whitespace, tabs included, is
    // skipped and the letter upper-cased, so "  docs \t" gives "D".
    QTest::newRow("description first") << "GitHub"
                                       << "  docs \t"
                                       << "D";
    QTest::newRow("blank description") << "  github"
                                       << "   "
                                       << "G";
    QTest::newRow("empty description") << "github"
                                       << ""
                                       << "G";
    // Blank or null on both sides gives "?".
    QTest::newRow("both blank") << " "
                                << "\n"
                                << "?";
    QTest::newRow("both null") << QString() << QString() << "?";
    // Upper-casing may lengthen the letter: sharp s gives two letters, and the emoji row keeps the
    // whole surrogate pair.
    QTest::newRow("sharp s") << QString::fromUtf8("\xc3\x9f"
                                                  "bahn")
                             << ""
                             << "SS";
    QTest::newRow("emoji whole") << QString::fromUtf8("\xf0\x9f\x98\x80 smile") << ""
                                 << QString::fromUtf8("\xf0\x9f\x98\x80");
    // Deseret small letter long i upper-cases across the surrogate pair.
    QTest::newRow("supplementary upper")
        << QString::fromUtf8("\xf0\x90\x90\xa8x") << "" << QString::fromUtf8("\xf0\x90\x90\x80");
}

void TestIconGenerator::letter()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(_icon_letter(title, description), expected);
}

void TestIconGenerator::letter_colour_follows_luminance_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<double>("luminance");
    QTest::addColumn<QColor>("ink");

    const QColor white(255, 255, 255);
    const QColor dark(30, 30, 30);
    // The ink switch lies between these greys. 158/255 ≈ 0.6196 gets white ink and 159/255 ≈
    // 0.6235 gets dark (30, 30, 30). Yellow's 0.886 is red's 0.299 plus green's 0.587, and green
    // alone at 0.587 stays white.
    QTest::newRow("#9e9e9e") << "#9e9e9e" << 0.6196 << white;
    QTest::newRow("#9f9f9f") << "#9f9f9f" << 0.6235 << dark;
    QTest::newRow("yellow") << "#ffff00" << 0.886 << dark;
    QTest::newRow("green") << "#00ff00" << 0.587 << white;
    QTest::newRow("named colour") << "white" << 1.0 << dark;
    QTest::newRow("unparsable is black") << "not a colour" << 0.0 << white;
}

void TestIconGenerator::letter_colour_follows_luminance()
{
    QFETCH(QString, color);
    QFETCH(double, luminance);
    QFETCH(QColor, ink);

    // QColor::fromString reads names such as "white" and gives an invalid colour for "not a
    // colour", which _luminance scores as 0.
    QVERIFY(std::abs(_luminance(QColor::fromString(color)) - luminance) < 1e-3);
    const QImage with = image_of(generate_link_pixmap("Mail", "", color, SIZE, true));
    const QImage without = image_of(generate_link_pixmap("Mail", "", color, SIZE, false));
    // With and without the letter must differ, or ink_of would find nothing.
    QVERIFY(with != without);
    QVERIFY2(near(ink_of(with, without), ink, 6), qPrintable(ink_of(with, without).name()));
}

void TestIconGenerator::letter_tile_is_white_with_dark_outline()
{
    // An empty colour text is no colour at all.
    for (const std::optional<QString> &color :
         {std::optional<QString>(), std::optional<QString>("")}) {
        // Neither colour argument gives a colour tile: the checks below expect the white letter
        // tile for both.
        const QImage image = image_of(compose_link_tile("Idea", "", color, QPixmap(), {}, SIZE));
        QCOMPARE(image.size(), QSize(SIZE, SIZE));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // outside the rounded corner
        // The left edge at mid-height is an almost opaque stroke near (20, 20, 20). One pixel in
        // is still dark, and (8, 27) is the white fill.
        const QColor outline = image.pixelColor(0, 27);
        QVERIFY(outline.alpha() > 200);
        QVERIFY(near(QColor(outline.rgb()), QColor(20, 20, 20), 2));
        QVERIFY(lightness(image.pixelColor(1, 27)) < 60);
        QCOMPARE(image.pixelColor(8, 27), QColor(255, 255, 255)); // fill
        QCOMPARE(image.pixelColor(27, 6), QColor(255, 255, 255));
        const QImage blank = image_of(generate_link_pixmap("Idea", "", color, SIZE, false));
        // The letter's ink is the same dark as the outline.
        QVERIFY(near(ink_of(image, blank), QColor(20, 20, 20), 6));
    }
}

void TestIconGenerator::colour_tile_is_a_diagonal_gradient()
{
    const QImage image = image_of(generate_link_pixmap("x", "", QString("#3366cc"), SIZE, false));
    const QColor top_left = image.pixelColor(8, 8);
    const QColor bottom_right = image.pixelColor(45, 45);
    QCOMPARE(top_left.alpha(), 255);
    QCOMPARE(bottom_right.alpha(), 255);
    // The gradient runs from lighter at top left to darker at bottom right, by more than 3 in
    // luma.
    QVERIFY(lightness(top_left) > lightness(bottom_right) + 3);
    // No outline: the edge has the gradient's hue, not a dark stroke.
    const QColor edge = image.pixelColor(1, 27);
    QVERIFY(edge.blue() > edge.red() + 60);
}

void TestIconGenerator::favicon_box_data()
{
    QTest::addColumn<QSize>("favicon");
    QTest::addColumn<bool>("over_colour");
    QTest::addColumn<QRect>("expected");

    // A 16x16 favicon on white is scaled to 32x32 and centred at (54 - 32) / 2 = 11. A 64x32 one
    // keeps 2:1 at 32x16, with y = (54 - 16) / 2 = 19. Over colour the box is 30, at (54 - 30) / 2
    // = 12, and 30x15 sits at y = 19 with the half pixel dropped.
    QTest::newRow("16x16 on white") << QSize(16, 16) << false << QRect(11, 11, 32, 32);
    QTest::newRow("64x32 on white") << QSize(64, 32) << false << QRect(11, 19, 32, 16);
    QTest::newRow("16x16 over colour") << QSize(16, 16) << true << QRect(12, 12, 30, 30);
    QTest::newRow("64x32 over colour") << QSize(64, 32) << true << QRect(12, 19, 30, 15);
}

void TestIconGenerator::favicon_box()
{
    QFETCH(QSize, favicon);
    QFETCH(bool, over_colour);
    QFETCH(QRect, expected);

    const QColor red(255, 0, 0);
    const std::optional<QString> color =
        over_colour ? std::optional<QString>("#2040a0") : std::nullopt;
    const QImage image = image_of(compose_link_tile(
        "Title", "", color, solid(favicon.width(), favicon.height(), red), true, SIZE));
    QCOMPARE(box_of(image, red), expected);
    if (!over_colour) {
        QCOMPARE(image.pixelColor(8, 27), QColor(255, 255, 255)); // white ground
        // With a favicon on white, the edge is a light grey-blue outline, not the letter tile's
        // dark one.
        QVERIFY(near(image.pixelColor(1, 27), QColor(210, 212, 220), 40));
    }
}

void TestIconGenerator::null_favicon_is_no_favicon()
{
    for (const std::optional<QString> &color :
         {std::optional<QString>(), std::optional<QString>("#2040a0")}) {
        // A null pixmap counts as no favicon: the result equals the plain tile, letter included.
        const QImage with_null = image_of(compose_link_tile("T", "", color, QPixmap(), {}, SIZE));
        const QImage plain = image_of(generate_link_pixmap("T", "", color, SIZE, true));
        QCOMPARE(with_null, plain);
    }
}

void TestIconGenerator::no_letter_under_favicon_over_colour()
{
    // A see-through favicon leaves visible whatever lies beneath it.
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    const std::optional<QString> color("#e0c020");
    const QImage composed = image_of(compose_link_tile("Wide Web", "", color, clear, {}, SIZE));
    // A fully transparent favicon over colour still suppresses the letter, leaving the bare colour
    // tile.
    QCOMPARE(composed, image_of(generate_link_pixmap("Wide Web", "", color, SIZE, false)));
    QVERIFY(composed != image_of(generate_link_pixmap("Wide Web", "", color, SIZE, true)));
}

void TestIconGenerator::badge_only_when_unreachable_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("with_favicon");

    QTest::newRow("letter tile") << QString() << false;
    QTest::newRow("colour tile") << "#2040a0" << false;
    QTest::newRow("favicon tile") << QString() << true;
    QTest::newRow("favicon over colour") << "#2040a0" << true;
}

void TestIconGenerator::badge_only_when_unreachable()
{
    QFETCH(QString, color);
    QFETCH(bool, with_favicon);

    // A null string stands for no colour, so the four rows cover letter, colour, favicon and
    // favicon-over-colour tiles.
    const std::optional<QString> c = color.isNull() ? std::nullopt : std::optional<QString>(color);
    const QPixmap favicon = with_favicon ? solid(16, 16, QColor(0, 160, 0)) : QPixmap();
    const QImage unknown = image_of(compose_link_tile("Title", "", c, favicon, std::nullopt, SIZE));
    const QImage reachable = image_of(compose_link_tile("Title", "", c, favicon, true, SIZE));
    const QImage unreachable = image_of(compose_link_tile("Title", "", c, favicon, false, SIZE));

    // Known reachable looks exactly like unknown; only false adds the badge.
    QCOMPARE(unknown, reachable);
    QVERIFY(!near(reachable.pixelColor(BADGE_LEFT), BADGE_RED, 10));
    QVERIFY(near(unreachable.pixelColor(BADGE_LEFT), BADGE_RED, 2));
    QVERIFY(near(unreachable.pixelColor(BADGE_RIGHT), BADGE_RED, 2));
    // The "!" is white, in the circle's middle column.
    bool white_mark = false;
    // Rows 34 to 51 in columns 42 and 43 are scanned; one near-white pixel is enough.
    for (int y = 34; y < 52; ++y)
        white_mark = white_mark || near(unreachable.pixelColor(42, y), Qt::white, 8) ||
                     near(unreachable.pixelColor(43, y), Qt::white, 8);
    QVERIFY(white_mark);
    // Away from the corner the icon is untouched.
    QCOMPARE(unreachable.copy(0, 0, 30, 30), reachable.copy(0, 0, 30, 30));
}

void TestIconGenerator::given_pixmaps_are_not_changed()
{
    const QPixmap base = generate_link_pixmap("A", "", QString("#2040a0"), SIZE, false);
    const QImage before = image_of(base);
    const QPixmap favicon = solid(16, 16, Qt::red);
    const QImage favicon_before = image_of(favicon);

    // Both calls must paint on copies: base and favicon are compared with their earlier images
    // afterwards.
    const QPixmap overlaid = overlay_favicon(base, favicon, SIZE);
    const QPixmap badged = add_warning_badge(base);
    QVERIFY(image_of(overlaid) != before);
    QVERIFY(image_of(badged) != before);
    QCOMPARE(image_of(base), before);
    QCOMPARE(image_of(favicon), favicon_before);
}

void TestIconGenerator::alike_icons_share_and_others_do_not_data()
{
    QTest::addColumn<TileInputs>("first");
    QTest::addColumn<TileInputs>("second");
    QTest::addColumn<bool>("shared");

    const std::optional<QString> blue("#2040a0");
    // Fields in order: title, description, colour, favicon name and health, with size left at
    // SIZE.
    const TileInputs alpha{"Alpha", "", {}, "", {}};
    // "  apple pie" and the description " all about it" both give "A", so the letter decides
    // sharing, not the raw text.
    QTest::newRow("same letter, other title")
        << alpha << TileInputs{"  apple pie", "", {}, "", {}} << true;
    QTest::newRow("letter from the description")
        << alpha << TileInputs{"Zed", " all about it", {}, "", {}} << true;
    QTest::newRow("other letter") << alpha << TileInputs{"Beta", "", {}, "", {}} << false;
    QTest::newRow("description letter differs")
        << alpha << TileInputs{"Alpha", "beta", {}, "", {}} << false;
    QTest::newRow("empty colour is none") << alpha << TileInputs{"Alpha", "", "", "", {}} << true;
    QTest::newRow("colour") << alpha << TileInputs{"Alpha", "", blue, "", {}} << false;
    QTest::newRow("other colour") << TileInputs{"Alpha", "", blue, "", {}}
                                  << TileInputs{"Alpha", "", "#2040a1", "", {}} << false;
    QTest::newRow("unreachable") << alpha << TileInputs{"Alpha", "", {}, "", false} << false;
    // Reachable and unknown look the same, so they share one icon.
    QTest::newRow("reachable looks unknown")
        << alpha << TileInputs{"Alpha", "", {}, "", true} << true;
    QTest::newRow("other size") << alpha << TileInputs{"Alpha", "", {}, "", {}, 40} << false;
    QTest::newRow("favicon") << alpha << TileInputs{"Alpha", "", {}, "red", {}} << false;
    QTest::newRow("other favicon") << TileInputs{"Alpha", "", {}, "red", {}}
                                   << TileInputs{"Alpha", "", {}, "green", {}} << false;
    // Under an opaque favicon the letter is not drawn, so Alpha and Beta share.
    QTest::newRow("favicon hides the letter")
        << TileInputs{"Alpha", "", {}, "red", {}} << TileInputs{"Beta", "", {}, "red", {}} << true;
    QTest::newRow("favicon over colour hides the letter")
        << TileInputs{"Alpha", "", blue, "red", false} << TileInputs{"Beta", "", blue, "red", false}
        << true;
    QTest::newRow("favicon over other colour")
        << TileInputs{"Alpha", "", blue, "red", {}} << TileInputs{"Alpha", "", "#a02040", "red", {}}
        << false;
    QTest::newRow("favicon, unreachable") << TileInputs{"Alpha", "", {}, "red", {}}
                                          << TileInputs{"Alpha", "", {}, "red", false} << false;
}

void TestIconGenerator::alike_icons_share_and_others_do_not()
{
    QFETCH(TileInputs, first);
    QFETCH(TileInputs, second);
    QFETCH(bool, shared);

    // One pixmap per name, as the favicon service hands out one per domain.
    const QHash<QString, QPixmap> favicons{{"red", solid(16, 16, Qt::red)},
                                           {"green", solid(16, 16, Qt::green)}};
    // Emptied so that any sharing comes only from the two calls in this row.
    clear_link_tile_memo();
    QIcon icons[2];
    for (int i = 0; i < 2; ++i) {
        const TileInputs &in = i == 0 ? first : second;
        // The name "" is not in the hash, so value() gives a null QPixmap, which is no favicon.
        const QPixmap favicon = favicons.value(in.favicon);
        icons[i] =
            compose_link_tile(in.title, in.description, in.color, favicon, in.health, in.size);
        // Whatever the memo holds, each icon is what painting afresh gives.
        QCOMPARE(image_of(icons[i].pixmap(in.size, in.size)),
                 image_of(paint_link_tile(in.title, in.description, in.color, favicon, in.health,
                                          in.size)));
    }
    // Equal cache keys mean the memo handed back one icon; different keys mean two paints.
    QCOMPARE(icons[0].cacheKey() == icons[1].cacheKey(), shared);
}

void TestIconGenerator::changed_favicon_is_never_served_an_old_icon()
{
    // The centre lies inside the favicon box, so it shows the favicon's colour.
    const auto shown = [](const QPixmap &favicon) {
        return image_of(compose_link_tile("Title", "", {}, favicon, {}, SIZE)).pixelColor(27, 27);
    };

    // Painted on in place: the same pixmap object, new content.
    QPixmap favicon = solid(16, 16, Qt::red);
    QCOMPARE(shown(favicon), QColor(Qt::red));
    // The same pixmap object, filled anew, must give blue, so the memo key follows the content.
    favicon.fill(Qt::blue);
    QCOMPARE(shown(favicon), QColor(Qt::blue));

    // Read again after the file changed, as the favicon service does.
    QTemporaryDir dir;
    const QString path = dir.filePath("example.org.png");
    QVERIFY(solid(16, 16, Qt::green).save(path, "PNG"));
    QPixmap loaded;
    QVERIFY(loaded.load(path));
    QCOMPARE(shown(loaded), QColor(Qt::green));
    // Reloading after the file is overwritten must show magenta, not the green painted before.
    QVERIFY(solid(16, 16, Qt::magenta).save(path, "PNG"));
    QVERIFY(loaded.load(path));
    QCOMPARE(shown(loaded), QColor(Qt::magenta));

    // One image turned into pixmaps twice, changed in between.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::cyan);
    QCOMPARE(shown(QPixmap::fromImage(image)), QColor(Qt::cyan));
    // A second pixmap made from the changed image must show yellow, not the cyan icon.
    image.fill(Qt::yellow);
    QCOMPARE(shown(QPixmap::fromImage(image)), QColor(Qt::yellow));
}

void TestIconGenerator::folder_hue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("degrees");

    // Null and empty names get the same 117° as "folder", while " " is hashed to 77° and "Folder"
    // differs from "folder". _hash_hue gives a fraction of a full turn.
    QTest::newRow("null") << QString() << 117;
    QTest::newRow("empty") << "" << 117;
    QTest::newRow("folder") << "folder" << 117;
    QTest::newRow("Base Folder") << "Base Folder" << 143;
    QTest::newRow("case matters") << "Folder" << 227;
    QTest::newRow("blank is hashed") << " " << 77;
}

void TestIconGenerator::folder_hue()
{
    QFETCH(QString, name);
    QFETCH(int, degrees);

    // Only non-empty names are passed to _hash_hue; QCOMPARE on doubles allows for rounding.
    if (!name.isEmpty())
        QCOMPARE(_hash_hue(name), degrees / 360.0);
    const QImage image = image_of(generate_folder_icon(name, 68).pixmap(68, 68));
    QCOMPARE(image.size(), QSize(68, 68));
    // Near the bottom the gradient is almost all tint.
    const QColor tint = image.pixelColor(34, 62);
    QVERIFY(tint.alpha() > 0);
    // Within 4° of the expected hue, measured on the tint pixel near the bottom.
    QVERIFY2(std::abs(tint.hslHueF() * 360 - degrees) < 4,
             qPrintable(QString::number(tint.hslHue())));
}

void TestIconGenerator::folder_shape()
{
    const QImage image = image_of(generate_folder_icon("Work", 68).pixmap(68, 68));
    QCOMPARE(image.pixelColor(67, 1).alpha(), 0);  // right of the tab
    QVERIFY(image.pixelColor(10, 2).alpha() > 0);  // the tab
    QVERIFY(image.pixelColor(60, 30).alpha() > 0); // the body
    // The same name always paints the same icon.
    QCOMPARE(image_of(generate_folder_icon("Work", 68).pixmap(68, 68)), image);
}

QTEST_MAIN(TestIconGenerator)
#include "tst_icon_generator.moc"
