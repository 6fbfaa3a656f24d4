/*
 * Creates empty, single-level 2D textures on OpenGL ES 2 or 3 and keeps the engine's external
 * memory count in step with them. Create looks up a format's byte size and its GL enum triple,
 * allocates the storage without pixel data, then puts back the texture unit and binding it found.
 * Release undoes both the GL name and the byte count, and it is shared by the destructor, Unload
 * and a repeated Create. All GL calls go through the current GLStateCache, so Create fails when
 * there is none.
 */
#include "engine/video/gles20_texture.h"

#include <GLES3/gl3.h>

#include "engine/core/memory.h"
#include "engine/core/task_manager.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"

namespace kovo::video {

namespace {

struct FormatInfo {
  const char* name;
  // Size of one pixel. Zero makes Create return false, even for a format that has a GL triple.
  uint32_t bytes;
};

// Indexed directly by the format value, so the order of entries must match the format constants.
constexpr FormatInfo kFormats[kTextureFormatCount] = {
    {"RGBA_4444", 2}, {"RGBA_5551", 0}, {"RGBA_8888", 4}, {"RGB_565", 2},    {"RGB_888", 4},  {"I_8", 0},
    {"A_8", 1},       {"AI_88", 0},     {"PVRTC2", 0},    {"PVRTC4", 0},     {"ETC", 0},      {"DXT1", 0},
    {"DXT3", 0},      {"DXT5", 0},      {"DEPTH_HALF", 2}, {"DEPTH_FULL", 4}, {"DEPTH_STENCIL", 4},
    {"RGBA_32F", 16}, {"RGB_32F", 12},  {"RG_32F", 8},    {"R_32F", 4},      {"I_32F", 4},    {"A_32F", 4},
    {"RGBA_16F", 8},  {"RGB_16F", 6},   {"RG_16F", 4},    {"R_16F", 2},      {"I_16F", 2},    {"A_16F", 2},
    {"", 16},         {"", 12},         {"RG_32I", 8},    {"R_32I", 4},      {"", 8},         {"", 6},
    {"RG_16I", 4},    {"R_16I", 2},     {"", 16},         {"", 12},          {"RG_32UI", 8},  {"R_32UI", 4},
    {"", 8},          {"", 6},          {"RG_16UI", 4},   {"R_16UI", 2}};

constexpr GLenum kHalfFloatOes = 0x8D61;

bool IsDepthFormat(uint32_t format) {
  return format == kTexDepthHalf || format == kTexDepthFull || format == kTexDepthStencil;
}

}  // namespace

const char* GetTextureFormatName(uint32_t format) { return format < kTextureFormatCount ? kFormats[format].name : ""; }

uint32_t GetTextureFormatBytes(uint32_t format) {
  // Index 28, A_16F, is the last entry whose size is reported.
  if (format >= 29) return 0;  // integer formats are never created here
  return kFormats[format].bytes;
}

// Returns false for an unmapped format and leaves the three outputs untouched.
bool GetTextureFormatTriple(uint32_t format, uint32_t* internalFormat, uint32_t* pixelFormat, uint32_t* type) {
  const bool es3 = GLStateCache::GetMajorVersion() >= 3;
  // The ES 2 extension and ES 3 core use different enum values for half float, so the type must
  // follow the context version.
  const GLenum halfFloat = es3 ? GL_HALF_FLOAT : kHalfFloatOes;
  GLenum i = 0, p = 0, t = 0;
  switch (format) {
    // ES 3 gets the sized forms: a multisample resolve needs the renderbuffer's exact format.
    case kTexRGBA4444: i = es3 ? GL_RGBA4 : GL_RGBA, p = GL_RGBA, t = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case kTexRGBA5551: i = es3 ? GL_RGB5_A1 : GL_RGBA, p = GL_RGBA, t = GL_UNSIGNED_SHORT_5_5_5_1; break;
    case kTexRGBA8888: i = es3 ? GL_RGBA8 : GL_RGBA, p = GL_RGBA, t = GL_UNSIGNED_BYTE; break;
    case kTexRGB565: i = es3 ? GL_RGB565 : GL_RGB, p = GL_RGB, t = GL_UNSIGNED_SHORT_5_6_5; break;
    case kTexRGB888: i = es3 ? GL_RGB8 : GL_RGB, p = GL_RGB, t = GL_UNSIGNED_BYTE; break;
    case kTexI8: i = p = GL_LUMINANCE, t = GL_UNSIGNED_BYTE; break;
    case kTexA8: i = p = GL_ALPHA, t = GL_UNSIGNED_BYTE; break;
    case kTexDepthHalf:
      i = es3 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT, p = GL_DEPTH_COMPONENT, t = GL_UNSIGNED_SHORT;
      break;
    case kTexDepthFull:
      // ES 3 accepts the 32F depth format only with GL_FLOAT, so the type changes together with
      // the internal format.
      i = es3 ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT, p = GL_DEPTH_COMPONENT, t = es3 ? GL_FLOAT : GL_UNSIGNED_INT;
      break;
    case kTexDepthStencil:
      i = es3 ? GL_DEPTH24_STENCIL8 : GL_DEPTH_STENCIL_OES, p = GL_DEPTH_STENCIL_OES, t = GL_UNSIGNED_INT_24_8_OES;
      break;
    // Sized float formats exist on ES 3 only; ES 2 takes the unsized base format.
    case kTexRGBA32F: i = es3 ? GL_RGBA32F : GL_RGBA, p = GL_RGBA, t = GL_FLOAT; break;
    case kTexRGB32F: i = es3 ? GL_RGB32F : GL_RGB, p = GL_RGB, t = GL_FLOAT; break;
    case kTexRG32F: i = es3 ? GL_RG32F : GL_RG_EXT, p = GL_RG_EXT, t = GL_FLOAT; break;
    case kTexR32F: i = es3 ? GL_R32F : GL_RED_EXT, p = GL_RED_EXT, t = GL_FLOAT; break;
    case kTexRGBA16F: i = es3 ? GL_RGBA16F : GL_RGBA, p = GL_RGBA, t = halfFloat; break;
    case kTexRGB16F: i = es3 ? GL_RGB16F : GL_RGB, p = GL_RGB, t = halfFloat; break;
    case kTexRG16F: i = es3 ? GL_RG16F : GL_RG_EXT, p = GL_RG_EXT, t = halfFloat; break;
    case kTexR16F: i = es3 ? GL_R16F : GL_RED_EXT, p = GL_RED_EXT, t = halfFloat; break;
    default: return false;
  }
  *internalFormat = i;
  *pixelFormat = p;
  *type = t;
  return true;
}

GLES20Texture::~GLES20Texture() { Release(); }

bool GLES20Texture::Create(const String& name, uint32_t format, int32_t width, int32_t height) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return false;
  MemTagScope tag("Textures");
  // Drops the old GL name and byte count before the fields are overwritten, so one object can be
  // created again. With no current cache, the earlier return leaves the existing texture as it
  // was.
  Release();
  m_name = name;
  m_format = format;
  m_width = width;
  m_height = height;
  m_loaded = true;
  m_unloadable = false;
  // Depth textures are not linearly filterable in ES 3 when sampled without comparison.
  m_forceNearest = IsDepthFormat(format);
  glGenTextures(*cache, 1, &m_glName);
  const uint32_t bytes = GetTextureFormatBytes(format);
  GLenum internalFormat = 0, pixelFormat = 0, type = 0;
  if (bytes == 0 || width <= 0 || height <= 0 || !GetTextureFormatTriple(format, &internalFormat, &pixelFormat, &type)) {
    return false;
  }
  // For example, 1024 x 512 in RGBA_8888 counts 1024 * 512 * 4 = 2097152 bytes.
  m_memorySize = static_cast<uint32_t>(static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytes);

