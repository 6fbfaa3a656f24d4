#pragma once

// The game's one sound manager over the audio engine: plays sounds, events and voice-over lines
// by name and answers sound ids, controls whole groups with fades, routes the cars' engine-sound
// generators to "AUX1", switches the reverb between the exterior and the tunnel, moves the
// listener, and drops finished sounds every 200 ms. It owns the engine facade (released last, in
// its destructor) and the sound pack, and supplies the engine's host file functions, which read
// through the stream manager. Fades and durations are milliseconds. Main thread only.

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "libs/orlet/random.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_soundpack_xml.h"

namespace kovo {

// A game object that drives an engine generator (the cars' engine sound).
class SoundGenerator {
 public:
  virtual ~SoundGenerator() = default;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SetVolume(float volume) = 0;
  virtual bool IsValid() = 0;
  virtual const String GetTypeName() = 0;
  // The engine generator it drives, as attached to a bus.
  virtual wux::Generator* GetGenerator() = 0;
};

class SoundMgr {
 public:
  // The group names every caller uses.
  static constexpr const char* kGroupMusic = "music";
  static constexpr const char* kGroupRadio = "m_radio";
  static constexpr const char* kGroupSfx = "sfx";
  static constexpr const char* kGroupVoice = "voice";
  // The bus the generators and the reverb use, and the name of the sound pack.
  static constexpr const char* kAuxBus = "AUX1";
  static constexpr const char* kMasterBus = "MASTER";
  static constexpr const char* kSoundPackName = "soundpack";
  static constexpr int32_t kPruneIntervalMs = 200;
  static constexpr int32_t kTunnelFadeMs = 500;
  // At most this many voices of one sound are looked at by IsEventPlaying.
  static constexpr int32_t kMaxEmittersLooked = 10;

  struct PlayingSound {
    wux::EmitterParams params;
    wux::EmitterHandle emitter;
  };
  struct GeneratorEntry {
    SoundGenerator* generator = nullptr;  // not owned
    String group;
    wux::Generator* attached = nullptr;  // what went to the bus, detached without asking the game object
  };

  // Registers the instance, takes the engine from its accessor and seeds the voice-over choice
  // with the current time.
  SoundMgr();
  virtual ~SoundMgr();
  SoundMgr(const SoundMgr&) = delete;
  SoundMgr& operator=(const SoundMgr&) = delete;
  // Null before construction and after destruction.
  static SoundMgr* GetInstance() { return s_instance; }

  // Starts the engine, sets the 3D model, installs the file functions and reads "soundpack".
  void LoadSoundPack();
  // Loads every sound of the pack now.
  void PreloadAll();
  wux::WuxEngine* GetEngine() const { return m_engine; }
  wux::WuxSoundPackXML& GetSoundPack() { return *m_soundPack; }

  // Moves the listener and drops finished sounds every 200 ms of application frame time.
  void Update(uint32_t frameMs, const math::Vec3& position, const math::Vec3& lookAt, const math::Vec3& up);

  // The sound id; -1 when the name does not resolve or its data does not load; 0 when disabled.
  int32_t PlaySound(const String& name, const math::Vec3& position, uint32_t fadeMs);
  // Plays loaded data from the cursor; -1 when the pack has no parameters for its sound.
  int32_t PlayData(const wux::DataHandle& data, const math::Vec3& position, uint32_t fadeMs, float cursorMs);
  // Plays an interactive-music sound or event from the named segment on.
  int32_t PlayEventFromSegment(const String& name, const String& segment, uint32_t fadeMs);
  // A voice-over line "ev_vo_" + speaker + "_" + line + "_" + urgency; -1 while a voice plays or
  // when no candidate plays.
  int32_t PlayVoice(const String& line, bool withPolice, const math::Vec3& position, uint32_t fadeMs);
  // The cached data of the sound, loaded on first use; the invalid handle when it cannot load.
  wux::DataHandle GetDataSource(int32_t soundIndex);

  // Operations on one sound id; an id not playing is answered with the invalid emitter.
  bool IsSoundPlaying(int32_t id);
  void StopSound(int32_t id, uint32_t fadeMs);
  void PauseSound(int32_t id, uint32_t fadeMs);
  // The volume clamped to 0..1, at once.
  void SetSoundVolume(int32_t id, float volume);
  void SetSoundLoop(int32_t id, bool loop);
  void SetSoundPosition(int32_t id, const math::Vec3& position);
  void SetSoundParameter(int32_t id, int32_t parameter, float value);
  void SetSoundCursor(int32_t id, float seconds);
  // 0 for an id not playing or a voice without data.
  uint32_t GetSoundDurationMs(int32_t id);
  const wux::EmitterHandle& GetEmitter(int32_t id) const;
  // Stops every voice of the sound of that name (not of an event).
  void StopEvent(const String& soundName, uint32_t fadeMs);
  bool IsEventPlaying(const String& soundName);
  // The duration of the sound's data in whole milliseconds; 0 when it does not load.
  int32_t GetEventDurationMs(const String& soundName);

