#include "core/icon_generator.h"

#include <QCache>
#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <zlib.h>

namespace orvane {

namespace {

const QColor LETTER_TILE_INK(20, 20, 20);
const QColor LIGHT_TILE_INK(30, 30, 30);
const QColor FAVICON_TILE_OUTLINE(210, 212, 220);
const QColor BADGE_FILL(220, 38, 38);
constexpr double DARK_COLOR_LIMIT = 0.62;

QPixmap blank_pixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.setDevicePixelRatio(1);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The rounded square every link icon is built on, one pixel in from each edge.
QPainterPath tile_square(int size)
{
    QPainterPath path;
    const double radius = 0.26 * size;
    path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), radius, radius, Qt::AbsoluteSize);
    return path;
}

QFont icon_font(int point_size)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setWeight(QFont::Bold);
    // Qt refuses point sizes below 1; tiny icons still get a font.
    font.setPointSize(std::max(1, point_size));
    return font;
}

// Draws the favicon scaled into a centred box of the given edge.
void draw_centred_favicon(QPainter &painter, const QPixmap &favicon, int size, int box)
{
    if (box <= 0)
        return;
    const QPixmap scaled = favicon.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int left = static_cast<int>((size - scaled.width()) / 2.0);
    const int top = static_cast<int>((size - scaled.height()) / 2.0);
    painter.drawPixmap(left, top, scaled);
}

bool has_color(const std::optional<QString> &color)
{
    return color.has_value() && !color->isEmpty();
}

// All a link icon's pixels depend on. Inputs that cannot show are left blank
// (the letter under a favicon), so icons that look alike share one entry.
struct TileKey
{
    QString letter;
    QString color;
    bool favicon = false;
    // A new or changed favicon pixmap gets a new key, so it never meets an
    // icon painted from an older one.
    qint64 favicon_key = 0;
    bool badge = false;
    int size = 0;

    bool operator==(const TileKey &other) const
    {
        return letter == other.letter && color == other.color && favicon == other.favicon &&
               favicon_key == other.favicon_key && badge == other.badge && size == other.size;
    }
};

size_t qHash(const TileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.letter, key.color, key.favicon, key.favicon_key, key.badge,
                      key.size);
}

// Cost is in pixels: about three thousand icons at the views' size. The views
// hold these same pixmaps, so entries in use cost nothing extra.
constexpr qsizetype TILE_MEMO_PIXELS = qsizetype(3000) * 54 * 54;

// Pixmaps live on the GUI thread only, and so does this.
QCache<TileKey, QIcon> &tile_memo()
{
    static QCache<TileKey, QIcon> memo(TILE_MEMO_PIXELS);
    // Pixmaps must go while the application still exists.
    static const bool cleared_on_exit = (qAddPostRoutine(clear_link_tile_memo), true);
    Q_UNUSED(cleared_on_exit);
    return memo;
}

} // namespace

QString _icon_letter(const QString &title, const QString &description)
{
    QString text = description.trimmed();
    if (text.isEmpty())
        text = title.trimmed();
    if (text.isEmpty())
        return QStringLiteral("?");
    int length = 1;
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        length = 2;
    return text.left(length).toUpper();
}

double _luminance(const QColor &color)
{
    return (0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue()) / 255.0;
}

double _hash_hue(const QString &seed)
{
    const QByteArray bytes = seed.toUtf8();
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()),
                            static_cast<uInt>(bytes.size()));
    return static_cast<double>(static_cast<quint32>(crc) % 360u) / 360.0;
}

