/*
 * Models JSON values, reads them from UTF-8 bytes and writes them back as indented text. A
 * JsonValue is a tagged union whose integers stay as their decimal text, so whole numbers of any
 * length survive a load and save, and a JsonObject keeps its members in order in a vector.
 * JsonReader either parses a whole buffer into one JsonValue, giving a line and column on error,
 * or reads a QIODevice through a sliding window and hands the top-level object's members and the
 * records of chosen arrays to a JsonObjectStream as they are read. In streaming, every read runs
 * as a step through attempt, which reads more and reruns the step from its start when the window
 * runs out. JsonWriter appends into one QByteArray and tracks which open containers are still
 * empty and whether a key was just written, so callers pair each begin with its end and, inside an
 * object, write a key before each value.
 */
#include "core/json.h"

#include <QHash>
#include <QIODevice>
#include <QtAlgorithms>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace orvane {

namespace {

// QString::fromUtf8 drops a leading U+FEFF as if it were a byte-order mark;
// inside a JSON string it is text and must survive a load and save.
QString utf8_text(const char *bytes, qsizetype size)
{
    // Counts leading three-byte U+FEFF encodings: the bytes EF BB BF EF BB BF followed by an ASCII
    // 'A' give skipped 6.
    qsizetype skipped = 0;
    while (size - skipped >= 3 && std::memcmp(bytes + skipped, "\xEF\xBB\xBF", 3) == 0)
        skipped += 3;
    if (skipped == 0)
        return QString::fromUtf8(bytes, size);
    // Each skipped group becomes one U+FEFF, put back by hand ahead of the rest so fromUtf8 never
    // sees it.
    QString out(skipped / 3, QChar(0xFEFF));
    out += QString::fromUtf8(bytes + skipped, size - skipped);
    return out;
}

// Checks the integer syntax of JSON: an optional minus, then a lone 0 or digits without a leading
// zero. "12" and "-0" pass; "", "-", "007" and "1.5" fail.
bool is_json_integer_text(QStringView t)
{
    qsizetype i = 0;
    if (i < t.size() && t[i] == u'-')
        ++i;
    if (i == t.size())
        return false;
    if (t[i] == u'0')
        return i + 1 == t.size();
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            return false;
    }
    return true;
}

// A function-local static lets accessors return a const reference for a value of the wrong type
// without pointing at a temporary.
const QString &empty_string()
{
    static const QString s;
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// JsonObject

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    // Goes through insert, so a key listed twice keeps its first place and takes its last value:
    // {"a",1},{"b",2},{"a",3} gives a:3 then b:2.
    members_.reserve(members.size());
    for (const Member &m : members)
        insert(m.first, m.second);
}

// Scans in order and returns the first match, or nullptr; the cost grows with the member count.
const JsonValue *JsonObject::find(QStringView key) const
{
    for (const Member &m : members_) {
        if (m.first == key)
            return &m.second;
    }
    return nullptr;
}

JsonValue *JsonObject::find(QStringView key)
{
    for (Member &m : members_) {
        if (m.first == key)
            return &m.second;
    }
    return nullptr;
}

// Returns a copy, and a Null value for an absent key, so absent and explicit null look the same
// here; find tells them apart.
JsonValue JsonObject::value(QStringView key) const
{
    const JsonValue *v = find(key);
    return v ? *v : JsonValue();
}

// An existing key has its value replaced where it stands, keeping member order; only a new key is
// appended.
void JsonObject::insert(const QString &key, JsonValue value)
{
    if (JsonValue *existing = find(key))
        *existing = std::move(value);
    else
        members_.emplace_back(key, std::move(value));
}

// Same rule as the copying overload; the key is moved in only when it is new.
void JsonObject::insert(QString &&key, JsonValue value)
{
    if (JsonValue *existing = find(key))
        *existing = std::move(value);
    else
        members_.emplace_back(std::move(key), std::move(value));
}

// Erases the first match and shifts later members down, keeping their order; false when the key is
// absent.
bool JsonObject::remove(QStringView key)
{
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (it->first == key) {
            members_.erase(it);
            return true;
        }
    }
    return false;
}

// Compares the member vectors element by element, so the same members in another order compare
// unequal.
bool JsonObject::operator==(const JsonObject &other) const
{
    return members_ == other.members_;
}

// ---------------------------------------------------------------------------
// JsonValue

JsonValue::JsonValue(bool b) : type_(Type::Bool), bool_(b) {}

JsonValue::JsonValue(int i) : JsonValue(qint64(i)) {}

// Integers live as decimal text in the union's text_ member, which needs placement new because no
// member is live yet.
JsonValue::JsonValue(qint64 i) : type_(Type::Integer)
{
    new (&text_) QString(QString::number(i));
}

JsonValue::JsonValue(double d) : type_(Type::Float)
{
    double_ = d;
}

JsonValue::JsonValue(const QString &s) : type_(Type::String)
{
    new (&text_) QString(s);
}

JsonValue::JsonValue(QString &&s) : type_(Type::String)
{
    new (&text_) QString(std::move(s));
}

// Decodes through utf8_text so a leading U+FEFF in the literal stays text.
JsonValue::JsonValue(const char *utf8) : type_(Type::String)
{
    new (&text_) QString(utf8_text(utf8, qsizetype(std::strlen(utf8))));
}

JsonValue::JsonValue(JsonArray a) : type_(Type::Array)
{
    new (&array_) JsonArray(std::move(a));
}

JsonValue::JsonValue(JsonObject o) : type_(Type::Object)
{
    new (&object_) JsonObject(std::move(o));
}

// Takes the digits unchecked; the reader passes only text it has already matched against the
// number syntax.
JsonValue::JsonValue(IntegerTag, QString &&digits) noexcept : type_(Type::Integer)
{
    new (&text_) QString(std::move(digits));
}

JsonValue::JsonValue(const JsonValue &other)
{
    copy_from(other);
}

JsonValue::JsonValue(JsonValue &&other) noexcept
{
    move_from(std::move(other));
}

JsonValue &JsonValue::operator=(const JsonValue &other)
{
    // Self-assignment is skipped; otherwise a throwing copy leaves this value as it was, since
    // destroy runs only once the copy exists.
    if (this != &other) {
        // Copy first: other may live inside this value.
        JsonValue copy(other);
        destroy();
        move_from(std::move(copy));
    }
    return *this;
}

JsonValue &JsonValue::operator=(JsonValue &&other) noexcept
{
    if (this != &other) {
        // Take other out first: it may live inside this value.
        JsonValue taken;
        // move_from leaves other Null, so after the assignment the source is a Null value.
        taken.move_from(std::move(other));
        destroy();
        move_from(std::move(taken));
    }
    return *this;
}

JsonValue::~JsonValue()
{
    destroy();
}

// Ends the lifetime of whichever member is live, then marks the value Null, so destroy may run
// again and the storage is ready for copy_from or move_from.
void JsonValue::destroy() noexcept
{
    switch (type_) {
    case Type::Integer:
    case Type::String:
        text_.~QString();
        break;
    case Type::Array:
        array_.~JsonArray();
        break;
    case Type::Object:
        object_.~JsonObject();
        break;
    case Type::Null:
    case Type::Bool:
    case Type::Float:
        break;
    }
    type_ = Type::Null;
    bool_ = false;
}

// Expects storage with no live member: callers are constructors or have run destroy first. type_
// is set only once the member is built.
void JsonValue::copy_from(const JsonValue &other)
{
    switch (other.type_) {
    case Type::Null:
        bool_ = false;
        break;
    case Type::Bool:
        bool_ = other.bool_;
        break;
    case Type::Float:
        double_ = other.double_;
        break;
    case Type::Integer:
    case Type::String:
        new (&text_) QString(other.text_);
        break;
    case Type::Array:
        new (&array_) JsonArray(other.array_);
        break;
    case Type::Object:
        new (&object_) JsonObject(other.object_);
        break;
    }
    type_ = other.type_;
}

