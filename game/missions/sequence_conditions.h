#pragma once

// The tests of the sequence engine: any or all of a list, the top game state (with the gameplay
// state's sub-state), an ActionScript method of a menu element, a player action heard since the
// sequence was loaded, and the always-true map-area change.

#include <memory>
#include <string>
#include <vector>

#include "game/cars/player_input.h"
#include "game/missions/sequence_manager.h"

class OrCondition : public SequenceCondition {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override;
  bool Evaluate() override;
  size_t GetCount() const { return conditions_.size(); }

 protected:
  std::vector<std::unique_ptr<SequenceCondition>> conditions_;
};

class AndCondition : public OrCondition {
 public:
  bool Evaluate() override;
};

class CheckGameStateCondition : public SequenceCondition {
 public:
  // The gameplay state's sub-states a sequence names; -1 for any other name.
  static int32_t GetSubStateNumber(const std::string& name);
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override {}
  bool Evaluate() override;

 private:
  std::string stateName_;
  std::string subStateName_;
  bool hasSubState_ = false;
  int32_t waitInit_ = 0;
};

class CheckMethodCondition : public SequenceCondition {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override {}
  bool Evaluate() override;

 private:
  std::string path_;
  std::string method_;
};

// Hears the player's input controller from its load on. A condition that outlives the player's car
// (its controller) stops hearing and its Clear does nothing; the condition leaves the controller
// when it goes first. Without a controller at load it hears nothing (as for an unknown action).
class UserActionCondition : public SequenceCondition, public kovo::cars::PlayerInputListener {
 public:
  ~UserActionCondition() override;
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override;
  void Clear() override;
  bool Evaluate() override { return happened_; }
  void OnUserAction(int32_t action, int32_t parameter);
  void OnPlayerInput(int32_t action, int32_t value) override { OnUserAction(action, value); }
  int32_t GetAction() const { return action_; }
  bool IsListening() const { return controller_ != nullptr && !lifetime_.expired(); }

 private:
  int32_t action_ = 0;
  int32_t parameter_ = 0;
  bool hasParameter_ = false;
  bool happened_ = false;
  kovo::cars::PlayerInputController* controller_ = nullptr;
  std::weak_ptr<const void> lifetime_;
};

class ChangeGameAreaCondition : public SequenceCondition {
 public:
  void Load(const pugi::xml_node& element, SequenceLoadContext& context) override {
    (void)element;
    (void)context;
  }
  void Clear() override {}
  bool Evaluate() override { return true; }
};
