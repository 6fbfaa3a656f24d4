/*
 * Checks how the social-network interface turns its configuration file and the host's abilities
 * into a set of supported networks, and how keys from that file reach the network libraries. The
 * usual path is to reset the layer, set the host's answers, write the file and then ask for the
 * singleton, whose construction does the loading. That order matters, because the supported set,
 * the initialised flags and the key store are shared state that outlives a single interface
 * object. The last test turns to the run-time queries for sign-in, tokens and URLs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/tests/sns_test_support.h"

namespace sociallib {
namespace {

using testing::SnsConfigText;

// Handed to SetSocialServices in this order; each case sets all four, so no answer carries over
// from the case before.
struct HostAnswers {
  bool gameKit;
  const char* version;
  bool mail;
  bool sms;
};

class SnsConfigTest : public testing::SnsHostFixture {};

TEST_F(SnsConfigTest, SupportedSetFollowsTheFileAndTheHost) {
  // Of these seven entries only Facebook (4) is supported whatever the host says. Game Center (5),
  // the mail phonebook (8) and the number phonebook (9) each need a host ability, and the
  // remaining three add no number in any case below.
  const std::string phoneNetworks =
      SnsConfigText({{"iPhone", {{"Facebook", {}}, {"GameCenter", {}}, {"EmailPhonebook", {}},
                                 {"NumberPhonebook", {}}, {"ZKLive", {}}, {"Unknown", {}}, {"GameAPI", {}}}}});
  struct Case {
    const char* why;
    std::string text;
    HostAnswers host;
    std::set<int32_t> supported;
    bool strictJson = true;  // checked by jq from outside
  } cases[] = {
      {"nothing present", phoneNetworks, {false, "6.0", false, false}, {4}},
      {"Game Center on 6.0", phoneNetworks, {true, "6.0", false, false}, {4, 5}},
      {"Game Center on 4.1", phoneNetworks, {true, "4.1", false, false}, {4, 5}},
      {"Game Center on 4.0", phoneNetworks, {true, "4.0", false, false}, {4}},
      {"Game Center on 4.10 compares numerically", phoneNetworks, {true, "4.10", false, false}, {4, 5}},
      {"mail composer", phoneNetworks, {false, "", true, false}, {4, 8}},
      {"text messages", phoneNetworks, {false, "", false, true}, {4, 9}},
      {"GameAPI only in the Android section",
       SnsConfigText({{"Android", {{"GameAPI", {}}, {"Test", {}}}}, {"iPhone", {{"Ldap", {}}}}}),
       {false, "", false, false}, {3}},
      {"every always-supported network",
       SnsConfigText({{"iPhone", {{"Test", {}}, {"Ldap", {}}, {"Twitter", {}}, {"SinaWeibo", {}}, {"Renren", {}},
                                  {"VK", {}}, {"Kakao", {}}}}}),
       {false, "", false, false}, {2, 3, 7, 10, 11, 12, 15}},
      {"comments allowed", "// the networks\n{\"snsConfig\": {/* phone */ \"iPhone\": {\"Test\": {}}}}",
       {false, "", false, false}, {2}, false},
      {"unparsable text", "{\"snsConfig\": {\"iPhone\": {\"Test\": {}}", {true, "6.0", true, true}, {}, false},
      {"a number for snsConfig", "{\"snsConfig\": 3}", {false, "", false, false}, {}},
      {"an array for a network", "{\"snsConfig\": {\"iPhone\": {\"Test\": [], \"Ldap\": {}}}}",
       {false, "", false, false}, {3}},
      {"a text for the platform", "{\"snsConfig\": {\"iPhone\": \"Test\"}}", {false, "", false, false}, {}},
      {"deep nesting", "{\"snsConfig\": " + std::string(5000, '[') + std::string(5000, ']') + "}",
       {false, "", false, false}, {}, false},
  };
  // When the variable names a folder, the strict cases are also written there as files. The
  // counter moves only on a write, so the twelve strict cases become config0.json to config11.json
  // without gaps, although three cases between and after them are skipped.
  const char* outFolder = std::getenv("ZKSOCIALLIB_CONFIG_OUT");
  int written = 0;
  for (const Case& c : cases) {
    if (outFolder != nullptr && c.strictJson) {
      FILE* file = std::fopen((std::string(outFolder) + "/config" + std::to_string(written++) + ".json").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(c.text.data(), 1, c.text.size(), file);
      std::fclose(file);
    }
    // The host's answers and the file must both be in place before getInstance, because the
    // supported set is compared right after construction with no separate load call.
    ResetLayer();
    m_host->SetSocialServices(c.host.gameKit, c.host.version, c.host.mail, c.host.sms);
    WriteConfig(c.text);
    ClientSNSInterface* sns = ClientSNSInterface::getInstance();
    EXPECT_EQ(ClientSNSInterface::s_supportedNetworks, c.supported) << c.why;
    // The range runs past both ends of the expected numbers (2 to 15), so ids such as -1 and 16
    // must give a null wrapper and "not supported" instead of reaching outside a table.
    for (int32_t network = -1; network <= 16; ++network) {
      EXPECT_EQ(sns->getWrapper(network) != nullptr, c.supported.count(network) != 0) << c.why << " " << network;
      EXPECT_EQ(sns->isSnsSupported(network), c.supported.count(network) != 0) << c.why << " " << network;
    }
  }
}

