// Textures on a real OpenGL ES context: image files of every kind loaded, drawn into an RGBA
// render target, read back and compared with the reference decodes; created textures, binding
// and the texture loader with its streaming worker.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/core/task_manager.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/image_file.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_gles20.h"
#include "engine/video/texture_loader.h"
#include "image_fixtures.h"

namespace kovo::video {
namespace {

using testing::TempFolder;

// Gives the bytes as a stream that is rewound and closed. Writing leaves the position at the end,
// so without the seek a reader would start behind the data. Callers pass the pointer straight to
// SetStream and do not delete it.
stream::IStream* MemoryStreamOf(const std::vector<uint8_t>& bytes) {
  auto* stream = new stream::MemoryStream();
  stream->Open();
  stream->Write(bytes.data(), uint32_t(bytes.size()));
  stream->Seek(0);
  stream->Close();
  return stream;
}

// Loads a texture from bytes in memory. The level is set ahead of Load because it decides where in
// the mip chain loading starts. A refused stream and a failed load both give null, so callers
// check the pointer before they use it.
std::shared_ptr<GLES20TextureResource> LoadTexture(const std::vector<uint8_t>& bytes, uint32_t lod = 0) {
  auto texture = std::make_shared<GLES20TextureResource>();
  texture->SetName("test");
  texture->SetLod(lod);
  if (!texture->SetStream(MemoryStreamOf(bytes)) || !texture->Load()) return nullptr;
  return texture;
}

// Draws level 0 (or the first loaded level) of a texture with nearest sampling over a target of
// its size and reads it back, rows in the order of the texture's data.
std::vector<uint8_t> DrawTexture(GLStateCache& cache, GLES20TextureResource& texture) {
  // The size of the loaded level, not of the file's level 0, so one texel covers exactly one pixel
  // of the target.
  const int32_t w = texture.GetWidth(), h = texture.GetHeight();
  GLuint target = 0, framebuffer = 0;
  glGenTextures(cache, 1, &target);
  glBindTexture(cache, GL_TEXTURE_2D, target);
  glTexImage2D(cache, GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(cache, 1, &framebuffer);
  glBindFramebuffer(cache, GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(cache, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);

  // Built on the first call and kept for later ones, so the program name is good only as long as
  // the GL context it was made in.
  static GLuint program = 0;
  if (!program) {
    // Corner (-1, -1) maps to texture coordinate (0, 0). The first row of data therefore lands at
    // the bottom of the target, which is the row glReadPixels returns first, and no flip is
    // needed.
    const char* vs = "attribute vec2 a_pos; varying vec2 v_uv;\n"
                     "void main() { v_uv = a_pos * 0.5 + 0.5; gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
    const char* fs = "precision highp float; uniform sampler2D u_tex; varying vec2 v_uv;\n"
                     "void main() { gl_FragColor = texture2D(u_tex, v_uv); }\n";
    GLuint shaders[2] = {glCreateShader(cache, GL_VERTEX_SHADER), glCreateShader(cache, GL_FRAGMENT_SHADER)};
    glShaderSource(cache, shaders[0], 1, &vs, nullptr);
    glShaderSource(cache, shaders[1], 1, &fs, nullptr);
    program = glCreateProgram(cache);
    for (GLuint shader : shaders) {
      glCompileShader(cache, shader);
      glAttachShader(cache, program, shader);
    }
    // The binding of an attribute to a location takes effect at the next link, so it has to stand
    // before glLinkProgram.
    glBindAttribLocation(cache, program, 0, "a_pos");
    glLinkProgram(cache, program);
  }
  glUseProgram(cache, program);
  // These settings stay on the caller's texture after the call. Nearest sampling without mip maps
  // returns the stored texels unblended, as the exact comparisons need.
  texture.SetFilter(NEAREST);
  texture.SetMipmapping(false);
  GLES20TextureResource::Bind(&texture, cache, 0);
  glUniform1i(cache, glGetUniformLocation(cache, program, "u_tex"), 0);
  static const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // With a buffer bound, the quad pointer would be taken as an offset into that buffer and not as
  // an address in memory.
  glBindBuffer(cache, GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(cache, 0);
  glVertexAttribPointer(cache, 0, 2, GL_FLOAT, GL_FALSE, 0, quad);
  // Every state the copy depends on: earlier tests on this context leave theirs behind.
  glDisable(cache, GL_BLEND);
  glDisable(cache, GL_DEPTH_TEST);
  glDisable(cache, GL_SCISSOR_TEST);
  glDisable(cache, GL_STENCIL_TEST);
  glDisable(cache, GL_CULL_FACE);
  glColorMask(cache, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glViewport(cache, 0, 0, w, h);
  glDrawArrays(cache, GL_TRIANGLE_STRIP, 0, 4);
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  // An alignment of 8 left behind by other code would pad rows of odd width: 3 pixels take 12
  // bytes but would be spaced 16 apart, past the end of the vector.
  glPixelStorei(cache, GL_PACK_ALIGNMENT, 1);
  glReadPixels(cache, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(cache, GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(cache, 1, &framebuffer);
  glDeleteTextures(cache, 1, &target);
  return pixels;
}

class TextureGL : public test::GLTest {
 protected:
  void TearDown() override {
    // The set of hidden capabilities is static and outlives the test, so it is put back to none
    // for the tests that follow.
    GLES20TextureResource::ReloadCapabilities(0);
    test::GLTest::TearDown();
  }
};

// One image file to make and compare. The command is used as a printf format, which is why a
// percent sign meant for the shell is written twice. The tolerance is the largest difference
// allowed in a channel: 0 for lossless formats, more for JPEG and DXT, where two decoders may
// round differently.
struct FileCase {
  const char* name;
  const char* file;
  const char* command;  // %s: the output file
  int tolerance;
  uint32_t withoutCapabilities;  // Capability bits hidden from the texture code
};

// The rows ending in _software make the same files as the rows before them but hide S3TC, so the
// blocks have to be decoded on the CPU. The second of them hides texture storage too, to take the
// upload path without it.
const FileCase kFileCases[] = {
    {"png_rgb", "a.png", "convert rose: -depth 8 %s", 0, 0},
    {"png_grey", "a.png", "convert rose: -colorspace Gray %s", 0, 0},
    {"png_rgba_interlaced", "a.png", "convert logo: -resize 64x48 -alpha set -channel A -evaluate set 50%% +channel -interlace PNG PNG32:%s", 0, 0},
    {"tga_rle", "a.tga", "convert rose: -compress RLE %s", 0, 0},
    {"bmp_v5", "a.bmp", "convert rose: BMP:%s", 0, 0},
    {"bmp_core", "a.bmp", "convert rose: BMP2:%s", 0, 0},
    {"jpeg_progressive", "a.jpg", "convert rose: -quality 95 -sampling-factor 1x1 -interlace JPEG %s", 12, 0},
    {"psd_rle", "a.psd", "convert rose: -compress RLE %s", 0, 0},
    {"dds_uncompressed", "a.dds", "convert logo: -resize 64x48 -define dds:compression=none %s", 0, 0},
    {"dds_dxt1", "a.dds", "convert logo: -resize 64x48 -define dds:compression=dxt1 %s", 8, 0},
    {"dds_dxt5", "a.dds", "convert logo: -resize 64x48 -alpha set -channel A -evaluate set 50%% +channel -define dds:compression=dxt5 %s", 8, 0},
    {"dds_dxt1_software", "a.dds", "convert logo: -resize 64x48 -define dds:compression=dxt1 %s", 8,
     CapabilityBit(Capability::S3TC)},
    {"dds_dxt5_software", "a.dds", "convert logo: -resize 64x48 -alpha set -channel A -evaluate set 50%% +channel -define dds:compression=dxt5 %s", 8,
     CapabilityBit(Capability::S3TC) | CapabilityBit(Capability::TextureStorage)},
};

// GoogleTest finds this function through the argument's namespace and prints the row's name in
// place of its raw bytes.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class TextureFiles : public TextureGL, public ::testing::WithParamInterface<FileCase> {};

TEST_P(TextureFiles, DrawLikeTheReferenceDecode) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const FileCase& c = GetParam();
  // Has to come before loading, since the capabilities decide how the file is decoded and
  // uploaded.
  GLES20TextureResource::ReloadCapabilities(c.withoutCapabilities);
  TempFolder folder;
  const std::string path = folder.File(c.file);
  char command[512];
  // The quoted path is a temporary string; it lives until the end of the statement, so its c_str()
  // holds while snprintf reads it.
  std::snprintf(command, sizeof command, c.command, ("'" + path + "'").c_str());
  ASSERT_TRUE(testing::Run(command)) << command;
  auto texture = LoadTexture(testing::ReadFile(path));
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->IsLoaded());
  EXPECT_NE(texture->GetGLName(), 0u);
  EXPECT_GT(texture->GetMemorySize(), 0u);
  int32_t rw = 0, rh = 0;
  const std::vector<uint8_t> reference = std::strstr(c.file, ".tga") ? testing::ReferenceRgbaNetpbmTga(path, &rw, &rh)
                                                                     : testing::ReferenceRgba(path, &rw, &rh);
  ASSERT_EQ(texture->GetWidth(), rw);
  ASSERT_EQ(texture->GetHeight(), rh);
  int maxDifference;
  double meanDifference;
  testing::CompareRgba(DrawTexture(Cache(), *texture), reference, &maxDifference, &meanDifference);
  EXPECT_LE(maxDifference, c.tolerance) << "mean " << meanDifference;
}

// The row's name becomes part of the test's name, so it may contain letters, digits and
// underscores only, and no two rows may share one.
INSTANTIATE_TEST_SUITE_P(Table, TextureFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ETC1 payloads of etc1tool in a PVR container draw as etc1tool decodes them, on the GPU's own
// decoder and on the software one.
TEST_F(TextureGL, Etc1PvrMatchesEtc1Tool) {
  if (!testing::HaveImageMagick() || !testing::HaveEtc1Tool()) GTEST_SKIP() << "etc1tool is not installed";
  TempFolder folder;
  const std::string png = folder.File("a.png"), pkm = folder.File("a.pkm"), back = folder.File("b.png");
  // The exclamation mark makes the size exact. Without it the picture would keep its proportions
  // and not fill the 64 x 64 that the container states.
  ASSERT_TRUE(testing::Run("convert logo: -resize 64x64! -depth 8 PNG24:'" + png + "'"));
  ASSERT_TRUE(testing::Run("etc1tool '" + png + "' --encode -o '" + pkm + "'"));
  ASSERT_TRUE(testing::Run("etc1tool '" + pkm + "' --decode -o '" + back + "'"));
  const std::vector<uint8_t> pkmBytes = testing::ReadFile(pkm);
  ASSERT_GT(pkmBytes.size(), 16u);
  // The first 16 bytes of a PKM file are its header, so the payload starts behind them. The size
  // check above keeps the iterator range valid.
  const std::vector<uint8_t> file =
      testing::MakePvr3(6, 64, 64, 1, 1, std::vector<uint8_t>(pkmBytes.begin() + 16, pkmBytes.end()));
  int32_t rw, rh;
  const std::vector<uint8_t> reference = testing::ReferenceRgba(back, &rw, &rh);
  // The first pass uses what the driver offers, the second hides ETC1 and so takes the software
  // decoder. ETC1 defines its decoded values exactly, which is why no difference is allowed in
  // either.
  for (uint32_t without : {0u, CapabilityBit(Capability::ETC1)}) {
    GLES20TextureResource::ReloadCapabilities(without);
    auto texture = LoadTexture(file);
    ASSERT_TRUE(texture);
    int maxDifference;
    double meanDifference;
    testing::CompareRgba(DrawTexture(Cache(), *texture), reference, &maxDifference, &meanDifference);
    EXPECT_EQ(maxDifference, 0) << "without " << without;
  }
}

// Makes a square RGBA file whose texels tell where they come from: red is the level times 20 and
// green the low byte of the pixel's index. cutBytes removes data from the end while the header
// still states the full number of levels, which gives a truncated file.
std::vector<uint8_t> MipChainPvr3(uint32_t side, uint32_t levels, uint64_t cutBytes = 0) {
  // A PVR version 3 pixel format names the channels in its low four bytes and gives the bits of
  // each in the high four, here 8 for every channel.
  const uint64_t rgba = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  std::vector<uint8_t> data;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint32_t s = std::max(side >> level, 1u);
    for (uint32_t p = 0; p < s * s; ++p) data.insert(data.end(), {uint8_t(level * 20), uint8_t(p), 0, 255});
  }
  // A cut of 0, or one larger than the data, leaves the file whole.
  if (cutBytes && cutBytes <= data.size()) data.erase(data.end() - long(cutBytes), data.end());
  return testing::MakePvr3(rgba, side, side, levels, 1, data);
}

TEST_F(TextureGL, PvrLodIsClampedAndLevelsFromItAreLoaded) {
  // 64 x 64 with 7 levels: a requested LOD of 20 loads from level 5 (2 x 2), the last two levels.
  auto texture = LoadTexture(MipChainPvr3(64, 7), 20);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetLod(), 5u);
  EXPECT_EQ(texture->GetWidth(), 2);
  EXPECT_EQ(texture->GetLod0Width(), 64);
  EXPECT_TRUE(texture->HasMipmaps());
  // Level 5 is 2 x 2 and level 6 is 1 x 1, at four bytes a pixel: 16 + 4 = 20 bytes.
  EXPECT_EQ(texture->GetMemorySize(), 2u * 2 * 4 + 4);
  const std::vector<uint8_t> pixels = DrawTexture(Cache(), *texture);
  EXPECT_EQ(pixels[0], 100);  // level 5's red marker
  // Two levels only: always from level 0.
  auto two = LoadTexture(MipChainPvr3(64, 2), 1);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->GetLod(), 0u);
}

// The five levels of a 16 x 16 chain take 1024 + 256 + 64 + 16 + 4 = 1364 bytes. Two bytes less
// spoil the last level alone, so the texture ends at level 3 with 1360 bytes.
TEST_F(TextureGL, TruncatedPvrKeepsWholeLevelsOrFails) {
  auto cutInLast = LoadTexture(MipChainPvr3(16, 5, 2));
  ASSERT_TRUE(cutInLast);
  EXPECT_EQ(cutInLast->GetMemorySize(), 1024u + 256 + 64 + 16);
  EXPECT_EQ(cutInLast->GetMaxLevel(), 3u);

  auto texture = std::make_shared<GLES20TextureResource>();
  // Leaves 1000 of the 1364 bytes, fewer than the 1024 of level 0, so there is not a single whole
  // level to keep and Load fails.
  ASSERT_TRUE(texture->SetStream(MemoryStreamOf(MipChainPvr3(16, 5, 1364 - 1000))));
  EXPECT_FALSE(texture->Load());
  EXPECT_FALSE(texture->IsLoaded());
  EXPECT_TRUE(texture->HasLoadFailed());
  // The failure is remembered: binding does not decode the file again.
  GLES20TextureResource::Bind(texture.get(), Cache(), 0);
  EXPECT_FALSE(texture->IsLoaded());
  EXPECT_EQ(texture->GetGLName(), 0u);
}

// The data holds six faces of 8 x 8 pixels one after the other, and the memory figure has to count
// them all: 256 * 6 = 1536 bytes. The GL error is read at the end because a wrong face target or
// size would show up there and not in the return value.
TEST_F(TextureGL, CubeMapPvrUploadsSixFaces) {
  const uint64_t rgba = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x08080808ull << 32);
  auto texture = LoadTexture(testing::MakePvr3(rgba, 8, 8, 1, 6, std::vector<uint8_t>(8 * 8 * 4 * 6, 200)));
  ASSERT_TRUE(texture);
  EXPECT_TRUE(texture->IsCubeMap());
  EXPECT_EQ(texture->GetMemorySize(), 8u * 8 * 4 * 6);
  EXPECT_EQ(glGetError(Cache()), GLenum(GL_NO_ERROR));
}

// A grey picture with alpha, five stray bytes and an empty stream are refused when the stream is
// set, before any decoding. Load then fails as well, because no stream was accepted.
TEST_F(TextureGL, RefusedFilesLoadNothing) {
  if (!testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  TempFolder folder;
  const std::string path = folder.File("a.png");
  // This command goes to the shell without passing through snprintf, so its percent sign is
  // written once, unlike those in the table.
  ASSERT_TRUE(testing::Run("convert rose: -colorspace Gray -alpha set -channel A -evaluate set 50% +channel -type GrayscaleAlpha '" + path + "'"));
  auto texture = std::make_shared<GLES20TextureResource>();
  EXPECT_FALSE(texture->SetStream(MemoryStreamOf(testing::ReadFile(path))));
  EXPECT_FALSE(texture->SetStream(MemoryStreamOf({1, 2, 3, 4, 5})));
  EXPECT_FALSE(texture->SetStream(MemoryStreamOf({})));
  EXPECT_FALSE(texture->Load());
}

// Create makes a texture without data. A refusal must leave the object unloaded and with GL name
// 0, so that no name is left over from a half-finished attempt.
TEST_F(TextureGL, CreateRefusesFormatsWithoutStorage) {
  struct Case {
    uint32_t format;
    bool ok;
  };
  // Render targets make packed depth-stencil textures wherever depth textures exist.
  const bool depthTextures = GLES20TextureResource().IsFormatSupported(kTexDepthHalf);
  for (const Case c : {Case{kTexRGBA8888, true}, Case{kTexRGB565, true}, Case{kTexA8, true}, Case{kTexRGBA5551, false},
                       Case{kTexI8, false}, Case{kTexDXT1, false}, Case{kTexDepthStencil, depthTextures},
                       Case{31, false}, Case{45, false}, Case{200, false}}) {
    GLES20TextureResource texture;
    EXPECT_EQ(texture.Create("created", c.format, 16, 8), c.ok) << c.format;
    EXPECT_EQ(texture.IsLoaded(), c.ok) << c.format;
    EXPECT_EQ(texture.GetGLName() != 0, c.ok) << c.format;
  }
  GLES20TextureResource texture;
  EXPECT_TRUE(texture.CreateByFormatName("a", "8888", 4, 4));
  EXPECT_EQ(texture.GetFormat(), uint32_t(kTexRGBA8888));
  EXPECT_EQ(texture.GetMemorySize(), 64u);
  // The format name has to match as a whole: one digit too many or a trailing blank is refused,
  // not trimmed.
  EXPECT_FALSE(texture.CreateByFormatName("a", "88888", 4, 4));
  EXPECT_FALSE(texture.CreateByFormatName("a", "888 ", 4, 4));
  // A side of 0 is refused, and so is one of 1048576 pixels, far beyond the texture sizes that
  // drivers offer.
  EXPECT_FALSE(texture.Create("a", kTexRGBA8888, 0, 4));
  EXPECT_FALSE(texture.Create("a", kTexRGBA8888, 1 << 20, 4));
}

TEST_F(TextureGL, BindAppliesSettingsOnce) {
  GLES20TextureResource texture;
  ASSERT_TRUE(texture.Create("npot", kTexRGBA8888, 6, 8));
  texture.SetWrap(REPEAT, REPEAT);
  GLES20TextureResource::Bind(&texture, Cache(), 0);
  GLint wrap = 0;
  // The read that follows goes to OpenGL directly and not through the state cache, so what the
  // cache still holds back has to be sent first. Otherwise it could read another texture.
  Cache().Apply();
  ::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);  // a non-power-of-two texture never repeats

  GLES20TextureResource depth;
  // Depth textures are optional, so this part runs only where one can be created. A filter of
  // TRILINEAR is turned into plain nearest sampling for them.
  if (depth.Create("depth", kTexDepthHalf, 16, 16)) {
    depth.SetFilter(TRILINEAR);
    GLES20TextureResource::Bind(&depth, Cache(), 1);
    Cache().Apply();
    GLint filter = 0;
    ::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
  }
  // Counts the GL calls of two further binds. The settings went out with the first bind, so
  // sending them again would push the count above four.
  const uint64_t before = Cache().GetCallCount();
  GLES20TextureResource::Bind(&texture, Cache(), 0);
  GLES20TextureResource::Bind(&texture, Cache(), 0);
  EXPECT_LE(Cache().GetCallCount() - before, 4u);  // no parameter is sent again

  // Swapping with null is a no-op: the texture keeps its own size and state.
  texture.Swap(nullptr);
  EXPECT_EQ(texture.GetWidth(), 6);
}

// A maximum level of 255 stands for "not set" and is held back from OpenGL; any other value is
// sent on.
TEST_F(TextureGL, MaxLevel255NeverReachesGL) {
  if (GLStateCache::GetMajorVersion() < 3) GTEST_SKIP() << "reading GL_TEXTURE_MAX_LEVEL back needs OpenGL ES 3";
  // The capability is switched on by hand in the driver, and the texture code then has to reload
  // its copy, or the setting might be left out on this context.
  driver->m_caps |= CapabilityBit(Capability::TextureMaxLevel);
  GLES20TextureResource::ReloadCapabilities(0);
  GLES20TextureResource texture;
  ASSERT_TRUE(texture.Create("levels", kTexRGBA8888, 16, 16));
  GLint level = -1;
  glBindTexture(Cache(), GL_TEXTURE_2D, texture.GetGLName());
  Cache().Apply();
  ::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &level);
  const GLint glDefault = level;
  struct Step {
    const char* why;
    uint32_t maxLevel;
    GLint inGL;  // GL_TEXTURE_MAX_LEVEL after the bind
  };
  // The steps build on each other, as one texture goes through them in order. In the third, 255
  // sends nothing, so OpenGL still holds the 254 of the step before.
  const Step steps[] = {
      {"not set: GL keeps its own default", 255, glDefault},
      {"254 is a level", 254, 254},
      {"back to not set: the last level given stays", 255, 254},
      {"a low level", 2, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    texture.SetMaxLevel(step.maxLevel);
    GLES20TextureResource::Bind(&texture, Cache(), 0);
    Cache().Apply();
    level = -1;
    ::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &level);
    EXPECT_EQ(level, step.inGL);
  }
  EXPECT_NE(glDefault, 255) << "the first step would not show a 255 sent to GL";
}

// Name, size and GL object change places, so holders of either pointer see the other picture
// without getting a new pointer. The frame of last use stays with the object, since it records
// when that pointer was drawn and not what it contained.
TEST_F(TextureGL, SwapExchangesStateButNotUse) {
  auto a = std::make_shared<GLES20TextureResource>();
  auto b = std::make_shared<GLES20TextureResource>();
  ASSERT_TRUE(a->Create("a", kTexRGBA8888, 4, 4));
  ASSERT_TRUE(b->Create("b", kTexRGB565, 8, 2));
  a->SetLastUsedFrame(7);
  const uint32_t nameA = a->GetGLName();
  a->Swap(b);
  EXPECT_EQ(a->GetName(), String("b"));
  EXPECT_EQ(a->GetWidth(), 8);
  EXPECT_EQ(b->GetGLName(), nameA);
  EXPECT_EQ(a->GetLastUsedFrame(), 7);
}

// ---------------------------------------------------------------------------------------------
// The texture loader

class TextureLoaderGL : public TextureGL {
 protected:
  void SetUp() override {
    TextureGL::SetUp();
    // The base SetUp can skip the test, but that returns from the base function only. Leaving here
    // keeps factory null, and TearDown checks for that.
    if (IsSkipped()) return;
    factory = stream::StreamMgr::GetInstance().Mount(folder.Path().c_str(), "*");
  }
  // The loader goes first, while the GL context that its textures belong to still exists and the
  // folder is still mounted. A test that has already destroyed the loader is fine, as the instance
  // is checked and not created anew.
  void TearDown() override {
    if (TextureLoader::HasInstance()) {
      TextureLoader::GetInstance().UnloadAll();
      TextureLoader::DestroyInstance();
    }
    if (factory) stream::StreamMgr::GetInstance().Unmount(factory);
    TextureGL::TearDown();
  }
  // The rescan makes the new file known to the stream manager, which was given the folder while it
  // was still empty. Tests that delete a file rescan for the same reason.
  void AddFile(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(testing::WriteFile(folder.File(name), bytes));
    stream::StreamMgr::GetInstance().RescanAll();
  }

