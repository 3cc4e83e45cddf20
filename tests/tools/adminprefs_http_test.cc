// adminprefs http and proxy-config as an administrator runs them: through
// tinyproxy with Basic authentication (started around this program by
// with_tinyproxy.sh) to an origin server of the test on 127.0.0.2.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ci/base/utf8.h"
#include "ci/base/win_handles.h"
#include "tests/tools/adminprefs_http_run_win.h"

namespace ci::test {
namespace {

class AdminPrefsHttpTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env(L"VU_TINYPROXY_PORT").empty()) << "run through with_tinyproxy.sh";
    ASSERT_TRUE(origin_.Start("127.0.0.2"));
    origin_.Respond(CannedResponse{200, {"X-Origin: yes"}, "origin body\n"});
    url_ = L"http://127.0.0.2:" + std::to_wstring(origin_.port()) + L"/page?x=1";
    proxy_ = L"--proxy=127.0.0.1:" + Env(L"VU_TINYPROXY_PORT");
    credentials_ = L"--proxy-user=" + Env(L"VU_TINYPROXY_USER") + L" --proxy-password=" +
                   Env(L"VU_TINYPROXY_PASSWORD");
  }

  LoopbackHttpServer origin_;
  std::wstring url_, proxy_, credentials_;
};

TEST_F(AdminPrefsHttpTest, ThroughTheProxyWithBasicAuthenticationForBothClients) {
  for (const wchar_t* client : {L"winhttp", L"wininet"}) {
    const CapturedRun run = RunAdminPrefs(L"http --client=" + std::wstring(client) + L" " + proxy_ +
                                          L" " + credentials_ + L" -i " + url_);
    EXPECT_EQ(run.exit_code, 0u) << run.error;
    EXPECT_NE(run.output.find("X-Origin: yes\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - 12), "origin body\n");
    EXPECT_NE(run.error.find("status 200"), std::string::npos) << run.error;
  }
  EXPECT_EQ(origin_.Requests().size(), 2u);
}

TEST_F(AdminPrefsHttpTest, WithoutCredentialsTheJsonReportShowsTheProxyDemand) {
  const CapturedRun run = RunAdminPrefs(L"http --json " + proxy_ + L" " + url_);
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_NE(run.output.find("\"result\": \"0x80420028\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"status\": 407"), std::string::npos);
  EXPECT_NE(run.output.find("\"client\": \"winhttp\""), std::string::npos);
  EXPECT_NE(run.error.find("no proxy user was given"), std::string::npos) << run.error;
  EXPECT_TRUE(origin_.Requests().empty());
}

TEST_F(AdminPrefsHttpTest, AStatusIsASuccessfulExchangeAndTheBodyLimitIsNot) {
  origin_.Respond(CannedResponse{404, {}, std::string(3000, 'z')});
  CapturedRun run = RunAdminPrefs(L"http --json " + url_);
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  EXPECT_NE(run.output.find("\"status\": 404"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"body_bytes\": 3000"), std::string::npos);
  run = RunAdminPrefs(L"http --max-bytes=1500 " + url_);
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_NE(run.error.find("0x8007007A"), std::string::npos) << run.error;
}

TEST_F(AdminPrefsHttpTest, FailGivesExitCode22AndNoBody) {
  origin_.Respond(CannedResponse{404, {}, "not here\n"});
  CapturedRun run = RunAdminPrefs(L"http --fail " + url_);
  EXPECT_EQ(run.exit_code, 22u) << run.error;
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.error.find("status 404"), std::string::npos) << run.error;
  origin_.Respond(CannedResponse{200, {}, "fine\n"});
  run = RunAdminPrefs(L"http --fail " + url_);
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  EXPECT_EQ(run.output, "fine\n");
}

TEST_F(AdminPrefsHttpTest, TheFragmentStaysHome) {
  const CapturedRun run = RunAdminPrefs(L"http " + url_ + L"#section-2");
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  const auto requests = origin_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/page?x=1");
}

TEST_F(AdminPrefsHttpTest, ThePasswordCanComeFromAFileOrTheProxyUrl) {
  const WString file = TestDirectory() + u"\\proxy_password.txt";
  const std::string line = WideToUtf8(FromWin(Env(L"VU_TINYPROXY_PASSWORD").c_str())) + "\r\n";
  {
    UniqueFileHandle handle(::CreateFileW(AsWin(file), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle);
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(handle.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr));
  }
  CapturedRun run =
      RunAdminPrefs(L"http " + proxy_ + L" --proxy-user=" + Env(L"VU_TINYPROXY_USER") +
                    L" --proxy-password-file=\"" + std::wstring(AsWin(file)) + L"\" " + url_);
  ::DeleteFileW(AsWin(file));
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  EXPECT_NE(run.error.find("status 200"), std::string::npos) << run.error;

  run = RunAdminPrefs(L"http --proxy=http://" + Env(L"VU_TINYPROXY_USER") + L":" +
                      Env(L"VU_TINYPROXY_PASSWORD") + L"@127.0.0.1:" + Env(L"VU_TINYPROXY_PORT") +
                      L" " + url_);
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  EXPECT_EQ(origin_.Requests().size(), 2u);

  run = RunAdminPrefs(L"http " + proxy_ + L" --proxy-user=u --proxy-password-file=C:\\no\\such " +
                      url_);
  EXPECT_EQ(run.exit_code, 1u) << run.error;
  EXPECT_NE(run.error.find("cannot be read"), std::string::npos) << run.error;
}

TEST_F(AdminPrefsHttpTest, RefusedUrlsKeepTheirPassword) {
  CapturedRun run = RunAdminPrefs(L"http http://admin:hunter2@127.0.0.2/");
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_EQ(run.error.find("hunter2"), std::string::npos) << run.error;
  EXPECT_NE(run.error.find("http://admin:***@127.0.0.2/"), std::string::npos) << run.error;
  run = RunAdminPrefs(L"http ftp://127.0.0.2/x");
  EXPECT_EQ(run.exit_code, 2u);
  EXPECT_TRUE(origin_.Requests().empty());
}

TEST_F(AdminPrefsHttpTest, ABadCommandLineIsAUsageError) {
  EXPECT_EQ(RunAdminPrefs(L"http").exit_code, 2u);
  EXPECT_EQ(RunAdminPrefs(L"http --client=other " + url_).exit_code, 2u);
  EXPECT_EQ(RunAdminPrefs(L"proxy-config --client=other").exit_code, 2u);
  const CapturedRun help = RunAdminPrefs(L"help http");
  EXPECT_EQ(help.exit_code, 0u);
  for (const char* option : {"--proxy-password-file=FILE", "--max-time=SECONDS", "-L", "-v",
                             "--max-redirs=N", "The scheme decides"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
}

TEST_F(AdminPrefsHttpTest, ProxyConfigShowsTheDefaultAndTheScriptsAnswer) {
  LoopbackHttpServer scripts;
  ASSERT_TRUE(scripts.Start("127.0.0.2"));
  const std::wstring script_url =
      L"http://127.0.0.2:" + std::to_wstring(scripts.port()) + L"/p.pac";
  scripts.Respond(CannedResponse{
      200, {}, "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.9:8080\"; }\n"});
  CapturedRun run = RunAdminPrefs(L"proxy-config");
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  EXPECT_NE(run.output.find("access: direct"), std::string::npos) << run.output;
  run = RunAdminPrefs(L"proxy-config --auto-config-url=" + script_url + L" http://127.0.0.3/");
  EXPECT_EQ(run.exit_code, 0u) << run.error;
  EXPECT_NE(run.output.find("proxy for http://127.0.0.3/ (script " +
                            WideToUtf8(FromWin(script_url.c_str())) + "): 127.0.0.9:8080"),
            std::string::npos)
      << run.output;

  scripts.Respond(
      CannedResponse{200, {}, "function FindProxyForURL(url, host) { return \"DIRECT\"; }\n"});
  run =
      RunAdminPrefs(L"proxy-config --json --auto-config-url=" + script_url + L" http://127.0.0.3/");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_NE(run.output.find("\"answer\": \"direct\", \"result\": \"0x00000000\""),
            std::string::npos)
      << run.output;

  // A script that cannot be had is that failure, not "direct".
  scripts.Respond(CannedResponse{404, {}, "no script"});
  run = RunAdminPrefs(L"proxy-config --auto-config-url=" + script_url + L" http://127.0.0.3/");
  EXPECT_EQ(run.exit_code, 1u) << run.output;
  EXPECT_NE(run.output.find("): failed: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("(0x8007"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("): direct"), std::string::npos) << run.output;

  // WinINet has no lookup: it says so.
  run = RunAdminPrefs(L"proxy-config --client=wininet http://127.0.0.3/");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_NE(run.output.find("client: wininet"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("not answered: the wininet client has no automatic proxy lookup"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace ci::test
