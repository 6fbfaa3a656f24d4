// Game frames through the real OpenGL ES 2.0 driver on a headless surface: the shell's services
// install the driver for the window, the set-up reaches the driver and each frame clears the
// screen to its clear colour.

#include <gtest/gtest.h>
#include <unistd.h>
#include <GLES2/gl2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"
#include "engine/scene/model_mgr.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/text/font_mgr.h"
#include "engine/text/text_input.h"
#include "engine/video/driver.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/texture_loader.h"
#include "engine/video/tests/image_fixtures.h"
#include "game/app/debug_settings.h"
#include "game/app/driver_video.h"
#include "game/app/game.h"
#include "libs/gameoptions/file_manager.h"
#include "host/native_ui.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "source/platform/ios/gl_window.h"
#include "source/platform/ios/shell_window.h"

namespace {

namespace fs = std::filesystem;

class DriverFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/game_driver_frame_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_root = pattern;
    m_oldFolder = fs::current_path();
    fs::create_directories(m_root / "bundle");
    fs::current_path(m_root / "bundle");
    kovo::platform::SetDocumentsPath((m_root / "documents").c_str());
    kovo::platform::SetCachesPath((m_root / "caches").c_str());
    kovo::platform::SetDeviceModel("x86_64");
    Game::SetGeometryStreaming(false);
    settings.windowWidth = 64;
    settings.windowHeight = 96;
    host = std::make_unique<kovo::host::ScriptedHost>(settings);
    if (!host->CreateWindow()) GTEST_SKIP() << "no headless OpenGL ES context";
    window = std::make_unique<kovo::ios::GLWindow>(*host, &view, nullptr);
  }
  void TearDown() override {
    // The texture worker's context shares this test's window, which goes now: a later test gets a
    // task manager of its own, whose worker shares that test's window.
    if (kovo::TaskMgr* tasks = kovo::TaskMgr::GetInstance();
        tasks != nullptr && tasks->IsWorkerStarted(kovo::TaskMgr::GetWorkerOfGroup(kovo::TaskMgr::kGroupTextureLoad))) {
      delete tasks;
      (new kovo::TaskMgr)->Start();
    }
    // The shell's order: the window goes first, then the game.
    window.reset();
    if (game != nullptr) delete game;
    game = nullptr;
    Game::SetVideo(nullptr);
    kovo::stream::StreamMgr::DestroyInstance();
    host.reset();
    if (!m_oldFolder.empty()) fs::current_path(m_oldFolder);
    if (!m_root.empty()) fs::remove_all(m_root);
  }
  void Start() {
    game = static_cast<Game*>(services.CreateGame(ShellContext{}));
    ASSERT_NE(game, nullptr);
    game->SetPacing(false);
    ASSERT_TRUE(services.InstallRenderDevice(*window));
    ASSERT_TRUE(game->InitGame());
  }
  kovo::video::GLES20Driver* Driver() { return GetDriverVideo().GetDriver(); }
  void WriteData(const std::string& name, const std::string& text) {
    const fs::path path = m_root / "bundle" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  kovo::host::HostSettings settings;
  std::unique_ptr<kovo::host::ScriptedHost> host;
  ShellWindow view;
  std::unique_ptr<kovo::ios::GLWindow> window;
  GameShellServices services;
  Game* game = nullptr;
  fs::path m_root;
  fs::path m_oldFolder;
};

