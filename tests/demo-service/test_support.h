#pragma once
// Helpers of the demo service tests: temporary folders and an HTTPS client that trusts only the
// service's own CA, so every test also proves the certificate chain.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace demo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string base64(const std::string& text);
std::string basicHeader(const std::string& user, const std::string& password);

struct Reply {
    int status = -1;  // -1: no answer (transport failure)
    std::string body;
    std::string contentType;
    std::string location;
    std::string challenge;  // WWW-Authenticate
    std::string setCookie;
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class Client {
public:
    Client(int port, const std::string& caFile);
    // `target` is sent as it stands, query included; `authorization` and `cookie` are whole header values.
    Reply get(const std::string& target, const std::string& authorization = {}, const std::string& cookie = {});
    Reply post(const std::string& target, const std::string& body, const std::string& authorization = {},
               const std::string& contentType = "application/json");
    httplib::SSLClient& raw() { return client_; }

private:
    Reply convert(const httplib::Result& result);
    httplib::SSLClient client_;
};

}  // namespace demo::test
