#include "core/bookmark_file.h"

#include "core/text_limit.h"
#include "core/web_address.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace orvane {

namespace {

struct NamedEntity
{
    const char *name;
    char32_t code;
};

// The names bookmark exporters write, plus HTML 4's Latin-1 and common
// typographic ones; sorted by name for a binary search.
constexpr NamedEntity NAMED_ENTITIES[] = {
    {"AElig", 0xC6},    {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Agrave", 0xC0},
    {"Aring", 0xC5},    {"Atilde", 0xC3},   {"Auml", 0xC4},     {"Ccedil", 0xC7},
    {"ETH", 0xD0},      {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Egrave", 0xC8},
    {"Euml", 0xCB},     {"Iacute", 0xCD},   {"Icirc", 0xCE},    {"Igrave", 0xCC},
    {"Iuml", 0xCF},     {"Ntilde", 0xD1},   {"Oacute", 0xD3},   {"Ocirc", 0xD4},
    {"Ograve", 0xD2},   {"Oslash", 0xD8},   {"Otilde", 0xD5},   {"Ouml", 0xD6},
    {"THORN", 0xDE},    {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Ugrave", 0xD9},
    {"Uuml", 0xDC},     {"Yacute", 0xDD},   {"aacute", 0xE1},   {"acirc", 0xE2},
    {"acute", 0xB4},    {"aelig", 0xE6},    {"agrave", 0xE0},   {"amp", 0x26},
    {"apos", 0x27},     {"aring", 0xE5},    {"atilde", 0xE3},   {"auml", 0xE4},
    {"bdquo", 0x201E},  {"brvbar", 0xA6},   {"bull", 0x2022},   {"ccedil", 0xE7},
    {"cedil", 0xB8},    {"cent", 0xA2},     {"copy", 0xA9},     {"curren", 0xA4},
    {"dagger", 0x2020}, {"deg", 0xB0},      {"divide", 0xF7},   {"eacute", 0xE9},
    {"ecirc", 0xEA},    {"egrave", 0xE8},   {"eth", 0xF0},      {"euml", 0xEB},
    {"euro", 0x20AC},   {"frac12", 0xBD},   {"frac14", 0xBC},   {"frac34", 0xBE},
    {"gt", 0x3E},       {"hellip", 0x2026}, {"iacute", 0xED},   {"icirc", 0xEE},
    {"iexcl", 0xA1},    {"igrave", 0xEC},   {"iquest", 0xBF},   {"iuml", 0xEF},
    {"laquo", 0xAB},    {"ldquo", 0x201C},  {"lsaquo", 0x2039}, {"lsquo", 0x2018},
    {"lt", 0x3C},       {"macr", 0xAF},     {"mdash", 0x2014},  {"micro", 0xB5},
    {"middot", 0xB7},   {"nbsp", 0xA0},     {"ndash", 0x2013},  {"not", 0xAC},
    {"ntilde", 0xF1},   {"oacute", 0xF3},   {"ocirc", 0xF4},    {"ograve", 0xF2},
    {"ordf", 0xAA},     {"ordm", 0xBA},     {"oslash", 0xF8},   {"otilde", 0xF5},
    {"ouml", 0xF6},     {"para", 0xB6},     {"permil", 0x2030}, {"plusmn", 0xB1},
    {"pound", 0xA3},    {"quot", 0x22},     {"raquo", 0xBB},    {"rdquo", 0x201D},
    {"reg", 0xAE},      {"rsaquo", 0x203A}, {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"sect", 0xA7},     {"shy", 0xAD},      {"sup1", 0xB9},     {"sup2", 0xB2},
    {"sup3", 0xB3},     {"szlig", 0xDF},    {"thorn", 0xFE},    {"times", 0xD7},
    {"trade", 0x2122},  {"uacute", 0xFA},   {"ucirc", 0xFB},    {"ugrave", 0xF9},
    {"uml", 0xA8},      {"uuml", 0xFC},     {"yacute", 0xFD},   {"yen", 0xA5},
    {"yuml", 0xFF},
};

// What browsers read for &#128; to &#159;: the Windows-1252 characters.
constexpr char16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

bool is_ascii_alpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool is_ascii_alnum(QChar c)
{
    return is_ascii_alpha(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

bool is_html_space(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

void append_code_point(QString &out, char32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    else if (code >= 0x80 && code <= 0x9F)
        code = WINDOWS_1252_HIGH[code - 0x80];
    if (code > 0xFFFF) {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    } else {
        out.append(QChar(char16_t(code)));
    }
}

// Decodes one reference starting at text[i] == '&'; returns the length used,
// 0 when it is no reference.
qsizetype decode_reference(QStringView text, qsizetype i, QString &out)
{
    const qsizetype n = text.size();
    qsizetype j = i + 1;
    if (j < n && text[j] == QLatin1Char('#')) {
        ++j;
        const bool hex = j < n && (text[j] == QLatin1Char('x') || text[j] == QLatin1Char('X'));
        if (hex)
            ++j;
        const qsizetype digits = j;
        char32_t code = 0;
        for (; j < n; ++j) {
            const char16_t u = text[j].unicode();
            int d = -1;
            if (u >= '0' && u <= '9')
                d = u - '0';
            else if (hex && u >= 'a' && u <= 'f')
                d = u - 'a' + 10;
            else if (hex && u >= 'A' && u <= 'F')
                d = u - 'A' + 10;
            if (d < 0)
                break;
            if (code <= 0x10FFFF) // stays out of range without overflowing
                code = code * (hex ? 16 : 10) + char32_t(d);
        }
        if (j == digits)
            return 0;
        append_code_point(out, code);
        if (j < n && text[j] == QLatin1Char(';'))
            ++j;
        return j - i;
    }
    qsizetype end = j;
    while (end < n && end - j < 10 && is_ascii_alnum(text[end]))
        ++end;
    if (end == j || end >= n || text[end] != QLatin1Char(';'))
        return 0;
    const QByteArray name = text.mid(j, end - j).toLatin1();
    const auto *first = std::begin(NAMED_ENTITIES);
    const auto *last = std::end(NAMED_ENTITIES);
    const auto *found =
        std::lower_bound(first, last, name, [](const NamedEntity &e, const QByteArray &k) {
            return qstrcmp(e.name, k.constData()) < 0;
        });
    if (found == last || qstrcmp(found->name, name.constData()) != 0)
        return 0;
    append_code_point(out, found->code);
    return end + 1 - i;
}

// Whether undeclared bytes read as UTF-8: they validate, or their multi-byte
// sequences outnumber the bytes that fit none, as in a UTF-8 file with a
// stray byte (which becomes U+FFFD). ANSI text has accented letters among
// ASCII ones, which almost never form a valid sequence.
bool mostly_utf8(const QByteArray &bytes)
{
    qsizetype valid = 0;
    qsizetype invalid = 0;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        char32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            least = 0x10000;
        }
        char32_t code = more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
        qsizetype j = i + 1;
        for (int k = 0; k < more && j < n && (p[j] & 0xC0) == 0x80; ++k, ++j)
            code = (code << 6) | (p[j] & 0x3F);
        const bool whole = more > 0 && j - i == more + 1 && code >= least && code <= 0x10FFFF &&
                           !(code >= 0xD800 && code <= 0xDFFF);
        if (whole) {
            ++valid;
            i = j;
        } else {
            ++invalid;
            ++i;
        }
    }
    return invalid == 0 || valid > invalid;
}

// The encoding a declared charset names, as browsers take the labels: a
// UTF-16 label in a byte-oriented file means UTF-8, Latin-1 and ASCII mean
// Windows-1252, and UTF-7, which browsers never decode, counts as none.
std::optional<QByteArray> declared_encoding(const QByteArray &label)
{
    if (label == "utf-8" || label == "utf8" || label.startsWith("utf-16") ||
        label.startsWith("utf16"))
        return QByteArray("utf-8");
    if (label == "iso-8859-1" || label == "iso8859-1" || label == "latin1" || label == "l1" ||
        label == "us-ascii" || label == "ascii" || label == "cp1252")
        return QByteArray("windows-1252");
    if (label.isEmpty() || label.startsWith("utf-7") || label.startsWith("utf7"))
        return std::nullopt;
    return label;
}

QString decode_with(const char *name, const QByteArray &bytes)
{
    QStringDecoder decoder(name);
    if (decoder.isValid())
        return decoder.decode(bytes);
    return QString::fromLatin1(bytes);
}

// The bytes as text, decided per file: a byte-order mark, else the charset
// declared near the start, else UTF-8 when the bytes are mostly UTF-8, else
// the Windows code page that old Windows exports are in. Empties `bytes`.
QString decode_file(QByteArray &bytes)
{
    const QByteArray taken = std::exchange(bytes, QByteArray());
    if (const auto bom = QStringConverter::encodingForData(taken)) {
        if (*bom != QStringConverter::Utf8) {
            QStringDecoder decoder(*bom);
            return decoder.decode(taken);
        }
        return QString::fromUtf8(taken.mid(3));
    }
    const QByteArray head = taken.left(4096).toLower();
    const qsizetype at = head.indexOf("charset=");
    if (at >= 0) {
        qsizetype end = at + 8;
        while (end < head.size() && (std::isalnum(uchar(head[end])) || head[end] == '-' ||
                                     head[end] == '_' || head[end] == ':'))
            ++end;
        if (const auto name = declared_encoding(head.mid(at + 8, end - at - 8))) {
            if (*name == "utf-8")
                return QString::fromUtf8(taken);
            QStringDecoder decoder(name->constData());
            if (decoder.isValid())
                return decoder.decode(taken);
        }
    }
    if (mostly_utf8(taken))
        return QString::fromUtf8(taken);
    return decode_with("windows-1252", taken);
}

// Trimmed, and each run of white space holding a line break or tab becomes
// one blank: exporters wrap long titles. References are decoded first, so
// that a line break written as one folds the same as a written one.
QString clean_title(QStringView text)
{
    const QString decoded = decode_html_entities(text);
    const QStringView raw = decoded;
    QString out;
    out.reserve(raw.size());
    const qsizetype n = raw.size();
    qsizetype i = 0;
    while (i < n) {
        if (!is_html_space(raw[i])) {
            out.append(raw[i++]);
            continue;
        }
        qsizetype j = i;
        bool folds = false;
        while (j < n && is_html_space(raw[j])) {
            folds = folds || raw[j] != QLatin1Char(' ');
            ++j;
        }
        if (folds)
            out.append(QLatin1Char(' '));
        else
            out.append(raw.mid(i, j - i));
        i = j;
    }
    return out.trimmed();
}

// Each line trimmed (exporters indent continuation lines), blank lines at
// the ends dropped.
QString clean_description(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (QStringView line : raw.split(QLatin1Char('\n'))) {
        if (!out.isEmpty())
            out.append(QLatin1Char('\n'));
        out.append(line.trimmed());
    }
    return decode_html_entities(out).trimmed();
}

// One tag's attributes, read only when the tag needs them.
class Attributes
{
public:
    explicit Attributes(QStringView span) : span_(span) {}

    // The value of the attribute (name in lower case), entities decoded;
    // a bare attribute gives an empty text, a missing one nothing.
    std::optional<QString> value(QLatin1String name) const
    {
        const QStringView s = span_;
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            while (i < n && (is_html_space(s[i]) || s[i] == QLatin1Char('/')))
                ++i;
            const qsizetype name_start = i;
            while (i < n && !is_html_space(s[i]) && s[i] != QLatin1Char('='))
                ++i;
            const QStringView attr = s.mid(name_start, i - name_start);
            while (i < n && is_html_space(s[i]))
                ++i;
            QStringView raw;
            bool has_value = false;
            if (i < n && s[i] == QLatin1Char('=')) {
                has_value = true;
                ++i;
                while (i < n && is_html_space(s[i]))
                    ++i;
                if (i < n && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
                    const QChar quote = s[i++];
                    const qsizetype end = s.indexOf(quote, i);
                    const qsizetype stop = end < 0 ? n : end;
                    raw = s.mid(i, stop - i);
                    i = stop + 1;
                } else {
                    const qsizetype start = i;
                    while (i < n && !is_html_space(s[i]))
                        ++i;
                    raw = s.mid(start, i - start);
                }
            }
            if (!attr.isEmpty() && attr.compare(name, Qt::CaseInsensitive) == 0)
                return has_value ? decode_html_entities(raw) : QString();
        }
        return std::nullopt;
    }

private:
    QStringView span_;
};

// A link's ADD_DATE: whole seconds since 1970 up to the year 9999. Other
// forms (dates as text, micro- or milliseconds) are not guessed at.
std::optional<qint64> add_date(const Attributes &attrs)
{
    constexpr qint64 LAST_SECOND = 253402300799; // 9999-12-31 23:59:59
    const std::optional<QString> text = attrs.value(QLatin1String("add_date"));
    bool ok = false;
    const qint64 seconds = text ? text->trimmed().toLongLong(&ok) : 0;
    if (!ok || seconds <= 0 || seconds > LAST_SECOND)
        return std::nullopt;
    return seconds;
}

class Reader
{
public:
    Reader(QStringView text, BookmarkFile *out) : text_(text), out_(out) {}

    bool run()
    {
        folder_stack_.push_back(-1);
        const qsizetype n = text_.size();
        qsizetype pos = 0;
        while (pos < n) {
            const qsizetype lt = text_.indexOf(QLatin1Char('<'), pos);
            if (lt < 0) {
                take_text(text_.mid(pos));
                break;
            }
            if (lt > pos)
                take_text(text_.mid(pos, lt - pos));
            pos = read_markup(lt);
        }
        finish_capture();
        return netscape_ || (seen_dl_ && seen_dt_);
    }

private:
    enum class Capture
    {
        None,
        LinkTitle,
        FolderTitle,
        Description,
        Ignored
    };

    // Reads the markup at text_[lt] == '<'; returns where reading goes on.
    qsizetype read_markup(qsizetype lt)
    {
        const qsizetype n = text_.size();
        if (text_.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = text_.indexOf(QLatin1String("-->"), lt + 4);
            if (end < 0) {
                ++out_->damaged;
                return n;
            }
            return end + 3;
        }
        if (lt + 1 < n &&
            (text_[lt + 1] == QLatin1Char('!') || text_[lt + 1] == QLatin1Char('?'))) {
            const qsizetype end = text_.indexOf(QLatin1Char('>'), lt);
            const QStringView decl = text_.mid(lt, (end < 0 ? n : end) - lt);
            if (decl.contains(QLatin1String("NETSCAPE-Bookmark-file"), Qt::CaseInsensitive))
                netscape_ = true;
            return end < 0 ? n : end + 1;
        }
        const bool closing = lt + 1 < n && text_[lt + 1] == QLatin1Char('/');
        const qsizetype name_start = lt + 1 + (closing ? 1 : 0);
        qsizetype i = name_start;
        while (i < n && is_ascii_alnum(text_[i]))
            ++i;
        if (i == name_start || !is_ascii_alpha(text_[name_start])) {
            take_text(text_.mid(lt, 1)); // a lone '<' is text
            return lt + 1;
        }
        const QStringView name = text_.mid(name_start, i - name_start);
        const qsizetype attrs_start = i;
        const qsizetype end = tag_end(attrs_start);
        if (end < 0) {
            ++out_->damaged;
            return n;
        }
        take_tag(name, closing, Attributes(text_.mid(attrs_start, end - attrs_start)));
        return end + 1;
    }

    // The '>' closing a tag whose attributes start at i, skipping quoted
    // values. A quote left open on its line is taken as a typo: the tag then
    // ends at the line's first '>'.
    qsizetype tag_end(qsizetype i) const
    {
        const qsizetype n = text_.size();
        while (i < n) {
            const QChar c = text_[i];
            if (c == QLatin1Char('>'))
                return i;
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype close = text_.indexOf(c, i + 1);
                const qsizetype eol = text_.indexOf(QLatin1Char('\n'), i + 1);
                if (close >= 0 && (eol < 0 || close < eol)) {
                    i = close + 1;
                    continue;
                }
                const qsizetype gt = text_.indexOf(QLatin1Char('>'), i + 1);
                if (gt >= 0 && (eol < 0 || gt < eol))
                    return gt;
                if (close >= 0) {
                    i = close + 1;
                    continue;
                }
                return gt;
            }
            ++i;
        }
        return -1;
    }

    static bool is(QStringView name, const char *what)
    {
        return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
    }

    void take_tag(QStringView name, bool closing, const Attributes &attrs)
    {
        if (is(name, "a")) {
            if (closing) {
                if (capture_ == Capture::LinkTitle)
                    finish_capture();
                return;
            }
            finish_capture();
            pending_folder_.reset();
            start_link(attrs);
        } else if (is(name, "h3")) {
            finish_capture();
            if (!closing) {
                pending_folder_.reset();
                capture_ = Capture::FolderTitle;
            }
        } else if (is(name, "dl")) {
            finish_capture();
            if (closing) {
                if (folder_stack_.size() > 1)
                    folder_stack_.pop_back();
            } else {
                seen_dl_ = true;
                folder_stack_.push_back(pending_folder_ ? folder_index(*pending_folder_)
                                                        : folder_stack_.back());
            }
            pending_folder_.reset();
            last_link_ = -1;
        } else if (is(name, "dt")) {
            finish_capture();
            seen_dt_ = true;
            pending_folder_.reset();
            last_link_ = -1;
        } else if (is(name, "dd")) {
            finish_capture();
            if (!closing) {
                capture_ = Capture::Description;
                description_for_ = last_link_;
            }
        } else if (is(name, "hr")) {
            finish_capture();
            last_link_ = -1;
        } else if (is(name, "h1") || is(name, "title") || is(name, "script") || is(name, "style")) {
            finish_capture();
            if (!closing)
                capture_ = Capture::Ignored;
        } else if (is(name, "br") && capture_ == Capture::Description) {
            buffer_.append(QLatin1Char('\n'));
        }
        // Other tags (<p>, <html>, <meta>, inline markup) carry no structure.
    }

    void start_link(const Attributes &attrs)
    {
        std::optional<QString> href = attrs.value(QLatin1String("href"));
        if (!href || href->trimmed().isEmpty()) {
            ++out_->damaged;
            capture_ = Capture::Ignored;
            last_link_ = -1;
            return;
        }
        BookmarkLink link;
        link.url = std::move(*href);
        link.folder = folder_stack_.back();
        link.feed = attrs.value(QLatin1String("feedurl")).has_value();
        link.added = add_date(attrs);
        out_->links.push_back(std::move(link));
        last_link_ = qsizetype(out_->links.size()) - 1;
        capture_ = Capture::LinkTitle;
    }

    void take_text(QStringView text)
    {
        if (capture_ == Capture::None || capture_ == Capture::Ignored)
            return;
        // Raw text beyond what the cut text could need is not kept; the
        // room left covers references and folded blanks, and the 6 bytes
        // the writer spends on a quote, so written titles read back whole.
        const qsizetype room = RAW_TEXT_LIMIT - buffer_.size();
        if (text.size() > room) {
            text = text.left(qMax<qsizetype>(room, 0));
            buffer_cut_ = true;
        }
        buffer_.append(text);
    }

    // The text captured, cut to the text limit, and counted when cut.
    QString limited(QString text)
    {
        if (cut_to_limit(text) || buffer_cut_)
            ++out_->texts_cut;
        return text;
    }

    void finish_capture()
    {
        switch (capture_) {
        case Capture::LinkTitle:
            if (last_link_ >= 0)
                out_->links[size_t(last_link_)].title = limited(clean_title(buffer_));
            break;
        case Capture::FolderTitle:
            pending_folder_ = limited(clean_title(buffer_));
            break;
        case Capture::Description:
            // A folder's own description has nowhere to go.
            if (description_for_ >= 0)
                out_->links[size_t(description_for_)].description =
                    limited(clean_description(buffer_));
            description_for_ = -1;
            break;
        case Capture::None:
        case Capture::Ignored:
            break;
        }
        capture_ = Capture::None;
        buffer_.clear();
        buffer_cut_ = false;
    }

    // The folder for a heading inside the current one; past the depth
    // limit, the current one itself.
    int folder_index(const QString &name)
    {
        const int parent = folder_stack_.back();
        if (parent >= 0 && depths_[size_t(parent)] >= MAX_BOOKMARK_DEPTH)
            return parent;
        const QString part = name.isEmpty() ? QStringLiteral("Imported") : name;
        const auto key = std::make_pair(parent, part);
        const auto found = index_.constFind(key);
        if (found != index_.constEnd())
            return found.value();
        const int index = int(out_->folders.size());
        index_.insert(key, index);
        out_->folders.push_back({part, parent});
        depths_.push_back(parent < 0 ? 1 : depths_[size_t(parent)] + 1);
        return index;
    }

    static constexpr qsizetype RAW_TEXT_LIMIT = 8 * MAX_TEXT_LENGTH;

    QStringView text_;
    BookmarkFile *out_;
    std::vector<int> folder_stack_;
    std::vector<int> depths_; // per folder: 1 at the top level
    QHash<std::pair<int, QString>, int> index_;
    std::optional<QString> pending_folder_;
    Capture capture_ = Capture::None;
    QString buffer_;
    bool buffer_cut_ = false;
    qsizetype last_link_ = -1;
    qsizetype description_for_ = -1;
    bool netscape_ = false;
    bool seen_dl_ = false;
    bool seen_dt_ = false;
};

void append_escaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out.append(QLatin1String("&amp;"));
            break;
        case '<':
            out.append(QLatin1String("&lt;"));
            break;
        case '>':
            out.append(QLatin1String("&gt;"));
            break;
        case '"':
            out.append(QLatin1String("&quot;"));
            break;
        case '\'':
            out.append(QLatin1String("&#39;"));
            break;
        default:
            out.append(c);
        }
    }
}

