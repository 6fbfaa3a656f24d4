/*
 * Runs the game's shell: OnEvent turns host events into lifecycle, touch, keyboard and screen
 * calls, and drawView advances either the movie or the game by one frame. Launch makes this
 * controller the shared one, sizes the window and starts the game if the disk has room; otherwise
 * an alert is queued, and a retry flag in m_state makes drawView check again. That state also
 * links the other parts: a counted alert or a moving keyboard holds back frames, and the paused
 * flag holds back the game's updates. The free functions reach the running controller through the
 * shared pointer and do nothing, or answer false or null, when there is none.
 */
#include "source/platform/ios/app_controller.h"

#include <unistd.h>

#include <cmath>
#include <utility>

#include "engine/text/font_mgr.h"
#include "engine/text/font_textures.h"
#include "engine/video/driver.h"

#include "host/host_log.h"
#include "host/native_ui.h"
#include "host/system_info.h"
#include "source/platform/ios/alert_texts.h"
#include "source/platform/ios/motion_manager.h"
#include "source/platform/ios/view_controller.h"

namespace {

// Not an owner. It is set at launch rather than in the constructor, and the destructor clears it
// only when it still points to the controller being destroyed.
AppController* g_sharedDelegate = nullptr;

constexpr char kProductShortName[] = "Corvane";
constexpr char kDefaultDisplayName[] = "Corvane S";
constexpr int kVisitedFromPushScreen = 111826;
constexpr size_t kMaxResourcesPath = 1024;
// Movies are shown at up to 30 pictures a second, as the game's frames are.
constexpr double kMovieFrameSeconds = 1.0 / 30.0;
// The bold system font of the subtitles (the installed font, exported by the font manager).
constexpr char kSubtitleFont[] = "dejavusans-bold.nttf";
constexpr int32_t kSubtitleFontPageSize = 512;

// Folds a missing text and an empty one into null, so a caller needs a single test before it uses
// its fallback.
const std::string* NonEmpty(const std::string* text) {
  return text != nullptr && !text->empty() ? text : nullptr;
}

}  // namespace

