// The level scripts' entity functions: finding entities, switching them on and off, showing and
// hiding them, moving, turning, aligning and attaching them, their materials and shader values,
// their emitters and scripts, distances and lines of sight.

#include <cmath>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/math.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/stream/type_id.h"
#include "engine/video/material.h"
#include "engine/video/shader_parameter.h"
#include "game/app/game.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "game/level/deco.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"
#include "game/level/material_entity.h"
#include "game/level/render_entities.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/script_component.h"
#include "libs/orlet/database.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/path.h"
#include "libs/orlet/record_class.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;
using namespace LuaGameApi;

namespace {

// The observer code of IsLookingAt that names the level camera.
constexpr int32_t kCameraObserver = -4;
// The narrowest cone IsLookingAt tests: 1.5 degrees either side.
constexpr double kMinimumHalfAngle = 0.02617993950843811;
constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// An entity's forward axis in its own frame.
constexpr Vec3 kForward{0.0f, -1.0f, 0.0f};

// An entity, else the members of a group of that name or id, else every entity of a folder tree
// (recursive, groups included).
std::vector<GameEntity*> EntitySet(lua_State* state, int index) {
  // The three look-ups run in this order and the first hit wins, so an entity hides a group or
  // folder that the same argument would also find. With no hit the set is empty and the callers'
  // loops do nothing.
  std::vector<GameEntity*> set;
  if (GameEntity* entity = EntityArg(state, index)) {
    set.push_back(entity);
  } else if (const orlet::Group* group = GroupArg(state, index)) {
    for (uint32_t i = 0; i < group->GetEntityCount(); ++i) {
      // Group members that are not game entities are dropped here, so the set holds no null
      // pointers.
      if (GameEntity* member = dynamic_cast<GameEntity*>(group->GetEntity(i))) set.push_back(member);
    }
  } else if (orlet::Folder* folder = FolderArg(state, index)) {
    WalkFolder(folder, true, true, &set);
  }
  return set;
}

// The filter argument of the content lists: a text, "" when missing.
kovo::String FilterArg(lua_State* state, int index) {
  const kovo::String filter = TextArg(state, index);
  return filter.IsNull() ? kovo::String("") : filter;
}

// Keeps the order of the entities given. The list is pushed even when nothing passes, which is why
// the callers can return 1 without a check.
void PushFiltered(lua_State* state, const std::vector<GameEntity*>& entities, const kovo::String& filter) {
  std::vector<GameEntity*> passed;
  for (GameEntity* entity : entities) {
    if (PassesClassFilter(entity, filter)) passed.push_back(entity);
  }
  PushIdList(state, passed);
}

// Without a running game there are no settings to ask, and shadows count as on.
bool ShadowsOn() {
  Game* game = Game::Get();
  return game == nullptr || game->GetPerformanceSettings().Shadows();
}

// Null without a current level, so callers must check it.
kovo::scene::Camera* LevelCamera() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetCamera() : nullptr;
}

// Normalises v; false (v unchanged) for a zero or non-finite vector.
bool NormaliseChecked(Vec3* v) {
  // Written as a negated comparison so that a NaN length fails as well as zero. (3, 4, 0) has
  // length 5 and becomes (0.6, 0.8, 0).
  const float length = v->Length();
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  *v = *v * (1.0f / length);
  return true;
}

}  // namespace

