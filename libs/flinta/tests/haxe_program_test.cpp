// Haxe programs run by the player against node's run of the same program built as JavaScript:
// each program of tests/haxe/ is compiled twice, its SWF's script initialisers run as the root
// movie runs them, then Main.main; the trace lines and "TODO opcode" lines are the output.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_net.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/video_character.h"

namespace flinta {
namespace {

using testing::TempFolder;

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A number as the player's tests print it: "%.14g", NaN as "NaN", "-0" kept.
std::string printNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (v == 0 && std::signbit(v)) return "-0";
  char text[64];
  std::snprintf(text, sizeof text, "%.14g", v);
  return text;
}

// node's lines with every marked number re-printed.
std::vector<std::string> expectedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("N:", 0) == 0) {
      const std::string number = line.substr(2);
      double v = std::strtod(number.c_str(), nullptr);
      if (number == "Infinity") v = INFINITY;
      if (number == "-Infinity") v = -INFINITY;
      if (number == "NaN") v = NAN;
      if (number == "-0") v = -0.0;
      line = printNumber(v);
    }
    lines.push_back(line);
  }
  return lines;
}

class HaxeProgramTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    if (!have("haxe") || !have("node")) GTEST_SKIP() << "haxe and node (scripts/install-deps.sh) are needed";
    MovieTest::SetUp();
  }

  // Builds one program both ways (only as a SWF for a program of the Flash library); false when a
  // build fails (the log says why).
  bool build(const std::string& program, bool alsoNode = true) {
    const std::string source = std::string(KOVO_TEST_SOURCE_DIR) + "/haxe";
    const std::string common = "cd '" + source + "/" + program + "' && haxe -cp '" + source + "' -main Main ";
    const std::string swf = common + "-swf '" + (folder / "out.swf") + "' -swf-version 10 > '" + (folder / "haxe.log") + "' 2>&1";
    const std::string js = common + "-js '" + (folder / "out.js") + "' >> '" + (folder / "haxe.log") + "' 2>&1";
    const std::string run = "node '" + (folder / "out.js") + "' > '" + (folder / "node.txt") + "' 2>&1";
    if (!alsoNode) return std::system(swf.c_str()) == 0;
    return std::system(swf.c_str()) == 0 && std::system(js.c_str()) == 0 && std::system(run.c_str()) == 0;
  }

  // The player's output of the SWF: every script initialiser, then Main.main.
  std::vector<std::string> runSwf() {
    MovieDefImpl* def = read(folder.read("out.swf"), "out.swf");
    EXPECT_TRUE(player->isAS3());
    host.lines.clear();
    smart_ptr<ASObject> global(new ASObject(player.get()));
    for (int b = 0; b < def->abcCount(); ++b) {
      abc_def* block = def->getAbc(b);
      for (int s = 0; s < block->scriptCount(); ++s) {
        AS3Function* init = block->method(block->scriptInit(s));
        if (!init) continue;
        ASEnvironment env(player.get());
        ASValue result;
        call_method(&result, ASValue(static_cast<ASObject*>(init)), &env, global.get(), 0, env.topIndex(), "<Entry Script>");
      }
      block->releaseScriptInitializers();
    }
    ASClass* main = player->as3Engine().getClass("", "Main", true);
    EXPECT_NE(main, nullptr);
    if (main) {
      ASValue entry;
      main->getMemberBySlot(player->as3Engine().getStringId("main", true), StringI("main"), &entry);
      ASEnvironment env(player.get());
      ASValue result;
      call_method(&result, entry, &env, main, 0, env.topIndex(), "main");
    }
    std::vector<std::string> lines;
    for (const auto& line : host.lines) {
      if (line.level != HostInterface::kLogMessage) continue;
      std::string text = line.text;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      lines.push_back(text);
    }
    return lines;
  }

  TempFolder folder;
};

