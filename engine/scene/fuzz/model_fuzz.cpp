// Fuzz target: any bytes must load as a model base or fail without crashing, leaking or hanging;
// every sub-mesh of a loaded one must build its geometry (or refuse to) and skin what it built.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scene/model_base.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/tests/recording_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kovo::video::testing::RecordingDriver* driver = new kovo::video::testing::RecordingDriver();
  driver->made.clear();
  std::vector<uint8_t> bytes(data, data + size);
  auto* stream = new kovo::stream::MemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
  auto* base = new kovo::scene::ModelBase();
  base->SetName("fuzz.pig");
  if (base->SetStream(stream) && base->Load()) {
    std::vector<kovo::math::Matrix4> nodeMatrices;
    std::vector<float> out;
    for (const kovo::scene::MeshSlotRecord& slot : base->GetMeshSlots()) {
      for (const auto& mesh : slot.levels) {
        if (!mesh) continue;
        for (size_t s = 0; s < mesh->GetSubMeshCount(); ++s) {
          kovo::scene::SubMesh* subMesh = mesh->GetSubMesh(s);
          subMesh->SetRequestedAttributes(0xFFFFFFFFu);
          if (!subMesh->GetGeometry() || !subMesh->IsSkinned()) continue;
          nodeMatrices.assign(subMesh->GetBoneCount(), kovo::math::Matrix4());
          // Never empty, so the stream pointers below stay inside one buffer.
          out.assign(static_cast<size_t>(subMesh->GetVertexCount()) * 12 + 12, 0.0f);
          kovo::scene::SkinOutputs outputs;
          outputs.positions = out.data();
          outputs.normals = out.data() + 4;
          outputs.tangents = out.data() + 8;
          outputs.stride = 48;
          subMesh->Skin(outputs, subMesh->GetVertexCount(), nodeMatrices.data());
          subMesh->AcquireSkinnedCopy(&out);
        }
      }
    }
    base->ReleaseGeometry();
  }
  delete base;  // deletes the stream
  return 0;
}
