/*
 * Plays small playlists built from group descriptions and compares the element numbers that come
 * out with an expected order, or with counts and ratios where the order is random. Playlist turns
 * a description into the info a playlist is built from, Played makes the copy under test, and
 * Drain empties it into a list. Undo, peeking, position transfer and snapshots are checked by
 * comparing positions or by taking the same picks again.
 */
#include "libs/wux1.1/src/wux_native_playlists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "libs/wux1.1/src/wux_random.h"

namespace wux {
namespace {

// One group of a playlist: its kind, passes, picks, repeat avoidance and element numbers.
struct GroupDesc {
  bool random = false;
  int32_t passes = 1;
  int32_t picks = -1;
  // -1 asks for the longest avoidance, the element count minus one; 0 allows immediate repeats.
  int32_t avoidRepeats = 0;
  std::vector<int32_t> elements;
};

// A playlist whose element n plays segment 100 + n with the given weights (1 when not given).
NativePlaylistInfo Playlist(const std::vector<GroupDesc>& groups, int32_t loops, std::vector<int32_t> weights = {}) {
  NativePlaylistInfo info;
  info.loopCount = loops;
  int32_t elementCount = 0;
  for (const GroupDesc& g : groups) {
    for (int32_t e : g.elements) elementCount = std::max(elementCount, e + 1);
  }
  info.elements.resize(static_cast<size_t>(elementCount));
  for (int32_t i = 0; i < elementCount; ++i) {
    NativeElement& element = info.elements[static_cast<size_t>(i)];
    element.segment = 100 + i;
    element.loopCount = 1;
    element.weight = static_cast<size_t>(i) < weights.size() ? weights[static_cast<size_t>(i)] : 1;
  }
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    const GroupDesc& g = groups[gi];
    // The info's group takes repeat avoidance before passes and picks, an order other than
    // GroupDesc's. All three are plain integers here, so a swap would compile unnoticed.
    info.groups.push_back({g.random, g.avoidRepeats, g.passes, g.picks, g.elements});
    for (int32_t e : g.elements) info.elements[static_cast<size_t>(e)].group = static_cast<int32_t>(gi);
  }
  return info;
}

// Segment numbers handed out until the playlist runs out (at most `limit`).
std::vector<int32_t> Drain(NativePlaylist& playlist, size_t limit = 64) {
  std::vector<int32_t> out;
  // The limit ends the loop for playlists that never run out. Stopping there leaves the playlist
  // just after the last element taken, so a later call goes on from that point.
  while (out.size() < limit) {
    const NativePlaylistElement* element = playlist.GetNextElement();
    if (element == nullptr) break;
    out.push_back(element->segment - 100);
  }
  return out;
}

// The playlist a cursor plays: the file's template, copied.
NativePlaylist Played(const NativePlaylistInfo& info) {
  const NativePlaylist built(info);
  return NativePlaylist(built);
}

// Each case drains a playlist and compares the whole order. Groups hand out one element per turn,
// so {0, 1} and {2, 3} give 0, 2, 1, 3. With three picks for three elements, the second of two
// loops has nothing left to hand out.
TEST(NativePlaylists, SequentialGroupsTakeTurnsAndLoopsRestorePassesNotPicks) {
  struct Case {
    const char* why;
    std::vector<GroupDesc> groups;
    int32_t loops;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"two loops of a group without a pick limit", {{false, 1, -1, 0, {0, 1, 2}}}, 2, {0, 1, 2, 0, 1, 2}},
      {"three picks are spent in the first loop", {{false, 1, 3, 0, {0, 1, 2}}}, 2, {0, 1, 2}},
      {"groups take turns", {{false, 1, 2, 0, {0, 1}}, {false, 1, 2, 0, {2, 3}}}, 1, {0, 2, 1, 3}},
      {"a used-up group is passed over", {{false, 1, 1, 0, {0, 1}}, {false, 1, -1, 0, {2, 3, 4}}}, 1, {0, 2, 3, 4}},
      {"two passes of a group", {{false, 2, -1, 0, {0, 1}}}, 1, {0, 1, 0, 1}},
      {"no loops", {{false, 1, -1, 0, {0}}}, 0, {}},
  };
  for (const Case& c : cases) {
    NativePlaylist playlist = Played(Playlist(c.groups, c.loops));
    EXPECT_EQ(Drain(playlist), c.expected) << c.why;
    EXPECT_EQ(playlist.GetNextElement(), nullptr) << c.why;
  }
}

TEST(NativePlaylists, CountersOfMinusOneNeverRunOut) {
  NativePlaylist sequential = Played(Playlist({{false, -1, -1, 0, {0, 1}}}, 1));
  EXPECT_EQ(Drain(sequential, 1000).size(), 1000u);
  NativePlaylist random = Played(Playlist({{true, -1, -1, -1, {0, 1, 2}}}, 1));
  EXPECT_EQ(Drain(random, 1000).size(), 1000u);
  // One element and one pass per loop, so 500 picks need 500 loops of a playlist whose loop count
  // is -1.
  NativePlaylist endless = Played(Playlist({{false, 1, -1, 0, {0}}}, -1));
  EXPECT_EQ(Drain(endless, 500).size(), 500u);
}

