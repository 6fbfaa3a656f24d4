/*
 * Obtains an EGL display and configuration, then makes OpenGL ES 2.0 contexts from them that can
 * be current without a surface. One of OpenSurfaceless and AdoptCurrent has to succeed before
 * contexts can be created. The first opens a display that this object owns and shuts down, the
 * second borrows the one already current on the calling thread. The display and configuration are
 * stored after the last check, so a failed attempt leaves the members as they were.
 */
#include "source/platform/host/egl_display.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace kovo::host {

namespace {

std::string EglError(const char* what) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s failed (EGL error 0x%x)", what, static_cast<unsigned>(eglGetError()));
  return text;
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) {
    return false;
  }
  const size_t length = std::strlen(name);
  // A plain substring search would also accept longer names: "EGL_KHR_image" occurs inside
  // "EGL_KHR_image_base", but the character after it is an underscore, so the search goes on. The
  // character before a match is read only when the match is not at the start of the list.
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
    const bool startsWord = at == list || at[-1] == ' ';
    const bool endsWord = at[length] == '\0' || at[length] == ' ';
    if (startsWord && endsWord) {
      return true;
    }
  }
  return false;
}

}  // namespace

EglDisplay::~EglDisplay() {
  // An adopted display belongs to whoever made it, and terminating it here would take the window's
  // contexts away.
  if (m_display != nullptr && m_owned) {
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(m_display);
    eglReleaseThread();
  }
}

bool EglDisplay::OpenSurfaceless(std::string* error) {
  // Querying with no display returns the client extensions, which can be known before any display
  // exists. The result may be null, which HasExtension treats as an empty list.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    return false;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    *error = "eglGetPlatformDisplayEXT is missing";
    return false;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    *error = EglError("eglInitialize of the surfaceless display");
    return false;
  }
  // MakeCurrentSurfaceless passes no surfaces, which EGL accepts only with this extension.
  if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    eglTerminate(display);
    *error = "EGL display cannot make contexts current without a surface";
    return false;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                               EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The call can succeed and match nothing, so the count is checked as well.
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0) {
    eglTerminate(display);
    *error = EglError("eglChooseConfig");
    return false;
  }
  m_display = display;
  m_config = config;
  m_owned = true;
  return true;
}

bool EglDisplay::AdoptCurrent(std::string* error) {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLContext context = eglGetCurrentContext();
  if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT) {
    *error = "no current EGL context to share with";
    return false;
  }
  EGLint configId = 0;
  eglQueryContext(display, context, EGL_CONFIG_ID, &configId);
  // Choosing by EGL_CONFIG_ID makes EGL ignore other criteria, so this finds the very
  // configuration of the current context. Contexts made later are then compatible enough to share
  // objects with it.
  const EGLint attributes[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0) {
    *error = EglError("eglChooseConfig of the window's configuration");
    return false;
  }
  m_display = display;
  m_config = config;
  m_owned = false;
  return true;
}

void* EglDisplay::CreateContext(void* share) {
  if (m_display == nullptr) {
    return nullptr;
  }
  // The bound API is a per-thread setting, and this may run on a thread other than the one that
  // opened the display.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(m_display, m_config, share != nullptr ? share : EGL_NO_CONTEXT, attributes);
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

bool EglDisplay::MakeCurrentSurfaceless(void* context) {
  if (m_display == nullptr) {
    return false;
  }
  // A null context releases whatever is current on the calling thread.
  return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context != nullptr ? context : EGL_NO_CONTEXT) ==
         EGL_TRUE;
}

void EglDisplay::DestroyContext(void* context) {
  if (m_display != nullptr && context != nullptr) {
    // EGL puts off destroying a context while it is current, so it is released first. The check
    // covers the calling thread; a context current on another thread must be released there.
    if (eglGetCurrentContext() == context) {
      eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(m_display, context);
  }
}

void* EglDisplay::GetProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace kovo::host
