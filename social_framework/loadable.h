#pragma once

// The service objects of the framework. A Loadable is loaded from the online services with its
// dependencies first, kept until its expiry policy says otherwise and unloaded; a Storable can also
// save its changes; a LoadableGroup loads named element loadables and reports when a requested set
// of them is complete. Every outcome is an event with a success flag and the object's name; every
// refusal is recorded in the status record with its text. Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "social_framework/event_dispatcher.h"
#include "social_framework/expiry.h"
#include "social_framework/object_liveness.h"

namespace socialframework {

class Loadable;
class Storable;

// A status with the last error recorded: a non-empty message is stored, counted and coded; an
// empty one leaves the error as it was.
struct StatusRecord {
  int32_t errorCount = 0;
  int32_t status = 0;
  std::string errorText;
  int32_t errorCode = 0;

  void Set(int32_t newStatus, const std::string& message, int32_t code = 0) {
    status = newStatus;
    if (message.empty()) return;
    errorText = message;
    ++errorCount;
    errorCode = code;
  }
};

// A request batcher that can serve loads and saves of several objects in one call.
class RequestBatcher {
 public:
  virtual ~RequestBatcher() = default;
  virtual int32_t WantsLoad(Loadable* object) = 0;
  virtual void EnqueueLoad(Loadable* object) = 0;
  virtual int32_t WantsSave(Storable* object) = 0;
  virtual void EnqueueSave(Storable* object) = 0;
};

class Loadable : public SimpleEventDispatcher<OnlineEventData>, public LivenessTracked {
 public:
  enum LoadStatus : int32_t { UNLOADED = 0, LOADED = 1, LOADING = 2, LOAD_ERROR = 3 };
  enum LoadEvent : int32_t { EVENT_LOADED = 0, EVENT_UNLOADED = 1 };

  static constexpr char kNotReady[] = "Service is not ready for requests";
  static constexpr char kNoConnection[] = "No internet connection";
  static constexpr char kDependencyFailed[] = "Could not load dependency";

  // Without a policy the object gets a 3600-second period.
  Loadable(void* owner, const std::string& name, ExpiryPolicy* expiry = nullptr);
  ~Loadable() override;

  // The batcher that can serve this object, or null.
  virtual RequestBatcher* GetCache() { return nullptr; }

  // The result comes as EVENT_LOADED.
  void Load();
  void Unload();
  bool IsLoaded() const { return m_loadStatus.status == LOADED; }
  void CancelLoad();
  void AddDependency(Loadable* dependency);
  void AddLoadListener(Callback callback, void* userData) { RegisterEventListener(EVENT_LOADED, callback, userData); }
  bool IsExpired();
  void TouchLoadTime();
  void Invalidate() { m_loadTime = 0; }

  const StatusRecord& GetLoadStatus() const { return m_loadStatus; }
  int32_t GetLoadState() const { return m_loadStatus.status; }
  const std::string& GetName() const { return m_name; }
  void* GetOwner() const { return m_owner; }
  uint32_t GetLoadTime() const { return m_loadTime; }
  const std::vector<Loadable*>& GetDependencies() const { return m_dependencies; }

  // For derived classes and batchers finishing a load or an unload.
  void SetLoadStatus(int32_t status, const std::string& message, int32_t code = 0) {
    m_loadStatus.Set(status, message, code);
  }
  // Back to the record of a new object: unloaded, no error recorded.
  void ResetLoadStatus() { m_loadStatus = StatusRecord(); }
  // Sends the event with the object's name as message (and the given element names).
  void SendEvent(int32_t event, bool success, const std::vector<std::string>& values = {});

  // The own load once the dependencies are in: through the batcher when it takes the object.
  void StartOwnLoad();

 protected:
  virtual void DoLoad() = 0;
  virtual void DoUnload() = 0;
  virtual void DoCancelLoad() = 0;

 private:
  static int32_t OnDependencyLoaded(void* self, int32_t success, const OnlineEventData* data);
  static int32_t OnUnloadedForReload(void* self, int32_t success, const OnlineEventData* data);
  // Records a refusal and reports the load as failed.
  void FailLoad(const std::string& message);

  StatusRecord m_loadStatus;
  std::vector<Loadable*> m_dependencies;
  int32_t m_pendingDependencies = 0;
  void* m_owner;
  std::string m_name;
  std::unique_ptr<ExpiryPolicy> m_expiry;
  uint32_t m_loadTime = 0;
  bool m_reloadWaiting = false;  // a listener reloads this object at its next EVENT_UNLOADED
};

class Storable : public Loadable {
 public:
  enum SaveStatus : int32_t { UPDATED = 0, SAVING = 1, SAVE_ERROR = 2, UNSAVED = 3 };
  enum SaveEvent : int32_t { EVENT_SAVED = 100 };

  static constexpr char kSaveOnLoadError[] =
      "Saving not allowed on Load Error. Maybe you should handle/retry loading first?";
  static constexpr char kLoadForSaveFailed[] = "Error while loading asset. Save impossible";
  static constexpr char kSaveBeforeLoadFailed[] = "Error saving data";

  Storable(void* owner, const std::string& name, ExpiryPolicy* expiry = nullptr);

  void Save();
  // Called by the derived class whenever its data changes; returns the save status.
  int32_t MarkUnsaved();
  // Ends a save: the status after it, the message recorded, EVENT_SAVED sent.
  void SetSaveResult(bool success, const std::string& message, int32_t code = 0);
  bool IsUpdated() const { return m_saveStatus.status == UPDATED; }
  const StatusRecord& GetSaveStatus() const { return m_saveStatus; }

 protected:
  virtual void DoSave() = 0;
  virtual void DoLoadStorable() = 0;
  virtual void DoUnloadStorable() = 0;
  virtual void DoCancelLoadStorable() = 0;

  void DoLoad() override;
  void DoUnload() override { DoUnloadStorable(); }
  void DoCancelLoad() override { DoCancelLoadStorable(); }
  // For a save that starts outside Save (with its own arguments).
  void SetSaving() { m_saveStatus.Set(SAVING, ""); }

 private:
  static int32_t OnLoadedForSave(void* self, int32_t success, const OnlineEventData* data);
  static int32_t OnSavedBeforeLoad(void* self, int32_t success, const OnlineEventData* data);
  void StartSave();

  StatusRecord m_saveStatus;
  int32_t m_statusAfterSave = UPDATED;
};

class LoadableGroup : public Loadable {
 public:
  static constexpr char kElementsFailed[] = "Error loading some elements";

  LoadableGroup(void* owner, const std::string& name);

  void AddElement(Loadable* element);
  // The extended group's second set of elements.
  void AddSecondaryElement(Loadable* element);
  // Loads the named elements; EVENT_LOADED reports the request with its names in `values`.
  void LoadElements(const std::set<std::string>& names);

  const std::set<std::string>& GetElementNames() const { return m_elementNames; }
  size_t GetPendingRequestCount() const { return m_pendingRequests.size(); }

 protected:
  void DoLoad() override { LoadElements(m_elementNames); }
  void DoUnload() override;
  void DoCancelLoad() override {}

 private:
  static int32_t OnElementLoaded(void* self, int32_t success, const OnlineEventData* data);
  int32_t ElementStatus(const std::string& name) const;

  std::map<std::string, Loadable*> m_elements;
  std::set<std::string> m_elementNames;
  std::vector<std::set<std::string>> m_pendingRequests;
  bool m_startingLoads = false;
  std::map<std::string, Loadable*> m_secondaryElements;
  std::set<std::string> m_secondaryNames;
};

}  // namespace socialframework