// Builds the same member from other's, then destroys other, leaving it Null.
void JsonValue::move_from(JsonValue &&other) noexcept
{
    switch (other.type_) {
    case Type::Null:
        bool_ = false;
        break;
    case Type::Bool:
        bool_ = other.bool_;
        break;
    case Type::Float:
        double_ = other.double_;
        break;
    case Type::Integer:
    case Type::String:
        new (&text_) QString(std::move(other.text_));
        break;
    case Type::Array:
        new (&array_) JsonArray(std::move(other.array_));
        break;
    case Type::Object:
        new (&object_) JsonObject(std::move(other.object_));
        break;
    }
    type_ = other.type_;
    other.destroy();
}

// "42" stays "42"; text failing the integer syntax, such as "1.5", and "-0" both become "0".
JsonValue JsonValue::integer_from_text(const QString &digits)
{
    const bool usable = is_json_integer_text(digits) && digits != QLatin1String("-0");
    return JsonValue(IntegerTag{}, usable ? QString(digits) : QStringLiteral("0"));
}

// Float returns its double, Integer text is parsed with from_chars, every other type gives 0.0.
double JsonValue::as_double() const
{
    if (type_ == Type::Float)
        return double_;
    if (type_ != Type::Integer)
        return 0.0;
    // Integer text holds only digits and a minus, so narrowing to Latin-1 loses nothing.
    const QByteArray latin = text_.toLatin1();
    double d = 0.0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
    // Digits beyond the double range give a signed infinity: "-1" followed by 400 zeros returns
    // negative infinity.
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = latin.startsWith('-');
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    return d;
}

const QString &JsonValue::integer_text() const
{
    return type_ == Type::Integer ? text_ : empty_string();
}

// Empty for a non-integer and for text outside the qint64 range such as "9223372036854775808"; the
// ptr check rejects text that from_chars reads only in part.
std::optional<qint64> JsonValue::as_int64() const
{
    if (type_ != Type::Integer)
        return std::nullopt;
    const QByteArray latin = text_.toLatin1();
    qint64 v = 0;
    const char *end = latin.constData() + latin.size();
    const auto r = std::from_chars(latin.constData(), end, v);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return v;
}

const QString &JsonValue::as_string() const
{
    return type_ == Type::String ? text_ : empty_string();
}

const JsonArray &JsonValue::as_array() const
{
    static const JsonArray empty;
    return type_ == Type::Array ? array_ : empty;
}

// On a non-array this hands out a thread-local array emptied at each such call: writes to it never
// reach this value and are lost at the next call on the same thread.
JsonArray &JsonValue::as_array()
{
    if (type_ == Type::Array)
        return array_;
    static thread_local JsonArray scratch;
    scratch.clear();
    return scratch;
}

const JsonObject &JsonValue::as_object() const
{
    static const JsonObject empty;
    return type_ == Type::Object ? object_ : empty;
}

JsonObject &JsonValue::as_object()
{
    if (type_ == Type::Object)
        return object_;
    // Same arrangement as the mutable as_array: an emptied thread-local object that this value
    // never sees.
    static thread_local JsonObject scratch;
    scratch = JsonObject();
    return scratch;
}

bool JsonValue::operator==(const JsonValue &other) const
{
    // Values of different types are unequal, so Integer 1 and Float 1.0 differ; integers compare
    // as text, which the reader, integer_from_text and the qint64 constructor produce without
    // leading zeros or a minus zero.
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case Type::Null:
        return true;
    case Type::Bool:
        return bool_ == other.bool_;
    case Type::Float:
        // Equal exactly when both write the same: NaN matches NaN, and -0.0
        // differs from 0.0.
        if (std::isnan(double_) || std::isnan(other.double_))
            return std::isnan(double_) && std::isnan(other.double_);
        // 0.0 and -0.0 are equal as doubles but differ in sign bit, so this returns false for
        // them.
        return double_ == other.double_ && std::signbit(double_) == std::signbit(other.double_);
    case Type::Integer:
    case Type::String:
        return text_ == other.text_;
    case Type::Array:
        return array_ == other.array_;
    case Type::Object:
        return object_ == other.object_;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the valid UTF-8 sequence of two to four bytes at p, or 0.
// Rejects overlong forms, surrogates and code points past U+10FFFF.
int utf8_sequence_length(const unsigned char *p, const unsigned char *end)
{
    // Lead bytes below C2 are ASCII, continuation bytes or the two leads that only form overlong
    // two-byte sequences; cont(i) also checks that byte i lies before end. E0 needs a second byte
    // of at least A0 and F0 one of at least 90, ruling out overlong forms; ED with A0 or more
    // would encode a surrogate, and F4 with 90 or more passes U+10FFFF. For example ED A0 80 gives
    // 0.
    const unsigned c = p[0];
    const auto cont = [&](int i) { return end - p > i && (p[i] & 0xC0) == 0x80; };
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return cont(1) ? 2 : 0;
    if (c < 0xF0) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0))
            return 0;
        return 3;
    }
    if (c < 0xF5) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Writes cp as one to four bytes; callers pass values up to U+10FFFF that are not surrogates.
// U+00E9 gives 0xC0 | (0xE9 >> 6) = C3, then 0x80 | (0xE9 & 0x3F) = A9.
void append_utf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// from_chars leaves the value alone when the text is beyond the double
// range; decide between an infinity and zero from the decimal magnitude.
double out_of_range_double(const char *s, const char *e)
{
    // Only the digits before the exponent decide the magnitude; the sign is put back at the end.
    const bool negative = *s == '-';
    if (negative)
        ++s;
    qint64 magnitude = 0; // power of ten of the first significant digit, plus one
    bool seen_nonzero = false;
    qint64 leading_fraction_zeros = 0;
    bool in_fraction = false;
    const char *p = s;
    for (; p < e && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            in_fraction = true;
            continue;
        }
        if (!seen_nonzero) {
            if (*p == '0') {
                if (in_fraction)
                    ++leading_fraction_zeros;
                continue;
            }
            seen_nonzero = true;
            // In the fraction the first nonzero digit's magnitude is minus the zeros before it:
            // for 0.001, two zeros give -2, the digit's power of ten -3 plus one.
            magnitude = in_fraction ? -leading_fraction_zeros : 1;
            continue;
        }
        // Each further integer digit raises the magnitude by one, so 123.4 ends at 3; later
        // fraction digits count for nothing.
        if (!in_fraction)
            ++magnitude;
    }
    qint64 exponent = 0;
    if (p < e) {
        ++p;
        bool exp_negative = false;
        if (p < e && (*p == '+' || *p == '-')) {
            exp_negative = *p == '-';
            ++p;
        }
        for (; p < e; ++p) {
            // The exponent stops growing past a billion so its remaining digits cannot overflow;
            // only its size against the magnitude matters.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (exp_negative)
            exponent = -exponent;
    }
    double result = 0.0;
    // "1e400" has magnitude 1 and exponent 400, sum 401, so infinity; "0.001e-400" sums to -402
    // and gives 0; a mantissa of only zeros also gives 0.
    if (seen_nonzero && magnitude + exponent > 0)
        result = std::numeric_limits<double>::infinity();
    return negative ? -result : result;
}

} // namespace

// One pass over the bytes; recursion is bounded by JSON_MAX_DEPTH.
class JsonReader
{
public:
    // Parses a whole buffer: the pointers span its bytes, which must outlive the reader, and eof_
    // keeps its default true because nothing follows.
    explicit JsonReader(const QByteArray &utf8)
        : begin_(utf8.constData()), p_(begin_), end_(begin_ + utf8.size())
    {}

