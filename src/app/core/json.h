#pragma once

// A small JSON value, reader and writer with the exact behaviour the library
// files need: member order kept, whole numbers of any size carried digit for
// digit, NaN/Infinity accepted, and one fixed writing layout.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;

namespace orvane {

class JsonValue;
class JsonReader;

using JsonArray = std::vector<JsonValue>;

// An object whose members keep their order. Inserting an existing key keeps
// its position and replaces its value.
class JsonObject
{
public:
    using Member = std::pair<QString, JsonValue>;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);

    const JsonValue *find(QStringView key) const;
    JsonValue *find(QStringView key);
    bool contains(QStringView key) const { return find(key) != nullptr; }
    // The value of key, or null when it is missing.
    JsonValue value(QStringView key) const;
    void insert(const QString &key, JsonValue value);
    void insert(QString &&key, JsonValue value);
    bool remove(QStringView key);

    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }
    auto begin() { return members_.begin(); }
    auto end() { return members_.end(); }
    const std::vector<Member> &members() const { return members_; }
    void reserve(std::size_t n) { members_.reserve(n); }

    bool operator==(const JsonObject &other) const;
    bool operator!=(const JsonObject &other) const { return !(*this == other); }

private:
    friend class JsonReader;
    std::vector<Member> members_;
};

class JsonValue
{
public:
    enum class Type
    {
        Null,
        Bool,
        Integer,
        Float,
        String,
        Array,
        Object
    };

    JsonValue() noexcept {}
    JsonValue(std::nullptr_t) noexcept {}
    JsonValue(bool b);
    JsonValue(int i);
    JsonValue(qint64 i);
    JsonValue(double d);
    JsonValue(const QString &s);
    JsonValue(QString &&s);
    JsonValue(const char *utf8);
    JsonValue(JsonArray a);
    JsonValue(JsonObject o);
    JsonValue(const JsonValue &other);
    JsonValue(JsonValue &&other) noexcept;
    JsonValue &operator=(const JsonValue &other);
    JsonValue &operator=(JsonValue &&other) noexcept;
    ~JsonValue();

    // A whole number given by its decimal text ("-" and digits, no leading
    // zeros), of any size. Any other text gives 0, so the writer never emits
    // something unreadable.
    static JsonValue integer_from_text(const QString &digits);

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::Null; }
    bool is_bool() const { return type_ == Type::Bool; }
    bool is_integer() const { return type_ == Type::Integer; }
    bool is_float() const { return type_ == Type::Float; }
    bool is_number() const { return is_integer() || is_float(); }
    bool is_string() const { return type_ == Type::String; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_object() const { return type_ == Type::Object; }

    bool as_bool() const { return type_ == Type::Bool && bool_; }
    // Integer: the nearest double (an infinity past the double range); Float: the value.
    double as_double() const;
    // Integer: its decimal text exactly as read or given.
    const QString &integer_text() const;
    // Integer within the signed 64-bit range, else nothing.
    std::optional<qint64> as_int64() const;
    // On a value of another type these give an empty string or container
    // (the non-const ones a scratch container that is not part of the value).
    const QString &as_string() const;
    const JsonArray &as_array() const;
    JsonArray &as_array();
    const JsonObject &as_object() const;
    JsonObject &as_object();

    // Structural equality: same type and same value (integers by their text,
    // floats as written, so NaN equals NaN and -0.0 differs from 0.0).
    bool operator==(const JsonValue &other) const;
    bool operator!=(const JsonValue &other) const { return !(*this == other); }

private:
    friend class JsonReader;
    struct IntegerTag
    {
    };
    JsonValue(IntegerTag, QString &&digits) noexcept;
    void destroy() noexcept;
    void copy_from(const JsonValue &other);
    void move_from(JsonValue &&other) noexcept;

    // One active member, chosen by type_: kept small so that arrays of
    // thousands of records stay cheap to build and move.
    Type type_ = Type::Null;
    union {
        bool bool_ = false;
        double double_;
        QString text_; // String value, or the digits of an Integer
        JsonArray array_;
        JsonObject object_;
    };
};

// Parses UTF-8 JSON. Returns nothing and sets *error to a human-readable
// message with line and column on any fault (bad syntax, invalid UTF-8, a
// leading byte-order mark, nesting deeper than JSON_MAX_DEPTH).
constexpr int JSON_MAX_DEPTH = 1000;
std::optional<JsonValue> parse_json(const QByteArray &utf8, QString *error = nullptr);

