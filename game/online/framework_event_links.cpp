/*
 * Loads tournament events by id and claims a player's award for one. Each LoadEvent call puts an
 * entry in loading_ that owns the event and the caller's callback; the event's load signal comes
 * back through OnLoaded to Finish, which reads the event and answers. The entry then waits in
 * finished_, because the event that sent the signal can't be destroyed while it is still
 * dispatching. RequestEventAward is separate and shares no state with the loader.
 */
#include "game/online/framework_event_links.h"

#include <algorithm>
#include <cstdio>

#include "game/online/online_links.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "social_framework/event.h"
#include "social_framework/framework.h"

namespace kovo::online {

// Defined here because the header only forward-declares Event, and deleting a unique_ptr to it
// needs the complete type.
FrameworkEventLoader::Load::Load() = default;
FrameworkEventLoader::Load::~Load() = default;

FrameworkEventLoader::~FrameworkEventLoader() {
  // Entries in finished_ need no such call, as Finish has already unregistered them.
  for (auto& load : loading_) load->event->UnregisterListener(load.get());
}

void FrameworkEventLoader::FreeFinished() { finished_.clear(); }

void FrameworkEventLoader::LoadEvent(const std::string& eventId,
                                     std::function<void(bool, const TournamentEventInfo&)> done) {
  FreeFinished();
  if (socialframework::Framework::GetMaravel() == nullptr || eventId.empty()) {
    if (done) done(false, TournamentEventInfo());
    return;
  }
  auto load = std::make_unique<Load>();
  load->owner = this;
  load->event = std::make_unique<socialframework::Event>(eventId);
  load->done = std::move(done);
  Load* started = load.get();
  load->event->AddLoadListener(&FrameworkEventLoader::OnLoaded, started);
  loading_.push_back(std::move(load));
  // A load refused at once answers inside this call: the entry is already in place.
  started->event->Load();
}

int32_t FrameworkEventLoader::OnLoaded(void* load, int32_t success, const socialframework::OnlineEventData*) {
  auto* entry = static_cast<Load*>(load);
  entry->owner->Finish(entry, success != 0);
  return 0;
}

void FrameworkEventLoader::Finish(Load* load, bool success) {
  auto found = std::find_if(loading_.begin(), loading_.end(), [load](const auto& entry) { return entry.get() == load; });
  // An entry that has already been answered is no longer in loading_, so a repeated signal for it
  // is ignored.
  if (found == loading_.end()) return;
  std::unique_ptr<Load> taken = std::move(*found);
  loading_.erase(found);
  taken->event->UnregisterListener(taken.get());
  const TournamentEventInfo info = success ? ReadEventInfo(*taken->event) : TournamentEventInfo();
  if (!success) std::printf("online: event %s could not be loaded\n", taken->event->GetId().c_str());
  // Taken out before the entry moves to finished_, so the callback can run last, once both lists
  // are settled.
  auto done = std::move(taken->done);
  // The event is inside its own dispatch: it goes at the next call or with the loader.
  finished_.push_back(std::move(taken));
  if (done) done(success, info);
}

TournamentEventInfo ReadEventInfo(const socialframework::Event& event) {
  TournamentEventInfo info;
  info.name = event.name;
  info.category = event.category;
  if (const socialframework::Tournament* tournament = event.GetTournament()) {
    info.hasTournament = true;
    info.leaderboardId = tournament->GetLeaderboardId();
  }
  const Json::Value& extra = event.GetExtra();
  // The object test comes first because looking up a member by name is not valid on other JSON
  // types such as text. A missing "objective" reads as null, fails isString and leaves the field
  // as it was.
  if (extra.isObject() && extra["objective"].isString()) info.objective = extra["objective"].asString();
  return info;
}

// Returns 0 with an empty answer when the service lists no award, so a caller must check the text
// as well as the result. With several items only the first is written.
int32_t RequestEventAward(const std::string& eventId, std::string& answer) {
  answer.clear();
  ostrum::Ostrum_Maravel* maravel = socialframework::Framework::GetMaravel();
  if (maravel == nullptr) return -1;
  ostrum::SocialList items;
  const int32_t result = maravel->ClaimEventAward(kAnonymousAccount, &items, eventId, false, nullptr, nullptr);
  if (result != 0) return result;
  if (items.empty()) return 0;
  Json::FastWriter writer;
  answer = writer.write(items.front().GetValue());
  return 0;
}

}  // namespace kovo::online
