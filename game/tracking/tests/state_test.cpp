// The tracking state: "tracking.json", the snapshot files a killed process leaves, the replay of
// stored events and the file names the menus may hand over.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/stream/background_file_writer.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "engine/core/tests/log_lines.h"

namespace kovo::tracking::test {
namespace {

// Runs the real manager against the fixture's fakes and judges it by two outputs: the events the
// sink recorded and the files left in the documents folder. A test sets fields in data or clock,
// calls Init, Update, OnPause or OnResume, then compares. Calling Reset and then Init stands for a
// new launch, since the files stay while the manager's memory is dropped. Stored events are arrays
// whose first element is the event id and whose other elements are its values.
constexpr int32_t kLoadingTimes = 51903;
constexpr int32_t kMissionEvent = 51906;
constexpr int32_t kTutorialEvent = 51833;

// jq's answer for a filter over a document file; "jq failed" when it refuses the file.
std::string Jq(const std::string& filter, const std::string& file) {
  // Saves go through the background writer, so without this wait jq could read an older file or
  // none.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  const std::string out = file + ".jq";
  // jq's error output lands in the same file as its answer, which is how the failure text below
  // can quote it. The filter stands in single quotes, so it must not hold one itself.
  const std::string command = "jq -c '" + filter + "' " + file + " > " + out + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(out);
  // A failure comes back as text, so the caller's comparison fails and prints jq's message.
  if (status != 0) return "jq failed: " + text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A stored mission report of 28 values.
std::string StoredMission(int32_t resultParam) {
  std::string text = "[51906";
  // Value 18 is the caller's number and value 25 is a text, the rest are 1. Value i is array
  // element i + 1 because the id comes first, so the array has 29 elements.
  for (int i = 0; i < 28; ++i) text += i == 25 ? ",\"0\"" : (i == 18 ? "," + std::to_string(resultParam) : ",1");
  return text + "]";
}

// Adds nothing to the fixture; its name becomes the suite name, which is part of each test's
// folder name.
class TrackingState : public TrackingTest {};

TEST_F(TrackingState, FirstLaunchCountsTheSessionAndReportsTheFirstFullLaunch) {
  Manager().Init();
  EXPECT_EQ(Manager().GetSessionId(), 1);
  EXPECT_TRUE(Manager().IsFirstSession());
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"launch 86042 1.0.2a 1", "resume"}));
  EXPECT_EQ(Jq(".session_id", docs + "tracking.json"), "1");
  const std::string text = ReadDocument("tracking.json");
  EXPECT_EQ(text.back(), '\n') << "compact JSON and a line end";
  EXPECT_EQ(text.find(' '), std::string::npos) << text;

  data.topState = "GS_Loading";
  Manager().Update();
  EXPECT_TRUE(sink.Of(kLoadingTimes).empty()) << "the loading state does not end the launch";
  clock.steady += 4.5;
  data.topState = "GS_MainMenu";
  Manager().Update();
  // The second Update in the same state must add nothing, as exactly one loading event is asserted
  // below.
  Manager().Update();
  const auto loading = sink.Of(kLoadingTimes);
  ASSERT_EQ(loading.size(), 1u);
  EXPECT_EQ(loading[0].values, (std::vector<std::string>{"i:108490", "i:5"})) << "4 whole seconds plus one";
  EXPECT_EQ(Jq(".LOADING_TIMES_FIRST_FULL_LAUNCH", docs + "tracking.json"), "true");

  // The next launch of the installation.
  sink.events.clear();
  // The sink belongs to the test and is cleared by hand, while Reset drops the manager's state.
  // The files stay, so Init finds session 1 on disk and counts to 2.
  Manager().Reset();
  Manager().Init();
  EXPECT_EQ(Manager().GetSessionId(), 2);
  EXPECT_FALSE(Manager().IsFirstSession());
  Manager().Update();
  ASSERT_EQ(sink.Of(kLoadingTimes).size(), 1u);
  // The first launch stored its flag as true, so this launch must report 108491 where the first
  // reported 108490.
  EXPECT_EQ(sink.Of(kLoadingTimes)[0].at(0), "i:108491");
  EXPECT_EQ(Jq(".session_id", docs + "tracking.json"), "2");
}