TEST(NativePlaylists, RandomGroupAvoidsRepeatsOverTheElementCount) {
  SeedRandom(7);
  // Avoidance of -1 over three elements keeps the last two picks out of the draw, which leaves one
  // candidate from the third pick on.
  NativePlaylist playlist = Played(Playlist({{true, -1, -1, -1, {0, 1, 2}}}, 1));
  const std::vector<int32_t> picks = Drain(playlist, 300);
  ASSERT_EQ(picks.size(), 300u);
  for (size_t i = 1; i + 1 < picks.size(); ++i) {
    // Every window of three after the first pick holds each element once.
    EXPECT_EQ((std::set<int32_t>{picks[i - 1], picks[i], picks[i + 1]}).size(), 3u) << i;
  }
}

TEST(NativePlaylists, RandomGroupDrawsByWeight) {
  SeedRandom(11);
  // Weights 3 and 1 should give about 6000 and 2000 of the 8000 picks. The 0.3 tolerance is
  // roughly four standard deviations of the ratio, and the fixed seed makes the result repeatable.
  NativePlaylist playlist = Played(Playlist({{true, -1, -1, 0, {0, 1}}}, 1, {3, 1}));
  std::map<int32_t, int> counts;
  for (int32_t pick : Drain(playlist, 8000)) ++counts[pick];
  ASSERT_GT(counts[1], 0);
  EXPECT_NEAR(static_cast<double>(counts[0]) / counts[1], 3.0, 0.3);
}

TEST(NativePlaylists, RandomGroupPassesAndPicks) {
  SeedRandom(3);
  // Two passes of three elements each without repeats inside a pass: six picks, then nothing.
  NativePlaylist playlist = Played(Playlist({{true, 2, -1, -1, {0, 1, 2}}}, 1));
  const std::vector<int32_t> picks = Drain(playlist);
  ASSERT_EQ(picks.size(), 6u);
  EXPECT_EQ((std::set<int32_t>(picks.begin(), picks.begin() + 3)).size(), 3u);
  // Passes have no end here, so the pick limit of 4 alone stops the group, after more than one
  // round of its three elements.
  NativePlaylist limited = Played(Playlist({{true, -1, 4, 1, {0, 1, 2}}}, 1));
  EXPECT_EQ(Drain(limited).size(), 4u);
}

// With four elements at most three can be avoided, or no candidate would be left: 9 is cut to 3,
// and -1 asks for that maximum. Other negative values, such as -7, count as 0.
TEST(NativePlaylists, AvoidanceLengthFollowsOrIsCappedByTheCount) {
  const struct {
    int32_t file;
    int32_t expected;
  } cases[] = {{-1, 3}, {2, 2}, {9, 3}, {0, 0}, {-7, 0}};
  for (const auto& c : cases) {
    NativeRandomGroup group(1, -1, c.file);
    // Elements join after the constructor has taken the requested length, so the cap has to
    // reflect the count at the time of the query.
    for (int32_t e = 0; e < 4; ++e) group.AddElement(e, 1);
    EXPECT_EQ(group.GetAvoidRepeats(), c.expected) << c.file;
  }
}

TEST(NativePlaylists, PeekShowsWhatComesNextWithoutTakingIt) {
  SeedRandom(5);
  for (const bool random : {false, true}) {
    NativePlaylist playlist = Played(Playlist({{random, 1, -1, -1, {0, 1, 2}}}, 2));
    for (int i = 0; i < 8; ++i) {
      const NativePlaylistElement* peeked = playlist.PeekNextElement();
      // The peeked pointer is read after this call, so taking an element must leave it valid.
      const NativePlaylistElement* taken = playlist.GetNextElement();
      ASSERT_EQ(peeked == nullptr, taken == nullptr) << random << " " << i;
      if (taken == nullptr) break;
      // Across the end of the first loop too (a random group draws anew when its loop restarts).
      if (!random || i != 3) {
        EXPECT_EQ(peeked->segment, taken->segment) << random << " " << i;
      }
    }
  }
}

