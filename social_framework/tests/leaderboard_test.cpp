// Range answers read into entries, the object table and its handles, and the JSON forms of
// tournaments, awards, gifts and events; all without the network.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "social_framework/event.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_range.h"
#include "social_framework/tests/leaderboard_answer_writer.h"
#include "social_framework/tournament.h"

namespace socialframework {
namespace {

using testing::RangeAnswerText;
using testing::RangeElementText;

// A text that does not parse fails the test but does not stop it; the caller goes on with whatever
// value the parser left. The length comes from the string, not from a terminating zero.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64)) << text;
  return value;
}

// Elements are judged one by one. Index and rank must be integers within 32 bits, the credential a
// text and the score a real number. The display name may be a text, null or absent, as "hi" and
// "lo" show, but a number there refuses the element.
TEST(RangeAnswer, ElementsAreTakenByTheirTypes) {
  struct Case {
    const char* why;
    std::string text;
    // Counts accepted elements, not the ones looked at: with 2, the list text, b, an incomplete
    // element, d still gives b and d.
    int limit;
    // False when id is a number, when the total is 3.5 or when the answer is no object; a total of
    // true still passes. Without a valid header the entries stay empty, even if data holds a good
    // element.
    bool header;
    std::vector<std::string> credentials;
    // Runs parallel to credentials. Fractions are cut off, so 1200.7 gives 1200, and values
    // outside 32 bits go to the nearest end, so -1e20 gives -2147483648. That is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    std::vector<int> scores;
  };
  const Case cases[] = {
      {"three valid elements in answer order",
       RangeAnswerText({RangeElementText(0, 1, "a", 30), RangeElementText(1, 2, "b", 20), RangeElementText(2, 3, "c", 10)}), 10,
       true, {"a", "b", "c"}, {30, 20, 10}},
      {"an integer score is refused, a real one truncated",
       RangeAnswerText({R"({"index":0,"rank":1,"credential":"int","score":1200,"display_name":null})",
                        R"({"index":1,"rank":2,"credential":"real","score":1200.7,"display_name":"R"})"}),
       10, true, {"real"}, {1200}},
      {"refused elements do not stop the reading",
       RangeAnswerText({R"({"index":0.5,"rank":1,"credential":"x","score":1.0})", R"("text")",
                        R"({"index":0,"rank":1,"credential":7,"score":1.0})",
                        R"({"index":0,"rank":1,"credential":"n","score":1.0,"display_name":3})",
                        RangeElementText(4, 5, "ok", 2)}),
       10, true, {"ok"}, {2}},
      {"an index beyond 32 bits is refused",
       RangeAnswerText({R"({"index":1099511627776,"rank":1,"credential":"big","score":1.0})",
                        R"({"index":0,"rank":4294967296,"credential":"bigrank","score":1.0})",
                        RangeElementText(3, 3, "fits", 5)}),
       10, true, {"fits"}, {5}},
      {"a huge score is clamped to 32 bits",
       RangeAnswerText({R"({"index":0,"rank":1,"credential":"hi","score":1e20})",
                        R"({"index":1,"rank":2,"credential":"lo","score":-1e20})"}),
       10, true, {"hi", "lo"}, {2147483647, -2147483647 - 1}},
      {"a failed header gives nothing", R"({"id":5,"created":"c","total_entries":3,"data":[]})", 10, false, {}, {}},
      {"a real total fails the header",
       R"({"id":"i","created":"c","total_entries":3.5,"data":[)" + RangeElementText(0, 1, "a", 1) + "]}", 10, false, {},
       {}},
      {"null data gives no entries", R"({"id":"i","created":"c","total_entries":true,"data":null})", 10, true, {}, {}},
      {"not an object", R"([1,2,3])", 10, false, {}, {}},
      {"at most the limit is read",
       RangeAnswerText({RangeElementText(0, 1, "a", 3), RangeElementText(1, 2, "b", 2), RangeElementText(2, 3, "c", 1)}), 2, true,
       {"a", "b"}, {3, 2}},
      {"refused elements do not count against the limit",
       RangeAnswerText({R"("text")", RangeElementText(1, 2, "b", 2), R"({"index":2})", RangeElementText(3, 4, "d", 1)}), 2,
       true, {"b", "d"}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RangeAnswer answer;
    ReadRangeAnswer(Parse(c.text), c.limit, answer);
    EXPECT_EQ(answer.headerValid, c.header);
    std::vector<std::string> credentials;
    std::vector<int> scores;
    for (const RangeElement& element : answer.entries) {
      credentials.push_back(element.credential);
      scores.push_back(element.score);
    }
    EXPECT_EQ(credentials, c.credentials);
    EXPECT_EQ(scores, c.scores);
  }
}

TEST(RangeAnswer, OtherMembersBecomeTextAttributes) {
  RangeAnswer answer;
  ReadRangeAnswer(Parse(RangeAnswerText({RangeElementText(
                      0, 1, "a", 1, "Ann",
                      R"("stars":7,"ratio":2.5,"gold":true,"tags":[1],"obj":{"a":1},"none":null,"car":"red",)"
                      R"("big":18446744073709551615,"third":0.333333333)")})),
                  10, answer);
  ASSERT_EQ(answer.entries.size(), 1u);
  EXPECT_EQ(answer.entries[0].displayName, "Ann");
  const std::map<std::string, std::string> expected = {{"stars", "7"},    {"ratio", "2.5"},
                                                       {"gold", "true"},  {"none", ""},
                                                       {"car", "red"},    {"big", "18446744073709551615"},
                                                       {"third", "0.333333"}};
  EXPECT_EQ(answer.entries[0].customAttributes, expected);
}

TEST(RangeAnswer, AMillionElementsAreCutToTheCap) {
  std::string text = R"({"id":"i","created":"c","total_entries":1000000,"data":[)";
  const std::string element = R"({"index":1,"rank":1,"credential":"x","score":1.5})";
  // Room for each element with its comma, and 64 more characters for the header and the closing
  // brackets, so the text is not reallocated while it grows.
  text.reserve(1000000 * (element.size() + 1) + 64);
  for (int i = 0; i < 1000000; ++i) text += (i ? "," : "") + element;
  text += "]}";
  RangeAnswer answer;
  ReadRangeAnswer(Parse(text), kDefaultRangeElementCap, answer);
  EXPECT_EQ(answer.entries.size(), static_cast<size_t>(kDefaultRangeElementCap));
  // The total comes from the header, so it stays at a million although the entries were cut; the
  // two numbers must not be taken for each other.
  EXPECT_EQ(answer.totalEntries, 1000000);
}

TEST(ObjectTable, SlotsAreNeverReusedAndHandlesOutliveTheirObjects) {
  // Both handles are declared outside the block so that they outlive the tables they point into.
  LeaderboardEntryHandle kept;
  LeaderboardRangeHandle keptRange;
  {
    LeaderboardObjectTable table;
    LeaderboardEntry* first = table.NewEntry();
    LeaderboardEntry* second = table.NewEntry();
    first->rank = 4;
    first->credential = "facebook:1";
    EXPECT_EQ(first->slot, 0);
    EXPECT_EQ(second->slot, 1);
    kept = table.MakeEntryHandle(first);
    EXPECT_EQ(kept.GetRank(), 4);
    EXPECT_EQ(kept.GetCredential(), "facebook:1");
    // DeleteEntry takes the pointer by reference and sets it to null on a real delete. The handle
    // made earlier then falls back to its defaults.
    EXPECT_EQ(table.DeleteEntry(first), 1);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(table.GetLiveEntryCount(), 1);
    EXPECT_EQ(kept.GetRank(), LeaderboardEntryHandle::kNoValue);
    EXPECT_EQ(kept.GetIndex(), 16777215);
    EXPECT_EQ(kept.GetCredential(), "");
    EXPECT_EQ(kept.GetCustomAttribute("x"), "");
    EXPECT_FALSE(kept.HasCustomAttribute("x"));
    LeaderboardEntry* third = table.NewEntry();
    EXPECT_EQ(third->slot, 2) << "a freed slot is not given again";
    // A stale pointer whose slot holds another object is not deleted.
    LeaderboardEntry impostor;
    impostor.slot = 2;
    LeaderboardEntry* stale = &impostor;
    // The result is 1 although nothing was deleted, because slot 2 holds the third entry. The
    // unchanged pointer is what tells this apart from a real delete.
    EXPECT_EQ(table.DeleteEntry(stale), 1);
    EXPECT_EQ(stale, &impostor);
    // Slots 0 to 2 are the ones given out so far, so slot 9 gives 0, just as a null pointer does.
    impostor.slot = 9;
    EXPECT_EQ(table.DeleteEntry(stale), 0);
    LeaderboardEntry* empty = nullptr;
    EXPECT_EQ(table.DeleteEntry(empty), 0);
    kept = table.MakeEntryHandle(third);
    table.DeleteEntry(second);
    table.DeleteEntry(third);
    // The board brings an object table of its own, so the range handle depends on the board's
    // lifetime and not on the table above.
    Leaderboard board("weekly", Leaderboard::SORT_TYPE_DESC);
    keptRange = board.GetObjects().MakeRangeHandle(board.GetObjects().NewRangeFromTop(&board, 0, 5));
    EXPECT_EQ(keptRange.GetLimit(), 5);
    LeaderboardRange* range = keptRange.ResolveAny();
    board.GetObjects().DeleteRange(range);
  }
  // Their table is gone: the defaults, no access to freed memory.
  EXPECT_EQ(kept.GetRank(), LeaderboardEntryHandle::kNoValue);
  EXPECT_EQ(keptRange.GetLimit(), -1);
  EXPECT_EQ(keptRange.GetOffset(), -1);
  EXPECT_EQ(keptRange.GetType(), -1);
  EXPECT_EQ(keptRange.GetEntryCount(), -1);
  EXPECT_EQ(keptRange.GetEntryName(), "");
  // A range that is gone reports a load error and not a running load, so code that polls its
  // status does not wait for it.
  EXPECT_EQ(keptRange.GetLoadStatus().status, Loadable::LOAD_ERROR);
  // Calls can be chained on a dead handle: the entry handle it returns gives the defaults in turn.
  EXPECT_EQ(keptRange.GetFirstEntry().GetRank(), LeaderboardEntryHandle::kNoValue);
  const LeaderboardRangeHandle invalid;
  EXPECT_EQ(invalid.GetSlot(), -1);
  EXPECT_FALSE(invalid.HasTable());
  EXPECT_EQ(invalid.GetEntryAtPos(0).GetSlot(), -1);
}

// A member of the wrong type gets its default instead of failing the read. The order is ascending
// unless the text says "desc", and a missing or unusable delivery gives 1.
TEST(Tournament, ReadsItsJsonForm) {
  struct Case {
    const char* why;
    const char* json;
    bool ascending;
    // Integers are taken as they are, even -3. A real number such as 4.5 gives 0, and so does
    // 8589934592: it is not clamped, as a leaderboard score would be.
    int groupSize;
    int delivery;
    const char* type;
  };
  const Case cases[] = {
      {"descending", R"({"type":"weekly","leaderboard":{"name":"b","order":"desc","group_size":4}})", false, 4, 1,
       "weekly"},
      {"ascending", R"({"leaderboard":{"order":"asc","group_size":4.5},"delivery":"kesslin"})", true, 0, 0, ""},
      {"order absent", R"({"leaderboard":{"name":"b"},"delivery":"mail"})", true, 0, 1, ""},
      {"read from nothing", "null", true, 0, 1, ""},
      {"members of the wrong types", R"({"type":[1],"leaderboard":"x","delivery":{},"awards":"x"})", true, 0, 1, ""},
      {"a boolean type reads as text", R"({"type":true,"leaderboard":{"group_size":-3}})", true, -3, 1, "true"},
      {"a group size beyond 32 bits", R"({"leaderboard":{"group_size":8589934592}})", true, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Tournament tournament(nullptr, Parse(c.json));
    EXPECT_EQ(tournament.GetLeaderboardIsAscendent(), c.ascending);
    EXPECT_EQ(tournament.GetGroupSize(), c.groupSize);
    EXPECT_EQ(tournament.GetDelivery(), c.delivery);
    EXPECT_EQ(tournament.GetType(), c.type);
    EXPECT_TRUE(tournament.GetAwards().empty());
  }
}

TEST(Tournament, AwardsAndPercentilesSurviveAReadAndAWrite) {
  Tournament tournament(nullptr, Parse(R"({"type":"t","leaderboard":{"name":"b","order":"desc"},"awards":[
      {"rank_interval":[1,3],"gifts":[{"name":"coins","value":"100"},null,{"name":"car","value":5}],"percentile":12.5},
      {"rank_interval":[4,10],"percentile":"10"},
      {"rank_interval":[11],"percentile":10},
      {"rank_interval":"x","gifts":{"name":"a"}}]})"));
  const std::vector<TournamentAward>& awards = tournament.GetAwards();
  // Stops the test here if the count is wrong, because the lines below index up to 3.
  ASSERT_EQ(awards.size(), 4u);
  EXPECT_EQ(awards[0].GetStartRank(), 1);
  EXPECT_EQ(awards[0].GetEndRank(), 3);
  EXPECT_EQ(awards[0].GetPercentile(), "12.500000");
  ASSERT_EQ(awards[0].Gifts().size(), 2u) << "the null gift is skipped";
  EXPECT_EQ(awards[0].Gifts()[0].GetName(), "coins");
  EXPECT_EQ(awards[0].Gifts()[0].GetValue(), "100");
  EXPECT_EQ(awards[0].Gifts()[1].GetValue(), "") << "a number is not a text";
  EXPECT_EQ(awards[1].GetPercentile(), "10");
  EXPECT_EQ(awards[2].GetPercentile(), "") << "an integer percentile is neither real nor text";
  // The interval [11] has no second element, so the end rank is 0.
  EXPECT_EQ(awards[2].GetEndRank(), 0);
  EXPECT_TRUE(awards[3].Gifts().empty());

  const std::string text = tournament.ToJsonText();
  EXPECT_EQ(text.back(), '\n');
  const Json::Value written = Parse(text);
  EXPECT_EQ(written["type"].asString(), "t");
  EXPECT_EQ(written["leaderboard"]["name"].asString(), "b");
  EXPECT_EQ(written["leaderboard"]["order"].asString(), "desc");
  // The input has neither a group size nor a delivery. They read as 0 and 1, and a write must not
  // turn these defaults into members.
  EXPECT_FALSE(written["leaderboard"].isMember("group_size"));
  EXPECT_FALSE(written.isMember("delivery"));
  const Json::Value& out = written["awards"];
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0]["rank_interval"][1].asUInt(), 3u);
  EXPECT_EQ(out[0]["percentile"].asDouble(), 12.5);
  EXPECT_EQ(out[0]["gifts"][0]["name"].asString(), "coins");
  EXPECT_EQ(out[1]["percentile"].asDouble(), 10.0);
  // Looks at the raw text because asDouble gives the same result for 10 and 10.0.
  EXPECT_NE(text.find("\"percentile\":10,"), std::string::npos) << text;
  EXPECT_FALSE(out[1].isMember("gifts")) << "an award without gifts";
  EXPECT_FALSE(out[2].isMember("percentile"));

