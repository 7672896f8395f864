/*
 * Turns a start's arguments, or an orvane: link among them, into a CommandLine, and carries an
 * AddRequest across the single-instance connection as bytes. parse_command_line reads the
 * arguments once and hands any orvane: argument to parse_scheme_link, which is the only part that
 * checks the address is a web address. encode_add_message and decode_message are the two ends of
 * one message form. The sender writes magic, version, size and JSON in one go. The receiver is
 * called again with each longer buffer and answers Incomplete until a whole message, or the older
 * activate request, has arrived.
 */
#include "core/launch_request.h"

#include "core/json.h"
#include "core/web_address.h"

#include <QUrl>
#include <QUrlQuery>

namespace orvane {

// Its four bytes, the version byte and four size bytes add up to the 9 of MESSAGE_HEADER_SIZE.
const QByteArray MESSAGE_MAGIC = QByteArrayLiteral("ORVN");

namespace {

const QString SCHEME = QStringLiteral("orvane");

// A lone "-" counts as an option too, so it is refused as an unknown option instead of being taken
// as an address.
bool is_option(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-'));
}

} // namespace

QString help_text()
{
    return QStringLiteral(
        "Usage: orvane [OPTION]... [ADDRESS]\n"
        "Keeps your web links as icon tiles inside folders.\n"
        "\n"
        "  ADDRESS                   an http or https address, or an orvane://add link:\n"
        "                            opens the Add Link dialog with it\n"
        "  --add URL                 open the Add Link dialog with this address\n"
        "      --title TEXT          ...and this title\n"
        "      --folder NAME         ...in this folder\n"
        "  --help                    show this help and exit\n"
        "  --version                 show the version and exit\n"
        "\n"
        "When Orvane is already running, the request goes to its window. Nothing is\n"
        "added until you press Save.\n");
}

// Arguments are read left to right and the first verdict wins, so "--help --bogus" gives Help
// while "--bogus --help" gives Invalid. An option's value is whatever argument follows it, so
// "--title --help" sets the title to "--help".
CommandLine parse_command_line(const QStringList &arguments)
{
    CommandLine out;
    // Resets every field gathered so far, so an Invalid result carries only kind and error.
    const auto invalid = [&out](const QString &error) {
        out = CommandLine();
        out.kind = CommandLine::Invalid;
        out.error = error;
        return out;
    };
    // Kept apart from the texts because an empty value, as in --title "", is still a given option.
    bool have_title = false, have_folder = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            out = CommandLine();
            out.kind = CommandLine::Help;
            return out;
        }
        if (argument == QLatin1String("--version")) {
            out = CommandLine();
            out.kind = CommandLine::Version;
            return out;
        }
        const bool takes_value = argument == QLatin1String("--add") ||
                                 argument == QLatin1String("--title") ||
                                 argument == QLatin1String("--folder");
        if (takes_value) {
            if (i + 1 >= arguments.size())
                return invalid(QStringLiteral("%1 needs a value.").arg(argument));
            const QString &value = arguments[++i];
            if (argument == QLatin1String("--title")) {
                out.add.title = value;
                have_title = true;
            } else if (argument == QLatin1String("--folder")) {
                out.add.folder = value;
                have_folder = true;
            } else {
                // A second --add, or one after a bare address or a link, is refused rather than
                // replacing the first.
                if (out.kind == CommandLine::Add)
                    return invalid(QStringLiteral("Give one address at a time."));
                out.kind = CommandLine::Add;
                out.add.url = value;
            }
            continue;
        }
        if (is_option(argument))
            return invalid(QStringLiteral("Unknown option %1. Try 'orvane --help'.").arg(argument));
        if (out.kind == CommandLine::Add)
            return invalid(QStringLiteral("Give one address at a time."));
        if (argument.startsWith(SCHEME + QLatin1Char(':'), Qt::CaseInsensitive)) {
            QString error;
            const std::optional<AddRequest> request = parse_scheme_link(argument, &error);
            if (!request) {
                // The call's own return value is dropped because it has already reset out, and
                // from_link is set afterwards so that it survives the reset.
                invalid(error);
                out.from_link = true;
                return out;
            }
            out.kind = CommandLine::Add;
            out.from_link = true;
            // Options given beside the link win over its own.
            const AddRequest given = out.add;
            out.add = *request;
            if (have_title)
                out.add.title = given.title;
            if (have_folder)
                out.add.folder = given.folder;
            continue;
        }
        // A bare address is taken as given: unlike a link's address, nothing here checks that it
        // is a web address.
        out.kind = CommandLine::Add;
        out.add.url = argument;
    }
    if (out.kind != CommandLine::Add && (have_title || have_folder))
        return invalid(QStringLiteral("--title and --folder go with an address (--add URL)."));
    return out;
}

