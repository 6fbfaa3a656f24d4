// The interactive-music container reader: a good file's tables, the cue lists it builds, and one
// table of poisoned copies of the good file, each of which must be refused.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/wxn_writer.h"
#include "libs/wux1.1/src/wux_native_format.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

using testing::Fields;
using testing::RecordChunk;
using testing::StateRecord;
using testing::WxnChunk;

// Builds container files in memory and checks what ParseNativeFile makes of them. GoodFile keeps
// each chunk as a separate field, so a test can change one before Chunks puts them in file order
// and WriteWxn adds the header and sample data. Parse then runs the reader over the bytes and
// fills a NativeTables. The tests read the tables of the valid file, vary its cues, damage it one
// way at a time, and try a state name that fills its field. The frame count drives sizes
// throughout: at 4 bytes per stereo frame a segment takes 40000 bytes.
constexpr int32_t kFrames = 10000;

// Two stereo PCM segments of kFrames frames, one playlist of a sequential and a random group, two
// states with a rule between them.
struct GoodFile {
  // Tag 1 is PCM, and its block align must equal channels * 2, here 2 * 2 = 4.
  WxnChunk format = testing::FormatChunk(1, 2, 44100, 4);
  WxnChunk playlists = RecordChunk("Plst", {Fields({7, 2})});
  // The first field is the playlist and the second the group's number in it; the last one is read
  // back as picks, 3 for the random group.
  WxnChunk groups = RecordChunk("Grps", {Fields({0, 0, 0, -1, 1, -1}), Fields({0, 1, 1, 1, -1, 3})});
  // Fields are playlist, element number, group, segment, start flag, tail flag, loops and weight,
  // 32 bytes a record. Element numbers count through the whole playlist rather than restarting per
  // group, so the random group holds elements 1 and 2. The sequential group's only element has
  // weight 0, which is accepted there.
  WxnChunk elements = RecordChunk("Grpe", {Fields({0, 0, 0, 0, 0, 0, 1, 0}), Fields({0, 1, 1, 1, 1, 0, 0, 3}),
                                           Fields({0, 2, 1, 0, 0, 1, 2, 1})});
  // Each record starts with byte offset, byte size and frame count. The second segment begins
  // where the first ends, at byte 40000.
  WxnChunk segments = RecordChunk("Segm", {Fields({0, kFrames * 4, kFrames, 0, 0, 0}),
                                           Fields({kFrames * 4, kFrames * 4, kFrames, 0, 0, 0})});
  // Fields are kind, segment and frame, with kind 2 for an exit. Segment 0 gets its entry at 1000,
  // its exit at 5000 and an ordinary cue after that; segment 1 has an exit only, so its entry has
  // to be defaulted.
  WxnChunk cues = RecordChunk("Cues", {Fields({0, 0, 1000}), Fields({2, 0, 5000}), Fields({0, 0, 7000}), Fields({2, 1, 4000})});
  // A record is a 4-byte playlist index and a 28-byte name, so 27 letters are the longest name
  // that leaves room for a NUL.
  WxnChunk states = RecordChunk("Stat", {StateRecord(0, "calm"), StateRecord(0, "a state name of 27 letters.")});
  // Fields are from-state, to-state, rule and restart flag, where rule -1 means none. The pair
  // from state 1 to itself is left out, and the file is still valid.
  WxnChunk transitions = RecordChunk("Trsn", {Fields({0, 0, -1, 0}), Fields({0, 1, 0, 1}), Fields({1, 0, 0, 0})});
  WxnChunk rules = RecordChunk("Rule", {Fields({0, 6, 1, 0, testing::FloatBits(0.5f), testing::FloatBits(1.0f),
                                                testing::FloatBits(0.25f), testing::FloatBits(0.0f), 0})});
  // The order is part of the format: playlists before groups before elements, segments before
  // cues, states before transitions. Rules come after the transitions that name them, so a rule
  // index can't be checked until later. Tests also pick chunks by position here (2 is Plst, 6 is
  // Cues, 8 is Trsn), so a new chunk belongs at the end. The junk chunk shows that an unknown id
  // is skipped.
  std::vector<WxnChunk> Chunks() const {
    return {format, {"junk", "xyz"}, playlists, groups, elements, segments, cues, states, transitions, rules};
  }
  std::string Write(testing::WxnLayout layout = {}) const {
    // Two segments of kFrames frames at 4 bytes each make kFrames * 8 bytes of data.
    return testing::WriteWxn(Chunks(), std::string(kFrames * 8, '\1'), layout);
  }
};

