// Pause, resume, background, termination and shutdown of the Game, and the shell's services
// that create it.
#include "engine/anim/animation_mgr.h"
#include "engine/scene/camera.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/sprite.h"
#include "engine/ext/sound_mgr.h"
#include "engine/scene/model_mgr.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/remote_file_cache.h"
#include "engine/stream/stream_mgr.h"
#include "engine/text/font_mgr.h"
#include "engine/text/text_input.h"
#include "engine/video/painter.h"
#include "game/app/debug_settings.h"
#include "game/app/driver_video.h"
#include "game/app/game.h"
#include "game/app/game_options_glue.h"
#include "game/app/popup_glue.h"
#include "game/app/game_debug_hooks.h"
#include "game/app/language.h"
#include "game/app/local_store.h"
#include "game/app/promo_glue.h"
#include "libs/orlet/database.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "game/tracking/game_tracking_setup.h"
#include "libs/savemanager/save_manager.h"
#include "libs/zkf/memory.h"
#include "libs/zkwebtools/memory.h"
#include "promo/bridge.h"
#include "social_framework/framework.h"
#include "social_framework/network_posts.h"
#include "host/host_log.h"
#include "host/native_ui.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/gl_window.h"

namespace {

constexpr const char* kHudSuspend = "OnSuspend";
constexpr const char* kHudResume = "OnResume";
constexpr const char* kHudShowPause = "ShowPause";
// Frames the race must have drawn before a resume shows a pause screen over it.
constexpr uint32_t kPauseScreenMinFrames = 6;
constexpr uint32_t kMusicRestartFadeMs = 500;
constexpr const char* kMenuMusic = "ev_music_menu";
// The music that plays when the named one does not.
constexpr const char* kInGameMusic = "m_ingame2";
constexpr const char* kBossMusic = "m_boss";

void* FrameworkAlloc(size_t size, int hint) {
  (void)hint;
  return kovo::AllocUninitialized(size);
}

void FrameworkFree(void* block) { kovo::Free(block); }

void* WebToolsAlloc(size_t size, zkwebtools::MemHint, const char*, const char*) { return kovo::AllocUninitialized(size); }

void* WebToolsRealloc(void* block, size_t size, zkwebtools::MemHint, const char*) { return kovo::Realloc(block, size); }

}  // namespace

DriverVideo& GetDriverVideo() {
  // Process lifetime: the engine's hooks and the task workers may reach it until the end.
  static DriverVideo* video = new DriverVideo();
  return *video;
}

void InstallFrameworkAllocHooks() {
  zkf::SetAllocHooks(&FrameworkAlloc, &FrameworkFree);
  zkwebtools::SetAllocHooks(&WebToolsAlloc, &FrameworkFree, &WebToolsRealloc);
}

void Game::Pause() {
  GameHooks& hooks = GetHooks();
  hooks.PauseAllSounds(0);
  // Suspended in a paused game, the car engines stay silent until the game is unpaused.
  if (m_gamePaused) m_carEngineFactor = 0.0f;
  // The online layer's pause tells the tracking manager too.
  hooks.PauseOnline();
  PromoGlue::OnPause();
  PauseGameOptions();
  m_noRender = true;
  GameStateStack& stack = GameStateStack::Get();
  if (stack.IsTopLoaded()) stack.Top()->Exit();
  hooks.SendHudMessage(kHudSuspend);
}

void Game::Resume() {
  if (!m_noRender) return;
  m_noRender = false;
  if (!m_gamePaused) m_carEngineFactor = 1.0f;
  const uint64_t now = Now();
  m_frameClock.Reset(now);
  m_lastResumeMs = now;
  if (m_inputMap != nullptr) m_inputMap->Reset();
  GameHooks& hooks = GetHooks();
  // The online layer's resume tells the tracking manager too.
  hooks.ResumeOnline();
  PromoGlue::OnResume();
  ResumeGameOptions();
  hooks.SendHudMessage(kHudResume);
  RestartStateAndMusic();
}

