// The statistics viewer's requests of the renderer: the technique list, a pass's shader sources
// and tables, and shader edits, over the technique cache and the current driver.

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "engine/anim/animation_mgr.h"
#include "engine/core/log.h"
#include "engine/core/stat_service.h"
#include "engine/core/stat_server.h"
#include "engine/scene/model_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_technique.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/shader_generator.h"
#include "engine/video/texture_loader.h"
#include "game/app/driver_video.h"

namespace {

// The position is the variant's number: it goes to GetSources and becomes the HAS_SKINNING value,
// so SKINNING_2 has to stay at index 2. VariantCountOf also relies on the order, since a pass
// lists the first names up to its bone limit.
constexpr const char* kVariantNames[] = {"NORMAL", "SKINNING_1", "SKINNING_2", "SKINNING_3", "SKINNING_4"};
constexpr size_t kVariantCount = sizeof(kVariantNames) / sizeof(kVariantNames[0]);
constexpr size_t kMaxSourceBytes = 0xFFFF;

// A uniform type's name for the viewer and the bytes of one element, which BlockSize multiplies by
// the uniform's count.
struct UniformTypeName {
  const char* name;
  uint32_t size;
};
// Indexed directly by the value of GetType, so the order must follow the engine's type numbers.
// Entries with size 0 are still listed by name but add nothing to BlockSize.
constexpr UniformTypeName kUniformTypes[] = {{"NONE", 0}, {"INT", 4},   {"FLOAT", 4}, {"MAT3", 36},  {"MAT4", 64},
                                             {"VEC2", 8}, {"VEC3", 12}, {"VEC4", 16}, {"MAT43", 0}, {"MAT32", 0}};
// This and the three tables below are indexed by the engine's numeric values through NameOf;
// inserting or moving an entry changes the names the viewer gets.
constexpr const char* kAttributeSemantics[] = {"POSITIONS",   "NORMALS",     "TANGENTS0",   "TANGENTS1",   "TANGENTS2",
                                               "TANGENTS3",   "COLORS",      "TEX_COORDS0", "TEX_COORDS1", "TEX_COORDS2",
                                               "TEX_COORDS3", "NODE_INDICES", "NODE_WEIGHTS", "USER"};
constexpr const char* kTextureSemantics[] = {"DIFFUSE",    "AMBIENT",      "BUMP",         "SPECULAR_COLOR", "SPECULAR_LEVEL",
                                             "GLOSSINESS", "SELF_ILLUMINATION", "OPACITY", "FILTER_COLOR",   "REFLECTION",
                                             "REFRACTION", "DISPLACEMENT", "USER"};
constexpr const char* kWrapModes[] = {"REPEAT", "CLAMP"};
constexpr const char* kFilters[] = {"NEAREST", "BILINEAR", "TRILINEAR"};

template <size_t N>
const char* NameOf(const char* const (&names)[N], uint32_t value) {
  // N is deduced from the table, so the bound follows its length. With the two entries of
  // kWrapModes, 1 gives "CLAMP" and 2 gives an empty string; callers still write that string,
  // which keeps the sequence of fields intact.
  return value < N ? names[value] : "";
}

// The match is exact. The -1 for an unknown name makes WritePassSources leave out the expanded
// sources.
int VariantIndex(const kovo::String& name) {
  for (size_t i = 0; i < kVariantCount; ++i) {
    if (name == kVariantNames[i]) return static_cast<int>(i);
  }
  return -1;
}

// Points into the driver's own map, so the result must not be kept beyond the driver's life. Null
// means there is no current driver, and callers have to check for it.
const std::map<kovo::String, kovo::String>* Defines() {
  const kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  return driver != nullptr ? &driver->GetDefines() : nullptr;
}

// The global defines as lines, precision qualifiers without a value left out.
std::string DefinesPrefix() {
  std::string prefix;
  if (const auto* defines = Defines()) {
    for (const auto& [name, value] : *defines) {
      if (value.IsEmpty()) {
        // An empty define of a precision qualifier would erase that word from the shader text
        // after it. WriteTechniqueList does list these defines.
        if (name == "lowp" || name == "mediump" || name == "highp") continue;
        prefix += "#define " + name.ToStdString() + "\n";
      } else {
        prefix += "#define " + name.ToStdString() + " " + value.ToStdString() + "\n";
      }
    }
  }
  return prefix;
}

// Sources longer than a string can carry are cut; the viewer is told, since sending the cut text
// back would truncate the shader.
void WriteSource(kovo::StatBuffer& body, const std::string& source, const kovo::String& technique,
                 const kovo::String& pass) {
  // A source of 70000 bytes, for example, is announced as cut to 65535, while one of exactly 65535
  // passes without notice. Without a statistics server there is nowhere to post the notice, and
  // the source is written all the same.
  if (source.size() > kMaxSourceBytes) {
    if (kovo::StatServer* server = kovo::StatServer::GetInstance()) {
      server->PostPair("default", kovo::String::Format("(%s) pass %s: a shader source of %zu bytes was cut to %zu",
                                                       technique.c_str(), pass.c_str(), source.size(), kMaxSourceBytes));
    }
  }
  body.WriteString(source.data(), source.size());
}

// Each section is a title, a count and then that many entries, so a reader can step through
// without end marks. A new field in an entry shifts everything that follows it.
void WriteBlock(kovo::StatBuffer& body, const kovo::video::ShaderInputs& inputs) {
  body.WriteString("Uniforms");
  body.WriteU32(static_cast<uint32_t>(inputs.uniforms.Size()));
  for (size_t i = 0; i < inputs.uniforms.Size(); ++i) {
    body.WriteString(inputs.uniforms.names[i]);
    const uint32_t type = inputs.uniforms.items[i].GetType();
    body.WriteString(type < std::size(kUniformTypes) ? kUniformTypes[type].name : "");
  }
  body.WriteString("Attributes");
  body.WriteU32(static_cast<uint32_t>(inputs.attributes.Size()));
  for (size_t i = 0; i < inputs.attributes.Size(); ++i) {
    body.WriteString(inputs.attributes.names[i]);
    body.WriteString(NameOf(kAttributeSemantics, inputs.attributes.items[i].semantic));
  }
  // One writer serves both sampler lists, so their entries keep the same six fields in the same
  // order. The binding is sent as a number, the other properties as names.
  auto samplers = [&body](const char* title, const kovo::video::KeyedList<kovo::video::SamplerInput>& list) {
    body.WriteString(title);
    body.WriteU32(static_cast<uint32_t>(list.Size()));
    for (size_t i = 0; i < list.Size(); ++i) {
      const kovo::video::SamplerInput& sampler = list.items[i];
      body.WriteString(list.names[i]);
      body.WriteString(NameOf(kWrapModes, sampler.wrapS));
      body.WriteString(NameOf(kWrapModes, sampler.wrapT));
      body.WriteString(NameOf(kFilters, sampler.filter));
      body.WriteU32(static_cast<uint32_t>(sampler.binding));
      body.WriteString(NameOf(kTextureSemantics, sampler.semantic));
    }
  };
  samplers("Samplers", inputs.samplers);
  samplers("AlphaSamplers", inputs.alphaSamplers);
}

// A plain sum of count times element size, with no alignment padding: one MAT4 and two VEC3 give
// 64 + 2 * 12 = 88. Types beyond the table are skipped.
uint32_t BlockSize(const kovo::video::ShaderInputs& inputs) {
  uint32_t size = 0;
  for (const kovo::video::ShaderParameter& uniform : inputs.uniforms.items) {
    const uint32_t type = uniform.GetType();
    if (type < std::size(kUniformTypes)) size += uniform.GetCount() * kUniformTypes[type].size;
  }
  return size;
}

// Covers the technique's whole pass list, not just the pass a request names. Each input block is
// preceded by its byte size from BlockSize.
void WritePassTable(kovo::StatBuffer& body, const kovo::video::RenderTechnique& technique) {
  body.WriteU32(static_cast<uint32_t>(technique.GetPassCount()));
  for (size_t i = 0; i < technique.GetPassCount(); ++i) {
    const kovo::video::RenderPass& pass = *technique.GetPass(i);
    body.WriteString(pass.name);
    // A pass without a shader is written with status 0; WritePassSources takes 1 as the sign of a
    // successful build.
    body.WriteU8(pass.shader ? pass.shader->GetStatus() : 0);
    body.WriteString("AutoData");
    body.WriteU32(BlockSize(pass.fixedInputs));
    WriteBlock(body, pass.fixedInputs);
    body.WriteString("Data");
    body.WriteU32(BlockSize(pass.materialInputs));
    WriteBlock(body, pass.materialInputs);
    body.WriteString("RenderState");
  }
}

// One for NORMAL plus one per supported bone, capped at the four skinning names: a limit of 2
// gives 3, a limit of 8 gives 5. The cap keeps the loop in WriteTechniqueList inside
// kVariantNames. A pass without a shader has no variants.
uint32_t VariantCountOf(const kovo::video::RenderPass& pass) {
  if (!pass.shader) return 0;
  return 1 + std::min<uint32_t>(pass.shader->GetMaxBones(), kVariantCount - 1);
}

}  // namespace

