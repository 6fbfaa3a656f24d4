// Movies made by the Haxe compiler, read through the real file, inflater and stream classes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/stream.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/root.h"
#include "libs/flinta/display_object_container.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/font_test_support.h"
#include "libs/flinta/tests/gl_render_handler.h"
#include "libs/flinta/tests/glyph_gl_handler.h"
#include "libs/flinta/tests/movie_test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::TempFolder;

// A member as scripts read it: a standard member first, then an own or class member.
bool readMember(ASObject* object, const char* name, ASValue* out) {
  // A negative id means the name is no standard member. A standard name the object does not answer
  // also falls through to the lookup by name, so false means that both ways failed.
  const int id = getStandardMember(String(name));
  if (id >= 0 && object->getStandardMember(id, out)) return true;
  return object->getMember(StringI(name), out);
}

bool haveHaxe() { return std::system("command -v haxe >/dev/null 2>&1") == 0; }

// Compiles a small ActionScript 3 program into folder/name with the given options; empty bytes
// when the compiler failed.
Bytes compileMovie(const TempFolder& folder, const std::string& name, const std::string& options,
                   const char* program = nullptr, const std::string& mainClass = "Main") {
  // Used when the caller passes no program; it suits tests that look only at the file's structure.
  static const char kProgram[] =
      "class Main {\n"
      "  static function main() {\n"
      "    var greeting = \"hello from the movie\";\n"
      "    trace(greeting + \" \" + Std.string(42));\n"
      "  }\n"
      "}\n";
  // Haxe finds a main class in the file of the same name, so the source is named after mainClass:
  // "Child" is written to Child.hx.
  const std::string source = folder / (mainClass + ".hx");
  if (FILE* f = std::fopen(source.c_str(), "w")) {
    std::fputs(program ? program : kProgram, f);
    std::fclose(f);
  }
  // The header option fixes what later checks rely on: 480 by 320 pixels, 30 frames a second and
  // the background 336699. The caller's options come last, and paths in them are relative to the
  // folder.
  const std::string command = "cd '" + folder.path() + "' && haxe -main " + mainClass + " -swf '" + name +
                              "' -swf-header 480:320:30:336699 " + options + " > haxe.log 2>&1";
  // A leftover file of the same name is not returned when haxe fails, because its exit status
  // decides before the folder is read.
  if (std::system(command.c_str()) != 0) return {};
  return folder.read(name);
}

// One tag as it stands in the file. The length is what the stream reported after the tag's header,
// and equality compares type, length and every byte of the body.
struct Tag {
  int type;
  int length;
  Bytes body;
  bool operator==(const Tag& o) const { return type == o.type && length == o.length && body == o.body; }
};

struct Movie {
  int version = 0;
  bool compressed = false;
  Rect frame;
  float frameRate = 0;
  int frameCount = 0;
  std::vector<Tag> tags;
};

// Reads a movie file by name the way the player opens one: plain files through the read-ahead
// block, compressed ones through the inflater after the 8-byte header.
Movie readMovie(const std::string& path) {
  Movie movie;
  File file(path.c_str(), "rb");
  EXPECT_EQ(file.error(), File::kNoError) << path;
  uint8_t header[8] = {};
  // These eight bytes are uncompressed in both kinds of file; what follows them is what a
  // compressed movie packs.
  EXPECT_EQ(file.readFully(header, 8), 8);
  movie.version = header[3];
  // A compressed movie starts with "CWS", a plain one with "FWS", so the first letter tells them
  // apart.
  movie.compressed = header[0] == 'C';
  // Little-endian, and the length of the whole movie when uncompressed, these eight bytes
  // included.
  const int fileLength = header[4] | (header[5] << 8) | (header[6] << 16) | (header[7] << 24);
  File* source = movie.compressed ? createInflaterFile(&file) : createReadAheadFile(&file);
  Stream stream(source, movie.compressed);
  // The inflater counts positions from the first byte after the header, the plain file from its
  // very start. For a stored length of 1000 the data ends at 992 in the first case and at 1000 in
  // the second.
  stream.setDataEnd(movie.compressed ? fileLength - 8 : fileLength);
  stream.readRect(&movie.frame);
  // The rate is an 8.8 fixed-point number: 30 frames a second is stored as 7680, and 7680 / 256 =
  // 30.
  movie.frameRate = stream.readU16() / 256.0f;
  movie.frameCount = stream.readU16();
  // Besides the end of the data, a cap of 10000 tags ends the loop, so a misread file cannot fill
  // the list without limit.
  while (stream.getPosition() < stream.dataEnd() && movie.tags.size() < 10000) {
    Tag tag;
    tag.type = stream.openTag();
    // openTag has already moved past the tag's header, so the distance to the tag's end is the
    // length of the body alone. It must be taken before readBytes moves the position.
    tag.length = stream.getTagEndPosition() - stream.getPosition();
    tag.body.resize(static_cast<size_t>(tag.length));
    stream.readBytes(tag.body.data(), tag.length);
    stream.closeTag();
    movie.tags.push_back(tag);
    // Type 0 is the end tag. It is stored before the loop stops, so callers can check that a movie
    // finishes with it.
    if (tag.type == 0) break;
  }
  // The source reads from the local file, so it is deleted while that file still exists.
  delete source;
  return movie;
}

std::vector<int> typesOf(const Movie& movie) {
  std::vector<int> types;
  for (const Tag& t : movie.tags) types.push_back(t.type);
  return types;
}

// These tests look at files only and need no player, so the fixture holds nothing but a folder of
// its own for each test.
class HaxeMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveHaxe()) GTEST_SKIP() << "haxe is not installed (scripts/install-deps.sh installs it): Haxe movie checks skipped";
  }
  TempFolder folder;
};