    // Reads from `source` through a window that slides over the text.
    JsonReader(QIODevice &source, JsonObjectStream &stream, qsizetype piece)
        : begin_(nullptr), p_(nullptr), end_(nullptr), source_(&source), stream_(&stream),
          eof_(false), piece_(std::max<qsizetype>(1, piece))
    {}

    // Records the source offset of the first window, so offset() and the offsets the stream sees
    // are positions in the whole source.
    void start_at(qint64 offset) { window_at_ = offset; }

    // Three steps in order: the opening brace, the members, then nothing but whitespace up to the
    // source's end. The window starts empty, so the first step fails once and triggers the first
    // read. Failures here set no message that is returned; the result is only false.
    bool run_stream()
    {
        return attempt([&] {
                   // A window shorter than three bytes skips this check, fails the brace test and
                   // is refilled before the rerun.
                   if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
                       return false;
                   skip_ws();
                   // The top-level object counts as depth 1.
                   if (p_ == end_ || *p_ != '{' || !enter(1))
                       return false;
                   ++p_;
                   return true;
               }) &&
               stream_top_members() && attempt([&] {
                   skip_ws();
                   // An exhausted window counts as the end only once the source is exhausted too;
                   // before that the step fails and attempt reads more.
                   return p_ == end_ && eof_;
               });
    }

