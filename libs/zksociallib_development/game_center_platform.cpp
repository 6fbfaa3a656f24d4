/*
 * Carries social-layer requests to GameKit and writes the answers back into them, and keeps the
 * player's access token in secure storage and in the data of a Game Center match. GameKit's
 * answers are posted to the main thread, where the request is looked up again by its id.
 * GCEncoding runs its match operations one after another over shared scan state and reports to
 * GameCenterZKSocialLib through the delegate calls. A sign-in sets the uid, starts loading the
 * achievements and then looks for the token; the login request ends when that search ends. The
 * object made by create() must exist for sign-in answers to have any effect.
 */
#include "libs/zksociallib_development/game_center_platform.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/game_kit_script.h"
#include "libs/zksociallib_development/secure_storage_values.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

using kovo::host::GameKitError;
using kovo::host::GameKitFailure;
using kovo::host::GameKitScore;

constexpr char kOwnDomain[] = "ZKSocialLib_GKEncoding";
constexpr int kOwnCode = 300;
// GameKit's own code for a sign-in the player cancelled; it sets m_cancelledByUser on the login
// request, so a refusal by choice can be told from other failures.
constexpr int kCancelledCode = 2;
constexpr char kNotPreviouslyLoggedIn[] = "You weren't previously logged in";
constexpr char kNotAuthenticated[] = "GameCenterZKSocialLib:onAuthenticateHandler: ERROR: Player wasn't authenticated!";
constexpr char kNoUid[] = "Error: you don't have an uid";
constexpr char kNilResult[] = "Game Center error: the current request got a nil result.";
constexpr char kNilMatches[] = "Game Center error: the current request got a nil result as number of matches.";
constexpr char kNullIdOrAlias[] = "Error: A user has a null id or alias";
constexpr char kNoPlayerConnected[] = "Error: no player connected";
constexpr char kNoPng[] = "Game Center error: UIImagePNGRepresentation returns null.";
constexpr char kNoAchievement[] = "Game Center error: user couldn't find/create this achievement";
constexpr char kNoLocalPlayer[] = "GameCenter error: localPlayer is null";
constexpr char kScoreLoadError[] = "GameCenter error from loadScoresWithCompletionHandler: ";
constexpr char kNoOwnScore[] = "GameCenter error from loadScoresWithCompletionHandler: couldn't get the user's score";
// Pages and scopes go to the host as plain numbers. Screens open with kTodayScope, while the score
// queries use kAllTimeScope.
constexpr int kLeaderboardsPage = 0;
constexpr int kAchievementsPage = 1;
constexpr int kTodayScope = 0;
constexpr int kAllTimeScope = 2;
constexpr int kFriendsScope = 1;

// Owns the one object. Posted answers read it on the main thread and do nothing when it is null,
// so an answer that arrives after a reset is dropped.
std::unique_ptr<GameCenterZKSocialLib> g_instance;
// Not owned and not dereferenced here: it is tested for null before a screen is presented.
void* g_gameViewController = nullptr;

// The bare error of the layer's own domain, with its "error_msg" text.
GameKitError OwnError(const std::string& message) {
  // setError() joins the description and the message with a space, so OwnError("no GameKit")
  // reaches the request as "The operation couldn't be completed. (ZKSocialLib_GKEncoding error
  // 300.) no GameKit".
  return GameKitError{kOwnDomain, kOwnCode,
                      std::string("The operation couldn't be completed. (") + kOwnDomain + " error 300.)", message};
}

// Replaces whatever text the request already holds and marks the result as text even when that
// text is empty.
void Fail(SNSRequestState* request, const std::string& text) {
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// A request that cannot go on without a text: it ends rather than waiting for ever.
void FailWithoutText(SNSRequestState* request) { Fail(request, std::string()); }

// Changes the status alone, so callers fill in the result fields first.
void Done(SNSRequestState* request) { request->m_status = SNSRequestState::kStatusDone; }

// A text shorter than the prefix does not match, because compare() then sees a shorter piece. An
// empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece,
// because the list starts with one part.
std::vector<std::string> SplitAtCommas(const std::string& joined) {
  std::vector<std::string> parts(1);
  for (char c : joined) {
    if (c == ',') parts.emplace_back();
    else parts.back().push_back(c);
  }
  return parts;
}

}  // namespace

// Takes an id, not a pointer, because the request may have ended before GameKit answers; fn then
// does not run at all. When fn does run, it has to bring the request to an end.
void OnMainThreadForRequest(int32_t requestId, std::function<void(SNSRequestState*)> fn) {
  kovo::host::PostToMainThread([requestId, fn = std::move(fn)] {
    // Tested before getInstance() is called, so an answer that outlives the interface is dropped
    // here.
    if (CSingleton<ClientSNSInterface>::m_instance == nullptr) return;
    SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(requestId);
    if (request != nullptr) fn(request);
  });
}

// ---- GCEncoding ----

std::string GCEncoding::MakeToken(const std::string& playerID) {
  uint64_t bits = 0;
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&bits);
  // getrandom() may deliver fewer bytes than asked or be interrupted, so the loop goes on from the
  // bytes it already has until all eight are filled.
  while (got < sizeof bits) {
    const ssize_t n = getrandom(bytes + got, sizeof bits - got, 0);
    if (n > 0) got += size_t(n);
  }
  // The shift drops one bit, so the number fits a signed 64-bit integer, at most
  // 9223372036854775807. For player "P7" and random bits 85 the token is "P7_42".
  return playerID + "_" + std::to_string(bits >> 1);
}

