/*
 * Runs the application from the host's events and display refreshes: it sets up the window,
 * contexts and views, creates the application on first activation and drives its frames.
 * LaunchFinished must come first, because it fills in the settings and update mode that the rest
 * reads. OnDisplayLink then serves requests left by other threads and draws by refresh count or by
 * timer, unless a separate update thread draws. The main context moves between the main and update
 * threads, so animation stops and restarts around the application's creation. Alerts from workers
 * are queued and answered on the main thread.
 */
#include "libs/zkf/app_delegate.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "libs/zkf/clock.h"
#include "libs/zkf/log.h"

namespace zkf {

namespace {

constexpr uint64_t kFrameMs = 1000 / 60;  // the timers' interval, 1/60 s
constexpr uint32_t kUpdateThreadStack = 65536;

std::atomic<AppDelegate*> g_shared{nullptr};

// Device orientations of the host (0 unknown, 1 portrait ... 6 face down) to the framework's
// mask and event code.
struct OrientationEntry {
  uint32_t mask;
  int32_t code;
};
// Rows are indexed by device orientation, so 3 gives mask 4 and code 2. Rows with mask 0 pass
// DidRotate's filter and leave the application's mask alone.
constexpr OrientationEntry kOrientations[] = {
    {0, -1}, {1, 0}, {2, 1}, {4, 2}, {8, 3}, {0, 4}, {0, 5},
};

// Compares dotted version numbers part by part ("3.10" is past "3.2"); a host that names no
// version runs past every version the shell asks about.
bool IsSystemAtLeast(const std::string& version, const char* wanted) {
  if (version.empty()) return true;
  const char* have = version.c_str();
  while (*have != '\0' || *wanted != '\0') {
    char* end = nullptr;
    // A missing part reads as 0, since strtoul finds no digits in an empty string: "3" equals
    // "3.0", while "3.1" against "3.2" fails at the second part.
    unsigned long mine = std::strtoul(have, &end, 10);
    have = *end == '.' ? end + 1 : end;
    unsigned long theirs = std::strtoul(wanted, &end, 10);
    wanted = *end == '.' ? end + 1 : end;
    if (mine != theirs) return mine > theirs;
    // strtoul cannot move past a suffix, so without this break "3.2beta" against "3.2" would
    // compare 0 with 0 for ever.
    if (*have != '\0' && (*have < '0' || *have > '9')) break;  // a suffix such as "beta"
  }
  return true;
}

void AppendUtf8(std::u32string* text, const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) {
      ++i;  // a stray byte: skipped
      continue;
    }
    // Drops the length bits of the lead byte. For C3 A9 the length is 2, C3 & 1F leaves 3, and 3
    // << 6 | 29 gives E9, all in hexadecimal.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    text->push_back(code);
    i += length;
  }
}

// The screen's scale counts only when its mode (its size in pixels) is a high-resolution one: a
// long side of at least 960 pixels with sides in the ratio 1.5 exactly, or a long side above 1024.
float ContentScale(int width, int height, float scale) {
  const int64_t longSide = static_cast<int64_t>(static_cast<float>(std::max(width, height)) * scale);
  const int64_t shortSide = static_cast<int64_t>(static_cast<float>(std::min(width, height)) * scale);
  // A 480 by 320 screen at scale 2 gives 960 by 640, and 960 * 2 equals 640 * 3, so the scale of 2
  // counts. 400 by 300 at scale 2 reaches only 800, so the result is 1.
  const bool highResolution = (longSide >= 960 && longSide * 2 == shortSide * 3) || longSide > 1024;
  return highResolution && scale > 1.0f ? scale : 1.0f;
}

}  // namespace

// The thread of the update-thread mode. Its destructor joins, so Run cannot outlive the object. It
// keeps a plain pointer to the delegate, which stops the animation before it goes away itself.
class AppDelegate::UpdateThread : public Thread {
 public:
  explicit UpdateThread(AppDelegate* delegate) : Thread(kUpdateThreadStack), delegate_(delegate) {}
  ~UpdateThread() override { Join(); }
  void Run() override { delegate_->RunUpdateThread(); }

