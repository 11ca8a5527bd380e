/*
 * Text helpers for the demo service's HTTP handling. percentDecode undoes form encoding, and
 * parseQuery uses it to split a raw query into decoded pairs that queryValue searches front to
 * back. htmlEscape replaces the five characters that HTML gives meaning to with entities.
 * parseBasic turns an Authorization value into a user and password through OpenSSL's base64
 * decoder, sameSecret compares two texts through CRYPTO_memcmp, and unidFor hashes a seed into a
 * 32-digit hexadecimal identifier. None of them keeps state, so they can be called in any order.
 */
#include "http_text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>

namespace demo {
namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, so one call both
// tests a digit and converts it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // Two digits make one byte, high digit first: "%4a" gives 4*16+10 = 74, the letter
            // 'J'.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Together with the loop's own ++i, this moves past both digits.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& rawQuery)
{
    std::vector<std::pair<std::string, std::string>> items;
    std::size_t start = 0;
    // The <= lets the text after the last '&' be read. Empty items, as from "a&&b" or a trailing
    // '&', are dropped below, and an empty query passes once and yields nothing.
    while (start <= rawQuery.size()) {
        std::size_t end = rawQuery.find('&', start);
        if (end == std::string::npos)
            end = rawQuery.size();
        const std::string item = rawQuery.substr(start, end - start);
        if (!item.empty()) {
            // Only the first '=' splits, so "k=a=b" gives the value "a=b". Name and value are
            // decoded after the split, so an encoded %3D stays inside them.
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos)
                items.emplace_back(percentDecode(item), std::string());
            else
                items.emplace_back(percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1)));
        }
        start = end + 1;
    }
    return items;
}

std::optional<std::string> queryValue(const std::vector<std::pair<std::string, std::string>>& items,
                                      const std::string& name)
{
    // The first match wins; later items with the same name are never reached.
    for (const auto& [key, value] : items)
        if (key == name)
            return value;
    return std::nullopt;
}

std::string htmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<BasicCredentials> parseBasic(const std::string& headerValue)
{
    std::size_t pos = 0;
    // Leading blanks are skipped and the scheme is matched without regard to case, so " BASIC x"
    // and "basic x" are both read.
    while (pos < headerValue.size() && headerValue[pos] == ' ')
        ++pos;
    const std::string scheme = "basic";
    if (headerValue.size() < pos + scheme.size())
        return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(headerValue[pos + i])) != scheme[i])
            return std::nullopt;
    pos += scheme.size();
    // At least one blank must follow the scheme, which refuses "Basicabc".
    if (pos >= headerValue.size() || headerValue[pos] != ' ')
        return std::nullopt;
    while (pos < headerValue.size() && headerValue[pos] == ' ')
        ++pos;
    std::string encoded = headerValue.substr(pos);
    while (!encoded.empty() && encoded.back() == ' ')
        encoded.pop_back();
    // Base64 comes in groups of four characters, each group giving three bytes. Any character
    // outside the base64 alphabet is refused below.
    if (encoded.empty() || encoded.size() % 4 != 0)
        return std::nullopt;
    for (const char c : encoded)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=')
            return std::nullopt;

    // Room for three bytes per group: "dTpw", 4 characters, decodes to the 3 bytes "u:p".
    std::string decoded(encoded.size() / 4 * 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                        reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
    if (n < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as data; drop one byte per '='.
    std::size_t size = static_cast<std::size_t>(n);
    // Example: "dTo=" decodes as 3 bytes, and the one trailing '=' leaves 2, "u:", which is a user
    // u with an empty password.
    for (std::size_t i = encoded.size(); i > 0 && encoded[i - 1] == '='; --i)
        --size;
    decoded.resize(size);
    // Only the first colon separates, so a password may itself contain colons. A decoded text
    // without any colon is refused.
    const std::size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return BasicCredentials{decoded.substr(0, colon), decoded.substr(colon + 1)};
}

bool sameSecret(const std::string& a, const std::string& b)
{
    // Texts of different lengths return false before any byte is compared; equal lengths go
    // through CRYPTO_memcmp.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string unidFor(const std::string& seed)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Each of the 16 MD5 bytes becomes two upper-case digits, high nibble first, so 0x3C gives
    // "3C" and the whole digest gives 32 characters.
    EVP_Digest(seed.data(), seed.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0f];
    }
    return out;
}

}  // namespace demo
