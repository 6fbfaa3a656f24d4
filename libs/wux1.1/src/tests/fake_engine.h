/*
 * Replaces the audio engine behind WuxEngine with bookkeeping that a test can steer and inspect.
 * The maker set by Install builds an engine on the shared log pointer and publishes it as the
 * current one. LoadSound and CreateEmitterFor file objects under ids from one counter and return
 * handles; later calls look the id up again and change the recorded state, and most of them write
 * a log line first. Nothing is rendered and no time passes, so a voice changes state through
 * engine calls, FinishAll or SetState. Tests fill in failing files and durations before loading,
 * then read the log or the accessors.
 */
#pragma once

// A scriptable audio engine for tests of the engine's users: it keeps loaded data, voices with
// their states, groups, banks, bus effects, generators and the routing, records every call as a
// line of text in a log the test owns (so the log outlives the engine), and counts handle
// references inside its objects. The objects die with the engine, so a handle that outlives it
// touches freed memory and AddressSanitizer reports it.
//
// Install it with FakeEngine::Install(&log) before the engine is first asked for; the manager
// that owns the engine releases it. Voice states: 0 initial, 1 playing, 2 paused, 3 stopped.

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "libs/wux1.1/src/wux.h"

namespace wux::testing {

// The engine writes here through a raw pointer up to the end of its destructor, which still adds a
// line and raises enginesDestroyed. Declare the log so that it is destroyed after the engine.
struct FakeEngineLog {
  std::vector<std::string> calls;
  int32_t enginesMade = 0;
  int32_t enginesDestroyed = 0;

  // The calls that start with the prefix, in order.
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      // Compares text, not call names: the prefix "Stop" finds both "Stop 3 0" and "StopGroup
      // music 0", while "Stop " with the space finds the first alone. An empty prefix matches
      // every line.
      if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
    }
    return found;
  }
  // Needs the whole line, with floats as %g prints them: a fade of 0.5 on voice 3 is "Stop 3 0.5",
  // and a fade of 1.0 ends in "1".
  bool Has(const std::string& call) const {
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }
};

class FakeEngine : public WuxEngine {
 public:
  enum State : int32_t { kInitial = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };

  // Base of the objects that handles point to. The count is for inspection: reaching zero deletes
  // nothing, because the engine's maps own the objects.
  struct Object : HandledObject {
    int32_t refs = 0;
    void AddRef() override { ++refs; }
    void Release() override {
      if (refs > 0) --refs;
    }
  };
  struct Data : Object {
    int32_t id = 0;
    std::string file;
    // Keeps the load's soundIndex, which GetDataSourceGroup hands back. The default equals that
    // method's answer for an unknown handle.
    int32_t userValue = -1;
    float duration = 0.0f;
  };
  struct Voice : Object {
    int32_t id = 0;
    // An id rather than a pointer; GetDataSourceOf looks it up in data_.
    int32_t dataId = 0;
    int32_t group = 0;
    int32_t state = kInitial;
    bool loop = false;
    float gain = 1.0f;
    float cursor = 0.0f;
    float x = 0, y = 0, z = 0;
    // Name from the latest PlayFromSegment. A later Play leaves it in place.
    std::string segment;
  };
  struct Group {
    std::string name;
    float gain = 1.0f;
  };

  // Seeds slot 0 of both lists. The master gain methods index groups_[0] without a check, so the
  // group list must never be empty. The first AddGroup or AddPriorityBank therefore returns 1.
  explicit FakeEngine(FakeEngineLog* log) : log_(log) {
    ++log_->enginesMade;
    groups_.push_back({"master", 1.0f});
    banks_.push_back("default");
  }
  ~FakeEngine() override {
    // Runs in the destructor body, before the maps are destroyed, so the count still covers the
    // handles that are outstanding. A test can look for "~FakeEngine held 0".
    Log("~FakeEngine held %d", HeldReferences());
    ++log_->enginesDestroyed;
    // A newer engine may already have taken the slot, and its pointer must survive the death of an
    // older one.
    if (s_current == this) s_current = nullptr;
  }