namespace {

kovo::host::GameKit* HostGameKit() { return GetGameKit(); }

constexpr float kSaveTurnVersion = 6.0f;
constexpr float kMatchesVersion = 5.0f;

// The system version read as a number, as the write rule compares it.
float MatchSystemVersion() {
  const kovo::host::Host* host = GetHost();
  // The host's version counts only when the host has a GameKit; otherwise the scripted version
  // decides, in step with the scripted GameKit.
  const std::string text =
      host != nullptr && host->HasGameKit() ? host->GetSystemVersion() : GetScriptedSystemVersion();
  // Reading stops at the second dot, so "5.1.1" becomes 5.1: enough for counting matches, too old
  // for saving a turn. Text without a leading number reads as 0 and counts as older than both
  // limits.
  return std::strtof(text.c_str(), nullptr);
}

// Bytes go into a match by the system's call: from 6.0 the current turn is saved; before, the turn
// ends with the data, handed to the match's own current participant.
void WriteMatchData(kovo::host::GameKit* gk, const kovo::host::GameKitMatch& match, const std::string& data,
                    std::function<void(GameKitFailure)> done) {
  // The test uses "at least", so "6.0" itself already saves the current turn and leaves it with
  // the same participant.
  if (MatchSystemVersion() >= kSaveTurnVersion) {
    gk->SaveMatchData(match.matchID, data, std::move(done));
  } else {
    gk->EndTurn(match.matchID, match.currentParticipant, data, std::move(done));
  }
}

// The storing steps answer no one, so a failure is logged; the line names the player, never the
// stored text.
void LogStoreFailure(const char* step, const std::string& playerID) {
  kovo::host::LogFormat("Game Center: %s failed while storing the token of player %s", step, playerID.c_str());
}

// The returned callback holds a copy of the player's id and no pointer to the GCEncoding, so it
// may run after that object is gone. Success is not logged.
std::function<void(GameKitFailure)> LogSaveFailure(const std::string& playerID) {
  return [playerID](GameKitFailure error) {
    if (error) kovo::host::PostToMainThread([playerID] { LogStoreFailure("saving the match data", playerID); });
  };
}

// Continues on the main thread while the object lives.
template <class Step>
auto OnMain(const std::shared_ptr<GCEncoding*>& self, Step step) {
  // self is a shared cell holding a raw pointer that the destructor sets to null. The test sits
  // inside the posted closure, so it also catches an object destroyed between GameKit's answer and
  // its turn on the main queue. The answers are copied because the closure outlives the call that
  // brought them.
  return [self, step = std::move(step)](auto... answers) {
    kovo::host::PostToMainThread([self, step, answers...] {
      if (*self != nullptr) step(**self, answers...);
    });
  };
}

}  // namespace

// The delegate is not owned and must outlive this object. m_self is the cell which OnMain() copies
// into each pending answer.
GCEncoding::GCEncoding(GCEncodingDelegate* delegate)
    : m_delegate(delegate), m_self(std::make_shared<GCEncoding*>(this)) {}

// Pending answers keep the cell alive through their own copies; the null they find in it tells
// them to do nothing.
GCEncoding::~GCEncoding() { *m_self = nullptr; }

// Gives an empty string both without a GameKit and without a player id.
std::string GCEncoding::playerID() const {
  kovo::host::GameKit* gk = HostGameKit();
  return gk != nullptr ? gk->PlayerID().value_or("") : "";
}

// Operations share m_match, m_matchID, m_matches, m_indexMatches and m_matchData, so two at once
// would overwrite each other's scan. Each operation must reach ended() exactly once, directly or
// through answer() or failed(); without it the waiting ones would never start, and a second call
// would start one too early.
void GCEncoding::run(std::function<void()> operation) {
  if (m_running) {
    m_waiting.push_back(std::move(operation));
    return;
  }
  m_running = true;
  operation();
}

// m_running is cleared first; otherwise run() would put the next operation back at the end of the
// queue and start nothing.
void GCEncoding::ended() {
  m_running = false;
  if (m_waiting.empty()) return;
  // Moved out and popped before it runs, because an operation can end at once and come back into
  // ended(), which then must find the following one at the front.
  std::function<void()> next = std::move(m_waiting.front());
  m_waiting.pop_front();
  run(std::move(next));
}

// The delegate is called while m_running is still true, so an operation it asks for is queued and
// cannot disturb the fields of this one.
void GCEncoding::answer(int32_t requestId, const GCEncodingResult& result) {
  m_delegate->GKEncodingDidFinishWithResult(requestId, result);
  ended();
}

// Same order as answer(): report first, then let the next operation start.
void GCEncoding::failed(int32_t requestId, const GameKitError& error) {
  m_delegate->GKEncodingDidFailWithError(requestId, error);
  ended();
}

// Reports without ending the operation, unlike failed(), so a caller inside run() has to call
// ended() itself.
void GCEncoding::sendError(int32_t requestId, const std::string& message) {
  m_delegate->GKEncodingDidFailWithError(requestId, OwnError(message));
}

// Without a GameKit, then runs at once, inside this call; otherwise it runs later on the main
// thread. The error must be tested before the list, which is empty in the first case.
void GCEncoding::listMatches(std::function<void(std::vector<kovo::host::GameKitMatch>, GameKitFailure)> then) {
  kovo::host::GameKit* gk = HostGameKit();
  if (gk == nullptr) return then({}, OwnError("no GameKit"));
  // The callers' closures capture this. They are reached only through OnMain(), which drops the
  // answer once the object is gone.
  gk->LoadMatches(OnMain(m_self, [then = std::move(then)](GCEncoding&, std::vector<kovo::host::GameKitMatch> matches,
                                                         GameKitFailure error) { then(std::move(matches), error); }));
}

// Used when no match id is remembered for the player: lists the matches and reads them in turn
// until one holds a token.
void GCEncoding::findMatch(int32_t requestId) {
  run([this, requestId] {
    listMatches([this, requestId](std::vector<kovo::host::GameKitMatch> matches, GameKitFailure error) {
      if (error) return failed(requestId, *error);
      m_matches = std::move(matches);
      readingScanFromStart(requestId);
    });
  });
}

// Prefers the remembered match but does not depend on it. If the id is "C" and the list holds "A"
// and "B", both are read in turn as in findMatch().
void GCEncoding::loadMatchWithID(const std::string& matchID, int32_t requestId) {
  run([this, matchID, requestId] {
    m_match.reset();
    listMatches([this, matchID, requestId](std::vector<kovo::host::GameKitMatch> matches, GameKitFailure error) {
      if (error) return failed(requestId, *error);
      m_matches = std::move(matches);
      for (const kovo::host::GameKitMatch& match : m_matches) {
        // Leaves the loop and the operation's first step; the operation itself goes on until
        // loadMatchHandler()'s answer arrives.
        if (match.matchID == matchID) return loadMatchHandler(requestId, match);
      }
      readingScanFromStart(requestId);
    });
  });
}

// Starts from the first match, whatever an earlier step had chosen. With no matches at all a new
// token is made without writing anything to Game Center.
void GCEncoding::readingScanFromStart(int32_t requestId) {
  m_match.reset();
  if (m_matches.empty()) return generateAccessToken(requestId);
  m_indexMatches = 0;
  checkMatch(requestId);
}

