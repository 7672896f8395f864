/*
 * Tests the JSON model layer: the _text, _int and _opt_float field readers, Link and Category
 * from_dict/to_dict, accept_library on a parsed tree, and the writers write_library_json and
 * write_library_pieces. Most slots then check, through direct_read_differs, that read_library and
 * outline_library give exactly what parse_json followed by accept_library gives, with several
 * piece sizes. Ids made up on reading are random, so the comparisons treat any two well-formed ids
 * as equal. split_reading sets the globals _read_split_min_size and _read_split_from to force a
 * split read from chosen offsets, and restores them at the end.
 */
#include "core/models.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

using namespace orvane;

namespace {

// Parses one JSON value; an empty text stands for a missing key.
std::optional<JsonValue> raw_value(const QByteArray &json)
{
    // An empty text stands for an absent key, so the result is nullopt, which ptr then turns into
    // a null pointer for the readers.
    if (json.isEmpty())
        return std::nullopt;
    QString error;
    auto v = parse_json(json, &error);
    // Test inputs are meant to be valid JSON, so a parse failure aborts the run and prints the
    // offending text instead of passing a wrong value on.
    if (!v)
        qFatal("bad test JSON %s: %s", json.constData(), qPrintable(error));
    return v;
}

const JsonValue *ptr(const std::optional<JsonValue> &v)
{
    // The pointer aims into the optional, so it is only valid while that optional lives. Callers
    // such as _text(ptr(raw_value(json))) use it within one full expression, where the temporary
    // is still alive.
    return v ? &*v : nullptr;
}

JsonObject object(const QByteArray &json)
{
    // The optional is dereferenced without a check, because an empty text would give nullopt here.
    // Callers therefore pass only non-empty object texts.
    return raw_value(json)->as_object();
}

bool is_id(const QString &id)
{
    // Twelve lowercase hex digits: the form new_id is tested to give, and the form any id made up
    // on reading is expected to have.
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{12}$"));
    return re.match(id).hasMatch();
}

constexpr qint64 MAX64 = std::numeric_limits<qint64>::max();
constexpr qint64 MIN64 = std::numeric_limits<qint64>::min();

// A link or folder read twice without an id gets a fresh one each time.
bool same_id(const QString &a, const QString &b)
{
    // Two reads of the same record make up different random ids, so any two well-formed ids count
    // as equal. A literal id such as "abc" must still match exactly.
    return a == b || (is_id(a) && is_id(b));
}

// Where two lists of folders differ, ids made up on reading aside; empty
// when nowhere.
QString folders_differ(const std::vector<Category> &got, const std::vector<Category> &expected)
{
    if (got.size() != expected.size())
        return QStringLiteral("folder counts differ");
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The folder is copied so its id can be overwritten with the expected one, which lets the
        // full comparison below check every other field.
        Category a = got[i];
        const Category &b = expected[i];
        if (!same_id(a.id, b.id))
            return QStringLiteral("folder %1: id differs").arg(i);
        a.id = b.id;
        if (a != b)
            return QStringLiteral("folder %1 differs").arg(i);
    }
    return QString();
}

// Where a library read straight into records differs from the one its tree
// gives; empty when nowhere.
QString library_differs(const std::optional<Library> &got, const std::optional<Library> &expected)
{
    // One side accepted the text and the other rejected it; the message says what the direct
    // reader did.
    if (got.has_value() != expected.has_value())
        return got ? QStringLiteral("accepted") : QStringLiteral("rejected");
    if (!got)
        return QString();
    // Links are compared in order, so a reader that drops, repeats or reorders links is caught
    // here, before any field is compared.
    if (got->links.size() != expected->links.size())
        return QStringLiteral("link counts differ");
    for (std::size_t i = 0; i < got->links.size(); ++i) {
        // The link is copied for the same reason as the folders: once its generated id is made
        // equal, operator!= compares every other field, including extra.
        Link a = got->links[i];
        const Link &b = expected->links[i];
        if (!same_id(a.id, b.id))
            return QStringLiteral("link %1: id %2, expected %3").arg(i).arg(a.id, b.id);
        a.id = b.id;
        if (a != b)
            return QStringLiteral("link %1 differs").arg(i);
    }
    // The folders are compared last, so a link difference is reported first.
    return folders_differ(got->categories, expected->categories);
}

// Where an outline differs from what the library it outlines shows: the same
// folders, and its links counted per folder; empty when nowhere.
QString outline_differs(const std::optional<LibraryOutline> &got,
                        const std::optional<Library> &expected)
{
    // An outline must reject exactly the texts the full reader rejects, and accept exactly the
    // texts it accepts.
    if (got.has_value() != expected.has_value())
        return got ? QStringLiteral("outline read a text the reader rejects")
                   : QStringLiteral("outline rejected a text the reader reads");
    if (!got)
        return QString();
    const QString folders = folders_differ(got->categories, expected->categories);
    if (!folders.isEmpty())
        return QStringLiteral("outline: ") + folders;
    // Rebuilds the tally the outline should hold by adding each expected link's category_id to a
    // fresh FolderTally, then compares both the per-folder counts and the link total.
    FolderTally tally;
    for (const Link &l : expected->links)
        tally.add(l.category_id);
    if (got->tally.counts() != tally.counts() || got->tally.links() != tally.links())
        return QStringLiteral("outline counts differ");
    return QString();
}

std::optional<Library> tree_library(const QByteArray &json)
{
    const std::optional<JsonValue> tree = parse_json(json);
    // This is the reference path: an unparsable text and a tree that accept_library refuses both
    // give nullopt.
    return tree ? accept_library(*tree) : std::nullopt;
}