  TempFolder folder;
  std::shared_ptr<stream::IStreamFactory> factory;
};

// Names that begin with # make a texture without a file. Sizes are brought into range: 100000
// becomes 2048, -5 becomes 1, and 3 for a colour becomes 4. A name in capitals gives the default
// of 32 whatever numbers follow it.
TEST_F(TextureLoaderGL, BuiltinTextures) {
  TextureLoader& loader = TextureLoader::GetInstance();
  struct Case {
    const char* name;
    int32_t side;
    bool mipmaps;
  };
  for (const Case c : {Case{"#checker 256 16", 256, false}, Case{"#checker", 32, false}, Case{"#CHECKER 64 8", 32, false},
                       Case{"#checker 8 0", 8, false}, Case{"#checker 100000 4", 2048, false},
                       Case{"#checker -5 3", 1, false}, Case{"#mipmap 100", 128, true}, Case{"#mipmap", 128, true},
                       Case{"#color #ff0000ff 3", 4, false}, Case{"#color #ff0000ff", 8, false}}) {
    TextureResourcePtr texture = loader.Get(c.name);
    ASSERT_TRUE(texture) << c.name;
    EXPECT_EQ(texture->GetWidth(), c.side) << c.name;
    EXPECT_EQ(texture->HasMipmaps(), c.mipmaps) << c.name;
  }
  auto red = std::static_pointer_cast<GLES20TextureResource>(loader.Get("#color #ff0000ff 3"));
  const std::vector<uint8_t> pixels = DrawTexture(Cache(), *red);
  const uint8_t opaqueRed[4] = {0xff, 0x00, 0x00, 0xff};
  EXPECT_EQ(0, std::memcmp(pixels.data(), opaqueRed, 4));
  // With no size after it the colour is not applied: the result is 8 pixels wide and its green
  // channel is 0xff, where the red texture above has 0.
  auto white = std::static_pointer_cast<GLES20TextureResource>(loader.Get("#color #ff0000ff"));
  EXPECT_EQ(DrawTexture(Cache(), *white)[1], 0xff);
  EXPECT_EQ(loader.Get("#checker"), loader.Get("#CHECKER"));
  EXPECT_EQ(loader.Get("#nothing"), nullptr);  // looked up as a file
  EXPECT_EQ(loader.Get(""), nullptr);
}

// Pointers are compared and not contents, so the second spelling has to give the very same object
// and not a second load of the file.
TEST_F(TextureLoaderGL, FilesAreCachedByNameIgnoringCase) {
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("mips.pvr", MipChainPvr3(64, 7));
  TextureResourcePtr a = loader.Get("mips.pvr");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, loader.Get("MIPS.PVR"));
  EXPECT_EQ(loader.Get("missing.pvr"), nullptr);
  EXPECT_FALSE(loader.Exists("missing.pvr"));
  EXPECT_TRUE(loader.Exists("mips.pvr"));
  EXPECT_TRUE(loader.Exists("#mipmap 4"));
  // Release with another holder keeps the entry; the last holder's release forgets it.
  TextureResourcePtr b = loader.Get("mips.pvr");
  loader.Release(a);
  // Release takes the caller's pointer by reference and empties it, so a released pointer cannot
  // be used by mistake.
  EXPECT_FALSE(a);
  EXPECT_TRUE(loader.FindData("mips.pvr"));
  loader.Release(b);
  EXPECT_FALSE(loader.FindData("mips.pvr"));
}

// Makes a full mip chain at two bytes a pixel, each filled with 0x5A. The channels are then 5, A,
// 5, A, and a red of 5 widens to 0x55 when drawn. The side has to be a power of two, and 0 would
// keep the loop from ending because it stops at a side of 1.
std::vector<uint8_t> Rgba4444Chain(uint32_t side) {
  const uint64_t rgba4444 = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x04040404ull << 32);
  uint32_t levels = 0;
  uint64_t bytes = 0;
  for (uint32_t s = side;; s /= 2) {
    ++levels;
    bytes += uint64_t(s) * s * 2;
    if (s == 1) break;
  }
  return testing::MakePvr3(rgba4444, side, side, levels, 1, std::vector<uint8_t>(bytes, 0x5A));
}

