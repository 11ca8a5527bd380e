#include "certificate_trust.h"

#include "service_settings.h"

#include <QSslCertificate>
#include <QSslConfiguration>

bool trustExtraAuthorities(const ServiceSettings& settings)
{
    if (settings.caCertificates.isEmpty())
        return true;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(settings.caCertificates, QSsl::Pem);
    if (extra.isEmpty())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    for (const QSslCertificate& c : extra)
        if (!cas.contains(c))
            cas << c;
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}
