#include "http_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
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

HttpClient::HttpClient() : manager_(std::make_unique<QNetworkAccessManager>())
{
    manager_->setCookieJar(new QNetworkCookieJar(manager_.get()));
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::setCredentials(const QString& user, const QString& password)
{
    authorization_ = "Basic " + (user + ':' + password).toUtf8().toBase64();
}

QString HttpClient::printable(const QString& url)
{
    return QUrl(url).toString(QUrl::RemoveUserInfo);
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
    const QUrl address(url_);
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty())
        throw ServiceError(QString("The service address \"%1\" is not valid").arg(printable(url_)).toStdString());

    QNetworkRequest request(address);
    request.setRawHeader("Accept", accept_);
    request.setRawHeader("Accept-Charset", "utf-8, *;q=0.8");
    if (!authorization_.isEmpty())
        request.setRawHeader("Authorization", authorization_);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt's transfer time-out covers both the connection and every wait for data, like the 30 s
    // connect and read limits the service expects.
    request.setTransferTimeout(static_cast<int>(timeout_.count()));

    QNetworkReply* reply = body ? manager_->sendCustomRequest(request, method, *body)
                                : manager_->sendCustomRequest(request, method);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });

    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // On the UI thread the window keeps painting but takes no input while the request runs.
        const bool uiThread = QCoreApplication::instance() &&
                              QThread::currentThread() == QCoreApplication::instance()->thread();
        loop.exec(uiThread ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    }

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString where = printable(reply->url().isValid() ? reply->url().toString() : url_);
    const int error = reply->error();
    // Qt numbers network and proxy failures below 200; the codes above mirror an HTTP status (400 among
    // them, as a "protocol" error), and with a status at hand the body is handed on.
    const bool transportFailure = error > 0 && error < 200;
    if (transportFailure || !statusAttr.isValid()) {
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw ServiceError(QString("The request to %1 timed out after %2 seconds")
                                   .arg(where)
                                   .arg(timeout_.count() / 1000.0)
                                   .toStdString());
        throw ServiceError(QString("The request to %1 failed: %2").arg(where, reply->errorString()).toStdString());
    }

    HttpAnswer answer;
    answer.status = statusAttr.toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    if (answer.status >= 500) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        throw ServiceError(QString("The service at %1 answered with HTTP status %2%3")
                               .arg(where)
                               .arg(answer.status)
                               .arg(reason.isEmpty() ? QString() : " " + reason)
                               .toStdString());
    }
    return answer;
}
