#pragma once

// The OpenGL ES call layer: every OpenGL call of the engine goes through the calling thread's
// GLStateCache. State calls only change the requested record; calls that make OpenGL work first
// Apply, which sends just the requested values that differ from the ones last sent.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kovo::video {

struct GLTextureUnit {
  GLuint name = 0;
  bool isCubeMap = false;
  bool operator==(const GLTextureUnit&) const = default;
};

// One copy of the OpenGL state: what the engine asked for (requested) or what was sent (applied).
struct GLStateRecord {
  // Group dirty flags, meaningful in the requested record only.
  bool bindingsDirty = true, blendDirty = true, clearDirty = true, rasterDirty = true, stencilDirty = true;
  bool capabilitiesDirty = true;

  GLenum activeTexture = GL_TEXTURE0;
  GLuint program = 0;

  GLuint arrayBuffer = 0, elementArrayBuffer = 0, vertexArray = 0;
  GLuint framebuffer = 0, readFramebuffer = 0, renderbuffer = 0;

  std::vector<GLTextureUnit> textureUnits;
  int32_t highestDirtyUnit = -1;

  GLfloat blendColor[4] = {0, 0, 0, 0};
  GLenum blendEquationRgb = GL_FUNC_ADD, blendEquationAlpha = GL_FUNC_ADD;
  bool separateEquation = false;
  GLenum blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
  bool separateBlendFunc = false;

  GLfloat clearColor[4] = {0, 0, 0, 0};
  GLfloat clearDepth = 1.0f;
  GLint clearStencil = 0;

  uint8_t colorMask[4] = {1, 1, 1, 1};
  GLenum cullFace = GL_BACK;
  GLenum depthFunc = GL_LESS;
  uint8_t depthMask = 1;
  GLfloat depthRange[2] = {0.0f, 1.0f};
  GLenum frontFace = GL_CCW;
  GLenum mipmapHint = GL_DONT_CARE;
  GLfloat lineWidth = 1.0f;
  GLfloat polygonOffsetFactor = 0.0f, polygonOffsetUnits = 0.0f;
  GLfloat sampleCoverageValue = 1.0f;
  uint8_t sampleCoverageInvert = 0;
  GLint scissor[4] = {0, 0, 0, 0};
  GLint viewport[4] = {0, 0, 0, 0};

  // GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_DITHER, GL_POLYGON_OFFSET_FILL,
  // GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST.
  uint8_t enabled[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};

  GLenum stencilFunc[2] = {GL_ALWAYS, GL_ALWAYS};  // front, back
  GLint stencilRef[2] = {0, 0};
  GLuint stencilValueMask[2] = {~0u, ~0u};
  bool separateStencilFunc = false;
  GLuint stencilWriteMask[2] = {~0u, ~0u};
  bool separateStencilMask = false;
  GLenum stencilFail[2] = {GL_KEEP, GL_KEEP}, stencilDepthFail[2] = {GL_KEEP, GL_KEEP},
         stencilDepthPass[2] = {GL_KEEP, GL_KEEP};
  bool separateStencilOp = false;

  std::vector<uint8_t> attributeEnabled;
  int32_t highestDirtyAttribute = -1;

  GLint unpackAlignment = 4;
  int32_t drawBufferCount = 0;
  GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
};

// The index of a capability in GLStateRecord::enabled, or -1 for one the cache does not track.
int GetCachedCapabilityIndex(GLenum capability);

// The per-thread OpenGL state cache. Used only by its own thread, except that deleting objects on
// one thread makes every other cache forget the deleted names (queued and taken up by the owner).
class GLStateCache {
 public:
  // Creates the calling thread's cache the first time (copies the extension string, sizes the
  // unit and attribute tables, reads the state); later only records the context. Always true.
  static bool MakeCurrent(void* context);
  // The calling thread's cache, or null before MakeCurrent on this thread.
  static GLStateCache* GetCurrent();
  // Invalidates every thread's cache.
  static void InvalidateAll();
  // The process-wide OpenGL ES major version: 2 at start, 3 once probing found an ES 3 context.
  static int GetMajorVersion();
  static void SetMajorVersion(int version);
  // Finds the entry points of extensions (the ES 2 forms); the host's proc-address function.
  using ProcResolver = void* (*)(const char* name);
  static void SetProcResolver(ProcResolver resolver);
  static void* ResolveProc(const char* name);

