/*
 * Holds a per-thread copy of OpenGL state in two records, what callers requested and what the
 * driver was last sent, and sends the differences. Deferred entry points write to the requested
 * record; Apply compares the two and calls the driver, and immediate entry points run Apply before
 * their own call. While a run is being recorded, draws, buffer uploads, texture parameters and
 * uniforms go to RecordCall instead, and a call that cannot wait ends the recording through
 * PassThrough. Deleted names reach other threads' caches through a locked queue, which the owning
 * thread empties.
 */
#include "engine/video/gl_state_cache.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/task_manager.h"

namespace kovo::video {

namespace {

// The position of a capability in this table is its index in the record's enabled array, so
// GL_DEPTH_TEST is 2 and GL_SCISSOR_TEST is 7. The loops in the lookup, ReadState, Invalidate and
// Apply are written with a literal 9, so a new entry means changing the table size, those loops
// and the enabled array together.
constexpr GLenum kCachedCapabilities[9] = {GL_BLEND,
                                           GL_CULL_FACE,
                                           GL_DEPTH_TEST,
                                           GL_DITHER,
                                           GL_POLYGON_OFFSET_FILL,
                                           GL_SAMPLE_ALPHA_TO_COVERAGE,
                                           GL_SAMPLE_COVERAGE,
                                           GL_SCISSOR_TEST,
                                           GL_STENCIL_TEST};
// Limit on the texture units tracked, whatever the driver reports. glBindTexture ignores a unit
// beyond the table.
constexpr int kMaxTextureUnits = 32;
// Stands in for a driver limit that could not be read, for texture units and attributes alike.
constexpr int kDefaultTableSize = 8;

// The calling thread's own cache, null until MakeCurrent has run on that thread. InvalidateAll and
// Forget compare it with a cache's address to tell whether that cache belongs to the running
// thread.
thread_local GLStateCache* t_cache = nullptr;

// Every cache ever made; caches live until the process ends, so the list only grows.
std::mutex g_cachesMutex;
// Callers hold g_cachesMutex while they walk or extend the list. The vector is allocated on first
// use and not deleted, so a thread still running while static objects are destroyed can go on
// using it.
std::vector<GLStateCache*>& Caches() {
  static auto* caches = new std::vector<GLStateCache*>();
  return *caches;
}

// Chooses between the ES 3 core entry points and the ES 2 extension forms. It counts as 2 until
// SetMajorVersion is called.
std::atomic<int> g_majorVersion{2};
std::atomic<GLStateCache::ProcResolver> g_resolver{nullptr};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Looks for no terminator, so the caller must know that both sides hold at least length
// characters.
bool EqualNoCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Makes a value differ from its requested counterpart, whatever it is.
inline GLuint Differ(GLuint v) { return ~v; }
// Inverting the bits cannot give the same number back: 0 becomes -1 and 5 becomes -6.
inline GLint Differ(GLint v) { return ~v; }
// A flag stored as 0 or 1 becomes 2 or 3, which matches neither value a caller can request.
inline uint8_t DifferByte(uint8_t v) { return static_cast<uint8_t>(v + 2); }
inline bool DifferBool(bool) { return false; }  // flags are handled by forcing full sends below
// NaN is unequal to every number, itself included, so Apply's tests of the form !(wanted ==
// applied) come out true. Where Apply compares bytes instead, as for the blend colour, the NaN
// pattern differs from that of any ordinary number.
inline GLfloat DifferFloat(GLfloat) { return std::numeric_limits<GLfloat>::quiet_NaN(); }

// The resolver gives back an untyped pointer and the cast checks nothing, so Fn must be the exact
// signature of the entry point named. The result is null when no resolver has been set.
template <class Fn>
Fn Resolve(const char* name) {
  return reinterpret_cast<Fn>(GLStateCache::ResolveProc(name));
}

// Entry points of the ES 2 extension forms, resolved on first use.
struct ExtensionProcs {
  PFNGLMAPBUFFEROESPROC mapBuffer = nullptr;
  PFNGLUNMAPBUFFEROESPROC unmapBuffer = nullptr;
  PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisample = nullptr;
  PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisample = nullptr;
  PFNGLDRAWBUFFERSEXTPROC drawBuffers = nullptr;
  PFNGLTEXSTORAGE2DEXTPROC texStorage2D = nullptr;
  // Set once the lookup has run with a resolver, even if some pointers came back null; those are
  // not looked up again.
  bool resolved = false;
};

// Resolves the pointers on the first call that finds a resolver. Until SetProcResolver has run
// they stay null and the next call tries again, so an early caller sees its extension as absent.
// Callers test the pointer they want before using it.
ExtensionProcs& Procs() {
  static ExtensionProcs procs;
  if (!procs.resolved && g_resolver.load() != nullptr) {
    procs.mapBuffer = Resolve<PFNGLMAPBUFFEROESPROC>("glMapBufferOES");
    procs.unmapBuffer = Resolve<PFNGLUNMAPBUFFEROESPROC>("glUnmapBufferOES");
    procs.bindVertexArray = Resolve<PFNGLBINDVERTEXARRAYOESPROC>("glBindVertexArrayOES");
    procs.renderbufferStorageMultisample =
        Resolve<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>("glRenderbufferStorageMultisampleAPPLE");
    procs.resolveMultisample = Resolve<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>("glResolveMultisampleFramebufferAPPLE");
    procs.drawBuffers = Resolve<PFNGLDRAWBUFFERSEXTPROC>("glDrawBuffersEXT");
    procs.texStorage2D = Resolve<PFNGLTEXSTORAGE2DEXTPROC>("glTexStorage2DEXT");
    procs.resolved = true;
  }
  return procs;
}

// The value starts at 0 and a query the context does not know leaves it untouched, so an unknown
// name ends in the fallback just as a zero or negative answer does.
GLint QueryInt(GLenum name, GLint fallback) {
  GLint value = 0;
  ::glGetIntegerv(name, &value);
  return value > 0 ? value : fallback;
}

}  // namespace

// Maps a capability to its slot in the record's enabled array, or to -1 when it is not tracked.
// Callers must test for the negative result before indexing.
int GetCachedCapabilityIndex(GLenum capability) {
  for (int i = 0; i < 9; ++i) {
    if (kCachedCapabilities[i] == capability) return i;
  }
  return -1;
}

// Looks for a whole word in a space-separated list, ignoring ASCII case. In "GL_EXT_a GL_EXT_ab"
// the name "gl_ext_ab" skips the first word, whose length is 8 and not 9, and matches the second.
// A null or empty list or name gives false.
bool ExtensionListHas(const char* list, const char* name) {
  if (list == nullptr || name == nullptr || *list == '\0' || *name == '\0') return false;
  const size_t length = std::strlen(name);
  for (const char* at = list; *at != '\0';) {
    while (*at == ' ') ++at;
    const char* end = at;
    while (*end != '\0' && *end != ' ') ++end;
    // Comparing the length first keeps a name from matching the start of a longer one. After
    // trailing spaces the word is empty, and since the name is not, that cannot match either.
    if (static_cast<size_t>(end - at) == length && EqualNoCase(at, name, length)) return true;
    at = end;
  }
  return false;
}

// ---- cache management ----

bool GLStateCache::MakeCurrent(void* context) {
  // A thread keeps one cache. A later call on the same thread replaces the context pointer only:
  // both records stay as they were and the driver is not queried again.
  if (t_cache != nullptr) {
    t_cache->m_context = context;
    return true;
  }
  auto* cache = new GLStateCache();
  // Create queries the driver, so the context must already be current on this thread when the
  // first call is made.
  cache->Create(context);
  t_cache = cache;
  // The cache is listed only after Create has finished, so other threads cannot queue names on one
  // that is half built.
  std::lock_guard<std::mutex> lock(g_cachesMutex);
  Caches().push_back(cache);
  return true;
}

GLStateCache* GLStateCache::GetCurrent() { return t_cache; }

// Makes the caches resend their state, for use after code outside them has changed the driver's.
// The caller's own cache is changed at once. The others are owned by threads that read them
// without a lock, so they get a queue entry that takes effect the next time the owner empties its
// queue.
void GLStateCache::InvalidateAll() {
  std::lock_guard<std::mutex> lock(g_cachesMutex);
  // Another thread's cache is only invalidated at the owner's side: mark it through the queue.
  for (GLStateCache* cache : Caches()) {
    if (cache == t_cache) {
      cache->Invalidate();
    } else {
      // Kind -1 with no names is the invalidation request that QueueForget and
      // TakeQueuedForgetsSlow recognise.
      cache->QueueForget(nullptr, 0, -1);
    }
  }
}

// Relaxed order is enough here because the version is a lone number and no other data is published
// through it.
int GLStateCache::GetMajorVersion() { return g_majorVersion.load(std::memory_order_relaxed); }
void GLStateCache::SetMajorVersion(int version) { g_majorVersion.store(version, std::memory_order_relaxed); }
void GLStateCache::SetProcResolver(ProcResolver resolver) { g_resolver.store(resolver); }
// Gives null until a resolver is set. The pointer is loaded once into a local, so the test and the
// call use the same resolver even if another thread replaces it in between.
void* GLStateCache::ResolveProc(const char* name) {
  ProcResolver resolver = g_resolver.load();
  return resolver != nullptr ? resolver(name) : nullptr;
}

// The extension list has to be stored before ReadState runs, because ReadState asks HasExtension
// whether the vertex array binding can be queried.
void GLStateCache::Create(void* context) {
  m_workerIndex = TaskMgr::GetCurrentWorker();
  m_context = context;
  const auto* extensions = reinterpret_cast<const char*>(::glGetString(GL_EXTENSIONS));
  if (extensions != nullptr && *extensions != '\0') {
    // The copy includes the terminating zero, so data() can be passed on as a C string. That is
    // also why ExtensionContains subtracts one from the size. If the driver gives no list the
    // vector stays empty, and both lookups then answer false.
    m_extensions.assign(extensions, extensions + std::strlen(extensions) + 1);
  }
  SizeTables();
  ReadState();
}

// Gives the requested and applied tables equal sizes, which Apply relies on when it uses one index
// for both. A driver that reports 96 texture units gets a table of 32, one that reports 16 gets
// 16, and a failed query gives 8. The attribute count has no upper limit here.
void GLStateCache::SizeTables() {
  const int units = std::min(QueryInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, kDefaultTableSize), kMaxTextureUnits);
  const int attributes = QueryInt(GL_MAX_VERTEX_ATTRIBS, kDefaultTableSize);
  m_requested.textureUnits.resize(units);
  m_applied.textureUnits.resize(units);
  m_requested.attributeEnabled.resize(attributes);
  m_applied.attributeEnabled.resize(attributes);
}

// Matches a whole extension name, while ExtensionContains accepts a fragment anywhere in the list.
bool GLStateCache::HasExtension(const char* name) const {
  return !m_extensions.empty() && ExtensionListHas(m_extensions.data(), name);
}

// Finds a fragment at any position, so "_vertex_array" is found inside
// "GL_OES_vertex_array_object". A match may even run across the space between two names.
bool GLStateCache::ExtensionContains(const char* fragment) const {
  if (m_extensions.empty() || fragment == nullptr) return false;
  const size_t length = std::strlen(fragment);
  // Leaves out the stored terminator. A fragment longer than the list makes the loop condition
  // false at once, so nothing is read past the end.
  const size_t total = m_extensions.size() - 1;
  if (length == 0) return true;
  for (size_t i = 0; i + length <= total; ++i) {
    if (EqualNoCase(m_extensions.data() + i, fragment, length)) return true;
  }
  return false;
}

