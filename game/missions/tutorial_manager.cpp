/*
 * Keeps the tutorials of the list file and runs the active ones frame by frame. Init loads the
 * overlay movie, reads the list into entries_ and starts the launch tutorials; StartTutorial puts
 * an entry into active_, and Update advances it, ends it and starts its next. The entries own the
 * tutorials, while active_ only points at them, so entries_ must outlive its use. The sequence
 * does the work of a tutorial, and the movie operations below reach the overlay through its root.
 * These do nothing until Init has made the menu.
 */
#include "game/missions/tutorial_manager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game_state.h"
#include "game/missions/quest_manager.h"
#include "game/missions/sequence_manager.h"
#include "game/profile/player_profile.h"
#include "game/race/race_stunt_link.h"
#include "game/ui/car_numbers.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/geometry.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace {

// Not owned: the manager constructed last is the one Get returns.
TutorialManager* g_tutorials = nullptr;

// Where the full-screen button waits while no dialog blocks input, and its size.
constexpr float kButtonAway = -100.0f;
constexpr double kButtonSize = 2000.0;

// The tutorial list names a few dozen tutorials: a larger file is no list and is refused before
// it is read.
constexpr uint32_t kMaxListBytes = 1u << 20;

// The found flag tells a missing file from a refused one. An oversized file gives found = true
// with an empty text, so Init still calls ReadList, which refuses the text as no XML document.
std::string ReadWholeFile(const char* name, bool* found) {
  *found = false;
  std::unique_ptr<kovo::stream::IStream> stream(kovo::stream::StreamMgr::GetInstance().Open(kovo::String(name)));
  if (stream == nullptr || stream->Open() == 0) return std::string();
  *found = true;
  // The limit itself is still allowed: 1048576 bytes are read, 1048577 are not.
  if (stream->GetSize() > kMaxListBytes) {
    kovo::log::Warning("tutorials: %s is larger than a tutorial list can be (%u bytes, at most %u); it is not read",
                       name, stream->GetSize(), kMaxListBytes);
    stream->Close();
    return std::string();
  }
  std::string text = kovo::stream::ReadWholeText(*stream);
  stream->Close();
  return text;
}

// Without a text manager the id itself is shown in place of the text.
std::string GetText(const std::string& id) {
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  return texts != nullptr ? texts->GetText(kovo::String(id.c_str())) : id;
}

}  // namespace

// --- Tutorials ---

void SequenceTutorial::Load(const pugi::xml_node& element) {
  // A missing element or attribute gives an empty name, since pugixml's null handles return empty
  // values.
  fileName_ = element.child("sequence").attribute("file").value();
}

void SequenceTutorial::Start() {
  Tutorial::Start();
  // The name of an earlier run must not survive, or IsFinished could ask about the wrong sequence
  // when there is no manager to load a new one.
  runningName_.clear();
  if (SequenceManager* sequences = SequenceManager::Get()) runningName_ = sequences->Load(fileName_);
}

// A sequence that cannot be found counts as finished. The tutorial then leaves active_ at the next
// Update and its next one starts, instead of holding the overlay open forever.
bool SequenceTutorial::IsFinished() {
  SequenceManager* sequences = SequenceManager::Get();
  Sequence* sequence = sequences != nullptr ? sequences->Find(runningName_) : nullptr;
  return sequence == nullptr || sequence->IsFinished();
}

std::unique_ptr<Tutorial> CreateTutorial(const char* type) {
  if (type != nullptr && std::strcmp(type, "sequence") == 0) return std::make_unique<SequenceTutorial>();
  return nullptr;
}

// --- Lifetime and frame ---

TutorialManager::TutorialManager(TutorialGameLinks& links)
    : links_(links),
      boostReminders_{"Tutorial_reminder_buy_boost_invencibility", "Tutorial_reminder_buy_boost_combo_ext",
                      "Tutorial_reminder_buy_boost_nitro"} {
  g_tutorials = this;
  RaceTutorialLink::Set(this);
}

TutorialManager::~TutorialManager() {
  Shutdown();
  // Each registration is cleared only if it still points here, so destroying an old manager leaves
  // a newer one registered.
  if (RaceTutorialLink::Get() == this) RaceTutorialLink::Set(nullptr);
  if (g_tutorials == this) g_tutorials = nullptr;
}

TutorialManager* TutorialManager::Get() { return g_tutorials; }

namespace {

// Event 1 of a user's dispatcher is its logout.
constexpr int32_t kLogoutEvent = 1;

socialframework::User* MainPlayer() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

// The main player's logout sends the overlay back to its start; the listener stays registered.
int32_t OnPlayerEvent(void* manager, int32_t result, const socialframework::OnlineEventData*) {
  // Any other result leaves the overlay as it is.
  if (result == 1) static_cast<TutorialManager*>(manager)->OnPlayerLogout();
  return 0;
}

}  // namespace

