#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/tests/config_record_writer.h"
#include "libs/zkwebtools/json.h"

namespace ostrum::testing {
namespace {

// Every test of this binary that touches the cache runs with the tests' record key.
class RecordKeyEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InstallTestConfigRecordKey(); }
};
[[maybe_unused]] ::testing::Environment* const kRecordKey = ::testing::AddGlobalTestEnvironment(new RecordKeyEnvironment);

int64_t g_now = 0;
int64_t FixedClock() { return g_now; }

// The documents folder of one test: a fresh temporary folder.
class TemporaryDocuments : public DocumentsFileHelper {
 public:
  explicit TemporaryDocuments(std::string folder) : folder_(std::move(folder)) {}
  std::string GetBasePath() override { return folder_; }

 private:
  std::string folder_;
};

class ConfigCache : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostrum_config_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    documents_ = std::make_unique<TemporaryDocuments>(root_);
    g_now = 1000;
    Restart();
  }
  void TearDown() override {
    if (::getenv("OSTRUM_KEEP_CONFIG_FILES") == nullptr) std::system(("rm -rf " + root_).c_str());
  }
  // A fresh object over the same files, as a new process would make.
  void Restart() {
    brisel_ = std::make_unique<Ostrum_Brisel>();
    brisel_->SetFileAccess(documents_.get());
    brisel_->SetClock(FixedClock);
  }
  bool Exists(const std::string& name) const {
    struct stat status {};
    return ::stat((root_ + "/" + name).c_str(), &status) == 0;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    std::unique_ptr<FILE, int (*)(FILE*)> list(::popen(("ls " + root_).c_str(), "r"), ::pclose);
    char line[512];
    while (list && std::fgets(line, sizeof line, list.get()) != nullptr) {
      std::string name(line);
      if (!name.empty() && name.back() == '\n') name.pop_back();
      names.push_back(name);
    }
    return names;
  }
  int32_t Store(const std::string& configText, const std::string& etag = "") {
    Json::Value value;
    EXPECT_TRUE(zkwebtools::ParseJsonText(configText.data(), configText.data() + configText.size(), &value, 64));
    return brisel_->StoreConfig({BaseJsonServiceResponse(value, 27)}, etag);
  }
  std::string IndexText() const { return ReadRecordFile(root_ + "/filesConfig.dat"); }

  std::string root_;
  std::unique_ptr<TemporaryDocuments> documents_;
  std::unique_ptr<Ostrum_Brisel> brisel_;
};

TEST(ConfigRecord, LengthsAndRoundTrip) {
  const struct {
    std::string text;
    size_t stored;
  } cases[] = {{"", 36}, {"a", 40}, {"abcd", 40}, {"abcde", 44}, {std::string(1000, 'x'), 1036}};
  for (const auto& c : cases) {
    std::vector<unsigned char> bytes;
    ASSERT_EQ(Ostrum_Brisel::EncryptConfig(c.text, bytes), 0);
    EXPECT_EQ(bytes.size(), c.stored) << c.text.size();
    std::string back = "untouched";
    ASSERT_EQ(Ostrum_Brisel::DecryptConfig(bytes, back), 0);
    EXPECT_EQ(back, c.text);
    // The test's own writer of the format gives the same bytes.
    EXPECT_EQ(WriteConfigRecord(c.text), bytes);
  }
}

// Without a key setting nothing is written or read; a record of another key does not read.
TEST(ConfigRecord, KeyComesFromTheSetting) {
  std::vector<unsigned char> bytes;
  ASSERT_EQ(Ostrum_Brisel::EncryptConfig("{}", bytes), 0);
  std::string text;
  ClearConfigRecordKey();
  std::vector<unsigned char> unkeyed;
  EXPECT_EQ(Ostrum_Brisel::EncryptConfig("{}", unkeyed), -2);
  EXPECT_EQ(Ostrum_Brisel::DecryptConfig(bytes, text), -3);
  ConfigRecordKey other = kTestConfigRecordKey;
  other[15] ^= 1;
  SetConfigRecordKey(other);
  EXPECT_LT(Ostrum_Brisel::DecryptConfig(bytes, text), 0);
  InstallTestConfigRecordKey();
  EXPECT_EQ(Ostrum_Brisel::DecryptConfig(bytes, text), 0);
  EXPECT_EQ(text, "{}");

  const struct {
    const char* hex;
    bool reads;
  } texts[] = {{kTestConfigRecordKeyHex, true}, {"546573745265636F72644B65792D3031", true},
               {"546573745265636f72644b65792d30", false}, {"546573745265636f72644b65792d303100", false},
               {"546573745265636f72644b65792d30g1", false}, {"", false}};
  for (const auto& c : texts) {
    ConfigRecordKey parsed{};
    EXPECT_EQ(ParseConfigRecordKey(c.hex, &parsed), c.reads) << c.hex;
    if (c.reads) {
      EXPECT_EQ(parsed, kTestConfigRecordKey) << c.hex;
    }
  }
}