// Fills the requested record from the driver and then marks the applied one as different
// throughout. It makes a long series of queries, each of which may have to wait for the driver, so
// it belongs at context setup or after foreign GL code rather than in a frame.
void GLStateCache::ReadState() {
  // Recorded calls have not reached the driver yet. They are sent first, so that the state read
  // below is the state they leave behind.
  if (m_recording) PassThrough();
  GLStateRecord& r = m_requested;
  GLint value = 0;
  ::glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  r.activeTexture = static_cast<GLenum>(value);
  ::glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
  r.arrayBuffer = static_cast<GLuint>(value);
  ::glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
  r.elementArrayBuffer = static_cast<GLuint>(value);
  r.vertexArray = 0;
  // The binding is part of ES 3 and otherwise needs the extension. Where neither is there the
  // query would be an error, and the record keeps 0, which means no array object.
  if (GetMajorVersion() >= 3 || HasExtension("GL_OES_vertex_array_object")) {
    value = 0;
    ::glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &value);
    r.vertexArray = static_cast<GLuint>(value);
  }
  ::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
  r.framebuffer = static_cast<GLuint>(value);
  // Before ES 3 a single binding serves both reading and drawing, so the read framebuffer is the
  // same one. The separate query follows only where it exists.
  r.readFramebuffer = r.framebuffer;
  if (GetMajorVersion() >= 3) {
    ::glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
    r.readFramebuffer = static_cast<GLuint>(value);
  }
  ::glGetIntegerv(GL_RENDERBUFFER_BINDING, &value);
  r.renderbuffer = static_cast<GLuint>(value);

  // Run again here because ReadState can be called on its own, and the loops below go by the size
  // of the tables.
  SizeTables();
  // The binding queries answer for the active unit only, so each unit is made active in turn and
  // the original one is restored after the loop.
  for (size_t unit = 0; unit < r.textureUnits.size(); ++unit) {
    ::glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    GLint name2d = 0, nameCube = 0;
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &name2d);
    ::glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &nameCube);
    // The record has room for one texture per unit while the driver keeps one per target. The 2D
    // texture wins when both are bound: 5 and 9 are stored as 2D texture 5, whereas 0 and 9 are
    // stored as cube map 9.
    const bool cube = nameCube != 0 && name2d == 0;
    r.textureUnits[unit] = {static_cast<GLuint>(cube ? nameCube : name2d), cube};
  }
  ::glActiveTexture(r.activeTexture);
  // No unit counts as touched now, so the loop over units in Apply has nothing to visit until
  // glBindTexture or MarkAllDirty raises the mark.
  r.highestDirtyUnit = -1;

  ::glGetFloatv(GL_BLEND_COLOR, r.blendColor);
  GLint e[4];
  ::glGetIntegerv(GL_BLEND_EQUATION_RGB, &e[0]);
  ::glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &e[1]);
  r.blendEquationRgb = e[0];
  r.blendEquationAlpha = e[1];
  // Both halves were read on their own, so they are marked for the two-value call, which is right
  // whether or not they are equal. The blend function and the stencil flags below are treated the
  // same way.
  r.separateEquation = true;
  ::glGetIntegerv(GL_BLEND_SRC_RGB, &e[0]);
  ::glGetIntegerv(GL_BLEND_DST_RGB, &e[1]);
  ::glGetIntegerv(GL_BLEND_SRC_ALPHA, &e[2]);
  ::glGetIntegerv(GL_BLEND_DST_ALPHA, &e[3]);
  r.blendSrcRgb = e[0];
  r.blendDstRgb = e[1];
  r.blendSrcAlpha = e[2];
  r.blendDstAlpha = e[3];
  r.separateBlendFunc = true;

  ::glGetFloatv(GL_COLOR_CLEAR_VALUE, r.clearColor);
  ::glGetFloatv(GL_DEPTH_CLEAR_VALUE, &r.clearDepth);
  ::glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &r.clearStencil);

  GLboolean mask[4];
  ::glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // Stored strictly as 0 or 1, because Apply compares the mask byte by byte and DifferByte counts
  // on those two values.
  for (int i = 0; i < 4; ++i) r.colorMask[i] = mask[i] ? 1 : 0;
  ::glGetIntegerv(GL_CULL_FACE_MODE, &value);
  r.cullFace = value;
  ::glGetIntegerv(GL_DEPTH_FUNC, &value);
  r.depthFunc = value;
  GLboolean depthMask = GL_TRUE;
  ::glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  r.depthMask = depthMask ? 1 : 0;
  ::glGetFloatv(GL_DEPTH_RANGE, r.depthRange);
  for (int i = 0; i < 9; ++i) r.enabled[i] = ::glIsEnabled(kCachedCapabilities[i]) ? 1 : 0;
  ::glGetIntegerv(GL_FRONT_FACE, &value);
  r.frontFace = value;
  ::glGetIntegerv(GL_GENERATE_MIPMAP_HINT, &value);
  r.mipmapHint = value;
  ::glGetFloatv(GL_LINE_WIDTH, &r.lineWidth);
  ::glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &r.polygonOffsetFactor);
  ::glGetFloatv(GL_POLYGON_OFFSET_UNITS, &r.polygonOffsetUnits);
  ::glGetFloatv(GL_SAMPLE_COVERAGE_VALUE, &r.sampleCoverageValue);
  GLboolean invert = GL_FALSE;
  ::glGetBooleanv(GL_SAMPLE_COVERAGE_INVERT, &invert);
  r.sampleCoverageInvert = invert ? 1 : 0;
  ::glGetIntegerv(GL_SCISSOR_BOX, r.scissor);

  const GLenum funcNames[2] = {GL_STENCIL_FUNC, GL_STENCIL_BACK_FUNC};
  const GLenum refNames[2] = {GL_STENCIL_REF, GL_STENCIL_BACK_REF};
  const GLenum valueMaskNames[2] = {GL_STENCIL_VALUE_MASK, GL_STENCIL_BACK_VALUE_MASK};
  const GLenum writeMaskNames[2] = {GL_STENCIL_WRITEMASK, GL_STENCIL_BACK_WRITEMASK};
  const GLenum failNames[2] = {GL_STENCIL_FAIL, GL_STENCIL_BACK_FAIL};
  const GLenum zfailNames[2] = {GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_BACK_PASS_DEPTH_FAIL};
  const GLenum zpassNames[2] = {GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_BACK_PASS_DEPTH_PASS};
  for (int face = 0; face < 2; ++face) {
    ::glGetIntegerv(funcNames[face], &value);
    r.stencilFunc[face] = value;
    ::glGetIntegerv(refNames[face], &r.stencilRef[face]);
    ::glGetIntegerv(valueMaskNames[face], &value);
    r.stencilValueMask[face] = static_cast<GLuint>(value);
    ::glGetIntegerv(writeMaskNames[face], &value);
    r.stencilWriteMask[face] = static_cast<GLuint>(value);
    ::glGetIntegerv(failNames[face], &value);
    r.stencilFail[face] = value;
    ::glGetIntegerv(zfailNames[face], &value);
    r.stencilDepthFail[face] = value;
    ::glGetIntegerv(zpassNames[face], &value);
    r.stencilDepthPass[face] = value;
  }
  // Front and back were read separately and may differ, so Apply must use the per-face calls until
  // a caller sets both faces alike.
  r.separateStencilFunc = r.separateStencilMask = r.separateStencilOp = true;

  ::glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  r.program = static_cast<GLuint>(value);
  ::glGetIntegerv(GL_VIEWPORT, r.viewport);
  ::glGetIntegerv(GL_UNPACK_ALIGNMENT, &r.unpackAlignment);
  for (size_t i = 0; i < r.attributeEnabled.size(); ++i) {
    ::glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    r.attributeEnabled[i] = value != 0 ? 1 : 0;
  }
  r.highestDirtyAttribute = -1;

  r.drawBufferCount = 0;
  if (GetMajorVersion() >= 3) {
    for (int i = 0; i < 4; ++i) {
      value = 0;
      ::glGetIntegerv(GL_DRAW_BUFFER0 + i, &value);
      // The default framebuffer reports GL_BACK, which is not counted, so it leaves the count at
      // 0. The loop makes four passes, so the count cannot exceed the four slots.
      if (value != GL_NONE && value != GL_BACK) r.drawBuffers[r.drawBufferCount++] = value;
    }
  }
  // Discard errors of queries this context does not know.
  while (::glGetError() != GL_NO_ERROR) {
  }
  r.bindingsDirty = r.blendDirty = r.clearDirty = r.rasterDirty = r.stencilDirty = r.capabilitiesDirty = true;
  // Although the values were just read, the applied record is made to differ from them, so the
  // next Apply sends the groups again instead of trusting that both agree.
  Invalidate();
}

// Declares the driver's state unknown by giving the applied fields values that cannot equal the
// requested ones. Nothing is sent here; the following Apply finds the differences and sends them.
// Since the applied values are derived from the requested ones, the requested record must already
// hold what is wanted.
void GLStateCache::Invalidate() {
  const GLStateRecord& r = m_requested;
  GLStateRecord& a = m_applied;
  a.activeTexture = Differ(r.activeTexture);
  a.program = Differ(r.program);
  a.arrayBuffer = Differ(r.arrayBuffer);
  a.elementArrayBuffer = Differ(r.elementArrayBuffer);
  a.framebuffer = Differ(r.framebuffer);
  a.readFramebuffer = Differ(r.readFramebuffer);
  a.renderbuffer = Differ(r.renderbuffer);
  a.vertexArray = r.vertexArray;  // always sent as an immediate call; keep the real binding
  a.textureUnits.resize(r.textureUnits.size());
  // Apply visits texture units and attributes up to the highest one touched, and this method does
  // not raise those two marks. MarkAllDirty does, which is why KeepImage and ShowKeptImage call it
  // straight after this.
  for (size_t i = 0; i < r.textureUnits.size(); ++i) a.textureUnits[i].name = Differ(r.textureUnits[i].name);
  for (int i = 0; i < 4; ++i) {
    a.blendColor[i] = DifferFloat(r.blendColor[i]);
    a.clearColor[i] = DifferFloat(r.clearColor[i]);
    a.colorMask[i] = DifferByte(r.colorMask[i]);
    a.scissor[i] = Differ(r.scissor[i]);
    a.viewport[i] = Differ(r.viewport[i]);
  }
  a.blendEquationRgb = Differ(r.blendEquationRgb);
  a.blendEquationAlpha = Differ(r.blendEquationAlpha);
  // The flags are inverted too, so that the form of the last call, combined or per face, is not
  // taken as known either.
  a.separateEquation = !r.separateEquation;
  a.blendSrcRgb = Differ(r.blendSrcRgb);
  a.blendDstRgb = Differ(r.blendDstRgb);
  a.blendSrcAlpha = Differ(r.blendSrcAlpha);
  a.blendDstAlpha = Differ(r.blendDstAlpha);
  a.separateBlendFunc = !r.separateBlendFunc;
  a.clearDepth = DifferFloat(r.clearDepth);
  a.clearStencil = Differ(r.clearStencil);
  a.cullFace = Differ(r.cullFace);
  a.depthFunc = Differ(r.depthFunc);
  a.depthMask = DifferByte(r.depthMask);
  a.depthRange[0] = DifferFloat(r.depthRange[0]);
  a.depthRange[1] = DifferFloat(r.depthRange[1]);
  a.frontFace = Differ(r.frontFace);
  a.mipmapHint = Differ(r.mipmapHint);
  a.lineWidth = DifferFloat(r.lineWidth);
  a.polygonOffsetFactor = DifferFloat(r.polygonOffsetFactor);
  a.polygonOffsetUnits = DifferFloat(r.polygonOffsetUnits);
  a.sampleCoverageValue = DifferFloat(r.sampleCoverageValue);
  a.sampleCoverageInvert = DifferByte(r.sampleCoverageInvert);
  for (int i = 0; i < 9; ++i) a.enabled[i] = DifferByte(r.enabled[i]);
  for (int face = 0; face < 2; ++face) {
    a.stencilFunc[face] = Differ(r.stencilFunc[face]);
    a.stencilRef[face] = Differ(r.stencilRef[face]);
    a.stencilValueMask[face] = Differ(r.stencilValueMask[face]);
    a.stencilWriteMask[face] = Differ(r.stencilWriteMask[face]);
    a.stencilFail[face] = Differ(r.stencilFail[face]);
    a.stencilDepthFail[face] = Differ(r.stencilDepthFail[face]);
    a.stencilDepthPass[face] = Differ(r.stencilDepthPass[face]);
  }
  a.separateStencilFunc = !r.separateStencilFunc;
  a.separateStencilMask = !r.separateStencilMask;
  a.separateStencilOp = !r.separateStencilOp;
  a.attributeEnabled.resize(r.attributeEnabled.size());
  for (size_t i = 0; i < r.attributeEnabled.size(); ++i) a.attributeEnabled[i] = DifferByte(r.attributeEnabled[i]);
  a.unpackAlignment = Differ(r.unpackAlignment);
  // With a count of 0 here, glDrawBuffers no longer finds both records equal to a non-empty list
  // and sends the list again.
  a.drawBufferCount = 0;
  // The flags go up together because Apply skips the blend, clear, raster, stencil and capability
  // groups whose flag is down, however much their values differ.
  m_requested.bindingsDirty = m_requested.blendDirty = m_requested.clearDirty = m_requested.rasterDirty =
      m_requested.stencilDirty = m_requested.capabilitiesDirty = true;
  (void)DifferBool;
}

