#include "http_client.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <optional>

namespace {

QByteArray charsetOf(const QByteArray& contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray cs = part.mid(8).trimmed();
            if (cs.size() >= 2 && cs.startsWith('"') && cs.endsWith('"'))
                cs = cs.mid(1, cs.size() - 2);
            return cs;
        }
    }
    return {};
}

bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int defaultPort(const QUrl& url)
{
    return url.scheme() == "https" ? 443 : url.scheme() == "http" ? 80 : -1;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// The thread every client's network work runs on, with an event loop of its own, so that no caller
// ever runs one: a window goes on at once, and a worker may wait for a result without deadlock. It
// stops when the application object goes away.
class NetworkThread {
public:
    // An object living on the network thread, to queue work to.
    static QObject* anchor()
    {
        static NetworkThread* const instance = [] {
            auto* n = new NetworkThread;
            qAddPostRoutine([] { instance->stop(); });
            return n;
        }();
        return instance->anchor_;
    }

private:
    NetworkThread()
    {
        thread_.setObjectName("tandrel-network");
        anchor_ = new QObject;
        anchor_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, anchor_, &QObject::deleteLater);
        thread_.start();
    }
    // Left allocated on purpose: a client destroyed after the application object may still post its
    // clean-up to the thread, which then simply never runs it.
    void stop()
    {
        thread_.quit();
        thread_.wait();
    }

    QThread thread_;
    QObject* anchor_;
};

QString timedOut(const QString& where, std::chrono::milliseconds timeout)
{
    return QString("The request to %1 timed out after %2 seconds").arg(where).arg(timeout.count() / 1000.0);
}

}  // namespace

// One client's manager, with its cookie jar. Made on the network thread at the client's first request
// and used only there; requests still under way keep it alive after the client is gone.
struct HttpClient::Connection {
    QNetworkAccessManager* manager = nullptr;

    ~Connection()
    {
        if (manager)
            manager->deleteLater();
    }
    QNetworkAccessManager& network()
    {
        if (!manager) {
            manager = new QNetworkAccessManager;
            manager->setCookieJar(new QNetworkCookieJar(manager));
            // Qt would copy the Authorization header to wherever a redirect points; the client follows them
            // itself.
            manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        return *manager;
    }
};

namespace {

// One request from its first address to its answer, following redirects; lives on the network thread.
struct Call {
    std::shared_ptr<HttpClient::Connection> connection;
    QPromise<HttpAnswer> promise;
    QString url;  // as set, for the texts
    QUrl first;
    QUrl address;
    QByteArray verb;
    std::optional<QByteArray> body;
    QByteArray authorization;
    QByteArray accept;
    std::chrono::milliseconds timeout;
    int redirects = 0;
    bool sent = false;  // the request of the current hop went out, whole or in part
    qint64 maxBodyBytes = HttpClient::maxBodyBytes;
    bool tooLarge = false;  // the answer outgrew maxBodyBytes and the connection was closed
};

HttpAnswer answerOf(QNetworkReply& reply, const QString& where);
void exchange(const std::shared_ptr<Call>& call);

// Handles one finished reply: an answer, an error, or the next hop of a redirect.
void finished(const std::shared_ptr<Call>& call, QNetworkReply& reply)
{
    const QString where = HttpClient::printable(call->address.toString());
    const QString limit = QLocale::c().formattedDataSize(call->maxBodyBytes, 0, QLocale::DataSizeTraditionalFormat);
    const auto refuseAsTooLarge = [&] {
        throw ServiceError(QString("The answer from %1 is larger than %2, more than any answer of the service "
                                   "should be; it was refused and the connection closed.")
                               .arg(where, limit)
                               .toStdString());
    };
    if (call->tooLarge)
        refuseAsTooLarge();
    const int error = reply.error();
    // Qt numbers network and proxy failures below 200; the codes above mirror an HTTP status (400 among
    // them, as a "protocol" error), and with a status at hand the body is handed on.
    const bool transportFailure = error > 0 && error < 200;
    if (transportFailure || !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        // Until the request was on its way, nothing of it can have reached the service; after that, a
        // failure may have come after the service acted on it.
        // A hop that was answered with a redirect has reached it too.
        const ServiceError::Reach reach =
            call->sent || call->redirects > 0 ? ServiceError::Reach::NoAnswer : ServiceError::Reach::NotReached;
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw ServiceError(timedOut(where, call->timeout).toStdString(), reach);
        throw ServiceError(QString("The request to %1 failed: %2").arg(where, reply.errorString()).toStdString(),
                           reach);
    }

    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A success whose body failed on the way (a compressed body that does not unpack, or unpacks past
    // Qt's guard) would otherwise pass for an empty answer.
    if (error != QNetworkReply::NoError && status >= 200 && status < 300) {
        if (!reply.rawHeader("Content-Encoding").isEmpty())
            throw ServiceError(QString("The answer from %1 could not be unpacked: it is damaged, or larger than %2 "
                                       "unpacked, more than any answer of the service should be; it was refused.")
                                   .arg(where, limit)
                                   .toStdString());
        throw ServiceError(
            QString("The answer from %1 could not be read whole: %2").arg(where, reply.errorString()).toStdString());
    }
    // The limit counts the bytes as they come; unpacked, a body can grow past it.
    if (reply.bytesAvailable() > call->maxBodyBytes)
        refuseAsTooLarge();
    const QByteArray location = reply.rawHeader("Location");
    if (!isFollowedRedirect(status) || location.isEmpty()) {
        call->promise.addResult(answerOf(reply, where));
        call->promise.finish();
        return;
    }

    if (call->redirects == HttpClient::maxRedirects)
        throw ServiceError(QString("The request to %1 was redirected more than %2 times")
                               .arg(HttpClient::printable(call->url))
                               .arg(HttpClient::maxRedirects)
                               .toStdString());
    const QUrl next = call->address.resolved(QUrl::fromEncoded(location));
    const bool secure = next.scheme() == "https" || (next.scheme() == "http" && call->address.scheme() == "http");
    if (!next.isValid() || next.host().isEmpty() || !secure)
        throw ServiceError(QString("The service at %1 redirected to an address it may not: %2")
                               .arg(where, HttpClient::printable(next.toString()))
                               .toStdString());
    // As browsers do: 303 asks for a GET, and 301/302 have always turned a POST into one; 307 and
    // 308 repeat the request as it was.
    if ((status == 303 && call->verb != "GET" && call->verb != "HEAD") ||
        ((status == 301 || status == 302) && call->verb == "POST")) {
        call->verb = "GET";
        call->body.reset();
    }
    call->address = next;
    ++call->redirects;
    exchange(call);
}

void fail(QPromise<HttpAnswer>& promise, std::exception_ptr error)
{
    promise.setException(error);
    promise.finish();
}

// Sends the call's request to its current address, without following a redirect.
void exchange(const std::shared_ptr<Call>& call)
{
    // The credentials belong to the service they were meant for; a redirect elsewhere, even to another
    // port of the same host, gets none.
    const bool withCredentials = sameOrigin(call->address, call->first);
    QNetworkRequest request(call->address);
    request.setRawHeader("Accept", call->accept);
    request.setRawHeader("Accept-Charset", "utf-8, *;q=0.8");
    if (withCredentials && !call->authorization.isEmpty())
        request.setRawHeader("Authorization", call->authorization);
    if (call->body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer time-out covers both the connection and every wait for data, like the 30 s
    // connect and read limits the service expects.
    request.setTransferTimeout(static_cast<int>(call->timeout.count()));

    QNetworkAccessManager& manager = call->connection->network();
    QNetworkReply* reply = call->body ? manager.sendCustomRequest(request, call->verb, *call->body)
                                      : manager.sendCustomRequest(request, call->verb);
    call->sent = false;
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [call] { call->sent = true; });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [call](qint64 bytes, qint64) {
        if (bytes > 0)
            call->sent = true;
    });
    // Said in advance or counted as it comes: past the limit, nothing more is read.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [call, reply](qint64 received, qint64 total) {
        if (!call->tooLarge && (received > call->maxBodyBytes || total > call->maxBodyBytes)) {
            call->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply] {
        reply->deleteLater();
        try {
            finished(call, *reply);
        } catch (...) {
            fail(call->promise, std::current_exception());
        }
    });
}

}  // namespace

