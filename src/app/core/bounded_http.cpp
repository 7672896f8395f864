/*
 * Runs HTTP/1.1 GET and HEAD requests over a plain TCP or TLS socket on the caller's thread and
 * gives the answer through the QNetworkReply interface. BoundedAccessManager sends only bodiless
 * GET or HEAD requests to http or https with no proxy in effect to BoundedReply; Qt handles the
 * rest. A reply moves from Connecting to Head to Body to Done. Along the way, start opens the
 * socket, send_request writes the head, on_ready_read moves blocks into in_, take_head parses the
 * head or follows a redirect, and take_body frames bytes into body_ for readData. Only fail and
 * finish reach Done, and both drop the socket.
 */
#include "core/bounded_http.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace orvane {

namespace {

// Read from the socket at a time; the socket's own buffer is kept as small.
constexpr qint64 READ_BLOCK = 64 * 1024;
// A chunk-size line is a few hex digits and maybe an extension.
constexpr qsizetype MAX_CHUNK_LINE = 1024;

// Only these two schemes are spoken here. Any other scheme is left to Qt at creation, and is
// refused by start or take_head when a redirect leads to it.
bool is_web_scheme(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Whether requests to `url` go straight to the server: no proxy is set on
// the manager, nor for the application.
bool goes_direct(const QNetworkAccessManager &manager, const QUrl &url)
{
    // A DefaultProxy on the manager means the factory decides: the manager's own if it has one,
    // else the application-wide one, and the first proxy offered counts. An empty list gives a
    // default-constructed QNetworkProxy, which is not NoProxy, so the request goes to Qt.
    QNetworkProxy proxy = manager.proxy();
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(url);
        const QList<QNetworkProxy> proxies = manager.proxyFactory()
                                                 ? manager.proxyFactory()->queryProxy(query)
                                                 : QNetworkProxyFactory::proxyForQuery(query);
        proxy = proxies.value(0);
    }
    return proxy.type() == QNetworkProxy::NoProxy;
}

// The error Qt gives a reply with this HTTP status.
QNetworkReply::NetworkError error_of_status(int status)
{
    // Statuses without their own case fall to the default, for example 429 gives
    // UnknownContentError and 502 gives UnknownServerError.
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status >= 500 ? QNetworkReply::UnknownServerError
                             : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError error_of_socket(QAbstractSocket::SocketError error)
{
    // Socket errors with no matching reply error, such as a network-unreachable one, become
    // UnknownNetworkError.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::TemporaryError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

bool is_redirect(int status)
{
    // Only these are followed. Other 3xx statuses, such as 300 or 304, are returned as ordinary
    // answers.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a line ends, past its CR LF or LF: the end of a head is an empty line.
qsizetype head_end(const QByteArray &bytes, qsizetype *after)
{
    // Returns the index of the first LF of the blank line and puts the index past its second LF in
    // *after. For "HTTP/1.1 200 OK\r\n\r\nX" the first LF is at 16, index 17 holds CR and 18 holds
    // LF, so *after is 19 and 16 is returned. A bare "a\n\nb" gives 1 with *after 3.
    for (qsizetype i = bytes.indexOf('\n'); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        qsizetype next = i + 1;
        if (next < bytes.size() && bytes[next] == '\r')
            ++next;
        if (next < bytes.size() && bytes[next] == '\n') {
            *after = next + 1;
            return i;
        }
    }
    // No blank line has come yet. The caller then checks the size limit and waits for more bytes.
    return -1;
}

} // namespace

QNetworkReply *BoundedAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *outgoing)
{
    // Requests that carry an outgoing body, and any that go through a proxy, stay on Qt's stack,
    // because BoundedReply writes no body and connects only directly.
    if ((op == GetOperation || op == HeadOperation) && !outgoing && is_web_scheme(request.url()) &&
        goes_direct(*this, request.url()))
        return new BoundedReply(op, request, this);
    return QNetworkAccessManager::createRequest(op, request, outgoing);
}

BoundedReply::BoundedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                           QObject *parent)
    : QNetworkReply(parent), silence_(new QTimer(this))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    // Unbuffered: QIODevice keeps no copy of its own, so reads go straight to readData and body_.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Counts down in take_head for each redirect followed. At zero, a further redirect ends as
    // TooManyRedirectsError.
    redirects_left_ = request.maximumRedirectsAllowed();
    // The timer fires only after a transfer timeout of silence, because touch restarts it on every
    // read and write. When it fires, the reply ends with OperationCanceledError.
    silence_->setSingleShot(true);
    connect(silence_, &QTimer::timeout, this,
            [this] { fail(OperationCanceledError, QStringLiteral("Operation canceled")); });
    // Started from the event loop: the caller connects to the reply first.
    QMetaObject::invokeMethod(this, &BoundedReply::start, Qt::QueuedConnection);
}

