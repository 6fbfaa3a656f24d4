/*
 * Plays the events of a sound pack through the wux engine and controls them afterwards by id, by
 * sound name or by group. An event name is resolved to a sound index, GetDataSource loads and
 * caches that sound's data, an emitter is created from it, and Record files the emitter under a
 * new id. Later calls find the emitter through that id until Update removes it once the engine
 * reports it done. LoadSoundPack has to run before anything can be played, since it starts the
 * engine and fills the pack. Group calls also reach the attached generators, and a reverb on the
 * auxiliary bus is faded in and out for tunnels.
 */
#include "engine/ext/sound_mgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "libs/wux1.1/src/wux_memory.h"

// Both allocation hooks use malloc and the release hook uses free, so they must be changed
// together: a block from one has to suit the other.
void* SoundAllocHook(size_t size, int, const char*, const char*) { return std::malloc(size); }
void* SoundAllocHookSimple(size_t size) { return std::malloc(size); }
void SoundFreeHook(void* block) { std::free(block); }

namespace kovo {

namespace {

constexpr float kSecondsPerMs = 0.001f;
constexpr int32_t kMasterGroup = 0;

// The engine's global 3D settings.
constexpr int32_t kDistanceModelSetting = 2;
constexpr int32_t kDistanceModel = 2;
constexpr int32_t kDopplerFactorSetting = 0;
constexpr float kDopplerFactor = 2.0f;
constexpr int32_t kSpeedOfSoundSetting = 1;
constexpr float kSpeedOfSound = 1497.0f;
constexpr int32_t kEnhanced3DSetting = 3;

constexpr int32_t kRoutingBothGains = 2;
constexpr const char* kExteriorPreset = "Exterior";
constexpr const char* kTunnelPreset = "Tunnel";

constexpr const char* kVoicePrefix = "ev_vo_";
// Indexed by the values of Speaker, as kUrgencies is by Urgency, so names and enumerators must
// keep the same order.
constexpr const char* kSpeakers[] = {"getaway_girl", "cop", "dispatch"};
constexpr const char* kUrgencies[] = {"high", "med", "low"};
enum Speaker { kGetawayGirl = 0, kCop = 1, kDispatch = 2 };
enum Urgency { kHigh = 0, kMed = 1, kLow = 2 };

// Callers give times in milliseconds while the engine takes seconds: 250 becomes 0.25.
float Seconds(uint32_t ms) { return static_cast<float>(ms) * kSecondsPerMs; }

// The engine comes after the host memory functions, so every block it takes is theirs.
wux::WuxEngine* TakeEngine() {
  wux::SetAllocHooks(&SoundAllocHook, &SoundFreeHook);
  return GetWuxEngine();
}

// Valid only for a pointer that was an IStream* when it became void*, which is what SoundFileOpen
// returns.
stream::IStream* AsStream(void* handle) { return static_cast<stream::IStream*>(handle); }

// Builds, for example, "ev_vo_cop_hello_high" from the line "hello", kCop and kHigh. Both numbers
// index the tables unchecked.
std::string VoiceEventName(const String& line, int32_t speaker, int32_t urgency) {
  std::string name = kVoicePrefix;
  name += kSpeakers[speaker];
  name += '_';
  name += line.View();
  name += '_';
  name += kUrgencies[urgency];
  return name;
}

}  // namespace

SoundMgr* SoundMgr::s_instance = nullptr;

// Members are initialised in the order of their declaration, so m_engine has to be declared before
// m_soundPack, which is constructed from it. The seed is the logic time divided by 1000, so it
// changes only once in that many milliseconds.
SoundMgr::SoundMgr()
    : m_engine(TakeEngine()),
      m_soundPack(std::in_place, m_engine),
      m_reverbSend(0.0f, 1000),
      m_random(static_cast<uint32_t>(GetLogicTimeMs() / 1000)) {
  s_instance = this;
  m_enabled = true;
}

// Everything that names engine objects goes before the engine: the handles, the pack, the
// generators' attachments and the reverb on "AUX1".
SoundMgr::~SoundMgr() {
  m_playing.clear();
  m_dataCache.clear();
  // Reset by hand because a member would otherwise be destroyed only after this body, when the
  // engine has already been released.
  m_soundPack.reset();
  if (m_engine) {
    for (const GeneratorEntry& entry : m_generators) m_engine->DetachGenerator(entry.attached);
    if (m_reverbInstalled) m_engine->ClearBusDSP(kAuxBus);
  }
  m_generators.clear();
  wux::WuxEngine::ReleaseEngine();
  m_engine = nullptr;
  if (s_instance == this) s_instance = nullptr;
}

void SoundMgr::LoadSoundPack() {
  m_engine->Initialize();
  m_engine->Set3DParameterInt(kDistanceModelSetting, kDistanceModel);
  m_engine->Set3DParameterFloat(kDopplerFactorSetting, kDopplerFactor);
  m_engine->Set3DParameterFloat(kSpeedOfSoundSetting, kSpeedOfSound);
  m_engine->Set3DParameterInt(kEnhanced3DSetting, 1);
  // Installed before the pack is loaded, so that files the library opens through its hooks come
  // from the game's streams.
  wux::SetFileHooks(GetFileHooks());
  if (m_soundPack->LoadXML(kSoundPackName)) {
    m_soundPack->RegisterBanks();
    m_soundPack->RegisterGroups();
  } else if (stream::StreamMgr::GetInstance().Exists(String(kSoundPackName))) {
    log::RefuseDataFile(kSoundPackName, "is no sound pack the game can read (no sound plays)");
  }
}

// Run for its side effect of filling the data cache. A sound that fails is reported by
// GetDataSource and does not stop the rest.
void SoundMgr::PreloadAll() {
  const int32_t count = m_soundPack->GetSoundCount();
  for (int32_t i = 0; i < count; ++i) GetDataSource(i);
}

void SoundMgr::Update(uint32_t frameMs, const math::Vec3& position, const math::Vec3& lookAt,
                      const math::Vec3& up) {
  if (!m_enabled) return;
  // The application's frame time when there is one (in microseconds there).
  const Application* application = GetApplication();
  // Whole milliseconds only: a step of 16667 microseconds counts as 16.
  const uint32_t stepMs = application ? application->GetStepTime().value / 1000 : frameMs;
  // Without the cap, a step beyond INT32_MAX would turn negative in the cast and lengthen the
  // countdown. Half the range also keeps the subtraction from overflowing.
  m_pruneCountdownMs -= static_cast<int32_t>(std::min<uint32_t>(stepMs, INT32_MAX / 2));
  if (m_engine) {
    m_engine->SetListenerPosition(position.x, position.y, position.z);
    m_engine->SetListenerOrientation(lookAt.x, lookAt.y, lookAt.z, up.x, up.y, up.z);
  }
  // The listener is moved on each call, but finished sounds are looked for only once per interval.
  if (m_pruneCountdownMs > 0) return;
  m_pruneCountdownMs = kPruneIntervalMs;
  for (auto it = m_playing.begin(); it != m_playing.end();) {
    // Erasing returns the following entry, so the walk continues without touching the removed one.
    // From then on the id is unknown to the manager.
    it = m_engine->IsDone(it->second.emitter) ? m_playing.erase(it) : std::next(it);
  }
}

// ---- Loading

wux::DataHandle SoundMgr::GetDataSource(int32_t soundIndex) {
  const auto found = m_dataCache.find(soundIndex);
  if (found != m_dataCache.end()) return found->second;
  // The entry is made first so that LoadData can fill it in place. On failure it is erased again
  // at the end, so the cache holds no null handles and the next request tries the load once more.
  wux::DataHandle& entry = m_dataCache[soundIndex];
  if (LoadData(soundIndex, &entry)) return entry;
  const char* name = nullptr;
  wux::SoundLoadParams params;
  // The silent stand-in of a missing engine loads nothing, by design: no file of it is refused.
  const bool silent = m_engine == nullptr || typeid(*m_engine) == typeid(wux::WuxEngine);
  // Naming the file needs both its stream parameter and the sound's name; if either is lacking,
  // only the index is printed.
  if (!silent && m_soundPack->GetSoundLoadInfo(soundIndex, &params) && params.streamParameter != nullptr &&
      m_soundPack->GetSoundName(soundIndex, &name) && name) {
    // The file is said once, however many of its sounds are asked for and however often.
    log::RefuseDataFile(params.streamParameter, "gives no sound the game can play (%s is one)", name);
  } else if (!silent) {
    std::printf("Could not load sound #%d\n", soundIndex);
  }
  m_dataCache.erase(soundIndex);
  return m_nullData;
}

bool SoundMgr::LoadData(int32_t soundIndex, wux::DataHandle* data) {
  wux::SoundLoadParams params;
  if (!m_soundPack->GetSoundLoadInfo(soundIndex, &params)) return false;
  *data = m_engine->LoadSound(params);
  // The engine signals failure through a null handle, which is turned into false here.
  return !(*data == m_nullData);
}

// ---- Playing

int32_t SoundMgr::PlaySound(const String& name, const math::Vec3& position, uint32_t fadeMs) {
  // 0 means that sound is switched off and -1 that the event or its data could not be had;
  // PlayData follows the same scheme.
  if (!m_enabled) return 0;
  wux::EmitterParams params;
  if (!m_soundPack->ResolveEvent(name.c_str(), &params)) return -1;
  // Only the sound index of the resolved parameters is used; PlayData fetches the sound's own
  // parameters from the pack.
  const wux::DataHandle data = GetDataSource(params.soundIndex);
  if (data == m_nullData) return -1;
  return PlayData(data, position, fadeMs, 0.0f);
}

int32_t SoundMgr::PlayData(const wux::DataHandle& data, const math::Vec3& position, uint32_t fadeMs,
                           float cursorMs) {
  if (!m_enabled) return 0;
  wux::EmitterParams params;
  if (!m_soundPack->GetSoundInfo(m_engine->GetDataSourceGroup(data), &params)) return -1;
  const wux::EmitterHandle emitter = m_engine->CreateEmitterFor(data, params);
  // Placed before it starts, so that no part of it is heard from another position.
  m_engine->SetPosition(emitter, position.x, position.y, position.z);
  m_engine->Play(emitter, params.loop != 0, Seconds(fadeMs));
  // The engine's cursor is in seconds.
  m_engine->SetPlayCursor(emitter, cursorMs * 0.001f);
  return Record(params, emitter);
}

// Follows the same path as PlaySound followed by PlayData, but starts at a named segment and
// passes on neither a position nor the loop flag.
int32_t SoundMgr::PlayEventFromSegment(const String& name, const String& segment, uint32_t fadeMs) {
  if (!m_enabled) return 0;
  wux::EmitterParams resolved;
  if (!m_soundPack->ResolveEvent(name.c_str(), &resolved)) return -1;
  const wux::DataHandle data = GetDataSource(resolved.soundIndex);
  if (data == m_nullData) return -1;
  wux::EmitterParams params;
  if (!m_soundPack->GetSoundInfo(m_engine->GetDataSourceGroup(data), &params)) return -1;
  const wux::EmitterHandle emitter = m_engine->CreateEmitterFor(data, params);
  m_engine->PlayFromSegment(emitter, segment.c_str(), Seconds(fadeMs));
  return Record(params, emitter);
}

// Ids only count upwards, so a pruned id is not handed to the next sound. The parameters are kept
// beside the emitter because StopEvent finds its sounds by their index.
int32_t SoundMgr::Record(const wux::EmitterParams& params, const wux::EmitterHandle& emitter) {
  const int32_t id = m_nextSoundId++;
  m_playing[id] = PlayingSound{params, emitter};
  return id;
}

int32_t SoundMgr::PlayVoice(const String& line, bool withPolice, const math::Vec3& position, uint32_t fadeMs) {
  if (!m_enabled) return 0;
  // Both numbers are drawn every time, so the sequence does not depend on what plays.
  const uint32_t speakerDraw = m_random.Next() % 100u;
  // A draw lies between 0 and 99. With police, 0 to 32 picks the cop, 33 to 65 dispatch and 66 to
  // 99 the getaway girl; without police it is always the girl. For the urgency, 0 to 19 is low, 20
  // to 49 medium and 50 to 99 high.
  const uint32_t urgencyDraw = m_random.Next() % 100u;
  int32_t speaker = kGetawayGirl;
  if (withPolice && speakerDraw <= 32) speaker = kCop;
  else if (withPolice && speakerDraw <= 65) speaker = kDispatch;
  const int32_t urgency = urgencyDraw <= 19 ? kLow : urgencyDraw <= 49 ? kMed : kHigh;
  // One voice at a time: a new line is dropped, not queued, while the voice group plays.
  if (IsGroupPlaying(kGroupVoice)) return -1;

  // The order of fallback: the drawn pair, then the same speaker from high to low, then the
  // permitted speakers from high to low. That makes 13 tries with police and 7 without. Pairs may
  // occur twice, which costs only a repeated lookup.
  std::vector<std::pair<int32_t, int32_t>> candidates = {{speaker, urgency}};
  for (int32_t u = kHigh; u <= kLow; ++u) candidates.emplace_back(speaker, u);
  // A count of 1 leaves only index 0, so the getaway girl must stay the first speaker.
  const int32_t speakerCount = withPolice ? 3 : 1;
  for (int32_t s = 0; s < speakerCount; ++s) {
    for (int32_t u = kHigh; u <= kLow; ++u) candidates.emplace_back(s, u);
  }
  for (const auto& [s, u] : candidates) {
    wux::EmitterParams params;
    if (!m_soundPack->ResolveEvent(VoiceEventName(line, s, u).c_str(), &params)) continue;
    const wux::DataHandle data = GetDataSource(params.soundIndex);
    if (data == m_nullData) continue;
    // The first pair with loadable data ends the search, even if PlayData itself then returns -1.
    return PlayData(data, position, fadeMs, 0.0f);
  }
  return -1;
}

// ---- One sound id

const wux::EmitterHandle& SoundMgr::GetEmitter(int32_t id) const {
  // Returns a reference to the shared null emitter for an unknown or pruned id, so callers can
  // test the result instead of handling a missing entry.
  const auto found = m_playing.find(id);
  return found == m_playing.end() ? m_nullEmitter : found->second.emitter;
}

bool SoundMgr::IsSoundPlaying(int32_t id) {
  const wux::EmitterHandle& emitter = GetEmitter(id);
  return !(emitter == m_nullEmitter) && m_engine->IsPlaying(emitter);
}

void SoundMgr::StopSound(int32_t id, uint32_t fadeMs) {
  if (IsListed(id)) m_engine->Stop(GetEmitter(id), Seconds(fadeMs));
}

void SoundMgr::PauseSound(int32_t id, uint32_t fadeMs) {
  const wux::EmitterHandle& emitter = GetEmitter(id);
  if (emitter.IsValid()) m_engine->Pause(emitter, Seconds(fadeMs));
}

void SoundMgr::SetSoundVolume(int32_t id, float volume) {
  // Volumes outside 0 to 1 are pulled to the nearer end.
  if (IsListed(id)) m_engine->SetGain(GetEmitter(id), std::clamp(volume, 0.0f, 1.0f), 0.0f);
}

void SoundMgr::SetSoundLoop(int32_t id, bool loop) {
  const wux::EmitterHandle& emitter = GetEmitter(id);
  if (emitter.IsValid()) m_engine->SetLoop(emitter, loop);
}

void SoundMgr::SetSoundPosition(int32_t id, const math::Vec3& position) {
  const wux::EmitterHandle& emitter = GetEmitter(id);
  if (emitter.IsValid()) m_engine->SetPosition(emitter, position.x, position.y, position.z);
}

void SoundMgr::SetSoundParameter(int32_t id, int32_t parameter, float value) {
  const wux::EmitterHandle& emitter = GetEmitter(id);
  if (emitter.IsValid()) m_engine->SetEmitterParameter(emitter, parameter, value);
}

void SoundMgr::SetSoundCursor(int32_t id, float seconds) {
  // Takes seconds, the engine's unit, whereas PlayData takes its cursor in milliseconds.
  m_engine->SetPlayCursor(GetEmitter(id), seconds);
}

uint32_t SoundMgr::GetSoundDurationMs(int32_t id) {
  if (!IsListed(id)) return 0;
  const wux::DataHandle data = m_engine->GetDataSourceOf(GetEmitter(id));
  if (!data.IsValid()) return 0;
  const float ms = m_engine->GetDuration(data) * 1000.0f;
  // 4294967040 is the largest float below 2^32. Converting a float outside the target's range is
  // undefined, so such values give 0, and so does NaN because it fails both comparisons. A sound
  // of 2.5 seconds gives 2500.
  return ms > 0.0f && ms < 4294967040.0f ? static_cast<uint32_t>(ms) : 0;
}

// ---- Sounds by name

void SoundMgr::StopEvent(const String& soundName, uint32_t fadeMs) {
  const int32_t sound = m_soundPack->GetSoundIndex(soundName.c_str());
  if (sound < 0) return;
  for (const auto& [id, playing] : m_playing) {
    // Matches by sound index, so all recorded instances of the sound are stopped, not just the
    // latest.
    if (playing.params.soundIndex == sound && !m_engine->IsDone(playing.emitter)) {
      m_engine->Stop(playing.emitter, Seconds(fadeMs));
    }
  }
}

bool SoundMgr::IsEventPlaying(const String& soundName) {
  const int32_t sound = m_soundPack->GetSoundIndex(soundName.c_str());
  if (sound < 0) return false;
  // Goes through the cache, so asking about a sound that was never used loads it.
  const wux::DataHandle data = GetDataSource(sound);
  wux::EmitterHandle emitters[kMaxEmittersLooked];
  // Keeps the loop inside the array whatever count the engine reports, including a negative one.
  const int32_t count = std::clamp(m_engine->GetEmittersOf(data, emitters, kMaxEmittersLooked), 0, kMaxEmittersLooked);
  for (int32_t i = 0; i < count; ++i) {
    if (m_engine->IsPlaying(emitters[i])) return true;
  }
  return false;
}

int32_t SoundMgr::GetEventDurationMs(const String& soundName) {
  const wux::DataHandle data = GetDataSource(m_soundPack->GetSoundIndex(soundName.c_str()));
  if (data == m_nullData) return 0;
  const float ms = m_engine->GetDuration(data) * 1000.0f;
  // The same guard as in GetSoundDurationMs for a signed result: 2147483520 is the largest float
  // below 2^31.
  return ms > 0.0f && ms < 2147483520.0f ? static_cast<int32_t>(ms) : 0;
}

// ---- Groups

bool SoundMgr::IsGroupPlaying(const String& group) {
  const int32_t index = m_engine->GetGroupIndex(group.c_str());
  for (const auto& [id, playing] : m_playing) {
    // The index has to match exactly. Group 0 does not stand for all groups here, as it does for
    // generators.
    if (m_engine->GetGroupOf(playing.emitter) == index && playing.emitter.IsValid() &&
        m_engine->IsPlaying(playing.emitter)) {
      return true;
    }
  }
  return false;
}

bool SoundMgr::GeneratorTakesGroupCall(const GeneratorEntry& entry, const String& group, int32_t namedIndex) {
  // A call on group 0 reaches each generator; for other groups the name given at attachment
  // decides.
  return namedIndex == kMasterGroup || entry.group == group;
}

void SoundMgr::ApplyGroupVolume(const String& group, float volume, uint32_t fadeMs) {
  const int32_t index = m_engine->GetGroupIndex(group.c_str());
  for (const GeneratorEntry& entry : m_generators) {
    // Generators take the new volume at once; only the engine's group gain is faded over fadeMs.
    if (GeneratorTakesGroupCall(entry, group, index)) entry.generator->SetVolume(volume);
  }
  m_engine->SetGroupGain(group.c_str(), volume, Seconds(fadeMs));
}

// The result points into m_fadedGroups, so it is good only until an element is added or removed.
SoundMgr::FadedGroup* SoundMgr::FindFadedGroup(const String& group) {
  for (FadedGroup& faded : m_fadedGroups) {
    if (faded.group == group) return &faded;
  }
  return nullptr;
}

void SoundMgr::SetGroupVolume(const String& group, float volume, uint32_t fadeMs) {
  if (FadedGroup* faded = FindFadedGroup(group)) {
    // While the group is faded out, the new volume is only remembered, and fadeMs is unused;
    // FadeInGroup applies it. A group at 0.8 that is faded out and then set to 0.5 stays silent
    // and comes back at 0.5.
    faded->volume = volume;
    return;
  }
  ApplyGroupVolume(group, volume, fadeMs);
}

void SoundMgr::FadeOutGroup(const String& group, uint32_t fadeMs) {
  // Only the first fade-out stores the volume. A second one would read the gain already on its way
  // to 0 and lose the level to return to.
  if (FindFadedGroup(group) == nullptr) m_fadedGroups.push_back({group, GetGroupVolume(group)});
  ApplyGroupVolume(group, 0.0f, fadeMs);
}

void SoundMgr::FadeInGroup(const String& group, uint32_t fadeMs) {
  FadedGroup* faded = FindFadedGroup(group);
  if (faded == nullptr) return;
  // Copied first, because the erase below invalidates the pointer.
  const float volume = faded->volume;
  // Turns the pointer back into an index, as erase needs an iterator.
  m_fadedGroups.erase(m_fadedGroups.begin() + (faded - m_fadedGroups.data()));
  ApplyGroupVolume(group, volume, fadeMs);
}

float SoundMgr::GetGroupVolume(const String& group) { return m_engine->GetGroupGain(group.c_str()); }

void SoundMgr::PauseGroup(const String& group, uint32_t fadeMs) {
  const int32_t index = m_engine->GetGroupIndex(group.c_str());
  for (const GeneratorEntry& entry : m_generators) {
    if (GeneratorTakesGroupCall(entry, group, index)) entry.generator->Pause();
  }
  m_engine->PauseGroup(group.c_str(), Seconds(fadeMs));
}

void SoundMgr::ResumeGroup(const String& group, uint32_t fadeMs) {
  const int32_t index = m_engine->GetGroupIndex(group.c_str());
  for (const GeneratorEntry& entry : m_generators) {
    if (GeneratorTakesGroupCall(entry, group, index)) entry.generator->Resume();
  }
  m_engine->ResumeGroup(group.c_str(), Seconds(fadeMs));
}

void SoundMgr::StopGroup(const String& group, uint32_t fadeMs) {
  const int32_t index = m_engine->GetGroupIndex(group.c_str());
  for (const GeneratorEntry& entry : m_generators) {
    if (GeneratorTakesGroupCall(entry, group, index)) entry.generator->Stop();
  }
  m_engine->StopGroup(group.c_str(), Seconds(fadeMs));
}

void SoundMgr::StopAll(uint32_t fadeMs) {
  // Covers the recorded sounds only; unlike PauseAll it leaves the generators running.
  for (const auto& [id, playing] : m_playing) {
    if (!m_engine->IsDone(playing.emitter)) m_engine->Stop(playing.emitter, Seconds(fadeMs));
  }
}

void SoundMgr::PauseAll(uint32_t fadeMs) {
  for (const auto& [id, playing] : m_playing) {
    if (!m_engine->IsDone(playing.emitter)) m_engine->Pause(playing.emitter, Seconds(fadeMs));
  }
  for (const GeneratorEntry& entry : m_generators) {
    entry.generator->Pause();
    // Silenced as well as paused; ApplyGroupVolume is what gives them a volume again.
    entry.generator->SetVolume(0.0f);
  }
}

// ---- Generators

bool SoundMgr::AttachGenerator(SoundGenerator* generator, const String& group) {
  if (!generator) return false;
  // Keeps the object GetGenerator returned at this moment, so that the same one is given to the
  // engine again when detaching. The group serves only to filter group calls; the sound itself
  // goes to the auxiliary bus.
  m_generators.push_back(GeneratorEntry{generator, group, generator->GetGenerator()});
  m_engine->AttachGeneratorToBus(m_generators.back().attached, kAuxBus);
  return true;
}

void SoundMgr::DetachGenerator(SoundGenerator* generator) {
  const auto found = std::find_if(m_generators.begin(), m_generators.end(),
                                  [generator](const GeneratorEntry& entry) { return entry.generator == generator; });
  if (found == m_generators.end()) return;
  m_engine->DetachGenerator(found->attached);
  m_generators.erase(found);
}

// ---- Reverb environment

void SoundMgr::LoadReverbBank(const String& fileName) {
  if (!m_enabled) return;
  const int32_t loaded = m_reverb.LoadBank(fileName.c_str());
  if (loaded == 1) {
    m_reverb.SetPreset(kExteriorPreset, 0.0f);
    // The call stands on the left so that it runs each time. Once the flag is set, a later failed
    // install does not clear it, and the destructor still empties the bus.
    m_reverbInstalled = m_engine->SetBusDSP(kAuxBus, &m_reverb) || m_reverbInstalled;
  }
  m_reverbAvailable = loaded == 1;
}

namespace {

// Sets current along with from, so a reader sees the start value even before the first step.
void Restart(SmoothedFloat& send, float from, float to, int32_t durationMs) {
  send.from = from;
  send.current = from;
  send.to = to;
  send.elapsed = 0;
  send.duration = durationMs;
  send.active = true;
}

}  // namespace

void SoundMgr::EnterTunnel() {
  if (!TunnelSwitchable()) return;
  // Back in before the fade-out ended: the reverb stays and fades in again from where it is.
  const float from = m_leavingTunnel ? m_reverbSend.current : 0.0f;
  m_leavingTunnel = false;
  m_inTunnel = true;
  m_reverb.SetPreset(kTunnelPreset, 0.0f);
  // Installed again on each entry, because UpdateEnvironment takes the reverb off the bus after a
  // completed exit.
  m_reverbInstalled = m_engine->SetBusDSP(kAuxBus, &m_reverb) || m_reverbInstalled;
  Restart(m_reverbSend, from, 1.0f, kTunnelFadeMs);
}

void SoundMgr::ExitTunnel() {
  if (!TunnelSwitchable()) return;
  // Only begins the fade. The reverb stays on the bus and m_inTunnel stays set until
  // UpdateEnvironment sees the ramp finish.
  m_leavingTunnel = true;
  Restart(m_reverbSend, 1.0f, 0.0f, kTunnelFadeMs);
}

void SoundMgr::UpdateEnvironment(int32_t elapsedMs) {
  if (!TunnelSwitchable()) return;
  m_reverbSend.StepSmooth(elapsedMs);
  // Sent before the check for the end, so the ramp's final value reaches the engine before the
  // reverb is removed.
  m_engine->SetRoutingVolumeFade(kAuxBus, kMasterBus, kRoutingBothGains, 1.0f, m_reverbSend.current);
  if (m_leavingTunnel && !m_reverbSend.active) {
    m_inTunnel = false;
    m_leavingTunnel = false;
    m_reverb.SetPreset(kExteriorPreset, 0.0f);
    m_engine->ClearBusDSP(kAuxBus);
    m_reverbInstalled = false;
  }
}

// ---- Host file functions

const wux::FileHooks& SoundMgr::GetFileHooks() {
  // Filled by position, so the order has to follow the fields of wux::FileHooks. Being static, the
  // table outlives the call and the returned reference stays valid.
  static const wux::FileHooks hooks = {&SoundFileRead, &SoundFileWrite, &SoundFileSeek,
                                       &SoundFileTell, &SoundFileOpen,  &SoundFileClose};
  return hooks;
}

// A stream that cannot be opened is no file: null, as fopen answers.
void* SoundFileOpen(const char* name, int) {
  if (!name || !name[0]) return nullptr;
  stream::IStream* file = stream::StreamMgr::GetInstance().Open(String(name));
  if (!file) return nullptr;
  if (file->Open() == 0) {
    delete file;
    return nullptr;
  }
  return file;
}

// Whole items, as fread counts them; the byte count in 64 bits so that size × count cannot wrap.
int SoundFileRead(void* destination, int itemSize, int itemCount, void* handle) {
  stream::IStream* file = AsStream(handle);
  if (!file) return -1;
  if (!destination || itemSize <= 0 || itemCount <= 0) return 0;
  const int64_t wanted = int64_t{itemSize} * itemCount;
  const int64_t left = int64_t{file->GetSize()} - file->Tell();
  // Limited to what is left in the stream, to 0 if the position is past the end, and to INT32_MAX
  // because the result is a 32-bit int.
  const int64_t bytes = std::clamp<int64_t>(std::min(wanted, left), 0, INT32_MAX);
  const int32_t read = bytes > 0 ? file->Read(destination, static_cast<uint32_t>(bytes)) : 0;
  // An incomplete last item is not counted although its bytes are copied: ten items of 4 bytes
  // with 18 bytes left read 18 and return 4.
  return read > 0 ? read / itemSize : 0;
}

// Game streams are read-only for the library, so each write is answered with an error.
int SoundFileWrite(const void*, int, int, void*) { return -1; }

// 0, or -1 (nothing moved) for a target before the start or past the end, or an unknown origin.
int SoundFileSeek(void* handle, int offset, int origin) {
  stream::IStream* file = AsStream(handle);
  if (!file) return -1;
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->Tell(); break;
    case SEEK_END: base = file->GetSize(); break;
    default: return -1;
  }
  // Added in 64 bits so the sum cannot overflow. In a file of 100 bytes, -10 from the end gives
  // 90, exactly 100 is allowed and 101 is refused.
  const int64_t target = base + offset;
  if (target < 0 || target > int64_t{file->GetSize()}) return -1;
  file->Seek(static_cast<uint32_t>(target));
  return 0;
}

int SoundFileTell(void* handle) {
  const stream::IStream* file = AsStream(handle);
  // A position beyond INT32_MAX is reported as INT32_MAX, so it cannot be mistaken for the -1 of a
  // null handle.
  return file ? static_cast<int>(std::min<uint32_t>(file->Tell(), INT32_MAX)) : -1;
}

int SoundFileClose(void* handle) {
  stream::IStream* file = AsStream(handle);
  if (!file) return -1;
  file->Close();
  // Ends the life of the object SoundFileOpen returned, so the handle must not be used again.
  delete file;
  return 0;
}

}  // namespace kovo
