/*
 * Starts the "OnTimer" script on each expiry and counts expiries of all timers in one file-wide
 * counter.
 */
#include "game/level/timer_entity.h"

#include "game/level/script_host.h"

namespace {

int32_t sharedCounter = 0;

}  // namespace

int32_t TimerEntity::GetSharedCounter() { return sharedCounter; }

void TimerEntity::SetSharedCounter(int32_t value) { sharedCounter = value; }

void TimerEntity::ResetSharedCounter() {
  if (sharedCounter > 0) sharedCounter = 0;
}

TimerEntity::TimerEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

TimerEntity::~TimerEntity() = default;

void TimerEntity::Init() {
  orlet::Entity::Init();
  scripts_ = MakeEntityScripts(this);
  SetUpdateEnabled(true);
  // Without a positive timer the entity begins disabled, through the override below.
  if (GetTimer() <= 0) SetEnabled(false);
}

void TimerEntity::SetEnabled(bool enabled) {
  if (!enabled) {
    if (scripts_ != nullptr) scripts_->StopAll();
    SetTimer(0);
  }
  GameEntity::SetEnabled(enabled);
}

void TimerEntity::OnTimer() {
  // Negative counters stay untouched, and at INT32_MAX counting holds instead of overflowing.
  if (sharedCounter >= 0 && sharedCounter < INT32_MAX) ++sharedCounter;
  if (scripts_ != nullptr) scripts_->Start("OnTimer");
}