TEST_F(HaxeProgramTest, ProgramsPrintWhatNodePrints) {
  for (const char* program : {"basics", "classes", "control", "arrays", "math", "urshift", "closures", "stringify", "printing"}) {
    SCOPED_TRACE(program);
    // A fresh player: the classes of one program do not meet the next's.
    held.clear();
    player = new Player(playerContext());
    ASSERT_TRUE(build(program)) << readText(folder / "haxe.log");
    // A program whose output departs from ECMAScript on purpose carries its expected output.
    const std::string written = std::string(KOVO_TEST_SOURCE_DIR) + "/haxe/" + program + "/expected.txt";
    const bool departs = std::filesystem::exists(written);
    const std::vector<std::string> expected = expectedLines(readText(departs ? written : folder / "node.txt"));
    if (!departs) {
      // None of the program's own methods reaches an instruction outside the table by accident.
      const std::string lister = "python3 '" + std::string(KOVO_TEST_SOURCE_DIR) + "/abc_ops.py' '" + (folder / "out.swf") +
                                 "' \"$(grep -o '^class [A-Za-z]*' '" + std::string(KOVO_TEST_SOURCE_DIR) + "/haxe/" +
                                 program + "/Main.hx' | cut -d' ' -f2 | tr '\\n' ,)Out\" > '" + (folder / "ops.txt") + "'";
      EXPECT_EQ(std::system(lister.c_str()), 0) << readText(folder / "ops.txt");
    }
    const std::vector<std::string> actual = runSwf();
    std::string both;
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
      both += (i < expected.size() ? expected[i] : "-") + "  |  " + (i < actual.size() ? actual[i] : "-") + "\n";
    }
    EXPECT_EQ(actual, expected) << both;
  }
}

// String methods reach built-in table 4 and a number's toString table 2: node's output is the
// reference, with the player's departures written in (substr with a negative start counts from 0;
// radix digits are upper case, and 32 to 35 are X, Y, Z and W).
TEST_F(HaxeProgramTest, StringsPrintWhatNodePrintsSaveThePlayersDepartures) {
  ASSERT_TRUE(build("strings")) << readText(folder / "haxe.log");
  const std::vector<std::pair<std::string, std::string>> departures = {
      {"substr negative bc", "substr negative abc"}, {"hex ff", "hex FF"}, {"base36 z", "base36 W"}};
  std::vector<std::string> expected = expectedLines(readText(folder / "node.txt"));
  int replaced = 0;
  for (std::string& line : expected) {
    for (const auto& [node, player] : departures) {
      if (line == node) {
        line = player;
        ++replaced;
      }
    }
  }
  EXPECT_EQ(replaced, 3) << "node prints each departing line as the test expects";
  const std::string lister = "python3 '" + std::string(KOVO_TEST_SOURCE_DIR) + "/abc_ops.py' '" + (folder / "out.swf") +
                             "' Main,Out > '" + (folder / "ops.txt") + "'";
  EXPECT_EQ(std::system(lister.c_str()), 0) << readText(folder / "ops.txt");
  const std::vector<std::string> actual = runSwf();
  std::string both;
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    both += (i < expected.size() ? expected[i] : "-") + "  |  " + (i < actual.size() ? actual[i] : "-") + "\n";
  }
  EXPECT_EQ(actual, expected) << both;
}

// Timers fire from the player's timer list, which the root's advance walks first: after main the
// test advances it in steps of 50 ms, and each step's lines follow a "step" line.
TEST_F(HaxeProgramTest, EventsAndTimersWithoutDisplayObjects) {
  ASSERT_TRUE(build("events", false)) << readText(folder / "haxe.log");
  std::vector<std::string> lines = runSwf();
  for (int step = 1; step <= 8; ++step) {
    host.lines.clear();
    player->timers().advanceAll(0.05f);
    lines.push_back("step " + std::to_string(step));
    for (const auto& line : host.lines) {
      if (line.level != HostInterface::kLogMessage) continue;
      std::string text = line.text;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      lines.push_back(text);
    }
  }
  std::vector<std::string> expected;
  std::istringstream in(readText(std::string(KOVO_TEST_SOURCE_DIR) + "/haxe/events/expected.txt"));
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  EXPECT_EQ(lines, expected);
}