// The parts of a group's position that decide what it hands out next.
void ExpectSamePosition(const NativeGroupPosition& a, const NativeGroupPosition& b, const char* why) {
  EXPECT_EQ(a.passesLeft, b.passesLeft) << why;
  EXPECT_EQ(a.picksLeft, b.picksLeft) << why;
  EXPECT_EQ(a.nextIndex, b.nextIndex) << why;
  EXPECT_EQ(a.preChosen, b.preChosen) << why;
  EXPECT_EQ(a.totalWeight, b.totalWeight) << why;
  EXPECT_EQ(a.picksLeftInPass, b.picksLeftInPass) << why;
  // The sizes must match before elements are compared by index. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(a.candidates.size(), b.candidates.size()) << why;
  for (size_t i = 0; i < a.candidates.size(); ++i) EXPECT_EQ(a.candidates[i].element, b.candidates[i].element) << why;
  ASSERT_EQ(a.history.size(), b.history.size()) << why;
  for (size_t i = 0; i < a.history.size(); ++i) EXPECT_EQ(a.history[i].element, b.history[i].element) << why;
}

// Takes some picks, saves the position, takes one more and undoes it. Three sequential picks out
// of four elements make the undone one the last element; five random picks with a history of two
// are enough for older entries to have become candidates again.
TEST(NativePlaylists, UndoTakesBackOnePick) {
  SeedRandom(9);
  struct Case {
    const char* why;
    bool random;
    int32_t avoidRepeats;
    int picksBefore;  // taken before the one undone
  };
  const Case cases[] = {
      {"sequential", false, 0, 1},
      {"sequential across its wrap", false, 0, 3},
      {"random with a history", true, 2, 1},
      {"random whose history gave an entry back", true, 2, 5},
      {"random without avoidance", true, 0, 2},
  };
  for (const Case& c : cases) {
    NativePlaylist playlist = Played(Playlist({{c.random, -1, -1, c.avoidRepeats, {0, 1, 2, 3}}}, 1));
    for (int i = 0; i < c.picksBefore; ++i) ASSERT_NE(playlist.GetNextElement(), nullptr);
    NativeGroupPosition before;
    playlist.GetGroup(0)->GetState(&before);
    const int32_t currentElement = playlist.GetCurrentElement();
    const NativePlaylistElement* taken = playlist.GetNextElement();
    ASSERT_NE(taken, nullptr);
    const int32_t segment = taken->segment;
    playlist.Undo();
    ExpectSamePosition(playlist.GetGroup(0)->GetPosition(), before, c.why);
    EXPECT_EQ(playlist.GetCurrentElement(), currentElement) << c.why;
    playlist.Undo();  // a second undo in a row changes nothing
    ExpectSamePosition(playlist.GetGroup(0)->GetPosition(), before, c.why);
    // The same pick again.
    EXPECT_EQ(playlist.GetNextElement()->segment, segment) << c.why;
  }
}

TEST(NativePlaylists, RestartPositionTransferAndManagerCopies) {
  SeedRandom(21);
  NativeTables tables;
  tables.playlists.push_back(Playlist({{false, 1, -1, 0, {0, 1, 2}}, {true, 1, -1, -1, {3, 4}}}, 1));
  tables.playlists.push_back(Playlist({{false, 1, -1, 0, {0, 1, 2}}, {true, 1, -1, -1, {3, 4}}}, 1));
  tables.playlists.push_back(Playlist({{true, 1, -1, -1, {0, 1}}}, 1));
  const NativePlaylistsManager file(tables);
  NativePlaylistsManager played(file);
  NativePlaylist* a = played.GetPlaylist(0);
  NativePlaylist* b = played.GetPlaylist(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(played.GetPlaylist(3), nullptr);
  EXPECT_EQ(played.GetPlaylist(-1), nullptr);
  // Groups alternate, so the three picks are 0, then 3 or 4, then 1. Two elements remain: the
  // other of 3 and 4, and 2.
  a->GetNextElement();
  a->GetNextElement();
  a->GetNextElement();

  // A parallel playlist of the same shape takes the position over; another shape does not.
  ASSERT_TRUE(b->TransferPositionFrom(*a));
  EXPECT_EQ(b->GetCurrentGroup(), a->GetCurrentGroup());
  EXPECT_EQ(b->GetCurrentElement(), a->GetCurrentElement());
  EXPECT_EQ(b->GetGroup(0)->GetPosition().nextIndex, a->GetGroup(0)->GetPosition().nextIndex);
  EXPECT_FALSE(played.GetPlaylist(2)->TransferPositionFrom(*a));

  // A snapshot restores every position.
  const NativePlaylistsManager snapshot(played);
  // Draining changes the playlist, so the snapshot has to be independent of it for CopyFrom to
  // bring the position back. Only one random candidate is left at this point, so both drains can
  // be compared without reseeding.
  const std::vector<int32_t> after = Drain(*a);
  ASSERT_TRUE(played.CopyFrom(snapshot));
  EXPECT_EQ(Drain(*played.GetPlaylist(0)), after);

  // Restart: from group 0 with every pick and pass back.
  a->Restart();
  EXPECT_EQ(a->GetLoopsRemaining(), 1);
  // The drain above left nothing, so five picks, three sequential and two random, show that the
  // whole loop is back.
  EXPECT_EQ(Drain(*a).size(), 5u);
}

}  // namespace
}  // namespace wux