// Brings the driver in line with the requested record. A dirty flag only means that a group may
// differ; the comparison of each value decides whether a call is made. A blend colour changed and
// then changed back therefore costs one comparison and no call. Queued deletions are taken in
// first, as they can change the requested names or invalidate the applied record.
void GLStateCache::Apply() {
  TakeQueuedForgets();
  GLStateRecord& r = m_requested;
  GLStateRecord& a = m_applied;

  // 1. Bindings (compared at every Apply).
  if (r.vertexArray == 0) {
    // While an array object is bound, glBindBuffer sends its bindings itself and does not record
    // them, so the two buffers are compared only when none is bound.
    if (r.arrayBuffer != a.arrayBuffer) {
      ::glBindBuffer(GL_ARRAY_BUFFER, r.arrayBuffer), CountCall();
      a.arrayBuffer = r.arrayBuffer;
    }
    if (r.elementArrayBuffer != a.elementArrayBuffer) {
      ::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.elementArrayBuffer), CountCall();
      a.elementArrayBuffer = r.elementArrayBuffer;
    }
  }
  if (r.framebuffer != a.framebuffer) {
    ::glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer), CountCall();
    a.framebuffer = r.framebuffer;
    // Binding GL_FRAMEBUFFER sets the draw and the read binding at once, so both records must take
    // the new name for reading too. A caller that wants the two to differ has to set the read
    // binding after this point, as glBindFramebuffer does.
    a.readFramebuffer = r.readFramebuffer = r.framebuffer;
  }
  if (r.renderbuffer != a.renderbuffer) {
    ::glBindRenderbuffer(GL_RENDERBUFFER, r.renderbuffer), CountCall();
    a.renderbuffer = r.renderbuffer;
  }

  // 2. Texture units up to the highest one touched.
  for (int32_t unit = 0; unit <= r.highestDirtyUnit; ++unit) {
    // The applied active unit follows the switches made here, and step 3 then restores the
    // requested one. If units 0 and 2 have new textures and unit 0 is active, the calls are bind,
    // activate 2, bind, activate 0.
    const GLTextureUnit& want = r.textureUnits[unit];
    GLTextureUnit& have = a.textureUnits[unit];
    if (want == have) continue;
    const GLenum unitEnum = static_cast<GLenum>(GL_TEXTURE0 + unit);
    if (a.activeTexture != unitEnum) {
      ::glActiveTexture(unitEnum), CountCall();
      a.activeTexture = unitEnum;
    }
    ::glBindTexture(want.isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, want.name), CountCall();
    have = want;
  }
  // The units up to the mark now agree, so the next Apply skips the loop until another unit is
  // touched.
  r.highestDirtyUnit = -1;

  // 3. Active unit.
  if (r.activeTexture != a.activeTexture) {
    ::glActiveTexture(r.activeTexture), CountCall();
    a.activeTexture = r.activeTexture;
  }

  // 4. Blend.
  if (r.blendDirty) {
    // The flag is lowered before the comparison, since from here on the group is brought up to
    // date whether or not a call turns out to be needed.
    r.blendDirty = false;
    if (std::memcmp(r.blendColor, a.blendColor, sizeof(r.blendColor)) != 0) {
      ::glBlendColor(r.blendColor[0], r.blendColor[1], r.blendColor[2], r.blendColor[3]), CountCall();
      std::memcpy(a.blendColor, r.blendColor, sizeof(r.blendColor));
    }
    // Going from the combined to the separate form sends a call even if both values match. The
    // combined form sends one value, which the driver uses for colour and alpha alike.
    if (r.separateEquation) {
      if (r.blendEquationRgb != a.blendEquationRgb || r.blendEquationAlpha != a.blendEquationAlpha ||
          !a.separateEquation) {
        ::glBlendEquationSeparate(r.blendEquationRgb, r.blendEquationAlpha), CountCall();
      }
    } else if (r.blendEquationRgb != a.blendEquationRgb || r.blendEquationAlpha != a.blendEquationAlpha) {
      ::glBlendEquation(r.blendEquationRgb), CountCall();
    }
    a.blendEquationRgb = r.blendEquationRgb;
    // Records what the driver really holds: after the combined call its alpha equation is the
    // colour one.
    a.blendEquationAlpha = r.separateEquation ? r.blendEquationAlpha : r.blendEquationRgb;
    a.separateEquation = r.separateEquation;
    // The four factors are compared as one set, because either call replaces them together.
    if (r.blendSrcRgb != a.blendSrcRgb || r.blendDstRgb != a.blendDstRgb || r.blendSrcAlpha != a.blendSrcAlpha ||
        r.blendDstAlpha != a.blendDstAlpha) {
      if (r.separateBlendFunc) {
        ::glBlendFuncSeparate(r.blendSrcRgb, r.blendDstRgb, r.blendSrcAlpha, r.blendDstAlpha), CountCall();
      } else {
        ::glBlendFunc(r.blendSrcRgb, r.blendDstRgb), CountCall();
      }
      a.blendSrcRgb = r.blendSrcRgb;
      a.blendDstRgb = r.blendDstRgb;
      a.blendSrcAlpha = r.blendSrcAlpha;
      a.blendDstAlpha = r.blendDstAlpha;
    }
    a.separateBlendFunc = r.separateBlendFunc;
  }

  // 5. Clear values. A NaN applied value (after Invalidate) always differs.
  if (r.clearDirty) {
    r.clearDirty = false;
    // Written as a negated equality so that a NaN on either side counts as a difference and leads
    // to a call.
    if (!(r.clearColor[0] == a.clearColor[0] && r.clearColor[1] == a.clearColor[1] &&
          r.clearColor[2] == a.clearColor[2] && r.clearColor[3] == a.clearColor[3])) {
      ::glClearColor(r.clearColor[0], r.clearColor[1], r.clearColor[2], r.clearColor[3]), CountCall();
      std::memcpy(a.clearColor, r.clearColor, sizeof(r.clearColor));
    }
    if (!(r.clearDepth == a.clearDepth)) {
      ::glClearDepthf(r.clearDepth), CountCall();
      a.clearDepth = r.clearDepth;
    }
    if (r.clearStencil != a.clearStencil) {
      ::glClearStencil(r.clearStencil), CountCall();
      a.clearStencil = r.clearStencil;
    }
  }

  // 6. Raster.
  if (r.rasterDirty) {
    r.rasterDirty = false;
    if (std::memcmp(r.colorMask, a.colorMask, 4) != 0) {
      ::glColorMask(r.colorMask[0], r.colorMask[1], r.colorMask[2], r.colorMask[3]), CountCall();
      std::memcpy(a.colorMask, r.colorMask, 4);
    }
    if (r.cullFace != a.cullFace) {
      ::glCullFace(r.cullFace), CountCall();
      a.cullFace = r.cullFace;
    }
    if (r.depthFunc != a.depthFunc) {
      ::glDepthFunc(r.depthFunc), CountCall();
      a.depthFunc = r.depthFunc;
    }
    if (r.depthMask != a.depthMask) {
      ::glDepthMask(r.depthMask), CountCall();
      a.depthMask = r.depthMask;
    }
    // Near and far go out in one call, so a change in either sends both. The polygon offset and
    // sample coverage pairs below work the same way.
    if (!(r.depthRange[0] == a.depthRange[0] && r.depthRange[1] == a.depthRange[1])) {
      ::glDepthRangef(r.depthRange[0], r.depthRange[1]), CountCall();
      a.depthRange[0] = r.depthRange[0];
      a.depthRange[1] = r.depthRange[1];
    }
    if (r.frontFace != a.frontFace) {
      ::glFrontFace(r.frontFace), CountCall();
      a.frontFace = r.frontFace;
    }
    if (r.mipmapHint != a.mipmapHint) {
      ::glHint(GL_GENERATE_MIPMAP_HINT, r.mipmapHint), CountCall();
      a.mipmapHint = r.mipmapHint;
    }
    if (!(r.lineWidth == a.lineWidth)) {
      ::glLineWidth(r.lineWidth), CountCall();
      a.lineWidth = r.lineWidth;
    }
    if (!(r.polygonOffsetFactor == a.polygonOffsetFactor && r.polygonOffsetUnits == a.polygonOffsetUnits)) {
      ::glPolygonOffset(r.polygonOffsetFactor, r.polygonOffsetUnits), CountCall();
      a.polygonOffsetFactor = r.polygonOffsetFactor;
      a.polygonOffsetUnits = r.polygonOffsetUnits;
    }
    if (!(r.sampleCoverageValue == a.sampleCoverageValue) || r.sampleCoverageInvert != a.sampleCoverageInvert) {
      ::glSampleCoverage(r.sampleCoverageValue, r.sampleCoverageInvert), CountCall();
      a.sampleCoverageValue = r.sampleCoverageValue;
      a.sampleCoverageInvert = r.sampleCoverageInvert;
    }
    if (std::memcmp(r.scissor, a.scissor, sizeof(r.scissor)) != 0) {
      ::glScissor(r.scissor[0], r.scissor[1], r.scissor[2], r.scissor[3]), CountCall();
      std::memcpy(a.scissor, r.scissor, sizeof(r.scissor));
    }
    if (std::memcmp(r.viewport, a.viewport, sizeof(r.viewport)) != 0) {
      ::glViewport(r.viewport[0], r.viewport[1], r.viewport[2], r.viewport[3]), CountCall();
      std::memcpy(a.viewport, r.viewport, sizeof(r.viewport));
    }
  }

  // 7. Capabilities.
  if (r.capabilitiesDirty) {
    r.capabilitiesDirty = false;
    for (int i = 0; i < 9; ++i) {
      // Only 0 and 1 are requested, so after Invalidate, which leaves 2 or 3 here, this test
      // cannot skip a capability.
      if (r.enabled[i] == a.enabled[i]) continue;
      if (r.enabled[i]) {
        ::glEnable(kCachedCapabilities[i]);
      } else {
        ::glDisable(kCachedCapabilities[i]);
      }
      CountCall();
      a.enabled[i] = r.enabled[i];
    }
  }

  // 8. Stencil.
  if (r.stencilDirty) {
    r.stencilDirty = false;
    // Both faces are checked as one, because the combined call sets both. A difference in the back
    // face alone still resends the front.
    const bool funcDiffers = r.stencilFunc[0] != a.stencilFunc[0] || r.stencilRef[0] != a.stencilRef[0] ||
                             r.stencilValueMask[0] != a.stencilValueMask[0] || r.stencilFunc[1] != a.stencilFunc[1] ||
                             r.stencilRef[1] != a.stencilRef[1] || r.stencilValueMask[1] != a.stencilValueMask[1];
    if (funcDiffers) {
      if (r.separateStencilFunc) {
        ::glStencilFuncSeparate(GL_FRONT, r.stencilFunc[0], r.stencilRef[0], r.stencilValueMask[0]);
        ::glStencilFuncSeparate(GL_BACK, r.stencilFunc[1], r.stencilRef[1], r.stencilValueMask[1]);
        // Two driver calls were made without CountCall, so the counter is moved by hand.
        m_callCount += 2;
      } else {
        ::glStencilFunc(r.stencilFunc[0], r.stencilRef[0], r.stencilValueMask[0]), CountCall();
      }
      // After the combined call the driver holds the front values for both faces, so the applied
      // back face is copied from index 0 and not from the requested back face.
      for (int f = 0; f < 2; ++f) {
        a.stencilFunc[f] = r.stencilFunc[r.separateStencilFunc ? f : 0];
        a.stencilRef[f] = r.stencilRef[r.separateStencilFunc ? f : 0];
        a.stencilValueMask[f] = r.stencilValueMask[r.separateStencilFunc ? f : 0];
      }
    }
    if (r.stencilWriteMask[0] != a.stencilWriteMask[0] || r.stencilWriteMask[1] != a.stencilWriteMask[1]) {
      if (r.separateStencilMask) {
        ::glStencilMaskSeparate(GL_FRONT, r.stencilWriteMask[0]);
        ::glStencilMaskSeparate(GL_BACK, r.stencilWriteMask[1]);
        m_callCount += 2;
      } else {
        ::glStencilMask(r.stencilWriteMask[0]), CountCall();
      }
      a.stencilWriteMask[0] = r.stencilWriteMask[0];
      // As with the function above, the single-mask call gives the back face the front mask, and
      // the applied record must say so.
      a.stencilWriteMask[1] = r.stencilWriteMask[r.separateStencilMask ? 1 : 0];
    }
    const bool opDiffers = r.stencilFail[0] != a.stencilFail[0] || r.stencilDepthFail[0] != a.stencilDepthFail[0] ||
                           r.stencilDepthPass[0] != a.stencilDepthPass[0] || r.stencilFail[1] != a.stencilFail[1] ||
                           r.stencilDepthFail[1] != a.stencilDepthFail[1] ||
                           r.stencilDepthPass[1] != a.stencilDepthPass[1];
    if (opDiffers) {
      if (r.separateStencilOp) {
        ::glStencilOpSeparate(GL_FRONT, r.stencilFail[0], r.stencilDepthFail[0], r.stencilDepthPass[0]);
        ::glStencilOpSeparate(GL_BACK, r.stencilFail[1], r.stencilDepthFail[1], r.stencilDepthPass[1]);
        m_callCount += 2;
      } else {
        ::glStencilOp(r.stencilFail[0], r.stencilDepthFail[0], r.stencilDepthPass[0]), CountCall();
      }
      for (int f = 0; f < 2; ++f) {
        // Picks the face whose values were really sent: its own for the per-face calls, the front
        // for the combined one.
        const int from = r.separateStencilOp ? f : 0;
        a.stencilFail[f] = r.stencilFail[from];
        a.stencilDepthFail[f] = r.stencilDepthFail[from];
        a.stencilDepthPass[f] = r.stencilDepthPass[from];
      }
    }
    a.separateStencilFunc = r.separateStencilFunc;
    a.separateStencilMask = r.separateStencilMask;
    a.separateStencilOp = r.separateStencilOp;
  }

  // 9. Program.
  if (r.program != a.program) {
    ::glUseProgram(r.program), CountCall();
    a.program = r.program;
  }

  // 10. Vertex attributes up to the highest one touched.
  for (int32_t i = 0; i <= r.highestDirtyAttribute; ++i) {
    // An attribute switched on and off again between two Applies matches the applied record here
    // and costs no call.
    if (r.attributeEnabled[i] == a.attributeEnabled[i]) continue;
    if (r.attributeEnabled[i]) {
      ::glEnableVertexAttribArray(static_cast<GLuint>(i));
    } else {
      ::glDisableVertexAttribArray(static_cast<GLuint>(i));
    }
    CountCall();
    a.attributeEnabled[i] = r.attributeEnabled[i];
  }
  r.highestDirtyAttribute = -1;
}

