// Buttons read from written DefineButton, DefineButton2 and DefineButtonSound tags, placed under a
// test parent that stands in for the movie clip: states under events, the actions handed to the
// parent, transition sounds, hits, drawing and bounds.

#include <string>
#include <vector>

#include "libs/flinta/button.h"
#include "libs/flinta/shape.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "data/writers/shape_writer.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::ButtonRecordFields;
using testing::ShapeRecords;
using testing::SwfBitWriter;

// What a button's parent clip does for it: the dictionary, and running the handed action blocks
// (recorded by their first action code).
class ButtonParent : public Character {
 public:
  // The parent is a sprite without a parent of its own. The movie is kept as a plain pointer and
  // must outlive this object.
  ButtonParent(Player* player, CharacterDef* movie) : Character(player, nullptr, -1, kKindSprite), movie_(movie) {}
  CharacterDef* getMovieDefinition() override { return movie_; }
  void executeActionBuffers(void* list) override {
    // The list arrives untyped and the cast must match the array type that the button passes. The
    // first byte of each block is read unchecked, so a test must never hand over an empty block.
    for (const ActionBuffer& block : *static_cast<array<ActionBuffer>*>(list)) handed.push_back(block.bytes().data()[0]);
  }
  std::vector<int> handed;

 private:
  CharacterDef* movie_;
};

enum Code { kPressCode = 0x06, kReleaseCode = 0x07, kOutsideCode = 0x08, kKeyCode = 0x09, kRollOverCode = 0x0A };

// An action block is one code followed by the zero byte that ends an action list in the SWF
// format.
Bytes block(int code) { return {static_cast<uint8_t>(code), 0}; }

// Shape 1: a square from 0 to 10 pixels; shape 2: from 20 to 30.
Bytes squareShape(int id, int at) {
  // SWF shape coordinates are twips, 20 to a pixel: a side of 200 is 10 pixels, and at = 400 puts
  // the square between 20 and 30.
  ShapeRecords r(1, 0);
  r.rectangle(at, at, 200, 200, 1).end();
  return testing::shapeBody(22, id, {at, at + 200, at, at + 200},
                            testing::styleArray({testing::solidFill(22, {255, 0, 0, 255})}), testing::styleArray({}), r);
}

class ButtonTest : public testing::MovieTest {
 protected:
  // A movie with the two shapes, the given tags, and the sound 4.
  MovieDefImpl* movie(const std::vector<std::pair<int, Bytes>>& tags) {
    SwfBitWriter w;
    w.tag(22, squareShape(1, 0), true).tag(22, squareShape(2, 400), true);
    w.tag(kTagDefineSound, testing::defineSoundBody(4, 0, 1, true, false, 2, {1, 2, 3, 4}), true);
    for (const auto& [type, body] : tags) w.tag(type, body, true);
    // A short tag header holds the type above the low six bits and the length within them. The
    // length is 0 here, as the tag that ends the frame has no body.
    w.u16(kTagShowFrame << 6);
    return readTags(w);
  }
  // The standard button 5: up and over show shape 1, down shows shape 2, hit is shape 1.
  static Bytes standardButton() {
    // Record fields are the state bits, the character id and the depth. The bits are 1 for up, 2
    // for over, 4 for down and 8 for hit, so 0x03 covers up and over. A key condition is stored
    // from bit 9 upwards, hence 16 << 9.
    return testing::button2Body(5,
                                {ButtonRecordFields{0x03, 1, 1}, ButtonRecordFields{0x04, 2, 2}, ButtonRecordFields{0x08, 1, 3}},
                                {{button_action::kPress, block(kPressCode)},
                                 {button_action::kRelease, block(kReleaseCode)},
                                 {button_action::kReleaseOutside, block(kOutsideCode)},
                                 {16 << 9, block(kKeyCode)}});
  }
  smart_ptr<button_character_instance> place(MovieDefImpl* m, int id) {
    // Each call makes a new parent with an empty handed list. The fixture holds it, so it stays
    // alive while the button is used and can be read afterwards.
    parent = new ButtonParent(player.get(), m);
    CharacterDef* def = m->getCharacterDef(id);
    if (!def) return nullptr;
    // The cast is unchecked, so the id must name a button. An id missing from the dictionary has
    // already returned null.
    return static_cast<button_character_instance*>(def->createCharacterInstance(parent.get(), id));
  }
  smart_ptr<ButtonParent> parent;
};

