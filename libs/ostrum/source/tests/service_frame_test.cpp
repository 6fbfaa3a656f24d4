#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/ostrum/source/documents_folder_provider.h"
#include "libs/ostrum/source/tests/services_fixture.h"
#include "host/system_info.h"

namespace ostrum::testing {
namespace {

using ServiceFrame = Services;

TEST(StrictJsonAnswers, ParserTable) {
  struct Case {
    const char* text;
    int32_t strict;
    size_t items;
    int32_t lenient;
  } cases[] = {
      {"[]", 0, 0, 0},         {"{}", 0, 1, 0},       {"[1,{},null]", 0, 3, 0}, {"null", -12, 0, 0},
      {"5", -12, 0, 0},        {"\"s\"", -12, 0, 0},  {"", -12, 0, -12},        {"[] /* c */", -12, 0, 0},
      {"[1] [2]", -12, 0, 0}, {"{\"a\":", -12, 0, -12},
  };
  for (const Case& c : cases) {
    std::vector<BaseJsonServiceResponse> items(1);
    const uint32_t size = static_cast<uint32_t>(std::strlen(c.text));
    EXPECT_EQ(BaseServiceManager::ParseJsonResponse(c.text, size, items, 4, true), c.strict) << c.text;
    EXPECT_EQ(items.size(), 1 + c.items) << c.text;
    std::vector<BaseJsonServiceResponse> lenient;
    EXPECT_EQ(BaseServiceManager::ParseJsonResponse(c.text, size, lenient, 4, false), c.lenient) << c.text;
  }
  std::vector<BaseJsonServiceResponse> items;
  EXPECT_EQ(BaseServiceManager::ParseJsonResponse(nullptr, 0, items, 4, true), kErrorInvalidParameter)
      << "an empty raw answer";
  const std::string deep(5000, '[');
  EXPECT_EQ(BaseServiceManager::ParseJsonResponse(deep.data(), static_cast<uint32_t>(deep.size()), items, 0, true), -12);
}

TEST_F(ServiceFrame, AStartWithoutAUrlCreatesNothingAndTheNextCallTriesAgain) {
  Ostrum_Lyrra& api = client->GetLyrraApi();
  Service().SetLocate("asset", "");
  std::string url;
  EXPECT_EQ(api.GetAssetUrl("a", url, false, nullptr, nullptr), kErrorServiceNotLocated);
  EXPECT_EQ(client->GetService(kAssetIndex), nullptr);
  Service().SetLocate("asset", Service().Base() + "/lyrra");
  Service().SetAsset("a", "x");
  EXPECT_EQ(api.GetAssetUrl("a", url, false, nullptr, nullptr), 0);
  EXPECT_EQ(url, "https://cdn.example/a");
  EXPECT_NE(client->GetService(kAssetIndex), nullptr);
}

TEST_F(ServiceFrame, CancelBeforeTheServiceExistsTouchesOnlyTheLocateRequest) {
  const std::pair<ServiceFacade*, int> frames[] = {
      {&client->GetLyrraApi(), kAssetIndex},      {&client->GetDunmereApi(), kLeaderboardIndex},
      {&client->GetSendraApi(), kFeedsIndex},     {&client->GetVantisApi(), kAlertIndex},
      {&client->GetPellisApi(), kStorageIndex},   {&client->GetKesslinApi(), kMessagingIndex},
  };
  for (const auto& [facade, index] : frames) {
    // Each frame is its slot's lock and the runner of its codes.
    EXPECT_EQ(client->GetFacade(index), facade) << index;
    EXPECT_EQ(&client->GetIndexLock(index), static_cast<zkwebtools::Mutex*>(facade)) << index;
    EXPECT_EQ(facade->CancelAllRequests(1), 0);
    EXPECT_EQ(facade->CancelAllRequests(0), 0);
    EXPECT_EQ(client->GetService(index), nullptr) << index;
  }
}

TEST_F(ServiceFrame, CancelModes) {
  Ostrum_Lyrra& api = client->GetLyrraApi();
  Service().SetAsset("a", "x");
  Watchdog watchdog("cancel modes");
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Service().ClearServices();
    Service().SetAsset("a", "x");
    Service().SetServiceAnswers(R"([{"path":"/lyrra/assets/client/slow","delay":1.5}])");
    Completion completion;
    std::string first;
    std::string second;
    std::string third;
    ASSERT_EQ(api.GetAssetUrl("slow", first, true, &Completion::Record, &completion), 0);
    ASSERT_EQ(api.GetAssetUrl("a", second, true, &Completion::Record, &completion), 0);
    ASSERT_EQ(api.GetAssetUrl("a", third, true, &Completion::Record, &completion), 0);
    while (Sent() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(api.CancelAllRequests(mode), 0);
    completion.WaitFor(3);
    std::vector<int32_t> results;
    for (size_t i = 0; i < 3; ++i) results.push_back(completion.At(i).second);
    // Mode 0 fails the running exchange only; the queued calls run after it.
    EXPECT_EQ(results, mode == 0 ? (std::vector<int32_t>{606, 0, 0}) : (std::vector<int32_t>{606, 606, 606}));
    EXPECT_EQ(second, mode == 0 ? "https://cdn.example/a" : "");
  }
  EXPECT_EQ(api.CancelAllRequests(2), 0) << "other modes touch nothing";
}

TEST_F(ServiceFrame, QueuedCallsOfTheDispatchersCarryTheirCodes) {
  Service().SetAsset("a", "abc");
  Completion completion;
  // Request objects of each service, queued and run by the request-object dispatcher.
  OstrumRequest etag;
  etag["asset_name"] = "a";
  etag["Etag"] = "\"none\"";
  etag.SetCallback(&Completion::Record, &completion);
  OstrumRequest feeds;
  feeds["accountType"] = kAnonymous;
  feeds.SetCallback(&Completion::Record, &completion);
  OstrumRequest clear;
  clear["accountType"] = kAnonymous;
  clear["name"] = "weekly";
  clear.SetCallback(&Completion::Record, &completion);
  ASSERT_EQ(client->GetLyrraApi().GetAssetCheckEtag(etag), 0);
  completion.WaitFor(1);
  ASSERT_EQ(client->GetSendraApi().GetFeeds(feeds), 0);
  completion.WaitFor(2);
  ASSERT_EQ(client->GetDunmereApi().ClearLeaderboard(clear), 0);
  completion.WaitFor(3);
  EXPECT_EQ(completion.At(0), std::make_pair(kOpGetAssetCheckEtag, 0));
  EXPECT_EQ(completion.At(1), std::make_pair(kOpGetFeeds, 0));
  EXPECT_EQ(completion.At(2), std::make_pair(kOpClearLeaderboard, 0));
  const void* data = nullptr;
  int32_t size = 0;
  ASSERT_EQ(etag.GetResponse(&data, &size), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)), "abc");
}