 private:
  AppDelegate* delegate_;
};

AppDelegate::AppDelegate(kovo::host::Host& host, const CreationSettings& settings)
    : host_(host),
      settings_(settings),
      accelerometer_(Framework::Get().GetEventManager(), Framework::Get().GetInputManager()) {}

AppDelegate::~AppDelegate() {
  // The update thread uses the application and the views, so it is stopped before they go.
  StopAnimation();
  secondView_.reset();
  mainView_.reset();
  app_.reset();
  AppDelegate* self = this;
  g_shared.compare_exchange_strong(self, nullptr);
}

AppDelegate* AppDelegate::GetShared() { return g_shared.load(); }

bool AppDelegate::LaunchFinished() {
  g_shared = this;
  ThreadRegistry::Get();
  // The session counters persist in the writable data location.
  if (!Framework::Get().UseHostFolders(host_)) Report("AppDelegate: the properties file has no path");
  int width = 0, height = 0;
  host_.GetScreenSize(&width, &height);
  const float scale = ContentScale(width, height, host_.GetScreenScale());
  settings_.width = static_cast<int32_t>(static_cast<float>(width) * scale);
  settings_.height = static_cast<int32_t>(static_cast<float>(height) * scale);
  settings_.contentScale = scale;
  if (settings_.contextVersions == 0) settings_.contextVersions = 7;
  if (!host_.CreateWindow()) {
    Report("AppDelegate: the window could not be made");
    return false;
  }
  // The launch goes on after a failure here: contextVersion stays 0, and CreateMainWindow and
  // AddScreen then set up no framebuffers.
  CreateGLContexts();
  // Display links came with system 3.1, external screens with 3.2.
  const std::string system = host_.GetSystemVersion();
  updateMode_ = settings_.updateMode;
  if (updateMode_ == kDisplayLink && !IsSystemAtLeast(system, "3.1")) updateMode_ = kRepeatingTimer;
  multipleScreens_ = IsSystemAtLeast(system, "3.2");
  Print("Multiple screen supported: %d", multipleScreens_ ? 1 : 0);
  if (!CreateMainWindow()) return false;
  StartAnimation();
  return true;
}

bool AppDelegate::CreateGLContexts() {
  // The host makes OpenGL ES 2.0 contexts (drivers may answer with a later version).
  if ((settings_.contextVersions & (2 | 4)) == 0 || host_.GetMainContext() == nullptr) {
    Print("Error while creating OpenGL context....");
    Report("AppDelegate: no OpenGL ES context for versions mask %u", settings_.contextVersions);
    info_.contextVersion = 0;
    return false;
  }
  info_.contextVersion = 2;
  int32_t wanted = settings_.sharedContexts;
  if (wanted > static_cast<int32_t>(PlatformInfo::kMaxSharedContexts)) {
    Report("AppDelegate: %d shared contexts asked, room for %u", wanted, PlatformInfo::kMaxSharedContexts);
    wanted = PlatformInfo::kMaxSharedContexts;
  }
  for (int32_t i = 0; i < wanted; ++i) {
    kovo::host::GlContext* shared = host_.CreateSharedContext(host_.GetMainContext());
    if (shared == nullptr) {
      Print("Error while creating OpenGL context....");
      break;
    }
    info_.sharedContexts[info_.sharedCount++] = shared;
  }
  host_.MakeCurrent(host_.GetMainContext());
  return true;
}

bool AppDelegate::CreateMainWindow() {
  Framework& framework = Framework::Get();
  controller_ = std::make_unique<GenericGLViewController>(settings_);
  mainView_ = std::make_unique<MainGLView>(host_, framework.GetEventManager(), framework.GetInputManager());
  mainView_->SetCreationSettings(settings_);
  mainView_->SetWithViewController(true);
  if (info_.contextVersion == 0) return true;  // no context: a window without a view
  if (!mainView_->Init(settings_.width, settings_.height)) Report("AppDelegate: the main view has no framebuffers");
  return true;
}