// Where reading `json` straight into records differs from reading its tree
// and accepting that, in pieces of several sizes; empty when never.
QString direct_read_differs(const QByteArray &json)
{
    // The expected result is computed once; each piece size below must reproduce it.
    const std::optional<Library> expected = tree_library(json);
    // Pieces of 1 and 5 bytes put a piece boundary inside nearly every token, 64 is the size
    // split_reading uses, and JSON_STREAM_PIECE is the largest of the four; all must give the same
    // library.
    for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(64), JSON_STREAM_PIECE}) {
        // A fresh buffer for each piece size, so every read starts at byte 0 with no state left
        // over from the previous read.
        QBuffer source;
        source.setData(json);
        source.open(QIODevice::ReadOnly);
        QString differs = library_differs(read_library(source, json.size(), piece), expected);
        // Rewinds the buffer, so the outline reader sees the same text from its first byte.
        source.seek(0);
        if (differs.isEmpty())
            differs = outline_differs(outline_library(source, json.size(), piece), expected);
        if (!differs.isEmpty())
            return differs + QStringLiteral(" (pieces of %1 bytes)").arg(piece);
    }
    return QString();
}

// A library with `raw` (one JSON value) in every field of a link and a folder.
QByteArray in_every_field(const QByteArray &raw)
{
    // For a missing value, both records are empty objects, so every field is absent rather than
    // holding some value.
    if (raw.isEmpty())
        return "{\"links\": [{}], \"categories\": [{}]}";
    QByteArray link;
    // Joins every link key with the same raw value. For example, raw 5 gives "id": 5, "title": 5,
    // and so on through "y": 5.
    for (const char *key :
         {"id", "title", "url", "description", "category_id", "order", "color", "x", "y"})
        link += (link.isEmpty() ? "" : ", ") + QByteArray("\"") + key + "\": " + raw;
    // The folder gets the same value in its four keys, so one row of reader data checks both
    // record kinds and every field reader.
    return "{\"links\": [{" + link + "}], \"categories\": [{\"id\": " + raw + ", \"name\": " + raw +
           ", \"order\": " + raw + ", \"collapsed\": " + raw + "}]}";
}

Link link_with_id(const char *id)
{
    Link l;
    l.id = QString::fromLatin1(id);
    return l;
}

// Every form a field can take when written: null, absent, empty and plain
// texts, whole and float coordinates, texts needing escapes or several bytes.
Library every_field_form()
{
    // Builds a library whose written form covers every branch of the writers.
    // library_written_directly and split_reading compare that form against the tree writer and the
    // tree reader.
    Library lib;
    Category plain;
    plain.id = QStringLiteral("c1");
    lib.categories.push_back(plain);
    Category odd;
    odd.id = QStringLiteral("c2");
    odd.name = QStringLiteral("Caf\u00e9 \"quoted\" back\\slash \u2028 \U0001F600");
    // The extreme qint64 values, MIN64 here and MAX64 on a link, must be written and read back
    // without clamping.
    odd.order = MIN64;
    odd.collapsed = true;
    // Unknown keys on a folder and on the library go into extra and must come back unchanged after
    // a round trip.
    odd.extra = JsonObject{{QStringLiteral("icon"), JsonValue(QStringLiteral("star"))}};
    lib.categories.push_back(odd);
    lib.extra = JsonObject{{QStringLiteral("version"), JsonValue(qint64(3))}};

    // A link left entirely at its defaults, so absent optional fields are written too.
    lib.links.push_back(link_with_id("defaults"));

    Link whole = link_with_id("whole");
    // from_int gives the whole-number form; coordinates_keep_their_form shows it written as 4
    // rather than 4.0.
    whole.x = GridCoord::from_int(0);
    whole.y = GridCoord::from_int(-3);
    whole.order = MAX64;
    whole.category_id = QStringLiteral("c1");
    whole.color = QStringLiteral("#7c9bff");
    whole.extra = JsonObject{{QStringLiteral("tags"), JsonValue(JsonArray{JsonValue("a")})},
                             {QStringLiteral("visits"), JsonValue(2.5)}};
    lib.links.push_back(whole);

    Link floats = link_with_id("floats");
    // The false flag sets these apart from from_int's form, even for a value like 3.0 that happens
    // to be whole.
    floats.x = GridCoord{2.5, false};
    floats.y = GridCoord{3.0, false};
    floats.category_id = QString(); // empty, not null: in no folder
    // An empty colour, as distinct from the unset colour on the defaults link.
    floats.color = QString();
    lib.links.push_back(floats);

    Link one_sided = link_with_id("one sided");
    // Only y is set, to negative zero, so the sign of a zero coordinate must survive writing and
    // reading.
    one_sided.y = GridCoord{-0.0, false};
    lib.links.push_back(one_sided);

    Link other_side = link_with_id("other side");
    // A float large enough that it is exactly whole, paired with an order of -1.
    other_side.x = GridCoord{1e16, false};
    other_side.order = -1;
    lib.links.push_back(other_side);

    Link far = link_with_id("far");
    // A tiny float next to a whole value far beyond qint64, marked whole by its flag.
    far.x = GridCoord{1e-05, false};
    far.y = GridCoord{1e300, true}; // a whole number past the 64-bit range
    lib.links.push_back(far);

    Link texts = link_with_id("texts");
    // Every short escape and other control characters, including NUL, unit separator and DEL,
    // followed by characters of two, three and four UTF-8 bytes.
    texts.title = QStringLiteral("tab\tnew\nreturn\rback\bfeed\f") + QChar(u'\0') + QChar(u'\x1f') +
                  QChar(u'\x7f') + QStringLiteral(" \u00e9\u20ac\U0001F600");
    // Long plain runs with the special character inside and just past a block of 16.
    texts.url = QStringLiteral("https://example.com/abcdefgh\"ijklmnopqrstuvwxyz0123456789\\z");
    // A lone high surrogate with no low half, placed after runs of 16 plain characters. Direct and
    // tree writing must treat it the same way.
    texts.description = QStringLiteral("0123456789abcdef\u00e90123456789abcdef") + QChar(0xD800) +
                        QStringLiteral("01234567");
    // A colour is not validated: any text, even one containing U+2028, is kept as written.
    texts.color = QStringLiteral("not a colour \u2028");
    lib.links.push_back(texts);
    return lib;
}

} // namespace

// Registers Library so it can travel in a QTest data column, as library_written_directly_data
// needs.
Q_DECLARE_METATYPE(orvane::Library)