TEST_F(TrackingState, AProcessKilledWhilePausedInARaceIsReplayedAtTheNextLaunch) {
  // The pipe lets the parent wait until the child has paused. Killing it on a timer could hit
  // before the snapshot exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // The forked child works on its own copy of memory, so only the files it writes reach the
    // parent. It uses up session 1, which is why the parent ends at session 2.
    Manager().Init();
    data.topState = "GS_GamePlay";
    data.mission.levelLoaded = true;
    data.mission.state = MissionState::kStarted;
    data.mission.chunkCount = 7;
    Manager().SaveMissionSnapshot();
    // The ready byte is sent right after this returns, so the snapshot must be on disk by then; a
    // write still queued in the child would die with it.
    Manager().OnPause();
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    // The child must never leave this block, or it would run the rest of the test and the test
    // runner a second time.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child is ready. The parent has closed its own write end, so a child that dies
  // early makes this return 0 and fail here instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Proves that the signal ended the child, so no orderly exit could have written the files.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(HasDocument("tracking_smp.json"));
  ASSERT_TRUE(HasDocument("tracking_smp_hr.json"));
  WriteDocument("tracking_ti.json", "[51833,0,52246,164598]");

  Manager().Init();
  const auto missions = sink.Of(kMissionEvent);
  ASSERT_EQ(missions.size(), 1u) << "one snapshot of the three";
  EXPECT_EQ(missions[0].at(3), "i:7") << "the chunk count of the paused race";
  EXPECT_EQ(missions[0].at(17), "i:111515");
  EXPECT_EQ(missions[0].at(18), "i:111518");
  EXPECT_EQ(missions[0].at(25), "s:0");
  EXPECT_EQ(sink.Of(kTutorialEvent).size(), 1u);
  for (const char* file :
       {"tracking_smp.json", "tracking_smp_hr.json", "tracking_smp_hr_pr.json", "tracking_ti.json"}) {
    // A snapshot left behind after its replay would be sent again at the next launch.
    EXPECT_FALSE(HasDocument(file)) << file;
  }
  EXPECT_EQ(Manager().GetSessionId(), 2);
}

TEST_F(TrackingState, OnlyTheFirstSnapshotOfARaceIsReplayed) {
  // The three files differ only in value 18, which shows which of them was replayed.
  WriteDocument("tracking_smp.json", StoredMission(111518));
  WriteDocument("tracking_smp_hr.json", StoredMission(111520));
  WriteDocument("tracking_smp_hr_pr.json", StoredMission(111516));
  Manager().Init();
  const auto missions = sink.Of(kMissionEvent);
  ASSERT_EQ(missions.size(), 1u);
  EXPECT_EQ(missions[0].at(18), "i:111518");
}

TEST_F(TrackingState, StoredValuesReplayByTheirJsonType) {
  const struct {
    const char* stored;
    std::vector<std::string> values;
    const char* why;
  } cases[] = {
      {"[51848,2.5,3]", {"f:2.5", "i:3"}, "a real is a float"},
      {"[51848,true,false]", {"i:1", "i:0"}, "booleans are 1 and 0"},
      {"[51848,\"x\",-2147483648]", {"s:x", "i:-2147483648"}, "texts stay texts; the 32-bit limit is kept"},
  };
  for (const auto& c : cases) {
    sink.events.clear();
    Json::Value stored;
    ASSERT_TRUE(zkwebtools::ParseJsonText(c.stored, c.stored + std::strlen(c.stored), &stored, 16));
    // Called directly, without Init or a file, so only the conversion from JSON type to event
    // value is under test.
    EXPECT_TRUE(Manager().SendStoredEvent(stored)) << c.why;
    ASSERT_EQ(sink.events.size(), 1u) << c.why;
    EXPECT_EQ(sink.events[0].id, 51848) << c.why;
    EXPECT_EQ(sink.events[0].values, c.values) << c.why;
  }
}

