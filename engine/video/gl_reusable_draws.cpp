// Reusable draws: a run of OpenGL calls recorded instead of sent, compared with the last run, and
// either sent or, when nothing it reads or does has changed, answered with the image the last run
// left on the screen. Also the content generations that comparison rests on.

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/video/gl_state_cache.h"

namespace kovo::video {

namespace {

// Generations are process-wide: contexts share their objects, and uploads happen on the loader's
// thread too. One counter for all, so a deleted name made again never meets its old number.
struct Generations {
  std::mutex mutex;
  uint64_t next = 1;
  std::unordered_map<GLuint, uint64_t> byKind[4];
  std::unordered_map<GLuint, std::vector<std::pair<GLenum, GLuint>>> framebufferTextures;
};

Generations& TheGenerations() {
  static Generations* generations = new Generations();
  return *generations;
}

uint64_t GenerationLocked(Generations& g, int kind, GLuint name) {
  const auto found = g.byKind[kind].find(name);
  return found == g.byKind[kind].end() ? 0 : found->second;
}

// FNV-1a over 64-bit words.
struct Hasher {
  uint64_t value = 1469598103934665603ull;
  void Add(uint64_t word) {
    for (int i = 0; i < 8; ++i) {
      value ^= (word >> (i * 8)) & 0xFF;
      value *= 1099511628211ull;
    }
  }
  void AddBytes(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
      value ^= p[i];
      value *= 1099511628211ull;
    }
  }
  void AddFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Add(bits);
  }
  void AddText(const char* text) {
    AddBytes(text, std::strlen(text));
    Add(0);
  }
};

constexpr const char* kKeptVertex =
    "attribute vec2 position;\n"
    "varying highp vec2 uv;\n"
    "void main() {\n"
    "  uv = position * 0.5 + 0.5;\n"
    "  gl_Position = vec4(position, 0.0, 1.0);\n"
    "}\n";
constexpr const char* kKeptFragment =
    "precision mediump float;\n"
    "varying highp vec2 uv;\n"
    "uniform sampler2D image;\n"
    "void main() { gl_FragColor = texture2D(image, uv); }\n";

