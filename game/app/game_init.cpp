// The Game's first-frame initialisation and its graphics set-up.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_random.h"
#include "engine/core/log.h"
#include "engine/core/stat_server.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/device_motion.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/sprite.h"
#include "engine/ext/text_mgr.h"
#include "engine/ext/trail_mgr.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "engine/stream/file_system.h"
#include "engine/stream/stream_mgr.h"
#include "engine/text/font_mgr.h"
#include "engine/text/text_input.h"
#include "engine/video/painter.h"
#include "engine/video/render_state.h"
#include "engine/video/render_target.h"
#include "game/app/debug_settings.h"
#include "game/app/device_motion_glue.h"
#include "game/app/game.h"
#include "game/app/game_options_glue.h"
#include "game/app/popup_glue.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_debug_hooks.h"
#include "game/app/language.h"
#include "game/app/local_store.h"
#include "game/app/promo_glue.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/game_tracking_setup.h"
#include "libs/orlet/database.h"
#include "libs/wux1.1/src/wux_random.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/view_controller.h"

namespace {

constexpr uint32_t kTextureStreamingBytes = 16777216;
constexpr uint32_t kTextureStreamingCount = 15;
constexpr int kDriverCapabilityShadows = 4;
constexpr int kDriverCapabilityExtra = 16;
constexpr int kDriverLevelShadows = 3;
constexpr int kNextStateMainMenu = 1;
constexpr const char* kDeviceNotSupportedText = "STR_DEVICE_NOT_SUPPORTED";
// A stored volume's value before the player changes it.
constexpr float kDefaultVolume = 1.0f;
// The stored volumes and the sound groups they set.
struct StoredVolume {
  const char* setting;
  const char* group;
};
constexpr StoredVolume kStoredVolumes[] = {{"MusicVolume", kovo::SoundMgr::kGroupMusic},
                                           {"SoundVolume", kovo::SoundMgr::kGroupSfx},
                                           {"VoiceOverVolume", kovo::SoundMgr::kGroupVoice}};
// The "nosound" setting fades the master gain out over a second.
constexpr float kNoSoundFadeSeconds = 1.0f;
// The linear-depth target: one half-float red colour texture.
constexpr const char* kLinearDepthFormat = "TR_16F";

// The game's small painters: vertex capacity and the two pool block sizes.
constexpr int kPainterVertices = 5000;
constexpr int kPainterQuadPool = 100;
constexpr int kPainterLinePool = 100;
// Alpha blending: source alpha, source alpha, inverse source alpha, inverse source alpha, add.
constexpr kovo::video::BlendFunc kAlphaBlend{kovo::video::kBlendSrcAlpha, kovo::video::kBlendSrcAlpha,
                                             kovo::video::kBlendInvSrcAlpha, kovo::video::kBlendInvSrcAlpha,
                                             kovo::video::kBlendAdd};

// Process-wide switches behind the debug options.
bool g_geometryStreaming = false;
bool g_flintaWireframe = false;
bool g_flintaTextCache = false;
bool g_driverExtraCapability = false;

// The folder of the graphics configuration file, and the folder of the data libraries.
constexpr const char* kGfxConfigFolder = "data/gfx_config";
constexpr const char* kDataLibrariesFolder = "data/datalibs";

}  // namespace

bool Game::IsGeometryStreaming() { return g_geometryStreaming; }
void Game::SetGeometryStreaming(bool on) { g_geometryStreaming = on; }

