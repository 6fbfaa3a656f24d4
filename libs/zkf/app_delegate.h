#pragma once

// The framework's own application shell on the host layer: it makes the graphics contexts and
// the main view, drives frames in one of four update modes, turns the host's callbacks into
// framework events (life cycle, orientation, external displays, text input, touches), keeps the
// text field of the keyboard and watches the Wi-Fi network name. The host loop runs it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkf/app.h"
#include "libs/zkf/gl_view.h"
#include "libs/zkf/thread.h"
#include "host/host.h"
#include "host/host_loop.h"

namespace zkf {

class AppDelegate : public kovo::host::HostApplication {
 public:
  enum UpdateMode : int32_t { kDisplayLink = 1, kRepeatingTimer = 2, kUpdateThread = 3, kEventPump = 4 };
  static constexpr uint32_t kMaxDisplayModes = 16;

  AppDelegate(kovo::host::Host& host, const CreationSettings& settings);
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The launch: becomes the shared delegate, makes the contexts and the main view, and starts
  // the animation. False when the window cannot be made.
  bool LaunchFinished();
  static AppDelegate* GetShared();

  // The host loop's callbacks.
  void OnEvent(const kovo::host::Event& event) override;
  void OnAlertAnswered(int alertId, int buttonIndex) override;
  // Serves the alerts and display changes other threads handed over, the Wi-Fi watch and the
  // accelerometer, then drives the frame of the update mode.
  void OnDisplayLink() override;

  void StartAnimation();
  // Stops the driver (mode 3: the update thread, joined); the application keeps running.
  void StopAnimation();
  // Positive values only; restarts a running animation.
  void SetAnimationFrameInterval(int32_t interval);
  bool IsAnimating() const { return animating_.load(); }
  // One application frame when it exists, is in the foreground and no modal alert shows.
  void DrawView();
  // Whether the event pump stays on (mode 4).
  void SetUseEventPump(bool use) { useEventPump_ = use; }

  bool Prepare(int32_t screen);
  bool Present(int32_t screen);
  int64_t GetFrameBufferAtScreenIndex(int32_t screen) const;
  void GetWindowSizeAtScreenIndex(int32_t screen, int32_t* width, int32_t* height) const;
  // 2 in use, 1 present, 0 absent.
  int32_t GetDisplayStatus(int32_t index) const;
  // Any thread: the change is made on the main thread, at its next loop round (at once when
  // called there). Index 1 only; connecting needs a present display, disconnecting one in use.
  void ConnectDisplay(int32_t index);
  void DisconnectDisplay(int32_t index);

  // Shows the keyboard with the text and id, or hides it.
  void UpdateKeyboard(bool show, const std::u32string& text, int32_t textId);
  const std::u32string& GetFieldText() const { return fieldText_; }
  // Compares the host's Wi-Fi name with the remembered one.
  void ReachabilityChanged();
  // The orientations the bundle lists (1 portrait, 2 upside down, 4 and 8 landscape); 0 = all.
  void SetSupportedOrientations(uint32_t mask) { supportedOrientations_ = mask; }

  bool IsForeground() const { return foreground_.load(); }
  bool IsShowingModal() const { return showingModal_.load(); }
  void SetShowingModal(bool showing) { showingModal_ = showing; }
  App* GetApp() const { return app_.get(); }
  // The host's settings as the launch completed them (pixel size, content scale, versions).
  const CreationSettings& GetCreationSettings() const { return settings_; }
  GenericGLView* GetView(int32_t screen) const;
  GenericGLViewController* GetViewController() const { return controller_.get(); }
  int32_t GetUpdateMode() const { return updateMode_; }
  int32_t GetContextVersion() const { return info_.contextVersion; }
  kovo::host::Host& GetHost() { return host_; }
  uint64_t GetFrameCount() const { return frames_.load(); }

 private:
  class UpdateThread;
  bool CreateGLContexts();
  bool CreateMainWindow();
  void SendLifeCycle(int32_t code);
  void BecomeActive();
  void DidRotate(int32_t deviceOrientation);
  void AddScreen(int32_t index);
  void RemoveScreen();
  void KeyPressed();
  void TextFieldShouldReturn();
  void DrawViewEventPump();
  void RunUpdateThread();
  void ServeDisplayRequests();
  uint64_t IntervalMs() const;

  kovo::host::Host& host_;
  CreationSettings settings_;
  PlatformInfo info_;
  std::unique_ptr<App> app_;
  bool appCreated_ = false;
  std::unique_ptr<MainGLView> mainView_;
  std::unique_ptr<GenericGLView> secondView_;
  std::unique_ptr<GenericGLViewController> controller_;
  std::atomic<bool> animating_{false};
  int32_t updateMode_ = 0;
  bool multipleScreens_ = false;
  std::unique_ptr<UpdateThread> updateThread_;
  std::atomic<bool> updateThreadStop_{false};
  int32_t animationFrameInterval_ = 1;
  int32_t refreshesSinceDraw_ = 0;  // display refreshes since the link last drew
  uint64_t nextDueMs_ = 0;
  std::atomic<bool> foreground_{false};
  std::atomic<bool> useEventPump_{true};
  std::atomic<bool> showingModal_{false};
  std::atomic<uint64_t> frames_{0};
  std::u32string fieldText_;
  bool fieldActive_ = false;
  int32_t fieldTextId_ = -1;
  std::string lastSsid_;
  uint32_t supportedOrientations_ = 0;
  bool terminated_ = false;
  InputDelegate accelerometer_;
  // Display changes asked off the main thread: 0 none, 1 connect, 2 disconnect.
  std::atomic<int32_t> displayRequest_{0};
};

// A blocking modal alert. From the main thread it is shown at once; from another thread it is
// handed to the main thread, which shows it between frames. The tapped button's index, or -1
// when there are no buttons or it could not be shown.
class ModalAlert {
 public:
  static int32_t ShowModal(const std::string& title, const std::string& message, const std::string& cancel,
                           const std::vector<std::string>& others);
  // Shows the alerts other threads handed over (the delegate calls this every loop round).
  static void ServeWaiting(kovo::host::Host& host);
};

}  // namespace zkf
