#include <gtest/gtest.h>

#include "settings/PageRequests.h"

namespace vistrel {
namespace {

// Refused texts and their messages are in the command line's error table.

TEST(PageRequestsTest, HeadersSplitAtTheFirstColonAndDropBlanksAroundTheValue) {
  QString problem;
  EXPECT_EQ(ParseHeader("X-Test:  a: b ", &problem), (TRequestHeader{"X-Test", "a: b"}));
  EXPECT_EQ(ParseHeader("Empty:", &problem), (TRequestHeader{"Empty", ""}));
  EXPECT_EQ(MaskedHeader("Authorization: Bearer x"), "Authorization: ***");
  EXPECT_EQ(MaskedHeader("no colon secret"), "***");
}

TEST(PageRequestsTest, CookiesTakeTheirAttributesInAnyOrder) {
  const struct {
    const char* Text;
    TPageCookie Cookie;
    const char* Masked;
  } kCases[] = {
      {"flavour=oat", {"flavour", "oat"}, "flavour=***"},
      {"a=b=c; Path=/x ; DOMAIN=.example.com; Secure; httponly;",
       {"a", "b=c", "example.com", "/x", true, true},
       "a=***; Path=/x ; DOMAIN=.example.com; Secure; httponly;"},
      {"empty=", {"empty", ""}, "empty=***"},
  };
  for (const auto& c : kCases) {
    QString problem;
    EXPECT_EQ(ParseCookie(c.Text, &problem), c.Cookie) << c.Text << ": " << problem.toStdString();
    EXPECT_EQ(MaskedCookie(c.Text), c.Masked);
  }
}

TEST(PageRequestsTest, ProxiesGetTheirSchemesPortAndKeepTheirLogin) {
  const struct {
    const char* Text;
    const char* Url;
    const char* Masked;
  } kCases[] = {
      {"http://proxy.example", "http://proxy.example:80", "http://proxy.example"},
      {"HTTPS://u:p@proxy.example/", "https://u:p@proxy.example:443",
       "https://u:***@proxy.example/"},
      {"socks5://127.0.0.1:9050", "socks5://127.0.0.1:9050", "socks5://127.0.0.1:9050"},
  };
  for (const auto& c : kCases) {
    QString problem;
    const std::optional<QUrl> url = ParseProxy(c.Text, &problem);
    ASSERT_TRUE(url) << c.Text << ": " << problem.toStdString();
    EXPECT_EQ(url->toString(), c.Url);
    EXPECT_EQ(MaskedProxy(c.Text), c.Masked);
  }
}

}  // namespace
}  // namespace vistrel