bool Game::InitGame() {
  if (m_setupDone) return true;
  if (!m_fileSystemReady) return false;
  GameVideo& video = GetVideo();

  // The promotion layer's settings and host come first, since the online start-up starts that
  // layer. The online side starts next and runs on by itself; the game does not wait for it.
  // Event tracking starts after it.
  PromoGlue::Prepare(m_shell.host);
  GetHooks().StartOnline();
  kovo::tracking::StartGameTracking(
      [this](const char* key) { return std::string(GetSetting(kovo::String(key)).c_str()); },
      kovo::GetDocumentsFolder().c_str());
  // A launch from a push that carries a promotion opens the promoted product's store page.
  if (m_shell.state != nullptr && kovo::tracking::GameTrackingManager::GetInstance().GetPushType(true) ==
                                     kovo::tracking::GameTrackingManager::kPushWithPromotion) {
    const ShellState& state = *m_shell.state;
    PromoGlue::EnterAppStore(state.pendingPromotionCode, state.pendingPushSource, state.pendingCampaignSource);
  }
  kovo::Application::Init();
  PromoGlue::OnLaunch();
  if (m_performance.driverOption == 0) video.DisableDriverOption();
  // Model layer: the default level-of-detail thresholds, the model cache and the scene cameras
  // that the driver and the painters copy.
  static constexpr float kLodThresholds[4] = {80.0f, 70.0f, 50.0f, 20.0f};
  for (int32_t level = 1; level <= 4; ++level) kovo::scene::Model::SetDefaultLodThreshold(level, kLodThresholds[level - 1]);
  kovo::scene::ModelMgr::GetInstance().SetCacheSettings(0, 1000, 0);
  kovo::scene::InstallCameraHooks();
  video.SetTextureStreaming(true);
  video.SetTextureStreamingLimits(kTextureStreamingBytes, kTextureStreamingCount);

  // Font manager, then the input map with the Game as its listener, then the text manager, the
  // entity database, the sprite and trail managers and the device-motion filter.
  if (kovo::text::FontMgr::GetInstance() == nullptr) m_fontMgr = std::make_unique<kovo::text::FontMgr>();
  // The native text field's bridge came with the base's Init.
  m_inputMap = std::make_unique<InputMap>();
  m_inputMap->AddListener(this);
  InstallTextInputFilter(kovo::text::TextInput::GetInstance());
  // The debug items reach the game from here on (the debug settings load during the set-up).
  m_debugSettingsHooks = GetHooks().CreateDebugSettingsHooks();
  if (m_debugSettingsHooks == nullptr) m_debugSettingsHooks = std::make_unique<GameDebugSettingsHooks>();
  DebugSettings::SetHooks(m_debugSettingsHooks.get());
  if (kovo::TextMgr::GetInstance() == nullptr) m_textMgr = std::make_unique<kovo::TextMgr>();
  if (orlet::Database::GetInstance() == nullptr) m_entityDatabase = std::make_unique<orlet::Database>();
  // Until a graphics configuration gives the sprite manager its source, every request answers null.
  if (kovo::SpriteMgr::GetInstance() == nullptr) m_spriteMgr = std::make_unique<kovo::SpriteMgr>();
  kovo::SpriteMgr::InitMaterial();
  if (kovo::TrailMgr::GetInstance() == nullptr) m_trailMgr = std::make_unique<kovo::TrailMgr>();
  if (kovo::physics::ShapeDefMgr::GetInstance() == nullptr) m_shapeDefMgr = std::make_unique<kovo::physics::ShapeDefMgr>();
  if (kovo::physics::CollisionMeshMgr::GetInstance() == nullptr) {
    m_collisionMeshMgr = std::make_unique<kovo::physics::CollisionMeshMgr>();
  }
  if (!kovo::DeviceMotion::Exists()) kovo::DeviceMotion::Create();
  InstallDeviceMotion(m_allowMotionDevice);

  const int64_t seed = kovo::GetLogicTimeMs();
  std::srand(static_cast<unsigned>(seed));
  // The game's random generator: (seed, 842502087, 3579807591, 273326509).
  kovo::GameRandom::Seed(static_cast<uint32_t>(seed));
  // The audio engine draws from its own sequence (its sounds start and end by the device's clock).
  wux::SeedRandom(static_cast<uint32_t>(seed));
  GetHooks().SeedRandom(seed);
  // The cameras time their look-ats on the game clock.
  kovo::SetCameraClocks([] { return Game::Get() != nullptr ? Game::Get()->GetGameClockMs() : uint64_t{0}; }, nullptr);

  // The sound manager, then the score keeper and the sequence manager.
  if (kovo::SoundMgr::GetInstance() == nullptr) m_soundMgr = std::make_unique<kovo::SoundMgr>();
  GetHooks().CreateScoreKeeper();
  GetHooks().CreateTutorials();
  SetupGraphics();
  // Mission manager, police chase manager and the player position cache.
  if (m_raceServices == nullptr) m_raceServices = GetHooks().CreateRaceServices();

  const uint64_t now = Now();
  m_frameClock.Reset(now);
  m_lastResumeMs = now;
  m_previousUpdateMs = now;
  // Entity database editor link on port 7940 (or its setting's).
  StartEditorLink();
  StartGameOptions(*this);
  StartPopUps(*this);
  RegisterDebugOptions();
  m_setupDone = true;
  return true;
}

