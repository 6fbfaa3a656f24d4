#pragma once

// The race HUD movie's controls and end screens, added to the movie game_data.h writes: a nitro
// button the player taps during the race ("QF.HUD"."HUDManager".StartNitroBoost), the run's
// figures on the results panel (the average speed beside the total), the failure screen the game
// shows through "onFailedMission" (a red panel saying the mission failed, with the run's total),
// and the "OK" button of both screens, whose tap leaves them for the main menu at once
// ("QF.Utils"."GameStates".PushMainMenuFromResults) instead of waiting for their count; and the
// pause menu the game asks for through "ShowPause" when the player comes back to a race in play
// (the application suspended and resumed): a panel over the frozen race ("QF.Utils"."GameStates"
// .PushPauseState) whose "RESUME" drives on (PopState) and whose "QUIT" leaves the race for the
// garage (PushMainMenuState).
//
// Everything the results and the failure screen show waits outside the stage (kAwayTwips to the
// right) until its screen comes; the buttons are clips (DefineSprite) so that they take taps.

#include <cstdint>
#include <string>
#include <vector>

#include "data/hud_layout.h"
#include "data/writers/abc_writer.h"
#include "data/writers/shape_writer.h"
#include "data/writers/swf_writer.h"
#include "data/writers/text_writer.h"