// A loop spread over answers: each load either ends the search or moves the index on and calls
// this again. With the token in the third of four matches, indexes 0, 1 and 2 are loaded and the
// fourth is not touched. Past the last match a new token is made.
void GCEncoding::checkMatch(int32_t requestId) {
  if (m_indexMatches >= m_matches.size()) return generateAccessToken(requestId);
  kovo::host::GameKit* gk = HostGameKit();
  if (gk == nullptr) return failed(requestId, OwnError("no GameKit"));
  gk->LoadMatchData(m_matches[m_indexMatches].matchID,
                    OnMain(m_self, [requestId](GCEncoding& self, std::optional<std::string> data, GameKitFailure error) {
                      if (self.m_indexMatches >= self.m_matches.size()) return self.generateAccessToken(requestId);
                      // The marker at the very start of the data is what tells a token match from
                      // a match used for something else.
                      if (!error && data && StartsWith(*data, kMarker)) {
                        self.m_match = self.m_matches[self.m_indexMatches];
                        self.m_matchID = self.m_match->matchID;
                        // The data is known to start with the marker, so this goes straight to the
                        // reading branch and cannot start the scan again.
                        return self.retrieveMatchDataFrom(requestId, data, std::nullopt);
                      }
                      ++self.m_indexMatches;  // a failed load counts as a match without a token
                      self.checkMatch(requestId);
                    }));
}

// Serves both a match found by id and one just created. m_match is set before the load because
// generateMatchData() writes into it if the match turns out to be empty.
void GCEncoding::loadMatchHandler(int32_t requestId, const kovo::host::GameKitMatch& match) {
  m_match = match;
  m_matchID = match.matchID;
  kovo::host::GameKit* gk = HostGameKit();
  if (gk == nullptr) return failed(requestId, OwnError("no GameKit"));
  gk->LoadMatchData(match.matchID,
                    OnMain(m_self, [requestId](GCEncoding& self, std::optional<std::string> data, GameKitFailure error) {
                      self.retrieveMatchDataFrom(requestId, data, error);
                    }));
}

// Sorts the loaded data into four cases: an error ends the operation, empty data gets a new token
// written into the match, marked data gives its token, and other data sends the search on to the
// scan.
void GCEncoding::retrieveMatchDataFrom(int32_t requestId, const std::optional<std::string>& data,
                                       const GameKitFailure& error) {
  if (error) return failed(requestId, *error);
  if (!data || data->empty()) {
    // State 1 stands for a token made here, state 2 for one read from a match.
    m_matchDataState = 1;
    return generateMatchData(requestId);
  }
  // Data this system never wrote holds no token: the match is passed over, never written, and the
  // reading scan looks at every match.
  if (!StartsWith(*data, kMarker)) return readingScanFromStart(requestId);
  m_matchDataState = 2;
  GCEncodingResult result;
  result.matchID = m_matchID;
  // sizeof counts the array's closing zero, hence the minus one: a marker of five letters has
  // sizeof 6, and the token starts at index 5. find() gives 0 here, since the test above put the
  // marker at the start.
  result.matchData = data->substr(data->find(kMarker) + sizeof kMarker - 1);
  answer(requestId, result);
}

// The match receives marker plus token, while the answer carries the bare token, just as the
// reading branch does.
void GCEncoding::generateMatchData(int32_t requestId) {
  kovo::host::GameKit* gk = HostGameKit();
  if (gk == nullptr || !m_match) return failed(requestId, OwnError("no GameKit"));
  const std::string token = MakeToken(playerID());
  m_matchData = kMarker + token;
  // The answer waits for the write, so a token reported with created set is one that GameKit has
  // accepted. The token is captured by value because m_matchData is cleared first.
  WriteMatchData(gk, *m_match, m_matchData, OnMain(m_self, [requestId, token](GCEncoding& self, GameKitFailure error) {
                   self.m_matchData.clear();
                   if (error) return self.failed(requestId, *error);
                   GCEncodingResult result;
                   result.matchID = self.m_matchID;
                   result.matchData = token;
                   result.created = true;
                   self.answer(requestId, result);
                 }));
}

// The result has no match id, which tells the delegate that the token belongs to no match. Nothing
// is stored here; saveTokenToCloud() does that.
void GCEncoding::generateAccessToken(int32_t requestId) {
  m_matchDataState = 1;
  GCEncodingResult result;
  result.matchData = MakeToken(playerID());
  answer(requestId, result);
}

void GCEncoding::getNumberOfMatches(int32_t requestId) {
  run([this, requestId] {
    // Turn-based matches need system 5.0, so an older system gets an error text instead of a
    // count.
    if (MatchSystemVersion() < kMatchesVersion) {
      sendError(requestId, kMatchesNotSupported);
      return ended();
    }
    listMatches([this, requestId](std::vector<kovo::host::GameKitMatch> matches, GameKitFailure error) {
      if (error) return failed(requestId, *error);
      GCEncodingResult result;
      result.numberMatches = int64_t(matches.size());
      answer(requestId, result);
    });
  });
}

// text comes with the marker already in front. Both fields are set inside the operation, not
// before run(), so a call that has to wait leaves the running operation's data alone.
void GCEncoding::updateMatchData(const std::string& text) {
  run([this, text] {
    m_matchData = text;
    m_accessToken = text;
    listMatches([this](std::vector<kovo::host::GameKitMatch> matches, GameKitFailure error) {
      if (error) {
        LogStoreFailure("listing the matches", playerID());
        return ended();
      }
      m_matches = std::move(matches);
      // With no match to reuse, one is created to hold the text.
      if (m_matches.empty()) return createMatchWithData();
      m_indexMatches = 0;
      checkMatchWithData();
    });
  });
}