QPixmap generate_link_pixmap(const QString &title, const QString &description,
                             const std::optional<QString> &color, int size, bool draw_letter)
{
    const QString letter = _icon_letter(title, description);
    QPixmap pixmap = blank_pixmap(size);
    if (pixmap.isNull())
        return pixmap;

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath square = tile_square(size);

    QColor ink;
    if (has_color(color)) {
        // An unparsable colour stays invalid, which paints as black.
        const QColor base = QColor::fromString(*color);
        QLinearGradient gradient(0, 0, size, size);
        gradient.setColorAt(0, base);
        gradient.setColorAt(1, base.darker(118));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPath(square);
        ink = _luminance(base) < DARK_COLOR_LIMIT ? QColor(255, 255, 255) : LIGHT_TILE_INK;
    } else {
        painter.setPen(QPen(LETTER_TILE_INK, std::max(1.6, 0.035 * size)));
        painter.setBrush(QColor(255, 255, 255));
        painter.drawPath(square);
        ink = LETTER_TILE_INK;
    }

    if (draw_letter) {
        painter.setFont(icon_font(static_cast<int>(0.4 * size)));
        painter.setPen(ink);
        painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, letter);
    }
    return pixmap;
}

QPixmap render_favicon_tile(const QPixmap &favicon_pixmap, int size)
{
    QPixmap pixmap = blank_pixmap(size);
    if (pixmap.isNull())
        return pixmap;

    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPainterPath square = tile_square(size);
    painter.setPen(QPen(FAVICON_TILE_OUTLINE, 1.2));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPath(square);

    painter.setClipPath(square);
    if (!favicon_pixmap.isNull())
        draw_centred_favicon(painter, favicon_pixmap, size,
                             static_cast<int>(size - 2 * (0.2 * size)));
    return pixmap;
}

QPixmap overlay_favicon(const QPixmap &base_pixmap, const QPixmap &favicon_pixmap, int size)
{
    QPixmap pixmap = base_pixmap.copy();
    if (pixmap.isNull() || favicon_pixmap.isNull())
        return pixmap;

    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(tile_square(size));
    draw_centred_favicon(painter, favicon_pixmap, size, static_cast<int>(size - 2 * (0.22 * size)));
    return pixmap;
}

QPixmap add_warning_badge(const QPixmap &pixmap)
{
    QPixmap result = pixmap.copy();
    if (result.isNull())
        return result;

    const int size = result.width();
    const double d = 0.4 * size;
    const double centre = size - 0.52 * d;
    const QRectF circle(centre - d / 2, centre - d / 2, d, d);

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255), std::max(1.4, 0.035 * size)));
    painter.setBrush(BADGE_FILL);
    painter.drawEllipse(circle);

    painter.setFont(icon_font(static_cast<int>(0.62 * d)));
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("!"));
    return result;
}

QPixmap paint_link_tile(const QString &title, const QString &description,
                        const std::optional<QString> &color, const QPixmap &favicon_pixmap,
                        Health healthy, int size)
{
    const bool colored = has_color(color);
    const bool favicon = !favicon_pixmap.isNull();

    QPixmap pixmap;
    if (colored && favicon)
        pixmap = overlay_favicon(generate_link_pixmap(title, description, color, size, false),
                                 favicon_pixmap, size);
    else if (favicon)
        pixmap = render_favicon_tile(favicon_pixmap, size);
    else
        pixmap = generate_link_pixmap(title, description, color, size, true);

    if (healthy.has_value() && !*healthy)
        pixmap = add_warning_badge(pixmap);
    return pixmap;
}

QIcon compose_link_tile(const QString &title, const QString &description,
                        const std::optional<QString> &color, const QPixmap &favicon_pixmap,
                        Health healthy, int size)
{
    TileKey key;
    key.favicon = !favicon_pixmap.isNull();
    if (key.favicon)
        key.favicon_key = favicon_pixmap.cacheKey();
    else
        key.letter = _icon_letter(title, description);
    if (has_color(color))
        key.color = *color;
    key.badge = healthy.has_value() && !*healthy;
    key.size = size;

    QCache<TileKey, QIcon> &memo = tile_memo();
    if (const QIcon *hit = memo.object(key))
        return *hit;
    const QIcon icon(paint_link_tile(title, description, color, favicon_pixmap, healthy, size));
    // Too large an icon is refused (and the copy deleted) by the cache itself.
    memo.insert(key, new QIcon(icon), std::max<qsizetype>(1, qsizetype(size) * size));
    return icon;
}