  // Puts fake engines behind the accessor; each records into `log`. `onMake` runs before each
  // is made (to see what exists when the engine is first asked for).
  static void Install(FakeEngineLog* log, void (*onMake)() = nullptr) {
    s_log = log;
    s_onMake = onMake;
    // The maker captures nothing and reads the statics when it runs. A second Install therefore
    // redirects engines made afterwards, while an existing engine keeps the log it was built with.
    SetEngineMaker([]() -> WuxEngine* {
      if (s_onMake) s_onMake();
      s_current = new FakeEngine(s_log);
      return s_current;
    });
  }
  // Resets the maker alone. A living engine stays alive and Current() still returns it.
  static void Uninstall() { SetEngineMaker(nullptr); }
  // The fake engine alive now, or null.
  static FakeEngine* Current() { return s_current; }

  // ---- Script
  // Loads of this file fail.
  std::set<std::string> failingFiles;
  // Durations by file name (seconds); others 0.
  std::map<std::string, float> durations;

  // Gives null for an invalid handle or an unknown id. Sounds and voices draw ids from the same
  // counter, so the id of a sound never finds a voice, nor the reverse.
  Voice* FindVoice(const Handle& handle) {
    auto it = voices_.find(handle.GetIdLow());
    return handle.IsValid() && it != voices_.end() ? it->second.get() : nullptr;
  }
  Data* FindData(const Handle& handle) {
    auto it = data_.find(handle.GetIdLow());
    return handle.IsValid() && it != data_.end() ? it->second.get() : nullptr;
  }
  // Every voice ends as a finished sound would.
  void FinishAll() {
    // Also stops voices that were never started or are paused, and writes nothing to the log.
    for (auto& [id, voice] : voices_) voice->state = kStopped;
  }
  // Forces a state without a log line and without the rules of the calls, such as Pause acting on
  // playing voices alone. An unknown handle is ignored.
  void SetState(const Handle& voice, int32_t state) {
    if (Voice* v = FindVoice(voice)) v->state = state;
  }
  // Handle references held on every object of the engine.
  int32_t HeldReferences() const {
    int32_t held = 0;
    for (const auto& [id, data] : data_) held += data->refs;
    for (const auto& [id, voice] : voices_) held += voice->refs;
    return held;
  }
  const std::vector<Group>& Groups() const { return groups_; }
  const std::vector<Generator*>& Generators() const { return generators_; }
  BusEffect* BusEffectOf(const std::string& bus) const {
    auto it = busEffects_.find(bus);
    return it == busEffects_.end() ? nullptr : it->second;
  }
  const std::map<int32_t, std::unique_ptr<Voice>>& Voices() const { return voices_; }
  int32_t DataCount() const { return static_cast<int32_t>(data_.size()); }
  bool IsInitialized() const { return initialized_; }

  // ---- The facade
  void Initialize() override {
    Log("Initialize");
    // No other method checks this flag, so calls made before Initialize behave the same; a test
    // has to ask IsInitialized.
    initialized_ = true;
  }
  // The 3D parameter and listener setters store nothing. Their log lines are the one trace a test
  // can check.
  void Set3DParameterFloat(int32_t number, float value) override { Log("Set3DParameterFloat %d %g", number, value); }
  void Set3DParameterInt(int32_t number, int32_t value) override { Log("Set3DParameterInt %d %d", number, value); }
  void SetListenerPosition(float x, float y, float z) override { Log("SetListenerPosition %g %g %g", x, y, z); }
  void SetListenerOrientation(float ax, float ay, float az, float ux, float uy, float uz) override {
    Log("SetListenerOrientation %g %g %g %g %g %g", ax, ay, az, ux, uy, uz);
  }