// No configuration is written here. The configured networks still count five, so that container
// does not depend on the file, unlike the supported set.
TEST_F(SnsConfigTest, MissingFileSupportsNothing) {
  ClientSNSInterface* sns = ClientSNSInterface::getInstance();
  EXPECT_FALSE(sns->loadSnsConfigJson());
  EXPECT_TRUE(ClientSNSInterface::s_supportedNetworks.empty());
  EXPECT_EQ(ClientSNSInterface::s_configuredNetworks.size(), 5u);
}

// A FIFO nobody writes, a device or a folder in the configuration's place, or a file beyond its
// bound, supports nothing and returns at once (the FIFO would block a plain open).
TEST_F(SnsConfigTest, AConfigurationThatIsNoFileSupportsNothing) {
  const std::string path = m_folder + "/" + ClientSNSInterface::kConfigFileName;
  const std::string valid = SnsConfigText({{"iPhone", {{"Test", {}}}}});
  struct Case {
    const char* why;
    int kind;  // 0 FIFO, 1 link to /dev/zero, 2 folder, 3 a valid text padded past 16 MiB
  };
  const Case cases[] = {{"a FIFO", 0}, {"a link to /dev/zero", 1}, {"a folder", 2}, {"over its bound", 3}};
  for (const Case& c : cases) {
    // Clears what the previous case left. On POSIX, remove deletes an empty folder as well as a
    // file, and for a link it deletes the link and not its target, so one call serves every kind.
    // On the first pass there may be nothing to delete, and the result is ignored.
    std::remove(path.c_str());
    if (c.kind == 0) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (c.kind == 1) {
      ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
    }
    if (c.kind == 2) {
      ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    }
    if (c.kind == 3) {
      // The padding brings the text to 16,777,217 bytes, one more than 16 MiB. Trailing spaces are
      // valid JSON, so the size alone can be the reason for the refusal.
      WriteConfig(valid + std::string((16u << 20) + 1 - valid.size(), ' '));
    }
    ResetLayer();
    ClientSNSInterface* sns = ClientSNSInterface::getInstance();
    EXPECT_FALSE(sns->loadSnsConfigJson()) << c.why;
    EXPECT_TRUE(ClientSNSInterface::s_supportedNetworks.empty()) << c.why;
  }
  // The loop deletes only at the start of a pass, so the last case's large file is still there.
  std::remove(path.c_str());
}

// The flags are static and can be set while no interface exists. Building the next one clears the
// flag of a supported network (Facebook) and leaves that of an unsupported one (Twitter) as it
// was.
TEST_F(SnsConfigTest, ConstructionResetsTheInitialisedFlags) {
  ClientSNSInterface* sns = MakeInterface({"Test", "Facebook"});
  EXPECT_TRUE(sns->isSnsInitialized(CLIENT_SNS_FACEBOOK));
  ClientSNSInterface::resetForTests();
  ClientSNSInterface::s_initializedNetworks[CLIENT_SNS_FACEBOOK] = true;
  ClientSNSInterface::s_initializedNetworks[CLIENT_SNS_TWITTER] = true;  // not supported: kept
  sns = ClientSNSInterface::getInstance();
  EXPECT_FALSE(sns->isSnsInitialized(CLIENT_SNS_FACEBOOK));
  EXPECT_TRUE(sns->isSnsInitialized(CLIENT_SNS_TWITTER));
  // An id that belongs to no network answers false.
  EXPECT_FALSE(sns->isSnsInitialized(99));
}

