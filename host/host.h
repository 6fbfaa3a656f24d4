// The machine the program runs on, as the platform classes see it: one window with an OpenGL ES
// 2.0 context, its events, alerts, text input, sensors and media. Two implementations: SDL2 for
// real runs and a scriptable one (headless EGL) for tests and runs without a display.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/audio_output.h"

namespace kovo::host {

// Start-up choices of the host; every field has a working default.
struct HostSettings {
  int windowWidth = 640;   // portrait, in pixels; one point is one pixel
  int windowHeight = 960;
  bool vsync = false;      // the game paces itself; swap interval 0 unless asked
  bool withGraphics = true;  // the scriptable host makes a surfaceless EGL context when set
  std::string title = "kovo racer";
  std::string resourcesFolder;     // empty: the "data" folder next to the executable
  std::string launchPayloadFile;   // a JSON remote-notification payload to launch with
  std::string openUrl;             // a URL handed to the program as if another app opened it
  int headlessAlertButton = 0;     // the button a headless alert is answered with
  bool fakeAccelerometer = false;  // an accelerometer whose tilt the arrow keys change
  bool offline = false;            // no network can be reached, whatever the machine has
  float fakeAcceleration[3] = {0.0f, -1.0f, 0.0f};  // in g, the phone held upright
};

// Phases of a touch, numbered as the touch interface of the phone numbers them.
enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

enum class EventType {
  ResignActive,     // focus lost
  BecomeActive,     // focus gained
  EnterBackground,  // minimised
  EnterForeground,  // restored
  Terminate,        // quit or SIGTERM; the loop ends after it
  MemoryWarning,
  Touch,
  TextInput,   // text holds UTF-8
  Key,         // key holds kKeyBackspace or kKeyReturn
  MusicStateChanged,  // key holds the user music player's playback state
  ScreenConnected,     // key holds the display index
  ScreenDisconnected,  // key holds the display index
  OrientationChanged,  // key holds a DeviceOrientation
};

// Orientations of the device, numbered as the phone numbers them.
enum class DeviceOrientation : int {
  Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4,
  FaceUp = 5, FaceDown = 6,
};

// One mode of a display, in pixels.
struct DisplayMode {
  int width = 0;
  int height = 0;
};

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyReturn = 13;

struct Event {
  EventType type = EventType::Touch;
  TouchPhase phase = TouchPhase::Began;
  int touchId = 0;   // small integer, stable while the finger is down
  float x = 0.0f;    // points from the top left
  float y = 0.0f;
  int key = 0;
  std::string text;
};

// A modal alert: title, message and its buttons in order.
struct AlertRequest {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};

// A local notification the game schedules; the host only logs it.
struct LocalNotification {
  std::string body;
  std::string action;
  int64_t fireTimeSeconds = 0;
  int badgeNumber = 1;  // the application badge the notification sets when it fires
  std::string sound;    // the sound file played when it fires; empty: the system's default
};

// Opaque OpenGL ES context handle of the host.
struct GlContext;
class Keychain;
class UserDefaults;
class FileKeychain;
class FileUserDefaults;
class AddressBook;
class MailComposer;
class TextMessageComposer;
class GameKit;

// One sample of the motion sensors.
struct MotionSample {
  float acceleration[3] = {0, 0, 0};  // in g
};

class Host {
 public:
  virtual ~Host();

  const HostSettings& GetSettings() const { return m_settings; }
  virtual bool IsHeadless() const = 0;

  // Window and drawing. CreateWindow makes the window (or the headless surface) and the main
  // OpenGL ES context, current on the calling thread; false when that is impossible.
  virtual bool CreateWindow() = 0;
  virtual bool HasGraphics() const = 0;
  virtual void GetScreenSize(int* width, int* height) const;  // points
  virtual float GetScreenScale() const { return 1.0f; }       // pixels per point
  virtual GlContext* GetMainContext() = 0;
  // A context sharing objects with share, for a worker thread; null on failure.
  virtual GlContext* CreateSharedContext(GlContext* share) = 0;
  // Makes the context current on the calling thread (the main one with the window surface, any
  // other without a surface); null releases the current one.
  virtual bool MakeCurrent(GlContext* context) = 0;
  virtual void DestroyContext(GlContext* context) = 0;
  virtual void* GetProcAddress(const char* name) = 0;
  // The drawable: a framebuffer with a colour attachment the host can show; it is left bound.
  virtual bool CreateDrawable(int width, int height, bool rgb565, unsigned* framebuffer) = 0;
  virtual void DestroyDrawable() = 0;
  // Shows the drawable in the window and swaps; headless it does nothing.
  virtual bool PresentDrawable() = 0;

  // Events: the next one, false when none is waiting. BeginFrame starts a frame's poll round.
  virtual void BeginFrame() {}
  virtual bool PollEvent(Event* event) = 0;

  // Displays: how many there are and the modes of one (empty for an unknown index).
  virtual int GetDisplayCount() const { return 1; }
  virtual std::vector<DisplayMode> GetDisplayModes(int display) const;
  // The name of the Wi-Fi network the machine is on; empty when none is known.
  virtual std::string GetWifiName() const { return std::string(); }
  // Whether a network can be reached: never with the offline setting; otherwise when an interface
  // other than loopback is up, or the setting KOVO_NETWORK_REACHABLE=1 says so (for runs against
  // loopback services).
  virtual bool IsNetworkReachable() const;