void Game::RestartStateAndMusic() {
  GameHooks& hooks = GetHooks();
  GameStateStack& stack = GameStateStack::Get();
  if (stack.IsTopLoaded()) stack.Top()->Enter();
  if (m_musicToRestart) {
    m_musicToRestart = false;
    hooks.SetAudioScale(1.0f);
    RestartMusic();
  }
  ShowPauseScreen();
}

void Game::ShowPauseScreen() {
  GameHooks& hooks = GetHooks();
  if (!FlashUIBridge::IsInstalled() || hooks.IsLoadingScreenShown()) return;
  const GameStateStack& stack = GameStateStack::Get();
  const bool overPause = stack.IsTop(kStatePause);
  const bool overGameplay = stack.IsTop(kStateGamePlay);
  int32_t subState = 0;
  uint32_t framesDrawn = 0;
  // A race shows a pause screen once it has been on screen a few frames, in its intro or its play.
  const bool raceShown = overGameplay && hooks.GetGameplayProgress(&subState, &framesDrawn) &&
                         framesDrawn >= kPauseScreenMinFrames && (subState == 1 || subState == 2);
  const GameHooks::SequenceActivity sequences = hooks.GetSequenceActivity();
  if ((!overPause && !raceShown) || sequences.busy) {
    if (overGameplay) {
      kovo::host::LogFormat("resume: no pause screen over the race (sub-state %d, %u frames drawn%s)",
                            static_cast<int>(subState), static_cast<unsigned>(framesDrawn),
                            sequences.busy ? ", the sequences busy" : "");
    }
    return;
  }
  // The HUD's own pause screen, unless a tutorial holds the screen or the intro still runs: then
  // the tutorials' small pop-up.
  if (!sequences.running && !sequences.locksPauseMenu && (!overGameplay || subState == 2)) {
    const bool shown = hooks.SendHudMessage(kHudShowPause);
    kovo::host::LogFormat("resume: the HUD's pause screen %s", shown ? "shows" : "cannot show (no HUD)");
  } else {
    hooks.ShowMiniPausePopUp();
  }
}

void Game::RestartMusic() {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr) return;
  const GameStateStack& stack = GameStateStack::Get();
  if (stack.Find(kStateGamePlay) != nullptr) {
    if (!stack.IsTop(kStatePause)) PlayMusic(m_currentMusic, kMusicRestartFadeMs, true);
  } else if (stack.Find(kStateMainMenu) != nullptr) {
    sound->PlaySound(kovo::String(kMenuMusic), kovo::math::Vec3::Zero, 0);
  }
}

int32_t Game::PlayMusic(const kovo::String& name, uint32_t fadeMs, bool loop) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  m_currentMusic = name;
  if (sound == nullptr) return 0;
  const kovo::math::Vec3 origin = kovo::math::Vec3::Zero;
  kovo::String played = name;
  int32_t id = sound->PlaySound(played, origin, fadeMs);
  if (id < 0) {
    const std::string_view text = name.View();
    const char* fallback = text.find("ingame") == std::string_view::npos && text.find("boss") != std::string_view::npos
                               ? kBossMusic
                               : kInGameMusic;
    played = kovo::String(fallback);
    id = sound->PlaySound(played, origin, fadeMs);
    if (id < 0 && fallback != kInGameMusic) {
      played = kovo::String(kInGameMusic);
      id = sound->PlaySound(played, origin, fadeMs);
    }
    if (id < 0) return 0;
  }
  // The music's start point comes with the level's sound parameters, by the sound that plays.
  const float startSeconds = GetHooks().GetMusicStartSeconds(played);
  if (startSeconds > 0.0f) sound->SetSoundCursor(id, startSeconds);
  if (sound->GetEmitter(id).IsValid()) sound->SetSoundLoop(id, loop);
  return id;
}

void Game::SaveStore() {
  if (m_localStore == nullptr) return;
  m_localStore->SaveSettings();
  m_localStore->SaveProfile();
}

