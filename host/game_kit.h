// GameKit as the Game Center network uses it: the local player's sign-in, players, photos,
// achievements, scores, leaderboards, turn-based matches and the Game Center screens. Answers
// come from GameKit's own thread (or at once); the caller moves them to the main thread. GameKit
// has no public web API, so the desktop has no counterpart: ScriptedGameKit plays a script.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace kovo::host {

struct GameKitError {
  std::string domain;
  int code = 0;
  std::string description;   // the localised description
  std::string errorMessage;  // the "error_msg" text of its user information; empty when none
};
using GameKitFailure = std::optional<GameKitError>;

struct GameKitPlayer {
  std::optional<std::string> playerID;
  std::optional<std::string> alias;
  bool isFriend = false;
};

struct GameKitAchievement {
  std::string identifier;
  double percentComplete = 0.0;
};

struct GameKitScore {
  std::string category;
  std::optional<std::string> playerID;
  int64_t value = 0;
  uint64_t context = 0;
};

struct GameKitLeaderboard {
  std::string category, title, groupIdentifier;
};

struct GameKitMatch {
  GameKitMatch() = default;
  GameKitMatch(std::string id, std::string bytes, std::string participant = std::string())
      : matchID(std::move(id)), data(std::move(bytes)), currentParticipant(std::move(participant)) {}

  std::string matchID;
  std::string data;  // the match data's bytes
  std::string currentParticipant;  // the player whose turn it is
};

// A leaderboard query: player ids (empty: by player scope), scope 0 global 1 friends, time scope
// 0 today 1 week 2 all time, category, range from 1.
struct GameKitScoreQuery {
  std::vector<std::string> playerIDs;
  int playerScope = 0;
  int timeScope = 2;
  std::string category;
  int rangeStart = 1;
  int rangeLength = 100;
};

// The sign-in screen GameKit asks to show; opaque.
struct GameKitScreen {
  int id = 0;
};

class GameKit {
 public:
  virtual ~GameKit() = default;

  // The local player; false when the platform has none.
  virtual bool HasLocalPlayer() const = 0;
  // Installed once; GameKit calls it at every change of sign-in with a screen to show, or with
  // no screen and an error (or none).
  using AuthenticateHandler = std::function<void(std::optional<GameKitScreen>, GameKitFailure)>;
  virtual void SetAuthenticateHandler(AuthenticateHandler handler) = 0;
  virtual bool IsAuthenticated() const = 0;
  virtual std::optional<std::string> PlayerID() const = 0;
  virtual std::optional<std::string> Alias() const = 0;
  virtual void LoadFriends(std::function<void(std::optional<std::vector<std::string>>, GameKitFailure)> done) = 0;
  // size 0 small, 1 normal. An empty text stands for a photo without PNG data; no value for no photo.
  virtual void LoadPhoto(const std::string& playerID, int size,
                         std::function<void(std::optional<std::string>, GameKitFailure)> done) = 0;
  virtual void LoadPlayers(const std::vector<std::string>& ids,
                           std::function<void(std::vector<GameKitPlayer>, GameKitFailure)> done) = 0;

  virtual void LoadAchievements(std::function<void(std::vector<GameKitAchievement>, GameKitFailure)> done) = 0;
  virtual void ReportAchievement(const GameKitAchievement& achievement, bool showBanner,
                                 std::function<void(GameKitFailure)> done) = 0;
  virtual void ResetAchievements(std::function<void(GameKitFailure)> done) = 0;
  virtual void IssueAchievementChallenge(const std::string& identifier, const std::vector<std::string>& players,
                                         const std::string& message) = 0;
  virtual void SelectChallengeablePlayers(const std::string& identifier, const std::vector<std::string>& players,
                                          std::function<void(std::vector<std::string>, GameKitFailure)> done) = 0;

