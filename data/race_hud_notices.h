#pragma once

// The race HUD movie's counters and notices: what the game tells the movie during a race through
// its root functions, drawn in the HUD's boxes and text fields.
// - "AddCoins" (n): the run's coins counter (a gold coin and the total) comes on the stage at the
//   first coins, with "+n" beside it for a moment.
// - "SetNitroLevel" (percent): the nitro gauge over the NITRO button fills from its left edge.
// - "ShowNitroRaise" (ten times the amount added): "NITRO +n" over the gauge for a moment.
// - "DisplayMessage" (category, count, text, amount, ...): a plate with the stunt's text and its
//   coins ("NEAR MISS +100") above the car for a moment.
// - "DisplayCombo" (counts, texts, score, multiplier, global text, ...): a plate with the combo's
//   text and its length ("COMBO x2") beside the message.
// - "StartAnnouncement" (text id, text): the text of that id, large in the middle, for a while.
// - "DisplayStuntPerformance" (kind, text): the stunt's rating ("PERFECT") in the same place.
// - "SeeAnimatedTimer": the mission's seconds left ("QF.HUD"."HUDManager".GetMissionTimeLeft) on
//   a plate at the right, counting down on every frame from then on.
// - "UpdateCarsMapPositions" (proximity, map state, ...): the getaway's map strip along the
//   stage's bottom: the player's marker at its front end and the police's marker, which comes
//   closer as the police's proximity grows from 0 to 1 (until the results or the failure screen).
// The notices leave after kNoticeFrames of the movie's frames; the results and the failure
// screen take everything away.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "data/hud_movie.h"

