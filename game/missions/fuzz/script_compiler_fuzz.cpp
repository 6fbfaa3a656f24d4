// Entity scripts are level data: an entity name up to the first newline, then the body of a
// handler. The body is compiled as the entity's function, started as a script thread with an
// argument, resumed and stopped, and the state collected.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/missions/lua_game_api.h"
#include "game/missions/lua_vm.h"
#include "game/missions/script_component.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string name = newline == std::string::npos ? std::string() : input.substr(0, newline);
  const std::string body = newline == std::string::npos ? input : input.substr(newline + 1);
  if (name.find('\0') != std::string::npos || body.find('\0') != std::string::npos) return 0;
  GameLuaVM vm;
  vm.SetDebugOutput([](std::string_view) {});
  LuaGameApi::Register(&vm);
  const std::string function = ScriptFunctionPrefix(kovo::String(name.c_str()), static_cast<intptr_t>(size)) + "_OnStart";
  vm.DoNamedString(ScriptFunctionText(function, kovo::String("_countdownEnabled"), body).c_str(), function.c_str());
  const int32_t reference = vm.GetFunctionRef(kovo::String(function.c_str()));
  if (reference >= 0) {
    ScriptArg countdown;
    countdown.integer = 1;
    vm.StartThread(reference, {countdown});
    for (int i = 0; i < 3; ++i) vm.Update(100);
    vm.StopThread(nullptr, -1);
  }
  vm.CollectGarbage();
  return 0;
}
