// The SDL2 host: a fixed-size portrait window with an OpenGL ES 2.0 context over EGL.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "host/drawable.h"
#include "host/egl_display.h"
#include "host/host.h"
#include "host/host_log.h"

namespace kovo::host {

namespace {

// Tilt added per arrow-key press of the fake accelerometer, in g.
constexpr float kTiltStep = 0.1f;
// The mouse acts as this touch.
constexpr int kMouseTouchId = 0;

// SDL-backed host: CreateWindow makes the window and main context, the drawable is rendered into
// and then copied to the window by PresentDrawable, and PollEvent turns SDL events into host
// events through Translate. Sizes and touch positions are reported in the points of m_settings,
// whatever size the window really has.
class SdlHost : public Host {
 public:
  explicit SdlHost(const HostSettings& settings) : Host(settings) {}
  ~SdlHost() override;

  bool Start(std::string* error);

  bool IsHeadless() const override { return false; }
  bool CreateWindow() override;
  bool HasGraphics() const override { return m_context != nullptr; }
  // Null until CreateWindow has obtained a context, since m_main.egl is filled in last.
  GlContext* GetMainContext() override { return m_main.egl != nullptr ? &m_main : nullptr; }
  GlContext* CreateSharedContext(GlContext* share) override;
  bool MakeCurrent(GlContext* context) override;
  void DestroyContext(GlContext* context) override;
  void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
  bool CreateDrawable(int width, int height, bool rgb565, unsigned* framebuffer) override;
  void DestroyDrawable() override { m_drawable.Destroy(); }
  bool PresentDrawable() override;
  bool PollEvent(Event* event) override;
  // SDL returns a negative number on error, so callers still see at least one display.
  int GetDisplayCount() const override { return std::max(1, SDL_GetNumVideoDisplays()); }
  std::vector<DisplayMode> GetDisplayModes(int display) const override {
    std::vector<DisplayMode> modes;
    // A negative count (an SDL error) skips the loop and gives an empty list. Only width and
    // height are kept, so modes that differ just in refresh rate or pixel format appear as
    // repeated sizes.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(display, i, &mode) == 0) modes.push_back({mode.w, mode.h});
    }
    return modes;
  }
  int RunAlert(const AlertRequest& request) override;
  void StartTextInput() override { SDL_StartTextInput(); }
  void StopTextInput() override { SDL_StopTextInput(); }
  bool IsTextInputActive() const override { return SDL_IsTextInputActive() == SDL_TRUE; }
  std::unique_ptr<AudioOutput> OpenAudioOutput(const AudioFormat& format) override;

 private:
  // False means that the event holds nothing for the caller, even if it was acted on here, as with
  // audio devices and tilt keys.
  bool Translate(const SDL_Event& in, Event* out);
  // A mouse position in the window's own points as the screen's points (the window may have been
  // given another size than the one asked for).
  void ToScreenPoints(int x, int y, Event* out) const;
  // Gives a finger the same small id from press to lift; release frees the id after this call.
  int TouchIdFor(SDL_FingerID finger, bool release);

  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  // Handle for the window's own context. It is a member whose address is handed out, so
  // DestroyContext must not delete it.
  GlContext m_main;
  EglDisplay m_egl;
  Drawable m_drawable;
  // Fingers now touching, with the touch ids given to them.
  std::map<SDL_FingerID, int> m_fingers;
  bool m_mouseDown = false;
  bool m_started = false;
  // Set once a termination signal has been reported, so that it is reported a single time.
  bool m_terminateSent = false;
};

// Teardown runs in reverse order of creation. The context is made current first so that the
// drawable is destroyed in the context it was created in, then it is released and deleted while
// its window still exists.
SdlHost::~SdlHost() {
  if (m_context != nullptr) {
    SDL_GL_MakeCurrent(m_window, m_context);
    m_drawable.Destroy();
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
  }
  if (m_window != nullptr) {
    SDL_DestroyWindow(m_window);
  }
  if (m_started) {
    SDL_Quit();
  }
}

// The hints must be set before SDL_Init, because the video driver is chosen and loaded there. On
// failure *error holds SDL's message and m_started stays false, so the destructor skips SDL_Quit.
bool SdlHost::Start(std::string* error) {
  // Under X11 (and Xvfb) only EGL gives an OpenGL ES context on Mesa; GLX fails with GLXBadFBConfig.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  // Both conversions are off so that one press does not arrive twice, once as a finger and once as
  // a mouse button.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // Only the window systems the environment names (SDL_VIDEODRIVER still wins): without this SDL
  // falls back to the console's display when the named one cannot be opened, and no window shows.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  const bool hasWayland = wayland != nullptr && wayland[0] != '\0';
  const bool hasX11 = x11 != nullptr && x11[0] != '\0';
  // With both variables set SDL tries "wayland" first and then "x11". An empty variable counts as
  // unset, and with neither set SDL makes its own choice.
  if (hasWayland || hasX11) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, hasWayland ? (hasX11 ? "wayland,x11" : "wayland") : "x11");
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = SDL_GetError();
    return false;
  }
  m_started = true;
  return true;
}

