#include "core/dropped_links.h"

#include "core/bookmark_file.h"
#include "core/duplicates.h"
#include "core/text_limit.h"
#include "core/web_address.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace orvane {

namespace {

// Firefox writes text/x-moz-url and text/html as UTF-16 in the machine's
// order, Chromium text/html with a byte-order mark; some programs write
// UTF-8. A trailing NUL ends the string.
QString moz_url_text(const QByteArray &bytes)
{
    QString text = bytes.size() % 2 == 0 && bytes.contains('\0')
                       ? QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()),
                                            bytes.size() / 2)
                       : QString::fromUtf8(bytes);
    while (text.endsWith(QChar(0)))
        text.chop(1);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

const QString MOZ_URL = QStringLiteral("text/x-moz-url");
// What X11 browsers send beside the URI list: address and title lines.
const QString NETSCAPE_URL = QStringLiteral("_NETSCAPE_URL");
const QString HTML = QStringLiteral("text/html");

// Calls `take` with each line of a text (CR LF or LF, without its end)
// until it returns false.
template <class F> void for_each_line(QStringView text, F &&take)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!take(line))
            return;
        start = end + 1;
    }
}

void add_link(DropContents &out, QSet<QString> &seen, const QString &raw, QStringView title)
{
    // Only addresses that name their http(s) scheme: a dragged word is not a link.
    AddressRefusal refusal = AddressRefusal::not_web;
    const std::optional<QString> url = web_address(raw, &refusal, BareAddress::refuse);
    if (!url) {
        if (refusal == AddressRefusal::too_long)
            ++out.too_long;
        return;
    }
    if (seen.contains(*url))
        return;
    seen.insert(*url);
    // An empty title is looked for in the drag's other forms at the end.
    out.links.push_back({*url, title.toString()});
}

// Address and title lines, alternating, as text/x-moz-url and
// _NETSCAPE_URL hold them; `take` gets each pair (an empty title when the
// last address has none).
template <class F> void for_each_pair(const QString &text, F &&take)
{
    std::optional<QStringView> address;
    for_each_line(text, [&](QStringView line) {
        if (!address) {
            address = line;
        } else {
            take(*address, line);
            address.reset();
        }
        return true;
    });
    if (address)
        take(*address, QStringView());
}

// Titles by address (address_key) from the forms that carry them beside a bare URI list:
// _NETSCAPE_URL's title lines and the text of text/html's links.
QHash<QString, QString> titles_by_address(const QMimeData *mime)
{
    QHash<QString, QString> titles;
    const auto note = [&titles](const QString &raw, const QString &title) {
        const std::optional<QString> url = web_address(raw, nullptr, BareAddress::refuse);
        if (!url || title.trimmed().isEmpty())
            return;
        const QString key = address_key(*url);
        if (!titles.contains(key))
            titles.insert(key, title);
    };
    if (mime->hasFormat(NETSCAPE_URL))
        for_each_pair(
            moz_url_text(mime->data(NETSCAPE_URL)),
            [&](QStringView url, QStringView title) { note(url.toString(), title.toString()); });
    if (mime->hasFormat(HTML))
        for (const BookmarkLink &anchor : read_html_anchors(moz_url_text(mime->data(HTML))))
            note(anchor.url, anchor.title);
    return titles;
}

// Each link's title made whole: one blank between words, cut to the limit,
// taken from the drag's other forms when it has none, else its address.
void finish_titles(DropContents &out, const QMimeData *mime)
{
    std::optional<QHash<QString, QString>> others;
    for (DroppedLink &link : out.links) {
        QString title = link.title.simplified();
        if (title.isEmpty()) {
            if (!others)
                others = titles_by_address(mime);
            title = others->value(address_key(link.url)).simplified();
        }
        if (cut_to_limit(title))
            ++out.titles_cut;
        link.title = title.isEmpty() ? link.url : title;
    }
}

// The links a drag carries, with the titles its own form gives them.
DropContents read_links(const QMimeData *mime)
{
    DropContents out;
    if (!mime)
        return out;
    QSet<QString> seen;

    for (const QString &format : {MOZ_URL, NETSCAPE_URL}) {
        if (!mime->hasFormat(format))
            continue;
        // Lines alternate: address, title. Counted before any is parsed, so
        // that a million addresses cost one pass over the text.
        const QString text = moz_url_text(mime->data(format));
        if ((text.count(QLatin1Char('\n')) + 2) / 2 > MAX_DROPPED_LINKS) {
            out.too_many = true;
            return out;
        }
        for_each_pair(text, [&](QStringView address, QStringView title) {
            add_link(out, seen, address.toString(), title);
        });
        if (!out.links.empty() || out.too_long > 0)
            return out;
    }

    const QString uri_list = QStringLiteral("text/uri-list");
    if (mime->hasFormat(uri_list)) {
        const QString text = QString::fromUtf8(mime->data(uri_list));
        std::vector<QStringView> entries;
        for_each_line(text, [&](QStringView line) {
            line = line.trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                entries.push_back(line);
            out.too_many = qsizetype(entries.size()) > MAX_DROPPED_LINKS;
            return !out.too_many;
        });
        if (out.too_many)
            return out;
        if (entries.size() == 1) {
            const QUrl url(entries[0].toString());
            if (url.isLocalFile()) {
                const QString path = url.toLocalFile();
                if (is_importable_file(path) && QFileInfo(path).isFile())
                    out.import_path = path;
                return out;
            }
        }
        for (QStringView entry : entries) {
            const QUrl url(entry.toString());
            if (!url.isLocalFile())
                add_link(out, seen, url.toString(), QStringView());
        }
        if (!out.links.empty() || out.too_long > 0)
            return out;
    }

    if (mime->hasText()) {
        const QString text = mime->text().trimmed();
        // One address and nothing else.
        if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
            add_link(out, seen, text, QStringView());
    }
    return out;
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
    DropContents out = read_links(mime);
    if (mime)
        finish_titles(out, mime);
    return out;
}

} // namespace orvane
