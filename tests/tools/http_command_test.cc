// adminprefs http / proxy-config: the command lines, from the option table.
#include "tools/http_command.h"

#include <gtest/gtest.h>

#include "tools/option_table.h"

namespace ci {
namespace {

const char kUrl[] = "http://127.0.0.2/";

TEST(HttpCommandTest, ParsesEveryOption) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(ParseHttpCommand(
      {"--client=wininet", "--proxy", "127.0.0.1:3128", "--proxy-user=u", "--proxy-password=p w",
       "--retries=2", "--retry-delay", "50", "--retry-without-proxy", "--post=body.bin",
       "--header=X-A: 1", "--header", "X-B: 2", "--max-bytes=1500", "--output=out.bin", "--fail",
       "-i", "--json", "http://127.0.0.2:8080/a?b=c"},
      &command, &error))
      << error;
  EXPECT_EQ(command.client, HttpClientChoice::kWinInet);
  EXPECT_EQ(command.proxy, "127.0.0.1:3128");
  EXPECT_EQ(command.proxy_user, "u");
  EXPECT_EQ(command.proxy_password.value(), u"p w");
  EXPECT_EQ(command.retries, 2);
  EXPECT_EQ(command.retry_delay_ms, 50u);
  EXPECT_TRUE(command.retry_without_proxy);
  EXPECT_EQ(command.post_file, "body.bin");
  EXPECT_EQ(command.headers, (std::vector<std::string>{"X-A: 1", "X-B: 2"}));
  EXPECT_EQ(JoinHeaderLines(command.headers), "X-A: 1\r\nX-B: 2");
  EXPECT_EQ(command.max_bytes, 1500u);
  EXPECT_EQ(command.output_file, "out.bin");
  EXPECT_TRUE(command.fail);
  EXPECT_TRUE(command.show_headers);
  EXPECT_TRUE(command.json);
  EXPECT_EQ(command.url, "http://127.0.0.2:8080/a?b=c");
}

TEST(HttpCommandTest, DefaultsAndHelp) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(ParseHttpCommand({kUrl}, &command, &error));
  EXPECT_EQ(command.client, HttpClientChoice::kFactory);
  EXPECT_EQ(command.retries, 0);
  EXPECT_EQ(command.retry_delay_ms, 1000u);
  EXPECT_EQ(command.max_bytes, 0u);
  EXPECT_FALSE(command.json);
  EXPECT_FALSE(command.fail);
  ASSERT_TRUE(ParseHttpCommand({"--retries=-1", kUrl}, &command, &error));
  EXPECT_EQ(command.retries, -1);
  EXPECT_FALSE(ParseHttpCommand({"--bogus", "--help"}, &command, &error));
  ASSERT_TRUE(ParseHttpCommand({"--help", "--bogus"}, &command, &error));
  EXPECT_TRUE(command.help);
  // Every option of the table is in the help, with its value form.
  for (const char* line :
       {"--proxy-password-file=FILE", "--fail", "--retry-without-proxy", "--header=\"NAME: VALUE\"",
        "-i", "-v", "-L", "--max-time=SECONDS", "--max-redirs=N"}) {
    EXPECT_NE(HttpUsageText().find(line), std::string::npos) << line;
  }
}

TEST(HttpCommandTest, TheFragmentIsCutOff) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(ParseHttpCommand({"http://127.0.0.2/p?q=1#part"}, &command, &error));
  EXPECT_EQ(command.url, "http://127.0.0.2/p?q=1");
  ASSERT_TRUE(ParseHttpCommand({"http://127.0.0.2#x"}, &command, &error));
  EXPECT_EQ(command.url, "http://127.0.0.2");
}