void TutorialManager::Init() {
  if (!initialised_) {
    menu_ = std::make_unique<FlashMenu>();
    const kovo::DataPaths* paths = kovo::DataPaths::Get();
    const std::string path = paths != nullptr ? paths->GetMenuPath(kMovieName) : kMovieName;
    menu_->Load(path.c_str());
    menu_->Update(1);
    // Takes the state the menu really has after loading, because Update touches the live set only
    // when live_ differs from the overlay's visibility.
    live_ = FlashMenu::IsLive(menu_.get());
    // The race's tap prompts live in the overlay's movie.
    RaceStuntLink::Instance().SetTutorialMovie(menu_->GetController());
    bool found = false;
    const std::string text = ReadWholeFile(kListFile, &found);
    if (found) {
      ReadList(text);
    } else {
      kovo::log::Print("tutorials: no %s; no tutorial can start", kListFile);
    }
    FlashElementHandle button(kFullScreenButton);
    if (button.IsValid()) {
      button.Get().setVisible(false);
      flinta::Point away;
      away.x = kButtonAway;
      away.y = kButtonAway;
      button.Get().setPosition(away);
      button.Get().setMember(flinta::String("width"), flinta::ASValue(kButtonSize));
      button.Get().setMember(flinta::String("height"), flinta::ASValue(kButtonSize));
    }
    // Without the social framework's users (offline, before the online start) no logout can come.
    if (socialframework::User* player = MainPlayer()) player->RegisterEventListener(kLogoutEvent, OnPlayerEvent, this);
    // Set even when no list was found, so later calls do not look for the file again; Shutdown
    // resets it.
    initialised_ = true;
  }
  // Walks a copy, because starting a tutorial runs other code while the loop is under way. On a
  // repeated Init, entries that are still active are refused and completed ones hand over to their
  // successors.
  const std::vector<std::string> launchIds = launchIds_;
  for (const std::string& id : launchIds) StartTutorial(id);
}

// Adds to the entries already there and does not replace them. When an id occurs twice,
// FindTutorial returns the first, so the later entry is never reached by id.
void TutorialManager::ReadList(const std::string& text) {
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) {
    kovo::log::RefuseDataFile(kListFile, "is not a readable XML document (no tutorial can start)");
    return;
  }
  const pugi::xml_node list = document.child("tutorials");
  for (pugi::xml_node element = list.child("tutorial"); element; element = element.next_sibling("tutorial")) {
    std::unique_ptr<Tutorial> tutorial = CreateTutorial(element.attribute("type").value());
    // An unknown type drops the whole element, its launch flag included. A next id that names it
    // finds nothing, and the chain stops there.
    if (tutorial == nullptr) continue;
    tutorial->Load(element);
    auto entry = std::make_unique<TutorialEntry>();
    entry->id = element.attribute("id").value();
    entry->next = element.attribute("next").value();
    entry->tutorial = std::move(tutorial);
    if (element.attribute("launch_on_init").as_bool()) launchIds_.push_back(entry->id);
    entries_.push_back(std::move(entry));
  }
  // Runs after the loop because a next id may name a tutorial further down the list.
  MarkChains();
}

// Marks whatever can be reached from a launch tutorial. With A launched, A to B and B to C, all
// three are chained; a D that no launch chain leads to is not. IsTutorialRunning and the start
// tracking depend on this mark.
void TutorialManager::MarkChains() {
  // A cycle of next ids is marked once around and then left.
  for (const std::string& launchId : launchIds_) {
    std::set<const TutorialEntry*> visited;
    // The insert fails on an entry already seen, which ends the walk: A to B to A marks A and B,
    // then stops.
    for (TutorialEntry* entry = FindTutorial(launchId); entry != nullptr && visited.insert(entry).second;
         entry = entry->next.empty() ? nullptr : FindTutorial(entry->next)) {
      entry->chained = true;
    }
  }
}