// The writing twin of checkMatch(): it looks for the first match that already starts with the
// marker. Matches that fail to load, are empty or hold other data are passed over unwritten, and
// if none fits a new match is created.
void GCEncoding::checkMatchWithData() {
  if (m_indexMatches >= m_matches.size()) return createMatchWithData();
  kovo::host::GameKit* gk = HostGameKit();
  if (gk == nullptr) return ended();
  gk->LoadMatchData(m_matches[m_indexMatches].matchID,
                    OnMain(m_self, [gk](GCEncoding& self, std::optional<std::string> data, GameKitFailure error) {
                      if (self.m_indexMatches >= self.m_matches.size()) return self.createMatchWithData();
                      if (error || !data || !StartsWith(*data, kMarker)) {
                        ++self.m_indexMatches;
                        return self.checkMatchWithData();
                      }
                      self.m_match = self.m_matches[self.m_indexMatches];
                      self.m_matchID = self.m_match->matchID;
                      // Equal data is not written again. Before 6.0 a write also ends the turn, so
                      // a needless one would have an effect of its own.
                      if (*data != self.m_accessToken) {
                        WriteMatchData(gk, *self.m_match, self.m_matchData, LogSaveFailure(self.playerID()));
                      }
                      self.ended();
                    }));
}

void GCEncoding::createMatchWithData() {
  kovo::host::GameKit* gk = HostGameKit();
  if (gk == nullptr) return ended();
  // The new match's data is not read first, unlike in createMatch(): the text is written straight
  // into it.
  gk->CreateMatch(OnMain(m_self, [gk](GCEncoding& self, std::optional<kovo::host::GameKitMatch> match,
                                      GameKitFailure error) {
    // A missing match without an error is treated as a failure too, since there is nothing to
    // write into.
    if (error || !match) {
      LogStoreFailure("creating a match", self.playerID());
      return self.ended();
    }
    self.m_match = match;
    self.m_matchID = match->matchID;
    WriteMatchData(gk, *match, self.m_matchData, LogSaveFailure(self.playerID()));
    self.ended();
  }));
}

// Goes on through loadMatchHandler(), which finds the new match empty and writes a fresh token
// into it.
void GCEncoding::createMatch(int32_t requestId) {
  run([this, requestId] {
    kovo::host::GameKit* gk = HostGameKit();
    if (gk == nullptr) return failed(requestId, OwnError("no GameKit"));
    // Emptied so that, should the new match hold foreign data, the fallback scan finds no old
    // matches and goes straight to a new token.
    m_matches.clear();
    gk->CreateMatch(OnMain(m_self, [requestId](GCEncoding& self, std::optional<kovo::host::GameKitMatch> match,
                                               GameKitFailure error) {
      // When GameKit gives neither a match nor an error, the layer's own error fills in, so the
      // request still gets a text.
      if (error || !match) return self.failed(requestId, error.value_or(OwnError("no match was made")));
      self.loadMatchHandler(requestId, *match);
    }));
  });
}

// Removes each listed match, with or without a token. The removals get no callback, so the
// operation ends as soon as they have been asked for.
void GCEncoding::deleteMatches() {
  run([this] {
    listMatches([this](std::vector<kovo::host::GameKitMatch> matches, GameKitFailure error) {
      kovo::host::GameKit* gk = HostGameKit();
      if (!error && gk != nullptr) {
        for (const kovo::host::GameKitMatch& match : matches) gk->RemoveMatch(match.matchID, nullptr);
      }
      ended();
    });
  });
}

// The data has to start with the text, not merely contain it: "AB" removes a match holding "ABC"
// but leaves one holding "XAB".
void GCEncoding::deleteMatchContainingData(const std::string& text) {
  run([this, text] {
    listMatches([this, text](std::vector<kovo::host::GameKitMatch> matches, GameKitFailure error) {
      kovo::host::GameKit* gk = HostGameKit();
      // An empty list must end here: no load would follow, so nothing would count down to ended().
      if (error || gk == nullptr || matches.empty()) return ended();
      // The operation ends when every load has answered.
      auto pending = std::make_shared<size_t>(matches.size());
      // The loads are started together, not in a chain, and may answer in any order.
      for (const kovo::host::GameKitMatch& match : matches) {
        const std::string id = match.matchID;
        gk->LoadMatchData(id, OnMain(m_self, [gk, id, text, pending](GCEncoding& self, std::optional<std::string> data,
                                                                     GameKitFailure loadError) {
                            if (!loadError && data && StartsWith(*data, text)) gk->RemoveMatch(id, nullptr);
                            // Failed loads count too, or the operation would never end. For three
                            // matches the count goes 3, 2, 1, 0 and the last answer ends it. The
                            // answers all run on the main thread, so a plain number is enough.
                            if (--*pending == 0) self.ended();
                          }));
      }
    });
  });
}

// ---- GameCenterZKSocialLib: the object and sign-in ----

GameCenterZKSocialLib* GameCenterZKSocialLib::getInstance() { return g_instance.get(); }

// Calling it again gives the same object, with its uid, token and achievements untouched.
GameCenterZKSocialLib* GameCenterZKSocialLib::create() {
  if (g_instance == nullptr) g_instance = std::make_unique<GameCenterZKSocialLib>();
  return g_instance.get();
}

void GameCenterZKSocialLib::setGameViewControoler(void* controller) { g_gameViewController = controller; }

// Destroying the object also destroys its GCEncoding, which turns the match answers still on their
// way into no-ops.
void GameCenterZKSocialLib::resetForTests() {
  g_instance.reset();
  g_gameViewController = nullptr;
}

// The GCEncoding merely stores this pointer while it is built, so it does not matter that the
// object is not complete yet.
GameCenterZKSocialLib::GameCenterZKSocialLib() : m_gcEncoding(this) {}

kovo::host::GameKit* GameCenterZKSocialLib::gameKit() const { return HostGameKit(); }

// Ends the request itself only when there is no local player. Otherwise the outcome arrives
// through onAuthenticateHandler(), which works on the current request and not on this id.
void GameCenterZKSocialLib::authenticateLocalPlayer(int32_t requestId) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr || !gk->HasLocalPlayer()) {
    // Without a local player GameKit never answers: the request that asked ends failed.
    if (SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(requestId)) {
      FailWithoutText(request);
    }
    return;
  }
  // Already signed in: the handler is not set again, and the normal path is run as for an answer
  // without error. It is posted, so the caller returns before any request changes.
  if (m_isLoggedIn) {
    kovo::host::PostToMainThread([] {
      if (g_instance != nullptr) g_instance->onAuthenticateHandler(std::nullopt);
    });
    return;
  }
  // GameKit keeps this handler and calls it again when the player's sign-in changes. That is why
  // it captures no request id.
  gk->SetAuthenticateHandler([gk](std::optional<kovo::host::GameKitScreen> screen, GameKitFailure error) {
    // GameKit's thread: nothing is touched here but the main queue.
    kovo::host::PostToMainThread([gk, screen, error] {
      GameCenterZKSocialLib* self = g_instance.get();
      if (self == nullptr) return;
      // A screen means that the player still has to act. The request is left waiting, and the
      // handler is called again with the outcome.
      if (screen && !error) {
        self->m_isLoggedIn = gk->IsAuthenticated();
        self->m_authVC = screen;
        std::printf("GameCenterZKSocialLib: presenting the sign-in screen\n");
        return;
      }
      self->m_authVC.reset();
      // Must run before m_isLoggedIn is updated, because it compares the earlier state with the
      // new player. If the order were turned round, the same player signing in again after a lapse
      // would be taken for no change, and no login request would be queued.
      self->onAuthenticateHandler(error);
      self->m_isLoggedIn = gk->IsAuthenticated();
    });
  });
}

