/*
 * Runs the host without a window: events, alert answers, motion and display modes come from values
 * set beforehand, and drawing goes to an offscreen framebuffer through surfaceless EGL contexts.
 * CreateWindow has to set up m_egl before contexts or a drawable can be made. CreateDrawable then
 * sets m_framebuffer, and while that is 0 nothing is flushed, waited for or read back. Alerts,
 * notifications and presents are recorded as they pass.
 */
#include "host/scripted_host.h"

#include <algorithm>

#include <GLES2/gl2.h>

#include "host/drawable.h"
#include "host/egl_display.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace kovo::host {

// Members are destroyed in reverse order, so the display outlives the drawable.
struct ScriptedHost::Egl {
  EglDisplay display;
  GlContext main;
  Drawable drawable;
};

ScriptedHost::ScriptedHost(const HostSettings& settings) : Host(settings) {
  m_motion = settings.fakeAccelerometer;
  for (int i = 0; i < 3; ++i) {
    m_motionValues[i] = settings.fakeAcceleration[i];
  }
}

ScriptedHost::~ScriptedHost() {
  if (m_egl) {
    if (m_egl->main.egl != nullptr) {
      // GL calls act on the current context, so the main one is made current before the drawable
      // goes, and is destroyed last. Contexts from CreateSharedContext are not tracked here; they
      // have to be given back through DestroyContext before.
      m_egl->display.MakeCurrentSurfaceless(m_egl->main.egl);
      m_egl->drawable.Destroy();
      m_egl->display.DestroyContext(m_egl->main.egl);
    }
  }
}

bool ScriptedHost::CreateWindow() {
  // Counts as success although there is no context, so callers that draw must ask HasGraphics.
  if (!m_settings.withGraphics) {
    return true;
  }
  // A second call keeps the existing context.
  if (m_egl) {
    return m_egl->main.egl != nullptr;
  }
  m_egl = std::make_unique<Egl>();
  std::string error;
  if (!m_egl->display.OpenSurfaceless(&error)) {
    LogFormat("headless drawing unavailable: %s", error.c_str());
    // With m_egl empty HasGraphics is false, and a later call tries again from the start.
    m_egl.reset();
    return false;
  }
  m_egl->main.egl = m_egl->display.CreateContext(nullptr);
  m_egl->main.isMain = true;
  if (m_egl->main.egl == nullptr || !m_egl->display.MakeCurrentSurfaceless(m_egl->main.egl)) {
    LogLine("headless drawing unavailable: no OpenGL ES 2.0 context");
    m_egl.reset();
    return false;
  }
  return true;
}

bool ScriptedHost::HasGraphics() const {
  return m_egl != nullptr && m_egl->main.egl != nullptr;
}

GlContext* ScriptedHost::GetMainContext() {
  return HasGraphics() ? &m_egl->main : nullptr;
}

GlContext* ScriptedHost::CreateSharedContext(GlContext* share) {
  if (!HasGraphics()) {
    return nullptr;
  }
  // Without a share the new context shares with the main one.
  void* context = m_egl->display.CreateContext(share != nullptr ? share->egl : m_egl->main.egl);
  if (context == nullptr) {
    return nullptr;
  }
  GlContext* result = new GlContext;
  result->egl = context;
  return result;
}

bool ScriptedHost::MakeCurrent(GlContext* context) {
  if (!m_egl) {
    return false;
  }
  return m_egl->display.MakeCurrentSurfaceless(context != nullptr ? context->egl : nullptr);
}

void ScriptedHost::DestroyContext(GlContext* context) {
  // The main context is a member of Egl and not allocated by itself, so it must not be deleted
  // here; the destructor ends it.
  if (context == nullptr || context->isMain || !m_egl) {
    return;
  }
  m_egl->display.DestroyContext(context->egl);
  delete context;
}

void* ScriptedHost::GetProcAddress(const char* name) {
  return m_egl ? m_egl->display.GetProcAddress(name) : nullptr;
}

bool ScriptedHost::CreateDrawable(int width, int height, bool rgb565, unsigned* framebuffer) {
  // On failure neither *framebuffer nor the recorded size is written.
  if (!HasGraphics() || !m_egl->drawable.Create(width, height, rgb565)) {
    return false;
  }
  m_framebuffer = m_egl->drawable.GetFramebuffer();
  m_drawableWidth = width;
  m_drawableHeight = height;
  *framebuffer = m_framebuffer;
  return true;
}

void ScriptedHost::DestroyDrawable() {
  if (m_egl) {
    m_egl->drawable.Destroy();
  }
  // The recorded size stays as it was, so it means something only while m_framebuffer is not 0.
  m_framebuffer = 0;
}

bool ScriptedHost::PresentDrawable() {
  // Counted and timed before the check, so that runs without a drawable record their presents too.
  ++m_presents;
  m_lastPresent.wall = std::chrono::steady_clock::now();
  m_lastPresent.processCpuMs = platform::GetProcessCpuMs();
  if (m_framebuffer == 0) return false;
  // A window's buffer swap hands the frame's commands to the rasteriser; without one, a software
  // rasteriser keeps binning frame after frame and draws them all at once when its bins run full,
  // so that one frame in about a hundred pays for the others.
  glFlush();
  return true;
}

