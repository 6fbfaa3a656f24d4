/*
 * Plays GameKit from state held in memory, guarded by one mutex. An operation with a callback
 * works in two steps: under the lock it records the call, takes a scripted error if one is set,
 * and copies or changes data; after unlocking it hands the finished result to Answer. Answer parks
 * it while the operation is held, queues it for the worker thread, or runs it on the spot.
 * Callbacks run with the mutex free, so they may call back into the object. Sign-in changes reach
 * the installed handler by the same path, under the name "Authenticate".
 */
#include "host/game_kit.h"

#include <algorithm>

namespace kovo::host {

namespace {

// CancelSignIn sends this pair, which is GameKit's own domain and code for a cancelled request, so
// callers that test for them take their usual branch.
constexpr char kCancelledDomain[] = "GKErrorDomain";
constexpr int kCancelledCode = 2;

}  // namespace

ScriptedGameKit::ScriptedGameKit(bool answerFromOwnThread) : m_ownThread(answerFromOwnThread) {
  // Started in the body rather than the initialiser list, because the loop uses members declared
  // after m_worker and they must be constructed first.
  if (m_ownThread) m_worker = std::thread([this] { WorkerLoop(); });
}

ScriptedGameKit::~ScriptedGameKit() {
  {
    // m_stop is set under the lock so that the worker can't check its condition, miss the
    // notification and then sleep for good.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  // Joining lets the worker finish the answers already queued. Without a worker there is nothing
  // to join. Answers still held are dropped uncalled with m_held.
  if (m_worker.joinable()) m_worker.join();
}

void ScriptedGameKit::WorkerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_work.empty(); });
    // Tests the queue, not m_stop: with the stop flag set and two answers queued, both still run
    // before the loop ends.
    if (m_work.empty()) return;
    std::function<void()> answer = std::move(m_work.front());
    m_work.pop_front();
    // Set before the lock is released. The queue may already be empty while the answer runs, and
    // without this flag WaitIdle would return too early.
    m_busy = true;
    // The mutex is not recursive, so an answer that calls another operation would deadlock if it
    // ran under the lock.
    lock.unlock();
    answer();
    lock.lock();
    m_busy = false;
    // An answer may have queued more work while it ran; then waiters stay asleep until that has
    // run as well.
    if (m_work.empty()) m_idle.notify_all();
  }
}

// Without a worker, answers have already run inside the call, so there is nothing to wait for.
// Held answers don't count, as they are not in m_work. Must not be called from an answer on the
// worker: m_busy stays true until that answer returns.
void ScriptedGameKit::WaitIdle() {
  if (!m_ownThread) return;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_idle.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

void ScriptedGameKit::Answer(const std::string& operation, std::function<void()> answer) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Holding comes before the choice of thread, so it works in both modes. The mere presence of
    // the key means held; Hold creates it with an empty list.
    auto held = m_held.find(operation);
    if (held != m_held.end()) {
      held->second.push_back(std::move(answer));
      return;
    }
    if (m_ownThread) {
      m_work.push_back(std::move(answer));
      m_wake.notify_one();
      return;
    }
  }
  // Reached only without a worker. The inner block has ended, so the answer runs on the caller's
  // thread with the mutex free.
  answer();
}

// Sends the parked answers on in the order they were made. An operation that isn't held is
// ignored.
void ScriptedGameKit::ReleaseHeld(const std::string& operation) {
  std::vector<std::function<void()>> answers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto held = m_held.find(operation);
    if (held == m_held.end()) return;
    answers = std::move(held->second);
    // The entry must go before the answers are sent again, or Answer would find it and park them
    // once more. Later calls of the operation are then answered normally.
    m_held.erase(held);
  }
  // Runs unlocked, since Answer takes the mutex itself.
  for (std::function<void()>& answer : answers) Answer(operation, std::move(answer));
}

// An error is used up by the call that takes it: after one FailNext("LoadMatches", ...) the first
// LoadMatches fails and the second succeeds. Setting a second error before that replaces the
// first, as there is one slot per name.
GameKitFailure ScriptedGameKit::TakeError(const std::string& operation) {
  auto found = m_errors.find(operation);
  if (found == m_errors.end()) return std::nullopt;
  GameKitError error = std::move(found->second);
  m_errors.erase(found);
  return error;
}

void ScriptedGameKit::Record(std::string call) { m_calls.push_back(std::move(call)); }

// Returns a copy, since a reference would be read after the lock is gone, while other threads may
// still append.
std::vector<std::string> ScriptedGameKit::GetCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::vector<GameKitAchievement> ScriptedGameKit::GetReportedAchievements() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reportedAchievements;
}

std::vector<std::pair<GameKitScore, bool>> ScriptedGameKit::GetReportedScores() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reportedScores;
}

