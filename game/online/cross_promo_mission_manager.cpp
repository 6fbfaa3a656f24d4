/*
 * Finds confirmed games in three chained steps: the day's feed yields links, each link's list
 * yields codes, and each code gets its own check request. The network calls run in tasks on the
 * pool, while parsing and bookkeeping happen in the callbacks that a task's OnComplete calls.
 * Lists and checks share one first-in, first-out queue, from which Update starts one request at a
 * time with a configured gap between starts. The callbacks hold the manager's raw pointer, so a
 * task is cut off from the manager before it goes.
 */
#include "game/online/cross_promo_mission_manager.h"

#include <pugixml.hpp>

#include <cstdio>
#include <ctime>

#include "game/online/game_portal_request.h"
#include "game/online/online_links.h"
#include "game/online/online_settings.h"
#include "game/online/task_thread.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace kovo::online {

namespace {
constexpr uint32_t kPollMs = 20;

// Searching backwards from position 0 can match only at the start, so this is a case-sensitive
// prefix test: "ftp:" and "HTTPS:" are both refused.
bool IsFollowedLink(const std::string& url) { return url.rfind("https:", 0) == 0 || url.rfind("http:", 0) == 0; }
}  // namespace

// One GET on a worker: the status (or a negative code) and the body for the game thread.
struct CrossPromoMissionManager::FetchTask : public OnlineTask {
  FetchTask(CrossPromoMissionManager* owner, zkwebtools::ZkWebTools* tools, Fetch job)
      : manager(owner), webTools(tools), fetch(std::move(job)) {}
  // Uses the task's own members and not the manager, which may go meanwhile. The status stays -1
  // when the connection is not ready, the request does not start or fails, or the time limit
  // passes.
  void Run() override {
    const OnlineSettings& settings = GetOnlineSettings();
    zkwebtools::UrlConnection::CreationSettings creation;
    creation.caBundlePath = ostrum::GetServiceCaBundle();
    creation.maxBodyBytes = settings.crossPromotionBodyLimit;
    zkwebtools::UrlConnection connection = webTools->CreateUrlConnection(creation);
    zkwebtools::UrlRequest request = webTools->CreateUrlRequest();
    request.SetUrl(fetch.url);
    request.SetMethod(zkwebtools::UrlRequest::kMethodGet);
    if (connection.IsReadyForRequest() == 1 && connection.StartRequest(request) == 0) {
      // The limit is counted in sleeps, not by a clock: a limit of 100 gives passes at 0, 20, 40,
      // 60, 80 and 100, so six sleeps or about 120 ms.
      for (uint32_t waited = 0; waited <= settings.crossPromotionLimitMs; waited += kPollMs) {
        zkwebtools::Sleep(kPollMs);
        if (connection.IsRunning() == 1) continue;
        if (connection.HasFailed() == 1) break;
        zkwebtools::UrlResponse response = connection.GetUrlResponse();
        if (response.IsHandleValid()) {
          status = response.GetResponseCode();
          // An unreadable body is emptied but the status stays, so a callback can get 200 with no
          // text; a check then counts as unconfirmed.
          if (response.GetDataAsString(body) != 0) body.clear();
          response.Release();
        }
        break;
      }
    }
    // Reached on every way out of the loop. After a timeout the request is still running, hence
    // the cancel before the release.
    if (connection.IsHandleValid()) {
      connection.CancelRequest();
      connection.Release();
    }
    if (request.IsHandleValid()) request.Release();
  }
  void OnComplete() override {
    // The fetch's callback captured the manager's raw pointer, so with the manager gone it must
    // not run either.
    if (manager == nullptr) return;
    manager->running_ = false;
    if (fetch.done) fetch.done(status, body);
  }
  void RemoveCallbacksFor(const void* object) override {
    if (object == manager) manager = nullptr;
  }
  CrossPromoMissionManager* manager;
  zkwebtools::ZkWebTools* webTools;
  Fetch fetch;
  int32_t status = -1;
  std::string body;
};

// The feed request on a worker.
class FeedTask : public OnlineTask {
 public:
  using Done = std::function<void(int32_t, const std::string&)>;
  FeedTask(const void* owner, std::function<int32_t(std::string&)> job, Done done)
      : owner_(owner), job_(std::move(job)), done_(std::move(done)) {}
  void Run() override { result_ = RunRetryingAborted([&] { return job_(feed_); }); }
  void OnComplete() override {
    if (done_) done_(result_, feed_);
  }
  void RemoveCallbacksFor(const void* object) override {
    // The owner's address is only compared, never followed. Dropping the callback is enough,
    // because it is the one part that reaches back to the owner.
    if (object == owner_) done_ = nullptr;
  }

 private:
  const void* owner_;
  std::function<int32_t(std::string&)> job_;
  Done done_;
  int32_t result_ = -1;
  std::string feed_;
};

CrossPromoMissionManager::CrossPromoMissionManager(OnlineClientLink* client, SocialFrameworkLink* framework,
                                                   TaskThread* pool)
    : client_(client), framework_(framework), pool_(pool) {}

CrossPromoMissionManager::~CrossPromoMissionManager() { pool_->RemoveCallbacksFor(this); }