class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void new_id_is_random_hex();

    void text_reader_data();
    void text_reader();
    void int_reader_data();
    void int_reader();
    void opt_float_reader_data();
    void opt_float_reader();

    void link_from_dict_defaults();
    void link_fields_data();
    void link_fields();
    void category_fields_data();
    void category_fields();

    void records_round_trip();
    void coordinates_keep_their_form();

    void accept_library_data();
    void accept_library();
    void library_written_directly_data();
    void library_written_directly();
    void direct_reader_data();
    void direct_reader();
    void direct_reader_every_prefix();
    void direct_reader_read_error();
    void split_reading_data();
    void split_reading();
};

void TestModels::new_id_is_random_hex()
{
    const QString a = new_id();
    const QString b = new_id();
    // The id is printed on failure, so a malformed value shows in the log.
    QVERIFY2(is_id(a), qPrintable(a));
    QVERIFY(a != b);
    // Default-constructed records already carry a generated id, not an empty one.
    QVERIFY(is_id(Link().id));
    QVERIFY(is_id(Category().id));
}

void TestModels::text_reader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("string kept untrimmed") << QByteArray("\" a \"") << " a ";
    QTest::newRow("missing") << QByteArray() << "";
    QTest::newRow("null") << QByteArray("null") << "";
    QTest::newRow("whole") << QByteArray("5") << "5";
    QTest::newRow("negative whole") << QByteArray("-3") << "-3";
    // A whole -0 reads as 0; only the float form keeps the sign of zero, as the opt_float rows
    // show.
    QTest::newRow("negative zero") << QByteArray("-0") << "0";
    QTest::newRow("huge whole") << QByteArray("123456789012345678901234567890")
                                << "123456789012345678901234567890";
    QTest::newRow("float shortest") << QByteArray("2.50") << "2.5";
    // A float holding a whole value keeps its point: 3e0 gives 3.0, not 3, while 2.50 gives the
    // shortest form 2.5.
    QTest::newRow("float whole") << QByteArray("3e0") << "3.0";
    QTest::newRow("float big") << QByteArray("1e16") << "1e+16";
    QTest::newRow("nan") << QByteArray("NaN") << "nan";
    QTest::newRow("inf") << QByteArray("Infinity") << "inf";
    QTest::newRow("-inf") << QByteArray("-Infinity") << "-inf";
    // Booleans, null and nested values come out in the style of Python's repr: True, None, and
    // single-quoted strings with the inner quote escaped.
    QTest::newRow("true") << QByteArray("true") << "True";
    QTest::newRow("false") << QByteArray("false") << "False";
    QTest::newRow("empty array") << QByteArray("[]") << "[]";
    QTest::newRow("empty object") << QByteArray("{}") << "{}";
    QTest::newRow("nested") << QByteArray(R"({"a": [1, "b'c", null, true]})")
                            << R"({'a': [1, 'b\'c', None, True]})";
}

void TestModels::text_reader()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // The value is checked alone first. Then it is placed in every field of a link and a folder,
    // so the direct reader must agree with the tree path for every field kind.
    QCOMPARE(_text(ptr(raw_value(json))), expected);
    const QString differs = direct_read_differs(in_every_field(json));
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::int_reader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("fallback");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("whole") << QByteArray("7") << qint64(0) << qint64(7);
    // Floats are truncated toward zero: 7.9 gives 7 and -1.5 gives -1, not -2.
    QTest::newRow("float truncated") << QByteArray("7.9") << qint64(0) << qint64(7);
    QTest::newRow("negative float toward zero") << QByteArray("-1.5") << qint64(0) << qint64(-1);
    QTest::newRow("true") << QByteArray("true") << qint64(0) << qint64(1);
    QTest::newRow("false") << QByteArray("false") << qint64(5) << qint64(0);
    // Infinity and NaN have no whole value, so the fallback is returned.
    QTest::newRow("infinity") << QByteArray("Infinity") << qint64(9) << qint64(9);
    QTest::newRow("nan") << QByteArray("NaN") << qint64(9) << qint64(9);
    QTest::newRow("string") << QByteArray("\"7\"") << qint64(0) << qint64(7);
    QTest::newRow("string padded signed") << QByteArray("\" +7 \"") << qint64(0) << qint64(7);
    QTest::newRow("string negative") << QByteArray("\"-12\"") << qint64(0) << qint64(-12);
    // Underscores are accepted only one at a time between digits: 1_000 gives 1000, while 1__0, _1
    // and 1_ return the fallback 3.
    QTest::newRow("string underscores") << QByteArray("\"1_000\"") << qint64(0) << qint64(1000);
    QTest::newRow("string double underscore") << QByteArray("\"1__0\"") << qint64(3) << qint64(3);
    QTest::newRow("string leading underscore") << QByteArray("\"_1\"") << qint64(3) << qint64(3);
    QTest::newRow("string trailing underscore") << QByteArray("\"1_\"") << qint64(3) << qint64(3);
    // The fallback in these rows is 0, the same as the expected value, so they only check that no
    // other number is read from a float, exponent or hex text.
    QTest::newRow("string float") << QByteArray("\"7.5\"") << qint64(0) << qint64(0);
    QTest::newRow("string exponent") << QByteArray("\"1e3\"") << qint64(0) << qint64(0);
    QTest::newRow("string hex") << QByteArray("\"0x10\"") << qint64(0) << qint64(0);
    QTest::newRow("string sign only") << QByteArray("\"-\"") << qint64(4) << qint64(4);
    QTest::newRow("string empty") << QByteArray("\"\"") << qint64(4) << qint64(4);
    QTest::newRow("missing") << QByteArray() << qint64(4) << qint64(4);
    QTest::newRow("null") << QByteArray("null") << qint64(4) << qint64(4);
    QTest::newRow("array") << QByteArray("[1]") << qint64(4) << qint64(4);
    QTest::newRow("object") << QByteArray("{}") << qint64(4) << qint64(4);
    // The largest qint64 is read exactly; anything past it in either direction clamps to MAX64 or
    // MIN64 instead of wrapping.
    QTest::newRow("int64 max") << QByteArray("9223372036854775807") << qint64(0) << MAX64;
    QTest::newRow("huge whole clamps")
        << QByteArray("99999999999999999999999") << qint64(0) << MAX64;
    QTest::newRow("huge negative clamps")
        << QByteArray("-99999999999999999999999") << qint64(0) << MIN64;
    QTest::newRow("huge float clamps") << QByteArray("1e300") << qint64(0) << MAX64;
    // The most negative qint64, read exactly from a string.
    QTest::newRow("string int64 min")
        << QByteArray("\"-9223372036854775808\"") << qint64(0) << MIN64;
    QTest::newRow("huge string clamps")
        << QByteArray("\"99_999_999_999_999_999_999\"") << qint64(0) << MAX64;
}