    // On failure fills *error, when given, with the message plus its line and column.
    std::optional<JsonValue> run(QString *error)
    {
        JsonValue result;
        if (parse_document(result))
            return result;
        if (error)
            *error = error_message();
        return std::nullopt;
    }

private:
    // The top-level value is parsed at depth 0, so the outermost container is checked at depth 1.
    bool parse_document(JsonValue &out)
    {
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0)
            return fail(p_, "The text starts with a UTF-8 byte-order mark, which is not allowed");
        if (!parse_value(out, 0))
            return false;
        skip_ws();
        if (p_ != end_)
            return fail_unexpected("after the end of the JSON value");
        return true;
    }

    // Keeps the position and message for error_message and returns false, so a caller can return
    // its result directly.
    bool fail(const char *at, const char *what)
    {
        error_at_ = at;
        error_what_ = QString::fromUtf8(what);
        return false;
    }

    // Names the character at p_, or says that the text ended.
    bool fail_unexpected(const char *context)
    {
        // Control characters and DEL appear as code points, a tab as U+0009; a non-ASCII byte that
        // starts no valid sequence turns the whole error into an invalid UTF-8 report.
        if (p_ == end_)
            return fail(p_, (std::string("Unexpected end of the text, ") + context).c_str());
        const auto *u = reinterpret_cast<const unsigned char *>(p_);
        const auto *uend = reinterpret_cast<const unsigned char *>(end_);
        QString shown;
        if (*u >= 0x80) {
            const int n = utf8_sequence_length(u, uend);
            if (n == 0)
                return fail(p_, "Invalid UTF-8 byte sequence");
            shown = QStringLiteral("'%1'").arg(QString::fromUtf8(p_, n));
        } else if (*u < 0x20 || *u == 0x7F) {
            shown = QStringLiteral("U+%1").arg(unsigned(*u), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            shown = QStringLiteral("'%1'").arg(QLatin1Char(*p_));
        }
        error_at_ = p_;
        error_what_ =
            QStringLiteral("Unexpected character %1 %2").arg(shown, QString::fromUtf8(context));
        return false;
    }

    // Lines are counted by '\n' only. The column counts each byte that is not a UTF-8 continuation
    // byte, so a character counts once: for "aéb" with the error at b, 'a' and the first byte of
    // 'é' count, giving column 3.
    QString error_message() const
    {
        qsizetype line = 1;
        const char *line_start = begin_;
        for (const char *p = begin_; p < error_at_; ++p) {
            if (*p == '\n') {
                ++line;
                line_start = p + 1;
            }
        }
        qsizetype column = 1;
        for (const char *p = line_start; p < error_at_; ++p) {
            if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
                ++column;
        }
        return QStringLiteral("%1 (line %2, column %3)").arg(error_what_).arg(line).arg(column);
    }

    void skip_ws()
    {
        // Only the four whitespace bytes of JSON are skipped.
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // depth is that of the enclosing container; a nested container is checked at depth + 1.
    // Besides the JSON literals this accepts NaN, Infinity and -Infinity, the words the writer
    // uses for non-finite doubles.
    bool parse_value(JsonValue &out, int depth)
    {
        skip_ws();
        if (p_ == end_)
            return fail_unexpected("expected a value");
        switch (*p_) {
        case '{':
            return parse_object(out, depth + 1);
        case '[':
            return parse_array(out, depth + 1);
        case '"': {
            QString s;
            if (!parse_string(s, false))
                return false;
            out = JsonValue(std::move(s));
            return true;
        }
        case 't':
            return parse_literal("true", JsonValue(true), out);
        case 'f':
            return parse_literal("false", JsonValue(false), out);
        case 'n':
            return parse_literal("null", JsonValue(), out);
        case 'N':
            return parse_literal("NaN", JsonValue(std::numeric_limits<double>::quiet_NaN()), out);
        case 'I':
            return parse_literal("Infinity", JsonValue(std::numeric_limits<double>::infinity()),
                                 out);
        default:
            if (*p_ == '-' || is_digit(*p_))
                return parse_number(out);
            return fail_unexpected("where a value was expected");
        }
    }

    // Only the word itself is matched: for "truex" the value is true and the caller then fails on
    // 'x'.
    bool parse_literal(const char *word, JsonValue value, JsonValue &out)
    {
        const std::size_t n = std::strlen(word);
        if (std::size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return fail(p_, (std::string("Invalid word where a value was expected (did you mean ") +
                             word + "?)")
                                .c_str());
        p_ += n;
        out = std::move(value);
        return true;
    }

    bool parse_number(JsonValue &out)
    {
        const char *start = p_;
        const char *q = p_;
        if (*q == '-') {
            ++q;
            // "-Infinity" becomes negative infinity here; a plain "Infinity" goes through
            // parse_literal.
            if (end_ - q >= 8 && std::memcmp(q, "Infinity", 8) == 0) {
                p_ = q + 8;
                out = JsonValue(-std::numeric_limits<double>::infinity());
                return true;
            }
        }
        if (q == end_ || !is_digit(*q))
            return fail(start, "Invalid number: a digit must follow the minus sign");
        // A leading zero takes one digit only: "012" reads 0, and the caller then fails on '1'.
        if (*q == '0') {
            ++q;
        } else {
            while (q < end_ && is_digit(*q))
                ++q;
        }
        bool is_float = false;
        if (q < end_ && *q == '.') {
            ++q;
            if (q == end_ || !is_digit(*q))
                return fail(q, "Invalid number: digits must follow the decimal point");
            while (q < end_ && is_digit(*q))
                ++q;
            is_float = true;
        }
        if (q < end_ && (*q == 'e' || *q == 'E')) {
            ++q;
            if (q < end_ && (*q == '+' || *q == '-'))
                ++q;
            if (q == end_ || !is_digit(*q))
                return fail(q, "Invalid number: digits must follow the exponent");
            while (q < end_ && is_digit(*q))
                ++q;
            is_float = true;
        }
        p_ = q;
        // Whole numbers keep their exact text, with no range limit.
        if (!is_float) {
            // A whole number has no negative zero: -0 is 0.
            const bool minus_zero = q - start == 2 && start[0] == '-' && start[1] == '0';
            out =
                JsonValue(JsonValue::IntegerTag{},
                          minus_zero ? QStringLiteral("0") : QString::fromLatin1(start, q - start));
            return true;
        }
        double d = 0.0;
        // The span [start, q) already matches the grammar, so from_chars reads all of it.
        const auto r = std::from_chars(start, q, d);
        if (r.ec == std::errc::result_out_of_range)
            d = out_of_range_double(start, q);
        out = JsonValue(d);
        return true;
    }

    // Reads the string at p_ (an opening quote). Keys without escapes are
    // shared between objects, since a library repeats the same few names
    // hundreds of thousands of times. With keep false the string is only
    // checked, and out is left alone.
    bool parse_string(QString &out, bool is_key, bool keep = true)
    {
        // start is the first byte after the opening quote. The first loop only scans, so a string
        // without escapes is built once straight from the input; at the first backslash the bytes
        // so far go into scratch_ and the second loop decodes the rest.
        const char *start = ++p_;
        const auto *q = reinterpret_cast<const unsigned char *>(start);
        const auto *uend = reinterpret_cast<const unsigned char *>(end_);
        bool ascii = true;
        for (;;) {
#ifdef __SSE2__
            // Skip plain ASCII sixteen bytes at a time: as signed bytes,
            // control characters and every non-ASCII byte compare below the blank.
            const __m128i blank = _mm_set1_epi8(0x20);
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            while (uend - q >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
                const __m128i special = _mm_or_si128(
                    _mm_cmplt_epi8(bytes, blank),
                    _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
                const unsigned mask = unsigned(_mm_movemask_epi8(special));
                if (mask != 0) {
                    // Bit i of the mask is set for a special byte i, so the trailing zero count is
                    // the plain bytes before it: a mask of 0b1000 skips three. Non-ASCII bytes
                    // stop the block too and are checked below.
                    q += qCountTrailingZeroBits(mask);
                    break;
                }
                q += 16;
            }
#endif
            // An unterminated string is reported at its opening quote.
            if (q == uend)
                return fail(start - 1, "Unterminated string");
            const unsigned char c = *q;
            if (c == '"') {
                const auto len = reinterpret_cast<const char *>(q) - start;
                p_ = reinterpret_cast<const char *>(q) + 1;
                if (!keep)
                    return true;
                // Keys are interned; ASCII-only values widen from Latin-1; the rest decode through
                // utf8_text so a leading U+FEFF stays text.
                if (is_key)
                    out = intern_key(std::string_view(start, std::size_t(len)));
                else if (ascii)
                    out = QString::fromLatin1(start, len); // the cheaper widening
                else
                    out = utf8_text(start, len);
                return true;
            }
            if (c == '\\')
                break;
            if (c < 0x20)
                return fail(reinterpret_cast<const char *>(q),
                            "A control character in a string must be written as an escape");
            if (c < 0x80) {
                ++q;
                continue;
            }
            const int n = utf8_sequence_length(q, uend);
            if (n == 0)
                return fail(reinterpret_cast<const char *>(q), "Invalid UTF-8 byte sequence");
            q += n;
            ascii = false;
        }

        // Every byte before q is checked and holds no escape, so it is copied as it stands.
        scratch_.assign(start, reinterpret_cast<const char *>(q));
        for (;;) {
            if (q == uend)
                return fail(start - 1, "Unterminated string");
            const unsigned char c = *q;
            if (c == '"') {
                p_ = reinterpret_cast<const char *>(q) + 1;
                // Keys that contain an escape end here too and are decoded afresh each time, not
                // interned.
                if (keep)
                    out = utf8_text(scratch_.data(), qsizetype(scratch_.size()));
                return true;
            }
            if (c == '\\') {
                if (!parse_escape(q))
                    return false;
                continue;
            }
            if (c < 0x20)
                return fail(reinterpret_cast<const char *>(q),
                            "A control character in a string must be written as an escape");
            if (c < 0x80) {
                scratch_ += char(c);
                ++q;
                continue;
            }
            const int n = utf8_sequence_length(q, uend);
            if (n == 0)
                return fail(reinterpret_cast<const char *>(q), "Invalid UTF-8 byte sequence");
            scratch_.append(reinterpret_cast<const char *>(q), std::size_t(n));
            q += n;
        }
    }

    // Reads four hex digits at q, or returns -1.
    long hex4(const unsigned char *q) const
    {
        // Needs four bytes before end_; any non-hex byte among them also gives -1.
        if (reinterpret_cast<const unsigned char *>(end_) - q < 4)
            return -1;
        long v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex_value(char(q[i]));
            if (h < 0)
                return -1;
            v = v * 16 + h;
        }
        return v;
    }

    // q is at a backslash inside a string; appends the escaped character.
    bool parse_escape(const unsigned char *&q)
    {
        const auto *uend = reinterpret_cast<const unsigned char *>(end_);
        const char *at = reinterpret_cast<const char *>(q);
        // A backslash must be followed by at least one more byte.
        if (uend - q < 2)
            return fail(at, "Unterminated string");
        const char e = char(q[1]);
        q += 2;
        switch (e) {
        case '"':
            scratch_ += '"';
            return true;
        case '\\':
            scratch_ += '\\';
            return true;
        case '/':
            scratch_ += '/';
            return true;
        case 'b':
            scratch_ += '\b';
            return true;
        case 'f':
            scratch_ += '\f';
            return true;
        case 'n':
            scratch_ += '\n';
            return true;
        case 'r':
            scratch_ += '\r';
            return true;
        case 't':
            scratch_ += '\t';
            return true;
        case 'u':
            break;
        default:
            return fail(at, "Invalid escape sequence in a string");
        }
        const long unit = hex4(q);
        if (unit < 0)
            return fail(at, "Invalid \\u escape: four hexadecimal digits must follow");
        q += 4;
        char32_t cp = char32_t(unit);
        if (unit >= 0xD800 && unit < 0xDC00) {
            // A high surrogate pairs only with an escaped low one right after it.
            long low = -1;
            if (uend - q >= 6 && q[0] == '\\' && q[1] == 'u')
                low = hex4(q + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                q += 6;
            } else {
                // A high surrogate without a low escape becomes U+FFFD, and whatever follows is
                // read as the next character, not consumed here.
                cp = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            // A low surrogate on its own also becomes U+FFFD.
            cp = 0xFFFD;
        }
        append_utf8(scratch_, cp);
        return true;
    }

    QString intern_key(std::string_view bytes)
    {
        // Keys over 64 bytes are decoded each time and never cached.
        constexpr std::size_t MAX_KEY_BYTES = 64;
        if (bytes.size() > MAX_KEY_BYTES)
            return utf8_text(bytes.data(), qsizetype(bytes.size()));
        // The slot formula reads the first and last byte, which an empty key lacks.
        if (bytes.empty())
            return intern_key_slow(bytes);
        // A record's few names come round again and again: a slot per name,
        // picked by its size and end bytes, spares hashing it.
        const std::size_t n = bytes.size();
        // "id" has size 2 and bytes 105 and 100, so 2 + 525 + 100 = 627, slot 19 of 32. A slot
        // keeps its own copy of the bytes and a hit needs all of them equal, so names sharing a
        // slot only cost misses as they displace each other.
        KeySlot &slot =
            key_slots_[(n + uchar(bytes[0]) * 5 + uchar(bytes[n - 1])) % key_slots_.size()];
        if (slot.bytes == bytes)
            return slot.key;
        QString key = intern_key_slow(bytes);
        slot.bytes.assign(bytes);
        slot.key = key;
        return key;
    }

    // keys_ maps views of the input text to decoded keys and takes no new names past 1024 entries;
    // later names are decoded each time. Its views point into the buffer or window, which is why
    // refill and jump clear it.
    QString intern_key_slow(std::string_view bytes)
    {
        constexpr std::size_t MAX_KEYS = 1024;
        auto it = keys_.find(bytes);
        if (it != keys_.end())
            return it->second;
        QString key = utf8_text(bytes.data(), qsizetype(bytes.size()));
        if (keys_.size() < MAX_KEYS)
            keys_.emplace(bytes, key);
        return key;
    }

    bool enter(int depth)
    {
        // Refusing depths past JSON_MAX_DEPTH also keeps the hint vectors' indexes in range.
        if (depth > JSON_MAX_DEPTH)
            return fail(p_, "Nesting deeper than 1000 levels is not supported");
        return true;
    }

    bool parse_array(JsonValue &out, int depth)
    {
        if (!enter(depth))
            return false;
        ++p_;
        out = JsonValue(JsonArray());
        // Elements are built straight inside out; the reference stays valid because out is not
        // assigned again in this call.
        JsonArray &items = out.array_;
        skip_ws();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            // An empty array resets the hint so the next sibling at this depth reserves nothing.
            array_hint_[std::size_t(depth)] = 0;
            return true;
        }
        // Reserves what the last array closed at this depth held.
        items.reserve(array_hint_[std::size_t(depth)]);
        for (;;) {
            // Each element is created in place and parsed into; on failure the partial array stays
            // in out but the whole parse fails.
            items.emplace_back();
            if (!parse_value(items.back(), depth))
                return false;
            skip_ws();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                // The cap keeps one huge array from making every later sibling reserve as much.
                array_hint_[std::size_t(depth)] = std::min(items.size(), MAX_HINT);
                return true;
            }
            return fail_unexpected("where ',' or ']' was expected");
        }
    }

    bool parse_object(JsonValue &out, int depth)
    {
        if (!enter(depth))
            return false;
        ++p_;
        out = JsonValue(JsonObject());
        std::vector<JsonObject::Member> &members = out.object_.members_;
        // Past a few members, repeated keys are found through an index so that
        // a huge object cannot make reading quadratic.
        constexpr std::size_t LINEAR_LIMIT = 16;
        QHash<QString, std::size_t> index;
        skip_ws();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            object_hint_[std::size_t(depth)] = 0;
            return true;
        }
        members.reserve(object_hint_[std::size_t(depth)]);
        for (;;) {
            skip_ws();
            if (p_ == end_ || *p_ != '"')
                return fail_unexpected("where a member name in double quotes was expected");
            QString key;
            if (!parse_string(key, true))
                return false;
            skip_ws();
            if (p_ == end_ || *p_ != ':')
                return fail_unexpected("where ':' was expected");
            ++p_;
            JsonValue value;
            if (!parse_value(value, depth))
                return false;

            // found equal to members.size() means the key is new.
            std::size_t found = members.size();
            if (members.size() < LINEAR_LIMIT) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (members[i].first == key) {
                        found = i;
                        break;
                    }
                }
            } else {
                // The index is filled once, with every member so far, when the object reaches the
                // limit; afterwards each new key is added as it is appended, so it stays in step
                // with members.
                if (index.isEmpty()) {
                    index.reserve(qsizetype(members.size() * 2));
                    for (std::size_t i = 0; i < members.size(); ++i)
                        index.insert(members[i].first, i);
                }
                const auto it = index.constFind(key);
                if (it != index.constEnd())
                    found = it.value();
                else
                    index.insert(key, members.size());
            }
            // A repeated key keeps its first place and takes the later value, as in
            // JsonObject::insert: {"a":1,"b":2,"a":3} gives a:3 then b:2.
            if (found < members.size())
                members[found].second = std::move(value);
            else
                members.emplace_back(std::move(key), std::move(value));

            skip_ws();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                object_hint_[std::size_t(depth)] = std::min(members.size(), MAX_HINT);
                return true;
            }
            return fail_unexpected("where ',' or '}' was expected");
        }
    }

    // The window: [begin_, end_) holds the text from some point on; more is
    // read when a step runs out of it. Steps restart from their beginning, so
    // nothing before a step's start is needed again.
    // Runs `step` from p_; when it fails before the whole text is in the
    // window, reads more and runs it again from the same point. A step must
    // only have effects that its rerun replaces.
    template <typename Step> bool attempt(Step step)
    {
        // at is the step's start within the window; refill keeps the text from there, so a rerun
        // sees the same start with more after it. Gives up once the source is exhausted or a read
        // fails.
        for (;;) {
            const qsizetype at = p_ - begin_;
            if (step())
                return true;
            if (eof_ || !refill(at))
                return false;
        }
    }

    // Drops the window before `keep`, reads at least as much again as is
    // kept, and puts p_ at the kept start. False on a read error.
    bool refill(qsizetype keep)
    {
        // kept is the unfinished step's bytes, from keep to the window's end; window_at_ moves
        // forward by the bytes dropped, so offsets stay absolute.
        const qsizetype kept = qsizetype(end_ - begin_) - keep;
        window_at_ += keep;
        if (keep > 0 && kept > 0)
            std::memmove(window_.data(), window_.data() + keep, std::size_t(kept));
        // Reading at least as much as is kept at least doubles the window for a step that keeps
        // failing: with a piece of 4096 and 10000 bytes kept, up to 10000 more are read, so a long
        // value needs few refills.
        const qsizetype want = std::max(piece_, kept);
        window_.resize(std::size_t(kept + want));
        qsizetype filled = kept;
        while (filled < kept + want) {
            // read may return fewer bytes than asked; the loop goes on until the window is full,
            // the source ends (0) or the read fails (negative).
            const qint64 n = source_->read(window_.data() + filled, kept + want - filled);
            if (n < 0)
                return false;
            if (n == 0) {
                eof_ = true;
                break;
            }
            filled += qsizetype(n);
        }
        // resize may move window_'s storage, so all three pointers are set afresh; key_slots_ own
        // their bytes and survive, unlike keys_.
        begin_ = window_.data();
        p_ = begin_;
        end_ = begin_ + filled;
        keys_.clear(); // the interned keys point into the old window
        return true;
    }

    // After a container's opening: the next token, and whether it is the
    // container's `close` (then taken, *closed true).
    bool closes_at_once(char close, bool *closed)
    {
        // The step needs only one non-whitespace byte in the window; *closed is set on each run,
        // and the close is taken after success, outside the step.
        if (!attempt([&] {
                skip_ws();
                *closed = p_ < end_ && *p_ == close;
                return p_ < end_;
            }))
            return false;
        if (*closed)
            ++p_;
        return true;
    }

    // For each member one step reads the name, the colon and the value's first byte, and a later
    // step reads the value. Arrays the stream asks for go over element by element; every other
    // value is parsed whole and passed to member().
    bool stream_top_members()
    {
        bool empty = false;
        if (!closes_at_once('}', &empty))
            return false;
        if (empty)
            return true;
        for (;;) {
            QString key;
            bool array = false;
            if (!attempt([&] {
                    skip_ws();
                    // A malformed name fails the step like a short window, so it ends in false
                    // once the source is exhausted.
                    if (p_ == end_ || *p_ != '"' || !parse_string(key, true))
                        return false;
                    skip_ws();
                    if (p_ == end_ || *p_ != ':')
                        return false;
                    ++p_;
                    skip_ws();
                    // A peek only: p_ stays on the '['.
                    array = p_ < end_ && *p_ == '[';
                    return p_ < end_;
                }))
                return false;
            // The value and what follows it are one step: a number cut off
            // by the window's end reads as a whole shorter one.
            bool more = false;
            // For "1234," cut after "12", parse_value would take 12; separator then meets the
            // window's end instead of ',' or '}', so the step fails and reruns on the fuller
            // window.
            const auto separator = [&] {
                skip_ws();
                if (p_ < end_ && (*p_ == ',' || *p_ == '}')) {
                    more = *p_ == ',';
                    ++p_;
                    return true;
                }
                return false;
            };
            // A member the stream does not stream is read whole even when it is an array.
            if (array && stream_->streams(key)) {
                if (!stream_array(key) || !attempt(separator))
                    return false;
            } else {
                JsonValue value;
                if (!attempt([&] {
                        // Reset on each run, so a rerun never builds on a value half filled by the
                        // previous try.
                        value = JsonValue();
                        return parse_value(value, 1) && separator();
                    }))
                    return false;
                // The stream receives key and value only after both the value and its separator
                // were read.
                stream_->member(std::move(key), std::move(value));
            }
            if (!more)
                return true;
        }
    }

    // p_ is at the '[' of a top-level member's value (depth 2).
    bool stream_array(const QString &key)
    {
        // The top object is depth 1, so a member's array is depth 2 and its records depth 3.
        if (!enter(2))
            return false;
        ++p_;
        // Outside any step, so begin_array runs once even when later steps rerun.
        stream_->begin_array(key);
        bool empty = false;
        if (!closes_at_once(']', &empty))
            return false;
        return empty || stream_elements();
    }

    // The elements of a streamed array from p_ through its ']'. After each
    // ',' the stream may say that the rest was read elsewhere; reading then
    // goes on after the array's end.
    bool stream_elements()
    {
        for (;;) {
            // Each element with its ',' or ']' is one step. An object element goes through
            // stream_record, which calls the stream as it reads, so a rerun starts the record over
            // with begin_record and repeats its field calls; end_record follows only the step that
            // succeeds. Other elements are parsed and dropped.
            bool record = false;
            bool more = false;
            if (!attempt([&] {
                    skip_ws();
                    record = p_ < end_ && *p_ == '{';
                    if (record) {
                        if (!stream_record(3))
                            return false;
                    } else {
                        JsonValue dropped;
                        if (!parse_value(dropped, 2))
                            return false;
                    }
                    skip_ws();
                    if (p_ < end_ && (*p_ == ',' || *p_ == ']')) {
                        more = *p_ == ',';
                        ++p_;
                        return true;
                    }
                    return false;
                }))
                return false;
            if (record)
                stream_->end_record();
            if (!more)
                return true;
            // Waits until the next element's first byte is in the window, so offset() below is
            // that element's start and not whitespace.
            if (!attempt([&] {
                    skip_ws();
                    return p_ < end_;
                }))
                return false;
            // A negative answer means reading goes on here. Otherwise jump returns true, this
            // array ends as if its ']' had been read, and the caller reads the separator at
            // resume, which therefore has to be the offset just past the ']'.
            const qint64 resume = stream_->read_elsewhere(offset());
            if (resume >= 0)
                return jump(resume);
        }
    }

    qint64 offset() const
    {
        return window_at_ + (p_ - begin_);
    }

    // Goes on reading at the absolute offset `to`.
    bool jump(qint64 to)
    {
        // A failed seek ends streaming. The window is emptied, so the next step fails at once and
        // refill reads from the new offset.
        if (!source_->seek(to))
            return false;
        begin_ = p_ = end_ = window_.data();
        window_at_ = to;
        eof_ = false;
        keys_.clear();
        return true;
    }

