/*
 * Writes model files from descriptors, loads each into a ModelBase and checks the tables that come
 * out: nodes, numbered nodes, mesh slots, materials, cameras and properties. LoadedModel carries
 * the common path, in which SetStream has to succeed before Load runs, and ok holds the joint
 * result. Later tests damage or shorten a known good file and expect the load to fail, with the
 * damaged copies also leaving no slots behind. The last ones cover dropping geometry while the
 * records stay, the instance list, and a base without a stream.
 */
#include "engine/scene/model_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/writers/model_file_writer.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::scene {
namespace {

using test::CameraDesc;
using test::MeshDesc;
using test::ModelDesc;
using test::NodeDesc;
using test::SubMeshDesc;
using test::WriteModelFile;

// A model base over a copy of the bytes, loaded.
struct LoadedModel {
  explicit LoadedModel(const std::vector<uint8_t>& bytes) {
    auto* stream = new stream::MemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    base = std::make_shared<ModelBase>();
    base->SetName("test.pig");
    base->SetSelf(base);
    // A refused stream leaves ok false without calling Load.
    ok = base->SetStream(stream) && base->Load();
  }
  // Nothing is checked on the way, so call it after ok has been asserted and with a level that the
  // file fills. The pointer belongs to the model and must not outlive it.
  SubMesh* Sub(size_t slot = 0, int level = 0, size_t index = 0) const {
    return base->GetMeshSlots()[slot].levels[level]->GetSubMesh(index);
  }
  std::shared_ptr<ModelBase> base;
  bool ok = false;
};

// A parent of -1 makes the node a root.
NodeDesc Node(const std::string& name, int16_t parent = -1, uint8_t flags = 0) {
  NodeDesc node;
  node.name = name;
  node.parent = parent;
  node.flags = flags;
  return node;
}

// Sets three positions and leaves the rest to the descriptor's defaults, which load as 3 vertices
// and 3 indices.
SubMeshDesc Triangle(const std::string& material = "paint") {
  SubMeshDesc sub;
  sub.material = material;
  sub.values[kAttributePositions] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  return sub;
}

// The driver is there for the test that builds geometry. It outlives the models, which are locals
// of the test bodies.
class ModelBaseTest : public ::testing::Test {
 protected:
  video::testing::RecordingDriver driver;
};

// The camera flag follows from the name: the whole name has to be "camera" in any letter case, so
// "camera1" and "cam" do not get it.
TEST_F(ModelBaseTest, NodesCamerasAndTheirFlags) {
  ModelDesc desc;
  // Node 2 names node 3 as its parent, before that node has been read, and node 6 names 9, past
  // the seven nodes.
  desc.nodes = {Node("root"), Node("camera", 0), Node("Camera", 3), Node("CAMERA", 0), Node("camera1", 0),
                Node("cam", 0), Node("root", 9)};
  desc.nodes[1].position[0] = 5;
  desc.nodes[1].rotation[2] = 0.5f;
  // The second pair is empty on both sides. It has to be read like any other, or the nodes that
  // follow would be read from the wrong place.
  desc.nodes[1].properties = {{"key", "value"}, {"", ""}};
  LoadedModel model(WriteModelFile(desc).bytes);
  ASSERT_TRUE(model.ok);
  const std::vector<NodeRecord>& nodes = model.base->GetNodes();
  ASSERT_EQ(nodes.size(), 7u);
  const bool camera[] = {false, true, true, true, false, false, false};
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ((nodes[i].flags & NodeRecord::kCameraFlag) != 0, camera[i]) << nodes[i].name.c_str();
  }
  EXPECT_EQ(nodes[1].position, math::Vec3(5, 0, 0));
  EXPECT_EQ(nodes[1].rotation.z, 0.5f);
  // A parent index of a later node is honoured; one at N or above makes a root.
  EXPECT_EQ(nodes[2].parent, 3);
  EXPECT_EQ(nodes[3].children, (std::vector<int32_t>{2}));
  // Children are listed in node order. Node 2 is missing here because it hangs under node 3.
  EXPECT_EQ(nodes[0].children, (std::vector<int32_t>{1, 3, 4, 5}));
  EXPECT_EQ(nodes[6].parent, -1);
  // Two nodes of one name: the later one is found.
  EXPECT_EQ(model.base->FindNode("ROOT"), 6);
  EXPECT_EQ(model.base->FindNode("nothing"), -1);
}