// The shutdown cancels every service but the transactions, then resets the services while the
// workers are still inside their exchanges: each ends with 606 and frees nothing twice.
TEST_F(ServiceFrame, ResetServicesWhileWorkersWaitInExchangesOfEachService) {
  Watchdog watchdog("reset while exchanges wait");
  Service().SetServiceAnswers(
      R"([{"path":"/lyrra","delay":20},{"path":"/dunmere","delay":20},{"path":"/sendra","delay":20},)"
      R"({"path":"/calvet","delay":2}])");
  Service().SetAlerts(R"({"steps":[],"end":"hold"})");
  Completion completion;
  AlertLog alerts;
  char* body = nullptr;
  int32_t size = 0;
  EntryList list;
  ASSERT_EQ(client->GetLyrraApi().GetAsset("a", &body, &size, -1, -1, true, &Completion::Record, &completion), 0);
  ASSERT_EQ(client->GetDunmereApi().RetriveTopOfLeaderboard(kAnonymous, "w", &list, true, 0, 1, true,
                                                           &Completion::Record, &completion),
            0);
  char* feed = nullptr;
  int32_t feedSize = 0;
  ASSERT_EQ(client->GetSendraApi().GetFeeds(kAnonymous, &feed, &feedSize, "", "", "", 0, 0, "", 0, true,
                                            &Completion::Record, &completion),
            0);
  OstrumRequest buy;
  buy["accountType"] = kAnonymous;
  buy["item"] = "coins";
  buy["quantity"] = 1;
  buy["prices"] = "p";
  buy.SetCallback(&Completion::Record, &completion);
  ASSERT_EQ(client->GetCalvetApi().BuyItem(buy), 0);
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "", "", "", true,
                                             &Completion::Record, &completion),
            0);
  // Every exchange has reached the services and the stream runs.
  while (Sent() < 5 || completion.Count() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  client->m_usageCount = 0;
  ASSERT_EQ(Ostrum::Shutdown(), 1);
  std::map<int32_t, int32_t> results;
  for (size_t i = 0; i < completion.Count(); ++i) results[completion.At(i).first] = completion.At(i).second;
  EXPECT_EQ(results, (std::map<int32_t, int32_t>{{kOpGetFeeds, 606},
                                                  {kOpRetriveTopOfLeaderboard, 606},
                                                  {kOpGetAsset, 606},
                                                  {kOpGetAlerts, 0},
                                                  {kOpBuyItem, 0}}))
      << "the transaction service has no cancel: the shutdown waits for the purchase's answer";
  EXPECT_EQ(alerts.Count(kAlertServiceGone), 1u);
  EXPECT_EQ(buy.GetResponseCode(), 0);
  std::free(body);
  std::free(feed);
  Service().EndAlerts();
}