void TestModels::int_reader()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, fallback);
    QFETCH(qint64, expected);
    QCOMPARE(_int(ptr(raw_value(json)), fallback), expected);
    const QString differs = direct_read_differs(in_every_field(json));
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::opt_float_reader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("expected");
    QTest::newRow("whole") << QByteArray("2") << true << 2.0;
    QTest::newRow("float") << QByteArray("-2.25") << true << -2.25;
    // A whole -0 gives +0.0 while a float -0.0 keeps its sign; the signbit check in
    // opt_float_reader tells the two apart.
    QTest::newRow("whole minus zero") << QByteArray("-0") << true << 0.0;
    QTest::newRow("float minus zero") << QByteArray("-0.0") << true << -0.0;
    QTest::newRow("true") << QByteArray("true") << true << 1.0;
    QTest::newRow("false") << QByteArray("false") << true << 0.0;
    QTest::newRow("string whole") << QByteArray("\"3\"") << true << 3.0;
    QTest::newRow("string padded") << QByteArray("\" 2.5 \"") << true << 2.5;
    QTest::newRow("string no int part") << QByteArray("\".5\"") << true << 0.5;
    QTest::newRow("string no fraction") << QByteArray("\"5.\"") << true << 5.0;
    QTest::newRow("string exponent") << QByteArray("\"+1E5\"") << true << 1e5;
    QTest::newRow("string neg exponent") << QByteArray("\"-2e-3\"") << true << -2e-3;
    QTest::newRow("string underscores") << QByteArray("\"1_000.5\"") << true << 1000.5;
    // Underflow yields a present 0.0, but overflow yields no value at all.
    QTest::newRow("string underflow") << QByteArray("\"1e-400\"") << true << 0.0;
    QTest::newRow("string overflow") << QByteArray("\"1e400\"") << false << 0.0;
    // 400 nines overflow even behind leading zeros; 400 zeros after the point still underflow,
    // here to a signed -0.0.
    QTest::newRow("string long overflow")
        << QByteArray("\"00" + QByteArray(400, '9') + ".5\"") << false << 0.0;
    QTest::newRow("string long underflow")
        << QByteArray("\"-0." + QByteArray(400, '0') + "1\"") << true << -0.0;
    QTest::newRow("string word") << QByteArray("\"abc\"") << false << 0.0;
    // The words inf and nan are refused inside strings, just as the bare NaN and Infinity literals
    // give no value.
    QTest::newRow("string inf") << QByteArray("\"inf\"") << false << 0.0;
    QTest::newRow("string nan") << QByteArray("\"nan\"") << false << 0.0;
    QTest::newRow("string point only") << QByteArray("\".\"") << false << 0.0;
    QTest::newRow("string bare exponent") << QByteArray("\"1e\"") << false << 0.0;
    QTest::newRow("string bad underscore") << QByteArray("\"1_.5\"") << false << 0.0;
    QTest::newRow("string empty") << QByteArray("\"\"") << false << 0.0;
    QTest::newRow("nan") << QByteArray("NaN") << false << 0.0;
    QTest::newRow("infinity") << QByteArray("-Infinity") << false << 0.0;
    QTest::newRow("float overflow") << QByteArray("1e400") << false << 0.0;
    // A whole number of 401 digits cannot be held as a double, so it gives no value, like the
    // float overflow.
    QTest::newRow("whole past double") << QByteArray("1" + QByteArray(400, '0')) << false << 0.0;
    QTest::newRow("missing") << QByteArray() << false << 0.0;
    QTest::newRow("null") << QByteArray("null") << false << 0.0;
    QTest::newRow("array") << QByteArray("[1]") << false << 0.0;
}