void Game::OnTerminate() {
  SaveStore();
  // A profile change a failed save left is written before the save manager stops.
  if (kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get()) profile->Flush();
  savemanager::SaveManager::ShutdownInstance();
  // After the last event.
  kovo::tracking::StopGameTracking();
  // The settings store's sections and the tracking files still on their writer.
  kovo::stream::BackgroundFileWriter::Get().Drain();
}

void Game::OnBackground() {
  if (kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get()) profile->Flush();
  kovo::stream::BackgroundFileWriter::Get().Drain();
  m_remoteCacheUnmountRequested = true;
  if (orlet::Database* database = orlet::Database::GetInstance()) database->StopEditorLink();
  if (kovo::stream::RemoteFileCache* cache = kovo::stream::RemoteFileCache::Get()) cache->Disconnect();
  PromoGlue::OnBackground();
}

void Game::OnForeground() { PromoGlue::OnForeground(); }

void Game::OnUserMusicStarted() {
  m_userMusicPlaying = true;
  GameHooks& hooks = GetHooks();
  hooks.PauseSoundGroup("music", 0);
  hooks.PauseSoundGroup("m_radio", 0);
}

void Game::OnUserMusicStopped() {
  GameHooks& hooks = GetHooks();
  if (kovo::SoundMgr::GetInstance() != nullptr) {
    if (m_gamePaused) {
      hooks.SetAudioScale(0.0f);
      m_musicToRestart = true;
    } else if (!m_musicToRestart) {
      hooks.SetAudioScale(1.0f);
      RestartMusic();
    }
  }
  m_userMusicPlaying = false;
}

void Game::Shutdown() {
  SaveStore();
  StopGameOptions();
  StopPopUps();
  // The save manager gives back its use of the online client before the online side ends, which
  // can then shut the client down with its threads (a profile change still waiting is written
  // first).
  if (kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get()) profile->Flush();
  savemanager::SaveManager::ShutdownInstance();
  // No online task or answer runs past this point, and event tracking (started at Init) writes
  // no file in the documents folder after it.
  GetHooks().ShutdownOnline();
  kovo::tracking::StopGameTracking();
  kovo::stream::BackgroundFileWriter::Get().Drain();
  GameStateStack& stack = GameStateStack::Get();
  stack.Clear();
  stack.popRequested = false;
  stack.collapseRequested = false;
  GetHooks().DestroyTutorials();
  GetHooks().DestroyGarageScene();
  if (m_flashUIBridge != nullptr) {
    FlashUIBridge::Set(nullptr);
    m_flashUIBridge.reset();
  }
  if (m_inputMap != nullptr) {
    m_inputMap->RemoveListener(this);
    m_inputMap.reset();
    InstallTextInputFilter(nullptr);
  }
  if (m_debugSettingsHooks != nullptr) {
    DebugSettings::SetHooks(nullptr);
    m_debugSettingsHooks.reset();
  }
  // The painters flush into the driver as they go, so before the graphics shut down.
  m_primitivePainter.reset();
  m_vertexColourPainter.reset();
  m_shadowCamera.reset();
  m_fontMgr.reset();
  if (m_entityDatabase != nullptr) {
    m_entityDatabase->UnloadLevel();
    m_entityDatabase->UnloadLibraries();
    m_entityDatabase->Clear();
    m_entityDatabase.reset();
  }
  // Its engine's voices and file functions go before the data they read.
  m_soundMgr.reset();
  m_gfxConfig = nullptr;
  m_gfxConfigList.reset();
  // The animation cache first (the models' animations come from it), then the model instances
  // and bases, which hold GPU geometry: gone before the graphics.
  kovo::anim::AnimationMgr::Destroy();
  kovo::scene::ModelMgr::Destroy();
  kovo::SpriteMgr::ClearGeometryCache();
  // The menus went with the states: the Flash player's textures and batches go before the driver.
  GetHooks().StopFlashPlayer();
  GetVideo().Shutdown();
  kovo::stream::StreamMgr::GetInstance().UnmountAll();
  kovo::stream::StreamMgr::DestroyInstance();
  kovo::Application::Shutdown();
  m_setupDone = false;
}

