/*
 * Loads a level's car-sound tuning from its data record and answers a few sound questions from it.
 * Init does the reading, mostly through parallel tables of keys and fields matched by index, then
 * turns some percentages into fractions and collects the music start lists. The getters hand out
 * the stored values, and PickMusicStart goes from a music name to a mode to that mode's list.
 * Construction publishes the record through s_instance, so it can be reached before Init has
 * filled it. CanPlayCopsVoice stands apart: it asks the current mission and the sound manager, not
 * the record.
 */
#include "game/race/global_sound_params.h"

#include <cstdlib>

#include "engine/ext/sound_mgr.h"
#include "game/race/quest_link.h"

// Points at the record constructed last and does not own it.
GlobalSoundParams* GlobalSoundParams::s_instance = nullptr;

// The order must follow the SoundGroup enum, because Init stores the value of key i in
// soundGroups_[i]: "k_SND_Tires" at index 1 fills the kTires slot. A key inserted here without its
// enumerator at the same place shifts all the names after it.
const char* const GlobalSoundParams::kSoundGroupKeys[kSoundGroupCount] = {
    "k_SND_TrafficGroup", "k_SND_Tires", "k_SND_MainEngineGroup", "k_SND_Evt_No_Takedown_Coll",
    "k_SND_Evt_Takedown_Crash", "k_SND_Evt_Traffic_Horn", "k_SND_Evt_Near_Miss_Obstacle",
    "k_SND_Evt_Near_Miss_Car", "k_SND_Evt_Near_Miss_Truck", "k_SND_Evt_Car_Tire_Skid",
    "k_SND_Evt_Car_Tire_Burnout", "k_SND_Evt_Car_Tire_Scrub", "k_SND_Evt_Car_Crash", "k_SND_Evt_Car_Wreck",
    "k_SND_Evt_Car_Landed", "k_SND_Evt_Car_Take_Ramp", "k_SND_Evt_Car_Take_Ramp_Slow",
    "k_SND_Evt_Stunt_Success_Lvl_1", "k_SND_Evt_Stunt_Success_Lvl_2", "k_SND_Evt_Stunt_Success_Lvl_3",
    "k_SND_Evt_Stunt_Fail", "k_SND_Evt_Slow_Motion", "k_SND_Evt_PassBy_Car", "k_SND_Evt_PassBy_Truck",
    "k_SND_Evt_Nitro_Start", "k_SND_Evt_Nitro_End", "k_SND_Evt_LightSpeed_Start", "k_SND_Evt_LightSpeed_End",
    "k_SND_Evt_Rage_Mode_Start", "k_SND_Evt_Rage_Mode_End", "k_SND_SFX_EMP_Blast", "k_SND_Evt_Drafting",
    "k_SND_Evt_Drafting_Loop", "k_SND_Evt_Drifting", "k_SND_Evt_GrindImpact", "k_SND_Evt_GrindLoop",
    "k_SND_SFX_Nitro_Boost_1", "k_SND_SFX_Nitro_Boost_2", "k_SND_SFX_Nitro_Boost_3", "k_SND_SFX_Nitro_Ready",
    "k_SND_SFX_Air_Sound", "k_SND_SFX_Change_Lane", "k_SND_Ambiance_Beach", "k_SND_Ambiance_Tunnel",
    "k_SND_Ambiance_Garage"};

namespace {

using kovo::String;
using Volumes = GlobalSoundParams::Volumes;

// Runs parallel to both kVolumeKeys and kCinematicVolumeKeys: index 4 ties "CarEngineVolume" and
// "CarEngineCinematicVolume" to carEngine, once in each Volumes object.
constexpr float Volumes::*kVolumeFields[10] = {
    &Volumes::carBrakes, &Volumes::carBurnout,       &Volumes::carDrift, &Volumes::carTyre, &Volumes::carEngine,
    &Volumes::carNitro,  &Volumes::carClutch, &Volumes::collectibleNitro, &Volumes::music,    &Volumes::sfx};

// The music names and the modes whose start lists they use.
struct MusicMode {
  const char* music;
  const char* mode;
};
// The mode string serves twice, as the record key that Init reads and as the key of musicStarts_,
// so "m_ingame2" finds its starts under "OnTheRun".
constexpr MusicMode kMusicModes[] = {
    {"m_ingame1", "KingOfTheStreets"}, {"m_ingame2", "OnTheRun"}, {"m_boss", "Boss"}};

}  // namespace

