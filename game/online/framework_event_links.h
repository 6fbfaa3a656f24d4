#pragma once

// The tournament award claims over the social framework: events loaded by id as the framework's
// event objects, and the player's award of an ended event asked of the social service.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/online/tournament_reward.h"

namespace socialframework {
class Event;
class OnlineEventData;
}

namespace kovo::online {

// Loads events through the framework; an answer never comes after the loader is gone.
class FrameworkEventLoader : public EventLoaderLink {
 public:
  FrameworkEventLoader() = default;
  ~FrameworkEventLoader() override;
  FrameworkEventLoader(const FrameworkEventLoader&) = delete;
  FrameworkEventLoader& operator=(const FrameworkEventLoader&) = delete;

  // Without a framework the answer fails at once.
  void LoadEvent(const std::string& eventId, std::function<void(bool ok, const TournamentEventInfo& event)> done) override;

  size_t GetLoadingCount() const { return loading_.size(); }

 private:
  struct Load {
    Load();
    ~Load();
    FrameworkEventLoader* owner = nullptr;
    std::unique_ptr<socialframework::Event> event;
    std::function<void(bool, const TournamentEventInfo&)> done;
  };
  static int32_t OnLoaded(void* load, int32_t success, const socialframework::OnlineEventData* data);
  void Finish(Load* load, bool success);
  void FreeFinished();

  std::vector<std::unique_ptr<Load>> loading_;
  // Loads whose answer ran inside their event's own dispatch: freed at the next call.
  std::vector<std::unique_ptr<Load>> finished_;
};

// What a claim shows of a loaded event: its name, category, the tournament's leaderboard and the
// challenge objective of its custom members ("objective"), when present.
TournamentEventInfo ReadEventInfo(const socialframework::Event& event);

// The award request: the player's award of the event from the social service ("/events/<id>/
// awards/me" under the anonymous account), blocking on a task worker; the answer is the award
// item's text. Not initialised: -1.
int32_t RequestEventAward(const std::string& eventId, std::string& answer);

}  // namespace kovo::online