GenericGLView* AppDelegate::GetView(int32_t screen) const {
  if (screen == 0) return mainView_.get();
  if (screen == 1) return secondView_.get();
  return nullptr;
}

// ---- Frame drivers

uint64_t AppDelegate::IntervalMs() const { return kFrameMs * static_cast<uint64_t>(animationFrameInterval_); }

void AppDelegate::StartAnimation() {
  if (animating_.exchange(true)) return;
  switch (updateMode_) {
    case kDisplayLink: refreshesSinceDraw_ = animationFrameInterval_ - 1; break;  // the next refresh draws
    case kRepeatingTimer:
    case kEventPump: nextDueMs_ = GetEventTime() + IntervalMs(); break;
    case kUpdateThread: {
      // The platform is switched to multithreaded use once per process.
      static std::atomic<bool> multithreaded{false};
      if (multithreaded.exchange(true)) {
        Print("Multithreaded mode is already enabled");
      } else {
        Print("cocoaThread");
        Print("Multithreaded mode is now enabled");
      }
      // The update thread takes the main context: this thread lets go of it first.
      host_.MakeCurrent(nullptr);
      updateThreadStop_ = false;
      updateThread_ = std::make_unique<UpdateThread>(this);
      if (!updateThread_->Start(Thread::kDefaultPriority)) {
        Report("AppDelegate: the update thread could not be started");
        updateThread_.reset();
        host_.MakeCurrent(host_.GetMainContext());
        animating_ = false;
      }
      break;
    }
    default: Report("AppDelegate: unknown update mode %d", updateMode_); animating_ = false; break;
  }
}

void AppDelegate::StopAnimation() {
  if (!animating_.exchange(false)) return;
  if (updateThread_ != nullptr) {
    // The loop checks this flag between frames, so Join waits for the frame in progress. The
    // thread lets go of the main context before it ends, and only then can it be made current
    // here.
    updateThreadStop_ = true;
    updateThread_->Join();
    updateThread_.reset();
    host_.MakeCurrent(host_.GetMainContext());
  }
}

void AppDelegate::SetAnimationFrameInterval(int32_t interval) {
  if (interval < 1) return;
  animationFrameInterval_ = interval;
  if (animating_.load()) {
    StopAnimation();
    StartAnimation();
  }
}

// Body of the update thread. It holds the main context while it runs, idles through Yield while
// there is no initialised application, an alert is up or the shell is in the background, and ends
// when asked to or once an initialised application stops running.
void AppDelegate::RunUpdateThread() {
  host_.MakeCurrent(host_.GetMainContext());
  Prepare(0);
  while (!updateThreadStop_.load() && (app_ == nullptr || !app_->IsInitialised() || app_->IsRunning())) {
    if (app_ != nullptr && app_->IsInitialised() && foreground_.load() && !showingModal_.load()) {
      Framework::Get().GetEventManager().DispatchQueued();
      app_->RunFrame();
      frames_.fetch_add(1);
    }
    Yield();
  }
  host_.MakeCurrent(nullptr);
}

// Draws nothing for a missing, uninitialised or stopped application, in the background or behind
// an alert. The context is made current before the queued events go out, so their handlers run
// with the same context as the frame.
void AppDelegate::DrawView() {
  if (showingModal_.load() || app_ == nullptr || !foreground_.load()) return;
  if (!app_->IsInitialised() || !app_->IsRunning()) return;
  host_.MakeCurrent(host_.GetMainContext());
  Framework::Get().GetEventManager().DispatchQueued();
  app_->RunFrame();
  frames_.fetch_add(1);
}

