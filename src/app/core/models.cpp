/*
 * Reads and writes the library's folders and links as JSON, and keeps the keys it does not know in
 * each record's extra so that they are written back. Lenient converters (_text, _int, _opt_float
 * and the text parsers under them) turn whatever type a file holds into a field, and read_field,
 * read_text and read_integer route each member by its key. A streaming LibraryReader builds
 * records from the parser's events. For a large file, a TailReader parses the second half of the
 * links on another thread and hands them over when the first reader reaches the split point; an
 * outline reader only tallies links per folder. link_fields and category_fields give one field
 * order both to JsonObject output and to direct writer output, and write_library_pieces makes link
 * pieces on several threads while putting them out strictly in order.
 */
#include "core/models.h"

#include "core/regular_file.h"
#include "core/text_hash.h"

#include <QFile>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

// Saturation bounds, used wherever a number's text or value lies past the int64 range.
constexpr qint64 INT_MIN64 = std::numeric_limits<qint64>::min();
constexpr qint64 INT_MAX64 = std::numeric_limits<qint64>::max();

// Only '0' to '9' count, so other Unicode digits make a text unreadable as a number.
bool is_ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads a run of digits in which single underscores may stand between two
// digits, appending the digits to `out`. Returns how many digits it took.
int read_digit_group(const QString &s, qsizetype &i, QByteArray &out)
{
    int taken = 0;
    while (i < s.size()) {
        if (is_ascii_digit(s[i])) {
            out.append(char(s[i].unicode()));
            ++taken;
            ++i;
        } else if (s[i] == QLatin1Char('_') && taken > 0 && i + 1 < s.size() &&
                   is_ascii_digit(s[i + 1])) {
            // An underscore is skipped only after at least one digit and before another, so
            // '1_000' gives '1000'. In '1__2', '_1' or '1_' the scan stops at the underscore, and
            // the caller then rejects the text because it was not read to its end.
            ++i;
        } else {
            break;
        }
    }
    return taken;
}

qint64 clamp_to_int64(double d)
{
    // 2^63 is exactly representable; anything at or past it no longer fits.
    if (d >= 9223372036854775808.0)
        return INT_MAX64;
    if (d < -9223372036854775808.0)
        return INT_MIN64;
    // Within range the cast truncates toward zero, e.g. -2.7 gives -2; exactly -2^63 passes the
    // test above and fits.
    return qint64(d);
}

// Decimal digits of any length to int64, clamping past the range.
qint64 digits_to_int64(const QByteArray &digits, bool negative)
{
    quint64 magnitude = 0;
    const quint64 limit = negative ? quint64(INT_MAX64) + 1 : quint64(INT_MAX64);
    for (char c : digits) {
        const quint64 d = quint64(c - '0');
        // This tests for overflow before multiplying, because magnitude*10+d exceeds limit exactly
        // when magnitude > (limit-d)/10 in integer division. E.g. '9223372036854775808' stops at
        // its last digit (…580 > …579) and clamps to INT_MAX64 when positive, but fits as 2^63
        // when negative (…580 > …580 is false).
        if (magnitude > (limit - d) / 10)
            return negative ? INT_MIN64 : INT_MAX64;
        magnitude = magnitude * 10 + d;
    }
    if (negative)
        return magnitude == quint64(INT_MAX64) + 1 ? INT_MIN64 : -qint64(magnitude);
    return qint64(magnitude);
}

// Accepts surrounding whitespace, an optional sign, then digits with single underscores. A point
// or exponent ('1.0', '1e3'), an empty text or a bare sign give nothing, '-0' gives 0, and values
// past the range clamp.
std::optional<qint64> parse_int_text(const QString &raw)
{
    const QString s = raw.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    QByteArray digits;
    if (read_digit_group(s, i, digits) == 0 || i != s.size())
        return std::nullopt;
    return digits_to_int64(digits, negative);
}

std::optional<double> parse_float_text(const QString &raw)
{
    const QString s = raw.trimmed();
    qsizetype i = 0;
    QByteArray text;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    // from_chars takes no leading '+', so only a minus goes into the text it reads.
    if (negative)
        text.append('-');
    QByteArray int_digits;
    QByteArray frac_digits;
    read_digit_group(s, i, int_digits);
    text.append(int_digits);
    // Digits are needed on at least one side of the point, so '.5' and '5.' pass the check below
    // and a lone '.' does not.
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        read_digit_group(s, i, frac_digits);
        text.append('.').append(frac_digits);
    }
    // Here a lone sign or point is rejected, and so are 'inf' and 'nan', since neither has a
    // digit.
    if (int_digits.isEmpty() && frac_digits.isEmpty())
        return std::nullopt;
    QByteArray exp_digits;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            exp_negative = s[i] == QLatin1Char('-');
            ++i;
        }
        // An 'e' with no digits after it, as in '1e' or '1e+', makes the whole text invalid.
        if (read_digit_group(s, i, exp_digits) == 0)
            return std::nullopt;
        // The parts go in without their underscores, so '1_000.5e1_0' reaches from_chars as
        // '1000.5e10'.
        text.append('e').append(exp_negative ? "-" : "").append(exp_digits);
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0.0;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the first
        // significant digit; only an underflow leaves a finite value (zero).
        const qsizetype lead = int_digits.size() - 1;
        qint64 magnitude = 0;
        const qsizetype first_int = [&] {
            for (qsizetype k = 0; k < int_digits.size(); ++k)
                if (int_digits[k] != '0')
                    return k;
            return qsizetype(-1);
        }();
        // The leading digit's decimal exponent: int digits '00123' give 4-2 = 2 (1.23e2), and
        // '0.00123' has two leading fraction zeros, giving -(2+1) = -3. Adding the written
        // exponent, '1e400' totals 400 and gives nothing, while '1e-400' totals -400.
        if (first_int >= 0) {
            magnitude = lead - first_int;
        } else {
            qsizetype k = 0;
            while (k < frac_digits.size() && frac_digits[k] == '0')
                ++k;
            magnitude = -(k + 1);
        }
        const qint64 exponent = digits_to_int64(exp_digits, exp_negative);
        // Saturate: an exponent near the int64 ends still decides the sign.
        const long double total = (long double)magnitude + (long double)exponent;
        if (total > 0)
            return std::nullopt;
        // An underscore-free underflow keeps its sign, so '-1e-400' gives -0.0.
        return negative ? -0.0 : 0.0;
    }
    // Any other error, text that from_chars left unread, or a non-finite result gives nothing.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A short Python-like text for an array or object; never empty.