std::unique_ptr<AudioOutput> SdlHost::OpenAudioOutput(const AudioFormat& format) {
  // The device is dropped if it cannot open the format, and the base class's output takes its
  // place.
  std::unique_ptr<AudioOutput> device = CreateSdlAudioOutput();
  if (device->Open(format)) {
    return device;
  }
  // No sound card: the program runs on in silence.
  return Host::OpenAudioOutput(format);
}

bool SdlHost::CreateWindow() {
  // A repeated call creates nothing and reports whether the first one got a context. After a
  // failed window creation m_window is still null, so a later call tries again.
  if (m_window != nullptr) {
    return m_context != nullptr;
  }
  // SDL reads these attributes when it creates the window and the context, so they have to come
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  m_window = SDL_CreateWindow(m_settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              m_settings.windowWidth, m_settings.windowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (m_window == nullptr) {
    LogFormat("window cannot be created: %s", SDL_GetError());
    return false;
  }
  m_context = SDL_GL_CreateContext(m_window);
  if (m_context == nullptr) {
    LogFormat("OpenGL ES 2.0 context cannot be created: %s", SDL_GetError());
    return false;
  }
  SDL_GL_MakeCurrent(m_window, m_context);
  SDL_GL_SetSwapInterval(m_settings.vsync ? 1 : 0);
  std::string error;
  // Needs the context made current above. A failure here is logged but does not fail the window:
  // the main context works without shared ones.
  if (!m_egl.AdoptCurrent(&error)) {
    LogFormat("shared contexts unavailable: %s", error.c_str());
  }
  // SDL was told to use EGL, so its context handle can serve as the share context in
  // CreateSharedContext.
  m_main.egl = m_context;
  m_main.isMain = true;
  // SDL2 can switch text input on by itself when video starts; stopping it makes IsTextInputActive
  // false until StartTextInput is called.
  SDL_StopTextInput();
  return true;
}

GlContext* SdlHost::CreateSharedContext(GlContext* share) {
  // A null share means sharing with the main context.
  void* context = m_egl.CreateContext(share != nullptr ? share->egl : m_main.egl);
  if (context == nullptr) {
    return nullptr;
  }
  // The caller holds this object until it passes it to DestroyContext, which deletes it.
  GlContext* result = new GlContext;
  result->egl = context;
  return result;
}

// The main context is bound together with the window's surface, so it goes through SDL; shared
// contexts have no surface and go through m_egl. Null releases the main context from the calling
// thread.
bool SdlHost::MakeCurrent(GlContext* context) {
  if (context == nullptr) {
    return SDL_GL_MakeCurrent(m_window, nullptr) == 0;
  }
  if (context->isMain) {
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
  }
  return m_egl.MakeCurrentSurfaceless(context->egl);
}

void SdlHost::DestroyContext(GlContext* context) {
  if (context == nullptr || context->isMain) {
    return;
  }
  m_egl.DestroyContext(context->egl);
  delete context;
}

bool SdlHost::CreateDrawable(int width, int height, bool rgb565, unsigned* framebuffer) {
  // *framebuffer is left untouched when there is no context or the drawable cannot be made.
  if (m_context == nullptr || !m_drawable.Create(width, height, rgb565)) {
    return false;
  }
  *framebuffer = m_drawable.GetFramebuffer();
  return true;
}

bool SdlHost::PresentDrawable() {
  if (m_context == nullptr) {
    return false;
  }
  int width = 0;
  int height = 0;
  // The size is asked for at each present, in pixels, so the picture fits the window even if its
  // size is not the one requested.
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  if (!m_drawable.DrawToWindow(width, height)) {
    return false;
  }
  SDL_GL_SwapWindow(m_window);
  return true;
}

// For example, fingers A and B get ids 1 and 2; when A lifts, 1 is free again and the next finger
// gets 1 while B keeps 2. A lift from an unknown finger still gets an id, which is dropped at
// once.
int SdlHost::TouchIdFor(SDL_FingerID finger, bool release) {
  auto found = m_fingers.find(finger);
  int id = 0;
  if (found != m_fingers.end()) {
    id = found->second;
  } else {
    // The smallest id not in use; 0 is kept for the mouse.
    for (id = kMouseTouchId + 1;; ++id) {
      bool used = false;
      for (const auto& entry : m_fingers) {
        used = used || entry.second == id;
      }
      if (!used) {
        break;
      }
    }
    m_fingers[finger] = id;
  }
  // Erased after the id was read, so the Ended event carries the same id as its Began.
  if (release) {
    m_fingers.erase(finger);
  }
  return id;
}

#if SDL_VERSION_ATLEAST(2, 0, 14)
namespace {
DeviceOrientation ToDeviceOrientation(int orientation) {
  switch (orientation) {
    case SDL_ORIENTATION_PORTRAIT: return DeviceOrientation::Portrait;
    case SDL_ORIENTATION_PORTRAIT_FLIPPED: return DeviceOrientation::PortraitUpsideDown;
    case SDL_ORIENTATION_LANDSCAPE: return DeviceOrientation::LandscapeLeft;
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return DeviceOrientation::LandscapeRight;
    // Covers SDL_ORIENTATION_UNKNOWN and values that this switch does not list.
    default: return DeviceOrientation::Unknown;
  }
}
}  // namespace
#endif

bool SdlHost::Translate(const SDL_Event& in, Event* out) {
  *out = Event{};
  switch (in.type) {
    case SDL_QUIT:
      out->type = EventType::Terminate;
      return true;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
      // Passed on to the audio code; the caller of PollEvent sees no event for it.
      ForwardAudioDeviceEvent(in.type == SDL_AUDIODEVICEADDED, in.adevice.iscapture != 0, in.adevice.which);
      return false;
    case SDL_APP_LOWMEMORY:
      out->type = EventType::MemoryWarning;
      return true;
    case SDL_WINDOWEVENT:
      switch (in.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out->type = EventType::ResignActive;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out->type = EventType::BecomeActive;
          return true;
        case SDL_WINDOWEVENT_MINIMIZED:
          out->type = EventType::EnterBackground;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
          out->type = EventType::EnterForeground;
          return true;
        default:
          return false;
      }
#if SDL_VERSION_ATLEAST(2, 0, 14)
    case SDL_DISPLAYEVENT:
      switch (in.display.event) {
        case SDL_DISPLAYEVENT_CONNECTED:
          out->type = EventType::ScreenConnected;
          // For screen events key carries the SDL display index; for orientation changes it
          // carries the DeviceOrientation value.
          out->key = static_cast<int>(in.display.display);
          return true;
        case SDL_DISPLAYEVENT_DISCONNECTED:
          out->type = EventType::ScreenDisconnected;
          out->key = static_cast<int>(in.display.display);
          return true;
        case SDL_DISPLAYEVENT_ORIENTATION:
          out->type = EventType::OrientationChanged;
          out->key = static_cast<int>(ToDeviceOrientation(in.display.data1));
          return true;
        default:
          return false;
      }
#endif
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      out->type = EventType::Touch;
      out->phase = in.type == SDL_FINGERDOWN ? TouchPhase::Began
                   : in.type == SDL_FINGERUP ? TouchPhase::Ended
                                             : TouchPhase::Moved;
      out->touchId = TouchIdFor(in.tfinger.fingerId, in.type == SDL_FINGERUP);
      // SDL gives finger positions as fractions of the window from 0 to 1, so 0.5 with a
      // windowWidth of 320 becomes 160. No ToScreenPoints is needed, as the real window size has
      // already cancelled out.
      out->x = in.tfinger.x * static_cast<float>(m_settings.windowWidth);
      out->y = in.tfinger.y * static_cast<float>(m_settings.windowHeight);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Only the left button acts as a finger, and mouse events that SDL made from touches are
      // dropped because the finger events cover them.
      if (in.button.button != SDL_BUTTON_LEFT || in.button.which == SDL_TOUCH_MOUSEID) {
        return false;
      }
      m_mouseDown = in.type == SDL_MOUSEBUTTONDOWN;
      out->type = EventType::Touch;
      out->phase = m_mouseDown ? TouchPhase::Began : TouchPhase::Ended;
      out->touchId = kMouseTouchId;
      ToScreenPoints(in.button.x, in.button.y, out);
      return true;
    case SDL_MOUSEMOTION:
      // Movement without the button held has no counterpart in touch and is dropped.
      if (!m_mouseDown || in.motion.which == SDL_TOUCH_MOUSEID) {
        return false;
      }
      out->type = EventType::Touch;
      out->phase = TouchPhase::Moved;
      out->touchId = kMouseTouchId;
      ToScreenPoints(in.motion.x, in.motion.y, out);
      return true;
    case SDL_TEXTINPUT:
      out->type = EventType::TextInput;
      out->text = in.text.text;
      return true;
    case SDL_KEYDOWN:
      // Typed characters come through SDL_TEXTINPUT; only keys that produce no text there are
      // handled here.
      switch (in.key.keysym.sym) {
        case SDLK_BACKSPACE:
          out->type = EventType::Key;
          out->key = kKeyBackspace;
          return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          out->type = EventType::Key;
          out->key = kKeyReturn;
          return true;
        case SDLK_F12:  // the memory-warning key of development runs
          out->type = EventType::MemoryWarning;
          return true;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN:
          // Arrow keys change the stored tilt instead of producing an event: left passes -0.1 and
          // right +0.1 as the first argument, up +0.1 and down -0.1 as the second. Key repeat adds
          // further steps while a key is held.
          if (m_settings.fakeAccelerometer) {
            const SDL_Keycode key = in.key.keysym.sym;
            UpdateFakeTilt(key == SDLK_LEFT ? -kTiltStep : (key == SDLK_RIGHT ? kTiltStep : 0.0f),
                           key == SDLK_UP ? kTiltStep : (key == SDLK_DOWN ? -kTiltStep : 0.0f));
          }
          return false;
        default:
          return false;
      }
    default:
      return false;
  }
}

// Scales by requested size over real size: with windowWidth 320 and a window 640 wide, x = 100
// becomes 50. A zero size gives a factor of 1, which avoids dividing by zero.
void SdlHost::ToScreenPoints(int x, int y, Event* out) const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(m_window, &width, &height);
  const float sx = width > 0 ? static_cast<float>(m_settings.windowWidth) / static_cast<float>(width) : 1.0f;
  const float sy = height > 0 ? static_cast<float>(m_settings.windowHeight) / static_cast<float>(height) : 1.0f;
  out->x = static_cast<float>(x) * sx;
  out->y = static_cast<float>(y) * sy;
}