public:
    // The rest of a streamed array, from an element's start through its ']';
    // *end: the offset just past the ']'.
    bool run_array_tail(qint64 *end)
    {
        // Runs after start_at from an element's first byte; read_elsewhere may still be asked
        // after each ','.
        if (!stream_elements())
            return false;
        *end = offset();
        return true;
    }

private:
    // One member's value: strings and plain whole numbers go over without
    // a JsonValue (most members are these), the rest as values.
    bool stream_field(const QString &key, int depth, bool deliver = true)
    {
        // With deliver false the string is only checked, never built.
        if (p_ < end_ && *p_ == '"') {
            QString text;
            if (!parse_string(text, false, deliver))
                return false;
            if (deliver)
                stream_->string_field(key, std::move(text));
            return true;
        }
        // Scans an optional minus and digits without moving p_, so the general path below starts
        // at the value's first byte.
        const char *q = p_;
        const bool negative = q < end_ && *q == '-';
        if (negative)
            ++q;
        const char *digits = q;
        while (q < end_ && is_digit(*q))
            ++q;
        const auto n = q - digits;
        // Up to 18 digits always fit; "-0" and anything with a fraction,
        // an exponent or a leading zero take the general way.
        if (n >= 1 && n <= 18 && q < end_ && *q != '.' && *q != 'e' && *q != 'E' &&
            (digits[0] != '0' || (n == 1 && !negative))) {
            // "-305," gives digits 305 and delivers -305; eighteen nines stay below 2^63, so v
            // cannot overflow. "42" at the very end of the window has no following byte, takes the
            // general way, and the record's separator check then forces a rerun.
            qint64 v = 0;
            for (const char *d = digits; d < q; ++d)
                v = v * 10 + (*d - '0');
            // p_ stops on the byte after the digits; stream_record checks that it is ',' or '}'.
            p_ = q;
            if (deliver)
                stream_->integer_field(key, negative ? -v : v);
            return true;
        }
        // Everything else, floats and 19-digit integers included, becomes a JsonValue; with
        // deliver false it is still parsed, then dropped.
        JsonValue value;
        if (!parse_value(value, depth))
            return false;
        if (deliver)
            stream_->field(key, std::move(value));
        return true;
    }

    // An object element, its members handed over as they are read.
    bool stream_record(int depth)
    {
        if (!enter(depth))
            return false;
        ++p_;
        // begin_record comes before any member, and an empty record gets no field calls.
        stream_->begin_record();
        skip_ws();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        // When the stream names one wanted member, other names are compared as raw bytes and
        // skipped without building a QString.
        const std::string_view only = stream_->only_member();
        for (;;) {
            skip_ws();
            if (p_ == end_ || *p_ != '"')
                return false;
            QString key;
            bool skip = false;
            if (only.empty()) {
                if (!parse_string(key, true))
                    return false;
            } else {
                // Checked without making it; made when it may be the one.
                const char *name = p_ + 1;
                if (!parse_string(key, true, false))
                    return false;
                // p_ is past the closing quote, so the name's bytes run from name to p_ - 1.
                const std::string_view bytes(name, std::size_t(p_ - 1 - name));
                // A name with an escape cannot be compared as written, so it is always decoded and
                // delivered even when it is not the wanted one.
                skip = bytes != only && bytes.find('\\') == std::string_view::npos;
                if (!skip) {
                    // Back to the opening quote to read the name again, this time keeping it.
                    p_ = name - 1;
                    if (!parse_string(key, true))
                        return false;
                }
            }
            skip_ws();
            if (p_ == end_ || *p_ != ':')
                return false;
            ++p_;
            skip_ws();
            // A skipped member's value is still read so the parse can go on after it.
            if (!stream_field(key, depth, !skip))
                return false;
            skip_ws();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                return true;
            }
            return false;
        }
    }

    // [begin_, end_) is the text within reach, the whole buffer or the current window; p_ is the
    // read position in it.
    const char *begin_;
    const char *p_;
    const char *end_;
    // The absolute offset in the source of the window's start.
    qint64 window_at_ = 0;
    QIODevice *source_ = nullptr;
    JsonObjectStream *stream_ = nullptr;
    // True for a whole buffer, where nothing more can be read; the streaming constructor sets it
    // false.
    bool eof_ = true;
    qsizetype piece_ = 0;
    std::vector<char> window_;
    const char *error_at_ = nullptr;
    QString error_what_;
    // Reused for every escaped string so its capacity carries over.
    std::string scratch_;
    std::unordered_map<std::string_view, QString> keys_;
    struct KeySlot
    {
        std::string bytes;
        QString key;
    };
    std::array<KeySlot, 32> key_slots_; // the library's names fall in distinct slots
    // Sibling records usually have the same size: each container starts with
    // the capacity of the last one closed at its depth.
    static constexpr std::size_t MAX_HINT = 1024;
    // One entry per depth from 0 to JSON_MAX_DEPTH, indexed directly by depths that enter has
    // checked.
    std::vector<std::size_t> array_hint_ = std::vector<std::size_t>(JSON_MAX_DEPTH + 1);
    std::vector<std::size_t> object_hint_ = std::vector<std::size_t>(JSON_MAX_DEPTH + 1);
};