  DataHandle LoadSound(const SoundLoadParams& params) override {
    const std::string file = params.streamParameter ? params.streamParameter : "";
    Log("LoadSound %s", file.c_str());
    // Comes after the log line, so a refused load is still recorded. It returns an empty handle
    // and uses up no id.
    if (failingFiles.count(file)) return {};
    auto data = std::make_unique<Data>();
    // Ids start at 1 and are shared with voices: the first sound is 1 and an emitter made next is
    // 2. These are the numbers seen in the log.
    data->id = nextId_++;
    data->file = file;
    data->userValue = params.soundIndex;
    auto d = durations.find(file);
    // Copied at load time, so changing the durations map later does not affect sounds already
    // loaded.
    data->duration = d == durations.end() ? 0.0f : d->second;
    // Taken before the move, which leaves the unique_ptr null.
    Data* raw = data.get();
    data_[raw->id] = std::move(data);
    return DataHandle(raw->id, 0, raw);
  }
  int32_t GetDataSourceGroup(const DataHandle& handle) override {
    Data* data = FindData(handle);
    return data ? data->userValue : -1;
  }
  float GetDuration(const DataHandle& handle) override {
    Data* data = FindData(handle);
    return data ? data->duration : 0.0f;
  }
  EmitterHandle CreateEmitterFor(const DataHandle& handle, const EmitterParams& params) override {
    Data* data = FindData(handle);
    // Logged before the check, so an attempt on an unknown sound shows up with id -1. The new
    // voice stays in kInitial until it is played, which IsDone reports as done.
    Log("CreateEmitterFor %d sound %d", data ? data->id : -1, params.soundIndex);
    if (!data) return {};
    auto voice = std::make_unique<Voice>();
    voice->id = nextId_++;
    voice->dataId = data->id;
    voice->group = params.groupIndex;
    voice->loop = params.loop != 0;
    Voice* raw = voice.get();
    voices_[raw->id] = std::move(voice);
    return EmitterHandle(raw->id, 1, raw);
  }
  int32_t GetEmittersOf(const DataHandle& handle, EmitterHandle* out, int32_t capacity) override {
    Data* data = FindData(handle);
    int32_t written = 0;
    // Walks in id order, which is creation order, and includes stopped voices because they stay in
    // the map. With three voices and a capacity of 2 it returns 2, not the total. An unknown sound
    // or a null array gives 0.
    for (auto& [id, voice] : voices_) {
      if (!data || !out || written >= capacity) break;
      if (voice->dataId == data->id) out[written++] = EmitterHandle(voice->id, 1, voice.get());
    }
    return written;
  }
  DataHandle GetDataSourceOf(const EmitterHandle& handle) override {
    Voice* voice = FindVoice(handle);
    auto it = voice ? data_.find(voice->dataId) : data_.end();
    return it == data_.end() ? DataHandle() : DataHandle(it->second->id, 0, it->second.get());
  }
  void Play(const EmitterHandle& handle, bool loop, float fade) override {
    Log("Play %d %d %g", handle.GetIdLow(), loop ? 1 : 0, fade);
    if (Voice* v = FindVoice(handle)) {
      // Starts the voice from any state and replaces the loop flag chosen at creation. The fade is
      // logged and has no other effect.
      v->state = kPlaying;
      v->loop = loop;
    }
  }
  void PlayFromSegment(const EmitterHandle& handle, const char* segment, float fade) override {
    Log("PlayFromSegment %d %s %g", handle.GetIdLow(), segment ? segment : "", fade);
    if (Voice* v = FindVoice(handle)) {
      v->state = kPlaying;
      v->segment = segment ? segment : "";
    }
  }
  void SetPlayCursor(const EmitterHandle& handle, float value) override {
    Log("SetPlayCursor %d %g", handle.GetIdLow(), value);
    if (Voice* v = FindVoice(handle)) v->cursor = value;
  }
  void Stop(const EmitterHandle& handle, float fade) override {
    Log("Stop %d %g", handle.GetIdLow(), fade);
    if (Voice* v = FindVoice(handle)) v->state = kStopped;
  }
  void Pause(const EmitterHandle& handle, float fade) override {
    Log("Pause %d %g", handle.GetIdLow(), fade);
    // A stopped or unstarted voice keeps its state, so a later ResumeGroup cannot start it by
    // accident.
    if (Voice* v = FindVoice(handle); v && v->state == kPlaying) v->state = kPaused;
  }
  bool IsPlaying(const EmitterHandle& handle) override {
    Voice* v = FindVoice(handle);
    return v && v->state == kPlaying;
  }
  bool IsDone(const EmitterHandle& handle) override {
    Voice* v = FindVoice(handle);
    // An unknown voice and one never played count as done; a paused one does not.
    return !v || v->state == kStopped || v->state == kInitial;
  }
  void SetPosition(const EmitterHandle& handle, float x, float y, float z) override {
    Log("SetPosition %d %g %g %g", handle.GetIdLow(), x, y, z);
    if (Voice* v = FindVoice(handle)) {
      v->x = x;
      v->y = y;
      v->z = z;
    }
  }
  void SetGain(const EmitterHandle& handle, float gain, float fade) override {
    Log("SetGain %d %g %g", handle.GetIdLow(), gain, fade);
    if (Voice* v = FindVoice(handle)) v->gain = gain;
  }
  void SetLoop(const EmitterHandle& handle, bool loop) override {
    Log("SetLoop %d %d", handle.GetIdLow(), loop ? 1 : 0);
    if (Voice* v = FindVoice(handle)) v->loop = loop;
  }
  void SetEmitterParameter(const EmitterHandle& handle, int32_t number, float value) override {
    Log("SetEmitterParameter %d %d %g", handle.GetIdLow(), number, value);
  }
  int32_t GetGroupOf(const EmitterHandle& handle) override {
    Voice* v = FindVoice(handle);
    return v ? v->group : 0;
  }

