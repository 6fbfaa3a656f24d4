#pragma once

// The game's Lua functions for level scripts: their registration in order with the prelude that
// builds the waiting functions, and the argument conventions every function shares (entities,
// groups, folders, flags, numbers and texts). None of them raises a Lua error on bad arguments.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/missions/lua_vm.h"

class GameEntity;

namespace orlet {
class Folder;
class Group;
}  // namespace orlet

struct LuaApiFunction {
  const char* name;
  LuaCFunction function;
};

namespace LuaGameApi {

// Registers every function of FunctionTable in its order, then runs the prelude.
void Register(GameLuaVM* vm);
// The 205 functions in registration order.
const std::vector<LuaApiFunction>& FunctionTable();
// The Lua text run after the registration.
const char* Prelude();

// --- Argument conventions ---
// A number read as an integer: truncated toward zero; false for a non-number, a non-finite value
// or one beyond 32 bits.
bool ReadInteger(lua_State* state, int index, int32_t* out);
// The same reading 0 where ReadInteger fails.
int32_t IntegerArg(lua_State* state, int index);
// Lua's number conversion, or fallback for a missing or non-numeric argument.
double NumberArg(lua_State* state, int index, double fallback = 0.0);
// A boolean, or a number whose value is not 0; anything else is false.
bool FlagArg(lua_State* state, int index);
// A string, or a number as its text; the null string for anything else.
kovo::String TextArg(lua_State* state, int index);
GameEntity* EntityArg(lua_State* state, int index);
orlet::Group* GroupArg(lua_State* state, int index);
orlet::Folder* FolderArg(lua_State* state, int index);
// Walks folder breadth first (sub-folders only when recursive), each folder's group members (when
// groups) before its own entities.
void WalkFolder(orlet::Folder* folder, bool recursive, bool groups, std::vector<GameEntity*>* out);
// An empty filter passes everything; else the entity's record class name must contain it,
// ignoring ASCII case.
bool PassesClassFilter(const GameEntity* entity, const kovo::String& filter);
void PushPosition(lua_State* state, float x, float y, float z);
void PushIdList(lua_State* state, const std::vector<GameEntity*>& entities);

// The rotation of Euler angles in degrees.
void EulerQuaternion(float ax, float ay, float az, float out[4]);

}  // namespace LuaGameApi

// The entity, visibility and transform functions.
namespace LuaEntityApi {
int GetEntityId(lua_State* state);
int GetFolderContents(lua_State* state);
int GetGroupContents(lua_State* state);
int GetEntityPosition(lua_State* state);
int SetEntityPosition(lua_State* state);
int SetEntityRotation(lua_State* state);
int Enable(lua_State* state);
int Disable(lua_State* state);
int IsEnabled(lua_State* state);
int Show(lua_State* state);
int Hide(lua_State* state);
int IsVisible(lua_State* state);
int GetDistance(lua_State* state);
int GetDistanceToCamera(lua_State* state);
int SetShadowEnabled(lua_State* state);
int SetMaterial(lua_State* state);
int SetAllMaterials(lua_State* state);
int SetUniformFloat(lua_State* state);
int Rotate(lua_State* state);
int Align(lua_State* state);
int IsLookingAt(lua_State* state);
int AttachEntity(lua_State* state);
int DetachEntity(lua_State* state);
int SetTimer(lua_State* state);
int StartEmitting(lua_State* state);
int StopEmitting(lua_State* state);
int StopScript(lua_State* state);
int ShowCurrentCarLogo(lua_State* state);
}  // namespace LuaEntityApi

// The functions of the camera, animation, movie, sound, light, race, mission and HUD families,
// which the rest of the level scripting fills: until then each takes its arguments and returns no
// values.
class LuaApiUntilRestOfScripting {
 public:
  static int NoValues(lua_State* state);
};
