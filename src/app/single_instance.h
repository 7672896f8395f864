#pragma once

// One running instance per user: a second start asks the running one, over a
// local socket, to come to the front and exits.

#include <QByteArray>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace orvane {

extern const QByteArray _ACTIVATE_REQUEST; // "activate\n"
extern const QByteArray _ACTIVATE_REPLY;   // "ok\n"

// "Orvane-instance-" and the CRC-32 of the UTF-8 user name, 8 hex digits.
QString _singleton_key();

// Where the server for `key` listens: a socket in the per-user runtime
// directory when there is one, so other users cannot even reach it.
QString _server_name(const QString &key);
// The per-user lock that makes "try to reach, else claim" one step.
QString _guard_lock_path(const QString &key);

// True when a running instance was reached, whatever it answered. When it
// did not answer, `held` (if given) is released before the box that says so,
// so that a box left on screen does not hold up other starts.
bool _activate_running_instance(const QString &key, QLockFile *held = nullptr);
// A listening server under the key, or nothing. Call it only while holding
// the guard lock: it removes a leftover server of that name first.
std::unique_ptr<QLocalServer> _claim_singleton(const QString &key);

void _bring_to_front(QWidget *window);
// Every connection is answered "ok\n" and raises the window.
void _wire_activation(QLocalServer *server, QWidget *window);

// Guard-lock waits: a holder only ever holds it for the few seconds of
// reaching or claiming.
constexpr int GUARD_LOCK_WAIT_MS = 10000;

} // namespace orvane