// The request in front decides what the answer means: an unfinished Game Center init gets a login
// request placed behind it, a login is completed directly, and with anything else the player
// signed in or out unasked, which is announced by a new request.
void GameCenterZKSocialLib::onAuthenticateHandler(const GameKitFailure& error) {
  ClientSNSInterface* sns = ClientSNSInterface::getInstance();
  kovo::host::GameKit* gk = gameKit();
  const bool authenticated = gk != nullptr && gk->IsAuthenticated();
  const std::optional<std::string> playerID = gk != nullptr ? gk->PlayerID() : std::nullopt;
  SNSRequestState* current = sns->getCurrentActiveRequestState();
  const bool currentIsGameCenter = current != nullptr && current->m_sns == CLIENT_SNS_GAME_CENTER;
  auto makeLogin = [] {
    return new SNSRequestState(CLIENT_SNS_GAME_CENTER, &SNSWrapperBase::login, SNS_REQUEST_TYPE_LOGIN,
                               SNSRequestState::kResultNone, SNSRequestState::kStatusQueued);
  };
  // An init that has already ended is excluded, so a later handler call falls through to the
  // unasked sign-in or sign-out below.
  if (currentIsGameCenter && current->m_requestType == SNS_REQUEST_TYPE_INIT &&
      current->m_status != SNSRequestState::kStatusDone && current->m_status != SNSRequestState::kStatusFailed) {
    SNSRequestState* login = makeLogin();
    if (authenticated) {
      m_uid = playerID;
      // Marked running, not queued, because its work begins right here.
      login->m_status = SNSRequestState::kStatusRunning;
      // Has to come before updateAccessToken(), which looks up the login request in the interface
      // and returns without doing anything if there is none.
      sns->insertRequestBehindCurrent(login);
      loadAchievements();
      updateAccessToken();
    } else {
      m_uid.reset();
      // setError() also turns the queued status into failed, so the login is inserted as already
      // finished and serves to report the outcome.
      setError(OwnError(kNotPreviouslyLoggedIn), login);
      if (error && error->code == kCancelledCode) login->m_cancelledByUser = true;
      sns->insertRequestBehindCurrent(login);
    }
    // The init itself is done even with no player signed in; the failure belongs to the login
    // behind it.
    current->m_status = SNSRequestState::kStatusDone;
    return;
  }
  if (currentIsGameCenter && current->m_requestType == SNS_REQUEST_TYPE_LOGIN) {
    if (error) setError(*error, current);
    if (authenticated) {
      m_uid = playerID;
      loadAchievements();
      updateAccessToken();
    } else {
      // Replaces the text that setError() may have written just above, so a refused login carries
      // this fixed text.
      Fail(current, kNotAuthenticated);
      if (error && error->code == kCancelledCode) current->m_cancelledByUser = true;
    }
    return;
  }
  if (authenticated) {
    // The handler can be called repeatedly for the same signed-in player; without this return each
    // call would add another login request.
    if (m_isLoggedIn && m_uid == playerID) return;
    m_uid = playerID;
    SNSRequestState* login = makeLogin();
    login->m_status = SNSRequestState::kStatusRunning;
    sns->pushRequestToFront(login);
    loadAchievements();
    updateAccessToken();
  } else if (m_uid) {
    m_uid.reset();
    // Created as done: the sign-out has already happened, and the request just announces it.
    auto* logout = new SNSRequestState(CLIENT_SNS_GAME_CENTER, &SNSWrapperBase::logout, SNS_REQUEST_TYPE_LOGOUT,
                                       SNSRequestState::kResultNone, SNSRequestState::kStatusDone);
    sns->pushRequestToFront(logout);
    // Achievements and token belong to the player who left and must not pass to the next one.
    m_achievementsDictionary.clear();
    m_accessToken.reset();
  }
}

