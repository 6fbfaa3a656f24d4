/*
 * Turns a model stream into shared tables of nodes, materials, mesh slots and cameras, then hands
 * out instances built on them. Load drives ReadBody, which takes fields strictly in stream order:
 * nodes come first because meshes, slots and cameras are checked against the node count. Record
 * counts pass a Fits check before their tables grow, and a body that fails to read is emptied
 * again by Clear. Name maps are filled beside the tables and give the lookups their index, or -1
 * for an unknown name.
 */
#include "engine/scene/model_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/refused_file.h"
#include "engine/scene/model.h"
#include "engine/stream/field_reader.h"
#include "engine/stream/stream.h"
#include "engine/video/texture_loader.h"

namespace kovo::scene {
namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kCameraNameLength = 6;

// The whole name must match in any letter case: "CAMERA" passes, "Camera01" does not because its
// length is 8.
bool IsCameraName(const String& name) {
  return name.Length() == kCameraNameLength && strncasecmp(name.c_str(), "camera", kCameraNameLength) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The slot of a level code: codes 1 to 5 pick their own slot, anything else slot 0.
int LevelSlotOfCode(uint8_t code) { return code >= 1 && code <= 5 ? code : 0; }

}  // namespace

ModelBase::ModelBase() = default;

ModelBase::~ModelBase() = default;

// A null stream is refused and the one adopted earlier stays in place.
bool ModelBase::SetStream(stream::IStream* stream) {
  if (stream == nullptr) return false;
  AdoptStream(stream);
  return true;
}

// The first reason wins. ReadBody can name a precise cause, and the general message Load gives
// afterwards is then dropped.
void ModelBase::ReportError(const char* what) {
  if (errorReported_) return;
  errorReported_ = true;
  log::RefuseDataFile(name_.c_str(), "is no model the game can use (%s)", what);
}

bool ModelBase::Load() {
  if (stream_ == nullptr) return false;
  stream_->Open();
  stream_->Seek(0);
  stream::FieldReader reader(*stream_);
  bool ok = false;
  if (reader.U32() != kModelRecordTag) {
    ReportError("not a model file");
  } else {
    ok = ReadBody(reader);
    if (!ok) {
      // A reader that is still Ok means a check in ReadBody turned the data down; otherwise the
      // reading itself failed.
      ReportError(reader.Ok() ? "damaged record" : "cut short or a count past its end");
      Clear();
    }
  }
  if (stream_ != nullptr && stream_->IsOpen()) stream_->Close();
  if (ok) SetLoaded(1);
  return ok;
}

// Each table goes together with its name map. A leftover material name, for instance, would make
// BindMaterials skip the material and leave an index past the end of the table.
void ModelBase::Clear() {
  materials_.clear();
  materialIndex_.clear();
  nodes_.clear();
  nodeIndex_.clear();
  numberedNodes_.clear();
  levelCount_ = 1;
  meshSlots_.clear();
  cameras_.clear();
  cameraIndex_.clear();
  properties_.clear();
}

// Serves both the node table and the node part of a camera. nodeCount is the size of the full
// table, so a parent may stand later in the stream than its child.
bool ModelBase::ReadNode(stream::FieldReader& r, NodeRecord* node, uint32_t nodeCount) {
  if (r.U32() != kModelRecordTag) return false;
  node->name = r.ReadString();
  node->flags = r.U8();
  const int16_t parent = r.S16();
  // A parent outside the table is nobody: the node is a root, here and for every user.
  node->parent = parent >= 0 && static_cast<uint32_t>(parent) < nodeCount ? parent : -1;
  r.Floats(node->position.Data(), 3);
  r.Floats(&node->rotation.x, 1);
  r.Floats(&node->rotation.y, 1);
  r.Floats(&node->rotation.z, 1);
  r.Floats(&node->rotation.w, 1);
  r.Floats(node->scale.Data(), 3);
  node->radius = r.F32();
  const uint16_t propertyCount = r.U16();
  if (!r.Fits(propertyCount, kMinStringPairBytes)) return false;
  for (uint16_t i = 0; i < propertyCount; ++i) {
    // The property pairs are not kept, but they must be consumed for the next record to start at
    // the right place.
    r.SkipString();
    r.SkipString();
  }
  return r.Ok();
}

// Needs parents that are -1 or inside the table, which ReadNode ensures. With parents 1, 2, 0 the
// walk from node 0 marks all three and meets node 0 again, still in state 1: a loop. Walks stop at
// nodes already in state 2, so each node is walked only once.
bool ModelBase::HasParentLoop() const {
  // Colours: 0 not seen, 1 on the chain being walked, 2 known to reach a root.
  std::vector<uint8_t> state(nodes_.size(), 0);
  std::vector<int32_t> chain;
  for (size_t start = 0; start < nodes_.size(); ++start) {
    chain.clear();
    int32_t node = static_cast<int32_t>(start);
    while (node >= 0 && state[node] == 0) {
      state[node] = 1;
      chain.push_back(node);
      node = nodes_[node].parent;
    }
    if (node >= 0 && state[node] == 1) return true;
    for (int32_t walked : chain) state[walked] = 2;
  }
  return false;
}

// "wheel12" gives "wheel" and 12, "door" gives "door" and 0, and "007" gives an empty stem and 7.
void ModelBase::SplitNumberedName(const String& name, String* stem, int32_t* number) {
  const char* text = name.c_str();
  const uint32_t length = name.Length();
  uint32_t start = length;
  while (start > 0 && IsDigit(text[start - 1])) --start;
  if (start == length) {
    *stem = name;
    *number = 0;
    return;
  }
  int64_t value = 0;
  for (uint32_t i = start; i < length; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) {
      value = INT32_MAX;  // a long run of digits saturates instead of wrapping
      break;
    }
  }
  *number = static_cast<int32_t>(value);
  *stem = start > 0 ? String(text, text + start) : String();
}

