/*
 * Plays both ends of a remote level load over loopback sockets and follows the loader through its
 * numbered steps. The tests connect an editor to the entity database's link, let a small service
 * send a level reply, and call the loader's updates by hand on a clock they move themselves. What
 * the loader decides shows in its step number and in the calls the recording hooks keep as text.
 * Hooks and menu switches are shared by the whole process, so a test has to set them before it
 * relies on them. The name check, the cache deletion and the menu layout further down need no
 * connection.
 */
#include "game/app/tests/named_state.h"
#include "game/states/gs_load_remote_level.h"

#include <map>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/net.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "game/app/game.h"
#include "game/app/standard_game_hooks.h"
#include "game/level/tests/level_test_support.h"
#include "libs/orlet/database.h"
#include "libs/orlet/tests/editor_message_writer.h"
#include "data/writers/orlet_file_writer.h"

namespace kovo::states {
namespace {

namespace fs = std::filesystem;

// The game's state hooks as the loader calls them.
class RecordingHooks : public StandardGameHooks {
 public:
  // The next state's number comes last, so a test can compare the whole call: the Back entry gives
  // "loading garagelib.bliborlet qf_garage.borlet 1". The returned state is named kStateLoading,
  // which is the name the tests look for on top of the stack.
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override {
    calls.push_back(std::string("loading ") + library + " " + level + " " + std::to_string(nextState));
    return std::make_shared<NamedState>(kStateLoading);
  }
  // A null stream is written as size 0. The text ends in the next state, so a level bound for the
  // race ends in " 2".
  GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) override {
    calls.push_back("level in memory " + std::to_string(level != nullptr ? level->GetSize() : 0) + " " +
                    std::to_string(nextState));
    return std::make_shared<NamedState>(kStateLoading);
  }
  // The companion files are dropped and the call is logged in the same form as a level without
  // them, so the tests accept either way of handing a level over.
  GameStatePtr CreateLoadingStateFromEditorLevel(std::unique_ptr<kovo::stream::MemoryStream> level,
                                                 std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>>,
                                                 int nextState) override {
    return CreateLoadingStateFromLevel(std::move(level), nextState);
  }
  std::vector<std::string> calls;
};

// The loader's time, in milliseconds. It stands still unless a test adds to it, so the wait before
// asking again depends on the test and not on how fast the machine is.
uint64_t g_now = 0;
uint64_t TestClock() { return g_now; }

class RemoteLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Game::SetHooks(&hooks_);
    // The switches are static and would keep what an earlier test turned on.
    GS_LoadRemoteLevel::ResetSwitches();
    g_now = 1000;
  }
  void TearDown() override {
    // The stacked states go while the hooks and the database are still there; the fixture's
    // members are destroyed after TearDown.
    GameStateStack::Get().Clear();
    Game::SetHooks(nullptr);
  }
  // The editor connected to the database's link on a free port.
  std::unique_ptr<net::TcpConnection> ConnectEditor() {
    // Port 0 lets the system choose a free port, which is read back for the connect. These checks
    // are EXPECT because gtest's fatal assertions cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(database_.StartEditorLink(0));
    std::unique_ptr<net::TcpConnection> editor = connector_.Connect("127.0.0.1", database_.GetEditorLinkPort());
    // The link takes the connection in during its updates, so the test keeps updating: up to 2000
    // rounds with 0.5 ms between them, about a second. A failed connect leaves editor null and
    // skips the loop.
    for (int i = 0; i < 2000 && editor != nullptr && !database_.IsEditorLinkConnected(); ++i) {
      database_.Update(0);
      usleep(500);
    }
    EXPECT_TRUE(database_.IsEditorLinkConnected());
    return editor;
  }

  level_test::TestApplication app_;
  orlet::Database database_;
  RecordingHooks hooks_;
  net::TcpListener connector_;
};

// A file service on a free loopback port that answers one level request with reply.
class FileService {
 public:
  // Listening and reading the port happen before the thread starts, so port() is valid as soon as
  // the constructor returns and a client can already queue.
  explicit FileService(std::string reply) : reply_(std::move(reply)) {
    listener_.Listen(0);
    port_ = listener_.GetBoundPort();
    thread_ = std::thread([this] {
      std::unique_ptr<net::TcpConnection> client;
      // Gives up after 5000 tries of 1 ms, about five seconds, so that a test whose loader never
      // connects still gets past the join in the destructor.
      for (int i = 0; i < 5000 && client == nullptr; ++i) {
        client = listener_.Accept();
        if (client == nullptr) usleep(1000);
      }
      if (client == nullptr) return;
      uint8_t request[8];
      // The reply goes out after a full 8-byte request; a shorter one within five seconds gets
      // nothing.
      if (client->Receive(request, sizeof(request), 5.0f) == sizeof(request)) client->Send(reply_.data(), reply_.size(), 5.0f);
    });
  }
  // The thread uses reply_ and listener_, so it has to end before they do. Destroying a
  // std::thread that is still joinable would also end the program.
  ~FileService() { thread_.join(); }
  uint32_t port() const { return port_; }

