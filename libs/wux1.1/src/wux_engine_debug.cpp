// The engine's description of itself for debugging, as JSON.

#include <cstdint>

#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_json_writer.h"

namespace wux {
namespace {

// The driver's keys of the global 3D values, by parameter number.
constexpr const char* kGlobal3DKeys[kGlobal3DCount] = {
    "doppler_factor", "speed_of_sound", "distance_model", "enhanced_3d", "listener_position",
    "listener_velocity", "listener_lookat", "stereo_panning_power", "stereo_max_delay_front",
    "stereo_max_delay_back", "notch_depth", "notch_depth_side", "notch_depth_back", "notch_depth_distance",
    "notch_width", "notch_width_side", "notch_width_back", "notch_width_distance", "distance_width_minimum",
    "distance_width_maximum", "distance_width_curve", "distance_width_side", "distance_width_back",
    "distance_frequency", "rolloff_factor"};

// Indexed directly by a bank's behaviour number, so the order has to follow the behaviour
// constants, with kStealNothing last; a new behaviour needs its name here.
constexpr const char* kBehaviourNames[] = {"Steal Oldest", "Steal Lowest Priority", "Steal Lowest Priority Oldest",
                                           "Steal Quietest", "Do Nothing"};

// "value", then "value1" to "value5" for the further components.
void WriteComponents(JsonWriter& writer, const float* values, int count) {
  static constexpr const char* kKeys[] = {"value", "value1", "value2", "value3", "value4", "value5"};
  // The key table bounds `count` at six. A count of 3 writes value, value1 and value2.
  for (int i = 0; i < count; ++i) writer.WriteFloat(kKeys[i], &values[i]);
}

}  // namespace

// Walks the engine in sections, each under its own locks, so values of different sections may come
// from different moments. The writer runs while those locks are held.
int WuxEngineCore::GetDebugInfo(JsonWriter& writer) {
  WuxEngineInternal& e = *internal_;
  // Opened before any lock is taken, so the early return has nothing to release.
  if (writer.BeginArray() != 0) return -1;
  {
    // The block ends this lock before the map locks further down, which must not be taken while
    // the engine mutex is held.
    MutexLock lock(e.engineMutex);
    for (int32_t number = 0; number < kGlobal3DCount; ++number) {
      writer.BeginObject();
      writer.WriteStringValue("kind", "3d_parameter");
      writer.WriteStringValue("key", kGlobal3DKeys[number]);
      // These two parameters live in `ints`; their rows in `values` do not carry the setting.
      if (number == kDistanceModel || number == kEnhanced3D) {
        writer.WriteInt("value", &e.global3D.ints[number]);
      } else {
        // Parameter 6 gives six floats, 4 and 5 give three, and the others only the first of their
        // row.
        const int count = number == kListenerOrientation ? 6 : number == 4 || number == 5 ? 3 : 1;
        WriteComponents(writer, e.global3D.values[number], count);
      }
      writer.End();
    }
    for (const GroupRecord& g : e.groups) {
      if (g.index == -1) continue;
      writer.BeginObject();
      writer.WriteStringValue("kind", "group");
      writer.WriteInt("index", &g.index);
      writer.WriteStringValue("name", g.name);
      writer.WriteInt("parent", &g.parent);
      writer.WriteFloat("gain", &g.gain);
      writer.WriteFloat("pitch", &g.pitch);
      writer.WriteFloat("effective_gain", &g.effectiveGain);
      const uint8_t enabled = g.enabled ? 1 : 0;
      writer.WriteBool("enabled", &enabled);
      writer.End();
    }
  }
  {
    // Released before the map locks below, because the lock order puts those ahead of the bank
    // mutex.
    MutexLock lock(e.bankMutex);
    for (PriorityBank* bank : e.banks) {
      writer.BeginObject();
      writer.WriteStringValue("kind", "bank");
      writer.WriteStdString("label", bank->label);
      writer.WriteInt("threshold", &bank->threshold);
      writer.WriteInt("max_playbacks", &bank->maxPlaybacks);
      // Keeps the table index in range: a behaviour of -1 is written as "Unknown" instead of
      // reading before the table.
      const bool known = bank->behaviour >= 0 && bank->behaviour <= kStealNothing;
      writer.WriteStringValue("behaviour", known ? kBehaviourNames[bank->behaviour] : "Unknown");
      // Counts entries, which can stand for child banks as well as emitters.
      const auto used = static_cast<int32_t>(bank->entries.size());
      writer.WriteInt("used", &used);
      writer.End();
    }
  }
  e.dataLock.ReadLock();
  for (auto* map : {&e.dataSources, &e.pendingDataSources}) {
    for (auto& [id, source] : *map) {
      MutexLock lock(source->mutex);
      writer.BeginObject();
      writer.WriteStringValue("kind", "data_source");
      // Only the low 32 bits are written: id 0x100000005 appears as 5.
      const auto low = static_cast<uint32_t>(id);
      writer.WriteUInt("id", &low);
      writer.WriteInt("user_value", &source->userValue);
      writer.WriteInt("group", &source->group);
      writer.WriteInt("channel", &source->format.channels);
      writer.WriteInt("sample_rate", &source->format.sampleRate);
      writer.WriteInt("sample_count", &source->format.frames);
      const auto emitters = static_cast<int32_t>(source->emitters.size());
      writer.WriteInt("emitters", &emitters);
      writer.End();
    }
  }
  e.dataLock.ReadUnlock();
  e.emitterLock.ReadLock();
  // Taken after the main map's lock and held over both passes, so a writer of either map waits
  // until the walk ends.
  e.pendingEmitterLock.ReadLock();
  for (auto* map : {&e.emitters, &e.pendingEmitters}) {
    for (auto& [id, emitter] : *map) {
      // Update runs under this mutex too, so the states, gain and bus of one emitter are not read
      // halfway through its tick.
      MutexLock lock(emitter->mutex);
      writer.BeginObject();
      writer.WriteStringValue("kind", "emitter");
      const auto low = static_cast<uint32_t>(id);
      writer.WriteUInt("id", &low);
      // The two states can differ, such as 1 and 3 for a voice still reported as playing after a
      // stop was asked for.
      writer.WriteInt("state", &emitter->current);
      writer.WriteInt("requested_state", &emitter->requested);
      writer.WriteInt("group", &emitter->group);
      writer.WriteFloat("gain", &emitter->computedGain);
      writer.WriteFloat("pitch", &emitter->computedPitch);
      writer.WriteStdString("bus", emitter->currentBus);
      writer.WriteInt("decoder_type", &emitter->decoderType);
      writer.End();
    }
  }
  e.pendingEmitterLock.ReadUnlock();
  e.emitterLock.ReadUnlock();
  writer.End();
  return 0;
}

}  // namespace wux