namespace game_data::hud_movie {

namespace ft = flinta::testing;

// The stage is 480 x 320 pixels; all bounds below are in twips (20 to the pixel).
inline constexpr int32_t kAwayTwips = 200000;
// The nitro button: a blue square at the stage's lower right with its label.
inline constexpr int kNitroColour[3] = {40, 110, 250};
inline constexpr int32_t kNitroTwips[4] = {6900, 9400, 4600, 5800};  // x min, x max, y min, y max
inline constexpr const char* kNitroLabel = "NITRO";
// The failure screen: a red panel where the results panel lies, its title and the run's total.
inline constexpr int kFailedColour[3] = {210, 40, 40};
inline constexpr int32_t kFailedTwips[4] = {1200, 8400, 1200, 5600};
inline constexpr const char* kFailedTitle = "MISSION FAILED";
// The title fits its panel on one line, centred.
inline constexpr int32_t kFailedTitleTwips[4] = {1300, 8300, 1400, 2400};
inline constexpr int kFailedTitleHeightTwips = 640;
inline constexpr int32_t kFailedScoreTwips[4] = {2000, 7600, 2600, 4300};
// The results' average speed, above their total, dark on their light panel.
inline constexpr int32_t kAverageSpeedTwips[4] = {2000, 7600, 1400, 2300};
inline constexpr int kResultsFigureColour[3] = {20, 20, 40};
// The "OK" button of both screens: a white box at their lower right with a dark label.
inline constexpr int kOkColour[3] = {245, 245, 245};
inline constexpr int kOkTextColour[3] = {20, 20, 20};
inline constexpr int32_t kOkTwips[4] = {6000, 8000, 4500, 5400};
inline constexpr const char* kOkLabel = "OK";
inline constexpr int kLabelHeightTwips = 600;
inline constexpr int kTitleHeightTwips = 800;
inline constexpr int kTextColour[3] = {250, 250, 250};
// The pause menu: a dark blue panel over the middle with its title and two buttons.
inline constexpr int kPauseColour[3] = {50, 60, 130};
inline constexpr int32_t kPauseTwips[4] = {1200, 8400, 1200, 5600};
inline constexpr const char* kPauseTitle = "PAUSED";
inline constexpr int32_t kPauseTitleTwips[4] = {1300, 8300, 1600, 2800};
inline constexpr int kResumeColour[3] = {60, 190, 100};
inline constexpr int32_t kResumeTwips[4] = {1500, 4700, 3600, 4800};
inline constexpr const char* kResumeLabel = "RESUME";
inline constexpr int kQuitColour[3] = {230, 150, 40};
inline constexpr int32_t kQuitTwips[4] = {4900, 8100, 3600, 4800};
inline constexpr const char* kQuitLabel = "QUIT";

// What the movie traces at each control (seen in the log with --flash-trace).
inline constexpr const char* kNitroTrace = "race hud movie: NITRO released";
inline constexpr const char* kOkTrace = "race hud movie: OK released; the results are left for the main menu";
inline constexpr const char* kFailedTrace = "race hud movie: the failure screen shows";
inline constexpr const char* kPauseTrace = "race hud movie: the pause menu shows";
inline constexpr const char* kResumeTrace = "race hud movie: RESUME released";
inline constexpr const char* kQuitTrace = "race hud movie: QUIT released; the race is left for the garage";

// The characters the HUD's device font is asked for: the digits and the letters of the labels.
inline std::vector<uint16_t> FontCodes() {
  std::vector<uint16_t> codes;
  for (char c : std::string("0123456789 /+!:%-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) codes.push_back(static_cast<uint16_t>(c));
  return codes;
}

namespace detail {

enum : uint8_t {
  kGetLocal0 = 0xD0, kPushScope = 0x30, kPushString = 0x2C, kGetProperty = 0x66, kCallPropVoid = 0x4F,
  kCallProperty = 0x46, kGetLex = 0x60, kCoerceString = 0x85, kSetProperty = 0x61, kReturnVoid = 0x47,
  kConvertInt = 0x73, kPushByte = 0x24, kPushShort = 0x25, kIfLt = 0x15, kIfTrue = 0x11, kPushTrue = 0x26,
  kFindPropStrict = 0x5D, kAdd = 0xA0, kGetLocal1 = 0xD1, kSubtract = 0xA1, kMultiply = 0xA2,
  kDivide = 0xA3, kIfNgt = 0x0E, kIfNlt = 0x0C, kJump = 0x10, kPushFalse = 0x27,
};
enum : uint8_t { kTraitMethod = 1 };

inline void Child(ft::AbcFile& f, ft::AbcCode& code, const char* name) {
  code.op(kGetLocal0).op(kPushString, f.string(name)).op(kCallProperty, f.publicName("getChildByName"), 1);
}
// Pushes the shift of a side along an axis (`property` "shiftX" or "shiftY"): the margin for +1,
// minus it for -1, nothing for the middle.
inline void PushShift(ft::AbcFile& f, ft::AbcCode& code, const char* property, int side) {
  if (side == 0) {
    code.op(kPushByte).u8(0);
    return;
  }
  // Less the margin as 0 - margin, which keeps no margin at 0 (a negated 0 would read "-0").
  if (side < 0) code.op(kPushByte).u8(0);
  code.op(kGetLocal0).op(kGetProperty, f.publicName(property));
  if (side < 0) code.op(kSubtract);
}
// Sets the part's y to its anchor's place.
inline void PlaceVertically(ft::AbcFile& f, ft::AbcCode& code, const hud_layout::Anchor& anchor) {
  Child(f, code, anchor.name);
  PushShift(f, code, "shiftY", anchor.vertical);
  code.op(kSetProperty, f.publicName("y"));
}
// Brings the part onto the stage at its anchor's place.
inline void MoveOnStage(ft::AbcFile& f, ft::AbcCode& code, const char* name) {
  const hud_layout::Anchor anchor = hud_layout::AnchorOf(name);
  Child(f, code, name);
  PushShift(f, code, "shiftX", anchor.horizontal);
  if (anchor.x != 0) code.op(kPushShort, static_cast<uint32_t>(anchor.x)).op(kAdd);
  code.op(kSetProperty, f.publicName("x"));
  PlaceVertically(f, code, anchor);
}
inline void MoveAway(ft::AbcFile& f, ft::AbcCode& code, const char* name) {
  Child(f, code, name);
  code.op(kPushShort, static_cast<uint32_t>(kAwayTwips / 20)).op(kSetProperty, f.publicName("x"));
}
inline void Trace(ft::AbcFile& f, ft::AbcCode& code, const char* text) {
  code.op(kFindPropStrict, f.publicName("trace")).op(kPushString, f.string(text));
  code.op(kCallPropVoid, f.publicName("trace"), 1);
}
inline void AddMethod(ft::AbcFile& f, ft::AbcInstance* instance, const char* name, const ft::AbcCode& code) {
  ft::AbcMethod oneArgument;
  oneArgument.paramTypes = {0};
  ft::AbcTrait trait;
  trait.name = f.publicName(name);
  trait.kind = kTraitMethod;
  trait.index = f.methodWithBody(code, 2, oneArgument);
  instance->traits.push_back(trait);
}

inline ft::Rgba Colour(const int (&c)[3]) {
  return {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]), 255};
}

// A filled box of those bounds as shape `id`.
inline void DefineBox(ft::SwfMovie& movie, int id, const int32_t (&b)[4], const int (&colour)[3]) {
  ft::ShapeRecords records(1, 0);
  records.rectangle(b[0], b[2], b[1] - b[0], b[3] - b[2], 1).end();
  movie.tags.tag(flinta::kTagDefineShape,
                 ft::shapeBody(flinta::kTagDefineShape, id, {b[0], b[1], b[2], b[3]},
                               ft::styleArray({ft::solidFill(flinta::kTagDefineShape, Colour(colour))}),
                               ft::styleArray({}), records));
}

// The text field's layout alignment of a centred text.
inline constexpr int kAlignCentre = 2;

// A read-only text field of the HUD's font as character `id`; `centred` centres its text.
inline void DefineText(ft::SwfMovie& movie, int id, int fontId, const int32_t (&b)[4], int height,
                       const int (&colour)[3], const std::string& text, bool centred = false) {
  ft::EditTextFields field;
  field.id = id;
  field.xMin = b[0];
  field.xMax = b[1];
  field.yMin = b[2];
  field.yMax = b[3];
  field.noSelect = true;
  field.fontId = fontId;
  field.height = height;
  field.r = static_cast<uint8_t>(colour[0]);
  field.g = static_cast<uint8_t>(colour[1]);
  field.b = static_cast<uint8_t>(colour[2]);
  field.hasLayout = centred;
  field.align = centred ? kAlignCentre : 0;
  field.text = text;
  movie.tags.tag(flinta::kTagDefineEditText, ft::defineEditTextBody(field));
}

inline void Place(ft::SwfMovie& movie, int id, const std::string& name, bool away) {
  ft::PlaceTag place;
  place.depth = id;
  place.characterId = id;
  place.hasMatrix = true;
  if (away) place.matrix.translateX = kAwayTwips;
  place.hasName = true;
  place.name = name;
  movie.tags.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
}

// A button clip `id` holding the box `boxId` and the label `labelId` (both defined before); also a
// panel with its title, which takes the taps on it.
inline void DefineButtonClip(ft::SwfMovie& movie, int id, int boxId, int labelId) {
  ft::SwfBitWriter inner;
  for (int child : {boxId, labelId}) {
    ft::PlaceTag place;
    place.depth = child == boxId ? 1 : 2;
    place.characterId = child;
    place.hasMatrix = true;
    inner.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
  }
  inner.tag(flinta::kTagShowFrame, {});
  inner.u16(0);
  constexpr int kTagDefineSprite = 39;
  movie.tags.tag(kTagDefineSprite, ft::spriteBody(id, 1, inner.bytes()));
}

// The label's bounds: the box's, less a margin, its text about centred by its height.
inline void LabelBounds(const int32_t (&box)[4], int32_t (&label)[4], int height) {
  const int32_t middle = (box[2] + box[3]) / 2;
  label[0] = box[0] + 200;
  label[1] = box[1] - 100;
  label[2] = middle - height * 2 / 3;
  label[3] = middle + height * 2 / 3;
}

}  // namespace detail

// Every frame: the failure screen's total and the results' average speed; once, the buttons'
// listeners (the clips exist from the movie's first frame on).
inline void AddFrameWork(ft::AbcFile& f, ft::AbcCode& frame, uint32_t manager) {
  using namespace detail;
  Child(f, frame, "failed_score");
  frame.op(kGetLex, manager).op(kCallProperty, f.publicName("GetTotalScore"), 0).op(kConvertInt).op(kCoerceString);
  frame.op(kSetProperty, f.publicName("text"));
  Child(f, frame, "average_speed");
  frame.op(kGetLex, manager).op(kCallProperty, f.publicName("GetMissionAverageSpeed"), 0).op(kConvertInt).op(kCoerceString);
  frame.op(kPushString, f.string(" km/h")).op(kAdd).op(kSetProperty, f.publicName("text"));
  const uint32_t wired = f.publicName("controlsWired");
  frame.op(kGetLocal0).op(kGetProperty, wired);
  const int done = frame.branch(kIfTrue);
  frame.op(kGetLocal0).op(kPushTrue).op(kSetProperty, wired);
  for (const auto& [clip, handler] : {std::pair{"btn_ok", "onOk"}, std::pair{"btn_nitro", "onNitro"},
                                      std::pair{"btn_resume", "onPauseResume"}, std::pair{"btn_quit", "onPauseQuit"}}) {
    Child(f, frame, clip);
    frame.op(kPushString, f.string("mouseUp")).op(kGetLocal0).op(kGetProperty, f.publicName(handler));
    frame.op(kCallPropVoid, f.publicName("addEventListener"), 2);
  }
  frame.bind(done);
}

// In the constructor: no margins until the screen's size is heard, and the listener that hears it.
inline void AddLayoutWork(ft::AbcFile& f, ft::AbcCode& construct) {
  using namespace detail;
  for (const char* shift : {"shiftX", "shiftY"}) {
    construct.op(kGetLocal0).op(kPushByte).u8(0).op(kSetProperty, f.publicName(shift));
  }
  construct.op(kGetLocal0).op(kPushString, f.string("screen_size_change")).op(kGetLocal0);
  construct.op(kGetProperty, f.publicName("onScreenSize")).op(kCallPropVoid, f.publicName("addEventListener"), 2);
}

// The method "onScreenSize" (the host's "screen_size_change" with the screen's "width" and
// "height" in pixels): the margins of the frame shown whole on that screen, and every anchored
// part moved to them (those outside the stage stay there).
inline void AddLayoutMethod(ft::AbcFile& f, ft::AbcInstance* instance) {
  using namespace detail;
  constexpr uint32_t kFrameWidth = 480;
  constexpr uint32_t kFrameHeight = 320;
  const uint32_t width = f.publicName("width");
  const uint32_t height = f.publicName("height");
  const uint32_t shiftX = f.publicName("shiftX");
  const uint32_t shiftY = f.publicName("shiftY");
  ft::AbcCode code;
  code.op(kGetLocal0).op(kPushScope);
  // A screen of no size (a window being made) moves nothing.
  code.op(kGetLocal1).op(kGetProperty, width).op(kPushByte).u8(0);
  const int noWidth = code.branch(kIfNgt);
  code.op(kGetLocal1).op(kGetProperty, height).op(kPushByte).u8(0);
  const int noHeight = code.branch(kIfNgt);
  // Wider than the frame (width x 320 at least height x 480): the margins lie left and right.
  code.op(kGetLocal1).op(kGetProperty, width).op(kPushShort, kFrameHeight).op(kMultiply);
  code.op(kGetLocal1).op(kGetProperty, height).op(kPushShort, kFrameWidth).op(kMultiply);
  const int taller = code.branch(kIfLt);
  code.op(kGetLocal0).op(kGetLocal1).op(kGetProperty, width).op(kPushShort, kFrameHeight).op(kMultiply);
  code.op(kGetLocal1).op(kGetProperty, height).op(kDivide).op(kPushShort, kFrameWidth).op(kSubtract);
  code.op(kPushByte).u8(2).op(kDivide).op(kSetProperty, shiftX);
  code.op(kGetLocal0).op(kPushByte).u8(0).op(kSetProperty, shiftY);
  const int laidOut = code.branch(kJump);
  code.bind(taller);
  code.op(kGetLocal0).op(kPushByte).u8(0).op(kSetProperty, shiftX);
  code.op(kGetLocal0).op(kGetLocal1).op(kGetProperty, height).op(kPushShort, kFrameWidth).op(kMultiply);
  code.op(kGetLocal1).op(kGetProperty, width).op(kDivide).op(kPushShort, kFrameHeight).op(kSubtract);
  code.op(kPushByte).u8(2).op(kDivide).op(kSetProperty, shiftY);
  code.bind(laidOut);
  const uint32_t x = f.publicName("x");
  for (const hud_layout::Anchor& anchor : hud_layout::kAnchors) {
    PlaceVertically(f, code, anchor);
    // The police's marker takes its x from the map's next update.
    if (std::string(anchor.name) == "map_police") continue;
    Child(f, code, anchor.name);
    code.op(kGetProperty, x).op(kPushShort, static_cast<uint32_t>(kAwayTwips / 40));
    const int away = code.branch(kIfNlt);
    Child(f, code, anchor.name);
    PushShift(f, code, "shiftX", anchor.horizontal);
    if (anchor.x != 0) code.op(kPushShort, static_cast<uint32_t>(anchor.x)).op(kAdd);
    code.op(kSetProperty, x);
    code.bind(away);
  }
  code.bind(noWidth);
  code.bind(noHeight);
  code.op(kReturnVoid);
  AddMethod(f, instance, "onScreenSize", code);
}

// The results' own parts that come with the results panel; the nitro button goes.
inline void AddResultsShown(ft::AbcFile& f, ft::AbcCode& success) {
  for (const char* shown : {"average_speed", "btn_ok"}) detail::MoveOnStage(f, success, shown);
  detail::MoveAway(f, success, "btn_nitro");
}

// The pause menu's parts, which come and go together.
inline constexpr const char* kPauseParts[] = {"pause", "btn_resume", "btn_quit"};

// The methods "ShowPause" (the pause menu over the race, which the game freezes under it; once,
// however often the game asks), "onPauseResume" and "onPauseQuit" (its buttons' listeners, only
// while it is up). The nitro button goes while the menu is up: a tap there burns no nitro in a
// frozen race.
inline void AddPauseMethods(ft::AbcFile& f, ft::AbcInstance* instance) {
  using namespace detail;
  const uint32_t states = f.qname(f.packageNs("QF.Utils"), "GameStates");
  const uint32_t shown = f.publicName("pauseShown");
  ft::AbcCode show;
  show.op(kGetLocal0).op(kPushScope);
  show.op(kGetLocal0).op(kGetProperty, shown);
  const int alreadyShown = show.branch(kIfTrue);
  show.op(kGetLocal0).op(kPushTrue).op(kSetProperty, shown);
  for (const char* part : kPauseParts) MoveOnStage(f, show, part);
  MoveAway(f, show, "btn_nitro");
  Trace(f, show, kPauseTrace);
  show.op(kGetLex, states).op(kCallPropVoid, f.publicName("PushPauseState"), 0);
  show.bind(alreadyShown);
  show.op(kReturnVoid);
  AddMethod(f, instance, "ShowPause", show);

  // A button's listener does nothing unless the menu is up, and takes the menu down.
  const auto whileShown = [&](ft::AbcCode& code) {
    code.op(kGetLocal0).op(kPushScope);
    code.op(kGetLocal0).op(kGetProperty, shown);
    const int up = code.branch(kIfTrue);
    code.op(kReturnVoid);
    code.bind(up);
    code.op(kGetLocal0).op(kPushFalse).op(kSetProperty, shown);
  };
  ft::AbcCode resume;
  whileShown(resume);
  for (const char* part : kPauseParts) MoveAway(f, resume, part);
  MoveOnStage(f, resume, "btn_nitro");
  Trace(f, resume, kResumeTrace);
  resume.op(kGetLex, states).op(kCallPropVoid, f.publicName("PopState"), 0);
  resume.op(kReturnVoid);
  AddMethod(f, instance, "onPauseResume", resume);

  // The menu stays up under the loading that takes the player to the garage.
  ft::AbcCode quit;
  whileShown(quit);
  Trace(f, quit, kQuitTrace);
  quit.op(kGetLex, states).op(kCallPropVoid, f.publicName("PushMainMenuState"), 0);
  quit.op(kReturnVoid);
  AddMethod(f, instance, "onPauseQuit", quit);
}

// The methods "onFailedMission" (the failure screen, the save of the lost race that pays what it
// picked up, and the count that leaves it), "onOk" and
// "onNitro" (the buttons' listeners). `leaveIn` is the property the frame counts down; `alsoShown`
// adds what else the failure screen does (null: nothing).
inline void AddScreenMethods(ft::AbcFile& f, ft::AbcInstance* instance, uint32_t leaveIn, int shownFrames,
                             void (*alsoShown)(ft::AbcFile&, ft::AbcCode&) = nullptr) {
  using namespace detail;
  const uint32_t states = f.qname(f.packageNs("QF.Utils"), "GameStates");
  const uint32_t manager = f.qname(f.packageNs("QF.HUD"), "HUDManager");
  ft::AbcCode failed;
  failed.op(kGetLocal0).op(kPushScope);
  for (const char* shown : {"failed", "failed_title", "failed_score", "btn_ok"}) MoveOnStage(f, failed, shown);
  MoveAway(f, failed, "btn_nitro");
  if (alsoShown != nullptr) alsoShown(f, failed);
  failed.op(kGetLocal0).op(kPushShort, static_cast<uint32_t>(shownFrames)).op(kSetProperty, leaveIn);
  Trace(f, failed, kFailedTrace);
  // A lost race is saved as a won one is: what it picked up (the coins its counter showed) is paid.
  failed.op(kGetLex, manager).op(kCallPropVoid, f.publicName("SaveFinishedRaceResult"), 0);
  failed.op(kReturnVoid);
  AddMethod(f, instance, "onFailedMission", failed);

  // Only while a screen is up, and once: the count stops, so it does not leave them again.
  ft::AbcCode ok;
  ok.op(kGetLocal0).op(kPushScope);
  ok.op(kGetLocal0).op(kGetProperty, leaveIn).op(kPushByte).u8(1);
  const int notShown = ok.branch(kIfLt);
  ok.op(kGetLocal0).op(kPushByte).u8(0).op(kSetProperty, leaveIn);
  Trace(f, ok, kOkTrace);
  ok.op(kGetLex, states).op(kCallPropVoid, f.publicName("PushMainMenuFromResults"), 0);
  ok.bind(notShown);
  ok.op(kReturnVoid);
  AddMethod(f, instance, "onOk", ok);

  ft::AbcCode nitro;
  nitro.op(kGetLocal0).op(kPushScope);
  Trace(f, nitro, kNitroTrace);
  nitro.op(kGetLex, manager).op(kCallPropVoid, f.publicName("StartNitroBoost"), 0);
  nitro.op(kReturnVoid);
  AddMethod(f, instance, "onNitro", nitro);
  AddPauseMethods(f, instance);
}

// The controls' and screens' characters, from `id` on, above everything placed before; answers
// the next free id.
inline int PlaceScreens(ft::SwfMovie& movie, int id, int fontId, int fieldHeight, const int (&figureColour)[3]) {
  using namespace detail;
  const int failedPanel = id++;
  DefineBox(movie, failedPanel, kFailedTwips, kFailedColour);
  Place(movie, failedPanel, "failed", true);
  const int failedTitle = id++;
  DefineText(movie, failedTitle, fontId, kFailedTitleTwips, kFailedTitleHeightTwips, kTextColour, kFailedTitle, true);
  Place(movie, failedTitle, "failed_title", true);
  const int failedScore = id++;
  DefineText(movie, failedScore, fontId, kFailedScoreTwips, fieldHeight, figureColour, "");
  Place(movie, failedScore, "failed_score", true);
  const int averageSpeed = id++;
  DefineText(movie, averageSpeed, fontId, kAverageSpeedTwips, kLabelHeightTwips, kResultsFigureColour, "");
  Place(movie, averageSpeed, "average_speed", true);

  struct Button {
    const char* name;
    const int32_t (&box)[4];
    const int (&colour)[3];
    const int (&textColour)[3];
    const char* label;
    bool away;
  };
  // A button: its box, its label and the clip of both, placed under its name.
  const auto placeButton = [&](const Button& button) {
    const int box = id++;
    DefineBox(movie, box, button.box, button.colour);
    int32_t label[4];
    LabelBounds(button.box, label, kLabelHeightTwips);
    const int text = id++;
    DefineText(movie, text, fontId, label, kLabelHeightTwips, button.textColour, button.label);
    const int clip = id++;
    DefineButtonClip(movie, clip, box, text);
    Place(movie, clip, button.name, button.away);
  };
  for (const Button& button : {Button{"btn_ok", kOkTwips, kOkColour, kOkTextColour, kOkLabel, true},
                               Button{"btn_nitro", kNitroTwips, kNitroColour, kTextColour, kNitroLabel, false}}) {
    placeButton(button);
  }
  // The pause menu, above everything else: its panel and title a clip, which takes the taps on it,
  // so that none reaches a control of the frozen race under it (the boss duel's prompt).
  const int pausePanel = id++;
  DefineBox(movie, pausePanel, kPauseTwips, kPauseColour);
  const int pauseTitle = id++;
  DefineText(movie, pauseTitle, fontId, kPauseTitleTwips, kTitleHeightTwips, kTextColour, kPauseTitle, true);
  const int pauseClip = id++;
  DefineButtonClip(movie, pauseClip, pausePanel, pauseTitle);
  Place(movie, pauseClip, "pause", true);
  for (const Button& button : {Button{"btn_resume", kResumeTwips, kResumeColour, kTextColour, kResumeLabel, true},
                               Button{"btn_quit", kQuitTwips, kQuitColour, kTextColour, kQuitLabel, true}}) {
    placeButton(button);
  }
  return id;
}

}  // namespace game_data::hud_movie
