// adminprefs http -L: where a Location points and whether it is followed.
#include "tools/http_redirect.h"

#include <gtest/gtest.h>

namespace ci {
namespace {

TEST(HttpRedirectTest, LocationsResolveAgainstTheUrlThatAnswered) {
  // The reference examples of URI resolution, and what servers send in practice.
  const char kBase[] = "http://a/b/c/d;p?q";
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g#s", "http://a/b/c/g"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g/./h", "http://a/b/c/g/h"},
      {"  https://127.0.0.3:8443/x/../y?z#f  ", "https://127.0.0.3:8443/y?z"},
  };
  for (const auto& [location, resolved] : cases) {
    EXPECT_EQ(ResolveLocation(kBase, location), resolved) << location;
  }
  EXPECT_EQ(ResolveLocation("http://127.0.0.2:81", "next"), "http://127.0.0.2:81/next");
  EXPECT_EQ(ResolveLocation("http://127.0.0.2:81/a/b", "//127.0.0.3/c"), "http://127.0.0.3/c");
}

TEST(HttpRedirectTest, OriginsCompareSchemeHostAndPort) {
  EXPECT_TRUE(SameOrigin("http://127.0.0.2/a", "HTTP://127.0.0.2:80/b?c"));
  EXPECT_TRUE(SameOrigin("https://Host.Example/a", "https://host.example:443/"));
  EXPECT_TRUE(SameOrigin("http://[::1]:81/", "http://[::1]:81/x"));
  EXPECT_FALSE(SameOrigin("http://127.0.0.2/", "https://127.0.0.2/"));
  EXPECT_FALSE(SameOrigin("http://127.0.0.2:81/", "http://127.0.0.2:82/"));
  EXPECT_FALSE(SameOrigin("http://127.0.0.2/", "http://127.0.0.3/"));
  EXPECT_FALSE(SameOrigin("http://[::1]/", "http://[::2]/"));
}

TEST(HttpRedirectTest, WhatIsFollowedAndHow) {
  struct Case {
    const char* name;
    std::uint32_t status;
    const char* location;
    bool post;
    std::uint32_t followed;
    RedirectAnswer::Verdict verdict;
    const char* url;
    bool as_get;
  };
  const Case cases[] = {
      {"307 keeps the POST", 307, "/next", true, 0, RedirectAnswer::kFollow,
       "http://127.0.0.2:81/next", false},
      {"308 keeps the POST", 308, "/next", true, 0, RedirectAnswer::kFollow,
       "http://127.0.0.2:81/next", false},
      {"303 makes a GET", 303, "/next", true, 0, RedirectAnswer::kFollow,
       "http://127.0.0.2:81/next", true},
      {"302 after a POST makes a GET", 302, "/next", true, 0, RedirectAnswer::kFollow,
       "http://127.0.0.2:81/next", true},
      {"301 after a GET", 301, "https://127.0.0.3/", false, 0, RedirectAnswer::kFollow,
       "https://127.0.0.3/", false},
      {"the last one allowed", 302, "/n", false, 9, RedirectAnswer::kFollow,
       "http://127.0.0.2:81/n", false},
      {"one too many", 302, "/n", false, 10, RedirectAnswer::kRefuse, "", false},
      {"no Location", 302, "", false, 0, RedirectAnswer::kShow, "", false},
      {"only spaces", 302, "  ", false, 0, RedirectAnswer::kShow, "", false},
      {"not a redirect to follow", 304, "/n", false, 0, RedirectAnswer::kShow, "", false},
      {"300 is shown", 300, "/n", false, 0, RedirectAnswer::kShow, "", false},
      {"a 200 with a Location", 200, "/n", false, 0, RedirectAnswer::kShow, "", false},
      {"another scheme", 302, "ftp://127.0.0.2/f", false, 0, RedirectAnswer::kRefuse, "", false},
      {"credentials", 302, "http://u:hunter2@127.0.0.3/", false, 0, RedirectAnswer::kRefuse, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RedirectQuestion question;
    question.status = c.status;
    question.location = c.location;
    question.url = "http://127.0.0.2:81/start";
    question.post = c.post;
    question.followed = c.followed;
    question.limit = 10;
    const RedirectAnswer answer = AnswerRedirect(question);
    EXPECT_EQ(answer.verdict, c.verdict);
    if (c.verdict == RedirectAnswer::kFollow) {
      EXPECT_EQ(answer.url, c.url);
      EXPECT_EQ(answer.as_get, c.as_get);
    }
    if (c.verdict == RedirectAnswer::kRefuse) {
      EXPECT_FALSE(answer.reason.empty());
      EXPECT_EQ(answer.reason.find("hunter2"), std::string::npos) << answer.reason;
    }
  }
  RedirectQuestion question;
  question.status = 302;
  question.location = "http://u:hunter2@127.0.0.3/";
  question.url = "http://127.0.0.2/";
  EXPECT_NE(AnswerRedirect(question).reason.find("http://u:***@127.0.0.3/"), std::string::npos);
  question.location = "/again";
  question.limit = 0;  // --max-redirs=0: none at all
  EXPECT_NE(AnswerRedirect(question).reason.find("more than 0 redirects"), std::string::npos);
}

TEST(HttpRedirectTest, CredentialHeadersStayWithTheirServer) {
  const std::vector<std::string> headers = {"X-Trace: 1", "authorization: Basic dTpw",
                                            "Cookie: s=1", "Proxy-Authorization: Basic cDpx"};
  std::vector<std::string> dropped;
  EXPECT_EQ(HeadersForNextHop(headers, /*same_origin=*/true, &dropped), headers);
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(HeadersForNextHop(headers, /*same_origin=*/false, &dropped),
            (std::vector<std::string>{"X-Trace: 1", "Proxy-Authorization: Basic cDpx"}));
  EXPECT_EQ(dropped, (std::vector<std::string>{"authorization", "Cookie"}));
}

}  // namespace
}  // namespace ci