void clear_link_tile_memo()
{
    tile_memo().clear();
}

QIcon generate_link_icon(const QString &title, const QString &description,
                         const std::optional<QString> &color, int size)
{
    return QIcon(generate_link_pixmap(title, description, color, size, true));
}

QIcon generate_folder_icon(const QString &name, int size)
{
    const double hue = _hash_hue(name.isEmpty() ? QStringLiteral("folder") : name);
    QPixmap pixmap = blank_pixmap(size);
    if (pixmap.isNull())
        return QIcon(pixmap);

    const double tab_width = 0.46 * size;
    const double tab_height = 0.16 * size;
    const double body_top = 0.75 * tab_height;
    const double corner = 0.12 * size;

    QPainterPath body;
    body.addRoundedRect(QRectF(0, body_top, size, size - body_top), corner, corner);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(0, 0, tab_width, 1.7 * tab_height), 0.7 * corner, 0.7 * corner);
    const QPainterPath shape = body.united(tab);

    QLinearGradient gradient(0, 0, 0, size);
    gradient.setColorAt(0, QColor(255, 255, 255, 60));
    gradient.setColorAt(1, QColor::fromHslF(static_cast<float>(hue), 0.55f, 0.62f, 0.3f));

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 130), std::max(1.2, 0.02 * size)));
    painter.drawPath(shape);
    painter.end();
    return QIcon(pixmap);
}

QIcon generate_trash_icon(int size, bool full)
{
    QPixmap pixmap = blank_pixmap(size);
    if (pixmap.isNull())
        return QIcon(pixmap);

    // A bin in the folders' glass look: lid with a handle, tapered body,
    // three ribs; a full bin shows a sheet over its rim.
    const double s = size;
    const double pen_width = std::max(1.2, 0.02 * s);
    QPainterPath lid;
    lid.addRoundedRect(QRectF(0.12 * s, 0.16 * s, 0.76 * s, 0.11 * s), 0.04 * s, 0.04 * s);
    QPainterPath handle;
    handle.addRoundedRect(QRectF(0.38 * s, 0.06 * s, 0.24 * s, 0.14 * s), 0.04 * s, 0.04 * s);
    QPainterPath body;
    body.moveTo(0.19 * s, 0.31 * s);
    body.lineTo(0.81 * s, 0.31 * s);
    body.lineTo(0.75 * s, 0.90 * s);
    body.quadTo(0.745 * s, 0.95 * s, 0.69 * s, 0.95 * s);
    body.lineTo(0.31 * s, 0.95 * s);
    body.quadTo(0.255 * s, 0.95 * s, 0.25 * s, 0.90 * s);
    body.closeSubpath();

    QLinearGradient gradient(0, 0, 0, s);
    gradient.setColorAt(0, QColor(255, 255, 255, 70));
    gradient.setColorAt(1, QColor::fromHslF(0.61f, 0.25f, 0.60f, 0.35f));

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 130), pen_width));
    if (full) {
        painter.setBrush(QColor(255, 255, 255, 150));
        QPainterPath sheet;
        sheet.addRoundedRect(QRectF(0.30 * s, 0.19 * s, 0.36 * s, 0.2 * s), 0.03 * s, 0.03 * s);
        painter.save();
        painter.translate(0.48 * s, 0.29 * s);
        painter.rotate(-12);
        painter.translate(-0.48 * s, -0.29 * s);
        painter.drawPath(sheet);
        painter.restore();
    }
    painter.setBrush(gradient);
    painter.drawPath(handle.subtracted(lid));
    painter.drawPath(body);
    painter.drawPath(lid);
    painter.setPen(QPen(QColor(255, 255, 255, 150), pen_width * 1.4, Qt::SolidLine, Qt::RoundCap));
    for (double x : {0.38, 0.5, 0.62})
        painter.drawLine(QPointF(x * s, 0.42 * s), QPointF(x * s, 0.84 * s));
    painter.end();
    return QIcon(pixmap);
}

} // namespace orvane
