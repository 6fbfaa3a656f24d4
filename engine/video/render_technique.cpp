/*
 * Turns the XML description of a technique into passes with shader inputs, render state and built
 * shaders, and caches the results for the whole process. RenderTechniqueMgr::Get opens the file,
 * gives the stream to a technique and calls Load, which passes the text to LoadFromText for
 * include expansion and parsing. ReadTechnique then registers render targets, lets each RenderPass
 * read its element and builds the shaders last. A pass splits its inputs into a fixed side and a
 * material side. Unload drops the passes while the cached object stays.
 */
#include "engine/video/render_technique.h"

#include <pugixml.hpp>

#include <atomic>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/include_expander.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/driver_options.h"
#include "engine/video/shader_generator.h"
#include "engine/video/text_util.h"

namespace kovo::video {

namespace {

constexpr int kDescriptionVersion = 100;
// A technique describes a few passes in some kilobytes of XML: a larger file is no technique and
// is refused before it is read.
constexpr uint32_t kMaxTechniqueBytes = 1u << 20;

uint8_t g_defaultSamplerFilter = 1;

// An element is read when it has no "version" or "version" 100.
bool IsReadableVersion(const pugi::xml_node& element) {
  const pugi::xml_attribute version = element.attribute("version");
  return !version || version.as_int() == kDescriptionVersion;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(*text) != lower(*prefix)) return false;
  }
  return true;
}

// The position in this table is the semantic's code, so the order matters: "Bump" gives 2 and
// "Displacement" 11. A thirteenth entry would collide with kTextureSemanticNone, which is 12.
constexpr const char* kTextureSemantics[] = {"Diffuse",    "Ambient",    "Bump",       "SpecularCol",
                                             "SpecularLvl", "Glossiness", "SelfIllum",  "Opacity",
                                             "FilterCol",  "Reflection", "Refraction", "Displacement"};

uint8_t ParseTextureSemantic(const char* text) {
  for (uint8_t i = 0; i < sizeof(kTextureSemantics) / sizeof(kTextureSemantics[0]); ++i) {
    if (EqualsNoCase(text, kTextureSemantics[i])) return i;
  }
  return kTextureSemanticNone;
}

// Unknown text returns false and leaves *wrap alone, so the caller keeps the mode it had before.
bool ParseWrap(const char* text, uint8_t* wrap) {
  if (EqualsNoCase(text, "repeat")) {
    *wrap = 0;
  } else if (EqualsNoCase(text, "clamp")) {
    *wrap = 1;
  } else {
    return false;
  }
  return true;
}

// The automatic uniform a pass gets for the LOD debug colour.
void AddAutomaticUniform(ShaderInputs& inputs, const char* name, const char* type, const char* source) {
  ShaderParameter value;
  value.SetTypeFromString(type);
  value.SetValueFromString(source, true);
  inputs.AddUniform(String(name), value);
}

}  // namespace

void SetDefaultSamplerFilter(uint8_t filter) { g_defaultSamplerFilter = filter; }
uint8_t GetDefaultSamplerFilter() { return g_defaultSamplerFilter; }

void ParseMeshSource(const char* text, uint8_t* semantic, String* source) {
  // A known "mesh." name maps to its semantic; any other name is a custom stream.
  VertexSemantic known = kSemanticCustom;
  ParseMeshAttributeName(text, &known);
  *semantic = static_cast<uint8_t>(known);
  if (!StartsWithNoCase(text, "mesh.")) {
    *source = String(text);
    return;
  }
  const char* rest = text + 5;
  *source = EqualsNoCase(rest, "tangents") ? String("tangents0") : String(rest);
}

// The caller owns the returned stream: LoadFromText deletes it through its include list, and a
// technique takes it over in SetStream. Packages are searched second.
stream::IStream* OpenDataStream(const String& name) {
  stream::StreamMgr& manager = stream::StreamMgr::GetInstance();
  stream::IStream* opened = manager.Open(name);
  if (opened == nullptr) opened = manager.OpenInPackages(name);
  return opened;
}

// --- ShaderInputs ----------------------------------------------------------------------------