GlobalSoundParams::GlobalSoundParams(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {
  s_instance = this;
}

GlobalSoundParams::~GlobalSoundParams() {
  // A second record (a library and a level, or a reload) may have taken the pointer over.
  if (s_instance == this) s_instance = nullptr;
}

void GlobalSoundParams::Init() {
  GameEntity::Init();
  const auto readFloat = [this](const char* key, float& out) { GetParamFloat(String(key), out); };
  const auto readUInt = [this](const char* key, uint32_t& out) { GetParamUInt(String(key), out); };
  const auto readString = [this](const char* key, String& out) { GetParamString(String(key), out); };

  readFloat("VirtualGearDuration", virtualGear_.duration);
  readFloat("VirtualGearDurationReductionPerNitroLayer", virtualGear_.durationReductionPerNitroLayer);
  // Read as per cent and scaled by 0.01 further down, so a record value of 85 ends as 0.85. The
  // volumes are not scaled and stay in per cent.
  readFloat("VirtualGearStartRPMPercent", virtualGear_.startRpmFraction);
  readFloat("VirtualGearShiftUpRPMPercent", virtualGear_.shiftUpRpmFraction);

  ReadCurveParam(*this, String("DeclutchRPMEffectCurve"), declutch_.rpmEffectCurve);
  readFloat("DeclutchRPMEffectDuration", declutch_.rpmEffectDuration);
  readFloat("DeclutchRPMEffectOffLoadDuration", declutch_.rpmEffectOffLoadDuration);
  // The spelling of this key and the next is what the record is searched for, so it has to stay in
  // step with the data.
  readFloat("DecluchEffectRPMMultiplierMin", declutch_.rpmMultiplierMin);
  readFloat("DecluchEffectRPMMultiplierMax", declutch_.rpmMultiplierMax);

  readUInt("FlightRPMClimbDuration", flight_.rpmClimbDuration);
  readUInt("FlightRPMDropDuration", flight_.rpmDropDuration);
  readUInt("FlightRPMPeakDuration", flight_.rpmPeakDuration);
  readFloat("FlightRPMIncreaseMin", flight_.rpmIncreaseMin);
  readFloat("FlightRPMIncreaseMax", flight_.rpmIncreaseMax);
  readFloat("FlightRPMDropTargetGainFactor", flight_.rpmDropTargetGainFactor);
  readFloat("FlightRPMDropTargetRPMFactor", flight_.rpmDropTargetRpmFactor);

  for (size_t i = 0; i < 10; ++i) {
    readFloat(kVolumeKeys[i], volumes_.*kVolumeFields[i]);
    readFloat(kCinematicVolumeKeys[i], cinematicVolumes_.*kVolumeFields[i]);
  }
  for (size_t i = 0; i < kSoundGroupCount; ++i) readString(kSoundGroupKeys[i], soundGroups_[i]);

  readString("BoostInvincibleActive", boostSounds_.invincibleActive);
  readString("BoostInvinciblePopup", boostSounds_.invinciblePopup);
  readString("Boostx2Popup", boostSounds_.x2Popup);
  readString("BoostComboExtendPopup", boostSounds_.comboExtendPopup);
  readString("BoostNitroFillPopup", boostSounds_.nitroFillPopup);

  static const char* const kCurveKeys[4] = {"GearProgressToEngineRPM_1", "GearProgressToEngineRPM_2",
                                            "GearProgressToEngineRPM_3", "GearProgressToEngineRPM_4"};
  for (size_t i = 0; i < 4; ++i) ReadCurveParam(*this, String(kCurveKeys[i]), gearProgressCurves_[i]);

  // Per cent to fraction.
  for (float* value : {&virtualGear_.startRpmFraction, &virtualGear_.shiftUpRpmFraction, &declutch_.rpmMultiplierMin,
                       &declutch_.rpmMultiplierMax, &flight_.rpmDropTargetGainFactor, &flight_.rpmDropTargetRpmFactor}) {
    *value *= 0.01f;
  }

  for (const MusicMode& mode : kMusicModes) {
    const String key(mode.mode);
    const orlet::Param* param = FindParam(key);
    if (param == nullptr) continue;
    // The entry is created before any value is read, so a key that is present but holds no
    // readable number leaves an empty list, not a missing one. The values are appended, so a
    // second Init on the same object would double the list.
    std::vector<float>& starts = musicStarts_[key];
    for (uint32_t i = 0; i < param->GetCount(); ++i) {
      float seconds = 0.0f;
      // An element that cannot be read is skipped, so positions in the list may differ from those
      // in the record.
      if (GetParamFloat(key, seconds, i)) starts.push_back(seconds);
    }
  }
}

const kovo::math::Curve& GlobalSoundParams::GetGearProgressCurve(int32_t gearboxKind) const {
  // The range is checked before the cast; -1 and 7 both select index 3.
  const size_t index = gearboxKind >= 0 && gearboxKind <= 2 ? static_cast<size_t>(gearboxKind) : 3;
  return gearProgressCurves_[index];
}

// The pointer leads into the map and is good only while this record lives. Null means the record
// has no key for the mode, while an empty list means the key gave no values.
const std::vector<float>* GlobalSoundParams::GetMusicStarts(const String& mode) const {
  const auto found = musicStarts_.find(mode);
  return found != musicStarts_.end() ? &found->second : nullptr;
}

float GlobalSoundParams::PickMusicStart(const String& music) const {
  for (const MusicMode& mode : kMusicModes) {
    if (!(music == mode.music)) continue;
    const std::vector<float>* starts = GetMusicStarts(String(mode.mode));
    if (starts == nullptr || starts->empty()) return 0.0f;
    // The empty list was ruled out above, since the remainder by a size of zero is undefined. With
    // three starts, a rand() of 7 picks index 1.
    return (*starts)[static_cast<size_t>(std::rand()) % starts->size()];
  }
  return 0.0f;
}

// The police speak only in a chase (a getaway mission, or one without objectives) and never over
// another voice line.
void GlobalSoundParams::SetCarHit(float value) {
  carHitValue_ = value;
  // The flag is kept apart from the value because 0 is also the value's default; a hit of 0 still
  // counts as a hit.
  carHit_ = true;
}

bool GlobalSoundParams::CanPlayCopsVoice() {
  const Quest* quest = QuestLink::CurrentQuest();
  if (quest == nullptr) return false;
  // The objective's kind is asked for only when the mission has objectives.
  if (!quest->objectives.empty() && !QuestLink::FirstObjectiveIsGetaway()) return false;
  kovo::SoundMgr* sounds = kovo::SoundMgr::GetInstance();
  // With no sound manager there is no group to be playing, so the answer is yes.
  return sounds == nullptr || !sounds->IsGroupPlaying(String("voice"));
}