bool SdlHost::PollEvent(Event* event) {
  // Checked ahead of SDL's queue so that pending input cannot delay termination. Without
  // m_terminateSent, a signal that stays set would be returned by every poll and hide all other
  // events.
  if (TerminateSignalled() && !m_terminateSent) {
    m_terminateSent = true;
    *event = Event{};
    event->type = EventType::Terminate;
    return true;
  }
  SDL_Event in;
  // Events without a translation are skipped here, so false means that the queue is empty and a
  // caller can loop until then.
  while (SDL_PollEvent(&in)) {
    if (Translate(in, event)) {
      return true;
    }
  }
  return false;
}

// Blocks until the box is answered and returns the index of the chosen button in request.buttons,
// or -1 if the box cannot be shown or is closed without a choice.
int SdlHost::RunAlert(const AlertRequest& request) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (size_t i = 0; i < request.buttons.size(); ++i) {
    SDL_MessageBoxButtonData button = {};
    button.buttonid = static_cast<int>(i);
    // Borrowed pointer: the request must outlive the box, which it does because SDL_ShowMessageBox
    // returns only after the answer.
    button.text = request.buttons[i].c_str();
    // Escape picks the first button and Return the last: for {"Cancel", "OK"} they give 0 and 1. A
    // single button gets both flags, which is why the second is added with |=.
    if (i == 0) {
      button.flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    if (i + 1 == request.buttons.size()) {
      button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    buttons.push_back(button);
  }
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = m_window;
  box.title = request.title.c_str();
  box.message = request.message.c_str();
  box.numbuttons = static_cast<int>(buttons.size());
  box.buttons = buttons.data();
  int answer = -1;
  if (SDL_ShowMessageBox(&box, &answer) != 0) {
    LogFormat("alert \"%s\" cannot be shown: %s", request.title.c_str(), SDL_GetError());
    return -1;
  }
  return answer;
}

}  // namespace

// Returns null with *error filled in when SDL cannot start. The window is not made here; the
// caller asks for it with CreateWindow.
std::unique_ptr<Host> CreateSdlHost(const HostSettings& settings, std::string* error) {
  auto host = std::make_unique<SdlHost>(settings);
  if (!host->Start(error)) {
    return nullptr;
  }
  return host;
}

}  // namespace kovo::host
