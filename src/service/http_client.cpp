#include "http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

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

}  // namespace

void HttpClient::DeleteLater::operator()(QNetworkReply* reply) const
{
    reply->deleteLater();
}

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

HttpClient::HttpClient() : manager_(std::make_unique<QNetworkAccessManager>())
{
    manager_->setCookieJar(new QNetworkCookieJar(manager_.get()));
    // Qt would copy the Authorization header to wherever a redirect points; send() follows them itself.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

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

HttpAnswer HttpClient::get()
{
    return send("GET", nullptr);
}

HttpAnswer HttpClient::post(const QByteArray& jsonBody)
{
    return send("POST", &jsonBody);
}

HttpAnswer HttpClient::send(const QByteArray& method, const QByteArray* body)
{
    const QUrl first(url_);
    if (!first.isValid() || first.scheme().isEmpty() || first.host().isEmpty())
        throw ServiceError(QString("The service address \"%1\" is not valid").arg(printable(url_)).toStdString());
    // Basic credentials are the password in clear text: only TLS keeps them from everyone on the way.
    if (!authorization_.isEmpty() && first.scheme() != "https")
        throw ServiceError(QString("Nothing was sent to %1: the user name and password go only to an https:// "
                                   "address. Check that the service addresses in service.ini begin with https://.")
                               .arg(printable(url_))
                               .toStdString());

    QUrl address = first;
    QByteArray verb = method;
    for (int redirects = 0;; ++redirects) {
        // The credentials belong to the service they were meant for; a redirect elsewhere, even to
        // another port of the same host, gets none.
        const bool withCredentials = sameOrigin(address, first);
        const ReplyPtr reply = exchange(address, verb, body, withCredentials);
        const QString where = printable(address.toString());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (!isFollowedRedirect(status) || location.isEmpty())
            return answerOf(*reply, where);

        if (redirects == maxRedirects)
            throw ServiceError(QString("The request to %1 was redirected more than %2 times")
                                   .arg(printable(url_))
                                   .arg(maxRedirects)
                                   .toStdString());
        const QUrl next = address.resolved(QUrl::fromEncoded(location));
        const bool secure = next.scheme() == "https" || (next.scheme() == "http" && address.scheme() == "http");
        if (!next.isValid() || next.host().isEmpty() || !secure)
            throw ServiceError(QString("The service at %1 redirected to an address it may not: %2")
                                   .arg(where, printable(next.toString()))
                                   .toStdString());
        // As browsers do: 303 asks for a GET, and 301/302 have always turned a POST into one; 307 and
        // 308 repeat the request as it was.
        if ((status == 303 && verb != "GET" && verb != "HEAD") ||
            ((status == 301 || status == 302) && verb == "POST")) {
            verb = "GET";
            body = nullptr;
        }
        address = next;
    }
}

HttpClient::ReplyPtr HttpClient::exchange(const QUrl& address, const QByteArray& method, const QByteArray* body,
                                          bool withCredentials)
{
    QNetworkRequest request(address);
    request.setRawHeader("Accept", accept_);
    request.setRawHeader("Accept-Charset", "utf-8, *;q=0.8");
    if (withCredentials && !authorization_.isEmpty())
        request.setRawHeader("Authorization", authorization_);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt's transfer time-out covers both the connection and every wait for data, like the 30 s
    // connect and read limits the service expects.
    request.setTransferTimeout(static_cast<int>(timeout_.count()));

    ReplyPtr reply(body ? manager_->sendCustomRequest(request, method, *body)
                        : manager_->sendCustomRequest(request, method));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // On the UI thread the window keeps painting but takes no input while the request runs.
        const bool uiThread =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        loop.exec(uiThread ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    }

    const int error = reply->error();
    // Qt numbers network and proxy failures below 200; the codes above mirror an HTTP status (400 among
    // them, as a "protocol" error), and with a status at hand the body is handed on.
    const bool transportFailure = error > 0 && error < 200;
    if (transportFailure || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        const QString where = printable(address.toString());
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw ServiceError(QString("The request to %1 timed out after %2 seconds")
                                   .arg(where)
                                   .arg(timeout_.count() / 1000.0)
                                   .toStdString());
        throw ServiceError(QString("The request to %1 failed: %2").arg(where, reply->errorString()).toStdString());
    }
    return reply;
}

HttpAnswer HttpClient::answerOf(QNetworkReply& reply, const QString& where)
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