// Only web addresses are written: a browser would take a javascript:, data:
// or file: one for a bookmarklet or a local page. Those left out are counted.
void append_links(QString &out, const std::vector<const Link *> &links, int depth, int &skipped)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    for (const Link *link : links) {
        const std::optional<QString> address = web_address(link->url);
        if (!address) {
            ++skipped;
            continue;
        }
        out.append(indent);
        out.append(QLatin1String("<DT><A HREF=\""));
        append_escaped(out, *address);
        if (const std::optional<qint64> added = link_added(*link)) {
            out.append(QLatin1String("\" ADD_DATE=\""));
            out.append(QString::number(*added));
        }
        out.append(QLatin1String("\">"));
        append_escaped(out, link->title);
        out.append(QLatin1String("</A>\n"));
        if (!link->description.isEmpty()) {
            out.append(indent);
            out.append(QLatin1String("<DD>"));
            append_escaped(out, link->description);
            out.append(QLatin1Char('\n'));
        }
    }
}

// A folder of the written tree: the links of the library's folder of that
// path, then the folders below it, each in the order first met.
struct WrittenFolder
{
    QString name;
    std::vector<const Link *> links;
    std::vector<std::unique_ptr<WrittenFolder>> children;
    QHash<QString, WrittenFolder *> by_name;