uint32_t Game::GetPortSetting(const char* key, uint32_t fallback) const {
  const kovo::String text = GetSetting(key);
  if (text.IsEmpty()) return fallback;
  char* end = nullptr;
  const unsigned long long asked = std::strtoull(text.c_str(), &end, 10);
  if (end != text.c_str() && *end == '\0' && text.c_str()[0] != '-' && asked <= 65535) return static_cast<uint32_t>(asked);
  kovo::log::Warning("the setting %s=%s is no port from 0 to 65535; port %u is used", key, text.c_str(), fallback);
  return fallback;
}

void Game::StartEditorLink() {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return;
  using Link = orlet::EditorLinkConstants;
  // Only this machine may drive the game unless a setting names another address.
  const kovo::String address = GetSetting(Link::kAddressSetting);
  const kovo::String limit = GetSetting(Link::kFetchLimitSetting);
  if (!limit.IsEmpty()) {
    const unsigned long long bytes = std::strtoull(limit.c_str(), nullptr, 10);
    if (bytes > 0) database->SetFetchLimit(bytes);
  }
  // The port setting moves the link off its usual port (0: a free one the system picks).
  const uint32_t port = GetPortSetting(Link::kPortSetting, m_editorLinkPort);
  const char* bind = address.IsEmpty() ? kovo::net::kLoopbackAddress : address.c_str();
  if (database->StartEditorLink(port, bind)) {
    kovo::log::Print("editor link: listening on %s:%u", bind, database->GetEditorLinkPort());
  } else if (!m_editorLinkFailureSaid) {
    // Said once: the game runs on without the link (another program may hold the port). Only a
    // player who asked for the link (its port or address setting) is warned; on its usual port it
    // is most often a second game that holds it, which is no fault.
    m_editorLinkFailureSaid = true;
    const bool asked = !GetSetting(Link::kPortSetting).IsEmpty() || !address.IsEmpty();
    if (asked) {
      kovo::log::Warning("the editor link cannot listen on %s:%u; the level editor cannot connect", bind, port);
    } else {
      kovo::log::Debug("editor link: %s:%u is taken (another game?); the game runs without the link", bind, port);
    }
  }
}

void Game::SelectGfxConfig() {
  m_gfxConfig = m_gfxConfigList != nullptr ? m_gfxConfigList->GetConfig(m_screenWidth, m_screenHeight) : nullptr;
  m_gfxSpriteScale = 1.0f;
  m_gfxLibraryFolder.clear();
  if (m_gfxConfig == nullptr) return;
  // Loading refuses entries with a zero reference width.
  m_gfxSpriteScale = static_cast<float>(m_gfxConfig->width) / static_cast<float>(m_gfxConfig->referenceWidth);
  kovo::Sprite::SetGlobalScale(m_gfxSpriteScale);
  if (!m_gfxConfig->library.IsEmpty()) {
    m_gfxLibraryFolder = std::string(kDataLibrariesFolder) + "/" + m_gfxConfig->library.c_str();
  }
  kovo::SpriteMgr* sprites = kovo::SpriteMgr::GetInstance();
  if (sprites == nullptr) return;
  sprites->SetPrefix(m_gfxConfig->spriteSet);
  if (!m_gfxLibraryFolder.empty() && kovo::stream::DirectoryExists(kovo::String(m_gfxLibraryFolder.c_str()))) {
    sprites->SetSource(kovo::stream::CreateStreamFactory(kovo::String(m_gfxLibraryFolder.c_str()), kovo::String("*")));
  }
}

void Game::MountGfxDataLibrary() {
  if (m_gfxConfig == nullptr || m_gfxLibraryFolder.empty()) return;
  if (!kovo::stream::DirectoryExists(kovo::String(kDataLibrariesFolder))) return;
  kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(m_gfxLibraryFolder.c_str()), kovo::String("*"));
}

