// The command line, the orvane: link and the connection's message.
#include "core/launch_request.h"

#include <QTest>

using namespace orvane;

Q_DECLARE_METATYPE(orvane::CommandLine::Kind)

namespace {

// The plain activation request as bytes. Each decode_message call receives it as the request it
// accepts as Activate; the table checks that a prefix of it waits for more and that anything past
// it is refused.
const QByteArray ACTIVATE = QByteArrayLiteral("activate\n");

// Builds a message header: MESSAGE_MAGIC, one version byte, then the payload size in four bytes
// with the highest byte first. For example, size 10 appends 00 00 00 0A after the version byte.
// version defaults to MESSAGE_VERSION, so a row can pass another version to test refusal.
QByteArray header(quint32 size, char version = MESSAGE_VERSION)
{
    QByteArray out = MESSAGE_MAGIC;
    out.append(version);
    // shift takes the values 24, 16, 8 and 0. A size of 0x01020304 therefore appends the bytes 01
    // 02 03 04 in that order.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((size >> shift) & 0xff));
    return out;
}

} // namespace

class TestLaunchRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void command_line_data();
    void command_line();
    void scheme_link_data();
    void scheme_link();
    void message_round_trip();
    void message_states_data();
    void message_states();
};

// Each row gives the arguments and the expected kind, address, title and folder. The three text
// columns stay empty when no add request is made.
void TestLaunchRequest::command_line_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Kind>("kind");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder");

    QTest::newRow("nothing") << QStringList() << CommandLine::Start << ""
                             << ""
                             << "";
    // --help decides the kind even when it comes after a complete --add.
    QTest::newRow("help wins") << QStringList{"--add", "https://a.example", "--help"}
                               << CommandLine::Help << ""
                               << ""
                               << "";
    QTest::newRow("version") << QStringList{"--version"} << CommandLine::Version << ""
                             << ""
                             << "";
    QTest::newRow("add with title and folder")
        << QStringList{"--add", "https://a.example/x", "--title", "A page", "--folder", "Work"}
        << CommandLine::Add << "https://a.example/x"
        << "A page"
        << "Work";
    // Options may come before the address. A bare address counts as --add. When an orvane link is
    // given, --title replaces the link's own title.
    QTest::newRow("options before the address")
        << QStringList{"--folder", "Work", "--add", "https://a.example"} << CommandLine::Add
        << "https://a.example"
        << ""
        << "Work";
    QTest::newRow("a bare address")
        << QStringList{"https://a.example"} << CommandLine::Add << "https://a.example"
        << ""
        << "";
    QTest::newRow("an orvane link, its title overridden")
        << QStringList{"--title", "Mine", "orvane://add?url=https%3A%2F%2Fa.example&title=Theirs"}
        << CommandLine::Add << "https://a.example"
        << "Mine"
        << "";
    // Each of these rows is Invalid: a lone --add, two addresses, an unknown option, a title with
    // no address, and an orvane link whose url uses file:.
    QTest::newRow("--add without a value") << QStringList{"--add"} << CommandLine::Invalid << ""
                                           << ""
                                           << "";
    QTest::newRow("two addresses")
        << QStringList{"https://a.example", "https://b.example"} << CommandLine::Invalid << ""
        << ""
        << "";
    QTest::newRow("an unknown option") << QStringList{"--frobnicate"} << CommandLine::Invalid << ""
                                       << ""
                                       << "";
    QTest::newRow("a title without an address")
        << QStringList{"--title", "T"} << CommandLine::Invalid << ""
        << ""
        << "";
    QTest::newRow("an orvane link to a file")
        << QStringList{"orvane://add?url=file:///etc/passwd"} << CommandLine::Invalid << ""
        << ""
        << "";
}

// Besides the fields, checks that error is filled exactly when the kind is Invalid, and is empty
// for Start, Help, Version and Add.
void TestLaunchRequest::command_line()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Kind, kind);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QString, folder);

    const CommandLine command = parse_command_line(arguments);
    QCOMPARE(command.kind, kind);
    QCOMPARE(command.add.url, url);
    QCOMPARE(command.add.title, title);
    QCOMPARE(command.add.folder, folder);
    QCOMPARE(command.error.isEmpty(), kind != CommandLine::Invalid);
}

// taken says whether the link is accepted. url and title are the values expected after
// percent-decoding.
void TestLaunchRequest::scheme_link_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");

    // %C3%A9 is the UTF-8 encoding of é, %26 is &, %20 is a space and %2B is +. The encoded &
    // inside url must stay part of the address and must not split the link's own parameters, so
    // the decoded url keeps its query q=1&r=é.
    QTest::newRow("encoded characters")
        << "orvane://"
           "add?url=https%3A%2F%2Fa.example%2Fs%3Fq%3D1%26r%3D%C3%A9&title=Caf%C3%A9%20%26%"
           "20bar%2B"
        << true << QString::fromUtf8("https://a.example/s?q=1&r=\u00e9")
        << QString::fromUtf8("Caf\u00e9 & bar+");
    // An undecoded url value containing :// and / is taken as it stands.
    QTest::newRow("no encoding needed")
        << "orvane://add?url=https://a.example/&title=A" << true << "https://a.example/"
        << "A";
    // The scheme and the action are matched without regard to case.
    QTest::newRow("scheme and action in capitals")
        << "ORVANE://ADD?url=https%3A%2F%2Fa.example" << true << "https://a.example"
        << "";
    // The form without // after the colon is accepted too.
    QTest::newRow("without the slashes")
        << "orvane:add?url=https%3A%2F%2Fa.example" << true << "https://a.example"
        << "";
    // A link is refused when url is absent or empty, even if a title is present.
    QTest::newRow("missing url") << "orvane://add?title=A" << false << ""
                                 << "";
    QTest::newRow("empty url") << "orvane://add?url=&title=A" << false << ""
                               << "";
    // A javascript: or file: address is refused in any case and whether or not it is
    // percent-encoded. An address without a scheme is refused, as is any action other than add or
    // any scheme other than orvane.
    QTest::newRow("javascript: refused") << "orvane://add?url=javascript%3Aalert(1)" << false << ""
                                         << "";
    QTest::newRow("JavaScript: in capitals refused")
        << "orvane://add?url=JavaScript:alert(1)" << false << ""
        << "";
    QTest::newRow("file: refused") << "orvane://add?url=file%3A%2F%2F%2Fetc%2Fpasswd" << false << ""
                                   << "";
    QTest::newRow("a bare host refused") << "orvane://add?url=a.example" << false << ""
                                         << "";
    QTest::newRow("another action") << "orvane://delete?url=https%3A%2F%2Fa.example" << false << ""
                                    << "";
    QTest::newRow("another scheme") << "https://add?url=https%3A%2F%2Fa.example" << false << ""
                                    << "";
}