// Compiles the same program with different options and checks the header against the tags that
// follow it. Every build must hold as many type 1 tags as its header claims frames, so the
// preloader build needs two of each.
TEST_F(HaxeMovie, HeaderFrameAndTagsOfEachBuild) {
  std::FILE* meta = std::fopen((folder / "meta.xml").c_str(), "w");
  ASSERT_NE(meta, nullptr);
  std::fputs("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>", meta);
  std::fclose(meta);
  // The version is the byte stored in the header, which need not equal the number given to haxe.
  // An empty type list means that the exact order of the tags is not checked for that case; the
  // general checks still run.
  const struct {
    const char* why;
    std::string options;
    bool compressed;
    int version;
    int frameCount;
    std::vector<int> types;
  } cases[] = {
      {"compressed version 10", "-swf-version 10", true, 10, 1, {69, 9, 86, 82, 76, 1, 0}},
      {"plain", "-swf-version 10 -D no-swf-compress", false, 10, 1, {69, 9, 86, 82, 76, 1, 0}},
      {"player version 11 is SWF version 13", "-swf-version 11", true, 13, 1, {}},
      {"preloader frame", "-swf-version 10 -D swf-preloader-frame", true, 10, 2, {}},
      {"metadata", "-swf-version 10 -D swf-metadata=meta.xml", true, 10, 1, {}},
      {"script timeout", "-swf-version 10 -D swf-script-timeout=5", true, 10, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case overwrites out.swf, so the movie has to be read before the next one is compiled.
    const Bytes bytes = compileMovie(folder, "out.swf", c.options);
    ASSERT_FALSE(bytes.empty()) << "haxe failed";
    const Movie movie = readMovie(folder / "out.swf");
    EXPECT_EQ(movie.compressed, c.compressed);
    EXPECT_EQ(movie.version, c.version);
    // The bounds are in pixels, left and right before top and bottom. The file itself stores
    // twentieths of a pixel, 9600 for a width of 480.
    EXPECT_EQ(movie.frame, (Rect{0, 480, 0, 320}));
    EXPECT_EQ(movie.frameRate, 30.0f);
    EXPECT_EQ(movie.frameCount, c.frameCount);
    if (!c.types.empty()) {
      EXPECT_EQ(typesOf(movie), c.types);
    }
    const auto types = typesOf(movie);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.back(), 0) << "ends with the end tag";
    int frames = 0;
    for (const Tag& t : movie.tags) {
      if (t.type == 1) ++frames;
      if (t.type == 9) {
        EXPECT_EQ(t.body, (Bytes{0x33, 0x66, 0x99})) << "the background colour of -swf-header";
      }
    }
    EXPECT_EQ(frames, c.frameCount);
    // The options themselves tell which extra tag to look for, 77 for the metadata and 65 for the
    // script timeout. Only the tag's presence is checked here, not its place or contents.
    if (c.options.find("swf-metadata") != std::string::npos) {
      EXPECT_NE(std::find(types.begin(), types.end(), 77), types.end());
    }
    if (c.options.find("script-timeout") != std::string::npos) {
      EXPECT_NE(std::find(types.begin(), types.end(), 65), types.end());
    }
  }
}

TEST_F(HaxeMovie, CompressedAndPlainBuildsHoldTheSameTags) {
  // Haxe names its boot class after the output name, so both builds use the same name.
  TempFolder other;
  compileMovie(folder, "movie.swf", "-swf-version 10");
  compileMovie(other, "movie.swf", "-swf-version 10 -D no-swf-compress");
  const Movie compressed = readMovie(folder / "movie.swf");
  const Movie plain = readMovie(other / "movie.swf");
  EXPECT_TRUE(compressed.compressed);
  EXPECT_FALSE(plain.compressed);
  // Two empty lists would compare equal, so a failed build has to be caught before the comparison.
  ASSERT_FALSE(compressed.tags.empty());
  EXPECT_TRUE(compressed.tags == plain.tags) << "same types, lengths and bodies";
}

// The inflater's bytes of a Haxe CWS file against zlib's uncompress of the same body.
TEST_F(HaxeMovie, InflaterAgreesWithUncompress) {
  Bytes file = compileMovie(folder, "c.swf", "-swf-version 10");
  ASSERT_GT(file.size(), 8u);
  // The stored length includes the eight header bytes, which are not part of the compressed body.
  const uLongf bodyLength = (file[4] | (file[5] << 8) | (file[6] << 16) | (file[7] << 24)) - 8;
  Bytes reference(bodyLength);
  uLongf size = bodyLength;
  // zlib unpacks the whole body in one call; this is the reference for everything the inflater
  // returns below.
  ASSERT_EQ(uncompress(reference.data(), &size, file.data() + 8, static_cast<uLong>(file.size() - 8)), Z_OK);
  ASSERT_EQ(size, bodyLength);
  // Taken before the trailer is added, so it marks the end of the compressed data. The five extra
  // bytes show whether the inflater reads past that end and keeps what it does not need.
  const size_t compressedEnd = file.size();
  for (uint8_t b : {'T', 'R', 'A', 'I', 'L'}) file.push_back(b);

  // Reads of a single byte, of an odd small count and of large blocks must all add up to the same
  // bytes, wherever the reads happen to cut the data.
  for (int step : {1, 7, 4096, 100000}) {
    SCOPED_TRACE(step);
    File* memory = createMemoryFile(file.data(), static_cast<int>(file.size()));
    // The inflater starts where its source stands, so the source is first moved past the
    // uncompressed header.
    memory->seek(8);
    File* inflater = createInflaterFile(memory);
    Bytes got, chunk(static_cast<size_t>(step));
    int n;
    while ((n = inflater->read(chunk.data(), step)) > 0) got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    EXPECT_EQ(got, reference);
    EXPECT_EQ(inflater->tell(), static_cast<int>(bodyLength));
    const int middle = static_cast<int>(bodyLength / 2);
    // After the full read these targets go back to the middle, back again to 3, forward to the
    // last byte and back to the start. Both directions are covered, and the byte read after each
    // seek shows that the data and the reported position agree.
    for (int target : {middle, 3, static_cast<int>(bodyLength) - 1, 0}) {
      ASSERT_EQ(inflater->seek(target), 0);
      EXPECT_EQ(inflater->tell(), target);
      uint8_t one = 0;
      ASSERT_EQ(inflater->read(&one, 1), 1);
      EXPECT_EQ(one, reference[static_cast<size_t>(target)]);
    }
    // Closing comes before the check of the source's position, and the inflater is deleted before
    // the memory file it reads from.
    EXPECT_EQ(inflater->close(), 0);
    EXPECT_EQ(memory->tell(), static_cast<int>(compressedEnd)) << "the source stands at the first byte zlib did not consume";
    delete inflater;
    delete memory;
  }
}

