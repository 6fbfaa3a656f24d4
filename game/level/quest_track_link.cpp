/*
 * Answers the track's questions about the current mission by asking the quest services afresh on
 * each call, so no mission data is cached here. The constructor installs the object as both
 * mission link and tier source, and the destructor withdraws it. The services are held by
 * reference and must outlive the link.
 */
#include "game/level/quest_track_link.h"

#include "game/level/racer_entity.h"

QuestTrackLink::QuestTrackLink(QuestServices& quests) : quests_(quests) {
  TrackMissionLink::Set(this);
  MissionTierSource::Set(this);
}

QuestTrackLink::~QuestTrackLink() {
  // Each slot is cleared only while it still points here, so a link installed later stays.
  if (TrackMissionLink::Get() == this) TrackMissionLink::Set(nullptr);
  if (MissionTierSource::Get() == this) MissionTierSource::Set(nullptr);
}

uint32_t QuestTrackLink::GetKind() {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  return quest != nullptr ? quest->kind : 0;
}

int32_t QuestTrackLink::GetTier() {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  return quest != nullptr ? quest->tier : 1;
}

const std::vector<LevelDesignStep>& QuestTrackLink::GetSteps() {
  // Static, so the returned reference stays valid after the call.
  static const std::vector<LevelDesignStep> kNoSteps;
  if (quests_.GetCurrentQuest() == nullptr) return kNoSteps;
  return quests_.GetLevelDesign();
}

int32_t QuestTrackLink::GetFirstStep() {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  return quest != nullptr ? quest->firstStep : 0;
}

int32_t QuestTrackLink::GetLastStep() {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  // With first step 0, a last step of -1 makes an empty range.
  return quest != nullptr ? quest->lastStep : -1;
}

bool QuestTrackLink::UsesBalancing() {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  return quest != nullptr && quest->firstObjectiveKind == QuestInfo::kObjectiveHighScore &&
         quest->kind != QuestInfo::kTutorialKind && quest->hasLinkedRecord;
}

void QuestTrackLink::CheckDistanceObjective() {
  if (quests_.GetCurrentQuest() != nullptr) quests_.CheckDistanceObjective();
}

// The rewards are passed on without a mission check; the quest manager decides whether they count.
void QuestTrackLink::AddCoins(double amount) { quests_.AddCoins(amount); }

void QuestTrackLink::AddCash(double amount) { quests_.AddCash(amount); }

void QuestTrackLink::AddPoints(float points) { quests_.AddPoints(points); }

bool QuestTrackLink::CheckSpeedTrap(RacerEntity* car) {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  RaceManagerLink* race = RaceManagerLink::Get();
  if (quest == nullptr || quest->firstObjectiveKind != QuestInfo::kObjectiveSpeed || car == nullptr ||
      race == nullptr || race->GetPlayerRacer() != car) {
    return false;
  }
  // Strictly faster: at a threshold of 200, a speed of 200 fails and 201 counts. Nothing here
  // remembers a counted car, so each successful call counts again.
  if (!(car->GetSpeed() > quest->speedThreshold)) return false;
  quests_.CountSpeedTrap();
  return true;
}

int32_t QuestTrackLink::GetCountedPickupKind() {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  return quest != nullptr ? quest->countedPickupKind : 0;
}

bool QuestTrackLink::GetCurrentTier(int32_t* tier) {
  const QuestInfo* quest = quests_.GetCurrentQuest();
  // On false the caller's tier is left untouched, whereas GetTier falls back to 1.
  if (quest == nullptr || tier == nullptr) return false;
  *tier = quest->tier;
  return true;
}