void TestModels::opt_float_reader()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, present);
    QFETCH(double, expected);
    const auto v = _opt_float(ptr(raw_value(json)));
    // Presence is compared first, so *v is only read when a value is expected.
    QCOMPARE(v.has_value(), present);
    if (present) {
        QCOMPARE(*v, expected);
        QCOMPARE(std::signbit(*v), std::signbit(expected)); // -0.0 and 0.0 compare equal
    }
    const QString differs = direct_read_differs(in_every_field(json));
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::link_from_dict_defaults()
{
    // Only the url is given; every other field must take its default.
    const Link a = Link::from_dict(object(R"({"url": "https://a.example"})"));
    QVERIFY(is_id(a.id));
    QCOMPARE(a.url, QStringLiteral("https://a.example"));
    QCOMPARE(a.title, QString());
    QCOMPARE(a.description, QString());
    // category_id, color, x and y are optional: when absent they are unset, which differs from the
    // empty strings kept in the "empty strings kept" row.
    QVERIFY(!a.category_id);
    QCOMPARE(a.order, qint64(0));
    QVERIFY(!a.color);
    QVERIFY(!a.x && !a.y);

    // An empty or null id is replaced afresh at every read.
    const JsonObject empty_id = object(R"({"id": "", "url": "u"})");
    // Two reads of the same dict give different ids, so an empty or null id is never kept or
    // cached.
    QVERIFY(Link::from_dict(empty_id).id != Link::from_dict(empty_id).id);
    const JsonObject null_id = object(R"({"id": null})");
    QVERIFY(is_id(Link::from_dict(null_id).id));
    QVERIFY(Link::from_dict(null_id).id != Link::from_dict(null_id).id);
}

void TestModels::link_fields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected"); // the record as written back
    QTest::newRow("all kept")
        << QByteArray(
               R"({"id": "abc", "title": "T", "url": "u", "description": "d", "category_id": "c",
            "order": 3, "color": "#112233", "x": 1.5, "y": 2.0})")
        << QByteArray(
               R"({"id": "abc", "title": "T", "url": "u", "description": "d", "category_id": "c",
            "order": 3, "color": "#112233", "x": 1.5, "y": 2.0})");
    // Worked through the code: id 7 gives "7", title 2.50 gives "2.5", url true gives "True" and
    // description null gives "". category_id 5 and color 1 become null, because only strings are
    // kept there. order "7" gives 7, x "3" gives 3.0 and y NaN gives null.
    QTest::newRow("lenient kinds")
        << QByteArray(
               R"({"id": 7, "title": 2.50, "url": true, "description": null, "category_id": 5,
            "order": "7", "color": 1, "x": "3", "y": NaN})")
        << QByteArray(
               R"({"id": "7", "title": "2.5", "url": "True", "description": "", "category_id": null,
            "order": 7, "color": null, "x": 3.0, "y": null})");
    // Known keys are written in their fixed order, followed by unknown ones in the order they were
    // read.
    QTest::newRow("unknown keys kept after the known ones")
        << QByteArray(R"({"tags": ["a", {"b": null}], "id": "i", "pinned": true, "x": 1})")
        << QByteArray(
               R"({"id": "i", "title": "", "url": "", "description": "", "category_id": null,
            "order": 0, "color": null, "x": 1.0, "y": null, "tags": ["a", {"b": null}],
            "pinned": true})");
    // Empty strings stay empty rather than becoming null. An order of "7.5" is not a whole number,
    // so it falls back to 0.
    QTest::newRow("empty strings kept")
        << QByteArray(R"({"id": "i", "category_id": "", "color": "", "x": 2, "order": "7.5"})")
        << QByteArray(
               R"({"id": "i", "title": "", "url": "", "description": "", "category_id": "",
            "order": 0, "color": "", "x": 2.0, "y": null})");
    // An array id reads as the text "[]", which is not empty, so it is kept rather than replaced.
    // The bad x and the overflowing y both become null.
    QTest::newRow("array id is not empty")
        << QByteArray(R"({"id": [], "x": "abc", "y": 1e400})")
        << QByteArray(
               R"({"id": "[]", "title": "", "url": "", "description": "", "category_id": null,
            "order": 0, "color": null, "x": null, "y": null})");
}

void TestModels::link_fields()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    // Both sides pass through write_json with the same line ending, so key order and number form
    // are compared as well as the values.
    const JsonObject got = Link::from_dict(object(json)).to_dict();
    QCOMPARE(write_json(got, LineEnding::LF), write_json(object(expected), LineEnding::LF));
    // The link is wrapped in a library, so the direct reader must read the same record.
    const QString differs = direct_read_differs("{\"links\": [" + json + "]}");
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::category_fields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("order");
    QTest::addColumn<bool>("collapsed");
    QTest::newRow("plain") << QByteArray(R"({"name": "Work", "order": 2, "collapsed": true})")
                           << "Work" << qint64(2) << true;
    // A missing or empty name becomes "New Category", but a blank name of spaces is kept as it is.
    QTest::newRow("missing all") << QByteArray("{}") << "New Category" << qint64(0) << false;
    QTest::newRow("empty name") << QByteArray(R"({"name": ""})") << "New Category" << qint64(0)
                                << false;
    QTest::newRow("blank name kept")
        << QByteArray(R"({"name": "  "})") << "  " << qint64(0) << false;
    // The order is truncated toward zero: -1.5 gives -1.
    QTest::newRow("number name") << QByteArray(R"({"name": 5, "order": -1.5})") << "5" << qint64(-1)
                                 << false;
    // collapsed follows truthiness: a non-empty string (even "false"), NaN and a non-empty array
    // are true, while 0, -0.0, "", {} and null are false.
    QTest::newRow("collapsed string false")
        << QByteArray(R"({"collapsed": "false"})") << "New Category" << qint64(0) << true;
    QTest::newRow("collapsed nan")
        << QByteArray(R"({"collapsed": NaN})") << "New Category" << qint64(0) << true;
    QTest::newRow("collapsed [0]")
        << QByteArray(R"({"collapsed": [0]})") << "New Category" << qint64(0) << true;
    QTest::newRow("collapsed 0") << QByteArray(R"({"collapsed": 0})") << "New Category" << qint64(0)
                                 << false;
    QTest::newRow("collapsed -0.0")
        << QByteArray(R"({"collapsed": -0.0})") << "New Category" << qint64(0) << false;
    QTest::newRow("collapsed empty string")
        << QByteArray(R"({"collapsed": ""})") << "New Category" << qint64(0) << false;
    QTest::newRow("collapsed {}") << QByteArray(R"({"collapsed": {}})") << "New Category"
                                  << qint64(0) << false;
    QTest::newRow("collapsed null")
        << QByteArray(R"({"collapsed": null})") << "New Category" << qint64(0) << false;
}

void TestModels::category_fields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(qint64, order);
    QFETCH(bool, collapsed);
    const Category c = Category::from_dict(object(json));
    QVERIFY(is_id(c.id));
    QCOMPARE(c.name, name);
    QCOMPARE(c.order, order);
    QCOMPARE(c.collapsed, collapsed);
    // The folder is wrapped in a library, so the direct reader must read the same record.
    const QString differs = direct_read_differs("{\"categories\": [" + json + "]}");
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::records_round_trip()
{
    Link l;
    l.title = QStringLiteral("tab\tand \u00e9");
    l.category_id = QStringLiteral("cat");
    l.order = 4;
    l.color = QStringLiteral("#abcdef");
    l.x = GridCoord{2.5, false};

    const JsonObject d = l.to_dict();
    QStringList keys;
    // The dict iterates as key–value pairs in insertion order, so the list shows the order in
    // which to_dict writes the keys.
    for (const auto &m : d)
        keys << m.first;
    QCOMPARE(keys, QStringList({"id", "title", "url", "description", "category_id", "order",
                                "color", "x", "y"}));
    // A dict read back gives an equal record, id included, because to_dict writes the id that
    // from_dict then keeps.
    QCOMPARE(Link::from_dict(d), l);

    Category c;
    c.name = QStringLiteral("Work");
    c.order = 3;
    c.collapsed = true;
    keys.clear();
    for (const auto &m : c.to_dict())
        keys << m.first;
    QCOMPARE(keys, QStringList({"id", "name", "order", "collapsed"}));
    QCOMPARE(Category::from_dict(c.to_dict()), c);
}

