// The cost of each OpenGL ES draw of a frame, for finding where a software rasteriser's time goes.
// Preloaded into the game (LD_PRELOAD), it waits for the rasteriser before and after every clear
// and draw (glFinish) and counts the process's processor time in between as that call's cost; the
// time between calls is the game's own work and the commands' recording. The game's own glFinish
// (the frame-time recorder's wait at each frame's end) ends a frame.
//
// At exit it writes, to the file named by KOVO_DRAW_COSTS, one line per call of the frames from
// KOVO_DRAW_FROM to KOVO_DRAW_TO (default 101 to 400) with the median over those frames of the
// call at the same place in the frame. Frames whose calls differ in number from the first counted
// one are left out (and counted).
//
// With KOVO_DRAW_SKIP (call numbers of the frame, "1,14,16-17") those calls are not made at all, and
// with KOVO_DRAW_NO_WAIT set the calls are not waited for: the frame's own cost with some draws
// left out, read from the game's --frame-times, is what those draws cost in a frame drawn whole.
//
// Build: cc -O2 -shared -fPIC -o gl_draw_costs.so gl_draw_costs.c -ldl
// A measuring tool only: the waits change the rasteriser's work (every draw is drawn alone).
#define _GNU_SOURCE
#include <GLES2/gl2.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxCalls = 256, kMaxFrames = 2048, kMaxPrograms = 4096, kLabel = 72 };

typedef struct {
  char kind;          // 'C' clear, 'E' elements, 'A' arrays, 'L' flush, 'F' the frame's end
  unsigned program;   // current program
  unsigned framebuffer;
  int count;          // vertices or indices
  unsigned clearMask;
  int blend, depthTest;
  double costMs;      // process cpu across the call, waits included
  double beforeMs;    // process cpu since the call before ended (the game's work)
} Call;

