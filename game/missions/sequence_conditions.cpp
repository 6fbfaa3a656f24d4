/*
 * Implements the tests that sequence nodes poll through Evaluate. Composite tests load their
 * children through the shared loader and stop at the first child that settles the answer. The game
 * state and menu tests read the current state at each call, while the player action test is told
 * of events by the input controller and remembers a match. That last test registers itself at
 * load, so it must be cleared before it goes.
 */
#include "game/missions/sequence_conditions.h"

#include <cstring>

#include "game/app/game_state.h"
#include "game/app/input_map.h"
#include "game/race/gameplay_state.h"
#include "game/ui/flash_element_handle.h"

namespace {

struct SubStateName {
  const char* name;
  int32_t number;
};
// The numbers are compared with GameplayState::GetSubState and are not table positions:
// "subStateEndRace" is fourth but has 7.
constexpr SubStateName kSubStateNames[] = {
    {"subStateInit", 0},
    {"subStateIntro", 1},
    {"subStatePlaying", 2},
    {"subStateEndRace", 7},
};

}  // namespace

// --- OR, AND ---

void OrCondition::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  // Children of unknown type or nested too deep are left out and take no part in the result.
  for (pugi::xml_node child = element.child("condition"); child; child = child.next_sibling("condition")) {
    if (std::unique_ptr<SequenceCondition> condition = LoadSequenceCondition(child, context)) {
      conditions_.push_back(std::move(condition));
    }
  }
}

void OrCondition::Clear() {
  for (std::unique_ptr<SequenceCondition>& condition : conditions_) ReleaseSequenceCondition(condition);
  conditions_.clear();
}

// Children after the first true one are not evaluated in that call; an empty list gives false.
bool OrCondition::Evaluate() {
  for (std::unique_ptr<SequenceCondition>& condition : conditions_) {
    if (condition->Evaluate()) return true;
  }
  return false;
}

// Loading and clearing come from OrCondition. An empty list gives true, the opposite of OR.
bool AndCondition::Evaluate() {
  for (std::unique_ptr<SequenceCondition>& condition : conditions_) {
    if (!condition->Evaluate()) return false;
  }
  return true;
}

// --- CheckGameState ---

int32_t CheckGameStateCondition::GetSubStateNumber(const std::string& name) {
  for (const SubStateName& entry : kSubStateNames) {
    if (name == entry.name) return entry.number;
  }
  return -1;
}

void CheckGameStateCondition::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  if (pugi::xml_node state = element.child("GameState")) {
    stateName_ = state.attribute("name").value();
    if (pugi::xml_attribute subState = state.attribute("substate")) {
      subStateName_ = subState.value();
      hasSubState_ = true;
    }
  }
  if (pugi::xml_node waitInit = element.child("waitInit")) waitInit_ = waitInit.attribute("value").as_int();
}

bool CheckGameStateCondition::Evaluate() {
  GameState* top = GameStateStack::Get().Top();
  if (top == nullptr) return false;
  // Just the value 1 asks for an active state; any other value skips this check.
  if (waitInit_ == 1 && top->IsActive() != 1) return false;
  const bool nameMatch = stateName_ == top->GetName();
  // The sub-state is considered while the gameplay state is on top; for other states the name
  // decides. With "subStatePlaying" the current sub-state has to be 2. A sub-state name outside
  // the table falls back to the name comparison.
  if (!hasSubState_ || std::strcmp(top->GetName(), kStateGamePlay) != 0) return nameMatch;
  const int32_t number = GetSubStateNumber(subStateName_);
  if (number < 0) return nameMatch;
  const GameplayState* gameplay = GameplayState::GetCurrent();
  return gameplay != nullptr && gameplay->GetSubState() == number;
}

// --- CheckMethod ---

void CheckMethodCondition::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  path_ = element.child("UIAddress").attribute("value").value();
  method_ = element.child("method").attribute("value").value();
}

bool CheckMethodCondition::Evaluate() {
  // The element is looked up again at each evaluation, so a menu opened after the load can still
  // be found. Until then the test is false, as it is when the call fails.
  const FlashElementHandle element(path_.c_str());
  if (!element.Get().isValid()) return false;
  flinta::ASValue result;
  if (!element.Get().invokeMethod(method_.c_str(), nullptr, 0, &result)) return false;
  return result.toBool();
}

// --- UserAction ---

UserActionCondition::~UserActionCondition() { Clear(); }

void UserActionCondition::Load(const pugi::xml_node& element, SequenceLoadContext& context) {
  (void)context;
  hasParameter_ = false;
  if (pugi::xml_attribute action = element.attribute("action")) action_ = GetGameInputByName(action.value());
  if (pugi::xml_attribute parameter = element.attribute("param")) {
    parameter_ = parameter.as_int();
    hasParameter_ = true;
  }
  happened_ = false;
  // Leaves a controller from an earlier load before registering again, so a reload does not leave
  // a stale registration.
  Clear();
  controller_ = kovo::cars::PlayerInputController::GetInstance();
  if (controller_ == nullptr) return;
  lifetime_ = controller_->GetLifetime();
  controller_->AddListener(this);
}

void UserActionCondition::Clear() {
  // An expired token means the controller is gone and the pointer must not be followed. Resetting
  // both members makes a second Clear harmless, which the destructor relies on.
  if (controller_ != nullptr && !lifetime_.expired()) controller_->RemoveListener(this);
  controller_ = nullptr;
  lifetime_.reset();
}

// A match is latched until the next Load, so an action between two evaluations is not missed. With
// a "param" of 1, the same action with 0 is ignored; without "param" any value counts.
void UserActionCondition::OnUserAction(int32_t action, int32_t parameter) {
  if (action != action_) return;
  if (!hasParameter_ || parameter == parameter_) happened_ = true;
}
