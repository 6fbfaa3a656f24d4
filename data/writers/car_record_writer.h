#pragma once

// Car records: the typed fields of a record of the car record classes, written with the entity
// database's file writers. Every record of one class must list the same parameters, since the class
// is written from the first record of it.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/writers/orlet_file_writer.h"

namespace kovo::cars::test {

using orlet::test::ParamWriter;
namespace element = orlet::test::element;

// One parameter of a record: its name, its standard type and its value.
struct Field {
  std::string name;
  uint32_t type;
  ParamWriter value;
};

inline Field UInt(std::string name, int32_t v) { return {std::move(name), orlet::test::kTInt32, ParamWriter().Int32(v)}; }
inline Field Bool(std::string name, bool v) { return UInt(std::move(name), v ? 1 : 0); }
inline Field Float(std::string name, float v) { return {std::move(name), orlet::test::kTFloat, ParamWriter().Float(v)}; }
inline Field Text(std::string name, std::string_view v) { return {std::move(name), orlet::test::kTString, ParamWriter().Str(v)}; }
inline Field PathTo(std::string name, std::string_view path) {
  return {std::move(name), orlet::test::kTPath, ParamWriter().Element(element::Path(path))};
}
inline Field Paths(std::string name, const std::vector<std::string>& paths) {
  ParamWriter w;
  for (const std::string& p : paths) w.Element(element::Path(p));
  return {std::move(name), orlet::test::kTPath, w};
}
// Labelled paths: a multi-material list (label = material slot name).
inline Field LabelledPaths(std::string name, const std::vector<std::pair<std::string, std::string>>& slots) {
  ParamWriter w;
  for (const auto& [label, path] : slots) w.Labelled(label, element::Path(path));
  return {std::move(name), orlet::test::kTPath, w};
}
inline Field Ints(std::string name, const std::vector<int32_t>& values) {
  ParamWriter w;
  for (int32_t v : values) w.Int32(v);
  return {std::move(name), orlet::test::kTInt32, w};
}
inline Field Floats(std::string name, const std::vector<float>& values) {
  ParamWriter w;
  for (float v : values) w.Float(v);
  return {std::move(name), orlet::test::kTFloat, w};
}
// Vector elements: curve keys (x, y) or three-component values.
inline Field Vectors(std::string name, const std::vector<std::vector<float>>& elements) {
  ParamWriter w;
  for (const std::vector<float>& e : elements) {
    std::string bytes(1, static_cast<char>(e.size()));
    for (float f : e) bytes += element::Float(f);
    w.Element(bytes);
  }
  return {std::move(name), orlet::test::kTVec4, w};
}
inline Field Choices(std::string name, const std::vector<std::string>& names) {
  ParamWriter w;
  for (size_t i = 0; i < names.size(); ++i) w.Element(element::ValueName(static_cast<uint32_t>(i), names[i]));
  return {std::move(name), orlet::test::kTChoice, w};
}

struct Record {
  std::string className;
  std::string name;
  std::vector<Field> fields;
};

// The chassis of the body tests: 1200 kg, 2.6 m wheelbase, 1.6 m axles, 0.33 m wheels, 200 mm
// travel, 100 mm rest length, the centre of mass 500 mm up and midway between the axles.
inline Record ChassisRecord(const std::string& name = "chassis") {
  return {"CarChassisDef",
          name,
          {UInt("FrontAxisWidth", 1600), UInt("BackAxisWidth", 1600), UInt("WheelBase", 2600),
           UInt("FrontWheelDiameter", 660), UInt("BackWheelDiameter", 660), UInt("FrontWheelWidth", 250),
           UInt("BackWheelWidth", 280), UInt("SuspHeightOffset", 100), UInt("SuspMaxTravel", 200),
           UInt("SuspVisualMaxTravelUp", 80), UInt("SuspVisualMaxTravelDown", 60), UInt("Mass", 1200),
           UInt("CenterOfMassOffsetFront", 0), UInt("CenterOfMassOffsetUp", 500), Text("CollisionShapeName", "car_body"),
           UInt("CarHeight", 1400), UInt("CarWidth", 1900), UInt("CarLength", 4500)}};
}

inline Record PhysicsRecord(const std::string& name = "physics") {
  return {"CarPhysicsDef",
          name,
          {Floats("MaxSpeedKmH", {180.0f, 240.0f}), Float("MinSpeedPerc", 40.0f), UInt("EngineIdleRPM", 800),
           UInt("EngineMaxRPM", 7000), UInt("EngineShiftUpRPM", 6500), Ints("EngineMaxTorque", {300, 401}),
           Float("DampCompressMultiplier", 0.3f), Float("DampRelaxMultiplier", 0.5f), UInt("Drivetrain", 2),
           Ints("TorqueForDrift", {1000, 2000}), Vectors("NitroTorqueDeltas", {{10, 20, 30}, {40, 50, 60}}),
           Vectors("NitroConsumptionSpeed", {{1, 2, 3}, {3, 4, 5}}),
           Vectors("NitroMaxSpeedDeltas", {{5, 6, 7}, {15, 16, 17}}),
           Vectors("SteeringAngleCurve", {{0, 0.5f}, {100, 0.1f}}),
           Vectors("SteeringAngleCurveMax", {{0, 0.7f}, {50, 0.5f}, {100, 0.3f}}),
           Vectors("FrictionMultiplierCurve", {{0, 1.0f}, {200, 0.5f}}), Vectors("SuspensionCurve", {{0, 1}, {1, 2}}),
           Ints("GearShiftTime", {300, 100}), UInt("GearBoxTemplate", 12), Float("RollInfluencePercent", 50.0f),
           Float("nearMissRadius", 2.0f), Float("nearMissHeight", 1.5f), Float("nearMissOffset", 0.5f),
           Float("nearMissTimeDelay", 300.0f)}};
}

}  // namespace kovo::cars::test