GLuint CompileStage(GLenum type, const char* source) {
  const GLuint shader = ::glCreateShader(type);
  if (shader == 0) return 0;
  ::glShaderSource(shader, 1, &source, nullptr);
  ::glCompileShader(shader);
  GLint ok = 0;
  ::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    ::glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

uint64_t GLStateCache::GetGeneration(GenerationKind kind, GLuint name) {
  if (name == 0) return 0;
  Generations& g = TheGenerations();
  std::lock_guard<std::mutex> lock(g.mutex);
  return GenerationLocked(g, kind, name);
}

void GLStateCache::BumpGeneration(GenerationKind kind, GLuint name) {
  if (name == 0 || m_sendingRecorded) return;
  Generations& g = TheGenerations();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.byKind[kind][name] = g.next++;
}

void GLStateCache::SetFramebufferTexture(GLuint framebuffer, GLenum attachment, GLuint texture) {
  if (framebuffer == 0) return;
  Generations& g = TheGenerations();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto& attached = g.framebufferTextures[framebuffer];
  attached.erase(std::remove_if(attached.begin(), attached.end(), [&](const auto& entry) { return entry.first == attachment; }),
                 attached.end());
  if (texture != 0) attached.emplace_back(attachment, texture);
  if (texture != 0) g.byKind[kGenerationTexture][texture] = g.next++;
}

void GLStateCache::MarkFramebufferDrawn() {
  const GLuint framebuffer = m_applied.framebuffer;
  if (framebuffer == 0 || m_sendingRecorded) return;
  Generations& g = TheGenerations();
  std::lock_guard<std::mutex> lock(g.mutex);
  const auto found = g.framebufferTextures.find(framebuffer);
  if (found == g.framebufferTextures.end()) return;
  for (const auto& entry : found->second) g.byKind[kGenerationTexture][entry.second] = g.next++;
}

void GLStateCache::NoteAttributePointer(GLuint index, const AttributePointer& pointer) {
  if (index >= 64) return;
  if (m_attributePointers.size() <= index) m_attributePointers.resize(index + 1);
  m_attributePointers[index] = pointer;
}

GLuint GLStateCache::BufferInRun(GLuint buffer) const {
  for (size_t i = 0; i < m_buffersDefinedInRun.size(); ++i) {
    if (m_buffersDefinedInRun[i] == buffer) return 0x80000000u | static_cast<GLuint>(i);
  }
  return buffer;
}

void GLStateCache::MarkAllDirty() {
  GLStateRecord& r = m_requested;
  r.bindingsDirty = r.blendDirty = r.clearDirty = r.rasterDirty = r.stencilDirty = r.capabilitiesDirty = true;
  r.highestDirtyUnit = static_cast<int32_t>(r.textureUnits.size()) - 1;
  r.highestDirtyAttribute = static_cast<int32_t>(r.attributeEnabled.size()) - 1;
}

// Everything a draw is sent with: the whole requested state, and the content generation of every
// object that state lets it read (bound textures, the buffers of the enabled attributes and
// the indices, the program's uniforms, the framebuffer and the textures drawn into).
uint64_t GLStateCache::HashState(const GLStateRecord& r) {
  Hasher h;
  // Not read by a draw: the array buffer binding (each enabled attribute names its own buffer),
  // the read framebuffer, the renderbuffer binding, the active unit and the unpack alignment.
  h.Add(r.program), h.Add(BufferInRun(r.elementArrayBuffer)), h.Add(r.vertexArray), h.Add(r.framebuffer);
  for (const GLTextureUnit& unit : r.textureUnits) h.Add(unit.name), h.Add(unit.isCubeMap);
  for (float f : r.blendColor) h.AddFloat(f);
  h.Add(r.blendEquationRgb), h.Add(r.blendEquationAlpha), h.Add(r.separateEquation);
  h.Add(r.blendSrcRgb), h.Add(r.blendDstRgb), h.Add(r.blendSrcAlpha), h.Add(r.blendDstAlpha);
  h.Add(r.separateBlendFunc);
  for (float f : r.clearColor) h.AddFloat(f);
  h.AddFloat(r.clearDepth), h.Add(static_cast<uint32_t>(r.clearStencil));
  for (uint8_t m : r.colorMask) h.Add(m);
  h.Add(r.cullFace), h.Add(r.depthFunc), h.Add(r.depthMask);
  h.AddFloat(r.depthRange[0]), h.AddFloat(r.depthRange[1]);
  h.Add(r.frontFace), h.Add(r.mipmapHint), h.AddFloat(r.lineWidth);
  h.AddFloat(r.polygonOffsetFactor), h.AddFloat(r.polygonOffsetUnits);
  h.AddFloat(r.sampleCoverageValue), h.Add(r.sampleCoverageInvert);
  for (GLint v : r.scissor) h.Add(static_cast<uint32_t>(v));
  for (GLint v : r.viewport) h.Add(static_cast<uint32_t>(v));
  for (uint8_t e : r.enabled) h.Add(e);
  for (int face = 0; face < 2; ++face) {
    h.Add(r.stencilFunc[face]), h.Add(static_cast<uint32_t>(r.stencilRef[face])), h.Add(r.stencilValueMask[face]);
    h.Add(r.stencilWriteMask[face]), h.Add(r.stencilFail[face]), h.Add(r.stencilDepthFail[face]);
    h.Add(r.stencilDepthPass[face]);
  }
  h.Add(r.separateStencilFunc), h.Add(r.separateStencilMask), h.Add(r.separateStencilOp);
  h.Add(static_cast<uint32_t>(r.drawBufferCount));
  for (GLenum b : r.drawBuffers) h.Add(b);

  Generations& g = TheGenerations();
  std::lock_guard<std::mutex> lock(g.mutex);
  for (const GLTextureUnit& unit : r.textureUnits) {
    if (unit.name != 0) h.Add(GenerationLocked(g, kGenerationTexture, unit.name));
  }
  for (size_t i = 0; i < r.attributeEnabled.size(); ++i) {
    h.Add(r.attributeEnabled[i]);
    if (r.attributeEnabled[i] == 0) continue;
    const AttributePointer pointer =
        i < m_recordedAttributePointers.size() ? m_recordedAttributePointers[i] : AttributePointer{};
    h.Add(BufferInRun(pointer.buffer)), h.Add(static_cast<uint32_t>(pointer.size)), h.Add(pointer.type);
    h.Add(pointer.normalized), h.Add(static_cast<uint32_t>(pointer.stride)), h.Add(pointer.offset);
    if (BufferInRun(pointer.buffer) == pointer.buffer) h.Add(GenerationLocked(g, kGenerationBuffer, pointer.buffer));
  }
  if (BufferInRun(r.elementArrayBuffer) == r.elementArrayBuffer) {
    h.Add(GenerationLocked(g, kGenerationBuffer, r.elementArrayBuffer));
  }
  h.Add(GenerationLocked(g, kGenerationProgram, r.program));
  h.Add(GenerationLocked(g, kGenerationFramebuffer, r.framebuffer));
  const auto attached = g.framebufferTextures.find(r.framebuffer);
  if (r.framebuffer != 0 && attached != g.framebufferTextures.end()) {
    for (const auto& entry : attached->second) {
      // The screen's colour in a run that began by clearing all of it is the run's own: what was
      // drawn there before (after the last run) does not change what this one draws.
      if (r.framebuffer == m_screenFramebuffer && m_screenKeepable && entry.first == GL_COLOR_ATTACHMENT0) continue;
      h.Add(entry.first), h.Add(entry.second), h.Add(GenerationLocked(g, kGenerationTexture, entry.second));
    }
  }
  return h.value;
}

void GLStateCache::BeginReusableDraws(GLuint screenFramebuffer, int32_t width, int32_t height) {
  if (m_recording) PassThrough();
  m_recording = true;
  m_passedThrough = false;
  m_screenKeepable = false;
  m_screenTouched = false;
  m_marked = false;
  m_markKeepable = false;
  m_markShown = false;
  m_markAt = 0;
  m_markHash = 0;
  m_screenFramebuffer = screenFramebuffer;
  m_screenSize[0] = width;
  m_screenSize[1] = height;
  m_recorded.clear();
  m_buffersDefinedInRun.clear();
  m_recordedAttributePointers = m_attributePointers;
  Hasher h;
  h.Add(screenFramebuffer), h.Add(static_cast<uint32_t>(width)), h.Add(static_cast<uint32_t>(height));
  m_runHash = h.value;
}

void GLStateCache::MarkReusableDraws() {
  if (!m_recording || m_marked) return;
  m_marked = true;
  m_markKeepable = m_screenKeepable;
  m_markAt = m_recorded.size();
  m_markHash = m_runHash;
  // Where the mark stands is part of what the whole run did.
  Hasher h;
  h.value = m_runHash;
  h.AddText("mark");
  m_runHash = h.value;
}

bool GLStateCache::RecordCall(const char* name, std::initializer_list<uint64_t> arguments, const void* data,
                              size_t bytes, bool draws, std::function<void()> send) {
  if (!m_recording) return false;
  TakeQueuedForgets();
  if (m_requested.vertexArray != 0) {
    PassThrough();
    return false;
  }
  const bool clear = draws && std::strcmp(name, "glClear") == 0;
  const GLbitfield clearMask = clear && arguments.size() > 0 ? static_cast<GLbitfield>(*arguments.begin()) : 0;
  if (draws && m_requested.framebuffer == m_screenFramebuffer && !m_screenTouched) {
    // The screen's image is the run's own only when the run first clears all of it.
    m_screenTouched = true;
    const GLStateRecord& r = m_requested;
    const int scissor = GetCachedCapabilityIndex(GL_SCISSOR_TEST);
    m_screenKeepable = clear && (clearMask & GL_COLOR_BUFFER_BIT) != 0 && (scissor < 0 || r.enabled[scissor] == 0) &&
                            r.colorMask[0] && r.colorMask[1] && r.colorMask[2] && r.colorMask[3];
  }
  if (draws && !clear && m_requested.framebuffer == m_screenFramebuffer) {
    // The kept image holds colour only: a run whose draws leave stencil values on the screen
    // (which drawing after the run may test) is not shown again.
    const GLStateRecord& r = m_requested;
    const int stencil = GetCachedCapabilityIndex(GL_STENCIL_TEST);
    for (int face = 0; stencil >= 0 && r.enabled[stencil] != 0 && face < 2; ++face) {
      const bool writes = r.stencilWriteMask[face] != 0 &&
                          (r.stencilFail[face] != GL_KEEP || r.stencilDepthFail[face] != GL_KEEP ||
                           r.stencilDepthPass[face] != GL_KEEP);
      if (writes) m_screenKeepable = false;
    }
  }
  if (std::strcmp(name, "glVertexAttribPointer") == 0 && arguments.size() == 6) {
    const auto* a = arguments.begin();
    const auto index = static_cast<size_t>(a[0]);
    if (index < 64) {
      if (m_recordedAttributePointers.size() <= index) m_recordedAttributePointers.resize(index + 1);
      m_recordedAttributePointers[index] = {m_requested.arrayBuffer, static_cast<GLint>(a[1]), static_cast<GLenum>(a[2]),
                                            static_cast<GLboolean>(a[3]), static_cast<GLsizei>(a[4]),
                                            static_cast<uintptr_t>(a[5])};
    }
  }
  Hasher h;
  h.value = m_runHash;
  h.AddText(name);
  for (uint64_t argument : arguments) h.Add(argument);
  h.Add(bytes);
  if (data != nullptr) h.AddBytes(data, bytes);
  if (clear) {
    // A clear is sent with the framebuffer, its values, its masks and the scissor box alone.
    const GLStateRecord& r = m_requested;
    const int scissor = GetCachedCapabilityIndex(GL_SCISSOR_TEST);
    h.Add(r.framebuffer);
    for (float f : r.clearColor) h.AddFloat(f);
    h.AddFloat(r.clearDepth), h.Add(static_cast<uint32_t>(r.clearStencil));
    for (uint8_t m : r.colorMask) h.Add(m);
    h.Add(r.depthMask), h.Add(r.stencilWriteMask[0]), h.Add(r.stencilWriteMask[1]);
    h.Add(static_cast<uint32_t>(r.drawBufferCount));
    for (GLenum b : r.drawBuffers) h.Add(b);
    for (uint8_t e : r.enabled) h.Add(e);
    if (scissor >= 0 && r.enabled[scissor] != 0) {
      for (GLint v : r.scissor) h.Add(static_cast<uint32_t>(v));
    }
  } else if (draws) {
    // A draw reads everything its state names.
    h.Add(HashState(m_requested));
  } else {
    // Any other call changes one object, named by a binding: the buffer, the texture, the
    // program (attribute pointers name their buffer in their arguments).
    const GLStateRecord& r = m_requested;
    const GLenum target = arguments.size() > 0 ? static_cast<GLenum>(*arguments.begin()) : 0;
    if (std::strncmp(name, "glBuffer", 8) == 0) {
      const GLuint buffer = target == GL_ELEMENT_ARRAY_BUFFER ? r.elementArrayBuffer : r.arrayBuffer;
      // A buffer given all its data in the run is the run's own: which name it has does not
      // change what the run draws (a painter takes the next of its buffers every frame).
      const bool defines = std::strcmp(name, "glBufferData") == 0 && arguments.size() > 2 && arguments.begin()[2] != 0;
      if (defines && buffer != 0 && BufferInRun(buffer) == buffer) m_buffersDefinedInRun.push_back(buffer);
      h.Add(BufferInRun(buffer));
    } else if (std::strncmp(name, "glTexParameter", 14) == 0) {
      const int32_t unit = static_cast<int32_t>(r.activeTexture - GL_TEXTURE0);
      h.Add(target), h.Add(unit >= 0 && unit < static_cast<int32_t>(r.textureUnits.size()) ? r.textureUnits[unit].name : 0);
    } else if (std::strncmp(name, "glUniform", 9) == 0) {
      h.Add(r.program);
    } else if (std::strcmp(name, "glVertexAttribPointer") == 0) {
      h.Add(BufferInRun(r.arrayBuffer));
    }
  }
  m_runHash = h.value;
  m_recorded.push_back({m_requested, std::move(send), draws, clearMask});
  return true;
}

void GLStateCache::SendRecorded(size_t from, size_t to, bool skipDraws) {
  const GLStateRecord live = m_requested;
  m_sendingRecorded = true;
  for (size_t i = from; i < to && i < m_recorded.size(); ++i) {
    RecordedCall& call = m_recorded[i];
    const GLbitfield depthStencil = call.clearMask & ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT);
    if (skipDraws && call.draws) {
      // A clear of the kept image: its depth and stencil are held back until a draw would see them.
      if (depthStencil != 0 && call.state.framebuffer == m_screenFramebuffer) {
        if (m_pendingClearMask != 0 && (m_pendingClearMask & ~depthStencil) != 0) SendPendingClear();
        m_pendingClearMask = depthStencil;
        m_pendingClearState = call.state;
      } else if (depthStencil != 0) {
        m_requested = call.state;
        MarkAllDirty();
        Apply();
        CountCall();
        ::glClear(depthStencil);
      }
      continue;
    }
    if (call.draws && m_pendingClearMask != 0) {
      m_requested = call.state;
      BeforeScreenDepthStencil(call.clearMask, false);
    }
    m_requested = call.state;
    MarkAllDirty();
    Apply();
    CountCall();
    call.send();
  }
  m_sendingRecorded = false;
  m_requested = live;
  MarkAllDirty();
}