static void (*realFinish)(void);
static void (*realFlush)(void);
static void (*realClear)(GLbitfield);
static void (*realDrawElements)(GLenum, GLsizei, GLenum, const void*);
static void (*realDrawArrays)(GLenum, GLint, GLsizei);
static void (*realUseProgram)(GLuint);
static void (*realBindFramebuffer)(GLenum, GLuint);
static void (*realEnable)(GLenum);
static void (*realDisable)(GLenum);
static void (*realShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
static void (*realAttachShader)(GLuint, GLuint);

static unsigned currentProgram, currentFramebuffer;
static int blendOn, depthOn;
static char shaderLabel[kMaxPrograms][kLabel];   // by shader id: the source's body, shortened
static char programLabel[kMaxPrograms][kLabel];  // by program id: its fragment shader's label
static Call frames[kMaxFrames][kMaxCalls];
static int callCounts[kMaxFrames];
static int frame = 1;
static double lastEnd;
static int from = 101, to = 400;
static int noWait;
static unsigned char skip[kMaxCalls];
// The thread that drew first: the game's main thread; other threads' calls and waits are not counted.
static pthread_t mainThread;
static int haveMain;

static double ProcessMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

#define RESOLVE(name, var) \
  if (!var) var = dlsym(RTLD_NEXT, name)

static void Init(void) {
  static int done;
  if (done) return;
  done = 1;
  RESOLVE("glFinish", realFinish);
  const char* f = getenv("KOVO_DRAW_FROM");
  const char* t = getenv("KOVO_DRAW_TO");
  if (f) from = atoi(f);
  if (t) to = atoi(t);
  noWait = getenv("KOVO_DRAW_NO_WAIT") != NULL;
  // "a,b-c,...": the calls of each frame not made.
  for (const char* at = getenv("KOVO_DRAW_SKIP"); at && *at;) {
    char* end;
    long first = strtol(at, &end, 10), last = first;
    if (end == at) break;
    if (*end == '-') last = strtol(end + 1, &end, 10);
    for (long c = first; c <= last && c < kMaxCalls; ++c) if (c >= 0) skip[c] = 1;
    at = *end == ',' ? end + 1 : end;
    if (*end != ',') break;
  }
  lastEnd = ProcessMs();
}

static int Counting(void) {
  if (!haveMain) {
    mainThread = pthread_self();
    haveMain = 1;
  }
  return pthread_equal(mainThread, pthread_self()) && frame >= from && frame <= to && frame - from < kMaxFrames;
}

// Whether the call being made is left out (KOVO_DRAW_SKIP).
static int skipping;

static Call* Begin(char kind) {
  Init();
  skipping = 0;
  if (!Counting()) return NULL;
  int* n = &callCounts[frame - from];
  if (*n >= kMaxCalls) return NULL;
  skipping = kind != 'L' && skip[*n];
  Call* call = &frames[frame - from][(*n)++];
  memset(call, 0, sizeof(*call));
  call->kind = kind;
  call->program = currentProgram;
  call->framebuffer = currentFramebuffer;
  call->blend = blendOn;
  call->depthTest = depthOn;
  if (!noWait) realFinish();
  double waited = ProcessMs();
  // The work between calls, with the rasterising it handed over before this call.
  call->beforeMs = waited - lastEnd;
  call->costMs = -waited;
  return call;
}

static void End(Call* call) {
  if (!call) return;
  if (!noWait) realFinish();
  lastEnd = ProcessMs();
  call->costMs += lastEnd;
}

void glFinish(void) {
  Init();
  realFinish();
  if (!haveMain || !pthread_equal(mainThread, pthread_self())) return;
  if (Counting()) {
    // The frame's tail: the work after its last call.
    int* n = &callCounts[frame - from];
    if (*n < kMaxCalls) {
      Call* call = &frames[frame - from][(*n)++];
      memset(call, 0, sizeof(*call));
      call->kind = 'F';
      call->beforeMs = ProcessMs() - lastEnd;
    }
  }
  lastEnd = ProcessMs();
  ++frame;
}

// A flush hands the commands so far to the rasteriser (a scene of its own): counted as a call.
void glFlush(void) {
  RESOLVE("glFlush", realFlush);
  Call* call = Begin('L');
  realFlush();
  End(call);
}

void glClear(GLbitfield mask) {
  RESOLVE("glClear", realClear);
  Call* call = Begin('C');
  if (call) call->clearMask = mask;
  if (!skipping) realClear(mask);
  End(call);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  RESOLVE("glDrawElements", realDrawElements);
  Call* call = Begin('E');
  if (call) call->count = count;
  if (!skipping) realDrawElements(mode, count, type, indices);
  End(call);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  RESOLVE("glDrawArrays", realDrawArrays);
  Call* call = Begin('A');
  if (call) call->count = count;
  if (!skipping) realDrawArrays(mode, first, count);
  End(call);
}

void glUseProgram(GLuint program) {
  RESOLVE("glUseProgram", realUseProgram);
  currentProgram = program;
  realUseProgram(program);
}

void glBindFramebuffer(GLenum target, GLuint framebuffer) {
  RESOLVE("glBindFramebuffer", realBindFramebuffer);
  if (target == GL_FRAMEBUFFER) currentFramebuffer = framebuffer;
  realBindFramebuffer(target, framebuffer);
}

void glEnable(GLenum cap) {
  RESOLVE("glEnable", realEnable);
  if (cap == GL_BLEND) blendOn = 1;
  if (cap == GL_DEPTH_TEST) depthOn = 1;
  realEnable(cap);
}

void glDisable(GLenum cap) {
  RESOLVE("glDisable", realDisable);
  if (cap == GL_BLEND) blendOn = 0;
  if (cap == GL_DEPTH_TEST) depthOn = 0;
  realDisable(cap);
}

void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
  RESOLVE("glShaderSource", realShaderSource);
  if (shader < kMaxPrograms && count > 0) {
    // The label: the text after "void main", spaces squeezed.
    char text[4096] = "";
    size_t used = 0;
    for (GLsizei i = 0; i < count && used + 1 < sizeof(text); ++i) {
      size_t n = length && length[i] >= 0 ? (size_t)length[i] : strlen(string[i]);
      if (n > sizeof(text) - 1 - used) n = sizeof(text) - 1 - used;
      memcpy(text + used, string[i], n);
      used += n;
    }
    text[used] = 0;
    const char* body = strstr(text, "void main");
    body = body ? body + 9 : text;
    char* out = shaderLabel[shader];
    int k = 0;
    for (; *body && k < kLabel - 1; ++body) {
      char c = *body == '\n' || *body == '\t' ? ' ' : *body;
      if (c == ' ' && k > 0 && out[k - 1] == ' ') continue;
      out[k++] = c;
    }
    out[k] = 0;
  }
  realShaderSource(shader, count, string, length);
}

