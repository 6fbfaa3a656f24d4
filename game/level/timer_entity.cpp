#include "game/level/timer_entity.h"

#include "game/level/script_host.h"

TimerEntity::TimerEntity(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

TimerEntity::~TimerEntity() = default;

void TimerEntity::Init() {
  orlet::Entity::Init();
  scripts_ = MakeEntityScripts(this);
  SetUpdateEnabled(true);
  if (GetTimer() <= 0) SetEnabled(false);
}

void TimerEntity::SetEnabled(bool enabled) {
  if (!enabled) {
    if (scripts_ != nullptr) scripts_->StopThreads();
    SetTimer(0);
  }
  GameEntity::SetEnabled(enabled);
}

void TimerEntity::OnTimer() {
  if (scripts_ != nullptr) scripts_->Call("OnTimer");
}