// With two nodes the valid parents are 0 and 1, so 2 is the first index out of range. It is turned
// into a root and the load still succeeds.
TEST_F(ModelBaseTest, ParentAtTheNodeCountIsARoot) {
  ModelDesc desc;
  desc.nodes = {Node("a"), Node("b", 2)};
  LoadedModel model(WriteModelFile(desc).bytes);
  ASSERT_TRUE(model.ok);
  EXPECT_EQ(model.base->GetNodes()[1].parent, -1);
  EXPECT_TRUE(model.base->GetNodes()[0].children.empty());
}

// Flagged nodes are grouped by stem and sorted by number inside the group. The groups here come
// out in the order their stems first appear in the node table: wheel, door, then the empty stem of
// "12". "Wheel007" joins "wheel" as number 7, and "plain" is left out because it lacks the flag.
TEST_F(ModelBaseTest, NumberedNodesSortWithinTheirStem) {
  ModelDesc desc;
  const uint8_t n = NodeRecord::kNumberedFlag;
  desc.nodes = {Node("wheel1", -1, n), Node("door0", -1, n), Node("plain"), Node("wheel0", -1, n),
                Node("door1", -1, n),  Node("Wheel007", -1, n), Node("12", -1, n)};
  LoadedModel model(WriteModelFile(desc).bytes);
  ASSERT_TRUE(model.ok);
  struct Expect {
    const char* stem;
    int32_t number;
    int32_t node;
  } expected[] = {{"wheel", 0, 3}, {"wheel", 1, 0}, {"wheel", 7, 5}, {"door", 0, 1}, {"door", 1, 4}, {"", 12, 6}};
  const std::vector<NumberedNodeRecord>& list = model.base->GetNumberedNodes();
  // The sizes have to match before the loop, which uses the list's length to index the expected
  // array.
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].stem, String(expected[i].stem)) << i;
    EXPECT_EQ(list[i].number, expected[i].number) << i;
    EXPECT_EQ(list[i].node, expected[i].node) << i;
  }
}