 private:
  std::string reply_;
  net::TcpListener listener_;
  uint32_t port_ = 0;
  std::thread thread_;
};

// The name goes into the reply alone; the level document inside is the same for each caller. Cases
// with different names therefore differ in nothing else. The companion library holds the class
// Prop that the level's one entity uses.
std::string LevelReply(const std::string& name) {
  using namespace orlet::test;
  LibraryFileWriter lib;
  lib.AddClass("Prop", 0, {});
  const std::string level = DocumentWriter("qf_remote", FolderWriter("Top").AddEntity("Prop", EntityWriter("b"))).Bytes();
  return FetchReplyWriter().Companion("props.bliborlet", lib.Bytes()).Level(name, level).Bytes();
}

TEST_F(RemoteLevelTest, WithoutAnEditorTheLoaderListensAndWaitsAtStepZero) {
  GS_LoadRemoteLevel::Ports ports;
  ports.editor = 0;
  GS_LoadRemoteLevel loader(ports, &TestClock);
  EXPECT_EQ(loader.GetStep(), 0);
  EXPECT_TRUE(database_.IsEditorLinkListening());
  for (int i = 0; i < 5; ++i) loader.UpdateState();
  EXPECT_EQ(loader.GetStep(), 0);
  EXPECT_TRUE(hooks_.calls.empty());
}

// The game's link listens from its start; an editor that connects before the loader begins is
// still the loader's editor (a restart of the link would refuse the queued connection).
TEST_F(RemoteLevelTest, AnEditorQueuedOnTheGamesLinkBeforeTheLoaderBeganIsTaken) {
  ASSERT_TRUE(database_.StartEditorLink(0));
  const uint32_t port = database_.GetEditorLinkPort();
  std::unique_ptr<net::TcpConnection> editor = connector_.Connect("127.0.0.1", port);
  ASSERT_NE(editor, nullptr);
  GS_LoadRemoteLevel::Ports ports;
  // The loader is given the very port the link already listens on, with the editor's connection
  // waiting there.
  ports.editor = port;
  GS_LoadRemoteLevel loader(ports, &TestClock);
  for (int i = 0; i < 2000 && loader.GetStep() == 0; ++i) {
    loader.UpdateState();
    if (loader.GetStep() == 0) usleep(500);
  }
  // At least 1 rather than exactly 1, since an update may take the loader further than one step.
  EXPECT_GE(loader.GetStep(), 1);
  EXPECT_EQ(database_.GetEditorLinkPort(), port);
}

TEST_F(RemoteLevelTest, AReceivedLevelGoesToAnInMemoryRaceAndOtherwiseItAsksAgain) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"qf_remote.borlet", true},
      {"../qf_remote.borlet", false},
      {"levels/qf_remote.borlet", false},
      {"bad\\name.borlet", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hooks_.calls.clear();
    std::unique_ptr<net::TcpConnection> editor = ConnectEditor();
    FileService service(LevelReply(c.name));
    GS_LoadRemoteLevel::Ports ports;
    ports.fetch = service.port();
    auto loader = std::make_shared<GS_LoadRemoteLevel>(ports, &TestClock);
    // The constructor alone has to find the connected editor: no update has run yet.
    EXPECT_EQ(loader->GetStep(), 4) << "the editor was connected already";
    GameStateStack::Get().Push(loader);
    loader->UpdateState();
    EXPECT_EQ(loader->GetStep(), 5);
    // The reply comes over updates.
    for (int i = 0; i < 5000 && loader->GetStep() == 5; ++i) {
      loader->UpdateState();
      if (loader->GetStep() == 5) usleep(1000);
    }
    if (c.accepted) {
      EXPECT_EQ(loader->GetStep(), 6);
      ASSERT_EQ(hooks_.calls.size(), 1u);
      // rfind with position 0 asks whether the text starts so. The size after it is left
      // unchecked.
      EXPECT_EQ(hooks_.calls[0].rfind("level in memory ", 0), 0u);
      EXPECT_EQ(hooks_.calls[0].substr(hooks_.calls[0].size() - 2), " 2") << "the race state follows";
      EXPECT_TRUE(GameStateStack::Get().IsTop(kStateLoading));
    } else {
      EXPECT_EQ(loader->GetStep(), 7);
      EXPECT_TRUE(hooks_.calls.empty()) << "a name with path parts is refused";
      // The clock has not moved since the refusal, so this update must not ask again. Adding
      // exactly kAskAgainMs below is enough for the next one to do so.
      loader->UpdateState();
      EXPECT_EQ(loader->GetStep(), 7);
      g_now += GS_LoadRemoteLevel::kAskAgainMs;
      loader->UpdateState();
      EXPECT_EQ(loader->GetStep(), 5) << "asked again after two seconds";
    }
    GameStateStack::Get().Clear();
    // Without this the next case's ConnectEditor could find this case's editor still on the link.
    database_.StopEditorLink();
  }
}

