#pragma once

// The world the solid-object tests run in: a test level with a real physics factory, the model,
// shape-definition and collision-mesh managers over a mounted folder the test fills with files
// written by the format writers, and level records of any class given as named fields (a class
// takes the union of its records' field names; a record leaves the others absent).

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "engine/anim/animation_mgr.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/tests/collision_mesh_writer.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "game/level/level_settings.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/unbreakable.h"

namespace solid_test {

using kovo::math::Quaternion;
using kovo::math::Vec3;
namespace scene_test = kovo::scene::test;

// One parameter of a record: name, standard type index and the written elements.
struct Field {
  std::string name;
  uint32_t type;
  orlet::test::ParamWriter value;
};

inline Field Bool(std::string name, bool value) {
  return {std::move(name), orlet::test::kTInt8, orlet::test::ParamWriter().Int8(value ? 1 : 0)};
}
inline Field Int(std::string name, int32_t value) {
  return {std::move(name), orlet::test::kTInt32, orlet::test::ParamWriter().Int32(value)};
}
inline Field Float(std::string name, float value) {
  return {std::move(name), orlet::test::kTFloat, orlet::test::ParamWriter().Float(value)};
}
inline Field Text(std::string name, std::string value) {
  return {std::move(name), orlet::test::kTString, orlet::test::ParamWriter().Str(value)};
}
inline Field PathTo(std::string name, std::string path) {
  return {std::move(name), orlet::test::kTPath, orlet::test::ParamWriter().Element(orlet::test::element::Path(path))};
}
// Curve keys or vectors: each element a list of floats.
inline Field Vectors(std::string name, const std::vector<std::vector<float>>& elements) {
  orlet::test::ParamWriter writer;
  for (const std::vector<float>& element : elements) {
    std::string bytes(1, static_cast<char>(element.size()));
    for (float f : element) bytes += orlet::test::element::Float(f);
    writer.Element(bytes);
  }
  return {std::move(name), orlet::test::kTVec4, writer};
}

struct Record {
  Record(std::string className_, std::string name_, std::vector<Field> fields_ = {})
      : className(std::move(className_)), name(std::move(name_)), fields(std::move(fields_)) {}

  std::string className;
  std::string name;
  std::vector<Field> fields;
  Vec3 position;
  Vec3 scale{1.0f, 1.0f, 1.0f};
  Quaternion rotation;
  // The bound animation (played and looping), none when empty.
  std::string animation;
};

// Loads records of any class into a record fixture, the way the level's loader sees them: each
// class gets the fields its records name (in the order first seen), and the movies follow the
// entities in the same folder. False when it does not load.
inline bool LoadRecords(level_test::RecordFixture& fixture, const std::vector<Record>& records,
                        const std::vector<orlet::test::MovieWriter>& movies = {}) {
  std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> classes;
  std::vector<std::string> order;
  for (const Record& record : records) {
    auto& defs = classes[record.className];
    if (std::find(order.begin(), order.end(), record.className) == order.end()) order.push_back(record.className);
    for (const Field& field : record.fields) {
      const bool known = std::any_of(defs.begin(), defs.end(), [&](const auto& d) { return d.first == field.name; });
      if (!known) defs.emplace_back(field.name, field.type);
    }
  }
  for (const std::string& name : order) {
    std::vector<orlet::test::LibraryFileWriter::Def> defs;
    for (const auto& [field, type] : classes[name]) defs.push_back({field, type});
    fixture.library.AddClass(name, 0, defs);
  }
  orlet::test::FolderWriter top("Top");
  for (const Record& record : records) {
    orlet::test::EntityWriter entity(record.name);
    entity.Position(record.position).Scale(record.scale);
    if (record.rotation.w != 1.0f) entity.Rotation(record.rotation);
    if (!record.animation.empty()) entity.Animation(record.animation, 0, -1, 1);
    for (const auto& [field, type] : classes[record.className]) {
      const auto found = std::find_if(record.fields.begin(), record.fields.end(),
                                      [&](const Field& f) { return f.name == field; });
      entity.Param(found != record.fields.end() ? found->value : orlet::test::ParamWriter());
    }
    top.AddEntity(record.className, entity);
  }
  for (const orlet::test::MovieWriter& movie : movies) top.AddMovie(movie);
  return fixture.Load(top);
}

// A record moved to a position.
inline Record At(Record record, Vec3 position) {
  record.position = position;
  return record;
}

// A list of entity paths.
inline Field Paths(std::string name, const std::vector<std::string>& paths) {
  orlet::test::ParamWriter writer;
  for (const std::string& path : paths) writer.Element(orlet::test::element::Path(path));
  return {std::move(name), orlet::test::kTPath, writer};
}

// Model files: a root node (0) and the named child nodes, one mesh on the root in a box of the
// given half size; an optional mesh on a named node.
struct ModelLayout {
  struct NodeLayout {
    std::string name;
    Vec3 position;
    int16_t parent = 0;
  };
  ModelLayout(std::vector<NodeLayout> nodes_ = {}, Vec3 half_ = Vec3(1.0f, 1.0f, 1.0f), std::vector<std::string> meshNodes_ = {})
      : nodes(std::move(nodes_)), half(half_), meshNodes(std::move(meshNodes_)) {}

