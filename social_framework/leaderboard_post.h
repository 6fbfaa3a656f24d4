#pragma once

// Score posts of a leaderboard: the record a caller fills, one saveable post per accepted record
// (on the leaderboard service, or as an HTTP request on the download service's "common" channel),
// and the queue whose save status the game polls and whose observers hear each end. Game thread
// only.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "libs/ostrum/source/dunmere.h"
#include "social_framework/download_service.h"
#include "social_framework/loadable.h"
#include "social_framework/param_map.h"

namespace socialframework {

class Leaderboard;
class LeaderboardPostQueue;

class Leaderboard_SendScoreParams {
 public:
  explicit Leaderboard_SendScoreParams(int32_t score = 0) : score(score) {}
  Leaderboard_SendScoreParams(const Leaderboard_SendScoreParams& other);
  Leaderboard_SendScoreParams& operator=(const Leaderboard_SendScoreParams& other);
  ~Leaderboard_SendScoreParams();

  bool IsValid() const { return true; }
  // Creates the shared attribute map on first use; a later call with the same name replaces it.
  void AddCustomAttribute(const std::string& name, const std::string& value);
  void SetReplaceIf(const std::string& text) { replaceIf = text; }
  // Same score, texts and request; the attributes are not compared.
  bool SameAs(const Leaderboard_SendScoreParams& other) const;

  int32_t score;
  std::string replaceIf;
  std::string expirationDate;
  std::string expirationDuration;
  RequestDescription request;
  ParamMap* customAttributes = nullptr;  // counted, shared with every post made from the record
};

class LeaderboardPoster;

// What observers hear: kind 0 when the post ended with an answer, 1 without one.
struct LeaderboardPostEvent {
  LeaderboardPostEvent(int32_t kind, LeaderboardPoster* post);
  ~LeaderboardPostEvent();
  LeaderboardPostEvent(const LeaderboardPostEvent&) = delete;
  LeaderboardPostEvent& operator=(const LeaderboardPostEvent&) = delete;

  int32_t kind;
  LeaderboardPoster* post;  // counted
};

class LeaderboardPostObserver {
 public:
  virtual ~LeaderboardPostObserver() = default;
  virtual void OnPostFinished(std::vector<LeaderboardPostObserver*>& observers, const LeaderboardPostEvent& event) = 0;
};

// One score post, a saveable service object named "leaderboard_poster". Counted: each list or
// pending call that holds it holds one count.
class LeaderboardPoster : public Storable {
 public:
  static constexpr char kPostRefused[] = "Post Entry error";

  LeaderboardPoster(LeaderboardPostQueue* queue, const Leaderboard_SendScoreParams& params);
  ~LeaderboardPoster() override;

  int32_t AddRef() { return ++m_references; }
  // Deletes the post at 0; the new count.
  int32_t Release();

  const Leaderboard_SendScoreParams& GetParams() const { return m_params; }
  bool IsRequestPost() const { return !m_params.request.url.empty(); }
  // The queue is going: an answer still to come only drops the count its call holds.
  void DetachQueue();

 protected:
  void DoSave() override;
  void DoLoadStorable() override {}
  void DoUnloadStorable() override {}
  void DoCancelLoadStorable() override;

 private:
  struct PendingPost {
    LeaderboardPoster* owner;
    ostrum::ExtraFields extra;  // the client reads them until the call has run
  };
  static void OnServiceAnswer(int32_t operationCode, const std::string& response, int32_t result, void* data);
  static void OnRequestAnswer(const zkwebtools::UrlResponse& response, void* userData, bool failed, bool cancelled);
  void SaveOnService();
  void SaveAsRequest();
  void ReleaseDownload();
  // Cancels a running task without its callback; true when the count held for it is now the
  // caller's to release.
  bool StopTask();

  LeaderboardPostQueue* m_queue;
  Leaderboard_SendScoreParams m_params;
  DownloadTask* m_download = nullptr;
  bool m_taskRunning = false;
  PendingPost* m_pending = nullptr;
  int32_t m_references = 1;
};

class LeaderboardPostQueue {
 public:
  static constexpr int32_t kRequestWithRawData = 10000;
  static constexpr int32_t kAlreadyQueued = 10001;
  static constexpr char kScoreParameter[] = "_sf_score";

  explicit LeaderboardPostQueue(Leaderboard* owner) : m_owner(owner) {}
  ~LeaderboardPostQueue();
  LeaderboardPostQueue(const LeaderboardPostQueue&) = delete;
  LeaderboardPostQueue& operator=(const LeaderboardPostQueue&) = delete;

  // 0 with the new post (counted for the caller, who releases it), 10000 or 10001 with none.
  int32_t Send(const Leaderboard_SendScoreParams& params, LeaderboardPoster** post);
  // The oldest queued post's record, else the last finished one's.
  StatusRecord GetSaveStatus() const;
  void Update();
  bool HasQueued() const { return !m_queued.empty(); }
  size_t GetFinishedCount() const { return m_finished.size(); }
  const StatusRecord& GetLastStatus() const { return m_lastStatus; }

  void AddObserver(LeaderboardPostObserver* observer);
  void RemoveObserver(LeaderboardPostObserver* observer);
  bool IsNotifying() const { return m_notifying; }

  Leaderboard* GetOwner() const { return m_owner; }
  // Called by a post when it ends: 0 with an answer, 1 without.
  void Finish(LeaderboardPoster* post, int32_t kind);

 private:
  Leaderboard* m_owner;
  std::list<LeaderboardPoster*> m_queued;
  std::list<LeaderboardPoster*> m_finished;
  StatusRecord m_lastStatus;
  std::vector<LeaderboardPostObserver*> m_observers;
  bool m_notifying = false;
};

}  // namespace socialframework
