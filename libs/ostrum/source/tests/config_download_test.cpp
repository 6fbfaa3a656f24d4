#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/zkwebtools/json.h"

namespace ostrum::testing {
namespace {

int64_t g_downloadNow = 0;
int64_t DownloadClock() { return g_downloadNow; }

class Folder : public DocumentsFileHelper {
 public:
  explicit Folder(std::string path) : path_(std::move(path)) {}
  std::string GetBasePath() override { return path_; }

 private:
  std::string path_;
};

// One document of the server's timeline: valid until its expiry text (empty: for good).
struct TimelineDocument {
  std::string expiry;
  std::string etag;
  // Answered for every moment, also after its expiry (a server that lags behind).
  bool always = false;
};

struct SentRequest {
  std::string etag;
  std::string profileName;
  std::string clustersSpace;
  std::string now;
  bool operator==(const SentRequest&) const = default;
};

// The configuration service as the download sees it: for a requested moment (the clock when none
// is asked for) it answers the first document of its timeline that is valid then, 304 when the
// caller's e-tag is that document's, or the scripted failure of the first request.
class ScriptedService : public Ostrum_Brisel {
 public:
  int32_t GetConfig(int32_t, const std::string& etag, std::vector<BaseJsonServiceResponse>* list,
                    const std::string& profileName, const std::string& clustersSpace, const std::string&,
                    const std::string& now) override {
    sent.push_back({etag, profileName, clustersSpace, now});
    countDuringRequest.push_back(GetCachedConfigCount());
    if (firstFailure != 0 && sent.size() == 1) return firstFailure;
    const int64_t moment = now.empty() ? DownloadClock() : ParseConfigTime(now);
    for (const TimelineDocument& document : timeline) {
      if (!document.always && !document.expiry.empty() && ParseConfigTime(document.expiry) <= moment) continue;
      lastEtag = document.etag;
      if (!etag.empty() && etag == document.etag) return 304;
      Json::Value value(Json::objectValue);
      value["expiry"] = document.expiry.empty() ? Json::Value() : Json::Value(document.expiry);
      value["etag_was"] = document.etag;
      list->push_back(BaseJsonServiceResponse(value, 27));
      return 0;
    }
    return 404;
  }
  int32_t GetLastEtag(std::string& etag) override {
    etag = lastEtag;
    return 0;
  }

