#pragma once

// A game state that only has a name, for tests that need states on the stack: it counts its
// entries, records the commands it is sent and reports itself active as the test sets it.

#include <string>
#include <vector>

#include "game/app/game_state.h"

class NamedState : public GameState {
 public:
  explicit NamedState(const char* name, int active = 1) : active(active), name_(name) {}
  void Enter() override { ++entered; }
  void Exit() override {}
  void UpdateState() override {}
  void Draw() override {}
  void OnCommand(const char* command) override { commands.push_back(command); }
  const char* GetName() const override { return name_; }
  int IsActive() const override { return active; }

  int active;
  int entered = 0;
  std::vector<std::string> commands;

 private:
  const char* name_;
};