// Flagged nodes a2, b1, a1 in table order get the keys (0,0), (1,1), (0,2) and end as a1, a2, b1.
// Equal numbers of one stem keep their table order because the sort is stable.
void ModelBase::BuildNumberedNodes() {
  numberedNodes_.clear();
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if ((nodes_[i].flags & NodeRecord::kNumberedFlag) == 0) continue;
    NumberedNodeRecord record;
    record.node = static_cast<int32_t>(i);
    SplitNumberedName(nodes_[i].name, &record.stem, &record.number);
    numberedNodes_.push_back(record);
  }
  // Records of one stem in ascending number order, each stem where its first record stood.
  std::unordered_map<String, size_t> firstOfStem;
  std::vector<std::pair<size_t, size_t>> keys(numberedNodes_.size());  // (stem position, record)
  for (size_t i = 0; i < numberedNodes_.size(); ++i) {
    // emplace leaves an existing entry alone, so every record of a stem gets the position of the
    // first one.
    keys[i] = {firstOfStem.emplace(numberedNodes_[i].stem, i).first->second, i};
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return numberedNodes_[a.second].number < numberedNodes_[b.second].number;
  });
  // Only the keys were sorted, since the comparison reads numberedNodes_ and needs its records to
  // stay put meanwhile.
  std::vector<NumberedNodeRecord> sorted;
  sorted.reserve(keys.size());
  for (const auto& key : keys) sorted.push_back(numberedNodes_[key.second]);
  numberedNodes_ = std::move(sorted);
}

// Runs for each mesh read, so a material is shared by name across slots and levels. Texture names
// of later sub-meshes using the same name are ignored.
void ModelBase::BindMaterials(const Mesh& mesh) {
  for (size_t s = 0; s < mesh.GetSubMeshCount(); ++s) {
    const SubMesh& subMesh = *mesh.GetSubMesh(s);
    const String& name = subMesh.GetMaterialName();
    if (materialIndex_.count(name) != 0) continue;  // the first sub-mesh naming it decides
    materialIndex_[name] = static_cast<int32_t>(materials_.size());
    materials_.emplace_back();
    MaterialRecord& record = materials_.back();
    record.name = name;
    record.material.SetTechnique(String(kDefaultTechnique));
    record.textureNames = subMesh.GetTextureNames();
    // The record stays in the table even without a pass, so its name can still be found.
    if (record.material.GetPassCount() == 0) continue;
    const video::MaterialPass& pass = record.material.GetPass(0);
    bool bound = false;
    // Texture names pair in order with the samplers of the first pass: with firstSampler 4 and
    // samplerCount 2, names 0 and 1 go to bindings 4 and 5 and a third is left out. A texture that
    // can't be had leaves its binding untouched.
    for (size_t q = 0; q < record.textureNames.size() && q < pass.samplerCount; ++q) {
      video::TexturePtr texture = video::TextureLoader::GetInstance().Get(record.textureNames[q]);
      if (!texture) continue;
      record.material.GetBinding(pass.firstSampler + q).texture = std::move(texture);
      bound = true;
    }
    if (bound) record.material.ResetKeys();
  }
}

