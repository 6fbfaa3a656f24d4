// The real Game for a test: made in a folder of the test's own (its bundle, documents and caches
// there, the device model set), on the test clock, without frame pacing and with the editor link
// on a free port. Header-only: the level, cars, race and states tests include it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/core/engine.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "host/system_info.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace game_test {

// The test clock: the game's time source, and what the test's own services answer.
inline uint64_t g_nowMs = 1000;
inline uint64_t FakeNow() { return g_nowMs; }

// What a test gives the game.
struct TestGameOptions {
  GameHooks* hooks = nullptr;  // null: the default hooks
  GameVideo* video = nullptr;  // null: the shell window alone (ShellWindowVideo)
  bool init = true;            // InitGame as the last step of Start
  const char* deviceModel = "x86_64";
};

// Stands in for the game's std::unique_ptr (->, *, get, reset destroy the game alone); Stop (or
// the destructor) also restores what the game was given and removes the folder.
class TestGame {
 public:
  using Options = TestGameOptions;

  TestGame() = default;
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;
  ~TestGame() { Stop(); }

  // The test's folder, made on first use.
  const std::filesystem::path& Root() {
    if (m_root.empty()) {
      // Also removed when the binary ends: the process's keychain stays beside the documents folder
      // of the first game made ("<documents>-keychain"), and the games after it write there.
      m_root = zkwebtools::testing::MakeTemporaryFolder("/tmp/kovo_game_XXXXXX");
      if (m_root.empty()) {
        ADD_FAILURE() << "no test folder";
        return m_root;
      }
      std::filesystem::create_directories(m_root / "bundle" / "data");
    }
    return m_root;
  }
  // The game's data ("bundle/data"): a test writes its files there before Start.
  std::filesystem::path DataFolder() { return Root() / "bundle" / "data"; }

  // Works in the bundle folder and makes the game there with the clock at 1000 ms.
  void Start(const Options& options = Options()) {
    ASSERT_FALSE(Root().empty());
    m_options = options;
    m_oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents/").c_str());
    kovo::platform::SetCachesPath((m_root / "caches/").c_str());
    kovo::platform::SetDeviceModel(options.deviceModel);
    if (options.hooks != nullptr) Game::SetHooks(options.hooks);
    if (options.video != nullptr) Game::SetVideo(options.video);
    g_nowMs = 1000;
    m_game = std::make_unique<Game>();
    kovo::SetApplication(kovo::String(), m_game.get(), kovo::String());
    m_game->SetEditorLinkPort(0);
    m_game->SetTimeSource(&FakeNow);
    m_game->SetPacing(false);
    m_game->SetupFileSystem(0);
    if (options.init) {
      ASSERT_TRUE(m_game->InitGame());
    }
  }
  // The game and every state go, the stream manager with the game's mounts, the hooks, graphics
  // and base step are restored, and the folder is removed.
  void Stop() {
    m_game.reset();
    GameStateStack::Get().Clear();
    kovo::stream::StreamMgr::DestroyInstance();
    if (m_options.hooks != nullptr) Game::SetHooks(nullptr);
    if (m_options.video != nullptr) Game::SetVideo(nullptr);
    m_options = Options();
    Game::SetStepMs(Game::kStartStepMs);
    if (!m_oldFolder.empty()) {
      std::filesystem::current_path(m_oldFolder);
      m_oldFolder.clear();
    }
    if (!m_root.empty()) {
      // The settings and tracking files are written behind the game: they land before the folder goes.
      kovo::stream::BackgroundFileWriter::Get().Drain();
      std::filesystem::remove_all(m_root);
      m_root.clear();
    }
  }

  Game* get() const { return m_game.get(); }
  Game* operator->() const { return m_game.get(); }
  Game& operator*() const { return *m_game; }
  void reset() { m_game.reset(); }

 private:
  std::unique_ptr<Game> m_game;
  Options m_options;
  std::filesystem::path m_root;
  std::filesystem::path m_oldFolder;
};

}  // namespace game_test
