/*
 * Gives tests the process-wide manager with its three links replaced by fakes that tests fill and
 * read directly. SetUp resets the manager, links this test's fakes and points it at a new folder;
 * TearDown resets it again, waits for the background writer and deletes the folder. The document
 * helpers wait for that writer first, so tests see files in their final state. ProcessTracking
 * offers the same fakes, kept for the whole process, to tests that do not use the fixture.
 */
#pragma once

// The tracking manager's test fixture: a recording event sink, a settable clock and the game's
// answers as plain fields, over a fresh documents folder per test.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stream/background_file_writer.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::tracking::test {

// One recorded event: its id and its values written as text ("i:5", "u:7", "f:2.5", "s:text").
struct Recorded {
  int32_t id = 0;
  std::vector<std::string> values;
  // Throws when the event has too few values, so a wrong index fails the test instead of reading
  // past the end.
  const std::string& at(size_t index) const { return values.at(index); }
};

// Keeps events and lifecycle calls in two separate lists, so the order between an event and a call
// is not recorded. Neither list is emptied here; tests clear them.
class RecordingSink : public TrackingEventSink {
 public:
  void Send(const std::shared_ptr<zkotv3::EventParams>& event) override {
    Recorded recorded;
    recorded.id = event->type;
    // The event arrives as const while Describe takes a plain reference, hence the cast. The
    // values become text at once, so the record does not depend on the event's lifetime.
    for (auto& value : event->values) recorded.values.push_back(Describe(const_cast<zkotv3::EventValue&>(value)));
    events.push_back(recorded);
  }
  // The prefix keeps types apart in comparisons: a signed 5 is "i:5" and an unsigned 5 is "u:5".
  static std::string Describe(zkotv3::EventValue& value) {
    switch (value.GetTag()) {
      // A null text is recorded as "s:", the same as an empty one.
      case zkotv3::EventValue::kText: return std::string("s:") + (value.GetText() != nullptr ? value.GetText() : "");
      case zkotv3::EventValue::kInt32: return "i:" + std::to_string(value.ToJson().GetInt());
      case zkotv3::EventValue::kUint32: return "u:" + std::to_string(value.ToJson().GetUint());
      case zkotv3::EventValue::kFloat: {
        std::ostringstream out;
        // A stream prints six significant digits by default, so 2.5 gives "f:2.5" but 1234567
        // gives "f:1.23457e+06".
        out << "f:" << value.ToJson().GetDouble();
        return out.str();
      }
      default: return "?";
    }
  }
  void OnLaunch(unsigned nki, const std::string& version, const std::string& schema) override {
    // The schema is reduced to 1 when it holds text and 0 when empty, which keeps the expected
    // line short.
    calls.push_back("launch " + std::to_string(nki) + " " + version + " " + std::to_string(schema.size() > 0));
  }
  void OnResume() override { calls.push_back("resume"); }
  void OnPause() override { calls.push_back("pause"); }
  void Update() override { ++updates; }
  // Returns copies in sending order, so the result stays valid after events is cleared.
  std::vector<Recorded> Of(int32_t id) const {
    std::vector<Recorded> found;
    for (const Recorded& event : events) {
      if (event.id == id) found.push_back(event);
    }
    return found;
  }
  std::vector<Recorded> events;
  std::vector<std::string> calls;
  int updates = 0;
};

// Time stands still unless a test assigns it, so measured durations are exact.
class FakeClock : public TrackingClock {
 public:
  double SteadySeconds() override { return steady; }
  std::string Today() override { return today; }
  double steady = 1000;
  std::string today = "2026-12-28";
};

// The game's answers; every field is what the game would report.
class FakeGameData : public TrackingGameData {
 public:
  bool IsStartedFromRemote() override { return startedRemote; }
  bool IsResumedFromRemote() override { return resumedRemote; }
  bool IsStartedFromLocal() override { return startedLocal; }
  bool IsResumedFromLocal() override { return resumedLocal; }
  bool HasPromotionCode() override { return promotionCode; }
  bool IsExternalScreenConnected() override { return externalScreen; }
  std::string GetTopStateName() override { return topState; }
  bool IsTopStateActive() override { return topActive; }
  int32_t CountCompletedGetaways() override { return getaways; }
  int32_t GetCash() override { return cash; }
  int32_t GetCoins() override { return coins; }
  int32_t GetEnergy() override { return energy; }
  int32_t GetEnergyCapacity() override { return energyCapacity; }
  int32_t GetXp() override { return xp; }
  int32_t GetTotalStars() override { return stars; }
  std::string GetGangId() override { return gangId; }
  std::string GetGangName() override { return gangName; }
  std::string GetSocialCredential() override { return socialCredential; }
  int32_t GetOwnedCarCount() override { return ownedCars; }
  int32_t GetUnlockedMissionCount() override { return unlockedMissions; }
  bool IsTutorialStepRecorded(const std::string& step) override { return tutorialSteps.count(step) != 0; }
  int32_t GetLeagueIndex() override { return league; }
  std::string GetSelectedCarName() override { return selectedCar; }
  // Raises the counter inside the mission facts too, so facts fetched afterwards already show the
  // new race.
  void CountRaceAndSave() override { ++mission.raceCounter, ++profileSaves; }
  void StampQuestProgress() override { ++questStamps; }
  void AddInvitedFriend(const std::string& id) override { invited.push_back(id); }
  MissionFacts GetMissionFacts() override { return mission; }
  int32_t GetLoadedLevelArea() override { return levelArea; }
  bool IsFrameworkReady() override { return frameworkReady; }
  MainPlayer GetMainPlayer() override { return player; }
  // Asking for an unknown network creates a default entry, so a test need not prepare each one.
  NetworkUser GetNetworkUser(int32_t network) override { return users[network]; }
  // Only notes the request. The user's other fields stay as they are until the test fills them,
  // which plays the answer.
  void LoadNetworkUser(int32_t network) override { users[network].loadRequested = true; }
  ActiveSocialRequest GetActiveSocialRequest() override { return request; }
  // Keeps just the latest callback; the test calls it to play the outcome of a request.
  void ListenToSocialRequests(std::function<void(bool)> callback) override { listener = std::move(callback); }
  std::string GetAccountUserName(int32_t accountType) override { return accountNames[accountType]; }
  bool AreOnlineServicesInitialised() override { return onlineReady; }
  // The "#" keeps numbers apart from names: section 5 gives "enter #5", a section named "5" gives
  // "enter 5".
  void EnterSection(int32_t number) override { sections.push_back("enter #" + std::to_string(number)); }
  void ExitSection(int32_t number) override { sections.push_back("exit #" + std::to_string(number)); }
  void EnterSection(const std::string& name) override { sections.push_back("enter " + name); }
  void ExitSection(const std::string& name) override { sections.push_back("exit " + name); }
  void SetContentPacksPaused(bool paused) override { packsPaused.push_back(paused); }
  bool IsWelcomeScreenOnScreen() override { return welcomeOnScreen; }
  void SetPAU(bool paying) override { pau.push_back(paying); }
  int32_t GetLanguageIndex() override { return language; }