void Game::SetupGraphics() {
  GameVideo& video = GetVideo();
  m_graphicsSetupDone = true;
  video.ConfigureTextureLoader(m_performance.textureSettingA, m_performance.textureFlag,
                               m_performance.textureBudgetBytes);
  if (!video.HasCapability(kDriverCapabilityShadows) && video.GetVersionLevel() < kDriverLevelShadows) {
    m_performance.shadowQuality = 0;
    m_performance.secondaryShadowSetting = 0;
  }
  SetSetting("version", kVersion);
  SetSetting("game_revision", kVersion);
  SetSetting("engine_revision", kVersion);

  CreatePainters();
  // The graphics configuration list; a missing or malformed file is logged and leaves no entry.
  if (m_dataPaths != nullptr && kovo::stream::DirectoryExists(kovo::String(kGfxConfigFolder))) {
    m_dataPaths->MountFolder(kovo::String(kGfxConfigFolder), kovo::String("*"), kovo::DataPaths::kEnd);
  }
  m_gfxConfigList = std::make_unique<GraphicsConfigList>();
  m_gfxConfigList->Load(kovo::String(GraphicsConfigList::kFileName));
  SelectGfxConfig();
  MountGfxDataLibrary();
  if (kovo::TextMgr* texts = kovo::TextMgr::GetInstance(); texts != nullptr && m_dataPaths != nullptr) {
    texts->SetTextSource(kovo::String(m_dataPaths->GetTextSourcePath()), kovo::String("*"));
  }
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) {
    sound->LoadSoundPack();
    if (m_performance.preloadSounds) {
      const uint64_t start = Now();
      sound->PreloadAll();
      if (kovo::log::IsDebugShown()) std::printf("PRELOAD_SOUNDS : %d ms\n", static_cast<int>(Now() - start));
    }
  }
  // The sprite material.

  video.AddShaderDefine("DEBUG_CHECK_UV(uv)", "");
  g_driverExtraCapability = video.HasCapability(kDriverCapabilityExtra);
  // A device that draws into targets of any size gets them at their exact size.
  kovo::video::SetExactRenderTargetSize(g_driverExtraCapability);
  CreateRenderTargets();
  video.SetGlobalIdentityMatrix("CameraPreviousViewProjectionMatrix");
  video.SetGlobalIdentityMatrix("CameraCurrentInverseViewProjectionMatrix");
  video.AddShaderDefine("GAME", nullptr);
  video.SetGlobalVector3("PlayerPosition", 0.0f, 0.0f, 0.0f);

  m_localStore->LoadSettings();
  ApplyUserSettings();
  m_localStore->LoadProfile();
  // Player profile object.
  GetHooks().CreatePlayerProfile();
  DebugSettings::Load();
  // Garage scene.
  GetHooks().CreateGarageScene();
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && !GetSetting("nosound").IsEmpty()) {
    sound->GetEngine()->SetMasterGain(0.0f, kNoSoundFadeSeconds);
  }
  // The Flash player.
  GameHooks::FlashPlayerStart flash;
  flash.glyphCacheWidth = m_performance.flashCacheWidth;
  flash.glyphCacheHeight = m_performance.flashCacheHeight;
  flash.scale = m_performance.flashScale;
  flash.texturesPerBatch = m_performance.FlashTexturesPerBatch();
  flash.antialiasedEdges = m_performance.FlashShapeEdges();
  GetHooks().StartFlashPlayer(flash);

  const uint64_t now = Now();
  m_frameClock.Reset(now);
  m_lastResumeMs = now;
  m_previousUpdateMs = now;

  m_inputMap->BuildRules(m_performance.screenDensity, static_cast<int>(m_screenWidth),
                         static_cast<int>(m_screenHeight), GetStoredInt("InputMap", 0));
  // The Flash overlay and its movies.
  if (m_flashUIBridge == nullptr) {
    m_flashUIBridge = GetHooks().CreateFlashUIBridge();
    if (m_flashUIBridge != nullptr) FlashUIBridge::Set(m_flashUIBridge.get());
  }
  FlashUIBridge::Get().LoadMovies();
  PushFirstState();
}