void TutorialManager::Update(int32_t elapsedMs) {
  if (menu_ != nullptr) {
    // The live set follows the state left by the previous frame: an overlay whose last tutorial
    // ends in the walk below leaves the set at the next Update.
    const bool visible = IsOverlayVisible();
    if (visible && !live_) {
      FlashMenu::AddToLiveSet(menu_.get());
      live_ = true;
    } else if (!visible && live_) {
      FlashMenu::RemoveFromLiveSet(menu_.get());
      live_ = false;
    }
  }
  // The pop-up lasts only while the pause state is on top.
  if (popUpShown_ && !GameStateStack::Get().IsTop(kStatePause)) popUpShown_ = false;
  // Only the tutorials active when the walk starts; those started during it run from the next frame.
  const std::list<TutorialEntry*> walk = active_;
  for (TutorialEntry* entry : walk) {
    // An entry that left active_ during the walk is passed over; the test compares pointers and
    // does not touch the entry.
    if (std::find(active_.begin(), active_.end(), entry) == active_.end()) continue;
    Tutorial& tutorial = *entry->tutorial;
    tutorial.Update(elapsedMs);
    // Read before End, and it wins over an abort: a tutorial that is both finished and aborted
    // still starts its next one.
    const bool finished = tutorial.IsFinished();
    if (!finished && !tutorial.IsAborted()) continue;
    active_.remove(entry);
    tutorial.End();
    // Must be cleared before the next one starts, since an active entry is refused. A tutorial
    // that names itself as next can only run again because of this.
    entry->active = false;
    kovo::log::Print("tutorials: %s ends (%s)", entry->id.c_str(), finished ? "finished" : "aborted");
    // An aborted tutorial breaks the chain; its next one is not started.
    if (finished && !entry->next.empty()) StartTutorial(entry->next);
  }
}

void TutorialManager::Render() {
  if (IsOverlayVisible()) menu_->Render();
}

int TutorialManager::OnInput(const InputActionEvent& event) {
  return IsOverlayVisible() ? menu_->Input(event) : 0;
}

// The menu test comes first, and Render and OnInput rely on it when they use menu_ without a test
// of their own.
bool TutorialManager::IsOverlayVisible() const { return menu_ != nullptr && (!active_.empty() || popUpShown_); }

void TutorialManager::Shutdown() {
  // The key is the same pointer Init passed when it registered the listener.
  if (socialframework::User* player = MainPlayer()) player->UnregisterListener(this);
  // The plain pointers go before the entries they point to.
  active_.clear();
  entries_.clear();
  launchIds_.clear();
  // The stunt link holds the controller of this menu, so it has to let go before the menu is
  // destroyed.
  if (menu_ != nullptr) RaceStuntLink::Instance().SetTutorialMovie(nullptr);
  menu_.reset();
  live_ = false;
  initialised_ = false;
}

// --- Tutorials ---

TutorialEntry* TutorialManager::FindTutorial(const std::string& id) {
  for (const std::unique_ptr<TutorialEntry>& entry : entries_) {
    if (entry->id == id) return entry.get();
  }
  return nullptr;
}

// Counts only chained tutorials. One started by id from outside the launch chains shows the
// overlay but leaves this false.
bool TutorialManager::IsTutorialRunning() const {
  for (const TutorialEntry* entry : active_) {
    if (entry->chained) return true;
  }
  return false;
}

// Completed tutorials are kept among the quest progress under their own ids. Without a profile
// nothing counts as done, so the tutorial starts.
bool TutorialManager::IsCompleted(const std::string& id) const {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  return profile != nullptr && profile->GetQuestProgress().IsCompleted(kovo::String(id.c_str()));
}

bool TutorialManager::StartTutorial(const std::string& id) {
  // A chain of done tutorials is followed at most once around the list.
  const bool result = StartTutorialFollowing(id, entries_.size());
  // Set even when nothing started, for instance for an unknown id.
  startAttempted_ = true;
  return result;
}

// Returns true only if a tutorial really started, which may be a successor of the one asked for.
bool TutorialManager::StartTutorialFollowing(const std::string& id, size_t successorsLeft) {
  if (!enabled_ || links_.IsWaitingForRaceStart()) return false;
  TutorialEntry* entry = FindTutorial(id);
  if (entry == nullptr) return false;
  if (IsCompleted(id)) {
    entry->active = false;
    if (links_.IsContentPackEnabled()) dlcGate_ = true;
    // The count ends a cycle of completed tutorials. With two entries, A to B to A, the calls see
    // A with 2 left, B with 1 and A with 0, and the last returns false.
    if (entry->next.empty() || successorsLeft == 0) return false;
    return StartTutorialFollowing(entry->next, successorsLeft - 1);
  }
  if (entry->tutorial == nullptr || entry->active) return false;
  // Runs before the entry joins active_, so code called from Start does not yet find this tutorial
  // among the active ones.
  entry->tutorial->Start();
  entry->active = true;
  active_.push_back(entry);
  kovo::log::Print("tutorials: %s starts", entry->id.c_str());
  if (entry->chained) links_.TrackTutorialStep(entry->id, kTrackStart);
  return true;
}

// --- Car hooks ---

void TutorialManager::OnCarStateChanged(int32_t state) {
  // The hooks walk a copy of active_, because a tutorial may react by starting another, which
  // would change the list during the loop.
  for (TutorialEntry* entry : std::list<TutorialEntry*>(active_)) entry->tutorial->OnCarStateChanged(state);
}