// With streaming on, the first Get returns a preview 128 pixels wide: for a side of 1024 that is
// level 3, as 1024 / 8 = 128.
TEST_F(TextureLoaderGL, StreamingLoadsPreviewFirst) {
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("big.pvr", Rgba4444Chain(1024));
  loader.SetStreamingEnabled(true);
  TextureResourcePtr texture = loader.Get("big.pvr");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetLod(), 3u);
  EXPECT_EQ(texture->GetWidth(), 128);
  // While the test holds the texture, purging must leave it alone. After the reset nobody else
  // uses it, so the second purge lets the next Get load the file anew, this time in full quality.
  loader.PurgeUnused();
  texture.reset();
  loader.PurgeUnused();
  loader.SetFullQuality(true);
  texture = loader.Get("big.pvr");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetLod(), 0u);
}

// The worker of group 2 with a context that shares the test context's objects.
class SharedContextProvider : public TaskContextProvider {
 public:
  // Sharing with the main context is what makes a texture created on the worker usable by the test
  // thread.
  void* CreateSharedContext() override { return test::GetDisplay()->CreateContext(test::GetMainContext()); }
  // A null context releases the current one. The state cache is switched along with a real
  // context, because what it remembers about GL state belongs to a single context.
  void SetCurrentContext(void* context) override {
    test::GetDisplay()->MakeCurrentSurfaceless(context);
    if (context) GLStateCache::MakeCurrent(context);
  }
  void DestroyContext(void* context) override { test::GetDisplay()->DestroyContext(context); }
};

