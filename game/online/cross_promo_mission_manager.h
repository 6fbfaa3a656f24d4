#pragma once

// Finds out which of the maker's other games the player has on this device, for the
// cross-promotion missions: once per run the day's public feed names game-code lists (entries
// marked "[CROSS-PROMO]" and "[GOLD]"); for each code the promotion server says whether this
// device is known to that game. The codes are asked again on every resume.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace kovo::online {

class OnlineClientLink;
class SocialFrameworkLink;
class TaskThread;

class CrossPromoMissionManager {
 public:
  static constexpr const char* kGroupName = "CrossPromoMissionManager";
  static constexpr const char* kCheckPath = "redir/check_udid.php";
  // Codes taken from one game-code list.
  static constexpr size_t kMaxCodesPerList = 100;

  CrossPromoMissionManager(OnlineClientLink* client, SocialFrameworkLink* framework, TaskThread* pool);
  virtual ~CrossPromoMissionManager();
  CrossPromoMissionManager(const CrossPromoMissionManager&) = delete;
  CrossPromoMissionManager& operator=(const CrossPromoMissionManager&) = delete;

  // The feed request goes out at the first update; nothing to do at login.
  void Start() {}
  // Sends the feed request once, then runs the queued requests one at a time.
  virtual void Update(uint32_t dtMs);
  // Asks again about every code known.
  virtual void Recheck();
  void CheckGame(const std::string& code);

  bool IsFeedRequested() const { return feedRequested_; }
  // The feed's answer (or failure) has come.
  bool IsFeedAnswered() const { return feedAnswered_; }
  // False until the promotion server confirms the code; a confirmed code stays confirmed.
  bool IsConfirmed(const std::string& code) const;
  const std::set<std::string>& GetGameCodes() const { return gameCodes_; }
  size_t GetPendingCount() const { return pending_.size() + (running_ ? 1 : 0); }

  // A check answer that confirms a game: "OK", optionally followed by a line end.
  static bool IsConfirmation(const std::string& body);
  // The links of a feed's gold cross-promotion entries; the codes of a game-code list.
  static std::vector<std::string> ReadFeedLinks(const std::string& feed);
  static std::vector<std::string> ReadGameCodes(const std::string& list);

 private:
  struct Fetch {
    std::string url;
    std::function<void(int32_t status, const std::string& body)> done;
  };
  struct FetchTask;

  void OnFeed(int32_t result, const std::string& feed);
  void OnGameCodes(const std::string& list);
  void Queue(std::string url, std::function<void(int32_t, const std::string&)> done);
  void StartNext(uint32_t dtMs);

  OnlineClientLink* client_;
  SocialFrameworkLink* framework_;
  TaskThread* pool_;
  std::map<std::string, bool> results_;
  std::set<std::string> gameCodes_;
  bool feedRequested_ = false;
  bool feedAnswered_ = false;
  std::deque<Fetch> pending_;
  bool running_ = false;
  uint32_t sinceLastStartMs_ = 0;
  bool startedOne_ = false;
};

}  // namespace kovo::online
