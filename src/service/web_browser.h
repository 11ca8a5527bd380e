#pragma once

#include "browser.h"

#include <QString>
#include <QWebEngineView>

#include <cstdint>

class QWebEngineProfile;

// The embedded browser that shows the service's pages. Its cookies, cache and the service's web sign-in
// live in a persistent profile under the local application-data folder, so they survive a restart.
class WebBrowser : public QWebEngineView, public Browser {
    Q_OBJECT
public:
    explicit WebBrowser(QWidget* parent = nullptr);

    bool navigate(const QString& url) override;
    QString currentUrl() const override;

    static QString storageFolder();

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
