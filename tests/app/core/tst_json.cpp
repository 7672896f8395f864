/*
 * Tests a JSON reader and writer. parse_json turns UTF-8 bytes into a JsonValue tree, or gives an
 * error text with line and column. write_json and the streaming JsonWriter turn trees back into
 * indented bytes with a chosen line ending, and format_float gives the text for a double. Most
 * checks are Qt data-driven: each *_data slot fills a table of named rows, and the slot of the
 * same name without the suffix fetches one row at a time and checks it. Whole numbers keep their
 * digit text, so tests check that text exactly as well as its int64 and double views.
 */
#include "core/json.h"
#include "support/test_paths.h"

#include <QFile>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace orvane;

// Registers JsonValue with Qt's meta-type system so it can be a column type in test tables and be
// read back with QFETCH.
Q_DECLARE_METATYPE(orvane::JsonValue)

namespace {

// Loads a test data file by name. Gives an empty array if the file cannot be opened, so callers
// treat empty as missing.
QByteArray read_fixture(const QString &name)
{
    QFile f(test_data_path(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Wraps a list of values as a JSON array value, so rows can write nested arrays inline.
JsonValue arr(std::initializer_list<JsonValue> items)
{
    return JsonValue(JsonArray(items));
}

// Builds a whole-number value from its digit text. The text is not checked here:
// writes_texts_that_read_back shows that invalid text such as "12x" is later written as 0.
JsonValue whole(const char *digits)
{
    return JsonValue::integer_from_text(QString::fromLatin1(digits));
}

// Wraps inner in depth copies of open and close. For example, nested(2, "[", "", "]") gives
// "[[]]".
QByteArray nested(int depth, const QByteArray &open, const QByteArray &inner,
                  const QByteArray &close)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_valid_input_data();
    void parses_valid_input();
    void rejects_invalid_input_data();
    void rejects_invalid_input();
    void limits_nesting_data();
    void limits_nesting();
    void reads_numbers_data();
    void reads_numbers();
    void repeated_keys_keep_first_position();
    void writes_golden_file_data();
    void writes_golden_file();
    void writes_texts_that_read_back();
    void writes_each_character_anywhere_in_a_text_data();
    void writes_each_character_anywhere_in_a_text();
    void streams_the_same_layout_data();
    void streams_the_same_layout();
    void formats_floats_data();
    void formats_floats();
    void round_trips_data();
    void round_trips();
    void values_copy_and_move_safely();
};

void TestJson::parses_valid_input_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<JsonValue>("expected");

    // Blanks, including CR LF, are allowed before and after the top-level value.
    QTest::newRow("whitespace and CRLF")
        << QByteArray(" \r\n\t{\"a\" : 1 }\r\n ") << JsonValue(JsonObject{{"a", whole("1")}});
    QTest::newRow("empty containers")
        << QByteArray("[[], {}, [null]]") << arr({arr({}), JsonObject(), arr({nullptr})});
    QTest::newRow("literals") << QByteArray("[true,false,null]") << arr({true, false, nullptr});
    QTest::newRow("simple escapes") << QByteArray(R"("a\"b\\c\/d\b\f\n\r\t")")
                                    << JsonValue(QStringLiteral("a\"b\\c/d\b\f\n\r\t"));
    QTest::newRow("unicode escapes") << QByteArray(R"("\u00e9\u20AC\u0000")")
                                     << JsonValue(QString::fromUtf8("é€") + QChar(u'\0'));
    // DEL and U+2028 pass through as raw UTF-8 without being escaped or rejected.
    QTest::newRow("raw UTF-8") << QByteArray("\"é☃😀\x7f\xe2\x80\xa8\"")
                               << JsonValue(QString::fromUtf8("é☃😀\x7f\xe2\x80\xa8"));
    QTest::newRow("surrogate pair")
        << QByteArray(R"("\ud83d\ude00")") << JsonValue(QString::fromUtf8("😀"));
    // Surrogate escapes that do not form a pair become U+FFFD rather than an error, and the next
    // character is still read.
    QTest::newRow("lone high surrogate")
        << QByteArray(R"("\ud800x")") << JsonValue(QString::fromUtf8("\uFFFDx"));
    QTest::newRow("lone low surrogate")
        << QByteArray(R"("\udc00")") << JsonValue(QString::fromUtf8("\uFFFD"));
    QTest::newRow("high then non-surrogate escape")
        << QByteArray(R"("\ud800\u0041")") << JsonValue(QString::fromUtf8("\uFFFDA"));
    QTest::newRow("high at end") << QByteArray(R"("\ud83d")")
                                 << JsonValue(QString::fromUtf8("\uFFFD"));
    // The first high surrogate has no low surrogate after it, so it becomes U+FFFD. The second one
    // pairs with the low surrogate that follows it.
    QTest::newRow("two highs then a pair")
        << QByteArray(R"("\ud800\ud83d\ude00")") << JsonValue(QString::fromUtf8("\uFFFD😀"));
    QTest::newRow("escape after plain UTF-8 run")
        << QByteArray(R"({"ké\ty": "x"})")
        << JsonValue(JsonObject{{QString::fromUtf8("ké\ty"), "x"}});
    // Only plain digits with an optional minus give integers. A fraction or exponent, as in 1E2,
    // gives a float. "-0" is expected to equal the integer zero.
    QTest::newRow("numbers") << QByteArray("[0, -0, 12, -3, 2.5, -1.5e3, 1E2, 1e-2]")
                             << arr({whole("0"), whole("0"), whole("12"), whole("-3"), 2.5, -1500.0,
                                     100.0, 0.01});
    // The Infinity literals are accepted. Exponents out of range give signed infinity or zero
    // instead of an error.
    QTest::newRow("infinities") << QByteArray("[Infinity, -Infinity, 1e400, -1e400, 1e-400]")
                                << arr({std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(), 0.0});
    // Inside a string U+FEFF is text, not a byte-order mark to drop.
    QTest::newRow("leading U+FEFF kept")
        << QByteArray(
               "{\"\xEF\xBB\xBFk\": \"\xEF\xBB\xBF\xEF\xBB\xBF\", \"e\": \"\xEF\xBB\xBF\\n\"}")
        << JsonValue(JsonObject{{QString(QChar(0xFEFF)) + u'k', QString(2, QChar(0xFEFF))},
                                {QStringLiteral("e"), QString(QChar(0xFEFF)) + u'\n'}});
    // Any value may stand at the top level, not only an object or array.
    QTest::newRow("scalar top level") << QByteArray("\"text\"") << JsonValue("text");
}

void TestJson::parses_valid_input()
{
    QFETCH(QByteArray, input);
    QFETCH(JsonValue, expected);
    QString error;
    const std::optional<JsonValue> v = parse_json(input, &error);
    // The error text is printed when a valid row fails to parse.
    QVERIFY2(v.has_value(), qPrintable(error));
    // Types are compared on their own first, so a float read where an integer was expected shows
    // up as a type mismatch.
    QCOMPARE(v->type(), expected.type());
    // On a mismatch, the message prints the parsed value as JSON.
    QVERIFY2(*v == expected, write_json(*v).constData());
}

void TestJson::rejects_invalid_input_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("where");

    QTest::newRow("empty") << QByteArray() << "line 1, column 1";
    QTest::newRow("only blanks") << QByteArray("  \n ") << "line 2, column 2";
    // The error points at the ']' where another value was due.
    QTest::newRow("trailing comma in array") << QByteArray("[1,]") << "line 1, column 4";
    QTest::newRow("trailing comma in object") << QByteArray("{\"a\":1,}") << "column 8";
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << "column 2";
    QTest::newRow("bare key") << QByteArray("{a:1}") << "column 2";
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << "column 6";
    QTest::newRow("missing comma") << QByteArray("[1 2]") << "column 4";
    QTest::newRow("unclosed array") << QByteArray("[1, [2") << "column 7";
    // The second digit is rejected, because a number must not start with a zero followed by more
    // digits.
    QTest::newRow("leading zero") << QByteArray("01") << "column 2";
    QTest::newRow("trailing point") << QByteArray("1.") << "column 3";
    QTest::newRow("leading point") << QByteArray(".5") << "column 1";
    QTest::newRow("plus sign") << QByteArray("+1") << "column 1";
    QTest::newRow("lone minus") << QByteArray("-") << "column 1";
    QTest::newRow("empty exponent") << QByteArray("1e+") << "column 4";
    QTest::newRow("lower-case nan") << QByteArray("nan") << "column 1";
    QTest::newRow("minus NaN") << QByteArray("-NaN") << "column 1";
    QTest::newRow("cut literal") << QByteArray("[tru]") << "column 2";
    QTest::newRow("unterminated string") << QByteArray("[\"abc") << "column 2";
    QTest::newRow("raw tab in string") << QByteArray("\"a\tb\"") << "column 3";
    // The explicit length keeps the embedded NUL, which a C-string constructor would cut off.
    QTest::newRow("raw NUL in string") << QByteArray("\"a\0b\"", 5) << "column 3";
    // Escape errors are reported at the backslash, which is column 2 after the opening quote.
    QTest::newRow("bad escape") << QByteArray(R"("\x")") << "column 2";
    QTest::newRow("short unicode escape") << QByteArray(R"("\u12G4")") << "column 2";
    QTest::newRow("escape at end") << QByteArray("\"\\") << "column 2";
    QTest::newRow("extra data") << QByteArray("[1] [2]") << "column 5";
    QTest::newRow("NUL after value") << QByteArray("[1]\0", 4) << "column 4";
    // A byte-order mark before the document is an error, unlike U+FEFF inside strings.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << "line 1, column 1";
    // Bad UTF-8 is reported at the offending byte: after the quote at column 1, that byte is at
    // column 2.
    QTest::newRow("invalid byte") << QByteArray("\"\xff\"") << "column 2";
    QTest::newRow("overlong form") << QByteArray("\"\xc0\xaf\"") << "column 2";
    QTest::newRow("encoded surrogate") << QByteArray("\"\xed\xa0\x80\"") << "column 2";
    QTest::newRow("truncated sequence") << QByteArray("\"\xe2\x82\"") << "column 2";
    QTest::newRow("past U+10FFFF") << QByteArray("\"\xf4\x90\x80\x80\"") << "column 2";
    // Here the bad byte follows "ab", so it is reported at column 4.
    QTest::newRow("lone continuation") << QByteArray("\"ab\x80\"") << "column 4";
    QTest::newRow("invalid byte after escape") << QByteArray("\"\\n\xff\"") << "column 4";
    QTest::newRow("invalid byte outside string") << QByteArray("[\xff]") << "column 2";
    QTest::newRow("position on a later line")
        << QByteArray("{\n  \"a\": 1,\n  \"b\" 2\n}") << "line 3, column 7";
    // Columns count code points, not bytes or UTF-16 units. '[', '"', 'é', the emoji, '"', ',' and
    // a blank put x at column 8, where bytes would give 12.
    QTest::newRow("columns count characters") << QByteArray("[\"é😀\", x]") << "line 1, column 8";
    QTest::newRow("CRLF lines") << QByteArray("[\r\n1,\r\n]") << "line 3, column 1";
}

void TestJson::rejects_invalid_input()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, where);
    QString error;
    const std::optional<JsonValue> v = parse_json(input, &error);
    // An invalid row that parses anyway is reported with its output.
    QVERIFY2(!v.has_value(), write_json(*v).constData());
    // Each row names the position the error text must include.
    QVERIFY2(error.contains(where), qPrintable(error));
    // The text is shown to users: it must say what went wrong, not only where.
    QVERIFY2(error.indexOf(QStringLiteral("(line")) > 10, qPrintable(error));
    QVERIFY(!parse_json(input).has_value()); // no error pointer needed
}

