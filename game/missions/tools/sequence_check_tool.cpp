// Loads a sequence file as the game does and prints the kinds of its nodes in document order, one a
// line; exit status 1 when the loader refuses the file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "game/missions/sequence_manager.h"

namespace {

void Dump(const SequenceNode* node) {
  if (node == nullptr) return;
  for (int type = 1; type < 30; ++type) {
    std::unique_ptr<SequenceNode> probe = CreateSequenceNode(type);
    if (probe != nullptr && typeid(*probe) == typeid(*node)) {
      std::printf("%s\n", GetSequenceNodeTypeName(type));
      break;
    }
  }
  if (const auto* serial = dynamic_cast<const SerialNode*>(node)) {
    for (const auto& child : serial->GetChildren()) Dump(child.get());
  } else if (const auto* condition = dynamic_cast<const ConditionNode*>(node)) {
    Dump(condition->GetNodeOk());
    Dump(condition->GetNodeFail());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  SequenceManager sequences;
  const std::string name = sequences.LoadText(text.str(), argv[1]);
  if (sequences.GetCount() == 0) return 1;
  Dump(sequences.GetSequences().front()->GetRoot());
  return 0;
}
