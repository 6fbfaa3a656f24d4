#pragma once

// Small fixtures of the scene tests: model bases and animations loaded from the test writers'
// bytes, and techniques with chosen render tags, attributes and samplers.

#include <memory>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model_base.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/render_technique.h"

namespace kovo::scene::test {

// A loaded model base owned by a shared pointer, as the model manager keeps them.
inline std::shared_ptr<ModelBase> LoadBase(const ModelDesc& desc, const char* name = "test.pig") {
  const std::vector<uint8_t> bytes = WriteModelFile(desc).bytes;
  auto* stream = new stream::MemoryStream();
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  auto base = std::make_shared<ModelBase>();
  base->SetName(String(name));
  base->SetSelf(base);
  if (!base->SetStream(stream) || !base->Load()) return nullptr;
  return base;
}

inline std::unique_ptr<anim::Animation> LoadAnimation(const anim::test::AnimDesc& desc) {
  const std::vector<uint8_t> bytes = anim::test::WriteAnimationFile(desc).bytes;
  auto* stream = new stream::MemoryStream();
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream->Seek(0);  // the header is read from the stream's position
  auto animation = std::make_unique<anim::Animation>();
  animation->SetName(String("test.anim"));
  if (!animation->SetStream(stream) || !animation->Load()) return nullptr;
  return animation;
}

// A technique of one pass per tag id; every pass asks for the positions and has `samplers`
// material samplers.
inline video::RenderTechniquePtr MakeTechnique(std::vector<int32_t> tags, int samplers = 0) {
  auto technique = std::make_shared<video::RenderTechnique>();
  for (int32_t tag : tags) {
    auto pass = std::make_unique<video::RenderPass>(technique.get());
    pass->tag = tag;
    video::AttributeInput positions;
    positions.bound = true;
    positions.semantic = 0;
    pass->materialInputs.attributes.Add(String("position"), positions);
    for (int s = 0; s < samplers; ++s) {
      pass->materialInputs.samplers.Add(String(s == 0 ? "diffuse" : "detail"), video::SamplerInput());
    }
    technique->passes.push_back(std::move(pass));
    technique->tagMask |= technique->passes.back()->GetTagBit();
  }
  return technique;
}

// A position track of one node: keys (tick, x, y, z).
inline anim::test::NodeTrackDesc PositionTrack(const std::string& name, std::vector<uint16_t> ticks,
                                               std::vector<anim::Animation::PosKeyFrame> values) {
  anim::test::NodeTrackDesc track;
  track.name = name;
  track.position.times = std::move(ticks);
  track.position.values = std::move(values);
  return track;
}

}  // namespace kovo::scene::test