TEST_F(TrackingState, HostileSnapshotsAreRemovedAndSendNothing) {
  // The replay test above sends event 51833 with three values, so two are too few and four too
  // many. 2147483648 is one more than a signed 32-bit integer holds.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"{}", "an object"},
      {"[\"x\"]", "a text id"},
      {"[99999]", "an id the schema does not hold"},
      {"[51833,0,52244]", "too few values"},
      {"[51833,0,52244,1,2]", "too many values"},
      {"[51833,0,52244,2147483648]", "an integer beyond 32 bits"},
      {"[51833,0,[1],2]", "a nested array"},
      {"[51833,0,{\"a\":1},2]", "a nested object"},
      {"[51833,0,null,2]", "a null value"},
      {"[51833.5,0,1,2]", "a real id"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", "deep nesting"},
      {"[51833,0,", "broken JSON"},
  };
  for (const auto& c : cases) {
    sink.events.clear();
    // Makes each case a launch of its own; without it Init would run on the state the case before
    // left.
    Manager().Reset();
    WriteDocument("tracking_ti.json", c.text);
    WriteDocument("tracking_smp_hr.json", c.text);
    Manager().Init();
    EXPECT_TRUE(sink.Of(kTutorialEvent).empty()) << c.why;
    EXPECT_TRUE(sink.Of(kMissionEvent).empty()) << c.why;
    // A refused file must go as well, or each later launch would meet it again.
    EXPECT_FALSE(HasDocument("tracking_ti.json")) << c.why;
    EXPECT_FALSE(HasDocument("tracking_smp_hr.json")) << c.why;
  }
}

TEST_F(TrackingState, HostileFileNamesReachNothingOutsideTheDocumentsFolder) {
  // Lies one level above the documents folder, exactly where "../sentinel.json" would lead.
  const std::filesystem::path sentinel = folder / "sentinel.json";
  std::ofstream(sentinel) << "{\"kept\":1}\n";
  const std::string absolute = sentinel.string();
  const char* names[] = {"../sentinel.json", absolute.c_str(), "sub/x.json", "a\\b.json", "..", "", "tab\there.json"};
  Json::Value value(Json::objectValue);
  value["written"] = true;
  for (const char* name : names) {
    EXPECT_FALSE(Manager().SaveJsonData(name, value)) << name;
    Json::Value read;
    EXPECT_FALSE(Manager().LoadJsonData(name, read)) << name;
    // A refused load must leave the output alone, so the fresh value is still null.
    EXPECT_TRUE(read.isNull()) << name;
  }
  EXPECT_FALSE(Manager().SaveJsonData(std::string(256, 'a').c_str(), value)) << "longer than 255 bytes";
  EXPECT_FALSE(Manager().SaveJsonData(nullptr, value));
  // The explicit length 8 carries the NUL and the text after it into the view. Built from the bare
  // literal, the view would end after "a" and test nothing.
  EXPECT_FALSE(GameTrackingManager::IsAcceptedFileName(std::string_view("a\0b.json", 8))) << "a NUL inside";
  // Any write wrongly accepted above has landed after this, so the sentinel check cannot pass too
  // early.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::ifstream in(sentinel);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{\"kept\":1}\n");

  // A plain name is accepted, kept in its own case.
  EXPECT_TRUE(Manager().SaveJsonData("Menu_State.json", value));
  EXPECT_EQ(ReadDocument("Menu_State.json"), "{\"written\":true}\n");
  Json::Value read;
  EXPECT_TRUE(Manager().LoadJsonData("Menu_State.json", read));
  EXPECT_TRUE(read["written"].asBool());
}

