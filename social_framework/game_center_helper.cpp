/*
 * Wraps the host's GameKit in one shared GCHelper and hands results to the game on the main
 * thread. Each request fetches the kit, answers with the NoGameKit error if there is none, and
 * otherwise posts the completion through PostToMainThread. Login goes through
 * handleLoginCompleteWithHandler, which loads friends and achievements before it reports; the Game
 * Center pages share showView and are closed by gameCenterViewControllerDidFinish.
 * GameCenterHelper and GameCenterCallback sit on top and turn these handlers into plain function
 * pointers with a userData argument.
 */
#include "social_framework/game_center_helper.h"

#include <cstdio>
#include <memory>

#include "libs/zksociallib_development/game_kit_script.h"
#include "social_framework/diagnostics.h"
#include "host/host_loop.h"
#include "host/main_queue.h"

namespace socialframework {

namespace {

constexpr int kNormalPhoto = 1;
constexpr int kLeaderboardsPage = 0;
constexpr int kAchievementsPage = 1;
constexpr char kAchievementsRefusal[] =
    "GCHelper::showAchievementsViewWithDismissedHandler ERROR: view controller is already displayed, you cannot "
    "display again.";
constexpr char kLeaderboardsRefusal[] =
    "GCHelper::showLeaderboardsViewWithDismissedHandler ERROR: view controller is already displayed, you cannot "
    "display again.";

std::unique_ptr<GCHelper> g_helper;

// May be null, so it is tested at each use.
kovo::host::GameKit* Kit() { return sociallib::GetGameKit(); }

std::string Describe(const kovo::host::GameKitFailure& error) { return error ? error->description : "(null)"; }

// Lets a request made without a kit still reach its handler, as an ordinary failure.
kovo::host::GameKitError NoGameKit() { return kovo::host::GameKitError{"GKErrorDomain", 15, "GameKit is not available", ""}; }

}  // namespace

// The observer captures this, so the destructor has to remove it before the object is gone.
GCHelper::GCHelper()
    : m_resignActiveObserver(kovo::host::AddResignActiveObserver([this] { applicationWillResignActive(); })) {}

GCHelper::~GCHelper() { kovo::host::RemoveResignActiveObserver(m_resignActiveObserver); }

// Created on first use. The login callbacks read g_helper directly instead, so that a late one
// does not bring a destroyed helper back.
GCHelper* GCHelper::sharedInstance() {
  if (g_helper == nullptr) g_helper = std::make_unique<GCHelper>();
  return g_helper.get();
}

// Login completions still on their way then find no helper and return without calling their
// handler.
void GCHelper::resetForTests() { g_helper.reset(); }

void GCHelper::authenticateFakingDidBecomeActive(bool fakingDidBecomeActive, LoginHandler handler) {
  m_isLoggingIn = 1;
  m_firstCall = fakingDidBecomeActive ? 0 : 1;
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr) return handleLoginCompleteWithHandler(std::move(handler), NoGameKit());
  // The handler is copied into each posted task, not moved, because GameKit may call an
  // authenticate handler more than once, for example first with a screen to show and later with
  // the outcome.
  gk->SetAuthenticateHandler([handler](std::optional<kovo::host::GameKitScreen> screen, Failure error) {
    kovo::host::PostToMainThread([handler, screen, error] {
      GCHelper* self = g_helper.get();
      if (self == nullptr) return;
      if (error) {
        PrintDiagnostic("GCHelper::authenticateLocalUser error occurred on iOS >= 6, (%s)\n", error->description.c_str());
        return self->handleLoginCompleteWithHandler(handler, error);
      }
      if (screen) {
        if (kovo::host::GameKit* kit = Kit()) kit->PresentScreen(-1, 0, "");
        // Showing the sign-in screen is not an outcome: the login handler stays uncalled and
        // m_isLoggingIn stays set until a later call brings an error or success.
        return;
      }
      self->handleLoginCompleteWithHandler(handler, std::nullopt);
    });
  });
}

void GCHelper::handleLoginCompleteWithHandler(LoginHandler handler, Failure error) {
  auto finish = [handler](Failure finalError) {
    kovo::host::PostToMainThread([handler, finalError] {
      GCHelper* self = g_helper.get();
      if (self == nullptr) return;
      const bool notFirst = self->m_firstCall == 0;
      const bool authenticated = self->isLoggedIn();
      // Asked exactly once per completion, because the call also stores the new player id; a
      // second call for the same player would answer false.
      const bool changed = self->didLocalPlayerChange();
      if (handler) handler(notFirst, authenticated, changed, finalError);
      // Cleared after the handler has run, so the handler still sees the login as in progress.
      self->m_isLoggingIn = 0;
    });
  };
  kovo::host::GameKit* gk = Kit();
  if (gk != nullptr && gk->IsAuthenticated()) {
    // The steps are chained: friends first, then achievements, then finish. A friends error does
    // not stop the chain but is what the login handler finally gets; the achievements and their
    // error are ignored, only their completion counts.
    gk->LoadFriends([gk, finish](std::optional<std::vector<std::string>> friends, Failure friendsError) {
      kovo::host::PostToMainThread([gk, finish, friends, friendsError] {
        if (g_helper == nullptr) return;
        if (friendsError) {
          PrintDiagnostic("Error occurred loading friends. Error = (%s)\n", friendsError->description.c_str());
        }
        // Taken over even after an error, so the list of an earlier login does not linger.
        g_helper->m_friendsList = friends;
        gk->LoadAchievements([finish, friendsError](std::vector<kovo::host::GameKitAchievement>, Failure) {
          finish(friendsError);
        });
      });
    });
  } else {
    finish(error);
  }
  m_firstCall = 0;
}