// The log is the whole answer, as the driver's own return value is not used. The test compile
// exists on the OpenGL ES 2.0 driver class, so a current driver of another class gets the same
// reply as none at all.
kovo::String DriverApplicationServices::TestCompileShaders(const kovo::String& vertexSource,
                                                          const kovo::String& fragmentSource) {
  auto* driver = dynamic_cast<kovo::video::GLES20Driver*>(kovo::video::GetCurrentDriver());
  if (driver == nullptr) return "no video driver";
  // The driver deletes its test objects: repeated test compiles leave no shader or program.
  std::string log;
  driver->TestCompileShaders(vertexSource.ToStdString(), fragmentSource.ToStdString(), &log);
  return kovo::String(log);
}

namespace {

// The model and animation caches answer into the statistics reply stream themselves, type first:
// run the answer there, put the stream back as it was and keep the answer's body.
template <typename Answer>
void WriteCacheAnswer(Answer answer, kovo::StatBuffer& body) {
  kovo::StatServer* server = kovo::StatServer::GetInstance();
  if (server == nullptr) return;
  kovo::StatBuffer& reply = server->GetReplyStream();
  const kovo::StatBuffer before = reply;  // the answer's type header, when body is the reply
  const bool answered = answer();
  const kovo::StatBuffer written = reply;
  // The reply has to be restored before the body is written: body may be this very stream, and
  // restoring it afterwards would wipe out what was just added.
  reply = before;
  // Skips the 4-byte type at the front, so an answer of 20 bytes adds 16 to the body. A refused
  // answer, or one with nothing after the type, adds nothing.
  if (answered && written.GetSize() > 4) body.WriteBytes(written.GetData() + 4, written.GetSize() - 4);
}

}  // namespace

