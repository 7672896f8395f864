#pragma once

// HTTP/1.1 GET and HEAD requests held to bounds Qt's own client does not
// keep: its thread reads a response's head one byte at a time for as long
// as the server sends, so endless headers over plain HTTP outlive any
// deadline (an abort waits behind them) and stall every other request of
// its manager. Here the head is read in blocks on the caller's thread and
// refused past MAX_RESPONSE_HEAD_BYTES, and an abort takes effect at once.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

class QTcpSocket;
class QTimer;

namespace orvane {

// The most a response's status line and headers may take.
constexpr qsizetype MAX_RESPONSE_HEAD_BYTES = 64 * 1024;

// A manager whose GET and HEAD requests to http and https addresses, when
// no proxy is set, go through BoundedReply; everything else through Qt.
class BoundedAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoing = nullptr) override;
};

// One request as a QNetworkReply: the request's User-Agent and other raw
// headers, its transfer time-out (silence), its SSL configuration and its
// redirect policy (followed up to its limit, never from https to http
// unless the policy allows it) are honoured; the answer's status, reason,
// headers and body are given as Qt's replies give them, and a status of
// 400 or more is an error as there.
class BoundedReply : public QNetworkReply
{
    Q_OBJECT
public:
    BoundedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                 QObject *parent);
    ~BoundedReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max_size) override;

private:
    enum class State
    {
        Connecting,
        Head,
        Body,
        Done
    };
    enum class Framing
    {
        None,      // no body (HEAD, 204, 304)
        Length,    // Content-Length bytes
        Chunked,   // chunked transfer coding
        UntilClose // the rest of the connection
    };

    void start();
    void send_request();
    void on_ready_read();
    void on_disconnected();
    void on_socket_error();
    bool take_head();
    void take_body();
    bool take_chunked();
    void deliver(const QByteArray &bytes);
    void follow(const QUrl &target);
    void fail(NetworkError code, const QString &text);
    void finish();
    void drop_socket();
    void touch();

    QTcpSocket *socket_ = nullptr;
    QTimer *silence_;
    State state_ = State::Connecting;
    Framing framing_ = Framing::None;
    QByteArray in_;        // received, not yet taken
    QByteArray body_;      // taken, not yet read by the caller
    qint64 body_left_ = 0; // Length: bytes to come; Chunked: of the chunk (-1: size line next)
    bool chunks_done_ = false;
    int redirects_left_ = 0;
};

} // namespace orvane
