// The race track's content: road chunks of three lanes (left, central, right) chained by the
// sequencer, of several kinds by what stands on them: traffic to weave through and take down,
// pickups (nitro, cash, repair) in the central lane, breakable crates beside the road, a jump
// ramp, and the police car the getaway's chase shows behind the player. Every kind is of the
// first type and intensity, so the level design's one slot picks among all of them; each comes
// twice, as a general chunk and as one of the boss fight's (its own intention, its left lane clear).

// Part of data/game_data.h, which includes it at its end, after the records and helpers it uses.

#include <string>
#include <vector>

namespace game_data {

// The lanes' places across the road: the road runs along -y, so the driver's left is +x. The
// outer lanes lie far enough out that the player's car passes a traffic car there outside the
// traffic car's own sensor box (a touch of which counts as a hit): a near miss.
inline constexpr float kLaneOffset = 5.0f;
inline constexpr float kLeftLaneX = kLaneOffset;
inline constexpr float kRightLaneX = -kLaneOffset;
// The chunks' kinds, by name: each is written kChunksPerKind times (chunks c<kind><n>).
inline constexpr const char* kChunkKinds[] = {"traffic", "pickups", "crates", "ramp"};
inline constexpr int kChunksPerKind = 2;
// The design intention of the boss fight's chunks ("Boss"); the others are general (0).
inline constexpr uint32_t kBossIntention = 1;
// The road bodies the chunks share: one for each chunk there is (the general ones and the boss
// fight's).
inline constexpr uint32_t kRoadBodies = 2 * 4 * kChunksPerKind;
// Colours of what stands on the road, each a technique of its own so that a frame tells them apart.
inline constexpr int kTrafficColour[3] = {245, 120, 10};
inline constexpr int kTruckColour[3] = {30, 110, 60};
inline constexpr int kPoliceColour[3] = {20, 20, 170};
inline constexpr int kNitroColour[3] = {0, 230, 230};
inline constexpr int kCashColour[3] = {200, 160, 0};
inline constexpr int kRepairColour[3] = {240, 240, 240};
inline constexpr int kCrateColour[3] = {130, 70, 30};
inline constexpr int kRampColour[3] = {110, 40, 160};
inline constexpr int kBarrierColour[3] = {160, 230, 20};
// The traffic's own speed (km/h): slower than the player, so the player overtakes it.
inline constexpr float kTrafficSpeedKmh = 45.0f;
// The barrier that closes the left lane of the second traffic chunk for a stretch: a low block of
// kBarrierSize (across, along, up) standing on the road where that chunk's traffic car would be.
// Its surface is a wall's (kBarrierSurface, one of the wall kinds): a car driven into it is wrecked.
inline constexpr kovo::math::Vec3 kBarrierSize = {2.6f, 6.0f, 1.2f};
inline constexpr uint32_t kBarrierSurface = 20;
// The share (percent) of a twister's flight its roll takes.
inline constexpr float kTwisterRollPercent = 80.0f;
// The police car of the getaway's chase, shown behind the player while the police are close.
inline constexpr const char* kPoliceDecoration = "DECO_policeCar_fordMondeo";

// The getaway's chase, a race of its quest's 40 s: the police start 60 m behind the player at
// the quest's police speed (70 km/h), slower than the starting car (about 90 km/h), so a car kept
// at its speed draws away; once it is kPoliceBoostFromPercent of the quest's lost distance ahead
// the police speed up (kPoliceCatchUpPercent faster than the player) until they reach it, about
// 12 s in, and make their last call: a car that outruns them (at their speed) by kEscapeMetres
// within kLastCallMs shakes them off, and the chase begins again. The starting car held at its top
// speed escapes each call (about 2 s of its 3); one that loses its speed in a call (run into a
// traffic car, wrecked) is caught, and a wreck in a call busts the player at once. The police car
// shows behind the player through the whole chase, from kPoliceFarMetres back down to
// kPoliceCloseMetres, seen by the police chase camera.
inline constexpr float kPoliceCatchUpPercent = 150.0f;
inline constexpr float kPoliceBoostFromPercent = 50.0f;
inline constexpr uint32_t kLastCallMs = 3000;
inline constexpr float kEscapeMetres = 12.0f;
inline constexpr float kPoliceFarMetres = 18.0f;
inline constexpr float kPoliceCloseMetres = 7.0f;

inline std::vector<Field> ChaseTuningFields() {
  return {Float("Chase_WarnTrigger", 40.0f),          Float("Chase_WarnMax", 10.0f),
          Float("Chase_BoostPoliceDistanceEnable", kPoliceBoostFromPercent), Float("Chase_BoostPoliceDistanceDisable", 0.0f),
          Float("Chase_BoostPoliceSpeedIncrease", kPoliceCatchUpPercent),
          Float("Chase_SirenCloseDistance", 5.0f),    Float("Chase_SirenFarDistance", 30.0f),
          Float("Chase_PoliceDecoSpawn", 100.0f),     Float("Chase_PoliceDecoDespawn", 250.0f),
          Float("Chase_PoliceDecoFar", kPoliceFarMetres), Float("Chase_PoliceDecoClose", kPoliceCloseMetres),
          UInt("Chase_LastCallTime", kLastCallMs),     Float("Chase_LastCallThreshold", kEscapeMetres),
          UInt("Chase_ResumeChaseTime", 3000),         UInt("Chase_GracePeriodAfterWreck", 0)};
}

// The police chase camera: the chase camera's set-up further back and higher, so that the police
// car behind the player is in the frame.
inline Record PoliceChaseCameraRecord(const std::vector<Field>& chase) {
  std::vector<Field> fields = chase;
  for (Field& field : fields) {
    if (field.name == "Distance" || field.name == "DistanceWhenNitroing") field = Float(field.name, 20.0f);
    if (field.name == "Height" || field.name == "HeightWhenNitroing") field = Float(field.name, 11.0f);
  }
  return {"CameraCarDef", "police_chase", fields};
}

// A nitro pickup is of the big nitro kind: it fills kNitroPickupPercent of the tank (the level's
// GlobalParams give the tank and its boost), which the HUD's gauge shows. The plain nitro kind only
// starts the nitro, and the tank is empty at the start.
inline constexpr int kBigNitroPickupKind = 13;
inline constexpr float kNitroPickupPercent = 15.0f;
inline std::vector<Field> NitroPickupFields() { return {Float("NitroGainCollectibleBig", kNitroPickupPercent)}; }

// The coins a cash pickup, a near miss and a takedown bring, as members of the game
// configuration's "stuntsIncomes"; those of a near miss and a takedown count in the run's score.
inline constexpr int kCashPickupCoins = 25;
inline constexpr int kNearMissCoins = 100;
inline constexpr int kTakedownCoins = 200;
inline std::string TrackIncomes() {
  return R"("coinSmall": {"softCurrency": )" + std::to_string(kCashPickupCoins) + R"(}, "nearMiss": {"coinsReward": )" +
         std::to_string(kNearMissCoins) + R"(}, "takedown": {"coinsReward": )" + std::to_string(kTakedownCoins) + "}";
}

inline std::string ChunkName(int kind, int copy) { return "c" + std::string(kChunkKinds[kind]) + std::to_string(copy); }
// The boss fight's chunk of a kind: the same road and content, its left lane clear.
inline std::string DuelChunkName(int kind, int copy) { return "cduel" + std::string(kChunkKinds[kind]) + std::to_string(copy); }

// A box model of one sub-mesh from lo to hi, whose material is the entity's first.
inline std::string BoxModelBytes(kovo::math::Vec3 lo, kovo::math::Vec3 hi) {
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel({BoxSubMesh("solid", lo, hi)});
  SetMeshBox(desc.slots[0].meshes[0], lo, hi);
  return ModelBytes(desc);
}

// The crate: a box standing on the road whose whole shape (the one the car touches) is the
// "Total_COL" one; when it breaks, the box is hidden and its splinters, flat planks around its
// foot, are shown (the breakable draws a model only when it has such a part to show).
inline constexpr float kCrateHalfSize = 0.7f;
inline constexpr float kCrateSlowPercent = 10.0f;
inline constexpr float kCrateNitroGain = 20.0f;

inline std::string CrateModelBytes() {
  namespace st = kovo::scene::test;
  const float h = kCrateHalfSize;
  st::ModelDesc desc;
  desc.nodes.resize(3);
  desc.nodes[0].name = "root";
  desc.nodes[1].name = "crate_HideOnBreak";
  desc.nodes[1].parent = 0;
  desc.nodes[2].name = "splinters_ShowOnBreak";
  desc.nodes[2].parent = 0;
  const auto slot = [&](uint32_t node, std::vector<std::pair<kovo::math::Vec3, kovo::math::Vec3>> boxes) {
    st::MeshSlotDesc meshSlot;
    meshSlot.node = node;
    meshSlot.meshes.resize(1);
    kovo::math::Vec3 lo = boxes.front().first;
    kovo::math::Vec3 hi = boxes.front().second;
    for (const auto& [boxLo, boxHi] : boxes) {
      meshSlot.meshes[0].subMeshes.push_back(BoxSubMesh("solid", boxLo, boxHi));
      lo = {std::min(lo.x, boxLo.x), std::min(lo.y, boxLo.y), std::min(lo.z, boxLo.z)};
      hi = {std::max(hi.x, boxHi.x), std::max(hi.y, boxHi.y), std::max(hi.z, boxHi.z)};
    }
    SetMeshBox(meshSlot.meshes[0], lo, hi);
    desc.slots.push_back(meshSlot);
  };
  slot(1, {{{-h, -h, -h}, {h, h, h}}});
  slot(2, {{{-1.2f, -0.4f, -h}, {0.2f, -0.1f, -h + 0.12f}},
           {{-0.1f, 0.2f, -h}, {1.1f, 0.5f, -h + 0.12f}},
           {{-0.5f, -1.1f, -h}, {-0.2f, 0.1f, -h + 0.12f}}});
  return ModelBytes(desc);
}

inline std::string CrateShapeXml() {
  const std::string side = std::to_string(2.0f * kCrateHalfSize);
  return R"(<def><shape name="Total_COL" type="box" width=")" + side + R"(" length=")" + side + R"(" height=")" + side +
         R"(" position="0 0 0"/></def>)";
}

