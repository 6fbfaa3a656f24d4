// EGL plumbing shared by the hosts: the surfaceless display of headless runs, the display SDL
// made, and contexts made current without a surface (worker threads, headless drawing).
#pragma once

#include <string>

namespace kovo::host {

struct GlContext {
  void* egl = nullptr;  // EGLContext
  bool isMain = false;
};

class EglDisplay {
 public:
  ~EglDisplay();

  // Mesa's surfaceless platform: a real OpenGL ES context with no display at all.
  bool OpenSurfaceless(std::string* error);
  // Takes the display and configuration of the context current on this thread (made by SDL).
  bool AdoptCurrent(std::string* error);
  bool IsOpen() const { return m_display != nullptr; }

  // An OpenGL ES 2.0 context of the display's configuration, sharing objects with share.
  void* CreateContext(void* share);
  bool MakeCurrentSurfaceless(void* context);
  void DestroyContext(void* context);
  void* GetProcAddress(const char* name);

 private:
  void* m_display = nullptr;
  void* m_config = nullptr;
  bool m_owned = false;
};

}  // namespace kovo::host
