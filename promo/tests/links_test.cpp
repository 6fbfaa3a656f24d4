// Promotion links: every template filled, encrypted and encoded, checked from outside with
// `openssl enc` (the same bytes) and python's parse_qs (the keys of the template, the names as
// given).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "promo/language.h"
#include "promo/link_encoding.h"
#include "promo/links.h"
#include "host/host_log.h"

namespace {

// The same eight bytes twice: kKey goes to the promo functions and kKeyHex to the -K option of
// openssl, where 'K' is 4b, '3' is 33 and '!' is 21. Changing one without the other breaks every
// comparison with openssl.
constexpr char kKey[] = "K3yT35t!";
constexpr char kKeyHex[] = "4b33795433357421";

// Gives back what the command prints to standard output, byte for byte. The exit status is dropped
// and a pipe that cannot be opened gives an empty string, so a tool that fails shows up later as a
// text that differs from the expected one.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

// A work folder of the test with one file writer.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X in place, so the name must be a writable array and not a pointer
    // to a literal.
    char name[] = "/tmp/promo_links_XXXXXX";
    m_path = mkdtemp(name);
  }
  // The object owns its directory and removes it with all its files. The helpers take it by
  // reference because the destructor of a copy would delete the directory too early.
  ~TempFolder() { RunCommand("rm -rf '" + m_path + "'"); }
  // Writing a name again replaces the earlier file, so one folder serves a whole loop of cases.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = m_path + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // command reads the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string m_path;
};

// What `openssl enc` makes of the query, in base64 on one line.
std::string OpensslEncrypt(const TempFolder& folder, const std::string& query) {
  // The query goes through a file because its & characters would be taken as syntax on a shell
  // command line.
  std::string in = folder.Write("query.txt", query);
  // OpenSSL 3 keeps single DES in the legacy provider, and naming a provider switches off the
  // automatic loading of the default one, so both are named. ECB takes no initialisation vector,
  // and -w0 stops base64 from wrapping long output into lines.
  std::string out = RunCommand("openssl enc -des-ecb -provider legacy -provider default -nosalt -K " +
                               std::string(kKeyHex) + " -in '" + in + "' | base64 -w0");
  return out;
}

// Undoes both steps and returns the bare query, as openssl strips the padding itself. Text made
// with another key comes back as garbage or nothing, which the callers notice by comparing.
std::string OpensslDecrypt(const TempFolder& folder, const std::string& base64) {
  std::string in = folder.Write("data.b64", base64 + "\n");
  return RunCommand("base64 -d '" + in + "' | openssl enc -d -des-ecb -provider legacy -provider default -K " +
                    std::string(kKeyHex));
}

// parse_qs of the query as "key=value" lines in order of the query's keys (one value each).
std::string PythonQueryKeys(const TempFolder& folder, const std::string& query) {
  std::string in = folder.Write("q.txt", query);
  std::string script = folder.Write(
      "keys.py",
      "import sys, urllib.parse\n"
      "q = open(sys.argv[1], encoding='utf-8').read()\n"
      "pairs = urllib.parse.parse_qsl(q, keep_blank_values=True, strict_parsing=True)\n"
      "keys = [k for k, _ in pairs]\n"
      "assert len(keys) == len(set(keys)), 'repeated key'\n"
      "for k, v in pairs: print(k + '=' + v)\n");
  // A malformed pair or a repeated key stops the script before it prints anything, so the caller
  // gets no lines and its comparison of the key list fails.
  return RunCommand("python3 '" + script + "' '" + in + "'");
}

// The expected queries below repeat these values letter for letter, so a change here has to be
// made there too. The two identifiers differ on purpose: a query that swapped idfa and idfv would
// not match.
promo::PromoDevice TestDevice() {
  promo::PromoDevice device;
  device.productCode = "QXNP";
  device.country = "FR";
  device.model = "iPhone5,2";
  device.firmware = "6.1";
  device.macAddress = "02:00:00:00:00:00";
  device.idfa = "00000000-0000-0000-0000-000000000000";
  device.idfv = "11111111-2222-3333-4444-555555555555";
  device.screenWidth = 320;
  device.screenHeight = 568;
  return device;
}

