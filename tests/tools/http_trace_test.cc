// adminprefs http -v: the lines, and that none holds a password.
#include "tools/http_trace.h"

#include <gtest/gtest.h>

#include "ci/net/http_client.h"

namespace ci {
namespace {

TEST(HttpTraceTest, TheSetupNamesClientDeadlineRedirectsAndProxy) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(ParseHttpCommand({"http://127.0.0.2/"}, &command, &error));
  EXPECT_EQ(TraceSetup(command, "winhttp"),
            "* client winhttp; an exchange may last 60 s (--max-time); redirects not followed "
            "(-L follows them)\n"
            "* proxy: none, connecting directly\n");

  ASSERT_TRUE(ParseHttpCommand(
      {"-L", "--max-redirs=3", "--max-time=0.5", "--retries=2", "--retry-without-proxy",
       "--proxy=http://alice:hunter2@127.0.0.1:3128", "http://127.0.0.2/"},
      &command, &error))
      << error;
  EXPECT_EQ(TraceSetup(command, "wininet"),
            "* client wininet; an exchange may last 0.5 s (--max-time); redirects followed, at "
            "most 3\n"
            "* up to 3 attempts, 1000 ms apart\n"
            "* proxy 127.0.0.1:3128, user alice with a password\n"
            "* after a failure through the proxy, each attempt is made directly too\n");

  ASSERT_TRUE(ParseHttpCommand(
      {"--max-time=0", "--auto-config-url=http://127.0.0.2/p.pac", "http://127.0.0.3/"}, &command,
      &error));
  EXPECT_EQ(TraceSetup(command, "winhttp"),
            "* client winhttp; no deadline for an exchange; redirects not followed (-L follows "
            "them)\n"
            "* proxy: as the auto-config script http://127.0.0.2/p.pac chooses\n");
  EXPECT_EQ(TraceProxyLookup("http://127.0.0.3/", ProxyLookupAnswer::kFailed,
                             static_cast<HResult>(0x80072F87u), ""),
            "* the auto-config script's choice for http://127.0.0.3/: failed: the proxy "
            "auto-config script could not be downloaded (0x80072F87); the request goes direct\n");
  EXPECT_EQ(TraceProxyLookup("http://127.0.0.3/", ProxyLookupAnswer::kProxy, kS_OK, "p:1"),
            "* the auto-config script's choice for http://127.0.0.3/: p:1\n");
}

TEST(HttpTraceTest, RequestsShowTheirTransportAndHideCredentialHeaders) {
  EXPECT_EQ(TraceRequest("https://127.0.0.2:8443/a", true, 0,
                         {"X-A: 1", "Authorization: Basic dTpodW50ZXIy", "cookie: s=hunter2"}),
            "* GET https://127.0.0.2:8443/a (TLS)\n"
            "> X-A: 1\n"
            "> Authorization: ***\n"
            "> cookie: ***\n");
  EXPECT_EQ(TraceRequest("http://127.0.0.2:443/", false, 12, {}),
            "* POST http://127.0.0.2:443/ (plain HTTP), 12 bytes of body\n");
}

TEST(HttpTraceTest, AttemptsRedirectsAndBodies) {
  TracedAttempt attempt;
  attempt.status = 200;
  EXPECT_EQ(TraceAttempt(attempt), "* attempt 1: status 200\n");
  attempt.retries = 2;
  attempt.attempt = 1;
  attempt.status = 407;
  EXPECT_EQ(TraceAttempt(attempt),
            "* attempt 2 of 3: status 407, the proxy asks for credentials\n");
  attempt.proxy_user = "alice";
  attempt.proxy_scheme = "Basic";
  attempt.status = 200;
  EXPECT_EQ(TraceAttempt(attempt),
            "* attempt 2 of 3, with the proxy credentials of alice (Basic): status 200\n");
  attempt = TracedAttempt();
  attempt.direct_retry = true;
  attempt.result = kE_HTTP_TIMEOUT;
  EXPECT_EQ(TraceAttempt(attempt),
            "* attempt 1, directly (without the proxy): failed: the server did not answer in time "
            "(0x80072EE2)\n");

  EXPECT_EQ(TraceResponseHeaders("HTTP/1.1 307 Temporary Redirect\r\nLocation: /n\r\n\r\n"),
            "< HTTP/1.1 307 Temporary Redirect\n< Location: /n\n");
  EXPECT_EQ(TraceRedirect(2, 10, 303, "http://127.0.0.3:81/n", true, {"Authorization", "Cookie"}),
            "* redirect 2 of at most 10: 303 to http://127.0.0.3:81/n; sent as a GET without the "
            "body; not sent to another server: Authorization, Cookie\n");
  EXPECT_EQ(TraceRedirect(1, 10, 307, "http://127.0.0.2:81/n", false, {}),
            "* redirect 1 of at most 10: 307 to http://127.0.0.2:81/n\n");

  EXPECT_EQ(TraceUnfollowedRedirect(301), "* the 301 redirect is the answer (-L follows it)\n");

  EXPECT_EQ(TraceBody(1, kS_OK, "", false), "* body: 1 byte\n");
  EXPECT_EQ(TraceBody(30, kS_OK, "out.bin", false), "* body: 30 bytes to out.bin\n");
  EXPECT_EQ(TraceBody(4, kE_HTTP_TIMEOUT, "", false),
            "* body: 4 bytes, then failed: the server did not answer in time (0x80072EE2)\n");
  EXPECT_EQ(TraceBody(0, kS_OK, "", true), "* body not read: the status is 400 or more (--fail)\n");
}

TEST(HttpTraceTest, NoLineShowsAPassword) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(ParseHttpCommand({"--proxy=127.0.0.1:3128", "--proxy-user=alice",
                                "--proxy-password=hunter2", "-v", "http://127.0.0.2/"},
                               &command, &error));
  EXPECT_EQ(TraceSetup(command, "winhttp").find("hunter2"), std::string::npos);
  EXPECT_EQ(
      TraceRequest("http://127.0.0.2/", false, 0, {"Proxy-Authorization: hunter2"}).find("hunter2"),
      std::string::npos);
}

}  // namespace
}  // namespace ci
