#pragma once

// The race HUD movie's part of the boss fight: the boss duel's rapid-tap prompt. The game calls the
// movie's "StartQTE" with "rapid_0" when the duel's quick-time event starts (the start-of-race
// event calls it with another kind, which shows nothing here): an amber "TAP TAP" button comes on
// the stage with the event's progress under it, which "UpdateProgress" sets (0 to 100). Each tap
// on the button is one interaction ("QF.HUD"."HUDManager".QTEInteraction). The event's end
// ("StartFinishAnimation") and the results take the prompt away; it lies under the results and
// the failure screen.

#include <cstdint>

#include "data/hud_movie.h"

namespace game_data::boss_qte_hud {

namespace ft = flinta::testing;

// The prompt: an amber box in the stage's middle (twips of the 480 x 320 stage) with its label,
// and the progress under it on a dark plate.
inline constexpr int kPromptColour[3] = {255, 190, 0};
inline constexpr int kPromptTextColour[3] = {20, 20, 20};
inline constexpr int32_t kPromptTwips[4] = {2400, 7200, 3000, 4200};  // x min, x max, y min, y max
inline constexpr const char* kPromptLabel = "TAP TAP";
inline constexpr int32_t kProgressPlateTwips[4] = {3600, 6000, 4300, 5000};
inline constexpr int32_t kProgressTwips[4] = {3700, 5900, 4300, 5000};
inline constexpr int kProgressPlateColour[3] = {20, 20, 40};
inline constexpr int kProgressColour[3] = {250, 250, 250};
// The event's kind the duel starts with.
inline constexpr const char* kRapidKind = "rapid_0";

// What the movie traces (seen in the log with --flash-trace).
inline constexpr const char* kShownTrace = "race hud movie: the boss duel's TAP TAP prompt shows";
inline constexpr const char* kTappedTrace = "race hud movie: TAP TAP tapped";

// Every frame, once: the prompt's listener (the clip exists from the movie's first frame on).
inline void AddFrameWork(ft::AbcFile& f, ft::AbcCode& frame) {
  using namespace hud_movie::detail;
  const uint32_t wired = f.publicName("qteWired");
  frame.op(kGetLocal0).op(kGetProperty, wired);
  const int done = frame.branch(kIfTrue);
  frame.op(kGetLocal0).op(kPushTrue).op(kSetProperty, wired);
  Child(f, frame, "btn_qte");
  frame.op(kPushString, f.string("mouseUp")).op(kGetLocal0).op(kGetProperty, f.publicName("onQte"));
  frame.op(kCallPropVoid, f.publicName("addEventListener"), 2);
  frame.bind(done);
}

// The results take the prompt away.
inline void AddResultsShown(ft::AbcFile& f, ft::AbcCode& success) {
  for (const char* name : {"btn_qte", "qte_progress_plate", "qte_progress"}) hud_movie::detail::MoveAway(f, success, name);
}

// The methods "StartQTE" (kind), "UpdateProgress" (value) and "onQte" (the prompt's listener).
inline void AddMethods(ft::AbcFile& f, ft::AbcInstance* instance) {
  using namespace hud_movie::detail;
  constexpr uint8_t kGetLocal1 = 0xD1;
  constexpr uint8_t kIfNe = 0x14;
  const uint32_t manager = f.qname(f.packageNs("QF.HUD"), "HUDManager");
  ft::AbcCode start;
  start.op(kGetLocal0).op(kPushScope);
  start.op(kGetLocal1).op(kPushString, f.string(kRapidKind));
  const int otherKind = start.branch(kIfNe);
  for (const char* name : {"btn_qte", "qte_progress_plate", "qte_progress"}) MoveOnStage(f, start, name);
  Child(f, start, "qte_progress");
  start.op(kPushString, f.string("0")).op(kSetProperty, f.publicName("text"));
  Trace(f, start, kShownTrace);
  start.bind(otherKind);
  start.op(kReturnVoid);
  AddMethod(f, instance, "StartQTE", start);

  ft::AbcCode progress;
  progress.op(kGetLocal0).op(kPushScope);
  Child(f, progress, "qte_progress");
  progress.op(kGetLocal1).op(kConvertInt).op(kCoerceString).op(kSetProperty, f.publicName("text"));
  progress.op(kReturnVoid);
  AddMethod(f, instance, "UpdateProgress", progress);

  ft::AbcCode tap;
  tap.op(kGetLocal0).op(kPushScope);
  Trace(f, tap, kTappedTrace);
  tap.op(kGetLex, manager).op(kCallPropVoid, f.publicName("QTEInteraction"), 0);
  tap.op(kReturnVoid);
  AddMethod(f, instance, "onQte", tap);

  // The event's end (won or lost) takes the prompt away.
  ft::AbcCode finish;
  finish.op(kGetLocal0).op(kPushScope);
  for (const char* name : {"btn_qte", "qte_progress_plate", "qte_progress"}) MoveAway(f, finish, name);
  finish.op(kReturnVoid);
  AddMethod(f, instance, "StartFinishAnimation", finish);
}

// The prompt's characters, from `id` on, above everything placed before (the HUD's figures),
// outside the stage until the duel's event starts; answers the next free id.
inline int PlacePrompt(ft::SwfMovie& movie, int id, int fontId) {
  using namespace hud_movie::detail;
  const int box = id++;
  DefineBox(movie, box, kPromptTwips, kPromptColour);
  int32_t label[4];
  LabelBounds(kPromptTwips, label, hud_movie::kTitleHeightTwips);
  const int text = id++;
  DefineText(movie, text, fontId, label, hud_movie::kTitleHeightTwips, kPromptTextColour, kPromptLabel);
  const int clip = id++;
  DefineButtonClip(movie, clip, box, text);
  Place(movie, clip, "btn_qte", true);
  const int plate = id++;
  DefineBox(movie, plate, kProgressPlateTwips, kProgressPlateColour);
  Place(movie, plate, "qte_progress_plate", true);
  const int progress = id++;
  DefineText(movie, progress, fontId, kProgressTwips, hud_movie::kLabelHeightTwips, kProgressColour, "");
  Place(movie, progress, "qte_progress", true);
  return id;
}

}  // namespace game_data::boss_qte_hud
