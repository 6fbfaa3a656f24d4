// EGL plumbing shared by the hosts: the surfaceless display of headless runs, the display SDL
// made, and contexts made current without a surface (worker threads, headless drawing).
#pragma once

#include <string>
#include <vector>

namespace kovo::host {

struct GlContext {
  void* egl = nullptr;  // EGLContext
  bool isMain = false;
};

// Keeps the GL driver's modules that are loaded now (Mesa's EGL and GLX vendor libraries, its DRI
// or gallium driver, the dispatch table, LLVM) loaded until the process ends, although Mesa
// unloads its driver at eglTerminate and at exit, so that leak reports taken at exit can name the
// module of each frame. The sanitizer builds do this whenever a display is opened or adopted.
// Returns the paths of the modules kept.
std::vector<std::string> KeepDriverModulesLoaded();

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