TEST_F(TrackingState, AMissingOrEmptyFileLeavesTheValueUnchanged) {
  // The 7 is a marker: both failed loads must leave it in place.
  Json::Value value(7);
  EXPECT_FALSE(Manager().LoadJsonData("absent.json", value));
  WriteDocument("empty.json", "");
  EXPECT_FALSE(Manager().LoadJsonData("empty.json", value));
  EXPECT_EQ(value.asInt(), 7);
  WriteDocument("tracking.json", "not json");
  Manager().Init();
  EXPECT_EQ(Manager().GetSessionId(), 1) << "a broken state counts from 1";
}

// A file beyond the 1 MiB bound is refused before it is read, said once as a warning, and the
// value is left as it was; one of the bound itself is read.
TEST_F(TrackingState, AFileBeyondItsBoundIsRefusedAndSaid) {
  using Lines = kovo::testing::LogLines;
  log::Init(nullptr);
  const std::string json = "{\"kept\":1}";
  struct Case {
    const char* why;
    size_t size;
    bool read;
  };
  const Case cases[] = {{"one byte over", (1u << 20) + 1, false}, {"the bound itself", 1u << 20, true}};
  for (const Case& c : cases) {
    Lines lines;
    // Trailing spaces are valid JSON whitespace, so both files parse alike and only their size
    // differs. The text has 10 bytes, so the larger file gets 1048567 spaces.
    WriteDocument("big.json", json + std::string(c.size - json.size(), ' '));
    Json::Value value(7);
    EXPECT_EQ(Manager().LoadJsonData("big.json", value), c.read) << c.why;
    // A refused file leaves the number 7, which is no object, while a file that was read replaces
    // it with one.
    EXPECT_EQ(value.isObject(), c.read) << c.why;
    const size_t said = lines.text.find("big.json is no file of at most 1048576 bytes");
    EXPECT_EQ(said != std::string::npos, !c.read) << c.why << ": " << lines.text;
  }
}

TEST_F(TrackingState, RememberingTheSameClickLocationSavesOnce) {
  Manager().Init();
  Manager().OnVisitScreen(121721);
  Manager().OnVisitScreen(111830);
  Manager().RememberIAPClickLocation();
  // The purchase location is the screen visited last and the redirection is the one before it.
  EXPECT_EQ(Jq("[.CLICK_IAP_PURCHASE_LOCATION,.CLICK_IAP_REDIRECTION]", docs + "tracking.json"), "[111830,121721]");
  kovo::stream::BackgroundFileWriter::Get().Drain();
  // With the file deleted, a needless save would show itself by bringing it back.
  std::filesystem::remove(docs + "tracking.json");
  Manager().RememberIAPClickLocation();
  EXPECT_FALSE(HasDocument("tracking.json")) << "nothing changed, nothing saved";
  Manager().OnVisitScreen(123359);
  Manager().RememberIAPClickLocation();
  EXPECT_EQ(Jq("[.CLICK_IAP_PURCHASE_LOCATION,.CLICK_IAP_REDIRECTION]", docs + "tracking.json"), "[123359,111830]");
}

TEST_F(TrackingState, PauseWritesTheRaceSnapshotAndResumeRemovesIt) {
  Manager().Init();
  data.mission.levelLoaded = true;
  data.mission.state = MissionState::kStarted;
  data.topState = "GS_MainMenu";
  Manager().OnPause();
  EXPECT_FALSE(HasDocument("tracking_smp.json")) << "only on the gameplay state";
  data.topState = "GS_GamePlay";
  Manager().OnPause();
  // The event id plus 28 values.
  EXPECT_EQ(Jq("length", docs + "tracking_smp.json"), "29");
  EXPECT_EQ(Jq(".[0]", docs + "tracking_smp.json"), "51906");
  Manager().OnResume();
  EXPECT_FALSE(HasDocument("tracking_smp.json"));
  // Two pauses and one resume. The first pause counts too, although it wrote no snapshot.
  EXPECT_EQ(data.packsPaused, (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace kovo::tracking::test