// Writes two lowercase digits per byte, high half first: the bytes 0x0A 0xF3 become "0af3". A
// length of 0 gives an empty string.
std::string HexEncodeBytes(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

AppController::AppController(kovo::host::Host& host, ShellServices& services)
    : m_host(host),
      m_services(services),
      m_rootViewController(std::make_unique<EAGLViewController>(host, services, m_mainWindow)) {
  // The engine's native alert and text field are shown through this delegate's host. The engine
  // calls them without a context, so they find the running delegate.
  kovo::platform::SetAlertHandler([](const char* title, const char* message) {
    // There is no shared controller until didFinishLaunchingWithOptions has run, so an alert
    // raised earlier is dropped.
    if (AppController* controller = AppController::sharedInstance()) {
      controller->GetHost().QueueAlert({title != nullptr ? title : "", message != nullptr ? message : "", {"OK"}});
    }
  });
  kovo::platform::SetTextFieldHandlers(
      [](const kovo::platform::TextFieldRequest& request) { ShowHiddenTextField(request); },
      [] { HideHiddenTextField(); });
}

AppController::~AppController() {
  // dealloc: no lifecycle call reaches the game from here on.
  m_state.shuttingDown = true;
  // The movie goes before the window it draws into. Its owner's end callback isn't called on this
  // path.
  m_movie.reset();
  m_renderWindow.reset();
  // The view controller lets go of the game before it is deleted, so it isn't left with a dangling
  // pointer. The controller owns the raw m_game pointer.
  m_rootViewController->SetGame(nullptr);
  delete m_game;
  m_game = nullptr;
  MotionManager::releaseSharedInstance();
  if (g_sharedDelegate == this) {
    m_rootViewController->HideHiddenTextField();
  } else {
    HideHiddenTextField();
  }
  ResetLastAppliedOrientation();
  // The handlers are global. A controller that is no longer the shared one leaves them in place,
  // as the one that took over still depends on them.
  if (g_sharedDelegate == this) {
    g_sharedDelegate = nullptr;
    MotionManager::SetShell(nullptr, nullptr);
    kovo::platform::SetAlertHandler(nullptr);
    kovo::platform::SetTextFieldHandlers(nullptr, nullptr);
  }
}

AppController* AppController::sharedInstance() {
  return g_sharedDelegate;
}

EAGLViewController* GetRunningViewController() {
  AppController* controller = AppController::sharedInstance();
  return controller != nullptr ? &controller->GetRootViewController() : nullptr;
}

// Has to run before the game starts, because CreateRenderDevice builds its window on m_mainWindow.
void AppController::initDisplay() {
  int width = 0;
  int height = 0;
  m_host.GetScreenSize(&width, &height);
  m_mainWindow.width = static_cast<float>(width);
  m_mainWindow.height = static_cast<float>(height);
  m_mainWindow.rootViewController = m_rootViewController.get();
  m_mainWindow.gameViewController = m_rootViewController.get();
}

bool AppController::didFinishLaunchingWithOptions(const LaunchOptions& options) {
  g_sharedDelegate = this;
  MotionManager::SetShell(&m_host, &m_services);
  m_active = true;
  m_state.paused = false;
  initDisplay();
  // The launch reason and any promotion code are stored before the game is created, since
  // CreateGame receives a pointer to m_state. When both kinds of notification are flagged, the
  // remote one wins.
  if (options.hasRemoteNotification) {
    m_state.startedFromRemote = true;
    const std::string* type = options.remoteNotification.Find({"type"});
    if (type != nullptr && *type == "xpncode") {
      const std::string* code = options.remoteNotification.Find({"xpncode"});
      const std::string* campaign = NonEmpty(options.remoteNotification.Find({"ctg_source"}));
      m_state.pendingPromotionCode = code != nullptr ? *code : std::string();
      m_state.pendingPushSource = "PUSH_R";
      m_state.pendingCampaignSource = campaign != nullptr ? *campaign : "NOCTGSOURCE";
    } else {
      m_state.pendingPromotionCode.clear();
    }
  } else if (options.hasLocalNotification) {
    m_state.startedFromLocal = true;
  }
  CheckFreeSpaceAndStart();
  if (!options.openUrl.empty()) {
    handleOpenURL(options.openUrl);
  }
  if (m_host.GetDisplayCount() > 1) m_state.externalScreenConnected = true;
  return true;
}

// Called at launch, on a retry and whenever the app becomes active with a game. An existing game
// is kept, so a repeated call never creates a second one. The comparison is strict: exactly
// kRequiredFreeBytes free still brings the alert.
void AppController::CheckFreeSpaceAndStart() {
  const uint64_t freeBytes = m_host.GetFreeDiskSpace(kovo::platform::GetDocumentsPath());
  if (freeBytes > kRequiredFreeBytes) {
    if (m_game != nullptr) {
      return;
    }
    StartGameNow();
    m_mainWindow.key = true;
    m_mainWindow.visible = true;
    return;
  }
  const int language = m_services.GetDeviceLanguageIndex();
  // Queued directly and not through ShowAlert, so openAlertCount doesn't rise and drawView can go
  // on to notice startRetryRequested. The id lets OnAlertAnswered recognise the answer.
  m_freeSpaceAlertId = m_host.QueueAlert({kProductShortName, GetFreeSpaceMessage(language),
                                          {GetFreeSpaceButton(language)}});
}

void AppController::StartGameNow() {
  // The working directory is changed first, so the game can already open its files by relative
  // path while it is being created.
  ChangeToResourcesDirectory();
  m_game = m_services.CreateGame(ShellContext{&m_host, &m_state, m_rootViewController.get()});
  // Without a game there is no render device either, and RunFrame does nothing; as m_game is still
  // null, a later check may try again.
  if (m_game == nullptr) {
    kovo::host::LogLine("the game object could not be created");
    return;
  }
  m_rootViewController->SetGame(m_game);
  CreateRenderDevice();
}

void AppController::ChangeToResourcesDirectory() {
  std::string folder = m_host.GetResourcesFolder();
  // An empty folder must leave here, since back() on an empty string is undefined.
  if (folder.empty() || folder.size() >= kMaxResourcesPath) {
    return;
  }
  // "/a/b" becomes "/a/b/", while "/a/b/" stays as it is. The state takes the folder only if chdir
  // worked, so it keeps the last one that did.
  if (folder.back() != '/') {
    folder += '/';
  }
  if (chdir(folder.c_str()) == 0) {
    m_state.resourcesFolder = folder;
  }
}

void AppController::CreateRenderDevice() {
  // Kept as a member because movies later draw into this window and take the size of their
  // subtitles from it.
  m_renderWindow = std::make_unique<kovo::ios::GLWindow>(m_host, &m_mainWindow, nullptr);
  if (!m_services.InstallRenderDevice(*m_renderWindow)) {
    kovo::host::LogLine("the render device could not be installed");
  }
  m_renderWindow->SetOrientation(0);
  m_rootViewController->UpdateInterfaceOrientation();
}

void AppController::drawView() {
  // The whole frame is skipped, movie, retry and waiting payloads included, until the keyboard has
  // settled and each counted alert is answered.
  if (m_state.keyboardFrameChanging || m_state.openAlertCount > 0) {
    return;
  }
  RunFrame();
  if (m_state.startRetryRequested) {
    // Cleared before the check, so a request made while the check runs is kept for the next frame.
    m_state.startRetryRequested = false;
    CheckFreeSpaceAndStart();
  }
  if (m_services.IsOnlineReady() && !m_pendingPayloads.empty()) {
    // At most one payload is handled per frame, and it leaves the queue first. If it shows an
    // alert, the frames stop, so the next payload waits until that alert is answered.
    NotificationPayload payload = std::move(m_pendingPayloads.front());
    m_pendingPayloads.pop_front();
    didReceiveRemoteNotification(payload);
  }
}

void AppController::RunFrame() {
  // While a movie runs the game is neither initialised nor updated.
  if (m_movie != nullptr) {
    RunMovieFrame();
    return;
  }
  if (m_game == nullptr) {
    return;
  }
  if (!m_state.firstFrameDone) {
    ChangeToResourcesDirectory();
    // A game that could not initialise yet is asked again on the next frame; its Update still
    // runs, so it can tell the player why it waits.
    if (m_game->InitGame()) {
      m_state.firstFrameDone = true;
      MotionManager::getSharedInstance();
      m_state.shuttingDown = false;
    }
  }
  // Only Update depends on the pause; the initialisation above is tried even while paused.
  if (!m_state.paused) {
    m_game->Update();
  }
}

bool AppController::PlayMovie(const std::string& file, const std::string& directory,
                              std::function<void(MovieEnd)> onEnd) {
  // A movie still running is ended first, and its owner hears of it before the new one is set up.
  if (m_movie != nullptr) {
    m_movie->stopMovie();
    FinishMovieIfEnded();
  }
  MovieSetup setup;
  setup.window = &m_mainWindow;
  setup.resourcesFolder = m_host.GetResourcesFolder();
  setup.audio = m_host.OpenAudioOutput(kovo::host::AudioFormat());
  setup.clock = m_movieClock;
  uint32_t width = 0;
  uint32_t height = 0;
  if (m_renderWindow != nullptr) m_renderWindow->GetSize(&width, &height);
  kovo::text::FontMgr* fonts = kovo::text::FontMgr::GetInstance();
  // A font needs the font manager, a texture source and a window with a size; if one is missing,
  // the movie plays on without the font.
  if (fonts != nullptr && kovo::text::GetFontTextureSource() != nullptr && width > 0 && height > 0) {
    const float scale = kovo::ios::MovieLayout(width, height).GetScale();
    // The size follows the window's scale and is rounded to whole pixels, so 22.5 becomes 23.
    const int32_t pixels = static_cast<int32_t>(std::lround(kovo::ios::MovieLayout::kFontPoints * scale));
    setup.subtitleFont = fonts->GetTrueTypeFont(kovo::String(kSubtitleFont), pixels, kSubtitleFontPageSize, 1);
  }
  if (setup.subtitleFont == nullptr) {
    kovo::host::LogFormat("movie %s: no font for its subtitles", file.c_str());
  }
  m_movie = MoviePlayer::Create(std::move(setup), file, directory, false);
  if (m_movie == nullptr) {
    // The owner hears of the failure before this method returns, so a caller gets both the
    // callback and false.
    if (onEnd) onEnd(MovieEnd::Failed);
    return false;
  }
  m_onMovieEnd = std::move(onEnd);
  // Only notes how the movie ended. FinishMovieIfEnded frees the player and tells the owner later,
  // so the player isn't destroyed inside its own callback.
  m_movie->SetOnEnd([this](MovieEnd how) { m_movieEnd = how; });
  m_movie->playMovie();
  return true;
}

void AppController::RunMovieFrame() {
  const double frameStart = m_movieClock->NowSeconds();
  m_movie->Update();
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  // Update may just have ended the movie, so this is asked again before drawing. A frame that
  // can't be drawn still passes through the end check and the wait below.
  if (!m_movie->HasEnded() && driver != nullptr && m_renderWindow != nullptr &&
      m_renderWindow->GetDefaultRenderTarget() != nullptr) {
    if (m_movie->Draw(*driver, *m_renderWindow)) m_renderWindow->Present();
  }
  // The player may be gone or replaced after this call, which is why the wait uses m_movieClock
  // and not m_movie.
  FinishMovieIfEnded();
  // Measured from the start of the frame, so work counts towards it: after 10 ms of updating and
  // drawing, about 23 ms are left to wait.
  m_movieClock->WaitUntil(frameStart + kMovieFrameSeconds);
}

void AppController::FinishMovieIfEnded() {
  if (m_movie == nullptr || !m_movie->HasEnded()) return;
  // Freed before the owner hears of it, so the owner may start the next movie at once.
  m_movie.reset();
  // Taken out of the member before it is called, because the callback may start a movie and so
  // store a new m_onMovieEnd. A moved-from function has no defined content, hence the explicit
  // null.
  std::function<void(MovieEnd)> onEnd = std::move(m_onMovieEnd);
  m_onMovieEnd = nullptr;
  if (onEnd) onEnd(m_movieEnd);
}

// The pausing flag stops a nested call made from the game's own Pause. A second pause in a row
// doesn't reach the game, and without an initialised game just the flag is set, which still holds
// back RunFrame's updates.
void AppController::PauseGame() {
  if (m_state.pausing) {
    return;
  }
  m_state.pausing = true;
  if (!m_state.paused) {
    m_state.paused = true;
    if (!m_state.shuttingDown && m_game != nullptr && m_game->IsInitialised()) {
      m_game->Pause();
    }
  }
  m_state.pausing = false;
}

void AppController::ResumeGame() {
  if (m_state.resuming) {
    return;
  }
  m_state.resuming = true;
  // Every resume follows a pause, so the top state sees Exit before Enter.
  if (!m_state.paused && m_game != nullptr && m_game->IsInitialised()) {
    m_game->Pause();
  }
  if (!m_state.shuttingDown && m_game != nullptr) {
    m_game->Resume();
  }
  // Cleared only after the game has resumed, so code called from Resume still sees the shell as
  // paused.
  m_state.paused = false;
  m_state.resuming = false;
}

void AppController::applicationWillResignActive() {
  m_active = false;
  PauseGame();
  // Each call clears one mark, the remote one first. With both set, resigning clears the remote
  // mark and entering the background then clears the local one.
  if (m_state.resumedFromRemote) {
    m_state.resumedFromRemote = false;
  } else {
    m_state.resumedFromLocal = false;
  }
}

void AppController::applicationDidBecomeActive() {
  m_active = true;
  m_rootViewController->SetStatusBarOrientation(1);
  ResumeGame();
  // Before there is a game, the free-space alert and its retry handle the start, so becoming
  // active doesn't queue another alert.
  if (m_game != nullptr) {
    CheckFreeSpaceAndStart();
  }
}

void AppController::applicationDidEnterBackground() {
  m_active = false;
  if (m_state.multitaskingSupported && m_game != nullptr) {
    // The store is saved before the game hears of the background and is paused. If ResignActive
    // has already paused it, PauseGame does nothing here.
    m_game->SaveStore();
    m_game->OnBackground();
    PauseGame();
  }
  if (m_state.resumedFromRemote) {
    m_state.resumedFromRemote = false;
  } else {
    m_state.resumedFromLocal = false;
  }
}

void AppController::applicationWillEnterForeground() {
  if (m_state.multitaskingSupported && m_game != nullptr) {
    m_game->OnForeground();
  }
}

void AppController::applicationWillTerminate() {
  if (m_game != nullptr) {
    m_game->OnTerminate();
  }
}

void AppController::applicationDidReceiveMemoryWarning() {
  if (m_game != nullptr) {
    m_game->OnMemoryWarning();
  }
}

void AppController::didRegisterForRemoteNotificationsWithDeviceToken(const uint8_t* token, size_t length) {
  // The text is kept in m_state, so the pointer passed on stays valid until another token arrives.
  m_state.pushToken = HexEncodeBytes(token, length);
  m_services.SetPushNotificationToken(m_state.pushToken.c_str());
  // The token identifies the device to the push service: its length is enough for the log.
  kovo::host::LogFormat("push token received (%zu bytes)", length);
}

void AppController::didFailToRegisterForRemoteNotifications(const char* error) {
  kovo::host::LogFormat("Reg fail: %s", error != nullptr ? error : "");
}

// Each alert shown this way stops drawView until alertViewClickedButtonAtIndex lowers the count
// again. The returned id is what the answer is matched with.
int AppController::ShowAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons) {
  ++m_state.openAlertCount;
  return m_host.QueueAlert({title, message, std::move(buttons)});
}

