/*
 * Builds two in-memory model descriptions, one full car and one bare body, that hold nothing but
 * plain data until a model-file writer serialises them. Node and MeshAt fill single records, and
 * the two model functions assemble those into a node table and a list of mesh slots. The CarNode
 * values are positions in that table, so they serve at once as array indices, as parent links and
 * as the node numbers of mesh slots. Reordering the enum therefore moves nodes in the file, and
 * the wheel loop also relies on its order.
 */
#pragma once

// The drawn car's model layout for the model-file writer: CarModelDesc carries every node, mesh
// and material the drawn car looks for; BareModelDesc has none of them. Shared by the car tests
// and the run path's fixture level.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "data/writers/model_file_writer.h"

namespace kovo::cars::test {

// Node indices of the car model.
enum CarNode : int16_t {
  // Parents come before their children in this order. The four wheels are steer and spin pairs in
  // the order FL, FR, BL, BR, which CarModelDesc steps through by twos, while the calipers follow
  // an order of their own and are assigned by name.
  kRoot = 0,
  kCar,
  kSteerFL, kSpinFL, kSteerFR, kSpinFR, kSteerBL, kSpinBL, kSteerBR, kSpinBR,
  kCaliperFR, kCaliperBR, kCaliperBL, kCaliperFL,
  kGlasses, kGlassesBroken,
  kDoorL, kHood,
  kTrailStart, kTrailEnd, kTrailStartL, kTrailEndL, kTrailStartR,
  kFxTop, kNitro1, kNitro2, kEnvelope,
  kBrakeGlow, kFrontGlow, kShadowPlane,
  kFxFront, kFxBottom,
  // Stays last, because it sizes the node table. A value added above it without an assignment in
  // CarModelDesc leaves a default node named "node" with no parent.
  kCarNodeCount
};

// The rest height of the steer bones and their sideways and lengthwise places.
inline constexpr float kSteerHeight = 0.35f;

// Sets just the name, parent and position, so rotation, scale, radius, flags and properties keep
// the defaults of NodeDesc. A parent of -1 marks a root.
inline scene::test::NodeDesc Node(const std::string& name, int16_t parent, math::Vec3 position = {}) {
  scene::test::NodeDesc node;
  node.name = name;
  node.parent = parent;
  node.position[0] = position.x;
  node.position[1] = position.y;
  node.position[2] = position.z;
  return node;
}

// A mesh of one triangle at a node, drawn with a material, with a box.
inline scene::test::MeshSlotDesc MeshAt(uint32_t node, const std::string& material, math::Vec3 boxMin = {-0.5f, -0.5f, -0.5f},
                                        math::Vec3 boxMax = {0.5f, 0.5f, 0.5f}) {
  // No vertex values are given, so the writer fills the three default vertices with zeros. The box
  // is therefore the only extent the mesh has, and it is taken from the arguments, not worked out
  // from the triangle.
  scene::test::SubMeshDesc sub;
  sub.material = material;
  scene::test::MeshDesc mesh;
  mesh.subMeshes = {sub};
  mesh.boxMin[0] = boxMin.x, mesh.boxMin[1] = boxMin.y, mesh.boxMin[2] = boxMin.z;
  mesh.boxMax[0] = boxMax.x, mesh.boxMax[1] = boxMax.y, mesh.boxMax[2] = boxMax.z;
  scene::test::MeshSlotDesc slot;
  slot.node = node;
  slot.meshes = {mesh};
  return slot;
}

inline scene::test::ModelDesc CarModelDesc() {
  scene::test::ModelDesc desc;
  desc.nodes.resize(kCarNodeCount);
  desc.nodes[kRoot] = Node("root", -1);
  desc.nodes[kCar] = Node("Car", kRoot);
  const char* const wheels[4] = {"FL", "FR", "BL", "BR"};
  // In the same order as the names above. x runs sideways with left negative, y runs lengthwise
  // with the front negative, and z is height.
  const math::Vec3 places[4] = {{-0.8f, -1.3f, kSteerHeight}, {0.8f, -1.3f, kSteerHeight},
                                {-0.8f, 1.3f, kSteerHeight}, {0.8f, 1.3f, kSteerHeight}};
  for (int i = 0; i < 4; ++i) {
    // For i = 2 this gives 2 + 4 = 6, which is kSteerBL, and the node after it is kSpinBL.
    const int16_t steer = static_cast<int16_t>(kSteerFL + 2 * i);
    desc.nodes[steer] = Node(std::string("bone_wheel_") + wheels[i] + "_steer", kCar, places[i]);
    // The spin node has no offset of its own, so it turns about the steer bone's position.
    desc.nodes[steer + 1] = Node(std::string("bone_wheel_") + wheels[i] + "_rotation", steer);
  }
  // Calipers hang from the steer nodes, beside the spin nodes, so a rotation set on a spin node
  // does not reach them.
  desc.nodes[kCaliperFR] = Node("bone_caliper_FR", kSteerFR);
  desc.nodes[kCaliperBR] = Node("bone_caliper_BR", kSteerBR);
  desc.nodes[kCaliperBL] = Node("bone_caliper_BL", kSteerBL);
  desc.nodes[kCaliperFL] = Node("bone_caliper_FL", kSteerFL);
  desc.nodes[kGlasses] = Node("glasses", kCar);
  desc.nodes[kGlassesBroken] = Node("glasses_broken", kCar);
  desc.nodes[kDoorL] = Node("detach_door_L_70", kCar, {-0.9f, -0.2f, 0.6f});
  desc.nodes[kHood] = Node("detach_hood", kCar, {0.0f, -1.6f, 0.8f});
  desc.nodes[kTrailStart] = Node("trail_start", kCar, {0.0f, 2.0f, 0.5f});
  desc.nodes[kTrailEnd] = Node("trail_end", kCar, {0.0f, 2.0f, 0.8f});
  desc.nodes[kTrailStartL] = Node("trail_start_L", kCar, {-0.9f, 2.0f, 0.5f});
  desc.nodes[kTrailEndL] = Node("trail_end_L", kCar, {-0.9f, 2.0f, 0.8f});
  desc.nodes[kTrailStartR] = Node("trail_start_R", kCar, {0.9f, 2.0f, 0.5f});
  desc.nodes[kFxTop] = Node("fx_top", kCar, {0.0f, 0.0f, 1.4f});
  desc.nodes[kNitro1] = Node("nitro_dummy_1", kCar, {-0.3f, 2.2f, 0.3f});
  desc.nodes[kNitro2] = Node("nitro_dummy_2", kCar, {0.3f, 2.2f, 0.3f});
  desc.nodes[kEnvelope] = Node("nitro_envelope", kCar, {0.0f, 0.0f, 0.7f});
  desc.nodes[kBrakeGlow] = Node("glows_brakelights", kCar);
  desc.nodes[kFrontGlow] = Node("glows_frontlights", kCar);
  // A child of the root, not of the car node, so moving the car node leaves it in place.
  desc.nodes[kShadowPlane] = Node("car_shadowPlane", kRoot);
  desc.nodes[kFxFront] = Node("fx_front", kCar, {0.0f, -2.3f, 0.5f});
  desc.nodes[kFxBottom] = Node("fx_bottom", kCar, {0.0f, 0.0f, 0.05f});
  // Only some nodes carry a mesh; the rest are bare transforms. The door alone replaces the
  // default unit cube, with a thin box of 0.1 x 1.2 x 0.6 around its own node.
  desc.slots = {MeshAt(kCar, "exterior"),
                MeshAt(kCaliperFR, "exterior"),
                MeshAt(kGlasses, "exterior"),
                MeshAt(kGlassesBroken, "exterior"),
                MeshAt(kDoorL, "exterior", {-0.05f, -0.6f, -0.3f}, {0.05f, 0.6f, 0.3f}),
                MeshAt(kTrailStart, "fx_lensflares"),
                MeshAt(kTrailEnd, "fx_lensflares"),
                MeshAt(kTrailStartL, "fx_lensflares"),
                MeshAt(kTrailEndL, "fx_lensflares"),
                MeshAt(kTrailStartR, "fx_lensflares"),
                MeshAt(kNitro1, "license"),
                MeshAt(kBrakeGlow, "glows_back"),
                MeshAt(kShadowPlane, "shadowPlane")};
  return desc;
}

// The smallest drawable case: a root and one child with a mesh, where no node name or material
// matches one in the full car.
inline scene::test::ModelDesc BareModelDesc() {
  scene::test::ModelDesc desc;
  desc.nodes = {Node("root", -1), Node("body", 0)};
  desc.slots = {MeshAt(1, "paint")};
  return desc;
}

}  // namespace kovo::cars::test
