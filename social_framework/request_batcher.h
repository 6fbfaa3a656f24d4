#pragma once

// Request batchers: the loads offered during a frame are grouped into batches of compatible
// objects and sent one call per batch, one batch in flight at a time, each object then handed
// its own result. ProfileFieldBatcher reads profile fields of one user in one profile read;
// SNSProfileBatcher fills social-network profiles of one network with one user-data request.
// Queued objects are not owned; an object that goes away while queued withdraws itself with
// Forget. Game thread only.

#include <cstdint>
#include <deque>
#include <vector>

#include "libs/ostrum/source/ostrum_request.h"
#include "social_framework/loadable.h"

namespace socialframework {

class GameProfileEntry;
class ProfileSNS;

// The queues and the one batch in flight; the batch rules and calls come from the derived class.
class BatchingRequestBatcher : public RequestBatcher {
 public:
  using Batch = std::vector<Loadable*>;

  void EnqueueLoad(Loadable* object) override;
  void EnqueueSave(Storable* object) override;
  // Starts the oldest queued batch when none is in flight, loads before saves.
  void Update();
  // Ends the batch in flight; the next Update starts the next one.
  void Finish() { m_busy = false; }
  // Takes the object out of every queued batch and the batch in flight.
  void Forget(Loadable* object);

  bool IsBusy() const { return m_busy; }
  size_t GetQueuedLoadBatchCount() const { return m_loadBatches.size(); }
  const Batch& GetCurrentLoad() const { return m_currentLoad; }
  const Batch& GetCurrentSave() const { return m_currentSave; }

 protected:
  virtual int32_t CanBatchLoad(const Batch& batch, Loadable* object) = 0;
  virtual int32_t CanBatchSave(const Batch& batch, Storable* object) = 0;
  virtual void ExecuteLoadBatch(const Batch& batch) = 0;
  virtual void ExecuteSaveBatch(const Batch& batch) = 0;

 private:
  std::deque<Batch> m_loadBatches;
  std::deque<Batch> m_saveBatches;
  Batch m_currentLoad;
  Batch m_currentSave;
  bool m_busy = false;
};

// Profile field entries of one user read together: one profile read per batch, the field names
// joined by ",".
class ProfileFieldBatcher : public BatchingRequestBatcher {
 public:
  ProfileFieldBatcher();
  ~ProfileFieldBatcher() override;
  static ProfileFieldBatcher* GetInstance() { return s_instance; }

  int32_t WantsLoad(Loadable*) override { return 1; }
  int32_t WantsSave(Storable*) override { return 0; }

 protected:
  int32_t CanBatchLoad(const Batch& batch, Loadable* object) override;
  int32_t CanBatchSave(const Batch&, Storable*) override { return 0; }
  void ExecuteLoadBatch(const Batch& batch) override;
  void ExecuteSaveBatch(const Batch&) override { Finish(); }

 private:
  static void OnLoaded(int32_t operationCode, const std::string& response, int32_t result, void* data);
  void Loaded(int32_t result);

  static ProfileFieldBatcher* s_instance;
  std::vector<ostrum::BaseJsonServiceResponse> m_responses;
  void* m_slot = nullptr;  // the callback queue's slot of the read in flight
};

// Social-network profiles of one network filled from one user-data request of the bridge.
class SNSProfileBatcher : public BatchingRequestBatcher {
 public:
  SNSProfileBatcher();
  ~SNSProfileBatcher() override;
  static SNSProfileBatcher* GetInstance() { return s_instance; }

  int32_t WantsLoad(Loadable*) override { return 1; }
  int32_t WantsSave(Storable*) override { return 0; }

 protected:
  int32_t CanBatchLoad(const Batch& batch, Loadable* object) override;
  int32_t CanBatchSave(const Batch&, Storable*) override { return 0; }
  void ExecuteLoadBatch(const Batch& batch) override;
  void ExecuteSaveBatch(const Batch&) override { Finish(); }

 private:
  static int32_t OnUserData(void* self, int32_t success, int32_t network);
  int32_t UserData(bool success);

  static SNSProfileBatcher* s_instance;
  int32_t m_network = 0;
  int32_t m_call = 0;  // the bridge's number of the batch's own user-data call
};

}  // namespace socialframework