  // Sends the pending state.
  void Apply();
  // Reads the real OpenGL state into the requested record and invalidates the applied one.
  void ReadState();
  // Makes every applied value differ from the requested one, so the next Apply resends it all.
  void Invalidate();

  // Whole-name test of the extension string, ignoring ASCII case.
  bool HasExtension(const char* name) const;
  // Fragment anywhere in the extension string, ignoring ASCII case (for diagnostics only).
  bool ExtensionContains(const char* fragment) const;

  // The extension string copied at creation; "" when OpenGL gave none.
  const char* GetExtensions() const { return m_extensions.empty() ? "" : m_extensions.data(); }
  const GLStateRecord& GetRequested() const { return m_requested; }
  const GLStateRecord& GetApplied() const { return m_applied; }
  GLStateRecord& Requested() { return m_requested; }
  GLStateRecord& Applied() { return m_applied; }
  void* GetContext() const { return m_context; }
  int GetWorkerIndex() const { return m_workerIndex; }

  // OpenGL calls that reached the driver through this cache.
  uint64_t GetCallCount() const { return m_callCount; }
  void CountCall() { ++m_callCount; }

  // Another thread deleted these names: forget them at the owner's next chance.
  void QueueForget(const GLuint* names, int count, int kind);
  // Takes up the queued deletions; cheap when there are none.
  void TakeQueuedForgets() {
    if (m_hasQueuedForgets.load(std::memory_order_acquire)) TakeQueuedForgetsSlow();
  }
  // Forgets the names in this cache now (owner thread).
  void Forget(const GLuint* names, int count, int kind);

  enum ForgetKind { kForgetBuffer, kForgetFramebuffer, kForgetRenderbuffer, kForgetProgram, kForgetTexture };

  // Forgets deleted names in every thread's cache: now in the caller's, queued in the others.
  static void ForgetEverywhere(GLStateCache& caller, const GLuint* names, int count, int kind);