// Accepts null, so the result of a request lookup can be passed in unchecked.
void GameCenterZKSocialLib::setError(const GameKitError& error, SNSRequestState* request) {
  if (request == nullptr) return;
  request->m_text = error.description;
  if (!error.errorMessage.empty()) request->m_text += " " + error.errorMessage;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// Without a game view controller nothing is shown, and the caller is not told.
void GameCenterZKSocialLib::PresentModalViewController(int page, int timeScope, const std::string& category) {
  kovo::host::GameKit* gk = gameKit();
  if (g_gameViewController == nullptr || gk == nullptr) return;
  gk->PresentScreen(page, timeScope, category);
}

// ---- The access token ----

void GameCenterZKSocialLib::updateAccessToken() {
  // Tries the cheapest source first: secure storage, then the remembered match, then a scan of the
  // matches. The first ends the login at once; the other two pass on its id and end it through the
  // delegate calls.
  SNSRequestState* login = ClientSNSInterface::getInstance()->findLoginRequestState(CLIENT_SNS_GAME_CENTER);
  if (login == nullptr) return;
  kovo::host::GameKit* gk = gameKit();
  const std::optional<std::string> playerID = gk != nullptr ? gk->PlayerID() : std::nullopt;
  if (!playerID) return Fail(login, kNoUid);
  const std::string stored = GetSecureStorageValue(kTokenKeyPrefix + *playerID);
  const std::string matchID = GetSecureStorageValue(kMatchKeyPrefix + *playerID);
  if (!stored.empty()) {
    const size_t marker = stored.find(GCEncoding::kMarker);
    // The position just behind the marker, or npos when there is none. Were the marker "M:", a
    // stored "M:abc" would give "abc", while "abc" without a marker would be taken whole, as would
    // a marker with nothing behind it.
    const size_t rest = marker == std::string::npos ? std::string::npos : marker + sizeof GCEncoding::kMarker - 1;
    m_accessToken = rest != std::string::npos && rest < stored.size() ? stored.substr(rest) : stored;
    return Done(login);
  }
  if (!matchID.empty()) return m_gcEncoding.loadMatchWithID(matchID, login->m_id);
  m_gcEncoding.findMatch(login->m_id);
}

void GameCenterZKSocialLib::GKEncodingDidFinishWithResult(int32_t requestId,
                                                          const std::optional<GCEncodingResult>& result) {
  SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(requestId);
  // If the login has ended meanwhile, the result is dropped, token included.
  if (request == nullptr) return;
  if (!result) return Fail(request, kNilResult);
  if (request->m_requestType == SNS_REQUEST_TYPE_NUMBER_OF_MATCHES) {
    if (!result->numberMatches) return Fail(request, kNilMatches);
    request->m_intData = int32_t(*result->numberMatches);
    return Done(request);
  }
  if (request->m_requestType == SNS_REQUEST_TYPE_LOGIN) {
    request->m_resultNames.clear();
    kovo::host::GameKit* gk = gameKit();
    // The token is taken only while a player id is still there. The login ends as done either way,
    // since the sign-in itself succeeded.
    if (gk != nullptr && gk->PlayerID() && result->matchData) {
      m_accessToken = result->matchData;
      // Where the token came from, naming the player and the match, never the token.
      if (result->matchID) {
        kovo::host::LogFormat("Game Center: the token of player %s was %s match %s", gk->PlayerID()->c_str(),
                              result->created ? "saved in" : "read from", result->matchID->c_str());
      }
    }
    Done(request);
  }
}

void GameCenterZKSocialLib::GKEncodingDidFailWithError(int32_t requestId, const GameKitError& error) {
  m_accessToken.reset();
  setError(error, ClientSNSInterface::getInstance()->findRunningRequest(requestId));
}

void GameCenterZKSocialLib::saveTokenToCloud() {
  kovo::host::GameKit* gk = gameKit();
  const std::optional<std::string> playerID = gk != nullptr ? gk->PlayerID() : std::nullopt;
  if (!playerID || !m_accessToken) return;
  // The marker goes in front so that later scans recognise the match and updateAccessToken() can
  // cut it off again.
  const std::string stored = GCEncoding::kMarker + *m_accessToken;
  const std::string key = kTokenKeyPrefix + *playerID;
  // Both lengths are tested before either place is written, so a text that is too long leaves
  // secure storage and the match as they were.
  if (stored.size() > kMaxStoredText || key.size() > kMaxStoredText) {
    std::printf("GameCenterZKSocialLib: the token of player %s is too long to store; not saved\n", playerID->c_str());
    return;
  }
  SetSecureStorageValue(key, stored);
  // Runs after the local store and reports failures to the log alone; updateAccessToken() can then
  // read the token from secure storage without asking GameKit.
  m_gcEncoding.updateMatchData(stored);
}

void GameCenterZKSocialLib::getNumberOfMatches(SNSRequestState* request) {
  m_gcEncoding.getNumberOfMatches(request->m_id);
}

// ---- Requests ----

void GameCenterZKSocialLib::gameCenterZKSocialLib_getUid(SNSRequestState* request) {
  kovo::host::GameKit* gk = gameKit();
  const std::optional<std::string> id = gk != nullptr ? gk->PlayerID() : std::nullopt;
  // Answered at once from what GameKit already knows; on failure the request's text is left
  // unchanged.
  if (!id) {
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  request->m_text = *id;
  Done(request);
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_getName(SNSRequestState* request) {
  kovo::host::GameKit* gk = gameKit();
  const std::optional<std::string> alias = gk != nullptr ? gk->Alias() : std::nullopt;
  if (!alias) {
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  request->m_text = *alias;
  Done(request);
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_getFriends(SNSRequestState* request) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr || !gk->IsAuthenticated()) return FailWithoutText(request);
  const int32_t id = request->m_id;
  gk->LoadFriends([id](std::optional<std::vector<std::string>> friends, GameKitFailure error) {
    OnMainThreadForRequest(id, [friends, error](SNSRequestState* r) {
      if (error) GameCenterZKSocialLib::setError(*error, r);
      r->m_resultStrings.clear();
      r->m_resultUserData.clear();
      std::vector<std::string> collected;
      if (friends) {
        for (const std::string& friendID : *friends) {
          // A friends-data request gets one entry per friend with the id as the name, since
          // LoadFriends gives nothing but ids, and its list of strings stays empty. Other request
          // types get the plain list of ids.
          if (r->m_requestType == SNS_REQUEST_TYPE_FRIENDS_DATA) {
            r->m_resultUserData[friendID] = SNSUserData({{"name", friendID}});
          } else {
            collected.push_back(friendID);
          }
        }
      }
      r->m_resultStrings = collected;
      // setError() has already marked a failed request; calling Done() as well would turn the
      // failure into success.
      if (!error) Done(r);
    });
  });
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_getUserData(SNSRequestState* request,
                                                              const std::vector<std::string>& ids) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr) return FailWithoutText(request);
  const int32_t id = request->m_id;
  gk->LoadPlayers(ids, [id](std::vector<kovo::host::GameKitPlayer> players, GameKitFailure error) {
    OnMainThreadForRequest(id, [players, error](SNSRequestState* r) {
      GameCenterZKSocialLib* self = g_instance.get();
      if (error) return GameCenterZKSocialLib::setError(*error, r);
      // Two request types share this load: one gets a record per player, the other a map from id
      // to alias.
      if (r->m_requestType == SNS_REQUEST_TYPE_USER_DATA) {
        r->m_resultUserData.clear();
        for (const kovo::host::GameKitPlayer& player : players) {
          // One player without an id or alias fails the whole request, even when the others are
          // complete.
          if (!player.playerID || !player.alias) return Fail(r, kNullIdOrAlias);
          r->m_resultUserData[*player.playerID] = SNSUserData(
              {{"isFriend", player.isFriend ? "true" : "false"}, {"id", *player.playerID}, {"name", *player.alias}});
          // Remembers the player for gameCenterZKSocialLib_getUserAvatar(), which refuses ids not
          // found here. emplace() keeps an entry that already exists.
          if (self != nullptr) self->m_otherPlayers.emplace(*player.playerID, player);
        }
      } else if (r->m_requestType == SNS_REQUEST_TYPE_USER_NAMES) {
        r->m_resultNames.clear();
        for (const kovo::host::GameKitPlayer& player : players) {
          if (!player.playerID || !player.alias) {
            // Names gathered before the incomplete player are thrown away, so a failed request
            // holds no partial list.
            r->m_resultNames.clear();
            return Fail(r, kNoPlayerConnected);
          }
          r->m_resultNames[*player.playerID] = *player.alias;
        }
      }
      Done(r);
    });
  });
}

namespace {

// The photo's answer: its PNG bytes, or the failure.
void DeliverPhoto(int32_t requestId, std::optional<std::string> png, GameKitFailure error) {
  OnMainThreadForRequest(requestId, [png, error](SNSRequestState* r) {
    // The error is tested first. After it, a missing photo and an empty one are told apart,
    // because only the empty one gets the PNG text.
    if (error) return GameCenterZKSocialLib::setError(*error, r);
    if (!png) return FailWithoutText(r);  // neither photo nor error: the request still ends
    if (png->empty()) return Fail(r, kNoPng);
    // A new stream, so that bytes from an earlier answer do not stay in front of this photo.
    r->m_resultData = CDynamicMemoryStream();
    r->m_resultData.write(png->data(), int32_t(png->size()));
    Done(r);
  });
}

}  // namespace

void GameCenterZKSocialLib::gameCenterZKSocialLib_getAvatar(SNSRequestState* request, uint32_t size) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr || !gk->IsAuthenticated() || !gk->PlayerID()) return FailWithoutText(request);
  const int32_t id = request->m_id;
  // A size of 0 asks the host for photo size 0; every other value, 1 or 512 alike, asks for size
  // 1.
  gk->LoadPhoto(*gk->PlayerID(), size == 0 ? 0 : 1,
                [id](std::optional<std::string> png, GameKitFailure error) { DeliverPhoto(id, png, error); });
}

