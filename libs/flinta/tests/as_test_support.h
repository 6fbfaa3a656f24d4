#pragma once

// Shared set-up of the ActionScript tests: the process-wide start and shutdown of the player
// around each test, and natives that record how they were called.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta::testing {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(initialize(&host)); }
  void TearDown() override { shutdown(); }
  RecordingHost host;
};

// What the recording native saw on its last call.
struct CallRecord {
  int calls = 0;
  ASObject* thisObject = nullptr;
  int argCount = -1;
  std::vector<std::string> args;
  std::string name;
  void* userData = nullptr;
};

inline CallRecord& lastCall() {
  static CallRecord record;
  return record;
}

// Records the call and answers the number of arguments it got.
inline void recordingNative(const FunctionCall& call) {
  CallRecord& r = lastCall();
  ++r.calls;
  r.thisObject = call.thisObject;
  r.argCount = call.argCount;
  r.args.clear();
  for (int i = 0; i < call.argCount; ++i) r.args.push_back(call.arg(i).convertToString().c_str());
  r.name = call.name ? call.name : "";
  r.userData = call.userData;
  if (call.result) call.result->setNumber(call.argCount);
}

inline smart_ptr<ASObject> makeNative(Player* player, NativeCallback callback, void* user = nullptr) {
  return smart_ptr<ASObject>(new ASCppFunction(player, callback, user));
}

}  // namespace flinta::testing