// A root made straight from the definition keeps the ActionScript 2 stage object, so nothing is
// advanced or drawn; its root still keeps the movie's clock and viewport.
class HaxeRoot : public testing::MovieTest {
 protected:
  // The base set-up runs first, so the player and the host exist even when the test is then
  // skipped.
  void SetUp() override {
    MovieTest::SetUp();
    if (!haveHaxe()) GTEST_SKIP() << "haxe is not installed (scripts/install-deps.sh installs it)";
  }
  TempFolder folder;
};

TEST_F(HaxeRoot, AnActionScript3MovieKeepsItsClockAndViewportWithoutARootCharacter) {
  const Bytes bytes = compileMovie(folder, "as3.swf", "-swf-version 10");
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  MovieDefImpl* definition = read(bytes);
  EXPECT_TRUE(player->isAS3());
  // The root comes from the definition and is never handed to the player, unlike in the tests
  // below that use createRoot and setRoot.
  smart_ptr<Root> root(definition->createInstance());
  ASSERT_NE(root.get(), nullptr);
  EXPECT_EQ(root->getRootCharacter(), nullptr);
  EXPECT_FLOAT_EQ(root->frameDuration(), 1.0f / 30);
  // The viewport is twice the movie's 480 by 320 and the pixel scale is 2. Both must read back as
  // set even though the root has no character to show.
  root->setDisplayViewport(0, 0, 960, 640, 2);
  EXPECT_FLOAT_EQ(root->getPixelScale(), 2);
  EXPECT_EQ(root->movieViewport(), (Root::Viewport{0, 0, 960, 640}));
  // Cleared so that the recorded sequence holds only the calls made by the advance and the display
  // below.
  renderHandler.calls.clear();
  // A whole second is worth thirty frames at this rate, yet the movie must still stand on frame 0
  // afterwards.
  root->advance(1.0f, 0);
  root->display();
  EXPECT_EQ(renderHandler.sequence(), (std::vector<std::string>{"beginDisplay", "endDisplay"})) << "nothing drawn";
  EXPECT_EQ(root->getRootMovie()->getCurrentFrame(), 0);
}

// A root made by the player has the stage clip as its display root: the boot class (the root
// clip) is constructed, reads the stage's alignment and width and calls Main.main, driven only
// through advances.
TEST_F(HaxeRoot, AMovieMadeByThePlayerBootsIntoMain) {
  // The player's own trace: Haxe's trace writes into a text field of its own.
  static const char kBootProgram[] =
      "class Main {\n"
      "  static function main() {\n"
      "    var stage = flash.Lib.current.stage;\n"
      "    untyped __global__[\"trace\"](\"main \" + stage.stageWidth + \" \" + flash.Lib.current.name);\n"
      "  }\n"
      "}\n";
  const Bytes bytes = compileMovie(folder, "boot.swf", "-swf-version 10", kBootProgram);
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  smart_ptr<Root> root(player->createRoot((folder / "boot.swf").c_str()));
  ASSERT_NE(root.get(), nullptr);
  // The root is made the player's current one before the first advance, and the stage is asked for
  // only after that.
  player->setRoot(root.get());
  ASSERT_TRUE(player->isAS3());
  ASObject* stage = player->getStage();
  ASSERT_NE(stage, nullptr);
  ASSERT_TRUE(stage->is(kClassStage));
  EXPECT_EQ(root->getRootCharacter(), stage);
  // Lines logged while the movie was loaded are dropped, so a match below comes from running it.
  host.lines.clear();
  // Starting up may take more than one advance, so the loop gives the movie up to ten and stops as
  // soon as main has logged its line. The check after the loop reports a movie that never got
  // there.
  for (int frame = 0; frame < 10 && !logged("main 480 root1"); ++frame) root->advance(1.0f / 30, 0);
  std::string lines;
  for (const auto& line : host.lines) lines += line.text;
  EXPECT_TRUE(logged("main 480 root1")) << "main ran; the log:\n" << lines;
  EXPECT_STREQ(root->getRootMovie()->getName().c_str(), "root1");
  EXPECT_EQ(root->getRootMovie()->getParent(), stage);
  // The script already printed the stage's width; here the same member is read from C++ and must
  // give the 480 of the compiled header.
  ASValue width;
  readMember(stage, "stageWidth", &width);
  EXPECT_EQ(width.toNumber(), 480);
  root->display();
  // The player lets go of the root before the local pointer to it ends with the test.
  player->setRoot(nullptr);
}

