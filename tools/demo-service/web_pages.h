#pragma once
// The service's web pages as the embedded browser meets them: start pages, dashboard, the menu's
// pages, the calendar pages, and a 404 page. Each page says plainly which page it is, whether the
// credentials in its address match the demo account, and whether the browser is signed in on the web.
// A start page with the demo credentials, like the web sign-in form, signs the browser in with a
// session cookie and moves on to the calendar, the way the service's web sign-in does.
#include <string>
#include <utility>

#include "sample_data.h"

namespace demo {

struct WebPage {
    WebPage() = default;
    WebPage(int statusCode, std::string page, std::string redirectTo = {}, std::string cookie = {})
        : status(statusCode), html(std::move(page)), location(std::move(redirectTo)), setCookie(std::move(cookie))
    {
    }
    int status = 200;
    std::string html;
    std::string location;   // set for a redirect
    std::string setCookie;  // set when the page signs the browser in
};

struct WebAccount {
    std::string user;
    std::string password;
    std::string dataPath;  // without leading '/'
    std::string session;   // the value of the session cookie a web sign-in sets
};

class WebPages {
public:
    WebPages(WebAccount account, SampleData sample);

    // `path` is percent-decoded, `rawQuery` as received (without '?'), `cookies` the Cookie header.
    WebPage get(const std::string& path, const std::string& rawQuery, const std::string& cookies = {}) const;
    // The web sign-in form posts here; `body` is form-encoded.
    WebPage postSignIn(const std::string& body) const;
    WebPage notFound(const std::string& path) const;

private:
    WebAccount account_;
    SampleData sample_;
};

}  // namespace demo
