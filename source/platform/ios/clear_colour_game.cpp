/*
 * Clears the window to one colour and presents it, holding about 30 frames a second when pacing is
 * on. The services object creates the game, then passes it the render window when the shell
 * installs its render device. InitGame asks that window for a surface, and Update draws only once
 * that has succeeded, so the window has to arrive before InitGame runs.
 */
#include "source/platform/ios/clear_colour_game.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <thread>

#include "host/host_log.h"
#include "host/host.h"
#include "source/platform/ios/gl_window.h"

namespace {

// Whole microseconds: 1000000 / 30 gives 33333.
constexpr int64_t kFrameUs = 1000000 / 30;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool ClearColourServices::InstallRenderDevice(kovo::video::Window& window) {
  // The shell installs its own render window, a GLWindow.
  if (m_game != nullptr) {
    // The cast gives null for any other kind of window, and the game then runs without drawing.
    m_game->SetRenderWindow(dynamic_cast<kovo::ios::GLWindow*>(&window));
  }
  return StandardShellServices::InstallRenderDevice(window);
}

bool ClearColourGame::InitGame() {
  kovo::ios::GLWindow* window = m_window;
  if (window != nullptr && m_host != nullptr && m_host->HasGraphics()) {
    // The surface the game asks for: the screen's size, RGBA8 with 24-bit depth and 8-bit stencil.
    kovo::video::WindowDesc desc;
    desc.colour = 2;
    desc.depth = 2;
    desc.stencil = 2;
    m_surfaceReady = window->SetDesc(desc);
    if (!m_surfaceReady) {
      kovo::host::LogLine("the drawing surface could not be made; frames will not be drawn");
    }
  }
  // Set even when no surface was made, so Update still paces the loop.
  m_initialised = true;
  m_nextDeadlineUs = NowUs() + kFrameUs;
  return true;
}

void ClearColourGame::Update() {
  kovo::ios::GLWindow* window = m_window;
  if (!m_noRender && m_surfaceReady && window != nullptr && window->MakeCurrent()) {
    uint32_t width = 0;
    uint32_t height = 0;
    window->GetSize(&width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, window->GetRenderFramebuffer());
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glClearColor(static_cast<float>((m_rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((m_rgb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(m_rgb & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    window->Present();
    ++m_framesDrawn;
  }
  if (m_paced) {
    const int64_t now = NowUs();
    if (m_nextDeadlineUs > now) {
      std::this_thread::sleep_for(std::chrono::microseconds(m_nextDeadlineUs - now));
      // Steps from the old deadline, not from now, so that small oversleeps do not add up.
      m_nextDeadlineUs += kFrameUs;
    } else {
      // A late frame restarts the schedule, so lost time is not chased with a burst of unpaced
      // frames.
      m_nextDeadlineUs = now + kFrameUs;
    }
  }
}
