/*
 * Checks the Twitter engine at two levels: signing, token parsing and text cutting run without a
 * network, while the fixture tests talk HTTPS to a local test service. The engine reports through
 * its delegate, and the recording delegate turns the callbacks into short strings that the tests
 * compare. A network test starts a call and then runs ZKWTManager's update() in a loop until a
 * list grows, since the answer comes later than the call. The service settings, the nonce and
 * timestamp hooks and the manager are shared by the whole process, so whoever changes them has to
 * put them back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/zksociallib_development/tests/social_service.h"
#include "libs/zksociallib_development/twitter_auth_engine.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "host/host_log.h"

namespace sociallib {
namespace {

using testing::SocialService;

// Replaces the nonce source, so that the Authorization header holds a value known beforehand and
// can be searched for it.
std::string FixedNonce() { return "nonce123"; }
int64_t FixedTimestamp() { return 1318622958; }

// Writes a callback as one string, so a single comparison covers all the arguments a test cares
// about, and the list keeps the order of the calls. The engine is given a pointer to this object,
// so it has to outlive the engine.
struct RecordingDelegate : TwitterAuthEngineDelegate {
  void unParsedJsonDataReceived(const std::string& data, const std::string& connection) override {
    raw.push_back(connection + ":" + data);
  }
  // The text comes before the bar and the username after it; a cleared sign-in therefore shows as
  // "|p", an empty text for user p.
  void storeCachedTwitterOAuthData(const std::string& text, const std::string& username) override {
    stored.push_back(text + "|" + username);
  }
  // Gives the same text for whatever username is asked. An empty text means that no sign-in is
  // cached.
  std::string cachedTwitterOAuthDataForUsername(const std::string&) override { return cached; }
  void twitterOAuthConnectionFailedWithData(const std::string& reason) override { failures.push_back(reason); }
  // Joins connection, request kind and body with colons. The curl test finds the body by skipping
  // two colons, so the number of separators in front of it matters.
  void requestSucceeded(const std::string& connection, int32_t requestKind, int32_t, const std::string& body) override {
    answers.push_back(connection + ":" + std::to_string(requestKind) + ":" + body);
  }
  // The ":failed:" mark is what tests search for to tell a failure from an answer; a dropped
  // connection arrives with status 0.
  void requestFailed(const std::string& connection, int32_t, int32_t status) override {
    answers.push_back(connection + ":failed:" + std::to_string(status));
  }
  // Gives "request ok", "request failed", "access ok" or "access failed", depending on which token
  // was asked for and whether it came.
  void tokenExchangeEnded(bool requestToken, bool gotToken) override {
    exchanges.push_back(std::string(requestToken ? "request" : "access") + (gotToken ? " ok" : " failed"));
  }
  std::vector<std::string> raw, stored, failures, answers, exchanges;
  std::string cached;
};

// The signature of a base string as the openssl tool computes it.
std::string OpensslSignature(const std::string& base, const std::string& key) {
  // mkstemp writes the final name over the six X characters, so this must be a writable array and
  // not a pointer to a literal.
  char file[] = "/tmp/twvk-base-XXXXXX";
  const int fd = mkstemp(file);
  // An empty result cannot equal a real signature, so trouble with the temporary file shows up as
  // a failed comparison in the test.
  if (fd < 0) return "";
  if (write(fd, base.data(), base.size()) != static_cast<ssize_t>(base.size())) return "";
  close(fd);
  // The single quotes keep the shell from reading the & between the two secrets as an operator, so
  // the key itself must hold no single quote. The base string goes in through standard input and
  // needs no quoting. With -binary the digest is raw bytes, which base64 then encodes as OAuthSign
  // does.
  const std::string command = "openssl dgst -sha1 -hmac '" + key + "' -binary < " + file + " | base64";
  FILE* pipe = popen(command.c_str(), "r");
  // base64 ends its output with a newline, which is stripped below because OAuthSign returns none.
  std::string out;
  char buffer[128];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  if (pipe != nullptr) pclose(pipe);
  std::remove(file);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(TwitterOAuth, SignatureOfAHandWrittenBaseStringMatchesOpenssl) {
  // Method, address and parameters are each percent-encoded and joined with &. Parameter values
  // are encoded twice: the space in status becomes %20 and then %2520, the comma %2C and then
  // %252C.
  const std::string base =
      "POST&https%3A%2F%2Fapi.twitter.com%2F1%2Fstatuses%2Fupdate.json&include_entities%3Dtrue%26oauth_consumer_key"
      "%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_signature_method"
      "%3DHMAC-SHA1%26oauth_timestamp%3D1318622958%26oauth_token%3D379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"
      "%26oauth_version%3D1.0%26status%3DHello%2520Ladies%2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520"
      "request%2521";
  // The status parameter stands first here but last in the base string, so the comparison also
  // shows that OAuthBaseString sorts by name.
  const OAuthParams params = {{"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
                              {"include_entities", "true"},
                              {"oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog"},
                              {"oauth_nonce", "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"},
                              {"oauth_signature_method", "HMAC-SHA1"},
                              {"oauth_timestamp", "1318622958"},
                              {"oauth_token", "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd"},
                              {"oauth_version", "1.0"}};
  EXPECT_EQ(OAuthBaseString("POST", "https://api.twitter.com/1/statuses/update.json", params), base);
  const std::string consumerSecret = "kAzPIfP79Ty20p7aeg5IA8N2EOpkZ0VliBBeS8T7aCc";
  const std::string tokenSecret = "LsukesMgRwP8rfpOu3erTl4C94tRXMEQjU6YOh0gV";
  const std::string signature = OAuthSign(base, consumerSecret, tokenSecret);
  // The HMAC key is the consumer secret, an & and the token secret, in this order.
  EXPECT_EQ(signature, OpensslSignature(base, consumerSecret + "&" + tokenSecret));
  // The literal pins the result even if both computations above went wrong in the same way.
  EXPECT_EQ(signature, "tnnArxj06cWHq44gCs1OSKk/jLY=");
}

// One engine goes through request token, access token and clearing, so the blocks below build on
// each other's state and cannot be reordered freely.
TEST(TwitterOAuth, TokensNeedTwoCharactersEachAndTheVerifierIsAppendedOnce) {
  RecordingDelegate delegate;
  TwitterAuthEngine engine(&delegate);
  struct TokenCase {
    std::string answer;
    bool ok;
  };
  // The accepted row comes last because the check after the loop expects its key "aa" to be in
  // place.
  for (const TokenCase& c : {TokenCase{"oauth_token=a&oauth_token_secret=bb", false},
                             TokenCase{"oauth_token=aa&oauth_token_secret=b", false},
                             TokenCase{"oauth_token=aa&oauth_token_secret=bb", true}}) {
    SCOPED_TRACE(c.answer);
    engine.setRequestTokenWithData(true, c.answer);
    EXPECT_EQ(engine.isRequestTokenOK(), c.ok);
  }
  // With false as the first argument the answer is ignored, although its tokens are long enough.
  engine.setRequestTokenWithData(false, "oauth_token=zz&oauth_token_secret=zz");
  EXPECT_EQ(engine.requestToken().key, "aa");

  struct NameCase {
    std::string text;
    bool found;
    std::string name;
  };
  // A second = makes the field unusable, so "b=c" is not found. An empty value counts as found
  // with an empty name, "screen_names" is a different field, and percent escapes are left
  // undecoded.
  for (const NameCase& c : {NameCase{"a=1&screen_name=bob", true, "bob"}, NameCase{"screen_name=b=c", false, ""},
                            NameCase{"screen_name=&x=1", true, ""}, NameCase{"screen_names=x", false, ""},
                            NameCase{"screen_name=a%20b", true, "a%20b"}}) {
    SCOPED_TRACE(c.text);
    std::string name;
    EXPECT_EQ(TwitterAuthEngine::extractUsernameFromHTTPBody(c.text, &name), c.found);
    EXPECT_EQ(name, c.name);
  }

  // The verifier is appended only when known and not there yet; no screen name stores nothing.
  struct AccessCase {
    std::string pin;
    std::string answer;
    std::string stored;
  };
  // In the second row the answer already carries oauth_verifier=w, so the pin v is not added and w
  // is stored. The last row has an empty screen name: the delegate is not called, yet the access
  // token key still reads t.
  for (const AccessCase& c :
       {AccessCase{"v", "oauth_token=t&oauth_token_secret=s&screen_name=p", "oauth_token=t&oauth_token_secret=s&"
                                                                            "screen_name=p&oauth_verifier=v|p"},
        AccessCase{"v", "oauth_token=t&oauth_token_secret=s&oauth_verifier=w&screen_name=p",
                   "oauth_token=t&oauth_token_secret=s&oauth_verifier=w&screen_name=p|p"},
        AccessCase{"", "oauth_token=t&oauth_token_secret=s&screen_name=p", "oauth_token=t&oauth_token_secret=s&"
                                                                           "screen_name=p|p"},
        AccessCase{"", "oauth_token=t&oauth_token_secret=s&screen_name=", ""}}) {
    SCOPED_TRACE(c.answer);
    // Emptied for each row, so that entry 0, if present, belongs to this row.
    delegate.stored.clear();
    engine.setPin(c.pin);
    engine.setAccessTokenWithData(true, c.answer);
    EXPECT_EQ(delegate.stored.empty() ? "" : delegate.stored[0], c.stored);
    EXPECT_EQ(engine.accessToken().key, "t");
  }

  engine.consumerKey = "ck";
  engine.consumerSecret = "cs";
  engine.authorizeURL();
  engine.clearAccessToken();
  // Clearing stores an empty text under the username. That is still p, because the empty screen
  // name of the last row did not replace it.
  EXPECT_EQ(delegate.stored.back(), "|p");
  EXPECT_FALSE(engine.OAuthSetup());
  EXPECT_FALSE(engine.isRequestTokenOK());
  EXPECT_EQ(engine.pin(), "");

  struct CachedCase {
    std::string cached;
    bool authorized;
  };
  // Cached text counts only with both key and secret; the second row lacks the secret and leaves
  // the engine unauthorized.
  for (const CachedCase& c : {CachedCase{"", false}, CachedCase{"oauth_token=t&screen_name=p", false},
                              CachedCase{"oauth_token=t&oauth_token_secret=s&screen_name=q", true}}) {
    SCOPED_TRACE(c.cached);
    TwitterAuthEngine fresh(&delegate);
    // Set after the engine is built: the cached text is asked for when isAuthorized() runs, so
    // that call must also come before the token is inspected.
    delegate.cached = c.cached;
    EXPECT_EQ(fresh.isAuthorized(), c.authorized);
    EXPECT_EQ(fresh.accessToken().HasKeyAndSecret(), c.authorized);
    if (c.authorized) {
      EXPECT_EQ(fresh.username(), "q");
    }
  }
}

TEST(TwitterOAuth, TextsAreCutAfter140CodePointsAndDigitsChecked) {
  const std::string cyrillic = "Я";  // two bytes
  std::string text;
  for (int i = 0; i < 141; ++i) text += cyrillic;
  // The limit counts code points and not bytes: 141 letters of two bytes are 282 bytes, and the
  // 140 that remain are 280.
  EXPECT_EQ(CutToCodePoints(text, 140).size(), 280u);
  EXPECT_EQ(CutToCodePoints(std::string(140, 'a'), 140), std::string(140, 'a'));
  EXPECT_EQ(CutToCodePoints(std::string(141, 'a'), 140), std::string(140, 'a'));
  // Empty text passes as all digits, so a caller that needs a number must check for emptiness
  // itself.
  EXPECT_TRUE(isAllDigits(""));
  EXPECT_TRUE(isAllDigits("0123"));
  EXPECT_FALSE(isAllDigits("12a"));
}

TEST(TwitterOAuth, RestRequestsCarryTheTableParameters) {
  // The hooks are saved here and restored at the end. The checks in between are EXPECT ones, which
  // do not leave the test early, so the restoring lines are reached after a failed check too.
  const auto nonce = g_oauthNonce;
  const auto timestamp = g_oauthTimestamp;
  g_oauthNonce = FixedNonce;
  g_oauthTimestamp = FixedTimestamp;
  RecordingDelegate delegate;
  TwitterAuthEngine engine(&delegate);
  engine.consumerKey = "ck";
  engine.consumerSecret = "cs";
  struct Case {
    std::vector<std::string> ids;
    std::string query;
  };
  // The comma between ids is encoded as %2C. Without ids the user_id parameter is left out
  // altogether instead of being sent empty.
  for (const Case& c : {Case{{"12", "34", "56"}, "?user_id=12%2C34%2C56&skip_status=t"}, Case{{"12"}, "?user_id=12&skip_status=t"},
                        Case{{}, "?skip_status=t"}}) {
    OAuthParams params;
    if (!c.ids.empty()) {
      std::string joined;
      for (const std::string& id : c.ids) joined += (joined.empty() ? "" : ",") + id;
      params.emplace_back("user_id", joined);
    }
    params.emplace_back("skip_status", "t");
    const OAuthRequest request = engine.BuildRestRequest("GET", "users/lookup.xml", params);
    EXPECT_EQ(request.url, "https://api.twitter.com/1/users/lookup.xml" + c.query);
    // The next check reads the last header, so Authorization has to be the last one.
    EXPECT_EQ(request.headers.back().first, "Authorization");
    EXPECT_NE(request.headers.back().second.find("oauth_nonce=\"nonce123\""), std::string::npos);
  }
  g_oauthNonce = nonce;
  g_oauthTimestamp = timestamp;
}

// Directs the engine and the runner to the local service and gives each test its own engine and
// delegate.
class TwitterServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so without the service the tests do
    // not run into their timeouts one after the other.
    ASSERT_TRUE(SocialService::Get().IsRunning());
    zkwebtools::UrlConnection::CreationSettings settings;
    settings.caBundlePath = SocialService::Get().CaBundle();
    ZKWTManager::SetConnectionSettings(settings);
    GetTwitterSettings().apiHost = SocialService::Get().Host();
    m_engine.consumerKey = "ck";
    m_engine.consumerSecret = "cs";
  }
  void TearDown() override {
    // Deleting the manager drops whatever a test left unfinished; the pointer is nulled so that no
    // later use reaches the deleted object.
    delete CSingleton<ZKWTManager>::m_instance;
    CSingleton<ZKWTManager>::m_instance = nullptr;
    ZKWTManager::SetConnectionSettings(zkwebtools::UrlConnection::CreationSettings());
    GetTwitterSettings() = TwitterSettings();
  }
  // Runs the runner until the list grows; bounded, so a lost answer fails the test.
  void Pump(const std::vector<std::string>& list, size_t count) {
    // 5000 rounds with a pause of 1 ms give about five seconds. Running out is not reported here,
    // so callers check the list afterwards.
    for (int i = 0; i < 5000 && list.size() < count; ++i) {
      ZKWTManager::getInstance()->update();
      usleep(1000);
    }
  }

  // Declared before the engine, so it is destroyed after the engine that points to it.
  RecordingDelegate m_delegate;
  TwitterAuthEngine m_engine{&m_delegate};
};

TEST_F(TwitterServiceTest, EverySignedCallIsAcceptedByTheService) {
  // The service keeps one log for all tests, so only entries from this position on belong to this
  // one.
  const Json::Value::ArrayIndex logStart = SocialService::Get().Log().GetValue().size();
  ASSERT_TRUE(m_engine.requestRequestToken());
  Pump(m_delegate.exchanges, 1);
  ASSERT_EQ(m_delegate.exchanges, std::vector<std::string>{"request ok"});
  EXPECT_EQ(m_engine.authorizeURL(), "https://" + SocialService::Get().Host() + "/oauth/authorize?oauth_token=rt");
  // The pin must be set before the access token is requested; it comes back below as the verifier
  // at the end of the stored text.
  m_engine.setPin("v1");
  ASSERT_TRUE(m_engine.requestAccessToken());
  Pump(m_delegate.exchanges, 2);
  ASSERT_EQ(m_delegate.exchanges.back(), "access ok");
  EXPECT_EQ(m_delegate.stored.back(),
            "oauth_token=at&oauth_token_secret=as&user_id=77&screen_name=player&oauth_verifier=v1|player");

  const std::vector<std::string (*)(TwitterAuthEngine&)> calls = {
      [](TwitterAuthEngine& e) { return e.verifyCredentials(); },
      [](TwitterAuthEngine& e) { return e.getUserInformationFor("5", ""); },
      [](TwitterAuthEngine& e) { return e.getMultiUserInformationFor({"1", "2"}, {}); },
      [](TwitterAuthEngine& e) { return e.getFriendIds("", "player", "-1"); },
      [](TwitterAuthEngine& e) { return e.getFollowerIds("77", "", "-1"); },
      [](TwitterAuthEngine& e) {
        std::string text;
        for (int i = 0; i < 141; ++i) text += "Я";
        // The 141st letter and " & more" both lie beyond the limit, so the service should receive
        // exactly 140 letters.
        return e.sendUpdate(text + " & more");
      },
      [](TwitterAuthEngine& e) { return e.sendDirectMessage("hi there!", "5", ""); },
  };
  for (auto call : calls) {
    ASSERT_FALSE(call(m_engine).empty());
    // An answer lands in either answers or raw depending on the call, so the sum of both is
    // watched; Pump can only watch one list.
    const size_t before = m_delegate.answers.size() + m_delegate.raw.size();
    for (int i = 0; i < 5000 && m_delegate.answers.size() + m_delegate.raw.size() == before; ++i) {
      ZKWTManager::getInstance()->update();
      usleep(1000);
    }
  }
  EXPECT_EQ(m_delegate.answers.size(), 5u);
  EXPECT_EQ(m_delegate.raw.size(), 2u);  // the id lists come raw
  for (const std::string& answer : m_delegate.answers) EXPECT_EQ(answer.find(":failed:"), std::string::npos) << answer;
  const Json::Value log = SocialService::Get().Log().GetValue();
  size_t checked = 0;
  for (Json::Value::ArrayIndex i = logStart; i < log.size(); ++i) {
    const Json::Value& entry = log[i];
    if (!entry.isMember("signature_ok")) continue;
    ++checked;
    EXPECT_TRUE(entry["signature_ok"].asBool()) << entry["path"].asString();
    if (entry["path"].asString() == "/1/statuses/update.xml") {
      std::string cut;
      for (int i = 0; i < 140; ++i) cut += "Я";
      EXPECT_EQ(entry["form"]["status"][0].asString(), cut);
    }
    if (entry["path"].asString() == "/1/users/lookup.xml") {
      EXPECT_EQ(entry["query"]["user_id"][0].asString(), "1,2");
    }
  }
  // Two token requests and seven calls make nine signed entries. Without this count an empty log
  // would pass the loop above.
  EXPECT_GE(checked, 9u);
}

// The engine's signed request, sent by curl instead of the runner, gets the same answer.
TEST_F(TwitterServiceTest, CurlSendingTheSignedRequestGetsTheSameAnswer) {
  // Must be set before isAuthorized(), which takes the tokens from it and so spares the test the
  // whole sign-in.
  m_delegate.cached = "oauth_token=at&oauth_token_secret=as&screen_name=player";
  ASSERT_TRUE(m_engine.isAuthorized());
  const OAuthRequest request =
      m_engine.BuildRestRequest("GET", "users/show.xml", {{"user_id", "5"}, {"skip_status", "t"}});
  std::string command = "curl -s --cacert '" + SocialService::Get().CaBundle() + "'";
  // The Authorization value contains double quotes, so each header is wrapped in single quotes for
  // the shell.
  for (const auto& [name, value] : request.headers) command += " -H '" + name + ": " + value + "'";
  command += " '" + request.url + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string curlAnswer;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) curlAnswer += buffer;
  pclose(pipe);
  ASSERT_FALSE(m_engine.getUserInformationFor("5", "").empty());
  Pump(m_delegate.answers, 1);
  ASSERT_EQ(m_delegate.answers.size(), 1u);
  const std::string& ours = m_delegate.answers[0];
  // The inner find gives the first colon, the outer one the second, and the body starts behind it:
  // "c:3:<user>" yields "<user>". Colons inside the body do no harm.
  EXPECT_EQ(ours.substr(ours.find(':', ours.find(':') + 1) + 1), curlAnswer);
  // Keeps the test from passing when both sides got the same error or nothing at all.
  EXPECT_NE(curlAnswer.find("<name>User 5</name>"), std::string::npos);
}

TEST_F(TwitterServiceTest, VerifyAnswersReachTheDelegateByStatus) {
  m_delegate.cached = "oauth_token=at&oauth_token_secret=as&screen_name=player";
  ASSERT_TRUE(m_engine.isAuthorized());
  struct Case {
    const char* mode;
    std::string ending;
  };
  // The mode belongs to the shared service and outlasts this test, so the "ok" row comes last.
  for (const Case& c : {Case{"401", ":failed:401"}, Case{"drop", ":failed:0"}, Case{"ok", "</user>"}}) {
    SCOPED_TRACE(c.mode);
    SocialService::Get().SetMode(c.mode);
    m_delegate.answers.clear();
    ASSERT_FALSE(m_engine.verifyCredentials().empty());
    Pump(m_delegate.answers, 1);
    ASSERT_EQ(m_delegate.answers.size(), 1u);
    const std::string& answer = m_delegate.answers[0];
    // Only the ending is compared, because the connection text at the front is not known
    // beforehand.
    EXPECT_EQ(answer.substr(answer.size() - c.ending.size()), c.ending);
  }
}

// A token fetch that gets no answer says so in the log, tells the delegate and keeps the tokens.
TEST_F(TwitterServiceTest, AFailedTokenFetchIsLoggedAndKeepsTheTokens) {
  std::vector<std::string> lines;
  // The hook holds a reference to lines, so the old one must be put back before lines goes out of
  // scope.
  auto old = kovo::host::SetLogHook([&](const char* line) { lines.emplace_back(line); });
  GetTwitterSettings().apiHost = "127.0.0.1:1";  // nothing listens there
  // True only says that the fetch was started; its failure arrives later through the delegate.
  ASSERT_TRUE(m_engine.requestRequestToken());
  Pump(m_delegate.exchanges, 1);
  kovo::host::SetLogHook(old);
  EXPECT_EQ(m_delegate.exchanges, std::vector<std::string>{"request failed"});
  EXPECT_EQ(m_delegate.failures.size(), 1u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "oauthTicketFailed: requestRequestToken failed!"), lines.end());
  EXPECT_FALSE(m_engine.isRequestTokenOK());
  EXPECT_EQ(m_engine.authorizeURL(), "");
}

// A token answer with a status of 400 or more (the service refuses a wrong verifier with 401) keeps
// both tokens and stores nothing; the delegate hears of the failure, so the sign-in ends.
TEST_F(TwitterServiceTest, ARefusedTokenAnswerChangesNoToken) {
  ASSERT_TRUE(m_engine.requestRequestToken());
  Pump(m_delegate.exchanges, 1);
  ASSERT_EQ(m_delegate.exchanges, std::vector<std::string>{"request ok"});
  // Counted after the request token step, so that only what the refused answer might store is
  // measured.
  const size_t stored = m_delegate.stored.size();
  m_engine.setPin("wrong");
  ASSERT_TRUE(m_engine.requestAccessToken());
  Pump(m_delegate.exchanges, 2);
  EXPECT_EQ(m_delegate.exchanges.back(), "access failed");
  EXPECT_EQ(m_delegate.failures, std::vector<std::string>{"401"});
  EXPECT_EQ(m_delegate.stored.size(), stored) << "nothing stored";
  EXPECT_FALSE(m_engine.accessToken().HasKeyAndSecret());
  // The delegate's cached text is empty here, so asking cannot bring back an older sign-in.
  EXPECT_FALSE(m_engine.isAuthorized());
  EXPECT_TRUE(m_engine.isRequestTokenOK()) << "the request token is kept";
  EXPECT_EQ(m_engine.requestToken().key, "rt");
}

}  // namespace
}  // namespace sociallib