// Haxe's own trace formats its line (casting with astype), keeps it in a text field it makes and
// puts on the stage; its start-up adds methods to Array's prototype and hides them with
// setPropertyIsEnumerable.
TEST_F(HaxeRoot, HaxesTraceWritesItsTextField) {
  // The first two lines use Haxe's own trace, which does not reach the host's log. The third calls
  // the player's trace, so the loop below has something to wait for, and by then both earlier
  // calls have run.
  static const char kTraceProgram[] =
      "class Main {\n"
      "  static function main() {\n"
      "    trace(\"first\");\n"
      "    trace(\"second\");\n"
      "    untyped __global__[\"trace\"](\"traced\");\n"
      "  }\n"
      "}\n";
  const Bytes bytes = compileMovie(folder, "trace.swf", "-swf-version 10", kTraceProgram);
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  smart_ptr<Root> root(player->createRoot((folder / "trace.swf").c_str()));
  ASSERT_NE(root.get(), nullptr);
  player->setRoot(root.get());
  host.lines.clear();
  for (int frame = 0; frame < 10 && !logged("traced"); ++frame) root->advance(1.0f / 30, 0);
  ASSERT_TRUE(logged("traced")) << log();
  // A log line with this text would mean that the script met an instruction the player does not
  // carry out.
  EXPECT_FALSE(logged("TODO opcode")) << log();
  EXPECT_FALSE(logged("setPropertyIsEnumerable")) << log();
  auto* stage = static_cast<ASDisplayObjectContainer*>(player->getStage());
  // Child 0 is the root clip, so the text field that Haxe adds later is found at index 1.
  ASSERT_EQ(stage->numChildren(), 2) << "the root clip and the trace field";
  Character* field = stage->getChildAt(1);
  ASSERT_TRUE(field->is(kClassTextField));
  ASValue text;
  ASSERT_TRUE(readMember(field, "text", &text));
  EXPECT_STREQ(text.convertToString().c_str(), "Main.hx:3: first\nMain.hx:4: second");
  root->display();
  player->setRoot(nullptr);
}

// A booted menu movie: arrays the script made, indexed in main and inside a listener that
// captured them, and Boot's Array methods run on the array they are called on.
TEST_F(HaxeRoot, AMenuMovieIndexesItsArraysInListeners) {
  // The expected lines follow from the arrays. own[1] is 2 and own has 2 elements, which gives
  // "main 2 2". The copy grows to 3 while labels keeps 2, so copying must not share storage. In
  // the listener labels[own[0]] is labels[1], "options", and own[1] is still 2.
  static const char kMenuProgram[] =
      "class Main {\n"
      "  static function out(v:Dynamic) { untyped __global__[\"trace\"](v); }\n"
      "  static function main() {\n"
      "    var own = [1, 2];\n"
      "    var labels = [\"play\", \"options\"];\n"
      "    out(\"main \" + own[1] + \" \" + own.length);\n"
      "    var copy = labels.copy();\n"
      "    copy.push(\"quit\");\n"
      "    out(\"copy \" + copy.length + \" \" + copy[2] + \" \" + labels.length);\n"
      "    var button = new flash.display.Sprite();\n"
      "    button.name = \"btnPlay\";\n"
      "    flash.Lib.current.addChild(button);\n"
      "    button.addEventListener(\"click\", function(e:flash.events.Event) {\n"
      "      out(\"click \" + labels[own[0]] + \" \" + own[1]);\n"
      "    });\n"
      "    button.dispatchEvent(new flash.events.MouseEvent(\"click\"));\n"
      "  }\n"
      "}\n";
  const Bytes bytes = compileMovie(folder, "menu.swf", "-swf-version 10", kMenuProgram);
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  smart_ptr<Root> root(player->createRoot((folder / "menu.swf").c_str()));
  ASSERT_NE(root.get(), nullptr);
  player->setRoot(root.get());
  host.lines.clear();
  // Waiting for the first line is enough: the event is dispatched inside main, so the listener has
  // run by the time that advance returns.
  for (int frame = 0; frame < 10 && !logged("main 2 2"); ++frame) root->advance(1.0f / 30, 0);
  EXPECT_TRUE(logged("main 2 2")) << log();
  EXPECT_TRUE(logged("copy 3 quit 2")) << log();
  EXPECT_TRUE(logged("click options 2")) << log();
  EXPECT_FALSE(logged("TODO opcode")) << log();
  player->setRoot(nullptr);
}

// Filters, bitmap data and frame scripts made by a Haxe program read back the defaults the player
// gives them (a shadow's colour is no member the player answers).
TEST_F(HaxeRoot, FiltersBitmapDataAndFrameScriptsFromHaxe) {
  // The filters are made with no arguments, or with one out of range, so the printed values show
  // the player's defaults and limits. addFrameScript counts frames from 0 while gotoAndPlay counts
  // from 1, so both calls mean the first frame.
  static const char kProgram[] =
      "class Main {\n"
      "  static function out(s:String) { untyped __global__[\"trace\"](s); }\n"
      "  static function main() {\n"
      "    var b = new flash.filters.BlurFilter();\n"
      "    out(\"blur \" + b.blurX + \" \" + b.blurY);\n"
      "    var wide = new flash.filters.BlurFilter(-3, 6);\n"
      "    out(\"blur wide \" + wide.blurX + \" \" + wide.blurY);\n"
      "    var d = new flash.filters.DropShadowFilter();\n"
      "    out(\"shadow \" + d.distance + \" \" + d.angle + (d.inner ? \" inner \" : \" outer \") + d.alpha + \" \" + d.blurX + \" \""
      " + d.blurY + \" \" + d.strength);\n"
      "    var bd = new flash.display.BitmapData(16, 8);\n"
      "    out(\"bitmap \" + bd.width + \" \" + bd.height);\n"
      "    var mc = flash.Lib.current;\n"
      "    mc.addFrameScript(0, function() { out(\"frame script\"); });\n"
      "    mc.gotoAndPlay(1);\n"
      "    out(\"main done\");\n"
      "  }\n"
      "}\n";
  const Bytes bytes = compileMovie(folder, "defaults.swf", "-swf-version 10", kProgram);
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  smart_ptr<Root> root(player->createRoot((folder / "defaults.swf").c_str()));
  ASSERT_NE(root.get(), nullptr);
  player->setRoot(root.get());
  host.lines.clear();
  // The loop waits for the frame script and not for the end of main, since the script runs only
  // when its frame plays.
  for (int frame = 0; frame < 10 && !logged("frame script"); ++frame) root->advance(1.0f / 30, 0);
  EXPECT_TRUE(logged("blur 4 4\n")) << log();
  EXPECT_TRUE(logged("blur wide 0 6\n")) << "a negative blur is 0\n" << log();
  // The order is distance, angle, inner or outer, alpha, both blurs and strength. The angle is not
  // a round 45 because a quarter of pi rounded to a 32-bit float and turned back into degrees
  // gives 45.000001252239.
  EXPECT_TRUE(logged("shadow 4 45.000001252239 outer 1 4 4 1\n")) << log();
  EXPECT_TRUE(logged("bitmap 16 8\n")) << log();
  EXPECT_TRUE(logged("main done")) << log();
  EXPECT_TRUE(logged("frame script")) << "the frame script runs when its frame plays\n" << log();
  player->setRoot(nullptr);
}