int32_t ShaderInputs::AddUniform(const String& name, const ShaderParameter& value) {
  const int32_t at = uniforms.Add(name, value);
  // The uniform is already in the list here, so equal sizes mean AddUniformLimits ran first for
  // it. Otherwise an open pair is added, which keeps minimums and maximums on the same index as
  // the uniforms.
  if (minimums.size() < uniforms.Size()) {
    ShaderParameter unlimited;
    unlimited.SetType(kUniformNone, 1);
    minimums.push_back(unlimited);
    maximums.push_back(unlimited);
  }
  const uint32_t size = value.GetByteSize();
  sizes.push_back(size);
  // The offset is the total before this uniform is counted: sizes 16, 4 and 16 give offsets 0, 16
  // and 20 and a block of 36 bytes. A repeated name takes a new slot and the old one stays.
  offsets.push_back(totalSize);
  totalSize += size;
  return at;
}

void ShaderInputs::AddUniformLimits(const ShaderParameter& minimum, const ShaderParameter& maximum) {
  minimums.push_back(minimum);
  maximums.push_back(maximum);
}

int32_t ShaderInputs::AddAttribute(const String& name, const AttributeInput& input) {
  return attributes.Add(name, input);
}

int32_t ShaderInputs::AddSampler(const String& name, const SamplerInput& input) {
  // Each sampler gets an empty companion so that both lists share one index. This bypasses Add, so
  // the companions have no entry in the name map.
  alphaSamplers.names.emplace_back();
  alphaSamplers.items.emplace_back();
  return samplers.Add(name, input);
}

// --- RenderPass ------------------------------------------------------------------------------

RenderPass::RenderPass(RenderTechnique* owner) : technique(owner), shader(CreateShader(owner)) {}

RenderPass::~RenderPass() = default;

