// Movie definitions read from files made by the tests' SWF writer: the header, the tag loop and
// the tables of the definition.

#include <filesystem>
#include <string>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "data/writers/abc_writer.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/character.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

// A member as scripts read it: a standard member first, then an own or class member.
bool readMember(ASObject* object, const char* name, ASValue* out) {
  // A name without a standard id gives a negative number here. Such a name, and a standard one
  // that this object does not answer, falls through to the lookup by StringI, so callers need not
  // know which kind a name is.
  const int id = getStandardMember(String(name));
  if (id >= 0 && object->getStandardMember(id, out)) return true;
  return object->getMember(StringI(name), out);
}

using testing::Bytes;
using testing::MovieTest;
using testing::SwfBitWriter;
using testing::SwfMovie;

// Tags of a small movie: a two-frame sprite (id 1) exported as "Clip", an action block and a
// frame label.
SwfBitWriter sampleTags() {
  // A tag header is 16 bits, the code above the low six and the body's length in those six, so
  // kTagShowFrame << 6 is a whole ShowFrame tag with an empty body. The sprite's action block sits
  // before its first ShowFrame and so belongs to its frame 0.
  SwfBitWriter sprite;
  sprite.tag(kTagDoAction, {0x07}).u16(kTagShowFrame << 6).u16(kTagShowFrame << 6);
  SwfBitWriter w;
  w.tag(kTagDefineSprite, testing::spriteBody(1, 2, sprite.bytes()));
  w.tag(kTagExportAssets, testing::namedIdsBody({{1, "Clip"}}));
  w.tag(kTagFrameLabel, SwfBitWriter().string("start").bytes());
  // No ShowFrame follows, so this block is still in the movie's frame 0. It is the one entry the
  // tests count in playlist 0; the sprite, the export and the label add none.
  w.tag(kTagDoAction, {0x00});
  return w;
}

// Rewrites the header's length field, bytes 4 to 7 with the lowest byte first: a length of 4
// becomes 04 00 00 00. The file must hold at least eight bytes. The parameter is a copy, so the
// caller's bytes stay as they were.
Bytes withLength(Bytes bytes, uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return bytes;
}

// One file and what reading it must give. A playlist0 of -1 stands for a definition with no
// playlist for frame 0, which differs from an empty one (0). Texts in messages must be logged
// exactly once, those in absent not at all.
struct ReadCase {
  const char* why;
  Bytes file;
  int frames;
  int characters;
  int playlist0;
  std::vector<std::string> messages;
  std::vector<std::string> absent;
};