void GLStateCache::SendPendingClear() {
  const GLbitfield mask = m_pendingClearMask;
  if (mask == 0) return;
  m_pendingClearMask = 0;
  const GLStateRecord live = m_requested;
  const bool sending = m_sendingRecorded;
  m_sendingRecorded = true;
  // The clear's own state over the live one: the objects the recorded state bound may be gone.
  const GLStateRecord& recorded = m_pendingClearState;
  m_requested.framebuffer = recorded.framebuffer;
  m_requested.clearDepth = recorded.clearDepth;
  m_requested.clearStencil = recorded.clearStencil;
  m_requested.depthMask = recorded.depthMask;
  for (int face = 0; face < 2; ++face) m_requested.stencilWriteMask[face] = recorded.stencilWriteMask[face];
  for (int i = 0; i < 4; ++i) m_requested.scissor[i] = recorded.scissor[i];
  if (const int scissor = GetCachedCapabilityIndex(GL_SCISSOR_TEST); scissor >= 0) {
    m_requested.enabled[scissor] = recorded.enabled[scissor];
  }
  MarkAllDirty();
  Apply();
  CountCall();
  ::glClear(mask);
  m_sendingRecorded = sending;
  m_requested = live;
  MarkAllDirty();
}

void GLStateCache::ResolvePendingClear(GLbitfield clearMask, bool blit) {
  if (m_pendingClearMask == 0) return;
  if (blit) {
    SendPendingClear();
    return;
  }
  const GLStateRecord& r = m_requested;
  if (r.framebuffer != m_screenFramebuffer) return;
  if (clearMask != 0) {
    // A clear of the whole screen's depth and stencil makes the held-back one needless.
    const int scissor = GetCachedCapabilityIndex(GL_SCISSOR_TEST);
    const bool whole = scissor < 0 || r.enabled[scissor] == 0;
    const bool depth = (m_pendingClearMask & GL_DEPTH_BUFFER_BIT) == 0 ||
                       ((clearMask & GL_DEPTH_BUFFER_BIT) != 0 && r.depthMask != 0);
    const bool stencil = (m_pendingClearMask & GL_STENCIL_BUFFER_BIT) == 0 ||
                         ((clearMask & GL_STENCIL_BUFFER_BIT) != 0 && (r.stencilWriteMask[0] & 0xFFu) == 0xFFu &&
                          (r.stencilWriteMask[1] & 0xFFu) == 0xFFu);
    if (whole && depth && stencil) {
      m_pendingClearMask = 0;
    } else if ((clearMask & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) != 0) {
      SendPendingClear();
    }
    return;
  }
  // A draw sees depth and stencil only through their tests (without them it neither reads nor
  // writes either).
  const int depthTest = GetCachedCapabilityIndex(GL_DEPTH_TEST);
  const int stencilTest = GetCachedCapabilityIndex(GL_STENCIL_TEST);
  if ((depthTest >= 0 && r.enabled[depthTest] != 0) || (stencilTest >= 0 && r.enabled[stencilTest] != 0)) {
    SendPendingClear();
  }
}