void TestJson::limits_nesting_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");

    // JSON_MAX_DEPTH nested arrays are accepted, and one more level is rejected.
    QTest::newRow("arrays at the limit") << nested(JSON_MAX_DEPTH, "[", "", "]") << true;
    QTest::newRow("arrays past the limit") << nested(JSON_MAX_DEPTH + 1, "[", "", "]") << false;
    // Each "{\"a\":" wrapper adds one level, and the inner {} adds one more. So JSON_MAX_DEPTH - 1
    // wrappers reach exactly the limit.
    QTest::newRow("objects at the limit")
        << nested(JSON_MAX_DEPTH - 1, "{\"a\":", "{}", "}") << true;
    QTest::newRow("objects past the limit")
        << nested(JSON_MAX_DEPTH, "{\"a\":", "{}", "}") << false;
    QTest::newRow("100000 brackets") << nested(100000, "[", "", "]") << false;
    // These brackets are never closed. Expecting the depth error means the limit is hit before the
    // end of input is reached.
    QTest::newRow("100000 open brackets") << QByteArray(100000, '[') << false;
    QTest::newRow("100000 objects") << nested(100000, "{\"a\":", "1", "}") << false;
}

void TestJson::limits_nesting()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QString error;
    const std::optional<JsonValue> v = parse_json(input, &error);
    QCOMPARE(v.has_value(), ok);
    // Every non-empty container writes one line break after its opening and one before its
    // closing, while the innermost empty container stays on one line. A document at the limit
    // therefore has 2 * (JSON_MAX_DEPTH - 1) line breaks.
    if (ok)
        QCOMPARE(write_json(*v).count('\n'), 2 * (JSON_MAX_DEPTH - 1));
    else
        QVERIFY2(error.contains(QStringLiteral("1000")), qPrintable(error));
}