void RenderPass::Read(const pugi::xml_node& element) {
  // The pass object exists already and ReadTechnique keeps it, so a version mismatch yields a pass
  // with default members, not a missing pass.
  if (!IsReadableVersion(element)) return;
  Driver* driver = GetCurrentDriver();
  const char* techniqueName = technique != nullptr ? technique->GetName().c_str() : "";

  name = String(element.attribute("name").value());
  if (const pugi::xml_attribute typeText = element.attribute("type")) {
    if (EqualsNoCase(typeText.value(), "auto") || EqualsNoCase(typeText.value(), "quad")) {
      type = kPassQuad;
    } else if (EqualsNoCase(typeText.value(), "invisible")) {
      type = kPassInvisible;
    }
  }
  if (const pugi::xml_attribute tagText = element.attribute("tag"); tagText && driver != nullptr) {
    tag = driver->GetTagId(String(tagText.value()));
    if (GetTagBit() == 0) {
      // Tag masks are 32 bits wide: such a pass could never be selected for drawing.
      log::Print("Technique \"%s\": pass \"%s\" has tag \"%s\" with id %d; only tags 0 to 31 can be drawn",
                 techniqueName, name.c_str(), tagText.value(), tag);
    }
  }

  const pugi::xml_node target = element.child("rendertarget");
  const String targetName = target ? String(target.attribute("val").value()) : String("default");
  // The target is looked up by name here, which is why ReadTechnique registers the technique's own
  // targets before it reads a pass.
  SetRenderTarget(driver != nullptr ? driver->FindRenderTarget(targetName) : -1);

  for (const pugi::xml_node var : element.child("uniforms").children("var")) {
    ShaderParameter value;
    ShaderParameter minimum;
    ShaderParameter maximum;
    // The order of these steps matters. The type comes first because the later texts are parsed
    // into a value of that type, the limits copy the value to inherit it, and "default" comes last
    // so that it replaces what "val" set.
    if (const pugi::xml_attribute a = var.attribute("type")) value.SetTypeFromString(a.value());
    if (const pugi::xml_attribute a = var.attribute("val")) value.SetValueFromString(a.value(), true);
    if (const pugi::xml_attribute a = var.attribute("min")) {
      minimum = value;
      minimum.SetValueFromString(a.value(), false);
    }
    if (const pugi::xml_attribute a = var.attribute("max")) {
      maximum = value;
      maximum.SetValueFromString(a.value(), false);
    }
    if (const pugi::xml_attribute a = var.attribute("default")) {
      if (value.GetCount() < 2) {
        value.SetValueFromString(a.value(), false);
      } else {
        value.SetValuesFromString(a.value());
      }
    }
    const String uniformName(var.attribute("name").value());
    if ((value.flags & ShaderParameter::kAutomatic) != 0) {
      fixedInputs.AddUniform(uniformName, value);
    } else {
      if (minimum.GetType() == kUniformNone) minimum.SetType(kUniformNone, 1);
      if (maximum.GetType() == kUniformNone) maximum.SetType(kUniformNone, 1);
      // Limits must be appended before the uniform. In the other order AddUniform would add an
      // open pair of its own, and this pair would land on the index of the next uniform.
      materialInputs.AddUniformLimits(minimum, maximum);
      materialInputs.AddUniform(uniformName, value);
    }
  }

  if (GetDriverOptions().showModelLod) {
    AddAutomaticUniform(fixedInputs, "_kovo_debugColor", "vec4", "mesh.lodColor");
    AddAutomaticUniform(fixedInputs, "_kovo_debugLod", "int", "mesh.lod");
  }

  for (const pugi::xml_node var : element.child("attributes").children("var")) {
    AttributeInput input;
    input.semantic = kSemanticCustom;
    ParseMeshSource(var.attribute("val").value(), &input.semantic, &input.source);
    fixedInputs.AddAttribute(String(var.attribute("name").value()), input);
  }

  for (const pugi::xml_node var : element.child("samplers").children("var")) {
    SamplerInput sampler;
    sampler.filter = GetDefaultSamplerFilter();
    if (const pugi::xml_attribute a = var.attribute("val")) {
      sampler.source = String(a.value());
      if (driver != nullptr && driver->ResolveTextureSource(sampler, sampler.source)) sampler.driverSupplied = true;
    }
    const pugi::xml_attribute wrapS = var.attribute("wrapS");
    const pugi::xml_attribute wrapT = var.attribute("wrapT");
    // Naming one axis sets both: "clamp" for wrapS alone gives clamp for S and repeat for T.
    if (wrapS || wrapT) {
      ParseWrap(wrapS ? wrapS.value() : "repeat", &sampler.wrapS);
      ParseWrap(wrapT ? wrapT.value() : "repeat", &sampler.wrapT);
    }
    if (const pugi::xml_attribute a = var.attribute("filter")) {
      if (EqualsNoCase(a.value(), "nearest")) {
        sampler.filter = 0;
      } else if (EqualsNoCase(a.value(), "bilinear")) {
        sampler.filter = 1;
      } else if (EqualsNoCase(a.value(), "trilinear")) {
        sampler.filter = 2;
      }
    }
    sampler.semantic = ParseTextureSemantic(var.attribute("semantic").value());
    // A missing attribute gives set 0 here, not the -1 a fresh SamplerInput starts with.
    sampler.uvSet = var.attribute("uvSet").as_int(0);
    sampler.anisotropy = var.attribute("anisotropy").as_int(0);
    const String samplerName(var.attribute("name").value());
    // A source the driver recognised goes to the fixed side. ReadTechnique relies on this split:
    // it looks for "#previous" among the fixed samplers.
    if (sampler.driverSupplied) {
      fixedInputs.AddSampler(samplerName, sampler);
    } else {
      materialInputs.AddSampler(samplerName, sampler);
    }
  }

  if (const pugi::xml_node state = element.child("renderstate")) renderState.Read(state);

  if (const pugi::xml_node shaderElement = element.child("shader")) {
    // Replaces the shader made in the constructor, so the element is read into a fresh object. If
    // its version is not readable, the fresh shader stays unread and hasShaderElement stays false.
    shader = CreateShader(technique);
    if (IsReadableVersion(shaderElement)) {
      shader->Read(shaderElement);
      hasShaderElement = true;
    }
  }

  for (const pugi::xml_node lod : element.child("lods").children("lod")) {
    lodDistances.push_back(lod.attribute("distance").as_float(0.0f));
  }
}