std::optional<JsonValue> parse_json(const QByteArray &utf8, QString *error)
{
    return JsonReader(utf8).run(error);
}

bool parse_json_stream(QIODevice &source, JsonObjectStream &stream, qsizetype piece)
{
    // Members and records go to stream; only success or failure comes back.
    return JsonReader(source, stream, piece).run_stream();
}

bool parse_json_array_tail(QIODevice &source, qint64 start, JsonObjectStream &stream, qint64 *end,
                           qsizetype piece)
{
    // Seeks first and records the offset, so the offsets the stream sees and *end are positions in
    // the whole source.
    if (!source.seek(start))
        return false;
    JsonReader reader(source, stream, piece);
    reader.start_at(start);
    return reader.run_array_tail(end);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Whether an ASCII unit is written as itself inside a string.
constexpr bool is_plain(char16_t c)
{
    // DEL (0x7F) counts as plain and is written raw.
    return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\';
}

// Copies the run of plain units at u to o, narrowing them to bytes, and
// stops at the first unit that needs an escape or a multi-byte form. The
// caller leaves room for six bytes per unit left, so whole blocks may be
// stored before the stop is known.
inline void copy_plain_run(const char16_t *&u, const char16_t *end, char *&o)
{
#ifdef __SSE2__
    // Sixteen units at a time: packing saturates every non-ASCII unit to a
    // byte that compares below the blank as a signed byte.
    const __m128i blank = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - u >= 16) {
        const __m128i bytes =
            _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(u)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + 8)));
        const __m128i special = _mm_or_si128(
            _mm_cmplt_epi8(bytes, blank),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        // All sixteen bytes are stored before the stop is known; those past it land in room the
        // caller reserved and are overwritten by what follows.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
        const unsigned mask = unsigned(_mm_movemask_epi8(special));
        if (mask != 0) {
            // A mask whose lowest set bit is bit 5 keeps five plain units.
            const unsigned plain = qCountTrailingZeroBits(mask);
            u += plain;
            o += plain;
            return;
        }
        u += 16;
        o += 16;
    }
