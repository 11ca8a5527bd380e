#pragma once

struct ServiceSettings;

// Adds the authorities of `caCertificates` to the process-wide TLS configuration, which the HTTP client
// and the browser's certificate check both use. Returns false when the file is named but holds none.
bool trustExtraAuthorities(const ServiceSettings& settings);
