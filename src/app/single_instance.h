#pragma once

// One running instance per user: a second start asks the running one, over a
// local socket, to come to the front (or to offer a link for adding) and
// exits.

#include <QByteArray>
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace orvane {

struct AddRequest;
using AddHandler = std::function<void(const AddRequest &)>;

extern const QByteArray ACTIVATE_REQUEST; // "activate\n"
extern const QByteArray ACTIVATE_REPLY;   // "ok\n"

// "Orvane-instance-" and the CRC-32 of the UTF-8 user name, 8 hex digits.
QString _singleton_key();

// A folder for the lock and the socket that only this user can write: the
// runtime directory when it is safe, else a folder of our own in the temp
// directory, else one in the user's cache directory. Empty when none of them
// is owned by the user and closed to others (not on Windows, where the pipe
// is limited to the user and the lock lives in the user's temp directory).
QString _private_runtime_dir();

// Where the server for `key` listens, and the instance lock beside it; empty
// when there is no private folder.
QString _server_name(const QString &key);
QString _guard_lock_path(const QString &key);

// True when a running instance was reached, whatever it answered; when it
// did not answer, a box says so first. `request`: ACTIVATE_REQUEST or an
// add message (encode_add_message).
bool _activate_running_instance(const QString &key, const QByteArray &request = ACTIVATE_REQUEST);
// A listening server under the key, or nothing. Call it only while holding
// the instance lock: it removes a leftover server of that name first.
std::unique_ptr<QLocalServer> _claim_singleton(const QString &key);

void _bring_to_front(QWidget *window);
// Every connection is answered "ok\n". "activate\n" raises the window; an
// add message raises it and hands the request to on_add; anything else, or
// nothing within a few seconds, closes the connection and does nothing. At
// most MAX_OPEN_CONNECTIONS stay open (the oldest go first), a connection's
// input is never buffered beyond MAX_MESSAGE_SIZE, and a server that
// stopped listening, or whose socket file went away, listens again.
void _wire_activation(QLocalServer *server, QWidget *window, AddHandler on_add = {});

constexpr int MAX_OPEN_CONNECTIONS = 8;
constexpr int RELISTEN_CHECK_MS = 1000;

// The single-instance guard of a start.
struct InstanceGuard
{
    enum Outcome
    {
        Claimed,    // this start is the running instance
        HandedOver, // another instance was reached (or said not to answer)
        Unsafe      // no private folder; a box said so
    };
    Outcome outcome = Unsafe;
    // Held for the running instance's whole life: even when its socket is
    // gone, no second start can claim the data.
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
};

// Reaches a running instance or becomes it. While another live process
// holds the lock without answering, keeps trying for up to wait_ms, then
// shows the not-responding box.
InstanceGuard _acquire_guard(const QString &key, int wait_ms = 10000,
                             const QByteArray &request = ACTIVATE_REQUEST);

} // namespace orvane