// A lane definition: five points along -y at x over the chunk's length.
inline Record LaneDefRecord(const std::string& name, float x) {
  namespace ot = orlet::test;
  ot::ParamWriter points;
  for (int k = 0; k < 5; ++k) {
    points.Element(ot::element::Entity(
        "marker", ot::EntityWriter(name + "_point" + std::to_string(k))
                      .Position({x, -kRoadChunkLength * static_cast<float>(k) / 4.0f, 0.0f})
                      .Bytes()));
  }
  return {"ChunkLaneDef", name, {UInt("InterpType", 1), Field{"Points", ot::kTEntity, points}}};
}

// The drawn size of a pickup: its model's 1.2 m box times this.
inline constexpr float kPickupScale = 1.0f;

// What stands on one chunk of a kind: its entities (pickups, crates, the ramp), its traffic slots
// and its police markers, as records placed along the chunk from its start (y = 0 to -length).
struct ChunkContent {
  std::vector<Record> records;
  std::vector<std::string> entities;
  std::vector<std::string> cars;
  std::vector<std::string> spawnSpots;
};

// duel: a chunk of the boss fight's own road, whose left lane stays clear (below).
inline ChunkContent ContentOf(int kind, const std::string& chunk, bool duel = false) {
  ChunkContent content;
  const auto traffic = [&](const std::string& name, float x, float y, const char* def = "traffic_sedan") {
    content.records.push_back({"TrafficCar", chunk + "_car_" + name, {PathTo("Def", def)}, {x, y, 0.0f}});
    content.cars.push_back(chunk + "_car_" + name);
  };
  // A pickup is drawn as a box a little over a metre across hovering at the car's height, well under
  // the chase camera that passes over it when the car drives by (a car-sized box filled the view as
  // the camera skimmed its top); the car collects it anywhere in its definition's collection size.
  const auto pickup = [&](const std::string& name, const char* def, float y) {
    content.records.push_back({"Collectible", chunk + "_" + name, {PathTo("Def", def), UInt("Shape", 0)},
                               {0.0f, y, 1.0f}, {kPickupScale, kPickupScale, kPickupScale}});
    content.entities.push_back(chunk + "_" + name);
  };
  const auto crate = [&](const std::string& name, float x, float y) {
    content.records.push_back({"Breakable", chunk + "_" + name, {PathTo("Def", "crate")}, {x, y, kCrateHalfSize}});
    content.entities.push_back(chunk + "_" + name);
  };
  const auto barrier = [&](const std::string& name, float x, float y) {
    content.records.push_back({"Unbreakable", chunk + "_" + name, {PathTo("Def", "barrier")}, {x, y, kBarrierSize.z * 0.5f}});
    content.entities.push_back(chunk + "_" + name);
  };
  // Every kind has traffic in the outer lanes; the central lane stays the player's, and every
  // kind has a pickup in it, so that even a short race drives through some.
  // The first crates chunk's left lane holds a truck no car takes down: driven into from behind it
  // wrecks the car (its side only bounces a car back).
  // The second traffic chunk's left lane is closed by a barrier instead.
  // The boss fight's chunks leave the left lane empty: the duel's tug of war pushes both cars
  // across the road towards it, and they meet nothing there but the road.
  // A car wrecked on any chunk comes back in the central lane, where no traffic drives (the lane
  // nearest the chunk's one respawn point; the race clears that lane's traffic too), not behind
  // the truck or the barrier it ran into.
  content.records.push_back({"marker", chunk + "_respawn", {}, {0.0f, -kRoadChunkLength * 0.25f, 0.0f}});
  content.spawnSpots.push_back(chunk + "_respawn");
  if (duel) {
  } else if (kind == 2 && chunk.back() == '1') {
    traffic("truck", kLeftLaneX, -kRoadChunkLength * 0.5f, "traffic_truck");
  } else if (kind == 0 && chunk.back() == '1') {
    barrier("barrier_left", kLeftLaneX, -kRoadChunkLength * 0.5f);
  } else {
    traffic("left", kLeftLaneX, -kRoadChunkLength * 0.5f);
  }
  switch (kind) {
    case 0:
      traffic("right", kRightLaneX, -kRoadChunkLength * 0.8f);
      pickup("nitro", "Nitro", -kRoadChunkLength * 0.4f);
      break;
    case 1:
      pickup("nitro", "Nitro", -kRoadChunkLength * 0.3f);
      pickup("cash", "Cash", -kRoadChunkLength * 0.6f);
      pickup("repair", "Repair", -kRoadChunkLength * 0.9f);
      crate("crate_right", kRightLaneX, -kRoadChunkLength * 0.6f);
      break;
    case 2:
      crate("crate_right", kRightLaneX, -kRoadChunkLength * 0.4f);
      crate("crate_far", kRightLaneX, -kRoadChunkLength * 0.7f);
      pickup("cash", "Cash", -kRoadChunkLength * 0.5f);
      break;
    default:
      // The twister's two turns take kTwisterRollPercent of its flight: the roll is over before
      // the car comes down on its wheels.
      content.records.push_back({"StuntInitiator", chunk + "_ramp",
                                 {PathTo("Def", "jump_ramp"), Float("TwisterPerc", kTwisterRollPercent)},
                                 {kRightLaneX, -kRoadChunkLength * 0.5f, 0.0f}});
      content.entities.push_back(chunk + "_ramp");
      pickup("repair", "Repair", -kRoadChunkLength * 0.5f);
      break;
  }
  return content;
}