// ---- forgetting deleted names ----

void GLStateCache::Forget(const GLuint* names, int count, int kind) {
  // Replaces deleted names by 0 in the requested record. If one stayed, the next Apply could bind
  // it again, and ES takes an unused name given to a bind call as a new object.
  GLStateRecord& r = m_requested;
  for (int i = 0; i < count; ++i) {
    const GLuint name = names[i];
    // Deleting name 0 does nothing in OpenGL, and 0 already stands for no binding in the record.
    if (name == 0) continue;
    switch (kind) {
      case kForgetBuffer:
        if (r.arrayBuffer == name) r.arrayBuffer = 0;
        if (r.elementArrayBuffer == name) r.elementArrayBuffer = 0;
        // The driver drops the binding itself when the buffer is deleted on this context.
        if (t_cache == this) {
          if (m_applied.arrayBuffer == name) m_applied.arrayBuffer = 0;
          if (m_applied.elementArrayBuffer == name) m_applied.elementArrayBuffer = 0;
        }
        break;
      case kForgetFramebuffer:
        if (r.framebuffer == name) r.framebuffer = 0;
        if (r.readFramebuffer == name) r.readFramebuffer = 0;
        if (t_cache == this && m_applied.framebuffer == name) m_applied.framebuffer = 0;
        if (t_cache == this && m_applied.readFramebuffer == name) m_applied.readFramebuffer = 0;
        break;
      case kForgetRenderbuffer:
        if (r.renderbuffer == name) r.renderbuffer = 0;
        if (t_cache == this && m_applied.renderbuffer == name) m_applied.renderbuffer = 0;
        break;
      case kForgetProgram:
        // The applied name is left as it is. A deleted program that is in use stays in use until
        // another takes its place, so the difference makes the next Apply send glUseProgram(0).
        if (r.program == name) r.program = 0;
        break;
      case kForgetTexture:
        // One texture may be bound on several units, so the search does not stop at the first
        // match.
        for (size_t unit = 0; unit < r.textureUnits.size(); ++unit) {
          if (r.textureUnits[unit].name == name) {
            r.textureUnits[unit] = {0, false};
            // Without raising the mark, Apply might end its loop before this unit and leave the
            // change unsent.
            r.highestDirtyUnit = std::max(r.highestDirtyUnit, static_cast<int32_t>(unit));
          }
        }
        break;
      default:
        break;
    }
  }
}

// Called from other threads, so it only adds to the queue and touches neither record. Names are
// copied one by one, and the caller's array may go away afterwards.
void GLStateCache::QueueForget(const GLuint* names, int count, int kind) {
  std::lock_guard<std::mutex> lock(m_forgetMutex);
  if (kind < 0) {
    // The request comes with a count of 0, so the loop below adds nothing after it.
    m_queuedForgets.push_back({0, -1});  // an invalidation request
  }
  for (int i = 0; i < count; ++i) m_queuedForgets.push_back({names[i], kind});
  // Raised under the mutex that TakeQueuedForgetsSlow holds while it empties the queue and lowers
  // the flag. The flag therefore cannot end up lowered while an entry is still waiting.
  m_hasQueuedForgets.store(true, std::memory_order_release);
}

// Runs on the owning thread. The entries are swapped into a local vector so that the lock is held
// briefly and other threads can go on queueing while the records are changed.
void GLStateCache::TakeQueuedForgetsSlow() {
  std::vector<QueuedForget> queued;
  {
    std::lock_guard<std::mutex> lock(m_forgetMutex);
    queued.swap(m_queuedForgets);
    m_hasQueuedForgets.store(false, std::memory_order_release);
  }
  // Several invalidation requests are folded into one. It runs after the names have been
  // forgotten, because Invalidate derives the applied values from the requested ones as they stand
  // then.
  bool invalidate = false;
  for (const QueuedForget& entry : queued) {
    if (entry.kind < 0) {
      invalidate = true;
    } else {
      Forget(&entry.name, 1, entry.kind);
    }
  }
  if (invalidate) Invalidate();
}

// The caller's cache is changed at once and the others through their queues. The locks are taken
// in the order g_cachesMutex, then a cache's m_forgetMutex, here as in InvalidateAll. Code that
// took them the other way round could deadlock with these two.
void GLStateCache::ForgetEverywhere(GLStateCache& caller, const GLuint* names, int count, int kind) {
  caller.Forget(names, count, kind);
  std::lock_guard<std::mutex> lock(g_cachesMutex);
  for (GLStateCache* cache : Caches()) {
    if (cache != &caller) cache->QueueForget(names, count, kind);
  }
}

// ---- errors ----

GLenum CheckGLError(GLStateCache& cache, const char* where) {
  // Recorded calls have raised no errors yet, so they are sent before the driver is asked. This
  // ends the recording, and the run cannot be answered with a kept image.
  if (cache.IsRecording()) cache.PassThrough();
  GLenum first = GL_NO_ERROR;
  for (int i = 0; i < 16; ++i) {  // a lost context can report errors forever
    const GLenum error = ::glGetError();
    cache.CountCall();
    // The driver may hold several error flags and each query clears one, so the loop goes on until
    // it reports none. The first one found is returned, and each is logged if a place was given.
    if (error == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = error;
    if (where != nullptr) log::Print("OpenGL error 0x%04x after %s", static_cast<unsigned>(error), where);
  }
  return first;
}

GLenum DebugCheckGLError(GLStateCache& cache, const char* where) {
#ifdef NDEBUG
  (void)cache;
  (void)where;
  // Nothing is sent or queried in this build, so a recording in progress goes on undisturbed.
  return GL_NO_ERROR;
#else
  // In debug builds this ends a recording, as CheckGLError does. A run with such a check inside it
  // is sent in full there, though the same run may be reused in a release build.
  return CheckGLError(cache, where);
#endif
}

// ---- deferred entry points ----

void glActiveTexture(GLStateCache& c, GLenum unit) { c.Requested().activeTexture = unit; }

// Deferred while no array object is bound. With one bound, the index buffer binding belongs to
// that object and not to the plain state, so the call goes straight to the driver and the
// requested record keeps the plain bindings for later.
void glBindBuffer(GLStateCache& c, GLenum target, GLuint buffer) {
  GLStateRecord& r = c.Requested();
  if (r.vertexArray != 0) {
    if (c.IsRecording()) c.PassThrough();
    c.Apply();
    ::glBindBuffer(target, buffer), c.CountCall();
    return;
  }
  // Queued deletions are taken in before the new name is stored. Suppose buffer 7 was deleted on
  // another thread, the name was given out again and is now bound here: a deletion taken in
  // afterwards would reset this new binding to 0. The other bind functions do the same.
  c.TakeQueuedForgets();
  if (target == GL_ARRAY_BUFFER) {
    if (r.arrayBuffer != buffer) {
      r.arrayBuffer = buffer;
      r.bindingsDirty = true;
    }
  } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
    if (r.elementArrayBuffer != buffer) {
      r.elementArrayBuffer = buffer;
      r.bindingsDirty = true;
    }
  }
}

