// The application delegate: builds the window, checks that there is room to work, creates the
// game and the render device, runs one game frame per display tick, and turns the host's
// lifecycle, notification, URL and alert messages into the game's operations.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "host/host_loop.h"
#include "source/platform/ios/gl_window.h"
#include "source/platform/ios/movie_player.h"
#include "source/platform/ios/notification_payload.h"
#include "source/platform/ios/shell_interfaces.h"
#include "source/platform/ios/shell_window.h"

class EAGLViewController;

// What the program was launched with.
struct LaunchOptions {
  bool hasRemoteNotification = false;
  NotificationPayload remoteNotification;
  bool hasLocalNotification = false;
  std::string openUrl;
};

// Documents-folder free space the game needs to start: more than this many bytes.
inline constexpr uint64_t kRequiredFreeBytes = 1048576;

class AppController : public kovo::host::HostApplication {
 public:
  AppController(kovo::host::Host& host, ShellServices& services);
  ~AppController() override;
  static AppController* sharedInstance();

  // Launch sequence; true always, as the phone's delegate answers.
  bool didFinishLaunchingWithOptions(const LaunchOptions& options);
  void CheckFreeSpaceAndStart();
  void StartGameNow();
  void ChangeToResourcesDirectory();
  void CreateRenderDevice();
  void drawView();
  void RunFrame();
  void OnFreeSpaceAlertClosed() { m_state.startRetryRequested = true; }

  // Lifecycle.
  void applicationWillResignActive();
  void applicationWillHide() { applicationWillResignActive(); }
  void applicationDidBecomeActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void applicationWillTerminate();
  void applicationDidReceiveMemoryWarning();
  void PauseGame();
  void ResumeGame();

  // Notifications, URLs and alerts.
  void didRegisterForRemoteNotificationsWithDeviceToken(const uint8_t* token, size_t length);
  void didFailToRegisterForRemoteNotifications(const char* error);
  void didReceiveRemoteNotification(const NotificationPayload& payload);
  void didReceiveLocalNotification(const std::string& body);
  bool handleOpenURL(const std::string& url);
  void alertViewClickedButtonAtIndex(int alertId, int buttonIndex);
  // Keeps a payload until the online layer is ready; drawView replays one per frame.
  void QueueRemoteNotification(const NotificationPayload& payload) { m_pendingPayloads.push_back(payload); }
  size_t GetPendingNotificationCount() const { return m_pendingPayloads.size(); }

  // Screens, keyboard and text field.
  void handleScreenConnectNotification();
  void handleScreenDisconnectNotification();
  void handlePlaybackStateChanged(int state);
  // Frames are skipped while the keyboard changes its frame, and text input waits with a hide.
  void keyboardWillChangeFrame();
  void keyboardDidChangeFrame();
  void keyboardWillShow();
  // The keyboard going away hides text input: without force before, with force after.
  void keyboardWillHide();
  void keyboardDidHide();
  void StopUserMusic() { m_host.StopMusic(); }

  // Movies. PlayMovie shows a movie of the game data full screen in the game's window; the game
  // stands still (its view is off the window) until the movie ends, and onEnd is then told how it
  // ended: at once, with Failed, when the movie cannot be played. A movie already playing is
  // stopped first.
  bool PlayMovie(const std::string& file, const std::string& directory, std::function<void(MovieEnd)> onEnd);
  MoviePlayer* GetMoviePlayer() const { return m_movie.get(); }
  // The clock that times and paces movies (the steady clock by default).
  void SetMovieClock(MovieClock* clock) { m_movieClock = clock != nullptr ? clock : &GetSteadyMovieClock(); }

  // The host loop.
  void OnEvent(const kovo::host::Event& event) override;
  void OnAlertAnswered(int alertId, int buttonIndex) override;
  void OnDisplayLink() override { drawView(); }

  ShellState& GetState() { return m_state; }
  bool IsApplicationActive() const { return m_active; }
  ShellGame* GetGame() const { return m_game; }
  kovo::ios::GLWindow* GetRenderWindow() const { return m_renderWindow.get(); }
  ShellWindow& GetMainWindow() { return m_mainWindow; }
  EAGLViewController& GetRootViewController() { return *m_rootViewController; }
  kovo::host::Host& GetHost() { return m_host; }
  ShellServices& GetServices() { return m_services; }

 private:
  void initDisplay();
  int ShowAlert(const std::string& title, const std::string& message, std::vector<std::string> buttons);
  void RunMovieFrame();
  // Gives the window back and tells the movie's owner, once the movie has ended.
  void FinishMovieIfEnded();

  kovo::host::Host& m_host;
  ShellServices& m_services;
  ShellState m_state;
  ShellWindow m_mainWindow;
  std::unique_ptr<EAGLViewController> m_rootViewController;
  std::unique_ptr<kovo::ios::GLWindow> m_renderWindow;
  ShellGame* m_game = nullptr;
  std::deque<NotificationPayload> m_pendingPayloads;
  bool m_active = false;
  int m_freeSpaceAlertId = 0;
  int m_promotionAlertId = 0;
  std::unique_ptr<MoviePlayer> m_movie;
  std::function<void(MovieEnd)> m_onMovieEnd;
  MovieEnd m_movieEnd = MovieEnd::Finished;
  MovieClock* m_movieClock = &GetSteadyMovieClock();
};

// Shell functions the rest of the program calls without a context: they reach the running
// application delegate (nothing before its launch and after its end).
EAGLViewController* GetRunningViewController();
void PauseGame();
void ResumeGame();
bool IsStartedFromRemote();
bool IsStartedFromLocal();
bool IsResumedFromRemote();
bool IsResumedFromLocal();
bool IsExternalScreenConnected();

// Lower-case hexadecimal text, two characters a byte.
std::string HexEncodeBytes(const uint8_t* bytes, size_t length);