// A Haxe movie loading a second Haxe movie with a query: the child is made and runs its main at
// once; "complete" arrives on the next update with the query's pair of two parts as a parameter.
TEST_F(HaxeRoot, AHaxeMovieLoadsAnotherWithParameters) {
  // The listener is a static method: the loader and its info live in statics.
  static const char kParent[] =
      "class Main {\n"
      "  static var loader:flash.display.Loader;\n"
      "  static function out(s:String) { untyped __global__[\"trace\"](s); }\n"
      "  static function completed(e:flash.events.Event) {\n"
      "    var p:Dynamic = loader.contentLoaderInfo.parameters;\n"
      "    out(\"complete\" + (p.mode == \"2\" ? \" mode 2\" : \" another mode\") + (p.x == null ? \" without x\" : \" with x\")"
      " + (loader.content != null ? \" with content\" : \" empty\")"
      " + (e.target == loader.contentLoaderInfo ? \" from its info\" : \" from elsewhere\"));\n"
      "  }\n"
      "  static function main() {\n"
      "    loader = new flash.display.Loader();\n"
      "    loader.contentLoaderInfo.addEventListener(\"complete\", completed);\n"
      "    flash.Lib.current.addChild(loader);\n"
      "    loader.load(new flash.net.URLRequest(\"child.swf?mode=2&x\"));\n"
      "    out(\"loading\");\n"
      "  }\n"
      "}\n";
  // The child's classes share the player's registry with the parent's: its main class is its own.
  static const char kChild[] =
      "class Child {\n"
      "  static function main() { untyped __global__[\"trace\"](\"child main\"); }\n"
      "}\n";
  // Both movies must be on disk before the parent starts, since its main asks for the child at
  // once. The child is compiled from Child.hx, so the two sources do not overwrite each other in
  // the folder.
  ASSERT_FALSE(compileMovie(folder, "child.swf", "-swf-version 10", kChild, "Child").empty()) << "haxe failed";
  ASSERT_FALSE(compileMovie(folder, "parent.swf", "-swf-version 10", kParent).empty()) << "haxe failed";
  // The parent names its child by a relative path. The working folder makes "child.swf" resolve
  // inside the temporary folder, and the slash is added because the path comes without one.
  player->setWorkingFolder((folder.path() + "/").c_str());
  smart_ptr<Root> root(player->createRoot((folder / "parent.swf").c_str()));
  ASSERT_NE(root.get(), nullptr);
  player->setRoot(root.get());
  host.lines.clear();
  int frames = 0;
  // The loop stops right after the advance in which main called load, which is what allows the
  // next check to say that the event has not arrived yet.
  for (; frames < 10 && !logged("loading"); ++frames) root->advance(1.0f / 30, 0);
  ASSERT_TRUE(logged("loading")) << log();
  EXPECT_FALSE(logged("complete")) << "not before the next update";
  // The first advance delivers the event. The second gives a repeated one the chance to appear,
  // which the count of exactly one below would catch.
  root->advance(1.0f / 30, 0);
  root->advance(1.0f / 30, 0);
  // From the query "mode=2&x" only the first part has a name and a value, so mode is "2" and x
  // reads as null.
  EXPECT_TRUE(logged("complete mode 2 without x with content from its info")) << log();
  EXPECT_EQ(countLogged("complete"), 1);
  EXPECT_TRUE(logged("child main")) << log();
  EXPECT_FALSE(logged("cannot open")) << "the load found its movie\n" << log();
  player->setRoot(nullptr);
}