void TestModels::coordinates_keep_their_form()
{
    Link l;
    l.id = QStringLiteral("a");
    l.x = GridCoord::from_int(4);
    l.y = GridCoord::from_int(1);
    // Written with no folders. Each coordinate from from_int appears without a point, "x" followed
    // by a comma and "y" last in the record.
    const QByteArray dropped = write_json(library_to_json({}, {l}), LineEnding::LF);
    QVERIFY2(dropped.contains("\"x\": 4,\n") && dropped.contains("\"y\": 1\n"), dropped);

    // Once read back, the same coordinates are written as 4.0 and 1.0: reading gives the float
    // form, as the link_fields rows also show.
    const auto lib = orvane::accept_library(*parse_json(dropped));
    QVERIFY(lib);
    const QByteArray reread = write_json(library_to_json({}, lib->links), LineEnding::LF);
    QVERIFY2(reread.contains("\"x\": 4.0,\n") && reread.contains("\"y\": 1.0\n"), reread);
}

void TestModels::accept_library_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("categories");
    QTest::addColumn<int>("links");
    // A top-level key other than categories and links is allowed, and counts are taken from both
    // arrays.
    QTest::newRow("both arrays")
        << QByteArray(R"({"categories": [{"name": "A"}], "links": [{}, {}], "other": 1})") << true
        << 1 << 2;
    // Entries in links that are not objects are skipped, so only the one object counts.
    QTest::newRow("non-objects skipped")
        << QByteArray(R"({"links": [1, "s", null, [], {"url": "u"}]})") << true << 0 << 1;
    QTest::newRow("both missing") << QByteArray("{}") << true << 0 << 0;
    // A falsy value in place of an array ({}, 0, false, "", null, 0.0) counts as an empty list. A
    // truthy non-array value ("x", true, {"a": 1}, 1, NaN) rejects the whole library.
    QTest::newRow("empty values") << QByteArray(R"({"categories": {}, "links": 0})") << true << 0
                                  << 0;
    QTest::newRow("more empty values")
        << QByteArray(R"({"categories": false, "links": ""})") << true << 0 << 0;
    QTest::newRow("null and 0.0") << QByteArray(R"({"categories": null, "links": 0.0})") << true
                                  << 0 << 0;
    QTest::newRow("links string") << QByteArray(R"({"categories": [{}], "links": "x"})") << false
                                  << 0 << 0;
    QTest::newRow("links true") << QByteArray(R"({"links": true})") << false << 0 << 0;
    QTest::newRow("links object") << QByteArray(R"({"links": {"a": 1}})") << false << 0 << 0;
    QTest::newRow("categories number")
        << QByteArray(R"({"categories": 1, "links": []})") << false << 0 << 0;
    QTest::newRow("links nan") << QByteArray(R"({"links": NaN})") << false << 0 << 0;
    // The top level must be an object; an array, string or number is rejected.
    QTest::newRow("top array") << QByteArray(R"([{"links": []}])") << false << 0 << 0;
    QTest::newRow("top string") << QByteArray(R"("links")") << false << 0 << 0;
    QTest::newRow("top number") << QByteArray("0") << false << 0 << 0;
}

void TestModels::accept_library()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    QFETCH(int, categories);
    QFETCH(int, links);
    // raw_value is never empty for these rows, so the dereference is sound.
    const auto lib = orvane::accept_library(*raw_value(json));
    QCOMPARE(lib.has_value(), accepted);
    if (lib) {
        QCOMPARE(int(lib->categories.size()), categories);
        QCOMPARE(int(lib->links.size()), links);
    }
    // The direct reader must accept or reject each of these texts just as the tree path does.
    const QString differs = direct_read_differs(json);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::library_written_directly_data()
{
    QTest::addColumn<Library>("library");
    QTest::addColumn<int>("ending");

    // Each copy drops one kind of record, so the writer's handling of an empty categories or links
    // list is covered.
    Library links_only = every_field_form();
    links_only.categories.clear();
    Library categories_only = every_field_form();
    categories_only.links.clear();

    QTest::newRow("empty") << Library() << int(LineEnding::LF);
    QTest::newRow("links only") << links_only << int(LineEnding::LF);
    QTest::newRow("categories only") << categories_only << int(LineEnding::CRLF);
    QTest::newRow("every form, LF") << every_field_form() << int(LineEnding::LF);
    QTest::newRow("every form, CRLF") << every_field_form() << int(LineEnding::CRLF);
    QTest::newRow("every form, native") << every_field_form() << int(LineEnding::Native);
    Library many = every_field_form();
    // Doubling six times turns the 7 links of every_field_form into 7 × 64 = 448 links.
    for (int i = 0; i < 6; ++i)
        many.links.insert(many.links.end(), many.links.begin(), many.links.end());
    QTest::newRow("many links, CRLF") << many << int(LineEnding::CRLF);
}