// Runs frames in a loop of its own while the pump is enabled. Control does not return to the
// caller meanwhile, so the loop polls the host's events itself; resigning, terminating or stopping
// the application ends it.
void AppDelegate::DrawViewEventPump() {
  if (!foreground_.load()) {
    if (app_ != nullptr && app_->IsInitialised()) {
      app_->RunFrame();
      frames_.fetch_add(1);
    }
  } else if (useEventPump_.load()) {
    Print("Start pump events");
    while (useEventPump_.load() && foreground_.load() && !terminated_) {
      kovo::host::Event event;
      while (!terminated_ && host_.PollEvent(&event)) OnEvent(event);
      DrawView();
      Sleep(0);
      if (app_ == nullptr || !app_->IsRunning()) break;
    }
    Print("Stop pump events");
  } else {
    DrawView();
  }
  // Re-arms itself.
  animating_ = false;
  // With the flag cleared, StartAnimation passes its guard and sets the next deadline, counted
  // from the end of this work.
  StartAnimation();
}

// The main thread's periodic work. Alerts, display requests and the Wi-Fi check come before the
// animation test, so they are served even when animation is stopped; a worker blocked in ShowModal
// depends on that.
void AppDelegate::OnDisplayLink() {
  ModalAlert::ServeWaiting(host_);
  ServeDisplayRequests();
  ReachabilityChanged();
  kovo::host::MotionSample motion;
  if (host_.ReadMotion(&motion)) {
    accelerometer_.DidAccelerate(motion.acceleration[0], motion.acceleration[1], motion.acceleration[2]);
  }
  if (!animating_.load()) return;
  switch (updateMode_) {
    case kDisplayLink:
      // The link fires on every frame-interval-th refresh of the display.
      if (++refreshesSinceDraw_ >= animationFrameInterval_) {
        // With an interval of 2 the count starts at 1, so refreshes 1, 3 and 5 draw.
        refreshesSinceDraw_ = 0;
        DrawView();
      }
      break;
    case kRepeatingTimer:
      if (GetEventTime() >= nextDueMs_) {
        // The deadline counts from now rather than from the old one, so a late frame is not
        // followed by a burst to catch up.
        nextDueMs_ = GetEventTime() + IntervalMs();
        DrawView();
      }
      break;
    case kEventPump:
      if (GetEventTime() >= nextDueMs_) DrawViewEventPump();
      break;
    default: break;
  }
}

void AppDelegate::OnAlertAnswered(int, int) {}

// ---- Life cycle

void AppDelegate::SendLifeCycle(int32_t code) {
  Framework::Get().GetEventManager().SendEvent(MakeEvent(LifeCycleEvent{kEventLifeCycle, 0, code}));
}

void AppDelegate::BecomeActive() {
  foreground_ = true;
  if (!appCreated_) {
    // Set before the factory runs, so the factory is called once even when it returns null or Init
    // fails.
    appCreated_ = true;
    // The application initialises with the main context on this thread: an update thread
    // holding it stops meanwhile.
    bool restart = updateMode_ == kUpdateThread && animating_.load();
    if (restart) StopAnimation();
    app_.reset(CreateAppHook());
    if (app_ != nullptr) {
      app_->SetScreenSize(static_cast<float>(settings_.width), static_cast<float>(settings_.height));
      app_->SetPrepare([](void* self, int32_t screen) { return static_cast<AppDelegate*>(self)->Prepare(screen); }, this);
      // A copy is handed over. Clearing only the count leaves contextVersion in info_, which
      // AddScreen still reads.
      PlatformInfo handed = info_;
      info_.sharedCount = 0;  // the application owns them now
      if (!app_->Init(host_, settings_, handed)) Report("AppDelegate: the application did not initialise; it gets no frames");
    }
    if (restart) StartAnimation();
  }
  // Covers a display connected before activation as well as one that ResignActive closed.
  if (multipleScreens_ && host_.GetDisplayCount() > 1 && secondView_ == nullptr) AddScreen(1);
  SendLifeCycle(kLifeBecameActive);
}