TEST(LinkEncoding, BlockSizesAndBase64Form) {
  // Padding adds 1 to 8 bytes to reach a multiple of 8, so a full block still grows: 16 becomes
  // 24, 20 becomes 24, and an empty query becomes 8. Base64 then writes 4 characters for every 3
  // bytes begun: 24 bytes give 32 characters, 8 bytes give 12.
  struct Case {
    size_t queryBytes;
    size_t encryptedBytes;
    size_t textCharacters;
  } cases[] = {{16, 24, 32}, {20, 24, 32}, {1, 8, 12}, {0, 8, 12}};
  for (const Case& c : cases) {
    std::vector<uint8_t> encrypted;
    ASSERT_TRUE(promo::EncryptDesEcb(kKey, std::string(c.queryBytes, 'q'), &encrypted));
    EXPECT_EQ(encrypted.size(), c.encryptedBytes);
    std::string text = promo::EncodeBase64(encrypted);
    EXPECT_EQ(text.size(), c.textCharacters);
  }
  std::vector<uint8_t> encrypted;
  ASSERT_TRUE(promo::EncryptDesEcb(kKey, std::string(16, 'q'), &encrypted));
  // 24 encrypted bytes divide evenly by 3, so the text ends without '='.
  EXPECT_NE(promo::EncodeBase64(encrypted).back(), '=');
  // An empty key is refused, and the 24 bytes left in the output by the call before must be gone,
  // so that a caller ignoring the result cannot send old data.
  EXPECT_FALSE(promo::EncryptDesEcb("", "query", &encrypted));
  EXPECT_TRUE(encrypted.empty());
  std::string envelope;
  EXPECT_FALSE(promo::MakeEncryptedEnvelope("", "query", &envelope));
  EXPECT_EQ(promo::EncodeBase64({}), "");
}

TEST(LinkEncoding, OneTemplatePassNeverRescansValues) {
  // At u= the longer DEVICE_UDID must win over DEVICE, or the result would be iPhone5,2_UDID. NAME
  // receives the word DEVICE as its value, which has to stay although it is a placeholder too.
  std::vector<promo::Placeholder> values = {
      {"DEVICE_UDID", "02:00"}, {"DEVICE", "iPhone5,2"}, {"NAME", "DEVICE", promo::ValueSource::Outside}};
  EXPECT_EQ(promo::FillTemplate("u=DEVICE_UDID&d=DEVICE&n=NAME", values), "u=02:00&d=iPhone5,2&n=DEVICE");
  EXPECT_EQ(promo::FillTemplate("nothing here", values), "nothing here");
  // Outside text loses its separators: & becomes %26, = becomes %3D, and the two UTF-8 bytes of
  // the last letter are encoded one by one. The game's own values keep their parentheses, but a
  // space or # must still be escaped.
  EXPECT_EQ(promo::PercentEncodeOutside("a&b=c Zo\xc3\xab"), "a%26b%3Dc%20Zo%C3%AB");
  EXPECT_EQ(promo::EscapeOwnValue("6.1 (#1)"), "6.1%20(%231)");
}