// A tier's traffic of a chunk: a placeholder for each car, always spawned. A race of a mission
// tier takes that tier's traffic (the untiered "Cars" serve races without a tier); the chunk's
// untiered entities are common to every tier.
inline Field TieredCars(const std::string& name, const std::vector<std::string>& cars) {
  namespace ot = orlet::test;
  ot::ParamWriter slots;
  for (const std::string& car : cars) {
    slots.Element(ot::element::Entity(
        "ChunkCarEntity",
        ot::EntityWriter(car + "_slot").Param(PathTo("Car", car).value).Param(Float("Random", 100.0f).value).Bytes()));
  }
  return Field{name, ot::kTEntity, slots};
}

// The definitions the chunks' entities name: the traffic car, the three pickups, the crate and
// the ramp, each with its model and material.
inline std::vector<Record> TrackDefinitionRecords() {
  std::vector<Record> records;
  for (const char* name : {"traffic", "truck", "police", "nitro", "cash", "repair", "crate", "ramp", "barrier"}) {
    records.push_back({"material", std::string(name) + "_material", {Text("Shader", std::string("solid_") + name + ".xml")}});
  }
  records.push_back({"TrafficCarDef",
                     "traffic_sedan",
                     {Text("Model", "traffic.pig"), Paths("Materials", {"traffic_material"}),
                      Text("ShapeDefName", "traffic_body.xml"), Float("Mass", 1200.0f), Float("Speed", kTrafficSpeedKmh),
                      Float("Friction", 0.5f), UInt("TimeAfterCrash", 2000), UInt("BlinkingTime", 1000),
                      Bool("Unbreakable", false), Bool("Landable", false), UInt("CenterOfMassOffsetFront", 0),
                      UInt("CenterOfMassOffsetUp", 500), Text("PassBySound", "none"), Float("WheelBase", 2600.0f),
                      Float("RearSlowPercentage", 30.0f)}});
  records.push_back({"TrafficCarDef",
                     "traffic_truck",
                     {Text("Model", "truck.pig"), Paths("Materials", {"truck_material"}),
                      Text("ShapeDefName", "truck_body.xml"), Float("Mass", 8000.0f), Float("Speed", kTrafficSpeedKmh),
                      Float("Friction", 0.5f), UInt("TimeAfterCrash", 2000), UInt("BlinkingTime", 1000),
                      Bool("Unbreakable", true), Bool("Landable", false), UInt("CenterOfMassOffsetFront", 0),
                      UInt("CenterOfMassOffsetUp", 900), Text("PassBySound", "none"), Float("WheelBase", 4200.0f),
                      Float("RearSlowPercentage", 30.0f)}});
  const auto pickup = [&](const char* name, int kind, const char* model, const char* material) {
    records.push_back({"CollectibleDef", name,
                       {Text("Model", model), Paths("Materials", {material}), UInt("Type", static_cast<uint32_t>(kind)),
                        Float("CollectionSize", 3.0f)}});
  };
  pickup("Nitro", kBigNitroPickupKind, "pickup.pig", "nitro_material");
  pickup("Cash", 0, "pickup.pig", "cash_material");
  pickup("Repair", 3, "pickup.pig", "repair_material");
  // A crate breaks at any car's touch above walking pace: it costs the car a little speed, fills
  // its nitro tank by kCrateNitroGain and sounds a crash; its splinters lie on the road a moment.
  records.push_back({"BreakableDef",
                     "crate",
                     {Text("Model", "crate.pig"), Paths("Materials", {"crate_material"}), Text("ShapeDefName", "crate.xml"),
                      Float("Mass", 80.0f), Float("Friction", 0.5f), Float("DestructionSpeed", 10.0f),
                      UInt("FragmentsDuration", 2000), UInt("BlinkingDuration", 500), UInt("CollisionMaterial", 0),
                      Float("SlowSpeedPercent", kCrateSlowPercent), Float("BreakableNitroGain", kCrateNitroGain),
                      Text("BreakSound", "k_SND_Evt_Car_Crash")}});
  records.push_back({"StuntInitiatorDef",
                     "jump_ramp",
                     {Text("Model", "ramp.pig"), Paths("Materials", {"ramp_material"}), UInt("Type", 0),
                      UInt("CollisionMaterial", 0), UInt("CollisionShape", 2), Text("ShapeDef", "ramp.xml"),
                      // Armed this far before the ramp (by the car's km/h), so that a swipe on the
                      // way there launches the stunt.
                      kovo::cars::test::Vectors("ActivationDist", {{0.0f, 30.0f}, {300.0f, 60.0f}})}});
  // The barrier: a box of the definition's scale with a wall's surface, one body for each chunk
  // that has one. (Its fields come in the order of the road's definition, the class's first.)
  records.push_back({"UnbreakableDef",
                     "barrier",
                     {Text("Model", "barrier.pig"), UInt("CollisionShape", 0), UInt("CollisionMaterial", kBarrierSurface),
                      Text("ShapeDef", ""), Paths("Materials", {"barrier_material"}), UInt("RigidBodyPoolSize", 1),
                      Bool("UseMultiMaterials", false)},
                     {},
                     kBarrierSize});
  // The class of the tiers' traffic placeholders (written from its first record).
  records.push_back({"ChunkCarEntity", "traffic_slot", {PathTo("Car", ""), Float("Random", 100.0f)}});
  records.push_back({"deco", kPoliceDecoration, {Text("Model", "traffic.pig"), Paths("Materials", {"police_material"})},
                     {0.0f, 60.0f, 0.0f}});
  return records;
}