TEST_F(DriverFrameTest, InstallAttachesTheWindowAndTheSetUpReachesTheDriver) {
  Start();
  kovo::video::GLES20Driver* driver = Driver();
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(kovo::video::GetCurrentDriver(), driver);
  EXPECT_EQ(driver->GetWindow(), window.get());
  EXPECT_EQ(kovo::GetWindow(0), window.get());
  EXPECT_EQ(&Game::GetVideo(), &GetDriverVideo());
  // Shader defines and the licence-plate target of the graphics set-up.
  EXPECT_EQ(driver->GetDefines().count(kovo::String("GAME")), 1u);
  EXPECT_EQ(driver->GetDefines().count(kovo::String("USE_GI_AREA")), 1u);
  EXPECT_NE(driver->GetRenderTarget(kovo::String("LicenseTarget")), nullptr);
  EXPECT_GE(driver->FindGlobalParameter(kovo::String("PlayerPosition")), 0);
  // The texture loader exists with its streaming switched on, and the fonts are there.
  ASSERT_TRUE(kovo::video::TextureLoader::HasInstance());
  EXPECT_TRUE(kovo::video::TextureLoader::GetInstance().IsStreamingEnabled());
  EXPECT_TRUE(Game::GetVideo().IsTextureStreaming());
  EXPECT_NE(kovo::text::FontMgr::GetInstance(), nullptr);
  EXPECT_NE(kovo::text::TextInput::GetInstance(), nullptr);
  // The driver draws into targets of any size, so the game's targets get their exact size.
  EXPECT_TRUE(kovo::video::GetExactRenderTargetSize());
  ASSERT_TRUE(Game::GetVideo().CreateRenderTarget("probe", "T8888", 300, 200));
  const kovo::video::RenderTargetPtr& probe = driver->GetRenderTarget(kovo::String("probe"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->GetTextureSize(), (kovo::video::RenderTargetSize{300, 200}));
  kovo::video::SetExactRenderTargetSize(false);
}

TEST_F(DriverFrameTest, FramesRunTheDriverCycleAndClearTheScreen) {
  Start();
  kovo::video::GLES20Driver* driver = Driver();
  ASSERT_NE(driver, nullptr);
  const kovo::video::RenderTargetPtr& screen = window->GetDefaultRenderTarget();
  ASSERT_NE(screen, nullptr);
  const float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  screen->SetClearColor(colour);
  screen->SetClearColorEnabled(true);

  const uint32_t before = driver->GetFrameNumber();
  for (int i = 0; i < 3; ++i) game->Update();
  EXPECT_EQ(driver->GetFrameNumber(), before + 3);
  EXPECT_FALSE(driver->IsInFrame());
  EXPECT_FALSE(window->IsInFrame());

  uint32_t width = 0;
  uint32_t height = 0;
  window->GetSize(&width, &height);
  ASSERT_GT(width, 0u);
  ASSERT_GT(height, 0u);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  ASSERT_TRUE(driver->ReadScreenPixels(pixels.data()));
  for (size_t at : {size_t{0}, (pixels.size() / 8) * 4, pixels.size() - 4}) {
    EXPECT_EQ(pixels[at + 0], 255) << at;
    EXPECT_EQ(pixels[at + 1], 0) << at;
    EXPECT_EQ(pixels[at + 2], 0) << at;
    EXPECT_EQ(pixels[at + 3], 255) << at;
  }
}

TEST_F(DriverFrameTest, ShutdownReleasesTheDriverAndLeavesTheShellWindow) {
  Start();
  game->Update();
  game->Shutdown();
  EXPECT_FALSE(GetDriverVideo().IsInstalled());
  EXPECT_EQ(kovo::video::GetCurrentDriver(), nullptr);
  EXPECT_FALSE(kovo::video::TextureLoader::HasInstance());
  EXPECT_EQ(kovo::text::FontMgr::GetInstance(), nullptr);
  // The window is still the shell's and still usable.
  EXPECT_EQ(window->GetState(), kovo::ios::kWindowStateUsable);
  // A replaced slot never deletes the shell's window (the shell does, in TearDown).
  kovo::GetEngineHooks().deleteWindow(window.get());
  EXPECT_EQ(window->GetState(), kovo::ios::kWindowStateUsable);
}

std::string g_alertTitle;
void RecordAlert(const char* title, const char*) { g_alertTitle = title; }

TEST_F(DriverFrameTest, TheEngineStartUpInstallsItsErrorReportAsTheAssertionHandler) {
  Start();
  kovo::platform::SetAlertHandler(&RecordAlert);
  g_alertTitle.clear();
  int result = 0;
  // A failed assertion of the device options is reported as the engine's error: an alert titled
  // with the line and the file name alone.
  EXPECT_EQ(gameoptions::GetAssertHandler()(result, "count > 0", "no cars", "game/cars/garage.cpp", 42), 1);
  kovo::platform::SetAlertHandler(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_alertTitle, "Error!!!: 42 garage.cpp");
}

// Shutting down unloads the file textures before the loader goes, so one a caller still holds has
// let go of its GL texture while the context was there.
TEST_F(DriverFrameTest, ShutdownUnloadsTheTexturesStillHeld) {
  // A 2 x 2 uncompressed 32-bit TGA, top-left origin.
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
  tga.append(16, '\x7f');
  WriteData("data/textures_ios/held.tga", tga);
  Start();
  kovo::video::TextureResourcePtr held = kovo::video::TextureLoader::GetInstance().Get(kovo::String("held.tga"));
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->GetGLName(), 0u);
  game->Update();
  game->Shutdown();
  EXPECT_FALSE(kovo::video::TextureLoader::HasInstance());
  EXPECT_EQ(held->GetGLName(), 0u) << "unloaded at shutdown";
}

