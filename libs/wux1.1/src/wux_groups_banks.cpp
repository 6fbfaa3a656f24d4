// Groups (the gain and pitch tree above the emitters), priority banks with their voice stealing,
// and the global 3D values the emitter tick sends to the driver.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_engine_internal.h"

namespace wux {
namespace {

// Highest slot number, so up to 501 groups fit. It also bounds the walks up the parent links,
// which therefore end even on a looped chain.
constexpr int32_t kMaxGroupIndex = 500;
constexpr float kMaxGroupFactor = 2.0f;
constexpr int32_t kMaxPlaybacks = 32;
constexpr float kEvictionFade = 0.05f;

// Ignores case and looks at the first 31 characters at most: names that differ only after that are
// the same group.
bool SameName(const char* a, const char* b) { return strncasecmp(a, b, 31) == 0; }

// Limits to 0..high. A NaN fails the comparison and becomes 0.
float Clamp(float value, float high) { return value > 0.0f ? std::min(value, high) : 0.0f; }

// A value out of range becomes the maximum, not the nearest bound: -1 and 40 both give 32. Zero is
// kept and makes a bank that admits nothing.
int32_t ClampPlaybacks(int32_t value) { return value < 0 || value > kMaxPlaybacks ? kMaxPlaybacks : value; }

}  // namespace

// Groups

bool WuxEngineInternal::GroupUsedLocked(int32_t index) const {
  // A slot whose index is -1 is free.
  return index >= 0 && index < static_cast<int32_t>(groups.size()) && groups[index].index != -1;
}

int32_t WuxEngineInternal::FindGroupLocked(const char* name) const {
  if (!name) return -1;
  for (const GroupRecord& g : groups) {
    if (g.index != -1 && SameName(g.name, name)) return g.index;
  }
  return -1;
}

// Climbs from group through its parents until it meets wanted, so a group belongs to itself and to
// each of its ancestors. If 7 hangs under 3 and 3 under 0, (7, 3) is true and (3, 7) is false.
bool WuxEngineInternal::BelongsToGroupLocked(int32_t group, int32_t wanted) const {
  if (group < 0 || group >= static_cast<int32_t>(groups.size())) return false;
  for (int32_t steps = 0; group != -1 && steps <= kMaxGroupIndex + 1; ++steps) {
    if (group == wanted) return true;
    if (group < 0 || group >= static_cast<int32_t>(groups.size())) return false;
    group = groups[group].parent;
  }
  return false;
}

void WuxEngineInternal::UpdateGroupsLocked(float dt) {
  // All fades advance before any chain is multiplied. SetGroup can put a group under a parent with
  // a higher index, so a single pass would mix this tick's value of one with the last tick's value
  // of the other.
  for (GroupRecord& g : groups) {
    if (g.index == -1) continue;
    g.gainFade.Advance(dt);
    g.pitchFade.Advance(dt);
  }
  for (GroupRecord& g : groups) {
    if (g.index != -1) GroupChainLocked(g.index, &g.effectiveGain, &g.effectivePitch);
  }
}

// Multiplies the current fade values of the group and its ancestors. The cap applies to the
// finished product: 2.0 × 2.0 × 0.25 gives 1.0, where capping after each step would give 0.5. An
// index outside the list yields 1.0 for both.
void WuxEngineInternal::GroupChainLocked(int32_t group, float* gain, float* pitch) const {
  *gain = 1.0f;
  *pitch = 1.0f;
  if (group < 0 || group >= static_cast<int32_t>(groups.size())) return;
  for (int32_t steps = 0; group >= 0 && group < static_cast<int32_t>(groups.size()) && steps <= kMaxGroupIndex + 1;
       ++steps) {
    *gain *= groups[group].gainFade.Value();
    *pitch *= groups[group].pitchFade.Value();
    group = groups[group].parent;
  }
  *gain = std::min(*gain, kMaxGroupFactor);
  *pitch = std::min(*pitch, kMaxGroupFactor);
}

// Resolves the name once, then visits the active and the pending emitters. For each one,
// emitter->mutex and engineMutex are taken in turn and never nested, so this walk adds no lock
// order between the two.
void WuxEngineInternal::ForEachEmitterOfGroup(const char* name, GroupAction action, float fade) {
  int32_t wanted = -1;
  {
    MutexLock lock(engineMutex);
    wanted = FindGroupLocked(name);
  }
  if (wanted < 0) return;
  // Both read locks stay held for the whole walk, since the loop iterates the maps themselves;
  // they are released in reverse order.
  emitterLock.ReadLock();
  pendingEmitterLock.ReadLock();
  for (auto* map : {&emitters, &pendingEmitters}) {
    for (auto& [id, emitter] : *map) {
      int32_t group = 0;
      {
        MutexLock lock(emitter->mutex);
        group = emitter->group;
      }
      bool member = false;
      {
        MutexLock lock(engineMutex);
        member = BelongsToGroupLocked(group, wanted);
      }
      if (!member) continue;
      if (action == kGroupStop) {
        // Called with emitter->mutex released, unlike the pause and resume requests below, which
        // are made under it.
        StopEmitter(emitter, fade);
        continue;
      }
      MutexLock lock(emitter->mutex);
      if (action == kGroupPause) {
        emitter->RequestPause(fade);
      } else {
        emitter->RequestResume(fade);
      }
    }
  }
  pendingEmitterLock.ReadUnlock();
  emitterLock.ReadUnlock();
}

int32_t WuxEngineCore::GetGroupIndex(const char* name) {
  if (!internal_) return -1;
  MutexLock lock(internal_->engineMutex);
  return internal_->FindGroupLocked(name);
}

// The parent must be a group in use, so the first group cannot come from here. Returns -1 for a
// missing name, an unused parent or a full table. Duplicate names are not refused; a lookup by
// name then finds the lowest slot.
int32_t WuxEngineCore::AddGroup(const GroupDescription& description) {
  if (!internal_ || !description.name) return -1;
  MutexLock lock(internal_->engineMutex);
  auto& groups = internal_->groups;
  if (!internal_->GroupUsedLocked(description.parent)) return -1;
  // The lowest free slot is taken before the list grows.
  int32_t index = 0;
  while (index < static_cast<int32_t>(groups.size()) && groups[index].index != -1) ++index;
  if (index > kMaxGroupIndex) return -1;
  if (index == static_cast<int32_t>(groups.size())) groups.emplace_back();
  // Bound only after emplace_back, which may move the elements.
  GroupRecord& g = groups[index];
  g.index = index;
  g.parent = description.parent;
  std::snprintf(g.name, sizeof(g.name), "%s", description.name);
  g.gain = Clamp(description.gain, kMaxGroupFactor);
  g.enabled = description.enabled != 0;
  g.pitch = Clamp(description.gainFactor, kMaxGroupFactor);
  // A disabled group fades to 0 while g.gain keeps the requested value, so enabling it later
  // brings that gain back.
  g.gainFade.Set(g.enabled ? g.gain : 0.0f, g.enabled ? g.gain : 0.0f, 0.0f, false);
  g.pitchFade.Set(g.pitch, g.pitch, 0.0f, false);
  return index;
}

// Gain, name, pitch and the enabled state are applied before the parent is examined, so a return
// of 0 for a refused parent still leaves those changes in place.
int32_t WuxEngineCore::SetGroup(int32_t index, const GroupDescription& description) {
  if (!internal_) return 0;
  MutexLock lock(internal_->engineMutex);
  auto& groups = internal_->groups;
  if (!internal_->GroupUsedLocked(index) || !description.name) return 0;
  GroupRecord& g = groups[index];
  const bool enabled = description.enabled != 0;
  if (enabled != g.enabled) {
    g.gainFade.Restart(enabled ? g.gain : 0.0f, 0.0f);
    g.enabled = enabled;
  }
  g.gain = Clamp(description.gain, kMaxGroupFactor);
  g.gainFade.Restart(g.enabled ? g.gain : 0.0f, 0.0f);
  std::snprintf(g.name, sizeof(g.name), "%s", description.name);
  g.pitch = Clamp(description.gainFactor, kMaxGroupFactor);
  g.pitchFade.Restart(g.pitch, 0.0f);

  const int32_t parent = description.parent;
  if (parent == g.parent || (index == 0 && parent == 0)) return 1;
  if (parent < 0 || parent >= static_cast<int32_t>(groups.size()) || parent == index || index == 0) return 0;
  // With 7 under 3, moving 3 under 7 is refused because 7 already belongs to 3.
  if (internal_->BelongsToGroupLocked(parent, index)) return 0;  // a cycle
  g.parent = parent;
  return 1;
}

void WuxEngineCore::StopGroup(const char* name, float fade) {
  if (internal_) internal_->ForEachEmitterOfGroup(name, WuxEngineInternal::kGroupStop, fade);
}
void WuxEngineCore::PauseGroup(const char* name, float fade) {
  if (internal_) internal_->ForEachEmitterOfGroup(name, WuxEngineInternal::kGroupPause, fade);
}
void WuxEngineCore::ResumeGroup(const char* name, float fade) {
  if (internal_) internal_->ForEachEmitterOfGroup(name, WuxEngineInternal::kGroupResume, fade);
}

void WuxEngineCore::SetGroupGainByIndex(int32_t index, float gain, float fade) {
  if (!internal_) return;
  MutexLock lock(internal_->engineMutex);
  if (!internal_->GroupUsedLocked(index)) return;
  GroupRecord& g = internal_->groups[index];
  g.gain = Clamp(gain, 1.0f);
  g.gainFade.Restart(g.enabled ? g.gain : 0.0f, fade);
}

void WuxEngineCore::SetGroupGain(const char* name, float gain, float fade) {
  const int32_t index = GetGroupIndex(name);
  if (index >= 0) SetGroupGainByIndex(index, gain, fade);
}

// Returns the gain last set for the group itself, not the momentary value of a running fade nor
// the product with its ancestors. An unknown name gives 0.
float WuxEngineCore::GetGroupGain(const char* name) {
  if (!internal_) return 0.0f;
  MutexLock lock(internal_->engineMutex);
  const int32_t index = internal_->FindGroupLocked(name);
  return index >= 0 ? internal_->groups[index].gain : 0.0f;
}

// Group 0 serves as the master; other groups reach it through their parent links.
void WuxEngineCore::SetMasterGain(float gain, float fade) { SetGroupGainByIndex(0, gain, fade); }

float WuxEngineCore::GetMasterGain() {
  if (!internal_) return 0.0f;
  MutexLock lock(internal_->engineMutex);
  return internal_->groups.empty() ? 0.0f : internal_->groups[0].gain;
}

// 3D

void WuxEngineInternal::Push3DLocked() {
  // Without a driver the changed flags stay set, so the values go out on the first push that has
  // one.
  if (!driver) return;
  for (int32_t number = 0; number < kGlobal3DCount; ++number) {
    if (!global3D.changed[number]) continue;
    // These two parameters are integers and live in ints; the others are floats in values.
    // Set3DParameter gets a bare pointer, so number alone tells which type it points to.
    if (number == kDistanceModel || number == kEnhanced3D) {
      driver->Set3DParameter(number, &global3D.ints[number]);
    } else {
      driver->Set3DParameter(number, global3D.values[number]);
    }
    global3D.changed[number] = false;
  }
}

// Gain of a source at a distance, 1.0 inside the reference distance. With reference 1 and rolloff
// 1, model 1 at distance 4 (maximum 10) gives 1 / (1 + 3) = 0.25, and model 2 at distance 3
// (maximum 5) gives 1 - 2 / 4 = 0.5. Model 3 at distance 4 with rolloff 0.5 gives 4^-0.5 = 0.5.
float DistanceGain(int32_t model, float distance, float reference, float maximum, float rolloff) {
  // Past the maximum distance the gain stops changing.
  const float d = std::min(distance, maximum);
  switch (model) {
    case 1: {
      // A zero reference would turn the quotient into 0 and mute the source, so it means no
      // attenuation.
      if (distance < reference || reference == 0.0f) return 1.0f;
      const float denominator = reference + rolloff * (d - reference);
      return denominator > 0.0f ? reference / denominator : 1.0f;
    }
    case 2:
      if (distance < reference || maximum - reference <= 0.0f) return 1.0f;
      return 1.0f - rolloff * (d - reference) / (maximum - reference);
    case 3:
      if (distance < reference || reference <= 0.0f || rolloff < 0.0f || d <= 0.0f) return 1.0f;
      return std::pow(d / reference, -rolloff);
    default:
      return 1.0f;
  }
}

// Copies the source's values under emitter->mutex, releases it, and only then reads the listener
// and the model under engineMutex, so the two are not nested.
float WuxEngineInternal::EstimateDistanceGain(EmitterObj* emitter) {
  float position[3];
  float reference = 1.0f;
  float maximum = 0.0f;
  float rolloff = 1.0f;
  int32_t mode = 0;
  {
    MutexLock lock(emitter->mutex);
    std::copy(emitter->source3D.position, emitter->source3D.position + 3, position);
    reference = emitter->source3D.values[kSourceReferenceDistance];
    maximum = emitter->source3D.values[kSourceMaxDistance];
    rolloff = emitter->source3D.values[kSourceRolloff];
    mode = emitter->source3D.mode;
  }
  MutexLock lock(engineMutex);
  const float* listener = global3D.values[kListenerPosition];
  float squared = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // In any mode but 0 the listener's position is left out: the length of the source's own
    // position is the distance.
    const float delta = position[i] - (mode == 0 ? listener[i] : 0.0f);
    squared += delta * delta;
  }
  return DistanceGain(global3D.ints[kDistanceModel], std::sqrt(squared), reference, maximum, rolloff);
}