// Binding GL_FRAMEBUFFER is deferred. The separate read and draw bindings are sent at once,
// because Apply knows only the combined call.
void glBindFramebuffer(GLStateCache& c, GLenum target, GLuint framebuffer) {
  GLStateRecord& r = c.Requested();
  c.TakeQueuedForgets();
  if (target == GL_FRAMEBUFFER) {
    r.framebuffer = framebuffer;
    r.bindingsDirty = true;
  } else if (target == GL_READ_FRAMEBUFFER) {
    if (c.IsRecording()) c.PassThrough();
    // A combined binding still waiting would reach the driver later and overwrite the read binding
    // made here, so it is sent first.
    c.Apply();
    r.readFramebuffer = framebuffer;
    ::glBindFramebuffer(target, framebuffer), c.CountCall();
    c.Applied().readFramebuffer = framebuffer;
  } else if (target == GL_DRAW_FRAMEBUFFER) {
    if (c.IsRecording()) c.PassThrough();
    c.Apply();
    ::glBindFramebuffer(target, framebuffer), c.CountCall();
    // The draw binding is the framebuffer binding: keep both records truthful, or the next Apply
    // would rebind GL_FRAMEBUFFER and reset the read binding under a blit.
    c.Applied().framebuffer = framebuffer;
    r.framebuffer = framebuffer;
  }
}

// The target is not looked at, as OpenGL ES has only GL_RENDERBUFFER.
void glBindRenderbuffer(GLStateCache& c, GLenum, GLuint renderbuffer) {
  c.TakeQueuedForgets();
  c.Requested().renderbuffer = renderbuffer;
  c.Requested().bindingsDirty = true;
}

// The texture goes to the unit that is active in the requested record, so a glActiveTexture still
// waiting to be sent is respected.
void glBindTexture(GLStateCache& c, GLenum target, GLuint texture) {
  c.TakeQueuedForgets();
  GLStateRecord& r = c.Requested();
  const int32_t unit = static_cast<int32_t>(r.activeTexture - GL_TEXTURE0);
  // An active unit below GL_TEXTURE0 wraps in the unsigned subtraction and comes out negative
  // after the cast. Such units, and units beyond the table, are ignored.
  if (unit < 0 || unit >= static_cast<int32_t>(r.textureUnits.size())) return;
  r.textureUnits[unit] = {texture, target == GL_TEXTURE_CUBE_MAP};
  // The mark only rises between two Applies: after binds on units 3 and 1 it stays at 3, and Apply
  // looks at units 0 to 3.
  r.highestDirtyUnit = std::max(r.highestDirtyUnit, unit);
}

// Stores the four requested values and marks their group dirty when they differ from the record.
template <class T>
void StoreIfChanged(T (&slot)[4], const T (&values)[4], bool& dirty) {
  // Compares bytes and not values, so for floats 0.0 and -0.0 count as different. That costs a
  // call at most.
  if (std::memcmp(slot, values, sizeof(slot)) != 0) {
    std::memcpy(slot, values, sizeof(slot));
    dirty = true;
  }
}

void glBlendColor(GLStateCache& c, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GLStateRecord& r = c.Requested();
  const GLfloat v[4] = {red, green, blue, alpha};
  StoreIfChanged(r.blendColor, v, r.blendDirty);
}

// Equal halves make the function below lower the separate flag, so Apply sends the single-value
// call.
void glBlendEquation(GLStateCache& c, GLenum mode) { glBlendEquationSeparate(c, mode, mode); }

void glBlendEquationSeparate(GLStateCache& c, GLenum rgb, GLenum alpha) {
  GLStateRecord& r = c.Requested();
  if (r.blendEquationRgb != rgb || r.blendEquationAlpha != alpha) {
    r.blendEquationRgb = rgb;
    r.blendEquationAlpha = alpha;
    r.blendDirty = true;
  }
  const bool separate = rgb != alpha;
  // A change of form alone marks the group dirty. After ReadState the flag is true even for equal
  // halves, so setting that same equation again lowers it here.
  if (separate != r.separateEquation) r.blendDirty = true;
  r.separateEquation = separate;
}

void glBlendFunc(GLStateCache& c, GLenum src, GLenum dst) { glBlendFuncSeparate(c, src, dst, src, dst); }

void glBlendFuncSeparate(GLStateCache& c, GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha) {
  GLStateRecord& r = c.Requested();
  if (r.blendSrcRgb != srcRgb || r.blendDstRgb != dstRgb || r.blendSrcAlpha != srcAlpha ||
      r.blendDstAlpha != dstAlpha) {
    r.blendSrcRgb = srcRgb;
    r.blendDstRgb = dstRgb;
    r.blendSrcAlpha = srcAlpha;
    r.blendDstAlpha = dstAlpha;
    r.blendDirty = true;
  }
  // The short form sends one source and one destination factor, so it can be used only if both
  // pairs agree.
  r.separateBlendFunc = srcRgb != srcAlpha || dstRgb != dstAlpha;
}

void glClearColor(GLStateCache& c, GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  GLStateRecord& r = c.Requested();
  const GLfloat v[4] = {red, green, blue, alpha};
  StoreIfChanged(r.clearColor, v, r.clearDirty);
}

void glClearDepthf(GLStateCache& c, GLfloat depth) {
  if (c.Requested().clearDepth != depth) {
    c.Requested().clearDepth = depth;
    c.Requested().clearDirty = true;
  }
}

void glClearStencil(GLStateCache& c, GLint s) {
  if (c.Requested().clearStencil != s) {
    c.Requested().clearStencil = s;
    c.Requested().clearDirty = true;
  }
}

namespace {
// Stores one value of the raster group and raises the group's flag if it changed. The field must
// be part of the requested record of the same cache, since that is whose flag is raised.
template <class T>
void SetRaster(GLStateCache& c, T& field, T value) {
  if (!(field == value)) {
    field = value;
    c.Requested().rasterDirty = true;
  }
}
}  // namespace

void glColorMask(GLStateCache& c, GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  GLStateRecord& r = c.Requested();
  // Any non-zero argument becomes 1, so two true values with different bits do not look like a
  // change in the byte comparison.
  const uint8_t v[4] = {uint8_t(red ? 1 : 0), uint8_t(green ? 1 : 0), uint8_t(blue ? 1 : 0), uint8_t(alpha ? 1 : 0)};
  StoreIfChanged(r.colorMask, v, r.rasterDirty);
}
void glCullFace(GLStateCache& c, GLenum mode) { SetRaster(c, c.Requested().cullFace, mode); }
void glDepthFunc(GLStateCache& c, GLenum func) { SetRaster(c, c.Requested().depthFunc, func); }
void glDepthMask(GLStateCache& c, GLboolean flag) {
  SetRaster(c, c.Requested().depthMask, static_cast<uint8_t>(flag ? 1 : 0));
}
// The two ends are stored one by one, but Apply sends them in a single call, so the driver does
// not see one new end with one old.
void glDepthRangef(GLStateCache& c, GLfloat n, GLfloat f) {
  SetRaster(c, c.Requested().depthRange[0], n);
  SetRaster(c, c.Requested().depthRange[1], f);
}
void glFrontFace(GLStateCache& c, GLenum mode) { SetRaster(c, c.Requested().frontFace, mode); }
// Other hint targets have no field in the record and are dropped.
void glHint(GLStateCache& c, GLenum target, GLenum mode) {
  if (target == GL_GENERATE_MIPMAP_HINT) SetRaster(c, c.Requested().mipmapHint, mode);
}
void glLineWidth(GLStateCache& c, GLfloat width) { SetRaster(c, c.Requested().lineWidth, width); }
void glPolygonOffset(GLStateCache& c, GLfloat factor, GLfloat units) {
  SetRaster(c, c.Requested().polygonOffsetFactor, factor);
  SetRaster(c, c.Requested().polygonOffsetUnits, units);
}
void glSampleCoverage(GLStateCache& c, GLfloat value, GLboolean invert) {
  SetRaster(c, c.Requested().sampleCoverageValue, value);
  SetRaster(c, c.Requested().sampleCoverageInvert, static_cast<uint8_t>(invert ? 1 : 0));
}
void glScissor(GLStateCache& c, GLint x, GLint y, GLsizei width, GLsizei height) {
  GLStateRecord& r = c.Requested();
  const GLint v[4] = {x, y, width, height};
  StoreIfChanged(r.scissor, v, r.rasterDirty);
}
void glViewport(GLStateCache& c, GLint x, GLint y, GLsizei width, GLsizei height) {
  GLStateRecord& r = c.Requested();
  const GLint v[4] = {x, y, width, height};
  StoreIfChanged(r.viewport, v, r.rasterDirty);
}

// A capability outside the table is ignored and does not reach the driver, so one that is to be
// used has to be added to kCachedCapabilities.
void glEnable(GLStateCache& c, GLenum capability) {
  const int index = GetCachedCapabilityIndex(capability);
  if (index < 0) return;
  if (c.Requested().enabled[index] != 1) {
    c.Requested().enabled[index] = 1;
    c.Requested().capabilitiesDirty = true;
  }
}

void glDisable(GLStateCache& c, GLenum capability) {
  const int index = GetCachedCapabilityIndex(capability);
  if (index < 0) return;
  if (c.Requested().enabled[index] != 0) {
    c.Requested().enabled[index] = 0;
    c.Requested().capabilitiesDirty = true;
  }
}

namespace {
// Enabled attributes belong to the bound array object. With one bound the call is sent at once and
// the requested table, which describes the plain state, is left alone. Otherwise the change waits
// for Apply.
void SetAttribute(GLStateCache& c, GLuint index, bool enabled) {
  GLStateRecord& r = c.Requested();
  if (r.vertexArray != 0) {
    if (c.IsRecording()) c.PassThrough();
    c.Apply();
    if (enabled) {
      ::glEnableVertexAttribArray(index);
    } else {
      ::glDisableVertexAttribArray(index);
    }
    c.CountCall();
    return;
  }
  // The table has one entry per attribute the driver reported, so an index beyond it is dropped
  // here.
  if (index >= r.attributeEnabled.size()) return;
  r.attributeEnabled[index] = enabled ? 1 : 0;
  r.highestDirtyAttribute = std::max(r.highestDirtyAttribute, static_cast<int32_t>(index));
}
}  // namespace

void glEnableVertexAttribArray(GLStateCache& c, GLuint index) { SetAttribute(c, index, true); }
void glDisableVertexAttribArray(GLStateCache& c, GLuint index) { SetAttribute(c, index, false); }

void glStencilFunc(GLStateCache& c, GLenum func, GLint ref, GLuint mask) {
  GLStateRecord& r = c.Requested();
  for (int f = 0; f < 2; ++f) {
    if (r.stencilFunc[f] != func || r.stencilRef[f] != ref || r.stencilValueMask[f] != mask) {
      r.stencilFunc[f] = func;
      r.stencilRef[f] = ref;
      r.stencilValueMask[f] = mask;
      r.stencilDirty = true;
    }
  }
  // Both faces are equal now, so one call is enough for them.
  r.separateStencilFunc = false;
}

void glStencilFuncSeparate(GLStateCache& c, GLenum face, GLenum func, GLint ref, GLuint mask) {
  if (face == GL_FRONT_AND_BACK) {
    glStencilFunc(c, func, ref, mask);
    return;
  }
  GLStateRecord& r = c.Requested();
  // Any value other than GL_BACK is taken as the front face, since GL_FRONT_AND_BACK was handled
  // above.
  const int f = face == GL_BACK ? 1 : 0;
  r.stencilFunc[f] = func;
  r.stencilRef[f] = ref;
  r.stencilValueMask[f] = mask;
  // Raised without a comparison; Apply compares the values anyway and sends nothing if they are
  // the same.
  r.stencilDirty = true;
  // The flag is worked out from both faces and not from which function was called. Setting the
  // front and then the back to the same function, reference and mask ends with the flag down, and
  // a single glStencilFunc goes out.
  r.separateStencilFunc = r.stencilFunc[0] != r.stencilFunc[1] || r.stencilRef[0] != r.stencilRef[1] ||
                          r.stencilValueMask[0] != r.stencilValueMask[1];
}

void glStencilMask(GLStateCache& c, GLuint mask) {
  GLStateRecord& r = c.Requested();
  if (r.stencilWriteMask[0] != mask || r.stencilWriteMask[1] != mask) {
    r.stencilWriteMask[0] = r.stencilWriteMask[1] = mask;
    r.stencilDirty = true;
  }
  r.separateStencilMask = false;
}

