// Fuzz target of particle effect files: any bytes load or are refused without crashing, leaking or
// hanging, and a loaded effect can be cloned and run for a second of updates.

#include <cstdint>
#include <memory>

#include "engine/ps/particle_material.h"
#include "engine/ps/particle_system.h"
#include "engine/stream/memory_stream.h"

namespace {

std::shared_ptr<kovo::video::Texture> NoTexture(const kovo::String&) { return nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ps::SetTextureSource(&NoTexture);  // textures are not the file's concern here
    return true;
  }();
  (void)ready;

  auto* stream = new kovo::stream::MemoryStream();
  if (size > 0) stream->Write(data, static_cast<uint32_t>(size));
  stream->Seek(0);
  ps::ParticleSystemPtr effect = ps::ParticleSystem::CreateShared();
  effect->SetName("fuzz.ps");
  if (!effect->SetStream(stream) || !effect->Load()) return 0;
  ps::ParticleSystemPtr running = ps::ParticleSystem::Clone(*effect);
  if (running == nullptr) return 0;
  running->SetEmitting(true);
  for (int step = 0; step < 20; ++step) running->Update(ps::kMaxStepMs);
  return 0;
}