void TestJson::reads_numbers_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("is_integer");
    QTest::addColumn<bool>("fits_int64");
    QTest::addColumn<double>("as_double");

    const double inf = std::numeric_limits<double>::infinity();
    const QByteArray big = "1" + QByteArray(400, '0');
    // The int64 bounds must still give an int64 view.
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << true << true
                               << 9223372036854775807.0;
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << true << true
                               << -9223372036854775808.0;
    // One past the int64 maximum is still an integer, with its text kept, but it has no int64
    // view.
    QTest::newRow("past int64") << QByteArray("9223372036854775808") << true << false
                                << 9223372036854775808.0;
    // 401 digits are read as an integer whose double view overflows to infinity.
    QTest::newRow("401 digits") << big << true << false << inf;
    QTest::newRow("401 digits negative") << "-" + big << true << false << -inf;
    QTest::newRow("float") << QByteArray("2.50") << false << false << 2.5;
    QTest::newRow("overflow") << QByteArray("1e400") << false << false << inf;
    QTest::newRow("overflow by digits") << big + ".0" << false << false << inf;
    QTest::newRow("negative overflow") << QByteArray("-12.5e999") << false << false << -inf;
    QTest::newRow("underflow") << QByteArray("1e-400") << false << false << 0.0;
    // A value that underflows keeps its sign, which gives -0.0.
    QTest::newRow("negative underflow") << QByteArray("-0.0001e-320") << false << false << -0.0;
    // This is 1e-325, below the smallest denormal, so it rounds to zero even though its digits are
    // large.
    QTest::newRow("underflow with large mantissa")
        << QByteArray("100000e-330") << false << false << 0.0;
    // The exponent 313 alone would overflow, but the leading 0.00001 brings the value back to
    // 1e308.
    QTest::newRow("in range by shifted exponent")
        << QByteArray("0.00001e313") << false << false << 1e308;
    // An exponent too long for any integer type must still give infinity.
    QTest::newRow("huge exponent digits")
        << QByteArray("1e99999999999999999999") << false << false << inf;
    QTest::newRow("smallest denormal") << QByteArray("5e-324") << false << false << 5e-324;
}