// A file service that sends its reply a piece per update: the loader's updates run while the
// reply trickles in (the test sends each piece only after an update returned), and the level goes
// to its race once whole.
TEST_F(RemoteLevelTest, ATrickledLevelReplyNeverHoldsAnUpdate) {
  std::unique_ptr<net::TcpConnection> editor = ConnectEditor();
  // The test itself plays the service here, on the same thread as the updates. An update that
  // blocked for the rest of the reply would wait for bytes this thread has yet to send.
  net::TcpListener service;
  ASSERT_TRUE(service.Listen(0));
  GS_LoadRemoteLevel::Ports ports;
  ports.fetch = service.GetBoundPort();
  auto loader = std::make_shared<GS_LoadRemoteLevel>(ports, &TestClock);
  GameStateStack::Get().Push(loader);
  loader->UpdateState();
  ASSERT_EQ(loader->GetStep(), 5);
  loader->UpdateState();  // asks the service
  std::unique_ptr<net::TcpConnection> peer;
  for (int i = 0; i < 2000 && peer == nullptr; ++i) {
    peer = service.Accept();
    if (peer == nullptr) usleep(1000);
  }
  ASSERT_NE(peer, nullptr);
  uint8_t request[8];
  ASSERT_EQ(peer->Receive(request, sizeof(request), 5.0f), sizeof(request));
  const std::string reply = LevelReply("qf_remote.borlet");
  // The update comes before the send, so at least one piece is still missing at each check and
  // step 5 is the right answer. A reply of 200 bytes would go as 64, 64, 64 and 8; substr cuts the
  // last piece short.
  for (size_t at = 0; at < reply.size(); at += 64) {
    loader->UpdateState();
    ASSERT_EQ(loader->GetStep(), 5) << "at " << at;
    ASSERT_TRUE(hooks_.calls.empty());
    const std::string piece = reply.substr(at, 64);
    ASSERT_EQ(peer->Send(piece.data(), piece.size(), 5.0f), piece.size());
  }
  for (int i = 0; i < 2000 && loader->GetStep() == 5; ++i) {
    loader->UpdateState();
    if (loader->GetStep() == 5) usleep(1000);
  }
  EXPECT_EQ(loader->GetStep(), 6);
  ASSERT_EQ(hooks_.calls.size(), 1u);
  EXPECT_EQ(hooks_.calls[0].rfind("level in memory ", 0), 0u);
  GameStateStack::Get().Clear();
  database_.StopEditorLink();
}

TEST_F(RemoteLevelTest, EntriesActByTouchAndBackLoadsTheGarage) {
  std::unique_ptr<net::TcpConnection> editor = ConnectEditor();
  GS_LoadRemoteLevel loader(GS_LoadRemoteLevel::Ports(), &TestClock);
  // The entries' rectangles come from the layout, so it has to run before a centre is worked out.
  loader.LayOut(600.0f, 800.0f);
  ASSERT_EQ(loader.GetEntries().size(), 6u);
  auto centre = [&](int i) {
    const GS_LoadRemoteLevel::Entry& e = loader.GetEntries()[static_cast<size_t>(i)];
    return std::make_pair((e.x0 + e.x1) / 2, (e.y0 + e.y1) / 2);
  };
  auto [sx, sy] = centre(4);
  loader.OnTap(sx, sy, sx, sy);
  EXPECT_TRUE(GS_LoadRemoteLevel::IsSyncCache());
  auto [rx, ry] = centre(5);
  loader.OnTap(rx, ry, rx, ry);
  EXPECT_TRUE(GS_LoadRemoteLevel::IsSyncRemoteResources());
  // The touch starts on entry 4 and ends on entry 5; the cache switch turned on above has to stay
  // on.
  loader.OnTap(sx, sy, rx, ry);
  EXPECT_TRUE(GS_LoadRemoteLevel::IsSyncCache()) << "a touch that ends on another entry presses none";
  auto [bx, by] = centre(0);
  loader.OnTap(bx, by, bx, by);
  EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"loading garagelib.bliborlet qf_garage.borlet 1"}));
  EXPECT_TRUE(GameStateStack::Get().IsTop(kStateLoading)) << "Back leaves a state to run";
}

