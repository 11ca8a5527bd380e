#include "certificate_trust.h"

#include "service_settings.h"

#include <QSet>

bool trustExtraAuthorities(const ServiceSettings& settings, const QList<QSslCertificate>& systemAuthorities)
{
    if (settings.caCertificates.isEmpty())
        return true;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(settings.caCertificates, QSsl::Pem);
    if (extra.isEmpty())
        return false;
    // Qt loads the system's authorities on demand only while nobody sets the list: its default list is
    // empty, and setting one switches the loading off. So the system's go in explicitly, then whatever an
    // earlier call trusted, then the new ones.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> earlier = config.caCertificates();
    QList<QSslCertificate> cas;
    QSet<QSslCertificate> seen;
    for (const QList<QSslCertificate>* list : {&systemAuthorities, &earlier, &extra})
        for (const QSslCertificate& c : *list)
            if (!seen.contains(c)) {
                seen.insert(c);
                cas << c;
            }
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}
