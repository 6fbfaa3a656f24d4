/*
 * Switches, steps and draws the game's screens, held on one process-wide stack. Push, pop and
 * collapse call Exit and Enter around each change of the top. Pops and collapses can also be
 * raised as flags, which wait for the next StepTopState or DrawTopState, so a state can ask for
 * its own removal from inside its update without being destroyed under the running call.
 */
#include "game/app/game_state.h"

#include <cstring>
#include <utility>

#include "promo/bridge_ads.h"

namespace {

// The pop and collapse requests, checked before each step and draw; the pop runs first.
void HonourRequests() {
  GameStateStack& stack = GameStateStack::Get();
  if (stack.popRequested) {
    // Cleared before the pop, because the Exit or Enter it calls may raise a new request, which
    // must survive until the next step or draw.
    stack.popRequested = false;
    PopStateAndEnter();
  }
  if (stack.collapseRequested) {
    stack.collapseRequested = false;
    ReplaceStatesWithTop();
  }
}

}  // namespace

GameStateStack& GameStateStack::Get() {
  static GameStateStack stack;
  return stack;
}

GameStatePtr GameStateStack::TakeTop() {
  if (m_states.empty()) return nullptr;
  GameStatePtr top = std::move(m_states.back());
  m_states.pop_back();
  return top;
}

bool GameStateStack::IsTop(const char* name) const {
  const GameState* top = Top();
  return top != nullptr && name != nullptr && std::strcmp(top->GetName(), name) == 0;
}

GameState* GameStateStack::Find(const char* name) const {
  if (name == nullptr) return nullptr;
  // Walks from the back, so of two states with the same name the one pushed last is found.
  for (auto it = m_states.rbegin(); it != m_states.rend(); ++it) {
    if (std::strcmp((*it)->GetName(), name) == 0) return it->get();
  }
  return nullptr;
}

bool GameStateStack::IsTopLoaded() const {
  const GameState* top = Top();
  return top != nullptr && top->IsLoaded();
}

void PushStateAndEnter(GameStatePtr state) {
  if (state == nullptr) return;
  GameStateStack& stack = GameStateStack::Get();
  if (GameState* top = stack.Top()) top->Exit();
  // Taken before the move leaves the parameter null; the stack's reference keeps the object alive.
  GameState* pushed = state.get();
  stack.Push(std::move(state));
  // A state still loading gets no Enter here; StepTopState calls its LoadStep and makes no Enter
  // call of its own.
  if (pushed->IsLoaded()) pushed->Enter();
}

void PopStateAndEnter() {
  GameStateStack& stack = GameStateStack::Get();
  GameState* top = stack.Top();
  if (top == nullptr) return;
  top->Exit();
  // Keep the popped state alive until the call on it has returned.
  GameStatePtr popped = stack.TakeTop();
  if (GameState* below = stack.Top()) {
    if (below->IsLoaded()) below->Enter();
  }
}

void PushGameState(GameStatePtr state, bool keepOthers) {
  GameStateStack& stack = GameStateStack::Get();
  if (keepOthers) {
    // Deferred, so the states below outlive this call; the other branch drops the stack's
    // references at once.
    stack.collapseRequested = true;
  } else {
    stack.Clear();
  }
  // A banner a menu showed does not stay over the next screen.
  promo::HideAds();
  PushStateAndEnter(std::move(state));
}

void ReplaceStatesWithTop() {
  GameStateStack& stack = GameStateStack::Get();
  GameStatePtr top = stack.TakeTop();
  if (top == nullptr) return;
  // A state left alone keeps running: it gets Enter again only after the Exit it was given here.
  const bool othersRemoved = !stack.IsEmpty();
  if (othersRemoved) {
    // Exit comes before Clear because the top may still use a world that a state below it owns.
    top->Exit();
    stack.Clear();
  }
  GameState* kept = top.get();
  stack.Push(std::move(top));
  if (othersRemoved && kept->IsLoaded()) kept->Enter();
}

void RequestPopState() { GameStateStack::Get().popRequested = true; }

void StepTopState() {
  HonourRequests();
  // Read after the requests are honoured, since a pop or collapse can replace the top.
  GameState* top = GameStateStack::Get().Top();
  if (top == nullptr) return;
  if (top->IsLoaded()) {
    top->UpdateState();
  } else {
    top->LoadStep();
  }
}

void DrawTopState() {
  HonourRequests();
  GameState* top = GameStateStack::Get().Top();
  if (top != nullptr && top->IsLoaded()) top->Draw();
}

std::string& PendingMenuSection() {
  static std::string section;
  return section;
}

bool& FirstMainMenuEntry() {
  static bool first = true;
  return first;
}