// The number is the run of digits at the end of the name, so "a1b2" gives "a1b" and 2. Numbers too
// large for 32 bits stop at 2147483647. A name without digits gives 0, which makes "wheel" and
// "wheel0" split alike.
TEST(ModelBaseNameTest, NumberedNameSplits) {
  struct Case {
    const char* name;
    const char* stem;
    int32_t number;
  } cases[] = {
      {"wheel", "wheel", 0},          {"12", "", 12},          {"wheel007", "wheel", 7},
      {"", "", 0},                    {"a1b2", "a1b", 2},      {"x2147483647", "x", 2147483647},
      {"x2147483648", "x", 2147483647}, {"x99999999999999999999", "x", 2147483647},
  };
  for (const Case& c : cases) {
    String stem;
    // Starts at -1, a value no case expects, so a split that leaves the number unset is noticed.
    int32_t number = -1;
    ModelBase::SplitNumberedName(c.name, &stem, &number);
    EXPECT_EQ(stem, String(c.stem)) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST_F(ModelBaseTest, LevelCodesPickTheirSlots) {
  ModelDesc desc = test::OneMeshModel({Triangle()});
  // The level count is stored as written and does not limit the slots: with a count of 3, levels 3
  // to 5 are filled all the same.
  desc.levelCount = 3;
  const uint8_t codes[] = {0, 1, 2, 3, 4, 5, 6, 200, 2};
  desc.slots[0].meshes.clear();
  for (size_t i = 0; i < std::size(codes); ++i) {
    MeshDesc mesh;
    mesh.levelCode = codes[i];
    // The material name carries the mesh's position in the file, which shows later which mesh won
    // a slot. "m8" is the ninth mesh, the second one with code 2.
    mesh.subMeshes = {Triangle("m" + std::to_string(i))};
    desc.slots[0].meshes.push_back(mesh);
  }
  LoadedModel model(WriteModelFile(desc).bytes);
  ASSERT_TRUE(model.ok);
  EXPECT_EQ(model.base->GetLevelCount(), 3u);
  const MeshSlotRecord& slot = model.base->GetMeshSlots()[0];
  // Slot 0 takes codes 0, 6 and 200 (the last wins); the second mesh of code 2 replaces the first.
  const char* expected[kLevelSlotCount] = {"m7", "m1", "m8", "m3", "m4", "m5"};
  for (int level = 0; level < kLevelSlotCount; ++level) {
    ASSERT_TRUE(slot.levels[level]) << level;
    EXPECT_EQ(slot.levels[level]->GetSubMesh(0)->GetMaterialName(), String(expected[level])) << level;
  }
}

// The file gives a horizontal angle in degrees and the record keeps a vertical one in radians, 2 x
// atan(tan(h / 2) / ratio). For 90 degrees and ratio 2 that is 2 x atan(0.5), about 0.927. A ratio
// of 0 has no usable result, so the angle and the ratio both stay at their defaults while the
// planes are still taken.
TEST_F(ModelBaseTest, CamerasTakeTheirProjection) {
  struct Case {
    const char* why;
    float horizontalFov;
    float ratio;
    float verticalFov;
    float keptRatio;
  } cases[] = {
      {"square", 90, 1, 3.1415927f / 2, 1},
      {"wide", 90, 2, 2 * std::atan(0.5f), 2},
      {"ratio 0 keeps the defaults", 90, 0, CameraRecord::kDefaultVerticalFov, CameraRecord::kDefaultWidthToHeight},
      {"0 / 0 keeps the defaults", 0, 0, CameraRecord::kDefaultVerticalFov, CameraRecord::kDefaultWidthToHeight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ModelDesc desc;
    desc.nodes = {Node("root")};
    CameraDesc camera;
    camera.node = Node("eye", 0);
    camera.name = "main";
    camera.horizontalFov = c.horizontalFov;
    camera.widthToHeight = c.ratio;
    camera.nearPlane = 2;
    camera.farPlane = 500;
    // Any non-zero value is to be stored as 1.
    camera.orthographic = 7;
    desc.cameras = {camera, camera};
    // Both cameras are called "main", so a hit for "eye" shows that FindCamera goes by node name.
    // It ignores letter case and returns the later of two matches.
    desc.cameras[1].node.name = "EYE";
    LoadedModel model(WriteModelFile(desc).bytes);
    ASSERT_TRUE(model.ok);
    const CameraRecord& record = model.base->GetCameras()[0];
    EXPECT_NEAR(record.verticalFov, c.verticalFov, 1e-6f);
    EXPECT_EQ(record.widthToHeight, c.keptRatio);
    EXPECT_EQ(record.nearPlane, 2.0f);
    EXPECT_EQ(record.farPlane, 500.0f);
    EXPECT_EQ(record.orthographic, 1);
    EXPECT_EQ(record.name, String("main"));
    EXPECT_EQ(record.node.parent, 0);
    EXPECT_EQ(model.base->FindCamera("eye"), 1);
  }
}

// The property block is optional at the end of the file. When the data stops after the cameras,
// the load succeeds with an empty list.
TEST_F(ModelBaseTest, PropertiesOnlyWhenBytesRemain) {
  ModelDesc desc = test::OneMeshModel({Triangle()});
  LoadedModel without(WriteModelFile(desc).bytes);
  ASSERT_TRUE(without.ok);
  EXPECT_TRUE(without.base->GetProperties().empty());
  desc.writeProperties = true;
  desc.properties = {{"author", "kovo"}, {std::string(3000, 'k'), ""}};
  LoadedModel with(WriteModelFile(desc).bytes);
  ASSERT_TRUE(with.ok);
  ASSERT_EQ(with.base->GetProperties().size(), 2u);
  EXPECT_EQ(with.base->GetProperties()[0].second, String("kovo"));
  EXPECT_EQ(with.base->GetProperties()[1].first.Length(), 3000u);  // a long name is read whole
}

// Sub-meshes that share a material name share one record, and the first of them supplies its
// textures. Sub-mesh b keeps its own list, "three.tga", but does not change the "body" record.
TEST_F(ModelBaseTest, MaterialsAreDefinedByTheirFirstSubMesh) {
  SubMeshDesc a = Triangle("body"), b = Triangle("body"), c = Triangle("glass");
  a.textures = {"one.tga", "two.tga"};
  b.textures = {"three.tga"};
  c.textures = {"a.tga", "b.tga", "c.tga"};
  LoadedModel model(WriteModelFile(test::OneMeshModel({a, b, c})).bytes);
  ASSERT_TRUE(model.ok);
  const std::vector<MaterialRecord>& materials = model.base->GetMaterials();
  ASSERT_EQ(materials.size(), 2u);
  EXPECT_EQ(materials[0].name, String("body"));
  EXPECT_EQ(materials[0].textureNames, (std::vector<String>{"one.tga", "two.tga"}));
  EXPECT_EQ(materials[1].textureNames.size(), 3u);
  EXPECT_EQ(model.base->FindMaterial("GLASS"), 1);
  EXPECT_EQ(model.Sub(0, 0, 1)->GetTextureNames(), (std::vector<String>{"three.tga"}));
}

TEST_F(ModelBaseTest, SubMeshRecordsStepOverTheirVertexBlocks) {
  // The plain sub-mesh comes first on purpose: the fields of the second one come out right only if
  // the first vertex block was stepped over by its exact size.
  SubMeshDesc plain = Triangle("plain");
  plain.centre[1] = 4;
  SubMeshDesc packed = Triangle("packed");
  packed.encoding = 1 | (1u << 6);  // 16-bit positions, packed uv0, float uv1
  packed.attributes = AttributeBit(kAttributePositions) | AttributeBit(kAttributeUv0) | AttributeBit(7 + 1);
  packed.bias[0] = 10;
  packed.scale[2] = 3;
  // The bit is set in the file to show that loading clears it from the encoding.
  packed.encoding |= kEncodingReservedBit;
  LoadedModel model(WriteModelFile(test::OneMeshModel({plain, packed})).bytes);
  ASSERT_TRUE(model.ok);
  const SubMesh* first = model.Sub(0, 0, 0);
  const SubMesh* second = model.Sub(0, 0, 1);
  EXPECT_EQ(first->GetCentre(), math::Vec3(0, 4, 0));
  EXPECT_EQ(first->GetPositionEncoding(), 0u);
  EXPECT_EQ(second->GetEncoding() & kEncodingReservedBit, 0u);
  EXPECT_EQ(second->GetPositionBias(), math::Vec3(10, 0, 0));
  // Components that the descriptor leaves alone keep a scale of 1 and a bias of 0.
  EXPECT_EQ(second->GetPositionScale(), math::Vec3(1, 1, 3));
  EXPECT_EQ(second->GetVertexCount(), 3u);
  EXPECT_EQ(second->GetIndexCount(), 3u);
  EXPECT_EQ(second->GetCopyCount(), 1u);
  // Packed positions take four 16-bit values, 8 bytes, and packed uv0 takes two, 4 bytes. The
  // float uv1 needs 8.
  EXPECT_EQ(GetAttributeElementSize(kAttributePositions, second->GetEncoding()), 8u);
  EXPECT_EQ(GetAttributeElementSize(kAttributeUv0, second->GetEncoding()), 4u);
  EXPECT_EQ(GetAttributeElementSize(kAttributeUv0 + 1, second->GetEncoding()), 8u);
  // The normal encoding sits in the two bits from bit 2 up.
  EXPECT_EQ(GetAttributeElementSize(kAttributeNormals, 3u << 2), 12u);  // encoding 3 sized like 0
}

// A good model touching every record kind: two nodes, a plain and a skinned mesh, a camera and
// properties.
ModelDesc GoodModel() {
  ModelDesc desc;
  desc.nodes = {Node("root"), Node("arm", 0)};
  desc.nodes[0].properties = {{"k", "v"}};
  desc.slots.resize(2);
  desc.slots[0].meshes.resize(1);
  SubMeshDesc plain = Triangle();
  plain.textures = {"t.tga"};
  desc.slots[0].meshes[0].subMeshes = {plain};
  desc.slots[1].node = 1;
  desc.slots[1].meshes.resize(1);
  // Code 2 places the skinned mesh in level 2 of its slot, so tests reach it with Sub(1, 2).
  desc.slots[1].meshes[0].levelCode = 2;
  desc.slots[1].meshes[0].skinned = true;
  SubMeshDesc skinned = Triangle("skin");
  skinned.attributes |= AttributeBit(kAttributeNormals);
  skinned.bones.resize(2);
  // With two nodes, 1 is the last valid node index. The poison case that writes 2 is therefore
  // exactly one past the table.
  skinned.bones[1].node = 1;
  skinned.boneIndices = {{0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}};
  skinned.weights = {{128, 127, 0, 0}, {255, 0, 0, 0}, {100, 155, 0, 0}};
  desc.slots[1].meshes[0].subMeshes = {skinned};
  CameraDesc camera;
  camera.node = Node("eye", 0);
  desc.cameras = {camera};
  desc.writeProperties = true;
  desc.properties = {{"a", "b"}};
  return desc;
}

// One field is overwritten per case in a copy of the good file, and the load has to fail as a
// whole: no loaded state and no mesh slots remain from the records read before the damage.
TEST_F(ModelBaseTest, PoisonedCopiesFailTheLoad) {
  const test::WrittenModel good = WriteModelFile(GoodModel());
  LoadedModel reference(good.bytes);
  ASSERT_TRUE(reference.ok);
  // The bone table size has to agree with the bone count at 92 bytes a bone: two bones need 184,
  // so 183 is refused. Counts one too high make the loader take the next part of the file for
  // another record. The loop case sets node 0's parent to 1 while node 1 already has parent 0;
  // unlike an index past the table, a loop is not turned into a root.
  struct Case {
    const char* why;
    const char* field;
    uint64_t value;
    int size;
  } cases[] = {
      {"file tag 99", "file tag", 99, 4},
      {"node tag 99", "node1 tag", 99, 4},
      {"slot tag 99", "slot1 tag", 99, 4},
      {"mesh tag 99", "mesh1 tag", 99, 4},
      {"sub-mesh tag 99", "sub1 tag", 99, 4},
      {"camera tag 99", "camera0 tag", 99, 4},
      {"node count at its maximum", "node count", 0xFFFF, 2},
      {"node count one past", "node count", 3, 2},
      {"node property count at its maximum", "node0 properties", 0xFFFF, 2},
      {"slot count at its maximum", "slot count", 0xFFFF, 2},
      {"slot count one past", "slot count", 3, 2},
      {"mesh count at its maximum", "slot0 meshes", 0xFFFF, 2},
      {"mesh count one past", "slot0 meshes", 2, 2},
      {"sub-mesh count at its maximum", "mesh0 subs", 0xFFFF, 2},
      {"sub-mesh count one past", "mesh0 subs", 2, 2},
      {"texture count at its maximum", "sub0 textures", 0xFFFF, 2},
      {"material name past the end", "sub0 material", 0xFFFF, 2},
      {"vertex data size at its maximum", "sub0 data size", 0xFFFFFFFF, 4},
      {"vertex data size past the end", "sub1 data size", 0x10000, 4},
      {"camera count at its maximum", "camera count", 0xFFFF, 2},
      {"camera count one past", "camera count", 2, 2},
      {"property count at its maximum", "property count", 0xFFFF, 2},
      {"bone table 92 x B - 1", "sub1 table size", 92 * 2 - 1, 4},
      {"bone table of 4 GB", "sub1 table size", 0xFFFFFFFF, 4},
      {"bone count at its maximum", "sub1 bone count", 0xFFFF, 2},
      {"bone node past the node table", "sub1 bone1 node", 2, 2},
      {"slot node past the node table", "slot1 node", 2, 4},
      {"parent equal to self", "node1 parent", 1, 2},
      {"two-node parent loop", "node0 parent", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A misspelt field name stops here with its name in the message, before at() would throw.
    ASSERT_TRUE(good.offsets.count(c.field)) << c.field;
    std::vector<uint8_t> bytes = good.bytes;
    stream::testing::PatchLe(bytes, good.offsets.at(c.field), c.value, c.size);
    LoadedModel poisoned(bytes);
    EXPECT_FALSE(poisoned.ok);
    EXPECT_FALSE(poisoned.base->IsLoaded());
    EXPECT_TRUE(poisoned.base->GetMeshSlots().empty());
  }
}

// Tries every length from 0 up to one byte short of the whole file, so each read in the loader
// meets the end of the data at some point.
TEST_F(ModelBaseTest, EveryCutFailsTheLoad) {
  ModelDesc desc = GoodModel();
  desc.writeProperties = false;  // a cut right after the cameras is then a whole file
  const std::vector<uint8_t> good = WriteModelFile(desc).bytes;
  ASSERT_TRUE(LoadedModel(good).ok);
  for (size_t length = 0; length < good.size(); ++length) {
    LoadedModel cut(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_FALSE(cut.ok) << "cut to " << length << " bytes";
  }
}

TEST_F(ModelBaseTest, ReleaseGeometryDropsEverySubMeshGeometry) {
  LoadedModel model(WriteModelFile(GoodModel()).bytes);
  ASSERT_TRUE(model.ok);
  SubMesh* plain = model.Sub(0, 0);
  SubMesh* skinned = model.Sub(1, 2);
  plain->SetRequestedAttributes(~0u);
  skinned->SetRequestedAttributes(~0u);
  ASSERT_TRUE(plain->GetGeometry());
  // Asking for a skinned copy builds the static geometry on the way, so GetGeometry is not needed
  // first.
  ASSERT_NE(skinned->AcquireSkinnedCopy(this), nullptr);
  const uint32_t generation = plain->GetGeneration();
  // Unload drops what was built for the driver and keeps the records. That is why IsLoaded stays
  // true and the two sub-mesh pointers remain usable.
  model.base->Unload();
  EXPECT_TRUE(model.base->IsLoaded());
  EXPECT_FALSE(plain->HasGeometry());
  EXPECT_EQ(plain->GetGeneration(), generation + 1);
  EXPECT_TRUE(skinned->GetSkinnedCopies().empty());
  // The requested attributes survive the release, so the geometry comes back without a new
  // request.
  EXPECT_TRUE(plain->GetGeometry());  // back on the next use
}

TEST_F(ModelBaseTest, InstancesLeaveTheirBaseInOrder) {
  ModelBase base;
  // Made-up addresses serve as identities and must not be followed. This works as long as the base
  // just stores and compares the pointers, including when it is destroyed with two still listed.
  Model* a = reinterpret_cast<Model*>(0x10);
  Model* b = reinterpret_cast<Model*>(0x20);
  base.AddInstance(a);
  base.AddInstance(b);
  base.AddInstance(a);
  base.RemoveInstance(reinterpret_cast<Model*>(0x30));
  EXPECT_EQ(base.GetInstances().size(), 3u);
  // The same instance may be listed more than once, and removal takes out the first match alone:
  // {a, b, a} becomes {b, a}. Removing the unknown pointer above changed nothing.
  base.RemoveInstance(a);
  EXPECT_EQ(base.GetInstances(), (std::vector<Model*>{b, a}));
}

// Load has to return false by itself when no stream was accepted, since a caller may ignore the
// result of SetStream.
TEST(ModelBaseStreamTest, NoStreamNoLoad) {
  ModelBase base;
  EXPECT_FALSE(base.SetStream(nullptr));
  EXPECT_FALSE(base.Load());
}

}  // namespace
}  // namespace kovo::scene
