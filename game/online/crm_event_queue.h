#pragma once

// Named game events with small JSON parameter objects, queued for the online client's CRM manager
// (which chooses offers and pop-ups from them) and handed over once it is ready. The queue also
// forwards the application's pause and resume. One queue for the process, made on first use.

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <string>

namespace kovo::online {

// The online client's CRM manager as the queue reaches it.
class CrmManagerLink {
 public:
  virtual ~CrmManagerLink() = default;
  virtual bool IsInitialized() = 0;
  // Lets the manager run its campaigns.
  virtual void ProcessCampaigns() = 0;
  // One event: its name, the server time in seconds and its parameters (null for none).
  virtual void OnEvent(const std::string& name, int32_t serverTime, const Json::Value& parameters) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

// The online client's campaign manager, the process's: events wait until a configuration has
// started it.
class OstrumCrmManagerLink : public CrmManagerLink {
 public:
  bool IsInitialized() override;
  void ProcessCampaigns() override;
  void OnEvent(const std::string& name, int32_t serverTime, const Json::Value& parameters) override;
  void Pause() override;
  void Resume() override;
};

class CrmEventQueue {
 public:
  // While the CRM manager is not ready (a whole run offline) the queue keeps the newest events.
  static constexpr size_t kMaxEvents = 1000;

  enum Section : int32_t { kInventory = 0, kSocial = 1, kMultiplayer = 2, kOfflineStore = 3, kOnlineStore = 4 };

  struct Event {
    std::string name;
    Json::Value parameters;  // an object, or null
  };

  // The link is not owned; null: OstrumCrmManagerLink.
  explicit CrmEventQueue(CrmManagerLink* crm = nullptr);
  virtual ~CrmEventQueue() = default;

  // The process's queue.
  static CrmEventQueue& Get();
  void SetCrmManager(CrmManagerLink* crm);

  // "launch" for the login: first_time on the installation's first session.
  virtual void OnLogin(bool firstSession);
  // Every frame while the player is logged in: hands every queued event, oldest first, to the CRM
  // manager once it is initialised, stamped with the server time in seconds.
  virtual void Flush(int32_t serverTime);
  void Pause();
  void Resume();

  void EnterSection(int32_t section);
  void ExitSection(int32_t section);
  // A menu section the game names itself (the tracking's "main_menu", "upgrade_" and the car ...);
  // an empty name records nothing.
  void EnterSection(const std::string& name);
  void ExitSection(const std::string& name);
  void Purchase(const std::string& item, int32_t quantity, bool offline);
  void Acquire(const std::string& item);
  void LevelUp(int32_t level);
  void StartMission(const std::string& mission);
  void AbortMission(const std::string& mission);
  void FinishMission(const std::string& mission, bool success);
  void UnlockAchievement(const std::string& trophy);
  void ResourceEmpty(const std::string& item);

  std::deque<Event> GetEvents() const;
  bool IsPaused() const { return paused_; }

 private:
  void Append(const char* name, Json::Value parameters);
  void AppendSection(const char* name, int32_t section);

  CrmManagerLink* crm_;
  std::deque<Event> events_;
  bool paused_ = false;
};

}  // namespace kovo::online