void append_repr(QString &out, const JsonValue &v)
{
    switch (v.type()) {
    case JsonValue::Type::Null:
        out += QLatin1String("None");
        break;
    case JsonValue::Type::Bool:
        out += v.as_bool() ? QLatin1String("True") : QLatin1String("False");
        break;
    case JsonValue::Type::Integer:
    case JsonValue::Type::Float:
        // Numbers take the same text _text gives them, so -0 shows as 0.
        out += _text(&v);
        break;
    case JsonValue::Type::String: {
        // Backslashes and single quotes get a backslash before them and other characters go in as
        // they are, so it's becomes 'it\'s'.
        out += QLatin1Char('\'');
        for (QChar c : v.as_string()) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('\'');
        break;
    }
    case JsonValue::Type::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const JsonValue &e : v.as_array()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            append_repr(out, e);
        }
        out += QLatin1Char(']');
        break;
    }
    case JsonValue::Type::Object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, value] : v.as_object()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            // Keys are quoted as strings are, e.g. {'a': 1}.
            append_repr(out, JsonValue(key));
            out += QLatin1String(": ");
            append_repr(out, value);
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

// Compares the length, then the raw UTF-16 units. N-1 drops the literal's terminating zero, so
// is_key(k, u"id") matches only the two-unit key "id".
template <std::size_t N> bool is_key(QStringView key, const char16_t (&name)[N])
{
    return key.size() == qsizetype(N - 1) &&
           std::memcmp(key.utf16(), name, (N - 1) * sizeof(char16_t)) == 0;
}

// Only a string is kept; a number, bool or null gives nothing, unlike _text, which turns any value
// into text.
std::optional<QString> opt_string(const JsonValue *raw)
{
    if (raw && raw->is_string())
        return raw->as_string();
    return std::nullopt;
}

// Any value _opt_float can read becomes a coordinate with whole set to false; a missing or
// unreadable value gives none.
std::optional<GridCoord> read_coord(const JsonValue *raw)
{
    if (const auto v = _opt_float(raw))
        return GridCoord{*v, false};
    return std::nullopt;
}

// An empty optional becomes JSON null, so a cleared field still appears in the record.
JsonValue opt_to_json(const std::optional<QString> &s)
{
    return s ? JsonValue(*s) : JsonValue();
}

JsonValue opt_to_json(const std::optional<GridCoord> &c)
{
    return c ? c->to_json() : JsonValue();
}

// Each record's fields in their file order, handed to a sink: both the
// JsonObject form and the direct file writer take them from here.
template <typename Sink> void link_fields(const Link &l, Sink &out)
{
    out(QStringLiteral("id"), l.id);
    out(QStringLiteral("title"), l.title);
    out(QStringLiteral("url"), l.url);
    out(QStringLiteral("description"), l.description);
    out(QStringLiteral("category_id"), l.category_id);
    out(QStringLiteral("order"), l.order);
    out(QStringLiteral("color"), l.color);
    out(QStringLiteral("x"), l.x);
    out(QStringLiteral("y"), l.y);
    // A zero count or time is left out, so a link never opened carries neither key.
    if (l.open_count != 0)
        out(QStringLiteral("open_count"), l.open_count);
    if (l.last_opened != 0)
        out(QStringLiteral("last_opened"), l.last_opened);
    // Unknown keys come last; each sink decides what to do with one named like a known field.
    out.extra(l.extra);
}

template <typename Sink> void category_fields(const Category &c, Sink &out)
{
    out(QStringLiteral("id"), c.id);
    out(QStringLiteral("name"), c.name);
    out(QStringLiteral("order"), c.order);
    out(QStringLiteral("collapsed"), c.collapsed);
    out.extra(c.extra);
}

// The keys the records read themselves. Every other key is kept in extra and written back;
// LIBRARY_KEYS plays the same part for the top level.
const QStringView LINK_KEYS[] = {u"id",          u"title",      u"url",        u"description",
                                 u"category_id", u"order",      u"color",      u"x",
                                 u"y",           u"open_count", u"last_opened"};
const QStringView CATEGORY_KEYS[] = {u"id", u"name", u"order", u"collapsed"};
const QStringView LIBRARY_KEYS[] = {u"categories", u"links"};

// A linear scan, which suits lists of at most eleven keys.
template <std::size_t N> bool is_known(const QStringView (&keys)[N], QStringView key)
{
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The members of d whose keys are not in `known`, in order.
template <std::size_t N>
JsonObject unknown_members(const JsonObject &d, const QStringView (&known)[N])
{
    JsonObject out;
    // When the object has no more members than there are known keys and each member is known, an
    // empty object is returned without copying anything.
    if (d.size() <= N && std::all_of(d.begin(), d.end(), [&](const JsonObject::Member &m) {
            return is_known(known, m.first);
        }))
        return out;
    for (const auto &[key, value] : d)
        if (!is_known(known, key))
            out.insert(key, value);
    return out;
}

// Collects the fields as JsonValues in a JsonObject, for to_dict.
struct ObjectSink
{
    JsonObject &d;

    void operator()(QString &&key, const QString &v) { d.insert(std::move(key), v); }
    void operator()(QString &&key, const std::optional<QString> &v)
    {
        d.insert(std::move(key), opt_to_json(v));
    }
    void operator()(QString &&key, const std::optional<GridCoord> &v)
    {
        d.insert(std::move(key), opt_to_json(v));
    }
    void operator()(QString &&key, qint64 v) { d.insert(std::move(key), JsonValue(v)); }
    void operator()(QString &&key, bool v) { d.insert(std::move(key), JsonValue(v)); }
    void extra(const JsonObject &members)
    {
        // Never let an unknown member replace a known field.
        for (const auto &[key, value] : members)
            if (!d.contains(key))
                d.insert(key, value);
    }
};

// Writes each field straight to a JsonWriter as a key and then a value, with no JsonObject in
// between.
struct WriterSink
{
    JsonWriter &w;

    void operator()(const QString &key, const QString &v)
    {
        w.key(key);
        w.string_value(v);
    }
    void operator()(const QString &key, const std::optional<QString> &v)
    {
        w.key(key);
        if (v)
            w.string_value(*v);
        else
            w.null_value();
    }
    void operator()(const QString &key, const std::optional<GridCoord> &v)
    {
        w.key(key);
        // A missing coordinate is written as null, a whole one as an integer clamped to int64, and
        // any other as a float.
        if (!v)
            w.null_value();
        else if (v->whole)
            w.int_value(clamp_to_int64(v->value));
        else
            w.float_value(v->value);
    }
    void operator()(const QString &key, qint64 v)
    {
        w.key(key);
        w.int_value(v);
    }
    void operator()(const QString &key, bool v)
    {
        w.key(key);
        w.bool_value(v);
    }
    // Unlike ObjectSink, this skips extra members by name from the known list rather than by what
    // was already written.
    template <std::size_t N> void extra_of(const JsonObject &members, const QStringView (&known)[N])
    {
        for (const auto &[key, value] : members) {
            if (is_known(known, key))
                continue;
            w.key(key);
            w.value(value);
        }
    }
};

// Binds each record kind to the known-key list its extra is filtered by.
struct LinkWriterSink : WriterSink
{
    void extra(const JsonObject &members) { extra_of(members, LINK_KEYS); }
};

struct CategoryWriterSink : WriterSink
{
    void extra(const JsonObject &members) { extra_of(members, CATEGORY_KEYS); }
};

} // namespace