  std::vector<TimelineDocument> timeline;
  int32_t firstFailure = 0;
  std::vector<SentRequest> sent;
  std::vector<int32_t> countDuringRequest;
  std::string lastEtag;
};

ConfigDownloadStatus g_status;
int g_callbacks = 0;
void RecordStatus(void* status) {
  g_status = *static_cast<ConfigDownloadStatus*>(status);
  ++g_callbacks;
}

TEST(ConfigDownload, Table) {
  const std::vector<TimelineDocument> chain = {
      {"1970-01-01 01:00:00Z", "\"a\""}, {"1970-01-01 02:00:00Z", "\"b\""}, {"", "\"c\""}};
  const struct {
    const char* name;
    std::vector<TimelineDocument> timeline;
    int32_t seedDownloads;  // downloads of one configuration made before the one checked
    int32_t number;
    int32_t firstFailure;
    std::vector<SentRequest> sent;
    std::vector<std::string> files;
    ConfigDownloadStatus status;
    int32_t result;
  } cases[] = {
      {"empty cache", chain, 0, 1, 0, {{"", "myprofile", "default", ""}}, {"config3600"}, {false, true, true, ""}, 0},
      {"unchanged",
       chain,
       1,
       1,
       0,
       {{"\"a\"", "myprofile", "default", ""}},
       {"config3600"},
       {false, true, false, ""},
       304},
      {"first request fails",
       chain,
       1,
       1,
       500,
       {{"\"a\"", "myprofile", "default", ""}},
       {"config3600"},
       {true, false, false, "Failed to download config, error: 500 \n"},
       500},
      {"chain to the end",
       chain,
       0,
       5,
       0,
       {{"", "myprofile", "default", ""}, {"", "", "", "1970-01-01 01:02:30Z"}, {"", "", "", "1970-01-01 02:02:30Z"}},
       {"config2145938400", "config3600", "config7200"},
       {false, true, true, ""},
       305},
      {"two answers with one expiry",
       {{"1970-01-01 01:00:00Z", "\"a\"", true}},
       0,
       2,
       0,
       {{"", "myprofile", "default", ""}, {"", "", "", "1970-01-01 01:02:30Z"}},
       {"config3600"},
       {false, true, true, ""},
       0},
      {"no expiry ends the chain",
       {{"", "\"only\""}},
       0,
       2,
       0,
       {{"", "myprofile", "default", ""}},
       {"config2145938400"},
       {false, true, true, ""},
       305},
      {"header with CR LF kept empty",
       {{"", "\"x\"\r\nSet-Cookie: y"}},
       0,
       1,
       0,
       {{"", "myprofile", "default", ""}},
       {"config2145938400"},
       {false, true, true, ""},
       0},
      {"number 0", chain, 0, 0, 0, {}, {}, {false, false, false, ""}, 0},
  };
  for (const auto& c : cases) {
    char pattern[] = "/tmp/ostrum_download_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    Folder folder(root);
    g_downloadNow = 10;
    auto service = std::make_unique<ScriptedService>();
    service->SetFileAccess(&folder);
    service->SetClock(DownloadClock);
    service->timeline = c.timeline;
    for (int32_t i = 0; i < c.seedDownloads; ++i) service->DownloadConfigs(1, nullptr);
    service->sent.clear();
    service->countDuringRequest.clear();
    service->firstFailure = c.firstFailure;
    g_callbacks = 0;
    EXPECT_EQ(service->DownloadConfigs(c.number, RecordStatus), c.result) << c.name;
    EXPECT_EQ(g_callbacks, 1) << c.name;
    EXPECT_EQ(service->sent, c.sent) << c.name;
    EXPECT_EQ(g_status.failed, c.status.failed) << c.name;
    EXPECT_EQ(g_status.available, c.status.available) << c.name;
    EXPECT_EQ(g_status.isNew, c.status.isNew) << c.name;
    EXPECT_EQ(g_status.message, c.status.message) << c.name;
    // The first request runs while the cache is not ready.
    if (!service->countDuringRequest.empty()) {
      EXPECT_EQ(service->countDuringRequest.front(), -11) << c.name;
    }
    std::vector<std::string> files;
    for (const auto& [key, entry] : service->GetIndex()) files.push_back(entry.fileName);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files) << c.name;
    for (const std::string& name : files) {
      struct stat status {};
      EXPECT_EQ(::stat((root + "/" + name).c_str(), &status), 0) << c.name << " " << name;
    }
    if (std::string(c.name) == "header with CR LF kept empty") {
      EXPECT_EQ(service->GetIndex().begin()->second.etag, "");
    }
    // Number 0 leaves the cache not ready until a later download's first request ends.
    EXPECT_EQ(service->GetCachedConfigCount() == -11, c.number == 0) << c.name;
    std::system(("rm -rf " + root).c_str());
  }
}

TEST(ConfigDownload, NextMomentBeyondThirtyTwoBitsEndsTheChain) {
  char pattern[] = "/tmp/ostrum_download_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  Folder folder(pattern);
  g_downloadNow = 2147483600;
  ScriptedService service;
  service.SetFileAccess(&folder);
  service.SetClock(DownloadClock);
  service.timeline = {{"2038-01-19 03:14:07Z", "\"last\""}};
  EXPECT_EQ(service.DownloadConfigs(3, nullptr), 305);
  EXPECT_EQ(service.sent.size(), 1u);
  std::system((std::string("rm -rf ") + pattern).c_str());
}

}  // namespace
}  // namespace ostrum::testing
