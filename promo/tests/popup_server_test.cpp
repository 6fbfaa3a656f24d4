/*
 * Runs the pop-up server against a scripted asset service, a fake front side and a clock the tests
 * set, in a temporary folder. A job compares the service's tag with the stored one, downloads and
 * unpacks on a difference, and writes a line to time_log. Jobs run beside the test thread, so the
 * fakes guard their state with mutexes or atomics, and a test waits for the server to be idle, or
 * stops it, before it looks at the disk.
 */
#include "promo/popup_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace PopUpsLib {
namespace {

// The asset service: scripted tags and bytes per name, an optional hold inside GetAsset.
class ScriptedAssets : public PopUpAssetSource {
 public:
  int32_t GetAssetETag(const std::string& name, const std::string&, std::string* tag) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++tagCalls_;
    const auto found = tags_.find(name);
    if (found == tags_.end()) return 404;
    *tag = found->second;
    return 0;
  }
  // The lock is released before the wait on hold_, so the test thread can still call Set and
  // AssetCalls while a download hangs. The call is counted before that wait, but the bytes are
  // looked up after it. inDownload_ is not reset, so it tells that a download has begun, not that
  // one is running.
  int32_t GetAsset(const std::string& name, std::string* bytes) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++assetCalls_;
    }
    inDownload_ = true;
    while (hold_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = zips_.find(name);
    if (found == zips_.end()) return 404;
    *bytes = found->second;
    return 0;
  }
  void Set(const std::string& name, const std::string& tag, const std::string& zip) {
    std::lock_guard<std::mutex> lock(mutex_);
    tags_[name] = tag;
    zips_[name] = zip;
  }
  int AssetCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return assetCalls_;
  }
  std::atomic<bool> hold_{false};
  std::atomic<bool> inDownload_{false};

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> tags_;
  std::map<std::string, std::string> zips_;
  int tagCalls_ = 0;
  int assetCalls_ = 0;
};

class FrontSide : public PopUpShowing {
 public:
  bool IsCurrentPopUp(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return name == shown_;
  }
  void HidePopUp() override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing the name makes IsCurrentPopUp false for the pop-up just hidden.
    shown_.clear();
    ++hides_;
  }
  void Show(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_ = name;
  }
  int Hides() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hides_;
  }

 private:
  std::mutex mutex_;
  std::string shown_;
  int hides_ = 0;
};

// Seconds, not atomic, so it is changed only while the server is idle. The value carries over
// between tests in one process, which is why the checks are written relative to gNow instead of as
// literals.
int64_t gNow = 1'700'000'000;
int64_t TestClock() { return gNow; }

class PopUpServerTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/popup_server_XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern must be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    working_ = root_ + "/popup_lib_wd/";
    mkdir(working_.c_str(), 0755);
    server_ = std::make_unique<PopUpsServer>(working_, assets_, front_, &TestClock);
  }
  void TearDown() override {
    // The server goes first: it refers to assets_ and front_ and works in the folder that is
    // deleted next.
    server_.reset();
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // The text is placed inside single quotes in a shell command, so it must not contain one itself.
  // The zip is made in root_, beside the working folder, and each call overwrites the last.
  std::string Zip(const std::string& index) {
    const std::string path = root_ + "/made.zip";
    const std::string command = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                "z.writestr('index.html', sys.argv[2]); z.close()\" '" + path + "' '" + index + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return Read(path);
  }
  // A missing file reads as an empty string, so comparing with a non-empty text also proves that
  // the file exists.
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Bounded well above what the local work takes on a loaded machine; it ends as soon as the server is idle.
  void WaitIdle() {
    // 12000 waits of 5 ms allow at least a minute. A failed assertion below ends only this helper,
    // and the calling test goes on.
    for (int i = 0; i < 12000 && !server_->IsIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(server_->IsIdle());
  }

  std::string root_;
  std::string working_;
  ScriptedAssets assets_;
  FrontSide front_;
  std::unique_ptr<PopUpsServer> server_;
};

TEST_F(PopUpServerTest, JobsNeedAStartedServerAndSafeNames) {
  EXPECT_FALSE(server_->AddJob("promo1")) << "not started";
  ASSERT_TRUE(server_->Start());
  for (const std::string& name :
       {std::string("../x"), std::string("a/b"), std::string(), std::string(".h"), std::string(300, 'a')}) {
    EXPECT_FALSE(server_->AddJob(name));
  }
  // The hold keeps the first job unfinished, so the second AddJob surely meets a name that is
  // still queued. Without it the job could end between the two calls and the name would be
  // accepted again.
  assets_.hold_ = true;
  assets_.Set("promo1", "t1", Zip("v1"));
  EXPECT_TRUE(server_->AddJob("promo1"));
  EXPECT_FALSE(server_->AddJob("promo1")) << "queued once";
  assets_.hold_ = false;
  WaitIdle();
  EXPECT_TRUE(server_->AddJob("promo1")) << "again after its job";
  WaitIdle();
}

TEST_F(PopUpServerTest, ChangedTagDownloadsEqualTagRefreshesTheLog) {
  ASSERT_TRUE(server_->Start());
  assets_.Set("promo1", "t1", Zip("v1"));
  ASSERT_TRUE(server_->AddJob("promo1"));
  WaitIdle();
  EXPECT_EQ(Read(working_ + "promo1/index.html"), "v1");
  EXPECT_EQ(Read(working_ + "promo1/etag.txt"), "t1");
  EXPECT_NE(Read(working_ + "time_log").find(std::to_string(gNow) + ",promo1\n"), std::string::npos);

  // The clock moves so that the refreshed line, 1700000060 after a start at 1700000000, differs
  // from the first one; otherwise the check below could be met by the old line.
  gNow += 60;
  ASSERT_TRUE(server_->AddJob("promo1"));
  WaitIdle();
  EXPECT_EQ(assets_.AssetCalls(), 1) << "equal tags download nothing";
  EXPECT_NE(Read(working_ + "time_log").find(std::to_string(gNow) + ",promo1\n"), std::string::npos);

  // The tag differs, so the download happens, but its bytes cannot be unpacked. Keeping t1 on disk
  // means the next job still sees a difference and tries again.
  assets_.Set("promo1", "t2", "not a zip");
  ASSERT_TRUE(server_->AddJob("promo1"));
  WaitIdle();
  EXPECT_EQ(Read(working_ + "promo1/index.html"), "v1") << "a bad download keeps the old asset";
  EXPECT_EQ(Read(working_ + "promo1/etag.txt"), "t1") << "and its tag";

  front_.Show("promo1");
  assets_.Set("promo1", "t3", Zip("v3"));
  ASSERT_TRUE(server_->AddJob("promo1"));
  WaitIdle();
  EXPECT_EQ(Read(working_ + "promo1/index.html"), "v3");
  EXPECT_EQ(front_.Hides(), 1) << "the shown pop-up is hidden before it is replaced";
}

TEST_F(PopUpServerTest, StopDuringADownloadEndsWithoutUnpacking) {
  ASSERT_TRUE(server_->Start());
  assets_.Set("promo1", "t1", Zip("v1"));
  assets_.hold_ = true;
  ASSERT_TRUE(server_->AddJob("promo1"));
  for (int i = 0; i < 1000 && !assets_.inDownload_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(assets_.inDownload_);
  // The hold is lifted from a second thread because the test thread is inside Stop, and if Stop
  // waits for the running download nothing else could end it. The 50 ms let Stop begin before the
  // bytes arrive.
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    assets_.hold_ = false;
  });
  server_->Stop();
  release.join();
  EXPECT_TRUE(server_->IsIdle()) << "the queue is empty";
  struct stat info {};
  EXPECT_NE(stat((working_ + "promo1").c_str(), &info), 0) << "nothing was unpacked";
}

TEST_F(PopUpServerTest, ExpiryAtStartDeletesOldAssetsButNotTheShownOne) {
  for (const char* name : {"old", "fresh", "shown"}) {
    mkdir((working_ + name).c_str(), 0755);
    std::ofstream(working_ + name + "/index.html") << "x";
  }
  // The limit is 259200 seconds, three days: an age of 259201 is deleted and exactly 259200 is
  // kept. The shown pop-up is far older, yet its folder stays.
  std::ofstream(working_ + "time_log") << (gNow - 259201) << ",old\n"
                                       << (gNow - 259200) << ",fresh\n"
                                       << (gNow - 999999) << ",shown\n";
  front_.Show("shown");
  ASSERT_TRUE(server_->Start());
  server_->Stop();
  struct stat info {};
  EXPECT_NE(stat((working_ + "old").c_str(), &info), 0);
  EXPECT_EQ(stat((working_ + "fresh").c_str(), &info), 0);
  EXPECT_EQ(stat((working_ + "shown").c_str(), &info), 0);
  // The line of the shown pop-up leaves the log although its folder remains.
  EXPECT_EQ(Read(working_ + "time_log"), std::to_string(gNow - 259200) + ",fresh\n");
}

}  // namespace
}  // namespace PopUpsLib