namespace {
// The shadow map's light camera: a square 45-degree view from 20 to 1000 units.
constexpr float kShadowCameraFov = 0.7853982f;
constexpr float kShadowCameraNear = 20.0f;
constexpr float kShadowCameraFar = 1000.0f;
}  // namespace

void Game::CreateRenderTargets() {
  GameVideo& video = GetVideo();
  const PerformanceSettings& p = m_performance;
  if (p.fog) video.AddShaderDefine("USE_FOG", nullptr);
  if (p.shadowQuality > 0) {
    video.AddShaderDefine("USE_SHADOWS", nullptr);
    // Rendered inset by 8 pixels a side, seen from its light camera.
    video.CreateRenderTarget("shadowMap", "T565", p.shadowMapWidth, p.shadowMapHeight);
    m_shadowCamera = std::make_unique<kovo::scene::Camera>();
    m_shadowCamera->SetFov(kShadowCameraFov);
    m_shadowCamera->SetViewRatioOverride(1.0f);
    m_shadowCamera->SetFarPlane(kShadowCameraFar);
    m_shadowCamera->SetNearPlane(kShadowCameraNear);
    video.SetGlobalIdentityMatrix("LightTextureMatrix");
  }
  if (p.linearDepth) {
    video.AddShaderDefine("COMPUTE_LINEAR_DEPTH", nullptr);
    video.CreateRenderTarget("lineardepth", kLinearDepthFormat, static_cast<int>(m_screenWidth),
                             static_cast<int>(m_screenHeight));
  }
  if (p.buildingsReflections) video.AddShaderDefine("USE_BUILDINGS_REFLECTIONS", nullptr);
  if (p.garageCubemapReflections) video.AddShaderDefine("USE_GARAGE_CUBEMAP_REFLECTIONS", nullptr);
  if (p.garageHighQualityReflections) video.AddShaderDefine("USE_GARAGE_HIGH_QUALITY_REFLECTIONS", nullptr);
  if (p.hdr) video.AddShaderDefine("USE_HDR", nullptr);
  video.AddShaderDefine("USE_GI_AREA", nullptr);
  if (p.paraboloidReflection) {
    video.AddShaderDefine("USE_PARABOLOID_REFLECTION", nullptr);
    video.CreateRenderTarget("ParaboloidReflectionMap", "T565 D16", p.paraboloidMapWidth, p.paraboloidMapHeight);
    video.SetGlobalIdentityMatrix("ParaboloidViewMatrix");
  }
  if (p.lowEnd) {
    video.AddShaderDefine("LOW_END", nullptr);
    video.AddShaderDefine("USE_VERTEXCOLORMASK_INSTEADOF_TEXTUREMASK", nullptr);
  }
  if (p.lowEndPostEffects) video.AddShaderDefine("LOW_END_POSTFX", nullptr);
  if (p.roadReflection) {
    const int width = static_cast<int>(static_cast<float>(m_screenWidth) * p.roadReflectionScale);
    const int height = static_cast<int>(static_cast<float>(m_screenHeight) * p.roadReflectionScale);
    video.CreateRenderTarget("roadReflectionTarget", "T565 D16", width, height);
    video.SetGlobalIdentityMatrix("RoadReflectionMatrix");
  }
  video.CreateRenderTarget("LicenseTarget", "T565 D16", p.licenseTargetWidth, p.licenseTargetHeight);
}

void Game::CreatePainters() {
  // Flat 2D drawing over everything: no culling, no depth.
  m_primitivePainter = std::make_unique<kovo::video::Painter>(kPainterVertices, kPainterQuadPool, kPainterLinePool);
  kovo::video::Material* primitive = m_primitivePainter->GetMaterial();
  primitive->SetTechnique(kovo::String("_primitive"));
  if (primitive->GetPassCount() > 0) {
    kovo::video::RenderState& state = primitive->EditRenderState(0);
    state.SetBlending(true);
    state.SetBlendFunc(kAlphaBlend);
    state.SetCulling(false);
    state.SetDepthTest(false);
    state.SetDepthWrite(false);
  }
  // Vertex-coloured 3D drawing in the scene: culled and depth-tested, but it writes no depth.
  m_vertexColourPainter =
      std::make_unique<kovo::video::Painter>(kPainterVertices, kPainterQuadPool, kPainterLinePool);
  kovo::video::Material* vertexColour = m_vertexColourPainter->GetMaterial();
  vertexColour->SetTechnique(kovo::String("_vtxcolor3d.xml"));
  if (vertexColour->GetPassCount() > 0) {
    kovo::video::RenderState& state = vertexColour->EditRenderState(0);
    state.SetBlending(true);
    state.SetBlendFunc(kAlphaBlend);
    state.SetCulling(true);
    state.SetDepthTest(true);
    state.SetDepthWrite(false);
  }
}

