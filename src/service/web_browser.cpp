#include "web_browser.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslError>
#include <QStandardPaths>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// The service's start and dashboard pages carry the user name and password in their address, and a page's
// console messages (a script's, or Chromium's own about the page) may quote it together with the address
// they came from; Qt would pass them on to the program's log.
class ServicePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

}  // namespace

// Chromium trusts only the system's authorities. An installation may add its own (a company proxy, the
// demo service), which Chromium then calls an unknown authority; a page signed by one of those is accepted
// once the chain and the host name verify against the process's trusted set. Chromium reports only the
// gravest of a chain's faults and puts the unknown authority above a wrong name or date, so those are
// checked here again. Every other error is one Chromium found with an authority it knows, and stays one.
bool WebBrowser::acceptsCertificateError(QWebEngineCertificateError::Type type, const QList<QSslCertificate>& chain,
                                         const QString& host)
{
    if (type != QWebEngineCertificateError::CertificateAuthorityInvalid || chain.isEmpty())
        return false;
    return QSslCertificate::verify(chain, host).isEmpty();
}

QString WebBrowser::storageFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/webview";
}

WebBrowser::WebBrowser(QWidget* parent) : QWebEngineView(parent)
{
    setObjectName("webBrowser");
    profile_ = new QWebEngineProfile("Tandrel", this);
    profile_->setPersistentStoragePath(storageFolder());
    // The start pages' addresses carry the password, and a disk cache would keep them, and the pages,
    // in files; the cache lives in memory and goes with the program. One an earlier version left on
    // disk goes too.
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    QDir(storageFolder() + "/cache").removeRecursively();
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    auto* page = new ServicePage(profile_, this);
    setPage(page);

    connect(page, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        if (acceptsCertificateError(error.type(), error.certificateChain(), error.url().host()))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
    // New content starts loading when the main frame commits to its address, after any redirects;
    // loadStarted comes earlier, while url() still holds the previous page.
    connect(page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl& address) { emit contentLoading(address.toString()); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) { reportCreated(0); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
                reportCreated(static_cast<std::uint32_t>(exitCode));
            });
}

WebBrowser::~WebBrowser()
{
    // The profile, created first, would otherwise go first; a page must not outlive its profile.
    delete page();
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
