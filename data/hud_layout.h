#pragma once

// Where the race HUD movie's parts stand on a screen of any shape. The movie's frame is 480 x 320
// and the menu host shows it whole, as large as the screen allows and centred: on a taller screen
// (portrait) the screen shows more of the frame's coordinates above and below it, on a wider one
// more to its left and right. Each part is drawn for the 480 x 320 frame and anchored to a side
// (or the middle) along each axis; the movie hears the screen's size ("screen_size_change") and
// moves every part by the screen's margin beyond the frame on its anchored side, so that the
// corners' figures stand at the screen's corners and the panels in its middle.
//
// The margins are the movie's properties "shiftX" and "shiftY" (frame pixels): a part anchored
// left stands shiftX further left, one anchored right shiftX further right, one anchored to the
// middle stays; the same with shiftY for top and bottom. A part's place on the stage is its
// anchor's shift plus its own x (the few parts whose shape starts at x 0 and is placed beside
// it); outside the stage it waits at x kAwayTwips / 20 as before.

#include <cstdint>
#include <cstring>

namespace game_data::hud_layout {

// The side a part keeps along an axis: -1 left (top), 0 the middle, +1 right (bottom).
struct Anchor {
  const char* name;
  int8_t horizontal;
  int8_t vertical;
  int16_t x;  // the part's own x on the stage, pixels of the frame
};

// The nitro fill's own x: its shape starts at x 0 and grows to the right from there.
inline constexpr int16_t kGaugeFillLeft = 348;

inline constexpr Anchor kAnchors[] = {
    // The race's figures at the top left.
    {"speed_plate", -1, -1, 0}, {"speed", -1, -1, 0}, {"score_plate", -1, -1, 0}, {"score", -1, -1, 0},
    // The run's coins and the mission's timer at the top right.
    {"coins_plate", 1, -1, 0}, {"coins_icon", 1, -1, 0}, {"coins_count", 1, -1, 0},
    {"coins_raise_plate", 1, -1, 0}, {"coins_raise", 1, -1, 0}, {"timer", 1, -1, 0}, {"timer_text", 1, -1, 0},
    // The nitro's button, gauge and raise at the lower right.
    {"btn_nitro", 1, 1, 0}, {"nitro_gauge", 1, 1, 0}, {"nitro_fill", 1, 1, kGaugeFillLeft},
    {"nitro_raise_plate", 1, 1, 0}, {"nitro_raise", 1, 1, 0},
    // The getaway's map strip along the lower left (the police's marker moves along it).
    {"map", -1, 1, 0}, {"map_player", -1, 1, 0}, {"map_police", -1, 1, 0},
    // The stunts' message and the combo under the top left corner's figures.
    {"message", -1, -1, 0}, {"message_text", -1, -1, 0}, {"combo", -1, -1, 0}, {"combo_text", -1, -1, 0},
};

// The anchor of a part; parts not listed (the panels, the prompt, the announcement) stay in the
// middle of the screen.
inline Anchor AnchorOf(const char* name) {
  for (const Anchor& anchor : kAnchors) {
    if (std::strcmp(anchor.name, name) == 0) return anchor;
  }
  return Anchor{name, 0, 0, 0};
}

}  // namespace game_data::hud_layout
