#pragma once
#include <string>

namespace demo {

struct CertificateFiles {
  std::string caFile;    // ca.pem: the authority a client trusts
  std::string certFile;  // server.pem
  std::string keyFile;   // server.key, mode 0600
};

// Returns the certificate set kept in `dir`, making the folder and a new set when the files are
// missing, unreadable, expired or do not belong together. Throws std::runtime_error on failure.
CertificateFiles ensureCertificates(const std::string& dir);

}  // namespace demo