void TestLaunchRequest::scheme_link()
{
    QFETCH(QString, link);
    QFETCH(bool, taken);
    QFETCH(QString, url);
    QFETCH(QString, title);

    // A refused link must fill error and an accepted one must leave it empty. The address and
    // title are compared only when a request came back.
    QString error;
    const std::optional<AddRequest> request = parse_scheme_link(link, &error);
    QCOMPARE(request.has_value(), taken);
    QCOMPARE(error.isEmpty(), taken);
    if (request) {
        QCOMPARE(request->url, url);
        QCOMPARE(request->title, title);
    }
}

void TestLaunchRequest::message_round_trip()
{
    // The address is not ASCII, and the title holds quotes and a newline. All of these must come
    // back unchanged after encoding and decoding, along with the folder.
    const AddRequest request{QStringLiteral("https://a.example/\u00e9"),
                             QStringLiteral("Title \"quoted\"\nand more"), QStringLiteral("Work")};
    const std::optional<QByteArray> message = encode_add_message(request);
    QVERIFY(message);
    // The encoded message, header included, fits within MAX_MESSAGE_SIZE.
    QVERIFY(message->size() <= MAX_MESSAGE_SIZE);
    const Message read = decode_message(*message, ACTIVATE);
    QCOMPARE(read.state, Message::Add);
    QVERIFY(read.add == request);
    // Any beginning of it waits for the rest.
    for (qsizetype n : {qsizetype(1), qsizetype(4), qsizetype(9), message->size() - 1})
        QCOMPARE(decode_message(message->left(n), ACTIVATE).state, Message::Incomplete);

    // Too large to send at all.
    AddRequest huge = request;
    // A title of MAX_MESSAGE_SIZE characters alone makes the message too large, so
    // encode_add_message returns an empty optional.
    huge.title = QString(MAX_MESSAGE_SIZE, QLatin1Char('t'));
    QVERIFY(!encode_add_message(huge));
}

void TestLaunchRequest::message_states_data()
{
    QTest::addColumn<QByteArray>("received");
    // The expected state is stored and compared as an int.
    QTest::addColumn<int>("state");

    // A smallest valid payload: a JSON object whose url is text.
    const QByteArray object = R"({"url": "https://a.example"})";
    QTest::newRow("the old request") << ACTIVATE << int(Message::Activate);
    QTest::newRow("the old request, begun") << QByteArray("activ") << int(Message::Incomplete);
    QTest::newRow("the old request and more") << ACTIVATE + "x" << int(Message::Refused);
    // A request that is not the expected protocol is refused at once. A single wrong first byte is
    // already enough, rather than waiting for more bytes.
    QTest::newRow("a web request") << QByteArray("GET / HTTP/1.0\r\n\r\n") << int(Message::Refused);
    QTest::newRow("a wrong first byte of the magic") << QByteArray("X") << int(Message::Refused);
    // A header with version byte 2 is refused even though the payload that follows is valid.
    QTest::newRow("another version")
        << header(quint32(object.size()), 2) + object << int(Message::Refused);
    // A declared size of MAX_MESSAGE_SIZE is refused from the header alone, before any payload
    // arrives. The largest quint32 size is refused the same way.
    QTest::newRow("a size past the limit")
        << header(quint32(MAX_MESSAGE_SIZE)) << int(Message::Refused);
    QTest::newRow("a huge size") << header(0xffffffffu) << int(Message::Refused);
    // Anything after the declared payload makes the whole message refused.
    QTest::newRow("bytes after the payload")
        << header(quint32(object.size())) + object + "x" << int(Message::Refused);
    // The payload must be a JSON object whose url is text. Plain text, an array, a numeric url and
    // an empty object are each refused. {"url": 1} is exactly 10 bytes, which matches its header.
    QTest::newRow("not JSON") << header(3) + "abc" << int(Message::Refused);
    QTest::newRow("an array") << header(2) + "[]" << int(Message::Refused);
    QTest::newRow("a url that is no text") << header(10) + R"({"url": 1})" << int(Message::Refused);
    QTest::newRow("no url") << header(2) + "{}" << int(Message::Refused);
    // The header followed by exactly the declared payload decodes as Add.
    QTest::newRow("whole") << header(quint32(object.size())) + object << int(Message::Add);
}

void TestLaunchRequest::message_states()
{
    QFETCH(QByteArray, received);
    QFETCH(int, state);
    QCOMPARE(int(decode_message(received, ACTIVATE).state), state);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLaunchRequest)
#include "tst_launch_request.moc"