// --- RenderTechnique -------------------------------------------------------------------------

namespace {

// The first technique gets 256, the second 512, which leaves the low eight bits free for a pass
// index. Relaxed ordering is enough because the counter guards no other data.
uint32_t NextSortBase() {
  static std::atomic<uint32_t> created{0};
  return (created.fetch_add(1, std::memory_order_relaxed) + 1) << 8;
}

}  // namespace

RenderTechnique::RenderTechnique() : sortBase_(NextSortBase()) {}

// Passes hold a raw pointer to this technique, so they are destroyed while its other members are
// still alive.
RenderTechnique::~RenderTechnique() { passes.clear(); }

bool RenderTechnique::SetStream(stream::IStream* source) {
  AdoptStream(source);
  return true;
}

bool RenderTechnique::HasChanged() {
  if (Resource::HasChanged()) return true;
  for (const auto& included : includes) {
    if (included != nullptr && included->HasChanged()) return true;
  }
  return false;
}

bool RenderTechnique::Load() {
  passes.clear();
  tagMask = 0;
  readsPrevious = false;
  std::string text;
  if (stream_ != nullptr) {
    const bool wasOpen = stream_->IsOpen();
    // Open reports success with a nonzero value. If the stream cannot be opened, text stays empty
    // and LoadFromText fails and records the reason.
    if (wasOpen || stream_->Open() != 0) {
      uint64_t size = stream_->GetSize();
      if (size > kMaxTechniqueBytes) {
        // Refusal texts are worded to follow "it", because Get puts them in a sentence: "it is
        // larger than a technique can be (2000000 bytes, at most 1048576)".
        refusal_ = "is larger than a technique can be (" + std::to_string(size) + " bytes, at most " +
                   std::to_string(kMaxTechniqueBytes) + ")";
        passes.clear();
        // Set on failure as well as on success, so it says that a load was tried; the return value
        // says whether there are passes.
        SetLoaded(1);
        if (!wasOpen) stream_->Close();
        return false;
      }
      text.resize(static_cast<size_t>(size));
      stream_->Seek(0);
      const int32_t read = size != 0 ? stream_->Read(text.data(), static_cast<uint32_t>(size)) : 0;
      // Trims the buffer to the bytes that arrived; a negative count gives an empty text.
      text.resize(read > 0 ? static_cast<size_t>(read) : 0);
      if (!wasOpen) stream_->Close();
    }
  }
  const bool loaded = LoadFromText(text);
  SetLoaded(1);
  if (stream_ != nullptr && stream_->IsOpen()) stream_->Close();
  return loaded;
}

bool RenderTechnique::LoadFromText(const std::string& text) {
  passes.clear();
  tagMask = 0;
  readsPrevious = false;
  refusal_.clear();

  // Include lines are expanded first; the expander refuses include cycles.
  std::string expanded;
  std::set<String> includedNames;
  // On failure the include list of the previous load stays in place, so HasChanged still watches
  // those files.
  if (!ExpandIncludes(text, expanded, includedNames)) {
    refusal_ = text.empty() ? "is empty" : "has an include that cannot be expanded";
    return false;
  }
  includes.clear();
  for (const String& includedName : includedNames) {
    stream::IStream* included = OpenDataStream(includedName);
    if (included == nullptr) continue;
    if (included->Open() != 0) {
      included->UpdateTimeStamp();
      included->Close();
    }
    includes.emplace_back(included, [](stream::IStream* s) { delete s; });
  }

  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(expanded.data(), expanded.size());
  if (!parsed) {
    // The offset counts in the expanded text, so behind an include it differs from the position in
    // the technique's own file.
    refusal_ = "has an XML error at offset " + std::to_string(parsed.offset) + " (" + parsed.description() + ")";
    return false;
  }
  const pugi::xml_node root = document.child("technique");
  if (root && IsReadableVersion(root)) ReadTechnique(root);
  // A root of another version is not read and ends in the second message, the same as a technique
  // whose passes are all for other drivers.
  if (passes.empty()) refusal_ = !root ? "has no technique element" : "has no pass the game can draw";
  return !passes.empty();
}