void AppController::didReceiveRemoteNotification(const NotificationPayload& payload) {
  // The payload's texts are the player's own messages: the log tells only that one came.
  kovo::host::LogLine("Remote Notification Received!");
  // A payload that arrives while the app is inactive counts as the reason it comes back. In an
  // active app whose online services aren't ready, the game is paused and resumed instead.
  if (!m_active) {
    m_state.resumedFromRemote = true;
  } else if (!m_state.resumedFromRemote && !m_services.IsOnlineReady()) {
    PauseGame();
    ResumeGame();
  }
  const std::string* type = payload.Find({"type"});
  const std::string* code = payload.Find({"xpncode"});
  const std::string title = kDefaultDisplayName;
  const int language = m_services.GetDeviceLanguageIndex();
  // The type "play" shows no alert; a payload without a type does.
  if (type == nullptr || *type != "play") {
    const std::string* body = payload.Find({"aps", "alert", "body"});
    const std::string message = body != nullptr ? *body : std::string();
    // The button's label is the first non-empty one of action-loc-key, button_ok and the text in
    // the device's language.
    const std::string* okText = NonEmpty(payload.Find({"aps", "alert", "action-loc-key"}));
    if (okText == nullptr) {
      okText = NonEmpty(payload.Find({"button_ok"}));
    }
    const std::string ok = okText != nullptr ? *okText : GetDefaultOkText(language);
    // A code is enough for a promotion, even if the type is missing or different. The code and its
    // sources are stored now and used when the alert is answered.
    if ((type != nullptr && *type == "xpncode") || code != nullptr) {
      const std::string* dismissText = NonEmpty(payload.Find({"button_ignore"}));
      const std::string dismiss = dismissText != nullptr ? *dismissText : GetDefaultDismissText(language);
      const std::string* campaign = NonEmpty(payload.Find({"ctg_source"}));
      m_state.pendingPromotionCode = code != nullptr ? *code : std::string();
      m_state.pendingPushSource = m_state.resumedFromRemote ? "PUSH_R" : "PUSH";
      m_state.pendingCampaignSource = campaign != nullptr ? *campaign : "NOCTGSOURCE";
      // The dismiss button is the cancel button (index 0), OK the other one (index 1).
      m_promotionAlertId = ShowAlert(title, message, {dismiss, ok});
    } else {
      m_state.pendingPromotionCode.clear();
      ShowAlert(title, message, {ok});
    }
  }
  if (!m_state.resumedFromRemote) {
    m_services.OnVisitScreen(kVisitedFromPushScreen);
  }
}

