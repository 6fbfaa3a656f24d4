#pragma once

// The tutorials: the overlay movie "MainTutorial.swf" and the list "tutorial_list.xml". The
// manager starts tutorials by id (a tutorial the profile has done is skipped for its successor),
// runs each as a sequence, chains a finished one to its next, gives the sequence nodes their movie
// operations (dialog, arrow, tap fence) and shows the overlay exactly while a tutorial runs or the
// mini pause pop-up is up. At fixed moments of the game (mission ends, the main menu, the map, the
// boost shop, purchases) it starts tutorials, reminders and story sequences. Game thread only.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "game/race/race_tutorial_link.h"

struct InputActionEvent;
class FlashMenu;
struct Quest;
class QuestManager;
namespace flinta {
class ASValue;
}

// What the tutorials need of the game above the missions (the game states, the content packs, the
// online layer). The game installs its links.
class TutorialGameLinks {
 public:
  virtual ~TutorialGameLinks() = default;
  // The loading state on top: the state that follows it (0 splash, 1 main menu, 2 gameplay);
  // false when the top state is not the loading state.
  virtual bool SetStateAfterLoading(int32_t nextState) = 0;
  // The gameplay state's intro pause; nothing outside a race.
  virtual void SetIntroPaused(bool paused) = 0;
  // The player's car waits for the graded race start.
  virtual bool IsWaitingForRaceStart() = 0;
  // The race intro's two switches of the global tuning record.
  virtual void SetRaceIntro(bool on, bool withBoost) = 0;
  // Event tracking: a tutorial step (52244 start, 52245 end) and a mission report.
  virtual void TrackTutorialStep(const std::string& tutorialId, int32_t step) = 0;
  virtual void TrackMissionPlayed(int32_t result) = 0;
  // The content-pack manager's enable flag.
  virtual bool IsContentPackEnabled() = 0;
  // Online: the player belongs to a clan.
  virtual bool IsInClan() = 0;
  // The main menu's movie offers the rating.
  virtual void ShowRateThisGame() = 0;
};

// A tutorial kind: the elapsed time since its start and its hooks into the player's car.
class Tutorial {
 public:
  virtual ~Tutorial() = default;
  virtual void Load(const pugi::xml_node& element) = 0;
  virtual void End() {}
  virtual void Start() { elapsedMs_ = 0; }
  virtual bool IsFinished() = 0;
  virtual bool IsAborted() { return false; }
  virtual void OnCarStateChanged(int32_t state) { (void)state; }
  virtual void OnCarJump(int32_t jump) { (void)jump; }
  virtual void OnCarEvent(int32_t event, float value) {
    (void)event;
    (void)value;
  }
  virtual void Update(int32_t elapsedMs) { elapsedMs_ += elapsedMs; }
  int64_t GetElapsedMs() const { return elapsedMs_; }

 private:
  int64_t elapsedMs_ = 0;
};

// A tutorial that is one sequence file.
class SequenceTutorial : public Tutorial {
 public:
  void Load(const pugi::xml_node& element) override;
  void Start() override;
  bool IsFinished() override;
  const std::string& GetFileName() const { return fileName_; }
  const std::string& GetRunningName() const { return runningName_; }

 private:
  std::string fileName_;
  std::string runningName_;
};

// The tutorial of a "type" ("sequence"); null for any other.
std::unique_ptr<Tutorial> CreateTutorial(const char* type);

struct TutorialEntry {
  std::string id;
  std::string next;
  std::unique_ptr<Tutorial> tutorial;
  bool active = false;
  bool chained = false;
};

class TutorialManager : public RaceTutorialLink {
 public:
  static constexpr const char* kMovieName = "MainTutorial.swf";
  static constexpr const char* kListFile = "tutorial_list.xml";
  static constexpr const char* kFullScreenButton = "Tutorial:Main/btnFullScreen";
  static constexpr const char* kArrowName = "mc_arrow";
  static constexpr int32_t kTrackStart = 52244;
  static constexpr int32_t kTrackEnd = 52245;
  // The profile statistics the triggers keep.
  static constexpr const char* kStatGetawayLosses = "getawayMissionsLostInARow";
  static constexpr const char* kStatMissionsWithoutPopup = "missionsWithoutPopup";
  static constexpr const char* kStatReviewCount = "missionsCompletedForReviewDialog";
  static constexpr const char* kStatTimesEmptyEnergy = "timesEmptyEnergy";
  static constexpr const char* kStatRaceCount = "raceCount";