bool ModelBase::ReadBody(stream::FieldReader& r) {
  const uint16_t nodeCount = r.U16();
  if (!r.Fits(nodeCount, kMinNodeRecordBytes)) return false;
  nodes_.resize(nodeCount);
  for (uint32_t i = 0; i < nodeCount; ++i) {
    NodeRecord& node = nodes_[i];
    if (!ReadNode(r, &node, nodeCount)) return false;
    if (IsCameraName(node.name)) node.flags |= NodeRecord::kCameraFlag;
    // With duplicate names the last node is the one found, unlike materials, where the first
    // decides.
    nodeIndex_[node.name] = static_cast<int32_t>(i);
  }
  // Must come before anything follows parent links, as a walk up a loop would never end.
  if (HasParentLoop()) {
    ReportError("node parents form a loop");
    return false;
  }
  // A second pass, because ReadNode accepts parents that come later in the table. Children end up
  // in ascending index order.
  for (uint32_t i = 0; i < nodeCount; ++i) {
    if (nodes_[i].parent >= 0) nodes_[nodes_[i].parent].children.push_back(static_cast<int32_t>(i));
  }
  BuildNumberedNodes();

  levelCount_ = r.U8();
  const uint16_t slotCount = r.U16();
  if (!r.Fits(slotCount, kMinMeshSlotRecordBytes)) return false;
  meshSlots_.resize(slotCount);
  for (MeshSlotRecord& slot : meshSlots_) {
    if (r.U32() != kModelRecordTag) return false;
    // Only the low 16 bits count: 0x10002 names node 2.
    slot.node = static_cast<uint16_t>(r.U32() & 0xFFFFu);
    if (slot.node >= nodeCount) {
      ReportError("a mesh slot names a node past the node table");
      return false;
    }
    const uint16_t meshCount = r.U16();
    // The extra byte is the level code in front of each mesh.
    if (!r.Fits(meshCount, 1 + kMinMeshRecordBytes)) return false;
    for (uint16_t m = 0; m < meshCount; ++m) {
      const int level = LevelSlotOfCode(r.U8());
      auto mesh = std::make_shared<Mesh>(this);
      if (!mesh->Read(r, stream_, nodeCount)) return false;
      BindMaterials(*mesh);
      // A later mesh for the same level replaces the earlier one; codes 0 and 7, for example,
      // share slot 0. Materials bound for the replaced mesh remain.
      slot.levels[level] = std::move(mesh);
    }
  }

  const uint16_t cameraCount = r.U16();
  if (!r.Fits(cameraCount, kMinCameraRecordBytes)) return false;
  cameras_.resize(cameraCount);
  for (uint32_t i = 0; i < cameraCount; ++i) {
    CameraRecord& camera = cameras_[i];
    if (!ReadNode(r, &camera.node, nodeCount)) return false;
    camera.name = r.ReadString();
    const float horizontalFov = r.F32();
    const float widthToHeight = r.F32();
    camera.nearPlane = r.F32();
    camera.farPlane = r.F32();
    camera.orthographic = r.U8() != 0 ? 1 : 0;
    // The stored angle is vertical and in radians. A horizontal 90 degrees at a ratio of 4/3 gives
    // 2 * atan(1 / 1.333) = 1.287, about 73.7 degrees.
    const float verticalFov = 2.0f * std::atan(std::tan(horizontalFov * kPi / 180.0f * 0.5f) / widthToHeight);
    // A ratio of 0 divides by zero: such a projection is refused and the defaults stay.
    if (widthToHeight != 0.0f && std::isfinite(verticalFov)) {
      camera.widthToHeight = widthToHeight;
      camera.verticalFov = verticalFov;
    }
    // Lookup goes by the name of the camera's node, not by camera.name.
    cameraIndex_[camera.node.name] = static_cast<int32_t>(i);
  }
  if (!r.Ok()) return false;

  // The property block is optional: a stream that ends after the cameras is complete and leaves
  // properties_ empty.
  if (!r.AtEnd()) {
    const uint16_t propertyCount = r.U16();
    if (!r.Fits(propertyCount, kMinStringPairBytes)) return false;
    properties_.resize(propertyCount);
    for (auto& property : properties_) {
      property.first = r.ReadString();
      property.second = r.ReadString();
    }
  }
  return r.Ok();
}

// Meshes and sub-meshes stay in their slots; only their geometry goes. Skinned copies are released
// even where the sub-mesh holds no geometry of its own.
void ModelBase::ReleaseGeometry() {
  for (MeshSlotRecord& slot : meshSlots_) {
    for (const std::shared_ptr<Mesh>& mesh : slot.levels) {
      if (!mesh) continue;
      for (size_t s = 0; s < mesh->GetSubMeshCount(); ++s) {
        SubMesh* subMesh = mesh->GetSubMesh(s);
        subMesh->ReleaseSkinnedCopies();
        if (subMesh->HasGeometry()) subMesh->ReleaseGeometry();
      }
    }
  }
}

// Works only while a shared pointer owns this base, since the instance is built from one;
// otherwise the answer is null.
Model* ModelBase::CreateInstance() {
  std::shared_ptr<ModelBase> self = GetSelf();
  if (self == nullptr) {
    log::Print("Model file %s: instance asked of a base without an owner\n", name_.c_str());
    return nullptr;
  }
  MemTagScope tag("Model Instances");
  Model* model = new Model(self);
  instances_.push_back(model);
  return model;
}

// Takes the model off the list without deleting it; one that is not listed is ignored.
void ModelBase::RemoveInstance(Model* model) {
  const auto found = std::find(instances_.begin(), instances_.end(), model);
  if (found != instances_.end()) instances_.erase(found);
}

int32_t ModelBase::FindNode(const String& name) const {
  const auto found = nodeIndex_.find(name);
  return found != nodeIndex_.end() ? found->second : -1;
}

int32_t ModelBase::FindMaterial(const String& name) const {
  const auto found = materialIndex_.find(name);
  return found != materialIndex_.end() ? found->second : -1;
}

int32_t ModelBase::FindCamera(const String& name) const {
  const auto found = cameraIndex_.find(name);
  return found != cameraIndex_.end() ? found->second : -1;
}

}  // namespace kovo::scene