void AppController::didReceiveLocalNotification(const std::string& body) {
  (void)body;
  kovo::host::LogLine("Local Notification Received!");
  if (!m_active) {
    m_state.resumedFromLocal = true;
  }
}

bool AppController::handleOpenURL(const std::string& url) {
  return m_services.HandleOpenUrl(url);
}

void AppController::alertViewClickedButtonAtIndex(int alertId, int buttonIndex) {
  // Alerts queued straight on the host were never counted, so the test keeps their answers from
  // taking the count below zero.
  if (m_state.openAlertCount > 0) {
    --m_state.openAlertCount;
  }
  m_services.OnAlertAnswered(alertId, buttonIndex);
  // Only the second button of the latest promotion alert opens the store; button 0 dismisses it.
  if (alertId == m_promotionAlertId && buttonIndex == 1) {
    m_services.EnterAppStore(m_state.pendingPromotionCode, m_state.pendingPushSource, m_state.pendingCampaignSource);
  }
}

void AppController::OnAlertAnswered(int alertId, int buttonIndex) {
  // Handled apart from the other alerts: it never raised the count, so its answer must not lower
  // it, and the services don't hear of it.
  if (alertId == m_freeSpaceAlertId) {
    // Reset before the call, so an alert queued from there could store its own id without losing
    // it.
    m_freeSpaceAlertId = 0;
    OnFreeSpaceAlertClosed();
    return;
  }
  alertViewClickedButtonAtIndex(alertId, buttonIndex);
}