  // Not owned; the links stay for the manager's life.
  explicit TutorialManager(TutorialGameLinks& links);
  ~TutorialManager() override;
  TutorialManager(const TutorialManager&) = delete;
  TutorialManager& operator=(const TutorialManager&) = delete;
  static TutorialManager* Get();

  // The first call makes the overlay and reads the list; every call starts the launch tutorials.
  void Init();
  // The same with a list text in memory (the tests' and the fuzzer's way in).
  void ReadList(const std::string& text);
  void Update(int32_t elapsedMs);
  void Render();
  int OnInput(const InputActionEvent& event);
  bool IsOverlayVisible() const;
  void Shutdown();

  bool StartTutorial(const std::string& id);
  TutorialEntry* FindTutorial(const std::string& id);
  bool HasTutorial(const std::string& id) { return FindTutorial(id) != nullptr; }
  bool HasActiveTutorials() const { return !active_.empty(); }
  bool IsTutorialRunning() const;
  // Tutorials switched on (none start otherwise).
  bool IsEnabled() const { return enabled_; }
  void SetDlcGate(bool open) { dlcGate_ = open; }
  bool IsDlcGateOpen() const { return dlcGate_; }
  bool WasStartAttempted() const { return startAttempted_; }
  // Init has made the overlay and read the list.
  bool IsInitialised() const { return initialised_; }
  bool IsTapRestricted() const { return tapRestricted_; }
  bool IsPopUpShown() const { return popUpShown_; }
  bool IsReviewRequested() const { return reviewRequested_; }
  const std::list<std::unique_ptr<TutorialEntry>>& GetEntries() const { return entries_; }
  const std::vector<std::string>& GetLaunchIds() const { return launchIds_; }
  // The overlay's menu; null before Init.
  FlashMenu* GetMenu() const { return menu_.get(); }
  TutorialGameLinks& GetLinks() const { return links_; }

  // The race: the player's car's notices reach every active tutorial; a running tutorial that
  // fences taps takes the player's taps.
  void OnCarStateChanged(int32_t state) override;
  void OnCarJump(int32_t jump) override;
  void OnCarEvent(int32_t event, float value) override;
  bool TakesPlayerTaps() const override { return HasActiveTutorials() && tapRestricted_; }
  // The main player logged out: the movie starts over.
  void OnPlayerLogout();

  // Movie operations; nothing without the menu.
  void ShowDialog(int32_t characterId, const std::string& textId, const std::string& buttonTextId,
                  int32_t distribution, bool showCharacter, bool blockInput);
  void HideDialog();
  void ShowArrow(float x, float y, const std::string& orientation);
  void HideArrow();
  void RestrictTap(int32_t x, int32_t y, int32_t w, int32_t h);
  void UnRestrictTap();
  void OnEnterLoading();
  void ShowMiniPausePopUp() override;

  // Triggers.
  void OnQuestCompleted(Quest* quest);
  void OnQuestFailed(Quest* quest);
  void OnMainMenuReady(bool normalEntry);
  void OnEnterMainMenuMap();
  void OnEnterBuyBoostScreen(const std::string& questId);
  void OnCarBought();
  void OnUpgradeBought();

 private:
  bool StartTutorialFollowing(const std::string& id, size_t successorsLeft);
  void MarkChains();
  void CallRoot(const char* method, const flinta::ASValue* arguments, int count);
  bool IsCompleted(const std::string& id) const;
  int64_t GetStat(const char* name) const;
  void SetStat(const char* name, int64_t value);
  bool StartTier(const char* format, int32_t tier);
  // The three upgrade levels of the owned record of the garage's selected car, whose id goes to
  // carId; false (levels 0) when no car is selected or the player does not own it.
  bool ReadSelectedCarLevels(int32_t levels[3], std::string* carId);

  TutorialGameLinks& links_;
  std::list<std::unique_ptr<TutorialEntry>> entries_;
  std::list<TutorialEntry*> active_;
  std::vector<std::string> launchIds_;
  std::string boostReminders_[3];
  std::unique_ptr<FlashMenu> menu_;
  bool enabled_ = true;
  bool tapRestricted_ = false;
  bool startAttempted_ = false;
  bool dlcGate_ = false;
  bool live_ = false;
  bool initialised_ = false;
  bool reviewRequested_ = false;
  bool popUpShown_ = false;
};