void RenderTechnique::ReadTechnique(const pugi::xml_node& element) {
  Driver* driver = GetCurrentDriver();
  const String driverName = driver != nullptr ? driver->GetName() : String();

  for (const pugi::xml_node targets : element.children("rendertargets")) {
    for (const pugi::xml_node target : targets.children("target")) {
      const String targetName(target.attribute("name").value());
      if (targetName.IsEmpty() || driver == nullptr) continue;
      // A target already registered under this name is kept, so the first definition wins and a
      // reload does not replace it.
      if (driver->GetRenderTarget(targetName) != nullptr) continue;
      RenderTargetPtr created = driver->CreateRenderTarget();
      if (created == nullptr) continue;
      if (!created->Load(target)) {
        log::Print("Technique \"%s\": render target \"%s\" cannot be created: %s", GetName().c_str(),
                   targetName.c_str(), created->GetLastError().c_str());
        continue;
      }
      driver->RegisterRenderTarget(created);
    }
  }

  for (const pugi::xml_node passElement : element.children("pass")) {
    const pugi::xml_attribute target = passElement.attribute("target");
    // A pass with no target or an empty one is read for whichever driver runs. Without a driver
    // the name is empty, so a pass that names a target is skipped.
    if (target && *target.value() != '\0' && !(String(target.value()) == driverName)) continue;
    auto pass = std::make_unique<RenderPass>(this);
    pass->Read(passElement);
    // Tags 0 and 3 give 1 | 8 = 9; a tag outside 0 to 31 adds no bit.
    tagMask |= pass->GetTagBit();
    for (const SamplerInput& sampler : pass->fixedInputs.samplers.items) {
      if (EqualsNoCase(sampler.source.c_str(), "#previous")) readsPrevious = true;
    }
    passes.push_back(std::move(pass));
  }

  // The shaders get pointers into their pass, which stay valid when the vector grows because each
  // pass is allocated on its own. Building waits until the inputs are complete.
  for (const auto& pass : passes) {
    if (pass->type == kPassInvisible || pass->shader == nullptr) continue;
    pass->shader->SetInputs(&pass->fixedInputs, &pass->materialInputs);
    pass->shader->Build();
  }
}

// The stream, extra texts and includes are kept, so Load can refill the same object and holders of
// a pointer to it need no new one.
void RenderTechnique::Unload() {
  passes.clear();
  tagMask = 0;
}

int32_t RenderTechnique::FindPass(const String& passName) const {
  for (size_t i = 0; i < passes.size(); ++i) {
    if (passes[i]->name == passName) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- RenderTechniqueMgr ----------------------------------------------------------------------

namespace {
RenderTechniqueMgr* g_techniqueMgr = nullptr;

size_t HashCombine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b9 + (seed << 6) + (seed >> 2)); }
}  // namespace

size_t RenderTechniqueMgr::KeyHash::operator()(const Key& key) const {
  size_t seed = 0;
  seed = HashCombine(seed, std::hash<String>()(key.name));
  seed = HashCombine(seed, std::hash<String>()(key.vertexText));
  seed = HashCombine(seed, std::hash<String>()(key.fragmentText));
  return seed;
}

RenderTechniqueMgr::RenderTechniqueMgr() { m_techniques.max_load_factor(1.0f); }

RenderTechniqueMgr& RenderTechniqueMgr::GetInstance() {
  if (g_techniqueMgr == nullptr) g_techniqueMgr = new RenderTechniqueMgr();
  return *g_techniqueMgr;
}

void RenderTechniqueMgr::DestroyInstance() {
  if (g_techniqueMgr == nullptr) return;
  g_techniqueMgr->Clear();
  delete g_techniqueMgr;
  g_techniqueMgr = nullptr;
}

RenderTechniquePtr RenderTechniqueMgr::Get(const String& name) { return Get(name, String(), String()); }