// Banks

PriorityBank* WuxEngineInternal::BankAt(int32_t index) {
  // Null for any index out of range, which is how a negative parent index comes to mean no parent.
  return index >= 0 && index < static_cast<int32_t>(banks.size()) ? banks[index] : nullptr;
}

// Picks the entry that a full bank gives up, or null when the newcomer may not displace any. The
// pointer is into bank->entries and dies with the next change to that vector.
PriorityBank::Entry* WuxEngineInternal::ChooseVictim(PriorityBank* bank, EmitterObj* emitter, int32_t priority) {
  auto& entries = bank->entries;
  switch (bank->behaviour) {
    case kStealOldest:
      // Entries are appended, so the front one has been in the bank longest.
      return entries.empty() ? nullptr : &entries.front();
    case kStealLowestPriority:
    case kStealLowestPriorityThenOldest: {
      // Behaviour 2 also takes entries of the newcomer's own priority.
      const int64_t limit = int64_t{priority} + (bank->behaviour == kStealLowestPriorityThenOldest ? 1 : 0);
      // The strict comparison below keeps the first, thus oldest, of equal priorities. For a
      // newcomer of priority 5 and entries 5, 3, 3 the first 3 goes. If all are 5, the limit of 5
      // finds no victim, while the limit of 6 gives up the oldest. In 64 bits the added 1 cannot
      // overflow.
      int64_t lowest = limit;
      PriorityBank::Entry* victim = nullptr;
      for (auto& entry : entries) {
        if (entry.priority < lowest) {
          lowest = entry.priority;
          victim = &entry;
        }
      }
      return victim;
    }
    case kStealQuietest: {
      // Starting from the newcomer's own gain means that a louder voice is never chosen.
      float lowest = EstimateDistanceGain(emitter);
      PriorityBank::Entry* victim = nullptr;
      for (auto& entry : entries) {
        const float gain = EstimateDistanceGain(entry.emitter);
        // In a bank with a parent a tie counts and the last of equals is chosen; without one it
        // does not. A newcomer at 0.5 against entries 0.5 and 0.5 takes the second in the former
        // case and none in the latter.
        if (bank->parent ? gain <= lowest : gain < lowest) {
          lowest = gain;
          victim = &entry;
        }
      }
      return victim;
    }
    default:
      return nullptr;
  }
}