TEST_F(TextureLoaderGL, StreamingJobRaisesDrawnTextureOnTheWorker) {
  SharedContextProvider provider;
  // Filled only when no task manager exists yet, so the test destroys just the one it made itself.
  std::unique_ptr<TaskMgr> ownTasks;
  if (!TaskMgr::GetInstance()) ownTasks = std::make_unique<TaskMgr>();
  TaskMgr& tasks = *TaskMgr::GetInstance();
  tasks.SetContextProvider(&provider);
  tasks.Start();

  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("big.pvr", Rgba4444Chain(512));
  loader.SetStreamingEnabled(true);
  loader.SetStreamingRate(64 << 20, 1);  // a job rate of 1 still lets one job start
  TextureResourcePtr texture = loader.Get("big.pvr");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetWidth(), 128);
  // Marks the texture as drawn, which makes it a candidate for a finer level in the
  // UpdateStreaming call below.
  texture->Touch(0);
  loader.UpdateStreaming();
  EXPECT_EQ(loader.GetJobsInFlight(), 1u);
  // The Update of the frame that submitted the job leaves it in flight even once it is done, so
  // the hand-over never depends on the worker's speed; the next one waits for it and swaps.
  tasks.WaitGroupIdle(TaskMgr::kGroupTextureLoad);
  loader.Update();
  EXPECT_EQ(loader.GetFinishedJobs(), 0u);
  EXPECT_EQ(texture->GetWidth(), 128);
  loader.Update();
  EXPECT_EQ(loader.GetFinishedJobs(), 1u);
  EXPECT_EQ(texture->GetWidth(), 512);  // the caller's pointer shows the new level
  EXPECT_EQ(texture->GetLod(), 0u);
  // The preview is kept beside the full texture, so that falling back later needs no file access.
  ASSERT_TRUE(loader.FindData("big.pvr")->preview);
  EXPECT_EQ(loader.FindData("big.pvr")->preview->GetWidth(), 128);
  auto drawn = std::static_pointer_cast<GLES20TextureResource>(texture);
  EXPECT_EQ(DrawTexture(Cache(), *drawn)[0], 0x55);

  // Over budget the idle texture goes back to its preview.
  driver->BeginFrame();
  // Two whole frames pass without a use of the texture, which makes it idle. The third frame is
  // left open while the loader updates, and a budget of 1 is below what any texture takes.
  driver->EndFrame();
  driver->BeginFrame();
  driver->EndFrame();
  driver->BeginFrame();
  loader.SetMemoryBudget(1);
  loader.Update();
  EXPECT_EQ(texture->GetWidth(), 128);
  driver->EndFrame();
  // Ending order matters here: the loader goes while the task manager still exists, then the
  // provider is detached, then the manager is destroyed. The provider is a local variable and has
  // to outlive every use the worker makes of it.
  loader.UnloadAll();
  TextureLoader::DestroyInstance();
  tasks.SetContextProvider(nullptr);
  ownTasks.reset();
}