  bool startedRemote = false, resumedRemote = false, startedLocal = false, resumedLocal = false;
  bool promotionCode = false, externalScreen = false;
  std::string topState;
  bool topActive = true;
  // The energy capacity starts at 5 with energy at 0, so by default the player is below capacity.
  int32_t getaways = 0, cash = 0, coins = 0, energy = 0, energyCapacity = 5, xp = 0, stars = 0;
  std::string gangId, gangName, socialCredential, selectedCar;
  int32_t ownedCars = 0, unlockedMissions = 0, league = 0, levelArea = 0, language = 0;
  std::set<std::string> tutorialSteps;
  int32_t profileSaves = 0, questStamps = 0;
  std::vector<std::string> invited;
  MissionFacts mission;
  bool frameworkReady = false, onlineReady = false, welcomeOnScreen = false;
  MainPlayer player;
  std::map<int32_t, NetworkUser> users;
  ActiveSocialRequest request;
  std::function<void(bool)> listener;
  std::map<int32_t, std::string> accountNames;
  std::vector<std::string> sections;
  std::vector<bool> packsPaused;
  std::vector<bool> pau;
};

// The tracking manager keeps its links for the process (a null link keeps the one it has), so
// tests outside the tracking library that read what it sends install these, which live as long;
// installing again also puts them back after a test linked objects of its own.
struct ProcessTracking {
  RecordingSink sink;
  FakeClock clock;
  FakeGameData data;
  static ProcessTracking& Install() {
    // Built at the first call and kept until the process exits, because the manager goes on using
    // these addresses after the installing test has ended.
    static ProcessTracking links;
    // Only the events are cleared. Recorded calls, the clock and the game's answers keep what
    // earlier tests left in them.
    links.sink.events.clear();
    GameTrackingManager::GetInstance().SetLinks(&links.data, &links.sink, &links.clock);
    return links;
  }
};

// A fresh manager over its own documents folder in the test's temporary folder.
class TrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id, suite and test name together keep test processes running side by side out of
    // each other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("kovo_tracking_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // Removes what a crashed run with the same process id may have left; a missing folder is no
    // error.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "docs");
    // The slash is needed because file names are appended to this text directly.
    docs = (folder / "docs").string() + "/";
    // The manager is one object for the process, so the previous test's state must go before this
    // test's fakes and folder are set.
    Manager().Reset();
    Manager().SetLinks(&data, &sink, &clock);
    Manager().Configure(docs, "");
  }
  void TearDown() override {
    Manager().Reset();
    // Must come before the removal: a write still queued could otherwise run against a folder that
    // is being deleted.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    std::filesystem::remove_all(folder);
  }

  static GameTrackingManager& Manager() { return GameTrackingManager::GetInstance(); }

  // The documents as the files hold them once the background writer wrote what it was handed.
  void WriteDocument(const std::string& name, const std::string& text) const {
    // A save still queued would otherwise land later and overwrite the text written here.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    std::ofstream(docs + name, std::ios::binary) << text;
  }
  // A missing file reads as an empty text, so use HasDocument to tell the two apart.
  std::string ReadDocument(const std::string& name) const {
    kovo::stream::BackgroundFileWriter::Get().Drain();
    std::ifstream in(docs + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool HasDocument(const std::string& name) const {
    kovo::stream::BackgroundFileWriter::Get().Drain();
    return std::filesystem::exists(docs + name);
  }

  std::filesystem::path folder;
  std::string docs;
  // The test framework builds a new fixture object for each test, so these fakes start from their
  // defaults.
  RecordingSink sink;
  FakeClock clock;
  FakeGameData data;
};

}  // namespace kovo::tracking::test