// Receives a document's top-level object member by member, so that a large
// file can become records without its whole tree ever being built.
class JsonObjectStream
{
public:
    virtual ~JsonObjectStream() = default;
    // Whether the top-level member `key`, when its value is an array, has its
    // elements handed over one by one (objects as records; other elements
    // are checked and dropped).
    virtual bool streams(QStringView key) const = 0;
    // A streamed array starts; it replaces anything an earlier member of the
    // same name gave, as the last of repeated names wins.
    virtual void begin_array(QStringView key) = 0;
    // One object element: its members in order, then end_record once the
    // element is known to be whole. A record begun and not ended is dropped.
    virtual void begin_record() = 0;
    virtual void field(QStringView key, JsonValue &&value) = 0;
    // The same for a string, and for a whole number within 64 bits written
    // plainly (not "-0"), without making a JsonValue first.
    virtual void string_field(QStringView key, QString &&value)
    {
        field(key, JsonValue(std::move(value)));
    }
    virtual void integer_field(QStringView key, qint64 value) { field(key, JsonValue(value)); }
    // The one member of the records now read that is to be handed over,
    // as the UTF-8 bytes of its name; the others are only checked. Empty:
    // all are handed over. A reader that needs one member of each record
    // skips making the others' names and values.
    virtual std::string_view only_member() const { return {}; }
    virtual void end_record() = 0;
    // After a ',' of a streamed array, with the next element starting at
    // the absolute offset `at`: when another reader has read the rest of the
    // array from there, the offset just past its ']' to go on from; else -1.
    virtual qint64 read_elsewhere(qint64 at)
    {
        Q_UNUSED(at);
        return -1;
    }
    // Any other top-level member, read whole.
    virtual void member(QString &&key, JsonValue &&value) = 0;
};

// Reads JSON from `source` in pieces of about `piece` bytes, so the whole
// text is never held at once (a broken text may be read to its end to say
// so). Returns false when the text is not valid JSON, as parse_json would
// reject it, or when its top level is not an object.
constexpr qsizetype JSON_STREAM_PIECE = 1 << 20;
bool parse_json_stream(QIODevice &source, JsonObjectStream &stream,
                       qsizetype piece = JSON_STREAM_PIECE);

// Reads the rest of a streamed top-level array of `source` from the offset
// `start`, where an element begins, through the array's ']', handing the
// elements to `stream` as parse_json_stream would; *end: the offset just
// past the ']'. False when that part is not valid JSON.
bool parse_json_array_tail(QIODevice &source, qint64 start, JsonObjectStream &stream, qint64 *end,
                           qsizetype piece = JSON_STREAM_PIECE);

enum class LineEnding
{
    Native,
    LF,
    CRLF
};

// The program's one writing style: 2-space indent, one member per line,
// "[]"/"{}" for empty containers, no line end after the last brace.
QByteArray write_json(const JsonValue &value, LineEnding ending = LineEnding::Native);

// Writes the same style as write_json piece by piece, so that a large
// document can be written from its own data without building a JsonValue
// tree first. Calls must nest: inside an object, key() before each value.
class JsonWriter
{
public:
    // size_hint: the expected output size, to spare regrowing the buffer.
    explicit JsonWriter(LineEnding ending = LineEnding::Native, qsizetype size_hint = 0);
    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(QStringView name);

    void null_value();
    void bool_value(bool b);
    void int_value(qint64 i);
    void float_value(double d);
    void string_value(QStringView s);
    void value(const JsonValue &v);

    // Goes on with a text that other writers began, as if this writer had
    // written it: inside open containers, outermost first, each with or
    // without an element so far.
    void continue_inside(std::initializer_list<bool> containers_empty);

    // The bytes written so far; the writer is empty afterwards.
    QByteArray take();

private:
    char *ensure(std::size_t n);
    char *grow(std::size_t n);
    void prefer_large_pages();
    void put(const char *s, std::size_t n);
    void before_value();
    void separate();
    void open(char bracket);
    void close(char bracket);
    void write_float(double d);
    void write_string(QStringView s);
    void write_value(const JsonValue &v);

    QByteArray buf_;
    char *cursor_ = nullptr;
    char *end_ = nullptr;
    // A line end followed by enough spaces for the deepest level so far.
    std::string indent_;
    std::size_t newline_size_ = 1;
    // One entry per open container: whether it has no element yet.
    std::vector<bool> empty_;
    bool after_key_ = false;
};

// The shortest text that reads back as the same double, laid out as Python's
// repr does (3.0, 0.0001, 1e-05, 1e+16, nan, inf, -inf).
QString format_float(double value);

} // namespace orvane
