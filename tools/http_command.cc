#include "tools/http_command.h"

#include "tools/http_url.h"
#include "tools/option_table.h"
#include "tools/secret_text.h"

namespace ci {
namespace {

bool SetClient(const std::string& name, const std::string& value, HttpClientChoice* client,
               std::string* error) {
  if (value == "winhttp") {
    *client = HttpClientChoice::kWinHttp;
  } else if (value == "wininet") {
    *client = HttpClientChoice::kWinInet;
  } else {
    *error = name + " is winhttp or wininet";
    return false;
  }
  return true;
}

template <typename Command>
bool SetCommandClient(const std::string& name, const std::string& value, Command* command,
                      std::string* error) {
  return SetClient(name, value, &command->client, error);
}

constexpr char kUserTwice[] = "the proxy user is given twice (--proxy-user, or in the --proxy URL)";
constexpr char kPasswordTwice[] =
    "the proxy password is given twice (--proxy-password, or in the --proxy URL)";

// A value that may be given once, and not empty.
bool CheckOnce(bool already_given, const char* twice, const std::string& name,
               const std::string& value, std::string* error) {
  if (already_given) {
    *error = twice;
    return false;
  }
  if (value.empty()) {
    *error = name + " needs a value";
    return false;
  }
  return true;
}

bool SetProxyUser(const std::string& name, const std::string& value, HttpCommand* command,
                  std::string* error) {
  if (!CheckOnce(!command->proxy_user.empty(), kUserTwice, name, value, error)) return false;
  command->proxy_user = value;
  return true;
}

bool SetPassword(const std::string& name, const std::string& value, HttpCommand* command,
                 std::string* error) {
  if (!CheckOnce(!command->proxy_password.empty(), kPasswordTwice, name, value, error)) {
    return false;
  }
  SetSecretFromUtf8(value, &command->proxy_password);
  return true;
}

bool SetProxy(const std::string& name, const std::string& value, HttpCommand* command,
              std::string* error) {
  ProxyAddress address;
  if (!ParseProxyAddress(value, &address, error)) return false;
  command->proxy = address.host_port;
  if (!address.user.empty() && !SetProxyUser(name, address.user, command, error)) return false;
  if (!address.password.empty()) {
    if (!command->proxy_password.empty()) {
      *error = kPasswordTwice;
      return false;
    }
    command->proxy_password = address.password;
  }
  return true;
}

bool AddHeader(const std::string& name, const std::string& value, HttpCommand* command,
               std::string* error) {
  if (value.find_first_of("\r\n") != std::string::npos || value.find(':') == std::string::npos) {
    *error = name + " takes one line \"Name: value\"";
    return false;
  }
  command->headers.push_back(value);
  return true;
}

const OptionTable<HttpCommand>& HttpOptions() {
  using C = HttpCommand;
  // One row per option.
  // clang-format off
  static const OptionTable<C> table = {
      {"--client", "winhttp|wininet", SetCommandClient<C>, "the library (default: WinHTTP when it can be used)"},
      {"--proxy", "HOST:PORT", SetProxy, "send through this proxy (also http://USER:PASSWORD@HOST:PORT)"},
      {"--proxy-user", "NAME", SetProxyUser, "proxy user name"},
      {"--proxy-password", "TEXT", SetPassword, "proxy password (other programs can read a command line)"},
      {"--proxy-password-file", "FILE", SetText(&C::proxy_password_file), "proxy password: the first line of FILE"},
      {"--auto-config-url", "URL", SetText(&C::auto_config_url), "let this proxy auto-config script choose (WinHTTP)"},
      {"--retries", "N", SetNumber(&C::retries, -1, 100), "extra attempts after a failed one (-1: none at all)"},
      {"--retry-delay", "MS", SetNumber(&C::retry_delay_ms, 0, 600000), "pause before each extra attempt (default 1000)"},
      {"--retry-without-proxy", nullptr, SetFlag(&C::retry_without_proxy), "after a failure through the proxy, try directly"},
      {"--post", "FILE", SetText(&C::post_file), "POST the bytes of FILE (default: GET)"},
      {"--header", "\"NAME: VALUE\"", AddHeader, "an extra request header (repeatable)"},
      {"--max-bytes", "N", SetNumber(&C::max_bytes, 0, 0xFFFFFFFFll), "refuse a body longer than N bytes"},
      {"--output", "FILE", SetText(&C::output_file), "write the body to FILE instead"},
      {"--fail", nullptr, SetFlag(&C::fail), "a status of 400 or more: no body, exit code 22"},
      {"-i", nullptr, SetFlag(&C::show_headers), "print the response headers (with -L each hop's) before the body"},
      {"--json", nullptr, SetFlag(&C::json), "print one JSON object instead of the body"},
      {"--max-time", "SECONDS", SetSeconds(&C::max_time_ms, 86400), "deadline of each exchange (default 60, as the updater; 0: none)"},
      {"-L", nullptr, SetFlag(&C::follow_redirects), "follow redirects (default: a 3xx answer is the result)"},
      {"--location", nullptr, SetFlag(&C::follow_redirects), "the same as -L"},
      {"--max-redirs", "N", SetNumber(&C::max_redirects, 0, 50), "with -L, follow at most N redirects (default 10)"},
      {"-v", nullptr, SetFlag(&C::verbose), "print the exchange on standard error as it happens"},
      {"--verbose", nullptr, SetFlag(&C::verbose), "the same as -v"},
  };
  // clang-format on
  return table;
}

const OptionTable<ProxyConfigCommand>& ProxyConfigOptions() {
  using C = ProxyConfigCommand;
  // One row per option.
  // clang-format off
  static const OptionTable<C> table = {
      {"--client", "winhttp|wininet", SetCommandClient<C>, "the library (default: WinHTTP when it can be used)"},
      {"--auto-config-url", "URL", SetText(&C::auto_config_url), "ask this proxy auto-config script (default: detect one)"},
      {"--json", nullptr, SetFlag(&C::json), "print one JSON object"},
  };
  // clang-format on
  return table;
}

}  // namespace

bool ParseHttpCommand(const std::vector<std::string>& args, HttpCommand* command,
                      std::string* error) {
  *command = HttpCommand();
  std::vector<std::string> operands;
  if (!ParseOptions(args, HttpOptions(), command, &operands, error)) return false;
  if (command->help) return true;
  if (operands.size() > 1) {
    *error = "one URL only";
    return false;
  }
  if (operands.empty()) {
    *error = "a URL is needed (http://HOST[:PORT]/PATH)";
    return false;
  }
  if (UrlHasCredentials(operands[0])) {
    *error = RedactUrl(operands[0]) +
             ": the updater's clients send no user name or password to a server (for a proxy: "
             "--proxy-user with --proxy-password-file)";
    return false;
  }
  command->url = WithoutFragment(operands[0]);
  const bool password_given = !command->proxy_password.empty();
  if (password_given && !command->proxy_password_file.empty()) {
    *error = "the proxy password is given twice (on the command line and in a file)";
    return false;
  }
  if ((password_given || !command->proxy_password_file.empty()) && command->proxy_user.empty()) {
    *error = "a proxy password needs --proxy-user";
    return false;
  }
  if (!command->proxy.empty() && !command->auto_config_url.empty()) {
    *error = "--proxy and --auto-config-url exclude each other";
    return false;
  }
  if (!command->auto_config_url.empty() && command->client == HttpClientChoice::kWinInet) {
    *error = "--auto-config-url needs the WinHTTP client: the WinINet client runs no script";
    return false;
  }
  return true;
}

bool ParseProxyConfigCommand(const std::vector<std::string>& args, ProxyConfigCommand* command,
                             std::string* error) {
  *command = ProxyConfigCommand();
  std::vector<std::string> operands;
  if (!ParseOptions(args, ProxyConfigOptions(), command, &operands, error)) return false;
  if (command->help) return true;
  if (operands.size() > 1) {
    *error = "one URL only";
    return false;
  }
  if (!operands.empty()) command->url = operands[0];
  if (!command->auto_config_url.empty() && command->url.empty()) {
    *error = "--auto-config-url needs a URL to ask the script about";
    return false;
  }
  return true;
}

std::string HttpUsageText() {
  return "usage: adminprefs http [OPTION...] URL\n"
         "Sends one request through the updater's HTTP stack, as the updater sends it (a\n"
         "proxy that asks for authentication gets the user and password), prints the\n"
         "body, then the status and the result on standard error. The scheme decides:\n"
         "https is TLS and http plain HTTP, on any port. The URL's #fragment is not\n"
         "sent; a URL with a user name or password is refused.\n\n" +
         OptionHelpLines(HttpOptions()) +
         "\nWith -L the tool follows 301, 302, 303, 307 and 308 itself, one exchange per\n"
         "hop, each with the same rules (its scheme decides TLS; no URL with a password;\n"
         "a POST becomes a GET after 301, 302 and 303); to another server it sends no\n"
         "Authorization or Cookie header of --header, and proxy credentials only ever\n"
         "go to the configured proxy. -v shows the proxy, every hop, every attempt with\n"
         "its result, the response headers and the body's size; never a password.\n"
         "--max-time bounds each exchange (one attempt and the reading of its answer).\n"
         "\nExit code 0 when the exchange succeeded, whatever the status (with --fail: 22\n"
         "for a status of 400 or more); 1 when it failed (a deadline passed, a redirect\n"
         "not followed); 2 for a bad command line.\n";
}

std::string ProxyConfigUsageText() {
  return "usage: adminprefs proxy-config [OPTION...] [URL]\n"
         "Prints the machine's default proxy configuration and, with a URL, the proxy\n"
         "that automatic configuration picks for it: by automatic detection, or by the\n"
         "given proxy auto-config script. A detection or script that fails is shown\n"
         "with its result code; \"direct\" means the answer was to connect directly.\n"
         "The WinINet client has no automatic lookup: it says so.\n\n" +
         OptionHelpLines(ProxyConfigOptions()) +
         "\nExit code 0 when every question was answered (or cannot be asked of the\n"
         "client), 1 when a read or a lookup failed, 2 for a bad command line.\n";
}

std::string JoinHeaderLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    if (!joined.empty()) joined += "\r\n";
    joined += line;
  }
  return joined;
}

bool TakePasswordFromFile(std::string* bytes, SecretWString* password, std::string* error) {
  const std::size_t begin = bytes->compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::size_t end = bytes->find_first_of("\r\n", begin);
  const std::size_t length = (end == std::string::npos ? bytes->size() : end) - begin;
  if (length > 0) {
    std::string line;
    line.reserve(length);
    line.append(*bytes, begin, length);
    SetSecretFromUtf8(line, password);
    WipeText(&line);
  }
  WipeText(bytes);
  if (length == 0) {
    *error = "the first line of the proxy password file is empty";
    return false;
  }
  return true;
}

}  // namespace ci