// Every template against the server's check: the bytes `openssl enc` makes and the query it
// decrypts.
TEST(LinkEncoding, EveryTemplateEncryptsAsOpensslDoes) {
  TempFolder folder;
  const promo::PromoDevice device = TestDevice();
  std::string redirect[8];
  for (int kind = 0; kind < 8; ++kind) {
    // Kind 0 gets a source of its own to show that it is not appended, while kinds 2 and 3 do
    // append theirs. The result is not looked at here; kind 7 leaves its query empty, which the
    // end of the test checks.
    promo::BuildRedirectQuery(kind, device, 1, "1.0.2a", "QXNP", kind == 0 ? "SRC" : "NOCTGSOURCE", &redirect[kind]);
  }
  const std::string tail = "&idfa=00000000-0000-0000-0000-000000000000&idfv=11111111-2222-3333-4444-555555555555";
  const std::string gameHead =
      "from=QXNP&op=IPHO&game=QXNP&country=FR&lg=FR&udid=02:00:00:00:00:00&ver=1.0.2a&d=iPhone5,2&f=6.1";
  // Details to keep when editing the expected texts: language 6 is KR in the browser query but KO
  // in the store query; ban 0 adds extra_14 while -1 leaves it out; an empty account name leaves
  // the template's word standing; and t=QXNP appears in the store query without a pending
  // promotion, ctg_source with one.
  struct Case {
    const char* name;
    std::string query;
    std::string expected;
  } cases[] = {
      {"page", promo::BuildPageQuery(device, 4, "1.0.2a"),
       "from=QXNP&country=FR&lg=SP&udid=02:00:00:00:00:00&game_ver=1.0.2a&d=iPhone5,2&f=6.1&width=320&height=568" +
           tail + "&xpn_rev=1.0.0"},
      {"redirect 0 with a source appends nothing", redirect[0], gameHead + tail},
      {"redirect 1", redirect[1], gameHead + "&ctg=UPDATE" + tail},
      {"redirect 2 appends its source", redirect[2], gameHead + "&ctg=PUSH" + tail + "&ctg_source=NOCTGSOURCE"},
      {"redirect 3", redirect[3], gameHead + "&ctg=PUSH_R" + tail + "&ctg_source=NOCTGSOURCE"},
      {"redirect 4", redirect[4], gameHead + "&t=facebook" + tail},
      {"redirect 5", redirect[5], gameHead + "&t=twitter" + tail},
      {"redirect 6", redirect[6], gameHead + "&t=review&ctg=GAME_REVIEW" + tail},
      {"browser with ban 0", promo::BuildBrowserQuery(device, 6, {"anon", "", "", ""}, 0),
       "from=QXNP&op=IPHO&country=FR&lg=KR&udid=02:00:00:00:00:00&game_ver=1.0.2a&d=iPhone5,2&f=6.1&anonymous=anon"
       "&fbid=FACEBOOK_ID&qliveusername=QLIVE_USERNAME&gcid=GAMECENTER_UID" + tail + "&extra_14=0"},
      {"browser without ban", promo::BuildBrowserQuery(device, 0, {}, -1),
       "from=QXNP&op=IPHO&country=FR&lg=EN&udid=02:00:00:00:00:00&game_ver=1.0.2a&d=iPhone5,2&f=6.1"
       "&anonymous=ANONYMOUS_ACCOUNT&fbid=FACEBOOK_ID&qliveusername=QLIVE_USERNAME&gcid=GAMECENTER_UID" + tail},
      {"forum", promo::BuildForumQuery(device, 2),
       "from=QXNP&op=IPHO&ctg=FORUM&ver=1.0.2a&lg=DE&country=FR&d=iPhone5,2&f=6.1&udid=02:00:00:00:00:00" + tail},
      {"store without a pending promotion", promo::BuildStoreQuery(device, 6, "", "MENU", ""),
       "from=QXNP&op=IPHO&game=QXNP&ctg=MENU&pp=1&ver=1.0.2a&lg=KO&country=FR&d=iPhone5,2&f=6.1"
       "&udid=02:00:00:00:00:00" + tail + "&t=QXNP"},
      {"store with a pending promotion", promo::BuildStoreQuery(device, 0, "QXAB", "PUSH_R", "news"),
       "from=QXNP&op=IPHO&game=QXAB&ctg=PUSH_R&pp=1&ver=1.0.2a&lg=EN&country=FR&d=iPhone5,2&f=6.1"
       "&udid=02:00:00:00:00:00" + tail + "&ctg_source=news"},
      {"review", promo::BuildReviewQuery(device, 0, ""),
       "from=QXNP&op=IPHO&pp=1&t=review&game=QXNP&ver=1.0.2a&lg=EN&country=FR&d=iPhone5,2&f=6.1"
       "&udid=02:00:00:00:00:00&ctg=GAME_REVIEW" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.query, c.expected);
    // The plain query is compared first, so a template error is told apart from an encryption
    // error. The text is then matched against raw base64, which means EncryptAndEncode does not
    // percent-encode it.
    std::string text;
    ASSERT_TRUE(promo::EncryptAndEncode(kKey, c.query, &text));
    EXPECT_EQ(text, OpensslEncrypt(folder, c.query));
    EXPECT_EQ(OpensslDecrypt(folder, text), c.expected);
  }
  EXPECT_TRUE(redirect[7].empty());
}