void AppDelegate::OnEvent(const kovo::host::Event& event) {
  using kovo::host::EventType;
  switch (event.type) {
    case EventType::BecomeActive: BecomeActive(); break;
    case EventType::ResignActive:
      if (secondView_ != nullptr) RemoveScreen();
      foreground_ = false;
      SendLifeCycle(kLifeWillResignActive);
      break;
    case EventType::Terminate:
      foreground_ = false;
      terminated_ = true;
      SendLifeCycle(kLifeWillTerminate);
      break;
    case EventType::EnterBackground:
      foreground_ = false;
      SendLifeCycle(kLifeEnteredBackground);
      break;
    case EventType::EnterForeground:
      foreground_ = true;
      // Taking the name now keeps ReachabilityChanged from counting a change made in the
      // background and not yet seen.
      lastSsid_ = host_.GetWifiName();
      SendLifeCycle(kLifeWillEnterForeground);
      break;
    case EventType::MemoryWarning: {
      PropertyMap& properties = Framework::Get().GetProperties();
      int32_t level = std::max(properties.GetInt("session.memoryWarningLevel", 0), 0);
      properties.SetInt("session.memoryWarningLevel", level, 5);
      SendLifeCycle(kLifeMemoryWarning);
      break;
    }
    case EventType::Touch:
      if (mainView_ != nullptr) {
        TouchSpace space = app_ != nullptr ? app_->GetTouchSpace()
                                           : TouchSpace{settings_.contentScale, 0, static_cast<float>(settings_.width),
                                                        static_cast<float>(settings_.height)};
        mainView_->OnTouch(event, space);
      }
      break;
    case EventType::TextInput:
      if (fieldActive_) {
        AppendUtf8(&fieldText_, event.text);
        KeyPressed();
      }
      break;
    case EventType::Key:
      if (!fieldActive_) break;
      if (event.key == kovo::host::kKeyBackspace) {
        if (!fieldText_.empty()) fieldText_.pop_back();
        KeyPressed();
      } else if (event.key == kovo::host::kKeyReturn) {
        TextFieldShouldReturn();
      }
      break;
    case EventType::ScreenConnected:
      if (multipleScreens_ && event.key == 1) AddScreen(1);
      break;
    case EventType::ScreenDisconnected:
      if (event.key == 1 && secondView_ != nullptr) RemoveScreen();
      break;
    case EventType::OrientationChanged:
      // Orientation changes are no longer watched once the application terminates.
      if (!terminated_) DidRotate(event.key);
      break;
    case EventType::MusicStateChanged: break;
  }
}

// Drops orientations that are unsupported or not allowed. With only 1 | 2 allowed, device
// orientation 3 has mask 4, and 4 & 3 is 0, so nothing is sent. Values outside the table count as
// unknown. Mask 0 passes the test, so face up and face down still send their codes.
void AppDelegate::DidRotate(int32_t deviceOrientation) {
  if (deviceOrientation < 0 || deviceOrientation >= static_cast<int32_t>(std::size(kOrientations))) deviceOrientation = 0;
  const OrientationEntry& entry = kOrientations[deviceOrientation];
  uint32_t supported = AllowedOrientations(supportedOrientations_);
  uint32_t allowed = AllowedOrientations(settings_.orientations);
  if ((entry.mask & supported & allowed) != entry.mask) return;
  if (entry.mask != 0 && app_ != nullptr) app_->SetOrientationMask(entry.mask);
  Framework::Get().GetEventManager().SendEvent(MakeEvent(OrientationEvent{kEventOrientation, 0, entry.code}));
}

// ---- Screens

bool AppDelegate::Prepare(int32_t screen) {
  GenericGLView* view = GetView(screen);
  return view != nullptr && view->Bind();
}

bool AppDelegate::Present(int32_t screen) {
  GenericGLView* view = GetView(screen);
  return view != nullptr && view->Flush();
}

int64_t AppDelegate::GetFrameBufferAtScreenIndex(int32_t screen) const {
  GenericGLView* view = GetView(screen);
  return view != nullptr && view->IsReady() ? static_cast<int64_t>(view->GetFramebuffer()) : -1;
}