// Runs a table of whole and damaged files through the same checks. A damaged file must still give
// a definition that can be asked for its counts, since the loop uses the pointer without a null
// check.
TEST_F(MovieTest, ReadingFilesGivesTheirDefinitions) {
  SwfMovie plain;
  plain.tags = sampleTags();
  SwfMovie zeroFrames;
  zeroFrames.frameCount = 0;
  zeroFrames.tags = sampleTags();
  // The header claims 100 bytes more than there are, and the End tag is missing.
  SwfMovie cut;
  cut.tags = sampleTags();
  cut.addEndTag = false;
  // Only the length field is changed, so the reader runs out of bytes while the header still
  // promises 100 more. The tags before that point must count as loaded: one frame, one character,
  // one action.
  const Bytes cutFile = withLength(cut.build(false), static_cast<uint32_t>(cut.build(false).size() + 100));
  // Three ShowFrames in a movie that declares one frame, an action block in each.
  SwfMovie overflow;
  // Only the first block lands in the declared frame, so playlist 0 has one entry. The other two
  // blocks and the label come after it, and the message about dropped tags must still appear just
  // once.
  overflow.tags.tag(kTagDoAction, {0x00}).u16(kTagShowFrame << 6);
  overflow.tags.tag(kTagDoAction, {0x00}).tag(kTagFrameLabel, SwfBitWriter().string("late").bytes()).u16(kTagShowFrame << 6);
  overflow.tags.tag(kTagDoAction, {0x00}).u16(kTagShowFrame << 6);
  SwfMovie unknown;
  // The reader has to step over the three body bytes by the tag's length. If it did not, the
  // DoAction behind them would be missed and playlist 0 would not have its one entry.
  unknown.tags.tag(87, {1, 2, 3}).tag(kTagDoAction, {0x00});
  // The End tag before the data's end.
  SwfMovie early;
  // A 16-bit zero is a tag of code 0 and length 0, the End tag. The action block behind it must
  // not be read, which gives an existing but empty playlist (0, not -1).
  early.tags.u16(0).tag(kTagDoAction, {0x00});
  early.addEndTag = false;
  SwfMovie tiny;
  // The length counts the eight header bytes too, so 4 is smaller than the header itself. The file
  // is then refused like one with no SWF header, before a frame or character exists.
  const Bytes shortCompressed = withLength(tiny.build(true), 4);

  // The expected numbers are, in order, frames, characters and the size of playlist 0, followed by
  // the messages wanted once and the messages that must be missing.
  const std::vector<ReadCase> cases = {
      {"not a SWF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, 0, 0, -1,
       {"is no movie the player can read (no SWF header); it is not used\n"}, {}},
      {"plain", plain.build(false), 1, 1, 1, {}, {"warning", "no tag loader", "cut short"}},
      {"compressed, the End tag at L - 8", plain.build(true), 1, 1, 1, {}, {"warning"}},
      {"frame count 0 is one frame", zeroFrames.build(false), 1, 1, 1, {}, {}},
      {"shorter than its header says: the loaded part stays", cutFile, 1, 1, 1,
       {"warning: hit stream-end tag, but not at the end of the file yet; stopping for safety\n",
        "is cut short (" + std::to_string(cut.build(false).size()) + " of its " +
            std::to_string(cut.build(false).size() + 100) + " bytes); what it holds is played\n"},
       {}},
      {"a compressed length below the header's", shortCompressed, 0, 0, -1, {"(no SWF header)"}, {}},
      {"frames beyond the declared count are dropped", overflow.build(false), 1, 0, 1,
       {"tags after the last of 1 declared frames are dropped"}, {}},
      {"an unknown tag is skipped", unknown.build(false), 1, 0, 1, {"*** no tag loader for type 87\n"}, {}},
      {"an early End tag", early.build(false), 1, 0, 0, {"hit stream-end tag"}, {}},
  };
  for (const ReadCase& c : cases) {
    // The counts below are for one read, so the lines of the previous case have to go first;
    // otherwise a message shared by two cases, such as the one about the End tag, would be counted
    // twice.
    host.lines.clear();
    MovieDefImpl* def = read(c.file);
    EXPECT_EQ(def->getFrameCount(), c.frames) << c.why;
    EXPECT_EQ(def->characterCount(), c.characters) << c.why;
    const array<ExecuteTag*>* frame0 = def->getPlaylist(0);
    // A null playlist is mapped to -1 so that it can be told from a playlist without tags.
    EXPECT_EQ(frame0 ? frame0->size() : -1, c.playlist0) << c.why;
    for (const std::string& m : c.messages) EXPECT_EQ(countLogged(m), 1) << c.why << ": " << m << "\n" << log();
    for (const std::string& m : c.absent) EXPECT_FALSE(logged(m)) << c.why << ": " << m << "\n" << log();
  }
}

// A movie that ends before the length its header gives, plain or compressed, is said to be cut
// short once (what it holds is kept); the whole movie is not.
TEST_F(MovieTest, AMovieCutShortIsSaidSo) {
  SwfMovie movie;
  movie.tags = sampleTags();
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    const Bytes whole = movie.build(compressed);
    // Cleared once for both reads of this pass: the whole file must leave the count at 0, and the
    // cut one must raise it to exactly 1.
    host.lines.clear();
    read(whole);
    EXPECT_EQ(countLogged("is cut short"), 0) << log();
    // The header is untouched and still gives the full length, so the reader can tell that 12
    // bytes are missing. In the compressed file they are missing from the end of the zlib stream.
    read(Bytes(whole.begin(), whole.end() - 12));
    EXPECT_EQ(countLogged("is cut short ("), 1) << log();
    EXPECT_EQ(countLogged("what it holds is played"), 1) << log();
  }
}