void TestModels::library_written_directly()
{
    QFETCH(Library, library);
    QFETCH(int, ending);
    // The reference bytes come from building the whole tree and writing it; the direct writer must
    // produce exactly the same bytes.
    const QByteArray expected = write_json(
        library_to_json(library.categories, library.links, library.extra), LineEnding(ending));
    const QByteArray written =
        write_library_json(library.categories, library.links, LineEnding(ending), library.extra);
    QCOMPARE(written, expected);

    // Read back, every record and every unknown key at each level is the same.
    const auto again = orvane::accept_library(*parse_json(written));
    QVERIFY(again);
    // Whole folders are compared, and only the extra member of each link. Ids and other link
    // fields are covered by direct_read_differs below.
    QVERIFY(again->categories == library.categories);
    QCOMPARE(again->extra, library.extra);
    QCOMPARE(again->links.size(), library.links.size());
    for (size_t i = 0; i < library.links.size(); ++i)
        QCOMPARE(again->links[i].extra, library.links[i].extra);
    const QString differs = direct_read_differs(expected);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // In pieces, made by several threads at once: the same bytes in order,
    // each link seen once; a failed write stops it.
    for (const int threads : {1, 3}) {
        for (const std::size_t per_piece : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
            QByteArray joined;
            // The counters are atomic because the link callback can run on several threads at
            // once. Each index must be counted exactly once.
            std::vector<std::atomic<int>> seen(library.links.size());
            QVERIFY(write_library_pieces(
                library.categories, library.links, LineEnding(ending), library.extra,
                [&seen](std::size_t i, const Link &) { ++seen[i]; },
                [&joined](const QByteArray &piece) {
                    joined += piece;
                    return true;
                },
                threads, per_piece));
            QCOMPARE(joined, expected);
            // Each counter must be exactly 1: no link skipped and none visited twice.
            QVERIFY(std::all_of(seen.begin(), seen.end(), [](const auto &n) { return n == 1; }));

            int puts = 0;
            // The sink returns true on its first call (puts 1) and false on its second (puts 2).
            // The write must then report failure, and puts staying at 2 shows nothing more was
            // passed on.
            QVERIFY(!write_library_pieces(
                library.categories, library.links, LineEnding(ending), library.extra, {},
                [&puts](const QByteArray &) { return ++puts < 2; }, threads, per_piece));
            QCOMPARE(puts, 2);
        }
    }
}

// Cases that only reading straight into records could get wrong: repeated
// names, escaped names, members of other kinds, nesting, the text's edges.
void TestModels::direct_reader_data()
{
    QTest::addColumn<QByteArray>("json");
    // These two differ by one bracket, so the rows below test both sides of the nesting limit.
    const QByteArray deepest = QByteArray(997, '[') + QByteArray(997, ']');
    const QByteArray too_deep = QByteArray(998, '[') + QByteArray(998, ']');
    // Repeated keys where the later value is of another kind; the direct reader must settle each
    // one the way the tree does.
    QTest::newRow("links repeated, last a number") << jq("{'links': [{'title': 'a'}], 'links': 5}");
    QTest::newRow("links repeated, last empty") << jq("{'links': [{}], 'links': 0}");
    QTest::newRow("links repeated, last an array")
        << jq("{'links': 7, 'categories': [{}], 'links': [{'title': 'b'}], 'categories': []}");
    QTest::newRow("links repeated, both arrays")
        << jq("{'links': [{'title': 'a'}], 'links': [{'title': 'b'}, {}]}");
    QTest::newRow("fields repeated")
        << jq("{'links': [{'id': 'a', 'title': 'x', 'title': 'y', 'id': '', 'x': 1, 'x': null}],"
              " 'categories': [{'name': 'n', 'name': '', 'collapsed': 1, 'collapsed': 0}]}");
    // category_id of every kind: strings, numbers, null, empty, repeated, an array, an escaped
    // key, and an id naming no folder.
    QTest::newRow("folder ids of every kind") << jq(
        "{'categories': [{'id': 'a'}, {'id': 'b'}], 'links': [{'category_id': 'a'}, "
        "{'category_id': 5}, {'category_id': null}, {'category_id': ''}, {'category_id': "
        "'a', 'category_id': 'b'}, {'category_id': 'a', 'category_id': 7}, {}, {'category_id': "
        "['a']}, {'c\\u0061tegory_id': 'b'}, "
        "{'category_id': 'gone', 'title': 'x\\u00e9'}]}");
    QTest::newRow("escaped names") << jq(
        "{'l\\u0069nks': [{'t\\u0069tle': 'x', '\\u0069d': 'i'}], 'categories': [{'n\\u0061me': "
        "'N'}]}");
    // Unknown members hold values of every kind, including a nested "links" key that is not the
    // top-level one; the direct reader must skip or keep them as the tree does.
    QTest::newRow("members of every kind")
        << jq("{'version': 2, 'meta': {'a': [1, {'b': null}], 'links': 3}, 'links': [{'title': "
              "'t', 'extra': {'deep': [[]]}, 'url': ['u', 1]}, [], 'x', 0, null], 'tail': 'x'}");
    QTest::newRow("nesting at the limit") << "{\"links\": [{\"x\": " + deepest + "}]}";
    QTest::newRow("nesting past the limit") << "{\"links\": [{\"x\": " + too_deep + "}]}";
    QTest::newRow("nesting past the limit elsewhere") << "{\"other\": [" + too_deep + "]}";
    QTest::newRow("texts of several bytes")
        << QByteArray("{\"links\": [{\"title\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \\u00e9 "
                      "\\ud83d\\ude00 \\ud83d \\\" \\\\ \\/\\b\\f\\n\\r\\t\"}]}");
    // Numbers that overflow, underflow, or are NaN or Infinity, in fields read as integers,
    // coordinates and text.
    QTest::newRow("numbers of every form")
        << jq("{'links': [{'order': -0, 'x': 1e400, 'y': -1.5e-3}, {'order': "
              "123456789012345678901234, 'x': -Infinity, 'y': NaN, 'color': 0.0}]}");
    QTest::newRow("whitespace around everything")
        << QByteArray(" \t\r\n{ \"links\" :\n[ { \"title\" : \"a\" } , { } ] }\r\n ");
    QTest::newRow("empty object") << QByteArray("{}");
    // Empty text and whitespace alone are not a document; the readers must reject them exactly as
    // the tree path does.
    QTest::newRow("empty text") << QByteArray();
    QTest::newRow("only whitespace") << QByteArray(" \n ");
    // A leading byte-order mark, which the direct reader must treat as the tree path does.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}");
    QTest::newRow("trailing text") << jq("{'links': []} x");
    QTest::newRow("two documents") << QByteArray("{}{}");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"links\": [{\"title\": \"a\xff\"}]}");
    QTest::newRow("control character") << QByteArray("{\"links\": [{\"title\": \"a\x01\"}]}");
    QTest::newRow("missing comma") << jq("{'links': [{} {}]}");
    QTest::newRow("trailing comma") << jq("{'links': [{},]}");
    // Text cut off inside a number, so the number's end coincides with the end of the input.
    QTest::newRow("cut inside a number") << jq("{'links': [{'order': 12");
}