// Returns false without touching the request when the player is not known from an earlier
// user-data request, so the caller has to end it. After true, the photo's answer ends it.
bool GameCenterZKSocialLib::gameCenterZKSocialLib_getUserAvatar(SNSRequestState* request,
                                                                const std::string& playerID) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr || m_otherPlayers.find(playerID) == m_otherPlayers.end()) return false;
  const int32_t id = request->m_id;
  gk->LoadPhoto(playerID, 1, [id](std::optional<std::string> png, GameKitFailure error) { DeliverPhoto(id, png, error); });
  return true;
}

// Belongs to no request: a failed load is ignored and the dictionary stays as it was. Loaded
// entries overwrite those with the same identifier, and others are kept.
void GameCenterZKSocialLib::loadAchievements() {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr) return;
  gk->LoadAchievements([](std::vector<kovo::host::GameKitAchievement> list, GameKitFailure error) {
    kovo::host::PostToMainThread([list, error] {
      if (error || g_instance == nullptr) return;
      for (const kovo::host::GameKitAchievement& achievement : list) {
        g_instance->m_achievementsDictionary[achievement.identifier] = achievement;
      }
    });
  });
}

// Does not return null: an unknown identifier is added at 0 percent. The pointer leads into the
// dictionary, so it must not be kept past a point where the dictionary is cleared.
kovo::host::GameKitAchievement* GameCenterZKSocialLib::getAchievementForIdentifier(const std::string& identifier) {
  auto found = m_achievementsDictionary.find(identifier);
  if (found != m_achievementsDictionary.end()) return &found->second;
  return &(m_achievementsDictionary[identifier] = kovo::host::GameKitAchievement{identifier, 0.0});
}

void GameCenterZKSocialLib::reportAchievement(SNSRequestState* request, const std::string& identifier,
                                              double percent) {
  kovo::host::GameKit* gk = gameKit();
  kovo::host::GameKitAchievement* achievement = getAchievementForIdentifier(identifier);
  if (gk == nullptr || achievement == nullptr) return Fail(request, kNoAchievement);
  // Set before GameKit answers, so a second increment sent right after the first builds on it and
  // not on the older value.
  achievement->percentComplete = percent;
  // A copy, because the dictionary may be cleared or changed before the answer comes.
  const kovo::host::GameKitAchievement reported = *achievement;
  const int32_t id = request->m_id;
  gk->ReportAchievement(reported, false, [id, reported](GameKitFailure error) {
    kovo::host::PostToMainThread([id, reported, error] {
      if (g_instance == nullptr) return;
      // Done before the request is looked up, so the accepted value is recorded even if the
      // request is gone. This is why OnMainThreadForRequest() is not used here.
      if (!error) g_instance->m_achievementsDictionary[reported.identifier] = reported;
      SNSRequestState* r = ClientSNSInterface::getInstance()->findRunningRequest(id);
      if (r == nullptr) return;
      if (error) return GameCenterZKSocialLib::setError(*error, r);
      Done(r);
    });
  });
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_gotAchievement(SNSRequestState* request,
                                                                 const std::string& identifier) {
  // Earning an achievement is reported as 100 percent, whatever progress was recorded before.
  reportAchievement(request, identifier, 100.0);
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_incrementAchievement(SNSRequestState* request,
                                                                       const std::string& identifier,
                                                                       uint32_t progress) {
  // GameKit takes the total, not the step, so progress is added to the known value: 40 recorded
  // and 25 more reports 65. An achievement not seen yet starts from 0.
  const double current = getAchievementForIdentifier(identifier)->percentComplete;
  reportAchievement(request, identifier, current + double(progress));
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_resetAchievements(SNSRequestState* request) {
  kovo::host::GameKit* gk = gameKit();
  // Cleared at once, without waiting for GameKit, so increments made meanwhile count from 0.
  m_achievementsDictionary.clear();
  if (gk == nullptr) return FailWithoutText(request);
  const int32_t id = request->m_id;
  gk->ResetAchievements([id](GameKitFailure error) {
    OnMainThreadForRequest(id, [error](SNSRequestState* r) {
      if (error) return GameCenterZKSocialLib::setError(*error, r);
      Done(r);
    });
  });
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_issueAchievementChallenge(SNSRequestState* request,
                                                                            const std::string& identifier,
                                                                            const std::vector<std::string>& players,
                                                                            const std::string& message) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr) return Fail(request, kNoAchievement);
  gk->IssueAchievementChallenge(getAchievementForIdentifier(identifier)->identifier, players, message);
  // The call has no callback, so the request is done as soon as the challenge has been handed
  // over.
  Done(request);
}

void GameCenterZKSocialLib::gameCenterZKSocialLib_selectAchievementChallengeablePlayers(
    SNSRequestState* request, const std::string& identifier, const std::vector<std::string>& players) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr) return Fail(request, kNoAchievement);
  const int32_t id = request->m_id;
  gk->SelectChallengeablePlayers(getAchievementForIdentifier(identifier)->identifier, players,
                                 [id](std::vector<std::string> chosen, GameKitFailure error) {
                                   OnMainThreadForRequest(id, [chosen, error](SNSRequestState* r) {
                                     if (error) return GameCenterZKSocialLib::setError(*error, r);
                                     r->m_resultStrings = chosen;
                                     Done(r);
                                   });
                                 });
}

