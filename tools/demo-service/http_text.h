#pragma once
// Small text helpers of the demo service: query strings, HTML escaping, Basic credentials, identifiers.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// Decodes %XX sequences and, as in form-encoded queries, '+' as a blank. A '%' not followed by two
// hexadecimal digits stays as it is.
std::string percentDecode(const std::string& text);

// Splits a raw query ("open&user=a&pass=b") into decoded pairs; an item without '=' has an empty value.
std::vector<std::pair<std::string, std::string>> parseQuery(const std::string& rawQuery);

// The value of the first item named `name`, if any.
std::optional<std::string> queryValue(const std::vector<std::pair<std::string, std::string>>& items,
                                      const std::string& name);

std::string htmlEscape(const std::string& text);

struct BasicCredentials {
    std::string user;
    std::string password;
};
// Reads an "Authorization: Basic ..." value; nullopt when it is absent or not well-formed.
std::optional<BasicCredentials> parseBasic(const std::string& headerValue);

// Comparison whose time does not depend on where two secrets differ.
bool sameSecret(const std::string& a, const std::string& b);

// 32 upper-case hexadecimal digits derived from `seed`, the shape of the service's identifiers.
std::string unidFor(const std::string& seed);

}  // namespace demo