TEST(HttpCommandTest, ProxyCredentialsComeFromOneSourceEach) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(
      ParseHttpCommand({"--proxy=http://alice:s%3Acret@127.0.0.1:3128", kUrl}, &command, &error))
      << error;
  EXPECT_EQ(command.proxy, "127.0.0.1:3128");
  EXPECT_EQ(command.proxy_user, "alice");
  EXPECT_EQ(command.proxy_password.value(), u"s:cret");

  ASSERT_TRUE(ParseHttpCommand(
      {"--proxy-user=bob", "--proxy-password-file=pw.txt", "--proxy=127.0.0.1:1", kUrl}, &command,
      &error));
  EXPECT_EQ(command.proxy_password_file, "pw.txt");
  EXPECT_TRUE(command.proxy_password.empty());

  const std::vector<std::vector<std::string>> twice = {
      {"--proxy=http://a:b@127.0.0.1:1", "--proxy-password=c", kUrl},
      {"--proxy-password=c", "--proxy=http://a:b@127.0.0.1:1", kUrl},
      {"--proxy-user=x", "--proxy=http://a@127.0.0.1:1", kUrl},
      {"--proxy-user=x", "--proxy-password=c", "--proxy-password-file=f", kUrl},
      {"--proxy-password=c", "--proxy-password=d", kUrl},
  };
  for (const auto& args : twice) {
    EXPECT_FALSE(ParseHttpCommand(args, &command, &error)) << testing::PrintToString(args);
    EXPECT_NE(error.find("twice"), std::string::npos) << error;
  }
}

TEST(HttpCommandTest, RefusalsNeverShowAPassword) {
  const std::vector<std::vector<std::string>> bad = {
      {"http://user:hunter2@127.0.0.2/"},
      {"--proxy-pasword=hunter2", kUrl},
      {"--proxy=ftp://u:hunter2@127.0.0.1:21", kUrl},
      {"--proxy=http://u:hunter2@127.0.0.1", kUrl},
      {"--proxy-password=hunter2", kUrl},  // no user
  };
  for (const auto& args : bad) {
    HttpCommand command;
    std::string error;
    EXPECT_FALSE(ParseHttpCommand(args, &command, &error)) << testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
  }
  HttpCommand command;
  std::string error;
  ASSERT_FALSE(ParseHttpCommand({"https://user:hunter2@127.0.0.2/x"}, &command, &error));
  EXPECT_EQ(error.find("https://user:***@127.0.0.2/x"), 0u) << error;
}