  // Reusable draws: the calls between BeginReusableDraws and EndReusableDraws are recorded, not
  // sent. At the end they are compared with the last such run's: the same calls with the same
  // arguments and data, each sent with the same state, every texture, buffer, program and
  // framebuffer they read at the same content generation, on a screen of the same size. When they
  // are the same and the last run's image was kept, the calls that are not draws are sent (so
  // every object is left as drawing would leave it), the clears without their colour, and the
  // kept image is copied onto the screen; otherwise everything is sent as recorded (and the image
  // kept when this run equals the last). A call that needs an answer from OpenGL, or one the
  // recording does not know, sends what was recorded first and lets the rest of the run through;
  // such a run is drawn and never reused. screenFramebuffer is the framebuffer the screen's image
  // is drawn into; a run that does not start the screen with a full clear, or whose draws write
  // stencil values there, is never reused. The image kept is the screen's colour: the depth a
  // shown-again run's draws would have left is not (after it the screen has its clears' depth, or
  // the last drawn frame's while they are held back), so what is drawn after the run must not test
  // against the run's depth (the menu over the garage does not).
  //
  // A run may hold a mark (MarkReusableDraws): the screen's image at the mark is kept too, so that a
  // run that differs from the last one only after its mark shows the mark's image and sends the
  // calls after it (the main menu's garage under a changing menu movie), and so does a run let
  // through after its mark.
  //
  // The depth and stencil clears of a run shown again are held back: a still frame whose later
  // draws test neither depth nor stencil never needs them. The first draw that tests either on
  // the screen, a clear there that does not cover them, or a blit of depth or stencil sends them
  // first, with the state they were recorded with.
  enum class ReuseResult { kNotRecording, kDrawn, kDrawnAndKept, kReused, kPassedThrough };
  void BeginReusableDraws(GLuint screenFramebuffer, int32_t width, int32_t height);
  void MarkReusableDraws();
  ReuseResult EndReusableDraws();
  // Whether the last run ended or let through showed its mark's image (and drew what follows it).
  bool ShowedMarkImage() const { return m_markShown; }
  // Call layer only: before a draw or clear (clearMask) into the bound framebuffer, or a blit of
  // depth or stencil (blit), sends the held-back clear when that call would see its values.
  void BeforeScreenDepthStencil(GLbitfield clearMask, bool blit) {
    if (m_pendingClearMask != 0) ResolvePendingClear(clearMask, blit);
  }
  bool IsRecording() const { return m_recording; }
  // Forgets the kept image and the last run (the context's objects were released).
  void DropReusableImage();
  // Call layer only: records a call (true) while recording; sends the recorded calls and stops
  // recording (false) when the call cannot be recorded.
  bool RecordCall(const char* name, std::initializer_list<uint64_t> arguments, const void* data, size_t bytes,
                  bool draws, std::function<void()> send);
  void PassThrough();
  bool IsSendingRecorded() const { return m_sendingRecorded; }
  // The content generation of an object (0 before its first change).
  enum GenerationKind { kGenerationTexture, kGenerationBuffer, kGenerationProgram, kGenerationFramebuffer };
  static uint64_t GetGeneration(GenerationKind kind, GLuint name);
  // A changed content: a new generation, unless the change is a recorded call being sent (its
  // arguments and data are part of the recording).
  void BumpGeneration(GenerationKind kind, GLuint name);
  // The texture attached to a framebuffer's colour, depth or stencil attachment (0 detaches).
  static void SetFramebufferTexture(GLuint framebuffer, GLenum attachment, GLuint texture);
  // A draw, clear or blit into the bound framebuffer that is not a recorded call being sent: its
  // attached textures change.
  void MarkFramebufferDrawn();
  // The vertex attribute pointers sent, for the recording to compare.
  struct AttributePointer {
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = 0;
    GLsizei stride = 0;
    uintptr_t offset = 0;
  };
  void NoteAttributePointer(GLuint index, const AttributePointer& pointer);

 private:
  GLStateCache() = default;
  void Create(void* context);
  void TakeQueuedForgetsSlow();
  void SizeTables();

  int m_workerIndex = 0;
  void* m_context = nullptr;
  std::vector<char> m_extensions;  // zero-terminated copy, empty when OpenGL gave none
  GLStateRecord m_requested;
  GLStateRecord m_applied;
  uint64_t m_callCount = 0;

