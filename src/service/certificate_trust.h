#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

struct ServiceSettings;

// Makes the process-wide TLS configuration, which the HTTP client and the browser's certificate check
// both use, trust `systemAuthorities` plus the authorities of `caCertificates`. Returns false when the
// file is named but holds none. Tests pass their own "system" authorities: Qt reads the machine's from
// fixed folders and offers no way to point it elsewhere.
bool trustExtraAuthorities(const ServiceSettings& settings,
                           const QList<QSslCertificate>& systemAuthorities = QSslConfiguration::systemCaCertificates());