// A streaming list tells the loader which level to prepare for a file. A record of 12 bytes is
// accepted and the same record one byte short is refused, so a cut-off list cannot give an entry
// with made-up fields.
TEST_F(TextureLoaderGL, StreamingListEntries) {
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("big.pvr", Rgba4444Chain(512));
  AddFile("small.pvr", Rgba4444Chain(64));
  loader.SetStreamingEnabled(true);
  const uint8_t blob[12] = {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 5, 0, 0, 0};
  TextureStreamingEntry entry;
  ASSERT_TRUE(ParseStreamingRecord("big.pvr", blob, sizeof blob, &entry));
  EXPECT_EQ(entry.lod, 2);
  EXPECT_EQ(entry.viewDistance, 1.0f);
  EXPECT_FALSE(ParseStreamingRecord("big.pvr", blob, 11, &entry));
  size_t cursor = 0;
  std::vector<TextureStreamingEntry> list = {entry, {"small.pvr", -1, 3.0f, 0}};
  // The cursor belongs to the caller and starts at 0, so that a list can be worked off over
  // several calls. This call returns true, meaning that the list is finished.
  EXPECT_TRUE(loader.ApplyStreamingListTimed(list, &cursor, 0));
  TextureResourcePtr big = loader.Get("big.pvr");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->GetWidth(), 128);  // level 2 of 512
  EXPECT_EQ(loader.Get("small.pvr")->GetWidth(), 64);  // already within the preview size
  // An entry with level -1 names no level, and the texture stays at the 128 pixels it has.
  loader.ApplyStreamingList({{"big.pvr", -1, 1.0f, 0}});
  EXPECT_EQ(big->GetWidth(), 128);
}