// An RGBA 8888 PVR of side x side with its full mip chain; each level's bytes are 0x10 times its
// level number plus one, so a read-back names the level it came from.
std::string Rgba8888Chain(uint32_t side) {
  const uint64_t rgba8888 = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  std::vector<uint8_t> data;
  uint32_t levels = 0;
  for (uint32_t s = side;; s /= 2, ++levels) {
    data.insert(data.end(), size_t(s) * s * 4, uint8_t(0x10 * (levels + 1)));
    if (s == 1) break;
  }
  const std::vector<uint8_t> file = kovo::video::testing::MakePvr3(rgba8888, side, side, levels + 1, 1, data);
  return std::string(file.begin(), file.end());
}

// The first texel of a texture's top level, read on the calling thread's context.
std::vector<uint8_t> FirstTexel(GLuint texture) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<uint8_t> texel(4, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  // The direct calls moved the framebuffer binding behind the state cache's back.
  if (kovo::video::GLStateCache* cache = kovo::video::GLStateCache::GetCurrent()) cache->Invalidate();
  return texel;
}

// What a task on the texture worker finds: its worker, its thread's state cache and context, and
// whether a texture made on the game thread is one of its context's objects too.
class WorkerProbe : public kovo::Task {
 public:
  explicit WorkerProbe(GLuint mainTexture) : m_mainTexture(mainTexture) {}
  int Run() override {
    worker = kovo::TaskMgr::GetCurrentWorker();
    cache = kovo::video::GLStateCache::GetCurrent();
    context = cache != nullptr ? cache->GetContext() : nullptr;
    sharesMainTextures = cache != nullptr && glIsTexture(m_mainTexture) == GL_TRUE;
    return kFinished;
  }
  int worker = -1;
  kovo::video::GLStateCache* cache = nullptr;
  void* context = nullptr;
  bool sharesMainTextures = false;

 private:
  GLuint m_mainTexture;
};

// A texture streamed to its full size is loaded by the task manager's texture worker in the context
// the game's provider gives it (shared with the window's), and handed to the game thread at the
// second frame: the frame that starts the job still draws the preview, the next one the full level.
TEST_F(DriverFrameTest, StreamedTexturesLoadOnTheWorkerInAContextSharedWithTheWindow) {
  WriteData("data/textures_ios/streamed.pvr", Rgba8888Chain(512));
  Start();
  kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  ASSERT_TRUE(loader.IsStreamingEnabled());
  loader.SetStreamingRate(64u << 20, 5);
  kovo::video::TextureResourcePtr texture = loader.Get(kovo::String("streamed.pvr"));
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetWidth(), 128) << "the preview first";
  EXPECT_EQ(FirstTexel(texture->GetGLName())[0], 0x30) << "level 2 of the file";

  texture->Touch(0);
  game->Update();
  EXPECT_EQ(loader.GetJobsInFlight(), 1u) << "the streaming pass started a reload";
  EXPECT_EQ(texture->GetWidth(), 128) << "not handed over in the frame that started it";
  texture->Touch(0);
  game->Update();
  EXPECT_EQ(loader.GetJobsInFlight(), 0u);
  EXPECT_EQ(loader.GetFinishedJobs(), 1u);
  ASSERT_EQ(texture->GetWidth(), 512);
  EXPECT_EQ(texture->GetLod(), 0u);
  // The worker's upload is there, complete, for the game thread's context.
  EXPECT_EQ(FirstTexel(texture->GetGLName())[0], 0x10) << "level 0 of the file";

  kovo::video::TextureResourcePtr checker = loader.Get(kovo::String("#checker 8 4"));
  ASSERT_NE(checker, nullptr);
  kovo::TaskMgr* tasks = kovo::TaskMgr::GetInstance();
  ASSERT_NE(tasks, nullptr);
  auto probe = boost::shared_ptr<WorkerProbe>(new WorkerProbe(checker->GetGLName()));
  const int32_t id = tasks->Submit(probe, kovo::TaskMgr::kGroupTextureLoad);
  ASSERT_NE(id, 0);
  tasks->Wait(id);
  kovo::video::GLStateCache* mainCache = kovo::video::GLStateCache::GetCurrent();
  ASSERT_NE(mainCache, nullptr);
  EXPECT_EQ(probe->worker, kovo::TaskMgr::GetWorkerOfGroup(kovo::TaskMgr::kGroupTextureLoad));
  ASSERT_NE(probe->cache, nullptr) << "the worker has a state cache of its own";
  EXPECT_NE(probe->cache, mainCache);
  EXPECT_NE(probe->context, nullptr);
  EXPECT_NE(probe->context, mainCache->GetContext()) << "a context of its own";
  EXPECT_TRUE(probe->sharesMainTextures) << "sharing the window's objects";
}

