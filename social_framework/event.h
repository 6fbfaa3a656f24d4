#pragma once

// Events of the social-graph service (a name, a description, dates, a status, a group of
// attendees and an optional tournament): created, read by id and deleted as one saveable object,
// and found by category and status through a search whose list stays fresh for 10 seconds.
// Completions come through the callback queue; an object that goes away first is not called.
// Game thread only.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/loadable.h"
#include "social_framework/tournament.h"

namespace socialframework {

class Event : public Storable {
 public:
  static constexpr char kLoadFailed[] = "Error obtaining event information";
  static constexpr char kCreateFailed[] = "Error creating event";
  static constexpr char kDeleteFailed[] = "Error deleting event";

  explicit Event(const std::string& id = std::string());
  explicit Event(const char* id) : Event(std::string(id != nullptr ? id : "")) {}
  explicit Event(const Json::Value& value);
  ~Event() override;

  // Reads the standard members, the tournament, the attendees' id and the custom members.
  void Read(const Json::Value& value);

  void SetStartDate(const std::string& text);
  void SetEndDate(const std::string& text);
  // Takes ownership (null allowed); the save status is not changed.
  void SetTournament(Tournament* tournament);

  const std::string& GetId() const { return m_id; }
  const std::string& GetStartDate() const { return m_startDate; }
  const std::string& GetEndDate() const { return m_endDate; }
  int32_t GetStartTime() const { return m_startTime; }
  int32_t GetEndTime() const { return m_endTime; }
  Tournament* GetTournament() const { return m_tournament.get(); }
  const std::string& GetAttendeesGroupId() const { return m_attendeesGroupId; }
  const Json::Value& GetExtra() const { return m_extra; }

  // Plain members the caller sets before MarkUnsaved and Save.
  std::string name;
  std::string description;
  std::string category;
  std::string groupId;
  std::string status;
  bool deleteFlag = false;
  std::map<std::string, std::string> customFields;

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  struct PendingCall {
    Event* owner;
    int32_t kind;  // 0 read, 1 create, 2 delete
    ostrum::SocialList responses;
    ostrum::SocialParams fields;  // the client reads them until the call has run
  };
  static void OnAnswer(int32_t operationCode, const std::string& response, int32_t result, void* data);
  void Answer(PendingCall& call, int32_t result);
  // Registers the call, runs it; a refusal is answered at once with its code.
  template <class Call>
  void Issue(int32_t kind, Call call);
  void DetachPending();

  std::string m_id;
  std::string m_startDate;
  std::string m_endDate;
  std::unique_ptr<Tournament> m_tournament;
  std::string m_attendeesGroupId;
  int32_t m_startTime = -1;
  int32_t m_endTime = -1;
  ostrum::SocialList m_responses;
  Json::Value m_extra = Json::Value(Json::objectValue);
  PendingCall* m_pending = nullptr;
};

class EventSearch : public Loadable {
 public:
  static constexpr char kSearchFailed[] = "Error obtaining event search information";
  static constexpr uint32_t kFreshSeconds = 10;

  EventSearch();
  ~EventSearch() override;

  void Search(const std::string& category, const std::string& status, int32_t limit, int32_t offset);
  const std::vector<std::unique_ptr<Event>>& GetResults() const { return m_results; }

 protected:
  void DoLoad() override;
  void DoUnload() override;
  void DoCancelLoad() override;

 private:
  struct PendingSearch {
    EventSearch* owner;
    ostrum::SocialList responses;
  };
  static void OnAnswer(int32_t operationCode, const std::string& response, int32_t result, void* data);
  void DetachPending();

  std::string m_category;
  std::string m_status;
  int32_t m_limit = 0;
  int32_t m_offset = 0;
  std::vector<std::unique_ptr<Event>> m_results;
  PendingSearch* m_pending = nullptr;
};

// The event's time of a date text: seconds since 1970 (UTC), -1 for an empty text or one that does
// not match "%Y-%m-%d %H:%M:%SZ", clamped to 32 bits.
int32_t EventTime(const std::string& text);

}  // namespace socialframework