  bool IsGroupPlaying(const String& group);
  void SetGroupVolume(const String& group, float volume, uint32_t fadeMs);
  float GetGroupVolume(const String& group);
  // Silences the group over the fade and holds it silent, keeping the volume it had; a volume set
  // while it is held is kept for FadeInGroup instead of being heard.
  void FadeOutGroup(const String& group, uint32_t fadeMs);
  // Brings a group silenced by FadeOutGroup back to its kept volume over the fade; any other group
  // is left as it is.
  void FadeInGroup(const String& group, uint32_t fadeMs);
  void PauseGroup(const String& group, uint32_t fadeMs);
  void ResumeGroup(const String& group, uint32_t fadeMs);
  void StopGroup(const String& group, uint32_t fadeMs);
  void StopAll(uint32_t fadeMs);
  void PauseAll(uint32_t fadeMs);

  bool AttachGenerator(SoundGenerator* generator, const String& group);
  void DetachGenerator(SoundGenerator* generator);

  void LoadReverbBank(const String& fileName);
  // Entering during the fade-out of a return cancels the return: the reverb fades in again from
  // its current level and stays.
  void EnterTunnel();
  void ExitTunnel();
  // Once a race frame: the reverb send's fade and the "AUX1" routing.
  void UpdateEnvironment(int32_t elapsedMs);
  bool IsInTunnel() const { return m_inTunnel; }
  bool IsLeavingTunnel() const { return m_leavingTunnel; }
  bool IsReverbAvailable() const { return m_reverbAvailable; }
  const SmoothedFloat& GetReverbSend() const { return m_reverbSend; }
  const wux::hq_reverb& GetReverb() const { return m_reverb; }

  // The game's audio scale: 1 normally, 0 while the user's own music plays in a paused game.
  void SetAudioScale(float scale) { m_audioScale = scale; }
  float GetAudioScale() const { return m_audioScale; }

  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  int32_t GetPlayingCount() const { return static_cast<int32_t>(m_playing.size()); }
  bool IsListed(int32_t id) const { return m_playing.count(id) != 0; }
  const std::list<GeneratorEntry>& GetGenerators() const { return m_generators; }
  // Reseeds the voice-over choice.
  void SeedRandom(uint32_t seed) { m_random.Seed(seed); }

  // The host file functions the engine calls, over stream-manager streams.
  static const wux::FileHooks& GetFileHooks();

 private:
  bool LoadData(int32_t soundIndex, wux::DataHandle* data);
  // The sound's emitter parameters into a new playing-list entry with its emitter; the id.
  int32_t Record(const wux::EmitterParams& params, const wux::EmitterHandle& emitter);
  // The group call reaches generators whose own group is the named one, or every one for the
  // master group.
  static bool GeneratorTakesGroupCall(const GeneratorEntry& entry, const String& group, int32_t namedIndex);
  // The group's volume on its generators and in the engine.
  void ApplyGroupVolume(const String& group, float volume, uint32_t fadeMs);
  struct FadedGroup {
    String group;
    float volume = 1.0f;  // what FadeInGroup brings back
  };
  FadedGroup* FindFadedGroup(const String& group);
  bool TunnelSwitchable() const { return m_enabled && m_reverbAvailable; }

  static SoundMgr* s_instance;

  wux::hq_reverb m_reverb;
  std::list<GeneratorEntry> m_generators;
  wux::WuxEngine* m_engine = nullptr;
  std::unordered_map<int32_t, wux::DataHandle> m_dataCache;
  int32_t m_nextSoundId = 0;
  std::map<int32_t, PlayingSound> m_playing;
  std::vector<FadedGroup> m_fadedGroups;
  wux::EmitterHandle m_nullEmitter;
  wux::DataHandle m_nullData;
  int32_t m_pruneCountdownMs = 0;
  // Held so that the destructor can drop it before the engine goes.
  std::optional<wux::WuxSoundPackXML> m_soundPack;
  bool m_enabled = false;
  bool m_inTunnel = false;
  bool m_leavingTunnel = false;
  bool m_reverbAvailable = false;
  bool m_reverbInstalled = false;  // the reverb is the effect of "AUX1"
  SmoothedFloat m_reverbSend;
  orlet::Random m_random;
  float m_audioScale = 1.0f;
};

// The host file functions (a stream-manager stream stands for the open file).
void* SoundFileOpen(const char* name, int mode);
int SoundFileRead(void* destination, int itemSize, int itemCount, void* stream);
int SoundFileWrite(const void* source, int itemSize, int itemCount, void* stream);
int SoundFileSeek(void* stream, int offset, int origin);
int SoundFileTell(void* stream);
int SoundFileClose(void* stream);

}  // namespace kovo