// A one-pass technique with a render state the game's set-up must override.
std::string OpaqueTechnique() {
  return "<technique><pass name=\"main\">"
         "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
         "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/>"
         "</attributes><renderstate><depthTest val=\"false\"/><depthWrite val=\"true\"/><culling val=\"false\"/>"
         "<blending val=\"false\"/></renderstate>"
         "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_color; uniform mat4 u_proj;"
         " varying vec4 v_color; void main() { v_color = a_color; gl_Position = u_proj * vec4(a_pos, 1.0); }]]>"
         "</vshader><fshader><![CDATA[precision mediump float; varying vec4 v_color;"
         " void main() { gl_FragColor = v_color; }]]></fshader></shader></pass></technique>";
}

TEST_F(DriverFrameTest, PaintersTakeTheirTechniquesWithAlphaBlending) {
  WriteData("data/shaders/_primitive.xml", OpaqueTechnique());
  WriteData("data/shaders/_vtxcolor3d.xml", OpaqueTechnique());
  Start();
  const kovo::video::BlendFunc alphaBlend{kovo::video::kBlendSrcAlpha, kovo::video::kBlendSrcAlpha,
                                          kovo::video::kBlendInvSrcAlpha, kovo::video::kBlendInvSrcAlpha,
                                          kovo::video::kBlendAdd};
  struct Case {
    kovo::video::Painter* painter;
    const char* technique;
    bool culling;
    bool depthTest;
  } cases[] = {
      {game->GetPrimitivePainter(), "_primitive.xml", false, false},
      {game->GetVertexColourPainter(), "_vtxcolor3d.xml", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.technique);
    ASSERT_NE(c.painter, nullptr);
    kovo::video::Material* material = c.painter->GetMaterial();
    ASSERT_NE(material->GetTechnique(), nullptr);
    EXPECT_EQ(material->GetTechnique()->GetName(), kovo::String(c.technique));
    ASSERT_GT(material->GetPassCount(), 0u);
    const kovo::video::RenderState& state = material->EditRenderState(0);
    EXPECT_TRUE(state.flags & kovo::video::RenderState::kBlending);
    EXPECT_EQ(state.blendFunc, alphaBlend);
    EXPECT_EQ((state.flags & kovo::video::RenderState::kCulling) != 0, c.culling);
    EXPECT_EQ((state.flags & kovo::video::RenderState::kDepthTest) != 0, c.depthTest);
    EXPECT_FALSE(state.flags & kovo::video::RenderState::kDepthWrite);
  }
  game->Update();
  game->Shutdown();
  EXPECT_EQ(game->GetPrimitivePainter(), nullptr);
  EXPECT_EQ(game->GetVertexColourPainter(), nullptr);
}