std::vector<GameKitMatch> ScriptedGameKit::GetMatches() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_matches;
}

// Copies the handler under the lock and calls it through Answer. The queued call keeps its own
// copy, so installing another handler later doesn't redirect it. With no handler installed the
// change passes silently.
void ScriptedGameKit::CallHandler(std::optional<GameKitScreen> screen, GameKitFailure error) {
  AuthenticateHandler handler;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    handler = m_handler;
  }
  if (handler) Answer("Authenticate", [handler, screen, error] { handler(screen, error); });
}

void ScriptedGameKit::SignIn(const std::string& playerID, const std::string& alias) {
  // The state changes before the handler is told, so a handler that asks IsAuthenticated or
  // PlayerID sees the new player. The handler itself gets neither screen nor error.
  Locked([&] {
    m_authenticated = true;
    m_playerID = playerID;
    m_alias = alias;
  });
  CallHandler(std::nullopt, std::nullopt);
}

void ScriptedGameKit::SignOut() {
  Locked([&] {
    m_authenticated = false;
    m_playerID.reset();
    m_alias.reset();
  });
  CallHandler(std::nullopt, std::nullopt);
}

void ScriptedGameKit::ShowSignInScreen() { CallHandler(GameKitScreen{1}, std::nullopt); }

void ScriptedGameKit::CancelSignIn() {
  Locked([&] { m_authenticated = false; });
  CallHandler(std::nullopt, GameKitError{kCancelledDomain, kCancelledCode, "The requested operation has been cancelled.", ""});
}

bool ScriptedGameKit::HasLocalPlayer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasLocalPlayer;
}

// The lock covers only the bookkeeping, because CallHandler locks again. An error set with
// FailNext("Authenticate", ...) goes to this first answer, not to later sign-in changes.
void ScriptedGameKit::SetAuthenticateHandler(AuthenticateHandler handler) {
  GameKitFailure error;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record("SetAuthenticateHandler");
    m_handler = std::move(handler);
    error = TakeError("Authenticate");
  }
  // GameKit answers a newly installed handler with the player's present state.
  CallHandler(std::nullopt, error);
}

bool ScriptedGameKit::IsAuthenticated() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_authenticated;
}

std::optional<std::string> ScriptedGameKit::PlayerID() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_playerID;
}

std::optional<std::string> ScriptedGameKit::Alias() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_alias;
}

void ScriptedGameKit::LoadFriends(std::function<void(std::optional<std::vector<std::string>>, GameKitFailure)> done) {
  std::optional<std::vector<std::string>> friends;
  GameKitFailure error;
  Locked([&] {
    Record("LoadFriends");
    error = TakeError("LoadFriends");
    // The list is copied at the time of the call, so a held answer still delivers the friends of
    // that moment even if SetFriends runs before its release. On failure the value stays absent,
    // unlike an empty list, which means no friends.
    if (!error) friends = m_friends;
  });
  Answer("LoadFriends", [done = std::move(done), friends, error] { done(friends, error); });
}

void ScriptedGameKit::LoadPhoto(const std::string& playerID, int size,
                                std::function<void(std::optional<std::string>, GameKitFailure)> done) {
  std::optional<std::string> photo;
  GameKitFailure error;
  Locked([&] {
    Record("LoadPhoto " + playerID + " " + std::to_string(size));
    error = TakeError("LoadPhoto");
    auto found = m_photos.find(playerID);
    // A player without an entry and one whose photo was set to no value give the same answer: no
    // photo and no error.
    if (!error && found != m_photos.end()) photo = found->second;
  });
  Answer("LoadPhoto", [done = std::move(done), photo, error] { done(photo, error); });
}

void ScriptedGameKit::LoadPlayers(const std::vector<std::string>& ids,
                                  std::function<void(std::vector<GameKitPlayer>, GameKitFailure)> done) {
  std::vector<GameKitPlayer> players;
  GameKitFailure error;
  Locked([&] {
    std::string call = "LoadPlayers";
    for (const std::string& id : ids) call += " " + id;
    Record(call);
    error = TakeError("LoadPlayers");
    // Leaves only the lambda; the Answer below still runs and delivers the error with an empty
    // list.
    if (error) return;
    // The result follows the order of the ids, not of the script. Unknown ids are skipped without
    // an error, an id given twice yields its player twice, and a player without an id never
    // matches.
    for (const std::string& id : ids) {
      for (const GameKitPlayer& player : m_players) {
        if (player.playerID == id) players.push_back(player);
      }
    }
  });
  Answer("LoadPlayers", [done = std::move(done), players, error] { done(players, error); });
}