BoundedReply::~BoundedReply()
{
    // drop_socket cuts the socket's signals before aborting it, so nothing calls back into a reply
    // that is being destroyed.
    drop_socket();
}

void BoundedReply::touch()
{
    // A transfer timeout of zero or less leaves the timer off. A Done reply is not rearmed,
    // because finish has stopped the timer.
    const int timeout = request().transferTimeout();
    if (timeout > 0 && state_ != State::Done)
        silence_->start(timeout);
}

void BoundedReply::start()
{
    // A reply aborted before this queued call runs, or aborted in a redirected receiver, stays
    // Done.
    if (state_ == State::Done)
        return;
    // Also runs for every redirect, so the previous socket and any unread bytes go first.
    drop_socket();
    state_ = State::Connecting;
    in_.clear();
    const QUrl target = url();
    // An empty host catches addresses with no authority part, such as http:/path, before any
    // connection is tried.
    if (!is_web_scheme(target) || target.host().isEmpty()) {
        fail(ProtocolUnknownError,
             QStringLiteral("Protocol \"%1\" is unknown").arg(target.scheme()));
        return;
    }
    const bool tls = target.scheme() == QLatin1String("https");
    const quint16 port = quint16(target.port(tls ? 443 : 80));
    if (tls) {
        auto *ssl = new QSslSocket(this);
        QSslConfiguration config = request().sslConfiguration();
        // Only HTTP/1.1 is offered in the TLS protocol negotiation, since this reply reads
        // HTTP/1.x framing only.
        config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        ssl->setSslConfiguration(config);
        socket_ = ssl;
        // Over TLS the request is written once the handshake is done (encrypted), not when the
        // connection opens.
        connect(ssl, &QSslSocket::encrypted, this, &BoundedReply::send_request);
    } else {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &BoundedReply::send_request);
    }
    socket_->setReadBufferSize(READ_BLOCK);
    connect(socket_, &QTcpSocket::readyRead, this, &BoundedReply::on_ready_read);
    // Written bytes count as activity, so a slow send of the head does not trip the silence timer.
    connect(socket_, &QTcpSocket::bytesWritten, this, &BoundedReply::touch);
    connect(socket_, &QTcpSocket::disconnected, this, &BoundedReply::on_disconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &BoundedReply::on_socket_error);
    // Arming the timer here makes a hanging connect or TLS handshake time out too.
    touch();
    if (auto *ssl = qobject_cast<QSslSocket *>(socket_))
        ssl->connectToHostEncrypted(target.host(), port);
    else
        socket_->connectToHost(target.host(), port);
}

void BoundedReply::send_request()
{
    touch();
    state_ = State::Head;
    const QUrl target = url();
    QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (target.hasQuery())
        path += '?' + target.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal host such as ::1 is bracketed in Host, giving [::1].
    if (host.contains(':'))
        host = '[' + host + ']';
    const bool tls = target.scheme() == QLatin1String("https");
    if (target.port() != -1 && target.port() != (tls ? 443 : 80))
        host += ':' + QByteArray::number(target.port());

    QByteArray head = (operation() == QNetworkAccessManager::HeadOperation ? "HEAD " : "GET ") +
                      path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool accept = false;
    for (const QByteArray &name : request().rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection" || lower == "content-length")
            continue;
        accept = accept || lower == "accept";
        head += name + ": " + request().rawHeader(name) + "\r\n";
    }
    if (!accept)
        head += "Accept: */*\r\n";
    // With Connection: close the server ends the connection after one answer. That is what lets
    // UntilClose framing end at disconnect, and each socket carries one request.
    head += "Connection: close\r\n\r\n";
    socket_->write(head);
}

