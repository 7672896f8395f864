#include "core/dropped_links.h"

#include "core/web_address.h"

#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace orvane {

namespace {

// Firefox writes text/x-moz-url as UTF-16 in the machine's order; some
// programs write UTF-8.
QString moz_url_text(const QByteArray &bytes)
{
    if (bytes.size() % 2 == 0 && bytes.contains('\0'))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                  bytes.size() / 2);
    return QString::fromUtf8(bytes);
}

void add_link(DropContents &out, QSet<QString> &seen, const QString &raw, const QString &title)
{
    // Only addresses that name their http(s) scheme: a dragged word is not a link.
    const std::optional<QString> url = web_address(raw, nullptr, BareAddress::refuse);
    if (!url || seen.contains(*url))
        return;
    seen.insert(*url);
    const QString clean_title = title.simplified();
    out.links.push_back({*url, clean_title.isEmpty() ? *url : clean_title});
}

} // namespace

bool is_bookmark_html_file(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

bool is_importable_file(const QString &path)
{
    return is_bookmark_html_file(path) ||
           QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
}

DropContents read_drop(const QMimeData *mime)
{
    DropContents out;
    if (!mime)
        return out;
    QSet<QString> seen;

    const QString moz = QStringLiteral("text/x-moz-url");
    if (mime->hasFormat(moz)) {
        // Lines alternate: address, title.
        const QStringList lines =
            moz_url_text(mime->data(moz)).remove(QChar(0)).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); i += 2)
            add_link(out, seen, lines[i], i + 1 < lines.size() ? lines[i + 1] : QString());
        if (!out.links.empty())
            return out;
    }

    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        if (urls.size() == 1 && urls[0].isLocalFile()) {
            const QString path = urls[0].toLocalFile();
            if (is_importable_file(path) && QFileInfo(path).isFile())
                out.import_path = path;
            return out;
        }
        for (const QUrl &url : urls) {
            if (!url.isLocalFile())
                add_link(out, seen, url.toString(), QString());
        }
        if (!out.links.empty())
            return out;
    }

    if (mime->hasText()) {
        const QString text = mime->text().trimmed();
        // One address and nothing else.
        if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
            add_link(out, seen, text, QString());
    }
    return out;
}

} // namespace orvane