void ScriptedHost::WaitForDrawing() {
  // Unlike glFlush, this blocks until the drawing is done.
  if (m_framebuffer != 0) glFinish();
}

bool ScriptedHost::ReadDrawablePixel(int x, int y, uint8_t rgba[4]) {
  // glReadPixels reports no error for a pixel outside the framebuffer and leaves its value
  // undefined, hence the check. y counts from the bottom row, as in GL.
  if (m_framebuffer == 0 || x < 0 || y < 0 || x >= m_drawableWidth || y >= m_drawableHeight) {
    return false;
  }
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // The caller may be drawing into another framebuffer, so its binding is put back.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return glGetError() == GL_NO_ERROR;
}

bool ScriptedHost::ReadDrawablePixels(int* width, int* height, std::vector<uint8_t>* rgba) {
  if (m_framebuffer == 0 || m_drawableWidth <= 0 || m_drawableHeight <= 0) {
    return false;
  }
  // Four bytes a pixel, bottom row first: 320 x 480 gives 614400 bytes. Widening before the
  // product keeps it from overflowing int. At GL's default pack alignment of 4, RGBA rows have no
  // padding.
  rgba->assign(static_cast<size_t>(m_drawableWidth) * static_cast<size_t>(m_drawableHeight) * 4, 0);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
  glReadPixels(0, 0, m_drawableWidth, m_drawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  *width = m_drawableWidth;
  *height = m_drawableHeight;
  return glGetError() == GL_NO_ERROR;
}

void ScriptedHost::QueueEventAt(int64_t frame, const Event& event) {
  m_events.emplace(frame, event);
}

int ScriptedHost::GetDisplayCount() const {
  int count = 1;
  // The highest display number counts, not the number of entries: modes set for display 2 alone
  // give 3, and displays 0 and 1 then get the base class's modes.
  for (const auto& [display, modes] : m_displays) count = std::max(count, display + 1);
  return count;
}

std::vector<DisplayMode> ScriptedHost::GetDisplayModes(int display) const {
  auto it = m_displays.find(display);
  if (it != m_displays.end()) return it->second;
  return Host::GetDisplayModes(display);
}

void ScriptedHost::SetDisplayModes(int display, std::vector<DisplayMode> modes) {
  m_displays[display] = std::move(modes);
}

bool ScriptedHost::PollEvent(Event* event) {
  // Termination goes ahead of the scripted events and is sent once, however long the signal stays
  // set.
  if (TerminateSignalled() && !m_terminateSent) {
    m_terminateSent = true;
    *event = Event{};
    event->type = EventType::Terminate;
    return true;
  }
  auto next = m_events.begin();
  // Events wait until their frame is reached, and a late one is not lost: one set for frame 5 is
  // still given at frame 7. Each call gives a single event.
  if (next == m_events.end() || next->first > m_frame) {
    return false;
  }
  *event = next->second;
  m_events.erase(next);
  return true;
}

int ScriptedHost::RunAlert(const AlertRequest& request) {
  m_shown.push_back(request);
  int answer = m_settings.headlessAlertButton;
  // Queued answers are used up one per alert, in order; the setting answers once none is left.
  if (!m_answers.empty()) {
    answer = m_answers.front();
    m_answers.pop_front();
  }
  // An answer that fits no button becomes the first one: 5 with two buttons gives 0. An alert
  // without buttons gives -1.
  if (answer < 0 || answer >= static_cast<int>(request.buttons.size())) {
    answer = request.buttons.empty() ? -1 : 0;
  }
  LogFormat("alert \"%s\": \"%s\" answered with button %d", request.title.c_str(), request.message.c_str(), answer);
  return answer;
}

uint64_t ScriptedHost::GetFreeDiskSpace(const std::string& folder) {
  // A flag of its own, so that 0 free bytes can be set as well.
  return m_freeSpaceSet ? m_freeSpace : Host::GetFreeDiskSpace(folder);
}

void ScriptedHost::SetMotion(bool present, float x, float y, float z) {
  m_motion = present;
  m_motionValues[0] = x;
  m_motionValues[1] = y;
  m_motionValues[2] = z;
}

bool ScriptedHost::HasAccelerometer() const {
  return m_motion;
}

bool ScriptedHost::ReadMotion(MotionSample* sample) {
  // Without an accelerometer the sample is left untouched.
  if (!m_motion) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    sample->acceleration[i] = m_motionValues[i];
  }
  return true;
}

void ScriptedHost::ScheduleLocalNotification(const LocalNotification& notification) {
  // Recorded here and still passed to the base class.
  m_scheduled.push_back(notification);
  Host::ScheduleLocalNotification(notification);
}

void ScriptedHost::CancelLocalNotifications() {
  m_scheduled.clear();
  // Counts calls, including those with nothing scheduled.
  ++m_cancelCount;
  Host::CancelLocalNotifications();
}

}  // namespace kovo::host
