#pragma once
// The service's web pages as the embedded browser meets them: start pages, dashboard, the menu's
// pages, the calendar pages behind a web sign-in, and a 404 page. Each page says plainly which page it
// is and whether the credentials in its address match the demo account.
#include <string>
#include <utility>

#include "sample_data.h"

namespace demo {

struct WebPage {
  WebPage() = default;
  WebPage(int status, std::string html, std::string location = {})
      : status(status), html(std::move(html)), location(std::move(location)) {}
  int status = 200;
  std::string html;
  std::string location;  // set for a redirect
};

struct WebAccount {
  std::string user;
  std::string password;
  std::string dataPath;  // without leading '/'
};

class WebPages {
 public:
  WebPages(WebAccount account, SampleData sample);

  // `path` is percent-decoded, `rawQuery` as received (without '?').
  WebPage get(const std::string& path, const std::string& rawQuery) const;
  // The web sign-in form posts here; `body` is form-encoded.
  WebPage postSignIn(const std::string& body) const;
  WebPage notFound(const std::string& path) const;

 private:
  WebAccount account_;
  SampleData sample_;
};

}  // namespace demo