// Two dots are refused even inside a word, as in "x..y", and so are a line break and a NUL, while
// a space is allowed. The NUL case passes its length, 3, because a string built from the bare
// literal would stop at "a".
TEST(LevelNameTest, OnlyBareNamesAreTaken) {
  struct Case {
    std::string name;
    bool bare;
  } cases[] = {
      {"qf_remote.borlet", true}, {"", false},          {"..", false},           {"a/b.borlet", false},
      {"a\\b.borlet", false},     {"x..y", false},      {std::string("a\0b", 3), false},
      {"a\nb", false},            {"level 2.borlet", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBareLevelName(c.name), c.bare) << c.name;
}

TEST(CacheDeletionTest, OnlyRealFoldersInsideTheCachesFolderGo) {
  kovo::stream::testing::TestFolder root;
  const std::string caches = root.Path() + "/caches";
  const std::string cache = caches + "/remote";
  const std::string outside = root.Path() + "/sentinel";
  fs::create_directories(cache + "/models");
  fs::create_directories(cache + "/collisions");
  fs::create_directories(cache + "/textures");
  fs::create_directories(outside + "/keep");
  std::ofstream(outside + "/keep/file") << "x";
  // The link sits among the cache's own folders but leads outside. A deletion that followed it
  // would take the sentinel's file too.
  fs::create_directory_symlink(outside, cache + "/link");

  // The cases run in order on one tree, and the later counts depend on that: "models" goes first
  // and counts 1, which leaves "collisions" and "textures" for the last case's 2. An empty name
  // stands for all the folders in the cache.
  struct Case {
    const char* why;
    std::string folder;
    std::string name;
    int32_t deleted;
  } cases[] = {
      {"an empty cache path", "", "", 0},
      {"the root of the file system", "/", "", 0},
      {"the caches folder itself", caches, "", 0},
      {"a folder outside", outside, "", 0},
      {"a name with a path", cache, "../../sentinel", 0},
      {"one named folder", cache, "models", 1},
      {"all the rest, the link left", cache, "", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(DeleteCacheFolders(c.folder, caches, c.name), c.deleted) << c.why;
  EXPECT_TRUE(fs::exists(outside + "/keep/file")) << "the link's target is untouched";
  EXPECT_TRUE(fs::is_symlink(cache + "/link"));
  EXPECT_FALSE(fs::exists(cache + "/textures"));
}

TEST(RemoteLevelMenuTest, TheSwitchBarsShowTheirStateAndEveryEntryIsLaidOutOnScreen) {
  // No fixture resets the static switches for this test, so it does so at both ends.
  GS_LoadRemoteLevel::ResetSwitches();
  EXPECT_EQ(GS_LoadRemoteLevel::EntryColour("Sync cache"), GS_LoadRemoteLevel::kSwitchOffColour);
  GS_LoadRemoteLevel state(RemoteLevelPorts{0, 0, 0});
  state.Activate("Sync cache");
  EXPECT_EQ(GS_LoadRemoteLevel::EntryColour("Sync cache"), GS_LoadRemoteLevel::kSwitchOnColour);
  EXPECT_EQ(GS_LoadRemoteLevel::EntryColour("Sync remote resources"), GS_LoadRemoteLevel::kSwitchOffColour);
  EXPECT_EQ(GS_LoadRemoteLevel::EntryColour("Back"), GS_LoadRemoteLevel::kBackColour);
  EXPECT_EQ(GS_LoadRemoteLevel::EntryColour("Delete all cache"), GS_LoadRemoteLevel::kDeleteColour);
  state.LayOut(480.0f, 320.0f);
  // Starting at 0 makes the first row's check also say that it does not begin above the screen.
  // The entries are expected in order from top to bottom.
  float previousBottom = 0.0f;
  for (const GS_LoadRemoteLevel::Entry& entry : state.GetEntries()) {
    EXPECT_GE(entry.y0, previousBottom) << entry.name << ": rows do not overlap";
    EXPECT_LE(entry.y1, 320.0f) << entry.name;
    EXPECT_GT(entry.x1 - entry.x0, 0.0f) << entry.name;
    previousBottom = entry.y1;
  }
  GS_LoadRemoteLevel::ResetSwitches();
}

}  // namespace
}  // namespace kovo::states