// Dispatches on the request number to the texture, animation or model cache. Each branch asks
// HasInstance first, so a request for a cache that does not exist leaves the body as it was, as
// does a request number not handled here.
void DriverApplicationServices::WriteCacheDump(uint32_t request, const kovo::String& name, kovo::StatBuffer& body) {
  if (request == kovo::kViewerTextureOverview || request == kovo::kViewerTextureDetails) {
    if (!kovo::video::TextureLoader::HasInstance()) return;
    kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
    // The loader writes to a stream, so its output is collected in memory first and its size read
    // afterwards. The Seek back to the start makes Lock return the bytes from the beginning.
    kovo::stream::MemoryStream out;
    out.Open();
    if (request == kovo::kViewerTextureOverview) {
      loader.WriteTextureList(out);
    } else {
      loader.ReadTextureFile(name, out);
    }
    const uint32_t size = out.GetSize();
    out.Seek(0);
    if (size != 0) body.WriteBytes(out.Lock(size), size);
    out.Unlock();
    out.Close();
    return;
  }
  if (request == kovo::kViewerAnimationOverview || request == kovo::kViewerAnimationDetails) {
    if (!kovo::anim::AnimationMgr::HasInstance()) return;
    const kovo::anim::AnimationMgr& animations = kovo::anim::AnimationMgr::GetInstance();
    WriteCacheAnswer([&] { return animations.AnswerStatRequest(request, name); }, body);
    return;
  }
  if (request == kovo::kViewerModelOverview || request == kovo::kViewerModelDetails) {
    if (!kovo::scene::ModelMgr::HasInstance()) return;
    const kovo::scene::ModelMgr& models = kovo::scene::ModelMgr::GetInstance();
    WriteCacheAnswer([&] { return models.AnswerStatRequest(request, name); }, body);
  }
}