void AppDelegate::GetWindowSizeAtScreenIndex(int32_t screen, int32_t* width, int32_t* height) const {
  GenericGLView* view = GetView(screen);
  *width = view != nullptr ? view->GetWidth() : 0;
  *height = view != nullptr ? view->GetHeight() : 0;
}

// Answers 2 for a display in use, 1 for one that is present but has no view yet, and 0 for none.
// The main screen is 2 even before its view exists. ServeDisplayRequests relies on this: it adds
// only at 1 and removes only at 2.
int32_t AppDelegate::GetDisplayStatus(int32_t index) const {
  if (index == 0) return 2;
  if (index != 1) return 0;
  if (secondView_ != nullptr) return 2;
  return multipleScreens_ && host_.GetDisplayCount() > 1 ? 1 : 0;
}

void AppDelegate::ConnectDisplay(int32_t index) {
  if (index != 1) return;
  // One slot holds the request, so a later call replaces an earlier one not yet served. Off the
  // main thread it waits for the next OnDisplayLink.
  displayRequest_ = 1;
  if (ThreadRegistry::Get().IsMainThread()) ServeDisplayRequests();
}

void AppDelegate::DisconnectDisplay(int32_t index) {
  if (index != 1) return;
  displayRequest_ = 2;
  if (ThreadRegistry::Get().IsMainThread()) ServeDisplayRequests();
}

void AppDelegate::ServeDisplayRequests() {
  switch (displayRequest_.exchange(0)) {
    case 1:
      if (GetDisplayStatus(1) == 1) AddScreen(1);
      break;
    case 2:
      if (GetDisplayStatus(1) == 2) RemoveScreen();
      break;
    default: break;
  }
}

// Opens the second display after asking the event listeners which mode to use, with the smallest
// as the proposal. An existing second view is removed first, so listeners hear of its
// disconnection before the new request.
void AppDelegate::AddScreen(int32_t index) {
  if (secondView_ != nullptr) RemoveScreen();
  if (index != 1 || info_.contextVersion == 0) return;
  std::vector<kovo::host::DisplayMode> listed = host_.GetDisplayModes(index);
  std::vector<kovo::host::DisplayMode> modes;
  for (size_t i = 0; i < listed.size(); ++i) {
    Print("Screen mode #%d %fx%f", static_cast<int>(i), static_cast<double>(listed[i].width),
          static_cast<double>(listed[i].height));
    // The event carries sizes as uint16_t, so larger modes are left out. Dropping entries
    // renumbers the rest: modeIndex refers to modes, not to listed.
    if (modes.size() < kMaxDisplayModes && listed[i].width > 0 && listed[i].height > 0 &&
        listed[i].width <= 0xFFFF && listed[i].height <= 0xFFFF) {
      modes.push_back(listed[i]);
    }
  }
  if (modes.empty()) {
    Report("AppDelegate: display %d has no usable mode", index);
    return;
  }
  size_t smallest = 0;
  for (size_t i = 1; i < modes.size(); ++i) {
    // int64_t is needed: 65535 * 65535 is 4294836225, past the range of int32_t. Of 1920 by 1080
    // and 1280 by 720 the second wins with 921600 pixels; equal areas keep the earlier one.
    if (int64_t{modes[i].width} * modes[i].height < int64_t{modes[smallest].width} * modes[smallest].height) smallest = i;
  }
  DisplayEvent request{kEventDisplay, 0, index, kDisplayRequest, static_cast<uint16_t>(modes[smallest].width),
                       static_cast<uint16_t>(modes[smallest].height), static_cast<int32_t>(smallest)};
  CoreEvent::DataType record = MakeEvent(request);
  EventManager& events = Framework::Get().GetEventManager();
  // The request is answered in place: modeIndex may come back changed in the record, so the record
  // is copied back before the index is checked. A refused event or an index outside modes leaves
  // the display unused.
  bool accepted = events.SendEvent(record);
  std::memcpy(&request, &record, sizeof(request));
  if (!accepted || request.modeIndex < 0 || request.modeIndex >= static_cast<int32_t>(modes.size())) {
    Print("User abort usage of second display");
    return;
  }
  const kovo::host::DisplayMode& mode = modes[static_cast<size_t>(request.modeIndex)];
  secondView_ = std::make_unique<GenericGLView>(host_, 1, false);
  secondView_->SetCreationSettings(settings_);
  if (!secondView_->Init(mode.width, mode.height)) Report("AppDelegate: the second view has no framebuffers");
  if (mainView_ != nullptr) mainView_->Bind();
  Print("Second window created: %fx%f", static_cast<double>(mode.width), static_cast<double>(mode.height));
  events.PostEvent(MakeEvent(DisplayEvent{kEventDisplay, 0, index, kDisplayConnected, static_cast<uint16_t>(mode.width),
                                          static_cast<uint16_t>(mode.height), request.modeIndex}));
}