void TestJson::reads_numbers()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, is_integer);
    QFETCH(bool, fits_int64);
    QFETCH(double, as_double);

    const std::optional<JsonValue> v = parse_json(input);
    QVERIFY(v.has_value());
    QCOMPARE(v->is_integer(), is_integer);
    QCOMPARE(v->is_float(), !is_integer);
    if (is_integer) {
        // Integer values keep their exact input text and are written back byte for byte.
        QCOMPARE(v->integer_text(), QString::fromLatin1(input));
        QCOMPARE(write_json(*v), input);
    }
    QCOMPARE(v->as_int64().has_value(), fits_int64);
    if (fits_int64)
        QCOMPARE(double(*v->as_int64()), as_double);
    QCOMPARE(v->as_double(), as_double);
    // An == check cannot tell -0.0 from 0.0, so the sign bit is compared as well.
    QCOMPARE(std::signbit(v->as_double()), std::signbit(as_double));

    // "NaN" is accepted and read as a float, while "nan" and "-NaN" are rejected above.
    const std::optional<JsonValue> nan = parse_json("NaN");
    QVERIFY(nan && nan->is_float() && std::isnan(nan->as_double()));
}

void TestJson::repeated_keys_keep_first_position()
{
    // Small objects and ones large enough to need an index behave alike.
    for (int size : {3, 40}) {
        QByteArray text = "{";
        for (int i = 0; i < size; ++i)
            text += "\"k" + QByteArray::number(i) + "\": " + QByteArray::number(i) + ", ";
        // The last repeat is spelt with an escape: keys compare by their text.
        text += R"("k1": "last", "\u006b1": "very last", "new": {"a": 1, "a": [2]}})";
        const std::optional<JsonValue> v = parse_json(text);
        QVERIFY(v && v->is_object());
        const JsonObject &o = v->as_object();
        // Here size distinct keys k0 to k(size-1), plus "new", gives size + 1 members.
        QCOMPARE(o.size(), std::size_t(size + 1));
        QCOMPARE(o.members()[1].first, QStringLiteral("k1"));
        // The repeated key keeps the slot of its first use but takes the value of its last use.
        QCOMPARE(o.members()[1].second, JsonValue("very last"));
        QCOMPARE(o.members()[std::size_t(size)].first, QStringLiteral("new"));
        QCOMPARE(o.value(u"new"), JsonValue(JsonObject{{"a", arr({whole("2")})}}));
        QCOMPARE(o.value(u"k0"), whole("0"));
    }
}