// Reads the same movie plain and compressed and holds both to the same expected values. The header
// fields are set to values that would show rounding or a lost fraction.
TEST_F(MovieTest, CompressedAndPlainTwinsAreEqual) {
  SwfMovie movie;
  movie.version = 9;
  // Sizes in the file are in twentieths of a pixel: 11007 / 20 is 550.35, and the width in pixels
  // is rounded up to 551.
  movie.width = 550 * 20 + 7;
  movie.frameRate = 24.5;
  movie.frameCount = 2;
  movie.tags = sampleTags();
  // The first ShowFrame closes frame 0, which holds everything from sampleTags; the label "second"
  // therefore belongs to index 1. Frame indexes from getLabeledFrame start at 0.
  movie.tags.u16(kTagShowFrame << 6).tag(kTagFrameLabel, SwfBitWriter().string("second").bytes()).u16(kTagShowFrame << 6);
  for (bool compressed : {false, true}) {
    MovieDefImpl* def = read(movie.build(compressed));
    EXPECT_EQ(def->getVersion(), 9);
    EXPECT_FLOAT_EQ(def->getFrameRate(), 24.5f);
    EXPECT_EQ(def->getWidthPixels(), 551.0f) << "ceil of 550.35";
    EXPECT_EQ(def->getHeightPixels(), 320.0f);
    EXPECT_EQ(def->getFrameCount(), 2);
    int frame = -1;
    EXPECT_TRUE(def->getLabeledFrame("SECOND", &frame)) << "labels ignore case";
    EXPECT_EQ(frame, 1);
    EXPECT_TRUE(def->getLabeledFrame("start", &frame));
    EXPECT_EQ(frame, 0);
    // Exported as "Clip" and asked for as "clip": export names ignore case as labels do.
    CharacterDef* clip = def->getExportedResource(StringI("clip"));
    ASSERT_NE(clip, nullptr);
    // The cast below is unchecked, so the kind of the definition is asserted first; an ASSERT
    // leaves the test before a wrong cast could be used.
    ASSERT_TRUE(clip->is(kClassSpriteDefinition));
    auto* sprite = static_cast<SpriteDefinition*>(clip);
    EXPECT_EQ(sprite->getFrameCount(), 2);
    ASSERT_EQ(sprite->getPlaylist(0)->size(), 1);
    auto* action = static_cast<do_action*>((*sprite->getPlaylist(0))[0]);
    EXPECT_TRUE(action->isActionTag());
    EXPECT_EQ(action->buffer.bytes().size(), 1) << "the block ends at its tag (no end code)";
    EXPECT_EQ(sprite->getFrameRate(), def->getFrameRate()) << "asked of the owner";
    // The plain movie counts its eight header bytes, while the compressed one counts only the
    // inflated body behind them. The twins therefore differ by 8 here, although they agree in the
    // values checked above.
    EXPECT_EQ(def->loadedBytes(), static_cast<int>(movie.body().size()) + (compressed ? 0 : 8));
  }
  // The log is not cleared between the two passes, so this covers both readings.
  EXPECT_FALSE(logged("warning"));
}

// Export names form one table that ignores case, and a later entry takes the place of an earlier
// one of the same name. An entry without a character is reported and left out.
TEST_F(MovieTest, ExportsLaterReplaceEarlier) {
  SwfBitWriter sprite;
  sprite.u16(kTagShowFrame << 6);
  SwfBitWriter w;
  w.tag(kTagDefineSprite, testing::spriteBody(1, 1, sprite.bytes()));
  w.tag(kTagDefineSprite, testing::spriteBody(2, 1, sprite.bytes()));
  // No character 9 is defined, so "Missing" logs an error and gets no entry, while "Shared" in the
  // same tag is still exported.
  w.tag(kTagExportAssets, testing::namedIdsBody({{1, "Shared"}, {9, "Missing"}}));
  w.tag(kTagExportAssets, testing::namedIdsBody({{2, "SHARED"}}));
  // A count that the tag's bytes cannot hold ends with the bytes.
  w.tag(kTagExportAssets, testing::namedIdsBody({{1, "Cut"}}, 60000));
  MovieDefImpl* def = readTags(w);
  // "Shared" first meant character 1; "SHARED" in the second tag is the same name and moves it to
  // character 2.
  EXPECT_EQ(def->getExportedResource(StringI("shared")), def->getCharacterDef(2));
  EXPECT_EQ(def->getExportedResource(StringI("Cut")), def->getCharacterDef(1));
  // The two names are "shared" and "Cut": the repeated name replaced its entry rather than adding
  // one, and "Missing" was not added.
  EXPECT_EQ(def->exportCount(), 2);
  EXPECT_TRUE(logged("export error: don't know how to export resource 'Missing'\n"));
  // The one error is for "Missing". The tag that claims 60000 entries and holds one ends without
  // an export error of its own.
  EXPECT_EQ(countLogged("export error"), 1);
}