void CrossPromoMissionManager::Update(uint32_t dtMs) {
  if (!feedRequested_ && client_->IsClientInitialized()) {
    // Set before the answer is known, so a feed that fails is not requested again by this manager.
    feedRequested_ = true;
    const int32_t accountType = framework_->GetMainAccountType();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The date is in UTC and unpadded: 5 March 2024 has tm_year 124 and tm_mon 2 and gives "2024",
    // "3" and "5".
    const std::string year = std::to_string(utc.tm_year + 1900);
    const std::string month = std::to_string(utc.tm_mon + 1);
    const std::string day = std::to_string(utc.tm_mday);
    // A local copy lets the worker's job capture the link alone instead of the manager, which may
    // be destroyed while the job runs.
    OnlineClientLink* client = client_;
    pool_->Submit(new FeedTask(
        this,
        [client, accountType, year, month, day](std::string& out) {
          return client->GetFeeds(accountType, year, month, day, out);
        },
        [this](int32_t result, const std::string& feed) { OnFeed(result, feed); }));
  }
  StartNext(dtMs);
}

void CrossPromoMissionManager::Recheck() {
  // CheckGame changes the results and the queue but not this set, so the set stays unchanged under
  // the loop.
  for (const std::string& code : gameCodes_) CheckGame(code);
}

bool CrossPromoMissionManager::IsConfirmed(const std::string& code) const {
  const auto found = results_.find(code);
  return found != results_.end() && found->second;
}

bool CrossPromoMissionManager::IsConfirmation(const std::string& body) {
  return body == "OK" || body == "OK\n" || body == "OK\r\n";
}

std::vector<std::string> CrossPromoMissionManager::ReadFeedLinks(const std::string& feed) {
  std::vector<std::string> links;
  pugi::xml_document document;
  if (!document.load_buffer(feed.data(), feed.size())) return links;
  for (pugi::xml_node feedNode : document.children("feed")) {
    for (pugi::xml_node entry : feedNode.children("entry")) {
      const std::string title = entry.child("title").text().as_string();
      // Both marks are needed, in either order: "[GOLD] [CROSS-PROMO] Week" is taken, "[GOLD]
      // Week" is not. An entry without a title reads as empty text and is skipped.
      if (title.find("[CROSS-PROMO]") == std::string::npos || title.find("[GOLD]") == std::string::npos) continue;
      const pugi::xml_node link = entry.child("link");
      if (!link) continue;
      const std::string href = link.attribute("href").as_string();
      if (IsFollowedLink(href)) links.push_back(href);
    }
  }
  return links;
}

std::vector<std::string> CrossPromoMissionManager::ReadGameCodes(const std::string& list) {
  std::vector<std::string> codes;
  pugi::xml_document document;
  if (!document.load_buffer(list.data(), list.size())) return codes;
  for (pugi::xml_node entity : document.children("entity")) {
    for (pugi::xml_node xpn : entity.children("XPN")) {
      for (pugi::xml_node code : xpn.children()) {
        // Text between the elements is a node too and is no code. The elements' names do not
        // matter.
        if (code.type() != pugi::node_element) continue;
        // The cap covers the whole document, not each XPN group: at the 101st element the first
        // 100 codes are returned.
        if (codes.size() >= kMaxCodesPerList) return codes;
        codes.push_back(code.text().as_string());
      }
    }
  }
  return codes;
}

void CrossPromoMissionManager::OnFeed(int32_t result, const std::string& feed) {
  // Set on failure as well, so a waiting caller learns that no more is coming from the feed.
  feedAnswered_ = true;
  if (result != 0) return;
  for (std::string& link : ReadFeedLinks(feed)) {
    Queue(std::move(link), [this](int32_t status, const std::string& body) {
      if (status == 200) OnGameCodes(body);
    });
  }
}

void CrossPromoMissionManager::OnGameCodes(const std::string& list) {
  for (const std::string& code : ReadGameCodes(list)) {
    CheckGame(code);
    // Recorded here and not in CheckGame, so a code checked only by a direct CheckGame call is not
    // repeated by Recheck.
    gameCodes_.insert(code);
  }
}

void CrossPromoMissionManager::CheckGame(const std::string& code) {
  // An existing entry is left as it is, so a code already confirmed stays true while it is asked
  // again.
  results_.emplace(code, false);
  const OnlineSettings& settings = GetOnlineSettings();
  std::string url = "https://" + settings.promotionHost;
  if (settings.promotionPort != 0) url += ":" + std::to_string(settings.promotionPort);
  // The device's address as the tracking reports it, so both name the device alike.
  url += std::string("/") + kCheckPath + "?game=" + PercentEncode(code) + "&udid=" +
         PercentEncode(tracking::GameTrackingManager::GetInstance().GetMacAddressText());
  Queue(std::move(url), [this, code](int32_t status, const std::string& body) {
    // Writes only true; a failed or negative answer leaves the earlier result standing.
    if (status == 200 && IsConfirmation(body)) results_[code] = true;
  });
}

void CrossPromoMissionManager::Queue(std::string url, std::function<void(int32_t, const std::string&)> done) {
  pending_.push_back(Fetch{std::move(url), std::move(done)});
}

void CrossPromoMissionManager::StartNext(uint32_t dtMs) {
  // The sum stops at the maximum instead of wrapping: 5 below it, a step of 16 would otherwise
  // give 10 and hold the next request back.
  sinceLastStartMs_ = sinceLastStartMs_ > UINT32_MAX - dtMs ? UINT32_MAX : sinceLastStartMs_ + dtMs;
  if (running_ || pending_.empty()) return;
  // The first request goes without waiting. Later ones are spaced from start to start, so after a
  // fetch longer than the interval the next can go at the following update.
  if (startedOne_ && sinceLastStartMs_ < GetOnlineSettings().crossPromotionIntervalMs) return;
  Fetch next = std::move(pending_.front());
  pending_.pop_front();
  running_ = true;
  startedOne_ = true;
  sinceLastStartMs_ = 0;
  pool_->Submit(new FetchTask(this, &client_->GetWebTools(), std::move(next)));
}

}  // namespace kovo::online