void TestJson::writes_golden_file_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<QByteArray>("newline");
    // The line ending is stored as an int column and cast back to LineEnding when read.
    QTest::newRow("LF") << int(LineEnding::LF) << QByteArray("\n");
    QTest::newRow("CRLF") << int(LineEnding::CRLF) << QByteArray("\r\n");
#ifdef Q_OS_WIN
    // Native line endings are CR LF on Windows and LF elsewhere.
    QTest::newRow("native") << int(LineEnding::Native) << QByteArray("\r\n");
#else
    QTest::newRow("native") << int(LineEnding::Native) << QByteArray("\n");
#endif
}

void TestJson::writes_golden_file()
{
    QFETCH(int, ending);
    QFETCH(QByteArray, newline);

    const double inf = std::numeric_limits<double>::infinity();
    // The document covers escaped and raw characters, empty containers, nesting, integers longer
    // than int64, floats in fixed and exponent form, and non-finite floats.
    const JsonValue doc(JsonObject{
        {"name", "Orvane \"golden\" file"},
        {"escapes", JsonValue(QStringLiteral("quote \" backslash \\ slash / newline \n return \r "
                                             "tab \t backspace \b formfeed \f nul ") +
                              QChar(u'\0') + QStringLiteral(" unit \x1f escape \x1b"))},
        {"as_themselves",
         JsonValue(QString::fromUtf8("delete \x7f line separator \xe2\x80\xa8 accent é snowman ☃ "
                                     "emoji 😀"))},
        {"empty_array", JsonArray()},
        {"empty_object", JsonObject()},
        {"nested",
         JsonObject{
             {"list",
              arr({1, arr({}), JsonObject{{"deep", arr({true, false, nullptr, arr({arr({})})})}}})},
             {"inner", JsonObject{{"k", "v"}}}}},
        {"whole",
         arr({0, -7, whole("123456789012345678901234567890"), whole("-98765432109876543210")})},
        {"fixed",
         arr({3.0, -0.0, 0.5, 2.75, 0.0001, 0.00012345, 123.456, 999999999999999.9, 1e15})},
        {"exponent",
         arr({1e16, 1e-05, 2.5e-05, 1.5e300, -1.2345e100, 5e-324, 1.7976931348623157e308})},
        {"non_finite", arr({std::numeric_limits<double>::quiet_NaN(), inf, -inf})},
    });

    QByteArray golden = read_fixture(QStringLiteral("json_golden.json"));
    QVERIFY(!golden.isEmpty());
    // The checkout may have turned the fixture's line ends into CR LF.
    golden.replace("\r\n", "\n").replace("\n", newline);
    // Values are written in insertion order, matching the fixture.
    QCOMPARE(write_json(doc, LineEnding(ending)), golden);

    // Reading the file back and writing it again gives the same bytes.
    QString error;
    // NaN and the infinities in the written file must be read back, and a second write must give
    // the same bytes.
    const std::optional<JsonValue> back = parse_json(golden, &error);
    QVERIFY2(back.has_value(), qPrintable(error));
    QCOMPARE(write_json(*back, LineEnding(ending)), golden);
}