void Game::ApplyUserSettings() {
  orlet::RecordDB& settings = m_localStore->GetSettings();
  // The game's music takes over from the user's own player unless its volume is off. The three
  // volumes go to the sound manager's "music", "sfx" and "voice" groups.
  if (settings.Get("MusicVolume").GetFloat(kDefaultVolume) > 0.0f) StopUserMusicPlayer();
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) {
    for (const StoredVolume& volume : kStoredVolumes) {
      sound->SetGroupVolume(kovo::String(volume.group), settings.Get(volume.setting).GetFloat(kDefaultVolume), 0);
    }
  }
  m_allowMotionDevice = settings.Get("AllowMotionDevice").GetInt(1) != 0;
  if (kovo::DeviceMotion::Exists()) kovo::DeviceMotion::Get()->SetAllowed(m_allowMotionDevice);
  const int deviceLanguage = kovo::TextMgr::GetLanguageFromCode(GetPreferredLanguage().c_str());
  const bool hasStoredLanguage = settings.Has(kStoredLanguageKey);
  if (deviceLanguage < 0 && !hasStoredLanguage) m_languageNotChosen = true;
  const int language = ReadStoredLanguage(settings, deviceLanguage < 0 ? 0 : deviceLanguage);
  SetSetting("language", kovo::String::Format("%d", language));
  // The online language and the content-pack refresh follow the language; then the texts.
  GetHooks().OnLanguageApplied(language);
  if (kovo::TextMgr* texts = kovo::TextMgr::GetInstance()) texts->SetLanguage(language);
  GetHooks().NotifyMenusOfLanguage();
}

void Game::PushFirstState() {
  GameHooks& hooks = GetHooks();
  if (!m_performance.deviceSupported) {
    // The loading screen tells the player why the game goes no further; no state is pushed.
    kovo::log::Print("this device is not supported");
    FlashUIBridge& overlay = FlashUIBridge::Get();
    overlay.ShowLoadingScreen();
    kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
    overlay.SetLoadingText(texts != nullptr ? texts->GetText(kovo::String(kDeviceNotSupportedText))
                                            : std::string(kDeviceNotSupportedText));
    return;
  }
  GameStatePtr first = m_languageNotChosen
                           ? hooks.CreateLanguageSelectionState()
                           : hooks.CreateLoadingState("garagelib.bliborlet", "qf_garage.borlet", kNextStateMainMenu);
  PushGameState(first != nullptr ? first : std::make_shared<EmptyGameState>(), false);
}

void Game::RegisterDebugOptions() {
  kovo::StatServer& server = kovo::StatServer::Create();
  const uint8_t group = kovo::StatServer::kGameOption;
  server.AddOption("TextureStreaming", [](bool on) { Game::GetVideo().SetTextureStreaming(on); },
                   [] { return Game::GetVideo().IsTextureStreaming(); }, group);
  server.AddOption("GeometryStreaming", [](bool on) { Game::SetGeometryStreaming(on); },
                   [] { return Game::IsGeometryStreaming(); }, group);
  // The Flash player's render mode follows the wireframe switch (2 wireframe, 0 normal).
  server.AddOption("Flinta Wireframe",
                   [](bool on) {
                     g_flintaWireframe = on;
                     Game::GetHooks().SetFlashRenderMode(on ? 2 : 0);
                   },
                   [] { return g_flintaWireframe; }, group);
  server.AddOption("Flinta TextCache", [](bool on) { g_flintaTextCache = on; }, [] { return g_flintaTextCache; },
                   group);
}