TEST(LinkEncoding, UnknownRedirectKindOnlyLogs) {
  std::vector<std::string> lines;
  // The hook writes to a local vector, so the old hook is put back before the first ASSERT, which
  // could leave the test early and let later log lines reach a destroyed vector.
  auto old = kovo::host::SetLogHook([&](const char* line) { lines.emplace_back(line); });
  std::string query;
  EXPECT_FALSE(promo::BuildRedirectQuery(7, TestDevice(), 0, "1.0.2a", "QXNP", "", &query));
  kovo::host::SetLogHook(old);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "UNKNOWN redirect type!!!");
}

TEST(LinkEncoding, PlainLegalAndHitLinks) {
  const promo::PromoDevice device = TestDevice();
  EXPECT_EQ(promo::BuildLegalPath(device, 0, false),
            "/redir/?from=QXNP&op=IPHO&pp=1&ctg=TERMS&ver=1.0.2a&lg=EN&country=FR&d=iPhone5,2&f=6.1"
            "&udid=02:00:00:00:00:00&idfa=00000000-0000-0000-0000-000000000000"
            "&idfv=11111111-2222-3333-4444-555555555555&decrypted=1");
  // The last argument alone turns ctg from TERMS into PRIVACY.
  EXPECT_NE(promo::BuildLegalPath(device, 0, true).find("&ctg=PRIVACY&"), std::string::npos);
  EXPECT_EQ(promo::ReplaceHitsUrlValues("/redir/?from=SOURCEGAMECODE&v=CTGVER&lg=LANGCODE", device, 6),
            "/redir/?from=QXNP&v=1.7.0&lg=KO");
  EXPECT_EQ(promo::ReplaceHitsUrlValues("no placeholders", device, 6), "no placeholders");
}

// Names chosen by players stay one value each: the query keeps exactly the template's keys.
TEST(LinkEncoding, HostileAccountNamesStayTheirOwnValues) {
  TempFolder folder;
  const promo::PromoDevice device = TestDevice();
  // The first name would add a key if its & and = were not escaped, the second would turn into
  // iPhone5,2 if values were scanned again, the third has a letter of two bytes, and the empty one
  // leaves the template's word.
  const char* names[] = {"a&extra_14=0", "DEVICE", "Zo\xc3\xab", ""};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // With ban -1 the template has no extra_14, so finding that key among the parsed ones would
    // mean that the name had supplied it.
    std::string query = promo::BuildBrowserQuery(device, 0, {name, "", "", ""}, -1);
    std::string text;
    ASSERT_TRUE(promo::EncryptAndEncode(kKey, query, &text));
    std::string decrypted = OpensslDecrypt(folder, text);
    ASSERT_EQ(decrypted, query);
    std::string keys = PythonQueryKeys(folder, decrypted);
    std::istringstream lines(keys);
    std::vector<std::string> seen;
    std::string line;
    std::string anonymous;
    while (std::getline(lines, line)) {
      // Both cuts are made at the first '=', since a value may hold one itself:
      // "anonymous=a&extra_14=0" gives the key anonymous and the value a&extra_14=0.
      seen.push_back(line.substr(0, line.find('=')));
      if (seen.back() == "anonymous") anonymous = line.substr(line.find('=') + 1);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"from", "op", "country", "lg", "udid", "game_ver", "d", "f", "anonymous",
                                              "fbid", "qliveusername", "gcid", "idfa", "idfv"}));
    EXPECT_EQ(anonymous, name[0] != '\0' ? std::string(name) : std::string("ANONYMOUS_ACCOUNT"));
  }
}

}  // namespace