TEST(ConfigRecord, EveryChangedByteIsRefused) {
  std::vector<unsigned char> bytes;
  ASSERT_EQ(Ostrum_Brisel::EncryptConfig("{\"expiry\":null}", bytes), 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (const unsigned char flip : {0x01, 0x80, 0xff}) {
      std::vector<unsigned char> changed = bytes;
      changed[i] ^= flip;
      std::string text = "untouched";
      const int32_t result = Ostrum_Brisel::DecryptConfig(changed, text);
      EXPECT_TRUE(result == -3 || result == -4) << i << " " << result;
      EXPECT_EQ(text, "untouched");
    }
  }
  std::string text;
  EXPECT_EQ(Ostrum_Brisel::DecryptConfig(std::vector<unsigned char>(5, 1), text), -3);
  EXPECT_EQ(Ostrum_Brisel::DecryptConfig({}, text), -3);
  EXPECT_EQ(Ostrum_Brisel::DecryptConfig(std::vector<unsigned char>(32, 0), text), -3);
}

TEST(ConfigTime, TextsBothWays) {
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {{"1970-01-01 00:00:00Z", 0},          {"2038-01-01 06:00:00Z", 2145938400},
               {"2026-12-28 00:26:56Z", 1798417616}, {"2038-01-19 03:14:07Z", 2147483647}};
  for (const auto& c : cases) {
    EXPECT_EQ(Ostrum_Brisel::ParseConfigTime(c.text), c.seconds) << c.text;
    std::string text;
    Ostrum_Brisel::FormatConfigTime(c.seconds, text);
    EXPECT_EQ(text, c.text);
  }
  // Reading stops at what does not fit; fields not read count as 0.
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("1970-01-02"), 86400);
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("1970-01-02T10:00:00Z"), 86400);
  // An unread month is January and an unread day the last day of the month before, as the C
  // library's calendar reads a record of zeros.
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("2021"), 1609372800) << "2020-12-31 00:00:00Z";
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("2021-"), 1609372800) << "2020-12-31 00:00:00Z";
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("2021-03"), 1614470400) << "2021-02-28 00:00:00Z";
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime(""), -1);
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("garbage"), -1);
  EXPECT_EQ(Ostrum_Brisel::ParseConfigTime("2038-01-19 03:14:08Z"), -1);
  // A moment beyond 32 bits is still written in full.
  std::string text;
  Ostrum_Brisel::FormatConfigTime(int64_t{2147483647} + 150, text);
  EXPECT_EQ(text, "2038-01-19 03:16:37Z");
}

TEST_F(ConfigCache, StoresFileThenIndexAndReadsTheCurrentOne) {
  EXPECT_EQ(Store(R"({"expiry":"1970-01-01 01:00:00Z","n":1})", "tag1"), 0);
  EXPECT_EQ(Store(R"({"expiry":null,"n":2})"), 0);
  EXPECT_TRUE(Exists("config3600"));
  EXPECT_TRUE(Exists("config2145938400"));
  // The same expiry again changes nothing, even with another tag.
  EXPECT_EQ(Store(R"({"expiry":"1970-01-01 01:00:00Z","n":3})", "tag3"), 0);

  Restart();
  EXPECT_EQ(brisel_->GetCachedConfigCount(), 2);
  const auto index = brisel_->GetIndex();
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index.begin()->second.etag, "tag1");
  std::string current;
  ASSERT_EQ(brisel_->GetCurrentConfig(current), 0);
  Json::Value value;
  ASSERT_TRUE(zkwebtools::ParseJsonText(current.data(), current.data() + current.size(), &value, 64));
  EXPECT_EQ(value["n"].asInt(), 1);
  // Three-space indentation and a newline at the end.
  EXPECT_NE(current.find("\n   \"expiry\""), std::string::npos);
  EXPECT_EQ(current.back(), '\n');
}

