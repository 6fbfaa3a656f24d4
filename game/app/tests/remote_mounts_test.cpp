// The development host's folders in the running game: the remote level loader's mounts reach the
// stream manager's "host://folder" factories, in their order, with the text manager reading its
// tables from the host's "text" folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ext/text_mgr.h"
#include "engine/stream/remote_file_cache.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/tests/test_game.h"

namespace {

std::vector<std::string> g_made;
std::filesystem::path g_hostRoot;

// Records each remote factory asked for and serves it from a local folder of that name, which
// holds one file "<folder>.probe".
std::shared_ptr<kovo::stream::IStreamFactory> RecordRemote(const kovo::String& hostFolder,
                                                          const kovo::String& pattern) {
  g_made.push_back(hostFolder.ToStdString() + " " + pattern.ToStdString());
  const std::filesystem::path folder = g_hostRoot / hostFolder.ToStdString();
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (hostFolder.ToStdString() + ".probe")) << "x";
  return kovo::stream::CreateStreamFactory(kovo::String(folder.c_str()), pattern);
}

TEST(RemoteMountsTest, EveryHostFolderIsAskedForInOrderAndTheTextsComeFromItsTextFolder) {
  game_test::TestGame game;
  game.Start();
  // The cache installs its own maker once; the recording one replaces it for this case.
  kovo::stream::RemoteFileCache::GetInstance();
  const kovo::stream::RemoteFactoryCreator before = kovo::stream::GetRemoteFactoryCreator();
  kovo::stream::SetRemoteFactoryCreator(&RecordRemote);
  g_made.clear();
  g_hostRoot = game.Root() / "host";
  game->MountRemoteFolders();
  kovo::stream::SetRemoteFactoryCreator(before);
  // Each folder with a root package mount has it before its own (package mounts make no remote
  // factory); the text folder is the text manager's source, not a mount.
  EXPECT_EQ(g_made, (std::vector<std::string>{"shaders *", "levels *", "text *", "models pig", "anims anim",
                                              "collisions *", "collisions hull", "textures_ios tga"}));
  kovo::stream::StreamMgr& streams = kovo::stream::StreamMgr::GetInstance();
  EXPECT_TRUE(streams.Exists("levels.probe")) << "the host's folders are searched";
  EXPECT_TRUE(streams.Exists("shaders.probe"));
  EXPECT_FALSE(streams.Exists("text.probe")) << "the text folder is the text manager's alone";
}

}  // namespace
