// What adminprefs http does to URLs before a client sees them.
#include "tools/http_url.h"

#include <gtest/gtest.h>

namespace ci {
namespace {

TEST(HttpUrlTest, PasswordsAreRedactedAndCredentialsFound) {
  struct Case {
    const char* url;
    bool credentials;
    const char* shown;
  };
  const Case cases[] = {
      {"http://127.0.0.2/p", false, "http://127.0.0.2/p"},
      {"http://u:pw@127.0.0.2/p", true, "http://u:***@127.0.0.2/p"},
      {"http://u:p@w@127.0.0.2:8080", true, "http://u:***@127.0.0.2:8080"},
      {"http://u@127.0.0.2/", true, "http://u@127.0.0.2/"},
      {"http://127.0.0.2/a@b?c=d@e", false, "http://127.0.0.2/a@b?c=d@e"},
      {"http://127.0.0.2#frag@x", false, "http://127.0.0.2#frag@x"},
      {"u:pw@127.0.0.2/x", true, "u:***@127.0.0.2/x"},
      {"ftp://u:pw@127.0.0.2/", true, "ftp://u:***@127.0.0.2/"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UrlHasCredentials(c.url), c.credentials) << c.url;
    EXPECT_EQ(RedactUrl(c.url), c.shown) << c.url;
  }
}

TEST(HttpUrlTest, TheFragmentIsCutAtItsFirstHash) {
  EXPECT_EQ(WithoutFragment("http://h/p?q#a#b"), "http://h/p?q");
  EXPECT_EQ(WithoutFragment("http://h/p"), "http://h/p");
}

TEST(HttpUrlTest, ProxyAddressesGiveTheirPartsAndRefuseTheRest) {
  struct Good {
    const char* text;
    const char* host_port;
    const char* user;
    std::u16string password;
  };
  const Good good[] = {
      {"127.0.0.1:3128", "127.0.0.1:3128", "", u""},
      {"http://127.0.0.1:3128/", "127.0.0.1:3128", "", u""},
      {"http://a%20b:p%40ss@127.0.0.1:8080", "127.0.0.1:8080", "a b", u"p@ss"},
      {"u:p:q@127.0.0.1:1", "127.0.0.1:1", "u", u"p:q"},
      {"u@127.0.0.1:1", "127.0.0.1:1", "u", u""},
      {"u:%zz@127.0.0.1:1", "127.0.0.1:1", "u", u"%zz"},
  };
  for (const Good& g : good) {
    ProxyAddress address;
    std::string error;
    ASSERT_TRUE(ParseProxyAddress(g.text, &address, &error)) << g.text << ": " << error;
    EXPECT_EQ(address.host_port, g.host_port) << g.text;
    EXPECT_EQ(address.user, g.user) << g.text;
    EXPECT_EQ(address.password.value(), g.password) << g.text;
  }
  for (const char* bad :
       {"", "127.0.0.1", "127.0.0.1:", ":80", "127.0.0.1:8x", "https://127.0.0.1:443",
        "socks5://u:pw@127.0.0.1:1080", "http://127.0.0.1:80/path", "u:pw@127.0.0.1"}) {
    ProxyAddress address;
    std::string error;
    EXPECT_FALSE(ParseProxyAddress(bad, &address, &error)) << bad;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("pw"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ci