// Writes the technique count, then each technique with its passes and their variant names, and
// finally the global defines. Every list is preceded by its length.
void DriverApplicationServices::WriteTechniqueList(kovo::StatBuffer& body) {
  kovo::video::RenderTechniqueMgr& techniques = kovo::video::RenderTechniqueMgr::GetInstance();
  body.WriteU32(static_cast<uint32_t>(techniques.GetCount()));
  for (size_t t = 0; t < techniques.GetCount(); ++t) {
    const kovo::video::RenderTechniquePtr technique = techniques.GetAt(t);
    // The count is already written, so an empty slot still needs a record: an empty name and zero
    // passes.
    if (!technique) {
      body.WriteString("", 0);
      body.WriteU32(0);
      continue;
    }
    body.WriteString(technique->GetName());
    body.WriteU32(static_cast<uint32_t>(technique->GetPassCount()));
    for (size_t p = 0; p < technique->GetPassCount(); ++p) {
      const kovo::video::RenderPass& pass = *technique->GetPass(p);
      body.WriteString(pass.name);
      const uint32_t variants = VariantCountOf(pass);
      body.WriteU32(variants);
      for (uint32_t v = 0; v < variants; ++v) body.WriteString(kVariantNames[v]);
    }
  }
  const auto* defines = Defines();
  body.WriteU32(defines != nullptr ? static_cast<uint32_t>(defines->size()) : 0);
  if (defines == nullptr) return;
  // No define is filtered out here, unlike in DefinesPrefix, because the number of lines must
  // match the count written above.
  for (const auto& [name, value] : *defines) {
    const std::string line = value.IsEmpty() ? "#define " + name.ToStdString()
                                             : "#define " + name.ToStdString() + " " + value.ToStdString();
    body.WriteString(line.data(), line.size());
  }
}

// Finds the pass, applies newSource to its fragment or vertex shader if one is given, then writes
// the current sources, the expanded sources of a known variant and the pass table. False means the
// technique, pass or shader was not found, and nothing has been written by then. A failed build
// still returns true, with the reason in buildLog, which is otherwise left alone.
bool DriverApplicationServices::WritePassSources(const kovo::String& techniqueName, const kovo::String& passName,
                                                 const kovo::String& variant, const kovo::String* newSource,
                                                 bool fragment, kovo::StatBuffer& body, kovo::String& buildLog) {
  const kovo::video::RenderTechniquePtr technique = kovo::video::RenderTechniqueMgr::GetInstance().Find(techniqueName);
  if (!technique) return false;
  const int32_t passIndex = technique->FindPass(passName);
  if (passIndex < 0) return false;
  kovo::video::Shader* shader = technique->GetPass(static_cast<size_t>(passIndex))->shader.get();
  if (shader == nullptr) return false;
  if (newSource != nullptr) {
    auto setSource = [shader, fragment](const std::string& text) {
      if (fragment) {
        shader->SetFragmentSource(text);
      } else {
        shader->SetVertexSource(text);
      }
    };
    const std::string previous = fragment ? shader->GetFragmentSource() : shader->GetVertexSource();
    setSource(newSource->ToStdString());
    shader->Rebuild();
    if (shader->GetStatus() != 1) {
      // The pass keeps drawing with the programs of the text that built last; the new text is
      // kept so the viewer reads back what it sent, and the log says why it did not build.
      buildLog = kovo::String(shader->GetLastError());
      setSource(previous);
      shader->Rebuild();
      setSource(newSource->ToStdString());
    }
  }
  WriteSource(body, shader->GetVertexSource(), techniqueName, passName);
  WriteSource(body, shader->GetFragmentSource(), techniqueName, passName);
  const int index = VariantIndex(variant);
  // An unknown variant name is no error: the reply then holds two sources instead of four before
  // the pass table.
  if (index >= 0) {
    std::string vertex, fragmentText;
    shader->GetSources(&vertex, &fragmentText, static_cast<uint32_t>(index));
    std::string prefix = DefinesPrefix();
    // NORMAL has index 0 and gets no skinning define, while SKINNING_3 adds "#define HAS_SKINNING
    // 3" after the global defines. Both shader texts get the same prefix.
    if (index > 0) prefix += "#define HAS_SKINNING " + std::to_string(index) + "\n";
    WriteSource(body, prefix + vertex, techniqueName, passName);
    WriteSource(body, prefix + fragmentText, techniqueName, passName);
  }
  WritePassTable(body, *technique);
  return true;
}