// A sprite drawn by a Haxe movie through Graphics reads back, away from the shapes' edges, as
// ImageMagick draws the same scene; its size is the union of both shapes.
TEST_F(HaxeRoot, ADrawnSpriteMatchesImageMagicksPicture) {
  KOVO_REQUIRE_GL();
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  // The rectangle covers 0 to 40 by 0 to 20 and the circle 30 to 70 both ways, so their union is
  // 70 by 70, the size the script prints. The sprite's own position of 10,5 moves the picture but
  // does not change that size.
  static const char kDrawProgram[] =
      "class Main {\n"
      "  static function main() {\n"
      "    var s = new flash.display.Sprite();\n"
      "    s.graphics.beginFill(0xFF0000, 0.5);\n"
      "    s.graphics.drawRect(0, 0, 40, 20);\n"
      "    s.graphics.drawCircle(50, 50, 20);\n"
      "    s.x = 10;\n"
      "    s.y = 5;\n"
      "    flash.Lib.current.addChild(s);\n"
      "    untyped __global__[\"trace\"](\"drawn \" + s.width + \" \" + s.height);\n"
      "  }\n"
      "}\n";
  const Bytes bytes = compileMovie(folder, "draw.swf", "-swf-version 10", kDrawProgram);
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  constexpr int kWidth = 480, kHeight = 320;
  const std::string picture = folder / "picture.rgb";
  // The same scene in screen coordinates, shifted by 10,5. The rectangle's corners are pixels that
  // belong to it, so 10 to 49 is 40 pixels wide. The circle is given by its centre and a point on
  // its rim, 20 to the right. Antialiasing is off, which leaves flat areas with sharp borders.
  const std::string convert = "convert -size 480x320 xc:'#336699' -fill 'rgba(255,0,0,0.5)' +antialias "
                              "-draw 'rectangle 10,5 49,24' -draw 'circle 60,55 80,55' -depth 8 'rgb:" +
                              picture + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const Bytes reference = folder.read("picture.rgb");
  // Three bytes for each pixel, 480 * 320 * 3 = 460800; another size would make the indexing below
  // read the wrong pixels.
  ASSERT_EQ(reference.size(), static_cast<size_t>(kWidth * kHeight * 3));

  kovo::video::GLES20Driver driver;
  kovo::video::SetCurrentDriver(&driver);
  kovo::video::test::OffscreenWindow window(kWidth);
  kovo::video::SetCurrentWindow(&window);
  ASSERT_TRUE(driver.Init(&window));
  std::vector<uint32_t> pixels;
  {
    // The inner block ends the handler and the root while the driver and the window are still
    // current; only the copied pixels are used after it.
    testing::GLRenderHandler handler(driver, kWidth);
    smart_ptr<Root> root(player->createRoot((folder / "draw.swf").c_str()));
    ASSERT_NE(root.get(), nullptr);
    player->setRoot(root.get());
    root->setDisplayViewport(0, 0, kWidth, kHeight, 1);
    host.lines.clear();
    for (int frame = 0; frame < 10 && !logged("drawn"); ++frame) root->advance(1.0f / 30, 0);
    EXPECT_TRUE(logged("drawn 70 70")) << log();
    ASSERT_TRUE(driver.BeginFrame());
    // The shapes are half transparent, so the result depends on what lies under them. Red over
    // 33,66,99 gives 0.5 * 255 + 0.5 * 51 = 153 for the red channel, and without this clear the
    // colours would not match the reference.
    handler.clearScreen(RGBA{0x33, 0x66, 0x99, 255});  // the movie's background, as the host clears
    root->display();
    // Drawing still held by the handler has to reach the screen before it is read back, and the
    // reading is done before the frame ends.
    handler.flush();
    pixels = handler.readScreen();
    driver.EndFrame();
    player->setRoot(nullptr);
  }
  kovo::video::SetCurrentDriver(nullptr);
  kovo::video::SetCurrentWindow(nullptr);

  auto ref = [&](int x, int y, int c) { return static_cast<int>(reference[(static_cast<size_t>(y) * kWidth + x) * 3 + c]); };
  // Near an edge of the picture a pixel's neighbours differ: rasterisers may disagree there.
  auto nearEdge = [&](int x, int y) {
    // Looks at the 5 by 5 block around the pixel and reports any difference from its centre. At
    // the border of the picture the coordinates are clamped, so the outermost pixels are compared
    // with themselves and stay inside the data.
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int nx = std::clamp(x + dx, 0, kWidth - 1), ny = std::clamp(y + dy, 0, kHeight - 1);
        for (int c = 0; c < 3; ++c) {
          if (ref(nx, ny, c) != ref(x, y, c)) return true;
        }
      }
    }
    return false;
  };
  int mismatches = 0, red = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (nearEdge(x, y)) continue;
      const uint32_t p = pixels[static_cast<size_t>(y) * kWidth + x];
      // A pixel read back is packed with red in the top byte, then green, blue and alpha; alpha is
      // left out because the reference has none.
      const int mine[3] = {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF)};
      bool same = true;
      // One step of difference is allowed for rounding: half of the background's blue, 153, is
      // 76.5 and may become 76 or 77.
      for (int c = 0; c < 3; ++c) same = same && std::abs(mine[c] - ref(x, y, c)) <= 1;
      // The background's red is 33 in hex, so a larger value in the reference marks a pixel inside
      // one of the shapes.
      if (ref(x, y, 0) > 0x33) ++red;
      // Every mismatch is counted, but only the first five are described, which keeps the output
      // readable when the whole picture is off.
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << mine[0] << " " << mine[1] << " " << mine[2] << " against "
                      << ref(x, y, 0) << " " << ref(x, y, 1) << " " << ref(x, y, 2);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Guards against a comparison that passes on background alone. With two pixels lost at each
  // edge, the rectangle leaves 36 * 16 = 576 and the circle roughly 1000, so the limit leaves some
  // room.
  EXPECT_GT(red, 1000) << "the shapes are inside the compared area";
}


