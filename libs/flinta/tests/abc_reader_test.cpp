// Reading bytecode blocks: pools, name ids, classes joining their packages, method marks, and
// refusal of blocks that lie about their counts, widths or length.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/tests/abc_samples.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

using testing::AbcCode;
using testing::AbcFile;
using testing::Bytes;
using testing::writeAbc;

// Each test writes a block, passes it through read() and then looks at three things: the block
// itself, the classes it left in the player's engine and the lines the host logged.
class AbcReaderTest : public testing::RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
  }
  void TearDown() override {
    // Released before the base fixture is torn down, since the player was built on that fixture's
    // context.
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // The block comes back whether or not the read succeeded, so tests can inspect a refused one;
  // callers check isRead() themselves. The sized flag must match the one given to writeAbc, or the
  // reader expects another layout than the bytes have.
  smart_ptr<abc_def> read(const Bytes& bytes, bool sized = false) {
    smart_ptr<abc_def> block = new abc_def(player.get(), "test.swf", bytes.data(), static_cast<int>(bytes.size()), sized);
    block->read();
    return block;
  }
  // Counts log lines, not blocks: a test that expects exactly 1 also proves that a refusal is
  // reported once.
  int refusals() const {
    int n = 0;
    for (const auto& line : host.lines) n += line.text.find("is refused") != std::string::npos;
    return n;
  }
  // A native class in a package, as the engine or the game registers one.
  void addNative(const char* package, const char* name) {
    player->as3Engine().addClass(package, new ASClass(String(name)));
  }
  smart_ptr<Player> player;
};