// ---------------------------------------------------------------------------------------------
// The loading job, run on the test thread (which holds the GL context)

TEST_F(TextureLoaderGL, LoadingJobCases) {
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("plain.pvr", Rgba4444Chain(64));
  AddFile("gone.pvr", Rgba4444Chain(64));
  // The file itself has a full chain of seven levels. These parameters are what makes the loaded
  // texture one without mip maps, and the job below takes that from the loader's entry.
  TextureLoader::LoadParams noMipmaps;
  noMipmaps.streamable = false;
  noMipmaps.initialLod = 0;
  ASSERT_TRUE(loader.Get("plain.pvr", noMipmaps));
  ASSERT_TRUE(loader.Get("gone.pvr"));

  // A texture without mip maps asked for at level 2 loads level 0.
  TextureLoadingJob plain(loader.FindData("plain.pvr"), "plain.pvr", 2);
  plain.Run();
  ASSERT_TRUE(plain.GetResult());
  EXPECT_EQ(plain.GetResult()->GetLod(), 0u);
  EXPECT_EQ(plain.GetResult()->GetWidth(), 64);

  // A file that vanished since the first load: the job finishes with no result.
  std::filesystem::remove(folder.File("gone.pvr"));
  stream::StreamMgr::GetInstance().RescanAll();
  // The entry still exists because the texture was loaded before the file was deleted. A null
  // result is the job's way to report failure; it must neither crash nor hand over an empty
  // texture.
  TextureLoadingJob gone(loader.FindData("gone.pvr"), "gone.pvr", 1);
  gone.Run();
  EXPECT_FALSE(gone.GetResult());
}