RenderTechniquePtr RenderTechniqueMgr::Get(const String& name, const String& extraVertexText,
                                           const String& extraFragmentText) {
  // "water" becomes "water.xml" while "water.fx" is kept. A dot anywhere in the name counts, even
  // one in a folder part.
  const String fullName = name.Find('.') < 0 ? String::Format("%s.xml", name.c_str()) : name;
  const Key key{fullName, extraVertexText, extraFragmentText};
  if (const auto found = m_techniques.find(key); found != m_techniques.end()) return found->second;

  stream::IStream* source = OpenDataStream(fullName);
  if (source == nullptr) {
    // emplace reports true for the first insertion of a name, which limits the message to one. The
    // failure itself is not cached, so a later Get tries the file again.
    if (m_reportedMissing.emplace(fullName, true).second) {
      log::Print("Render technique \"%s\" not found", fullName.c_str());
    }
    return nullptr;
  }
  auto technique = std::make_shared<RenderTechnique>();
  source->Open();
  // These members and the name must be set before Load, because Load builds shaders that were
  // created with this technique as owner and prints its name in messages.
  technique->extraVertexText = extraVertexText;
  technique->extraFragmentText = extraFragmentText;
  technique->SetStream(source);
  technique->SetName(fullName);
  source->Seek(0);
  const bool loaded = technique->Load();
  if (source->IsOpen()) source->Close();
  if (!loaded) {
    if (m_reportedMissing.emplace(fullName, true).second) {
      log::RefuseDataFile(fullName.c_str(), "is no technique the game can use: it %s", technique->GetRefusal().c_str());
    }
    return nullptr;
  }
  m_techniques.emplace(key, technique);
  return technique;
}

void RenderTechniqueMgr::Clear() {
  if (!m_techniques.empty()) {
    // Waits for queued work first, because unloading destroys shaders it may still use. Techniques
    // held elsewhere survive the cache, but without passes.
    if (Driver* driver = GetCurrentDriver()) driver->Finish();
    for (auto& [key, technique] : m_techniques) technique->Unload();
  }
  m_techniques.clear();
}

void RenderTechniqueMgr::UnloadAll() {
  if (m_techniques.empty()) return;
  if (Driver* driver = GetCurrentDriver()) driver->Finish();
  for (auto& [key, technique] : m_techniques) technique->Unload();
}

bool RenderTechniqueMgr::ReloadSome(uint32_t* cursor, uint32_t budgetMs) {
  if (*cursor >= m_techniques.size()) return true;
  const uint64_t start = GetLogicTimeMs();
  // The cursor is a position in the map's iteration order, so it holds across calls as long as no
  // technique is added or removed in between.
  auto it = m_techniques.begin();
  std::advance(it, *cursor);
  for (; it != m_techniques.end(); ++it) {
    RenderTechnique& technique = *it->second;
    technique.Unload();
    if (stream::IStream* source = OpenDataStream(technique.GetName())) {
      source->Open();
      technique.SetStream(source);
      source->Seek(0);
      technique.Load();
      if (source->IsOpen()) source->Close();
    }
    ++*cursor;
    // The clock is checked after each technique, so a call with work left handles at least one.
    // With a budget of 10 ms and 6 ms per technique, two are done and the cursor advances by 2. A
    // budget of 0 runs to the end.
    if (budgetMs != 0 && GetLogicTimeMs() - start >= budgetMs) return *cursor >= m_techniques.size();
  }
  return true;
}

RenderTechniquePtr RenderTechniqueMgr::Find(const String& name) const {
  const String fullName = name.Find('.') < 0 ? String::Format("%s.xml", name.c_str()) : name;
  if (const auto plain = m_techniques.find(Key{fullName, String(), String()}); plain != m_techniques.end()) {
    return plain->second;
  }
  // With several variants of one file, the one the map happens to reach first is returned; that
  // order is unspecified.
  for (const auto& [key, technique] : m_techniques) {
    if (key.name == fullName) return technique;
  }
  return nullptr;
}

RenderTechniquePtr RenderTechniqueMgr::GetAt(size_t index) const {
  if (index >= m_techniques.size()) return nullptr;
  auto it = m_techniques.begin();
  std::advance(it, index);
  return it->second;
}

}  // namespace kovo::video
