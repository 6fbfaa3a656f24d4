#include "host/egl_display.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
  for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
    const bool startsWord = at == list || at[-1] == ' ';
    const bool endsWord = at[length] == '\0' || at[length] == ' ';
    if (startsWord && endsWord) {
      return true;
    }
  }
  return false;
}

// The GL driver's own modules, by file name: glvnd's Mesa vendor libraries for EGL and GLX, the
// shared dispatch table, the DRI drivers (swrast_dri.so, iris_dri.so, ...) or the single gallium
// library of newer Mesa, and llvmpipe's code generator.
#define KOVO_GL_DRIVER_MODULES(X) \
  X("libEGL_mesa.so") X("libGLX_mesa.so") X("libglapi.so") X("_dri.so") X("libgallium") X("libLLVM")
#define KOVO_NAME_ENTRY(name) name,
const char* const kDriverModuleNames[] = {KOVO_GL_DRIVER_MODULES(KOVO_NAME_ENTRY)};

bool IsDriverModule(const char* path) {
  for (const char* name : kDriverModuleNames) {
    if (std::strstr(path, name) != nullptr) {
      return true;
    }
  }
  return false;
}

#if defined(__SANITIZE_ADDRESS__)
#define KOVO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVO_LEAK_CHECKED 1
#endif
#endif

#if defined(KOVO_LEAK_CHECKED)
constexpr bool kKeepDriverLoaded = true;
#else
constexpr bool kKeepDriverLoaded = false;
#endif

}  // namespace

std::vector<std::string> KeepDriverModulesLoaded() {
  std::vector<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && IsDriverModule(info->dlpi_name)) {
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &loaded);
  std::vector<std::string> kept;
  for (const std::string& path : loaded) {
    // A reference that is never dropped, on a module marked never to be unloaded.
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr) {
      kept.push_back(path);
    }
  }
  return kept;
}

EglDisplay::~EglDisplay() {
  if (m_display != nullptr && m_owned) {
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(m_display);
    eglReleaseThread();
  }
}

bool EglDisplay::OpenSurfaceless(std::string* error) {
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
  if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0) {
    eglTerminate(display);
    *error = EglError("eglChooseConfig");
    return false;
  }
  m_display = display;
  m_config = config;
  m_owned = true;
  if (kKeepDriverLoaded) {
    KeepDriverModulesLoaded();
  }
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
  if (kKeepDriverLoaded) {
    KeepDriverModulesLoaded();
  }
  return true;
}

void* EglDisplay::CreateContext(void* share) {
  if (m_display == nullptr) {
    return nullptr;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(m_display, m_config, share != nullptr ? share : EGL_NO_CONTEXT, attributes);
  return context == EGL_NO_CONTEXT ? nullptr : context;
}

bool EglDisplay::MakeCurrentSurfaceless(void* context) {
  if (m_display == nullptr) {
    return false;
  }
  return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, context != nullptr ? context : EGL_NO_CONTEXT) ==
         EGL_TRUE;
}

void EglDisplay::DestroyContext(void* context) {
  if (m_display != nullptr && context != nullptr) {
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

#if defined(KOVO_LEAK_CHECKED)
// Leak reports of the sanitizer builds ignore the allocations that the GL driver makes for itself
// and never frees (its one-time initialisation leaks on some CPUs), and the D-Bus buffers that
// SDL's display connection leaves behind. A pattern matches when any frame of the allocation's
// stack lies in a module of that name, so only leaks whose stack passes through those libraries
// are hidden; our own code is linked statically into every executable, so a leak of ours shows
// only our frames and stays fatal.
//
// Frames of a module that was unloaded before the report print as "<unknown module>" and match
// no pattern at all, so "leak:<unknown module>" would hide nothing. Mesa unloads its driver at
// eglTerminate and at exit; the displays above therefore keep the driver's modules loaded, and
// their frames resolve to the names below.
#define KOVO_LEAK_LINE(name) "leak:" name "\n"
extern "C" const char* __lsan_default_suppressions() {
  return KOVO_GL_DRIVER_MODULES(KOVO_LEAK_LINE) "leak:libdbus-1.so\n";
}

// With the driver kept loaded, the sanitizer's bookkeeping of dynamic TLS blocks (which it takes
// from __tls_get_addr calls) gives the leak scan a bogus range for a driver module and the scan
// crashes. Dynamic TLS blocks are heap blocks reachable from each thread's own TLS area, so the
// scan still finds the pointers they hold without that bookkeeping.
extern "C" const char* __lsan_default_options() {
  return "intercept_tls_get_addr=0";
}
#endif