TEST_F(ConfigCache, RefusesAnswersItCannotKeep) {
  const struct {
    const char* config;
    int32_t result;
  } cases[] = {{R"({"n":1})", -34},
               {R"({"expiry":5})", -34},
               {R"({"expiry":"garbage"})", -34},
               {R"({"expiry":"1960-01-01 00:00:00Z"})", -34},
               {R"([1,2])", -34}};
  for (const auto& c : cases) EXPECT_EQ(Store(c.config), c.result) << c.config;
  EXPECT_EQ(brisel_->StoreConfig({}, ""), -12);
  EXPECT_TRUE(brisel_->GetIndex().empty());
  EXPECT_FALSE(Exists("filesConfig.dat"));
  EXPECT_FALSE(Exists("config4294967295"));
}

TEST_F(ConfigCache, RemovingEveryEntryWritesTheEmptyIndex) {
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 01:00:00Z"})"), 0);
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 02:00:00Z"})"), 0);
  EXPECT_EQ(brisel_->RemoveConfigsFrom(1), 0);
  EXPECT_TRUE(Exists("config3600"));
  EXPECT_FALSE(Exists("config7200"));
  EXPECT_EQ(brisel_->RemoveConfigsFrom(0), 0);
  EXPECT_FALSE(Exists("config3600"));
  EXPECT_EQ(IndexText(), "[]\n");
  Restart();
  EXPECT_EQ(brisel_->GetCachedConfigCount(), 0);
  std::string current;
  EXPECT_EQ(brisel_->GetCurrentConfig(current), -12);
}

TEST_F(ConfigCache, ExpiryKeepsTheLastEntry) {
  for (const char* expiry : {"1970-01-01 00:01:00Z", "1970-01-01 00:02:00Z", "1970-01-01 00:03:00Z"}) {
    ASSERT_EQ(Store(std::string(R"({"expiry":")") + expiry + "\"}"), 0);
  }
  g_now = 100000;
  EXPECT_EQ(brisel_->RemoveExpiredConfigs(), 0);
  const auto index = brisel_->GetIndex();
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index.begin()->first, 180);
  EXPECT_FALSE(Exists("config60"));
  EXPECT_FALSE(Exists("config120"));
  EXPECT_TRUE(Exists("config180"));
}

TEST_F(ConfigCache, IndexEntriesAreTakenOnlyWithTheCacheOwnNames) {
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 01:00:00Z"})"), 0);
  std::ofstream(root_ + "/victim") << "keep";
  Json::Value list(Json::arrayValue);
  const struct {
    const char* key;
    const char* fileName;
  } entries[] = {{"60", "../victim"}, {"61", "victim"}, {"62", "config"}, {"63", "config12x"}, {"3600", "config3600"}};
  for (const auto& e : entries) {
    Json::Value item;
    item["key"] = e.key;
    item["fileName"] = e.fileName;
    item["etag"] = "";
    item["UTC"] = 0;
    item["monotonic"] = 0.0;
    list.append(item);
  }
  list.append(Json::Value(7));
  WriteRecordFile(root_ + "/filesConfig.dat", zkwebtools::CompactJson(list));
  Restart();
  EXPECT_EQ(brisel_->GetCachedConfigCount(), 1);
  EXPECT_EQ(brisel_->GetIndex().begin()->second.fileName, "config3600");
  g_now = 100000;
  brisel_->RemoveConfigsFrom(0);
  EXPECT_TRUE(Exists("victim"));
}