  int32_t GetGroupIndex(const char* name) override {
    if (!name) return -1;
    for (size_t i = 0; i < groups_.size(); ++i) {
      // Ignores ASCII case and compares at most 31 characters, so two longer names that agree in
      // the first 31 are the same group. The lowest index wins.
      if (strncasecmp(groups_[i].name.c_str(), name, 31) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t SetGroup(int32_t index, const GroupDescription& group) override {
    // Here 0 means refused and 1 means done; neither is an index. Index 0 may be replaced too, and
    // the master gain then works on the new entry.
    if (index < 0 || index >= static_cast<int32_t>(groups_.size())) return 0;
    groups_[index] = {group.name ? group.name : "", group.gain};
    return 1;
  }
  int32_t AddGroup(const GroupDescription& group) override {
    // Adds without looking for duplicates. A second group of the same name gets its own index, but
    // lookups by name still find the first.
    groups_.push_back({group.name ? group.name : "", group.gain});
    return static_cast<int32_t>(groups_.size()) - 1;
  }
  int32_t GetPriorityBankIndex(const char* label) override {
    for (size_t i = 0; label && i < banks_.size(); ++i) {
      // Compares the full label, unlike group names. A null label fails the loop condition and
      // yields -1.
      if (strcasecmp(banks_[i].c_str(), label) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t SetPriorityBank(int32_t index, const PriorityBankDescription& bank) override {
    if (index < 0 || index >= static_cast<int32_t>(banks_.size())) return 0;
    banks_[index] = bank.label ? bank.label : "";
    return 1;
  }
  int32_t AddPriorityBank(const PriorityBankDescription& bank) override {
    banks_.push_back(bank.label ? bank.label : "");
    return static_cast<int32_t>(banks_.size()) - 1;
  }

  void StopGroup(const char* name, float fade) override {
    Log("StopGroup %s %g", name ? name : "", fade);
    ForGroup(name, [](Voice& v) { v.state = kStopped; });
  }
  void PauseGroup(const char* name, float fade) override {
    Log("PauseGroup %s %g", name ? name : "", fade);
    ForGroup(name, [](Voice& v) {
      // Skips voices that are not playing, so that ResumeGroup does not start stopped ones.
      if (v.state == kPlaying) v.state = kPaused;
    });
  }
  void ResumeGroup(const char* name, float fade) override {
    Log("ResumeGroup %s %g", name ? name : "", fade);
    ForGroup(name, [](Voice& v) {
      // Also wakes voices paused one by one, since the state does not tell who paused them.
      if (v.state == kPaused) v.state = kPlaying;
    });
  }
  void SetGroupGain(const char* name, float gain, float fade) override {
    Log("SetGroupGain %s %g %g", name ? name : "", gain, fade);
    const int32_t index = GetGroupIndex(name);
    // Stored as given and kept apart from the voices' own gains. The value is not clamped, whereas
    // the master gain is.
    if (index >= 0) groups_[index].gain = gain;
  }
  float GetGroupGain(const char* name) override {
    const int32_t index = GetGroupIndex(name);
    return index >= 0 ? groups_[index].gain : 0.0f;
  }
  void SetMasterGain(float gain, float fade) override {
    Log("SetMasterGain %g %g", gain, fade);
    // Clamps to 0..1, so 1.5 is stored as 1. The log line keeps the value as passed.
    groups_[0].gain = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
  }
  float GetMasterGain() override { return groups_[0].gain; }

  bool SetBusDSP(const char* bus, BusEffect* effect) override {
    Log("SetBusDSP %s", bus ? bus : "");
    if (!bus || !effect) return false;
    // Replaces an earlier effect on the same bus. The engine does not own the effect, and bus
    // names are case-sensitive here.
    busEffects_[bus] = effect;
    return true;
  }
  bool ClearBusDSP(const char* bus) override {
    Log("ClearBusDSP %s", bus ? bus : "");
    return bus && busEffects_.erase(bus) != 0;
  }
  void SetRoutingVolumeFade(const char* bus, const char* target, int32_t mode, float dry, float wet) override {
    Log("SetRoutingVolumeFade %s %s %d %g %g", bus ? bus : "", target ? target : "", mode, dry, wet);
  }
  bool AttachGeneratorToBus(Generator* generator, const char* bus) override {
    Log("AttachGeneratorToBus %s", bus ? bus : "");
    if (!generator) return false;
    // The bus goes to the log alone, and a generator attached twice is listed twice.
    generators_.push_back(generator);
    return true;
  }
  void DetachGenerator(Generator* generator) override {
    Log("DetachGenerator");
    for (auto it = generators_.begin(); it != generators_.end(); ++it) {
      if (*it == generator) {
        // Removes one entry and leaves at once, because erase invalidates the iterator.
        generators_.erase(it);
        return;
      }
    }
  }

 private:
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // Lines are cut at 255 characters, so a call with a long path may not equal the full text a
    // test expects.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_->calls.emplace_back(line);
  }
  // Compares the exact index: "master" reaches the voices of group 0, not those of other groups. A
  // null or unknown name changes nothing.
  template <typename F>
  void ForGroup(const char* name, F change) {
    const int32_t index = GetGroupIndex(name);
    if (index < 0) return;
    for (auto& [id, voice] : voices_) {
      if (voice->group == index) change(*voice);
    }
  }

  // Shared by the whole process and not reset between tests; a new Install replaces the log and
  // the hook.
  static inline FakeEngineLog* s_log = nullptr;
  static inline FakeEngine* s_current = nullptr;
  static inline void (*s_onMake)() = nullptr;

  FakeEngineLog* log_;
  bool initialized_ = false;
  int32_t nextId_ = 1;
  // Handles carry raw pointers to these objects. Each sits in its own allocation, so adding more
  // entries does not move it.
  std::map<int32_t, std::unique_ptr<Data>> data_;
  std::map<int32_t, std::unique_ptr<Voice>> voices_;
  std::vector<Group> groups_;
  std::vector<std::string> banks_;
  std::map<std::string, BusEffect*> busEffects_;
  std::vector<Generator*> generators_;
};

}  // namespace wux::testing