// Text fields made by a Haxe movie lay out as Flash lays them out: 100 by 100 pixels and
// "dynamic" by default, lines broken only under wordWrap (at the set width), sized to the text
// under autoSize (width and height read in whole pixels), HTML drawn, x and y applied, a size
// set after the text resizing the field. Drawn headless through the GL reference handler:
// the glyph quads land where the layout puts them, and the screen has ink there.
class HaxeText : public ::testing::Test {
 protected:
  // Side of the square window, and also the row length used when pixels are looked up. The
  // viewport is set to the same size, so field positions can be compared with screen pixels
  // directly.
  static constexpr int kScreen = 256;
  // The order matters: the driver is made current before the window, both before Init, and the
  // handler is built on the initialised driver. The glyph providers are set up before the player
  // is made.
  void SetUp() override {
    if (!haveHaxe()) GTEST_SKIP() << "haxe is not installed (scripts/install-deps.sh installs it)";
    KOVO_REQUIRE_GL();
    ASSERT_TRUE(initialize(&host));
    driver = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(driver.get());
    window = std::make_unique<kovo::video::test::OffscreenWindow>(kScreen);
    kovo::video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    handler = std::make_unique<testing::GlyphGLHandler>(*driver, kScreen);
    GlyphProviderParams params;
    params.firstSize = {512, 512};
    setUpGlyphProviders(playerContext(), params);
    player = new Player(playerContext());
    // Font files by the name they are asked for; the bold face has the family name with a B added.
    // The bold part of the fitted field's HTML needs the second one.
    host.files["DejaVu Sans"] = testing::kDejaVuSans;
    host.files["DejaVu SansB"] = testing::kDejaVuSansBold;
  }
  // The root and the player are released before shutdown. The handler goes before the window and
  // the driver it was built with, and the current driver and window are cleared last.
  void TearDown() override {
    root = nullptr;
    player = nullptr;
    shutdown();
    handler.reset();
    window.reset();
    driver.reset();
    kovo::video::SetCurrentDriver(nullptr);
    kovo::video::SetCurrentWindow(nullptr);
  }
  // All lines are joined into one text, so a search ending in a line break also proves that
  // nothing follows on that line.
  std::string log() const {
    std::string text;
    for (const auto& line : host.lines) text += line.text;
    return text;
  }
  bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

  testing::FontHost host;
  std::unique_ptr<kovo::video::GLES20Driver> driver;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window;
  std::unique_ptr<testing::GlyphGLHandler> handler;
  smart_ptr<Player> player;
  smart_ptr<Root> root;
  TempFolder folder;
};