TEST_F(ConfigCache, IndexReadFailures) {
  const struct {
    std::vector<unsigned char> bytes;
    int32_t result;
  } cases[] = {{{}, -5}, {{1, 2, 3, 4, 5}, -3}, {WriteConfigRecord("not json"), -15}, {WriteConfigRecord("{}"), 0}};
  EXPECT_EQ(brisel_->LoadFilesConfig(), -7);
  for (const auto& c : cases) {
    std::ofstream(root_ + "/filesConfig.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    Restart();
    EXPECT_EQ(brisel_->LoadFilesConfig(), c.result);
    EXPECT_EQ(brisel_->GetCachedConfigCount(), 0);
  }
}

TEST_F(ConfigCache, BrokenCurrentEntryIsDroppedAndTheIndexSaved) {
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 01:00:00Z","n":1})"), 0);
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 02:00:00Z","n":2})"), 0);
  ::remove((root_ + "/config3600").c_str());
  std::string current;
  EXPECT_EQ(brisel_->GetCurrentConfig(current), -12);
  Restart();
  EXPECT_EQ(brisel_->GetCachedConfigCount(), 1);
  std::ofstream(root_ + "/config7200", std::ios::binary) << "12345678";
  EXPECT_EQ(brisel_->GetCurrentConfig(current), -3);
  EXPECT_EQ(brisel_->GetCachedConfigCount(), 0);
  EXPECT_EQ(IndexText(), "[]\n");
}

TEST_F(ConfigCache, CountIsUnknownWhileTheCacheIsNotReady) {
  ASSERT_EQ(Store(R"({"expiry":null})"), 0);
  brisel_->SetCacheReady(false);
  EXPECT_EQ(brisel_->GetCachedConfigCount(), -11);
  brisel_->SetCacheReady(true);
  EXPECT_EQ(brisel_->GetCachedConfigCount(), 1);
}

// The cache as a tool written from the format alone reads it, and a record that tool writes.
TEST_F(ConfigCache, OutsideCheckerReadsTheCacheAndWritesARecord) {
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 01:00:00Z","text":"\u00e9t\u00e9"})", "\"abc\""), 0);
  ASSERT_EQ(Store(R"({"expiry":null,"list":[1,2,3]})"), 0);
  ASSERT_EQ(Store(R"({"expiry":"1970-01-01 00:10:00Z"})"), 0);
  ASSERT_EQ(brisel_->RemoveConfigsFrom(2), 0);
  const std::string checker = std::string("CONFIG_RECORD_KEY=") + kTestConfigRecordKeyHex + " python3 " + KOVO_TEST_SOURCE_DIR + "/check_config_cache.py " + root_;
  EXPECT_EQ(std::system(checker.c_str()), 0);
  ASSERT_EQ(std::system((checker + " --write outside.dat '{\"from\": \"outside\"}'").c_str()), 0);
  EXPECT_EQ(ReadRecordFile(root_ + "/outside.dat"), "{\"from\": \"outside\"}");
  // A folder whose index names a file that is not there fails the check.
  ::remove((root_ + "/config600").c_str());
  EXPECT_NE(std::system((checker + " 2>/dev/null").c_str()), 0);
}

TEST_F(ConfigCache, KilledStoresLeaveACompleteCurrentConfigurationOrNone) {
  std::mt19937 random(104);
  for (int round = 0; round < 50; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Restart();
      for (int32_t i = 0;; ++i) {
        Store("{\"expiry\":\"1970-01-01 00:00:00Z\",\"round\":" + std::to_string(i) + "}");
        brisel_->RemoveConfigsFrom(0);
      }
    }
    ::usleep(200 + random() % 3000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    Restart();
    const int32_t count = brisel_->GetCachedConfigCount();
    ASSERT_GE(count, 0);
    std::string current;
    const int32_t result = brisel_->GetCurrentConfig(current);
    if (count > 0 && result == 0) {
      Json::Value value;
      EXPECT_TRUE(zkwebtools::ParseJsonText(current.data(), current.data() + current.size(), &value, 64));
      EXPECT_TRUE(value.isMember("round"));
    } else {
      EXPECT_TRUE(result == -12) << result;
    }
    // The next store repairs the cache.
    brisel_->RemoveConfigsFrom(0);
    ASSERT_EQ(Store(R"({"expiry":null,"repaired":true})"), 0);
    Restart();
    ASSERT_EQ(brisel_->GetCachedConfigCount(), 1);
    ASSERT_EQ(brisel_->GetCurrentConfig(current), 0);
    EXPECT_NE(current.find("repaired"), std::string::npos);
    brisel_->RemoveConfigsFrom(0);
  }
}

}  // namespace
}  // namespace ostrum::testing
