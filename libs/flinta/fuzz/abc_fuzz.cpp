// Fuzz target: any bytes read as an ActionScript 3 bytecode block, in the standard layout and in
// the player's sized one, then its classes initialised (their static initialisers run), its
// script initialisers run and released: no crash, leak, hang or read outside the block.

#include <cstddef>
#include <cstdint>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace {

class SilentHost : public flinta::HostInterface {
 public:
  void log(int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentHost host;
  static const bool started = flinta::initialize(flinta::InitParams{.host = &host});
  (void)started;
  if (size == 0 || size > (1u << 20)) return 0;
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  // Fuzzed code may loop for ever: a small budget keeps each input short.
  player->as3Engine().setInstructionBudget(1000000);
  for (bool sized : {false, true}) {
    flinta::smart_ptr<flinta::abc_def> block =
        new flinta::abc_def(player.get(), "fuzz.swf", data, static_cast<int>(size), sized);
    if (!block->read()) continue;
    for (int i = 0; i < block->instanceCount(); ++i) {
      if (flinta::ASClass* cls = block->classAt(i)) {
        if (cls->initializationPending()) cls->initialize();
      }
    }
    flinta::smart_ptr<flinta::ASObject> global(new flinta::ASObject(player.get()));
    for (int i = 0; i < block->scriptCount(); ++i) {
      flinta::AS3Function* init = block->method(block->scriptInit(i));
      if (!init) continue;
      flinta::ASEnvironment env(player.get());
      flinta::ASValue result;
      flinta::call_method(&result, flinta::ASValue(static_cast<flinta::ASObject*>(init)), &env, global.get(), 0,
                          env.topIndex(), "<Entry Script>");
    }
    block->releaseScriptInitializers();
  }
  return 0;
}