// The outro's background: when the race ends, the track's chunks go and the won or lost car stands
// at the outro's place (near the start, where the ring of chunks has long dropped the road) on
// these three, which the gameplay state looks up by these names for a track without outro chunks
// of its own and sets side by side across the road (along x). Each is a strip of road of the
// road's width from behind the chase camera to the horizon: the car stands on the middle one.
inline constexpr const char* kOutroChunks[] = {"chunk_beach_curve_rl_01_A", "chunk_beach_straight_02_A",
                                               "chunk_beach_curve_rl_01_B"};
inline constexpr float kOutroRoadBehind = 20.0f;
inline constexpr float kOutroRoadAhead = 160.0f;

// The road chunks: the road's body, the three lane definitions, the outro's road and kChunksPerKind chunks of
// every kind, each with its own three lanes and its own content.
inline std::vector<Record> RaceTrackRecords() {
  std::vector<Record> records;
  records.push_back({"RaceTrack", "track", {UInt("NumChunks", 3)}});
  records.push_back({"material", "road_material", {Text("Shader", "solid_road.xml")}});
  records.push_back({"material", "verge_material", {Text("Shader", "solid_verge.xml")}});
  // The chunks' bodies: each a thin slab under the chunk's own road (road_body.xml), its top in
  // the ground's top face, so that a wheel finds the same height on the road as on the ground
  // beside it. Every chunk of the ring holds one (kRoadBodies): the road is what the crash
  // camera's shots stand over (the ground's body answers the cars alone, not the cameras' rays).
  records.push_back({"UnbreakableDef",
                     "RoadDef",
                     {Text("Model", "road.pig"), UInt("CollisionShape", 2), UInt("CollisionMaterial", 0),
                      Text("ShapeDef", "road_body.xml"), RoadMaterials(), UInt("RigidBodyPoolSize", kRoadBodies),
                      Bool("UseMultiMaterials", true)},
                     {},
                     {2.0f * kRoadHalfWidth, kRoadChunkLength, 0.02f}});
  records.push_back(LaneDefRecord("laneDefLeft", kLeftLaneX));
  records.push_back(LaneDefRecord("laneDef", 0.0f));
  records.push_back(LaneDefRecord("laneDefRight", kRightLaneX));
  for (Record& record : TrackDefinitionRecords()) records.push_back(std::move(record));
  for (const char* name : kOutroChunks) {
    records.push_back({"deco", name, {Text("Model", "outro_road.pig"), RoadMaterials(), Bool("UseMultiMaterials", true)}});
  }
  constexpr int kKinds = static_cast<int>(sizeof(kChunkKinds) / sizeof(kChunkKinds[0]));
  // The general chunks fit every quest; the boss fight's (its design intention, "Boss") are
  // picked for the boss fight first, its duel's track included.
  for (int kind = 0; kind < 2 * kKinds; ++kind) {
    const bool duel = kind >= kKinds;
    for (int copy = 0; copy < kChunksPerKind; ++copy) {
      const std::string name = duel ? DuelChunkName(kind - kKinds, copy) : ChunkName(kind, copy);
      records.push_back({"ChunkLane", name + "_left", {PathTo("LaneDef", "laneDefLeft")}});
      records.push_back({"ChunkLane", name + "_lane", {PathTo("LaneDef", "laneDef")}});
      records.push_back({"ChunkLane", name + "_right", {PathTo("LaneDef", "laneDefRight")}});
      // The boss of a boss fight rides the central lane's path, where the player's car meets it.
      records.push_back({"ChunkLane", name + "_boss", {PathTo("LaneDef", "laneDef")}});
      ChunkContent content = ContentOf(kind % kKinds, name, duel);
      for (Record& record : content.records) records.push_back(std::move(record));
      records.push_back({"TrackChunk",
                         name,
                         {PathTo("Def", "RoadDef"), UInt("type", 0), UInt("intention", duel ? kBossIntention : 0), UInt("intensity", 1),
                          UInt("ChunkShape", 0), Float("lenght", kRoadChunkLength), UInt("TurnRotation", 0),
                          Bool("Test", false), Bool("UsedInGame", true), PathTo("BossLane", name + "_boss"), PathTo("LeftLane", name + "_left"),
                          PathTo("CentralLane", name + "_lane"), PathTo("RightLane", name + "_right"),
                          Paths("Entities", content.entities), Bool("UseCommonEntities", true),
                          Paths("Cars", content.cars), TieredCars("CarEntities_Tier1", content.cars),
                          Paths("spawnSpots", content.spawnSpots)}});
    }
  }
  return records;
}