void AppDelegate::RemoveScreen() {
  EventManager& events = Framework::Get().GetEventManager();
  // Sent while the second view still exists, so that listeners can let go of it; the removed event
  // follows once the view is gone.
  events.SendEvent(MakeEvent(DisplayEvent{kEventDisplay, 0, 1, kDisplayDisconnected, 0, 0, -1}));
  secondView_.reset();
  Print("Second window destroyed");
  events.PostEvent(MakeEvent(DisplayEvent{kEventDisplay, 0, 1, kDisplayRemoved, 0, 0, -1}));
}

// ---- Keyboard and Wi-Fi

void AppDelegate::UpdateKeyboard(bool show, const std::u32string& text, int32_t textId) {
  if (show) {
    // Asking again for the field already shown keeps what the user has typed; another textId
    // replaces the text.
    if (fieldActive_ && fieldTextId_ == textId) return;
    Print("Showing Keyboard...");
    fieldText_ = text;
    fieldActive_ = true;
    fieldTextId_ = textId;
    host_.StartTextInput();
  } else {
    Print("Hiding Keyboard...");
    fieldActive_ = false;
    host_.StopTextInput();
  }
}

// Replays the whole field instead of one key: enough erases to clear the old text, then each
// character in order. After a backspace the old text was one longer than the new, which the 5
// extra erases cover. "ab" gives 7 erases and 2 characters.
void AppDelegate::KeyPressed() {
  EventManager& events = Framework::Get().GetEventManager();
  InputDevice* keyboard = &Framework::Get().GetInputManager().GetKeyboard();
  uint64_t now = GetEventTime();
  for (size_t i = 0; i < fieldText_.size() + 5; ++i) {
    events.PostEvent(MakeEvent(TextInputEvent{kEventTextInput, 0, keyboard, now, 0, kKeyErase}));
  }
  for (char32_t character : fieldText_) {
    uint32_t code = static_cast<uint32_t>(character);
    events.PostEvent(MakeEvent(TextInputEvent{kEventTextInput, 0, keyboard, now, code, FindKeyCode(code)}));
  }
}

void AppDelegate::TextFieldShouldReturn() {
  InputDevice* keyboard = &Framework::Get().GetInputManager().GetKeyboard();
  Framework::Get().GetEventManager().PostEvent(
      MakeEvent(TextInputEvent{kEventTextInput, 0, keyboard, GetEventTime(), 0, kKeyReturn}));
  Print("return key");
}

// Called from each OnDisplayLink, but the counter rises only when the name differs from the last
// one; connecting and losing the network count as changes too.
void AppDelegate::ReachabilityChanged() {
  std::string ssid = host_.GetWifiName();
  if (ssid == lastSsid_) return;
  PropertyMap& properties = Framework::Get().GetProperties();
  properties.SetInt("session.wifiChanges", properties.GetInt("session.wifiChanges", 0) + 1, 11);
  if (!lastSsid_.empty() && !ssid.empty()) {
    Print("[net] wifi changed ssid from %s to %s", lastSsid_.c_str(), ssid.c_str());
  } else if (!ssid.empty()) {
    Print("[net] connected to wifi %s", ssid.c_str());
  } else {
    Print("[net] wifi lost (was %s)", lastSsid_.c_str());
  }
  lastSsid_ = ssid;
}