TEST_F(HaxeText, FieldsLayOutAsFlashLaysThemOut) {
  static const char kProgram[] =
      "import flash.text.TextField;\n"
      "import flash.text.TextFieldAutoSize;\n"
      "import flash.text.TextFormat;\n"
      "class Main {\n"
      "  static function out(s:String) { untyped __global__[\"trace\"](s); }\n"
      "  static function main() {\n"
      "    var plain = new TextField();\n"
      "    out(\"plain \" + plain.width + \" \" + plain.height + \" \" + plain.type + \" \" + plain.autoSize);\n"
      "    var f = new TextFormat(\"DejaVu Sans\", 16, 0xFFFFFF);\n"
      "    out(\"format \" + f.font + \" \" + f.size + \" \" + f.color + \" \" + f.bold + \" \" + f.align);\n"
      "    var wrapped = new TextField();\n"
      "    wrapped.name = \"wrapped\";\n"
      "    wrapped.defaultTextFormat = f;\n"
      "    wrapped.wordWrap = true;\n"
      "    wrapped.width = 90;\n"
      "    wrapped.x = 20;\n"
      "    wrapped.y = 30;\n"
      "    wrapped.text = \"one two three four\";\n"
      "    flash.Lib.current.addChild(wrapped);\n"
      "    var fitted = new TextField();\n"
      "    fitted.name = \"fitted\";\n"
      "    fitted.defaultTextFormat = f;\n"
      "    fitted.autoSize = TextFieldAutoSize.LEFT;\n"
      "    fitted.x = 10;\n"
      "    fitted.y = 150;\n"
      "    fitted.htmlText = \"<b>AVA</b> WAVE WAVE WAVE\";\n"
      "    flash.Lib.current.addChild(fitted);\n"
      "    var resized = new TextField();\n"
      "    resized.defaultTextFormat = f;\n"
      "    resized.text = \"WAVE AVA\";\n"
      "    resized.width = 150;\n"
      "    resized.height = 40;\n"
      "    resized.x = 60;\n"
      "    resized.y = 200;\n"
      "    flash.Lib.current.addChild(resized);\n"
      "    out(\"resized \" + resized.width + \" \" + resized.height + \" \" + resized.numLines);\n"
      "    var read = fitted.getTextFormat();\n"
      "    out(\"wrapped \" + (wrapped.numLines > 1) + \" \" + wrapped.width + \" \" + wrapped.x + \" \" + wrapped.y);\n"
      "    out(\"fitted \" + fitted.numLines + \" \" + fitted.text + \" \" + (fitted.width == Std.int(fitted.textWidth + 4))"
      " + \" \" + (fitted.height == Std.int(fitted.textHeight + 4)) + \" \" + (fitted.width > 100) + \" \" + read.size + \" \" + read.font);\n"
      "    var unwrapped = new TextField();\n"
      "    unwrapped.defaultTextFormat = f;\n"
      "    unwrapped.text = \"one two three four five six\";\n"
      "    out(\"unwrapped \" + unwrapped.numLines + \" \" + unwrapped.width);\n"
      "    unwrapped.wordWrap = true;\n"
      "    out(\"then wrapped \" + (unwrapped.numLines > 1));\n"
      "  }\n"
      "}\n";
  const Bytes bytes = compileMovie(folder, "text.swf", "-swf-version 10", kProgram);
  ASSERT_FALSE(bytes.empty()) << "haxe failed";
  root = player->createRoot((folder / "text.swf").c_str());
  ASSERT_NE(root.get(), nullptr);
  player->setRoot(root.get());
  root->setDisplayViewport(0, 0, kScreen, kScreen, 1);
  // This is the last line main writes, so once it appears all the others are in the log as well.
  for (int frame = 0; frame < 10 && !logged("then wrapped"); ++frame) root->advance(1.0f / 30, 0);
  EXPECT_TRUE(logged("plain 100 100 dynamic none\n")) << log();
  // The colour prints in decimal: 0xFFFFFF is 16777215.
  EXPECT_TRUE(logged("format DejaVu Sans 16 16777215 null null\n")) << "members not given are null\n" << log();
  EXPECT_TRUE(logged("wrapped true 90 20 30\n")) << log();
  // The three true values say that the width and the height are the text's size plus 4, cut to
  // whole pixels, and that the field grew past its default width of 100. The tags of the HTML are
  // gone from the text.
  EXPECT_TRUE(logged("fitted 1 AVA WAVE WAVE WAVE true true true 16 DejaVu Sans\n")) << log();
  EXPECT_TRUE(logged("resized 150 40 1\n")) << log();
  EXPECT_TRUE(logged("unwrapped 1 100\n")) << "without wordWrap the text runs past the width\n" << log();
  EXPECT_TRUE(logged("then wrapped true\n")) << log();
  EXPECT_FALSE(logged("TODO opcode")) << log();
  EXPECT_FALSE(logged("missing glyph")) << log();

  ASSERT_TRUE(driver->BeginFrame());
  handler->clearScreen();
  // Emptied just before the drawing, so the list describes the same frame as the pixels read back.
  handler->quads.clear();
  root->display();
  handler->flush();
  const std::vector<uint32_t> pixels = handler->readScreen();
  driver->EndFrame();

  // Each field's glyph quads on the screen, and the ink read back inside a box.
  auto* clip = static_cast<ASDisplayObjectContainer*>(root->getRootMovie());
  struct Box {
    // Starts inside out, so the first quad sets all four sides. A field that drew nothing keeps
    // these values and an empty list of tops.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    std::vector<float> tops;
  };
  Box wrapped, fitted, resized;
  for (const testing::GlyphGLHandler::Quad& q : handler->quads) {
    // A quad is stored in the coordinates of its text; the matrix takes its two corners to the
    // screen.
    const Point a = q.matrix.transform(Point{q.quad.x_min, q.quad.y_min});
    const Point b = q.matrix.transform(Point{q.quad.x_max, q.quad.y_max});
    // The fields stand at y 30, 150 and 200, so the top of a quad tells which one it belongs to.
    // The fields named plain and unwrapped in the script were never added to the stage and draw
    // nothing.
    Box& box = a.y < 140 ? wrapped : a.y < 195 ? fitted : resized;
    box.left = std::min(box.left, a.x);
    box.top = std::min(box.top, a.y);
    box.right = std::max(box.right, b.x);
    box.bottom = std::max(box.bottom, b.y);
    box.tops.push_back(a.y);
  }
  ASSERT_NE(clip, nullptr);
  // The field's x plus the 2 pixels Flash leaves between border and text, less 1 for glyph quads
  // that start slightly early.
  EXPECT_GE(wrapped.left, 20 + 2 - 1) << "x applied";
  EXPECT_LE(wrapped.left, 20 + 6);
  EXPECT_GE(wrapped.top, 30) << "y applied";
  EXPECT_LE(wrapped.right, 20 + 90) << "wrapped at the set width";
  // At size 16 a single line of glyphs stays below 24 pixels, so more than that means the text was
  // broken.
  EXPECT_GT(wrapped.bottom - wrapped.top, 16 * 1.5f) << "two lines";
  EXPECT_GE(fitted.left, 10 + 2 - 1);
  EXPECT_GT(fitted.right, 10 + 100) << "one line past the default width";
  const auto [low, high] = std::minmax_element(fitted.tops.begin(), fitted.tops.end());
  ASSERT_FALSE(fitted.tops.empty()) << "the HTML text drew";
  // Tops differ a little from glyph to glyph, but a second line would lie about a full line height
  // lower, well over 6 pixels.
  EXPECT_LT(*high - *low, 6) << "one line";
  // Counts the pixels in a box whose top byte is above 128, which white text on the cleared screen
  // passes. The box is cut to the screen and includes the pixel its right and bottom sides fall
  // in, so a box that no quad has filled gives 0.
  auto inkIn = [&](float x0, float y0, float x1, float y1) {
    int ink = 0;
    for (int y = std::max(0, int(y0)); y < std::min(kScreen, int(y1) + 1); ++y) {
      for (int x = std::max(0, int(x0)); x < std::min(kScreen, int(x1) + 1); ++x) {
        ink += (pixels[size_t(y) * kScreen + x] >> 24) > 128;
      }
    }
    return ink;
  };
  ASSERT_FALSE(resized.tops.empty()) << "a field resized after its text was set still draws it";
  EXPECT_GE(resized.left, 60 + 2 - 1);
  EXPECT_GE(resized.top, 200);
  EXPECT_LE(resized.bottom, 200 + 40);
  int allInk = inkIn(0, 0, kScreen, kScreen);
  EXPECT_GT(inkIn(wrapped.left, wrapped.top, wrapped.right, wrapped.bottom), 100);
  EXPECT_GT(inkIn(fitted.left, fitted.top, fitted.right, fitted.bottom), 100);
  EXPECT_GT(inkIn(resized.left, resized.top, resized.right, resized.bottom), 100);
  // Equal sums prove two things at once: ink outside the boxes would make the total larger, and
  // overlapping boxes would count shared ink twice and make the sum larger.
  EXPECT_EQ(inkIn(wrapped.left, wrapped.top, wrapped.right, wrapped.bottom) + inkIn(fitted.left, fitted.top, fitted.right, fitted.bottom) +
                inkIn(resized.left, resized.top, resized.right, resized.bottom),
            allInk)
      << "no ink outside the two fields";
  player->setRoot(nullptr);
}

}  // namespace
}  // namespace flinta