// A movie without labels gives an empty array, not null, and later calls return the object of the
// first call. Entries follow the frames and not the names.
TEST_F(MovieTest, FrameLabelsArrayIsBuiltOnceInFrameOrder) {
  SwfBitWriter none;
  MovieDefImpl* empty = readTags(none);
  ASObject* labels = empty->getFrameLabels();
  ASSERT_NE(labels, nullptr);
  ASValue length;
  ASSERT_TRUE(labels->is(kClassArray));
  ASSERT_TRUE(labels->getMemberBySlot(-1, StringI("length"), &length)) << "the standard member";
  EXPECT_EQ(length.toNumber(), 0);
  EXPECT_EQ(empty->getFrameLabels(), labels) << "the same object on later calls";

  SwfBitWriter w;
  // The names are in reverse alphabetical order on purpose: "b" is in frame 0 and "a" in frame 1,
  // so an array sorted by name would put "b" at index 1 and fail the check below.
  w.tag(kTagFrameLabel, SwfBitWriter().string("b").bytes()).u16(kTagShowFrame << 6);
  w.tag(kTagFrameLabel, SwfBitWriter().string("a").bytes()).u16(kTagShowFrame << 6);
  MovieDefImpl* def = readTags(w, 2);
  ASObject* list = def->getFrameLabels();
  ASValue first, name, frame;
  ASSERT_TRUE(list->getMember(StringI("1"), &first));
  ASSERT_NE(first.toObject(), nullptr);
  readMember(first.toObject(), "name", &name);
  readMember(first.toObject(), "frame", &frame);
  EXPECT_STREQ(name.toCStr(), "a");
  EXPECT_EQ(frame.toNumber(), 2) << "the frame number of index 1";
  EXPECT_EQ(list->getClass(), nullptr) << "no Array class registered";
}

// With ActionScript 3 the array has the engine's Array class and its entries have the library's
// FrameLabel class. Both classes are looked up before the movie is read, to be compared with what
// the definition makes.
TEST_F(MovieTest, FrameLabelsAreAnArrayOfFrameLabelObjects) {
  smart_ptr<ASClass> arrayClass(player->as3Engine().getClass("", "Array", false));
  ASClass* labelClass = player->as3Engine().getClass(String("flash.display"), String("FrameLabel"), true);
  ASSERT_NE(arrayClass, nullptr);
  ASSERT_NE(labelClass, nullptr) << "the library's FrameLabel class";
  SwfBitWriter w;
  // An ActionScript 3 movie makes its arrays through the engine's Array class.
  w.tag(kTagFileAttributes, {0x08, 0, 0, 0});
  // The first frame has no label, so array indexes and frame numbers drift apart: entry 0 is in
  // frame 2, entry 1 in frame 3. "early" has no ShowFrame behind it and must be listed all the
  // same.
  w.u16(kTagShowFrame << 6);
  w.tag(kTagFrameLabel, SwfBitWriter().string("late").bytes()).u16(kTagShowFrame << 6);
  w.tag(kTagFrameLabel, SwfBitWriter().string("early").bytes());
  MovieDefImpl* def = readTags(w, 3);
  ASObject* list = def->getFrameLabels();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->getClass(), arrayClass.get());
  struct Case {
    const char* index;
    const char* name;
    int frame;
  };
  // Frame numbers: the labels sit at the indexes 1 and 2.
  const Case cases[] = {{"0", "late", 2}, {"1", "early", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ASValue entry, name, frame;
    ASSERT_TRUE(list->getMember(StringI(c.index), &entry));
    ASSERT_NE(entry.toObject(), nullptr);
    EXPECT_EQ(entry.toObject()->getClass(), labelClass);
    readMember(entry.toObject(), "name", &name);
    readMember(entry.toObject(), "frame", &frame);
    EXPECT_STREQ(name.toCStr(), c.name);
    EXPECT_EQ(frame.toNumber(), c.frame);
    // For the first case this gives "[FrameLabel 2:late]", with the same 1-based number that the
    // frame member returns.
    const std::string text = std::string("[FrameLabel ") + std::to_string(c.frame) + ":" + c.name + "]";
    EXPECT_STREQ(entry.toObject()->toString().c_str(), text.c_str());
    // Scripts cannot move a label.
    entry.toObject()->setStandardMember(kMemberFrame, ASValue(40.0));
    readMember(entry.toObject(), "frame", &frame);
    EXPECT_EQ(frame.toNumber(), c.frame);
  }
}

