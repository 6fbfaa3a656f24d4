/*
 * Loads, creates, deletes and searches events through the online library, whose answers arrive
 * later through a callback. Each request has a heap-allocated pending object that carries the
 * answer buffers and a pointer back to its owner, and m_pending points to the latest one. An owner
 * that goes away or asks again clears that back pointer; OnAnswer then finds no owner and just
 * frees the object. A request refused at once is withdrawn from the callback queue and reported
 * within the same call.
 */
#include "social_framework/event.h"

#include <algorithm>
#include <limits>

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/utilities.h"

namespace socialframework {

namespace {
constexpr const char* kStandardMembers[] = {"id",     "name",       "description", "category", "start_date",
                                            "end_date", "status", "tournament",  "attendees", "owner"};

bool IsStandard(const std::string& key) {
  return std::find(std::begin(kStandardMembers), std::end(kStandardMembers), key) != std::end(kStandardMembers);
}

// Gives a shared null value for anything that is not an object, so lookups can be nested, as for
// the id inside attendees, without checking each level.
const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value none;
  return object.isObject() ? object[name] : none;
}

int32_t PlayerAccountType() {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
}

void* PlayerOwner() {
  UserManager* users = UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}
}  // namespace

// Clamps to the 32-bit range: 4102444800 seconds becomes 2147483647, where a bare conversion to 32
// bits would turn negative.
int32_t EventTime(const std::string& text) {
  const int64_t seconds = ParseUtcTime(text);
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// ---- Event

Event::Event(const std::string& id) : Storable(PlayerOwner(), "event"), m_id(id) {}

Event::Event(const Json::Value& value) : Storable(PlayerOwner(), "event") { Read(value); }

Event::~Event() { DetachPending(); }

// Does not delete the pending object: its address is still out as the callback's user data, and
// OnAnswer frees it.
void Event::DetachPending() {
  if (m_pending != nullptr) m_pending->owner = nullptr;
  m_pending = nullptr;
}

void Event::Read(const Json::Value& value) {
  m_id = JsonText(Member(value, "id"));
  name = JsonText(Member(value, "name"));
  description = JsonText(Member(value, "description"));
  category = JsonText(Member(value, "category"));
  m_startDate = JsonText(Member(value, "start_date"));
  m_endDate = JsonText(Member(value, "end_date"));
  m_startTime = EventTime(m_startDate);
  m_endTime = EventTime(m_endDate);
  groupId.clear();
  status = JsonText(Member(value, "status"));
  const Json::Value& tournament = Member(value, "tournament");
  // A missing tournament reads as null and still gives a Tournament; a value of another type, such
  // as a string, leaves the present one in place.
  if (tournament.isObject() || tournament.isNull()) m_tournament = std::make_unique<Tournament>(this, tournament);
  customFields.clear();
  m_attendeesGroupId = JsonText(Member(Member(value, "attendees"), "id"));
  if (!value.isObject()) return;
  for (const std::string& key : value.getMemberNames()) {
    if (IsStandard(key)) continue;
    const Json::Value& member = value[key];
    // A text member such as "colour": "red" goes into both maps, while "level": 3 is kept in
    // m_extra only and so is not among the fields DoSave sends.
    if (member.isString()) customFields[key] = member.asString();
    m_extra[key] = member;
  }
}

void Event::SetStartDate(const std::string& text) {
  m_startDate = text;
  m_startTime = EventTime(text);
  MarkUnsaved();
}

void Event::SetEndDate(const std::string& text) {
  m_endDate = text;
  m_endTime = EventTime(text);
  MarkUnsaved();
}

// Takes ownership: the old tournament is deleted, and null leaves the event without one.
void Event::SetTournament(Tournament* tournament) {
  m_tournament.reset(tournament);
  if (tournament != nullptr) tournament->SetEvent(this);
}

// Common path of load, create and delete; kind tells Answer which it was (0, 1, 2). An earlier
// call still under way is detached, so its answer is ignored. The answer buffers belong to the
// pending object and not to the event, so they outlive an event destroyed meanwhile.
template <class Call>
void Event::Issue(int32_t kind, Call call) {
  const int32_t accountType = PlayerAccountType();
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  DetachPending();
  auto* pending = new PendingCall{this, kind, {}, {}};
  m_pending = pending;
  ostrum::Callback callback = &Event::OnAnswer;
  void* userData = pending;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  const int32_t queued =
      maravel != nullptr ? call(*maravel, accountType, pending, callback, userData) : ostrum::kErrorNotInitialized;
  if (queued != 0) {
    CallbackQueue::Withdraw(userData);
    // Cleared before Answer, whose listeners may start another call: clearing it afterwards would
    // lose track of that one. A null library takes this path too.
    m_pending = nullptr;
    Answer(*pending, queued);
    delete pending;
  }
}

void Event::DoLoadStorable() {
  Issue(0, [this](ostrum::Ostrum_Maravel& maravel, int32_t accountType, PendingCall* call, ostrum::Callback callback,
                  void* userData) {
    return maravel.GetEvent(accountType, &call->responses, m_id, true, callback, userData);
  });
}

void Event::DoSave() {
  if (deleteFlag) {
    Issue(2, [this](ostrum::Ostrum_Maravel& maravel, int32_t accountType, PendingCall*, ostrum::Callback callback,
                    void* userData) { return maravel.DeleteEvent(accountType, m_id, true, callback, userData); });
    return;
  }
  Issue(1, [this](ostrum::Ostrum_Maravel& maravel, int32_t accountType, PendingCall* call, ostrum::Callback callback,
                  void* userData) {
    const std::string tournament = m_tournament != nullptr ? m_tournament->ToJsonText() : std::string();
    // The library is given a pointer to the fields, so they are copied into the pending call,
    // where later edits or the event's destruction cannot reach them.
    call->fields = customFields;
    return maravel.CreateEvent(accountType, &call->responses, name, description, category, m_startDate, m_endDate,
                               groupId, tournament, &call->fields, true, callback, userData);
  });
}

void Event::OnAnswer(int32_t, const std::string&, int32_t result, void* data) {
  auto* call = static_cast<PendingCall*>(data);
  if (call == nullptr) return;
  if (call->owner != nullptr) {
    call->owner->m_pending = nullptr;
    call->owner->Answer(*call, result);
  }
  delete call;
}

void Event::Answer(PendingCall& call, int32_t result) {
  switch (call.kind) {
    case 0:
      if (result != 0) {
        SetLoadStatus(LOAD_ERROR, kLoadFailed, result);
        SendEvent(EVENT_LOADED, false);
        return;
      }
      m_responses = std::move(call.responses);
      // An empty answer still counts as loaded and leaves the fields as they were.
      if (!m_responses.empty()) Read(m_responses.front().GetValue());
      SetLoadStatus(LOADED, "");
      TouchLoadTime();
      SendEvent(EVENT_LOADED, true);
      return;
    case 1:
      if (result != 0) {
        SetSaveResult(false, kCreateFailed, result);
        return;
      }
      if (!call.responses.empty()) m_id = JsonText(Member(call.responses.front().GetValue(), "id"));
      SetSaveResult(true, "");
      return;
    default:
      SetSaveResult(result == 0, result == 0 ? std::string() : std::string(kDeleteFailed), result);
      return;
  }
}

// Drops the raw answers only; the name, dates and other fields read from them remain.
void Event::DoUnloadStorable() {
  m_responses.clear();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- EventSearch

EventSearch::EventSearch() : Loadable(PlayerOwner(), "eventSearch", new PeriodExpiry(kFreshSeconds)) {}

EventSearch::~EventSearch() { DetachPending(); }

void EventSearch::DetachPending() {
  if (m_pending != nullptr) m_pending->owner = nullptr;
  m_pending = nullptr;
}

// DoLoad takes the criteria from the members, so they must be in place before Load.
void EventSearch::Search(const std::string& category, const std::string& status, int32_t limit, int32_t offset) {
  m_category = category;
  m_status = status;
  m_limit = limit;
  m_offset = offset;
  Load();
}

void EventSearch::DoLoad() {
  const int32_t accountType = PlayerAccountType();
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  DetachPending();
  auto* pending = new PendingSearch{this, {}};
  m_pending = pending;
  ostrum::Callback callback = &EventSearch::OnAnswer;
  void* userData = pending;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  // Negative values are raised to 0 first; -1 cast to unsigned would ask for 4294967295.
  const int32_t queued =
      maravel != nullptr
          ? maravel->SearchEvents(accountType, &pending->responses, m_category, m_status, "",
                                  static_cast<uint32_t>(std::max(m_limit, 0)),
                                  static_cast<uint32_t>(std::max(m_offset, 0)), true, callback, userData)
          : ostrum::kErrorNotInitialized;
  if (queued != 0) {
    CallbackQueue::Withdraw(userData);
    m_pending = nullptr;
    delete pending;
    SetLoadStatus(LOAD_ERROR, kSearchFailed, queued);
    SendEvent(EVENT_LOADED, false);
  }
}

void EventSearch::OnAnswer(int32_t, const std::string&, int32_t result, void* data) {
  auto* pending = static_cast<PendingSearch*>(data);
  if (pending == nullptr) return;
  EventSearch* search = pending->owner;
  if (search != nullptr) {
    search->m_pending = nullptr;
    // Old results are replaced only on success; after a failed search the previous ones stay.
    if (result != 0) {
      search->SetLoadStatus(LOAD_ERROR, kSearchFailed, result);
      search->SendEvent(EVENT_LOADED, false);
    } else {
      search->m_results.clear();
      for (const ostrum::BaseJsonServiceResponse& item : pending->responses) {
        search->m_results.push_back(std::make_unique<Event>(item.GetValue()));
      }
      search->SetLoadStatus(LOADED, "");
      search->SendEvent(EVENT_LOADED, true);
    }
  }
  delete pending;
}

void EventSearch::DoUnload() {
  m_results.clear();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// Once detached, a late answer is freed by OnAnswer without touching the results. Unlike a failed
// search, a cancelled one sends no EVENT_LOADED from here and leaves an empty message.
void EventSearch::DoCancelLoad() {
  DetachPending();
  SetLoadStatus(LOAD_ERROR, "");
}

}  // namespace socialframework
