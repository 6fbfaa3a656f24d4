#pragma once

// A fixture for tests that run bytecode: an ActionScript 3 player, blocks written with the test
// ABC writer and read by the player's reader (kept alive until the test ends), and the log lines
// the recording host saw.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/player.h"
#include "data/writers/abc_writer.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta::testing {

class AbcBlockTest : public RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
    player->setAS3(true);
  }
  void TearDown() override {
    blocks.clear();
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // Writes and reads the block; the read is expected to succeed.
  abc_def* load(const AbcFile& f) {
    const Bytes bytes = writeAbc(f);
    smart_ptr<abc_def> block = new abc_def(player.get(), "test.swf", bytes.data(), static_cast<int>(bytes.size()), false);
    EXPECT_TRUE(block->read());
    blocks.push_back(block);
    return block.get();
  }
  // The message lines (trace output) the host saw.
  std::vector<std::string> traces() const {
    std::vector<std::string> lines;
    for (const auto& line : host.lines) {
      if (line.level == HostInterface::kLogMessage) lines.push_back(line.text);
    }
    return lines;
  }

  smart_ptr<Player> player;
  std::vector<smart_ptr<abc_def>> blocks;
};

}  // namespace flinta::testing
