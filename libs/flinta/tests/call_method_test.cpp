// Method calls by name on characters: the receiving clip, and the call under each script version.

#include <string>
#include <vector>

#include "libs/flinta/as_function.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

// The answer depends on the order of the arguments: 4 and 2 give 42, while swapped they would give
// 24.
void answerSum(const FunctionCall& call) {
  call.result->setNumber(call.arg(0).toNumber() * 10 + call.arg(1).toNumber());
}

class CallMethodTest : public testing::DisplayTest {};

TEST_F(CallMethodTest, CallsReachTheClip) {
  ASValue native;
  native.setCppFunction(answerSum);
  // Only the clip has this member, so a call on the child can succeed only by being passed on to
  // it.
  stage->setMember(StringI("sum"), native);
  smart_ptr<Character> child = rect({0, 1, 0, 1}, "child");
  child->setParent(stage.get());
  smart_ptr<Character> orphan = rect({0, 1, 0, 1}, "orphan");
  struct Case {
    std::string why;
    Character* target;
    bool as3;
    bool called;
    double value;  // -1: undefined, -2: false
  };
  const std::vector<Case> cases = {
      {"a clip receives its own call", stage.get(), true, true, 42},
      {"a shape's call goes to its clip", child.get(), true, true, 42},
      {"without a clip the answer is false", orphan.get(), true, false, -2},
      {"under ActionScript 2 nothing runs", stage.get(), false, true, -1},
  };
  const ASValue args[2] = {ASValue(4.0), ASValue(2.0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The version is a setting of the shared player, so each case sets it rather than inheriting
    // it from the case before.
    player->setAS3(c.as3);
    ASValue result;
    // The return value tells whether a clip was found, not whether the function ran: under
    // ActionScript 2 it is true although the result stays undefined.
    EXPECT_EQ(c.target->callMethod(&result, "sum", args, 2), c.called);
    if (c.value == -1) {
      EXPECT_TRUE(result.isUndefined());
    } else if (c.value == -2) {
      EXPECT_TRUE(result.isBool());
      EXPECT_FALSE(result.toBool());
    } else {
      EXPECT_EQ(result.toNumber(), c.value);
    }
  }
}

}  // namespace
}  // namespace flinta