// Tests thresholds and zero limits from this bank upwards without changing anything. The priority
// is translated at each level as BankInsert does it: with overridePriority set and parentPriority
// 10, the parent sees 10 whatever the voice came with.
bool WuxEngineInternal::BankWouldAdmit(PriorityBank* bank, EmitterObj* emitter, int32_t priority) {
  for (int32_t depth = 0; bank && depth <= kMaxPlaybacks; ++depth) {
    if (priority < bank->threshold || bank->maxPlaybacks == 0) return false;
    priority = bank->overridePriority ? bank->parentPriority : priority;
    bank = bank->parent;
  }
  (void)emitter;
  return true;
}

// Enters the voice in the bank and, by recursion, in its ancestors. An ancestor's entry names in
// child the bank below it. The ancestors go first and the local entry is pushed last, so a refusal
// above leaves no entry here.
bool WuxEngineInternal::BankInsert(PriorityBank* bank, EmitterObj* emitter, PriorityBank* child, int32_t priority) {
  if (!emitter || priority < bank->threshold) return false;
  const int32_t upward = bank->overridePriority ? bank->parentPriority : priority;
  if (static_cast<int32_t>(bank->entries.size()) < bank->maxPlaybacks) {
    // A full parent may evict a voice of this very bank during the call, so no pointer into
    // entries may be kept across it.
    if (bank->parent && !BankInsert(bank->parent, emitter, bank, upward)) return false;
    bank->entries.push_back({emitter, child, priority});
    return true;
  }
  PriorityBank::Entry* victim = ChooseVictim(bank, emitter, priority);
  if (!victim) return false;
  // Settle the ancestors first: a voice is stolen only for a newcomer that gets in.
  if (bank->parent && !BankWouldAdmit(bank->parent, emitter, upward)) return false;
  // Saved now because BankRemove erases the entry that victim points to.
  EmitterObj* evicted = victim->emitter;
  // Removing the victim from the ancestors as well frees the places the newcomer needs there.
  BankRemove(bank, evicted, true, true, true);
  if (bank->parent && !BankInsert(bank->parent, emitter, bank, upward)) return false;
  bank->entries.push_back({emitter, child, priority});
  return true;
}

