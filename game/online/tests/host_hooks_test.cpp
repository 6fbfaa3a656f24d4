#include "game/online/host_hooks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/memory.h"
#include "engine/ext/data_paths.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/promo_glue.h"
#include "game/online/account_managers.h"
#include "game/online/online_settings.h"
#include "game/online/tests/online_manager_fixture.h"
#include "game/online/tests/account_managers_fixture.h"
#include "game/profile/tests/profile_fixture.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_platform.h"

namespace kovo::online {
namespace {

// Markup goes (a '<' without its '>' takes the rest), each double quote gets its backslash.
TEST(HostHooksTest, EscapedTextsLoseTheirMarkupAndEscapeQuotes) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"<font color='#fff'>Buy</font> the \"Vex\" now", "Buy the \\\"Vex\\\" now"},
      {"a <b>bold</b> <i>word", "a bold word"},
      {"cut <here", "cut "},
      {"x > y", "x > y"},
      {"\"\"", "\\\"\\\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForScript(c.text), c.escaped) << c.text;
  EXPECT_EQ(GetEscapedText(kovo::String("STR_NOT_LOADED")), kovo::String("STR_NOT_LOADED"))
      << "an id without a text comes back";
}

namespace fs = std::filesystem;

// Each case works in its own folder: "cfg/" of the working folder and a mounted data folder.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/online_config_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    oldFolder_ = fs::current_path();
    fs::current_path(root_);
    stream::StreamMgr::GetInstance().UnmountAll();
  }
  void TearDown() override {
    stream::StreamMgr::DestroyInstance();
    fs::current_path(oldFolder_);
    fs::remove_all(root_);
  }
  static void Write(const fs::path& path, const std::string& content) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // The file's content, or "<none>".
  static std::string Load(const char* name) {
    size_t size = 0;
    char* data = LoadConfigFile(name, &size);
    if (data == nullptr) return "<none>";
    EXPECT_EQ(data[size], '\0') << "a zero byte follows the content";
    std::string text(data, size);
    kovo::Free(data);
    return text;
  }

  fs::path root_;
  fs::path oldFolder_;
};

// Plain names are read from "cfg/"; names that reach elsewhere, empty and oversized files give none.
TEST_F(ConfigFileTest, PlainNamesAreReadFromTheConfigFolderAndOthersRefused) {
  Write("cfg/snsconfig.json", "{\"iPhone\":{}}");
  Write("cfg/empty.json", "");
  Write("cfg/large.json", std::string(GetOnlineSettings().configFileLimit + 1, 'x'));
  Write("cfg/limit.json", std::string(GetOnlineSettings().configFileLimit, 'y'));
  Write("x", "outside");
  Write("cfg/sub/inner.json", "inner");
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"snsconfig.json", "{\"iPhone\":{}}"},
      {"limit.json", std::string(GetOnlineSettings().configFileLimit, 'y')},
      {"missing.json", "<none>"},
      {"empty.json", "<none>"},
      {"large.json", "<none>"},
      {"../x", "<none>"},
      {"/etc/hostname", "<none>"},
      {"sub/inner.json", "<none>"},
      {"sub\\inner.json", "<none>"},
      {"snsconfig.json\n", "<none>"},
      {"", "<none>"},
      {nullptr, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.name), c.expected) << (c.name != nullptr ? c.name : "null");
}

// A file the data paths find wins over the one of the same name in "cfg/"; an empty one there
// gives none.
TEST_F(ConfigFileTest, TheDataPathsAreSearchedBeforeTheConfigFolder) {
  Write("cfg/snsconfig.json", "from cfg");
  Write("cfg/blank.json", "from cfg");
  Write("pack/snsconfig.json", "from the mount");
  Write("pack/blank.json", "");
  DataPaths paths;
  ASSERT_TRUE(paths.Mount("pack", "*", DataPaths::kEnd));
  EXPECT_EQ(Load("snsconfig.json"), "from the mount");
  EXPECT_EQ(Load("blank.json"), "<none>");
  EXPECT_FALSE(IsPlainConfigName(std::string("a\0b", 3)));
}