// whole marks a value to be written as an integer; past int64 it clamps, e.g. 1e20 gives
// INT_MAX64.
JsonValue GridCoord::to_json() const
{
    if (whole)
        return JsonValue(clamp_to_int64(value));
    return JsonValue(value);
}

namespace {
// The time a link was added lives among its unknown keys, so a file without it reads the same as
// before.
const QString ADDED_KEY = QStringLiteral("added");
} // namespace

// A missing key, a value that as_int64 gives nothing for, and any value of zero or less all give
// no time.
std::optional<qint64> link_added(const Link &link)
{
    const JsonValue *added = link.extra.find(ADDED_KEY);
    const std::optional<qint64> seconds = added ? added->as_int64() : std::nullopt;
    return seconds && *seconds > 0 ? seconds : std::nullopt;
}

void set_link_added(Link &link, qint64 seconds)
{
    link.extra.insert(ADDED_KEY, JsonValue(seconds));
}

// Takes the first 12 hex digits of a random UUID written without braces or dashes.
QString new_id()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Turns any value into text. Missing or null gives empty, strings stay as they are, integers keep
// their file text, floats go through format_float, bools become True or False, and arrays and
// objects go through append_repr.
QString _text(const JsonValue *raw)
{
    if (!raw)
        return QString();
    switch (raw->type()) {
    case JsonValue::Type::Null:
        return QString();
    case JsonValue::Type::String:
        return raw->as_string();
    case JsonValue::Type::Integer: {
        const QString &t = raw->integer_text();
        // An integer written as -0 in the file reads as 0.
        return t == QLatin1String("-0") ? QStringLiteral("0") : t;
    }
    case JsonValue::Type::Float:
        return format_float(raw->as_double());
    case JsonValue::Type::Bool:
        return raw->as_bool() ? QStringLiteral("True") : QStringLiteral("False");
    case JsonValue::Type::Array:
    case JsonValue::Type::Object:
        break;
    }
    QString out;
    append_repr(out, *raw);
    return out;
}

qint64 _int(const JsonValue *raw, qint64 fallback)
{
    if (!raw)
        return fallback;
    switch (raw->type()) {
    case JsonValue::Type::Integer:
        if (const auto v = raw->as_int64())
            return *v;
        // An integer that as_int64 cannot hold is taken to lie past the range and clamps by its
        // sign, e.g. 1e30 written as digits gives INT_MAX64.
        return raw->integer_text().startsWith(QLatin1Char('-')) ? INT_MIN64 : INT_MAX64;
    case JsonValue::Type::Float: {
        const double d = raw->as_double();
        if (!std::isfinite(d))
            return fallback;
        // Floats truncate toward zero, e.g. 2.9 gives 2 and -2.9 gives -2; a huge one clamps.
        return clamp_to_int64(std::trunc(d));
    }
    case JsonValue::Type::Bool:
        return raw->as_bool() ? 1 : 0;
    case JsonValue::Type::String:
        // A string must hold a whole number, so '1.5' or 'abc' gives the fallback, while ' 1_000 '
        // gives 1000.
        return parse_int_text(raw->as_string()).value_or(fallback);
    default:
        return fallback;
    }
}