  virtual void ReportScore(const GameKitScore& score, bool makeDefault, std::function<void(GameKitFailure)> done) = 0;
  virtual void IssueScoreChallenge(const GameKitScore& score, const std::vector<std::string>& players,
                                   const std::string& message) = 0;
  virtual void LoadScores(const GameKitScoreQuery& query,
                          std::function<void(std::vector<GameKitScore>, GameKitFailure)> done) = 0;
  virtual void LoadLeaderboards(std::function<void(std::vector<GameKitLeaderboard>, GameKitFailure)> done) = 0;

  virtual void LoadMatches(std::function<void(std::vector<GameKitMatch>, GameKitFailure)> done) = 0;
  // The data of one match (none: no such match).
  virtual void LoadMatchData(const std::string& matchID,
                             std::function<void(std::optional<std::string>, GameKitFailure)> done) = 0;
  virtual void SaveMatchData(const std::string& matchID, const std::string& data,
                             std::function<void(GameKitFailure)> done) = 0;
  // Ends the current turn with the data, handing the turn to the participant named.
  virtual void EndTurn(const std::string& matchID, const std::string& nextParticipant, const std::string& data,
                       std::function<void(GameKitFailure)> done) = 0;
  // A new turn-based match for exactly two players, the local player's turn.
  virtual void CreateMatch(std::function<void(std::optional<GameKitMatch>, GameKitFailure)> done) = 0;
  virtual void RemoveMatch(const std::string& matchID, std::function<void(GameKitFailure)> done) = 0;

  // page 0 leaderboards, 1 achievements; time scope and category for the leaderboards page.
  virtual void PresentScreen(int page, int timeScope, const std::string& category) = 0;
  virtual void DismissScreen() = 0;
};

// GameKit from a script: players, friends, photos, achievements, scores, matches and errors by
// operation name. Answers from its own thread by default, or at once. Every call is recorded.
class ScriptedGameKit : public GameKit {
 public:
  explicit ScriptedGameKit(bool answerFromOwnThread = true);
  ~ScriptedGameKit() override;

  // Script. The sign-in changes call the installed handler (from GameKit's thread when set so).
  void SetLocalPlayer(bool present) { Locked([&] { m_hasLocalPlayer = present; }); }
  void SignIn(const std::string& playerID, const std::string& alias);
  void SignOut();
  // The handler is called with a sign-in screen; ScreenCancelled ends it with error code 2.
  void ShowSignInScreen();
  void CancelSignIn();
  void SetPlayers(std::vector<GameKitPlayer> players) { Locked([&] { m_players = std::move(players); }); }
  void SetFriends(std::vector<std::string> friends) { Locked([&] { m_friends = std::move(friends); }); }
  void SetPhoto(const std::string& playerID, std::optional<std::string> png) {
    Locked([&] { m_photos[playerID] = std::move(png); });
  }
  void SetAchievements(std::vector<GameKitAchievement> list) { Locked([&] { m_achievements = std::move(list); }); }
  void SetScores(std::vector<GameKitScore> scores) { Locked([&] { m_scores = std::move(scores); }); }
  void SetLeaderboards(std::vector<GameKitLeaderboard> list) { Locked([&] { m_leaderboards = std::move(list); }); }
  void SetMatches(std::vector<GameKitMatch> matches) { Locked([&] { m_matches = std::move(matches); }); }
  std::vector<GameKitMatch> GetMatches() const;
  // The next call of the operation (by name: "LoadFriends", "LoadMatches", ...; "Authenticate"
  // for the answer to a newly installed handler) fails with it.
  void FailNext(const std::string& operation, GameKitError error) {
    Locked([&] { m_errors[operation] = std::move(error); });
  }
  // Holds the answers of the operation until ReleaseHeld (for answers that cross others).
  void Hold(const std::string& operation) { Locked([&] { m_held[operation]; }); }
  void ReleaseHeld(const std::string& operation);
  // Waits until every answer given to the worker has been delivered.
  void WaitIdle();
  std::vector<std::string> GetCalls() const;
  std::vector<GameKitAchievement> GetReportedAchievements() const;
  std::vector<std::pair<GameKitScore, bool>> GetReportedScores() const;