// Compares with the id stored by the previous call and replaces it. From none to "A" is a change,
// "A" to "A" is not, "A" to "B" is, and logging out after "A" reports one change and then none.
bool GCHelper::didLocalPlayerChange() {
  kovo::host::GameKit* gk = Kit();
  if (gk != nullptr && gk->IsAuthenticated()) {
    const std::optional<std::string> previous = m_playerID;
    m_playerID = gk->PlayerID();
    return !(previous && previous == m_playerID);
  }
  if (m_playerID) {
    m_playerID.reset();
    return true;
  }
  return false;
}

// The handler is called without a test for empty, so it must be set. A kit without a player id
// gives the same error as no kit.
void GCHelper::loadLocalPlayerAvatarForSize(int size, PhotoHandler handler) {
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr || !gk->PlayerID()) {
    kovo::host::PostToMainThread([handler] { handler(std::nullopt, std::nullopt, NoGameKit()); });
    return;
  }
  const std::optional<std::string> id = gk->PlayerID();
  gk->LoadPhoto(*id, size, [handler, id](std::optional<std::string> photo, Failure error) {
    kovo::host::PostToMainThread([handler, photo, id, error] { handler(photo, id, error); });
  });
}

std::optional<std::string> GCHelper::localPlayerID() const {
  kovo::host::GameKit* gk = Kit();
  return gk != nullptr ? gk->PlayerID() : std::nullopt;
}

std::optional<std::string> GCHelper::localPlayerAlias() const {
  kovo::host::GameKit* gk = Kit();
  // The alias is given only while logged in, whereas localPlayerID passes on whatever id the kit
  // has.
  return isLoggedIn() && gk != nullptr ? gk->Alias() : std::nullopt;
}

void GCHelper::loadPlayerAliasForUID(const std::string& playerID, AliasHandler handler) {
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr) {
    kovo::host::PostToMainThread([handler] { handler(std::nullopt, std::nullopt, NoGameKit()); });
    return;
  }
  gk->LoadPlayers({playerID}, [handler](std::vector<kovo::host::GameKitPlayer> players, Failure error) {
    kovo::host::PostToMainThread([handler, players, error] {
      // An unknown player can arrive with no error at all: the handler then gets three empty
      // values, so callers must check the id as well as the error.
      if (error || players.empty()) return handler(std::nullopt, std::nullopt, error);
      handler(players.back().playerID, players.back().alias, std::nullopt);
    });
  });
}

void GCHelper::loadPlayerAvatarForUID(const std::string& playerID, int size, PhotoHandler handler) {
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr) {
    kovo::host::PostToMainThread([handler, playerID] { handler(std::nullopt, playerID, NoGameKit()); });
    return;
  }
  // Looks the player up first and loads the photo with the id the kit returned. The handler is
  // given the id that was asked for in every case, so a caller can match the answer to its
  // request.
  gk->LoadPlayers({playerID}, [gk, handler, playerID, size](std::vector<kovo::host::GameKitPlayer> players,
                                                            Failure error) {
    if (error || players.empty() || !players.back().playerID) {
      // error may be empty here when the lookup succeeded but found nobody; the missing photo is
      // then the only sign.
      kovo::host::PostToMainThread([handler, playerID, error] { handler(std::nullopt, playerID, error); });
      return;
    }
    gk->LoadPhoto(*players.back().playerID, size, [handler, playerID](std::optional<std::string> photo, Failure e) {
      kovo::host::PostToMainThread([handler, playerID, photo, e] {
        if (e) return handler(std::nullopt, playerID, e);
        handler(photo, playerID, std::nullopt);
      });
    });
  });
}

// As with the other submit and reset requests, the handler must be set: it is called once posted,
// without a test.
void GCHelper::submitScore(int64_t score, const std::string& category, DoneHandler handler) {
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr) {
    kovo::host::PostToMainThread([handler] { handler(NoGameKit()); });
    return;
  }
  kovo::host::GameKitScore report;
  report.category = category;
  report.value = score;
  gk->ReportScore(report, false, [handler](Failure error) {
    kovo::host::PostToMainThread([handler, error] { handler(error); });
  });
}

void GCHelper::submitAchievementProgress(double percent, const std::string& identifier, bool showBanner,
                                         DoneHandler handler) {
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr) {
    kovo::host::PostToMainThread([handler] { handler(NoGameKit()); });
    return;
  }
  gk->ReportAchievement({identifier, percent}, showBanner, [handler](Failure error) {
    kovo::host::PostToMainThread([handler, error] { handler(error); });
  });
}