void TutorialManager::OnCarJump(int32_t jump) {
  for (TutorialEntry* entry : std::list<TutorialEntry*>(active_)) entry->tutorial->OnCarJump(jump);
}

void TutorialManager::OnCarEvent(int32_t event, float value) {
  for (TutorialEntry* entry : std::list<TutorialEntry*>(active_)) entry->tutorial->OnCarEvent(event, value);
}

void TutorialManager::OnPlayerLogout() { CallRoot("init", nullptr, 0); }

// --- Movie operations ---

void TutorialManager::CallRoot(const char* method, const flinta::ASValue* arguments, int count) {
  if (menu_ == nullptr || menu_->GetController() == nullptr) return;
  menu_->GetController()->getRoot().invokeMethod(method, arguments, count);
}

void TutorialManager::ShowDialog(int32_t characterId, const std::string& textId, const std::string& buttonTextId,
                                 int32_t distribution, bool showCharacter, bool blockInput) {
  if (menu_ == nullptr) return;
  std::string text = GetText(textId);
  QuestManager* quests = QuestManager::GetInstance();
  // Without a quest manager the search runs with tier 0.
  const kovo::String car = kovo::ui::FindBestCarUserCanBuy(quests != nullptr ? quests->GetLastOpenAreaTier() : 0);
  kovo::TextMgr::ReplaceFirst(text, "<best_car_to_buy>", car.c_str());
  const std::string button = GetText(buttonTextId);
  // The order is that of the parameters of the movie's ShowDialog. The two texts are locals that
  // outlive the call, so their pointers stay valid throughout it.
  const flinta::ASValue arguments[] = {
      flinta::ASValue(static_cast<double>(characterId)), flinta::ASValue(text.c_str()),
      flinta::ASValue(button.c_str()), flinta::ASValue(static_cast<double>(distribution)),
      flinta::ASValue(showCharacter)};
  CallRoot("ShowDialog", arguments, 5);
  // With false the button keeps its state: a block set by an earlier dialog lasts until
  // HideDialog.
  if (blockInput) {
    FlashElementHandle fullScreen(kFullScreenButton);
    if (fullScreen.IsValid()) fullScreen.Get().setVisible(true);
  }
}

void TutorialManager::HideDialog() {
  if (menu_ == nullptr) return;
  CallRoot("HideDialog", nullptr, 0);
  FlashElementHandle fullScreen(kFullScreenButton);
  if (fullScreen.IsValid()) fullScreen.Get().setVisible(false);
}

void TutorialManager::ShowArrow(float x, float y, const std::string& orientation) {
  if (menu_ == nullptr || menu_->GetController() == nullptr) return;
  const flinta::CharacterHandle arrow(menu_->GetController()->findCharacter(kArrowName, nullptr));
  if (arrow.getCharacter() == nullptr) return;
  arrow.setVisible(true);
  flinta::Point point;
  point.x = x;
  point.y = y;
  arrow.setPosition(point);
  // The orientation is the label of a frame in the arrow's clip, such as "down".
  arrow.gotoAndStop(orientation.c_str());
}

void TutorialManager::HideArrow() {
  if (menu_ == nullptr || menu_->GetController() == nullptr) return;
  const flinta::CharacterHandle arrow(menu_->GetController()->findCharacter(kArrowName, nullptr));
  if (arrow.getCharacter() != nullptr) arrow.setVisible(false);
}

void TutorialManager::RestrictTap(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (menu_ == nullptr) return;
  const flinta::ASValue arguments[] = {flinta::ASValue(static_cast<double>(x)), flinta::ASValue(static_cast<double>(y)),
                                       flinta::ASValue(static_cast<double>(w)), flinta::ASValue(static_cast<double>(h)),
                                       flinta::ASValue(false)};
  CallRoot("RestrictTap", arguments, 5);
  // While a tutorial is active, this makes TakesPlayerTaps true for the race. It stays set when
  // the tutorial ends; UnRestrictTap is what clears it.
  tapRestricted_ = true;
}

void TutorialManager::UnRestrictTap() {
  if (menu_ == nullptr) return;
  CallRoot("UnRestrictTap", nullptr, 0);
  tapRestricted_ = false;
}

void TutorialManager::OnEnterLoading() { CallRoot("OnEnterLoading", nullptr, 0); }

void TutorialManager::ShowMiniPausePopUp() {
  kovo::log::Print("tutorials: the mini pause pop-up shows");
  CallRoot("ShowMiniPausePopUp", nullptr, 0);
  // Makes the overlay visible even with no tutorial active.
  popUpShown_ = true;
}