  bool HasLocalPlayer() const override;
  void SetAuthenticateHandler(AuthenticateHandler handler) override;
  bool IsAuthenticated() const override;
  std::optional<std::string> PlayerID() const override;
  std::optional<std::string> Alias() const override;
  void LoadFriends(std::function<void(std::optional<std::vector<std::string>>, GameKitFailure)> done) override;
  void LoadPhoto(const std::string& playerID, int size,
                 std::function<void(std::optional<std::string>, GameKitFailure)> done) override;
  void LoadPlayers(const std::vector<std::string>& ids,
                   std::function<void(std::vector<GameKitPlayer>, GameKitFailure)> done) override;
  void LoadAchievements(std::function<void(std::vector<GameKitAchievement>, GameKitFailure)> done) override;
  void ReportAchievement(const GameKitAchievement& achievement, bool showBanner,
                         std::function<void(GameKitFailure)> done) override;
  void ResetAchievements(std::function<void(GameKitFailure)> done) override;
  void IssueAchievementChallenge(const std::string& identifier, const std::vector<std::string>& players,
                                 const std::string& message) override;
  void SelectChallengeablePlayers(const std::string& identifier, const std::vector<std::string>& players,
                                  std::function<void(std::vector<std::string>, GameKitFailure)> done) override;
  void ReportScore(const GameKitScore& score, bool makeDefault, std::function<void(GameKitFailure)> done) override;
  void IssueScoreChallenge(const GameKitScore& score, const std::vector<std::string>& players,
                           const std::string& message) override;
  void LoadScores(const GameKitScoreQuery& query,
                  std::function<void(std::vector<GameKitScore>, GameKitFailure)> done) override;
  void LoadLeaderboards(std::function<void(std::vector<GameKitLeaderboard>, GameKitFailure)> done) override;
  void LoadMatches(std::function<void(std::vector<GameKitMatch>, GameKitFailure)> done) override;
  void LoadMatchData(const std::string& matchID,
                     std::function<void(std::optional<std::string>, GameKitFailure)> done) override;
  void SaveMatchData(const std::string& matchID, const std::string& data,
                     std::function<void(GameKitFailure)> done) override;
  void EndTurn(const std::string& matchID, const std::string& nextParticipant, const std::string& data,
               std::function<void(GameKitFailure)> done) override;
  void CreateMatch(std::function<void(std::optional<GameKitMatch>, GameKitFailure)> done) override;
  void RemoveMatch(const std::string& matchID, std::function<void(GameKitFailure)> done) override;
  void PresentScreen(int page, int timeScope, const std::string& category) override;
  void DismissScreen() override;

 private:
  template <class F>
  void Locked(F&& f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    f();
  }
  // Runs the answer on the worker (or at once), unless its operation is held. Call unlocked.
  void Answer(const std::string& operation, std::function<void()> answer);
  GameKitFailure TakeError(const std::string& operation);  // call locked
  void Record(std::string call);                            // call locked
  void CallHandler(std::optional<GameKitScreen> screen, GameKitFailure error);
  void WorkerLoop();

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_work;
  bool m_busy = false;
  bool m_stop = false;
  bool m_ownThread;
  std::thread m_worker;

  bool m_hasLocalPlayer = true;
  bool m_authenticated = false;
  std::optional<std::string> m_playerID;
  std::optional<std::string> m_alias;
  AuthenticateHandler m_handler;
  std::vector<std::string> m_friends;
  std::vector<GameKitPlayer> m_players;
  std::map<std::string, std::optional<std::string>> m_photos;
  std::vector<GameKitAchievement> m_achievements;
  std::vector<GameKitAchievement> m_reportedAchievements;
  std::vector<std::pair<GameKitScore, bool>> m_reportedScores;
  std::vector<GameKitScore> m_scores;
  std::vector<GameKitLeaderboard> m_leaderboards;
  std::vector<GameKitMatch> m_matches;
  int m_nextMatch = 1;
  std::map<std::string, GameKitError> m_errors;
  std::map<std::string, std::vector<std::function<void()>>> m_held;
  std::vector<std::string> m_calls;
};

}  // namespace kovo::host
