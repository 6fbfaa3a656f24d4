// The OpenGL ES calls of the game's main thread that fault in memory, for finding which call of a
// slow frame makes a driver map fresh pages (a buffer or texture given new storage, a driver's
// own buffer renewed). Preloaded into the game (LD_PRELOAD), it counts the thread's minor page
// faults and processor time across each draw, clear, flush and storage call, and writes one line
// for each call with at least KOVO_CALL_FAULTS_MIN faults (default 20) to the file named by
// KOVO_CALL_FAULTS:
//
//   frame call-number name arguments faults N cpu-ms T program P framebuffer F
//
// A frame ends at the main thread's glFinish (the frame-time recorder's wait, --frame-times),
// so that frame N here is the game's frame N - 1. With KOVO_CALL_FAULTS_MARK set, each frame's
// end also makes a failing write(-1, "frame N") that `strace -f -k -e trace=mmap,munmap,brk,write`
// shows between the frame's mappings and their stacks.
//
// Build: cc -O2 -shared -fPIC -o gl_call_faults.so gl_call_faults.c -ldl
#define _GNU_SOURCE
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static pthread_t mainThread;
static int haveMain;
static int frame = 1, callNumber;
static long minFaults = 20;
static int mark;
static unsigned program, framebuffer;
static FILE* out;

static double ThreadMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long ThreadFaults(void) {
  struct rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Whether the caller is the game's main thread: the first thread that makes a call.
static int OnMain(void) {
  if (!haveMain) {
    mainThread = pthread_self();
    haveMain = 1;
    const char* path = getenv("KOVO_CALL_FAULTS");
    out = fopen(path != NULL ? path : "gl_call_faults.txt", "w");
    const char* least = getenv("KOVO_CALL_FAULTS_MIN");
    if (least != NULL) minFaults = atol(least);
    mark = getenv("KOVO_CALL_FAULTS_MARK") != NULL;
  }
  return pthread_equal(mainThread, pthread_self());
}

#define WRAP(name, params, args, format, ...)                                                     \
  void name params {                                                                              \
    static void(*real) params;                                                                    \
    if (!real) real = dlsym(RTLD_NEXT, #name);                                                    \
    const int counted = OnMain();                                                                 \
    const double cpuBefore = counted ? ThreadMs() : 0;                                            \
    const long faultsBefore = counted ? ThreadFaults() : 0;                                       \
    real args;                                                                                    \
    if (!counted) return;                                                                         \
    ++callNumber;                                                                                 \
    const long faults = ThreadFaults() - faultsBefore;                                            \
    if (out != NULL && faults >= minFaults) {                                                     \
      fprintf(out, "%d %d %s " format " faults %ld cpu-ms %.3f program %u framebuffer %u\n", frame, \
              callNumber, #name, __VA_ARGS__, faults, ThreadMs() - cpuBefore, program, framebuffer); \
    }                                                                                             \
  }

WRAP(glClear, (GLbitfield mask), (mask), "mask %x", mask)
WRAP(glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices),
     "mode %d count %d", mode, count)
WRAP(glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "mode %d count %d", mode, count)
WRAP(glFlush, (void), (), "%s", "-")
WRAP(glTexImage2D,
     (GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height, GLint border, GLenum format,
      GLenum type, const void* pixels),
     (target, level, internal, width, height, border, format, type, pixels), "level %d %dx%d format %x pixels %d",
     level, width, height, format, pixels != NULL)
WRAP(glTexSubImage2D,
     (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
      const void* pixels),
     (target, level, x, y, width, height, format, type, pixels), "level %d at %d,%d %dx%d", level, x, y, width,
     height)
WRAP(glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage), (target, size, data, usage),
     "target %x size %ld", target, (long)size)
WRAP(glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),
     (target, offset, size, data), "target %x offset %ld size %ld", target, (long)offset, (long)size)
WRAP(glGenerateMipmap, (GLenum target), (target), "target %x", target)
WRAP(glRenderbufferStorage, (GLenum target, GLenum format, GLsizei width, GLsizei height),
     (target, format, width, height), "%dx%d", width, height)

void glUseProgram(GLuint id) {
  static void (*real)(GLuint);
  if (!real) real = dlsym(RTLD_NEXT, "glUseProgram");
  if (OnMain()) program = id;
  real(id);
}

void glBindFramebuffer(GLenum target, GLuint id) {
  static void (*real)(GLenum, GLuint);
  if (!real) real = dlsym(RTLD_NEXT, "glBindFramebuffer");
  if (OnMain() && target == GL_FRAMEBUFFER) framebuffer = id;
  real(target, id);
}

void glFinish(void) {
  static void (*real)(void);
  if (!real) real = dlsym(RTLD_NEXT, "glFinish");
  const int counted = OnMain();
  real();
  if (!counted) return;
  ++frame;
  callNumber = 0;
  if (out != NULL) fflush(out);
  if (mark) {
    char text[32];
    const int length = snprintf(text, sizeof text, "frame %d", frame);
    if (write(-1, text, (size_t)length) < 0) {
      // The failing write is the mark.
    }
  }
}