  struct RecordedCall {
    GLStateRecord state;
    std::function<void()> send;
    bool draws = false;
    GLbitfield clearMask = 0;
  };
  // Sends the recorded calls [from, to); skipDraws leaves out their draws (the clears' depth and
  // stencil are held back).
  void SendRecorded(size_t from, size_t to, bool skipDraws);
  // Sends the calls up to the mark: as drawn calls, keeping the mark's image when they equal the
  // last run's up to its mark, or without their draws and the mark's image shown when it was kept.
  void SendUpToMark();
  // Sends the recorded run to be drawn: after the mark's kept image where it matches, otherwise whole.
  void SendRunDrawn();
  void ResolvePendingClear(GLbitfield clearMask, bool blit);
  void SendPendingClear();
  void MarkAllDirty();
  uint64_t HashState(const GLStateRecord& state);
  // The name a buffer has in the run's comparison: its place among the buffers the run gave all
  // their data, or its own name.
  GLuint BufferInRun(GLuint buffer) const;
  // An image of the screen kept for showing again: the whole run's or its mark's.
  struct KeptImage {
    GLuint texture = 0, framebuffer = 0;
    bool byBlit = false;
    bool valid = false;
    int32_t size[2] = {0, 0};
    GLenum format = GL_RGBA;
  };
  bool KeepImage(KeptImage& image);
  bool ShowKeptImage(KeptImage& image);
  bool m_recording = false;
  bool m_sendingRecorded = false;
  bool m_passedThrough = false;
  bool m_screenKeepable = false;
  bool m_screenTouched = false;
  GLuint m_screenFramebuffer = 0;
  int32_t m_screenSize[2] = {0, 0};
  uint64_t m_runHash = 0;
  uint64_t m_lastRunHash = 0;
  std::vector<RecordedCall> m_recorded;
  std::vector<AttributePointer> m_attributePointers;
  std::vector<AttributePointer> m_recordedAttributePointers;
  std::vector<GLuint> m_buffersDefinedInRun;
  // The run's mark: where in the recorded calls, the run's hash and keepability there.
  bool m_marked = false;
  bool m_markKeepable = false;
  bool m_markShown = false;
  size_t m_markAt = 0;
  uint64_t m_markHash = 0;
  uint64_t m_lastMarkHash = 0;
  KeptImage m_keptWhole;
  KeptImage m_keptMark;
  GLuint m_keptProgram = 0, m_keptQuad = 0;
  int m_blitKnown = 0;  // 1: the context has the ES 3 blit, -1: it has not, 0: not asked yet
  bool HasFramebufferBlit();
  GLint m_keptSamplerLocation = -1;
  // The held-back depth and stencil clear of a run shown again, and the state it was recorded with.
  GLbitfield m_pendingClearMask = 0;
  GLStateRecord m_pendingClearState;

  struct QueuedForget {
    GLuint name;
    int kind;
  };
  std::mutex m_forgetMutex;
  std::vector<QueuedForget> m_queuedForgets;
  std::atomic<bool> m_hasQueuedForgets{false};
};

// Whole-entry test of a blank-separated extension list, ignoring ASCII case.
bool ExtensionListHas(const char* list, const char* name);

// Drains OpenGL's error flags; the first error found (GL_NO_ERROR when none) and, when where is not
// null, a log line naming the call site for each error.
GLenum CheckGLError(GLStateCache& cache, const char* where);
// CheckGLError in debug builds; nothing (GL_NO_ERROR) in release builds.
GLenum DebugCheckGLError(GLStateCache& cache, const char* where);