// Gives the same keys different values per platform section, so each expected value shows which
// section it came from.
TEST_F(SnsConfigTest, KeysReachTheirSetters) {
  WriteConfig(SnsConfigText({
      {"Win32", {{"VK", {{"appID", "vk-win"}}}, {"Twitter", {{"apiKey", "tw-win"}}}, {"Kakao", {{"appID", "k-win"}}}}},
      {"iPhone",
       {{"VK", {{"appID", "vk-phone"}}},
        {"Twitter", {{"apiKey", "tw-api"}}},
        {"SinaWeibo", {{"appID", "sina-id"}, {"appSecret", ""}}},
        {"Kakao", {{"appSecret", "k-secret"}}},
        {"Renren", {{"appID", "rr-id"}, {"secretKey", "rr-secret"}, {"apiKey", "rr-api"}}}}},
      {"Android", {{"VK", {{"appID", ""}}}}},
      {"Windows8", {{"VK", {{"appID", "vk-w8"}}}, {"Renren", {{"appID", "rr-w8"}}}}},
  }));
  SNSKeyStore& keys = GetSNSKeyStore();
  // The marker tells a setter that was called with an empty text from one that was not called. The
  // Twitter consumer key ends empty, so its setter ran; the SinaWeibo secret keeps the marker, so
  // an empty value was held back.
  keys.twitterConsumerKey = "unset";
  keys.sinaWeiboAppSecret = "unset";
  ClientSNSInterface::getInstance();
  // VK's core: the last non-empty in platform order; the platform setter: the iPhone value only.
  EXPECT_EQ(CSingleton<VKZKSocialLib>::m_instance->m_appId, "vk-w8");
  EXPECT_EQ(keys.vkAppId, "vk-phone");
  // Twitter's keys are handed on even when empty.
  EXPECT_EQ(keys.twitterApiKey, "tw-api");
  EXPECT_EQ(keys.twitterConsumerKey, "");
  EXPECT_EQ(keys.sinaWeiboAppId, "sina-id");
  EXPECT_EQ(keys.sinaWeiboAppSecret, "unset");
  // The iPhone section has no Kakao appID, and the "k-win" of the Win32 section does not stand in
  // for it.
  EXPECT_EQ(KakaoClientId, "");
  EXPECT_EQ(KakaoClientSecret, "k-secret");
  EXPECT_EQ(keys.renrenAppId, "rr-id");
  // Networks come in the member order of the parsed object (by name); keys in their set order.
  const std::vector<std::string> expectedCalls = {
      "SetRenrenApiKey",  "SetRenrenSecretKey",    "SetRenrenAppId",           "SetSinaWeiboAppId",
      "SetTwitterApiKey", "SetTwitterConsumerKey", "SetTwitterConsumerSecret", "SetVKAppId"};
  // Comparing the whole list also proves what was not called: there is no entry for the SinaWeibo
  // secret. Kakao's values are checked through their own variables and leave no entry here.
  EXPECT_EQ(keys.calls, expectedCalls);
}

// An object, a number and an array stand where a text belongs. The bad key costs the network only
// its value: all three networks stay supported. With no app id read, VK's core instance is not
// created, whereas the test above finds one.
TEST_F(SnsConfigTest, KeysOfTheWrongTypeReadAsEmpty) {
  WriteConfig("{\"snsConfig\": {\"iPhone\": {\"VK\": {\"appID\": {\"x\": 1}}, \"Renren\": {\"appID\": 7}, "
              "\"Twitter\": {\"apiKey\": [1]}}}}");
  ClientSNSInterface::getInstance();
  EXPECT_EQ(ClientSNSInterface::s_supportedNetworks, (std::set<int32_t>{7, 11, 12}));
  EXPECT_EQ(CSingleton<VKZKSocialLib>::m_instance, nullptr);
  EXPECT_EQ(GetSNSKeyStore().renrenAppId, "");
  EXPECT_EQ(GetSNSKeyStore().twitterApiKey, "");
}

TEST_F(SnsConfigTest, LoginStateTokensAndUrls) {
  ClientSNSInterface* sns = MakeInterface({"Facebook", "Test"});
  testing::ScriptedWrapper* facebook = testing::InstallScriptedWrapper(sns, CLIENT_SNS_FACEBOOK);
  // Stays true to the end of the test, so each false sign-in answer below comes from the
  // interface's own checks: network reachable, network supported, network initialised.
  facebook->m_loggedIn = true;
  EXPECT_TRUE(sns->isLoggedIn(CLIENT_SNS_FACEBOOK));
  EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_FACEBOOK), "token");
  m_host->SetNetworkReachable(false);
  EXPECT_FALSE(sns->isLoggedIn(CLIENT_SNS_FACEBOOK));  // offline: the wrapper is not asked
  EXPECT_EQ(sns->getAccessToken(CLIENT_SNS_FACEBOOK), "");
  m_host->SetNetworkReachable(true);
  EXPECT_FALSE(sns->isLoggedIn(CLIENT_SNS_TWITTER));  // not supported
  ClientSNSInterface::s_initializedNetworks[CLIENT_SNS_FACEBOOK] = false;
  EXPECT_FALSE(sns->isLoggedIn(CLIENT_SNS_FACEBOOK));
  EXPECT_EQ(sns->handleOpenURL(CLIENT_SNS_FACEBOOK, ""), 0);
  EXPECT_EQ(sns->handleOpenURL(CLIENT_SNS_TWITTER, "fb://x"), 0);
  EXPECT_EQ(sns->handleOpenURL(CLIENT_SNS_FACEBOOK, "fb://x"), 0);  // the base answer
}

}  // namespace
}  // namespace sociallib
