#pragma once

// A quest manager as the race tests need it: installed as the race's quest link while it lives,
// with a current quest the test sets and the run's end kept as the link is told it.

#include "game/race/quest_link.h"

class ScriptedQuestLink : public QuestLink {
 public:
  ScriptedQuestLink() {
    previous_ = QuestLink::Get();
    QuestLink::Set(this);
    quest.questId = "quest_test";
    quest.state = Quest::kStateStarted;
  }
  ~ScriptedQuestLink() override { QuestLink::Set(previous_); }
  ScriptedQuestLink(const ScriptedQuestLink&) = delete;
  ScriptedQuestLink& operator=(const ScriptedQuestLink&) = delete;

  Quest* GetCurrentQuest() override { return current; }
  void ClearCurrentQuest() override { current = nullptr; }
  bool IsQuestEnded() override { return ended; }
  bool WasQuestWon() override { return won; }
  void Update(uint32_t elapsedMs) override { steppedMs += elapsedMs; }
  void CompleteQuest(const kovo::String& questId) override {
    (void)questId;
    ended = true;
    won = true;
  }
  void FailQuest(const kovo::String& questId) override {
    (void)questId;
    ended = true;
    won = false;
  }
  bool IsStuntTargetReached(uint32_t extra) override { return extra >= stuntTarget; }
  bool HasGetawayObjective() override { return false; }
  bool HasJumpsObjective() override { return false; }
  bool HasDestructionObjective() override { return false; }
  bool IsHighScoreQuest() override { return false; }
  bool IsGetAwayBossFight() override { return false; }
  float GetRemainingDistance() override { return 0.0f; }
  float GetRemainingTime() override { return 1.0e9f; }
  void AddTimeLimit(float seconds) override { (void)seconds; }

  Quest quest;
  Quest* current = &quest;
  bool ended = false;
  bool won = false;
  uint32_t steppedMs = 0;
  uint32_t stuntTarget = UINT32_MAX;

 private:
  QuestLink* previous_ = nullptr;
};
