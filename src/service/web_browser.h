#pragma once

#include "browser.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

#include <cstdint>

class QWebEngineProfile;

// The embedded browser that shows the service's pages. Its cookies and the service's web sign-in live in
// a persistent profile under the local application-data folder, so they survive a restart; its HTTP
// cache is kept in memory only.
class WebBrowser : public QWebEngineView, public Browser {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);
    ~WebBrowser() override;

    bool navigate(const QString& url) override;
    QString currentUrl() const override;

    static QString storageFolder();
    // Whether a page may load despite a certificate error of `type` for `chain`, served to `host`.
    static bool acceptsCertificateError(QWebEngineCertificateError::Type type, const QList<QSslCertificate>& chain,
                                        const QString& host);

signals:
    // A page's content starts loading; the address is the browser's current one.
    void contentLoading(const QString& url);
    // The browser's start-up ended: 0 when it works, otherwise the code it failed with. Emitted once.
    void createCompleted(std::uint32_t code);

private:
    void reportCreated(std::uint32_t code);

    QWebEngineProfile* profile_ = nullptr;
    bool created_ = false;
};