void GCHelper::resetAchievementsWithCompletionHandler(DoneHandler handler) {
  kovo::host::GameKit* gk = Kit();
  if (gk == nullptr) {
    kovo::host::PostToMainThread([handler] { handler(NoGameKit()); });
    return;
  }
  gk->ResetAchievements([handler](Failure error) {
    kovo::host::PostToMainThread([handler, error] { handler(error); });
  });
}

// Only one page can be up at a time. Without a login the request is dropped silently, and while a
// page is up it is refused with a printed message; in both cases the new dismissed handler is
// never called and the one already stored stays in place.
void GCHelper::showView(int page, const char* refusal, std::function<void()> dismissed) {
  if (!isLoggedIn()) return;
  if (m_gameCenterViewController) {
    PrintDiagnostic("%s\n", refusal);
    return;
  }
  m_dismissedHandler = std::move(dismissed);
  m_gameCenterViewController = true;
  if (kovo::host::GameKit* gk = Kit()) gk->PresentScreen(page, 0, "");
}

void GCHelper::showAchievementsViewWithDismissedHandler(std::function<void()> dismissed) {
  showView(kAchievementsPage, kAchievementsRefusal, std::move(dismissed));
}

void GCHelper::showLeaderboardsViewWithDismissedHandler(std::function<void()> dismissed) {
  showView(kLeaderboardsPage, kLeaderboardsRefusal, std::move(dismissed));
}

// Has to run when the page closes, since until the flag falls showView refuses every further page.
void GCHelper::gameCenterViewControllerDidFinish() {
  if (kovo::host::GameKit* gk = Kit()) gk->DismissScreen();
  std::function<void()> dismissed = std::move(m_dismissedHandler);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly. The state
  // is reset before the handler is posted, which lets that handler open another page.
  m_dismissedHandler = nullptr;
  m_gameCenterViewController = false;
  if (dismissed) kovo::host::PostToMainThread(std::move(dismissed));
}

// The list dates from the last completed login load; it is kept after a logout but not given out.
std::optional<std::vector<std::string>> GCHelper::friendIDs() const {
  return isLoggedIn() ? m_friendsList : std::nullopt;
}

bool GCHelper::isLoggedIn() const {
  kovo::host::GameKit* gk = Kit();
  return gk != nullptr && gk->IsAuthenticated();
}

void GameCenterHelper::GetPlayerAvatar(std::string playerID, AvatarLoadedCallback callback, void* userData) {
  GCHelper::sharedInstance()->loadPlayerAvatarForUID(
      playerID, kNormalPhoto,
      [callback, userData](std::optional<std::string> photo, std::optional<std::string> id, GCHelper::Failure error) {
        const std::string player = id.value_or("");
        if (error) {
          PrintDiagnostic("GameCenterHelper::GetPlayerAvatar(std::string, AvatarLoadedCallback, void*) (An Error "
                      "Occurred. (%s))\n",
                      Describe(error).c_str());
          // Failure is reported as a null pointer with size -1, with or without an error; a
          // missing or empty photo below ends the same way.
          if (callback != nullptr) callback(false, player, nullptr, -1, userData);
          return;
        }
        if (callback == nullptr) return;
        if (!photo || photo->empty()) return callback(false, player, nullptr, -1, userData);
        // The bytes belong to this lambda's photo, so the callback must copy what it wants to
        // keep. A photo of 3 bytes arrives as true, the id, the pointer and 3.
        callback(true, player, reinterpret_cast<const uint8_t*>(photo->data()), int32_t(photo->size()), userData);
      });
}

void GameCenterCallback::submitScore(std::string category, int64_t score, ScoreSubmittedCallback callback,
                                     void* userData) {
  // The score and category swap places between the two signatures. userData is passed through
  // untouched and must stay valid until the callback.
  GCHelper::sharedInstance()->submitScore(score, category, [callback, userData](GCHelper::Failure error) {
    if (error) {
      PrintDiagnostic("GameCenterCallback::submitScore(std::string, int64_t, ScoreSubmittedCallback, void*) (An error "
                  "occurred while submitting score. (%s))\n",
                  Describe(error).c_str());
    }
    if (callback != nullptr) callback(!error, userData);
  });
}

void GameCenterCallback::SubmitAchievement(std::string identifier, double percent,
                                           AchievementSubmittedCallback callback, bool showBanner, void* userData) {
  GCHelper::sharedInstance()->submitAchievementProgress(
      percent, identifier, showBanner, [callback, userData](GCHelper::Failure error) {
        if (error) {
          PrintDiagnostic("GameCenterCallback::SubmitAchievement(std::string, double, AchievementSubmittedCallback, bool, "
                      "void*) (An error occurred while submitting achievement. (%s))\n",
                      Describe(error).c_str());
        }
        // Called on success and failure alike, with true only when there was no error; a null
        // callback is allowed and the failure is still printed.
        if (callback != nullptr) callback(!error, userData);
      });
}

}  // namespace socialframework