TEST(DocumentsFolder, TheFolderWithoutItsTrailingSlash) {
  const std::string kept = kovo::platform::GetDocumentsPath();
  char folder[] = "/tmp/ostrum-documents-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  kovo::platform::SetDocumentsPath((std::string(folder) + "/").c_str());
  EXPECT_EQ(DocumentsFolderProvider().GetDocumentsFolder(), folder);
  kovo::platform::SetDocumentsPath(kept.c_str());
  rmdir(folder);
}

// Downloads, uploads and score posts queued from four threads while the client's thread updates
// the services and the alert stream delivers: every call completes once, with its own answer.
TEST_F(ServiceFrame, CallsQueuedFromFourThreadsWhileTheStreamDelivers) {
  Watchdog watchdog("calls from four threads");
  Service().SetAsset("a", "abc");
  std::string steps;
  for (int i = 0; i < 100; ++i) {
    steps += std::string(steps.empty() ? "" : ",") + "{\"send\":\"data: " + std::to_string(i) + "\\n\\n\"},{\"sleep\":0.01}";
  }
  Service().SetAlerts("{\"steps\":[" + steps + "],\"end\":\"hold\"}");
  AlertLog alerts;
  ASSERT_EQ(client->GetVantisApi().GetAlerts(&AlertLog::Record, &alerts, kAnonymous, "", "", "", false, nullptr,
                                             nullptr),
            0);
  constexpr int kThreads = 4;
  constexpr int kRounds = 4;
  static const char kData[] = "upload bytes";
  Completion completion;
  std::vector<std::vector<char*>> bodies(kThreads, std::vector<char*>(kRounds, nullptr));
  std::vector<std::vector<int32_t>> sizes(kThreads, std::vector<int32_t>(kRounds, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(client->GetLyrraApi().GetAsset("a", &bodies[t][round], &sizes[t][round], -1, -1, true,
                                                 &Completion::Record, &completion),
                  0);
        EXPECT_EQ(client->GetLyrraApi().UploadAsset(kAnonymous, "u" + std::to_string(t), kData, sizeof kData - 1,
                                                    false, true, true, &Completion::Record, &completion),
                  0);
        EXPECT_EQ(client->GetDunmereApi().PostEntry(kAnonymous, "weekly", "p", t * 100 + round, false, "", "", "",
                                                    nullptr, true, &Completion::Record, &completion),
                  0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  completion.WaitFor(kThreads * kRounds * 3);
  for (size_t i = 0; i < completion.Count(); ++i) EXPECT_EQ(completion.At(i).second, 0) << completion.At(i).first;
  for (int t = 0; t < kThreads; ++t) {
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_NE(bodies[t][round], nullptr);
      EXPECT_EQ(std::string(bodies[t][round], static_cast<size_t>(sizes[t][round])), "abc");
      std::free(bodies[t][round]);
    }
  }
  EXPECT_GT(alerts.Count(kAlertEvent), 0u);
  ASSERT_EQ(client->GetVantisApi().ResetService(), 0);
  Service().EndAlerts();
}

}  // namespace
}  // namespace ostrum::testing
