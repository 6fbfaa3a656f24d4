/*
 * Links the race to the Flash movie that draws the HUD: game events become calls of named movie
 * functions with packed arguments, sent through Call. UpdateTimeCombo is the per-frame entry for
 * data and also drives the police map, while Render draws the movie. The danger shown on the map
 * comes from the police chase, or from dangerLevel_ while a scripted intro is on, and the script
 * hands its last value to the chase when it stops. On low-end devices a pulsing overlay is drawn
 * under the movie as well. Mission data, texts and device facts are reached through services_.
 */
#include "game/race/main_hud.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/video/material.h"
#include "game/race/police_chase.h"
#include "libs/flinta/as_object.h"

namespace {

// The HUD constructed last; not owned.
MainHud* g_hud = nullptr;
// Kept outside the object, so the overlay's pulse carries on across a new HUD until
// ResetDangerTime.
float g_dangerTimeMs = 0.0f;

constexpr int kMovieWarmUpSteps = 4;
constexpr float kScriptedDangerTarget = 0.99f;
constexpr float kScriptedMapThreshold = 0.8f;
constexpr float kDangerNear = 0.9f;
constexpr float kDangerFar = 0.2f;
constexpr int32_t kMapPoliceShown = 2;
constexpr int32_t kMapLowEnd = 1;

// The stunt rating kinds and texts of DisplayMessage and DisplayStuntPerformance, by rating 1 to 3.
struct RatingText {
  const char* kind;
  const char* textId;
};
// The position is the rating minus 1, so the order of the rows is part of the rating's meaning.
constexpr RatingText kRatings[] = {
    {"perfect_performance", "STR_STUNTRATING_PERFECT"},
    {"early_performance", "STR_STUNTRATING_EARLY"},
    {"late_performance", "STR_STUNTRATING_LATE"},
};

}  // namespace

MainHud::MainHud(const std::string& moviePath, HudServices& services) : services_(services) {
  g_hud = this;
  movie_.Load(moviePath.c_str());
  for (int step = 0; step < kMovieWarmUpSteps; ++step) movie_.AdvanceFrames(1);
  // The movie lays its parts out for the screen's shape; it listens once its first frame ran.
  movie_.AnnounceScreenSize();
}

MainHud::~MainHud() {
  // A newer HUD may already have registered itself, and its pointer must survive the end of the
  // old one.
  if (g_hud == this) g_hud = nullptr;
}

MainHud* MainHud::Get() { return g_hud; }

float MainHud::GetDangerTimeMs() { return g_dangerTimeMs; }
void MainHud::ResetDangerTime() { g_dangerTimeMs = 0.0f; }

void MainHud::Render() {
  if (!visible_) return;
  // Drawn first so that the movie lies on top. It does not depend on IsHudDisabled, but an
  // invisible HUD skips it and so also stops its clock.
  if (services_.IsLowEnd()) RenderDanger(services_.GetFrameTimeMs());
  if (!services_.IsHudDisabled()) movie_.Render();
}

bool MainHud::HandleInput(const InputActionEvent& event) { return movie_.Input(event) != 0; }

bool MainHud::Call(const char* function, flinta::ASValue* arguments, int count) {
  bool called = false;
  if (flinta::Vistelle* controller = movie_.GetController()) {
    called = controller->getRoot().invokeMethod(function, arguments, count);
  }
  // Call takes over the arguments' references and drops them on both paths, with or without a
  // controller. Callers must neither drop them again nor use the arguments afterwards.
  for (int i = 0; i < count; ++i) arguments[i].dropRefs();
  return called;
}

bool MainHud::Call(const char* function) { return Call(function, nullptr, 0); }

bool MainHud::Call(const char* function, double number) {
  flinta::ASValue argument(number);
  return Call(function, &argument, 1);
}

bool MainHud::Call(const char* function, bool flag) {
  flinta::ASValue argument(flag);
  return Call(function, &argument, 1);
}

bool MainHud::Call(const char* function, const char* text) {
  flinta::ASValue argument(text);
  return Call(function, &argument, 1);
}

