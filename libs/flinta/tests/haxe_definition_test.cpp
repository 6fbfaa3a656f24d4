// Haxe-made ActionScript 3 movies with embedded bitmaps, sounds and files, read into their
// definitions by the player: the tags Haxe writes reach the loaders as they should.

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::bitmapRecords;
using testing::TempFolder;

// Builds small Haxe movies that embed a PNG, a JPEG, two WAV sounds and a raw file, reads them
// through the test player and compares what the loaders received with the assets on disk. The
// assets have to be written before the compiler runs, because the metadata in the generated
// Main.hx names them and haxe looks for them in the same temporary folder. The movie's bytes are
// then turned into a definition, and the checks read both that definition and the log, the sounds
// and the bitmap records the loaders filled on the way. Those records are shared between reads, so
// they are emptied before each build is read.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Appends v with its highest byte first, the order PNG uses for lengths, dimensions and checksums:
// 2 becomes 0, 0, 0, 2. The shift is signed so that the loop ends once it drops below zero.
void put32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// A 2 x 2 RGB PNG (signature, IHDR, one IDAT, IEND).
Bytes tinyPng() {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length counts the body alone, while the checksum covers type and body together; that is
  // why both are joined in typed before the CRC is taken.
  auto chunk = [&](const char* type, const Bytes& body) {
    put32(&png, static_cast<uint32_t>(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32(&png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  Bytes header;
  put32(&header, 2);
  put32(&header, 2);
  // Bit depth 8 and colour type 2, plain RGB without alpha; then the standard compression and
  // filter methods and no interlacing.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", header);
  // Each row starts with a filter byte of 0, so 14 bytes make two rows of 1 + 2 * 3: red and
  // green, then blue and white.
  chunk("IDAT", testing::zlibCompress({0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
  chunk("IEND", {});
  return png;
}

// The sample bytes of a WAV file's data chunk.
Bytes wavData(const Bytes& wav) {
  // The chunks start at 12, after "RIFF", the file size and "WAVE". The condition keeps a whole
  // 8-byte chunk header inside the file before it is read.
  for (size_t at = 12; at + 8 <= wav.size();) {
    // Sizes are little-endian. The top byte is widened to unsigned first, so shifting it by 24
    // cannot reach the sign bit of an int.
    const uint32_t size = wav[at + 4] | (wav[at + 5] << 8) | (wav[at + 6] << 16) | (uint32_t{wav[at + 7]} << 24);
    if (std::string(wav.begin() + at, wav.begin() + at + 4) == "data") {
      // A size that claims more than the file holds is cut to the bytes that are left.
      return Bytes(wav.begin() + at + 8, wav.begin() + at + 8 + std::min<size_t>(size, wav.size() - at - 8));
    }
    // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return {};
}

class HaxeDefinitionTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    if (!have("haxe") || !have("sox") || !have("ffmpeg")) GTEST_SKIP() << "haxe, sox and ffmpeg (scripts/install-deps.sh) are needed";
    MovieTest::SetUp();
  }

  // Writes Main.hx and compiles it into the folder under the given name; false when haxe exits
  // with an error, whose output stays in haxe.log. The source stream is a temporary, closed at the
  // end of its statement, so the text is on disk before the command starts.
  bool compile(const std::string& name, const std::string& options) {
    std::ofstream(folder / "Main.hx") << "@:bitmap(\"pic.png\") class Pic extends flash.display.BitmapData {}\n"
                                         "@:bitmap(\"photo.jpg\") class Photo extends flash.display.BitmapData {}\n"
                                         "@:sound(\"mono.wav\") class Mono extends flash.media.Sound {}\n"
                                         "@:sound(\"stereo.wav\") class Stereo extends flash.media.Sound {}\n"
                                         "@:file(\"blob.bin\") class Blob extends flash.utils.ByteArray {}\n"
                                         "class Main {\n"
                                         "  static function main() {\n"
                                         "    var p = new Pic(2, 2); var q = new Photo(4, 4); var a = new Mono(); var b = new Stereo(); var c = new Blob();\n"
                                         "    trace(p.width + q.width + a.length + b.length + c.length);\n"
                                         "  }\n"
                                         "}\n";
    const std::string command = "cd '" + folder.path() + "' && haxe -main Main -swf '" + name +
                                "' -swf-version 10 -swf-header 320:240:30:000000 " + options + " > haxe.log 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // Returns void because ASSERT_EQ needs that. The two sounds differ in both rate and channel
  // count, so a mix-up between them shows in the checks.
  void makeAssets() {
    folder.write("pic.png", tinyPng());
    folder.write("blob.bin", {1, 2, 3, 4});
    ASSERT_EQ(std::system(("cd '" + folder.path() + "' && sox -n -r 22050 -b 16 -c 1 mono.wav synth 0.05 sine 440 && " +
                           "sox -n -r 44100 -b 16 -c 2 stereo.wav synth 0.03 sine 300 && " +
                           "ffmpeg -loglevel error -f lavfi -i color=red:s=4x4 -frames:v 1 photo.jpg").c_str()),
              0);
  }

  TempFolder folder;
};

TEST_F(HaxeDefinitionTest, EmbeddedAssetsReachTheirLoaders) {
  makeAssets();
  ASSERT_TRUE(compile("plain.swf", "-D no-swf-compress")) << folder.read("haxe.log").size();
  ASSERT_TRUE(compile("packed.swf", ""));
  const Bytes monoData = wavData(folder.read("mono.wav"));
  const Bytes stereoData = wavData(folder.read("stereo.wav"));
  ASSERT_FALSE(monoData.empty());

  // One build's results, copied out of the shared records so that both builds can be compared
  // after the loop.
  struct Summary {
    int frames, abc, sounds;
    std::vector<std::string> classes;
  };
  std::vector<Summary> builds;
  for (const char* name : {"plain.swf", "packed.swf"}) {
    SCOPED_TRACE(name);
    host.lines.clear();
    sound.sounds.clear();
    bitmapRecords().clear();
    // Reset so that a true flag after the read can only come from this movie.
    player->setAS3(false);
    MovieDefImpl* def = read(folder.read(name), name);
    EXPECT_TRUE(player->isAS3()) << "FileAttributes 0x18";
    EXPECT_EQ(def->fileAttributes[1], 1);
    EXPECT_TRUE(logged("flinta is not linked to jpeglib -- can't load jpeg image data!\n")) << log();
    EXPECT_TRUE(logged("*** no tag loader for type 87\n")) << "@:file data";
    // The PNG arrives as a lossless bitmap with its pixels, the JPEG as a 1 x 1 placeholder.
    ASSERT_EQ(bitmapRecords().size(), 2u);
    // Sorting by width frees the checks from the order of the tags: the placeholder of width 1
    // comes first, the PNG of width 2 second.
    std::sort(bitmapRecords().begin(), bitmapRecords().end(), [](const auto& a, const auto& b) { return a.width < b.width; });
    EXPECT_EQ(bitmapRecords()[0].width, 1);
    EXPECT_TRUE(bitmapRecords()[0].bytes.empty());
    EXPECT_EQ(bitmapRecords()[1].name, "RGBA");
    // The four pixels of tinyPng in row order, each with an alpha of 255 added.
    EXPECT_EQ(bitmapRecords()[1].bytes, (Bytes{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    ASSERT_EQ(sound.sounds.size(), 2u);
    for (const auto& made : sound.sounds) {
      EXPECT_EQ(made.format, 0) << "native-endian PCM is passed on";
      const bool stereo = made.stereo;
      EXPECT_EQ(made.sampleRate, stereo ? 44100 : 22050);
      EXPECT_EQ(made.data, stereo ? stereoData : monoData);
      // Samples are 16 bits wide, and a stereo pair counts as one sample: 0.03 s at 44100 gives
      // 1323 samples in 5292 bytes.
      EXPECT_EQ(made.sampleCount, static_cast<int>(made.data.size() / (stereo ? 4 : 2)));
    }
    String boot;
    ASSERT_TRUE(def->symbolClasses().get(0, &boot));
    // Id 0 names the boot class. Only its prefix is compared, as the rest depends on the output
    // name and the two builds have different ones.
    EXPECT_EQ(std::string(boot.c_str()).rfind("boot_", 0), 0u) << boot.c_str();
    std::vector<std::string> classes;
    // The ids after the boot class must run without a gap; the names are sorted below, so which
    // asset got which id does not matter. Blob is listed although its data tag had no loader.
    for (int id = 1; id <= def->symbolClasses().size() - 1; ++id) {
      String cls;
      EXPECT_TRUE(def->symbolClasses().get(id, &cls)) << id;
      classes.push_back(cls.c_str());
    }
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<std::string>{"Blob", "Mono", "Photo", "Pic", "Stereo"}));
    String scene;
    ASSERT_EQ(def->scenes().size(), 1);
    ASSERT_TRUE(def->scenes().get(0, &scene));
    EXPECT_STREQ(scene.c_str(), "Scene1");
    EXPECT_EQ(def->frameLabelData().size(), 0);
    EXPECT_FALSE(logged("warning")) << log();
    builds.push_back({def->getFrameCount(), def->abcCount(), static_cast<int>(sound.sounds.size()), classes});
  }
  ASSERT_EQ(builds.size(), 2u);
  EXPECT_EQ(builds[0].frames, builds[1].frames);
  EXPECT_EQ(builds[0].abc, builds[1].abc);
  EXPECT_EQ(builds[0].classes, builds[1].classes);
}

TEST_F(HaxeDefinitionTest, PreloaderFrameAndPassedOverTags) {
  makeAssets();
  // Written before compiling, since the swf-metadata option names it relative to the folder.
  std::ofstream(folder / "meta.xml") << "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>";
  ASSERT_TRUE(compile("pre.swf", "-D swf-preloader-frame -D swf-metadata=meta.xml -D swf-script-timeout=5"));
  MovieDefImpl* def = read(folder.read("pre.swf"), "pre.swf");
  EXPECT_EQ(def->getFrameCount(), 2);
  EXPECT_EQ(def->scenes().size(), 1);
  EXPECT_TRUE(logged("*** no tag loader for type 65\n")) << "script limits";
  EXPECT_FALSE(logged("type 77")) << "metadata is dropped by its loader";
  EXPECT_GE(def->abcCount(), 1);
}

}  // namespace
}  // namespace flinta