// The shared first step of both leaderboard challenges. It ends the request itself on failure; on
// success then takes over on the main thread and has to end the request.
void GameCenterZKSocialLib::loadOwnScore(SNSRequestState* request, const std::string& category,
                                         std::function<void(SNSRequestState*, const GameKitScore&)> then) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr || !gk->PlayerID()) {
    request->m_text = kNoLocalPlayer;
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  kovo::host::GameKitScoreQuery query;
  // Asking for one player by id makes the first score of the answer the player's own.
  query.playerIDs = {*gk->PlayerID()};
  query.timeScope = kAllTimeScope;
  query.category = category;
  const int32_t id = request->m_id;
  gk->LoadScores(query, [id, then](std::vector<GameKitScore> scores, GameKitFailure error) {
    OnMainThreadForRequest(id, [scores, error, then](SNSRequestState* r) {
      if (error) {
        r->m_text = kScoreLoadError + error->description;
        r->m_status = SNSRequestState::kStatusFailed;
        return;
      }
      if (scores.empty()) {
        r->m_text = kNoOwnScore;
        r->m_status = SNSRequestState::kStatusFailed;
        return;
      }
      then(r, scores.front());
    });
  });
}

// Two queries in a row under the same request id: first the player's own score, then the friends'
// scores to compare with it.
void GameCenterZKSocialLib::selectLeaderboardChallengeablePlayers(SNSRequestState* request,
                                                                  const std::string& category) {
  loadOwnScore(request, category, [category](SNSRequestState* r, const GameKitScore& own) {
    kovo::host::GameKit* gk = HostGameKit();
    // Reduced to 32 bits with its sign, the same range in which reportScore() sends values.
    const int64_t challengeScore = int32_t(own.value);
    kovo::host::GameKitScoreQuery query;
    query.playerScope = kFriendsScope;
    query.timeScope = kAllTimeScope;
    query.category = category;
    const int32_t id = r->m_id;
    gk->LoadScores(query, [id, challengeScore](std::vector<GameKitScore> scores, GameKitFailure error) {
      OnMainThreadForRequest(id, [scores, error, challengeScore](SNSRequestState* r2) {
        kovo::host::GameKit* kit = HostGameKit();
        const std::optional<std::string> self = kit != nullptr ? kit->PlayerID() : std::nullopt;
        // The player is asked for again, since a sign-out may have happened while the scores were
        // loading.
        if (!self) return Fail(r2, kNoLocalPlayer);
        if (error) return GameCenterZKSocialLib::setError(*error, r2);
        r2->m_resultStrings.clear();
        for (const GameKitScore& score : scores) {
          // Lists friends with a strictly lower score. With an own score of 500 and friends at
          // 300, 500 and 800, just the first is chosen. The id test keeps out the player's own
          // entry.
          if (score.value < challengeScore && score.playerID && *score.playerID != *self) {
            r2->m_resultStrings.push_back(*score.playerID);
          }
        }
        Done(r2);
      });
    });
  });
}

void GameCenterZKSocialLib::issueLeaderboardChallenge(SNSRequestState* request, const std::string& category,
                                                      const std::string& joinedPlayers, const std::string& message) {
  const std::vector<std::string> players = SplitAtCommas(joinedPlayers);
  // The challenge is issued on a score object, not a number, so the player's own score has to be
  // loaded first.
  loadOwnScore(request, category, [players, message](SNSRequestState* r, const GameKitScore& own) {
    if (kovo::host::GameKit* gk = HostGameKit()) gk->IssueScoreChallenge(own, players, message);
    Done(r);
  });
}

void GameCenterZKSocialLib::reportScore(SNSRequestState* request, const std::string& category, uint32_t score,
                                        bool makeDefault, int32_t context) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr) return FailWithoutText(request);
  GameKitScore report;
  report.category = category;
  // A score of 4294967295 is therefore sent as -1, while a context of -1 is sent as 4294967295.
  report.value = int64_t(int32_t(score));       // sign-extended from 32 bits
  report.context = uint64_t(uint32_t(context));  // zero-extended
  const int32_t id = request->m_id;
  gk->ReportScore(report, makeDefault, [id](GameKitFailure error) {
    OnMainThreadForRequest(id, [error](SNSRequestState* r) {
      if (error) return GameCenterZKSocialLib::setError(*error, r);
      Done(r);
    });
  });
}

void GameCenterZKSocialLib::loadLeaderboards(SNSRequestState* request) {
  kovo::host::GameKit* gk = gameKit();
  if (gk == nullptr) return FailWithoutText(request);
  const int32_t id = request->m_id;
  gk->LoadLeaderboards([id](std::vector<kovo::host::GameKitLeaderboard> list, GameKitFailure error) {
    OnMainThreadForRequest(id, [list, error](SNSRequestState* r) {
      if (error) return GameCenterZKSocialLib::setError(*error, r);
      // Cleared after the error test, so a failed load leaves an earlier list in place.
      r->m_leaderboards.clear();
      for (const kovo::host::GameKitLeaderboard& board : list) {
        r->m_leaderboards.push_back({board.category, board.title, board.groupIdentifier});
      }
      Done(r);
    });
  });
}

// Opens a system screen and has no request to answer.
void GameCenterZKSocialLib::gameCenterZKSocialLib_showLeaderboardByID(const std::string& category) {
  PresentModalViewController(kLeaderboardsPage, kTodayScope, category);
}

// The category is empty because it has no meaning for the achievements page.
void GameCenterZKSocialLib::showAchievements() { PresentModalViewController(kAchievementsPage, kTodayScope, ""); }

}  // namespace sociallib