// ---- Modal alerts

namespace {

// Lives on the waiting worker's stack; answer and done are written under the queue's mutex.
struct AlertHandOver {
  kovo::host::AlertRequest request;
  int32_t answer = -1;
  bool done = false;
};

// Workers queue their alerts here and wait on the condition; the main thread serves them.
struct AlertQueue {
  Mutex mutex;
  Condition answered{mutex};
  std::deque<AlertHandOver*> waiting;
  Mutex oneAtATime;  // taken by workers only: the main thread never blocks on it
};

AlertQueue& GetAlertQueue() {
  // Never deleted, so a worker still waiting when the process exits does not lose its mutex.
  static AlertQueue* queue = new AlertQueue;
  return *queue;
}

int32_t ShowOnMainThread(kovo::host::Host& host, const kovo::host::AlertRequest& request) {
  if (request.buttons.empty()) return -1;
  AppDelegate* delegate = AppDelegate::GetShared();
  // The flag keeps DrawView and the update thread from starting frames while the alert is up; a
  // frame the update thread already began still finishes.
  if (delegate != nullptr) delegate->SetShowingModal(true);
  int answer = host.RunAlert(request);
  if (delegate != nullptr) delegate->SetShowingModal(false);
  return answer < 0 || answer >= static_cast<int>(request.buttons.size()) ? -1 : answer;
}

}  // namespace

void ModalAlert::ServeWaiting(kovo::host::Host& host) {
  AlertQueue& queue = GetAlertQueue();
  for (;;) {
    queue.mutex.Lock();
    if (queue.waiting.empty()) {
      queue.mutex.Unlock();
      return;
    }
    AlertHandOver* handOver = queue.waiting.front();
    queue.waiting.pop_front();
    queue.mutex.Unlock();
    int32_t answer = ShowOnMainThread(host, handOver->request);
    // The worker may return and take the hand-over with it once done is set and the mutex
    // released, so both fields are written under the lock and nothing touches the object
    // afterwards.
    queue.mutex.Lock();
    handOver->answer = answer;
    handOver->done = true;
    queue.answered.Broadcast();
    queue.mutex.Unlock();
  }
}

int32_t ModalAlert::ShowModal(const std::string& title, const std::string& message, const std::string& cancel,
                              const std::vector<std::string>& others) {
  kovo::host::AlertRequest request{title, message, {}};
  // The cancel button comes first and so has index 0: with cancel "No" and others "Yes" and
  // "Later", "Later" is 2. An empty cancel text adds no button, and "Later" becomes 1.
  if (!cancel.empty()) request.buttons.push_back(cancel);
  for (const std::string& other : others) request.buttons.push_back(other);
  if (request.buttons.empty()) return -1;
  AppDelegate* delegate = AppDelegate::GetShared();
  if (delegate == nullptr) {
    Report("ModalAlert: no application shell to show \"%s\"", title.c_str());
    return -1;
  }
  if (ThreadRegistry::Get().IsMainThread()) {
    // The main thread cannot wait in the queue it serves itself, so it shows its alert directly,
    // after those the workers have queued.
    ServeWaiting(delegate->GetHost());
    return ShowOnMainThread(delegate->GetHost(), request);
  }
  AlertQueue& queue = GetAlertQueue();
  // Held until the answer is in, so alerts from workers go one after another. The main thread must
  // stay out of this lock: it would block on a worker that is waiting for it.
  queue.oneAtATime.Lock();
  AlertHandOver handOver;
  handOver.request = std::move(request);
  queue.mutex.Lock();
  queue.waiting.push_back(&handOver);
  while (!handOver.done) queue.answered.Wait(0);
  queue.mutex.Unlock();
  queue.oneAtATime.Unlock();
  return handOver.answer;
}

}  // namespace zkf