void TestJson::writes_texts_that_read_back()
{
    // A lone surrogate made in code cannot go into UTF-8; it is written as U+FFFD.
    QString lone = QStringLiteral("a");
    // Pieces are appended one by one because a string literal cannot hold an unpaired surrogate.
    lone += QChar(0xD800);
    lone += QStringLiteral("b");
    lone += QChar(0xDC00);
    QCOMPARE(write_json(JsonValue(lone)), QByteArray("\"a\xef\xbf\xbd"
                                                     "b\xef\xbf\xbd\""));

    // A whole number made from text that is not one is never written as such.
    QCOMPARE(write_json(whole("12x")), QByteArray("0"));
    // Leading zeros are not valid integer text either, so this is also written as 0.
    QCOMPARE(write_json(whole("007")), QByteArray("0"));
    QCOMPARE(write_json(whole("-12")), QByteArray("-12"));
    // The int64 minimum is written exactly, without overflowing when its sign is handled.
    QCOMPARE(write_json(JsonValue(qint64(-9223372036854775807LL - 1))),
             QByteArray("-9223372036854775808"));
}

void TestJson::writes_each_character_anywhere_in_a_text_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("reads_back");
    QTest::newRow("quote") << QStringLiteral("\"") << QByteArray("\\\"") << true;
    QTest::newRow("backslash") << QStringLiteral("\\") << QByteArray("\\\\") << true;
    QTest::newRow("line feed") << QStringLiteral("\n") << QByteArray("\\n") << true;
    QTest::newRow("tab") << QStringLiteral("\t") << QByteArray("\\t") << true;
    QTest::newRow("nul") << QString(QChar(u'\0')) << QByteArray("\\u0000") << true;
    QTest::newRow("unit separator") << QStringLiteral("\x1f") << QByteArray("\\u001f") << true;
    // DEL and non-ASCII characters are written as raw UTF-8, not escaped.
    QTest::newRow("delete") << QStringLiteral("\x7f") << QByteArray("\x7f") << true;
    QTest::newRow("U+00E9") << QStringLiteral("\u00e9") << QByteArray("\xc3\xa9") << true;
    QTest::newRow("U+0100") << QStringLiteral("\u0100") << QByteArray("\xc4\x80") << true;
    QTest::newRow("U+8000") << QStringLiteral("\u8000") << QByteArray("\xe8\x80\x80") << true;
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << QByteArray("\xef\xbf\xbf") << true;
    QTest::newRow("pair") << QStringLiteral("\U0001F600") << QByteArray("\xf0\x9f\x98\x80") << true;
    // Lone surrogates are written as U+FFFD, so reading back gives U+FFFD and not the original
    // character.
    QTest::newRow("lone high") << QString(QChar(0xD83D)) << QByteArray("\xef\xbf\xbd") << false;
    QTest::newRow("lone low") << QString(QChar(0xDE00)) << QByteArray("\xef\xbf\xbd") << false;
}

void TestJson::writes_each_character_anywhere_in_a_text()
{
    QFETCH(QString, character);
    QFETCH(QByteArray, written);
    QFETCH(bool, reads_back);
    // Plain runs of every length around the blocks a fast copy might take.
    const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    // The character is placed at each of the 41 positions in a 40-letter run, from first to last.
    for (qsizetype at = 0; at <= plain.size(); ++at) {
        const QString text = plain.left(at) + character + plain.mid(at);
        const QByteArray expected =
            '"' + plain.left(at).toLatin1() + written + plain.mid(at).toLatin1() + '"';
        const QByteArray out = write_json(JsonValue(text));
        QCOMPARE(out, expected);
        if (reads_back)
            QCOMPARE(parse_json(out)->as_string(), text);
    }
}