void ScriptedGameKit::LoadAchievements(std::function<void(std::vector<GameKitAchievement>, GameKitFailure)> done) {
  std::vector<GameKitAchievement> list;
  GameKitFailure error;
  Locked([&] {
    Record("LoadAchievements");
    error = TakeError("LoadAchievements");
    if (!error) list = m_achievements;
  });
  Answer("LoadAchievements", [done = std::move(done), list, error] { done(list, error); });
}

void ScriptedGameKit::ReportAchievement(const GameKitAchievement& achievement, bool showBanner,
                                        std::function<void(GameKitFailure)> done) {
  GameKitFailure error;
  Locked([&] {
    // std::to_string prints a double with six decimals, so 50 percent with a banner is recorded as
    // "ReportAchievement a 50.000000 banner".
    Record("ReportAchievement " + achievement.identifier + " " + std::to_string(achievement.percentComplete) +
           (showBanner ? " banner" : ""));
    error = TakeError("ReportAchievement");
    // Reports go to a list of their own, so LoadAchievements keeps returning what the script set.
    if (!error) m_reportedAchievements.push_back(achievement);
  });
  Answer("ReportAchievement", [done = std::move(done), error] { done(error); });
}

void ScriptedGameKit::ResetAchievements(std::function<void(GameKitFailure)> done) {
  GameKitFailure error;
  Locked([&] {
    Record("ResetAchievements");
    error = TakeError("ResetAchievements");
    // Clears the scripted achievements only; those already reported remain in
    // GetReportedAchievements.
    if (!error) m_achievements.clear();
  });
  Answer("ResetAchievements", [done = std::move(done), error] { done(error); });
}

void ScriptedGameKit::IssueAchievementChallenge(const std::string& identifier, const std::vector<std::string>& players,
                                                const std::string& message) {
  std::string call = "IssueAchievementChallenge " + identifier + " [";
  // Joins the ids with commas, with none before the first: players p1 and p2 with the message "hi"
  // end the record in "[p1,p2] hi", and no players give "[]".
  for (size_t i = 0; i < players.size(); ++i) call += (i ? "," : "") + players[i];
  Locked([&] { Record(call + "] " + message); });
}

void ScriptedGameKit::SelectChallengeablePlayers(const std::string& identifier,
                                                 const std::vector<std::string>& players,
                                                 std::function<void(std::vector<std::string>, GameKitFailure)> done) {
  std::vector<std::string> chosen;
  GameKitFailure error;
  Locked([&] {
    Record("SelectChallengeablePlayers " + identifier);
    error = TakeError("SelectChallengeablePlayers");
    if (error) return;
    for (const std::string& id : players) {
      // Keeps only the ids found among the scripted friends, in the caller's order.
      if (std::find(m_friends.begin(), m_friends.end(), id) != m_friends.end()) chosen.push_back(id);
    }
  });
  Answer("SelectChallengeablePlayers", [done = std::move(done), chosen, error] { done(chosen, error); });
}

void ScriptedGameKit::ReportScore(const GameKitScore& score, bool makeDefault,
                                  std::function<void(GameKitFailure)> done) {
  GameKitFailure error;
  Locked([&] {
    Record("ReportScore " + score.category + " " + std::to_string(score.value) + " " + std::to_string(score.context) +
           (makeDefault ? " default" : ""));
    error = TakeError("ReportScore");
    // Stored with its default flag and apart from m_scores, so LoadScores doesn't return reported
    // scores.
    if (!error) m_reportedScores.emplace_back(score, makeDefault);
  });
  Answer("ReportScore", [done = std::move(done), error] { done(error); });
}

void ScriptedGameKit::IssueScoreChallenge(const GameKitScore& score, const std::vector<std::string>& players,
                                          const std::string& message) {
  std::string call = "IssueScoreChallenge " + score.category + " " + std::to_string(score.value) + " [";
  for (size_t i = 0; i < players.size(); ++i) call += (i ? "," : "") + players[i];
  Locked([&] { Record(call + "] " + message); });
}

void ScriptedGameKit::LoadScores(const GameKitScoreQuery& query,
                                 std::function<void(std::vector<GameKitScore>, GameKitFailure)> done) {
  std::vector<GameKitScore> scores;
  GameKitFailure error;
  Locked([&] {
    Record("LoadScores " + query.category + " scope " + std::to_string(query.playerScope) + " time " +
           std::to_string(query.timeScope) + " players " + std::to_string(query.playerIDs.size()));
    error = TakeError("LoadScores");
    if (error) return;
    for (const GameKitScore& score : m_scores) {
      if (score.category != query.category) continue;
      // No ids means that every score of the category matches, even one without a player. Once ids
      // are given, a score without a player is left out. The scopes are recorded but don't filter.
      const bool listed = query.playerIDs.empty() ||
                          (score.playerID && std::find(query.playerIDs.begin(), query.playerIDs.end(),
                                                       *score.playerID) != query.playerIDs.end());
      if (listed) scores.push_back(score);
    }
  });
  Answer("LoadScores", [done = std::move(done), scores, error] { done(scores, error); });
}