void glStencilOp(GLStateCache& c, GLenum fail, GLenum zfail, GLenum zpass) {
  glStencilOpSeparate(c, GL_FRONT_AND_BACK, fail, zfail, zpass);
}

void glStencilOpSeparate(GLStateCache& c, GLenum face, GLenum fail, GLenum zfail, GLenum zpass) {
  GLStateRecord& r = c.Requested();
  for (int f = 0; f < 2; ++f) {
    // Index 0 is the front face and 1 the back, and the face that was not named keeps its values.
    // GL_FRONT_AND_BACK skips neither.
    if ((f == 0 && face == GL_BACK) || (f == 1 && face == GL_FRONT)) continue;
    if (r.stencilFail[f] != fail || r.stencilDepthFail[f] != zfail || r.stencilDepthPass[f] != zpass) {
      r.stencilFail[f] = fail;
      r.stencilDepthFail[f] = zfail;
      r.stencilDepthPass[f] = zpass;
      r.stencilDirty = true;
    }
  }
  if (face == GL_FRONT_AND_BACK) {
    r.separateStencilOp = false;
  } else {
    // If the call made both faces equal again, the single glStencilOp is used.
    r.separateStencilOp = r.stencilFail[0] != r.stencilFail[1] || r.stencilDepthFail[0] != r.stencilDepthFail[1] ||
                          r.stencilDepthPass[0] != r.stencilDepthPass[1];
  }
}

// Needs no dirty flag, because Apply compares the program each time.
void glUseProgram(GLStateCache& c, GLuint program) { c.Requested().program = program; }

// ---- immediate entry points ----

// While recording reusable draws, a call sent at once first sends what was recorded.
#define KOVO_GL_IMMEDIATE(call)         \
  do {                                  \
    if (c.IsRecording()) c.PassThrough(); \
    c.Apply();                          \
    c.CountCall();                      \
    call;                               \
  } while (0)

// Declares a local and returns from the function around it, so nothing placed after it runs and it
// must come last in its block. Work tied to the call has to be done before it, as glMapBufferOES
// does with its generation.
#define KOVO_GL_IMMEDIATE_RETURN(type, call) \
  if (c.IsRecording()) c.PassThrough();      \
  c.Apply();                                 \
  c.CountCall();                             \
  type result = call;                        \
  return result

namespace {
// The texture bound to a target on the active unit of the requested state.
GLuint BoundTexture(GLStateCache& c, GLenum target) {
  // The requested record is the right one to ask: after Apply it matches the driver, and while
  // recorded calls are sent it holds the state stored with the call.
  const GLStateRecord& r = c.GetRequested();
  const int32_t unit = static_cast<int32_t>(r.activeTexture - GL_TEXTURE0);
  if (unit < 0 || unit >= static_cast<int32_t>(r.textureUnits.size())) return 0;
  const GLTextureUnit& entry = r.textureUnits[unit];
  // Targets other than GL_TEXTURE_2D count as cube map ones, which covers the six face targets
  // used for uploads. If the unit holds the other kind the answer is 0, and BumpGeneration ignores
  // that name.
  return entry.isCubeMap == (target != GL_TEXTURE_2D) ? entry.name : 0;
}
GLuint BoundBuffer(GLStateCache& c, GLenum target) {
  const GLStateRecord& r = c.GetRequested();
  return target == GL_ELEMENT_ARRAY_BUFFER ? r.elementArrayBuffer : r.arrayBuffer;
}
// Gives the bit pattern of a float as an integer for the run's hash. 0.5 becomes 0x3F000000,
// whereas a plain conversion would give 0 and make it equal to 0.25.
uint64_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
}  // namespace