// Fails, setting *error when error is given, for a link that is not a valid URL, has another
// scheme, names an action other than add, or carries an empty, blank or non-web address. The error
// shows at most 200 characters of such an address. A missing title or folder item comes back as an
// empty text.
std::optional<AddRequest> parse_scheme_link(const QString &link, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<AddRequest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Trimmed first, so surrounding whitespace does not spoil the link. StrictMode makes a
    // malformed link invalid instead of letting the parser repair it.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(SCHEME, Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("This is not an orvane: link."));
    // "orvane://add?..." names the action as its host; "orvane:add?..." as its path.
    const QString action = url.host().isEmpty() ? url.path() : url.host() + url.path();
    if (action.compare(QLatin1String("add"), Qt::CaseInsensitive) != 0 &&
        action.compare(QLatin1String("add/"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("Orvane links can only add a link (orvane://add?url=...)."));
    const QUrlQuery query(url);
    AddRequest request;
    request.url = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    request.title = query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded);
    request.folder = query.queryItemValue(QStringLiteral("folder"), QUrl::FullyDecoded);
    if (request.url.trimmed().isEmpty())
        return fail(QStringLiteral("The orvane: link names no address to add."));
    // Any web page can open such a link: only what a browser may open as a
    // page gets as far as the dialog.
    if (!web_address(request.url, nullptr, BareAddress::refuse))
        return fail(QStringLiteral("Orvane only keeps web addresses (http or https), so it did "
                                   "not take this one:\n\n%1")
                        .arg(request.url.left(200)));
    return request;
}

// The address and title are read when the bookmarklet runs and encoded with encodeURIComponent, so
// a '&' or '=' in them cannot split the query that parse_scheme_link reads back.
QString bookmarklet_text()
{
    return QStringLiteral("javascript:(function(){location.href='orvane://add?url='+"
                          "encodeURIComponent(location.href)+'&title='+"
                          "encodeURIComponent(document.title);})();");
}

std::optional<QByteArray> encode_add_message(const AddRequest &request)
{
    JsonObject object{{QStringLiteral("url"), JsonValue(request.url)},
                      {QStringLiteral("title"), JsonValue(request.title)},
                      {QStringLiteral("folder"), JsonValue(request.folder)}};
    const QByteArray payload = write_json(JsonValue(std::move(object)), LineEnding::LF);
    // The payload may take at most 65536 - 9 = 65527 bytes; past that, no message is built.
    if (payload.size() > MAX_MESSAGE_SIZE - MESSAGE_HEADER_SIZE)
        return std::nullopt;
    QByteArray message = MESSAGE_MAGIC;
    message.append(MESSAGE_VERSION);
    const quint32 size = quint32(payload.size());
    // Writes the size most significant byte first: a 300-byte payload, 0x0000012C, becomes the
    // bytes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(char((size >> shift) & 0xff));
    message.append(payload);
    return message;
}

// Called with every byte a connection has sent so far, each time more arrive. Incomplete means a
// valid beginning and the caller should wait; Refused is final.
Message decode_message(const QByteArray &received, const QByteArray &activate_request)
{
    Message out;
    const auto refused = [&out] {
        out.state = Message::Refused;
        return out;
    };
    if (received.size() > MAX_MESSAGE_SIZE)
        return refused();
    // The old request, as old starts send it.
    if (!received.isEmpty() && received.front() == activate_request.front()) {
        if (received == activate_request) {
            out.state = Message::Activate;
            return out;
        }
        // A proper beginning of the old request waits: with "activate\n", the bytes "acti" are
        // Incomplete while "actix" is refused.
        if (received.size() < activate_request.size() && activate_request.startsWith(received))
            return out;
        return refused();
    }
    // Only the bytes that have arrived are compared, so "OR" waits while "OX" is refused at once.
    const qsizetype head = std::min<qsizetype>(received.size(), MESSAGE_MAGIC.size());
    if (!MESSAGE_MAGIC.startsWith(received.left(head)))
        return refused();
    if (received.size() < MESSAGE_HEADER_SIZE)
        return out;
    if (received[MESSAGE_MAGIC.size()] != MESSAGE_VERSION)
        return refused();
    quint32 size = 0;
    for (int i = 0; i < 4; ++i)
        size = (size << 8) | quint8(received[MESSAGE_MAGIC.size() + 1 + i]);
    // Checked before the header is added, so a huge declared size is refused at once rather than
    // waited for.
    if (size > quint32(MAX_MESSAGE_SIZE - MESSAGE_HEADER_SIZE))
        return refused();
    // A 300-byte payload makes 309 bytes in all: 308 bytes wait, 309 are decoded, and 310 are
    // refused because nothing may follow a message.
    const qsizetype whole = MESSAGE_HEADER_SIZE + qsizetype(size);
    if (received.size() < whole)
        return out;
    if (received.size() > whole)
        return refused();
    const std::optional<JsonValue> value = parse_json(received.mid(MESSAGE_HEADER_SIZE));
    if (!value || !value->is_object())
        return refused();
    const JsonObject &object = value->as_object();
    // A missing key leaves its text empty and is accepted, but a key whose value is not a string
    // refuses the whole message. Keys other than these three are ignored.
    const auto text = [&object](QStringView key, QString &into) {
        const JsonValue *v = object.find(key);
        if (!v)
            return true;
        if (!v->is_string())
            return false;
        into = v->as_string();
        return true;
    };
    // Only the address is required: an empty or missing "url" refuses the message.
    if (!text(u"url", out.add.url) || !text(u"title", out.add.title) ||
        !text(u"folder", out.add.folder) || out.add.url.isEmpty())
        return refused();
    out.state = Message::Add;
    return out;
}

} // namespace orvane
