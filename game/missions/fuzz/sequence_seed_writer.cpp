// The sequence fuzzer's seeds: a sequence of every structural kind and a few leaves, and a
// tutorial list with a chain and a cycle, each behind its reader's first byte.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/writers/sequence_writer.h"

namespace {

// The reader byte goes first because the fuzzer picks its reader by whether that byte is even or
// odd; it is streamed as a char, so '\1' is written as one raw byte and not as a digit.
bool WriteSeed(const std::string& folder, const char* name, char reader, const std::string& text) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out << reader << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using sequence_test::Condition;
  using sequence_test::Element;
  using sequence_test::Node;
  Element condition = Node("condition");
  // An OR over an empty AND and a real leaf, so the seed covers both nested operators and an
  // operator without children.
  Element any = Condition("OR");
  any.Child(Condition("AND")).Child(Condition("UserAction").Attr("action", "GAME_INPUT_NITRO").Attr("param", "2"));
  condition.Child(any).Child(Node("waitTime", "nodeOk").Attr("time", "40")).Child(Node("debugPrint", "nodeFail"));
  // The three branches mix nesting with negative numbers (-3, -5), giving the fuzzer signed values
  // to mutate.
  Element root = Node("parallel").Attr("wait", "FIRST");
  root.Child(condition)
      .Child(Node("serial")
                 .Child(Node("restrictInput").Attr("x", "1").Attr("padding", "-3"))
                 .Child(Node("openArrow").Attr("orientation", "down").Attr("UIAddress", "Tutorial:Main/x")))
      .Child(Node("playSound").Attr("sound", "ev").Attr("fadeIn", "-5").Attr("stopSoundOnFinish", "TRUE"));
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder);
  bool ok = WriteSeed(folder, "sequence.xml", '\0', sequence_test::SequenceXml("seed", root));
  // A leads to B and B back to A, the cycle; C has no successor. "&& ok" stands last so this file
  // is written even when the first one failed.
  ok = WriteSeed(folder, "tutorials.xml", '\1',
                 sequence_test::TutorialListXml({{"A", "a.xml", "B", true}, {"B", "b.xml", "A"},
                                                 {"C", "c.xml", "", false, "video"}})) && ok;
  return ok ? 0 : 1;
}
