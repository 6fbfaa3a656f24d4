#pragma once

// The fixture of the display tests: a started player with a stage container, and helpers that
// place labelled rectangles.

#include <gtest/gtest.h>

#include "libs/flinta/tests/as_test_support.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace flinta::testing {

// A player (with the process-wide start) and helpers that place labelled rectangles.
class DisplayTest : public RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    host.lines.clear();
    player = new Player(playerContext());
    stage = new TestContainer(player.get(), nullptr, "stage");
    TestContainer::refreshes() = 0;
    TestContainer::events().clear();
  }
  void TearDown() override {
    stage = nullptr;
    definitions.clear();
    player = nullptr;
    RuntimeTest::TearDown();
  }
  RecordingHost& logHost() { return host; }
  // A generic character showing a rectangle, not placed yet.
  smart_ptr<Character> rect(Rect r, const char* label, RGBA color = {255, 0, 0, 255}, BitmapInfo* bitmap = nullptr) {
    smart_ptr<CharacterDef> def(new RectDef(player.get(), r, color, label, bitmap));
    definitions.push_back(def);
    return smart_ptr<Character>(player->createGenericCharacter(def.get(), nullptr, 1));
  }
  static Matrix translation(float x, float y) {
    Matrix m;
    m.m[0][2] = x;
    m.m[1][2] = y;
    return m;
  }
  static Matrix scale(float sx, float sy) {
    Matrix m;
    m.m[0][0] = sx;
    m.m[1][1] = sy;
    return m;
  }

  smart_ptr<Player> player;
  smart_ptr<TestContainer> stage;
  std::vector<smart_ptr<CharacterDef>> definitions;
};

}  // namespace flinta::testing