void GLStateCache::SendUpToMark() {
  const bool same = m_markKeepable && m_markHash == m_lastMarkHash;
  m_lastMarkHash = m_markKeepable ? m_markHash : 0;
  if (same && m_keptMark.valid && m_keptMark.size[0] == m_screenSize[0] && m_keptMark.size[1] == m_screenSize[1]) {
    SendRecorded(0, m_markAt, true);
    if (ShowKeptImage(m_keptMark)) {
      m_markShown = true;
      return;
    }
    // Without the copy the calls are drawn after all (their non-draw calls again: the same values).
    m_keptMark.valid = false;
    m_lastMarkHash = 0;
    SendRecorded(0, m_markAt, false);
    return;
  }
  SendRecorded(0, m_markAt, false);
  m_keptMark.valid = false;
  if (same) KeepImage(m_keptMark);
}

void GLStateCache::PassThrough() {
  if (!m_recording) return;
  m_recording = false;
  m_passedThrough = true;
  SendRunDrawn();
  m_recorded.clear();
}

void GLStateCache::SendRunDrawn() {
  if (m_marked) {
    SendUpToMark();
    SendRecorded(m_markAt, m_recorded.size(), false);
  } else {
    // Drawn before its mark: the next run's part up to its mark has nothing to match.
    m_lastMarkHash = 0;
    m_keptMark.valid = false;
    SendRecorded(0, m_recorded.size(), false);
  }
}

