/*
 * Drives the load, unload and save states of objects that depend on an online service, and reports
 * through events how each step ended. Load checks service and connection, waits for dependencies
 * that are not loaded, then starts the object's own work directly or through a batcher; the
 * subclass later sets the status and sends the event. Storable adds saving, where a save waits for
 * a running load and a load for a running save. LoadableGroup loads elements by name and answers
 * each request from their states. Events may arrive before the triggering call returns, so the
 * state they rely on is set first.
 */
#include "social_framework/loadable.h"

#include <algorithm>

#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/server_clock.h"

namespace socialframework {

// ---- Loadable ----

Loadable::Loadable(void* owner, const std::string& name, ExpiryPolicy* expiry)
    : m_owner(owner),
      m_name(name),
      m_expiry(expiry != nullptr ? expiry : new PeriodExpiry(PeriodExpiry::kDefaultPeriod)) {}

// Dependencies hold this object as a listener and are used here, so they must still exist when it
// is destroyed.
Loadable::~Loadable() {
  for (Loadable* dependency : m_dependencies) dependency->UnregisterListener(this);
  // A result that arrives after this object is gone must not reach it.
  CallbackQueue::UnregisterCaller(this);
}

void Loadable::SendEvent(int32_t event, bool success, const std::vector<std::string>& values) {
  OnlineEventData data;
  data.message = m_name;
  data.values = values;
  // `data` is a local, so the pointer that is passed on is valid only until DispatchEvent returns.
  DispatchEvent(event, success ? 1 : 0, &data);
}

void Loadable::FailLoad(const std::string& message) {
  SetLoadStatus(LOAD_ERROR, message);
  SendEvent(EVENT_LOADED, false);
}

void Loadable::Load() {
  if (!Framework::IsServiceReady()) {
    FailLoad(kNotReady);
    return;
  }
  if (!Framework::IsConnected()) {
    Framework::SetError(Framework::kErrorNotConnected);
    FailLoad(kNoConnection);
    return;
  }
  switch (m_loadStatus.status) {
    case LOADED:
      if (IsExpired()) {
        // One waiting reload is enough, however often Load is called before the unload ends.
        if (!m_reloadWaiting) {
          // Flag and listener must be in place before Unload, which can send EVENT_UNLOADED before
          // it returns; registered later, the listener would miss the event and the reload would
          // not start.
          m_reloadWaiting = true;
          RegisterEventListener(EVENT_UNLOADED, &Loadable::OnUnloadedForReload, this);
        }
        Unload();
      } else {
        // The data is still fresh, so the caller gets its event at once and no request is made.
        SendEvent(EVENT_LOADED, true);
      }
      return;
    // No second request: the event of the load already running serves this caller too.
    case LOADING:
      return;
    case LOAD_ERROR:
      SetLoadStatus(UNLOADED, "");
      break;
    default:
      break;
  }
  m_pendingDependencies = 0;
  SetLoadStatus(LOADING, "");
  std::vector<Loadable*> waiting;
  for (Loadable* dependency : m_dependencies) {
    if (dependency->GetLoadState() != LOADED) waiting.push_back(dependency);
  }
  // The count is set before any dependency is started, because one may answer inside its own Load
  // call. With two waiting, the first success finds 2 and leaves 1; the second finds 1 and starts
  // this object's own load.
  m_pendingDependencies = static_cast<int32_t>(waiting.size());
  if (!waiting.empty()) {
    for (Loadable* dependency : waiting) {
      dependency->RegisterEventListener(EVENT_LOADED, &Loadable::OnDependencyLoaded, this);
      dependency->Load();
    }
    return;
  }
  StartOwnLoad();
}

void Loadable::StartOwnLoad() {
  // The expiry period counts from the start of the request, not from the arrival of the answer.
  m_loadTime = Framework::GetServerClock().Now();
  RequestBatcher* batcher = GetCache();
  if (batcher != nullptr && batcher->WantsLoad(this) == 1) {
    batcher->EnqueueLoad(this);
    return;
  }
  DoLoad();
}

int32_t Loadable::OnDependencyLoaded(void* self, int32_t success, const OnlineEventData*) {
  Loadable* object = static_cast<Loadable*>(self);
  const int32_t before = object->m_pendingDependencies--;
  if (!success) {
    object->FailLoad(kDependencyFailed);
  } else if (before == 1) {
    object->StartOwnLoad();
  }
  return 1;
}

int32_t Loadable::OnUnloadedForReload(void* self, int32_t, const OnlineEventData*) {
  Loadable* object = static_cast<Loadable*>(self);
  // Cleared before Load, so that a later expiry can register a new reload.
  object->m_reloadWaiting = false;
  object->Load();
  return 1;
}

// Does not stop a running load: in LOADING it only reports failure, so a caller that wants to end
// the load calls CancelLoad first. In LOADED the subclass's DoUnload has to set the status and
// send the event itself.
void Loadable::Unload() {
  switch (m_loadStatus.status) {
    case UNLOADED:
      SendEvent(EVENT_UNLOADED, true);
      break;
    case LOADING:
    case LOAD_ERROR:
      SendEvent(EVENT_UNLOADED, false);
      break;
    case LOADED:
      DoUnload();
      break;
    default:
      break;
  }
}

void Loadable::CancelLoad() {
  if (m_loadStatus.status == LOADING) DoCancelLoad();
}

void Loadable::AddDependency(Loadable* dependency) {
  if (dependency == nullptr) return;
  // A dependency added twice would be counted and loaded twice in Load.
  if (std::find(m_dependencies.begin(), m_dependencies.end(), dependency) != m_dependencies.end()) return;
  m_dependencies.push_back(dependency);
}

bool Loadable::IsExpired() { return m_expiry->IsExpired(m_loadTime) != 0; }

// Restarts the expiry period without loading anything.
void Loadable::TouchLoadTime() { m_loadTime = Framework::GetServerClock().Now(); }

// ---- Storable ----

Storable::Storable(void* owner, const std::string& name, ExpiryPolicy* expiry) : Loadable(owner, name, expiry) {}

void Storable::Save() {
  if (!Framework::IsServiceReady()) {
    SetSaveResult(false, kNotReady);
    return;
  }
  if (!Framework::IsConnected()) {
    Framework::SetError(Framework::kErrorNotConnected);
    SetSaveResult(false, kNoConnection);
    return;
  }
  if (GetLoadState() == LOADING) {
    // The save is put off until the load ends; OnLoadedForSave then calls Save again, which
    // repeats the checks from the top.
    RegisterEventListener(EVENT_LOADED, &Storable::OnLoadedForSave, this);
    return;
  }
  if (GetLoadState() == LOAD_ERROR) {
    SetSaveResult(false, kSaveOnLoadError);
    return;
  }
  switch (m_saveStatus.status) {
    case SAVING:
      return;
    // Nothing has changed since the last save, so success is reported without a request.
    case UPDATED:
      SetSaveResult(true, "");
      return;
    default:
      m_saveStatus.Set(SAVING, "");
      break;
  }
  StartSave();
}

void Storable::StartSave() {
  RequestBatcher* batcher = GetCache();
  if (batcher != nullptr && batcher->WantsSave(this) == 1) {
    batcher->EnqueueSave(this);
    return;
  }
  DoSave();
}

// A change made during a save cannot alter the status yet. It is remembered in m_statusAfterSave,
// so the object ends as UNSAVED even if the running save succeeds.
int32_t Storable::MarkUnsaved() {
  switch (m_saveStatus.status) {
    case SAVING:
      m_statusAfterSave = UNSAVED;
      return UNSAVED;
    case UPDATED:
      m_saveStatus.Set(UNSAVED, "");
      return UNSAVED;
    default:
      return m_saveStatus.status;
  }
}

void Storable::SetSaveResult(bool success, const std::string& message, int32_t code) {
  m_saveStatus.Set(success ? m_statusAfterSave : static_cast<int32_t>(SAVE_ERROR), message, code);
  if (success) m_statusAfterSave = UPDATED;
  OnlineEventData data;
  data.message = GetName();
  DispatchEvent(EVENT_SAVED, success ? 1 : 0, &data);
}

int32_t Storable::OnLoadedForSave(void* self, int32_t success, const OnlineEventData*) {
  Storable* object = static_cast<Storable*>(self);
  if (success) {
    object->Save();
  } else {
    object->SetSaveResult(false, kLoadForSaveFailed);
  }
  return 1;
}

void Storable::DoLoad() {
  if (m_saveStatus.status == SAVING) {
    RegisterEventListener(EVENT_SAVED, &Storable::OnSavedBeforeLoad, this);
    return;
  }
  DoLoadStorable();
}

int32_t Storable::OnSavedBeforeLoad(void* self, int32_t success, const OnlineEventData*) {
  Storable* object = static_cast<Storable*>(self);
  if (success) {
    object->StartSave();
  } else {
    object->SetSaveResult(false, kSaveBeforeLoadFailed);
  }
  // The load may have been cancelled while it waited for the save, so it goes on only if it is
  // still LOADING.
  if (object->GetLoadState() == LOADING) object->DoLoadStorable();
  return 1;
}

// ---- LoadableGroup ----

LoadableGroup::LoadableGroup(void* owner, const std::string& name) : Loadable(owner, name, nullptr) {}

void LoadableGroup::AddElement(Loadable* element) {
  if (element == nullptr) return;
  m_elementNames.insert(element->GetName());
  m_elements.emplace(element->GetName(), element);
}

// Secondary elements are kept apart: LoadElements does not accept their names, and they do not
// affect the group's status.
void LoadableGroup::AddSecondaryElement(Loadable* element) {
  if (element == nullptr) return;
  m_secondaryNames.insert(element->GetName());
  m_secondaryElements.emplace(element->GetName(), element);
}

// Changes only the group's own status; its elements stay as they are.
void LoadableGroup::DoUnload() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

void LoadableGroup::LoadElements(const std::set<std::string>& names) {
  if (!Framework::IsServiceReady()) {
    SetLoadStatus(LOAD_ERROR, kNotReady);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  if (!Framework::IsConnected()) {
    Framework::SetError(Framework::kErrorNotConnected);
    SetLoadStatus(LOAD_ERROR, kNoConnection);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  const bool allKnown = std::all_of(names.begin(), names.end(),
                                    [this](const std::string& name) { return m_elementNames.count(name) != 0; });
  // One unknown name refuses the whole request before any element is started. The event carries
  // the requested names, and the group's status does not change.
  if (!allKnown) {
    SendEvent(EVENT_LOADED, false, std::vector<std::string>(names.begin(), names.end()));
    return;
  }
  m_pendingRequests.push_back(names);
  // Answers that come during the loop are judged once every element has started, so that an
  // element's error of an earlier load does not fail the request before it loads again.
  m_startingLoads = true;
  for (const std::string& name : names) {
    const auto found = m_elements.find(name);
    if (found == m_elements.end()) continue;
    found->second->RegisterEventListener(EVENT_LOADED, &LoadableGroup::OnElementLoaded, this);
    found->second->Load();
  }
  m_startingLoads = false;
  // Judges the answers that were ignored during the loop. Without this call, a request whose
  // elements all answered at once would not be reported, and an empty request would get no success
  // event.
  OnElementLoaded(this, 1, nullptr);
}

int32_t LoadableGroup::ElementStatus(const std::string& name) const {
  const auto found = m_elements.find(name);
  // A name without an element counts as failed, so a request cannot wait for it forever.
  return found != m_elements.end() ? found->second->GetLoadState() : static_cast<int32_t>(LOAD_ERROR);
}

int32_t LoadableGroup::OnElementLoaded(void* self, int32_t, const OnlineEventData*) {
  LoadableGroup* group = static_cast<LoadableGroup*>(self);
  if (group->m_startingLoads) return 1;
  bool allLoaded = true;
  bool anyFailed = false;
  // The status covers all the group's elements, not just the requested ones. In a group of A and
  // B, a request for A alone can succeed while the group is not yet LOADED.
  for (const std::string& name : group->m_elementNames) {
    const int32_t status = group->ElementStatus(name);
    allLoaded = allLoaded && status == LOADED;
    anyFailed = anyFailed || status == LOAD_ERROR;
  }
  if (allLoaded) {
    group->SetLoadStatus(LOADED, "");
  } else if (anyFailed) {
    group->SetLoadStatus(LOAD_ERROR, kElementsFailed);
  }
  for (size_t i = 0; i < group->m_pendingRequests.size();) {
    const std::set<std::string>& names = group->m_pendingRequests[i];
    bool requestLoaded = true;
    bool requestFailed = false;
    for (const std::string& name : names) {
      const int32_t status = group->ElementStatus(name);
      requestLoaded = requestLoaded && status == LOADED;
      requestFailed = requestFailed || status == LOAD_ERROR;
    }
    // One failed element ends the request at once, even if others are still loading; it waits only
    // while nothing has failed and something is missing.
    if (!requestLoaded && !requestFailed) {
      ++i;
      continue;
    }
    // The names are copied first because the erase invalidates `names`. The erase comes before the
    // event, so that a listener that calls back into the group does not find this request again.
    // `i` stays put, since the next request has moved into its place.
    const std::vector<std::string> values(names.begin(), names.end());
    group->m_pendingRequests.erase(group->m_pendingRequests.begin() + static_cast<ptrdiff_t>(i));
    group->SendEvent(EVENT_LOADED, requestLoaded, values);
  }
  return 1;
}

}  // namespace socialframework
