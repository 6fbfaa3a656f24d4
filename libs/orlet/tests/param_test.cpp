/*
 * Checks how entity parameters are decoded from raw records and read back, and how the pool that
 * hands out element memory manages its blocks. The parameter tests mostly share one path: a class
 * is defined in a small library, a hand-made record is loaded as a level entity, and the Param or
 * the entity's typed reads are compared with a table. Each table case builds its own database, so
 * nothing carries over from one to the next. The pool tests use ElementPool directly and depend on
 * the exact order of allocations and releases.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/element_pool.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;

// A parameter record given as raw bytes after the header written by hand.
std::string Header(uint8_t header, const std::string& rest = {}) { return std::string(1, static_cast<char>(header)) + rest; }

// The low bits of the header hold a small count, 0x40 marks labels and 0x80 announces a 16-bit
// count after the header. So 0x43 is 0x40 plus 3: three labelled elements.
TEST(ParamTest, HeaderGivesCountAndLabels) {
  std::string int8s;
  // 300 does not fit in one byte, hence the 16-bit form. The values wrap past 127 and are not
  // checked, only their number.
  for (int i = 0; i < 300; ++i) int8s += element::Int8(static_cast<int8_t>(i));
  std::string labelled;
  for (const char* label : {"a", "b", "c"}) labelled += element::Str(label) + element::Int8(7);
  struct Case {
    const char* why;
    std::string record;
    uint16_t count;
    bool labels;
  };
  const Case cases[] = {
      {"0x05: five elements, no labels", Header(0x05, std::string(5, '\x01')), 5, false},
      {"0x43: three labelled elements", Header(0x43, labelled), 3, true},
      {"0x80 + 300: the 16-bit count", Header(0x80, ByteWriter().U16(300).Bytes() + int8s), 300, false},
      {"0: one empty element, only the header byte", Header(0x00), 1, false},
  };
  for (const Case& c : cases) {
    OneEntityLevel level({{"n", kTInt8}, {"after", kTInt32}});
    // The second parameter shows where reading stopped: a record read one byte short or long would
    // shift 4242 and spoil the check.
    DataEntity* entity = level.Load(EntityWriter("e").RawParam(c.record).Param(ParamWriter().Int32(4242)));
    ASSERT_NE(entity, nullptr) << c.why;
    const Param* param = entity->FindParam("n");
    EXPECT_EQ(param->GetCount(), c.count) << c.why;
    EXPECT_EQ(param->HasLabels(), c.labels) << c.why;
    EXPECT_EQ(entity->FindParam("after")->GetInt(0), 4242) << c.why << ": the next parameter reads in step";
  }
  // Labels are looked up by zero-based element index; with three of them, 3 is the first index
  // past the end and gives an empty string.
  OneEntityLevel level({{"n", kTInt8}});
  DataEntity* entity = level.Load(EntityWriter("e").RawParam(Header(0x43, labelled)));
  EXPECT_EQ(entity->FindParam("n")->GetLabel(1), "b");
  EXPECT_EQ(entity->FindParam("n")->GetLabel(3), kovo::String()) << "past the end";
  EXPECT_EQ(entity->FindParam("n")->GetInt(0), 7);
}

// Read again in place (the editor link): the same count overwrites the elements; a count of 0 leaves
// the one element empty, not holding the value read before.
TEST(ParamTest, ReadingAgainInPlace) {
  struct Case {
    const char* why;
    std::string record;
    int32_t value;
  };
  const Case cases[] = {
      {"the same count overwrites", Header(0x01, element::Int8(9)), 9},
      {"a count of 0 empties the element", Header(0x00), 0},
  };
  for (const Case& c : cases) {
    OneEntityLevel level({{"n", kTInt8}});
    DataEntity* entity = level.Load(EntityWriter("e").RawParam(Header(0x01, element::Int8(7))));
    ASSERT_NE(entity, nullptr) << c.why;
    Param* param = entity->FindParam("n");
    ASSERT_EQ(param->GetInt(0), 7) << c.why;
    // The stream borrows writable memory, so the const record is copied, and the copy must outlive
    // the stream.
    std::string bytes = c.record;
    kovo::stream::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Param::Read is called directly here, so the test opens the stream itself; the level loaders
    // receive theirs unopened.
    stream.Open();
    ASSERT_TRUE(param->Read(stream, level.database)) << c.why;
    // Even a header count of 0 leaves one element, hence 1 in both cases.
    EXPECT_EQ(param->GetCount(), 1) << c.why;
    EXPECT_EQ(param->GetInt(0), c.value) << c.why;
  }
}

// The two unsigned reads follow different rules: GetUInt converts the stored value itself, while
// GetParamUInt reinterprets the signed result. Stored -2.7 gives 0 from the first; the second
// takes -2 and returns 4294967294.
TEST(ParamTest, NumberConversions) {
  struct Case {
    const char* why;
    StandardType type;
    std::string element;
    float asFloat;
    int32_t asInt;
    // Negative 8-bit and floating values become 0, but a 32-bit integer keeps its bit pattern, so
    // -5 becomes 4294967291.
    uint32_t asUInt;
    bool asBool;
    uint32_t paramUInt;  // GetParamUInt: the bits of GetParamInt
  };
  // 3e10 lies above both integer ranges, so each getter stops at its own maximum; GetParamUInt
  // gives 2147483647 because it starts from the signed one.
  const Case cases[] = {
      {"8-bit -1", kTInt8, element::Int8(-1), -1.0f, -1, 0, true, 4294967295u},
      {"16-bit 300", kTInt16, element::Int16(300), 300.0f, 300, 300, true, 300},
      {"32-bit -5 keeps its bits", kTInt32, element::Int32(-5), -5.0f, -5, 4294967291u, true, 4294967291u},
      {"float 0.5 reads false and 0", kTFloat, element::Float(0.5f), 0.5f, 0, 0, false, 0},
      {"float -2.7 truncates", kTFloat, element::Float(-2.7f), -2.7f, -2, 0, true, 4294967294u},
      {"float 3e10 saturates", kTFloat, element::Float(3e10f), 3e10f, INT32_MAX, UINT32_MAX, true, 2147483647u},
      {"double 3.9 reads 3", kTDouble, element::Double(3.9), 3.9f, 3, 3, true, 3},
  };
  for (const Case& c : cases) {
    OneEntityLevel level({{"v", c.type}});
    DataEntity* entity = level.Load(EntityWriter("e").Param(ParamWriter().Element(c.element)));
    ASSERT_NE(entity, nullptr) << c.why;
    const Param* param = entity->FindParam("v");
    EXPECT_FLOAT_EQ(param->GetFloat(0), c.asFloat) << c.why;
    EXPECT_EQ(param->GetInt(0), c.asInt) << c.why;
    EXPECT_EQ(param->GetUInt(0), c.asUInt) << c.why;
    EXPECT_EQ(param->GetBool(0), c.asBool) << c.why;
    // No case expects 12345, so a read that reports success without writing would show. The bool
    // below starts as the opposite of its expected value for the same reason.
    uint32_t paramUInt = 12345;
    EXPECT_TRUE(entity->GetParamUInt("v", paramUInt)) << c.why;
    EXPECT_EQ(paramUInt, c.paramUInt) << c.why;
    bool paramBool = !c.asBool;
    EXPECT_TRUE(entity->GetParamBool("v", paramBool));
    EXPECT_EQ(paramBool, c.asBool) << c.why;
  }
}

// Which GetParam reads answer for each kind; the others leave the out value alone.
TEST(ParamTest, GetParamReadsOnlyTheKindsTheyUnderstand) {
  struct Case {
    const char* why;
    StandardType type;
    std::string element;
    bool intOk;
    int32_t intValue;
    bool stringOk;
    const char* stringValue;
    bool pathOk;
    bool vecOk;
  };
  // A kind can answer more than one read: choice and value-and-string give both number and text.
  // Script text and path with value refuse every typed read tried here.
  const Case cases[] = {
      {"number", kTInt32, element::Int32(9), true, 9, false, "", false, false},
      {"choice: value and name", kTChoice, element::ValueName(2, "high"), true, 2, true, "high", false, false},
      {"value and string", kTValueString, element::ValueName(5, "five"), true, 5, true, "five", false, false},
      {"pair: the second string", kTPair, element::StringPair("one", "two"), false, 0, true, "two", false, false},
      {"string", kTString, element::Str("text"), false, 0, true, "text", false, false},
      {"string 4096 reads like 1024", kTString2, element::Str("other"), false, 0, true, "other", false, false},
      {"script text is no string", kTScript, element::Script("x = 1"), false, 0, false, "", false, false},
      {"path", kTPath, element::Path("a/b"), false, 0, false, "", true, false},
      {"path and value is no path", kTPathValue, element::PathValue("a/b", 3), false, 0, false, "", false, false},
      {"triple", kTTriple, element::StringTriple("a", "b", "c"), false, 0, false, "", false, false},
      {"floats", kTVec4, element::Floats({1, 2, 3}), false, 0, false, "", false, true},
      {"entity element gives no bits", kTEntity, element::NoEntity(), false, 0, false, "", false, false},
  };
  for (const Case& c : cases) {
    OneEntityLevel level({{"p", c.type}});
    DataEntity* entity = level.Load(EntityWriter("e").Param(ParamWriter().Element(c.element)));
    ASSERT_NE(entity, nullptr) << c.why;
    // The int, string and path start with values that no case expects, which lets the checks prove
    // that a refused read wrote nothing.
    int32_t intValue = -77;
    EXPECT_EQ(entity->GetParamInt("p", intValue), c.intOk) << c.why;
    EXPECT_EQ(intValue, c.intOk ? c.intValue : -77) << c.why;
    kovo::String stringValue("untouched");
    EXPECT_EQ(entity->GetParamString("p", stringValue), c.stringOk) << c.why;
    EXPECT_EQ(stringValue, c.stringOk ? c.stringValue : "untouched") << c.why;
    Path path("untouched", 9);
    EXPECT_EQ(entity->GetParamPath("p", path), c.pathOk) << c.why;
    EXPECT_EQ(path.ToString(), c.pathOk ? "a/b" : "untouched") << c.why;
    kovo::math::Vec3 vec(-1, -1, -1);
    EXPECT_EQ(entity->GetParamVec3("p", vec), c.vecOk) << c.why;
    float floatValue = -3.0f;
    // Only the 32-bit row answers as a float; choice and value-and-string do not, though they
    // answer as an integer.
    EXPECT_EQ(entity->GetParamFloat("p", floatValue), c.type == kTInt32) << c.why;
    // Every read misses with an element index past the end and with an unknown name.
    EXPECT_FALSE(entity->GetParamInt("p", intValue, 1)) << c.why;
    EXPECT_FALSE(entity->GetParamString("p", stringValue, 1)) << c.why;
    EXPECT_FALSE(entity->GetParamInt("missing", intValue)) << c.why;
    EXPECT_TRUE(entity->HasParamElement("p", 0)) << c.why;
    EXPECT_FALSE(entity->HasParamElement("p", 1)) << c.why;
  }
}

TEST(ParamTest, ElementsOfEachKind) {
  OneEntityLevel level({{"v", kTVec4}, {"t", kTTriple}, {"pv", kTPathValue}, {"s", kTScript}, {"f", kTFloat}});
  DataEntity* entity =
      level.Load(EntityWriter("e")
                     .Param(ParamWriter().Element(element::Floats({1.5f, 2.5f})).Element(element::Floats({})))
                     .Param(ParamWriter().Element(element::StringTriple("x", "y", "z")))
                     .Param(ParamWriter().Element(element::PathValue("/Level/a", 17)))
                     .Param(ParamWriter().Element(element::Script("function f() end")))
                     .Param(ParamWriter().Float(1.0f).Float(2.0f)));
  ASSERT_NE(entity, nullptr);
  // Asks for V although the class defines v: parameter lookup ignores case.
  const Param* vec = entity->FindParam("V");
  EXPECT_EQ(*vec->GetVec4At(0), (Vec4{1.5f, 2.5f, 0.0f, 0.0f})) << "n = 2 leaves the other two 0";
  // An empty float array still makes an element, with all four components 0; index 2 is the first
  // that does not exist.
  EXPECT_EQ(*vec->GetVec4At(1), (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(vec->GetVec4At(2), nullptr);
  std::array<float, 2> two{};
  EXPECT_TRUE(entity->GetParamVec2("v", two));
  EXPECT_EQ(two[1], 2.5f);
  EXPECT_EQ(entity->FindParam("t")->GetStringTripleAt(0)->third, "z");
  EXPECT_EQ(entity->FindParam("pv")->GetPathValueAt(0)->value, 17u);
  EXPECT_TRUE(entity->FindParam("pv")->GetPathValueAt(0)->path.IsRooted());
  EXPECT_EQ(*entity->FindParam("s")->GetScriptAt(0), "function f() end");
  EXPECT_EQ(entity->FindParam("s")->GetStringAt(0), nullptr) << "a script is no interned string";
  // GetWordAt exposes the stored bits: 0x40000000 is 2.0f as an IEEE 754 single.
  EXPECT_EQ(entity->FindParam("f")->GetWordAt(1), 0x40000000u);
  EXPECT_EQ(entity->FindParam("f")->GetFloat(2), 0.0f) << "index past the end";
  EXPECT_EQ(entity->FindParam("f")->GetEntity(0), nullptr) << "not an entity parameter";
}

// Each case is unreadable in one way, and one bad element is enough to fail the whole level, not
// just its entity.
TEST(ParamTest, UnreadableElementsFailTheLoad) {
  struct Case {
    const char* why;
    StandardType type;
    std::string record;
  };
  // The last two cases announce more than they hold: 1000 four-byte integers need 4000 bytes where
  // the record has 4, and a string length of 50 is followed by 3 characters. The float array does
  // hold all five values, so it is the count itself that is refused.
  const Case cases[] = {
      {"float array of 5", kTVec4, Header(1, ByteWriter().U8(5).F32(1).F32(2).F32(3).F32(4).F32(5).Bytes())},
      {"number subtype 5", kTBadSubtype, Header(1, element::Int32(1))},
      {"kind 3", kTBadKind, Header(1, element::Int32(1))},
      {"entity element tag 'x'", kTEntity, Header(1, ByteWriter().U8(1).U8('x').Str("Thing").U32(0).Bytes())},
      {"count beyond the bytes left", kTInt32, Header(0x80, ByteWriter().U16(1000).I32(1).Bytes())},
      {"string cut short", kTString, Header(1, ByteWriter().U16(50).Raw("abc").Bytes())},
  };
  for (const Case& c : cases) {
    OneEntityLevel level({{"p", c.type}});
    EXPECT_EQ(level.Load(EntityWriter("e").RawParam(c.record)), nullptr) << c.why;
    EXPECT_FALSE(level.loaded) << c.why;
    EXPECT_EQ(level.database.GetEntityCount(), 0u) << c.why;
  }
  OneEntityLevel undefined({{"p", 77}});
  EXPECT_EQ(undefined.Load(EntityWriter("e").Param(ParamWriter().Int32(1))), nullptr)
      << "a definition without a type cannot be read";
}

TEST(ParamTest, EntityElements) {
  OneEntityLevel level({{"n", kTInt32}});
  const std::string child = EntityWriter("child").Param(ParamWriter().Int32(5)).Bytes();
  // The 13 filler bytes are not a readable record. The element's stored size lets the loader step
  // over them; otherwise the Thing after it would be read from the wrong place.
  const std::string unknown = element::Entity("NoSuchClass", std::string(13, '\x7F'));
  DataEntity* holder = level.Load(EntityWriter("holder").Param(ParamWriter()
                                                                   .Element(element::NoEntity())
                                                                   .Element(unknown)
                                                                   .Element(element::Entity("Thing", child))
                                                                   .Element(element::Entity("Refused", child))),
                                  "Holder");
  ASSERT_NE(holder, nullptr);
  const Param* items = holder->FindParam("items");
  // Elements without an entity count too, so the Thing stays at index 2.
  ASSERT_EQ(items->GetCount(), 4);
  EXPECT_EQ(items->GetEntity(0), nullptr) << "present byte 0";
  EXPECT_EQ(items->GetEntity(1), nullptr) << "unknown class skipped by its size";
  ASSERT_NE(items->GetEntity(2), nullptr);
  EXPECT_EQ(items->GetEntity(2)->GetName(), "child");
  int32_t n = 0;
  EXPECT_TRUE(items->GetEntity(2)->GetParamInt("n", n));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(items->GetEntity(3), nullptr) << "refused by the factory";
  EXPECT_EQ(items->GetEntity(4), nullptr);
}

// Brackets the nesting limit: 10 wraps load and 200 fail. The exact limit is not fixed here, so it
// may move between the two without breaking the test.
TEST(ParamTest, EntityRecordsNestOnlySoDeep) {
  // Holder records inside holder records, one level deeper each time.
  auto nested = [](int depth) {
    // Starts from a Holder with an absent item and wraps it in a new Holder on each pass, so
    // nested(10) is eleven records, one inside another.
    std::string record = EntityWriter("leaf").Param(ParamWriter().Element(element::NoEntity())).Bytes();
    for (int i = 0; i < depth; ++i) {
      record = EntityWriter("h").Param(ParamWriter().Element(element::Entity("Holder", record))).Bytes();
    }
    return record;
  };
  OneEntityLevel shallow({});
  const std::string ok = DocumentWriter("L", FolderWriter("T").AddEntityRecord("Holder", nested(10))).Bytes();
  EXPECT_TRUE(LoadLevelBytes(shallow.database, ok, &shallow.factory));
  OneEntityLevel deep({});
  const std::string tooDeep = DocumentWriter("L", FolderWriter("T").AddEntityRecord("Holder", nested(200))).Bytes();
  EXPECT_FALSE(LoadLevelBytes(deep.database, tooDeep, &deep.factory));
  EXPECT_EQ(deep.database.GetEntityCount(), 0u);
}

// Follows blocks through the open-block stack, whose last entry serves the next allocation. Each
// step relies on the state left by the one before, so the order must stay.
TEST(ElementPoolTest, BlocksComeBackToTheStackAndFreeTheirMemory) {
  ElementPool pool(4, 4);
  EXPECT_EQ(pool.GetSlotBytes(), 8u) << "the element, then its block index";
  std::vector<void*> elements;
  for (uint32_t i = 0; i < ElementPool::kSlotsPerBlock + 1; ++i) elements.push_back(pool.Allocate());
  ASSERT_EQ(pool.GetBlockCount(), 2u);
  EXPECT_EQ(pool.GetUsedCount(0), ElementPool::kSlotsPerBlock);
  EXPECT_EQ(pool.GetOpenBlocks(), (std::vector<uint32_t>{1})) << "a full block leaves the stack";

  // Block 0 was full and off the stack; one free slot puts it back on top, above block 1.
  pool.Release(elements[10]);
  EXPECT_EQ(pool.GetOpenBlocks(), (std::vector<uint32_t>{1, 0})) << "releasing from a full block pushes it";
  // This allocation also matters later: it makes elements[10] live again, so the loop below
  // releases each slot of block 0 exactly once.
  EXPECT_EQ(pool.Allocate(), elements[10]) << "the freed slot serves next";
  EXPECT_EQ(pool.GetOpenBlocks(), (std::vector<uint32_t>{1}));

  pool.Release(elements.back());
  EXPECT_EQ(pool.GetBlockMemory(1), nullptr) << "the last element of a block frees its memory";
  EXPECT_EQ(pool.GetUsedCount(1), 0u);
  for (uint32_t i = 0; i < ElementPool::kSlotsPerBlock; ++i) pool.Release(elements[i]);
  EXPECT_EQ(pool.GetBlockMemory(0), nullptr);
  // Both blocks have lost their memory but keep their indices. A used total of 1 across them shows
  // that one was taken up again instead of a third being added; either index would do.
  void* fresh = pool.Allocate();
  EXPECT_NE(fresh, nullptr);
  EXPECT_EQ(pool.GetUsedCount(0) + pool.GetUsedCount(1), 1u);
  pool.Release(fresh);
}

// A 40-byte element plus a 4-byte block index is 44 bytes, no multiple of 8, so the slot must be
// padded or the next element would be misaligned. The second allocation is what tests this; the
// first may be aligned by the block's start alone.
TEST(ElementPoolTest, SlotsKeepTheElementAlignment) {
  ElementPool pool(40, 8);
  EXPECT_EQ(pool.GetSlotBytes() % 8, 0u);
  void* a = pool.Allocate();
  void* b = pool.Allocate();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  pool.Release(a);
  pool.Release(b);
}

}  // namespace
