// What the application shell calls outside itself: the game object and the services of other
// subsystems. The game and those subsystems implement these; every service has a harmless default.
#pragma once

#include <cstdint>
#include <string>

namespace kovo::video {
class Window;
}  // namespace kovo::video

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

  // Creates the game object and makes it the engine's current application; null when it cannot.
  virtual ShellGame* CreateGame() { return nullptr; }
  // Creates the OpenGL ES 2.0 driver and installs it with the main window (engine bootstrap, which
  // mounts the game's data).
  virtual bool InstallRenderDevice(kovo::video::Window& window) {
    (void)window;
    return true;
  }

  // Game online layer, tracking and the store opener.
  virtual bool IsOnlineReady() { return true; }
  virtual int GetDeviceLanguageIndex() { return 0; }
  virtual void OnVisitScreen(int screen) { (void)screen; }
  // An alert answered: the id the host gave it when it was queued, and the button.
  virtual void OnAlertAnswered(int alertId, int buttonIndex) = 0;
  virtual void OnScreenConnection(bool connected) { (void)connected; }
  virtual void EnterAppStore(const std::string& code, const std::string& pushSource, const std::string& campaign) {
    (void)code;
    (void)pushSource;
    (void)campaign;
  }
  // The social framework's URL handler.
  virtual bool HandleOpenUrl(const std::string& url) {
    (void)url;
    return false;
  }
  virtual void SetPushNotificationToken(const char* token) { (void)token; }

  // The device-motion filter.
  virtual void SetMotionAvailable(bool accelerometer, bool gyroscope) {
    (void)accelerometer;
    (void)gyroscope;
  }
  virtual void SetScreenRotation(int rotation) { (void)rotation; }
  // The device turned: its orientation (1 portrait, 2 upside down, 3 and 4 landscape; 0, 5 and 6
  // unknown or flat).
  virtual void OnDeviceRotated(int deviceOrientation) = 0;

  // Text input: hiding, its maximum length in code points (0: none), its single-line rule, the
  // characters the input map allows, the field's text after each accepted change, and whether
  // the keyboard is changing its frame (a hide without force waits meanwhile).
  virtual void HideTextInput(bool force) { (void)force; }
  virtual uint32_t GetTextInputMaxLength() { return 0; }
  virtual bool IsTextInputSingleLine() { return true; }
  virtual bool IsTextAllowed(const std::string& text) {
    (void)text;
    return true;
  }
  virtual void OnTextFieldChanged(const std::string& text) { (void)text; }
  virtual void SetKeyboardFrameChanging(bool changing) { (void)changing; }
};