// The job copies what it needs from the live texture when it is constructed, on the thread that
// owns the entry. Reading the entry in Run would race with the game thread, which may replace the
// texture in the meantime.
TEST_F(TextureLoaderGL, LoadingJobKeepsTheSettingsOfWhenItWasMade) {
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("live.pvr", Rgba4444Chain(64));
  TextureResourcePtr live = loader.Get("live.pvr");
  ASSERT_TRUE(live);
  const TextureLoader::TextureDataPtr data = loader.FindData("live.pvr");
  const uint8_t wrapS = live->GetWrapS();
  // Picks a wrap mode that is certain to differ from the live one, so that the check at the end
  // can tell which texture the job took its setting from.
  const uint8_t otherWrap = wrapS == 0 ? 1 : 0;
  TextureLoadingJob job(data, "live.pvr", 1);
  // The game thread swaps the entry's texture for one with other settings, and the old one goes,
  // before the worker runs the job: the job reads neither.
  TextureResourcePtr swapped = CreateTextureResource();
  swapped->SetWrap(otherWrap, otherWrap);
  data->texture = swapped;
  live.reset();
  job.Run();
  ASSERT_TRUE(job.GetResult());
  EXPECT_EQ(job.GetResult()->GetWrapS(), wrapS);
  EXPECT_EQ(job.GetResult()->GetLod(), 1u);
}

}  // namespace
}  // namespace kovo::video

