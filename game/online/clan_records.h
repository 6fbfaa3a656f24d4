#pragma once

// The clan model: plain records filled from the clan server's JSON objects (clans, members,
// invitations, join requests, weekly events with their tournament, awards and gifts), the
// parameter records sent to the server, and the player's clan summary in the standard profile.
// Every record is made by a factory the game supplies. Records the menus or an unanswered call may
// still hold are never deleted when the model drops them: they are flagged released and parked in
// their owner's release bin, which is emptied only when the owner is destroyed.

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/online/clan_listener.h"

namespace kovo::online {

class ClanFactory;
class ClanInviteInitParams;

// What the clan layer uses of the player: the standard profile, the identity, the language and
// the clocks.
class ClanPlayerLink {
 public:
  virtual ~ClanPlayerLink() = default;
  virtual bool IsProfileLoaded() = 0;
  // A member of the player's standard profile; null when missing.
  virtual Json::Value GetProfileMember(const std::string& name) = 0;
  // Saves the object's members into the standard profile (the save completes later).
  virtual void SaveProfile(const Json::Value& object) = 0;
  // The credential is the player's.
  virtual bool IsPlayer(const std::string& credential) = 0;
  virtual std::string GetLanguageCode() = 0;
  virtual int64_t GetServerTimeSeconds() = 0;
  // The monotonic clock in milliseconds.
  virtual int64_t MonotonicMs() = 0;
};

// The first base of records the menus may hold, so a record's address is its calls' user data.
// Its destructor drops the record's unanswered calls, so no reply reaches a freed record.
class ClanReleasable {
 public:
  // Told of each record made and freed (the menus' wrappers tell freed records by them); null:
  // nobody is told. Set before the first record is made.
  struct LifetimeHooks {
    void (*made)(const void* record) = nullptr;
    void (*freed)(const void* record) = nullptr;
  };
  static void SetLifetimeHooks(const LifetimeHooks& hooks);

  ClanReleasable();
  virtual ~ClanReleasable();
  ClanReleasable(const ClanReleasable&) = delete;
  ClanReleasable& operator=(const ClanReleasable&) = delete;
  bool IsReleased() const { return released_; }

 private:
  friend void Release(ClanReleasable* record, std::vector<ClanReleasable*>& bin);
  bool released_ = false;
};

using ReleaseBin = std::vector<ClanReleasable*>;
// Flags the record and parks it in the bin; nothing for null or a record already released.
void Release(ClanReleasable* record, ReleaseBin& bin);
// Deletes every record of the bin (its owner's destruction only).
void EmptyBin(ReleaseBin& bin);

// A record read from JSON.
class ClanRecord {
 public:
  virtual ~ClanRecord() = default;
  virtual void Clear() = 0;
  // False for null or a value that is not an object.
  virtual bool FromJson(const Json::Value& value) = 0;
};

// FromJson, and Clear when it fails.
bool ParseOrClear(ClanRecord& record, const Json::Value& value);

class ClanMember;
class Clan;

class ClanGift : public ClanRecord {
 public:
  void Clear() override {}
  bool FromJson(const Json::Value& value) override;
  std::string name;
  std::string value;
};

class ClanAward : public ClanRecord {
 public:
  ~ClanAward() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;
  std::vector<ClanGift*> gifts;
  int32_t rankLow = -1;
  int32_t rankHigh = -1;
};

class ClanLeaderboard : public ClanRecord {
 public:
  void Clear() override {}
  bool FromJson(const Json::Value& value) override;
  std::string order;
  std::string name;
};

class ClanTournament : public ClanRecord {
 public:
  ~ClanTournament() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;
  std::string type;
  std::string delivery;
  std::vector<ClanAward*> awards;
  ClanLeaderboard leaderboard;
};

class ClanMember : public ClanReleasable, public ClanRecord {
 public:
  static constexpr int32_t kNeverParsedSeconds = 2147483647;
  ~ClanMember() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;

  bool PromoteElite();
  bool DemoteElite();
  bool Kick();
  bool Leave();

  Clan* clan = nullptr;
  std::string credential;
  std::string name;
  int32_t secondsSinceLastStatusChange = kNeverParsedSeconds;
  std::string statusLine = "Unknown";
  std::string avatar;
  bool online = false;
  bool elite = false;
  bool owner = false;
  float scoreOffset = 0.0f;
  float score = 0.0f;
  // The member's avatar picture as the social framework's avatars hold it: a square texture of
  // pictureSide x pictureSide pixels of pictureComponents bytes each (3: RGB, else RGBA), row
  // after row; empty until a picture is set.
  int32_t pictureSide = 0;
  int32_t pictureComponents = 0;
  std::vector<uint8_t> picture;
  // Kept for the game's own classes.
  int32_t gameValues[4] = {-1, -1, 0, 0};
  std::vector<uint8_t>* gameBlock = nullptr;
};

class ClanRequest : public ClanReleasable, public ClanRecord {
 public:
  explicit ClanRequest(ClanFactory* factory) : factory_(factory) {}
  ~ClanRequest() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;
  virtual bool Accept() = 0;
  virtual bool Reject() = 0;
  virtual bool Cancel() = 0;
  virtual bool DoAccept() = 0;
  virtual bool DoReject() = 0;
  virtual bool DoCancel() = 0;