std::optional<double> _opt_float(const JsonValue *raw)
{
    if (!raw)
        return std::nullopt;
    std::optional<double> v;
    switch (raw->type()) {
    case JsonValue::Type::Integer:
    case JsonValue::Type::Float:
        v = raw->as_double();
        break;
    case JsonValue::Type::Bool:
        // Bools read as 1 or 0, so a coordinate of true lands at 1.
        v = raw->as_bool() ? 1.0 : 0.0;
        break;
    case JsonValue::Type::String:
        v = parse_float_text(raw->as_string());
        break;
    default:
        break;
    }
    // A non-finite result gives nothing, as does any array, object or null.
    if (v && !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// Emptiness in the Python sense: missing, null, false, zero, '', [] and {} are empty.
bool json_is_empty(const JsonValue *raw)
{
    if (!raw)
        return true;
    switch (raw->type()) {
    case JsonValue::Type::Null:
        return true;
    case JsonValue::Type::Bool:
        return !raw->as_bool();
    case JsonValue::Type::Integer: {
        // The text is checked rather than the value, so 0, -0 and 000 are empty, and a number too
        // large for int64 is not.
        const QString &t = raw->integer_text();
        for (QChar c : t)
            if (c != QLatin1Char('0') && c != QLatin1Char('-'))
                return false;
        return true;
    }
    case JsonValue::Type::Float:
        return raw->as_double() == 0.0;
    case JsonValue::Type::String:
        return raw->as_string().isEmpty();
    case JsonValue::Type::Array:
        return raw->as_array().empty();
    case JsonValue::Type::Object:
        return raw->as_object().empty();
    }
    return false;
}

// Uses the same field order as the file writer, since both go through link_fields.
JsonObject Link::to_dict() const
{
    JsonObject d;
    d.reserve(9);
    ObjectSink sink{d};
    link_fields(*this, sink);
    return d;
}

// Members that read_field does not take go to extra in their order; a missing or empty id gets a
// fresh one in finish_reading.
Link Link::from_dict(const JsonObject &d)
{
    Link l{NoId{}};
    for (const auto &[key, value] : d)
        if (!l.read_field(key, value))
            l.extra.insert(key, value);
    l.finish_reading();
    return l;
}

bool Link::read_field(QStringView key, const JsonValue &v)
{
    // Called for every member of every link: compare inline, by size first.
    switch (key.size()) {
    case 1:
        if (key[0] == u'x')
            x = read_coord(&v);
        else if (key[0] == u'y')
            y = read_coord(&v);
        else
            return false;
        return true;
    case 2:
        if (!is_key(key, u"id"))
            return false;
        id = _text(&v);
        return true;
    case 3:
        if (!is_key(key, u"url"))
            return false;
        url = _text(&v);
        return true;
    // color and category_id go through opt_string, so a non-string value such as a number reads as
    // none rather than going to extra.
    case 5:
        if (is_key(key, u"title"))
            title = _text(&v);
        else if (is_key(key, u"order"))
            order = _int(&v);
        else if (is_key(key, u"color"))
            color = opt_string(&v);
        else
            return false;
        return true;
    case 10:
        if (!is_key(key, u"open_count"))
            return false;
        // A negative count or time reads as zero, as it also does in read_integer.
        open_count = std::max<qint64>(0, _int(&v));
        return true;
    case 11:
        if (is_key(key, u"description"))
            description = _text(&v);
        else if (is_key(key, u"category_id"))
            category_id = opt_string(&v);
        else if (is_key(key, u"last_opened"))
            last_opened = std::max<qint64>(0, _int(&v));
        else
            return false;
        return true;
    default:
        return false;
    }
}

bool Link::read_text(QStringView key, QString &text)
{
    // As read_field with a string value: texts kept as they are.
    switch (key.size()) {
    case 2:
        if (!is_key(key, u"id"))
            return false;
        // The caller's text is moved out only when the key is taken; when this returns false the
        // text is left whole for the general path.
        id = std::move(text);
        return true;
    case 3:
        if (!is_key(key, u"url"))
            return false;
        url = std::move(text);
        return true;
    case 5:
        if (is_key(key, u"title"))
            title = std::move(text);
        else if (is_key(key, u"color"))
            color = std::move(text);
        else
            return false;
        return true;
    case 11:
        if (is_key(key, u"description"))
            description = std::move(text);
        else if (is_key(key, u"category_id"))
            category_id = std::move(text);
        else
            return false;
        return true;
    default:
        // Keys such as x, y or order given as text return false here, and the caller then coerces
        // them through read_field.
        return false;
    }
}

bool Link::read_integer(QStringView key, qint64 value)
{
    // As read_field with a whole number that fits: a double is exact to
    // the same rounding as reading its text.
    if (key.size() == 1 && (key[0] == u'x' || key[0] == u'y')) {
        (key[0] == u'x' ? x : y) = GridCoord{double(value), false};
        return true;
    }
    if (is_key(key, u"open_count")) {
        open_count = std::max<qint64>(0, value);
        return true;
    }
    if (is_key(key, u"last_opened")) {
        last_opened = std::max<qint64>(0, value);
        return true;
    }
    // Any other integer key, id included, returns false, so the caller stores it through
    // read_field, where an id becomes its text.
    if (!is_key(key, u"order"))
        return false;
    order = value;
    return true;
}

// Runs after all members are in, so an id given anywhere in the record is kept.
void Link::finish_reading()
{
    if (id.isEmpty())
        id = new_id();
}

bool Link::operator==(const Link &o) const
{
    return id == o.id && title == o.title && url == o.url && description == o.description &&
           category_id == o.category_id && order == o.order && color == o.color && x == o.x &&
           y == o.y && open_count == o.open_count && last_opened == o.last_opened &&
           extra == o.extra;
}

// Leaves out open_count and last_opened, so two links that differ only in how they were opened
// compare equal.
bool Link::same_but_usage(const Link &o) const
{
    return id == o.id && title == o.title && url == o.url && description == o.description &&
           category_id == o.category_id && order == o.order && color == o.color && x == o.x &&
           y == o.y && extra == o.extra;
}

JsonObject Category::to_dict() const
{
    JsonObject d;
    d.reserve(4);
    ObjectSink sink{d};
    category_fields(*this, sink);
    return d;
}

Category Category::from_dict(const JsonObject &d)
{
    Category c{NoId{}};
    // The name is cleared so that a missing one can be told apart and filled in by finish_reading.
    c.name.clear();
    for (const auto &[key, value] : d)
        if (!c.read_field(key, value))
            c.extra.insert(key, value);
    c.finish_reading();
    return c;
}

// collapsed takes any non-empty value as true, e.g. 1, 'false' as text or [0]; 0, '', null and a
// missing key count as false.
bool Category::read_field(QStringView key, const JsonValue &v)
{
    if (key == u"id")
        id = _text(&v);
    else if (key == u"name")
        name = _text(&v);
    else if (key == u"order")
        order = _int(&v);
    else if (key == u"collapsed")
        collapsed = !json_is_empty(&v);
    else
        return false;
    return true;
}

bool Category::read_text(QStringView key, QString &text)
{
    if (is_key(key, u"id"))
        id = std::move(text);
    else if (is_key(key, u"name"))
        name = std::move(text);
    else
        return false;
    return true;
}

// Only order is taken; an integer id or name goes through read_field and becomes text.
bool Category::read_integer(QStringView key, qint64 value)
{
    if (!is_key(key, u"order"))
        return false;
    order = value;
    return true;
}

void Category::finish_reading()
{
    if (id.isEmpty())
        id = new_id();
    // An empty name, whether missing or given as '', becomes "New Category".
    if (name.isEmpty())
        name = QStringLiteral("New Category");
}

bool Category::operator==(const Category &o) const
{
    return id == o.id && name == o.name && order == o.order && collapsed == o.collapsed &&
           extra == o.extra;
}

namespace {

// Whether from_dict gives the record a new id.
bool lacks_id(const JsonObject &d)
{
    // This mirrors finish_reading: a missing, null or '' id gets a new one, while a number or
    // false becomes its text through _text and is kept.
    const JsonValue *id = d.find(u"id");
    return !id || id->is_null() || (id->is_string() && id->as_string().isEmpty());
}

} // namespace

std::optional<Library> accept_library(const JsonValue &top)
{
    if (!top.is_object())
        return std::nullopt;
    const JsonObject &o = top.as_object();
    const JsonValue *cats = o.find(u"categories");
    const JsonValue *links = o.find(u"links");
    // Each of the two keys must hold an array or an empty value (missing, null, false, 0, '' or
    // {}); anything else rejects the whole file.
    for (const JsonValue *v : {cats, links})
        if (!(v && v->is_array()) && !json_is_empty(v))
            return std::nullopt;

    Library lib;
    if (cats && cats->is_array()) {
        lib.categories.reserve(cats->as_array().size());
        for (const JsonValue &e : cats->as_array())
            if (e.is_object()) {
                // Elements that are not objects are skipped. fresh_ids records that at least one
                // record got a new id.
                lib.fresh_ids = lib.fresh_ids || lacks_id(e.as_object());
                lib.categories.push_back(Category::from_dict(e.as_object()));
            }
    }
    if (links && links->is_array()) {
        lib.links.reserve(links->as_array().size());
        for (const JsonValue &e : links->as_array())
            if (e.is_object()) {
                lib.fresh_ids = lib.fresh_ids || lacks_id(e.as_object());
                lib.links.push_back(Link::from_dict(e.as_object()));
            }
    }
    // Top-level keys other than categories and links are kept in order, to be written back.
    lib.extra = unknown_members(o, LIBRARY_KEYS);
    return lib;
}

void FolderTally::add(const CategoryId &folder, int links)
{
    links_ += std::size_t(links);
    if (!folder) {
        base_ += links;
        return;
    }
    // Ids that share one buffer, as string_field makes them, are found by the buffer's address
    // without comparing text; a new address falls back to a lookup by text.
    const QString &id = *folder;
    auto copy = slot_by_copy_.find(id.constData());
    if (copy == slot_by_copy_.end()) {
        auto slot = slot_by_id_.find(id);
        if (slot == slot_by_id_.end()) {
            // Folders get slots in the order they are first seen.
            slot = slot_by_id_.insert(id, int(per_folder_.size()));
            per_folder_.emplace_back(id, 0);
        }
        // An address is a key only while a copy kept here holds the text
        // there, so that no other text can come to lie at it; copies that
        // were never shared get no key beyond a bound.
        if (pinned_.size() >= MAX_PINNED) {
            // Past MAX_PINNED copies, the count is still added through the lookup by text, but the
            // address is not remembered.
            per_folder_[std::size_t(*slot)].second += links;
            return;
        }
        pinned_.push_back(id);
        copy = slot_by_copy_.insert(id.constData(), *slot);
    }
    per_folder_[std::size_t(*copy)].second += links;
}

// Merges another tally through the same path, so its folders gain slots here in that tally's
// order.
void FolderTally::add(const FolderTally &other)
{
    if (other.base_)
        add(std::nullopt, other.base_);
    for (const auto &[id, count] : other.per_folder_)
        add(CategoryId(id), count);
}

// The empty optional holds the links without a folder, and std::map puts it before every id.
std::map<CategoryId, int> FolderTally::counts() const
{
    std::map<CategoryId, int> counts;
    if (base_)
        counts.emplace(std::nullopt, base_);
    for (const auto &[id, count] : per_folder_)
        counts.emplace(id, count);
    return counts;
}

void FolderTally::clear()
{
    *this = FolderTally();
}

// Builds the records as the reader hands over their members; an outline
// reader builds the folders and only counts the links.
class LibraryReader final : public JsonObjectStream
{
public:
    LibraryReader(qint64 size_hint, const LinkVisitor &each_link, bool outline = false)
        : size_hint_(size_hint), each_link_(each_link), outline_(outline)
    {}

    bool outline() const { return outline_; }

    // Only the two known arrays are read record by record; every other top-level member arrives
    // whole through member.
    bool streams(QStringView key) const override { return part(key) != nullptr; }

    // While links are read in outline mode this names category_id as the one member wanted of each
    // link; otherwise it returns an empty view.
    std::string_view only_member() const override
    {
        return outline_ && current_ == &links_ ? std::string_view("category_id")
                                               : std::string_view();
    }

    // The rest of the links from an element starting at `at`, read by
    // `other` on another thread: taken when this reader gets there.
    void expect_tail(qint64 at, std::function<LibraryReader *(qint64 *end)> other)
    {
        tail_at_ = at;
        tail_ = std::move(other);
    }

    // Returns -1 to let the parser read on as usual. Otherwise it returns the end offset the other
    // reader reached and appends that reader's links here in order, calling each_link for each
    // link.
    qint64 read_elsewhere(qint64 at) override
    {
        if (!tail_ || current_ != &links_ || at != tail_at_)
            return -1;
        qint64 end = -1;
        LibraryReader *other = tail_(&end);
        // The offer is taken only once; if the other reader failed, -1 makes this reader parse the
        // rest itself.
        tail_ = nullptr;
        if (!other)
            return -1;
        if (outline_) {
            tally_.add(other->tally_);
            return end;
        }
        lib_.fresh_ids = lib_.fresh_ids || other->lib_.fresh_ids;
        std::size_t more = 0;
        for (const std::vector<Link> &run : other->runs_)
            more += run.size();
        lib_.links.reserve(lib_.links.size() + more);
        for (std::vector<Link> &run : other->runs_) {
            for (Link &l : run) {
                lib_.links.push_back(std::move(l));
                if (each_link_)
                    each_link_(lib_.links.size() - 1, lib_.links.back());
            }
            // Swapping with an empty vector frees each run's memory as soon as its links are
            // moved.
            std::vector<Link>().swap(run);
        }
        other->runs_.clear();
        return end;
    }

    // A reader of another part keeps its links in runs that the first reader
    // takes over one at a time, freeing each, so that both copies of a large
    // part never stand whole at once.
    void keep_in_runs() { in_runs_ = true; }

    void begin_array(QStringView key) override
    {
        current_ = part(key);
        current_->streamed = true;
        // A value kept earlier for the same key is dropped, so the last occurrence of the key
        // wins, as it also does in member.
        current_->value = JsonValue();
        // Starting the links array resets the links, runs and tally. Outside outline and run mode
        // the reservation below is size_hint/200 capped at 2^24, e.g. 100,000 links for a 20 MB
        // file.
        if (current_ == &links_) {
            lib_.links.clear();
            runs_.clear();
            tally_.clear();
            if (outline_ || in_runs_)
                return;
            // A link takes well over 200 bytes in the file; the unused tail
            // of the reservation is never touched.
            lib_.links.reserve(std::size_t(std::clamp<qint64>(size_hint_ / 200, 0, 1 << 24)));
        } else {
            lib_.categories.clear();
        }
    }

    void begin_record() override
    {
        // A category's name is cleared here for the same reason as in Category::from_dict.
        if (current_ == &links_) {
            link_ = Link{Link::NoId{}};
        } else {
            category_ = Category{Category::NoId{}};
            category_.name.clear();
        }
    }

    void field(QStringView key, JsonValue &&value) override
    {
        // In an outline only the folder is read; every other member of a link is dropped.
        if (current_ == &links_ && outline_) {
            if (is_key(key, u"category_id"))
                link_.read_field(key, value);
            return;
        }
        if (current_ == &links_) {
            if (!link_.read_field(key, value))
                link_.extra.insert(key.toString(), std::move(value));
        } else if (!category_.read_field(key, value)) {
            category_.extra.insert(key.toString(), std::move(value));
        }
    }

    void string_field(QStringView key, QString &&text) override
    {
        // Most links share a few folder ids: one copy of each saves a tenth
        // of a large library's memory.
        if (current_ == &links_ && key == u"category_id") {
            // Ids are matched by hash and then the text is compared, so a collision just keeps a
            // separate copy; at most 4096 distinct ids are remembered.
            const quint64 hash = text_hash(text);
            const auto known = folder_ids_.find(hash);
            if (known == folder_ids_.end()) {
                if (folder_ids_.size() < MAX_SHARED_FOLDER_IDS)
                    folder_ids_.emplace(hash, text);
            } else if (known->second == text) {
                // Assigning the kept copy makes equal ids share one buffer, which FolderTally also
                // relies on to find them by address.
                text = known->second;
            }
        }
        const bool taken =
            current_ == &links_ ? link_.read_text(key, text) : category_.read_text(key, text);
        // Keys the record does not take as text, such as x given as a string or an unknown key, go
        // through field.
        if (!taken)
            field(key, JsonValue(std::move(text)));
    }

    void integer_field(QStringView key, qint64 value) override
    {
        // In an outline, integers under any key but category_id are dropped, as field does for
        // other values.
        if (current_ == &links_ && outline_ && !is_key(key, u"category_id"))
            return;
        const bool taken = current_ == &links_ ? link_.read_integer(key, value)
                                               : category_.read_integer(key, value);
        if (!taken)
            field(key, JsonValue(value));
    }

    void end_record() override
    {
        if (current_ == &links_ && outline_) {
            tally_.add(link_.category_id);
        } else if (current_ == &links_) {
            // fresh_ids is checked before finish_reading fills in a missing id.
            lib_.fresh_ids = lib_.fresh_ids || link_.id.isEmpty();
            link_.finish_reading();
            if (in_runs_) {
                // A new run starts every 16,384 links, and each run is reserved to that size up
                // front.
                if (runs_.empty() || runs_.back().size() == LINKS_PER_RUN) {
                    runs_.emplace_back();
                    runs_.back().reserve(LINKS_PER_RUN);
                }
                runs_.back().push_back(std::move(link_));
                return;
            }
            lib_.links.push_back(std::move(link_));
            if (each_link_)
                each_link_(lib_.links.size() - 1, lib_.links.back());
        } else {
            lib_.fresh_ids = lib_.fresh_ids || category_.id.isEmpty();
            category_.finish_reading();
            lib_.categories.push_back(std::move(category_));
        }
    }

    void member(QString &&key, JsonValue &&value) override
    {
        Part *p = part(key);
        // Unknown top-level keys go to the library's extra as whole values.
        if (!p) {
            lib_.extra.insert(std::move(key), std::move(value));
            return;
        }
        // A known key given as a non-array value is kept for take to judge, and the records read
        // so far for it are dropped.
        p->streamed = false;
        p->value = std::move(value);
        if (p == &links_) {
            lib_.links.clear();
            runs_.clear();
            tally_.clear();
        } else
            lib_.categories.clear();
    }

    std::optional<Library> take()
    {
        // As accept_library: each must be an array or an empty value.
        for (const Part *p : {&categories_, &links_})
            if (!p->streamed && !json_is_empty(&p->value))
                return std::nullopt;
        return std::move(lib_);
    }

    // The outline keeps the folders whole and hands over the tally of links per folder.
    std::optional<LibraryOutline> take_outline()
    {
        auto lib = take();
        if (!lib)
            return std::nullopt;
        return LibraryOutline{std::move(lib->categories), std::move(tally_)};
    }

private:
    // The state of one known top-level key: whether it came as an array and, if not, the value it
    // came as.
    struct Part
    {
        bool streamed = false;
        JsonValue value; // the last value when it was not an array
    };

    const Part *part(QStringView key) const
    {
        return key == u"links" ? &links_ : key == u"categories" ? &categories_ : nullptr;
    }
    Part *part(QStringView key)
    {
        return key == u"links" ? &links_ : key == u"categories" ? &categories_ : nullptr;
    }

    static constexpr std::size_t MAX_SHARED_FOLDER_IDS = 4096;
    // Some megabytes a run: above the size from which the allocator maps
    // memory of its own, so that a freed run goes back to the system.
    static constexpr std::size_t LINKS_PER_RUN = 16384;

    qint64 size_hint_;
    const LinkVisitor each_link_;
    const bool outline_;
    bool in_runs_ = false;
    std::vector<std::vector<Link>> runs_;
    FolderTally tally_;
    qint64 tail_at_ = -1;
    std::function<LibraryReader *(qint64 *end)> tail_;
    std::unordered_map<quint64, QString> folder_ids_;
    Part categories_;
    Part links_;
    Part *current_ = nullptr;
    Library lib_;
    Link link_{Link::NoId{}};
    Category category_{Category::NoId{}};
};

// Files under 8 MiB are read by one thread.
qint64 _read_split_min_size = qint64(8) << 20;
// -1 starts the search for a split point at the middle of the file; any other value is the offset
// to start from.
qint64 _read_split_from = -1;

namespace {

// Where a link element starts in the file's own layout: a '{' at the start
// of a line, after a line that ends with ','. Only a guess: the reader
// takes the other half only if it gets to that very place between two
// elements of the links.
qint64 element_start_after(int fd, qint64 from)
{
#ifdef Q_OS_UNIX
    // Only a 64 KiB window is searched, so both the ',' and the '{' must lie inside it.
    constexpr qsizetype LOOK = 64 * 1024;
    std::vector<char> buffer(static_cast<std::size_t>(LOOK));
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), off_t(from));
    // A read error or the end of the file means there is no split.
    if (n <= 0)
        return -1;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    for (qsizetype i = 0; i < qsizetype(n); ++i) {
        if (buffer[std::size_t(i)] != '\n')
            continue;
        qsizetype j = i + 1;
        while (j < qsizetype(n) && blank(buffer[std::size_t(j)]))
            ++j;
        // A newline must be followed, after blanks, by '{'; a comma before the window's first
        // newline is never seen, because k must stay at 0 or above.
        if (j == qsizetype(n) || buffer[std::size_t(j)] != '{')
            continue;
        qsizetype k = i - 1;
        while (k >= 0 && blank(buffer[std::size_t(k)]))
            --k;
        if (k >= 0 && buffer[std::size_t(k)] == ',')
            return from + j;
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(from);
#endif
    return -1;
}

// The second half of a large library file's links, read on a thread of its
// own from a second handle on the same file.
class TailReader
{
public:
    TailReader(QFile &file, LibraryReader &first)
    {
#ifdef Q_OS_UNIX
        const qint64 size = file.size();
        // A split is tried only for a named file read from its start and at least
        // _read_split_min_size long.
        if (file.pos() != 0 || size < _read_split_min_size || file.fileName().isEmpty())
            return;
        struct stat st;
        // The file's device and inode are taken from the open handle, for the thread to check its
        // own handle against.
        if (::fstat(file.handle(), &st) != 0)
            return;
        start_ =
            element_start_after(file.handle(), _read_split_from >= 0 ? _read_split_from : size / 2);
        if (start_ < 0)
            return;
        // The second reader's size hint is the part of the file from the split point on, and it
        // follows the first reader's outline mode.
        reader_ = std::make_unique<LibraryReader>(size - start_, LinkVisitor(), first.outline());
        reader_->keep_in_runs();
        const QString path = file.fileName();
        try {
            // The thread captures this, so the TailReader must stay in place until the thread is
            // joined.
            thread_ = std::thread([this, path, dev = st.st_dev, ino = st.st_ino] {
                // The same file, not one put in its place since (a FIFO
                // put there is never waited on).
                const auto same = open_regular_file(path, SymbolicLinks::follow,
                                                    std::numeric_limits<qint64>::max());
                struct stat again;
                if (!same || ::fstat(same->handle(), &again) != 0 || again.st_dev != dev ||
                    again.st_ino != ino)
                    return;
                reader_->begin_array(u"links");
                // The second reader starts inside the links array at start_ and records where it
                // stopped in end_.
                ok_ = parse_json_array_tail(*same, start_, *reader_, &end_);
            });
        } catch (const std::system_error &) {
            return; // no thread to be had: the first reader reads it all
        }
        // The first reader calls this when it reaches start_; the call waits for the thread, so
        // parsing goes on only once the tail is whole.
        first.expect_tail(start_, [this](qint64 *end) {
            join();
            *end = end_;
            return ok_ ? reader_.get() : nullptr;
        });
#else
        Q_UNUSED(file);
        Q_UNUSED(first);
#endif
    }

    ~TailReader()
    {
        // Joins the thread even when the first reader never reached start_, e.g. after a parse
        // error, and that tail's work is then dropped.
        join();
    }

    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    qint64 start_ = -1;
    qint64 end_ = -1;
    bool ok_ = false;
    std::unique_ptr<LibraryReader> reader_;
    std::thread thread_;
};

} // namespace

namespace {

bool run_reader(QIODevice &source, qsizetype piece, LibraryReader &reader)
{
    std::optional<TailReader> tail;
    // Only a QFile gets a second reader; other devices are read by one thread.
    if (auto *file = qobject_cast<QFile *>(&source))
        tail.emplace(*file, reader);
    const bool ok = parse_json_stream(source, reader, piece);
    // Resetting joins any tail thread before the reader's results are taken.
    tail.reset();
    return ok;
}

} // namespace

std::optional<Library> read_library(QIODevice &source, qint64 size_hint, qsizetype piece,
                                    const LinkVisitor &each_link)
{
    // Reads every field of every record; each_link sees each link in file order as it is added.
    LibraryReader reader(size_hint, each_link);
    if (!run_reader(source, piece, reader))
        return std::nullopt;
    return reader.take();
}

std::optional<LibraryOutline> outline_library(QIODevice &source, qint64 size_hint, qsizetype piece)
{
    // An outline reader keeps the folders and only counts links per folder.
    LibraryReader reader(size_hint, LinkVisitor(), true);
    if (!run_reader(source, piece, reader))
        return std::nullopt;
    return reader.take_outline();
}

JsonObject library_to_json(const std::vector<Category> &categories, const std::vector<Link> &links,
                           const JsonObject &extra)
{
    JsonArray cats;
    cats.reserve(categories.size());
    for (const Category &c : categories)
        cats.emplace_back(c.to_dict());
    JsonArray ls;
    ls.reserve(links.size());
    for (const Link &l : links)
        ls.emplace_back(l.to_dict());
    JsonObject top;
    top.insert(QStringLiteral("categories"), JsonValue(std::move(cats)));
    top.insert(QStringLiteral("links"), JsonValue(std::move(ls)));
    // Extra keys named categories or links are skipped, so they cannot replace the arrays.
    for (const auto &[key, value] : extra)
        if (!is_known(LIBRARY_KEYS, key))
            top.insert(key, value);
    return top;
}

namespace {

// Roughly a record's share of the layout plus its texts, so that a writer's
// buffer seldom needs to grow.
qsizetype size_hint(const Category &c)
{
    // E.g. a 12-unit id and the name 'Work' give a hint of 120 + 12 + 4 = 136.
    return 120 + c.id.size() + c.name.size();
}

qsizetype size_hint(const Link &l)
{
    return 240 + l.id.size() + l.title.size() + l.url.size() + l.description.size() +
           (l.category_id ? l.category_id->size() : 0) + (l.color ? l.color->size() : 0);
}

// The file's text before the links: the folders, then the opening of the
// "links" array.
void begin_library(JsonWriter &w, const std::vector<Category> &categories)
{
    // Folders are written whole here, in their order, before the links array opens.
    CategoryWriterSink sink{{w}};
    w.begin_object();
    w.key(u"categories");
    w.begin_array();
    for (const Category &c : categories) {
        w.begin_object();
        category_fields(c, sink);
        w.end_object();
    }
    w.end_array();
    w.key(u"links");
    w.begin_array();
}

// After the links: the array's end, the other top-level keys, the end.
void end_library(JsonWriter &w, const JsonObject &extra)
{
    // Closes the links array, then writes the kept top-level keys in order, skipping the two known
    // ones.
    w.end_array();
    for (const auto &[key, value] : extra) {
        if (is_known(LIBRARY_KEYS, key))
            continue;
        w.key(key);
        w.value(value);
    }
    w.end_object();
}

// Links [from, to) as elements of the "links" array.
void write_links(JsonWriter &w, const std::vector<Link> &links, std::size_t from, std::size_t to,
                 const LinkVisitor &each_link)
{
    LinkWriterSink sink{{w}};
    for (std::size_t i = from; i < to; ++i) {
        w.begin_object();
        link_fields(links[i], sink);
        w.end_object();
        // each_link is called after each link has been written, with its index in links.
        if (each_link)
            each_link(i, links[i]);
    }
}

// The same as a piece of its own, going on from the links before it.
QByteArray links_piece(const std::vector<Link> &links, std::size_t from, std::size_t to,
                       LineEnding ending, const LinkVisitor &each_link)
{
    qsizetype hint = 0;
    for (std::size_t i = from; i < to; ++i)
        hint += size_hint(links[i]);
    JsonWriter w(ending, hint);
    // The writer goes on inside the links array, and from == 0 tells it whether any element comes
    // before this piece's first.
    w.continue_inside({false, from == 0});
    write_links(w, links, from, to, each_link);
    return w.take();
}

} // namespace

bool write_library_pieces(const std::vector<Category> &categories, const std::vector<Link> &links,
                          LineEnding ending, const JsonObject &extra, const LinkVisitor &each_link,
                          const std::function<bool(const QByteArray &piece)> &put, int threads,
                          std::size_t links_per_piece)
{
    {
        qsizetype hint = 64;
        for (const Category &c : categories)
            hint += size_hint(c);
        JsonWriter w(ending, hint);
        begin_library(w, categories);
        // The head piece goes out first; if put fails, no links are made.
        if (!put(w.take()))
            return false;
    }

    const std::size_t per_piece = std::max<std::size_t>(1, links_per_piece);
    // E.g. 100,001 links at 50,000 a piece give 3 pieces, the last holding a single link.
    const std::size_t pieces = (links.size() + per_piece - 1) / per_piece;
    if (threads <= 0)
        threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    // Threads never outnumber pieces; with no links there are none, so no helper starts and only
    // the head and tail are put.
    threads = int(std::min<std::size_t>(std::size_t(threads), pieces));

    // Pieces are made in any order by whoever is free, this thread too, and
    // written in order by this thread as soon as the next one is whole.
    std::mutex lock;
    std::condition_variable whole;
    std::vector<QByteArray> made(pieces);
    std::vector<char> ready(pieces, 0);
    // One counter is shared by the helpers and this thread, so each piece is claimed exactly once.
    std::atomic<std::size_t> next{0};
    // Set after the loop below ends, whether or not a put failed, so that helpers claim no more
    // pieces.
    std::atomic<bool> stop{false};
    // each_link is called from helper threads too, for different indices at once.
    const auto make = [&](std::size_t k) {
        QByteArray piece = links_piece(
            links, k * per_piece, std::min(links.size(), (k + 1) * per_piece), ending, each_link);
        {
            std::lock_guard<std::mutex> hold(lock);
            made[k] = std::move(piece);
            ready[k] = 1;
        }
        // The notification is sent after the lock is released, so the woken thread can take the
        // lock at once.
        whole.notify_all();
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back([&] {
                for (std::size_t k; !stop && (k = next++) < pieces;)
                    make(k);
            });
        } catch (const std::system_error &) {
            break; // no thread to be had: this one makes the rest
        }
    }
    bool ok = true;
    for (std::size_t k = 0; ok && k < pieces; ++k) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                if (ready[k])
                    break;
            }
            // While piece k is not ready, this thread makes any piece no one has claimed, which
            // may be a later one; only when none is left does it sleep.
            const std::size_t mine = next++;
            if (mine < pieces) {
                make(mine);
                continue;
            }
            std::unique_lock<std::mutex> hold(lock);
            whole.wait(hold, [&] { return ready[k] != 0; });
            break;
        }
        QByteArray piece;
        {
            std::lock_guard<std::mutex> hold(lock);
            // The piece is moved out under the lock and its slot emptied, so written pieces free
            // their memory as writing goes on.
            piece = std::exchange(made[k], QByteArray());
        }
        ok = put(piece);
    }
    stop = true;
    // The helpers are joined even after a failed put, since they use this function's locals.
    for (std::thread &t : helpers)
        t.join();
    if (!ok)
        return false;

    JsonWriter w(ending, 64);
    // links.empty() tells the writer whether the array it closes holds any element.
    w.continue_inside({false, links.empty()});
    end_library(w, extra);
    return put(w.take());
}

// Builds the whole file in one buffer with the same layout that write_library_pieces puts out
// piece by piece, its size hinted from every record.
QByteArray write_library_json(const std::vector<Category> &categories,
                              const std::vector<Link> &links, LineEnding ending,
                              const JsonObject &extra, const LinkVisitor &each_link)
{
    qsizetype hint = 64;
    for (const Category &c : categories)
        hint += size_hint(c);
    for (const Link &l : links)
        hint += size_hint(l);

    JsonWriter w(ending, hint);
    begin_library(w, categories);
    write_links(w, links, 0, links.size(), each_link);
    end_library(w, extra);
    return w.take();
}

} // namespace orvane