void glAttachShader(GLuint program, GLuint shader) {
  RESOLVE("glAttachShader", realAttachShader);
  // The fragment shader is attached second by the engine; the last attached label wins.
  if (program < kMaxPrograms && shader < kMaxPrograms) memcpy(programLabel[program], shaderLabel[shader], kLabel);
  realAttachShader(program, shader);
}

static int CompareDouble(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double Median(double* values, int n) {
  qsort(values, n, sizeof(double), CompareDouble);
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

__attribute__((destructor)) static void Report(void) {
  const char* path = getenv("KOVO_DRAW_COSTS");
  if (!path) return;
  FILE* out = fopen(path, "w");
  if (!out) return;
  int counted = frame - from;
  if (counted > to - from + 1) counted = to - from + 1;
  if (counted > kMaxFrames) counted = kMaxFrames;
  if (counted <= 0) {
    fclose(out);
    return;
  }
  int shape = callCounts[0], kept = 0, skipped = 0;
  static double values[kMaxFrames];
  static int keep[kMaxFrames];
  for (int f = 0; f < counted; ++f) {
    keep[f] = callCounts[f] == shape;
    kept += keep[f];
    skipped += !keep[f];
  }
  fprintf(out, "# frames %d-%d: %d of the first's %d calls, %d others left out\n", from, from + counted - 1, kept,
          shape, skipped);
  fprintf(out, "# call kind program fb count blend depth  cost_ms  before_ms  label\n");
  double totalCost = 0, totalBefore = 0;
  for (int c = 0; c < shape; ++c) {
    int n = 0;
    for (int f = 0; f < counted; ++f) if (keep[f]) values[n++] = frames[f][c].costMs;
    double cost = Median(values, n);
    n = 0;
    for (int f = 0; f < counted; ++f) if (keep[f]) values[n++] = frames[f][c].beforeMs;
    double before = Median(values, n);
    const Call* call = &frames[0][c];
    totalCost += cost;
    totalBefore += before;
    const char* label = call->kind == 'C' ? "" : (call->program < kMaxPrograms ? programLabel[call->program] : "");
    if (call->kind == 'C') {
      fprintf(out, "%3d C clear %s%s%s fb %u          %8.3f %8.3f\n", c,
              call->clearMask & GL_COLOR_BUFFER_BIT ? "colour " : "", call->clearMask & GL_DEPTH_BUFFER_BIT ? "depth " : "",
              call->clearMask & GL_STENCIL_BUFFER_BIT ? "stencil" : "", call->framebuffer, cost, before);
    } else if (call->kind == 'L') {
      fprintf(out, "%3d L flush fb %u                 %8.3f %8.3f\n", c, call->framebuffer, cost, before);
    } else if (call->kind == 'F') {
      fprintf(out, "%3d F frame end                 %8.3f %8.3f\n", c, cost, before);
    } else {
      fprintf(out, "%3d %c p%-3u fb %u n %-6d b%d d%d %8.3f %8.3f  %s\n", c, call->kind, call->program,
              call->framebuffer, call->count, call->blend, call->depthTest, cost, before, label);
    }
  }
  fprintf(out, "# sum of medians: calls %.3f ms, between calls %.3f ms\n", totalCost, totalBefore);
  fclose(out);
}