// A memory warning frees the texture memory it can at the next update: idle file textures larger
// than a preview are unloaded (a holder's pointer stays valid and reloads on its next bind), while
// built-in textures, which have no file, stay as they are; every entry stays cached.
TEST_F(DriverFrameTest, MemoryWarningUnloadsTheIdleTextures) {
  // A 256 x 1 uncompressed 32-bit TGA: wider than a preview, no mip levels.
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 32, 0x28};
  tga.append(256 * 4, '\x40');
  WriteData("data/textures_ios/wide.tga", tga);
  Start();
  kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  const kovo::String wide("wide.tga");
  const kovo::String builtIn("#checker 8 4");
  kovo::video::TextureResourcePtr file = loader.Get(wide);
  kovo::video::TextureResourcePtr checker = loader.Get(builtIn);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(checker, nullptr);
  ASSERT_NE(file->GetGLName(), 0u);
  game->Update();
  game->Update();
  EXPECT_NE(file->GetGLName(), 0u) << "unloaded without a warning";

  game->OnMemoryWarning();
  game->Update();
  EXPECT_EQ(file->GetGLName(), 0u) << "the idle file texture was unloaded";
  EXPECT_NE(checker->GetGLName(), 0u) << "a built-in texture has no file to come back from";
  ASSERT_NE(loader.FindData(wide), nullptr);
  EXPECT_EQ(loader.FindData(wide)->texture, file);
  ASSERT_NE(loader.FindData(builtIn), nullptr);
  EXPECT_EQ(loader.FindData(builtIn)->texture, checker);
}

TEST_F(DriverFrameTest, DebugItemsMoveTheGameSwitches) {
  Start();
  kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  const kovo::String texture("Enable Texture streaming");
  const kovo::String geometry("Enable Geometry streaming");
  // The set-up switched texture streaming on; the items read the game's switches.
  EXPECT_TRUE(DebugSettings::GetItem(texture));
  DebugSettings::ToggleItem(texture);
  EXPECT_FALSE(loader.IsStreamingEnabled());
  EXPECT_FALSE(Game::GetVideo().IsTextureStreaming());
  EXPECT_FALSE(DebugSettings::GetItem(texture));
  DebugSettings::ToggleItem(texture);
  EXPECT_TRUE(loader.IsStreamingEnabled());

  // The menu item and the "GeometryStreaming" option move one switch.
  kovo::StatServer* server = kovo::StatServer::GetInstance();
  ASSERT_NE(server, nullptr);
  bool option = true;
  ASSERT_TRUE(server->GetOptionValue(kovo::String("GeometryStreaming"), option));
  EXPECT_FALSE(option);
  EXPECT_FALSE(DebugSettings::GetItem(geometry));
  DebugSettings::ToggleItem(geometry);
  EXPECT_TRUE(Game::IsGeometryStreaming());
  ASSERT_TRUE(server->GetOptionValue(kovo::String("GeometryStreaming"), option));
  EXPECT_TRUE(option);

  // After the shutdown the items reach nothing.
  game->Shutdown();
  EXPECT_FALSE(DebugSettings::GetItem(geometry));
  Game::SetGeometryStreaming(false);
}

TEST_F(DriverFrameTest, HdrDevicesGetHalfFloatPostEffects) {
  struct Case {
    const char* model;
    uint32_t colour;
  } cases[] = {{"iPhone6,1", 3}, {"iPad4,1", 3}, {"iPhone5,2", 0}, {"x86_64", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    kovo::platform::SetDeviceModel(c.model);
    window = std::make_unique<kovo::ios::GLWindow>(*host, &view, nullptr);
    Start();
    EXPECT_EQ(window->GetPostEffectColour(), c.colour);
    window.reset();
    delete game;
    game = nullptr;
    Game::SetVideo(nullptr);
    kovo::stream::StreamMgr::DestroyInstance();
  }
}

TEST_F(DriverFrameTest, ARenderTargetFormatNamingNothingIsRefused) {
  Start();
  EXPECT_FALSE(GetDriverVideo().CreateRenderTarget("bad", "26", 16, 16));
  EXPECT_EQ(Driver()->GetRenderTarget(kovo::String("bad")), nullptr);
  EXPECT_TRUE(GetDriverVideo().CreateRenderTarget("good", "T565 D16", 16, 16));
  EXPECT_NE(Driver()->GetRenderTarget(kovo::String("good")), nullptr);
}

}  // namespace

// The statistics viewer's snapshots and renderer requests over the real driver.
class DriverStatRequestsTest : public DriverFrameTest {
 protected:
  // Starts the game, draws one frame cleared to green and reads the screen's size.
  void StartOnGreen(uint32_t& width, uint32_t& height) {
    Start();
    const kovo::video::RenderTargetPtr& screen = window->GetDefaultRenderTarget();
    ASSERT_NE(screen, nullptr);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    screen->SetClearColor(green);
    screen->SetClearColorEnabled(true);
    game->Update();
    ASSERT_TRUE(kovo::GetApplicationServices().GetRenderTargetSize(width, height));
  }
};