// Reads tags that set properties of the definition and place nothing on a frame. The closing check
// for "no tag loader" also covers the tags whose content is not looked at, such as kTagProtect and
// kTagMetadata.
TEST_F(MovieTest, PropertyTagsOfTheDefinition) {
  SwfBitWriter w;
  // Bit 3 of the first byte (0x08) marks an ActionScript 3 movie, which is what isAS3 on the
  // player reflects after the read; 0x10 is the metadata bit.
  w.tag(kTagFileAttributes, {0x18, 0, 0, 0});
  // Sixteen different bytes, so that the check of index 15 shows the last one arrived in its
  // place.
  w.tag(kTagDebugId, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  w.tag(kTagMetadata, SwfBitWriter().string("<rdf/>").bytes());
  w.tag(kTagEnableDebugger2, SwfBitWriter().u16(0).string("hash").bytes());
  w.tag(kTagProtect, {}).tag(kTagJpegTables, {}).tag(kTagSetTabIndex, {1, 0, 2, 0});
  // The definition has no character 1, yet the pair of id and name must still be found in
  // symbolClasses; keeping the name does not depend on a character or a class.
  w.tag(kTagSymbolClass, testing::namedIdsBody({{0, "boot_1234"}, {1, "pkg.Button"}}));
  // Two scenes and a label; then a label count of 2^32 - 1 whose entries the tag does not hold.
  w.tag(kTagDefineSceneAndFrameLabelData,
        SwfBitWriter().encodedU32(2).encodedU32(0).string("Scene1").encodedU32(3).string("Two").encodedU32(1).encodedU32(2).string("go").bytes());
  // The smallest bytecode file the writer makes, put into both kinds of tag. The two differ in how
  // the definition marks them: only the one from kTagNamedAbc has the native layout.
  const Bytes empty = testing::writeAbc(testing::AbcFile{});
  w.tag(kTagDoAbc, testing::abcTagBody(empty, "frame1", 1));
  w.tag(kTagNamedAbc, testing::abcTagBody(empty, "native", 0));
  MovieDefImpl* def = readTags(w);
  EXPECT_TRUE(player->isAS3());
  EXPECT_EQ(def->fileAttributes[0], 1);
  EXPECT_EQ(def->fileAttributes[1], 1);
  EXPECT_EQ(def->fileAttributes[2], 1);
  EXPECT_EQ(def->debugId()[15], 16);
  String name;
  ASSERT_TRUE(def->symbolClasses().get(1, &name));
  EXPECT_STREQ(name.c_str(), "pkg.Button");
  // Scenes are keyed by their first frame, not by their position: "Scene1" starts at 0 and "Two"
  // at 3. The label data is keyed by frame in the same way, "go" at 2.
  ASSERT_TRUE(def->scenes().get(3, &name));
  EXPECT_STREQ(name.c_str(), "Two");
  ASSERT_TRUE(def->frameLabelData().get(2, &name));
  EXPECT_STREQ(name.c_str(), "go");
  ASSERT_EQ(def->abcCount(), 2);
  // The stored size is that of the bytecode alone; the flags and the name in front of it in the
  // tag are not part of it.
  EXPECT_EQ(def->getAbc(0)->size(), static_cast<int>(empty.size()));
  EXPECT_FALSE(def->getAbc(0)->nativeLayout());
  EXPECT_TRUE(def->getAbc(1)->nativeLayout());
  EXPECT_STREQ(def->getAbc(1)->url().c_str(), "memory.swf");
  EXPECT_FALSE(logged("no tag loader")) << log();

  // No scenes, then a claim of 4294967295 labels, then a single entry for frame 5. The reader must
  // stop when the tag's bytes run out instead of trusting the count, which leaves one label.
  SwfBitWriter huge;
  huge.tag(kTagDefineSceneAndFrameLabelData, SwfBitWriter().encodedU32(0).encodedU32(0xFFFFFFFF).encodedU32(5).string("x").bytes());
  MovieDefImpl* bounded = readTags(huge);
  EXPECT_EQ(bounded->frameLabelData().size(), 1) << "zero scenes: the label count follows at once; the loop ends with the bytes";
}

// What the last constructor call received, with a running count. The test resets it before its
// first counted call.
struct ConstructorCall {
  int calls = 0;
  ASObject* self = nullptr;
  std::string name;
};
// recordConstructor is handed over as a plain function and cannot carry test state, so the record
// lives in a function-local static that both sides reach.
ConstructorCall& constructorCall() {
  static ConstructorCall call;
  return call;
}
void recordConstructor(const FunctionCall& call) {
  ++constructorCall().calls;
  constructorCall().self = call.thisObject;
  constructorCall().name = call.name;
}

// Follows constructInstance through its outcomes: false without a class, true with one call of the
// constructor, false again when the class is gone, and true without that call in ActionScript 3.
TEST_F(MovieTest, InstancesAreConstructedByTheirRegisteredClass) {
  smart_ptr<CharacterDef> def = new CharacterDef(player.get());
  smart_ptr<Character> instance = player->createGenericCharacter(def.get(), nullptr, 3);
  EXPECT_FALSE(def->constructInstance(instance.get())) << "no registered class";
  ASValue constructor;
  constructor.setCppFunction(recordConstructor);
  // The definition does not keep the class alive; until dropRefs below, the value named
  // constructor does. Dropping it earlier could leave nothing to call.
  def->setRegisteredClass(constructor.toObject());
  constructorCall() = {};
  EXPECT_TRUE(def->constructInstance(instance.get()));
  EXPECT_EQ(constructorCall().calls, 1);
  EXPECT_EQ(constructorCall().self, instance.get());
  EXPECT_EQ(constructorCall().name, "<constructor>");
  constructor.dropRefs();
  // Gives the collector a chance to free the function object now that the test's reference is
  // gone. The check that follows runs only if the definition has in fact lost its class.
  player->startCollection();
  player->advanceCollection(Player::kNoDeadline);
  if (!def->registeredClass()) {
    EXPECT_FALSE(def->constructInstance(instance.get())) << "the class is held weakly";
  }
  player->setAS3(true);
  EXPECT_TRUE(def->constructInstance(instance.get())) << "ActionScript 3 binds through the movie";
  // Still 1: the true result in ActionScript 3 came without another call of the registered
  // function.
  EXPECT_EQ(constructorCall().calls, 1);
}

// Movies opened by name through the player, from a temporary folder.
class MovieFilesTest : public MovieTest {
 protected:
  // Builds an uncompressed movie around a copy of the tags, so one set of tags can be written more
  // than once. The other header fields keep the defaults of SwfMovie.
  void write(const std::string& name, SwfBitWriter& tags) {
    SwfMovie movie;
    movie.tags = tags;
    folder.write(name, movie.build(false));
  }
  testing::TempFolder folder;
};

// Gives every listed id its own one-frame sprite and then exports all of them in one tag. The
// sprites have to come first, because exporting an id that has no character yet is an error.
SwfBitWriter exportingTags(std::initializer_list<std::pair<int, std::string>> exports) {
  SwfBitWriter sprite;
  sprite.u16(kTagShowFrame << 6);
  SwfBitWriter w;
  std::vector<std::pair<int, std::string>> list(exports);
  for (const auto& entry : list) w.tag(kTagDefineSprite, testing::spriteBody(entry.first, 1, sprite.bytes()));
  w.tag(kTagExportAssets, testing::namedIdsBody(list));
  return w;
}

// The name is tried as given and then in the working folder; the cache afterwards answers for the
// path that was opened. A missing file must give null and one line about the last path tried.
TEST_F(MovieFilesTest, CreateMovieCachesByNameAndTriesTheWorkingFolder) {
  SwfBitWriter tags = exportingTags({{1, "A"}});
  write("menu.swf", tags);
  player->setWorkingFolder((folder.path() + "/").c_str());
  smart_ptr<CharacterDef> first = player->createMovie("menu.swf");
  ASSERT_NE(first.get(), nullptr) << log();
  EXPECT_FALSE(logged("cannot open")) << "found in the working folder: the miss of the bare name is no failure\n" << log();
  EXPECT_TRUE(first->is(kClassMovieDefImpl));
  EXPECT_EQ(player->createMovie("menu.swf").get(), first.get()) << "the cache answers";
  // No file was written as MENU.swf. The cache finds the definition by its full path, ignoring
  // case, and returns the same object.
  EXPECT_EQ(player->createMovie((folder / "MENU.swf").c_str()).get(), first.get()) << "by the name that was opened";
  EXPECT_STREQ(static_cast<MovieDefImpl*>(first.get())->getUrl().c_str(), (folder / "menu.swf").c_str());

  // This switch is static and outlives the test's player, so it is turned back on right after the
  // one uncached read; left off, it would change later tests.
  Player::setDefinitionsCacheEnabled(false);
  smart_ptr<CharacterDef> again = player->createMovie("menu.swf");
  Player::setDefinitionsCacheEnabled(true);
  ASSERT_NE(again.get(), nullptr);
  EXPECT_NE(again.get(), first.get()) << "read again without the cache";
  // A cached definition would have a second reference from the cache. Exactly one shows that the
  // uncached read was not stored.
  EXPECT_EQ(again->refCount(), 1) << "the caller holds the only reference";

  EXPECT_EQ(player->createMovie("absent.swf").get(), nullptr);
  EXPECT_TRUE(logged("error: file opener can't open 'absent.swf'\n"));
  EXPECT_EQ(countLogged("cannot open"), 1) << "one line for the last place tried\n" << log();
  EXPECT_TRUE(logged(("flinta: cannot open " + (folder / "absent.swf") + "\n").c_str())) << log();
}

// Imports the same library by single names, twice for "Button", and as a whole, next to one file
// that does not exist. The failed import is logged and must not stop the main movie from loading.
TEST_F(MovieFilesTest, ImportsByNameAndAll) {
  SwfBitWriter library = exportingTags({{1, "Button"}, {2, "Panel"}, {3, "Icon"}});
  std::filesystem::create_directory(folder / "Sub");
  write("Sub/lib.swf", library);
  player->setWorkingFolder((folder.path() + "/").c_str());
  SwfBitWriter w;
  // The file part is lower-cased, the folder kept.
  w.tag(kTagImportAssets, testing::importAssetsBody("Sub/LIB.SWF", {{10, "Button"}, {11, "Ghost"}}));
  w.tag(kTagImportAssets2, testing::importAssetsBody("Sub/lib.swf", {{12, "Button"}}, true));
  // An empty list asks for all exports. "Panel" then arrives with its id in the library, 2, since
  // this tag gives it none of its own.
  w.tag(kTagImportAssets, testing::importAssetsBody("Sub/lib.swf", {}));
  w.tag(kTagImportAssets, testing::importAssetsBody("Nowhere/x.swf", {{1, "X"}}));
  write("main.swf", w);
  smart_ptr<CharacterDef> main = player->createMovie("main.swf");
  ASSERT_NE(main.get(), nullptr);
  auto* def = static_cast<MovieDefImpl*>(main.get());
  smart_ptr<CharacterDef> lib = player->createMovie("Sub/lib.swf");
  ASSERT_NE(lib.get(), nullptr);
  auto* source = static_cast<MovieDefImpl*>(lib.get());
  int id = -1;
  // Comparing the pointers shows that the import and the later createMovie share one library
  // definition instead of each reading its own.
  EXPECT_EQ(def->getImport(String("Button"), &id), source->getExportedResource(StringI("Button")));
  // "Button" is asked for as 10, then as 12, then through the whole library, where it is 1. The
  // first wins.
  EXPECT_EQ(id, 10) << "a name imported twice keeps the first";
  EXPECT_EQ(def->getImport(String("Ghost"), &id), nullptr) << "not exported";
  EXPECT_NE(def->getImport(String("Panel"), &id), nullptr) << "count 0 imports every export";
  EXPECT_EQ(id, 2);
  EXPECT_TRUE(logged("can't import movie from url Nowhere/x.swf\n"));
  // The library's extra references are the importing movie's, so both go with the player: the
  // leak report about them names no leak.
  const weak_ptr<CharacterDef> watchMain = main.get();
  const weak_ptr<CharacterDef> watchLib = lib.get();
  main = nullptr;
  lib = nullptr;
  ::testing::internal::CaptureStdout();
  player = nullptr;
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(watchMain) << report;
  EXPECT_FALSE(watchLib) << report;
}

// Opening A starts the import of B, and B in turn asks for A, which is not finished. That inner
// import is refused and logged, while A's import of B succeeds.
TEST_F(MovieFilesTest, MoviesImportingEachOtherAreRefused) {
  SwfBitWriter a = exportingTags({{1, "FromA"}});
  a.tag(kTagImportAssets, testing::importAssetsBody("b.swf", {{5, "FromB"}}));
  SwfBitWriter b = exportingTags({{1, "FromB"}});
  b.tag(kTagImportAssets, testing::importAssetsBody("a.swf", {{6, "FromA"}}));
  write("a.swf", a);
  write("b.swf", b);
  player->setWorkingFolder((folder.path() + "/").c_str());
  smart_ptr<CharacterDef> movieA = player->createMovie("a.swf");
  ASSERT_NE(movieA.get(), nullptr);
  EXPECT_TRUE(logged("can't import movie from url a.swf\n")) << log();
  int id = 0;
  EXPECT_NE(static_cast<MovieDefImpl*>(movieA.get())->getImport(String("FromB"), &id), nullptr) << "A imports B";
  EXPECT_EQ(id, 5);
  // B's import of A was refused, so no cycle keeps the two alive after the player.
  const weak_ptr<CharacterDef> watchA = movieA.get();
  // Taken from the cache by its full path, so B is not opened again here. The assertion below
  // matters: a pointer that was empty from the start would pass the final check without proving
  // anything.
  const weak_ptr<CharacterDef> watchB = player->findCachedDefinition((folder / "b.swf").c_str());
  ASSERT_TRUE(watchB);
  movieA = nullptr;
  ::testing::internal::CaptureStdout();
  player = nullptr;
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(watchA) << report;
  EXPECT_FALSE(watchB) << report;
}

// Covers both directions of a symbol class table: from a class to the character it is bound to,
// and from an instance's id to its class.
TEST_F(MovieTest, SymbolClassesBindTheirClassesOnce) {
  // The classes the bytecode would declare: one in a package, one at the top level.
  smart_ptr<ASClass> button(new ASClass(String("Button")));
  smart_ptr<ASClass> boot(new ASClass(String("boot_1")));
  smart_ptr<ASClass> replaced(new ASClass(String("Button")));
  // The order matters: "replaced" takes the name first and must lose it to "button". Its package
  // is null afterwards, while the new class has one.
  ASSERT_TRUE(player->as3Engine().addClass(String("pkg"), replaced.get()));
  ASSERT_TRUE(player->as3Engine().addClass(String("pkg"), button.get())) << "a class of a taken name replaces it";
  ASSERT_TRUE(player->as3Engine().addClass(String(""), boot.get()));
  EXPECT_EQ(player->as3Engine().getClass(String("pkg"), String("Button"), false), button.get());
  EXPECT_EQ(replaced->package(), nullptr);
  EXPECT_NE(button->package(), nullptr);
  EXPECT_EQ(player->as3Engine().getClass(String("other"), String("Button"), false), nullptr);

  SwfBitWriter sprite;
  sprite.u16(kTagShowFrame << 6);
  SwfBitWriter w;
  w.tag(kTagFileAttributes, {0x18, 0, 0, 0});
  w.tag(kTagDefineSprite, testing::spriteBody(1, 1, sprite.bytes()));
  w.tag(kTagDefineSprite, testing::spriteBody(2, 1, sprite.bytes()));
  // Class "pkg.Button" is claimed by ids 1 and 2, and only the first binding counts. Id 2 is then
  // listed again with a class that was never added, which must create no export.
  w.tag(kTagSymbolClass, testing::namedIdsBody({{0, "boot_1"}, {1, "pkg.Button"}, {2, "pkg.Button"}, {2, "pkg.Missing"}}));
  MovieDefImpl* def = readTags(w);
  ASSERT_TRUE(player->isAS3());
  EXPECT_TRUE(logged("symbol class already registered: pkg.Button")) << log();
  EXPECT_EQ(button->definition(), def->getCharacterDef(1)) << "the first binding stays";
  EXPECT_EQ(button->definitionId(), 1);
  EXPECT_EQ(def->getExportedResource(StringI("pkg.Button")), def->getCharacterDef(1));
  EXPECT_EQ(def->getExportedResource(StringI("pkg.Missing")), nullptr) << "no class, no export";
  EXPECT_NE(player->as3Engine().getPackage(String("pkg"), false), nullptr);

  struct Case {
    const char* why;
    int id;
    ASClass* expected;
  };
  // The table's last entry for id 2 names a class that does not exist.
  const Case cases[] = {
      {"a symbol's instance takes its class", 1, button.get()},
      {"the main timeline (-1) takes the class of id 0", -1, boot.get()},
      {"id 0 binds nothing", 0, nullptr},
      {"an unknown class binds nothing", 2, nullptr},
      {"an id without a symbol class binds nothing", 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The character is number 1 in every case and only the instance's id changes, so the class
    // found depends on the id alone. For id 2 the last name in the table is "pkg.Missing"; no such
    // class exists and the instance stays without one.
    smart_ptr<Character> instance(player->createGenericCharacter(def->getCharacterDef(1), nullptr, c.id));
    ASSERT_NE(instance.get(), nullptr);
    def->initClassInstance(instance.get());
    EXPECT_EQ(instance->getClass(), c.expected);
  }
}

}  // namespace
}  // namespace flinta