namespace kovo::video {
namespace {

TEST_F(TextureLoaderGL, FailedReloadIsNotPendingForever) {
  SharedContextProvider provider;
  std::unique_ptr<TaskMgr> ownTasks;
  if (!TaskMgr::GetInstance()) ownTasks = std::make_unique<TaskMgr>();
  TaskMgr& tasks = *TaskMgr::GetInstance();
  tasks.SetContextProvider(&provider);
  tasks.Start();
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("gone.pvr", Rgba4444Chain(256));
  loader.SetStreamingEnabled(true);
  loader.SetStreamingRate(64 << 20, 15);
  TextureResourcePtr texture = loader.Get("gone.pvr");
  ASSERT_TRUE(texture);
  // Deleted after the preview was loaded and before the finer level is asked for, so the job is
  // submitted as usual and fails on the worker.
  std::filesystem::remove(folder.File("gone.pvr"));
  stream::StreamMgr::GetInstance().RescanAll();
  texture->Touch(0);
  loader.UpdateStreaming();
  ASSERT_EQ(loader.GetJobsInFlight(), 1u);
  // The first Update leaves the job in flight because it was submitted in the same frame; the
  // second one waits for it and takes in the failure.
  loader.Update();
  loader.Update();
  const TextureLoader::TextureDataPtr data = loader.FindData("gone.pvr");
  // The level is no longer pending, and level 0 is noted as failed. Without the first, the texture
  // would wait for a job that has ended; without the second, the next pass would submit the same
  // failing job again.
  EXPECT_EQ(data->pendingLod, -1);
  EXPECT_EQ(data->failedLod, 0);
  EXPECT_EQ(texture->GetWidth(), 128);  // the live texture is as it was
  loader.UpdateStreaming();
  EXPECT_EQ(loader.GetJobsInFlight(), 0u);  // the failed level is not asked for again at once
  loader.UnloadAll();
  TextureLoader::DestroyInstance();
  tasks.SetContextProvider(nullptr);
  ownTasks.reset();
}

TEST_F(TextureLoaderGL, MemoryFiguresAndReduction) {
  TextureLoader& loader = TextureLoader::GetInstance();
  AddFile("a.pvr", Rgba4444Chain(512));
  AddFile("b.pvr", Rgba4444Chain(256));
  TextureResourcePtr a = loader.Get("a.pvr");
  TextureResourcePtr b = loader.Get("b.pvr");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetWidth(), 512);  // streaming off: the finest level
  // Level 2 of 512 is 128 wide, at two bytes a pixel 32768 bytes. The factor 133 / 100 adds a
  // third for the smaller mip levels; multiplied first and then divided in whole numbers, it gives
  // 43581.
  EXPECT_EQ(a->GetMemorySizeAtLod(2), 128u * 128 * 2 * 133 / 100);
  // Idle for two frames, FreeMemory(1) reduces exactly the largest reducible texture.
  driver->BeginFrame();
  driver->EndFrame();
  driver->BeginFrame();
  driver->EndFrame();
  driver->BeginFrame();
  // Asks for a single byte, which the first reduction more than covers. The 512 texture is the
  // larger one and drops to 128, and b has to keep its 256.
  loader.FreeMemory(1);
  EXPECT_EQ(a->GetWidth(), 128);
  EXPECT_EQ(b->GetWidth(), 256);
  driver->EndFrame();

  std::vector<uint8_t> level;
  auto file = std::static_pointer_cast<GLES20TextureResource>(b);
  // Reads one level from the file again. Level 1 of 256 is 128 wide, and a chain of 256 ends at
  // level 8, so level 9 is refused.
  EXPECT_TRUE(file->ReadLevelData(&level, 1));
  EXPECT_EQ(level.size(), 128u * 128 * 2);
  EXPECT_FALSE(file->ReadLevelData(&level, 9));

  stream::MemoryStream list;
  list.Open();
  loader.WriteTextureList(list);
  // The expected size is 4 bytes for the list plus, for each of its two entries, 2 bytes and the
  // five letters of a name such as "a.pvr": 18 in all.
  EXPECT_EQ(list.GetSize(), 4u + 2 * (2 + 5));
  stream::MemoryStream copy;
  copy.Open();
  EXPECT_TRUE(loader.ReadTextureFile("b.pvr", copy));
  EXPECT_EQ(copy.GetSize(), testing::ReadFile(folder.File("b.pvr")).size());
  EXPECT_FALSE(loader.ReadTextureFile("nothing.pvr", copy));
}

}  // namespace
}  // namespace kovo::video
