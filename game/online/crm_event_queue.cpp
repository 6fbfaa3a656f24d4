/*
 * Collects game events as pairs of name and JSON parameters and drains them to the CRM manager in
 * Flush. The event methods shape their parameters and go through Append, which takes the queue's
 * mutex and keeps the queue bounded. Pause and Resume also call the manager directly, so those
 * calls overtake the events still queued. The manager is reached through a replaceable link that
 * stays with its owner.
 */
#include "game/online/crm_event_queue.h"

#include "game/online/online_mutex.h"
#include "libs/ostrum/source/crm_manager.h"

namespace kovo::online {

bool OstrumCrmManagerLink::IsInitialized() { return ostrum::CrmManager::GetInstance()->IsInitialized(); }
void OstrumCrmManagerLink::ProcessCampaigns() { ostrum::CrmManager::GetInstance()->ExecutePendingActions(); }
void OstrumCrmManagerLink::OnEvent(const std::string& name, int32_t serverTime, const Json::Value& parameters) {
  ostrum::CrmManager::GetInstance()->TriggerPointCut(name, serverTime, parameters);
}
void OstrumCrmManagerLink::Pause() { ostrum::CrmManager::GetInstance()->Save(); }
void OstrumCrmManagerLink::Resume() { ostrum::CrmManager::GetInstance()->OnResume(); }

namespace {
OstrumCrmManagerLink processCrmManager;

// Indexed by the values of the Section enum, so the order has to follow it: 3 gives
// "offline_store".
constexpr const char* kSectionNames[] = {"inventory", "social", "multiplayer", "offline_store", "online_store"};
constexpr int32_t kSectionCount = static_cast<int32_t>(sizeof(kSectionNames) / sizeof(kSectionNames[0]));

Json::Value LaunchParameters(bool firstTime, bool resumed) {
  Json::Value parameters(Json::objectValue);
  parameters["first_time"] = firstTime;
  parameters["resumed"] = resumed;
  return parameters;
}

Json::Value OneParameter(const char* key, Json::Value value) {
  Json::Value parameters(Json::objectValue);
  parameters[key] = std::move(value);
  return parameters;
}
}  // namespace

CrmEventQueue::CrmEventQueue(CrmManagerLink* crm) : crm_(crm != nullptr ? crm : &processCrmManager) {}

CrmEventQueue& CrmEventQueue::Get() {
  // Created with new and never deleted, so code that runs during static destruction still finds a
  // live queue.
  static CrmEventQueue* queue = new CrmEventQueue();
  return *queue;
}

void CrmEventQueue::SetCrmManager(CrmManagerLink* crm) {
  RecursiveLock hold(GetCrmQueueMutex());
  crm_ = crm != nullptr ? crm : &processCrmManager;
}

void CrmEventQueue::Append(const char* name, Json::Value parameters) {
  RecursiveLock hold(GetCrmQueueMutex());
  // The oldest event makes room: after 1001 appends without a flush, events 2 to 1001 are left.
  if (events_.size() >= kMaxEvents) events_.pop_front();
  events_.push_back(Event{name, std::move(parameters)});
}

void CrmEventQueue::OnLogin(bool firstSession) { Append("launch", LaunchParameters(firstSession, false)); }

void CrmEventQueue::Flush(int32_t serverTime) {
  // Runs before this call's events are handed over and outside the queue's lock, so other threads
  // can append meanwhile.
  if (crm_->IsInitialized()) crm_->ProcessCampaigns();
  RecursiveLock hold(GetCrmQueueMutex());
  // Nothing has been taken out yet, so the events wait for a later call.
  if (!crm_->IsInitialized()) return;
  // Taken out first: the manager may record further events while it handles these.
  std::deque<Event> events;
  events.swap(events_);
  // The lock stays held during these calls. It is recursive, so an event the manager records on
  // this thread does not deadlock; it lands in the emptied events_ and goes out with the next
  // Flush.
  for (const Event& event : events) crm_->OnEvent(event.name, serverTime, event.parameters);
}

// The manager is paused at once, while the "pause" event itself reaches it only with a later
// Flush.
void CrmEventQueue::Pause() {
  paused_ = true;
  Append("pause", Json::Value());
  if (crm_->IsInitialized()) crm_->Pause();
}

void CrmEventQueue::Resume() {
  // Without a pause before it, a resume is neither recorded nor forwarded, so two resumes in a row
  // make one "launch".
  if (!paused_) return;
  paused_ = false;
  Append("launch", LaunchParameters(false, true));
  if (crm_->IsInitialized()) crm_->Resume();
}

void CrmEventQueue::AppendSection(const char* name, int32_t section) {
  if (section < 0 || section >= kSectionCount) return;
  Append(name, OneParameter("section", kSectionNames[section]));
}

void CrmEventQueue::EnterSection(int32_t section) { AppendSection("enter_section", section); }
void CrmEventQueue::ExitSection(int32_t section) { AppendSection("exit_section", section); }

void CrmEventQueue::EnterSection(const std::string& name) {
  if (!name.empty()) Append("enter_section", OneParameter("section", name));
}

void CrmEventQueue::ExitSection(const std::string& name) {
  if (!name.empty()) Append("exit_section", OneParameter("section", name));
}

// Records two events, "purchase" and then "acquire" for the same item; a caller that also called
// Acquire would report the item twice.
void CrmEventQueue::Purchase(const std::string& item, int32_t quantity, bool offline) {
  Json::Value parameters(Json::objectValue);
  parameters["item"] = item;
  parameters["quantity"] = quantity;
  parameters["store"] = offline ? "offline" : "online";
  Append("purchase", std::move(parameters));
  Acquire(item);
}

void CrmEventQueue::Acquire(const std::string& item) { Append("acquire", OneParameter("item", item)); }
void CrmEventQueue::LevelUp(int32_t level) { Append("level_up", OneParameter("level", level)); }
void CrmEventQueue::StartMission(const std::string& mission) { Append("start_mission", OneParameter("mission", mission)); }
void CrmEventQueue::AbortMission(const std::string& mission) { Append("abort_mission", OneParameter("mission", mission)); }

void CrmEventQueue::FinishMission(const std::string& mission, bool success) {
  Json::Value parameters(Json::objectValue);
  parameters["mission"] = mission;
  parameters["success"] = success;
  Append("finish_mission", std::move(parameters));
}

void CrmEventQueue::UnlockAchievement(const std::string& trophy) {
  Json::Value parameters(Json::objectValue);
  parameters["trophy"] = trophy;
  // Constant, so a call for a trophy the player already holds would be reported as a first unlock
  // too.
  parameters["first_time"] = true;
  Append("unlock_achievement", std::move(parameters));
}

void CrmEventQueue::ResourceEmpty(const std::string& item) { Append("resource_empty", OneParameter("item", item)); }

// A copy made under the lock, so the caller can walk it while other threads append.
std::deque<CrmEventQueue::Event> CrmEventQueue::GetEvents() const {
  RecursiveLock hold(GetCrmQueueMutex());
  return events_;
}

}  // namespace kovo::online