TEST_F(ButtonTest, EventsChangeStatesAndHandActions) {
  struct Case {
    std::string why;
    std::vector<std::pair<int, int>> events;  // event id, key code
    // States and results have one entry for each event. State 0 is up, 1 is down and 2 is over.
    std::vector<int> states;
    std::vector<bool> results;
    std::vector<int> handed;
  };
  // An event answers true when it handed over an action block, whether or not it changed the
  // state. Rolling over moves the button from 0 to 2 but answers false, because the standard
  // button has no action for it; the press that follows gives state 1 and answers true.
  const std::vector<Case> cases = {
      {"press then release outside", {{1, 0}, {3, 0}}, {1, 0}, {true, true}, {kPressCode, kOutsideCode}},
      {"roll over, press, release", {{4, 0}, {1, 0}, {2, 0}}, {2, 1, 2}, {false, true, true}, {kPressCode, kReleaseCode}},
      {"drag over and out, roll out", {{6, 0}, {7, 0}, {5, 0}}, {1, 2, 0}, {false, false, false}, {}},
      {"key condition 16 fires on key code 34", {{8, 34}}, {0}, {true}, {kKeyCode}},
      {"the raw condition code is no key code", {{8, 16}}, {0}, {false}, {}},
      {"an unknown event changes nothing", {{1, 0}, {9, 0}}, {1, 1}, {true, false}, {kPressCode}},
  };
  MovieDefImpl* m = movie({{kTagDefineButton2, standardButton()}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new button for each case starts in the up state again, while the definition is shared.
    smart_ptr<button_character_instance> button = place(m, 5);
    ASSERT_NE(button, nullptr);
    for (size_t i = 0; i < c.events.size(); ++i) {
      EventId event;
      event.id = static_cast<uint8_t>(c.events[i].first);
      event.keyCode = static_cast<uint16_t>(c.events[i].second);
      EXPECT_EQ(button->onEvent(event), c.results[i]) << i;
      EXPECT_EQ(button->state(), c.states[i]) << i;
    }
    // Comparing the whole list after the last event checks the order of the blocks and that none
    // was handed over twice.
    EXPECT_EQ(parent->handed, c.handed);
  }
}

TEST_F(ButtonTest, DefineButtonRunsItsActionOnReleaseOnly) {
  MovieDefImpl* m = movie({{kTagDefineButton, testing::buttonBody(5, {ButtonRecordFields{0x0F, 1, 1}}, block(kReleaseCode))}});
  smart_ptr<button_character_instance> button = place(m, 5);
  ASSERT_NE(button, nullptr);
  // Release comes last, so a block run by one of the four earlier events would show up as an extra
  // entry.
  for (int id : {1, 4, 5, 3, 2}) {
    EventId event;
    event.id = static_cast<uint8_t>(id);
    button->onEvent(event);
  }
  // The braces make a list with one element, the release code, and not a vector of that many
  // zeros.
  EXPECT_EQ(parent->handed, std::vector<int>{kReleaseCode});
  EXPECT_FALSE(button->hasKeyPressHandler());
  EXPECT_TRUE(button->isButtonLike());
}

TEST_F(ButtonTest, ActionOffsetZeroHasNoActions) {
  MovieDefImpl* m = movie({{kTagDefineButton2, testing::button2Body(5, {ButtonRecordFields{0x0F, 1, 1}}, {})}});
  auto* def = static_cast<button_character_definition*>(m->getCharacterDef(5));
  ASSERT_NE(def, nullptr);
  // With an offset of zero no conditions follow the records. The reader must not take the offset
  // as a position, and the single record must still be read.
  EXPECT_TRUE(def->buttonActions.empty());
  EXPECT_EQ(def->records.size(), 1);
}

TEST_F(ButtonTest, RecordsShownHitAndMeasuredByState) {
  MovieDefImpl* m = movie({{kTagDefineButton2, standardButton()}});
  smart_ptr<button_character_instance> button = place(m, 5);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->hasKeyPressHandler());
  struct Case {
    std::string why;
    // 0 sends no event and looks at the button as it was placed. The cases share one button, so
    // their order matters: the release in the third case follows the press in the second.
    int event;
    int draws;
    Rect bounds;
  };
  const std::vector<Case> cases = {
      {"up shows shape 1, not the hit-only record", 0, 1, {0, 10, 0, 10}},
      {"down shows shape 2", 1, 1, {20, 30, 20, 30}},
      {"over shows shape 1", 2, 1, {0, 10, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.event) {
      EventId event;
      event.id = static_cast<uint8_t>(c.event);
      button->onEvent(event);
    }
    // The handler's counter keeps growing, so each case compares the difference. The second
    // reading comes after the flush to include requests held back until then.
    const int before = renderHandler.drawRequests;
    button->display();
    renderHandler.flush();
    EXPECT_EQ(renderHandler.drawRequests - before, c.draws);
    Rect bounds;
    button->getBounds(&bounds);
    EXPECT_EQ(bounds, c.bounds);
  }

  // Hits come from the hit record (shape 1) only, through the button's matrix.
  Matrix moved;
  // This is the horizontal offset, so a point at x = 105 becomes 5 in the button's own space and
  // lies inside the square, while x = 5 becomes -95 and misses.
  moved.m[0][2] = 100;
  button->setMatrix(moved);
  EXPECT_EQ(button->hitTestEntity(105, 5), button.get());
  EXPECT_EQ(button->hitTestEntity(5, 5), nullptr);
  // The point maps to (25, 25), inside shape 2. That shape belongs to the down record and has no
  // hit bit, so it must not count.
  EXPECT_EQ(button->hitTestEntity(125, 25), nullptr);
  EXPECT_TRUE(button->hitTest(105, 5));
  // A hidden button takes no hits, even at a point that hit just before.
  button->setVisible(false);
  EXPECT_EQ(button->hitTestEntity(105, 5), nullptr);
}

TEST_F(ButtonTest, RecordsThatCannotBeBuiltAreSkipped) {
  struct Case {
    std::string why;
    std::vector<std::pair<int, Bytes>> tags;
    std::vector<bool> children;
  };
  const std::vector<Case> cases = {
      {"a record naming its own button", {{kTagDefineButton2, testing::button2Body(5, {{0x0F, 5, 1}, {0x0F, 1, 2}}, {})}},
       {false, true}},
      {"a record with a missing id", {{kTagDefineButton2, testing::button2Body(5, {{0x0F, 99, 1}, {0x0F, 2, 2}}, {})}},
       {false, true}},
      {"two buttons naming each other",
       {{kTagDefineButton2, testing::button2Body(6, {{0x0F, 5, 1}}, {})},
        {kTagDefineButton2, testing::button2Body(5, {{0x0F, 6, 1}}, {})}},
       {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MovieDefImpl* m = movie(c.tags);
    smart_ptr<button_character_instance> button = place(m, 5);
    ASSERT_NE(button, nullptr);
    // A skipped record leaves a null entry instead of being removed, so positions in this list
    // still match the records of the definition.
    ASSERT_EQ(button->recordCharacters().size(), static_cast<int>(c.children.size()));
    for (size_t i = 0; i < c.children.size(); ++i) {
      EXPECT_EQ(button->recordCharacters()[static_cast<int>(i)] != nullptr, c.children[i]) << i;
    }
    // Drawing and advancing walk the same list and must step over the null entries.
    button->display();
    button->advance(0.1f);
    renderHandler.flush();
  }
  // The inner button of the mutual pair has its record to the outer one skipped.
  MovieDefImpl* m = movie(cases[2].tags);
  // Button 5 builds button 6, whose record names 5 again. Building that one too would never end,
  // so the chain is cut there.
  smart_ptr<button_character_instance> outer = place(m, 5);
  // The outer button owns the inner one, so this plain pointer is valid only while outer is held.
  auto* inner = static_cast<button_character_instance*>(outer->recordCharacters()[0].get());
  ASSERT_TRUE(inner->isButtonLike());
  EXPECT_EQ(inner->recordCharacters()[0], nullptr);
}

TEST_F(ButtonTest, TransitionSounds) {
  // Over to up: sound 3 (no sample); up to over: sound 4 twice; over to down: stop 4.
  const Bytes sounds = testing::buttonSoundBody(5, {{3, false, -1}, {4, false, 2}, {4, true, -1}, {0}});
  MovieDefImpl* m = movie({{kTagDefineButton2, standardButton()}, {kTagDefineButtonSound, sounds}});
  smart_ptr<button_character_instance> button = place(m, 5);
  ASSERT_NE(button, nullptr);
  // One sound was registered, so the handler knows sound 4 by its index 0, the first number in the
  // calls below.
  ASSERT_EQ(sound.sounds.size(), 1u);
  // The events lead from up to over, down, over and back to up. Only the first two steps make a
  // call: the way from down to over has sound id 0, and the way back to up names a sound that was
  // never defined.
  for (int id : {4, 1, 2, 5}) {
    EventId event;
    event.id = static_cast<uint8_t>(id);
    button->onEvent(event);
  }
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 0 2", "stop 0"}));
}

TEST_F(ButtonTest, ButtonSoundOnAShapeIsSkipped) {
  const Bytes sounds = testing::buttonSoundBody(1, {{4, false, 1}, {0}, {0}, {0}});
  MovieDefImpl* m = movie({{kTagDefineButtonSound, sounds}});
  CharacterDef* shape = m->getCharacterDef(1);
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->is(kClassShapeCharacterDef));
  // The shape must come through unchanged: the reader has to check the character's class before it
  // stores sounds in it as a button.
  EXPECT_EQ(static_cast<ShapeCharacterDef*>(shape)->fillStyles().size(), 1);
  EXPECT_TRUE(logged("is not a button"));
}

}  // namespace
}  // namespace flinta