  // The phone's own social services: GameKit's local player (absent here), the system mail
  // composer able to send, and text messages with a carrier (absent here).
  virtual bool HasGameKit() const { return false; }
  // GameKit itself; null where there is none.
  virtual GameKit* GetGameKit() { return nullptr; }
  virtual bool CanSendMail() const;
  // Text messages can be sent: the composer can send text and the phone has a carrier.
  virtual bool CanSendTextMessages() const;
  // The system version the phone's feature checks compare against ("6.0"); empty when unknown.
  virtual std::string GetSystemVersion() const { return std::string(); }

  // Alerts are queued by the program and shown by the loop between frames; any thread.
  int QueueAlert(AlertRequest request);
  // The same with its own receiver of the answer (the button index, -1 when the alert could not
  // be shown), which the loop calls in place of the application.
  int QueueAlert(AlertRequest request, std::function<void(int button)> answered);
  bool TakeQueuedAlert(int* id, AlertRequest* request);
  bool TakeQueuedAlert(int* id, AlertRequest* request, std::function<void(int button)>* answered);
  // Shows an alert and waits for the answer; the button index, or -1 when it could not be shown.
  virtual int RunAlert(const AlertRequest& request) = 0;

  virtual void StartTextInput() = 0;
  virtual void StopTextInput() = 0;
  virtual bool IsTextInputActive() const = 0;

  // Free bytes of the file system holding the folder; UINT64_MAX when it cannot be read.
  virtual uint64_t GetFreeDiskSpace(const std::string& folder);
  // The folder of the read-only game data, with a trailing "/".
  std::string GetResourcesFolder() const;

  virtual bool HasAccelerometer() const;
  virtual bool ReadMotion(MotionSample* sample);

  // The user's own music player: playback state numbered as the phone does (0 stopped).
  virtual int GetMusicPlaybackState() const { return 0; }
  virtual void StopMusic() {}

  // The sound output, opened in the format: the machine's audio device where there is one, a
  // null sink otherwise (headless, or no device); null only when the format is refused.
  virtual std::unique_ptr<AudioOutput> OpenAudioOutput(const AudioFormat& format);

  virtual void ScheduleLocalNotification(const LocalNotification& notification);
  // Drops every scheduled notification (logged here; the scripted host records it).
  virtual void CancelLocalNotifications();
  // The number on the application's badge; this platform has no badge and only keeps the number.
  int GetBadgeNumber() const { return m_badgeNumber; }
  void SetBadgeNumber(int number) { m_badgeNumber = number; }

  // The secure item store and the user defaults: files beside the documents folder (made on
  // first use), in memory for the scripted host.
  virtual Keychain& GetKeychain();
  virtual UserDefaults& GetUserDefaults();
  // The contacts and the mail composer: the vCard file named by KOVO_CONTACTS_VCF (none: the
  // book cannot be opened) and xdg-email.
  virtual AddressBook& GetAddressBook();
  virtual MailComposer& GetMailComposer();
  // The text-message composer: none on the desktop (it cannot send and has no carrier).
  virtual TextMessageComposer& GetTextMessageComposer();

  // The launch payload's JSON text; empty when there is none.
  std::string ReadLaunchPayload() const;

 protected:
  explicit Host(const HostSettings& settings);
  void UpdateFakeTilt(float dx, float dy);

  HostSettings m_settings;
  float m_fakeAcceleration[3];

 private:
  struct QueuedAlert {
    int id;
    AlertRequest request;
    std::function<void(int button)> answered;
  };
  std::mutex m_alertsMutex;
  std::deque<QueuedAlert> m_alerts;
  int m_nextAlertId = 1;
  std::mutex m_storesMutex;
  std::unique_ptr<FileKeychain> m_keychain;
  std::unique_ptr<FileUserDefaults> m_userDefaults;
  std::unique_ptr<AddressBook> m_addressBook;
  std::unique_ptr<MailComposer> m_mailComposer;
  std::unique_ptr<TextMessageComposer> m_textMessageComposer;
  int m_badgeNumber = 0;
};

// The SDL2 host: a window with an OpenGL ES 2.0 context over EGL. Null when SDL has no display.
std::unique_ptr<Host> CreateSdlHost(const HostSettings& settings, std::string* error);

// Whether a display can be reached at all (DISPLAY or WAYLAND_DISPLAY set).
bool HasDisplay();

// Installs a SIGTERM handler that the hosts turn into a Terminate event. A game that has not
// ended after the signal (a thread stuck in a read that never returns, such as an open of a FIFO
// nobody writes) is ended by the signal's default action: 1.5 s after it while no atomic write is
// in progress, else once graceMs have passed (the saves finish first); a second SIGTERM ends it at
// once. Installed once; later calls change nothing.
constexpr uint32_t kTerminateGraceMs = 10000;
void InstallTerminateSignal(uint32_t graceMs = kTerminateGraceMs);
bool TerminateSignalled();

}  // namespace kovo::host