    WrittenFolder *child(const QString &part)
    {
        WrittenFolder *&found = by_name[part];
        if (!found) {
            children.push_back(std::make_unique<WrittenFolder>());
            found = children.back().get();
            found->name = part;
        }
        return found;
    }
};

// Where a folder's name puts it in the written tree: "Dev / PHP" is "PHP"
// inside "Dev", as the import named it, so a browser gets the tree back and
// an import of the file the same names. A name whose parts would not read
// back as written (an empty or padded part, or deeper than a reader keeps)
// stays one folder.
QStringList written_path(const QString &name)
{
    const QStringList parts = name.split(QLatin1String(" / "));
    if (parts.size() > MAX_BOOKMARK_DEPTH)
        return {name};
    for (const QString &part : parts)
        if (part.isEmpty() || part != part.trimmed())
            return {name};
    return parts;
}

void append_folder(QString &out, const WrittenFolder &folder, int depth, int &skipped)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    out.append(indent);
    out.append(QLatin1String("<DT><H3>"));
    append_escaped(out, folder.name);
    out.append(QLatin1String("</H3>\n"));
    out.append(indent);
    out.append(QLatin1String("<DL><p>\n"));
    append_links(out, folder.links, depth + 1, skipped);
    for (const auto &child : folder.children)
        append_folder(out, *child, depth + 1, skipped);
    out.append(indent);
    out.append(QLatin1String("</DL><p>\n"));
}

} // namespace