void TestModels::direct_reader()
{
    QFETCH(QByteArray, json);
    const QString differs = direct_read_differs(json);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

void TestModels::direct_reader_every_prefix()
{
    // Every cut of a small library, so each token meets the text's end.
    const QByteArray json =
        jq("{'categories': [{'id': 'c', 'name': 'Caf\\u00e9', 'order': 1, 'collapsed': true}],"
           " 'links': [{'id': 'a', 'title': 'T\xc3\xa9', 'url': 'u', 'description': null,"
           " 'category_id': 'c', 'order': -12, 'color': '#fff', 'x': 2.5e1, 'y': false},"
           " {'title': NaN, 'x': -Infinity, 'order': 7}], 'more': [null, true, {}]}");
    // Runs n up to the full length inclusive, so the complete text is checked too; each cut is
    // checked with every piece size.
    for (qsizetype n = 0; n <= json.size(); ++n) {
        const QString differs = direct_read_differs(json.left(n));
        QVERIFY2(differs.isEmpty(), qPrintable(QStringLiteral("cut at %1: ").arg(n) + differs));
    }
}

void TestModels::direct_reader_read_error()
{
    // A device that fails after a whole document, as a disk can: what was
    // read so far must not count as all of it.
    class Failing : public QIODevice
    {
    public:
        // The document is handed out once; after that the text is empty and each read returns -1.
        QByteArray text = "{\"links\": [{}]}";

    protected:
        qint64 readData(char *data, qint64 max) override
        {
            if (text.isEmpty())
                return -1;
            // Copies as much as the caller asked for, up to what is left, and drops it from the
            // text.
            const qint64 n = std::min(max, qint64(text.size()));
            std::memcpy(data, text.constData(), size_t(n));
            text.remove(0, n);
            return n;
        }
        qint64 writeData(const char *, qint64) override { return -1; }
    };
    Failing device;
    // Unbuffered, so each read by read_library reaches readData directly and meets the error after
    // the whole document.
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // A size of 0 with pieces of 4 bytes. The read must fail because the device reports an error,
    // even though the bytes received form a whole document.
    QVERIFY(!read_library(device, 0, 4));
}

QTEST_GUILESS_MAIN(TestModels)
// A large file has the second half of its links read on another thread from
// a place that looks like an element's start; whatever that place is, the
// result is the tree's, and each link is seen once, in order.
void TestModels::split_reading_data()
{
    QTest::addColumn<QByteArray>("json");
    // Four doublings turn the 7 links into 7 × 16 = 112, enough for a second half to read in
    // parallel.
    Library many = every_field_form();
    for (int i = 0; i < 4; ++i)
        many.links.insert(many.links.end(), many.links.begin(), many.links.end());
    const QByteArray written =
        write_library_json(many.categories, many.links, LineEnding::LF, many.extra);
    QTest::newRow("as written") << written;
    QTest::newRow("as written, CR LF")
        << write_library_json(many.categories, many.links, LineEnding::CRLF, many.extra);
    QTest::newRow("links first, objects on their own lines inside links")
        << jq("{'links': [\n{'title': 'a', 'x': [\n{'n': 1},\n{'n': 2}]},\n{'title': 'b'},\n"
              "{'title': 'c', 'y': {'z': [\n{},\n{}]}},\n{'url': 'd'}\n],\n"
              "'categories': [\n{'name': 'F'},\n{'name': 'G'}\n], 'v': [\n{},\n{}]}");
    QTest::newRow("links repeated")
        << jq("{'links': [\n{'title': 'a'},\n{'title': 'b'}\n],\n"
              "'links': [\n{'title': 'c'},\n{'title': 'd'},\n5,\n{'title': 'e'}\n]}");
    // The inserted newline, brace and comma make the text unparsable wherever they land, because a
    // raw newline is a control character inside a string and "{," is invalid outside one. Both
    // reads must reject it as the tree does.
    QByteArray broken = written;
    broken.insert(broken.size() * 3 / 4, "\n{,");
    QTest::newRow("broken in the second half") << broken;
    broken = written;
    broken.insert(broken.size() / 4, "\n{,");
    QTest::newRow("broken in the first half") << broken;
}

void TestModels::split_reading()
{
    QFETCH(QByteArray, json);
    // The tree result is the expected value for every split point tried below.
    const std::optional<Library> expected = tree_library(json);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("links.json")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
    file.close();

    // Setting the minimum size to 0 forces a split even for these small files; _read_split_from
    // chooses where the second half starts. Both are restored after the loop.
    const qint64 min_size = _read_split_min_size;
    _read_split_min_size = 0;
    // Tries about 300 start offsets: a 30000-byte text gives a step of 100, and a text under 300
    // bytes gives a step of 1.
    const qsizetype step = std::max<qsizetype>(1, json.size() / 300);
    for (qsizetype from = 0; from < json.size(); from += step) {
        _read_split_from = from;
        // The file is reopened for each read, so the record reader and the outline reader both
        // start at byte 0.
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        std::vector<std::size_t> seen;
        const std::optional<Library> got = read_library(
            file, file.size(), 64, [&seen](std::size_t i, const Link &) { seen.push_back(i); });
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const std::optional<LibraryOutline> outline = outline_library(file, file.size(), 64);
        file.close();
        QString differs = library_differs(got, expected);
        if (differs.isEmpty())
            differs = outline_differs(outline, expected);
        QVERIFY2(differs.isEmpty(), qPrintable(differs + QStringLiteral(" (from %1)").arg(from)));
        if (got) {
            // A repeated member starts the count again; the last run is the result.
            const auto last_run = std::find(seen.rbegin(), seen.rend(), std::size_t(0));
            QCOMPARE(std::size_t(last_run - seen.rbegin()) + (got->links.empty() ? 0 : 1),
                     got->links.size());
            // Each index follows the previous one or restarts at 0, so within a run every link is
            // reported once and in order.
            for (std::size_t i = 1; i < seen.size(); ++i)
                QVERIFY(seen[i] == seen[i - 1] + 1 || seen[i] == 0);
        }
    }
    _read_split_min_size = min_size;
    _read_split_from = -1;
}

#include "tst_models.moc"