GLStateCache::ReuseResult GLStateCache::EndReusableDraws() {
  if (!m_recording) {
    if (!m_passedThrough) return ReuseResult::kNotRecording;
    m_passedThrough = false;
    m_lastRunHash = 0;
    m_keptWhole.valid = false;
    return ReuseResult::kPassedThrough;
  }
  m_recording = false;
  const bool reusable = m_screenKeepable;
  const bool same = reusable && m_runHash == m_lastRunHash;
  m_lastRunHash = reusable ? m_runHash : 0;
  ReuseResult result = ReuseResult::kDrawn;
  if (same && m_keptWhole.valid && m_keptWhole.size[0] == m_screenSize[0] && m_keptWhole.size[1] == m_screenSize[1]) {
    // The mark's image stays as it was kept: this run's part up to the mark is the last one's too.
    if (m_marked) m_lastMarkHash = m_markKeepable ? m_markHash : 0;
    if (!m_marked) {
      m_lastMarkHash = 0;
      m_keptMark.valid = false;
    }
    SendRecorded(0, m_recorded.size(), true);
    if (ShowKeptImage(m_keptWhole)) {
      m_recorded.clear();
      return ReuseResult::kReused;
    }
    // Without the copy the run is drawn after all (its non-draw calls again: the same values).
    m_keptWhole.valid = false;
    m_lastRunHash = 0;
    SendRecorded(0, m_recorded.size(), false);
    m_recorded.clear();
    return ReuseResult::kDrawn;
  }
  SendRunDrawn();
  m_recorded.clear();
  m_keptWhole.valid = false;
  if (same && KeepImage(m_keptWhole)) result = ReuseResult::kDrawnAndKept;
  return result;
}