void AppController::handleScreenConnectNotification() {
  m_services.OnScreenConnection(true);
  m_state.externalScreenConnected = true;
}

void AppController::handleScreenDisconnectNotification() {
  m_services.OnScreenConnection(false);
  m_state.externalScreenConnected = false;
}

void AppController::handlePlaybackStateChanged(int state) {
  if (m_game == nullptr) {
    return;
  }
  // States 1, 4 and 5 count as the user's music playing, 0, 2 and 3 as not; another value, such as
  // 6, tells the game nothing.
  if (state == 1 || state == 4 || state == 5) {
    m_game->OnUserMusicStarted();
  } else if (state == 0 || state == 2 || state == 3) {
    m_game->OnUserMusicStopped();
  }
}

void AppController::keyboardWillChangeFrame() {
  // Holds back drawView until keyboardDidChangeFrame, so the two events must come as a pair for
  // frames to go on.
  m_state.keyboardFrameChanging = true;
  m_services.SetKeyboardFrameChanging(true);
  SetKeyboardFieldDelegate();
}

void AppController::keyboardDidChangeFrame() {
  m_state.keyboardFrameChanging = false;
  m_services.SetKeyboardFrameChanging(false);
}

void AppController::keyboardWillShow() {
  if (HasHiddenTextField()) {
    SetKeyboardFieldDelegate();
  }
}

