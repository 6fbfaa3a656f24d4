#pragma once

// The sound pack: one XML file describing the mixing groups, the priority banks, every sound with
// its file and playback parameters, and the events the game triggers by name. Read through the
// audio file system, kept as tables, registered with the engine; answers sound lookups and picks
// the sound an event plays now. Not locked: used from one thread.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/wux1.1/src/wux.h"

namespace wux {

struct WuxSoundPackXMLInternalData;

class WuxSoundPackXML {
 public:
  // Largest "size" a section may declare, and largest description file.
  static constexpr int32_t kMaxTableSize = 65536;
  static constexpr int64_t kMaxFileBytes = int64_t{64} << 20;

  // `engine` receives the registrations and answers the group and bank lookups; null until the
  // engine runs (everything then refuses).
  explicit WuxSoundPackXML(WuxEngine* engine = nullptr);
  ~WuxSoundPackXML();
  WuxSoundPackXML(const WuxSoundPackXML&) = delete;
  WuxSoundPackXML& operator=(const WuxSoundPackXML&) = delete;

  // Reads the pack (root "soundpack"); false on a missing file or section, a parse error or a
  // refused size. The sections read before a failure stay loaded.
  bool LoadXML(const char* path);
  // Group 0 replaces the engine's master group, the others are added; false at a refusal.
  bool RegisterGroups();
  // Bank 0 replaces the engine's default bank, the others are added; false at a refusal.
  bool RegisterBanks();

  int32_t GetSoundCount() const;
  // The sound labelled so (ignoring ASCII case), or -1.
  int32_t GetSoundIndex(const char* label);
  // The event labelled so, or -1.
  int32_t GetEventIndex(const char* label);
  bool GetSoundName(int32_t index, const char** label) const;
  bool GetSoundLoadInfo(int32_t index, SoundLoadParams* params) const;
  bool GetSoundInfo(int32_t index, EmitterParams* params) const;
  // A sound of that label, else an event of that label that picks a sound now.
  bool ResolveEvent(const char* label, EmitterParams* params);
  // The sound the event plays now: true with -1 while a cooldown or the probability says no.
  bool PickEventSound(int32_t eventIndex, int32_t* sound);
  // The label lowered into the shared label buffer.
  const char* GetLowerCaseHashLabel(const char* label);

  // The clock of the time cooldowns, in seconds; null restores the engine clock.
  void SetClock(double (*now)());
  const WuxSoundPackXMLInternalData* GetTables() const { return data_.get(); }

 private:
  WuxEngine* engine_;
  double (*now_)();
  std::unique_ptr<WuxSoundPackXMLInternalData> data_;
};

// ---- The tables, as read

// Strings split at commas, all pointing into one copy of the attribute's text.
struct CustomParameters {
  std::string text;
  std::vector<const char*> pointers;
};

struct SoundPackGroup {
  std::string bus;
  std::string name;
  int32_t mode3d = 0;  // 0 none, 1 world space, 2 relative to the listener
  int32_t parent = 0;
  float gain = 1.0f;
  bool enabled = true;
  float referenceDistance = 1.0f;
  float maxDistance = 3.4028235e38f;
  float rolloff = 1.0f;
  float baseGain = 1.0f;
  float basePitch = 1.0f;
  float maxGainModifier = 1.0f;
  float maxPitchModifier = 0.0f;
  float minGainModifier = 1.0f;
  float minPitchModifier = 0.0f;
  bool killOnResume = false;
  float fadeOnPlay = 0.0f;
  float fadeOnStop = 0.05f;
};

struct SoundPackBank {
  std::string label;
  int32_t behaviour = kStealNothing;
  int32_t maxPlaybacks = 2147483647;
  int32_t threshold = -2147483647;
  int32_t parent = 0;
  bool hasPriority = false;
  int32_t priority = 0;
};

// Decoder types a sound's "format" names.
enum SoundFormat : int32_t { kFormatNone = -1, kFormatWav = 1, kFormatOgg = 2, kFormatMpc = 3, kFormatWxn = 4, kFormatBcwav = 5 };

struct SoundPackSound {
  int32_t priority = 0;
  std::string label;
  bool hasFileName = false;
  std::string fileName;
  int32_t loadingMode = kLoadStream;
  int32_t format = kFormatNone;
  int32_t bank = 0;
  int32_t group = 0;
  bool loop = false;
  std::string bus;
  int32_t mode3d = 0;
  float referenceDistance = 1.0f;
  float maxDistance = 3.4028235e38f;
  float rolloff = 1.0f;
  float baseGain = 1.0f;
  float minGainModifier = 1.0f;
  float maxGainModifier = 1.0f;
  bool gainVariation = false;
  float basePitch = 1.0f;
  float minPitchModifier = 0.0f;
  float maxPitchModifier = 0.0f;
  bool pitchVariation = false;
  bool killOnResume = false;
  float fadeOnPlay = 0.0f;
  float fadeOnStop = 0.05f;
  CustomParameters custom;
};

enum EventPolicy : int16_t { kPolicyNone = -1, kPolicyRandom = 0, kPolicyPlaylist = 1, kPolicyPlaylistRandomStart = 2 };
enum CooldownKind : int32_t { kCooldownTime = 0, kCooldownPlays = 1 };

struct SoundPackEvent {
  std::string label;
  std::list<int32_t> recent;  // the random policy's history, oldest first
  std::vector<int32_t> members;
  int16_t policy = kPolicyNone;
  int16_t noRepeat = 0;
  int16_t probability = 100;
  int16_t playlistPosition = 0;
  float cooldownValue = 0.0f;
  int32_t cooldownKind = kCooldownTime;
  double cooldownState = -999999.0;
  CustomParameters custom;
};

struct LabelIndexEntry {
  uint32_t hash = 0;
  int32_t index = -1;
};

// The answer of a label index for each lowered label it holds, so that a lookup hashes the query
// once instead of searching the index; a label it does not hold has no answer (-1). Open
// addressing over a power-of-two table; the labels sit one after another in one string.
class LabelAnswers {
 public:
  void Clear();
  // Adds the answer of a label; false (and no change) when the label is held already.
  bool Add(std::string_view lowered, int32_t answer);
  bool Holds(std::string_view lowered) const;
  // The answer for a lowered label, -1 when it is not held.
  int32_t Find(std::string_view lowered) const;

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Entry {
    uint32_t hash = 0;
    int32_t answer = -1;
    uint32_t offset = kEmpty;  // of the label in labels_; kEmpty: a free slot
    uint32_t length = 0;
  };
  static uint32_t Hash(std::string_view lowered);
  // The slot holding the label, or the free slot where it would go.
  size_t SlotOf(std::string_view lowered, uint32_t hash) const;
  std::vector<Entry> slots_;
  std::string labels_;
  size_t count_ = 0;
};

struct WuxSoundPackXMLInternalData {
  int32_t apiMajor = 0;
  int32_t apiMinor = 0;
  int32_t apiPatch = 0;
  std::string gameName;
  std::string consoleName;
  std::string descriptorVersion;
  bool configRead = false;
  std::vector<SoundPackSound> sounds;
  std::vector<SoundPackGroup> groups;
  std::vector<SoundPackBank> banks;
  std::vector<SoundPackEvent> events;
  std::vector<LabelIndexEntry> eventIndex;
  std::vector<LabelIndexEntry> soundIndex;
  LabelAnswers eventAnswers;
  LabelAnswers soundAnswers;
  std::string labelBuffer;
};

}  // namespace wux