void MainHud::OnResume() {
  if (movie_.HasMovie()) Call("OnResume");
}

void MainHud::OnSuspend() {
  if (movie_.HasMovie()) Call("OnSuspend");
}

bool MainHud::CallWithMission(const char* function, bool resetInput) {
  flinta::ASObject* mission = services_.MakeMissionObject(movie_.GetController());
  if (mission == nullptr) {
    kovo::log::Print("MainHud: no mission object for %s (no mission, or no class QF.Game.Mission)", function);
    return false;
  }
  // Reset only once the mission object exists, so a failed call leaves the input map as it was.
  if (resetInput) services_.ResetInputMap();
  flinta::ASValue argument(mission);
  // The local reference goes only after the argument has been built from the object; in the other
  // order the object could be gone before the movie sees it. Call then drops the argument's own
  // reference.
  mission->dropRef();
  return Call(function, &argument, 1);
}

void MainHud::OnSuccessMission() { CallWithMission("onSuccessMission", true); }
void MainHud::OnFailedMission() { CallWithMission("onFailedMission", true); }
void MainHud::OnFinishEndless() { CallWithMission("onFinishEndless", true); }

void MainHud::OnEndTimeTournament(const char* continueItem, int32_t itemPrice, float timeIncrease,
                                  int32_t continuesUsed, int32_t continuesAllowed) {
  flinta::ASObject* mission = services_.MakeMissionObject(movie_.GetController());
  if (mission == nullptr) {
    kovo::log::Print("MainHud: no mission object for OnEndTimeTournament");
    return;
  }
  flinta::ASValue arguments[6];
  arguments[0].setObject(mission);
  mission->dropRef();
  arguments[1].setString(continueItem);
  arguments[2].setNumber(itemPrice);
  arguments[3].setNumber(timeIncrease);
  arguments[4].setNumber(continuesUsed);
  arguments[5].setNumber(continuesAllowed);
  Call("OnEndTimeTournament", arguments, 6);
}

// With "STR_COMBO_AERIAL_%02d", a count of 7 and a lowest of 1, it tries _07, _06 and so on, and a
// table holding only _05 and _01 gives the text of _05. The format must take exactly one int.
std::string MainHud::ChooseText(const char* format, int32_t count, int32_t lowest) {
  // From the count down, the first key the text table has; the lowest key is taken even when
  // it is missing (its text is then the table's missing-text form).
  for (int32_t n = count; n >= lowest; --n) {
    char key[48];
    std::snprintf(key, sizeof(key), format, n);
    if (services_.HasText(key) || n == lowest) return services_.GetText(key);
  }
  // Reached only when count is below lowest, as the loop otherwise returns at the lowest key at
  // the latest.
  return std::string();
}

std::array<std::string, 4> MainHud::ChooseComboTexts(int32_t aerial, int32_t ability, int32_t destruction) {
  std::array<std::string, 4> texts;
  // Summed in 64 bits, since three large 32-bit counts could overflow.
  const int64_t total = static_cast<int64_t>(aerial) + ability + destruction;
  // A single trick gets no global text. Counts of 2, 1 and 0 make 3, so key 003 is tried and then
  // 002; a total of 1500 starts at 999, the largest number with three digits.
  if (total > 1) texts[0] = ChooseText("STR_COMBO_GLOBAL_%03d", static_cast<int32_t>(std::min<int64_t>(total, 999)), 2);
  if (aerial > 0) texts[1] = ChooseText("STR_COMBO_AERIAL_%02d", aerial, 1);
  if (ability > 0) texts[2] = ChooseText("STR_COMBO_ABILITY_%02d", ability, 1);
  if (destruction > 0) texts[3] = ChooseText("STR_COMBO_DESTRUCTION_%02d", destruction, 1);
  return texts;
}

