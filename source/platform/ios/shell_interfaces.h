// What the application shell calls outside itself: the game object and the services of other
// subsystems, which the game and those subsystems implement; and what it hands the game it creates.
#pragma once

#include <cstdint>
#include <string>

class EAGLViewController;

namespace kovo::host {
class Host;
}  // namespace kovo::host

namespace kovo::video {
class Window;
}  // namespace kovo::video

// Process-wide flags of the shell.
struct ShellState {
  bool firstFrameDone = false;
  bool paused = false;
  bool shuttingDown = false;
  bool pausing = false;
  bool resuming = false;
  bool startRetryRequested = false;
  bool keyboardFrameChanging = false;
  int32_t openAlertCount = 0;
  bool multitaskingSupported = true;
  bool startedFromRemote = false;
  bool startedFromLocal = false;
  bool resumedFromRemote = false;
  bool resumedFromLocal = false;
  std::string pendingPromotionCode;
  std::string pendingPushSource;
  std::string pendingCampaignSource;
  bool externalScreenConnected = false;
  std::string resourcesFolder;
  std::string pushToken;
};

// What the shell hands the game it creates: its host, its launch state and its root view
// controller, all of which outlive the game. All null when no shell made the game.
struct ShellContext {
  kovo::host::Host* host = nullptr;
  const ShellState* state = nullptr;
  EAGLViewController* rootView = nullptr;
};

// The game object as the shell drives it (the `Game` implements this).
class ShellGame {
 public:
  virtual ~ShellGame() = default;
  // First-frame initialisation; false when the game could not initialise yet, in which case the
  // shell tries again on the next frame.
  virtual bool InitGame() = 0;
  virtual void Update() = 0;
  // The engine application's initialised flag.
  virtual bool IsInitialised() const = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SaveStore() = 0;
  virtual void OnBackground() = 0;
  virtual void OnForeground() = 0;
  virtual void OnTerminate() = 0;
  virtual void OnMemoryWarning() = 0;
  virtual void OnUserMusicStarted() = 0;
  virtual void OnUserMusicStopped() = 0;
  // Touch positions in pixels; touch is a small id stable while the finger is down.
  virtual void OnTouchBegan(int touch, float x, float y) = 0;
  virtual void OnTouchMoved(int touch, float x, float y) = 0;
  virtual void OnTouchEnded(int touch, float x, float y) = 0;
  virtual void OnTouchCancelled(int touch, float x, float y) = 0;
  // Set by the gameplay state while a race runs.
  virtual bool IsRaceActive() const = 0;
};

// The services of other subsystems that the shell calls.
class ShellServices {
 public:
  virtual ~ShellServices() = default;

  // Creates the game object, handing it the shell's context, and makes it the engine's current
  // application; null when it cannot.
  virtual ShellGame* CreateGame(const ShellContext& shell) = 0;
  // Creates the OpenGL ES 2.0 driver and installs it with the main window (engine bootstrap, which
  // mounts the game's data).
  virtual bool InstallRenderDevice(kovo::video::Window& window) = 0;

  // Game online layer, tracking and the store opener.
  virtual bool IsOnlineReady() = 0;
  virtual int GetDeviceLanguageIndex() = 0;
  virtual void OnVisitScreen(int screen) = 0;
  // An alert answered: the id the host gave it when it was queued, and the button.
  virtual void OnAlertAnswered(int alertId, int buttonIndex) = 0;
  virtual void OnScreenConnection(bool connected) = 0;
  virtual void EnterAppStore(const std::string& code, const std::string& pushSource, const std::string& campaign) = 0;
  // The social framework's URL handler.
  virtual bool HandleOpenUrl(const std::string& url) = 0;
  virtual void SetPushNotificationToken(const char* token) = 0;

  // The device-motion filter.
  virtual void SetMotionAvailable(bool accelerometer, bool gyroscope) = 0;
  virtual void SetScreenRotation(int rotation) = 0;
  // The device turned: its orientation (1 portrait, 2 upside down, 3 and 4 landscape; 0, 5 and 6
  // unknown or flat).
  virtual void OnDeviceRotated(int deviceOrientation) = 0;

  // Text input: hiding, its maximum length in code points (0: none), its single-line rule, the
  // characters the input map allows, the field's text after each accepted change, and whether
  // the keyboard is changing its frame (a hide without force waits meanwhile).
  virtual void HideTextInput(bool force) = 0;
  virtual uint32_t GetTextInputMaxLength() = 0;
  virtual bool IsTextInputSingleLine() = 0;
  virtual bool IsTextAllowed(const std::string& text) = 0;
  virtual void OnTextFieldChanged(const std::string& text) = 0;
  virtual void SetKeyboardFrameChanging(bool changing) = 0;
};

// The neutral answers of the services for a shell run without the game's subsystems (the stand-in
// game, the shell's tests): no render device of its own, online always ready, English, nothing
// tracked, no store, no URL taken, no motion filter, and a text field without limits. The game
// object and the alert and rotation events stay the subclass's.
class StandardShellServices : public ShellServices {
 public:
  bool InstallRenderDevice(kovo::video::Window& window) override {
    (void)window;
    return true;
  }
  bool IsOnlineReady() override { return true; }
  int GetDeviceLanguageIndex() override { return 0; }
  void OnVisitScreen(int screen) override { (void)screen; }
  void OnScreenConnection(bool connected) override { (void)connected; }
  void EnterAppStore(const std::string& code, const std::string& pushSource, const std::string& campaign) override {
    (void)code, (void)pushSource, (void)campaign;
  }
  bool HandleOpenUrl(const std::string& url) override {
    (void)url;
    return false;
  }
  void SetPushNotificationToken(const char* token) override { (void)token; }
  void SetMotionAvailable(bool accelerometer, bool gyroscope) override { (void)accelerometer, (void)gyroscope; }
  void SetScreenRotation(int rotation) override { (void)rotation; }
  void HideTextInput(bool force) override { (void)force; }
  uint32_t GetTextInputMaxLength() override { return 0; }
  bool IsTextInputSingleLine() override { return true; }
  bool IsTextAllowed(const std::string& text) override {
    (void)text;
    return true;
  }
  void OnTextFieldChanged(const std::string& text) override { (void)text; }
  void SetKeyboardFrameChanging(bool changing) override { (void)changing; }
};