// The buffer and cursor are gone on return, so callers may look only at what the reader stored in
// the tables.
bool Parse(const std::string& file, NativeTables* tables) {
  StreamMemoryBuffer memory(MemoryBufferDescriptor{file.data(), static_cast<int32_t>(file.size()), false, false});
  StreamCursorInterface* cursor = memory.CreateNewCursor();
  const bool ok = ParseNativeFile(cursor, tables);
  memory.DestroyCursor(cursor);
  return ok;
}

TEST(WuxNativeFormat, ReadsTheTablesOfAGoodFile) {
  NativeTables t;
  ASSERT_TRUE(Parse(GoodFile().Write(), &t));
  EXPECT_EQ(t.format.tag, kNativePcm);
  EXPECT_EQ(t.format.channels, 2);
  EXPECT_EQ(t.format.sampleRate, 44100);
  ASSERT_EQ(t.segments.size(), 2u);
  EXPECT_EQ(t.segments[1].offset, kFrames * 4);
  EXPECT_EQ(t.dataSize, kFrames * 8);
  ASSERT_EQ(t.playlists.size(), 1u);
  const NativePlaylistInfo& playlist = t.playlists[0];
  EXPECT_EQ(playlist.value, 7);
  EXPECT_EQ(playlist.loopCount, 2);
  ASSERT_EQ(playlist.groups.size(), 2u);
  EXPECT_FALSE(playlist.groups[0].random);
  EXPECT_TRUE(playlist.groups[1].random);
  EXPECT_EQ(playlist.groups[1].picks, 3);
  // Group members are indexes into playlist.elements, not segment numbers.
  EXPECT_EQ(playlist.groups[1].elements, (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(playlist.elements.size(), 3u);
  EXPECT_TRUE(playlist.elements[1].startAtFirstSample);
  EXPECT_TRUE(playlist.elements[2].playTail);
  EXPECT_EQ(playlist.elements[1].weight, 3);
  ASSERT_EQ(t.states.size(), 2u);
  EXPECT_EQ(t.states[1].name, "a state name of 27 letters.");
  EXPECT_EQ(t.stateByName.at("calm"), 0);
  ASSERT_EQ(t.transitions.size(), 2u);
  EXPECT_EQ(t.transitions[0].size(), 2u);
  EXPECT_EQ(t.transitions[0][1].rule, 0);
  EXPECT_TRUE(t.transitions[0][1].restart);
  ASSERT_EQ(t.rules.size(), 1u);
  EXPECT_EQ(t.rules[0].sync, 6);
  EXPECT_FLOAT_EQ(t.rules[0].fadeOutLength, 0.25f);
  // A list is frame 0, entry, exit, the cues after the exit, then the last frame, 9999.
  EXPECT_EQ(t.cues[0], (std::vector<int32_t>{0, 1000, 5000, 7000, kFrames - 1}));
  // With no entry cue the entry falls back to frame 0, which is why 0 appears twice.
  EXPECT_EQ(t.cues[1], (std::vector<int32_t>{0, 0, 4000, kFrames - 1}));
}

TEST(WuxNativeFormat, CueLists) {
  struct Case {
    const char* name;
    std::vector<std::string> cues;  // of segment 0
    std::vector<int32_t> expected;
  };
  // A missing entry becomes 0 and a missing exit becomes the last frame, so every list has at
  // least four values. One ordinary cue at 1000 serves as the entry and gives 0, 1000, 9999, 9999.
  const Case cases[] = {
      {"no cues", {}, {0, 0, kFrames - 1, kFrames - 1}},
      {"one ordinary cue at 1000", {Fields({0, 0, 1000})}, {0, 1000, kFrames - 1, kFrames - 1}},
      {"one exit cue at 5000", {Fields({2, 0, 5000})}, {0, 0, 5000, kFrames - 1}},
      {"entry and exit", {Fields({1, 0, 10}), Fields({2, 0, 20})}, {0, 10, 20, kFrames - 1}},
      {"a short record: an ordinary cue at 0", {Fields({1, 0})}, {0, 0, kFrames - 1, kFrames - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoodFile good;
    std::vector<std::string> cues = c.cues;
    // Segment 1 keeps its exit cue in every case, which also gives the "no cues" case a chunk with
    // one record in it.
    cues.push_back(Fields({2, 1, 4000}));
    // All records of one chunk have one length: a short record stands alone.
    std::vector<WxnChunk> chunks = good.Chunks();
    // Index 6 is Cues in the order of GoodFile::Chunks. The replacement is appended at the end,
    // which is still after Segm as the reader requires.
    chunks.erase(chunks.begin() + 6);
    // A full record is three 4-byte fields, 12 bytes; the short one lacks its frame and has 8.
    // Splitting it off also shows that cues from two chunks add up, although a second Plst is
    // refused.
    if (!c.cues.empty() && c.cues[0].size() < 12) {
      chunks.push_back(RecordChunk("Cues", c.cues));
      chunks.push_back(RecordChunk("Cues", {Fields({2, 1, 4000})}));
    } else {
      chunks.push_back(RecordChunk("Cues", cues));
    }
    NativeTables t;
    ASSERT_TRUE(Parse(testing::WriteWxn(chunks, std::string(kFrames * 8, '\0')), &t));
    EXPECT_EQ(t.cues[0], c.expected);
  }
}

TEST(WuxNativeFormat, RefusesPoisonedCopies) {
  using Chunks = std::vector<WxnChunk>;
  struct Case {
    const char* name;
    std::function<std::string(GoodFile&)> build;
  };
  // Edits a copy of the chunks, then writes them with the default layout, so a case differs from
  // the good file just by its edit.
  auto with = [](GoodFile& g, std::function<void(Chunks&)> edit) {
    Chunks chunks = g.Chunks();
    edit(chunks);
    return testing::WriteWxn(chunks, std::string(kFrames * 8, '\1'));
  };
  // The returned reference points into the vector, so it must not be used after a push_back.
  auto at = [](Chunks& c, const char* id) -> WxnChunk& {
    for (WxnChunk& chunk : c) {
      if (chunk.id == id) return chunk;
    }
    // A mistyped id edits this dummy instead, the file stays good, and the case fails because the
    // reader accepts it.
    static WxnChunk none;
    return none;
  };
  // Payload offsets start with 4 for the record count, then add whole records and 4 bytes per
  // field. In Cues, 4 + 12 + 8 is the frame of the second record: setting it to 500 puts the exit
  // before the entry at 1000. In Segm, with records of 24 bytes, 4 + 24 is the offset of the
  // second segment, and one byte more than 40000 runs it past the data.
  const Case cases[] = {
      {"wrong magic", [](GoodFile& g) { std::string f = g.Write(); f[0] = 'X'; return f; }},
      {"header size 20", [](GoodFile& g) { return g.Write({20, -1}); }},
      {"header size 8", [](GoodFile& g) { return g.Write({8, -1}); }},
      {"data offset 31", [](GoodFile& g) { return g.Write({16, 31}); }},
      {"data offset past the file", [](GoodFile& g) { return g.Write({16, 1 << 30}); }},
      {"data offset negative", [](GoodFile& g) { return g.Write({16, 0x80000000LL}); }},
      {"truncated before the header ends", [](GoodFile& g) { return g.Write().substr(0, 20); }},
      {"chunk size past the area", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Rule").declaredSize = 1000; }); }},
      {"negative chunk size", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "junk").declaredSize = 0xFFFFFFF0LL; }); }},
      {"Afmt of 16 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt").payload += "abcd"; }); }},
      {"Afmt missing", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt").id = "Xfmt"; }); }},
      {"unknown format tag", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt") = testing::FormatChunk(3, 2, 44100, 4); }); }},
      {"rate 0", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt") = testing::FormatChunk(1, 2, 0, 4); }); }},
      {"PCM block align not channels x 2", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt") = testing::FormatChunk(1, 2, 44100, 6); }); }},
      {"MS ADPCM without Msae", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt") = testing::FormatChunk(2, 2, 44100, 512); }); }},
      {"MS ADPCM with 3 channels", [&](GoodFile& g) {
         return with(g, [&](Chunks& c) {
           at(c, "Afmt") = testing::FormatChunk(2, 3, 44100, 512);
           c.push_back({"Msae", Fields({(1 << 16) | 500})});
         });
       }},
      {"IMA with 9 channels", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt") = testing::FormatChunk(17, 9, 44100, 36 * 9); }); }},
      {"IMA block align off the group size", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Afmt") = testing::FormatChunk(17, 1, 44100, 255); }); }},
      {"Msae with 257 pairs", [&](GoodFile& g) {
         // All 257 pairs of 4 bytes are present, so the payload agrees with its count and the
         // count itself is what gets refused.
         return with(g, [&](Chunks& c) { c.push_back({"Msae", Fields({(257 << 16) | 500}) + std::string(257 * 4, '\0')}); });
       }},
      {"Msae with more pairs than its size", [&](GoodFile& g) {
         // The upper half of the first field declares 7 pairs, 28 bytes, but only 24 bytes follow.
         return with(g, [&](Chunks& c) { c.push_back({"Msae", Fields({(7 << 16) | 500}) + std::string(6 * 4, '\0')}); });
       }},
      {"record count 0", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Rule").payload.replace(0, 4, Fields({0})); }); }},
      {"record count negative", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Rule").payload.replace(0, 4, Fields({-1})); }); }},
      {"records not a multiple of the count", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grps").payload += "x"; }); }},
      {"Plst record of 12 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Plst") = RecordChunk("Plst", {Fields({0, 1, 2})}); }); }},
      {"Cues record of 16 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Cues") = RecordChunk("Cues", {Fields({0, 0, 10, 0})}); }); }},
      {"Trsn record of 20 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Trsn") = RecordChunk("Trsn", {Fields({0, 0, 0, 0, 0})}); }); }},
      {"Stat record of 36 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Stat") = RecordChunk("Stat", {StateRecord(0, "a") + "pad!"}); }); }},
      {"Grps record of 20 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grps") = RecordChunk("Grps", {Fields({0, 0, 0, 0, 1})}); }); }},
      {"Grpe record of 28 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grpe") = RecordChunk("Grpe", {Fields({0, 0, 0, 0, 0, 0, 1})}); }); }},
      {"Segm record of 8 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Segm") = RecordChunk("Segm", {Fields({0, 4})}); }); }},
      {"Rule record of 28 bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Rule") = RecordChunk("Rule", {Fields({0, 0, 0, 0, 0, 0, 0})}); }); }},
      {"Grps playlist out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grps") = RecordChunk("Grps", {Fields({1, 0, 0, 0, 1, 1})}); }); }},
      {"Grpe playlist out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grpe").payload.replace(4, 4, Fields({-3})); }); }},
      {"Grpe group out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grpe").payload.replace(4 + 8, 4, Fields({2})); }); }},
      {"Grpe element number out of place", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grpe").payload.replace(4 + 4, 4, Fields({1})); }); }},
      {"Grpe segment out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grpe").payload.replace(4 + 12, 4, Fields({2})); }); }},
      {"Cues segment out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Cues").payload.replace(4 + 4, 4, Fields({5})); }); }},
      {"Stat playlist out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Stat") = RecordChunk("Stat", {StateRecord(4, "x")}); }); }},
      {"Trsn from-state out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Trsn").payload.replace(4, 4, Fields({2})); }); }},
      {"Trsn rule out of range", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Trsn").payload.replace(4 + 8, 4, Fields({1})); }); }},
      {"more transitions than states", [&](GoodFile& g) {
         // With two states a from-state can have two targets; the third record names state 2, one
         // past the last.
         return with(g, [&](Chunks& c) { at(c, "Trsn") = RecordChunk("Trsn", {Fields({0, 0, -1, 0}), Fields({0, 1, -1, 0}), Fields({0, 2, -1, 0})}); });
       }},
      {"Grps before Plst", [&](GoodFile& g) { return with(g, [&](Chunks& c) { std::swap(c[2], c[3]); }); }},
      {"Grpe before Grps", [&](GoodFile& g) { return with(g, [&](Chunks& c) { std::swap(c[3], c[4]); }); }},
      {"Cues before Segm", [&](GoodFile& g) { return with(g, [&](Chunks& c) { std::swap(c[5], c[6]); }); }},
      {"Trsn before Stat", [&](GoodFile& g) { return with(g, [&](Chunks& c) { std::swap(c[7], c[8]); }); }},
      {"a segment of 0 frames", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Segm").payload.replace(4 + 8, 4, Fields({0})); }); }},
      {"a segment past the data", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Segm").payload.replace(4 + 24, 4, Fields({kFrames * 4 + 1})); }); }},
      {"a negative segment offset", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Segm").payload.replace(4, 4, Fields({-4})); }); }},
      {"a cue past the segment's frames", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Cues").payload.replace(4 + 8, 4, Fields({kFrames})); }); }},
      {"an exit cue before the entry cue", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Cues").payload.replace(4 + 12 + 8, 4, Fields({500})); }); }},
      {"a second exit cue", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Cues").payload.replace(4 + 24, 4, Fields({2})); }); }},
      {"an ordinary cue where the exit belongs", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Cues").payload.replace(4 + 12, 4, Fields({0})); }); }},
      {"a random group whose weights add up to 0", [&](GoodFile& g) {
         return with(g, [&](Chunks& c) {
           // Both members of the random group must be cleared, at 4 + 32 + 28 and 4 + 64 + 28;
           // either of the weights 3 and 1 alone would keep the sum above 0.
           at(c, "Grpe").payload.replace(4 + 32 + 28, 4, Fields({0}));
           at(c, "Grpe").payload.replace(4 + 64 + 28, 4, Fields({0}));
         });
       }},
      {"a negative weight", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Grpe").payload.replace(4 + 64 + 28, 4, Fields({-5})); }); }},
      {"Plst of a billion records of no bytes", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Plst") = RecordChunk("Plst", std::vector<std::string>(1, "")); at(c, "Plst").payload = std::string("\x00\xCA\x9A\x3B", 4); }); }},
      {"a second Plst", [&](GoodFile& g) { return with(g, [&](Chunks& c) { c.push_back(RecordChunk("Plst", {Fields({0, 1})})); }); }},
      {"no states", [&](GoodFile& g) { return with(g, [&](Chunks& c) { at(c, "Stat").id = "Xtat"; at(c, "Trsn").id = "Xrsn"; }); }},
      {"trailing bytes in the chunk area", [&](GoodFile& g) { return with(g, [&](Chunks& c) { c.push_back({"tail", ""}); c.back().id = "ta"; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoodFile good;
    NativeTables t;
    // EXPECT rather than ASSERT lets the remaining cases run, and the trace names the one that
    // failed.
    EXPECT_FALSE(Parse(c.build(good), &t));
    // A refusal must leave nothing half-read behind, even when the fault lies in a late chunk and
    // the earlier tables were fine.
    EXPECT_TRUE(t.segments.empty() && t.playlists.empty() && t.states.empty());
  }
  NativeTables t;
  // If the good file were refused too, all the cases above would pass without testing their own
  // damage.
  EXPECT_TRUE(Parse(GoodFile().Write(), &t)) << "the good file itself";
}

TEST(WuxNativeFormat, StateNamesWithoutANulAreCutAt28Bytes) {
  GoodFile good;
  // The 28 letters fill the name field with no NUL. Reading on past it would run into the next
  // record, so the second state is there to show that the boundary holds.
  good.states = RecordChunk("Stat", {Fields({0}) + std::string(28, 'n'), StateRecord(0, "b")});
  NativeTables t;
  ASSERT_TRUE(Parse(good.Write(), &t));
  EXPECT_EQ(t.states[0].name, std::string(28, 'n'));
  EXPECT_EQ(t.stateByName.at("b"), 1);
}

}  // namespace
}  // namespace wux