void ScriptedGameKit::LoadLeaderboards(std::function<void(std::vector<GameKitLeaderboard>, GameKitFailure)> done) {
  std::vector<GameKitLeaderboard> list;
  GameKitFailure error;
  Locked([&] {
    Record("LoadLeaderboards");
    error = TakeError("LoadLeaderboards");
    if (!error) list = m_leaderboards;
  });
  Answer("LoadLeaderboards", [done = std::move(done), list, error] { done(list, error); });
}

void ScriptedGameKit::LoadMatches(std::function<void(std::vector<GameKitMatch>, GameKitFailure)> done) {
  std::vector<GameKitMatch> matches;
  GameKitFailure error;
  Locked([&] {
    Record("LoadMatches");
    error = TakeError("LoadMatches");
    if (!error) matches = m_matches;
  });
  Answer("LoadMatches", [done = std::move(done), matches, error] { done(matches, error); });
}

void ScriptedGameKit::LoadMatchData(const std::string& matchID,
                                    std::function<void(std::optional<std::string>, GameKitFailure)> done) {
  std::optional<std::string> data;
  GameKitFailure error;
  Locked([&] {
    Record("LoadMatchData " + matchID);
    error = TakeError("LoadMatchData");
    if (error) return;
    for (const GameKitMatch& match : m_matches) {
      // An unknown match leaves the value absent without an error, while a match with no data yet
      // gives an empty text.
      if (match.matchID == matchID) data = match.data;
    }
  });
  Answer("LoadMatchData", [done = std::move(done), data, error] { done(data, error); });
}

void ScriptedGameKit::SaveMatchData(const std::string& matchID, const std::string& data,
                                    std::function<void(GameKitFailure)> done) {
  GameKitFailure error;
  Locked([&] {
    Record("SaveMatchData " + matchID);
    error = TakeError("SaveMatchData");
    if (error) return;
    for (GameKitMatch& match : m_matches) {
      // Saving to an unknown match changes nothing and still reports success.
      if (match.matchID == matchID) match.data = data;
    }
  });
  Answer("SaveMatchData", [done = std::move(done), error] {
    // The callback may be empty here, and calling an empty std::function would throw.
    if (done) done(error);
  });
}

void ScriptedGameKit::EndTurn(const std::string& matchID, const std::string& nextParticipant, const std::string& data,
                              std::function<void(GameKitFailure)> done) {
  GameKitFailure error;
  Locked([&] {
    Record("EndTurn " + matchID + " " + nextParticipant);
    error = TakeError("EndTurn");
    if (error) return;
    for (GameKitMatch& match : m_matches) {
      if (match.matchID != matchID) continue;
      // Data and turn change under one lock, so a reader never sees the new data with the old
      // participant.
      match.data = data;
      match.currentParticipant = nextParticipant;
    }
  });
  Answer("EndTurn", [done = std::move(done), error] {
    if (done) done(error);
  });
}

void ScriptedGameKit::CreateMatch(std::function<void(std::optional<GameKitMatch>, GameKitFailure)> done) {
  std::optional<GameKitMatch> match;
  GameKitFailure error;
  Locked([&] {
    Record("CreateMatch");
    error = TakeError("CreateMatch");
    if (error) return;
    // Ids count up from "match-1" and aren't reused after RemoveMatch; a failed call uses no
    // number. The turn goes to the signed-in player, or to an empty name when nobody is signed in.
    m_matches.push_back({"match-" + std::to_string(m_nextMatch++), "", m_playerID.value_or("")});
    match = m_matches.back();
  });
  Answer("CreateMatch", [done = std::move(done), match, error] { done(match, error); });
}

void ScriptedGameKit::RemoveMatch(const std::string& matchID, std::function<void(GameKitFailure)> done) {
  GameKitFailure error;
  Locked([&] {
    Record("RemoveMatch " + matchID);
    error = TakeError("RemoveMatch");
    if (error) return;
    // Removes each match with this id; finding none is still a success.
    std::erase_if(m_matches, [&](const GameKitMatch& match) { return match.matchID == matchID; });
  });
  Answer("RemoveMatch", [done = std::move(done), error] {
    if (done) done(error);
  });
}

void ScriptedGameKit::PresentScreen(int page, int timeScope, const std::string& category) {
  // Only the record tells that a screen was asked for: page 0 with time scope 2 and category "c"
  // gives "PresentScreen 0 2 c". No callback or handler runs.
  Locked([&] { Record("PresentScreen " + std::to_string(page) + " " + std::to_string(timeScope) + " " + category); });
}

void ScriptedGameKit::DismissScreen() {
  Locked([&] { Record("DismissScreen"); });
}

}  // namespace kovo::host
