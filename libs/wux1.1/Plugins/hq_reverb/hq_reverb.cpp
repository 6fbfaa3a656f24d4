// The reverb effect of the facade header: one variant, chosen when the reverb is made (the vector
// switch never changes its answer), so the audio thread's configure never frees a variant that the
// game thread's LoadBank or SetPreset may be using.

#include <algorithm>
#include <cstring>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_variant.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {

struct hq_reverb::State {
  HqReverbVariant* variant = nullptr;
};

hq_reverb::hq_reverb() : state_(HostNew<State>(__FILE__, "hq_reverb")) {
  if (!state_) return;
  if (HasVectorUnit()) state_->variant = HostNew<HqReverbVector>(__FILE__, "hq_reverb");
  else state_->variant = HostNew<HqReverbPortable>(__FILE__, "hq_reverb");
}

hq_reverb::~hq_reverb() {
  if (state_) HostDelete(state_->variant);
  HostDelete(state_);
}

HqReverbVariant* hq_reverb::Variant() const { return state_ ? state_->variant : nullptr; }

int32_t hq_reverb::LoadBank(const char* fileName) {
  HqReverbVariant* variant = Variant();
  return variant && variant->LoadBank(fileName) ? 1 : 0;
}

int32_t hq_reverb::SetPreset(const char* name, float fadeSeconds) {
  HqReverbVariant* variant = Variant();
  return variant && variant->SetPreset(name, fadeSeconds) ? 1 : 0;
}

int32_t hq_reverb::Configure(float sampleRate, int32_t channels, int32_t flag) {
  HqReverbVariant* variant = Variant();
  if (!variant) return 0;
  const int32_t accepted = variant->Configure(sampleRate, channels, flag);
  sampleRate_ = variant->GetSampleRate();
  return accepted;
}

void hq_reverb::Process(const int32_t* input, int32_t* output, int32_t frames) {
  HqReverbVariant* variant = Variant();
  if (!input || !output || frames <= 0) return;
  if (!variant) {
    std::memset(output, 0, static_cast<size_t>(frames) * 2 * sizeof(int32_t));
    return;
  }
  for (int32_t done = 0; done < frames;) {
    const int32_t block = std::min(kHqReverbBlockFrames, frames - done);
    variant->Process(input + 2 * done, output + 2 * done, block);
    done += block;
  }
}

int32_t hq_reverb::Activity(int32_t value) {
  HqReverbVariant* variant = Variant();
  return variant ? variant->Activity(value) : 0;
}

int32_t hq_reverb::DebugDump(JsonWriter* writer) {
  HqReverbVariant* variant = Variant();
  return variant && writer ? variant->DebugDump(writer) : -1;
}

const char* hq_reverb::GetPresetName() const {
  HqReverbVariant* variant = Variant();
  return variant ? variant->GetSelectedName() : "";
}

const char* hq_reverb::GetBankFileName() const {
  HqReverbVariant* variant = Variant();
  return variant ? variant->GetFileName() : "";
}

}  // namespace wux
