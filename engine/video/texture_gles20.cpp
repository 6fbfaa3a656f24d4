/*
 * Keeps an OpenGL ES texture per object, either loaded from an image stream or created empty and
 * written by its creator. For a stream, SetStream reads the header into state_, and Load, which
 * Bind calls for a texture not yet loaded, opens the stream again and uploads the pixels. Uploads
 * run inside a BindingScope so the caller's binding survives; FinishUpload then books the memory
 * and forgets the applied parameters, so the next Bind sends them again. Capability flags are
 * shared by all objects in one snapshot. Loading, creating and uploading need a current
 * GLStateCache and fail without one.
 */
#include "engine/video/texture_gles20.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/refused_file.h"
#include "engine/core/task_manager.h"
#include "engine/stream/stream.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"

namespace kovo::video {
namespace {

// Sized formats for immutable storage, which does not accept an unsized format such as GL_RGBA.
constexpr GLenum kRGBA8 = 0x8058, kRGB8 = 0x8051, kLuminance8 = 0x8040, kAlpha8 = 0x803C,
                 kLuminance8Alpha8 = 0x8045;
// Both PVRTC densities have a code with alpha and one without; GetUploadFormat chooses by the
// alpha flag of the file.
constexpr GLenum kPvrtcRgb4 = 0x8C00, kPvrtcRgb2 = 0x8C01, kPvrtcRgba4 = 0x8C02, kPvrtcRgba2 = 0x8C03;
constexpr GLenum kEtc1Rgb8 = 0x8D64;
constexpr GLenum kDxt1Rgba = 0x83F1, kDxt3Rgba = 0x83F2, kDxt5Rgba = 0x83F3;
constexpr GLenum kTextureMaxLevel = 0x813D;
constexpr GLenum kTextureMaxAnisotropy = 0x84FE, kMaxTextureMaxAnisotropy = 0x84FF;
constexpr uint64_t kStagingLimit = 3145728;  // 3 MiB: larger levels go straight from the file bytes
// Marks an applied parameter as not sent yet. Bind compares the wanted value with the applied one,
// so this value forces the GL call.
constexpr uint32_t kUnknown = 255;
constexpr int32_t kHardMaxTextureSize = 16384;
constexpr GLenum kHalfFloatOes = 0x8D61;

// The OpenGL internal format, pixel format and type a created texture of the format uses on the
// current context version; false for formats without one.
bool GetTextureFormatTriple(uint32_t format, uint32_t* internalFormat, uint32_t* pixelFormat, uint32_t* type) {
  // ES 2 expects the internal format to match the unsized pixel format and has its own enum value
  // for half floats, so both choices hang on the context version.
  const bool es3 = GLStateCache::GetMajorVersion() >= 3;
  const GLenum halfFloat = es3 ? GL_HALF_FLOAT : kHalfFloatOes;
  GLenum i = 0, p = 0, t = 0;
  switch (format) {
    // ES 3 gets the sized forms: a multisample resolve needs the renderbuffer's exact format.
    case kTexRGBA4444: i = es3 ? GL_RGBA4 : GL_RGBA, p = GL_RGBA, t = GL_UNSIGNED_SHORT_4_4_4_4; break;
    case kTexRGBA5551: i = es3 ? GL_RGB5_A1 : GL_RGBA, p = GL_RGBA, t = GL_UNSIGNED_SHORT_5_5_5_1; break;
    case kTexRGBA8888: i = es3 ? GL_RGBA8 : GL_RGBA, p = GL_RGBA, t = GL_UNSIGNED_BYTE; break;
    case kTexRGB565: i = es3 ? GL_RGB565 : GL_RGB, p = GL_RGB, t = GL_UNSIGNED_SHORT_5_6_5; break;
    case kTexRGB888: i = es3 ? GL_RGB8 : GL_RGB, p = GL_RGB, t = GL_UNSIGNED_BYTE; break;
    // Luminance and alpha keep their unsized names on both versions, as core ES 3 has no sized
    // form of them.
    case kTexI8: i = p = GL_LUMINANCE, t = GL_UNSIGNED_BYTE; break;
    case kTexA8: i = p = GL_ALPHA, t = GL_UNSIGNED_BYTE; break;
    case kTexDepthHalf:
      i = es3 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT, p = GL_DEPTH_COMPONENT, t = GL_UNSIGNED_SHORT;
      break;
    // Format and type must change together: the ES 3 float depth format is only valid with
    // GL_FLOAT, while the unsized ES 2 format takes integers.
    case kTexDepthFull:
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

// Capability flags of the texture code, read at the first construction and again only when
// another driver has been installed since.
struct TextureCaps {
  // Tells a snapshot that was taken from the initial one, in which the flags are false as well.
  bool read = false;
  // The driver that was current when the flags were read, possibly null. It is only compared by
  // address to notice a change.
  const Driver* driver = nullptr;
  bool anisotropy = false, maxLevel = false, storage = false, depth = false;
  bool pvrtc = false, etc1 = false, s3tc = false;
  bool floatTexture = false, halfFloat = false, textureR = false;
};
TextureCaps g_caps;
std::mutex g_capsMutex;
// Capability bits to be treated as absent. They are kept here so that a later read, caused by a
// driver change, hides the same ones.
uint32_t g_hiddenCapabilities = 0;

// The texture upload mutex and the staging buffer it guards.
std::mutex g_uploadMutex;
// Grows to the largest level staged so far and is not shrunk, so its size can exceed that of the
// level being uploaded; use the span's size for the data length.
std::vector<uint8_t> g_staging;

// Callers hold g_capsMutex, because the result replaces g_caps. The flags are gathered in a local
// first and assigned in one step at the end.
void ReadCaps(uint32_t without) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  TextureCaps caps;
  // Set even without a current cache; the flags then stay false until the driver changes or
  // ReloadCapabilities is called.
  caps.read = true;
  caps.driver = GetCurrentDriver();
  if (cache) {
    uint32_t bits = 0;
    // With a driver its own answers are used, otherwise the device is probed. Both give one bit
    // per capability, so the mask and the has() test below work on either; bit c here must be the
    // bit that CapabilityBit returns.
    if (Driver* driver = GetCurrentDriver()) {
      for (int c = 0; c < kCapabilityCount; ++c)
        if (driver->HasCapability(Capability(c))) bits |= 1u << c;
    } else {
      bits = ProbeDeviceCapabilities(*cache, GLStateCache::GetMajorVersion());
    }
    bits &= ~without;
    auto has = [bits](Capability c) { return (bits & CapabilityBit(c)) != 0; };
    if (has(Capability::AnisotropicFiltering)) {
      GLfloat maximum = 0;
      glGetFloatv(*cache, kMaxTextureMaxAnisotropy, &maximum);
      // A maximum of 1 means plain filtering, so the feature counts as present only above that.
      // The variable starts at 0, which covers a query that writes nothing.
      caps.anisotropy = maximum > 1.0f;
      // GL keeps an error until it is read. One left by the query above would otherwise turn up in
      // the check after a later upload and fail that texture.
      glGetError(*cache);
    }
    caps.maxLevel = has(Capability::TextureMaxLevel);
    caps.storage = has(Capability::TextureStorage);
    caps.depth = has(Capability::DepthTexture);
    caps.pvrtc = has(Capability::PVRTC);
    caps.etc1 = has(Capability::ETC1);
    caps.s3tc = has(Capability::S3TC);
    caps.floatTexture = has(Capability::FloatTexture);
    caps.halfFloat = has(Capability::HalfFloatTexture);
    caps.textureR = has(Capability::TextureR);
    GLint maxSize = 0;
    glGetIntegerv(*cache, GL_MAX_TEXTURE_SIZE, &maxSize);
    // A query that gave nothing leaves the earlier limit in place. A device reporting 8192 gets
    // 8192, and one reporting 32768 is held to 16384.
    if (maxSize > 0) SetMaxImageSize(std::min(maxSize, kHardMaxTextureSize));
  }
  g_caps = caps;
}

const TextureCaps& Caps() {
  if (!g_caps.read || g_caps.driver != GetCurrentDriver()) {
    std::lock_guard<std::mutex> lock(g_capsMutex);
    if (!g_caps.read || g_caps.driver != GetCurrentDriver()) ReadCaps(g_hiddenCapabilities);
  }
  return g_caps;
}

// Decides whether an upload must be flushed. Without a task manager the calling thread counts as
// the main one, so no flush is made.
bool IsMainThread() {
  TaskMgr* tasks = TaskMgr::GetInstance();
  return tasks == nullptr || tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo);
}

// The sign test comes first because the cast would turn -2147483648 into 0x80000000, which has a
// single bit set. Zero is refused too.
bool IsPowerOfTwo(int32_t side) { return side > 0 && std::has_single_bit(uint32_t(side)); }

// The stream's whole content, open and locked for the lifetime of the object.
class LockedStream {
 public:
  explicit LockedStream(stream::IStream* stream) : stream_(stream) {
    // A stream that cannot be opened, is empty or comes up short leaves Data() null, which is the
    // one sign of failure callers have to test.
    if (!stream_ || !stream_->Open()) return;
    opened_ = true;
    size_ = stream_->GetSize();
    // opened_ is already set at this point, so the destructor still closes an empty stream.
    if (size_ == 0) return;
    stream_->Seek(0);
    data_ = static_cast<const uint8_t*>(stream_->Lock(size_));
    locked_ = data_ != nullptr;
    if (!locked_) {
      // Streams that cannot hand out their bytes (sub-streams of archives) are read instead.
      copy_.resize(size_);
      // Rewinds again so that the read starts at the first byte whatever the refused Lock did to
      // the position.
      stream_->Seek(0);
      // After a short read Size() still reports the full size although Data() is null, so test
      // Data() before using the size.
      if (stream_->Read(copy_.data(), size_) == int32_t(size_)) data_ = copy_.data();
    }
  }
  // Undoes just the steps that succeeded, with the lock given back before the stream is closed.
  // Pointers obtained from Data() end here, whether they point into the stream or into copy_.
  ~LockedStream() {
    if (locked_) stream_->Unlock();
    if (opened_) stream_->Close();
  }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  // Borrowed: the stream has to outlive this object, whose destructor still calls it.
  stream::IStream* stream_;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  bool opened_ = false;
  bool locked_ = false;
  std::vector<uint8_t> copy_;
};

// How a container format reaches GL when the GPU takes it as it is stored.
struct UploadFormat {
  bool compressed;
  GLenum storage;   // sized internal format of immutable storage
  GLenum internal;  // internal format of glTexImage2D / glCompressedTexImage2D
  // Both are 0 for compressed formats, whose GL calls take neither.
  GLenum pixelFormat, type;
};

bool GetUploadFormat(uint32_t format, bool hasAlpha, UploadFormat* out) {
  switch (format) {
    case kTexRGBA4444: *out = {false, GL_RGBA4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4}; return true;
    case kTexRGBA5551: *out = {false, GL_RGB5_A1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1}; return true;
    case kTexRGBA8888: *out = {false, kRGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    case kTexRGB565: *out = {false, GL_RGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case kTexRGB888: *out = {false, kRGB8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE}; return true;
    case kTexI8: *out = {false, kLuminance8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
    case kTexA8: *out = {false, kAlpha8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case kTexAI88:
      *out = {false, kLuminance8Alpha8, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
      return true;
    // The two variants differ only in the GL code; the alpha flag comes from the image layout.
    case kTexPVRTC2: {
      const GLenum f = hasAlpha ? kPvrtcRgba2 : kPvrtcRgb2;
      *out = {true, f, f, 0, 0};
      return true;
    }
    case kTexPVRTC4: {
      const GLenum f = hasAlpha ? kPvrtcRgba4 : kPvrtcRgb4;
      *out = {true, f, f, 0, 0};
      return true;
    }
    case kTexETC: *out = {true, kEtc1Rgb8, kEtc1Rgb8, 0, 0}; return true;
    // The code with alpha is used for DXT1 whatever hasAlpha says.
    case kTexDXT1: *out = {true, kDxt1Rgba, kDxt1Rgba, 0, 0}; return true;
    case kTexDXT3: *out = {true, kDxt3Rgba, kDxt3Rgba, 0, 0}; return true;
    case kTexDXT5: *out = {true, kDxt5Rgba, kDxt5Rgba, 0, 0}; return true;
    // Depth and float formats end here, and UploadContainer then refuses the file.
    default: return false;
  }
}

// The remembered texture binding of the calling thread, restored at the end of an upload.
class BindingScope {
 public:
  // The order matters: the caller's active unit is saved first, then unit 0 is made active, and
  // only then is the old binding read, so previous_ belongs to unit 0. The new texture is bound
  // there as well.
  BindingScope(GLStateCache& cache, GLenum target, GLuint name) : cache_(cache), target_(target) {
    glGetIntegerv(cache_, GL_ACTIVE_TEXTURE, &unit_);
    glActiveTexture(cache_, GL_TEXTURE0);
    glGetIntegerv(cache_, target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D,
                  &previous_);
    glBindTexture(cache_, target, name);
    alignment_ = cache_.GetRequested().unpackAlignment;
    // Rows are uploaded without padding. An RGB row of 3 pixels has 9 bytes, but with an alignment
    // of 4 GL would step 12 bytes per row and read past the data.
    if (alignment_ != 1) glPixelStorei(cache_, GL_UNPACK_ALIGNMENT, 1);
  }
  // Runs in reverse: the old texture goes back while unit 0 is still active, and the caller's unit
  // is selected last. The other way round the old texture would land on the caller's unit.
  ~BindingScope() {
    if (alignment_ != 1) glPixelStorei(cache_, GL_UNPACK_ALIGNMENT, alignment_);
    glBindTexture(cache_, target_, GLuint(previous_));
    glActiveTexture(cache_, GLenum(unit_));
  }

 private:
  GLStateCache& cache_;
  GLenum target_;
  GLint unit_ = GL_TEXTURE0;
  GLint previous_ = 0;
  GLint alignment_ = 4;
};

}  // namespace

TextureResourcePtr CreateTextureResource() { return TextureResourcePtr(new GLES20TextureResource()); }

// Taking the capability snapshot here also sets the image size limit, which Create checks.
GLES20TextureResource::GLES20TextureResource() {
  (void)Caps();
  ResetAppliedState();
}

GLES20TextureResource::~GLES20TextureResource() { Release(); }

// Reads the flags afresh even if the driver has not changed. Bits set in the argument are reported
// as missing, for example to have S3TC files decoded in software; 0 hides nothing.
void GLES20TextureResource::ReloadCapabilities(uint32_t withoutCapabilities) {
  std::lock_guard<std::mutex> lock(g_capsMutex);
  g_hiddenCapabilities = withoutCapabilities;
  ReadCaps(withoutCapabilities);
}

void GLES20TextureResource::ResetAppliedState() {
  state_.appliedWrapS = state_.appliedWrapT = state_.appliedFilter = kUnknown;
  // Set to the opposite of what Bind will compute, so the comparison there fails and the filters
  // are sent. Call this after hasMipmaps and mipmapping have their final values: with both true
  // this stores false, and Bind then finds 1 against 0.
  state_.appliedMip = !(state_.hasMipmaps && state_.mipmapping);
  state_.appliedMaxLevel = kUnknown;
}

bool GLES20TextureResource::IsFormatSupported(uint32_t format) {
  const TextureCaps& caps = Caps();
  // Relies on the order of the enum: codes 0 to 7 are the plain uncompressed formats, which need
  // no capability. A format added among them would count as supported without a test.
  if (format <= kTexAI88) return true;
  switch (format) {
    case kTexPVRTC2:
    case kTexPVRTC4: return caps.pvrtc;
    case kTexETC: return caps.etc1;
    case kTexDXT1:
    case kTexDXT3:
    case kTexDXT5: return caps.s3tc;
    case kTexDepthHalf:
    case kTexDepthFull: return caps.depth;
    case kTexRGBA32F:
    case kTexRGB32F:
    case kTexI32F:
    case kTexA32F: return caps.floatTexture;
    // One- and two-channel float textures need two capabilities, the float type and the red and
    // red-green formats.
    case kTexRG32F:
    case kTexR32F: return caps.floatTexture && caps.textureR;
    case kTexRGBA16F:
    case kTexRGB16F:
    case kTexI16F:
    case kTexA16F: return caps.halfFloat;
    case kTexRG16F:
    case kTexR16F: return caps.halfFloat && caps.textureR;
    default: return false;  // packed depth-stencil, the integer formats and unknown codes
  }
}

// ---------------------------------------------------------------------------------------------
// Image files

bool GLES20TextureResource::SetStream(stream::IStream* stream) {
  MemTagScope tag("Textures");
  AdoptStream(stream);
  // A new stream gets a fresh attempt; while this flag is set, Bind does not call Load.
  loadFailed_ = false;
  if (!stream_) return false;
  LockedStream locked(stream_);
  if (!locked.Data()) {
    log::RefuseDataFile(name_.c_str(), "is empty or cannot be read");
    return false;
  }
  const ImageType kind = DetectImageType(locked.Data(), locked.Size());
  const char* error = nullptr;
  switch (kind) {
    case ImageType::Unknown:
      log::RefuseDataFile(name_.c_str(), "is no image the game can use (unknown image format)");
      return false;
    case ImageType::PVR2:
    case ImageType::PVR3:
    case ImageType::DDS: {
      // The header is parsed into a local, so a refused one leaves layout_ and state_ as they
      // were.
      ImageLayout layout;
      const bool ok = kind == ImageType::DDS ? ReadDdsHeader(locked.Data(), locked.Size(), &layout, &error)
                                             : ReadPvrHeader(locked.Data(), locked.Size(), &layout, &error);
      if (!ok) {
        log::RefuseDataFile(name_.c_str(), "is no image the game can use (%s)", error);
        return false;
      }
      layout_ = layout;
      state_.unloadable = true;
      state_.format = layout.format;
      state_.hasAlpha = layout.hasAlpha;
      state_.isCubeMap = layout.isCubeMap;
      state_.lod0Width = layout.width;
      state_.lod0Height = layout.height;
      state_.hasMipmaps = layout.levels > 1;
      // A level chosen earlier is kept as far as the file allows: a file with 5 levels has 4 as
      // its highest.
      state_.lod = ClampLod(state_.lod, layout.levels - 1);
      // width and height describe the level that becomes GL level 0, whereas lod0Width and
      // lod0Height keep the full size of the file.
      state_.width = LevelSide(layout.width, state_.lod);
      state_.height = LevelSide(layout.height, state_.lod);
      break;
    }
    default: {
      int32_t w = 0, h = 0, components = 0;
      // components starts at 0, so an unreadable header gets the second message and an image with
      // two channels the first.
      if (!ReadDecodedImageInfo(locked.Data(), locked.Size(), &w, &h, &components) ||
          (components != 1 && components != 3 && components != 4)) {
        log::RefuseDataFile(name_.c_str(), "is no image the game can use (%s)",
                            components == 2 ? "grey with alpha is not supported"
                                            : "image header cannot be read or is too large");
        return false;
      }
      state_.format = components == 1 ? kTexI8 : (components == 3 ? kTexRGB888 : kTexRGBA8888);
      state_.hasAlpha = components == 4;
      state_.width = state_.lod0Width = w;
      state_.height = state_.lod0Height = h;
      // A decoded image has a single level, so there is no smaller one to start from and nothing
      // to stream.
      state_.lod = 0;
      state_.hasMipmaps = false;
      state_.streamable = false;
      state_.unloadable = true;
      break;
    }
  }
  state_.imageKind = kind;
  return true;
}

bool GLES20TextureResource::Load() {
  MemTagScope tag("Textures");
  if (state_.imageKind == ImageType::Unknown || !stream_) return false;
  GLStateCache* cache = GLStateCache::GetCurrent();
  // A missing context is no failure of the file: loadFailed_ is left alone, so a later Bind can
  // try again.
  if (!cache) return false;
  bool ok = false;
  {
    // The inner block unlocks and closes the stream before the result is recorded. If the bytes
    // cannot be had, ok stays false and the load counts as failed.
    LockedStream locked(stream_);
    if (locked.Data()) {
      // Container files hold levels in a GPU layout and are sent nearly as stored; other kinds go
      // through the image decoder.
      const bool container = state_.imageKind == ImageType::PVR2 || state_.imageKind == ImageType::PVR3 ||
                             state_.imageKind == ImageType::DDS;
      ok = container ? UploadContainer(*cache, locked.Data(), locked.Size())
                     : UploadDecoded(*cache, locked.Data(), locked.Size());
    }
  }
  // A failed file is remembered, so the draw path does not decode it again at every bind.
  loadFailed_ = !ok;
  if (ok) SetLoaded(1);
  return ok;
}

bool GLES20TextureResource::UploadContainer(GLStateCache& cache, const uint8_t* bytes, size_t length) {
  ImageLayout layout;
  const char* error = nullptr;
  // The header is read again because the spans are offsets into the bytes locked for this call.
  const bool headerOk = state_.imageKind == ImageType::DDS ? ReadDdsHeader(bytes, length, &layout, &error)
                                                           : ReadPvrHeader(bytes, length, &layout, &error);
  if (!headerOk) {
    log::RefuseDataFile(name_.c_str(), "is no image the game can use (%s)", error);
    return false;
  }
  const std::vector<FaceSpan> spans = LayoutFaces(layout);
  // Only levels with all their faces count. A cube map with 20 spans has 20 / 6 = 3 whole levels,
  // and the 2 left over are ignored.
  const uint32_t wholeLevels = uint32_t(spans.size() / layout.faces);
  const uint32_t lod = ClampLod(state_.lod, layout.levels - 1);
  if (wholeLevels <= lod) {
    log::Print("Texture \"%s\": the data ends before level %u is complete", name_.c_str(), lod);
    return false;
  }
  if (wholeLevels < layout.levels)
    log::Print("Texture \"%s\": the data ends inside level %u; levels from there on are left out", name_.c_str(),
               wholeLevels);
  // Levels lod to wholeLevels - 1 are uploaded: with 3 whole levels and lod 1 these are file
  // levels 1 and 2, which become GL levels 0 and 1.
  const uint32_t levelCount = wholeLevels - lod;

  const bool compressed = IsCompressedFormat(layout.format);
  // Pixels described by bit masks, and compressed ones the GPU cannot take, are decoded to RGBA on
  // the CPU and uploaded as 8888.
  const bool software = layout.source == PixelSource::Masked || (compressed && !IsFormatSupported(layout.format));
  UploadFormat upload;
  if (software) {
    upload = {false, kRGBA8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
  } else if (!GetUploadFormat(layout.format, layout.hasAlpha, &upload)) {
    log::Print("Texture \"%s\": pixel format %u cannot be uploaded", name_.c_str(), unsigned(layout.format));
    return false;
  }

  // The checks above return before this point, so a refused file leaves an earlier upload and its
  // memory count intact. From here on the old count is given back, and FinishUpload adds the new
  // one.
  if (state_.memorySize) MemRemoveExternalBytes(int32_t(state_.memorySize));
  state_.memorySize = 0;
  layout_ = layout;
  state_.glInternalFormat = upload.internal;
  state_.lod = lod;
  state_.lod0Width = layout.width;
  state_.lod0Height = layout.height;
  state_.width = LevelSide(layout.width, lod);
  state_.height = LevelSide(layout.height, lod);
  state_.nonPowerOfTwo = !IsPowerOfTwo(state_.width) || !IsPowerOfTwo(state_.height);
  state_.hasMipmaps = layout.levels > 1 && levelCount > 1;
  // A file that is cut short lacks its smallest levels. Limiting the highest level, 1 when two are
  // left, keeps GL from expecting the missing ones; Bind sends the limit where the capability
  // exists.
  if (wholeLevels < layout.levels && state_.hasMipmaps) state_.maxLevel = levelCount - 1;
  // An existing name is kept, so loading again refills the same GL texture.
  if (!state_.glName) glGenTextures(cache, 1, &state_.glName);

  const GLenum target = layout.isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  // Luminance and alpha formats go through glTexImage2D with unsized names, because core ES 3 has
  // no sized ones for immutable storage.
  const bool luminanceKind = !software && (layout.format == kTexI8 || layout.format == kTexA8 || layout.format == kTexAI88);
  const bool useStorage = Caps().storage && !luminanceKind;
  bool ok = true;
  {
    BindingScope binding(cache, target, state_.glName);
    glTexParameteri(cache, target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(cache, target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minification filter expects mipmaps, and a texture with one level would be
    // incomplete under it. Bind replaces these values with the texture's own settings.
    glTexParameteri(cache, target, GL_TEXTURE_MIN_FILTER, state_.hasMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
    glTexParameteri(cache, target, GL_TEXTURE_MAG_FILTER, state_.hasMipmaps ? GL_LINEAR : GL_NEAREST);
    std::vector<uint8_t> rgba;
    bool storageMade = false;
    for (uint32_t level = lod; level < wholeLevels && ok; ++level) {
      const int32_t w = LevelSide(layout.width, level), h = LevelSide(layout.height, level);
      const GLint glLevel = GLint(level - lod);
      for (uint32_t face = 0; face < layout.faces && ok; ++face) {
        // Spans are ordered by level and then by face: level 2, face 3 of a cube map is span 2 * 6
        // + 3 = 15.
        const FaceSpan& span = spans[size_t(level) * layout.faces + face];
        const GLenum faceTarget = layout.isCubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        // One call allocates all levels and faces, so it runs at the first face only, when w and h
        // are the size of GL level 0. It takes the whole target, not a single cube face.
        if (useStorage && !storageMade) {
          glTexStorage2DEXT(cache, target, GLsizei(levelCount), upload.storage, w, h);
          storageMade = true;
        }
        if (software) {
          if (!DecodeToRgba(layout, bytes + span.offset, span.size, w, h, &rgba)) {
            log::Print("Texture \"%s\": level %u cannot be decoded", name_.c_str(), level);
            // The break leaves the face loop, and the cleared flag also ends the level loop.
            ok = false;
            break;
          }
          // Counts the decoded size, four bytes per pixel, since that is what GL receives.
          state_.memorySize += uint32_t(rgba.size());
          if (useStorage)
            glTexSubImage2D(cache, faceTarget, glLevel, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
          else
            glTexImage2D(cache, faceTarget, glLevel, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
          continue;
        }
        state_.memorySize += uint32_t(span.size);
        // Held until this face has been handed to GL, because source may point into the shared
        // staging buffer. Another thread could otherwise overwrite the bytes during the upload.
        std::lock_guard<std::mutex> lock(g_uploadMutex);
        const uint8_t* source = bytes + span.offset;
        // The limit itself is excluded: a face of exactly 3145728 bytes is uploaded straight from
        // the locked stream.
        if (span.size < kStagingLimit) {
          if (g_staging.size() < span.size) g_staging.resize(size_t(span.size));
          std::memcpy(g_staging.data(), source, size_t(span.size));
          source = g_staging.data();
        }
        const GLsizei size = GLsizei(span.size);
        // Immutable storage may be filled but not redefined, so it needs the Sub calls; without it
        // each call both defines and fills its level.
        if (upload.compressed) {
          if (useStorage)
            glCompressedTexSubImage2D(cache, faceTarget, glLevel, 0, 0, w, h, upload.internal, size, source);
          else
            glCompressedTexImage2D(cache, faceTarget, glLevel, upload.internal, w, h, 0, size, source);
        } else if (useStorage) {
          glTexSubImage2D(cache, faceTarget, glLevel, 0, 0, w, h, upload.pixelFormat, upload.type, source);
        } else {
          glTexImage2D(cache, faceTarget, glLevel, GLint(upload.internal), w, h, 0, upload.pixelFormat, upload.type,
                       source);
        }
      }
    }
    // One check covers the calls of the whole loop, so an error in any level rejects the texture.
    if (ok && CheckGLError(cache, name_.c_str()) != GL_NO_ERROR) ok = false;
  }
  if (!ok) {
    // Release subtracts memorySize from the memory count, and these bytes are added only in
    // FinishUpload.
    state_.memorySize = 0;  // never tracked
    Release();
    return false;
  }
  FinishUpload(cache);
  return true;
}

bool GLES20TextureResource::UploadDecoded(GLStateCache& cache, const uint8_t* bytes, size_t length) {
  DecodedImage image;
  if (!image.Decode(bytes, length)) {
    log::RefuseDataFile(name_.c_str(), "is no image the game can use (it cannot be decoded: %s)", GetImageLibraryError());
    return false;
  }
  const int32_t components = image.GetComponents();
  // Checked before the state changes, so an image with another channel count leaves the present
  // texture alone.
  if (components != 1 && components != 3 && components != 4) return false;
  const GLenum format = components == 1 ? GL_LUMINANCE : (components == 3 ? GL_RGB : GL_RGBA);
  // Gives back the count of an earlier upload before memorySize is overwritten below.
  if (state_.memorySize) MemRemoveExternalBytes(int32_t(state_.memorySize));
  if (!state_.glName) glGenTextures(cache, 1, &state_.glName);
  state_.format = components == 1 ? kTexI8 : (components == 3 ? kTexRGB888 : kTexRGBA8888);
  state_.hasAlpha = components == 4;
  state_.width = state_.lod0Width = image.GetWidth();
  state_.height = state_.lod0Height = image.GetHeight();
  state_.lod = 0;
  state_.hasMipmaps = false;
  state_.streamable = false;
  state_.unloadable = true;
  state_.nonPowerOfTwo = !IsPowerOfTwo(state_.width) || !IsPowerOfTwo(state_.height);
  state_.glInternalFormat = format;
  // Multiplied in 64 bits, as the product of two 32-bit sides can exceed their type.
  const uint64_t pixels = uint64_t(state_.width) * uint64_t(state_.height);
  // RGB is counted with four bytes per pixel: a 100 x 100 RGB image counts 40000 bytes although
  // 30000 are handed over.
  state_.memorySize = uint32_t(components == 1 ? pixels : pixels * 4);
  bool ok;
  {
    BindingScope binding(cache, GL_TEXTURE_2D, state_.glName);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(cache, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(cache, GL_TEXTURE_2D, 0, GLint(format), state_.width, state_.height, 0, format, GL_UNSIGNED_BYTE,
                 image.GetPixels());
    ok = CheckGLError(cache, name_.c_str()) == GL_NO_ERROR;
  }
  if (!ok) {
    state_.memorySize = 0;  // never tracked
    Release();
    return false;
  }
  FinishUpload(cache);
  return true;
}

// Expects memorySize and the mipmap flags to be final. The upload has set wrap and filter values
// of its own, so what Bind remembers as applied no longer holds and is reset.
void GLES20TextureResource::FinishUpload(GLStateCache& cache) {
  MemAddExternalBytes(int32_t(state_.memorySize));
  ResetAppliedState();
  // Commands issued on a worker thread's context may stay queued there; the flush submits them so
  // that a context sharing the texture can come to see the result.
  if (!IsMainThread()) {
    glFlush(cache);
    AddFrameCount(kCounterGpuFlush);
  }
}

// Hands out the stored bytes of one level without decoding them. It serves only files with the PVR
// version 3 signature, a single face and a format code up to kTexPVRTC4.
bool GLES20TextureResource::ReadLevelData(std::vector<uint8_t>* bytes, uint32_t level) {
  if (state_.isCubeMap || !stream_) return false;
  LockedStream locked(stream_);
  if (!locked.Data() || locked.Size() < kPvrHeaderSize) return false;
  uint32_t version;
  // Copied rather than read through a cast pointer, because the byte buffer promises no alignment
  // for a 32-bit value.
  std::memcpy(&version, locked.Data(), 4);
  if (version != kPvr3Version) return false;
  ImageLayout layout;
  // The comparison relies on the enum order: codes 0 to 9 pass, while ETC, DXT and all later codes
  // are refused.
  if (!ReadPvrHeader(locked.Data(), locked.Size(), &layout, nullptr) || layout.format > kTexPVRTC4 ||
      layout.faces != 1)
    return false;
  const std::vector<FaceSpan> spans = LayoutFaces(layout);
  // With one face there is one span per level, so the level is the index. A level cut off in the
  // file has no span and is refused.
  if (level >= spans.size()) return false;
  // Copies the bytes, since the locked stream is closed on return.
  bytes->assign(locked.Data() + spans[level].offset, locked.Data() + spans[level].offset + spans[level].size);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Created textures

bool GLES20TextureResource::Create(const String& name, uint32_t format, int32_t width, int32_t height) {
  MemTagScope tag("Textures");
  // Drops any earlier GL texture and its memory count, so the object can be created again.
  // memorySize is then 0, and the failure path below has nothing to subtract.
  Release();
  state_.nonPowerOfTwo = state_.forceNearest = false;
  state_.streamable = state_.unloadable = false;
  state_.lod = 0;
  state_.mipmapping = false;
  state_.hasMipmaps = false;
  ResetAppliedState();
  name_ = name;
  state_.width = state_.lod0Width = width;
  state_.height = state_.lod0Height = height;
  // The field has 8 bits. A larger code becomes 255 instead of wrapping, as 256 would turn into 0,
  // which is kTexRGBA4444.
  state_.format = uint8_t(format < 256 ? format : 255);
  GLStateCache* cache = GLStateCache::GetCurrent();
  const uint32_t bytes = GetCreatableByteSize(format);
  // Refused before anything is made: a texture that cannot have storage is never "loaded". A
  // packed depth-stencil texture is never sampled from a file (so not "supported"), but render
  // targets create it wherever depth textures exist.
  const bool creatable = format == kTexDepthStencil ? Caps().depth : IsFormatSupported(format);
  if (!cache || bytes == 0 || !creatable || width <= 0 || height <= 0 ||
      width > GetMaxImageSize() || height > GetMaxImageSize()) {
    log::Print("Texture \"%s\": cannot create %dx%d of format %u", name.c_str(), width, height, format);
    return false;
  }
  state_.nonPowerOfTwo = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
  // Depth textures borrow the flag for odd sizes, which makes Bind clamp them at the edges, and
  // are sampled without filtering.
  if (IsDepthTextureFormat(format)) state_.nonPowerOfTwo = state_.forceNearest = true;
  glGenTextures(*cache, 1, &state_.glName);
  // Null pixels allocate storage with undefined content. UploadLevel works from the name, format
  // and size in state_, so those have to be set first.
  if (!UploadLevel(0, nullptr) || CheckGLError(*cache, name.c_str()) != GL_NO_ERROR) {
    Release();
    return false;
  }
  SetLoaded(1);
  // Computed in 64 bits before narrowing, as width * height * bytes can exceed 32-bit signed
  // arithmetic.
  state_.memorySize = uint32_t(uint64_t(width) * uint64_t(height) * bytes);
  MemAddExternalBytes(int32_t(state_.memorySize));
  return true;
}

bool GLES20TextureResource::CreateByFormatName(const String& name, const char* formatText, int32_t width,
                                               int32_t height) {
  static const struct {
    const char* text;
    uint32_t format;
  } kNames[] = {{"8888", kTexRGBA8888}, {"888", kTexRGB888}, {"565", kTexRGB565}, {"4444", kTexRGBA4444}, {"8", kTexA8}};
  // Names must match exactly, and just the five listed exist: "8" makes an alpha texture, while
  // "5551" returns false.
  if (!formatText) return false;
  for (const auto& entry : kNames)
    if (std::strcmp(formatText, entry.text) == 0) return Create(name, entry.format, width, height);
  return false;
}

bool GLES20TextureResource::CreateDepth(const String& name, int32_t width, int32_t height) {
  return Create(name, kTexDepthFull, width, height);
}

bool GLES20TextureResource::UploadLevel(uint32_t level, const void* pixels) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  // A texture with a stream takes its pixels from there, so writing levels by hand is refused.
  if (stream_ || !cache || !state_.glName || level > 30) return false;
  // Writing any level above 0 switches mipmapping on. The caller then has to supply the rest of
  // the chain, because GL treats a texture with missing levels as incomplete when a mipmap filter
  // is used.
  if (level > 0) state_.hasMipmaps = state_.mipmapping = true;
  const int32_t w = LevelSide(state_.width, level), h = LevelSide(state_.height, level);
  uint32_t internalFormat = 0, pixelFormat = 0, type = 0;
  if (GetTextureFormatTriple(state_.format, &internalFormat, &pixelFormat, &type)) {
    BindingScope binding(*cache, GL_TEXTURE_2D, state_.glName);
    glTexParameteri(*cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(*cache, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint glLevel = IsDepthTextureFormat(state_.format) ? 0 : GLint(level);
    glTexImage2D(*cache, GL_TEXTURE_2D, glLevel, GLint(internalFormat), w, h, 0, pixelFormat, type, pixels);
  }
  if (!IsMainThread()) {
    glFlush(*cache);
    AddFrameCount(kCounterGpuFlush);
  }
  return true;
}

bool GLES20TextureResource::UploadRegion(uint32_t level, const void* pixels, int32_t x, int32_t y, int32_t width,
                                         int32_t height) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  // The rectangle must lie wholly inside level 0. The sums are made in 64 bits: x = 2147483647
  // with width 1 gives 2147483648 and is refused instead of wrapping to a negative number.
  if (level != 0 || stream_ || !cache || !state_.glName || width <= 0 || height <= 0 || x < 0 || y < 0 ||
      int64_t(x) + width > state_.width || int64_t(y) + height > state_.height)
    return false;
  uint32_t internalFormat = 0, pixelFormat = 0, type = 0;
  if (!GetTextureFormatTriple(state_.format, &internalFormat, &pixelFormat, &type)) return false;
  {
    BindingScope binding(*cache, GL_TEXTURE_2D, state_.glName);
    // The scope sets the unpack alignment to 1, so pixels must hold the region's rows without
    // padding.
    glTexSubImage2D(*cache, GL_TEXTURE_2D, 0, x, y, width, height, pixelFormat, type, pixels);
  }
  if (!IsMainThread()) {
    glFlush(*cache);
    AddFrameCount(kCounterGpuFlush);
  }
  return true;
}

// Estimates the bytes from the full size and the format, without opening the stream, so it can be
// asked for a level that is not loaded.
uint32_t GLES20TextureResource::GetMemorySizeAtLod(uint32_t lod) {
  const uint64_t w = uint64_t(LevelSide(state_.lod0Width, lod)), h = uint64_t(LevelSide(state_.lod0Height, lod));
  const uint64_t pixels = w * h;
  uint64_t bytes;
  if (!IsFormatSupported(state_.format)) {
    bytes = pixels * 4;  // decoded in software
  } else {
    // For 65536 pixels this gives 262144 bytes as RGBA8888, 65536 as DXT5, 32768 as DXT1 and 16384
    // as PVRTC2.
    switch (state_.format) {
      case kTexRGBA8888:
      case kTexRGB888:
      case kTexDepthFull: bytes = pixels * 4; break;
      case kTexI8:
      case kTexA8:
      case kTexDXT3:
      case kTexDXT5: bytes = pixels; break;
      case kTexPVRTC2: bytes = pixels / 4; break;
      case kTexPVRTC4:
      case kTexETC:
      case kTexDXT1: bytes = pixels / 2; break;
      default: bytes = state_.format >= kTexDepthStencil ? 0 : pixels * 2; break;
    }
  }
  // A full mipmap chain adds about a third: 32768 bytes become 43581. The multiplication comes
  // first so that the integer division loses less than one byte.
  if (state_.hasMipmaps) bytes = bytes * 133 / 100;
  return uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------------------------
// Life cycle, swapping and binding

void GLES20TextureResource::Unload() {
  // Create clears the flag because the content of a created texture has no file to come back from;
  // SetStream sets it, and Bind loads such a texture again when it is next used.
  if (state_.unloadable && IsLoaded()) Release();
}

void GLES20TextureResource::Release() {
  if (state_.glName) {
    // A name given to WrapGLTexture belongs to its caller, so it is forgotten here but not
    // deleted.
    if (ownsGLName_) {
      if (GLStateCache* cache = GLStateCache::GetCurrent()) glDeleteTextures(*cache, 1, &state_.glName);
    }
    state_.glName = 0;
  }
  if (state_.memorySize) {
    MemTagScope tag("Textures");
    MemRemoveExternalBytes(int32_t(state_.memorySize));
  }
  // Marks the object as not loaded; if it has a stream and no failed attempt, the next Bind loads
  // it again.
  loadState_ = 0;
  state_.memorySize = 0;
}

void GLES20TextureResource::Swap(const TextureResourcePtr& other) {
  auto* peer = dynamic_cast<GLES20TextureResource*>(other.get());
  if (!peer || peer == this) return;
  // The GL name and the memory size are part of state_, so the contents change places without any
  // GL call and the memory total stays right.
  std::swap(state_, peer->state_);
  std::swap(name_, peer->name_);
  std::swap(stream_, peer->stream_);
  std::swap(loadState_, peer->loadState_);
  std::swap(layout_, peer->layout_);
  // The failure mark travels with the stream it describes.
  std::swap(loadFailed_, peer->loadFailed_);
}

void GLES20TextureResource::WrapGLTexture(uint32_t glName, int32_t width, int32_t height) {
  state_.glName = glName;
  ownsGLName_ = false;
  // Assumes the texture still has GL's default wrap mode, which is repeat, so Bind sends a wrap
  // mode only when another one is wanted.
  state_.appliedWrapS = state_.appliedWrapT = REPEAT;
  state_.width = width;
  state_.height = height;
  state_.format = kTexRGBA8888;
  state_.mipmapping = false;
  loadState_ = 0;
  state_.streamable = state_.unloadable = false;
  state_.lod = 0;
  state_.nonPowerOfTwo = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
}

void GLES20TextureResource::Touch(uint32_t unit) {
  (void)unit;
  Driver* driver = GetCurrentDriver();
  const int32_t frame = driver ? int32_t(driver->GetFrameNumber()) : 0;
  // The first use in a new frame puts the distance back to a very large value; further uses in the
  // same frame leave it alone. Without a driver the frame number is 0.
  if (lastUsedFrame_ != frame) viewDistance_ = 999999.0f;
  lastUsedFrame_ = frame;
}

void GLES20TextureResource::Bind(GLES20TextureResource* texture, GLStateCache& cache, uint32_t unit) {
  if (!texture) return;
  // A reference, not a copy: Load below changes state_ in place, and the target and name are read
  // from it afterwards.
  TextureState& s = texture->state_;
  texture->Touch(unit);
  // Loads before anything is bound, since the GL name may be made only here. After a failed load
  // the name is 0, and loadFailed_ keeps later binds from trying again.
  if (!texture->IsLoaded() && !texture->loadFailed_ && texture->stream_) texture->Load();

  glActiveTexture(cache, GL_TEXTURE0 + unit);
  const GLenum target = s.isCubeMap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  const std::vector<GLTextureUnit>& units = cache.GetRequested().textureUnits;
  // Compared before the bind call, while the cache still holds the unit's previous texture.
  if (unit < units.size() && units[unit].name != s.glName) AddFrameCount(kCounterTextureChanges);
  glBindTexture(cache, target, s.glName);

  uint8_t wrapS = s.isCubeMap ? uint8_t(CLAMP) : s.wrapS, wrapT = s.isCubeMap ? uint8_t(CLAMP) : s.wrapT;
  // ES 2 samples textures whose sides are not powers of two only with clamped edges, so the
  // requested wrap mode is overridden.
  if (s.nonPowerOfTwo) wrapS = wrapT = CLAMP;
  if (wrapS != s.appliedWrapS) {
    glTexParameteri(cache, target, GL_TEXTURE_WRAP_S, wrapS == REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    s.appliedWrapS = wrapS;
  }
  if (wrapT != s.appliedWrapT) {
    glTexParameteri(cache, target, GL_TEXTURE_WRAP_T, wrapT == REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    s.appliedWrapT = wrapT;
  }

  const uint8_t mip = s.hasMipmaps && s.mipmapping;
  // The minification filter depends on both values, so a change of either sends both filters
  // again.
  if (mip != s.appliedMip || s.filter != s.appliedFilter) {
    s.appliedMip = mip;
    s.appliedFilter = s.filter;
    GLint minFilter;
    // Mipmap filters are used only if levels exist and mipmapping is on; without them TRILINEAR
    // falls back to GL_LINEAR.
    if (mip)
      minFilter = s.filter == NEAREST ? GL_NEAREST_MIPMAP_NEAREST
                                      : (s.filter == TRILINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    else
      minFilter = s.filter == NEAREST ? GL_NEAREST : GL_LINEAR;
    // Overrides the choice above, mipmap filters included.
    if (s.forceNearest) minFilter = GL_NEAREST;
    const GLint magFilter = (s.filter == NEAREST || s.forceNearest) ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(cache, target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(cache, target, GL_TEXTURE_MAG_FILTER, magFilter);
  }

  const TextureCaps& caps = Caps();
  // Values above 254 mean that no limit is sent; 255 is also the mark for nothing applied yet.
  if (caps.maxLevel && s.maxLevel <= 254 && s.maxLevel != s.appliedMaxLevel) {
    glTexParameteri(cache, target, kTextureMaxLevel, GLint(s.maxLevel));
    s.appliedMaxLevel = s.maxLevel;
  }
  if (caps.anisotropy && s.anisotropy != s.appliedAnisotropy) {
    s.appliedAnisotropy = s.anisotropy;
    // Settings 0 and 1 both send 1.0, GL's value for no anisotropy; a setting of 4 sends 4.0.
    glTexParameterf(cache, target, kTextureMaxAnisotropy, s.anisotropy < 2 ? 1.0f : float(s.anisotropy));
  }
}

}  // namespace kovo::video