void AppController::keyboardWillHide() {
  // The argument tells the two stages apart: false while the keyboard is about to hide, true once
  // it has gone.
  m_services.HideTextInput(false);
}

void AppController::keyboardDidHide() {
  m_services.HideTextInput(true);
}

// The meaning of event.key depends on the type: a key code for Key, the playback state for
// MusicStateChanged and the device's orientation for OrientationChanged.
void AppController::OnEvent(const kovo::host::Event& event) {
  using kovo::host::EventType;
  switch (event.type) {
    case EventType::ResignActive: applicationWillResignActive(); break;
    case EventType::BecomeActive: applicationDidBecomeActive(); break;
    case EventType::EnterBackground: applicationDidEnterBackground(); break;
    case EventType::EnterForeground: applicationWillEnterForeground(); break;
    case EventType::Terminate: applicationWillTerminate(); break;
    case EventType::MemoryWarning: applicationDidReceiveMemoryWarning(); break;
    case EventType::Touch:
      if (m_movie != nullptr) {
        // The movie's controller swallows touches; its overlay takes them.
        int width = 0;
        int height = 0;
        m_host.GetScreenSize(&width, &height);
        m_movie->OnTouch(event.phase, event.touchId, event.x, event.y, static_cast<uint32_t>(width),
                         static_cast<uint32_t>(height));
        // A touch can end the movie, so its owner is told here rather than after the next frame.
        FinishMovieIfEnded();
      } else if (EAGLView* view = EAGLView::sharedInstance()) {
        view->touchesChangedWithEvent({ViewTouch{event.touchId, event.phase, event.x, event.y}});
      }
      break;
    case EventType::TextInput: m_rootViewController->TextFieldInsert(event.text); break;
    case EventType::Key:
      if (event.key == kovo::host::kKeyBackspace) {
        m_rootViewController->TextFieldBackspace();
      } else if (event.key == kovo::host::kKeyReturn) {
        m_rootViewController->textFieldShouldReturn();
      }
      break;
    case EventType::MusicStateChanged: handlePlaybackStateChanged(event.key); break;
    case EventType::ScreenConnected: handleScreenConnectNotification(); break;
    case EventType::ScreenDisconnected: handleScreenDisconnectNotification(); break;
    // A device turn applies the interface's orientation again (portraits only, on change); the
    // services hear the device's own.
    case EventType::OrientationChanged:
      m_rootViewController->UpdateInterfaceOrientation();
      m_services.OnDeviceRotated(event.key);
      break;
  }
}

// For code that has no controller at hand; before launch and after the shared controller is gone,
// the call does nothing.
void PauseGame() {
  if (AppController* controller = AppController::sharedInstance()) {
    controller->PauseGame();
  }
}

void ResumeGame() {
  if (AppController* controller = AppController::sharedInstance()) {
    controller->ResumeGame();
  }
}

namespace {
// Null when no controller is running, which makes each of the queries below answer false.
const ShellState* SharedState() {
  AppController* controller = AppController::sharedInstance();
  return controller != nullptr ? &controller->GetState() : nullptr;
}
}  // namespace

bool IsStartedFromRemote() { return SharedState() != nullptr && SharedState()->startedFromRemote; }
bool IsStartedFromLocal() { return SharedState() != nullptr && SharedState()->startedFromLocal; }
bool IsResumedFromRemote() { return SharedState() != nullptr && SharedState()->resumedFromRemote; }
bool IsResumedFromLocal() { return SharedState() != nullptr && SharedState()->resumedFromLocal; }
bool IsExternalScreenConnected() { return SharedState() != nullptr && SharedState()->externalScreenConnected; }