void glAttachShader(GLStateCache& c, GLuint program, GLuint shader) { KOVO_GL_IMMEDIATE(::glAttachShader(program, shader)); }
void glBindAttribLocation(GLStateCache& c, GLuint program, GLuint index, const GLchar* name) {
  KOVO_GL_IMMEDIATE(::glBindAttribLocation(program, index, name));
}
// Records the upload while a run is recorded and otherwise sends it. A negative size is not
// recorded but goes to the driver, which reports the error.
void glBufferData(GLStateCache& c, GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  if (c.IsRecording() && size >= 0) {
    // The caller may change or free its memory before the run is sent, so the data is copied. The
    // shared pointer keeps the copy alive inside the stored call, which may be sent more than
    // once.
    auto copy = std::make_shared<std::vector<uint8_t>>();
    if (data != nullptr) copy->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    // Whether data was given is an argument of its own. An allocation of 1024 bytes without data
    // is recorded as {target, 1024, 0, usage} with no bytes, and RecordCall then does not treat
    // the buffer as defined by the run.
    if (c.RecordCall("glBufferData", {target, static_cast<uint64_t>(size), data != nullptr, usage}, copy->data(),
                     copy->size(), false, [&c, target, size, copy, usage] {
                       ::glBufferData(target, size, copy->empty() ? nullptr : copy->data(), usage);
                       // BumpGeneration returns early while recorded calls are being sent, so
                       // sending this call from the run leaves the number alone. The bytes are
                       // already part of the run's hash; a new number on each sending would keep
                       // two equal runs from matching.
                       c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
                     })) {
      return;
    }
  }
  KOVO_GL_IMMEDIATE(::glBufferData(target, size, data, usage));
  // Runs after the macro, so the upload has been sent when the new number is given. Later draws
  // that read this buffer then hash differently.
  c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
}
void glBufferSubData(GLStateCache& c, GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  // A null pointer or a negative size is left to the immediate path. The copy below needs a
  // readable range.
  if (c.IsRecording() && size >= 0 && data != nullptr) {
    auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                       static_cast<const uint8_t*>(data) + size);
    if (c.RecordCall("glBufferSubData", {target, static_cast<uint64_t>(offset), static_cast<uint64_t>(size)},
                     copy->data(), copy->size(), false, [&c, target, offset, size, copy] {
                       ::glBufferSubData(target, offset, size, copy->data());
                       c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
                     })) {
      return;
    }
  }
  KOVO_GL_IMMEDIATE(::glBufferSubData(target, offset, size, data));
  c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
}
GLenum glCheckFramebufferStatus(GLStateCache& c, GLenum target) {
  KOVO_GL_IMMEDIATE_RETURN(GLenum, ::glCheckFramebufferStatus(target));
}
void glClear(GLStateCache& c, GLbitfield mask) {
  // A clear is recorded as a draw, so it is left out when a kept image answers the run. RecordCall
  // can refuse, for instance with an array object bound, and then the clear is sent below.
  if (c.IsRecording() && c.RecordCall("glClear", {mask}, nullptr, 0, true, [mask] { ::glClear(mask); })) return;
  if (c.IsRecording()) c.PassThrough();
  // A clear of the screen's depth and stencil may still be held back from a reused run. It is
  // older than this one, so it has to be dealt with before this clear goes out.
  c.BeforeScreenDepthStencil(mask, false);
  KOVO_GL_IMMEDIATE(::glClear(mask));
  // Looks at the applied framebuffer, which is the right one only after the macro has run Apply.
  // The textures attached to it get new generations, so draws that sample them no longer match an
  // earlier run.
  c.MarkFramebufferDrawn();
}
void glCompileShader(GLStateCache& c, GLuint shader) { KOVO_GL_IMMEDIATE(::glCompileShader(shader)); }
// Texture uploads are not recorded. One in the middle of a run sends what was recorded so far, and
// EndReusableDraws then reports kPassedThrough, so uploads are best done before the run begins.
void glCompressedTexImage2D(GLStateCache& c, GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                            GLsizei height, GLint border, GLsizei size, const void* data) {
  KOVO_GL_IMMEDIATE(::glCompressedTexImage2D(target, level, internalFormat, width, height, border, size, data));
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
void glCompressedTexSubImage2D(GLStateCache& c, GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                               GLsizei height, GLenum format, GLsizei size, const void* data) {
  KOVO_GL_IMMEDIATE(::glCompressedTexSubImage2D(target, level, x, y, width, height, format, size, data));
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
// The caller needs the new name at once, so creating an object ends a recording. The glGen
// functions below behave the same way.
GLuint glCreateProgram(GLStateCache& c) { KOVO_GL_IMMEDIATE_RETURN(GLuint, ::glCreateProgram()); }
GLuint glCreateShader(GLStateCache& c, GLenum type) { KOVO_GL_IMMEDIATE_RETURN(GLuint, ::glCreateShader(type)); }
void glDeleteShader(GLStateCache& c, GLuint shader) { KOVO_GL_IMMEDIATE(::glDeleteShader(shader)); }
void glDrawArrays(GLStateCache& c, GLenum mode, GLint first, GLsizei count) {
  // The signed arguments are widened only to be hashed; the stored call keeps its own typed
  // copies.
  if (c.IsRecording() &&
      c.RecordCall("glDrawArrays", {mode, static_cast<uint64_t>(first), static_cast<uint64_t>(count)}, nullptr, 0,
                   true, [mode, first, count] { ::glDrawArrays(mode, first, count); })) {
    return;
  }
  if (c.IsRecording()) c.PassThrough();
  // A clear mask of 0 announces a draw. It sees a held-back clear only if its depth or stencil
  // test is on.
  c.BeforeScreenDepthStencil(0, false);
  KOVO_GL_IMMEDIATE(::glDrawArrays(mode, first, count));
  c.MarkFramebufferDrawn();
}
void glDrawElements(GLStateCache& c, GLenum mode, GLsizei count, GLenum type, const void* offset) {
  // Indices from client memory are not recorded (only their address would be).
  if (c.IsRecording() && c.GetRequested().elementArrayBuffer != 0 &&
      c.RecordCall("glDrawElements",
                   {mode, static_cast<uint64_t>(count), type, reinterpret_cast<uintptr_t>(offset)}, nullptr, 0, true,
                   [mode, count, type, offset] { ::glDrawElements(mode, count, type, offset); })) {
    return;
  }
  // Reached with the recording still on when no index buffer is bound; the run is then sent before
  // this draw to keep the order.
  if (c.IsRecording()) c.PassThrough();
  c.BeforeScreenDepthStencil(0, false);
  KOVO_GL_IMMEDIATE(::glDrawElements(mode, count, type, offset));
  c.MarkFramebufferDrawn();
}
void glFinish(GLStateCache& c) { KOVO_GL_IMMEDIATE(::glFinish()); }
void glFlush(GLStateCache& c) {
  // Recorded as a call that does not draw, so it is sent in its place even when the run's draws
  // are skipped. glFinish has to wait for the driver and ends the recording instead.
  if (c.IsRecording() && c.RecordCall("glFlush", {}, nullptr, 0, false, [] { ::glFlush(); })) return;
  KOVO_GL_IMMEDIATE(::glFlush());
}
void glFramebufferRenderbuffer(GLStateCache& c, GLenum target, GLenum attachment, GLenum rbTarget, GLuint rb) {
  KOVO_GL_IMMEDIATE(::glFramebufferRenderbuffer(target, attachment, rbTarget, rb));
  c.BumpGeneration(GLStateCache::kGenerationFramebuffer, c.GetRequested().framebuffer);
  // The renderbuffer takes the place of a texture at this attachment, so the texture is struck
  // from the list that MarkFramebufferDrawn uses. Otherwise it would get new generations for
  // drawing that no longer reaches it.
  GLStateCache::SetFramebufferTexture(c.GetRequested().framebuffer, attachment, 0);
}
void glFramebufferTexture2D(GLStateCache& c, GLenum target, GLenum attachment, GLenum texTarget, GLuint texture,
                            GLint level) {
  KOVO_GL_IMMEDIATE(::glFramebufferTexture2D(target, attachment, texTarget, texture, level));
  c.BumpGeneration(GLStateCache::kGenerationFramebuffer, c.GetRequested().framebuffer);
  // Remembers what is drawn into, so that later draws to this framebuffer can give the texture a
  // new generation. Framebuffer 0 is ignored.
  GLStateCache::SetFramebufferTexture(c.GetRequested().framebuffer, attachment, texture);
}
void glGenBuffers(GLStateCache& c, GLsizei n, GLuint* buffers) { KOVO_GL_IMMEDIATE(::glGenBuffers(n, buffers)); }
void glGenFramebuffers(GLStateCache& c, GLsizei n, GLuint* framebuffers) {
  KOVO_GL_IMMEDIATE(::glGenFramebuffers(n, framebuffers));
}
void glGenRenderbuffers(GLStateCache& c, GLsizei n, GLuint* renderbuffers) {
  KOVO_GL_IMMEDIATE(::glGenRenderbuffers(n, renderbuffers));
}
void glGenTextures(GLStateCache& c, GLsizei n, GLuint* textures) { KOVO_GL_IMMEDIATE(::glGenTextures(n, textures)); }
void glGetActiveAttrib(GLStateCache& c, GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                       GLenum* type, GLchar* name) {
  KOVO_GL_IMMEDIATE(::glGetActiveAttrib(program, index, bufSize, length, size, type, name));
}
void glGetActiveUniform(GLStateCache& c, GLuint program, GLuint index, GLsizei bufSize, GLsizei* length,
                        GLint* size, GLenum* type, GLchar* name) {
  KOVO_GL_IMMEDIATE(::glGetActiveUniform(program, index, bufSize, length, size, type, name));
}
GLint glGetAttribLocation(GLStateCache& c, GLuint program, const GLchar* name) {
  KOVO_GL_IMMEDIATE_RETURN(GLint, ::glGetAttribLocation(program, name));
}
// Goes to the driver without looking at the record, unlike glGetIntegerv, and so ends a recording.
void glGetFloatv(GLStateCache& c, GLenum name, GLfloat* values) { KOVO_GL_IMMEDIATE(::glGetFloatv(name, values)); }

// Answers the common queries from the requested record. That saves a wait for the driver and lets
// a recording go on. The answers include changes that have not been sent yet, as the caller
// expects after its own calls.
void glGetIntegerv(GLStateCache& c, GLenum name, GLint* values) {
  // Taken in first, so that a name deleted on another thread is not reported as still bound.
  c.TakeQueuedForgets();
  const GLStateRecord& r = c.GetRequested();
  switch (name) {
    case GL_VIEWPORT:
      std::memcpy(values, r.viewport, sizeof(r.viewport));
      return;
    case GL_UNPACK_ALIGNMENT:
      *values = r.unpackAlignment;
      return;
    case GL_ACTIVE_TEXTURE:
      *values = static_cast<GLint>(r.activeTexture);
      return;
    case GL_CURRENT_PROGRAM:
      *values = static_cast<GLint>(r.program);
      return;
    case GL_FRAMEBUFFER_BINDING:
      *values = static_cast<GLint>(r.framebuffer);
      return;
    case GL_READ_FRAMEBUFFER_BINDING:
      *values = static_cast<GLint>(r.readFramebuffer);
      return;
    case GL_TEXTURE_BINDING_2D:
    case GL_TEXTURE_BINDING_CUBE_MAP: {
      const int32_t unit = static_cast<int32_t>(r.activeTexture - GL_TEXTURE0);
      *values = 0;
      if (unit >= 0 && unit < static_cast<int32_t>(r.textureUnits.size())) {
        const GLTextureUnit& entry = r.textureUnits[unit];
        // The unit's texture is reported only for its own kind. With a cube map bound, the query
        // for the 2D binding gives 0.
        if (entry.isCubeMap == (name == GL_TEXTURE_BINDING_CUBE_MAP)) *values = static_cast<GLint>(entry.name);
      }
      return;
    }
    default:
      // Names not kept in the record need the driver, which sends a recorded run and the waiting
      // state first.
      KOVO_GL_IMMEDIATE(::glGetIntegerv(name, values));
  }
}

void glGetProgramiv(GLStateCache& c, GLuint program, GLenum name, GLint* value) {
  KOVO_GL_IMMEDIATE(::glGetProgramiv(program, name, value));
}
void glGetProgramInfoLog(GLStateCache& c, GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log) {
  KOVO_GL_IMMEDIATE(::glGetProgramInfoLog(program, bufSize, length, log));
}
void glGetShaderiv(GLStateCache& c, GLuint shader, GLenum name, GLint* value) {
  KOVO_GL_IMMEDIATE(::glGetShaderiv(shader, name, value));
}
void glGetShaderInfoLog(GLStateCache& c, GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log) {
  KOVO_GL_IMMEDIATE(::glGetShaderInfoLog(shader, bufSize, length, log));
}
GLint glGetUniformLocation(GLStateCache& c, GLuint program, const GLchar* name) {
  KOVO_GL_IMMEDIATE_RETURN(GLint, ::glGetUniformLocation(program, name));
}
void glLinkProgram(GLStateCache& c, GLuint program) { KOVO_GL_IMMEDIATE(::glLinkProgram(program)); }
void glPixelStorei(GLStateCache& c, GLenum name, GLint value) {
  KOVO_GL_IMMEDIATE(::glPixelStorei(name, value));
  // Apply has no step for the alignment, so the call goes out at once and both records take the
  // value. glGetIntegerv answers from it.
  if (name == GL_UNPACK_ALIGNMENT) c.Requested().unpackAlignment = c.Applied().unpackAlignment = value;
}
void glReadPixels(GLStateCache& c, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels) {
  // The macro sends recorded draws first, so the pixels read include them.
  KOVO_GL_IMMEDIATE(::glReadPixels(x, y, width, height, format, type, pixels));
}
void glRenderbufferStorage(GLStateCache& c, GLenum target, GLenum internalFormat, GLsizei width, GLsizei height) {
  KOVO_GL_IMMEDIATE(::glRenderbufferStorage(target, internalFormat, width, height));
}
void glShaderSource(GLStateCache& c, GLuint shader, GLsizei count, const GLchar* const* sources,
                    const GLint* lengths) {
  KOVO_GL_IMMEDIATE(::glShaderSource(shader, count, sources, lengths));
}
void glTexImage2D(GLStateCache& c, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  KOVO_GL_IMMEDIATE(::glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels));
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
void glTexParameterf(GLStateCache& c, GLenum target, GLenum name, GLfloat value) {
  // The value is hashed by its bits, so fractions count when two runs are compared.
  if (c.IsRecording() && c.RecordCall("glTexParameterf", {target, name, Bits(value)}, nullptr, 0, false,
                                      [&c, target, name, value] {
                                        ::glTexParameterf(target, name, value);
                                        c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
                                      })) {
    return;
  }
  KOVO_GL_IMMEDIATE(::glTexParameterf(target, name, value));
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
void glTexParameteri(GLStateCache& c, GLenum target, GLenum name, GLint value) {
  if (c.IsRecording() && c.RecordCall("glTexParameteri", {target, name, static_cast<uint64_t>(value)}, nullptr, 0,
                                      false, [&c, target, name, value] {
                                        ::glTexParameteri(target, name, value);
                                        c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
                                      })) {
    return;
  }
  KOVO_GL_IMMEDIATE(::glTexParameteri(target, name, value));
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
void glTexSubImage2D(GLStateCache& c, GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
  KOVO_GL_IMMEDIATE(::glTexSubImage2D(target, level, x, y, width, height, format, type, pixels));
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
void glTexStorage2DEXT(GLStateCache& c, GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width,
                       GLsizei height) {
  // Uses the core function on ES 3 and the extension elsewhere. If neither is there, no storage is
  // allocated.
  if (GLStateCache::GetMajorVersion() >= 3) {
    KOVO_GL_IMMEDIATE(::glTexStorage2D(target, levels, internalFormat, width, height));
  } else if (Procs().texStorage2D != nullptr) {
    KOVO_GL_IMMEDIATE(Procs().texStorage2D(target, levels, internalFormat, width, height));
  }
  c.BumpGeneration(GLStateCache::kGenerationTexture, BoundTexture(c, target));
}
namespace {
// A uniform call: recorded with a copy of its values, or sent; either way the program's uniforms
// have a new generation once it is sent.
template <class T, class Send>
void Uniform(GLStateCache& c, const char* name, GLint location, GLsizei count, GLsizei components, GLboolean transpose,
             const T* values, Send send) {
  // A null pointer or negative count cannot be copied and goes to the driver as it is.
  if (c.IsRecording() && count >= 0 && values != nullptr) {
    // Copies count times components values: three vec4 uniforms are 12 floats, of which RecordCall
    // hashes 48 bytes.
    auto copy = std::make_shared<std::vector<T>>(values, values + static_cast<size_t>(count) * components);
    if (c.RecordCall(name, {static_cast<uint64_t>(location), static_cast<uint64_t>(count), transpose}, copy->data(),
                     copy->size() * sizeof(T), false, [&c, location, count, transpose, copy, send] {
                       send(location, count, transpose, copy->data());
                       // The applied program is the one the driver used for this call, as
                       // SendRecorded runs Apply before it. As with buffer uploads, the number
                       // does not change while the run is being sent; the values are in the hash
                       // instead.
                       c.BumpGeneration(GLStateCache::kGenerationProgram, c.GetApplied().program);
                     })) {
      return;
    }
  }
  KOVO_GL_IMMEDIATE(send(location, count, transpose, values));
  // Uniform values belong to the program, so a draw with it now hashes differently even if nothing
  // else changed.
  c.BumpGeneration(GLStateCache::kGenerationProgram, c.GetApplied().program);
}
}  // namespace

// Passes the address of a parameter that is gone once this returns. That works because Uniform
// copies the values when it records them.
void glUniform1f(GLStateCache& c, GLint location, GLfloat value) { glUniform1fv(c, location, 1, &value); }
void glUniform1fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values) {
  Uniform(c, "glUniform1fv", location, count, 1, GL_FALSE, values,
          [](GLint l, GLsizei n, GLboolean, const GLfloat* v) { ::glUniform1fv(l, n, v); });
}
void glUniform1i(GLStateCache& c, GLint location, GLint value) { glUniform1iv(c, location, 1, &value); }
void glUniform1iv(GLStateCache& c, GLint location, GLsizei count, const GLint* values) {
  Uniform(c, "glUniform1iv", location, count, 1, GL_FALSE, values,
          [](GLint l, GLsizei n, GLboolean, const GLint* v) { ::glUniform1iv(l, n, v); });
}
void glUniform2fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values) {
  Uniform(c, "glUniform2fv", location, count, 2, GL_FALSE, values,
          [](GLint l, GLsizei n, GLboolean, const GLfloat* v) { ::glUniform2fv(l, n, v); });
}
void glUniform3fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values) {
  Uniform(c, "glUniform3fv", location, count, 3, GL_FALSE, values,
          [](GLint l, GLsizei n, GLboolean, const GLfloat* v) { ::glUniform3fv(l, n, v); });
}
void glUniform4fv(GLStateCache& c, GLint location, GLsizei count, const GLfloat* values) {
  Uniform(c, "glUniform4fv", location, count, 4, GL_FALSE, values,
          [](GLint l, GLsizei n, GLboolean, const GLfloat* v) { ::glUniform4fv(l, n, v); });
}
void glUniformMatrix3fv(GLStateCache& c, GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) {
  // Nine floats per matrix. The transpose flag is hashed along with the values, so the same
  // numbers read the other way round are a different run.
  Uniform(c, "glUniformMatrix3fv", location, count, 9, transpose, values,
          [](GLint l, GLsizei n, GLboolean t, const GLfloat* v) { ::glUniformMatrix3fv(l, n, t, v); });
}
void glUniformMatrix4fv(GLStateCache& c, GLint location, GLsizei count, GLboolean transpose, const GLfloat* values) {
  Uniform(c, "glUniformMatrix4fv", location, count, 16, transpose, values,
          [](GLint l, GLsizei n, GLboolean t, const GLfloat* v) { ::glUniformMatrix4fv(l, n, t, v); });
}
void glVertexAttribPointer(GLStateCache& c, GLuint index, GLint size, GLenum type, GLboolean normalized,
                           GLsizei stride, const void* offset) {
  // The buffer is taken at the time of this call, because OpenGL ties a pointer to the array
  // buffer bound then and not to the one bound at the draw.
  const GLStateCache::AttributePointer pointer{c.GetRequested().arrayBuffer, size, type, normalized, stride,
                                               reinterpret_cast<uintptr_t>(offset)};
  // A pointer into client memory is not recorded (only its address would be).
  if (c.IsRecording() && pointer.buffer != 0 &&
      c.RecordCall("glVertexAttribPointer",
                   {index, static_cast<uint64_t>(size), type, normalized, static_cast<uint64_t>(stride), pointer.offset},
                   nullptr, 0, false, [&c, index, pointer, offset] {
                     ::glVertexAttribPointer(index, pointer.size, pointer.type, pointer.normalized, pointer.stride,
                                             offset);
                     // Noted when the call is really sent, so the list describes the pointers the
                     // driver has. ShowKeptImage restores attribute 0 from it, and a new recording
                     // starts from it.
                     c.NoteAttributePointer(index, pointer);
                   })) {
    return;
  }
  KOVO_GL_IMMEDIATE(::glVertexAttribPointer(index, size, type, normalized, stride, offset));
  c.NoteAttributePointer(index, pointer);
}
void* glMapBufferOES(GLStateCache& c, GLenum target, GLenum access) {
  if (Procs().mapBuffer == nullptr) return nullptr;
  // The caller can write through the pointer without another call, so the contents count as
  // changed from here on. It is done first because the macro below returns.
  c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
  KOVO_GL_IMMEDIATE_RETURN(void*, Procs().mapBuffer(target, access));
}
void* glMapBufferRange(GLStateCache& c, GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
  c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
  KOVO_GL_IMMEDIATE_RETURN(void*, ::glMapBufferRange(target, offset, length, access));
}
GLboolean glUnmapBuffer(GLStateCache& c, GLenum target) {
  // Writes may have been made since the buffer was mapped, so it gets a second new number when it
  // is unmapped.
  c.BumpGeneration(GLStateCache::kGenerationBuffer, BoundBuffer(c, target));
  if (GLStateCache::GetMajorVersion() >= 3) {
    KOVO_GL_IMMEDIATE_RETURN(GLboolean, ::glUnmapBuffer(target));
  }
  // Without the extension nothing could have been mapped through glMapBufferOES either.
  if (Procs().unmapBuffer == nullptr) return GL_FALSE;
  KOVO_GL_IMMEDIATE_RETURN(GLboolean, Procs().unmapBuffer(target));
}

// Deletes in the driver first, then gives the names new generations and clears them from the
// caches. The new number keeps a later buffer of the same name from being taken for the old one
// when runs are compared.
void glDeleteBuffers(GLStateCache& c, GLsizei n, const GLuint* buffers) {
  KOVO_GL_IMMEDIATE(::glDeleteBuffers(n, buffers));
  for (GLsizei i = 0; i < n; ++i) c.BumpGeneration(GLStateCache::kGenerationBuffer, buffers[i]);
  GLStateCache::ForgetEverywhere(c, buffers, n, GLStateCache::kForgetBuffer);
}
void glDeleteFramebuffers(GLStateCache& c, GLsizei n, const GLuint* framebuffers) {
  KOVO_GL_IMMEDIATE(::glDeleteFramebuffers(n, framebuffers));
  for (GLsizei i = 0; i < n; ++i) c.BumpGeneration(GLStateCache::kGenerationFramebuffer, framebuffers[i]);
  GLStateCache::ForgetEverywhere(c, framebuffers, n, GLStateCache::kForgetFramebuffer);
}
// No generation is changed here, as HashState reads none for renderbuffers.
void glDeleteRenderbuffers(GLStateCache& c, GLsizei n, const GLuint* renderbuffers) {
  KOVO_GL_IMMEDIATE(::glDeleteRenderbuffers(n, renderbuffers));
  GLStateCache::ForgetEverywhere(c, renderbuffers, n, GLStateCache::kForgetRenderbuffer);
}
void glDeleteProgram(GLStateCache& c, GLuint program) {
  KOVO_GL_IMMEDIATE(::glDeleteProgram(program));
  c.BumpGeneration(GLStateCache::kGenerationProgram, program);
  // The other caches learn of the deletion through their queues; only the caller's record changes
  // at once.
  GLStateCache::ForgetEverywhere(c, &program, 1, GLStateCache::kForgetProgram);
}
void glDeleteTextures(GLStateCache& c, GLsizei n, const GLuint* textures) {
  KOVO_GL_IMMEDIATE(::glDeleteTextures(n, textures));
  for (GLsizei i = 0; i < n; ++i) c.BumpGeneration(GLStateCache::kGenerationTexture, textures[i]);
  GLStateCache::ForgetEverywhere(c, textures, n, GLStateCache::kForgetTexture);
}

// Does nothing when the context has neither the ES 3 function nor the extension.
void glRenderbufferStorageMultisample(GLStateCache& c, GLenum target, GLsizei samples, GLenum internalFormat,
                                      GLsizei width, GLsizei height) {
  if (GLStateCache::GetMajorVersion() >= 3) {
    KOVO_GL_IMMEDIATE(::glRenderbufferStorageMultisample(target, samples, internalFormat, width, height));
  } else if (Procs().renderbufferStorageMultisample != nullptr) {
    KOVO_GL_IMMEDIATE(Procs().renderbufferStorageMultisample(target, samples, internalFormat, width, height));
  }
}

void glBlitFramebuffer(GLStateCache& c, GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                       GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
  // Comes before the next test because sending the run can itself leave a depth and stencil clear
  // held back.
  if (c.IsRecording()) c.PassThrough();
  // A blit reads or writes depth and stencil directly and not through their tests, so the
  // held-back clear must be sent whatever the tests are set to. A blit of colour alone does not
  // need it.
  if ((mask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) c.BeforeScreenDepthStencil(0, true);
  if (GLStateCache::GetMajorVersion() >= 3) {
    KOVO_GL_IMMEDIATE(::glBlitFramebuffer(srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter));
  } else if (Procs().resolveMultisample != nullptr) {
    // This extension call takes no rectangles, mask or filter: it resolves the framebuffer bound
    // for reading into the one bound for drawing.
    KOVO_GL_IMMEDIATE(Procs().resolveMultisample());
  }
  c.MarkFramebufferDrawn();
}

// Sent at once, with both records updated together, so Apply has no array binding to compare.
// Recording goes on only if the array is already bound.
void glBindVertexArray(GLStateCache& c, GLuint array) {
  if (c.IsRecording()) {
    if (c.GetRequested().vertexArray == array) return;
    c.PassThrough();
  }
  // Waiting buffer and attribute changes belong to the state before the switch. Sent later, they
  // would end up in the new array object.
  c.Apply();
  if (c.Requested().vertexArray == array) return;
  c.Requested().vertexArray = c.Applied().vertexArray = array;
  if (GLStateCache::GetMajorVersion() >= 3) {
    ::glBindVertexArray(array), c.CountCall();
  } else if (Procs().bindVertexArray != nullptr) {
    Procs().bindVertexArray(array), c.CountCall();
  }
  if (array == 0) {
    // Buffer and attribute bindings belonged to the array object; resend the plain ones.
    c.Applied().arrayBuffer = ~c.Requested().arrayBuffer;
    // Bindings made while the array was bound went to the driver unrecorded, so the applied names
    // no longer tell what is there. Inverting them forces the next Apply to send both buffers.
    c.Applied().elementArrayBuffer = ~c.Requested().elementArrayBuffer;
    c.Requested().bindingsDirty = true;
  }
}

// Skips the call only if the requested and the applied list both equal the new one. After
// Invalidate the applied count is 0, so a non-empty list is sent again.
void glDrawBuffers(GLStateCache& c, GLsizei count, const GLenum* buffers) {
  if (c.IsRecording()) {
    // The record holds four entries, so a count of 6 is treated as 4 and a negative one as 0.
    const GLsizei n = std::clamp<GLsizei>(count, 0, 4);
    if (c.GetRequested().drawBufferCount == n && c.GetApplied().drawBufferCount == n &&
        std::memcmp(c.GetRequested().drawBuffers, buffers, sizeof(GLenum) * n) == 0) {
      return;
    }
    c.PassThrough();
  }
  // Draw buffers belong to the bound framebuffer, so a binding still waiting has to reach the
  // driver before the list does.
  c.Apply();
  GLStateRecord& r = c.Requested();
  count = std::clamp<GLsizei>(count, 0, 4);
  if (r.drawBufferCount == count && c.Applied().drawBufferCount == count &&
      std::memcmp(r.drawBuffers, buffers, sizeof(GLenum) * count) == 0) {
    return;
  }
  r.drawBufferCount = c.Applied().drawBufferCount = count;
  std::memcpy(r.drawBuffers, buffers, sizeof(GLenum) * count);
  std::memcpy(c.Applied().drawBuffers, buffers, sizeof(GLenum) * count);
  if (GLStateCache::GetMajorVersion() >= 3) {
    ::glDrawBuffers(count, buffers), c.CountCall();
  } else if (Procs().drawBuffers != nullptr) {
    Procs().drawBuffers(count, buffers), c.CountCall();
  }
}

// Sends a recorded run, whose errors would otherwise be missed, but not the waiting state. An
// error caused by a deferred value shows up only after a later Apply has sent it.
GLenum glGetError(GLStateCache& c) {
  if (c.IsRecording()) c.PassThrough();
  c.CountCall();
  return ::glGetError();
}

void glGenQueries(GLStateCache& c, GLsizei n, GLuint* ids) {
  c.Apply();
  for (GLsizei i = 0; i < n; ++i) ids[i] = 0;
}
void glBeginQuery(GLStateCache& c, GLenum, GLuint) { c.Apply(); }
void glEndQuery(GLStateCache& c, GLenum) { c.Apply(); }
void glGetQueryObjectuiv(GLStateCache& c, GLuint, GLenum, GLuint* value) {
  c.Apply();
  if (value != nullptr) *value = 0;
}
void glDeleteQueries(GLStateCache& c, GLsizei, const GLuint*) { c.Apply(); }

bool GLES20OcclusionQuery::IsResultAvailable() {
  if (m_available) return true;
  GLStateCache* cache = GLStateCache::GetCurrent();
  GLuint answer = 0;
  if (cache != nullptr) glGetQueryObjectuiv(*cache, m_name, GL_QUERY_RESULT_AVAILABLE, &answer);
  m_available = answer == 1;
  return m_available;
}

int32_t GLES20OcclusionQuery::GetResult() {
  // A negative value means that no result has been fetched since Begin. Once there is one, it is
  // returned without another query.
  if (m_result >= 0) return m_result;
  GLStateCache* cache = GLStateCache::GetCurrent();
  GLuint answer = 0;
  // On a thread without a cache no query can be made, and the answer stays 0.
  if (cache != nullptr) glGetQueryObjectuiv(*cache, m_name, GL_QUERY_RESULT, &answer);
  m_result = static_cast<int32_t>(answer);
  return m_result;
}

void GLES20OcclusionQuery::Begin(GLStateCache& cache) {
  if (m_name == 0) glGenQueries(cache, 1, &m_name);
  glBeginQuery(cache, GL_ANY_SAMPLES_PASSED, m_name);
  // Begin drops the earlier answer, so a result kept from the last use is not returned for the new
  // one.
  m_available = false;
  m_begun = true;
  m_result = -1;
}

void GLES20OcclusionQuery::End(GLStateCache& cache) {
  m_begun = false;
  glEndQuery(cache, GL_ANY_SAMPLES_PASSED);
}

}  // namespace kovo::video