  std::vector<NodeLayout> nodes;
  Vec3 half{1.0f, 1.0f, 1.0f};
  std::vector<std::string> meshNodes;  // nodes that carry a mesh of their own
};

inline std::vector<uint8_t> WriteModel(const ModelLayout& source) {
  scene_test::SubMeshDesc sub;
  sub.material = "grey";
  scene_test::ModelDesc desc = scene_test::OneMeshModel({sub});
  scene_test::MeshDesc& mesh = desc.slots[0].meshes[0];
  const float lo[3] = {-source.half.x, -source.half.y, -source.half.z};
  const float hi[3] = {source.half.x, source.half.y, source.half.z};
  std::copy(lo, lo + 3, mesh.boxMin);
  std::copy(hi, hi + 3, mesh.boxMax);
  for (const ModelLayout::NodeLayout& node : source.nodes) {
    scene_test::NodeDesc n;
    n.name = node.name;
    n.parent = node.parent;
    n.position[0] = node.position.x;
    n.position[1] = node.position.y;
    n.position[2] = node.position.z;
    desc.nodes.push_back(n);
    if (std::find(source.meshNodes.begin(), source.meshNodes.end(), node.name) != source.meshNodes.end()) {
      scene_test::MeshSlotDesc slot = desc.slots[0];
      slot.node = static_cast<uint32_t>(desc.nodes.size() - 1);
      desc.slots.push_back(slot);
    }
  }
  return scene_test::WriteModelFile(desc).bytes;
}

// A shape definition of boxes: (name, centre, size).
struct BoxLayout {
  std::string name;
  Vec3 centre;
  Vec3 size{1.0f, 1.0f, 1.0f};
};
inline std::string ShapeDefXml(const std::vector<BoxLayout>& boxes) {
  std::string xml = "<def>";
  for (const BoxLayout& box : boxes) {
    xml += "<shape type=\"box\" name=\"" + box.name + "\" width=\"" + std::to_string(box.size.x) + "\" length=\"" +
           std::to_string(box.size.y) + "\" height=\"" + std::to_string(box.size.z) + "\" position=\"" +
           std::to_string(box.centre.x) + " " + std::to_string(box.centre.y) + " " + std::to_string(box.centre.z) +
           "\"/>";
  }
  return xml + "</def>";
}

// Bullet's box of an object, after the world brought it up to date.
struct Aabb {
  Vec3 min, max;
};
inline Aabb BulletAabb(const kovo::physics::PhysicsObject* object) {
  btVector3 lo, hi;
  object->GetBulletObject()->getCollisionShape()->getAabb(object->GetBulletObject()->getWorldTransform(), lo, hi);
  return {{lo.x(), lo.y(), lo.z()}, {hi.x(), hi.y(), hi.z()}};
}

// Destroys the process-wide managers once everything that holds their objects is gone.
struct ManagerReset {
  ~ManagerReset() {
    if (kovo::anim::AnimationMgr::HasInstance()) kovo::anim::AnimationMgr::Destroy();
    kovo::scene::ModelMgr::Destroy();
    kovo::stream::StreamMgr::DestroyInstance();
  }
};

class SolidWorld {
 public:
  SolidWorld() {
    GetFallbackLevelSettings() = PerformanceSettings();
    folder_.Write("box.pig", WriteModel(ModelLayout()));
  }
  ~SolidWorld() {
    Unbreakable::RigidBodyPool::GetInstance().Clear();
    GetFallbackLevelSettings() = PerformanceSettings();
  }
  SolidWorld(const SolidWorld&) = delete;
  SolidWorld& operator=(const SolidWorld&) = delete;

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) { folder_.Write(name, bytes); }
  void WriteText(const std::string& name, const std::string& text) { folder_.Write(name, text); }

  // Loads the records into one level (Init and Start run); false when it does not load.
  // The folder is mounted here, once its files are written (a mount lists the files it has).
  bool Load(const std::vector<Record>& records) {
    if (mount_ == nullptr) mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    return LoadRecords(fixture, records, movies);
  }
  template <class T>
  T* Find(const char* name) {
    return fixture.FindAs<T>(name);
  }

  kovo::physics::PhysicsWorld* World() { return level.physics.GetWorld(); }
  // Movies written into the same folder as the records, after them.
  std::vector<orlet::test::MovieWriter> movies;
  int NumCollisionObjects() { return World()->GetBulletWorld()->getNumCollisionObjects(); }

  ManagerReset managerReset;
  level_test::TestApplication application;
  kovo::physics::ShapeDefMgr shapeDefs;
  kovo::physics::CollisionMeshMgr meshes;
  level_test::TestLevel level;

 private:
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;

 public:
  // Declared last: its entities go before the managers and the level.
  level_test::RecordFixture fixture;
};

}  // namespace solid_test