// Single-precision geometry against node's Math.fround model of the same operations: exact, except
// the rotated matrix ("R:" lines), whose sine and cosine may differ by one unit in the last place.
TEST_F(HaxeProgramTest, GeometryInSinglePrecision) {
  ASSERT_TRUE(build("geometry", false)) << readText(folder / "haxe.log");
  const std::string model = std::string(KOVO_TEST_SOURCE_DIR) + "/haxe/geometry/expected.js";
  ASSERT_EQ(std::system(("node '" + model + "' > '" + (folder / "node.txt") + "'").c_str()), 0);
  const std::vector<std::string> actual = runSwf();
  std::vector<std::string> expected;
  std::istringstream in(readText(folder / "node.txt"));
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool rotated = expected[i].rfind("R:", 0) == 0;
    const float want = static_cast<float>(std::strtod(expected[i].c_str() + 2, nullptr));
    if (!rotated) {
      EXPECT_EQ(actual[i], printNumber(want)) << "line " << i;
      continue;
    }
    const float got = static_cast<float>(std::strtod(actual[i].c_str(), nullptr));
    EXPECT_TRUE(got == want || got == std::nextafter(want, INFINITY) || got == std::nextafter(want, -INFINITY))
        << "line " << i << ": " << actual[i] << " against " << expected[i];
  }
}

// Net streams and videos: main prints the connection's answer and the stream's time; the test
// then queues two status events through the stream's event array and has them processed, and
// the "netStatus" listener prints each event's code and level in order.
TEST_F(HaxeProgramTest, NetStreamStatusEventsAndVideos) {
  ASSERT_TRUE(build("media", false)) << readText(folder / "haxe.log");
  const std::string lister = "python3 '" + std::string(KOVO_TEST_SOURCE_DIR) + "/abc_ops.py' '" + (folder / "out.swf") +
                             "' Main,Out > '" + (folder / "ops.txt") + "'";
  EXPECT_EQ(std::system(lister.c_str()), 0) << "every instruction is in the table: " << readText(folder / "ops.txt");
  std::vector<std::string> lines = runSwf();
  EXPECT_EQ(lines, (std::vector<std::string>{"true", "0", "done"}));

  ASClass* main = player->as3Engine().getClass("", "Main", true);
  ASSERT_NE(main, nullptr);
  auto field = [&](const char* name) {
    ASValue value;
    main->getMemberBySlot(player->as3Engine().getStringId(name, true), StringI(name), &value);
    return value.toObject();
  };
  ASObject* streamObject = field("stream");
  ASObject* videoObject = field("video");
  ASObject* narrowObject = field("narrow");
  ASSERT_TRUE(streamObject && streamObject->is(kClassNetStream));
  ASSERT_TRUE(videoObject && videoObject->is(kClassVideo));
  ASSERT_TRUE(narrowObject && narrowObject->is(kClassVideo));
  auto* stream = static_cast<ASNetStream*>(streamObject);
  EXPECT_TRUE(stream->playFlag);
  EXPECT_EQ(static_cast<VideoCharacter*>(videoObject)->width(), 320);
  EXPECT_EQ(static_cast<VideoCharacter*>(videoObject)->height(), 240);
  EXPECT_EQ(static_cast<VideoCharacter*>(narrowObject)->width(), 100);
  EXPECT_EQ(static_cast<VideoCharacter*>(narrowObject)->height(), 240);
  EXPECT_EQ(static_cast<VideoCharacter*>(videoObject)->stream(), stream);

  host.lines.clear();
  stream->queueStatusEvent("NetStream.Play.Start", "status");
  stream->queueStatusEvent("NetStream.Play.StreamNotFound", "error");
  stream->processStatusEvents();
  lines.clear();
  for (const auto& line : host.lines) {
    if (line.level == HostInterface::kLogMessage) lines.push_back(line.text.substr(0, line.text.size() - 1));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"NetStream.Play.Start", "status", "NetStream.Play.StreamNotFound", "error"}));
}

}  // namespace
}  // namespace flinta