// Erases the voice here and then in the banks above, below or both. The recursive calls keep to
// one direction, so they cannot bounce between parent and child. Returns false if the voice has no
// entry here.
bool WuxEngineInternal::BankRemove(PriorityBank* bank, EmitterObj* emitter, bool stop, bool upward, bool downward) {
  auto& entries = bank->entries;
  auto it = std::find_if(entries.begin(), entries.end(), [&](const PriorityBank::Entry& e) { return e.emitter == emitter; });
  if (it == entries.end()) return false;
  // Copied because erase invalidates the iterator, and child is needed afterwards.
  const PriorityBank::Entry entry = *it;
  entries.erase(it);
  // Ancestors only drop their entry; the voice's own state is changed solely at the bottom of the
  // chain.
  if (upward && bank->parent) BankRemove(bank->parent, emitter, false, true, false);
  if (downward) {
    // A child means that the voice entered through a lower bank, so the removal continues there.
    // Without one this is the bank it was inserted into, and here inBank is cleared and the stop
    // requested.
    if (entry.child) {
      BankRemove(entry.child, emitter, stop, false, true);
    } else {
      MutexLock lock(emitter->mutex);
      emitter->inBank = false;
      if (stop) emitter->RequestStop(kEvictionFade);
    }
  }
  return true;
}

