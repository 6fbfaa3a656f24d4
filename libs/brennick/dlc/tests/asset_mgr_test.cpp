/*
 * Tests the index parser on its own with a table of texts, and the manager through real files in a
 * temporary folder. The fixture provides a source folder, a content folder path, a recording
 * observer and a clock that moves only when a test sets nowMs_. A download test writes an index,
 * enables the manager and calls Update once to read it, since RequestAsset refuses everything
 * before that; further updates move the copy on. Outcomes are checked through the observer's
 * records, the files on disk and the text on stderr.
 */
#include "libs/brennick/dlc/asset_mgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brennick::dlc {
namespace {

namespace fs = std::filesystem;

// The revision and assets fields are compared only where ok is true; rows for refused texts leave
// them 0.
struct IndexCase {
  const char* why;
  const char* text;
  bool ok;
  int32_t revision;
  size_t assets;
};

TEST(DlcIndexTest, ReadsTheIndexOrRefusesIt) {
  const IndexCase cases[] = {
      {"two assets, one without a size", R"({"revision":3,"assets":[{"name":"car_vx","size":12},{"name":"a.png"}]})",
       true, 3, 2},
      {"no assets", R"({"revision":0})", true, 0, 0},
      {"not JSON", "{revision", false, 0, 0},
      {"no revision", R"({"assets":[]})", false, 0, 0},
      {"a negative revision", R"({"revision":-1})", false, 0, 0},
      {"a path in a name", R"({"revision":1,"assets":[{"name":"../save.enc"}]})", false, 0, 0},
      {"a hidden name", R"({"revision":1,"assets":[{"name":".x"}]})", false, 0, 0},
      {"a negative size", R"({"revision":1,"assets":[{"name":"x","size":-5}]})", false, 0, 0},
      {"assets not a list", R"({"revision":1,"assets":{}})", false, 0, 0},
      {"an asset of listed versions", R"({"revision":1,"assets":[{"name":"x","versions":["1.0.2a","1.1"]}]})", true, 1,
       1},
      {"versions not a list", R"({"revision":1,"assets":[{"name":"x","versions":"1.0.2a"}]})", false, 0, 0},
      {"a version that is no text", R"({"revision":1,"assets":[{"name":"x","versions":[102]}]})", false, 0, 0},
  };
  for (const IndexCase& c : cases) {
    DlcIndex index;
    std::string error;
    EXPECT_EQ(ParseDlcIndex(c.text, &index, &error), c.ok) << c.why;
    if (!c.ok) {
      // A refusal has to come with a reason, because ReadIndex puts it into its log line.
      EXPECT_FALSE(error.empty()) << c.why;
      continue;
    }
    EXPECT_EQ(index.revision, c.revision) << c.why;
    EXPECT_EQ(index.assets.size(), c.assets) << c.why;
  }
}

class Observer : public AssetMgrObserver {
 public:
  void OnIndexChanged(int32_t revision) override { revisions.push_back(revision); }
  // Recorded as "name=path", so a failed download shows as the name with nothing after the equals
  // sign.
  void OnAssetDownloaded(const std::string& name, const std::string& path) override {
    downloads.push_back(name + "=" + path);
  }
  std::vector<int32_t> revisions;
  std::vector<std::string> downloads;
};

class AssetMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array rather than a
    // literal.
    char pattern[] = "/tmp/asset_mgr_test_XXXXXX";
    root_ = mkdtemp(pattern);
    source_ = root_ / "source";
    content_ = root_ / "content";
    // Only the source folder is made; the content folder is left for RequestAsset to create.
    fs::create_directories(source_);
    AssetMgrSettings settings;
    settings.contentFolder = content_.string();
    // Any mode but 1 copies 16384 bytes a step, which is the base of the step counts in the tests
    // below.
    settings.performance = BrennickInstallerPerformanceSettings(2);
    // The clock reads the fixture's nowMs_, so a test can let a whole index period pass without
    // waiting.
    manager_ = std::make_unique<AssetMgr>(settings, std::make_unique<Downloaders>(), [this] { return nowMs_; });
    manager_->SetAssetSource(source_.string());
    manager_->SetObserver(&observer_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next Update reads it.
  void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  void WriteIndex(int revision) {
    Write(source_ / AssetMgr::kIndexFile,
          R"({"revision":)" + std::to_string(revision) + R"(,"assets":[{"name":"avatar_1.png"}]})");
  }

  fs::path root_, source_, content_;
  int64_t nowMs_ = 0;
  // Declared before manager_ and so destroyed after it, since the manager holds a plain pointer to
  // the observer.
  Observer observer_;
  std::unique_ptr<AssetMgr> manager_;
};

TEST_F(AssetMgrTest, ReadsTheIndexOnceEnabledAndAgainEachPeriod) {
  WriteIndex(4);
  manager_->Update();
  EXPECT_TRUE(observer_.revisions.empty()) << "a manager not enabled reads nothing";
  EXPECT_EQ(manager_->GetState(), AssetMgrState_Disabled);
  manager_->SetEnabled(true);
  EXPECT_EQ(manager_->GetState(), AssetMgrState_ReadingIndex);
  manager_->Update();
  EXPECT_EQ(observer_.revisions, std::vector<int32_t>{4});
  EXPECT_EQ(manager_->GetRevision(), 4);
  EXPECT_EQ(manager_->GetState(), AssetMgrState_Idle);
  WriteIndex(5);
  // The index was read at 0 and the period is 1800000 ms: at 1799999 the new revision stays
  // unseen, at 1800000 it is read.
  nowMs_ = manager_->GetSettings().timesMs[2] - 1;
  manager_->Update();
  EXPECT_EQ(manager_->GetRevision(), 4) << "not read again before its period";
  nowMs_ += 1;
  manager_->Update();
  EXPECT_EQ(observer_.revisions, (std::vector<int32_t>{4, 5}));
  Write(source_ / AssetMgr::kIndexFile, "{broken");
  // This gives 3600000, exactly one period after the read at 1800000, so the broken text really is
  // tried.
  nowMs_ *= 2;
  manager_->Update();
  EXPECT_EQ(manager_->GetRevision(), 5) << "a damaged index keeps the last one";
}

// An asset is active for the manager's game version when the index lists it without versions, or
// with that version among its own; only an active asset is downloaded.
TEST_F(AssetMgrTest, AnAssetIsActiveOnlyForTheGameVersionsItLists) {
  // A manager of its own, because the game version goes in through the settings at construction.
  // It has no observer, which Update must cope with.
  AssetMgrSettings settings;
  settings.contentFolder = content_.string();
  settings.gameVersion = "1.0.2a";
  AssetMgr manager(settings, std::make_unique<Downloaders>(), [this] { return nowMs_; });
  manager.SetAssetSource(source_.string());
  // The entries cover no list, a match in second place, another version, an empty list and a
  // version that differs in letter case.
  Write(source_ / AssetMgr::kIndexFile,
        R"({"revision":2,"assets":[{"name":"any"},{"name":"ours","versions":["0.9","1.0.2a"]},)"
        R"({"name":"later","versions":["1.1"]},{"name":"none","versions":[]},{"name":"case","versions":["1.0.2A"]}]})");
  EXPECT_FALSE(manager.IsAssetActive(manager.GetDlcData(), "any")) << "no index yet";
  manager.SetEnabled(true);
  manager.Update();
  ASSERT_NE(manager.GetDlcData(), nullptr);
  const struct {
    const char* name;
    bool active;
  } cases[] = {{"any", true}, {"ours", true}, {"later", false}, {"none", false}, {"case", false}, {"unlisted", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(manager.IsAssetActive(manager.GetDlcData(), c.name), c.active);
    // The accepted copies are never stepped, as no Update follows, so the names need no files
    // behind them.
    EXPECT_EQ(manager.RequestAsset(c.name), c.active);
  }
}

TEST_F(AssetMgrTest, DownloadsAListedAssetInSteps) {
  WriteIndex(1);
  // Copied as 16384 + 16384 + 7232 bytes, which makes the three updates expected below.
  const std::string bytes(40000, 'p');
  Write(source_ / "avatar_1.png", bytes);
  Write(source_ / "unlisted.png", "x");
  manager_->SetEnabled(true);
  manager_->Update();
  EXPECT_FALSE(manager_->RequestAsset("unlisted.png"));
  EXPECT_FALSE(manager_->RequestAsset("../avatar_1.png"));
  ASSERT_TRUE(manager_->RequestAsset("avatar_1.png"));
  EXPECT_TRUE(manager_->RequestAsset("avatar_1.png")) << "a queued asset is accepted again";
  EXPECT_EQ(manager_->GetState(), AssetMgrState_Downloading);
  int updates = 0;
  // The bound of 10 turns a copy that never ends into a failed check instead of a hanging test.
  while (observer_.downloads.empty() && updates < 10) {
    manager_->Update();
    ++updates;
  }
  EXPECT_EQ(updates, 3) << "16 KiB a step";
  const fs::path installed = content_ / "avatar_1.png";
  ASSERT_EQ(observer_.downloads, std::vector<std::string>{"avatar_1.png=" + installed.string()});
  EXPECT_EQ(fs::file_size(installed), bytes.size());
  EXPECT_EQ(std::distance(fs::directory_iterator(content_), fs::directory_iterator()), 1) << "no temporary is left";
  EXPECT_EQ(manager_->GetState(), AssetMgrState_Idle);
}

TEST_F(AssetMgrTest, AMissingAssetReportsAFailure) {
  WriteIndex(1);
  manager_->SetEnabled(true);
  manager_->Update();
  // Accepted because the request looks at the index alone; the missing file shows at the first
  // step.
  ASSERT_TRUE(manager_->RequestAsset("avatar_1.png"));
  manager_->Update();
  EXPECT_EQ(observer_.downloads, std::vector<std::string>{"avatar_1.png="});
}

TEST_F(AssetMgrTest, LinksPlantedAtTheCopysNamesAreNeverFollowed) {
  WriteIndex(1);
  // Two steps' worth of data, so the temporary outlives one update in each round.
  Write(source_ / "avatar_1.png", std::string(20000, 'p'));
  fs::create_directories(content_);
  const fs::path victim = root_ / "victim";
  Write(victim, "kept");
  const fs::path installed = content_ / "avatar_1.png";
  // Two names a temporary might be given, then the target itself. In the third round the finished
  // file has to replace the link; writing through it would change the victim.
  const std::string plantedAt[] = {installed.string() + ".tmp", installed.string() + "_tmp", installed.string()};
  for (const std::string& name : plantedAt) {
    SCOPED_TRACE(name);
    // Clears the file installed by the round before, or create_symlink would fail on the taken
    // name in the last round.
    fs::remove(installed);
    fs::create_symlink(victim, name);
    observer_.downloads.clear();
    manager_->SetEnabled(true);
    manager_->Update();
    ASSERT_TRUE(manager_->RequestAsset("avatar_1.png"));
    for (int i = 0; i < 5 && observer_.downloads.empty(); ++i) manager_->Update();
    ASSERT_EQ(observer_.downloads, std::vector<std::string>{"avatar_1.png=" + installed.string()});
    EXPECT_EQ(fs::file_size(victim), 4u) << "the link's target is untouched";
    EXPECT_FALSE(fs::is_symlink(installed)) << "the asset is a file of its own";
    EXPECT_EQ(fs::file_size(installed), 20000u);
    fs::remove(name);
  }
}

// A source that is a link to a file elsewhere (here outside both folders) is not followed: the
// copy fails, nothing of the linked file reaches the content folder.
TEST_F(AssetMgrTest, ASourceThatIsALinkIsNotFollowed) {
  WriteIndex(1);
  const fs::path secret = root_ / "secret";
  Write(secret, "not for the content folder");
  fs::create_symlink(secret, source_ / "avatar_1.png");
  manager_->SetEnabled(true);
  manager_->Update();
  ASSERT_TRUE(manager_->RequestAsset("avatar_1.png"));
  // Capturing starts after the request, so the text searched comes from the copy's own steps.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5 && observer_.downloads.empty(); ++i) manager_->Update();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(observer_.downloads, std::vector<std::string>{"avatar_1.png="});
  EXPECT_NE(said.find("is a link, not a file"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(content_ / "avatar_1.png"));
}

TEST_F(AssetMgrTest, SourcesThatAreNoFilesAreRefusedAtOnce) {
  WriteIndex(1);
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain blocking open
  // would hang the test.
  ASSERT_EQ(::mkfifo((source_ / "avatar_1.png").c_str(), 0600), 0);
  manager_->SetEnabled(true);
  manager_->Update();
  ASSERT_TRUE(manager_->RequestAsset("avatar_1.png"));
  testing::internal::CaptureStderr();
  manager_->Update();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(observer_.downloads, std::vector<std::string>{"avatar_1.png="}) << "a FIFO without a writer fails at once";
  EXPECT_NE(said.find("is a FIFO, not a file"), std::string::npos) << said;

  fs::remove(source_ / AssetMgr::kIndexFile);
  // An endless device stands in for the index: it has to be refused by its type, since reading to
  // its end would never finish.
  fs::create_symlink("/dev/zero", source_ / AssetMgr::kIndexFile);
  testing::internal::CaptureStderr();
  // Three periods bring three refusals of the same kind, and lastRefusal_ lets only the first one
  // be logged.
  for (int period = 1; period <= 3; ++period) {
    nowMs_ = period * manager_->GetSettings().timesMs[2];
    manager_->Update();
  }
  const std::string index = testing::internal::GetCapturedStderr();
  const size_t first = index.find("is a device, not a file");
  ASSERT_NE(first, std::string::npos) << index;
  EXPECT_EQ(index.find("is a device", first + 1), std::string::npos) << "said once: " << index;
  EXPECT_EQ(manager_->GetRevision(), 1) << "the index read before is kept";
}

TEST_F(AssetMgrTest, ClearingStopsAStartedCopyAndRemovesItsTemporary) {
  WriteIndex(1);
  Write(source_ / "avatar_1.png", std::string(40000, 'p'));
  manager_->SetEnabled(true);
  manager_->Update();
  ASSERT_TRUE(manager_->RequestAsset("avatar_1.png"));
  // One step moves 16384 of the 40000 bytes, so the copy is under way when it is cleared.
  manager_->Update();
  ASSERT_EQ(std::distance(fs::directory_iterator(content_), fs::directory_iterator()), 1) << "a copy under way";
  testing::internal::CaptureStderr();
  manager_->ClearPendingRequests();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the copy of avatar_1.png is stopped after 16384 bytes"), std::string::npos) << said;
  EXPECT_TRUE(fs::is_empty(content_)) << "no half copy is left behind";
  EXPECT_FALSE(manager_->IsAssetQueued("avatar_1.png"));
  // One more update shows that a cleared copy is neither resumed nor reported as a failure.
  manager_->Update();
  EXPECT_TRUE(observer_.downloads.empty());
}

}  // namespace
}  // namespace brennick::dlc