  ClanFactory* GetFactory() const { return factory_; }
  // The requester leaves the request (it joins a clan).
  ClanMember* TakeRequester();

  std::string id;
  std::string groupId;
  int32_t creation = -1;
  Clan* group = nullptr;
  ClanMember* requester = nullptr;

 protected:
  // Sends a call on this request ("group_id", "request_id").
  void SendDecision(const char* method, void (*reply)(bool, const Json::Value&, const std::string&, void*));

 private:
  ClanFactory* factory_;
};

// An invitation of a clan to a user.
class ClanInvite : public ClanRequest {
 public:
  using ClanRequest::ClanRequest;
  ~ClanInvite() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;
  bool Accept() override { return DoAccept(); }
  bool Reject() override { return DoReject(); }
  bool Cancel() override { return DoCancel(); }
  bool DoAccept() override;
  bool DoReject() override;
  bool DoCancel() override;
  ClanMember* recipient = nullptr;
};

// A user's request to join a clan.
class ClanJoinRequest : public ClanRequest {
 public:
  using ClanRequest::ClanRequest;
  bool Accept() override { return DoAccept(); }
  bool Reject() override { return DoReject(); }
  bool Cancel() override { return DoCancel(); }
  bool DoAccept() override;
  bool DoReject() override;
  bool DoCancel() override;
};

// The weekly event of a clan (or the global one without a clan).
class ClanEvent : public ClanReleasable, public ClanRecord {
 public:
  ClanEvent(ClanFactory* factory, Clan* clan, ClanMember* member);
  ~ClanEvent() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;
  virtual float GetCurrentScore();
  virtual void OnScorePublished() {}
  virtual void OnReward(ClanAward* award, int32_t score, int32_t rank) {
    (void)award;
    (void)score;
    (void)rank;
  }

  // Sends the current score when it differs from the last published one; false when refused.
  bool PublishWeeklyScore();

  // "clan" + MD5 of event id, "_" and clan id; empty without a clan.
  std::string GetLeaderboardName() const;
  int64_t GetRemainingTime() const;
  int64_t GetDuration() const { return endTime - startTime; }
  float GetProgress() const;
  ClanFactory* GetFactory() const { return factory_; }

  Clan* clan;
  ClanMember* member;
  std::string id;
  std::string name;
  std::string description;
  std::string longDescription;
  std::string startDate;
  std::string endDate;
  std::string bannerImage;
  std::string bannerText;
  std::string challengeObjective;
  int64_t startTime = -1;
  int64_t endTime = -1;
  ClanTournament* tournament = nullptr;
  float pendingScore = -1.0f;
  float lastPublishedScore = -1.0f;
  // The inbox message of a weekly reward being granted: its grants are recorded under its id.
  std::string rewardMessageId;

 private:
  ClanFactory* factory_;
};

class Clan : public ClanReleasable, public ClanRecord {
 public:
  explicit Clan(ClanFactory* factory) : factory_(factory) {}
  ~Clan() override;
  void Clear() override;
  bool FromJson(const Json::Value& value) override;

  void AddMember(ClanMember* member, float score, float scoreOffset);
  bool AddMemberFromJson(const Json::Value& value, bool elite, float score, float scoreOffset);
  // The member leaves the list and is released into the clan's bin.
  void RemoveMember(ClanMember* member);
  void RemoveMemberByCredential(const std::string& credential);
  ClanMember* FindMember(const std::string& credential) const;

  void AddJoinRequest(ClanJoinRequest* request);
  bool HasJoinRequest(const std::string& requestId) const;
  void RemoveJoinRequest(const std::string& requestId);
  bool HasSentInvite(const std::string& requestId) const;
  void RemoveSentInvite(const std::string& requestId);
  void ClearJoinRequests();
  void ClearSentInvites();
  // Parks a record of the clan (a replaced weekly event, a removed member) in its bin.
  void ReleaseIntoBin(ClanReleasable* record) { Release(record, bin_); }

  bool InviteUser(const std::string& credential);
  bool InviteUser(const ClanInviteInitParams& params);
  bool QueryPendingJoinRequests(int32_t offset, int32_t limit, bool append);
  bool QuerySentInvites(int32_t offset, int32_t limit, bool append);
  bool QueryWeeklyObjectives();
  bool Modify(class ClanModifyParams& params);

