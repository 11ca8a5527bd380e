#include "test_support.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <stdexcept>

namespace demo::test {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string; it
    // is copied into path_ only after it succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "demo-service-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string base64(const std::string& text)
{
    // EVP_EncodeBlock writes 4 characters for every 3 input bytes, padding included, plus a
    // terminating NUL. For 5 bytes that is 4*((5+2)/3)+1 = 9. The count it returns leaves out the
    // NUL, so the resize trims it.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string basicHeader(const std::string& user, const std::string& password)
{
    return "Basic " + base64(user + ":" + password);
}

Client::Client(int port, const std::string& caFile) : client_("127.0.0.1", port)
{
    client_.set_ca_cert_path(caFile.c_str());
    client_.enable_server_certificate_verification(true);
    client_.set_url_encode(false);  // the tests send exactly the bytes a browser or the program would
    // Both timeouts are in seconds: 5 to connect and 10 to read.
    client_.set_connection_timeout(5);
    client_.set_read_timeout(10);
}

// A transport failure leaves the Reply at its defaults, with status -1 and every text empty. A
// header the answer lacks comes back as an empty string.
Reply Client::convert(const httplib::Result& result)
{
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.contentType = result->get_header_value("Content-Type");
    reply.location = result->get_header_value("Location");
    reply.challenge = result->get_header_value("WWW-Authenticate");
    reply.setCookie = result->get_header_value("Set-Cookie");
    return reply;
}

Reply Client::get(const std::string& target, const std::string& authorization, const std::string& cookie)
{
    httplib::Headers headers;
    // An empty value means the header is left out entirely rather than sent empty.
    if (!authorization.empty())
        headers.emplace("Authorization", authorization);
    if (!cookie.empty())
        headers.emplace("Cookie", cookie);
    return convert(client_.Get(target, headers));
}

Reply Client::post(const std::string& target, const std::string& body, const std::string& authorization,
                   const std::string& contentType)
{
    httplib::Headers headers;
    if (!authorization.empty())
        headers.emplace("Authorization", authorization);
    return convert(client_.Post(target, headers, body, contentType));
}

}  // namespace demo::test
