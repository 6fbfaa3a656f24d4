// Fuzz target: any bytes must load as an animation or fail without crashing, leaking or hanging,
// and a loaded one must sample, unload and reload.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/stream/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  auto* stream = new kovo::stream::MemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  auto* animation = new kovo::anim::Animation();
  if (animation->SetStream(stream) && animation->Load()) {
    uint32_t* cache = kovo::anim::Animation::NewKeyCache();
    animation->SetKeyCache(cache);
    const uint32_t end = animation->GetEndFrame();
    for (uint32_t track = 0; track < animation->GetNodeTrackCount(); ++track) {
      for (uint32_t time : {0u, end / 3, end / 2, end, end + 100, 7u}) {
        kovo::math::Vec3 position, scale;
        kovo::math::Quaternion rotation;
        animation->SamplePositionRotation(&position, &rotation, track, time);
        animation->SampleScale(&scale, track, time);
      }
    }
    for (uint32_t track = 0; track < animation->GetMaterialTrackCount(); ++track) {
      for (uint32_t channel = 0; channel < animation->GetUVChannelCount(track); ++channel) {
        float u, v;
        animation->SampleUV(&u, &v, track, channel, end / 2);
      }
    }
    animation->Unload();
    animation->Load();
    animation->SetKeyCache(nullptr);
    delete[] cache;
  }
  delete animation;  // deletes the stream
  return 0;
}