QString decode_html_entities(QStringView text)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (amp >= 0) {
        out.append(text.mid(pos, amp - pos));
        const qsizetype used = decode_reference(text, amp, out);
        if (used == 0) {
            out.append(QLatin1Char('&'));
            pos = amp + 1;
        } else {
            pos = amp + used;
        }
        amp = text.indexOf(QLatin1Char('&'), pos);
    }
    out.append(text.mid(pos));
    return out;
}

std::vector<BookmarkLink> read_html_anchors(QStringView html)
{
    BookmarkFile file;
    // Whether the text looks like a bookmark file does not matter here.
    Reader(html, &file).run();
    return std::move(file.links);
}

QString BookmarkFile::folder_path(int index) const
{
    std::vector<const QString *> parts;
    for (int f = index; f >= 0; f = folders[size_t(f)].parent)
        parts.push_back(&folders[size_t(f)].name);
    QString path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!path.isEmpty())
            path.append(QLatin1String(" / "));
        path.append(**it);
    }
    return path;
}

bool parse_bookmark_html(QByteArray bytes, BookmarkFile *out)
{
    *out = BookmarkFile();
    const QString text = decode_file(bytes);
    Reader reader(text, out);
    if (!reader.run()) {
        *out = BookmarkFile();
        return false;
    }
    return true;
}

