/*
 * Drives the global game state stack through its free functions and compares the exact order of
 * the calls the states receive. The states of a test append to one log, and emptying it between
 * phases limits a comparison to the calls made since. A push acts at once, while a pop or a
 * collapse is a request that waits for the next step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/game_state.h"
#include "promo/ad_view_controller.h"
#include "promo/bridge_ads.h"

namespace {

// A state that writes each call into a shared log as "<name>.<call>".
class LoggingState : public GameState {
 public:
  LoggingState(const char* name, std::vector<std::string>* log, bool loaded = true)
      : loaded(loaded), m_name(name), m_log(*log) {}
  void Enter() override { Note("Enter"); }
  void Exit() override { Note("Exit"); }
  void UpdateState() override { Note("Update"); }
  void Draw() override { Note("Draw"); }
  void LoadStep() override { Note("LoadStep"); }
  bool IsLoaded() const override { return loaded; }
  const char* GetName() const override { return m_name; }

  // Public so that a test can finish the loading while the state is already on the stack.
  bool loaded;

 private:
  void Note(const char* call) { m_log.push_back(std::string(m_name) + "." + call); }
  const char* m_name;
  std::vector<std::string>& m_log;
};

class GameStateStackTest : public ::testing::Test {
 protected:
  // The stack outlives the fixture and its states refer to the fixture's log, so they are dropped
  // here, before log is destroyed. Requests left set would act in the next test's first step.
  void TearDown() override {
    GameStateStack& stack = GameStateStack::Get();
    stack.Clear();
    stack.popRequested = stack.collapseRequested = stack.debugScreenRequested = false;
  }
  std::shared_ptr<LoggingState> Make(const char* name, bool loaded = true) {
    return std::make_shared<LoggingState>(name, &log, loaded);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }
  std::vector<std::string> log;
};

TEST_F(GameStateStackTest, UnloadedStateGetsNoEnterAndIsNotDrawn) {
  PushGameState(Make("A"), false);
  auto loading = Make("B", false);
  PushStateAndEnter(loading);
  StepTopState();
  DrawTopState();
  EXPECT_EQ(Take(), (std::vector<std::string>{"A.Enter", "A.Exit", "B.LoadStep"}));
  loading->loaded = true;
  // Loading that ends between two steps brings Update and Draw without a late Enter.
  StepTopState();
  DrawTopState();
  EXPECT_EQ(Take(), (std::vector<std::string>{"B.Update", "B.Draw"}));
}

TEST_F(GameStateStackTest, PopRunsBeforeCollapseInOneStep) {
  PushGameState(Make("A"), false);
  PushStateAndEnter(Make("B"));
  PushStateAndEnter(Make("C"));
  Take();
  RequestPopState();
  GameStateStack::Get().collapseRequested = true;
  StepTopState();
  // The pop gives C.Exit and B.Enter, leaving A and B. The collapse then gives B.Exit and B.Enter
  // and drops A without a call, and the step ends with B.Update.
  EXPECT_EQ(Take(), (std::vector<std::string>{"C.Exit", "B.Enter", "B.Exit", "B.Enter", "B.Update"}));
  EXPECT_EQ(GameStateStack::Get().Size(), 1u);
  EXPECT_TRUE(GameStateStack::Get().IsTop("B"));
}

TEST_F(GameStateStackTest, PushWithoutKeepingOthersRemovesThemUncalled) {
  PushGameState(Make("A"), false);
  PushStateAndEnter(Make("B"));
  Take();
  PushGameState(Make("C"), false);
  // B was running, yet it gets no Exit when the push removes it.
  EXPECT_EQ(Take(), (std::vector<std::string>{"C.Enter"}));
  EXPECT_EQ(GameStateStack::Get().Size(), 1u);
}

TEST_F(GameStateStackTest, KeepingOthersCollapsesAtTheNextStep) {
  PushGameState(Make("A"), false);
  PushGameState(Make("B"), true);
  EXPECT_EQ(GameStateStack::Get().Size(), 2u);
  StepTopState();
  EXPECT_EQ(Take(), (std::vector<std::string>{"A.Enter", "A.Exit", "B.Enter", "B.Exit", "B.Enter", "B.Update"}));
  EXPECT_EQ(GameStateStack::Get().Size(), 1u);
  // A lone state is left running: no second Enter without an Exit.
  ReplaceStatesWithTop();
  EXPECT_TRUE(Take().empty());
}

// A banner a menu put up goes with every push, whether the others stay or not.
TEST_F(GameStateStackTest, EveryPushHidesTheAdvertisingBanner) {
  promo::AdViewController& ads = promo::AdViewController::sharedAdViewController();
  promo::InitAds();
  for (const bool keepOthers : {false, true}) {
    SCOPED_TRACE(keepOthers);
    // Attached again in each pass, as the push of the pass before has hidden the banner.
    ads.AttachView(true);
    ASSERT_TRUE(ads.view().attached);
    PushGameState(Make("next"), keepOthers);
    EXPECT_FALSE(ads.view().attached);
  }
  ads.ResetForTests();
  promo::ResetAdsForTests();
}

// The pop, the collapse, the step and the draw all have to cope with having no top state.
TEST_F(GameStateStackTest, EmptyStackIgnoresEveryRequest) {
  RequestPopState();
  GameStateStack::Get().collapseRequested = true;
  StepTopState();
  DrawTopState();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(GameStateStack::Get().IsTop("A"));
  EXPECT_FALSE(GameStateStack::Get().IsTopLoaded());
}

}  // namespace