// The road chunk's body: a slab of kRoadBodyDepth the road's width and the chunk's length, from
// the chunk's start along -y (where its model lies), its top at the chunk's height.
inline constexpr float kRoadBodyDepth = 0.02f;
inline std::string RoadBodyShapeXml() {
  return "<def><shape type=\"box\" width=\"" + std::to_string(2.0f * kRoadHalfWidth) + "\" length=\"" +
         std::to_string(kRoadChunkLength) + "\" height=\"" + std::to_string(kRoadBodyDepth) + "\" position=\"0 " +
         std::to_string(-0.5f * kRoadChunkLength) + " " + std::to_string(-0.5f * kRoadBodyDepth) + "\"/></def>";
}

// The files the track's content reads: the models, the techniques of its colours and the
// collision shapes of the traffic car, the crate and the ramp.
inline std::vector<File> TrackContentFiles() {
  std::vector<File> files = {
      {"models", "traffic.pig", BoxModelBytes({-0.9f, -2.1f, 0.0f}, {0.9f, 2.1f, 1.5f})},
      {"models", "truck.pig", BoxModelBytes({-1.2f, -3.5f, 0.0f}, {1.2f, 3.5f, 3.0f})},
      {"models", "pickup.pig", BoxModelBytes({-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f})},
      {"models", "crate.pig", CrateModelBytes()},
      {"models", "ramp.pig", BoxModelBytes({-1.5f, -3.0f, 0.0f}, {1.5f, 3.0f, 0.4f})},
      {"models", "barrier.pig", BoxModelBytes(kBarrierSize * -0.5f, kBarrierSize * 0.5f)},
      {"models", "outro_road.pig", RoadStripModelBytes(-kOutroRoadAhead, kOutroRoadBehind)},
      {"collisions", "traffic_body.xml", R"(<def><shape type="box" width="1.8" length="4.2" height="1.5" position="0 0 0.75"/></def>)"},
      {"collisions", "truck_body.xml", R"(<def><shape type="box" width="2.4" length="7" height="3" position="0 0 1.5"/></def>)"},
      {"collisions", "crate.xml", CrateShapeXml()},
      {"collisions", "ramp.xml", R"(<def><shape type="box" width="3" length="6" height="0.4" position="0 0 0.2"/></def>)"},
      {"collisions", "road_body.xml", RoadBodyShapeXml()}};
  const std::pair<const char*, const int*> colours[] = {{"traffic", kTrafficColour}, {"truck", kTruckColour},
                                                        {"police", kPoliceColour},
                                                        {"nitro", kNitroColour},     {"cash", kCashColour},
                                                        {"repair", kRepairColour},   {"crate", kCrateColour},
                                                        {"ramp", kRampColour},       {"barrier", kBarrierColour}};
  for (const auto& [name, colour] : colours) {
    const int rgb[3] = {colour[0], colour[1], colour[2]};
    files.push_back({"shaders", std::string("solid_") + name + ".xml", SolidTechnique(rgb, true)});
  }
  return files;
}

}  // namespace game_data