void GLStateCache::DropReusableImage() {
  if (m_recording) PassThrough();
  m_keptWhole = KeptImage();
  m_keptMark = KeptImage();
  m_keptProgram = m_keptQuad = 0;
  m_pendingClearMask = 0;
  m_blitKnown = 0;
  m_keptSamplerLocation = -1;
  m_lastRunHash = 0;
  m_lastMarkHash = 0;
}

// The framebuffer blit of OpenGL ES 3: an ES 2 context asked for may well be an ES 3 one (Mesa
// gives the highest version that keeps ES 2's calls), which its version string tells.
bool GLStateCache::HasFramebufferBlit() {
  if (m_blitKnown == 0) {
    const auto* version = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
    const bool es3 = GetMajorVersion() >= 3 ||
                     (version != nullptr && std::strncmp(version, "OpenGL ES ", 10) == 0 && version[10] >= '3' &&
                      version[10] <= '9');
    m_blitKnown = es3 ? 1 : -1;
  }
  return m_blitKnown > 0;
}

bool GLStateCache::KeepImage(KeptImage& image) {
  const int32_t width = m_screenSize[0];
  const int32_t height = m_screenSize[1];
  if (width <= 0 || height <= 0) return false;
  Apply();
  if (image.texture == 0) {
    ::glGenTextures(1, &image.texture);
    image.size[0] = image.size[1] = 0;
  }
  if (image.texture == 0) return false;
  ::glBindFramebuffer(GL_FRAMEBUFFER, m_screenFramebuffer);
  ::glBindTexture(GL_TEXTURE_2D, image.texture);
  if (image.size[0] != width || image.size[1] != height) {
    GLint alphaBits = 0;
    ::glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    image.format = alphaBits > 0 ? GL_RGBA : GL_RGB;
    ::glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(image.format), width, height, 0, image.format,
                   GL_UNSIGNED_BYTE, nullptr);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    image.size[0] = width;
    image.size[1] = height;
  }
  bool ok = false;
  if (HasFramebufferBlit()) {
    // A framebuffer blit of equal size and format is a plain copy for the rasteriser, far cheaper
    // than drawing a textured quad over the screen.
    if (image.framebuffer == 0) {
      ::glGenFramebuffers(1, &image.framebuffer);
      ::glBindFramebuffer(GL_FRAMEBUFFER, image.framebuffer);
      ::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.texture, 0);
      if (::glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        ::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ::glDeleteFramebuffers(1, &image.framebuffer);
        image.framebuffer = 0;
      }
    }
    if (image.framebuffer != 0) {
      ::glBindFramebuffer(GL_READ_FRAMEBUFFER, m_screenFramebuffer);
      ::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, image.framebuffer);
      ::glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      CountCall();
      ok = ::glGetError() == GL_NO_ERROR;
      image.byBlit = ok;
    }
  }
  if (!ok) {
    ::glBindFramebuffer(GL_FRAMEBUFFER, m_screenFramebuffer);
    ::glBindTexture(GL_TEXTURE_2D, image.texture);
    ::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    CountCall();
    ok = ::glGetError() == GL_NO_ERROR;
    image.byBlit = false;
  }
  Invalidate();
  MarkAllDirty();
  image.valid = ok;
  return ok;
}