TEST(HttpCommandTest, RefusesCommandLinesThatMakeNoSense) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--client=curl", kUrl},
      {"--retries=-2", kUrl},
      {"--retries=x", kUrl},
      {"--max-bytes=4294967296", kUrl},
      {"--header=no colon", kUrl},
      {"--proxy"},
      {"--json=yes", kUrl},
      {"--output=", kUrl},
      {"--proxy=127.0.0.1:1", "--auto-config-url=http://127.0.0.2/p.pac", kUrl},
      {"--frobnicate", kUrl},
      {kUrl, "http://127.0.0.3/"},
  };
  for (const auto& args : bad) {
    HttpCommand command;
    std::string error;
    EXPECT_FALSE(ParseHttpCommand(args, &command, &error)) << testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

TEST(HttpCommandTest, ThePasswordFileGivesItsFirstLineAndIsWiped) {
  struct Case {
    std::string bytes;
    bool ok;
    std::u16string password;
  };
  const Case cases[] = {
      {"s3cret\n", true, u"s3cret"},
      {"s3cret\r\nsecond line\n", true, u"s3cret"},
      {"\xEF\xBB\xBFp\xC3\xA9", true, u"p\u00e9"},
      {"no line end", true, u"no line end"},
      {"\n", false, u""},
      {"", false, u""},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    SecretWString password;
    std::string error;
    EXPECT_EQ(TakePasswordFromFile(&bytes, &password, &error), c.ok) << c.bytes;
    EXPECT_EQ(password.value(), c.password);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(error.empty(), c.ok);
  }
}

TEST(HttpCommandTest, VerboseRedirectsAndTheDeadline) {
  HttpCommand command;
  std::string error;
  ASSERT_TRUE(ParseHttpCommand({kUrl}, &command, &error));
  EXPECT_FALSE(command.verbose);
  EXPECT_FALSE(command.follow_redirects);  // a 3xx is the answer, as for the crash upload
  EXPECT_EQ(command.max_redirects, 10u);
  EXPECT_EQ(command.max_time_ms, 60000u);  // the updater's own deadline
  ASSERT_TRUE(
      ParseHttpCommand({"-v", "-L", "--max-redirs=0", "--max-time=2.5", kUrl}, &command, &error))
      << error;
  EXPECT_TRUE(command.verbose);
  EXPECT_TRUE(command.follow_redirects);
  EXPECT_EQ(command.max_redirects, 0u);
  EXPECT_EQ(command.max_time_ms, 2500u);
  ASSERT_TRUE(
      ParseHttpCommand({"--verbose", "--location", "--max-time", "0", kUrl}, &command, &error));
  EXPECT_TRUE(command.verbose);
  EXPECT_TRUE(command.follow_redirects);
  EXPECT_EQ(command.max_time_ms, 0u);

  // The WinINet client runs no auto-config script: it would send directly.
  EXPECT_FALSE(ParseHttpCommand(
      {"--client=wininet", "--auto-config-url=http://127.0.0.2/p.pac", kUrl}, &command, &error));
  EXPECT_NE(error.find("WinHTTP"), std::string::npos) << error;
  for (const char* bad :
       {"--max-redirs=51", "--max-redirs=-1", "--max-time=-1", "--max-time=1.", "--max-time=.5",
        "--max-time=0.1234", "--max-time=86400.001", "--max-time=2s", "-L=1"}) {
    EXPECT_FALSE(ParseHttpCommand({bad, kUrl}, &command, &error)) << bad;
  }
}

TEST(HttpCommandTest, SecondsBecomeMilliseconds) {
  const std::pair<const char*, std::uint32_t> good[] = {
      {"0", 0}, {"1", 1000}, {"0.5", 500}, {"1.25", 1250}, {"2.005", 2005}, {"86400", 86400000}};
  for (const auto& [text, ms] : good) {
    std::uint32_t parsed = 7;
    EXPECT_TRUE(ParseSecondsAsMs(text, 86400, &parsed)) << text;
    EXPECT_EQ(parsed, ms) << text;
  }
  for (const char* text : {"", "x", "1.2.3", "1,5", " 1", "+1", "86401", "4294968"}) {
    std::uint32_t parsed = 7;
    EXPECT_FALSE(ParseSecondsAsMs(text, 86400, &parsed)) << text;
    EXPECT_EQ(parsed, 7u);
  }
}

TEST(HttpCommandTest, ProxyConfigTakesAClientAScriptAndAUrl) {
  ProxyConfigCommand command;
  std::string error;
  ASSERT_TRUE(ParseProxyConfigCommand({}, &command, &error));
  EXPECT_TRUE(command.url.empty());
  EXPECT_EQ(command.client, HttpClientChoice::kFactory);
  ASSERT_TRUE(
      ParseProxyConfigCommand({"--client=wininet", "--json",
                               "--auto-config-url=http://127.0.0.2/p.pac", "http://127.0.0.3/"},
                              &command, &error));
  EXPECT_EQ(command.client, HttpClientChoice::kWinInet);
  EXPECT_TRUE(command.json);
  EXPECT_EQ(command.url, "http://127.0.0.3/");
  EXPECT_EQ(command.auto_config_url, "http://127.0.0.2/p.pac");
  EXPECT_FALSE(ParseProxyConfigCommand({"a", "b"}, &command, &error));
  EXPECT_FALSE(ParseProxyConfigCommand({"--bogus"}, &command, &error));
  EXPECT_FALSE(ParseProxyConfigCommand({"--client=x"}, &command, &error));
  EXPECT_FALSE(
      ParseProxyConfigCommand({"--auto-config-url=http://127.0.0.2/p.pac"}, &command, &error))
      << "a script needs a URL to answer for";
  EXPECT_NE(ProxyConfigUsageText().find("--client=winhttp|wininet"), std::string::npos);
}

}  // namespace
}  // namespace ci