namespace LuaEntityApi {

// Pushes 0 when the argument names no entity, so the script gets a number either way.
int GetEntityId(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  lua_pushinteger(state, entity != nullptr ? entity->GetId() : 0);
  return 1;
}

// Script arguments: the folder, the class filter, whether to go into subfolders, and whether to
// include groups.
int GetFolderContents(lua_State* state) {
  std::vector<GameEntity*> entities;
  WalkFolder(FolderArg(state, 1), FlagArg(state, 3), FlagArg(state, 4), &entities);
  PushFiltered(state, entities, FilterArg(state, 2));
  return 1;
}

// An unknown group gives an empty list, not nil.
int GetGroupContents(lua_State* state) {
  std::vector<GameEntity*> entities;
  if (const orlet::Group* group = GroupArg(state, 1)) {
    for (uint32_t i = 0; i < group->GetEntityCount(); ++i) {
      if (GameEntity* member = dynamic_cast<GameEntity*>(group->GetEntity(i))) entities.push_back(member);
    }
  }
  PushFiltered(state, entities, FilterArg(state, 2));
  return 1;
}

int GetEntityPosition(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  // Returning 0 hands the script no value, which it sees as nil.
  if (entity == nullptr) return 0;
  const Vec3 position = entity->GetPosition();
  PushPosition(state, position.x, position.y, position.z);
  return 1;
}

int SetEntityPosition(lua_State* state) {
  if (GameEntity* entity = EntityArg(state, 1)) {
    entity->SetPosition({static_cast<float>(NumberArg(state, 2)), static_cast<float>(NumberArg(state, 3)),
                         static_cast<float>(NumberArg(state, 4))});
  }
  return 0;
}

// The three numbers are angles that EulerQuaternion turns into the four quaternion components,
// kept in the order SetRotation takes them.
int SetEntityRotation(lua_State* state) {
  if (GameEntity* entity = EntityArg(state, 1)) {
    float q[4];
    EulerQuaternion(static_cast<float>(NumberArg(state, 2)), static_cast<float>(NumberArg(state, 3)),
                    static_cast<float>(NumberArg(state, 4)), q);
    entity->SetRotation({q[0], q[1], q[2], q[3]});
  }
  return 0;
}

// Goes through EntitySet, so one call can switch a single entity, a group or a whole folder tree.
int Enable(lua_State* state) {
  for (GameEntity* entity : EntitySet(state, 1)) entity->SetEnabled(true);
  return 0;
}

int Disable(lua_State* state) {
  for (GameEntity* entity : EntitySet(state, 1)) entity->SetEnabled(false);
  return 0;
}

// Asks about one entity only, through EntityArg, where Enable and Disable also take groups and
// folders; false when there is no such entity.
int IsEnabled(lua_State* state) {
  const GameEntity* entity = EntityArg(state, 1);
  lua_pushboolean(state, entity != nullptr && entity->HasFlag(orlet::DataEntity::FlagEnabled));
  return 1;
}

int Show(lua_State* state) {
  // The set is looked up once because it is walked twice: the whole set is made visible before
  // rendering is enabled on its first member.
  const std::vector<GameEntity*> set = EntitySet(state, 1);
  for (GameEntity* entity : set) entity->SetVisible(true);
  for (GameEntity* entity : set) entity->SetRenderEnabled(true);
  return 0;
}

// Clears only the visible flag; the render switch that Show turns on is left as it is.
int Hide(lua_State* state) {
  for (GameEntity* entity : EntitySet(state, 1)) entity->SetVisible(false);
  return 0;
}

int IsVisible(lua_State* state) {
  const GameEntity* entity = EntityArg(state, 1);
  lua_pushboolean(state, entity != nullptr && entity->HasFlag(orlet::DataEntity::FlagVisible));
  return 1;
}

// Returns no value unless both entities are found, so a script has to be ready for nil.
int GetDistance(lua_State* state) {
  const GameEntity* a = EntityArg(state, 1);
  const GameEntity* b = EntityArg(state, 2);
  if (a == nullptr || b == nullptr) return 0;
  lua_pushnumber(state, kovo::math::Distance(a->GetPosition(), b->GetPosition()));
  return 1;
}

int GetDistanceToCamera(lua_State* state) {
  const GameEntity* entity = EntityArg(state, 1);
  const kovo::scene::Camera* camera = LevelCamera();
  if (entity == nullptr || camera == nullptr) return 0;
  lua_pushnumber(state, kovo::math::Distance(entity->GetPosition(), camera->GetPosition()));
  return 1;
}

int SetShadowEnabled(lua_State* state) {
  // The script's wish counts only while the performance settings allow shadows; with them off,
  // passing true still turns the shadow off.
  if (Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1))) deco->SetCastShadows(FlagArg(state, 2) && ShadowsOn());
  return 0;
}

