#pragma once

#include <QObject>
#include <QString>

// The program's standing with the service during a run: whether the DJ counts as signed in, and the
// service address of the profile, worked out once whenever the profile's domain or path change (at
// load, and when the settings are saved) rather than wherever an address is needed.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);

    // Set from the stored profile at load, and once the service's web calendar was reached.
    bool isConnected() const { return connected_; }
    void setConnected(bool connected);

    // "https://" + domain + "/" + path.
    const QString& url() const { return url_; }
    void setAddress(const QString& domain, const QString& path);

signals:
    void changed();

private:
    bool connected_ = false;
    QString url_;
};
