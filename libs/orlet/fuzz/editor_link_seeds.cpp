// Seeds of the editor link fuzz target: editor messages that edit the fixed level (a transform,
// a number, a string and an entity list) and fetch replies with no and with two companions.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "libs/orlet/tests/editor_message_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace orlet::test;
  const std::string messages =
      TransformMessageBytes("lamp", kovo::math::Vec3(1.0f, 2.0f, 3.0f)) +
      ParamMessageBytes("lamp/speed", ParamWriter().Float(4.0f).Bytes()) +
      ParamMessageBytes("lamp/title", ParamWriter().Str("new").Bytes()) +
      ParamMessageBytes("lamp/items", LeafList({1.0f, 2.0f, 3.0f}).Bytes());
  folder.Write("messages.bin", std::string(1, '\0') + messages);
  folder.Write("reply-level-only.bin", std::string(1, '\1') + FetchReplyWriter().Level("a.borlet", "LV").Payload());
  folder.Write("reply-companions.bin", std::string(1, '\1') + FetchReplyWriter()
                                                                  .Companion("x.bliborlet", "XX")
                                                                  .Companion("y.bliborlet", "")
                                                                  .Level("a.borlet", "LV")
                                                                  .Payload());
}

}  // namespace kovo::fuzz