void MainHud::DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, int32_t score, float multiplier,
                           bool flag, int32_t reason) {
  const HudMission* mission = services_.GetCurrentMission();
  if (mission != nullptr && mission->id == kTutorialMission) return;
  const std::array<std::string, 4> texts = ChooseComboTexts(aerial, ability, destruction);
  // The slots are the movie function's parameters by position. Each category's count is followed
  // by its text, while the global text, texts[0], comes only in slot 8.
  flinta::ASValue arguments[11];
  arguments[0].setNumber(aerial);
  arguments[1].setString(texts[1].c_str());
  arguments[2].setNumber(ability);
  arguments[3].setString(texts[2].c_str());
  arguments[4].setNumber(destruction);
  arguments[5].setString(texts[3].c_str());
  arguments[6].setNumber(score);
  arguments[7].setNumber(multiplier);
  arguments[8].setString(texts[0].c_str());
  arguments[9].setBool(flag);
  arguments[10].setNumber(reason);
  Call("DisplayCombo", arguments, 11);
}

void MainHud::DisplayMessage(const char* category, int32_t count, const char* text, const char* amount,
                             const char* extra, int32_t number, int32_t rating) {
  std::string kind;
  std::string ratingText;
  // Any other rating leaves both strings empty, and the message is still sent.
  if (rating >= 1 && rating <= 3) {
    kind = kRatings[rating - 1].kind;
    ratingText = services_.GetText(kRatings[rating - 1].textId);
  }
  flinta::ASValue arguments[8];
  arguments[0].setString(category);
  arguments[1].setNumber(count);
  arguments[2].setString(text);
  arguments[3].setString(amount);
  arguments[4].setString(extra);
  arguments[5].setNumber(number);
  arguments[6].setString(kind.c_str());
  arguments[7].setString(ratingText.c_str());
  Call("DisplayMessage", arguments, 8);
}

void MainHud::DisplayStuntPerformance(const char* kind, const char* text) {
  flinta::ASValue arguments[2];
  arguments[0].setString(kind);
  arguments[1].setString(text);
  Call("DisplayStuntPerformance", arguments, 2);
}

void MainHud::ShowStuntPerfect() {
  // A string returned by value lives to the end of the full expression, so the pointer from
  // c_str() holds for the whole call.
  DisplayStuntPerformance(kRatings[0].kind, services_.GetText(kRatings[0].textId).c_str());
}
void MainHud::ShowStuntEarly() {
  DisplayStuntPerformance(kRatings[1].kind, services_.GetText(kRatings[1].textId).c_str());
}
void MainHud::ShowStuntLate() {
  DisplayStuntPerformance(kRatings[2].kind, services_.GetText(kRatings[2].textId).c_str());
}

void MainHud::ShowMiniPausePopUp() { services_.ShowMiniPausePopUp(); }

void MainHud::StartFinishAnimation(const char* kind, const char* text) {
  flinta::ASValue arguments[2];
  arguments[0].setString(kind);
  arguments[1].setString(text);
  Call("StartFinishAnimation", arguments, 2);
}

// Counts the marks below the old and the new speed and reports only a rise in that count. Were the
// marks 100 and 200, going from 90 to 210 would give 0 and 2 and raise one event, not two; slowing
// down raises none but lets a mark count again. A speed equal to a mark has not passed it.
void MainHud::ShowSpeed(float kmh) {
  if (!std::isfinite(kmh)) kmh = 0.0f;
  int32_t passedBefore = 0;
  int32_t passedNow = 0;
  for (float mark : kSpeedMarks) {
    passedBefore += shownSpeed_ > mark;
    passedNow += kmh > mark;
  }
  shownSpeed_ = kmh;
  if (passedNow > passedBefore) services_.OnSpeedEvent(kmh);
}

void MainHud::UpdateTimeCombo(uint32_t dtMs) {
  // The comparison keeps the unsigned subtraction from wrapping: with 10 ms left and a frame of 16
  // ms the result is 0.
  flashRemainingMs_ = flashRemainingMs_ > dtMs ? flashRemainingMs_ - dtMs : 0;
  const float fraction = services_.GetComboTimeFraction();
  // A fraction of zero is not sent to the movie, but the map below is updated either way.
  if (fraction > 0.0f) {
    flinta::ASValue arguments[2];
    arguments[0].setNumber(fraction);
    arguments[1].setBool(services_.IsComboTimerPaused());
    Call("UpdateTimeCombo", arguments, 2);
  }
  UpdateCarsMapPositions(dtMs);
}