// The first argument is a path whose last part is the material slot, the part before it a
// parameter, and the rest the path of the deco. "/Track/Sign/Body/Paint" gives slot "Paint",
// parameter "Body" and deco "/Track/Sign".
int SetMaterial(lua_State* state) {
  MaterialEntity* material = kovo::TypeCast<MaterialEntity>(EntityArg(state, 2));
  const kovo::String text = TextArg(state, 1);
  orlet::Database* database = orlet::Database::GetInstance();
  if (material == nullptr || text.IsNull() || database == nullptr) return 0;
  const std::string bytes = text.ToStdString();
  const orlet::Path path(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Two parts go to the slot and the parameter, so at least one more is needed to name the deco.
  if (path.GetCount() < 3) return 0;
  const kovo::String slot = path.GetPart(path.GetCount() - 1);
  const kovo::String parameter = path.GetPart(path.GetCount() - 2);
  // The leading slash is not among the path's parts, so it is put back by hand; otherwise a rooted
  // path would be looked up as a relative one.
  std::string decoPath = path.IsRooted() ? "/" : "";
  for (uint32_t i = 0; i + 2 < path.GetCount(); ++i) {
    if (i > 0) decoPath += "/";
    decoPath += path.GetPart(i).ToStdString();
  }
  Deco* deco = kovo::TypeCast<Deco>(
      database->FindEntityByPath(orlet::Path(decoPath.data(), static_cast<uint32_t>(decoPath.size()))));
  // The parameter serves only as a check that the deco has it; the material itself is set by slot.
  if (deco == nullptr || deco->FindParam(parameter) == nullptr) return 0;
  deco->SetMaterial(slot, material);
  return 0;
}

int SetAllMaterials(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  MaterialEntity* material = kovo::TypeCast<MaterialEntity>(EntityArg(state, 2));
  if (deco != nullptr && material != nullptr) deco->SetAllMaterials(material);
  return 0;
}

// Writes one float to every pass of every material of the deco's model, and always pushes a
// boolean, false when there is no model, name or material.
int SetUniformFloat(lua_State* state) {
  Deco* deco = kovo::TypeCast<Deco>(EntityArg(state, 1));
  const kovo::String name = TextArg(state, 2);
  kovo::scene::Model* model = deco != nullptr ? deco->GetModel() : nullptr;
  if (model == nullptr || name.IsNull() || model->GetMaterialCount() == 0) {
    lua_pushboolean(state, 0);
    return 1;
  }
  float value = static_cast<float>(NumberArg(state, 3));
  kovo::video::ShaderParameter parameter(kovo::video::kUniformFloat, 1, nullptr);
  parameter.SetFloats(0, &value, 1);
  // Holds the answer of the last pass written, not a summary: if the first material takes the
  // value and the second refuses it, the script gets false.
  bool last = false;
  for (size_t m = 0; m < model->GetMaterialCount(); ++m) {
    kovo::video::Material& material = model->GetMaterialForWrite(m);
    for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) last = material.SetParameter(pass, name, parameter);
  }
  lua_pushboolean(state, last);
  return 1;
}

// Turns the entity about the vertical axis until its forward axis points at the target in plan
// view. It never tips up or down, since the height difference is dropped.
int Rotate(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  const GameEntity* target = EntityArg(state, 2);
  if (entity == nullptr || target == nullptr) return 0;
  Vec3 d = target->GetPosition() - entity->GetPosition();
  if (!NormaliseChecked(&d)) return 0;
  Vec3 f{d.x, d.y, 0.0f};
  // A target straight above or below has no direction in plan view: the rotation stays.
  if (!NormaliseChecked(&f)) return 0;
  // For a target due -y, f is (0, -1, 0), r comes out as (1, 0, 0) and u as (0, 0, 1).
  Vec3 r = kovo::math::Cross({0.0f, 0.0f, 1.0f}, f);
  if (!NormaliseChecked(&r)) return 0;
  const Vec3 u = kovo::math::Cross(f, r);
  // The middle row is -f because an entity's own forward is -y. With the target due -y the matrix
  // is the identity; with it due +y it is a half turn about z.
  const float m[9] = {r.x, r.y, r.z, -f.x, -f.y, -f.z, u.x, u.y, u.z};
  // The matrix is built from positions, so the rotation goes through ToLocalRotation before it is
  // set.
  entity->SetRotation(entity->ToLocalRotation(Quaternion::FromMatrix(m)));
  return 0;
}

int Align(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  const GameEntity* target = EntityArg(state, 2);
  if (entity == nullptr || target == nullptr) return 0;
  // A missing or nil mode means "both"; a text other than the three below leaves the entity alone.
  const kovo::String mode = lua_isnoneornil(state, 3) ? kovo::String("both") : TextArg(state, 3);
  if (mode == "both") {
    entity->SetPositionRotation(target->GetPosition(), target->GetRotation());
  } else if (mode == "position") {
    entity->SetPosition(target->GetPosition());
  } else if (mode == "rotation") {
    entity->SetRotation(target->GetRotation());
  }
  return 0;
}