// OpenGL entry points through the cache: the cache first, then the call's own arguments.
void glActiveTexture(GLStateCache& c, GLenum unit);
void glBindBuffer(GLStateCache& c, GLenum target, GLuint buffer);
void glBindFramebuffer(GLStateCache& c, GLenum target, GLuint framebuffer);
void glBindRenderbuffer(GLStateCache& c, GLenum target, GLuint renderbuffer);
void glBindTexture(GLStateCache& c, GLenum target, GLuint texture);
void glBlendColor(GLStateCache& c, GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void glBlendEquation(GLStateCache& c, GLenum mode);
void glBlendEquationSeparate(GLStateCache& c, GLenum rgb, GLenum alpha);
void glBlendFunc(GLStateCache& c, GLenum src, GLenum dst);
void glBlendFuncSeparate(GLStateCache& c, GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha);
void glClearColor(GLStateCache& c, GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void glClearDepthf(GLStateCache& c, GLfloat depth);
void glClearStencil(GLStateCache& c, GLint s);
void glColorMask(GLStateCache& c, GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void glCullFace(GLStateCache& c, GLenum mode);
void glDepthFunc(GLStateCache& c, GLenum func);
void glDepthMask(GLStateCache& c, GLboolean flag);
void glDepthRangef(GLStateCache& c, GLfloat n, GLfloat f);
void glFrontFace(GLStateCache& c, GLenum mode);
void glHint(GLStateCache& c, GLenum target, GLenum mode);
void glLineWidth(GLStateCache& c, GLfloat width);
void glPolygonOffset(GLStateCache& c, GLfloat factor, GLfloat units);
void glSampleCoverage(GLStateCache& c, GLfloat value, GLboolean invert);
void glScissor(GLStateCache& c, GLint x, GLint y, GLsizei width, GLsizei height);
void glViewport(GLStateCache& c, GLint x, GLint y, GLsizei width, GLsizei height);
void glEnable(GLStateCache& c, GLenum capability);
void glDisable(GLStateCache& c, GLenum capability);
void glEnableVertexAttribArray(GLStateCache& c, GLuint index);
void glDisableVertexAttribArray(GLStateCache& c, GLuint index);
void glStencilFunc(GLStateCache& c, GLenum func, GLint ref, GLuint mask);
void glStencilFuncSeparate(GLStateCache& c, GLenum face, GLenum func, GLint ref, GLuint mask);
void glStencilMask(GLStateCache& c, GLuint mask);
void glStencilOp(GLStateCache& c, GLenum fail, GLenum zfail, GLenum zpass);
void glStencilOpSeparate(GLStateCache& c, GLenum face, GLenum fail, GLenum zfail, GLenum zpass);
void glUseProgram(GLStateCache& c, GLuint program);

void glAttachShader(GLStateCache& c, GLuint program, GLuint shader);
void glBindAttribLocation(GLStateCache& c, GLuint program, GLuint index, const GLchar* name);
void glBufferData(GLStateCache& c, GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void glBufferSubData(GLStateCache& c, GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
GLenum glCheckFramebufferStatus(GLStateCache& c, GLenum target);
void glClear(GLStateCache& c, GLbitfield mask);
void glCompileShader(GLStateCache& c, GLuint shader);
void glCompressedTexImage2D(GLStateCache& c, GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                            GLsizei height, GLint border, GLsizei size, const void* data);
void glCompressedTexSubImage2D(GLStateCache& c, GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                               GLsizei height, GLenum format, GLsizei size, const void* data);
GLuint glCreateProgram(GLStateCache& c);
GLuint glCreateShader(GLStateCache& c, GLenum type);
void glDeleteShader(GLStateCache& c, GLuint shader);
void glDrawArrays(GLStateCache& c, GLenum mode, GLint first, GLsizei count);
void glDrawElements(GLStateCache& c, GLenum mode, GLsizei count, GLenum type, const void* offset);
void glFinish(GLStateCache& c);
void glFlush(GLStateCache& c);
void glFramebufferRenderbuffer(GLStateCache& c, GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb);
void glFramebufferTexture2D(GLStateCache& c, GLenum target, GLenum attachment, GLenum texTarget, GLuint texture,
                            GLint level);
void glGenBuffers(GLStateCache& c, GLsizei n, GLuint* buffers);
void glGenFramebuffers(GLStateCache& c, GLsizei n, GLuint* framebuffers);
void glGenRenderbuffers(GLStateCache& c, GLsizei n, GLuint* renderbuffers);
void glGenTextures(GLStateCache& c, GLsizei n, GLuint* textures);
void glGetActiveAttrib(GLStateCache& c, GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                       GLenum* type, GLchar* name);
void glGetActiveUniform(GLStateCache& c, GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,
                        GLint* size, GLenum* type, GLchar* name);
GLint glGetAttribLocation(GLStateCache& c, GLuint program, const GLchar* name);
void glGetFloatv(GLStateCache& c, GLenum name, GLfloat* values);
void glGetIntegerv(GLStateCache& c, GLenum name, GLint* values);
void glGetProgramiv(GLStateCache& c, GLuint program, GLenum name, GLint* value);
void glGetProgramInfoLog(GLStateCache& c, GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log);
void glGetShaderiv(GLStateCache& c, GLuint shader, GLenum name, GLint* value);
void glGetShaderInfoLog(GLStateCache& c, GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log);
GLint glGetUniformLocation(GLStateCache& c, GLuint program, const GLchar* name);
void glLinkProgram(GLStateCache& c, GLuint program);
void glPixelStorei(GLStateCache& c, GLenum name, GLint value);
void glReadPixels(GLStateCache& c, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels);
void glRenderbufferStorage(GLStateCache& c, GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
void glShaderSource(GLStateCache& c, GLuint shader, GLsizei count, const GLchar* const* sources,
                    const GLint* lengths);
void glTexImage2D(GLStateCache& c, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels);
void glTexParameterf(GLStateCache& c, GLenum target, GLenum name, GLfloat value);
void glTexParameteri(GLStateCache& c, GLenum target, GLenum name, GLint value);
void glTexSubImage2D(GLStateCache& c, GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels);
void glTexStorage2DEXT(GLStateCache& c, GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width,
                       GLsizei height);
void glUniform1f(GLStateCache& c, GLint location, GLfloat value);
void glUniform1fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values);
void glUniform1i(GLStateCache& c, GLint location, GLint value);
void glUniform1iv(GLStateCache& c, GLint location, GLsizei count, const GLint* values);
void glUniform2fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values);
void glUniform3fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values);
void glUniform4fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values);
void glUniformMatrix3fv(GLStateCache& c, GLint location, GLsizei count, GLboolean transpose, const GLfloat* values);
void glUniformMatrix4fv(GLStateCache& c, GLint location, GLsizei count, GLboolean transpose, const GLfloat* values);
void glVertexAttribPointer(GLStateCache& c, GLuint index, GLint size, GLenum type, GLboolean normalized,
                           GLsizei stride, const void* offset);
void* glMapBufferOES(GLStateCache& c, GLenum target, GLenum access);
void* glMapBufferRange(GLStateCache& c, GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
GLboolean glUnmapBuffer(GLStateCache& c, GLenum target);
void glDeleteBuffers(GLStateCache& c, GLsizei n, const GLuint* buffers);
void glDeleteFramebuffers(GLStateCache& c, GLsizei n, const GLuint* framebuffers);
void glDeleteRenderbuffers(GLStateCache& c, GLsizei n, const GLuint* renderbuffers);
void glDeleteProgram(GLStateCache& c, GLuint program);
void glDeleteTextures(GLStateCache& c, GLsizei n, const GLuint* textures);
void glRenderbufferStorageMultisample(GLStateCache& c, GLenum target, GLsizei samples, GLenum internalFormat,
                                      GLsizei width, GLsizei height);
// Version 3: the ES 3.0 blit; version 2: the APPLE resolve of the bound read into the draw framebuffer.
void glBlitFramebuffer(GLStateCache& c, GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                       GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
void glBindVertexArray(GLStateCache& c, GLuint array);
void glDrawBuffers(GLStateCache& c, GLsizei count, const GLenum* buffers);
// Real error query (the cache never hides errors).
GLenum glGetError(GLStateCache& c);

// Query objects: present for callers; no query is ever created.
void glGenQueries(GLStateCache& c, GLsizei n, GLuint* ids);
void glBeginQuery(GLStateCache& c, GLenum target, GLuint id);
void glEndQuery(GLStateCache& c, GLenum target);
void glGetQueryObjectuiv(GLStateCache& c, GLuint id, GLenum name, GLuint* value);
void glDeleteQueries(GLStateCache& c, GLsizei n, const GLuint* ids);

// The driver's occlusion query over the inert query calls: never available, result 0.
class GLES20OcclusionQuery {
 public:
  virtual ~GLES20OcclusionQuery() = default;
  virtual bool IsResultAvailable();
  virtual int32_t GetResult();
  void Begin(GLStateCache& cache);
  void End(GLStateCache& cache);

 private:
  GLuint m_name = 0;
  bool m_begun = false;
  bool m_available = false;
  int32_t m_result = -1;
};

}  // namespace kovo::video