QByteArray write_bookmark_html(const std::vector<Category> &categories,
                               const std::vector<Link> &links, int *skipped)
{
    int left_out = 0;
    // One pass groups the links by folder; each group is then put in folder
    // order (ties keep library order).
    std::map<QString, std::vector<const Link *>> by_folder;
    std::vector<const Link *> base;
    for (const Link &link : links) {
        if (link.category_id)
            by_folder[*link.category_id].push_back(&link);
        else
            base.push_back(&link);
    }
    const auto by_order = [](const Link *a, const Link *b) { return a->order < b->order; };

    std::vector<const Category *> folders;
    std::unordered_set<QString> folder_ids;
    for (const Category &c : categories) {
        folders.push_back(&c);
        folder_ids.insert(c.id);
    }
    std::stable_sort(base.begin(), base.end(), by_order);
    // Links of a folder that no longer exists show under the Base Folder.
    for (auto &[id, group] : by_folder) {
        if (folder_ids.count(id) == 0) {
            std::stable_sort(group.begin(), group.end(), by_order);
            base.insert(base.end(), group.begin(), group.end());
        }
    }
    std::stable_sort(folders.begin(), folders.end(),
                     [](const Category *a, const Category *b) { return a->order < b->order; });

    QString out;
    out.reserve(qsizetype(links.size()) * 120 + 512);
    out.append(
        QLatin1String("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<!-- This is an automatically generated file.\n"
                      "     It will be read and overwritten.\n"
                      "     DO NOT EDIT! -->\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n"
                      "<H1>Bookmarks</H1>\n"
                      "<DL><p>\n"));
    append_links(out, base, 1, left_out);
    WrittenFolder top;
    for (const Category *folder : folders) {
        WrittenFolder *node = &top;
        for (const QString &part : written_path(folder->name))
            node = node->child(part);
        // Two folders sharing an id (a hand-edited library) list the links once.
        auto found = by_folder.find(folder->id);
        if (found != by_folder.end()) {
            std::stable_sort(found->second.begin(), found->second.end(), by_order);
            node->links.insert(node->links.end(), found->second.begin(), found->second.end());
            by_folder.erase(found);
        }
    }
    for (const auto &folder : top.children)
        append_folder(out, *folder, 1, left_out);
    out.append(QLatin1String("</DL><p>\n"));
    if (skipped)
        *skipped = left_out;
    return out.toUtf8();
}

} // namespace orvane
