#pragma once
#include <string>

namespace demo {

struct CertificateFiles {
    std::string caFile;    // ca.pem: the authority a client trusts
    std::string certFile;  // server.pem
    std::string keyFile;   // server.key, mode 0600
};

// What a new server certificate says: the names it is valid for (a subjectAltName value, e.g.
// "IP:127.0.0.1,DNS:localhost") and when it is valid, in seconds from now.
struct ServerCertificateSpec {
    std::string names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    long validFrom = -3600;
    long validUntil = 397L * 86400 - 3600;  // browsers refuse server certificates valid for over 398 days
};

// Makes a new set in `dir`, whatever is there, with a server certificate as `wanted` says. Tests use it for
// certificates a client must refuse; a set that still works is kept by ensureCertificates.
CertificateFiles makeCertificates(const std::string& dir, const ServerCertificateSpec& wanted);

// Returns the certificate set kept in `dir`, making the folder and a new set when the files are
// missing, unreadable, expired or do not belong together. Throws std::runtime_error on failure.
CertificateFiles ensureCertificates(const std::string& dir);

}  // namespace demo
