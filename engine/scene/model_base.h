#pragma once

// A model file loaded once and shared by every instance made from it: its nodes, materials,
// mesh slots with up to six levels of detail, cameras and numbered nodes. Instances read these
// records and never change them; only the sub-meshes' GPU data comes and goes. The model base
// keeps its stream (closed between uses) because sub-meshes read their vertex data from it later.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/scene/mesh.h"
#include "engine/scene/model_file.h"
#include "engine/stream/resource.h"
#include "engine/video/material.h"

namespace kovo::stream {
class FieldReader;
}

namespace kovo::scene {

class Model;

struct NodeRecord {
  // Node flag bit 0: the node is numbered; 0x80: set by the loader on nodes named "camera".
  static constexpr uint32_t kNumberedFlag = 0x01;
  static constexpr uint32_t kCameraFlag = 0x80;

  String name;
  uint32_t flags = 0;
  int32_t parent = -1;  // -1 also for a parent index outside the node table
  math::Vec3 position;
  math::Quaternion rotation;
  math::Vec3 scale{1.0f, 1.0f, 1.0f};
  float radius = 0.0f;
  std::vector<int32_t> children;  // in file order
};

struct MaterialRecord {
  String name;
  video::Material material;          // the material instances copy
  std::vector<String> textureNames;  // of the first sub-mesh that used the material
};

struct NumberedNodeRecord {
  String stem;
  int32_t number = 0;
  int32_t node = 0;
};

struct MeshSlotRecord {
  std::shared_ptr<Mesh> levels[kLevelSlotCount];
  uint16_t node = 0;
};

struct CameraRecord {
  // The projection kept when the file's cannot be used.
  static constexpr float kDefaultVerticalFov = 0.7853982f;
  static constexpr float kDefaultWidthToHeight = 1.0f;

  NodeRecord node;  // its child list stays empty
  String name;
  float verticalFov = kDefaultVerticalFov;  // radians
  float widthToHeight = kDefaultWidthToHeight;
  float nearPlane = 0.5f;
  float farPlane = 10000.0f;
  uint8_t orthographic = 0;
};

class ModelBase : public Resource {
 public:
  static constexpr const char* kDefaultTechnique = "_default3d";

  ModelBase();
  ~ModelBase() override;

  // A non-null stream becomes the model's stream.
  bool SetStream(stream::IStream* stream) override;
  // Reads the whole file. False, with the records cleared, when there is no stream, the file tag
  // or any record tag is not 100, the file ends inside a record, a count does not fit in the
  // bytes left, a bone table is not 92 bytes a bone, a node index is outside the node table, or
  // the node parents form a loop.
  bool Load() override;
  // Releases the GPU data of every sub-mesh (the records stay loaded).
  void Unload() override { ReleaseGeometry(); }
  void ReleaseGeometry();

  // The weak reference to the shared pointer that owns this base (set by the model manager).
  void SetSelf(const std::weak_ptr<ModelBase>& self) { selfRef_ = self; }
  std::shared_ptr<ModelBase> GetSelf() const { return selfRef_.lock(); }
  // The live instances made from this base, in creation order (not owned).
  const std::vector<Model*>& GetInstances() const { return instances_; }
  void AddInstance(Model* model) { instances_.push_back(model); }
  // Removes the first entry equal to model; an unlisted model changes nothing.
  void RemoveInstance(Model* model);
  // A new instance of this base, listed among its instances; the base must be owned by a shared
  // pointer (SetSelf), else null.
  Model* CreateInstance();

  const std::vector<NodeRecord>& GetNodes() const { return nodes_; }
  // The last node of that name, or -1.
  int32_t FindNode(const String& name) const;
  const std::vector<NumberedNodeRecord>& GetNumberedNodes() const { return numberedNodes_; }
  const std::vector<MaterialRecord>& GetMaterials() const { return materials_; }
  int32_t FindMaterial(const String& name) const;
  const std::vector<MeshSlotRecord>& GetMeshSlots() const { return meshSlots_; }
  uint32_t GetLevelCount() const { return levelCount_; }
  const std::vector<CameraRecord>& GetCameras() const { return cameras_; }
  // The last camera whose node has that name, or -1.
  int32_t FindCamera(const String& name) const;
  const std::vector<std::pair<String, String>>& GetProperties() const { return properties_; }

  // The numbered-node split of a name: the trailing decimal digits as a number (saturating at
  // the largest 32-bit value) and the text before them; a name without trailing digits is its own
  // stem with number 0.
  static void SplitNumberedName(const String& name, String* stem, int32_t* number);

 private:
  bool ReadBody(stream::FieldReader& reader);
  bool ReadNode(stream::FieldReader& reader, NodeRecord* node, uint32_t nodeCount);
  bool HasParentLoop() const;
  void BuildNumberedNodes();
  void BindMaterials(const Mesh& mesh);
  void Clear();
  // Logs the first failure of a load with the file name.
  void ReportError(const char* what);

  std::weak_ptr<ModelBase> selfRef_;
  std::vector<Model*> instances_;
  std::vector<MaterialRecord> materials_;
  std::unordered_map<String, int32_t> materialIndex_;
  std::vector<NodeRecord> nodes_;
  std::unordered_map<String, int32_t> nodeIndex_;
  std::vector<NumberedNodeRecord> numberedNodes_;
  uint32_t levelCount_ = 1;
  std::vector<MeshSlotRecord> meshSlots_;
  std::vector<CameraRecord> cameras_;
  std::unordered_map<String, int32_t> cameraIndex_;
  std::vector<std::pair<String, String>> properties_;
  bool errorReported_ = false;
};

}  // namespace kovo::scene
