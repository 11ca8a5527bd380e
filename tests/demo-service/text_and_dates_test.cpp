/*
 * Table-driven tests of the text helpers used for HTTP and of the service's date format. They
 * cover percent decoding, query splitting, Basic credential parsing, HTML escaping, and the
 * month/day/year date parse with its formatting round trip. Each table row pairs an input with its
 * expected result, and the loop puts the input into the failure message.
 */
#include "http_text.h"
#include "sample_data.h"

#include <gtest/gtest.h>

namespace demo {
namespace {

using namespace std::chrono;

// Decoding follows form rules: '+' becomes a space, hex digits are accepted in either case, and a
// '%' not followed by two hex digits stays as it is, as in "100%" and "%zz%4". Multi-byte
// sequences come out as the raw bytes.
TEST(HttpText, PercentDecodeTakesFormEncoding)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"demo%26mix%2B1", "demo&mix+1"},
        {"demo%26mix%2b1", "demo&mix+1"},
        {"a+b", "a b"},
        {"%23%25%3D", "#%="},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"caf%C3%A9", "caf\xC3\xA9"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(HttpText, ParseQuerySplitsOnlyOnRawSeparators)
{
    // Encoded & and = stay inside their values. The empty piece between && is dropped, which
    // leaves four items, and a name with no '=' gets an empty value.
    const auto items = parseQuery("open&user=d%26j&pass=a%3Db%26c&&flag=");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], std::make_pair(std::string("open"), std::string()));
    EXPECT_EQ(queryValue(items, "user"), "d&j");
    EXPECT_EQ(queryValue(items, "pass"), "a=b&c");
    EXPECT_EQ(queryValue(items, "flag"), "");
    // queryValue distinguishes a missing name, which gives nullopt, from a name present with an
    // empty value.
    EXPECT_EQ(queryValue(items, "missing"), std::nullopt);
}

// The scheme name matches in any letter case and must be followed by a space. The decoded text
// splits at its first colon, so a password may itself contain colons. Bad base64, or decoded text
// with no colon, yields nothing.
TEST(HttpText, ParseBasicAcceptsOnlyWellFormedCredentials)
{
    // "demo:demo&mix+1" and "user:pa:ss" in base64.
    const struct {
        const char* header;
        std::optional<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"Basic ZGVtbzpkZW1vJm1peCsx", std::make_pair("demo", "demo&mix+1")},
        {"basic ZGVtbzpkZW1vJm1peCsx", std::make_pair("demo", "demo&mix+1")},
        {"Basic dXNlcjpwYTpzcw==", std::make_pair("user", "pa:ss")},
        {"Basic Og==", std::make_pair("", "")},
        {"Basic ZGVtbw==", std::nullopt},  // no colon
        {"Basic ZGVtbzpkZW1vJm1peCsx!", std::nullopt},
        {"Basic ZGVt", std::nullopt},  // "dem": no colon
        {"Bearer ZGVtbzpkZW1vJm1peCsx", std::nullopt},
        {"BasicZGVtbzpkZW1vJm1peCsx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string header = c.header;
        const auto got = parseBasic(header);
        if (!c.expected) {
            EXPECT_FALSE(got) << header;
        } else {
            ASSERT_TRUE(got) << header;
            EXPECT_EQ(got->user, c.expected->first) << header;
            EXPECT_EQ(got->password, c.expected->second) << header;
        }
    }
}

// Both kinds of quote are escaped, the single quote as a numeric character reference.
TEST(HttpText, HtmlEscapeCoversMarkupCharacters)
{
    EXPECT_EQ(htmlEscape("<a href=\"x\">O'Brien & Co</a>"),
              "&lt;a href=&quot;x&quot;&gt;O&#39;Brien &amp; Co&lt;/a&gt;");
}

// A date is accepted only as month/day/four-digit year with no leading zeros, and only if it
// exists: 2/29 passes in 2024 and fails in 2025. A trailing part, other separators and a
// five-digit year are all refused.
TEST(ServiceDate, ParsesOnlyTheFormWithoutLeadingZeros)
{
    const struct {
        const char* text;
        std::optional<year_month_day> day;
    } cases[] = {
        {"3/5/2025", 2025y / March / 5d},
        {"12/31/2025", 2025y / December / 31d},
        {"1/1/2026", 2026y / January / 1d},
        {"2/29/2024", 2024y / February / 29d},
        {"03/5/2025", std::nullopt},
        {"3/05/2025", std::nullopt},
        {"3/5/25", std::nullopt},
        {"2/29/2025", std::nullopt},
        {"13/1/2025", std::nullopt},
        {"0/1/2025", std::nullopt},
        {"3-5-2025", std::nullopt},
        {"3/5/2025/1", std::nullopt},
        {"", std::nullopt},
        {"3/5/20255", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = SampleData::parseServiceDate(c.text);
        if (c.day) {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(year_month_day{*got}, *c.day) << c.text;
            // The round trip checks that the formatter also writes no leading zeros.
            EXPECT_EQ(SampleData::formatServiceDate(*got), c.text);
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

}  // namespace
}  // namespace demo
