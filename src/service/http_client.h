#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <stdexcept>

// A request that got no usable answer: no connection, a time-out, a TLS failure or a server error.
// Its text names the address and the cause, never the credentials.
class ServiceError : public std::runtime_error {
public:
    // How far the request got, which says whether sending it again could do it twice.
    enum class Reach {
        NotReached,  // nothing of it can have arrived: no route, refused, no such host, TLS not completed
        NoAnswer,    // it was sent and no answer came (a time-out, a dropped connection): it may have arrived
        Answered,    // the service (or what stands for it) answered, with an error; or the answer was unusable
    };

    explicit ServiceError(const std::string& message, Reach reach = Reach::Answered)
        : std::runtime_error(message), reach_(reach)
    {
    }

    Reach reach() const { return reach_; }
    // Whether the service could not be reached at all: the program is offline, or the service is down.
    bool unreachable() const { return reach_ == Reach::NotReached; }

private:
    Reach reach_;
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

// One HTTPS client whose requests never hold up the thread that makes them: get() and post() hand back
// a future at once. Its network work runs on the program's network thread, so a window attaches a
// continuation to the future and goes on, while a worker thread may simply wait for the result. A
// failed request fails its future with ServiceError.
//
// Every request carries the Basic credentials; cookies the service sets are kept by the client and sent
// back until it is destroyed. Redirects are followed, never from https to http, and the credentials go
// only to the origin (scheme, host and port) of the address set. A client with credentials sends nothing
// to an address that is not https. The settings a request uses are those the client had when it was
// made; changing them later affects only later requests.
class HttpClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{30000};
    static constexpr int maxRedirects = 10;
    // The largest answer body taken: the service's answers are a few kilobytes to a few megabytes, and a
    // larger one (a fault, or a hostile server) is refused rather than held in memory.
    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;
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
    // Tests lower the limit so as not to send megabytes.
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = bytes; }

    QFuture<HttpAnswer> get();
    QFuture<HttpAnswer> post(const QByteArray& jsonBody);

    // The address as it may appear in an error text: without any user information.
    static QString printable(const QString& url);

    // The network work of every client, kept on a thread of its own.
    struct Connection;

private:
    QFuture<HttpAnswer> send(const QByteArray& method, const QByteArray* body);

    std::shared_ptr<Connection> connection_;
    QString url_;
    QByteArray authorization_;
    QByteArray accept_ = defaultAccept;
    std::chrono::milliseconds timeout_ = defaultTimeout;
    qint64 maxBodyBytes_ = maxBodyBytes;
};

// The result of a finished future on the thread that handles it; rethrows what the work failed with.
// A future abandoned without a result (the program ending) throws ServiceError.
template <class T>
T resultOf(QFuture<T> future)
{
    future.waitForFinished();  // rethrows a stored exception
    if (future.resultCount() == 0)
        throw ServiceError("The request was abandoned before it was answered");
    return future.result();
}