#endif
    // The tail under sixteen units, or every unit without SSE2, goes one at a time.
    while (u < end && is_plain(*u))
        *o++ = char(*u++);
}

// Python's repr layout of a finite double from its shortest digits.
std::size_t format_finite(double value, char *out)
{
    char sci[40];
    // Scientific to_chars gives the shortest digits that read back to the same double, such as
    // 1.2345e+03 for 1234.5.
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char *p = sci;
    char *o = out;
    if (*p == '-')
        *o++ = *p++;
    char digits[32];
    int ndigits = 0;
    // Collects the significant digits without the point: "12345" for 1234.5.
    for (; p < r.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            digits[ndigits++] = *p;
    }
    int exponent = 0;
    // from_chars takes no leading '+', so it is skipped; a '-' is read as part of the number.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);

    // Exponents from -4 to 15 are written positionally, others in scientific form.
    if (exponent >= -4 && exponent < 16) {
        // 0.0001 has digits "1" and exponent -4, written "0." then three zeros then "1".
        if (exponent < 0) {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                *o++ = '0';
            std::memcpy(o, digits, std::size_t(ndigits));
            o += ndigits;
        } else {
            // 1234.5 has exponent 3, so four integer digits "1234" and then ".5"; 100.0 has digits
            // "1", padded to "100" and finished with ".0"; zero comes out as "0.0".
            const int int_digits = exponent + 1;
            for (int i = 0; i < int_digits; ++i)
                *o++ = i < ndigits ? digits[i] : '0';
            *o++ = '.';
            if (ndigits > int_digits) {
                std::memcpy(o, digits + int_digits, std::size_t(ndigits - int_digits));
                o += ndigits - int_digits;
            } else {
                *o++ = '0';
            }
        }
    } else {
        *o++ = digits[0];
        // 1e16 has one digit, so no point: "1e+16"; 1.5e-7 gives "1.5e-07".
        if (ndigits > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, std::size_t(ndigits - 1));
            o += ndigits - 1;
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int mag = exponent < 0 ? -exponent : exponent;
        // The exponent gets at least two digits.
        if (mag < 10)
            *o++ = '0';
        // Four bytes hold the at most three digits of a double's decimal exponent.
        o = std::to_chars(o, o + 4, mag).ptr;
    }
    return std::size_t(o - out);
}

} // namespace

// The output grows inside a QByteArray, whose large blocks are enlarged
// with realloc (often without copying), and is handed over without a copy.
JsonWriter::JsonWriter(LineEnding ending, qsizetype size_hint)
    : buf_(std::max<qsizetype>(size_hint, 4096), Qt::Uninitialized), cursor_(buf_.data()),
      end_(cursor_ + buf_.size())
{
#ifdef Q_OS_WIN
    // On Windows every ending but LF gives CRLF; elsewhere only CRLF does.
    const bool crlf = ending != LineEnding::LF;
#else
    const bool crlf = ending == LineEnding::CRLF;
#endif
    // indent_ is a line break followed by spaces; the break plus indentation for depth d is its
    // first newline_size_ + 2 * d bytes, five bytes for depth 2 with LF.
    indent_ = crlf ? "\r\n" : "\n";
    newline_size_ = indent_.size();
    indent_.append(32, ' ');
    // The buffer starts at the size hint but never below 4096 bytes.
    prefer_large_pages();
}

inline char *JsonWriter::ensure(std::size_t n)
{
    // Returns where n bytes can be written; callers write there and move cursor_ themselves.
    return std::size_t(end_ - cursor_) >= n ? cursor_ : grow(n);
}

char *JsonWriter::grow(std::size_t n)
{
    // After take cursor_ is null and buf_ empty, so the next write grows from nothing and the
    // writer can be used again.
    const qsizetype used = cursor_ ? cursor_ - buf_.data() : 0;
    const qsizetype need = used + qsizetype(n);
    // At least doubling keeps many small writes linear in total.
    buf_.resize(std::max(need, buf_.size() * 2));
    cursor_ = buf_.data() + used;
    end_ = buf_.data() + buf_.size();
    prefer_large_pages();
    return cursor_;
}

