/*
 * Turns the script parameters of an entity into global Lua functions and runs them as threads of a
 * shared Lua machine. Compiling builds a function text, runs it in the machine and keeps the
 * resulting registry reference under the lower-cased parameter name; starting and stopping look
 * that reference up again. The level host owns the machine, while components hold a plain pointer
 * with a weak life token and check the token before each use. A component can therefore outlive
 * the machine: its calls then return false and its destructor releases nothing.
 */
#include "game/missions/script_component.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/stat_server.h"
#include "game/level/game_entity.h"
#include "game/missions/lua_game_api.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/param.h"
#include "libs/orlet/record_class.h"

namespace {

// Limits the prefix alone: compiling appends "_" and the parameter name, so a full function name
// can be longer.
constexpr size_t kMaxPrefixLength = 511;
// The debug option that installs the Lua call hook.
constexpr const char* kCallHookOption = "LuaCallHook";

// Compares ranges directly, so the result does not depend on the C locale and bytes above 127
// count as non-alphanumeric.
bool IsAsciiAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Builds the key of functions_. Storing and lookup both go through it, so "OnEnter" and "onenter"
// reach one entry; a null name gives the empty key.
std::string LowerKey(const kovo::String& name) {
  std::string key = name.IsNull() ? std::string() : name.ToStdString();
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

// A number argument of the entity side as a thread argument: whole numbers in 32 bits stay
// integers, others are floats.

}  // namespace

// Cuts the name and keeps the number whole, because the number is what tells entities of one name
// apart. Name "Gate 1" with identity 4096 has a fixed part of 2 + 1 + 4 = 7 characters, leaves 504
// for the name and gives "X_Gate_1_4096".
std::string ScriptFunctionPrefix(const kovo::String& entityName, intptr_t identity) {
  const std::string name = entityName.IsNull() ? std::string() : entityName.ToStdString();
  // The whole address: two entities of one name never share their functions.
  const std::string number = std::to_string(static_cast<long long>(identity));
  const size_t fixed = 2 + 1 + number.size();
  const size_t nameRoom = fixed < kMaxPrefixLength ? kMaxPrefixLength - fixed : 0;
  std::string prefix = "X_" + name.substr(0, nameRoom) + "_" + number;
  // Replaces byte by byte, which keeps the length; the minus sign of a negative number becomes "_"
  // too.
  for (char& c : prefix) {
    if (!IsAsciiAlphanumeric(c)) c = '_';
  }
  return prefix;
}

// The line break before "end" matters: a body closing with a "--" comment would otherwise swallow
// the "end".
std::string ScriptFunctionText(const std::string& functionName, const kovo::String& arguments, const std::string& body) {
  return "function " + functionName + "(" + (arguments.IsNull() ? std::string() : arguments.ToStdString()) + ")" +
         body + "\nend";
}

LuaScriptComponent::LuaScriptComponent(GameLuaVM* vm) : vm_(vm) {
  if (vm_ != nullptr) life_ = vm_->GetLife();
}

LuaScriptComponent::~LuaScriptComponent() {
  GameLuaVM* vm = LiveVM();
  if (vm == nullptr) return;
  for (const auto& [parameter, compiled] : functions_) vm->ReleaseFunction(compiled.reference, compiled.global.c_str());
}

bool LuaScriptComponent::Compile(GameEntity* owner,
                                 const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames) {
  return CompileRecord(owner, owner, argumentNames);
}

bool LuaScriptComponent::CompileRecord(orlet::DataEntity* owner, GameEntity* threadOwner,
                                       const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames) {
  // Set before the checks, so the thread owner changes even when the call returns false.
  owner_ = threadOwner;
  GameLuaVM* vm = LiveVM();
  if (owner == nullptr || vm == nullptr || owner->GetParamCount() == 0) return false;
  // The identity is the address of the record that holds the parameters, which may differ from the
  // entity that owns the threads.
  const std::string prefix = ScriptFunctionPrefix(owner->GetName(), reinterpret_cast<intptr_t>(owner));
  bool compiled = false;
  for (uint32_t i = 0; i < owner->GetParamCount(); ++i) {
    const orlet::Param* param = owner->GetParamAt(i);
    if (param == nullptr || param->GetKind() != orlet::ParamType::kScript || param->GetCount() == 0) continue;
    const std::string* body = param->GetScriptAt(0);
    if (body == nullptr || body->empty() || param->GetDef() == nullptr) continue;
    const kovo::String& parameter = param->GetDef()->name;
    kovo::String arguments;
    // The walk does not stop at a match, so the last entry for a parameter wins; without a match
    // the function takes no arguments.
    for (const auto& [name, list] : argumentNames) {
      if (name == parameter) arguments = list;
    }
    const std::string function = prefix + "_" + parameter.ToStdString();
    const std::string text = ScriptFunctionText(function, arguments, *body);
    // Running the text defines the global function; the reference is then fetched by that global's
    // name, so this order is required.
    vm->DoNamedString(text.c_str(), function.c_str());
    const int32_t reference = vm->GetFunctionRef(kovo::String(function.c_str()));
    // Creates the entry with reference -1 when the parameter is new.
    Compiled& entry = functions_[LowerKey(parameter)];
    // A parameter compiled again replaces its function: the earlier reference goes.
    if (entry.reference >= 0 && entry.reference != reference) vm->ReleaseFunction(entry.reference, nullptr);
    entry.reference = reference;
    entry.global = function;
    compiled = compiled || reference >= 0;
  }
  return compiled;
}

int32_t LuaScriptComponent::GetFunctionRef(const kovo::String& parameter) const {
  const auto found = functions_.find(LowerKey(parameter));
  return found != functions_.end() ? found->second.reference : -2;
}

bool LuaScriptComponent::StartWithArgs(const kovo::String& function, const std::vector<ScriptArg>& args) {
  GameLuaVM* vm = LiveVM();
  if (function.IsNull() || vm == nullptr) return false;
  const int32_t reference = GetFunctionRef(function);
  if (reference < 0) return false;
  // StartThread receives just the reference and the arguments, so the owner has to be set
  // beforehand.
  vm->SetOwnerEntity(owner_);
  if (vm->StartThread(reference, args) == GameLuaVM::kNoFreeSlot) {
    kovo::log::Print("lua: %s of %s not started: every script thread is busy", function.c_str(),
                     owner_ != nullptr ? owner_->GetName().c_str() : "?");
  }
  return true;
}

bool LuaScriptComponent::StopAll() {
  GameLuaVM* vm = LiveVM();
  // -1 stands in the place of a function reference and selects every thread of the owner; Stop
  // passes a real reference here.
  return vm != nullptr && vm->StopThread(owner_, -1);
}

bool LuaScriptComponent::Stop(const kovo::String& function) {
  const int32_t reference = GetFunctionRef(function);
  GameLuaVM* vm = LiveVM();
  if (reference < 0 || vm == nullptr) return false;
  return vm->StopThread(owner_, reference);
}

LuaVM* LevelScriptHost::OpenVM() {
  // An earlier machine goes first, which expires the life tokens of components made for it.
  CloseVM();
  vm_ = std::make_unique<GameLuaVM>();
  if (!vm_->IsOpen()) {
    vm_.reset();
    return nullptr;
  }
  LuaGameApi::Register(vm_.get());
  // The call trace walks the whole stack on every Lua call: only while the developer asks.
  if (kovo::StatServer* server = kovo::StatServer::GetInstance()) {
    // The callbacks capture the host and read vm_ at each call, so they hold no pointer to a
    // particular machine. CloseVM removes the option before the machine goes.
    server->AddOption(
        kovo::String(kCallHookOption), [this](bool on) { if (vm_ != nullptr) vm_->SetCallHook(on); },
        [this] { return vm_ != nullptr && vm_->IsCallHookOn(); }, kovo::StatServer::kGameOption);
  }
  return vm_.get();
}

void LevelScriptHost::CloseVM() {
  if (vm_ == nullptr) return;
  if (kovo::StatServer* server = kovo::StatServer::GetInstance()) server->RemoveOption(kovo::String(kCallHookOption));
  vm_->CollectGarbage();
  vm_.reset();
}

std::unique_ptr<ScriptComponent> LevelScriptHost::CreateScriptSet() {
  if (vm_ == nullptr) return nullptr;
  // The component borrows the machine; ownership stays with the host.
  return std::make_unique<LuaScriptComponent>(vm_.get());
}

LevelScriptHost& LevelScriptHost::GetGameHost() {
  static LevelScriptHost host;
  return host;
}