TEST_F(AbcReaderTest, BlocksTurnIntoPoolsNamesClassesAndMarks) {
  // One row of the table: make builds the file, sized picks the layout for both writer and reader,
  // and check receives the fixture, the block read and the file it came from.
  struct Case {
    const char* why;
    std::function<AbcFile()> make;
    bool sized;
    std::function<void(AbcReaderTest&, abc_def&, const AbcFile&)> check;
  };
  const Case cases[] = {
      {"classes of a Haxe-shaped block join their packages, the subclass on its base", testing::sampleClasses, false,
       [](AbcReaderTest& t, abc_def& abc, const AbcFile&) {
         AS3Engine& engine = t.player->as3Engine();
         ASClass* base = engine.getClass("", "Base", false);
         ASClass* main = engine.getClass("", "Main", false);
         ASSERT_TRUE(base && main);
         EXPECT_EQ(main->base(), base);
         // Reading a block registers its classes but does not run their static initialisers; that
         // is still to come.
         EXPECT_TRUE(main->initializationPending());
         EXPECT_EQ(main->instanceInfo(), abc.instance(1));
         EXPECT_EQ(abc.classAt(0), base);
         EXPECT_EQ(abc.scriptCount(), 1);
         ASSERT_NE(abc.entryScript(), nullptr);
         EXPECT_EQ(abc.methodMark(abc.scriptInit(0)), abc_def::kRunOnce);
         EXPECT_EQ(abc.methodMark(abc.classInfo(1)->initIndex), abc_def::kRunOnce);
         EXPECT_EQ(abc.classInfo(0)->initIndex, -1) << "Base's 3-byte static initialiser is dropped";
         AS3Function* statics = abc.method(abc.classInfo(1)->initIndex);
         ASSERT_NE(statics, nullptr) << "Main's longer one is kept";
         EXPECT_TRUE(statics->hasBody);
         // Main's static initialiser from the sample: getlocal0 and pushscope take 1 byte each,
         // findproperty, pushbyte and setproperty 2 each with their operand, returnvoid 1, so 1 +
         // 1 + 2 + 2 + 2 + 1 = 9.
         EXPECT_EQ(statics->code.size(), 9u);
         // The constructor is getlocal0, pushscope, getlocal0, constructsuper with its argument
         // count, and returnvoid: 1 + 1 + 1 + 2 + 1 = 6 bytes.
         EXPECT_EQ(abc.method(abc.instance(1)->instanceInit)->code.size(), 6u);
         EXPECT_EQ(abc.instance(0)->protectedNs > 0, true);
       }},
      {"the sized layout reads the same", testing::sampleClasses, true,
       [](AbcReaderTest& t, abc_def& abc, const AbcFile&) {
         EXPECT_NE(t.player->as3Engine().getClass("", "Main", false), nullptr);
         ASSERT_NE(abc.method(abc.classInfo(1)->initIndex), nullptr);
         EXPECT_EQ(abc.method(abc.classInfo(1)->initIndex)->code.size(), 9u);
       }},
      {"an empty string shares entry 0's id",
       [] {
         AbcFile f;
         f.string("x");
         f.string("");
         return f;
       },
       false,
       [](AbcReaderTest& t, abc_def& abc, const AbcFile&) {
         // Two strings were added, and entry 0 exists without being written, which makes three.
         ASSERT_EQ(abc.stringCount(), 3);
         EXPECT_EQ(abc.stringId(2), abc.stringId(0));
         EXPECT_NE(abc.stringId(1), abc.stringId(0));
         EXPECT_STREQ(abc.stringAt(1).c_str(), "x");
         EXPECT_EQ(abc.stringId(99), abc.stringId(0)) << "beyond the pool is entry 0";
         // The ids are the engine's own, not local to the block, so equal text has one id for all
         // who ask the engine.
         EXPECT_EQ(t.player->as3Engine().getStringId("x", true), abc.stringId(1));
       }},
      {"private names of two classes never meet; public ones are shared",
       [] {
         AbcFile f;
         const uint32_t a = f.ns(0x05, "A");
         const uint32_t b = f.ns(0x05, "B");
         f.qname(a, "secret");
         f.qname(b, "secret");
         // Pushed straight into the list so that entry 3 repeats the namespace and text of entry
         // 1; the public name then becomes entry 4.
         f.multinames.push_back({0x07, a, f.string("secret"), {}});
         f.publicName("secret");
         return f;
       },
       false,
       [](AbcReaderTest& t, abc_def& abc, const AbcFile&) {
         EXPECT_NE(abc.nameId(1), abc.nameId(2));
         EXPECT_EQ(abc.nameId(1), abc.nameId(3)) << "the same namespace reuses its id";
         // A public name takes the engine's plain id for its text, which is how code outside the
         // block can reach it. A private name has to get a different id although its text is the
         // same.
         EXPECT_EQ(abc.nameId(4), t.player->as3Engine().getStringId("secret", true));
         EXPECT_NE(abc.nameId(1), abc.nameId(4));
         EXPECT_STREQ(abc.nameText(2).c_str(), "secret");
       }},
      {"a set resolves to its second namespace and keeps it",
       [] {
         AbcFile f;
         const uint32_t set = f.namespaceSet({f.packageNs("first"), f.packageNs("second")});
         f.multinameWithSet("Thing", set);
         return f;
       },
       false,
       [](AbcReaderTest& t, abc_def& abc, const AbcFile&) {
         // An unsuccessful search must not be remembered, or the class registered on the next line
         // would never be found.
         EXPECT_STREQ(abc.namespaceName(1).c_str(), "") << "no package holds the name yet";
         t.addNative("second", "Thing");
         EXPECT_STREQ(abc.namespaceName(1).c_str(), "second");
         // "first" stands earlier in the set and now holds the name as well, so a new search in
         // set order would change the answer.
         t.addNative("first", "Thing");
         EXPECT_STREQ(abc.namespaceName(1).c_str(), "second") << "the choice is kept";
       }},
      {"a trait's value index 0 stores kind 255; other kinds keep theirs",
       [] {
         AbcFile f = testing::sampleClasses();
         // The -5 becomes entry 1 of the integer pool; the new trait refers to it with value index
         // 1 and kind 3.
         f.ints.push_back(-5);
         f.classes[1].traits.push_back({f.publicName("v"), 6, 0, 0, 1, 3, {}});
         return f;
       },
       false,
       [](AbcReaderTest&, abc_def& abc, const AbcFile&) {
         const auto& traits = abc.classInfo(1)->traits();
         ASSERT_EQ(traits.size(), 2u);
         // This is the sample's "count", written with value index 0 and kind 0; the kind read from
         // the block is replaced because there is no value.
         EXPECT_EQ(traits[0].valueKind, traits_info::kNoValue);
         EXPECT_EQ(traits[1].valueKind, 3);
         EXPECT_EQ(abc.constantValue(3, traits[1].valueIndex).toNumber(), -5);
       }},
      {"no scripts: no entry script",
       [] {
         AbcFile f = testing::sampleClasses();
         f.scripts.clear();
         return f;
       },
       false, [](AbcReaderTest&, abc_def& abc, const AbcFile&) { EXPECT_EQ(abc.entryScript(), nullptr); }},
      {"indices beyond their pools count as entry 0 or none",
       [] {
         AbcFile f;
         AbcCode c;
         c.op(testing::op::kReturnVoid);
         testing::AbcMethod m;
         // From here nearly every index points far past a pool of a few entries. The block is
         // still well formed in its counts and lengths, which is what separates this case from the
         // refused ones further down.
         m.name = 500;
         m.returnType = 77;
         m.flags = 0x08;
         // In the bytecode format 0x08 says that the method has optional parameters, so the list
         // of default values below belongs to it.
         m.paramTypes = {0};
         m.options = {{900, 1}};
         const uint32_t index = f.methodWithBody(c, 1, m);
         testing::AbcInstance i;
         i.name = 9999;
         i.superName = 9999;
         i.interfaces = {4444};
         i.init = 12345;
         i.traits.push_back({8888, 1, 0, 7777, 0, 0, {}});
         f.instances.push_back(i);
         f.classes.push_back({54321, {}});
         f.scripts.push_back({index, {{1, 4, 0, 333, 0, 0, {}}}});
         // A body for method 4000, which does not exist, has to be passed over without harm to the
         // bodies after it.
         testing::AbcBody stray;
         stray.method = 4000;
         f.bodies.push_back(stray);
         testing::AbcBody second;
         second.method = index;
         // Four bytes long on purpose: the first body has one, so the size checked below tells
         // which of the two was kept.
         second.code = {0x02, 0x02, 0x02, 0x47};
         f.bodies.push_back(second);
         return f;
       },
       false,
       [](AbcReaderTest& t, abc_def& abc, const AbcFile&) {
         AS3Function* f = abc.method(0);
         ASSERT_NE(f, nullptr);
         EXPECT_EQ(f->nameIndex, 0);
         EXPECT_EQ(f->returnType, 0);
         EXPECT_EQ(f->code.size(), 1u) << "a second body of a method is skipped";
         EXPECT_TRUE(abc.constantValue(f->options[0].kind, f->options[0].value).toString().empty());
         // Missing names fall back to entry 0, but missing methods become -1, because method 0 is
         // a real method and would be run by mistake.
         EXPECT_EQ(abc.instance(0)->instanceInit, -1);
         EXPECT_EQ(abc.instance(0)->traits()[0].index, -1);
         EXPECT_EQ(abc.classInfo(0)->initIndex, -1);
         ASSERT_NE(abc.classAt(0), nullptr) << "a class named by entry 0: the empty name";
         EXPECT_EQ(abc.classAt(0)->base(), nullptr);
         EXPECT_TRUE(abc.classAt(0)->interfaces().empty());
         EXPECT_EQ(t.refusals(), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Classes stay registered in a player's packages, so each case needs a new one; otherwise Base
    // and Main of an earlier case would already be known.
    player = new Player(playerContext());
    host.lines.clear();
    AbcFile file = c.make();
    smart_ptr<abc_def> abc = read(writeAbc(file, c.sized), c.sized);
    // Ends the whole test, whereas an ASSERT inside a check lambda only leaves that lambda and
    // lets the next case run.
    ASSERT_TRUE(abc->isRead());
    c.check(*this, *abc, file);
  }
}

TEST_F(AbcReaderTest, CodeOfClassesTheEngineKnowsIsDropped) {
  for (int variant = 0; variant < 3; ++variant) {
    const bool sized = variant == 1;
    const bool withoutBodies = variant == 2;
    SCOPED_TRACE(sized ? "sized: skipped by size over garbage"
                       : withoutBodies ? "standard, the native class's methods without bodies" : "standard: read and dropped");
    player = new Player(playerContext());
    // Must come before the read: the block's own Base then meets a class the engine already has,
    // and its code is not wanted.
    addNative("", "Base");
    ASClass* native = player->as3Engine().getClass("", "Base", false);
    AbcFile f = testing::sampleClasses();
    // Relies on the sample putting "greet" first among the traits; for a method trait, index is
    // the number of its method.
    const uint32_t greet = f.instances[0].traits[0].index;
    const uint32_t ctor = f.instances[0].init;
    if (sized) {
      // Bytes that no field by field reading could take for a method. Only the sized layout lets
      // the reader step over them.
      f.methods[greet].raw = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      for (testing::AbcBody& b : f.bodies) {
        if (b.method == greet || b.method == ctor) b.raw = {0xFF, 0xFF, 0xFF};
      }
    }
    if (withoutBodies) {
      // A block may leave out the bodies of such methods altogether, and the reader must not
      // insist on them.
      std::erase_if(f.bodies, [&](const testing::AbcBody& b) { return b.method == greet || b.method == ctor; });
    }
    smart_ptr<abc_def> abc = read(writeAbc(f, sized), sized);
    ASSERT_TRUE(abc->isRead());
    EXPECT_EQ(player->as3Engine().getClass("", "Base", false), native) << "the native class stays";
    EXPECT_EQ(abc->classAt(0), nullptr);
    EXPECT_EQ(abc->methodMark(greet), abc_def::kNativeClassMethod);
    EXPECT_EQ(abc->methodMark(ctor), abc_def::kNativeClassMethod);
    EXPECT_EQ(abc->method(greet), nullptr);
    EXPECT_EQ(abc->method(ctor), nullptr);
    EXPECT_TRUE(abc->instance(0)->traits().empty());
    ASSERT_NE(abc->classAt(1), nullptr);
    EXPECT_EQ(abc->classAt(1)->base(), native) << "the subclass extends the native class";
    // Main's own "greet" is still loaded, so the dropping is limited to methods of the native
    // class.
    EXPECT_NE(abc->method(f.instances[1].traits[0].index), nullptr);
  }
}

TEST_F(AbcReaderTest, RefusedBlocksLeaveThePackagesAsTheyWere) {
  const Bytes good = writeAbc(testing::sampleClasses());
  // Every cut of the block ends early somewhere: refused, with one log line, and its classes
  // gone from the package again.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    host.lines.clear();
    smart_ptr<abc_def> abc = read(Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    ASSERT_FALSE(abc->isRead());
    EXPECT_EQ(refusals(), 1);
    EXPECT_EQ(player->as3Engine().getClass("", "Base", false), nullptr);
    EXPECT_EQ(player->as3Engine().getClass("", "Main", false), nullptr);
    EXPECT_EQ(abc->entryScript(), nullptr);
  }
  // The uncut block still reads on the same player, so the refusals before it left nothing that
  // blocks its classes.
  EXPECT_TRUE(read(good)->isRead());

  struct Case {
    const char* why;
    std::function<Bytes()> make;
    const char* reason;
  };
  const Case lies[] = {
      {"70,000 namespaces",
       [] {
         AbcFile f;
         // The count is truthful here and all entries are present; 70,000 is refused only for
         // passing 65,535, the largest 16-bit index.
         for (int i = 0; i < 70000; ++i) f.namespaces.push_back({0x16, 0});
         return writeAbc(f);
       },
       "more namespaces than 16-bit indices reach"},
      {"a namespace count the bytes cannot hold",
       [] {
         AbcFile f;
         // 60,000 would fit 16 bits, so only the comparison with the bytes left can catch it.
         f.namespaceCountOverride = 60000;
         return writeAbc(f);
       },
       "a count is larger than the bytes left"},
      {"a method count beyond 24 bits",
       [] {
         AbcFile f;
         // 1 << 25 is 33,554,432, twice the 16,777,216 that 24 bits can number. The expected
         // reason shows that this limit is reported rather than the lack of bytes.
         f.methodCountOverride = 1u << 25;
         return writeAbc(f);
       },
       "more methods than 24-bit indices reach"},
      {"a parameter count beyond the bytes",
       [] {
         AbcFile f;
         testing::AbcMethod m;
         m.paramCountOverride = 0x0FFFFFFF;
         f.method(m);
         return writeAbc(f);
       },
       "a method has more parameters than bytes left"},
      {"a string longer than the block",
       [] {
         testing::AbcBytes b;
         // Written by hand: version 16 and 46, three empty number pools, then a string count of 2,
         // which means one string after the implied entry 0. It claims 1000 bytes and has one.
         b.u16(16).u16(46).u30(0).u30(0).u30(0).u30(2).u30(1000).u8('x');
         return b.bytes();
       },
       "a string runs past the end"},
      {"a slot id beyond 16 bits",
       [] {
         AbcFile f = testing::sampleClasses();
         f.classes[1].traits[0].slotId = 70000;
         return writeAbc(f);
       },
       "a slot id beyond 16 bits"},
  };
  for (const Case& c : lies) {
    SCOPED_TRACE(c.why);
    player = new Player(playerContext());
    host.lines.clear();
    smart_ptr<abc_def> abc = read(c.make());
    EXPECT_FALSE(abc->isRead());
    // Stops here unless there is exactly one refusal; the loop after it would pass without
    // comparing anything if there were none.
    ASSERT_EQ(refusals(), 1);
    for (const auto& line : host.lines) {
      if (line.text.find("is refused") != std::string::npos) {
        EXPECT_NE(line.text.find(c.reason), std::string::npos) << line.text;
      }
    }
    // Matters most for the slot case, the one block in this table that contains classes.
    EXPECT_EQ(player->as3Engine().getClass("", "Main", false), nullptr);
  }
}

}  // namespace
}  // namespace flinta
