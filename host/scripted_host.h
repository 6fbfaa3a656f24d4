// The scriptable host for tests and headless runs: events are queued by frame, alerts are
// answered from a list (or the configured button), and the free space can be set. Drawing goes
// to a real OpenGL ES context on Mesa's surfaceless EGL platform when graphics are asked for.
#pragma once

#include <chrono>
#include <map>
#include <vector>

#include "host/contacts.h"
#include "host/host.h"
#include "host/keychain.h"

namespace kovo::host {

class ScriptedHost : public Host {
 public:
  explicit ScriptedHost(const HostSettings& settings);
  ~ScriptedHost() override;

  bool IsHeadless() const override { return true; }
  bool CreateWindow() override;
  bool HasGraphics() const override;
  GlContext* GetMainContext() override;
  GlContext* CreateSharedContext(GlContext* share) override;
  bool MakeCurrent(GlContext* context) override;
  void DestroyContext(GlContext* context) override;
  void* GetProcAddress(const char* name) override;
  bool CreateDrawable(int width, int height, bool rgb565, unsigned* framebuffer) override;
  void DestroyDrawable() override;
  bool PresentDrawable() override;
  bool PollEvent(Event* event) override;
  int RunAlert(const AlertRequest& request) override;
  void StartTextInput() override { m_textInput = true; }
  void StopTextInput() override { m_textInput = false; }
  bool IsTextInputActive() const override { return m_textInput; }
  uint64_t GetFreeDiskSpace(const std::string& folder) override;
  bool HasAccelerometer() const override;
  bool ReadMotion(MotionSample* sample) override;
  int GetMusicPlaybackState() const override { return m_musicState; }
  void StopMusic() override { m_musicState = 0; }
  void ScheduleLocalNotification(const LocalNotification& notification) override;
  void CancelLocalNotifications() override;

  // Script. Events queued for a frame are delivered by the polls that follow the frame's start.
  void QueueEvent(const Event& event) { QueueEventAt(m_frame, event); }
  void QueueEventAt(int64_t frame, const Event& event);
  void BeginFrame() override { ++m_frame; }
  int64_t GetFrame() const { return m_frame; }
  void AnswerNextAlert(int button) { m_answers.push_back(button); }
  void SetFreeDiskSpace(uint64_t bytes) { m_freeSpace = bytes; m_freeSpaceSet = true; }
  void SetMusicPlaybackState(int state) { m_musicState = state; }
  void SetMotion(bool present, float x, float y, float z);
  // Displays beyond the first and their modes; the first keeps the window's size.
  int GetDisplayCount() const override;
  std::vector<DisplayMode> GetDisplayModes(int display) const override;
  void SetDisplayModes(int display, std::vector<DisplayMode> modes);
  void RemoveDisplay(int display) { m_displays.erase(display); }
  std::string GetWifiName() const override { return m_wifiName; }
  Keychain& GetKeychain() override { return m_keychain; }
  UserDefaults& GetUserDefaults() override { return m_userDefaults; }
  ScriptedKeychain& GetScriptedKeychain() { return m_keychain; }
  ScriptedUserDefaults& GetScriptedUserDefaults() { return m_userDefaults; }
  void SetWifiName(std::string name) { m_wifiName = std::move(name); }
  bool IsNetworkReachable() const override { return m_reachable && !m_settings.offline; }
  void SetNetworkReachable(bool reachable) { m_reachable = reachable; }
  bool HasGameKit() const override { return m_gameKit; }
  GameKit* GetGameKit() override { return m_gameKitImplementation; }
  // The GameKit the host answers with (not owned; null: none).
  void SetGameKit(GameKit* gameKit) { m_gameKitImplementation = gameKit; }
  bool CanSendMail() const override { return m_mailComposer.CanSendMail(); }
  AddressBook& GetAddressBook() override { return m_addressBook; }
  MailComposer& GetMailComposer() override { return m_mailComposer; }
  ScriptedAddressBook& GetScriptedAddressBook() { return m_addressBook; }
  ScriptedMailComposer& GetScriptedMailComposer() { return m_mailComposer; }
  TextMessageComposer& GetTextMessageComposer() override { return m_textMessageComposer; }
  ScriptedTextMessageComposer& GetScriptedTextMessageComposer() { return m_textMessageComposer; }
  std::string GetSystemVersion() const override { return m_systemVersion; }
  void SetSocialServices(bool gameKit, std::string systemVersion, bool mail, bool textMessages) {
    m_gameKit = gameKit;
    m_systemVersion = std::move(systemVersion);
    m_mailComposer.SetCanSend(mail);
    m_textMessageComposer.SetCanSend(textMessages);
  }

  // What happened: alerts shown, presents, notifications scheduled.
  const std::vector<AlertRequest>& GetShownAlerts() const { return m_shown; }
  int GetPresentCount() const { return m_presents; }
  // The clocks when the last frame was presented: the wall clock and the whole process's processor
  // milliseconds (the rasteriser may still be drawing that frame then).
  struct PresentStamp {
    std::chrono::steady_clock::time_point wall;
    double processCpuMs = 0.0;
  };
  const PresentStamp& GetLastPresent() const { return m_lastPresent; }
  const std::vector<LocalNotification>& GetScheduled() const { return m_scheduled; }
  int GetCancelCount() const { return m_cancelCount; }
  unsigned GetDrawableFramebuffer() const { return m_framebuffer; }
  // Reads the drawable's pixel at (x, y) from the bottom left as RGBA bytes.
  bool ReadDrawablePixel(int x, int y, uint8_t rgba[4]);
  // Every pixel of the drawable, RGBA rows from the bottom; false when there is none or the read fails.
  bool ReadDrawablePixels(int* width, int* height, std::vector<uint8_t>* rgba);
  // Returns once the rasteriser has drawn every command given so far (its threads idle), so that
  // a frame's measured cost holds its own drawing and none of the frame before.
  void WaitForDrawing();

 private:
  struct Egl;
  std::unique_ptr<Egl> m_egl;
  std::multimap<int64_t, Event> m_events;
  std::deque<int> m_answers;
  std::vector<AlertRequest> m_shown;
  std::vector<LocalNotification> m_scheduled;
  int m_cancelCount = 0;
  int64_t m_frame = 0;
  uint64_t m_freeSpace = 0;
  bool m_freeSpaceSet = false;
  bool m_textInput = false;
  int m_musicState = 0;
  bool m_motion = false;
  float m_motionValues[3] = {0, 0, 0};
  int m_presents = 0;
  PresentStamp m_lastPresent;
  unsigned m_framebuffer = 0;
  int m_drawableWidth = 0;
  int m_drawableHeight = 0;
  bool m_terminateSent = false;
  std::map<int, std::vector<DisplayMode>> m_displays;
  std::string m_wifiName;
  bool m_reachable = true;
  bool m_gameKit = false;
  GameKit* m_gameKitImplementation = nullptr;
  ScriptedAddressBook m_addressBook;
  ScriptedMailComposer m_mailComposer;
  ScriptedTextMessageComposer m_textMessageComposer;
  std::string m_systemVersion;
  ScriptedKeychain m_keychain;
  ScriptedUserDefaults m_userDefaults;
};

}  // namespace kovo::host