void TestJson::streams_the_same_layout_data()
{
    QTest::addColumn<int>("ending");
    QTest::newRow("LF") << int(LineEnding::LF);
    QTest::newRow("CRLF") << int(LineEnding::CRLF);
}

void TestJson::streams_the_same_layout()
{
    QFETCH(int, ending);
    // The finished subtree is added with value(), while everything around it is streamed call by
    // call.
    const JsonValue inner(JsonObject{{"deep", arr({arr({}), JsonObject{{"k", whole("-12")}}})}});
    const JsonValue tree(JsonObject{
        {"list", arr({1, JsonObject(), JsonArray(), inner, "x\n"})},
        {"none", nullptr},
        {"half", 0.5},
        {"whole", 3.0},
        {"no", false},
        {"empty", JsonObject()},
    });

    // Records written piece by piece, with a finished subtree in the middle.
    JsonWriter w{LineEnding(ending)};
    w.begin_object();
    w.key(u"list");
    w.begin_array();
    w.int_value(1);
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.value(inner);
    w.string_value(u"x\n");
    w.end_array();
    w.key(u"none");
    w.null_value();
    w.key(u"half");
    w.float_value(0.5);
    w.key(u"whole");
    w.float_value(3.0);
    w.key(u"no");
    w.bool_value(false);
    w.key(u"empty");
    w.value(JsonObject());
    w.end_object();
    // take() returns the streamed bytes, which must match the tree written in one go.
    QCOMPARE(w.take(), write_json(tree, LineEnding(ending)));

    // After take() the writer starts a new document.
    w.float_value(-0.0);
    // A top-level scalar is written without any line break.
    QCOMPARE(w.take(), QByteArray("-0.0"));
    w.begin_array();
    w.int_value(std::numeric_limits<qint64>::min());
    w.end_array();
    QCOMPARE(w.take(),
             write_json(arr({JsonValue(std::numeric_limits<qint64>::min())}), LineEnding(ending)));
}

void TestJson::formats_floats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // Whole floats keep ".0", so they read back as floats and not as integers.
    QTest::newRow("whole") << 3.0 << "3.0";
    QTest::newRow("negative zero") << -0.0 << "-0.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("fraction") << 2.75 << "2.75";
    QTest::newRow("shortest digits") << 0.1 << "0.1";
    // The sum needs 17 significant digits to read back exactly, so no shorter form is used.
    QTest::newRow("sum not shortened") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("smallest fixed") << 0.0001 << "0.0001";
    // Fixed notation covers magnitudes from 0.0001 up to values below 1e16. Outside that range an
    // exponent with a sign and at least two digits is used.
    QTest::newRow("below fixed") << 0.00009 << "9e-05";
    // This is the largest double below 1e16, so it is still written in fixed form.
    QTest::newRow("largest fixed") << 9999999999999998.0 << "9999999999999998.0";
    QTest::newRow("first exponent") << 1e16 << "1e+16";
    QTest::newRow("exponent with fraction") << -2.5e-05 << "-2.5e-05";
    QTest::newRow("three-digit exponent") << 1.5e300 << "1.5e+300";
    QTest::newRow("many digits") << 123456789012345680.0 << "1.2345678901234568e+17";
    QTest::newRow("max") << 1.7976931348623157e308 << "1.7976931348623157e+308";
    QTest::newRow("denormal") << 5e-324 << "5e-324";
    // format_float writes non-finite values as these texts. The slot checks them only through
    // format_float.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "inf";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-inf";
}

void TestJson::formats_floats()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(format_float(value), text);
    if (std::isfinite(value)) {
        QCOMPARE(QString::fromLatin1(write_json(JsonValue(value))), text);
        const std::optional<JsonValue> back = parse_json(text.toLatin1());
        QVERIFY(back && back->is_float());
        // The text must read back as the same double, including the sign of zero.
        QCOMPARE(back->as_double(), value);
        QCOMPARE(std::signbit(back->as_double()), std::signbit(value));
    }
}