void MainHud::UpdateCarsMapPositions(uint32_t dtMs) {
  const HudMission* mission = services_.GetCurrentMission();
  PoliceChase* chase = PoliceChase::Get();
  if (mission == nullptr || !mission->hasObjectives || mission->firstObjectiveType != kObjectiveGetaway ||
      chase == nullptr) {
    return;
  }
  float proximity = chase->GetDangerMean();
  int32_t mapState = chase->GetMapState();
  if (scriptedDanger_) {
    // The scripted level advances only here, so it stands still in frames where the checks above
    // return. The time step is capped to fit a signed int.
    dangerLevel_.StepEaseOut(static_cast<int32_t>(std::min<uint32_t>(dtMs, 0x7FFFFFFF)));
    proximity = dangerLevel_.current;
    if (proximity > kScriptedMapThreshold) mapState = kMapPoliceShown;
  }
  // Comes last so that it overrides both the chase's state and the scripted one.
  if (services_.IsLowEnd()) mapState = kMapLowEnd;
  flinta::ASValue arguments[4];
  arguments[0].setNumber(proximity);
  arguments[1].setNumber(mapState);
  arguments[2].setBool(scriptedDanger_);
  arguments[3].setBool(chase->IsLastCall());
  Call("UpdateCarsMapPositions", arguments, 4);
}

void MainHud::IntroMinimapInit() {
  StartScriptedDanger();
  kovo::log::Print("MainHud: the intro mini-map shows the scripted danger");
}

void MainHud::IntroMinimapStart(bool flag, int32_t durationMs) {
  // SetScriptedDanger makes the same check; this one also keeps the log line from reporting a
  // change that did not happen.
  if (!scriptedDanger_) return;
  SetScriptedDanger(flag, durationMs);
  kovo::log::Print("MainHud: the intro mini-map's danger goes to %.2f over %d ms", static_cast<double>(dangerLevel_.to),
                   static_cast<int>(durationMs));
}

void MainHud::IntroMinimapEnd() {
  StopScriptedDanger();
  kovo::log::Print("MainHud: the intro mini-map hands %.2f to the police chase", static_cast<double>(dangerLevel_.current));
}

void MainHud::StartScriptedDanger() {
  scriptedDanger_ = true;
  const int32_t duration = dangerLevel_.duration;
  dangerLevel_.SetTarget(kScriptedDangerTarget);
  // Put back after SetTarget, so the climb to 0.99 runs with the duration dangerLevel_ already
  // had.
  dangerLevel_.duration = duration;
}

void MainHud::SetScriptedDanger(bool flag, int32_t durationMs) {
  if (!scriptedDanger_) return;
  // r is 1 whenever the chase took this mission's distance; a missing objective or a chase
  // without a distance yet gives that value rather than a division by zero.
  float r = 1.0f;
  if (!flag) {
    const HudMission* mission = services_.GetCurrentMission();
    const PoliceChase* chase = PoliceChase::Get();
    if (mission != nullptr && mission->hasObjectives && chase != nullptr && chase->GetQteLoseDistance() != 0.0f &&
        mission->qteLoseDistance != 0.0f) {
      r = mission->qteLoseDistance / chase->GetQteLoseDistance();
    }
  }
  // Blends from 0.9 at r = 0 to 0.2 at r = 1, so a set flag, which leaves r at 1, gives 0.2 and a
  // ratio of 0.5 gives 0.55.
  const float target = kDangerNear + r * (kDangerFar - kDangerNear);
  dangerLevel_.duration = durationMs;
  dangerLevel_.SetTarget(target);
  // A zero duration puts the level on the target at once and marks the transition as finished,
  // rather than leaving it to a later step.
  if (durationMs == 0) {
    dangerLevel_.from = dangerLevel_.current = dangerLevel_.to = target;
    dangerLevel_.elapsed = 0;
    dangerLevel_.active = false;
  }
}