TEST_F(DriverStatRequestsTest, SnapshotsReadTheColourAndDepthBuffers) {
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_NO_FATAL_FAILURE(StartOnGreen(width, height));
  kovo::ApplicationServices& services = kovo::GetApplicationServices();
  kovo::String reason;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  ASSERT_TRUE(services.ReadColorPixels(pixels.data(), reason));
  for (size_t at = 0; at < pixels.size(); at += 4) {
    ASSERT_EQ(pixels[at + 1], 255) << at;
    ASSERT_EQ(pixels[at + 0], 0) << at;
  }

  glClearDepthf(0.25f);
  glClear(GL_DEPTH_BUFFER_BIT);
  std::vector<float> depth(static_cast<size_t>(width) * height, -1.0f);
  const bool readable = services.ReadDepthPixels(0, 0, width, height, reinterpret_cast<uint8_t*>(depth.data()), reason);
  if (readable) {
    for (float value : depth) ASSERT_NEAR(value, 0.25f, 1e-6f);
  }
  Driver()->SetDepthReadEnabled(false);
  EXPECT_FALSE(services.ReadDepthPixels(0, 0, width, height, reinterpret_cast<uint8_t*>(depth.data()), reason));
  EXPECT_FALSE(reason.IsEmpty());
  Driver()->SetDepthReadEnabled(true);
  if (!readable) GTEST_SKIP() << "this context has no GL_NV_read_depth";
}

// The colour snapshot keeps the buffer's own row order (its bottom row first); only the depth
// snapshot is turned so that its top row comes first.
TEST_F(DriverStatRequestsTest, TheColourSnapshotStartsWithTheBottomRow) {
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_NO_FATAL_FAILURE(StartOnGreen(width, height));
  kovo::ApplicationServices& services = kovo::GetApplicationServices();
  ASSERT_GT(height, 1u);
  // The buffer's bottom row (y 0) red, the rest green.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, static_cast<GLsizei>(width), 1);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  kovo::String reason;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  ASSERT_TRUE(services.ReadColorPixels(pixels.data(), reason)) << reason.c_str();
  const size_t lastRow = static_cast<size_t>(height - 1) * width * 4;
  EXPECT_EQ(pixels[0], 255) << "the first row read is the bottom one";
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[lastRow + 0], 0) << "the last row read is the top one";
  EXPECT_EQ(pixels[lastRow + 1], 255);
}

TEST_F(DriverStatRequestsTest, TechniquesAndPassSourcesOfTheCache) {
  WriteData("data/shaders/_primitive.xml", OpaqueTechnique());
  Start();
  kovo::ApplicationServices& services = kovo::GetApplicationServices();
  kovo::StatBuffer list;
  services.WriteTechniqueList(list);
  const std::string listed(reinterpret_cast<const char*>(list.GetData()), list.GetSize());
  EXPECT_NE(listed.find("_primitive.xml"), std::string::npos);
  EXPECT_NE(listed.find("main"), std::string::npos);
  EXPECT_NE(listed.find("NORMAL"), std::string::npos);
  EXPECT_NE(listed.find("#define GAME"), std::string::npos);

  kovo::StatBuffer body;
  kovo::String log;
  EXPECT_FALSE(services.WritePassSources("nothing", "main", "NORMAL", nullptr, false, body, log));
  EXPECT_TRUE(body.IsEmpty());
  ASSERT_TRUE(services.WritePassSources("_primitive", "main", "NORMAL", nullptr, false, body, log));
  const std::string sources(reinterpret_cast<const char*>(body.GetData()), body.GetSize());
  EXPECT_NE(sources.find("gl_FragColor = v_color"), std::string::npos);
  EXPECT_NE(sources.find("AutoData"), std::string::npos);
  EXPECT_NE(sources.find("u_proj"), std::string::npos);
  EXPECT_TRUE(log.IsEmpty());

  // A broken edit: the new text is kept for the viewer, and the build log comes back.
  const kovo::String broken("precision mediump float; void main() { gl_FragColor = nonsense; }");
  body.Clear();
  ASSERT_TRUE(services.WritePassSources("_primitive", "main", "OTHER", &broken, true, body, log));
  const std::string edited(reinterpret_cast<const char*>(body.GetData()), body.GetSize());
  EXPECT_NE(edited.find("nonsense"), std::string::npos);
  EXPECT_FALSE(log.IsEmpty());
  // The pass still draws with the program that built last.
  const kovo::video::RenderTechniquePtr technique = kovo::video::RenderTechniqueMgr::GetInstance().Find("_primitive");
  ASSERT_NE(technique, nullptr);
  kovo::video::Shader* shader = technique->GetPass(0)->shader.get();
  EXPECT_EQ(shader->GetStatus(), 1);
  EXPECT_NE(shader->GetDefaultProgram(), nullptr);
  EXPECT_NE(shader->GetFragmentSource().find("nonsense"), std::string::npos);
  // A good edit afterwards builds and is used.
  const kovo::String good("precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color.bgra; }");
  body.Clear();
  log = kovo::String();
  ASSERT_TRUE(services.WritePassSources("_primitive", "main", "NORMAL", &good, true, body, log));
  EXPECT_TRUE(log.IsEmpty());
  EXPECT_EQ(shader->GetStatus(), 1);
}

