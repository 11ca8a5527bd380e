#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;
class QNetworkReply;

// A request that got no usable answer: no connection, a time-out, a TLS failure or a server error.
// Its text names the address and the cause, never the credentials.
class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;         // as received
    QByteArray contentType;  // the Content-Type header, as received

    bool claimsJson() const;
    // The body as text: decoded with the charset the answer names, UTF-8 when it names none.
    QString text() const;
    // The body as UTF-8 bytes, whatever charset it came in.
    QByteArray utf8() const;
};

// One synchronous HTTPS client, used the same way on the UI thread and on workers: a client belongs to
// the thread that created it. Every request carries the Basic credentials; cookies the service sets are
// kept by the client and sent back until it is destroyed. Redirects are followed, never from https to
// http, and the credentials go only to the origin (scheme, host and port) of the address set. A client
// with credentials sends nothing to an address that is not https.
class HttpClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{30000};
    static constexpr int maxRedirects = 10;
    static inline const QByteArray defaultAccept = "application/json, text/plain; q=0.9, text/html;q=0.8,";

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setUrl(const QString& url) { url_ = url; }
    const QString& url() const { return url_; }
    void setCredentials(const QString& user, const QString& password);
    void setAccept(const QByteArray& accept) { accept_ = accept; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    HttpAnswer get();
    HttpAnswer post(const QByteArray& jsonBody);

    // The address as it may appear in an error text: without any user information.
    static QString printable(const QString& url);

private:
    struct DeleteLater {
        void operator()(QNetworkReply* reply) const;
    };
    using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

    HttpAnswer send(const QByteArray& method, const QByteArray* body);
    // One request and its answer, without following a redirect; throws when no answer came.
    ReplyPtr exchange(const QUrl& address, const QByteArray& method, const QByteArray* body, bool withCredentials);
    static HttpAnswer answerOf(QNetworkReply& reply, const QString& where);

    std::unique_ptr<QNetworkAccessManager> manager_;
    QString url_;
    QByteArray authorization_;
    QByteArray accept_ = defaultAccept;
    std::chrono::milliseconds timeout_ = defaultTimeout;
};