  const Tournament empty(nullptr, Parse(R"({"type":"t"})"));
  EXPECT_TRUE(Parse(empty.ToJsonText())["awards"].isNull());
  // Needed beside the null check: indexing a JSON object by a name it lacks also gives null, so
  // only isMember shows that the member was written.
  EXPECT_TRUE(Parse(empty.ToJsonText()).isMember("awards"));
}

// The name is put into the text between quotes, so quotes, backslashes and control characters have
// to be escaped to read back unchanged, and 300 characters must come through uncut.
TEST(Tournament, TheLeaderboardTextIsJsonForAnyName) {
  struct Case {
    const char* why;
    std::string name;
    bool ascending;
  };
  const Case cases[] = {
      {"plain", "weekly", false},
      {"a quote and a backslash", "we\"ek\\ly", true},
      {"300 characters", std::string(300, 'n'), false},
      {"control characters", std::string("a\nb\x01", 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value json;
    json["leaderboard"]["name"] = c.name;
    json["leaderboard"]["order"] = c.ascending ? "asc" : "desc";
    const Tournament tournament(nullptr, json);
    const std::string text = tournament.LeaderboardText();
    const Json::Value read = Parse(text);
    EXPECT_EQ(read["name"].asString(), c.name);
    EXPECT_EQ(read["order"].asString(), c.ascending ? "asc" : "desc");
  }
  Json::Value plain;
  plain["leaderboard"]["name"] = "weekly";
  plain["leaderboard"]["order"] = "desc";
  // Fixes the exact form: name before order, with a space after colons and commas, which
  // ToJsonText does not put there.
  EXPECT_EQ(Tournament(nullptr, plain).LeaderboardText(), R"({"name": "weekly", "order": "desc"})");
}

TEST(Event, ReadsStandardAndCustomMembers) {
  Event event(Parse(R"({"id":"e1","name":"Cup","description":"d","category":"race","start_date":"2026-01-02 03:04:05Z",
      "end_date":"","status":null,"owner":"facebook:9","prize":"car","level":3,"attendees":{"id":"g7"},
      "tournament":{"type":"t","leaderboard":{"name":"b","order":"desc"}}})"));
  EXPECT_EQ(event.GetId(), "e1");
  EXPECT_EQ(event.name, "Cup");
  EXPECT_EQ(event.category, "race");
  // 2026-01-02 03:04:05 in UTC, as seconds since 1970: 1767312000 for midnight plus 11045 for the
  // time of day. An empty date gives -1.
  EXPECT_EQ(event.GetStartTime(), 1767323045);
  EXPECT_EQ(event.GetEndTime(), -1);
  EXPECT_EQ(event.status, "");
  EXPECT_EQ(event.GetAttendeesGroupId(), "g7");
  // Text members that are not standard ones land here and also in the extra JSON. The number under
  // level is found in the extra JSON alone.
  EXPECT_EQ(event.customFields, (std::map<std::string, std::string>{{"prize", "car"}}));
  EXPECT_EQ(event.GetExtra().getMemberNames(), (std::vector<std::string>{"level", "prize"}));
  EXPECT_EQ(event.GetExtra()["level"].asInt(), 3);
  ASSERT_NE(event.GetTournament(), nullptr);
  EXPECT_EQ(event.GetTournament()->GetLeaderboardId(), "b");
  // The tournament points back at the event that holds it.
  EXPECT_EQ(event.GetTournament()->GetEvent(), &event);

  // A text tournament keeps the one there; a missing one gives a fresh, empty one.
  const Tournament* before = event.GetTournament();
  event.groupId = "g1";
  // A second read on the same object shows what is replaced and what is kept. A name of the wrong
  // type is emptied and does not keep "Cup", and the custom fields are built afresh.
  event.Read(Parse(R"({"id":"e1","tournament":"text","name":["not","text"]})"));
  EXPECT_EQ(event.GetTournament(), before);
  EXPECT_EQ(event.name, "");
  EXPECT_EQ(event.groupId, "") << "a read empties the group id";
  EXPECT_TRUE(event.customFields.empty());
  EXPECT_TRUE(event.GetExtra().isMember("level")) << "the extra members of earlier reads stay";
  // From here on the pointer saved in before must not be used, since this read brings a fresh
  // tournament.
  event.Read(Parse(R"({"id":"e1"})"));
  ASSERT_NE(event.GetTournament(), nullptr);
  EXPECT_EQ(event.GetTournament()->GetLeaderboardId(), "");
  EXPECT_TRUE(event.GetTournament()->GetAwards().empty());

  // An array is accepted and gives an event with an empty id.
  Event notAnObject(Parse("[1,2]"));
  EXPECT_EQ(notAnObject.GetId(), "");
}

}  // namespace
}  // namespace socialframework