void MainHud::StopScriptedDanger() {
  scriptedDanger_ = false;
  // The chase receives the last scripted value as a sample, so its own danger continues from what
  // the map was showing.
  if (PoliceChase* chase = PoliceChase::Get()) chase->PushDangerSample(dangerLevel_.current);
}

// Builds two overlapping quads that sway sideways together while their opacities move in opposite
// directions. The cosine repeats about every 942 ms (150 * 2 pi).
std::array<kovo::video::PainterVertex, 8> MainHud::DangerQuads(float timeMs, float width, float height) {
  const float u = (std::cos(timeMs / 150.0f) + 1.0f) * 0.5f;
  // At u = 1 the first quad has alpha 255 and the second 0; at u = 0 they have 128 and 127.
  const uint32_t alpha = static_cast<uint32_t>(u * 255.0f + (1.0f - u) * 128.0f) & 0xFFu;
  const float s = std::max(0.0f, u * u * u * (u * (6.0f * u - 15.0f) + 10.0f));
  // The eased s maps to a shift between -0.1 and 0.1 of the width. At u = 0.5, s is 0.5 and the
  // shift 0; at u = 1 the shift is 0.1 and the first quad spans -0.1 to 0.7 of the width.
  const float w = s > 1.0f ? 0.1f : 0.1f * (2.0f * s - 1.0f);
  const uint32_t first = (alpha << 24) | 0x00FFFFFFu;
  const uint32_t second = ((255u - alpha) << 24) | 0x00FFFFFFu;
  auto quad = [&](float x0, float x1, float u0, float u1, uint32_t colour, kovo::video::PainterVertex* out) {
    // Corners go round the edge, not in strip order, and v[0] to v[3] are passed to DrawQuad in
    // this order.
    out[0] = {x0, 0.0f, 0.0f, u0, 0.0f, colour};
    out[1] = {x1, 0.0f, 0.0f, u1, 0.0f, colour};
    out[2] = {x1, height, 0.0f, u1, 1.0f, colour};
    out[3] = {x0, height, 0.0f, u0, 1.0f, colour};
  };
  std::array<kovo::video::PainterVertex, 8> vertices;
  quad(width * (w - 0.2f), width * (w + 0.6f), 0.0f, 0.4f, first, &vertices[0]);
  quad(width * (w + 0.3f), width * (w + 1.1f), 0.6f, 1.0f, second, &vertices[4]);
  return vertices;
}

void MainHud::RenderDanger(float dtMs) {
  const HudMission* mission = services_.GetCurrentMission();
  const PoliceChase* chase = PoliceChase::Get();
  if (mission == nullptr || !mission->hasObjectives || mission->firstObjectiveType != kObjectiveGetaway ||
      chase == nullptr || scriptedDanger_ || chase->GetMapState() < kMapPoliceShown) {
    return;
  }
  // The clock runs only in frames that pass the checks above, so the pulse resumes where it
  // stopped.
  g_dangerTimeMs += dtMs;
  if (!dangerMaterialTried_) {
    // Set before the attempt, so a failed build is not repeated in every frame; the quads are then
    // drawn without a SetMaterial call.
    dangerMaterialTried_ = true;
    auto material = std::make_unique<kovo::video::Material>();
    if (services_.BuildDangerMaterial(material.get())) dangerMaterial_ = std::move(material);
  }
  kovo::video::Painter* painter = services_.GetOverlayPainter();
  if (painter == nullptr) return;
  const std::array<kovo::video::PainterVertex, 8> v = DangerQuads(
      g_dangerTimeMs, static_cast<float>(services_.GetScreenWidth()), static_cast<float>(services_.GetScreenHeight()));
  if (dangerMaterial_ != nullptr) painter->SetMaterial(*dangerMaterial_);
  painter->DrawQuad(v[0], v[1], v[2], v[3]);
  painter->DrawQuad(v[4], v[5], v[6], v[7]);
  painter->Flush();
  std::puts("render danger");
}
