// Opening addresses with the system: only absolute http and https URLs reach the opener, trimmed,
// as one argument of a program run without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/system_url.h"

namespace {

TEST(SystemUrl, OnlyHttpAndHttpsAddressesAreOpened) {
  struct Case {
    std::string text;
    bool accepted;
    // Null means that only the acceptance is compared, as in the 4 KiB row; for refused rows the
    // url is not looked at.
    const char* url;
    const char* why;
  } cases[] = {
      {"https://example.com/page?a=1", true, "https://example.com/page?a=1", "a TLS address"},
      {" http://x \n", true, "http://x", "blanks around the address are trimmed"},
      {"HTTP://Example.com", true, "HTTP://Example.com", "the scheme in any case"},
      {"file:///etc/passwd", false, "", "a local file"},
      {"javascript:x", false, "", "a script"},
      {"itms-apps://store/app", false, "", "another application's scheme"},
      {"http://", false, "", "no host"},
      {"http:///path", false, "", "an empty host"},
      {"http://a\x01b", false, "", "a control character"},
      {"http://a b", false, "", "a blank inside"},
      {"", false, "", "nothing"},
      {"https://x/" + std::string(10 * 1024, 'a'), false, "", "10 KiB"},
      {"https://x/" + std::string(4096 - 10, 'a'), true, nullptr, "exactly 4 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string url;
    // Null again for each row, so a reason left by an earlier refusal cannot satisfy the check
    // below.
    const char* reason = nullptr;
    EXPECT_EQ(kovo::host::CheckSystemUrl(c.text, &url, &reason), c.accepted);
    if (c.accepted && c.url != nullptr) {
      EXPECT_EQ(url, c.url);
    }
    if (!c.accepted) {
      EXPECT_NE(reason, nullptr);
    }
  }
}

TEST(SystemUrl, OpenerGetsTheAddressAsOneArgument) {
  // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/system_url_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string log = std::string(folder) + "/opened.txt";
  const std::string recorder = std::string(folder) + "/recorder.sh";
  // The recorder appends "argument count|first argument" for each start. The temporary stream
  // closes at the end of this statement, so the script is complete before it is run.
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log << "'\n";
  chmod(recorder.c_str(), 0700);
  setenv(kovo::host::kUrlOpenerVariable, recorder.c_str(), 1);
  // A shell would end the command at & and replace $(id); the log must hold both unchanged, and
  // the outer blanks gone.
  EXPECT_TRUE(kovo::host::OpenSystemUrl(" https://example.com/a?b=1&c=$(id) "));
  EXPECT_FALSE(kovo::host::OpenSystemUrl("file:///etc/passwd"));
  EXPECT_TRUE(kovo::host::OpenSystemUrl("http://x"));
  setenv(kovo::host::kUrlOpenerVariable, "-", 1);
  EXPECT_TRUE(kovo::host::OpenSystemUrl("http://only-logged"));
  // An opener that cannot be started must show up as false in the caller.
  setenv(kovo::host::kUrlOpenerVariable, "/nonexistent/opener", 1);
  EXPECT_FALSE(kovo::host::OpenSystemUrl("http://x"));
  unsetenv(kovo::host::kUrlOpenerVariable);
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  // Two lines for the two accepted addresses: the file address left none. The log is read without
  // waiting, so the recorder must have ended when the call returns.
  EXPECT_EQ(text.str(), "1|https://example.com/a?b=1&c=$(id)\n1|http://x\n");
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// A local file goes to the same opener as a file address with its unusual bytes escaped; a path
// that is not absolute or holds control characters is refused.
TEST(SystemUrl, ALocalFileGoesToTheOpenerAsAFileAddress) {
  char folder[] = "/tmp/system_url_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string log = std::string(folder) + "/opened.txt";
  const std::string recorder = std::string(folder) + "/recorder.sh";
  std::ofstream(recorder) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log << "'\n";
  chmod(recorder.c_str(), 0700);
  setenv(kovo::host::kUrlOpenerVariable, recorder.c_str(), 1);
  // The blank becomes %20 and # becomes %23, while the slashes stay. Unescaped, "#1.html" would be
  // read as a fragment and not as part of the file name.
  EXPECT_TRUE(kovo::host::OpenSystemFile("/tmp/a page/form#1.html"));
  EXPECT_FALSE(kovo::host::OpenSystemFile("relative/form.html"));
  EXPECT_FALSE(kovo::host::OpenSystemFile("/tmp/a\nb.html"));
  EXPECT_FALSE(kovo::host::OpenSystemFile(""));
  unsetenv(kovo::host::kUrlOpenerVariable);
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  // The single line also shows that the three refused paths never started the recorder.
  EXPECT_EQ(text.str(), "1|file:///tmp/a%20page/form%231.html\n");
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

}  // namespace
