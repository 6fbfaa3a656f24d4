/*
 * Runs the client's configuration calls against a scripted online service and checks both the
 * answers and the requests that reached it. The fixture sets a service path and a timeline of two
 * documents; a test calls the brisel object, then reads back the last recorded request. The tests
 * that use a file cache make a temporary directory, attach it for the length of the test and
 * detach it before the local folder object ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/ostrum/source/tests/config_record_writer.h"
#include "libs/ostrum/source/tests/services_fixture.h"

namespace ostrum::testing {
namespace {

// Points the cache at a directory that already exists. It neither makes nor removes it, so the
// tests call mkdtemp before and rm -rf after.
class Folder : public DocumentsFileHelper {
 public:
  explicit Folder(std::string path) : path_(std::move(path)) {}
  std::string GetBasePath() override { return path_; }

 private:
  std::string path_;
};

// The first document expires at the start of 2030 and the second has no expiry, so the chain ends
// after two. The member "n" tells a test which of them was answered.
constexpr char kTimeline[] =
    R"([{"etag":"\"t1\"","document":{"expiry":"2030-01-01 00:00:00Z","n":1}},)"
    R"({"etag":"\"t2\"","document":{"expiry":null,"n":2}}])";

class ConfigService : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    Service().SetLocate("config", Service().Base() + "/brisel");
    Service().SetConfigTimeline(kTimeline);
  }
};

// The request's path, parameters and entity tags, and the answers of the scripted timeline.
TEST_F(ConfigService, RequestsWithEntityTags) {
  Ostrum_Brisel& brisel = client->GetBriselApi();
  const struct {
    std::string etag;
    std::string now;
    int32_t result;
    int32_t n;  // of the item answered, 0 for none
    std::string parameters;
    std::string ifNoneMatch;
    std::string lastEtag;
  } cases[] = {
      {"", "", 0, 1, "&profile_name=myprofile&clusters_space=default", "<absent>", "\"t1\""},
      {"\"t1\"", "", 304, 0, "&profile_name=myprofile&clusters_space=default", "\"t1\"", "\"t1\""},
      {"\"old\"", "2030-01-01 00:02:30Z", 0, 2, "&now=2030-01-01%2000%3A02%3A30Z", "\"old\"", "\"t2\""},
  };
  // The rows run in order on one object. The 304 row brings no item and leaves the last tag at
  // "t1"; the third row, with a time 2 minutes 30 seconds after the first expiry, gets document 2
  // and moves the tag to "t2".
  for (const auto& c : cases) {
    std::vector<BaseJsonServiceResponse> list;
    const std::string etag = c.etag;
    // A row with a time stands for the follow-up request: profile and space go in empty, and "now"
    // is the one parameter expected after the token, with its space sent as %20 and its colons as
    // %3A.
    const bool chained = !c.now.empty();
    EXPECT_EQ(brisel.GetConfig(kAnonymous, etag, &list, chained ? "" : "myprofile", chained ? "" : "default", "",
                               c.now),
              c.result)
        << c.etag;
    // The new tag is to be fetched with GetLastEtag; the argument still holds what was sent.
    EXPECT_EQ(etag, c.etag);
    ASSERT_EQ(list.size(), c.n == 0 ? 0u : 1u) << c.etag;
    if (c.n != 0) {
      EXPECT_EQ(list[0].GetValue()["n"].asInt(), c.n);
      EXPECT_EQ(list[0].GetItemType(), 27);
    }
    const Json::Value record = Last();
    EXPECT_EQ(record["path"].asString(), "/brisel/configs/users/me");
    EXPECT_EQ(AfterToken(Params(record)), c.parameters);
    EXPECT_EQ(Header(record, "If-None-Match"), c.ifNoneMatch);
    std::string last;
    EXPECT_EQ(brisel.GetLastEtag(last), 0);
    EXPECT_EQ(last, c.lastEtag);
  }
}

// The request-object form reads its inputs from the request and answers there; the request's
// "etag" stays as given.
TEST_F(ConfigService, RequestObjectForm) {
  Ostrum_Brisel& brisel = client->GetBriselApi();
  const struct {
    const char* etag;
    int32_t result;
    size_t items;
    const char* ifNoneMatch;
  } cases[] = {{"", 0, 1, "<absent>"}, {"\"t1\"", 304, 0, "\"t1\""}};
  for (const auto& c : cases) {
    // A new request for each row, so that the item answered in the first cannot be taken for an
    // answer to the 304 row.
    OstrumRequest request;
    request["credential"] = kAnonymous;
    request["etag"] = c.etag;
    request["profile_name"] = "myprofile";
    // The space shows that the selector is escaped as a path segment: "a b" must arrive as a%20b.
    request["selector"] = "a b";
    request.SetOperationCode(kOpGetConfig);
    EXPECT_EQ(brisel.RunRequest(request), c.result) << c.etag;
    EXPECT_EQ(request.GetResponseCode(), c.result) << c.etag;
    std::vector<BaseJsonServiceResponse> list;
    // Reading the response succeeds after a 304 too; it just gives an empty list.
    EXPECT_EQ(request.GetResponse(list), 0) << c.etag;
    ASSERT_EQ(list.size(), c.items) << c.etag;
    if (c.items != 0) {
      EXPECT_EQ(list[0].GetValue()["n"].asInt(), 1);
    }
    EXPECT_EQ(request.GetInputValue("etag").asString(), c.etag);
    const Json::Value record = Last();
    EXPECT_EQ(record["path"].asString(), "/brisel/configs/users/me/a%20b");
    EXPECT_EQ(AfterToken(Params(record)), "&profile_name=myprofile");
    EXPECT_EQ(Header(record, "If-None-Match"), c.ifNoneMatch);
    std::string last;
    brisel.GetLastEtag(last);
    EXPECT_EQ(last, "\"t1\"");
  }
}

// The whole chain through the client: the current configuration and the one that follows it,
// which has no expiry; the second download is confirmed by 304.
TEST_F(ConfigService, DownloadsTheChainIntoTheCache) {
  // mkdtemp writes the real name over the X's, so this must be a writable array, and it holds the
  // directory's path from then on.
  char pattern[] = "/tmp/ostrum_config_service_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  Folder folder(pattern);
  Ostrum_Brisel& brisel = client->GetBriselApi();
  brisel.SetFileAccess(&folder);
  // Three are asked for and the chain holds two: 305 is the expected result, with both of them in
  // the cache.
  EXPECT_EQ(brisel.DownloadConfigs(3, nullptr), 305);
  EXPECT_EQ(brisel.GetCachedConfigCount(), 2);
  std::string current;
  ASSERT_EQ(brisel.GetCurrentConfig(current), 0);
  EXPECT_NE(current.find("\"n\" : 1"), std::string::npos) << current;
  const auto index = brisel.GetIndex();
  EXPECT_EQ(index.begin()->second.etag, "\"t1\"");
  EXPECT_EQ(brisel.DownloadConfigs(1, nullptr), 304);
  EXPECT_EQ(Header(Last(), "If-None-Match"), "\"t1\"");
  // A separate script reads the cache directory with the tests' key, given to it in the
  // environment. It needs python3, and exit status 0 means agreement.
  const std::string checker = std::string("CONFIG_RECORD_KEY=") + kTestConfigRecordKeyHex + " python3 " + KOVO_TEST_SOURCE_DIR + "/check_config_cache.py " + pattern;
  EXPECT_EQ(std::system(checker.c_str()), 0);
  // The client outlives this local folder, so the pointer is taken back first.
  brisel.SetFileAccess(nullptr);
  std::system((std::string("rm -rf ") + pattern).c_str());
}

// The status callback gets no user pointer, so its copy has to go to a variable at file level.
ConfigDownloadStatus g_queuedStatus;
void RecordQueuedStatus(void* status) { g_queuedStatus = *static_cast<ConfigDownloadStatus*>(status); }

// The queued forms run on the configuration worker and report through the completion callback.
TEST_F(ConfigService, QueuedFormsRunOnTheWorker) {
  char pattern[] = "/tmp/ostrum_config_service_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  Folder folder(pattern);
  Ostrum_Brisel& brisel = client->GetBriselApi();
  brisel.SetFileAccess(&folder);
  Watchdog watchdog("queued configuration calls");
  Completion completion;
  // The queued call fills this list from the worker. It must outlive the call and is read once the
  // completion has arrived.
  std::vector<BaseJsonServiceResponse> list;
  EXPECT_EQ(brisel.GetConfig(kAnonymous, "", &list, "myprofile", "default", "", "", true, Completion::Record, &completion),
            0);
  completion.WaitFor(1);
  EXPECT_EQ(completion.At(0), std::make_pair(6501, 0));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].GetValue()["n"].asInt(), 1);
  // Cleared so that isNew below can come from this download alone.
  g_queuedStatus = {};
  EXPECT_EQ(brisel.DownloadConfigs(1, RecordQueuedStatus, true, Completion::Record, &completion), 0);
  // The count runs over the whole test: the request was completion 1, the download is completion
  // 2. Waiting here also keeps the folder attached until the worker has finished with it.
  completion.WaitFor(2);
  EXPECT_EQ(completion.At(1), std::make_pair(6502, 0));
  EXPECT_TRUE(g_queuedStatus.isNew);
  EXPECT_EQ(brisel.GetCachedConfigCount(), 1);
  brisel.SetFileAccess(nullptr);
  std::system((std::string("rm -rf ") + pattern).c_str());
}

}  // namespace
}  // namespace ostrum::testing