void TestJson::round_trips_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("golden file") << read_fixture(QStringLiteral("json_golden.json"));
    QTest::newRow("compact input")
        << QByteArray(R"({"b":[1,2.0,{"c":null}],"a":"\u0001\u001F\"","z":{},"y":[],"x":-0.0})");
    QTest::newRow("escaped non-ASCII") << QByteArray(R"(["\u00e9\u2028\u007f\ud83d\ude00"])");
    // The -0 and the integer past int64 keep their integer text through both passes.
    QTest::newRow("number forms") << QByteArray("[1E5, 1e-7, 0.5e1, -0, 100000000000000000000]");
    QTest::newRow("library shape") << QByteArray(
        R"({"categories": [{"id": "a1", "name": "Work", "order": 0, "collapsed": false}],)"
        R"( "links": [{"id": "b2", "url": "https://example.com", "x": 3.0, "y": 4}]})");
}

void TestJson::round_trips()
{
    QFETCH(QByteArray, input);
    const std::optional<JsonValue> first = parse_json(input);
    QVERIFY(first.has_value());
    // The first write may change the layout of the input. After that, writing what it parses back
    // must reproduce the same bytes.
    const QByteArray written = write_json(*first, LineEnding::LF);
    const std::optional<JsonValue> second = parse_json(written);
    QVERIFY(second.has_value());
    QCOMPARE(write_json(*second, LineEnding::LF), written);
    // The CR LF output differs only at line breaks, because line feeds inside strings are always
    // escaped.
    QCOMPARE(write_json(*second, LineEnding::CRLF), QByteArray(written).replace("\n", "\r\n"));
}

void TestJson::values_copy_and_move_safely()
{
    JsonValue a = arr({JsonObject{{"k", "v"}}, whole("5")});
    JsonValue copy = a;
    // Changing the copy must leave the original's element unchanged.
    copy.as_array()[1] = JsonValue("changed");
    QCOMPARE(a.as_array()[1], whole("5"));

    JsonValue moved = std::move(copy);
    QCOMPARE(moved.as_array()[1], JsonValue("changed"));

    // Assigning a value from inside itself must not read freed memory.
    a = a.as_array()[0];
    QCOMPARE(a, JsonValue(JsonObject{{"k", "v"}}));
    // Moving from a member of a's own object works the same way.
    a = std::move(*a.as_object().find(u"k"));
    QCOMPARE(a, JsonValue("v"));

    // Accessors of another type give empty values and leave this one alone.
    QVERIFY(a.as_array().empty());
    // as_object() on a string gives a separate empty object, so this insert leaves a unchanged.
    a.as_object().insert(QStringLiteral("x"), 1);
    QCOMPARE(a, JsonValue("v"));
    QVERIFY(!a.as_bool());
    QVERIFY(a.integer_text().isEmpty());
    // A float has no int64 view, even when its value is whole.
    QVERIFY(!JsonValue(2.0).as_int64().has_value());

    // Floats compare as they are written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares equal to NaN here, because floats compare by their written form.
    QCOMPARE(arr({nan}), arr({nan}));
    QVERIFY(JsonValue(0.0) != JsonValue(-0.0));
    // A float never equals an integer, even with the same numeric value.
    QVERIFY(JsonValue(1.0) != whole("1"));

    // A repeated key in the list keeps its first position and takes the last value, so o is {a: 3,
    // b: 2}.
    JsonObject o{{"a", 1}, {"b", 2}, {"a", 3}};
    QCOMPARE(o.size(), std::size_t(2));
    // Inserting an existing key replaces its value in place, while a new key is appended at the
    // end.
    o.insert(QStringLiteral("b"), JsonValue("two"));
    o.insert(QStringLiteral("c"), nullptr);
    QCOMPARE(write_json(JsonValue(o), LineEnding::LF),
             QByteArray("{\n  \"a\": 3,\n  \"b\": \"two\",\n  \"c\": null\n}"));
    // remove() reports whether the key was there, so a second remove of the same key returns
    // false.
    QVERIFY(o.remove(u"a"));
    QVERIFY(!o.remove(u"a"));
    QVERIFY(o.value(u"a").is_null());
    QVERIFY(!o.contains(u"a"));
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