void Game::CreateTextInput() {
  if (kovo::text::TextInput::GetInstance() == nullptr) m_textInput = std::make_unique<kovo::text::TextInput>();
}

void Game::DeleteTextInput() { m_textInput.reset(); }

void GameShellServices::EnterAppStore(const std::string& code, const std::string& pushSource,
                                      const std::string& campaign) {
  PromoGlue::EnterAppStore(code, pushSource, campaign);
}

void GameShellServices::SetPushNotificationToken(const char* token) { promo::SetPushNotificationToken(token); }

void GameShellServices::OnVisitScreen(int screen) { kovo::tracking::GameTrackingManager::GetInstance().OnVisitScreen(screen); }

void GameShellServices::OnAlertAnswered(int alertId, int buttonIndex) {
  kovo::tracking::GameTrackingManager::GetInstance().ReturnToPreviousScreen();
  PromoGlue::OnAlertAnswered(alertId, buttonIndex);
}

void GameShellServices::OnDeviceRotated(int deviceOrientation) { PromoGlue::DidRotate(deviceOrientation); }

void GameShellServices::OnScreenConnection(bool connected) {
  kovo::tracking::GameTrackingManager::GetInstance().TrackPeripheral(connected, "screen", connected ? 1 : 0);
}

void GameShellServices::AddApplicationSetting(const std::string& key, const std::string& value) {
  m_settings.emplace_back(key, value);
}

ShellGame* GameShellServices::CreateGame(const ShellContext& shell) {
  InstallFrameworkAllocHooks();
  // The social framework shows Game Center screens over the root view controller the shell handed
  // the current game.
  socialframework::Framework::SetRootViewControllerSource([]() -> void* {
    Game* game = Game::Get();
    return game != nullptr ? game->GetShell().rootView : nullptr;
  });
  // Without hooks of its own the Game runs with its standard ones.
  Game::SetHooks(m_hooks);
  Game* game = new Game();
  game->SetShell(shell);
  for (const auto& [key, value] : m_settings) {
    game->SetSetting(kovo::String(key), kovo::String(value));
    // The Graph API's address is shared with the Facebook platform side.
    if (key == socialframework::kGraphApiUrlSetting) socialframework::SetGraphApiUrl(value);
  }
  kovo::SetApplication(kovo::String(), game, kovo::String());
  return game;
}

bool GameShellServices::InstallRenderDevice(kovo::video::Window& window) {
  auto* shellWindow = dynamic_cast<kovo::ios::GLWindow*>(&window);
  if (shellWindow == nullptr) {
    // Another kind of window: the engine gets it alone and no driver attaches it.
    kovo::Init(nullptr, &window);
    return Game::GetVideo().GetWindow(0) != nullptr;
  }
  DriverVideo& video = GetDriverVideo();
  Game::SetVideo(&video);
  return video.Install(*shellWindow);
}

int GameShellServices::GetDeviceLanguageIndex() { return GetGameLanguageIndex(); }

bool GameShellServices::HandleOpenUrl(const std::string& url) {
  const bool handled = socialframework::Framework::HandleOpenURL(url);
  // The URL itself may carry a sign-in token: only the answer is logged.
  kovo::host::LogFormat("open URL handed to the social framework: %s", handled ? "handled" : "not handled");
  return handled;
}

void GameShellServices::HideTextInput(bool force) {
  if (kovo::text::TextInput* input = kovo::text::TextInput::GetInstance()) {
    input->Hide(force);
  } else {
    kovo::platform::HideTextField();
  }
}

void GameShellServices::OnTextFieldChanged(const std::string& text) {
  if (kovo::text::TextInput* input = kovo::text::TextInput::GetInstance()) input->SetText(kovo::String(text));
}

void GameShellServices::SetKeyboardFrameChanging(bool changing) {
  kovo::text::TextInput::SetKeyboardFrameChanging(changing);
}

uint32_t GameShellServices::GetTextInputMaxLength() {
  const int length = InputMap::GetTextMaxLength();
  return length < 0 ? 0 : static_cast<uint32_t>(length);
}