// A library file runs to tens of megabytes of fresh memory; faulting it in
// by 4 KiB pages costs more than writing it.
void JsonWriter::prefer_large_pages()
{
#ifdef Q_OS_LINUX
    // Buffers under 2 MiB are left alone. The range is rounded inward to 2 MiB boundaries: 6 MiB
    // starting at 0x1F0000 advises 0x200000 to 0x600000, four MiB.
    constexpr qsizetype large = 2 << 20;
    if (buf_.size() < large)
        return;
    const auto begin =
        (reinterpret_cast<std::uintptr_t>(buf_.data()) + large - 1) & ~std::uintptr_t(large - 1);
    const auto end =
        reinterpret_cast<std::uintptr_t>(buf_.data() + buf_.size()) & ~std::uintptr_t(large - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // only a hint
#endif
}

inline void JsonWriter::put(const char *s, std::size_t n)
{
    std::memcpy(ensure(n), s, n);
    cursor_ += n;
}

// A comma after the previous element, then the element's own line.
inline void JsonWriter::separate()
{
    // The break plus indentation for the current depth. A container's first element gets no comma
    // and clears its empty flag; the second element at depth 1 writes ",\n  " with LF.
    const std::size_t line = newline_size_ + 2 * empty_.size();
    char *o = ensure(line + 1);
    if (empty_.back())
        empty_.back() = false;
    else
        *o++ = ',';
    std::memcpy(o, indent_.data(), line);
    cursor_ = o + line;
}

inline void JsonWriter::before_value()
{
    // A value right after a key stays on the key's line; at the top level nothing precedes it.
    if (after_key_)
        after_key_ = false;
    else if (!empty_.empty())
        separate();
}

// Called with the separator already written.
void JsonWriter::open(char bracket)
{
    put(&bracket, 1);
    // empty_ holds one flag per open container, true until its first element.
    empty_.push_back(true);
    const std::size_t deepest = newline_size_ + 2 * empty_.size();
    // indent_ must hold the deepest line prefix; it grows at least by doubling.
    if (indent_.size() < deepest)
        indent_.append(std::max(deepest, 2 * indent_.size()) - indent_.size(), ' ');
}

void JsonWriter::close(char bracket)
{
    Q_ASSERT(!empty_.empty() && !after_key_);
    // An empty container closes right after its bracket, giving {} or []; otherwise the bracket
    // goes on its own line at the parent's indentation.
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (!was_empty)
        put(indent_.data(), newline_size_ + 2 * empty_.size());
    put(&bracket, 1);
}

void JsonWriter::begin_object()
{
    before_value();
    open('{');
}

void JsonWriter::end_object()
{
    close('}');
}

void JsonWriter::begin_array()
{
    before_value();
    open('[');
}

void JsonWriter::end_array()
{
    close(']');
}

void JsonWriter::key(QStringView name)
{
    Q_ASSERT(!empty_.empty() && !after_key_);
    // A key always starts a new member, so it separates unconditionally.
    separate();
    write_string(name);
    put(": ", 2);
    // The next value then skips the separation in before_value and follows the ": ".
    after_key_ = true;
}

void JsonWriter::null_value()
{
    before_value();
    put("null", 4);
}

void JsonWriter::bool_value(bool b)
{
    before_value();
    if (b)
        put("true", 4);
    else
        put("false", 5);
}

void JsonWriter::int_value(qint64 i)
{
    before_value();
    // Twenty bytes fit any qint64, the longest being a minus and nineteen digits.
    char *o = ensure(20);
    cursor_ = std::to_chars(o, o + 20, i).ptr;
}

void JsonWriter::float_value(double d)
{
    before_value();
    write_float(d);
}

void JsonWriter::write_float(double d)
{
    // NaN and the infinities are written as the words the reader accepts, since JSON numbers
    // cannot express them.
    if (std::isnan(d)) {
        put("NaN", 3);
    } else if (std::isinf(d)) {
        if (d < 0)
            put("-Infinity", 9);
        else
            put("Infinity", 8);
    } else {
        cursor_ += format_finite(d, ensure(48));
    }
}

void JsonWriter::string_value(QStringView s)
{
    before_value();
    write_string(s);
}

void JsonWriter::value(const JsonValue &v)
{
    before_value();
    write_value(v);
}

void JsonWriter::continue_inside(std::initializer_list<bool> containers_empty)
{
    // Restores the nesting to append inside a document already partly written: one flag per open
    // container, outermost first, true when that container has no element yet.
    empty_.assign(containers_empty.begin(), containers_empty.end());
    after_key_ = false;
    // indent_ is sized one level past the restored depth.
    const std::size_t deepest = newline_size_ + 2 * (empty_.size() + 1);
    if (indent_.size() < deepest)
        indent_.append(deepest - indent_.size(), ' ');
}

QByteArray JsonWriter::take()
{
    // The buffer is cut to what was written and its spare capacity released; the writer then
    // starts over empty.
    buf_.resize(cursor_ ? cursor_ - buf_.data() : 0);
    buf_.squeeze();
    cursor_ = end_ = nullptr;
    empty_.clear();
    after_key_ = false;
    return std::exchange(buf_, QByteArray());
}

// Called with the separator already written.
void JsonWriter::write_value(const JsonValue &v)
{
    switch (v.type()) {
    case JsonValue::Type::Null:
        put("null", 4);
        break;
    case JsonValue::Type::Bool:
        if (v.as_bool())
            put("true", 4);
        else
            put("false", 5);
        break;
    case JsonValue::Type::Integer: {
        // Integer text is ASCII digits and a minus, so each unit narrows to one byte.
        const QString &t = v.integer_text();
        char *o = ensure(std::size_t(t.size()));
        for (QChar c : t)
            *o++ = char(c.unicode());
        cursor_ = o;
        break;
    }
    case JsonValue::Type::Float:
        write_float(v.as_double());
        break;
    case JsonValue::Type::String:
        write_string(v.as_string());
        break;
    case JsonValue::Type::Array:
        open('[');
        for (const JsonValue &item : v.as_array()) {
            // Items are separated here because write_value expects its separator already written.
            separate();
            write_value(item);
        }
        close(']');
        break;
    case JsonValue::Type::Object:
        open('{');
        for (const JsonObject::Member &m : v.as_object()) {
            key(m.first);
            // key leaves after_key_ set and write_value does not pass through before_value, so the
            // flag is cleared by hand.
            after_key_ = false;
            write_value(m.second);
        }
        close('}');
        break;
    }
}

void JsonWriter::write_string(QStringView s)
{
    static const char hex[] = "0123456789abcdef";
    const auto *u = reinterpret_cast<const char16_t *>(s.data());
    const char16_t *const end = u + s.size();
    // Worst case: six bytes per unit (\u00XX), plus the quotes.
    char *o = ensure(std::size_t(s.size()) * 6 + 2);
    *o++ = '"';
    for (;;) {
        // Plain ASCII is copied in bulk; the rest of the loop handles one unit needing an escape
        // or more than one byte.
        copy_plain_run(u, end, o);
        if (u == end)
            break;
        const char16_t c = *u++;
        if (c < 0x80) {
            *o++ = '\\';
            switch (c) {
            case '"':
                *o++ = '"';
                break;
            case '\\':
                *o++ = '\\';
                break;
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            case '\b':
                *o++ = 'b';
                break;
            case '\f':
                *o++ = 'f';
                break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0xF];
                break;
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && u < end && *u >= 0xDC00 && *u < 0xE000) {
            // D83D followed by DE00 gives U+1F600, four bytes, consuming both units.
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (*u++ - 0xDC00);
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else {
            // UTF-8 cannot carry a lone surrogate: it becomes U+FFFD.
            const char16_t w = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
            *o++ = char(0xE0 | (w >> 12));
            *o++ = char(0x80 | ((w >> 6) & 0x3F));
            *o++ = char(0x80 | (w & 0x3F));
        }
    }
    *o++ = '"';
    cursor_ = o;
}

QByteArray write_json(const JsonValue &value, LineEnding ending)
{
    JsonWriter w(ending);
    w.value(value);
    return w.take();
}

// Same digits as the writer's floats, but nan, inf and -inf in lowercase for non-finite values.
QString format_float(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[48];
    return QString::fromLatin1(buf, qsizetype(format_finite(value, buf)));
}

} // namespace orvane