  ClanFactory* GetFactory() const { return factory_; }
  const std::string& GetEventId() const { return eventId_; }

  ClanMember* owner = nullptr;
  std::vector<ClanMember*> members;
  ClanJoinRequestList joinRequests;
  ClanInviteList sentInvites;
  ClanEvent* weeklyEvent = nullptr;
  std::string id;
  std::string name = "No Name";
  std::string description = "No Description";
  std::string category;
  int32_t memberCounter = 0;
  int32_t memberCount = 0;
  int32_t memberLimit = 0;
  int32_t eliteLimit = 0;
  int32_t score = 0;
  bool modifying = false;
  bool destroying = false;
  // Member additions raise events; false for the group copy inside a request.
  bool announces = true;

 private:
  ReleaseBin bin_;
  ClanFactory* factory_;
  std::string eventId_;
};

class ClanInitParams {
 public:
  virtual ~ClanInitParams() = default;
  virtual void AddCustomFields(Json::Value& customFields) { (void)customFields; }
  virtual void AddFields(Json::Value& clan) { (void)clan; }
  // The "CreateClan" parameter text; empty for an empty name or "Undefined".
  std::string ToJsonText(const std::string& language);

  std::string name = "Undefined";
  std::string description;
  std::string category = "gang_gang_gold";
  int32_t memberLimit = 25;
  int32_t eliteLimit = 5;
};

class ClanModifyParams {
 public:
  explicit ClanModifyParams(const Clan& clan);
  virtual ~ClanModifyParams() = default;
  virtual void AddCustomFields(Json::Value& customFields) { (void)customFields; }
  virtual void AddFields(Json::Value& request) { (void)request; }
  // Name, description and both limits (not the category).
  virtual void ApplyTo(Clan& clan);
  std::string ToJsonText();

  std::string id;
  std::string name;
  std::string description;
  std::string category;
  int32_t memberLimit = 0;
  int32_t eliteLimit = 0;
};

class ClanInviteInitParams {
 public:
  virtual ~ClanInviteInitParams() = default;
  std::string ToJsonText() const;
  std::string id;
};

// The player's clan summary, the "_clan" member of the standard profile.
class ClanProfile {
 public:
  static constexpr const char* kKey = "_clan";
  ClanProfile() = default;
  ClanProfile(const Clan& clan, const ClanMember& member);
  ClanProfile(const std::string& clanId, int32_t rankValue, float scoreValue)
      : id(clanId), rank(rankValue), score(scoreValue) {}
  virtual ~ClanProfile() = default;
  virtual bool OnLoaded(const Json::Value& clanObject) {
    (void)clanObject;
    return true;
  }
  virtual bool OnSaving(Json::Value& clanObject) {
    (void)clanObject;
    return true;
  }
  bool LoadFromUser(ClanPlayerLink& player);
  bool SaveToUser(ClanPlayerLink& player);
  static std::string GetJsonFields();

  std::string id;
  std::string name;
  int32_t rank = -1;
  float score = 0.0f;
};

// Makes every clan record; the game supplies a derived one. The clan manager keeps it and sets
// itself in it, so records can reach the manager's listeners and the player.
class ClanFactory {
 public:
  virtual ~ClanFactory() = default;
  virtual ClanInitParams* CreateInitParams() { return new ClanInitParams; }
  virtual ClanModifyParams* CreateModifyParams(const Clan& clan) { return new ClanModifyParams(clan); }
  virtual Clan* CreateClan() { return new Clan(this); }
  virtual ClanInviteInitParams* CreateInviteInitParams() { return new ClanInviteInitParams; }
  virtual ClanJoinRequest* CreateJoinRequest() { return new ClanJoinRequest(this); }
  virtual ClanInvite* CreateInvite() { return new ClanInvite(this); }
  virtual ClanMember* CreateMember(Clan* clan);
  // Null when the profile holds no summary that loads.
  virtual ClanProfile* CreateProfileForUser(ClanPlayerLink& player);
  virtual ClanProfile* CreateProfile(const Clan& clan, const ClanMember& member) {
    return new ClanProfile(clan, member);
  }
  virtual ClanProfile* CreateProfile(const std::string& clanId, int32_t rank, float score) {
    return new ClanProfile(clanId, rank, score);
  }
  virtual std::string GetProfileJsonFields() { return ClanProfile::GetJsonFields(); }
  virtual ClanEvent* CreateEvent(Clan* clan, ClanMember* member) { return new ClanEvent(this, clan, member); }
  virtual ClanTournament* CreateTournament() { return new ClanTournament; }

  ClanManager* GetManager() const { return manager_; }
  void SetManager(ClanManager* manager) { manager_ = manager; }
  // Raises an event through the manager's listeners (nothing without a manager).
  void Notify(int32_t code, void* data = nullptr);

 private:
  ClanManager* manager_ = nullptr;
};

}  // namespace kovo::online