bool GLStateCache::ShowKeptImage(KeptImage& image) {
  if (image.byBlit) {
    Apply();
    ::glBindFramebuffer(GL_READ_FRAMEBUFFER, image.framebuffer);
    ::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_screenFramebuffer);
    ::glDisable(GL_SCISSOR_TEST);
    ::glBlitFramebuffer(0, 0, m_screenSize[0], m_screenSize[1], 0, 0, m_screenSize[0], m_screenSize[1],
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    CountCall();
    const bool ok = ::glGetError() == GL_NO_ERROR;
    Invalidate();
    MarkAllDirty();
    if (ok) return true;
    image.byBlit = false;  // drawn as a quad from now on
  }
  if (m_keptProgram == 0) {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kKeptVertex);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kKeptFragment);
    if (vertex != 0 && fragment != 0) {
      const GLuint program = ::glCreateProgram();
      ::glAttachShader(program, vertex);
      ::glAttachShader(program, fragment);
      ::glBindAttribLocation(program, 0, "position");
      ::glLinkProgram(program);
      GLint linked = 0;
      ::glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (linked != 0) {
        m_keptProgram = program;
        m_keptSamplerLocation = ::glGetUniformLocation(program, "image");
      } else {
        ::glDeleteProgram(program);
      }
    }
    if (vertex != 0) ::glDeleteShader(vertex);
    if (fragment != 0) ::glDeleteShader(fragment);
    if (m_keptProgram == 0) return false;
  }
  if (m_keptQuad == 0) {
    const GLfloat corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    ::glGenBuffers(1, &m_keptQuad);
    ::glBindBuffer(GL_ARRAY_BUFFER, m_keptQuad);
    ::glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  }
  Apply();
  // The copy: every pixel of the screen replaced by the kept one, no test, no blend.
  ::glBindFramebuffer(GL_FRAMEBUFFER, m_screenFramebuffer);
  ::glViewport(0, 0, m_screenSize[0], m_screenSize[1]);
  ::glDisable(GL_SCISSOR_TEST);
  ::glDisable(GL_BLEND);
  ::glDisable(GL_DEPTH_TEST);
  ::glDisable(GL_STENCIL_TEST);
  ::glDisable(GL_CULL_FACE);
  ::glDisable(GL_DITHER);
  ::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ::glUseProgram(m_keptProgram);
  ::glActiveTexture(GL_TEXTURE0);
  ::glBindTexture(GL_TEXTURE_2D, image.texture);
  ::glUniform1i(m_keptSamplerLocation, 0);
  for (size_t i = 1; i < m_applied.attributeEnabled.size(); ++i) {
    if (m_applied.attributeEnabled[i] != 0) ::glDisableVertexAttribArray(static_cast<GLuint>(i));
  }
  ::glBindBuffer(GL_ARRAY_BUFFER, m_keptQuad);
  ::glEnableVertexAttribArray(0);
  ::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  ::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  CountCall();
  const bool ok = ::glGetError() == GL_NO_ERROR;
  // Attribute 0's pointer as the engine last sent it; the rest of the state is resent as needed.
  if (!m_attributePointers.empty() && m_attributePointers[0].buffer != 0) {
    const AttributePointer& p = m_attributePointers[0];
    ::glBindBuffer(GL_ARRAY_BUFFER, p.buffer);
    ::glVertexAttribPointer(0, p.size, p.type, p.normalized, p.stride, reinterpret_cast<const void*>(p.offset));
  } else {
    NoteAttributePointer(0, {m_keptQuad, 2, GL_FLOAT, GL_FALSE, 0, 0});
  }
  Invalidate();
  MarkAllDirty();
  return ok;
}

}  // namespace kovo::video
