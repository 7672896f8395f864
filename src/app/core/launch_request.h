#pragma once

// What a start of the program, or a link handed to it by a browser, asks of
// the running window: the command line, the orvane: scheme and the message
// that carries a request over the single-instance connection.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace orvane {

// A link someone outside wants to add, as given: nothing here is checked
// beyond its form. The window checks the address and never adds without
// the user's Save.
struct AddRequest
{
    QString url;
    QString title;
    QString folder;

    bool operator==(const AddRequest &o) const
    {
        return url == o.url && title == o.title && folder == o.folder;
    }
};

struct CommandLine
{
    enum Kind
    {
        Start,   // no request: start or bring the window to the front
        Add,     // --add, an http(s) address, or an orvane://add link
        Help,    // print help_text() and exit
        Version, // print the version and exit
        Invalid  // print `error` and exit
    };
    Kind kind = Start;
    AddRequest add;
    // The request came as an orvane: link (a browser's, most likely: nobody
    // reads what is printed).
    bool from_link = false;
    QString error;
};

// The arguments after the program's name. Qt's own options (-platform...)
// are gone by then.
CommandLine parse_command_line(const QStringList &arguments);
QString help_text();

// "orvane://add?url=...&title=...&folder=..." (percent-encoded); nothing,
// with *error set, for another form, without an address, or with one that
// is not http or https.
std::optional<AddRequest> parse_scheme_link(const QString &link, QString *error = nullptr);

// The text of a bookmarklet that hands the current page to orvane://add.
QString bookmarklet_text();

// The connection's messages. The old one is ACTIVATE_REQUEST ("activate\n");
// the new one is MESSAGE_MAGIC, a version byte, the payload's size as four
// bytes (most significant first) and the payload, a JSON object of texts
// ("url", "title", "folder"), the whole at most MAX_MESSAGE_SIZE bytes.
extern const QByteArray MESSAGE_MAGIC; // "ORVN"
constexpr char MESSAGE_VERSION = 1;
constexpr int MESSAGE_HEADER_SIZE = 9;
constexpr int MAX_MESSAGE_SIZE = 64 * 1024;

// Nothing when the request would not fit a message.
std::optional<QByteArray> encode_add_message(const AddRequest &request);

struct Message
{
    enum State
    {
        Incomplete, // a beginning of a valid message: wait for more
        Activate,   // the old "activate\n"
        Add,        // a whole add message; nothing may follow it
        Refused     // anything else: close the connection
    };
    State state = Incomplete;
    AddRequest add;
};
// Reads what a connection has sent so far.
Message decode_message(const QByteArray &received, const QByteArray &activate_request);

} // namespace orvane