void BoundedReply::on_ready_read()
{
    touch();
    // Loops because the socket may hold more than one READ_BLOCK. Each pass moves at most 64 KiB
    // into in_ and lets the head or body code take it.
    while (socket_ && state_ != State::Done && socket_->bytesAvailable() > 0) {
        // A caller that does not read holds the rest in the socket, and
        // with it the server, rather than here.
        if (state_ == State::Body && readBufferSize() > 0 && body_.size() >= readBufferSize())
            return;
        in_.append(socket_->read(READ_BLOCK));
        // false means nothing is to be read now: the head is still partial, a redirect is under
        // way, or the reply has ended.
        if (state_ == State::Head && !take_head())
            return;
        // Runs straight after a finished head as well, so body bytes that came in the same block
        // are taken now rather than at the next readyRead.
        if (state_ == State::Body)
            take_body();
    }
}

// Takes the heads in in_; false while the final one is not whole.
bool BoundedReply::take_head()
{
    // Loops so that interim 1xx answers, such as 100 Continue, are skipped and the final head is
    // parsed from the same buffer.
    while (state_ == State::Head) {
        qsizetype after = 0;
        const qsizetype end = head_end(in_, &after);
        // Before the blank line has arrived, the whole buffer must stay within
        // MAX_RESPONSE_HEAD_BYTES. Once it has arrived, only the head itself is measured, so body
        // bytes after it do not count.
        if (end < 0 ? in_.size() > MAX_RESPONSE_HEAD_BYTES : end > MAX_RESPONSE_HEAD_BYTES) {
            fail(ProtocolFailure, QStringLiteral("The server's response headers are longer than "
                                                 "%1 bytes")
                                      .arg(MAX_RESPONSE_HEAD_BYTES));
            return false;
        }
        if (end < 0)
            return false;
        // Lines are split on LF only, so each may keep a trailing CR. Header lines drop it below,
        // and the status line is trimmed.
        const QList<QByteArray> lines = in_.left(end).split('\n');
        in_.remove(0, after);

        const QByteArray status_line = lines.value(0).trimmed();
        const QList<QByteArray> parts = status_line.split(' ');
        bool ok = false;
        // The status is the second space-separated field and the reason is the rest. For example,
        // "HTTP/1.1 404 Not Found" gives 404 and "Not Found".
        const int status = parts.value(1).toInt(&ok);
        if (!status_line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(ProtocolFailure, QStringLiteral("The server's answer is not HTTP"));
            return false;
        }
        if (status < 200)
            continue; // an interim answer; the real one follows

        std::vector<std::pair<QByteArray, QByteArray>> headers;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            // A line that starts with a space or tab continues the previous header and is appended
            // to it after one space.
            if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t') && !headers.empty()) {
                headers.back().second += ' ' + line.trimmed();
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon, or starting with one, are dropped.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Repeated names, matched without case, are merged into the first one's entry, joined
            // by ", ". For example, two Vary lines "A" and "B" become "A, B".
            auto same = std::find_if(headers.begin(), headers.end(), [&](const auto &h) {
                return h.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (same == headers.end())
                headers.emplace_back(name, value);
            else
                same->second += ", " + value;
        }
        const auto header = [&headers](const char *name) {
            for (const auto &[key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return QByteArray();
        };

        // With no policy set, NoLessSafe applies. Under Manual or UserVerified no redirect is
        // followed here, and the 3xx comes back as an ordinary answer.
        const auto policy = request()
                                .attribute(QNetworkRequest::RedirectPolicyAttribute,
                                           QNetworkRequest::NoLessSafeRedirectPolicy)
                                .value<QNetworkRequest::RedirectPolicy>();
        const QByteArray location = header("Location");
        const bool redirect = is_redirect(status) && !location.isEmpty() &&
                              policy != QNetworkRequest::ManualRedirectPolicy &&
                              policy != QNetworkRequest::UserVerifiedRedirectPolicy;
        const QUrl next = redirect ? url().resolved(QUrl::fromEncoded(location)) : QUrl();
        const bool usable = redirect && next.isValid() && is_web_scheme(next);
        // NoLessSafe refuses only https to http. SameOrigin requires the same scheme, host and
        // port.
        const bool safe =
            !(policy == QNetworkRequest::NoLessSafeRedirectPolicy &&
              url().scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http")) &&
            !(policy == QNetworkRequest::SameOriginRedirectPolicy &&
              (next.scheme() != url().scheme() || next.host() != url().host() ||
               next.port() != url().port()));
        // Returning false stops the read loop, because follow has already dropped the old socket.
        if (usable && safe && redirects_left_ > 0) {
            --redirects_left_;
            follow(next);
            return false;
        }

        // Only the final answer's status and headers reach the reply. Those of followed redirects
        // are dropped.
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                     QString::fromLatin1(parts.mid(2).join(' ')));
        for (const auto &[name, value] : headers)
            setRawHeader(name, value);
        // A redirect that is not followed ends the reply as an error, chosen in this order: an
        // unusable target, an unsafe one, or no redirects left.
        if (redirect) {
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, next);
            if (!usable)
                fail(ProtocolUnknownError, QStringLiteral("Unsupported redirect"));
            else if (!safe)
                fail(InsecureRedirectError, QStringLiteral("Insecure redirect"));
            else
                fail(TooManyRedirectsError, QStringLiteral("Too many redirects"));
            return false;
        }
        // A status of 400 or more is only recorded here. The body is still read, and errorOccurred
        // waits until receivers have seen the metadata.
        if (status >= 400)
            setError(error_of_status(status),
                     QStringLiteral("Server replied: %1")
                         .arg(QString::fromLatin1(parts.mid(2).join(' '))));

        bool length_ok = false;
        const qint64 length = header("Content-Length").toLongLong(&length_ok);
        // HEAD, 204 and 304 have no body whatever the headers say. Chunked takes precedence over
        // Content-Length, and a length of 0 also means no body. With neither header, the body runs
        // until the server closes.
        if (operation() == QNetworkAccessManager::HeadOperation || status == 204 || status == 304) {
            framing_ = Framing::None;
        } else if (header("Transfer-Encoding").toLower().contains("chunked")) {
            framing_ = Framing::Chunked;
            body_left_ = -1;
        } else if (length_ok && length >= 0) {
            framing_ = length > 0 ? Framing::Length : Framing::None;
            body_left_ = length;
        } else {
            framing_ = Framing::UntilClose;
        }
        state_ = State::Body;
        // A receiver may abort inside metaDataChanged, so the state is checked again afterwards.
        Q_EMIT metaDataChanged();
        if (state_ != State::Body)
            return false; // aborted by a receiver
        if (error() != NoError)
            Q_EMIT errorOccurred(error());
        // With no body, the reply finishes at once with nothing to read.
        if (framing_ == Framing::None) {
            finish();
            return false;
        }
    }
    return true;
}

void BoundedReply::take_body()
{
    switch (framing_) {
    case Framing::None:
        break;
    case Framing::Length: {
        // Takes at most what is left of the declared length. Anything past it stays in in_ and is
        // never delivered.
        const QByteArray piece = in_.left(qsizetype(qMin<qint64>(body_left_, in_.size())));
        in_.remove(0, piece.size());
        body_left_ -= piece.size();
        deliver(piece);
        // deliver emits readyRead, where a receiver may abort, so the reply finishes only while
        // still in Body.
        if (state_ == State::Body && body_left_ == 0)
            finish();
        break;
    }
    case Framing::Chunked:
        if (take_chunked() && state_ == State::Body)
            finish();
        break;
    case Framing::UntilClose:
        // Everything received is body. The end comes from on_disconnected.
        deliver(std::exchange(in_, QByteArray()));
        break;
    }
}

// Takes what in_ holds of a chunked body; true once the last chunk came.
bool BoundedReply::take_chunked()
{
    // body_left_ carries the position between calls: above zero, the bytes left of the chunk; -1,
    // a size line next; -2, the empty line that closes a chunk. For "5\r\nhello\r\n0\r\n\r\n",
    // size 5 is read, "hello" is delivered, the empty line is checked, and size 0 ends the body.
    while (state_ == State::Body) {
        if (body_left_ > 0) {
            const QByteArray piece = in_.left(qsizetype(qMin<qint64>(body_left_, in_.size())));
            in_.remove(0, piece.size());
            body_left_ -= piece.size();
            deliver(piece);
            if (body_left_ > 0)
                return false;
            body_left_ = -2; // the line end after a chunk
            continue;
        }
        const qsizetype eol = in_.indexOf('\n');
        if (eol < 0) {
            // Bounds in_ while a size line or closing line has not yet reached its LF.
            if (in_.size() > MAX_CHUNK_LINE)
                fail(ProtocolFailure, QStringLiteral("Bad chunked encoding"));
            return false;
        }
        QByteArray line = in_.left(eol).trimmed();
        in_.remove(0, eol + 1);
        if (body_left_ == -2) {
            if (!line.isEmpty()) {
                fail(ProtocolFailure, QStringLiteral("Bad chunked encoding"));
                return false;
            }
            body_left_ = -1;
            continue;
        }
        // Extensions after ';' are dropped and the size is read as hex, so "1a;x=y" gives 26.
        const qsizetype semicolon = line.indexOf(';');
        if (semicolon >= 0)
            line.truncate(semicolon);
        bool ok = false;
        const qint64 size = line.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            fail(ProtocolFailure, QStringLiteral("Bad chunked encoding"));
            return false;
        }
        // The reply finishes without waiting for trailers or the final line end.
        if (size == 0)
            return true; // trailers, if any, are not needed
        body_left_ = size;
    }
    return false;
}

void BoundedReply::deliver(const QByteArray &bytes)
{
    // Empty pieces emit nothing, so readyRead is emitted only when body_ has grown.
    if (bytes.isEmpty())
        return;
    body_.append(bytes);
    Q_EMIT readyRead();
}

void BoundedReply::follow(const QUrl &target)
{
    // Nothing more of the old answer is read.
    drop_socket();
    // Bytes already read from the old answer, such as a redirect's body, are thrown away.
    in_.clear();
    state_ = State::Connecting;
    setUrl(target);
    // A receiver may abort inside redirected, which makes the reply Done, and then no new
    // connection starts.
    Q_EMIT redirected(target);
    if (state_ == State::Done)
        return;
    // A new connection, from the event loop: this runs inside the old
    // socket's signal.
    QMetaObject::invokeMethod(this, &BoundedReply::start, Qt::QueuedConnection);
}

void BoundedReply::on_disconnected()
{
    if (state_ == State::Done)
        return;
    // Takes what the socket still holds first, so bytes that came with the close are read before
    // the end is judged.
    on_ready_read();
    if (state_ == State::Done)
        return;
    // Only a body framed by the close ends normally here. A close while connecting, in the head,
    // or inside a length or chunked body is an error.
    if (state_ == State::Body && framing_ == Framing::UntilClose) {
        finish();
        return;
    }
    fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void BoundedReply::on_socket_error()
{
    if (!socket_ || state_ == State::Done)
        return;
    const QAbstractSocket::SocketError error = socket_->error();
    // The end of the connection is told by disconnected().
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    fail(error_of_socket(error), socket_->errorString());
}

void BoundedReply::fail(NetworkError code, const QString &text)
{
    // Only the first failure counts. Later errors, timeouts or aborts on a Done reply do nothing.
    if (state_ == State::Done)
        return;
    setError(code, text);
    drop_socket();
    // Done is set before errorOccurred, so a receiver that calls abort there finds the reply
    // finished and returns at once.
    state_ = State::Done;
    Q_EMIT errorOccurred(code);
    finish();
}

void BoundedReply::finish()
{
    state_ = State::Done;
    silence_->stop();
    drop_socket();
    // finished is emitted at most once, though both fail and a direct finish call end up here.
    if (isFinished())
        return;
    setFinished(true);
    Q_EMIT finished();
}

void BoundedReply::drop_socket()
{
    if (!socket_)
        return;
    QTcpSocket *socket = std::exchange(socket_, nullptr);
    // Signals are cut before abort, so the abort's own error or disconnect signals never reach
    // this reply. deleteLater is used because this can run inside one of the socket's signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void BoundedReply::abort()
{
    // At once, as Qt's replies do: errorOccurred and finished are emitted
    // before this returns.
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
    // After fail, finished has been emitted; close then shuts the device for reading.
    QNetworkReply::close();
}

qint64 BoundedReply::bytesAvailable() const
{
    // body_ holds the body bytes the caller has not read yet.
    return body_.size() + QNetworkReply::bytesAvailable();
}

qint64 BoundedReply::readData(char *data, qint64 max_size)
{
    const qint64 n = qMin<qint64>(max_size, body_.size());
    if (n == 0)
        return state_ == State::Done ? -1 : 0;
    std::memcpy(data, body_.constData(), size_t(n));
    body_.remove(0, qsizetype(n));
    // Room again: what the socket holds back comes on.
    if (socket_ && state_ == State::Body && socket_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &BoundedReply::on_ready_read, Qt::QueuedConnection);
    return n;
}

} // namespace orvane