TEST_F(DriverStatRequestsTest, TestCompilesLeaveNoShadersOrPrograms) {
  Start();
  kovo::ApplicationServices& services = kovo::GetApplicationServices();
  auto liveNames = [] {
    int live = 0;
    for (GLuint name = 1; name < 1024; ++name) live += (glIsShader(name) || glIsProgram(name)) ? 1 : 0;
    return live;
  };
  const int before = liveNames();
  const kovo::String vertex("attribute vec4 a; void main() { gl_Position = a; }");
  const kovo::String fragment("precision mediump float; void main() { gl_FragColor = vec4(1.0); }");
  const kovo::String broken("void main() { gl_FragColor = nothing; }");
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(services.TestCompileShaders(vertex, fragment).View().find("linked successfully"), std::string::npos);
    EXPECT_NE(services.TestCompileShaders(vertex, broken).View().find("compilation failed"), std::string::npos);
  }
  EXPECT_EQ(liveNames(), before);
}

TEST_F(DriverStatRequestsTest, CacheDumpsComeFromTheTextureLoader) {
  Start();
  kovo::ApplicationServices& services = kovo::GetApplicationServices();
  kovo::StatBuffer overview;
  services.WriteCacheDump(40, kovo::String(), overview);
  kovo::stream::MemoryStream direct;
  direct.Open();
  kovo::video::TextureLoader::GetInstance().WriteTextureList(direct);
  EXPECT_EQ(overview.GetSize(), direct.GetSize()) << "the loader's own overview";
  EXPECT_GT(overview.GetSize(), 0u);
  direct.Close();
  kovo::StatBuffer details;
  services.WriteCacheDump(42, kovo::String("no such texture"), details);
  EXPECT_TRUE(details.IsEmpty());
  // The model cache made by the game answers its list: a count of 0 while no model is loaded.
  ASSERT_TRUE(kovo::scene::ModelMgr::HasInstance());
  kovo::StatBuffer models;
  services.WriteCacheDump(28, kovo::String(), models);
  ASSERT_EQ(models.GetSize(), 4u);
  EXPECT_EQ(models.GetData()[0] | models.GetData()[1] | models.GetData()[2] | models.GetData()[3], 0);
}

// A source longer than a message string is cut in the reply; the viewer gets a pair naming the
// technique and pass, since sending the cut text back would truncate the shader.
TEST_F(DriverStatRequestsTest, ACutSourceIsReported) {
  WriteData("data/shaders/_primitive.xml", OpaqueTechnique());
  Start();
  kovo::ApplicationServices& services = kovo::GetApplicationServices();
  kovo::StatServer& server = kovo::StatServer::Create();
  server.GetPendingPairs().clear();
  const std::string longSource = "precision mediump float; varying vec4 v_color; /*" + std::string(70000, 'x') +
                                 "*/ void main() { gl_FragColor = v_color; }";
  kovo::StatBuffer body;
  kovo::String log;
  const kovo::String edit(longSource.c_str());
  ASSERT_TRUE(services.WritePassSources("_primitive", "main", "OTHER", &edit, true, body, log));
  bool named = false;
  for (const auto& [category, text] : server.GetPendingPairs()) {
    named |= category == "default" && text.View().find("_primitive") != std::string_view::npos &&
             text.View().find("main") != std::string_view::npos;
  }
  EXPECT_TRUE(named);
  server.GetPendingPairs().clear();
}