bool HttpAnswer::claimsJson() const
{
    return contentType.split(';').first().trimmed().toLower().contains("json");
}

QString HttpAnswer::text() const
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QByteArray HttpAnswer::utf8() const
{
    const QByteArray charset = charsetOf(contentType).toLower();
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return body;
    return text().toUtf8();
}

HttpClient::HttpClient() : connection_(std::make_shared<Connection>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::setCredentials(const QString& user, const QString& password)
{
    authorization_ = "Basic " + (user + ':' + password).toUtf8().toBase64();
}

QString HttpClient::printable(const QString& url)
{
    const QUrl parsed(url);
    if (parsed.isValid())
        return parsed.toString(QUrl::RemoveUserInfo);
    // An address that does not parse is shown as it stands, so that the mistake can be seen, less
    // anything that may be user information.
    static const QRegularExpression userInfo("//[^/]*@");
    return QString(url).replace(userInfo, "//");
}

QFuture<HttpAnswer> HttpClient::get()
{
    return send("GET", nullptr);
}

QFuture<HttpAnswer> HttpClient::post(const QByteArray& jsonBody)
{
    return send("POST", &jsonBody);
}

QFuture<HttpAnswer> HttpClient::send(const QByteArray& method, const QByteArray* body)
{
    auto call = std::make_shared<Call>();
    call->promise.start();
    QFuture<HttpAnswer> future = call->promise.future();
    try {
        const QUrl first(url_);
        if (!first.isValid() || first.scheme().isEmpty() || first.host().isEmpty())
            throw ServiceError(QString("The service address \"%1\" is not valid").arg(printable(url_)).toStdString());
        // Basic credentials are the password in clear text: only TLS keeps them from everyone on the way.
        if (!authorization_.isEmpty() && first.scheme() != "https")
            throw ServiceError(QString("Nothing was sent to %1: the user name and password go only to an https:// "
                                       "address. Check that the service addresses in service.ini begin with https://.")
                                   .arg(printable(url_))
                                   .toStdString());
        call->connection = connection_;
        call->url = url_;
        call->first = first;
        call->address = first;
        call->verb = method;
        if (body)
            call->body = *body;
        call->authorization = authorization_;
        call->accept = accept_;
        call->timeout = timeout_;
        call->maxBodyBytes = maxBodyBytes_;
    } catch (...) {
        fail(call->promise, std::current_exception());
        return future;
    }
    QMetaObject::invokeMethod(
        NetworkThread::anchor(), [call] { exchange(call); }, Qt::QueuedConnection);
    return future;
}

namespace {

HttpAnswer answerOf(QNetworkReply& reply, const QString& where)
{
    HttpAnswer answer;
    answer.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply.readAll();
    answer.contentType = reply.rawHeader("Content-Type");
    if (answer.status >= 500) {
        const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw ServiceError(QString("The service at %1 answered with HTTP status %2%3")
                               .arg(where)
                               .arg(answer.status)
                               .arg(reason.isEmpty() ? QString() : " " + reason)
                               .toStdString());
    }
    return answer;
}

}  // namespace