  GLint previousUnit = 0, previousTexture = 0;
  glGetIntegerv(*cache, GL_ACTIVE_TEXTURE, &previousUnit);
  glActiveTexture(*cache, GL_TEXTURE0);
  // The binding query answers for the active unit, so it must come after the switch to unit 0.
  // Restoring runs in reverse: binding first, then unit.
  glGetIntegerv(*cache, GL_TEXTURE_BINDING_2D, &previousTexture);
  glBindTexture(*cache, GL_TEXTURE_2D, m_glName);
  glTexParameteri(*cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(*cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Created textures have one level: sample them without mipmaps.
  const GLint filter = m_forceNearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(*cache, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(*cache, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexImage2D(*cache, GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, pixelFormat, type,
               nullptr);
  // The result is kept rather than returned at once, so the GL state is restored on failure too.
  const bool ok = CheckGLError(*cache, nullptr) == GL_NO_ERROR;
  glBindTexture(*cache, GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  glActiveTexture(*cache, static_cast<GLenum>(previousUnit));
  // Off the main video group, the flush submits the commands so that they do not linger in this
  // thread's context. Without a task manager nothing is flushed.
  if (!TaskMgr::GetInstance() || !TaskMgr::GetInstance()->IsCurrentThreadIn(TaskMgr::kGroupMainVideo)) {
    if (TaskMgr::GetInstance() != nullptr) {
      glFlush(*cache);
      AddFrameCount(kCounterGpuFlush);
    }
  }
  // Counted even when the GL check failed, because Release later subtracts the same m_memorySize.
  MemAddExternalBytes(static_cast<int32_t>(m_memorySize));
  return ok;
}

void GLES20Texture::Unload() {
  // Create clears m_unloadable, so this does nothing to a created texture while that flag stays
  // false.
  if (m_unloadable && m_loaded) Release();
}

// Can be called repeatedly: the name and size are zeroed, so a second call neither deletes nor
// subtracts again.
void GLES20Texture::Release() {
  if (m_glName != 0) {
    if (GLStateCache* cache = GLStateCache::GetCurrent()) glDeleteTextures(*cache, 1, &m_glName);
    m_glName = 0;
  }
  if (m_memorySize != 0) {
    MemTagScope tag("Textures");
    MemRemoveExternalBytes(static_cast<int32_t>(m_memorySize));
  }
  m_loaded = false;
  m_memorySize = 0;
}

}  // namespace kovo::video
