#include "web_browser.h"

#include <QSslCertificate>
#include <QSslError>
#include <QStandardPaths>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// Chromium trusts only the system's authorities. An installation may add its own (a company proxy, the
// demo service); a page signed by one of those is accepted once the whole chain verifies against the
// process's trusted set, and every other certificate error stays an error.
bool chainVerifies(const QWebEngineCertificateError& error)
{
    const QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty())
        return false;
    return QSslCertificate::verify(chain, error.url().host()).isEmpty();
}

}  // namespace

QString WebBrowser::storageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/webview";
}

WebBrowser::WebBrowser(QWidget* parent) : QWebEngineView(parent)
{
    setObjectName("webBrowser");
    profile_ = new QWebEngineProfile("Tandrel", this);
    profile_->setPersistentStoragePath(storageFolder());
    profile_->setCachePath(storageFolder() + "/cache");
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    auto* page = new QWebEnginePage(profile_, this);
    setPage(page);

    connect(page, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        if (chainVerifies(error))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
    // New content starts loading when the main frame commits to its address, after any redirects;
    // loadStarted comes earlier, while url() still holds the previous page.
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& address) { emit contentLoading(address.toString()); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) { reportCreated(0); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
                reportCreated(static_cast<std::uint32_t>(exitCode));
            });
}

void WebBrowser::reportCreated(std::uint32_t code)
{
    if (created_)
        return;
    created_ = true;
    emit createCompleted(code);
}

bool WebBrowser::navigate(const QString& url)
{
    const QUrl address(url);
    if (!address.isValid() || address.scheme().isEmpty())
        return false;
    load(address);
    return true;
}

QString WebBrowser::currentUrl() const
{
    return url().toString();
}