namespace game_data::race_hud_notices {

namespace ft = flinta::testing;

// All bounds are in twips of the 480 x 320 stage (20 to the pixel): x min, x max, y min, y max;
// data/hud_layout.h anchors each part to its side of the screen. Every figure and text stands on a
// dark plate of its own (or a box of a colour of its own), so that it reads over whatever the race
// draws behind it: the sky, the road, a white traffic car.
inline constexpr int kPlateColour[3] = {20, 20, 40};
// The coins counter at the top right: a gold coin and the run's total on a plate, "+n" on a plate
// under it.
inline constexpr int kCoinsColour[3] = {255, 215, 0};
inline constexpr int32_t kCoinsPlateTwips[4] = {6360, 9480, 120, 880};
inline constexpr int32_t kCoinsIconTwips[4] = {6520, 6920, 300, 700};
inline constexpr int32_t kCoinsCountTwips[4] = {7040, 9480, 120, 880};
inline constexpr int32_t kCoinsRaisePlateTwips[4] = {7880, 9480, 960, 1600};
inline constexpr int32_t kCoinsRaiseTwips[4] = {8000, 9480, 960, 1600};
inline constexpr int kCounterHeightTwips = 600;
// The nitro gauge over the NITRO button: a dark frame and its fill, drawn from the fill's left
// edge (its shape starts at x 0 and is placed at kGaugeFillLeftTwips, so that its scale grows it
// to the right); "NITRO +n" over it.
inline constexpr int kGaugeColour[3] = {25, 25, 50};
inline constexpr int kGaugeFillColour[3] = {90, 200, 255};
inline constexpr int32_t kGaugeTwips[4] = {6900, 9400, 4000, 4450};
inline constexpr int32_t kGaugeFillLeftTwips = 6960;
static_assert(kGaugeFillLeftTwips == hud_layout::kGaugeFillLeft * 20, "the fill's place on the stage is its anchor's");
inline constexpr int32_t kGaugeFillTwips[4] = {0, 2380, 4060, 4390};
inline constexpr int32_t kNitroRaisePlateTwips[4] = {6900, 9400, 3420, 3980};
inline constexpr int32_t kNitroRaiseTwips[4] = {7000, 9400, 3450, 3980};
inline constexpr int kNoticeHeightTwips = 400;
// The stunt's message and the combo under it, under the top left corner's figures.
inline constexpr int kMessageColour[3] = {150, 20, 90};
inline constexpr int32_t kMessageTwips[4] = {240, 5840, 2040, 2640};
inline constexpr int kComboColour[3] = {250, 120, 180};
inline constexpr int kComboTextColour[3] = {20, 20, 20};
inline constexpr int32_t kComboTwips[4] = {240, 3440, 2720, 3320};
// The announcement, large over the middle of the stage, the car under it: not on a plate, which
// would hide the car, but outlined by dark copies of its text a little off to each corner.
inline constexpr int32_t kAnnouncementTwips[4] = {1400, 8200, 3100, 4300};
inline constexpr int kAnnouncementHeightTwips = 1000;
inline constexpr int32_t kOutlineTwips = 40;
inline constexpr const char* kAnnouncementOutline[] = {"announcement_outline_0", "announcement_outline_1",
                                                       "announcement_outline_2", "announcement_outline_3"};
// The mission's timer, under the coins.
inline constexpr int kTimerColour[3] = {60, 60, 70};
inline constexpr int32_t kTimerTwips[4] = {7880, 9480, 1680, 2440};
// The getaway's map strip and its markers; the police's marker's shape starts at x 0 and is
// moved along the strip.
inline constexpr int kMapColour[3] = {40, 40, 40};
inline constexpr int kPlayerMarkerColour[3] = {250, 20, 250};
inline constexpr int kPoliceMarkerColour[3] = {250, 60, 90};
inline constexpr int32_t kMapTwips[4] = {400, 4400, 6050, 6250};
inline constexpr int32_t kPlayerMarkerTwips[4] = {4100, 4400, 5950, 6350};
inline constexpr int32_t kPoliceMarkerTwips[4] = {0, 300, 5950, 6350};
// How far the police's marker moves along the strip (pixels) from the strip's left end.
inline constexpr int kPoliceMarkerTravel = (kMapTwips[1] - kMapTwips[0] - kPoliceMarkerTwips[1]) / 20;
inline constexpr int kMapLeft = kMapTwips[0] / 20;

// How long a notice stays (the movie's frames, 30 a second).
inline constexpr int kNoticeFrames = 45;

// What the movie traces (seen in the log with --flash-trace); each is followed by its figure or text.
inline constexpr const char* kCoinsTrace = "race hud movie: coins +";
inline constexpr const char* kNitroRaiseTrace = "race hud movie: nitro +";
inline constexpr const char* kMessageTrace = "race hud movie: message ";
inline constexpr const char* kComboTrace = "race hud movie: combo ";
inline constexpr const char* kAnnouncementTrace = "race hud movie: announcement ";
inline constexpr const char* kPerformanceTrace = "race hud movie: stunt rating ";
inline constexpr const char* kTimerTrace = "race hud movie: the timer shows";
inline constexpr const char* kMapTrace = "race hud movie: the map shows the police";

// The texts of the notices the game looks up in the text table (stunts and combos), added to
// the table's other texts.
inline std::vector<std::pair<std::string, std::string>> WithTexts(std::vector<std::pair<std::string, std::string>> texts) {
  static constexpr std::pair<const char*, const char*> kTexts[] = {
      {"STR_STUNT_NEARMISS", "NEAR MISS"},     {"STR_STUNT_NARROWESCAPE", "NARROW ESCAPE"},
      {"STR_STUNT_TAKEDOWN", "TAKEDOWN"},      {"STR_STUNT_TWISTER", "TWISTER"},
      {"STR_STUNT_NORMAL_JUMP", "JUMP"},       {"STR_STUNT_BARREL_ROLL", "BARREL ROLL"},
      {"STR_STUNT_360", "360"},                {"STR_STUNT_TUNNEL", "TUNNEL"},
      {"STR_STUNT_SLIDE", "SLIDE"},            {"STR_STUNT_TWO_WHEELS", "TWO WHEELS"},
      {"STR_STUNT_DRIFTING", "DRIFT"},         {"STR_COMBO_GLOBAL_002", "COMBO"},
      {"STR_COMBO_AERIAL_01", "AIR"},          {"STR_COMBO_ABILITY_01", "SKILL"},
      {"STR_COMBO_DESTRUCTION_01", "WRECK"},   {"STR_STUNTRATING_PERFECT", "PERFECT!"},
      {"STR_STUNTRATING_EARLY", "EARLY"},      {"STR_STUNTRATING_LATE", "LATE"},
  };
  for (const auto& [id, text] : kTexts) texts.emplace_back(id, text);
  return texts;
}

namespace detail {

using namespace hud_movie::detail;

enum : uint8_t {
  kGetLocal1 = 0xD1, kGetLocal2 = 0xD2, kGetLocal3 = 0xD3, kGetLocal = 0x62, kIfNge = 0x0F, kIfNgt = 0x0E,
  kIfEq = 0x13, kIfFalse = 0x12, kJump = 0x10, kDivide = 0xA3, kConvertDouble = 0x75, kDecrement = 0x93,
};

// A method of `parameters` arguments.
inline void AddMethodOf(ft::AbcFile& f, ft::AbcInstance* instance, const char* name, const ft::AbcCode& code,
                        int parameters) {
  ft::AbcMethod method;
  method.paramTypes.assign(static_cast<size_t>(parameters), 0);
  ft::AbcTrait trait;
  trait.name = f.publicName(name);
  trait.kind = kTraitMethod;
  trait.index = f.methodWithBody(code, static_cast<uint32_t>(parameters) + 1, method);
  instance->traits.push_back(trait);
}

// Traces `prefix` and the string on the top of the stack.
inline void TraceTop(ft::AbcFile& f, ft::AbcCode& code, const char* prefix) {
  const uint32_t trace = f.publicName("trace");
  code.op(kPushString, f.string(prefix)).op(0x2B /* swap */).op(kAdd);
  code.op(kFindPropStrict, trace).op(0x2B /* swap */).op(kCallPropVoid, trace, 1);
}

// Traces `prefix` and the text the named part shows.
inline void TraceShownText(ft::AbcFile& f, ft::AbcCode& code, const char* part, const char* prefix) {
  Child(f, code, part);
  code.op(kGetProperty, f.publicName("text"));
  TraceTop(f, code, prefix);
}

// Brings the named parts onto the stage and gives them kNoticeFrames (the property `left`).
inline void ShowFor(ft::AbcFile& f, ft::AbcCode& code, const char* left, std::initializer_list<const char*> names) {
  for (const char* name : names) MoveOnStage(f, code, name);
  code.op(kGetLocal0).op(kPushByte).u8(kNoticeFrames).op(kSetProperty, f.publicName(left));
}

// Every frame: the notice's count (the property `left`), which takes its parts away when it runs out.
inline void CountDown(ft::AbcFile& f, ft::AbcCode& frame, const char* left, std::initializer_list<const char*> names) {
  const uint32_t property = f.publicName(left);
  frame.op(kGetLocal0).op(kGetProperty, property).op(kPushByte).u8(1);
  const int idle = frame.branch(kIfNge);
  frame.op(kGetLocal0).op(kGetLocal0).op(kGetProperty, property).op(kDecrement).op(kSetProperty, property);
  frame.op(kGetLocal0).op(kGetProperty, property);
  const int shown = frame.branch(kIfTrue);
  for (const char* name : names) MoveAway(f, frame, name);
  frame.bind(idle);
  frame.bind(shown);
}

// The announcement's outline takes the text the announcement shows.
inline void Outline(ft::AbcFile& f, ft::AbcCode& code) {
  for (const char* copy : kAnnouncementOutline) {
    Child(f, code, copy);
    Child(f, code, "announcement");
    code.op(kGetProperty, f.publicName("text")).op(kSetProperty, f.publicName("text"));
  }
}

// The counters' and notices' parts, for the results and the failure screen to take away.
inline constexpr const char* kParts[] = {
    "coins_plate", "coins_icon",   "coins_count",        "coins_raise_plate", "coins_raise", "nitro_gauge",
    "nitro_fill",  "nitro_raise_plate", "nitro_raise",  "message",           "message_text", "combo",
    "combo_text",  "announcement_outline_0", "announcement_outline_1", "announcement_outline_2",
    "announcement_outline_3", "announcement", "timer", "timer_text",  "map",
    "map_player",  "map_police"};

}  // namespace detail

// Every frame: the notices' counts and, once it shows, the timer's seconds.
inline void AddFrameWork(ft::AbcFile& f, ft::AbcCode& frame, uint32_t manager) {
  using namespace detail;
  CountDown(f, frame, "coinsRaiseLeft", {"coins_raise_plate", "coins_raise"});
  CountDown(f, frame, "nitroRaiseLeft", {"nitro_raise_plate", "nitro_raise"});
  CountDown(f, frame, "messageLeft", {"message", "message_text"});
  CountDown(f, frame, "comboLeft", {"combo", "combo_text"});
  CountDown(f, frame, "announcementLeft", {kAnnouncementOutline[0], kAnnouncementOutline[1], kAnnouncementOutline[2],
                                           kAnnouncementOutline[3], "announcement"});
  frame.op(kGetLocal0).op(kGetProperty, f.publicName("timerShown"));
  const int noTimer = frame.branch(kIfFalse);
  Child(f, frame, "timer_text");
  frame.op(kGetLex, manager).op(kCallProperty, f.publicName("GetMissionTimeLeft"), 0).op(kConvertInt).op(kCoerceString);
  frame.op(kSetProperty, f.publicName("text"));
  frame.bind(noTimer);
}

// The results and the failure screen take the counters and notices away (and the timer stops).
inline void AddScreenShown(ft::AbcFile& f, ft::AbcCode& code) {
  using namespace detail;
  for (const char* name : kParts) MoveAway(f, code, name);
  code.op(kGetLocal0).op(0x27 /* pushfalse */).op(kSetProperty, f.publicName("timerShown"));
  // The map's updates that follow (the race's last frames) bring nothing back.
  code.op(kGetLocal0).op(kPushTrue).op(kSetProperty, f.publicName("screenShown"));
}

// The root functions the game calls.
inline void AddMethods(ft::AbcFile& f, ft::AbcInstance* instance) {
  using namespace detail;
  const uint32_t text = f.publicName("text");
  const uint32_t x = f.publicName("x");

  // AddCoins (n): the run's total grows by n, and shows with "+n" beside it.
  ft::AbcCode coins;
  coins.op(kGetLocal0).op(kPushScope);
  const uint32_t total = f.publicName("coinsTotal");
  coins.op(kGetLocal0).op(kGetLocal0).op(kGetProperty, total).op(kConvertInt).op(kGetLocal1).op(kConvertInt).op(kAdd);
  coins.op(kSetProperty, total);
  Child(f, coins, "coins_count");
  coins.op(kGetLocal0).op(kGetProperty, total).op(kConvertInt).op(kCoerceString).op(kSetProperty, text);
  Child(f, coins, "coins_raise");
  coins.op(kPushString, f.string("+")).op(kGetLocal1).op(kConvertInt).op(kAdd).op(kSetProperty, text);
  for (const char* name : {"coins_plate", "coins_icon", "coins_count"}) MoveOnStage(f, coins, name);
  ShowFor(f, coins, "coinsRaiseLeft", {"coins_raise_plate", "coins_raise"});
  coins.op(kGetLocal1).op(kConvertInt).op(kCoerceString);
  TraceTop(f, coins, kCoinsTrace);
  coins.op(kReturnVoid);
  AddMethodOf(f, instance, "AddCoins", coins, 1);

  // SetNitroLevel (percent): the gauge's fill is that share of its width (none below 0).
  ft::AbcCode level;
  level.op(kGetLocal0).op(kPushScope);
  Child(f, level, "nitro_fill");
  level.op(kGetLocal1).op(kPushByte).u8(0);
  const int empty = level.branch(kIfNgt);
  level.op(kGetLocal1).op(kConvertDouble).op(kPushByte).u8(100).op(kDivide);
  const int filled = level.branch(kJump);
  level.bind(empty);
  level.op(kPushByte).u8(0);
  level.bind(filled);
  level.op(kSetProperty, f.publicName("scaleX"));
  level.op(kReturnVoid);
  AddMethodOf(f, instance, "SetNitroLevel", level, 1);

  // ShowNitroRaise (ten times the amount added): "NITRO +amount"; nothing for no nitro (a stunt
  // without a nitro reward).
  ft::AbcCode raise;
  raise.op(kGetLocal0).op(kPushScope);
  raise.op(kGetLocal1).op(kPushByte).u8(1);
  const int none = raise.branch(kIfNge);
  Child(f, raise, "nitro_raise");
  raise.op(kPushString, f.string("NITRO +")).op(kGetLocal1).op(kConvertDouble).op(kPushByte).u8(10).op(kDivide);
  raise.op(kConvertInt).op(kAdd).op(kSetProperty, text);
  ShowFor(f, raise, "nitroRaiseLeft", {"nitro_raise_plate", "nitro_raise"});
  raise.op(kGetLocal1).op(kConvertDouble).op(kPushByte).u8(10).op(kDivide).op(kConvertInt).op(kCoerceString);
  TraceTop(f, raise, kNitroRaiseTrace);
  raise.bind(none);
  raise.op(kReturnVoid);
  AddMethodOf(f, instance, "ShowNitroRaise", raise, 1);

  // DisplayMessage (category, count, text, amount, extra, number, rating kind, rating text): the
  // text, and "+amount" after it when there is one.
  ft::AbcCode message;
  message.op(kGetLocal0).op(kPushScope);
  Child(f, message, "message_text");
  message.op(kGetLocal3).op(kCoerceString);
  message.op(kGetLocal, 4).op(kPushString, f.string(""));
  const int noAmount = message.branch(kIfEq);
  message.op(kPushString, f.string(" +")).op(kAdd).op(kGetLocal, 4).op(kAdd);
  message.bind(noAmount);
  message.op(kSetProperty, text);
  ShowFor(f, message, "messageLeft", {"message", "message_text"});
  TraceShownText(f, message, "message_text", kMessageTrace);
  message.op(kReturnVoid);
  AddMethodOf(f, instance, "DisplayMessage", message, 8);

  // DisplayCombo (aerial count, aerial text, ability count, ability text, destruction count,
  // destruction text, score, multiplier, global text, ending, reason): the global text when
  // there is one (a combo of several kinds), else the kinds' texts, and "x" the combo's length.
  ft::AbcCode combo;
  combo.op(kGetLocal0).op(kPushScope);
  Child(f, combo, "combo_text");
  combo.op(kGetLocal, 9).op(kCoerceString).op(0x2A /* dup */).op(kPushString, f.string(""));
  const int global = combo.branch(0x14 /* ifne */);
  combo.op(0x29 /* pop */).op(kGetLocal2).op(kCoerceString).op(kGetLocal, 4).op(kAdd).op(kGetLocal, 6).op(kAdd);
  combo.bind(global);
  combo.op(kPushString, f.string(" x")).op(kAdd);
  combo.op(kGetLocal1).op(kConvertInt).op(kGetLocal3).op(kConvertInt).op(kAdd).op(kGetLocal, 5).op(kConvertInt).op(kAdd);
  combo.op(kAdd).op(kSetProperty, text);
  ShowFor(f, combo, "comboLeft", {"combo", "combo_text"});
  TraceShownText(f, combo, "combo_text", kComboTrace);
  combo.op(kReturnVoid);
  AddMethodOf(f, instance, "DisplayCombo", combo, 11);

  // StartAnnouncement (text id, text): the text of the id from the game's text table.
  ft::AbcCode announce;
  announce.op(kGetLocal0).op(kPushScope);
  Child(f, announce, "announcement");
  announce.op(kGetLex, f.qname(f.packageNs("QF.Utils"), "StringUtils")).op(kGetLocal1);
  announce.op(kCallProperty, f.publicName("GetTranslatedString"), 1).op(kCoerceString).op(kSetProperty, text);
  Outline(f, announce);
  ShowFor(f, announce, "announcementLeft", {kAnnouncementOutline[0], kAnnouncementOutline[1], kAnnouncementOutline[2],
                                            kAnnouncementOutline[3], "announcement"});
  TraceShownText(f, announce, "announcement", kAnnouncementTrace);
  announce.op(kReturnVoid);
  AddMethodOf(f, instance, "StartAnnouncement", announce, 2);

  // DisplayStuntPerformance (kind, text): the rating's text where announcements show.
  ft::AbcCode performance;
  performance.op(kGetLocal0).op(kPushScope);
  Child(f, performance, "announcement");
  performance.op(kGetLocal2).op(kCoerceString).op(kSetProperty, text);
  Outline(f, performance);
  ShowFor(f, performance, "announcementLeft", {kAnnouncementOutline[0], kAnnouncementOutline[1],
                                               kAnnouncementOutline[2], kAnnouncementOutline[3], "announcement"});
  performance.op(kGetLocal2).op(kCoerceString);
  TraceTop(f, performance, kPerformanceTrace);
  performance.op(kReturnVoid);
  AddMethodOf(f, instance, "DisplayStuntPerformance", performance, 2);

  // SeeAnimatedTimer: the timer comes and counts down with the frames.
  ft::AbcCode timer;
  timer.op(kGetLocal0).op(kPushScope);
  for (const char* name : {"timer", "timer_text"}) MoveOnStage(f, timer, name);
  timer.op(kGetLocal0).op(kPushTrue).op(kSetProperty, f.publicName("timerShown"));
  Trace(f, timer, kTimerTrace);
  timer.op(kReturnVoid);
  AddMethodOf(f, instance, "SeeAnimatedTimer", timer, 0);

  // UpdateCarsMapPositions (proximity, map state, scripted danger, last call): the strip shows,
  // and the police's marker stands at the proximity's share of its way to the player's.
  ft::AbcCode map;
  map.op(kGetLocal0).op(kPushScope);
  map.op(kGetLocal0).op(kGetProperty, f.publicName("screenShown"));
  const int screen = map.branch(kIfTrue);
  const uint32_t mapShown = f.publicName("mapShown");
  map.op(kGetLocal0).op(kGetProperty, mapShown);
  const int shown = map.branch(kIfTrue);
  for (const char* name : {"map", "map_player"}) MoveOnStage(f, map, name);
  map.op(kGetLocal0).op(kPushTrue).op(kSetProperty, mapShown);
  Trace(f, map, kMapTrace);
  map.bind(shown);
  Child(f, map, "map_police");
  map.op(kGetLocal1).op(kConvertDouble).op(kPushShort, static_cast<uint32_t>(kPoliceMarkerTravel)).op(0xA2 /* multiply */);
  map.op(kConvertInt).op(kPushShort, static_cast<uint32_t>(kMapLeft)).op(kAdd);
  PushShift(f, map, "shiftX", hud_layout::AnchorOf("map_police").horizontal);
  map.op(kAdd).op(kSetProperty, x);
  PlaceVertically(f, map, hud_layout::AnchorOf("map_police"));
  map.bind(screen);
  map.op(kReturnVoid);
  AddMethodOf(f, instance, "UpdateCarsMapPositions", map, 4);
}

// The counters' and notices' characters, from `id` on, above everything placed before (the
// HUD's figures) and under the prompts and screens placed after; answers the next free id.
inline int PlaceParts(ft::SwfMovie& movie, int id, int fontId) {
  using namespace detail;
  const auto box = [&](const char* name, const int32_t (&bounds)[4], const int (&colour)[3], bool away) {
    DefineBox(movie, id, bounds, colour);
    Place(movie, id, name, away);
    ++id;
  };
  // A read-only text field of the HUD's font, outside the stage; `centred` centres its text.
  const auto field = [&](const char* name, const int32_t (&bounds)[4], int height, const int (&colour)[3],
                         bool centred = false) {
    DefineText(movie, id, fontId, bounds, height, colour, "", centred);
    Place(movie, id, name, true);
    ++id;
  };

  // A box whose shape starts at x 0, placed at `left` (away: outside the stage) and scaled to
  // `scaleX` of its width.
  const auto movable = [&](const char* name, const int32_t (&bounds)[4], const int (&colour)[3], int32_t left,
                           double scaleX) {
    DefineBox(movie, id, bounds, colour);
    ft::PlaceTag place;
    place.depth = id;
    place.characterId = id;
    place.hasMatrix = true;
    place.matrix.hasScale = scaleX != 1.0;
    place.matrix.scaleX = scaleX;
    place.matrix.translateX = left;
    place.hasName = true;
    place.name = name;
    movie.tags.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
    ++id;
  };
  box("coins_plate", kCoinsPlateTwips, kPlateColour, true);
  box("coins_icon", kCoinsIconTwips, kCoinsColour, true);
  field("coins_count", kCoinsCountTwips, kCounterHeightTwips, hud_movie::kTextColour);
  box("coins_raise_plate", kCoinsRaisePlateTwips, kPlateColour, true);
  field("coins_raise", kCoinsRaiseTwips, kCounterHeightTwips, kCoinsColour);
  box("nitro_gauge", kGaugeTwips, kGaugeColour, false);
  movable("nitro_fill", kGaugeFillTwips, kGaugeFillColour, kGaugeFillLeftTwips, 0.0);
  box("nitro_raise_plate", kNitroRaisePlateTwips, kPlateColour, true);
  field("nitro_raise", kNitroRaiseTwips, kNoticeHeightTwips, hud_movie::kTextColour);
  box("message", kMessageTwips, kMessageColour, true);
  int32_t label[4];
  LabelBounds(kMessageTwips, label, kNoticeHeightTwips);
  field("message_text", label, kNoticeHeightTwips, hud_movie::kTextColour);
  box("combo", kComboTwips, kComboColour, true);
  LabelBounds(kComboTwips, label, kNoticeHeightTwips);
  field("combo_text", label, kNoticeHeightTwips, kComboTextColour);
  for (int corner = 0; corner < 4; ++corner) {
    const int32_t dx = corner % 2 == 0 ? -kOutlineTwips : kOutlineTwips;
    const int32_t dy = corner < 2 ? -kOutlineTwips : kOutlineTwips;
    const int32_t bounds[4] = {kAnnouncementTwips[0] + dx, kAnnouncementTwips[1] + dx, kAnnouncementTwips[2] + dy,
                               kAnnouncementTwips[3] + dy};
    field(kAnnouncementOutline[corner], bounds, kAnnouncementHeightTwips, kPlateColour, true);
  }
  field("announcement", kAnnouncementTwips, kAnnouncementHeightTwips, hud_movie::kTextColour, true);
  box("timer", kTimerTwips, kTimerColour, true);
  LabelBounds(kTimerTwips, label, kCounterHeightTwips);
  field("timer_text", label, kCounterHeightTwips, hud_movie::kTextColour, true);
  box("map", kMapTwips, kMapColour, true);
  box("map_player", kPlayerMarkerTwips, kPlayerMarkerColour, true);
  movable("map_police", kPoliceMarkerTwips, kPoliceMarkerColour, hud_movie::kAwayTwips, 1.0);
  return id;
}

}  // namespace game_data::race_hud_notices