// Tests whether the target lies in a cone around the observer's forward axis. The third argument
// is either the full cone angle in degrees, with the in-space flag fourth, or that flag itself,
// which leaves the angle at 0.
int IsLookingAt(lua_State* state) {
  double angle = 0.0;
  bool inSpace = false;
  if (lua_type(state, 3) == LUA_TBOOLEAN) {
    inSpace = lua_toboolean(state, 3) != 0;
  } else {
    angle = NumberArg(state, 3);
    inSpace = FlagArg(state, 4);
  }
  Vec3 forward;
  Vec3 from;
  kovo::scene::Camera* camera = LevelCamera();
  int32_t code = 0;
  // The argument must be a real Lua number to mean the camera. Without a level camera the code
  // falls through to the entity look-up.
  if (lua_type(state, 1) == LUA_TNUMBER && ReadInteger(state, 1, &code) && code == kCameraObserver && camera != nullptr) {
    // Updated first, so that the direction and position read next are those after the update.
    camera->Update();
    forward = camera->GetForward();
    from = camera->GetPosition();
  } else {
    const GameEntity* observer = EntityArg(state, 1);
    if (observer == nullptr) {
      lua_pushboolean(state, 0);
      return 1;
    }
    forward = Quaternion::Rotate(observer->GetRotation(), kForward);
    from = observer->GetPosition();
  }
  const GameEntity* target = EntityArg(state, 2);
  if (target == nullptr) {
    lua_pushboolean(state, 0);
    return 1;
  }
  Vec3 v = target->GetPosition() - from;
  // In plan view the height is dropped from both vectors, so a target far above the observer can
  // still count as looked at.
  if (!inSpace) {
    forward.z = 0.0f;
    v.z = 0.0f;
  }
  // A zero direction (a target at the observer, or above it in plan view) looks at nothing.
  if (!NormaliseChecked(&forward) || !NormaliseChecked(&v)) {
    lua_pushboolean(state, 0);
    return 1;
  }
  // The angle is the whole cone, hence the half: 60 gives 30 degrees either side and a cosine of
  // about 0.866. Below 1, the boolean form's 0 included, 1.5 degrees either side is used.
  const double halfAngle = angle < 1.0 ? kMinimumHalfAngle : angle / 2.0 * kDegreesToRadians;
  // Both vectors have unit length, so their dot product is the cosine of the angle between them,
  // and a larger cosine means a smaller angle.
  lua_pushboolean(state, kovo::math::Dot(forward, v) >= std::cos(halfAngle));
  return 1;
}

int AttachEntity(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  GameEntity* parent = EntityArg(state, 2);
  // Both must be found: a null parent is how DetachEntity detaches, so a mistyped parent name
  // would otherwise cut the entity loose.
  if (entity != nullptr && parent != nullptr) entity->AttachTo(parent, kovo::String(""), 0);
  return 0;
}

int DetachEntity(lua_State* state) {
  if (GameEntity* entity = EntityArg(state, 1)) entity->AttachTo(nullptr, kovo::String(""), 0);
  return 0;
}

int SetTimer(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  // A disabled entity ignores the call, so a script has to enable it before setting its timer.
  if (entity != nullptr && entity->HasFlag(orlet::DataEntity::FlagEnabled)) entity->SetTimer(IntegerArg(state, 2));
  return 0;
}

// Also enables and shows the system, so a script can start one that was disabled or hidden.
// StopEmitting does not undo that: it stops the system but leaves both flags.
int StartEmitting(lua_State* state) {
  if (ParticleSystemEntity* system = kovo::TypeCast<ParticleSystemEntity>(EntityArg(state, 1))) {
    system->SetEnabled(true);
    system->SetVisible(true);
    system->Restart(0);
  }
  return 0;
}

int StopEmitting(lua_State* state) {
  if (ParticleSystemEntity* system = kovo::TypeCast<ParticleSystemEntity>(EntityArg(state, 1))) system->Stop(0);
  return 0;
}

int StopScript(lua_State* state) {
  GameEntity* entity = EntityArg(state, 1);
  ScriptComponent* scripts = entity != nullptr ? entity->GetScriptComponent() : nullptr;
  if (scripts == nullptr) return 0;
  const int type = lua_type(state, 2);
  // A text or number picks which script to stop; a missing argument or one of another type stops
  // all of the entity's scripts.
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    scripts->Stop(TextArg(state, 2));
  } else {
    scripts->StopAll();
  }
  return 0;
}

int ShowCurrentCarLogo(lua_State* state) {
  (void)state;
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  const kovo::cars::CarDefEntity* car = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  orlet::Database* database = orlet::Database::GetInstance();
  // A car definition may have no logo name, in which case nothing is shown.
  if (car == nullptr || database == nullptr || car->manufacturerLogo.IsNull()) return 0;
  if (GameEntity* logo = dynamic_cast<GameEntity*>(database->FindEntityByName(car->manufacturerLogo))) {
    logo->SetEnabled(true);
    logo->SetVisible(true);
  }
  return 0;
}

}  // namespace LuaEntityApi