// Drops voices that are neither playing, paused nor asked to play. Entries with a child are passed
// over: the sweep of the lower bank removes them from here through the upward pass.
void WuxEngineInternal::BankSweep(PriorityBank* bank) {
  auto& entries = bank->entries;
  for (size_t i = 0; i < entries.size();) {
    const PriorityBank::Entry entry = entries[i];
    bool idle = false;
    if (!entry.child) {
      // The lock ends with this block because BankRemove takes the same mutex.
      MutexLock lock(entry.emitter->mutex);
      idle = entry.emitter->current != kStatePlaying && entry.emitter->requested != kStatePlaying &&
             entry.emitter->current != kStatePaused;
    }
    if (idle) {
      BankRemove(bank, entry.emitter, false, true, true);
    } else {
      // The index moves only when nothing was erased, since an erase shifts the next entry into
      // place i.
      ++i;
    }
  }
}

// Compares whole labels without regard to case; the first match wins.
int32_t WuxEngineCore::GetPriorityBankIndex(const char* label) {
  if (!internal_ || !label) return -1;
  MutexLock lock(internal_->bankMutex);
  for (size_t i = 0; i < internal_->banks.size(); ++i) {
    if (strcasecmp(internal_->banks[i]->label.c_str(), label) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t WuxEngineCore::AddPriorityBank(const PriorityBankDescription& description) {
  if (!internal_) return 0;
  if (!description.label) return -1;
  MutexLock lock(internal_->bankMutex);
  auto* bank = new PriorityBank;
  bank->label = description.label;
  bank->threshold = description.threshold;
  bank->maxPlaybacks = ClampPlaybacks(description.maxPlaybacks);
  bank->behaviour = description.behaviour;
  bank->parent = internal_->BankAt(description.parent);  // an index naming no bank: no parent
  bank->overridePriority = description.hasPriority != 0;
  bank->parentPriority = description.priority;
  bank->entries.reserve(static_cast<size_t>(bank->maxPlaybacks));
  internal_->banks.push_back(bank);
  return static_cast<int32_t>(internal_->banks.size()) - 1;
}

// Bank 0 never gets a new parent. For other banks a parent index that names no bank, the bank
// itself or one of its descendants leaves the parent as it was; the remaining fields are still
// updated and 1 is returned.
int32_t WuxEngineCore::SetPriorityBank(int32_t index, const PriorityBankDescription& description) {
  if (!internal_ || !description.label) return 0;
  MutexLock lock(internal_->bankMutex);
  PriorityBank* bank = internal_->BankAt(index);
  if (!bank) return 0;
  if (strcasecmp(bank->label.c_str(), description.label) != 0) bank->label = description.label;
  PriorityBank* parent = internal_->BankAt(description.parent);
  if (index != 0 && parent && parent != bank && parent != bank->parent) {
    bool ancestor = false;
    // Climbs from the proposed parent. Meeting this bank on the way means the link would close a
    // loop, and the recursion in BankInsert relies on chains that end.
    for (PriorityBank* p = parent; p; p = p->parent) ancestor = ancestor || p == bank;
    // The bank is emptied, stopping its voices, while bank->parent still names the old parent;
    // after the switch the upward removal would miss the entries in the old ancestors.
    if (!ancestor) {
      while (!bank->entries.empty()) internal_->BankRemove(bank, bank->entries.back().emitter, true, true, true);
      bank->parent = parent;
    }
  }
  bank->threshold = description.threshold;
  // Lowering the limit evicts nothing by itself. With 4 entries and a new limit of 2, an insert
  // swaps one voice for another and the count falls only as voices leave.
  bank->maxPlaybacks = ClampPlaybacks(description.maxPlaybacks);
  bank->behaviour = description.behaviour;
  bank->parentPriority = description.priority;
  bank->overridePriority = description.hasPriority != 0;
  bank->entries.reserve(static_cast<size_t>(bank->maxPlaybacks));
  return 1;
}

}  // namespace wux