// The social-network layer reads snsconfig.json through the reader the game installs: the one of
// "cfg/" in the working folder makes its network supported, a mounted one wins over it.
TEST_F(ConfigFileTest, TheSocialLayerReadsItsConfigurationThroughIt) {
  Write("cfg/snsconfig.json", R"({"snsConfig": {"iPhone": {"Test": {}}}})");
  InstallConfigFileReader();
  sociallib::ClientSNSInterface::resetForTests();
  EXPECT_TRUE(sociallib::ClientSNSInterface::getInstance()->isSnsSupported(sociallib::CLIENT_SNS_TEST));
  EXPECT_FALSE(sociallib::ClientSNSInterface::getInstance()->isSnsSupported(sociallib::CLIENT_SNS_LDAP));

  Write("pack/snsconfig.json", R"({"snsConfig": {"iPhone": {"Ldap": {}}}})");
  DataPaths paths;
  ASSERT_TRUE(paths.Mount("pack", "*", DataPaths::kEnd));
  sociallib::ClientSNSInterface::resetForTests();
  EXPECT_TRUE(sociallib::ClientSNSInterface::getInstance()->isSnsSupported(sociallib::CLIENT_SNS_LDAP));
  EXPECT_FALSE(sociallib::ClientSNSInterface::getInstance()->isSnsSupported(sociallib::CLIENT_SNS_TEST));
  sociallib::ClientSNSInterface::resetForTests();
  sociallib::SetResourceFileReader(nullptr);
}

}  // namespace

namespace testing {
namespace {

// One offer item of the store glue's product list.
std::string OfferItem(const std::string& entry) {
  return R"({"description":"d","entry_id":")" + entry + R"(","hidden":false,"icon":"i","item":"cash",)" +
         R"("locale":"en","name":"n","quantity":100,"replaced_quantity":null,"billing_methods":[{"content_id":"c)" +
         entry + R"(","currency":"USD","currency_symbol":"$","display_price":"$1","name":"apple","price":1,"type":"iap"}]})";
}

// A page's "goto:IAP:" link reaches the process's store glue through the promotion layer's game
// link, as the game installs it: the store's own purchase starts, nothing is completed or credited.
class LinkPurchaseTest : public OnlineManagerTest, protected testing::AccountManagersFixture {
 protected:
  LinkPurchaseTest() : AccountManagersFixture(client, contentAssets, promotion, pool) {}
  void SetUp() override {
    OnlineManagerTest::SetUp();
    store.productList = R"({"promotion":null,"items":[)" + OfferItem("p100") + "," + OfferItem(std::string(64, 'k')) +
                        "]}";
    neighbours.managers = &accounts;
  }
  void TearDown() override {
    PromoGameLink::SetPurchaseStarter(nullptr);
    AccountManagers::SetProcess(nullptr);
    OnlineManagerTest::TearDown();
    accounts.DestroyAll();
  }

};

TEST_F(LinkPurchaseTest, PurchaseLinksStartTheStoresPurchaseOfTheNamedPack) {
  PromoGameLink& link = PromoGlue::GameLink();
  InstallLinkCommands();
  link.HandleGameCommand("goto:IAP:p100");
  EXPECT_TRUE(store.bought.empty()) << "no managers yet: nothing starts";

  TestOnlineManager& online = Started();
  accounts.SetOnlineManager(&online);
  AccountManagers::SetProcess(&accounts);
  framework.profileLoaded = true;
  online.SetInIdleScreen(true);
  ASSERT_TRUE(UpdateUntil([&] { return accounts.GetStoreGlue()->IsReady(); }));

  struct Case {
    std::string command;
    bool starts;
  };
  const Case cases[] = {
      {"goto:IAP:unknown", false},
      {"goto:IAP:", false},
      {"GOTO:iap:p100", true},
      {"goto:IAP:" + std::string(64, 'k') + "extra", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    store.bought.clear();
    accounts.GetStoreGlue()->Update(16);
    store.AddTransaction(R"({"id":"t","transaction_state":-2,"payment_state":0,"error":0,"item":{}})");
    accounts.GetStoreGlue()->Update(16);
    store.completed.clear();
    link.HandleGameCommand(c.command.c_str());
    EXPECT_EQ(store.bought.size(), c.starts ? 1u : 0u);
    EXPECT_TRUE(store.completed.empty()) << "a link never completes a purchase";
  }
}

}  // namespace
}  // namespace testing
}  // namespace kovo::online
