// Groups against the loopback social service: reads with their member pages, create, delete,
// join and leave, and the group registry.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "social_framework/group.h"
#include "social_framework/json_fields.h"
#include "social_framework/tests/online/main_player_fixture.h"

namespace socialframework {
namespace {

// Drives Group objects through load, save, join, leave and delete against the loopback social
// service and checks both the events they raise and the requests the service logged. A test
// scripts a list of answers, starts an operation through Wait or by hand, runs frames until the
// group reports, then compares the logged paths, offsets and forms. The script must be set before
// the operation starts, and its order matters where one path is the beginning of another. The last
// two tests need no answers: one feeds parsed JSON straight to Group::Read, the other checks how
// the registry follows groups as they are made, renamed and destroyed.
std::string OneLine(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  // FastWriter ends its text with a newline. Newlines inside JSON strings are already escaped, so
  // this swaps only line ends the writer added and leaves the data as it was.
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

// The body is written to text first and stored as a string, so it is encoded a second time when
// Script writes the whole list. With hold set, the answer stays back until the test calls Release.
Json::Value Scripted(const std::string& path, int status, const Json::Value& body, bool hold = false) {
  Json::Value answer;
  answer["path"] = path;
  answer["status"] = status;
  answer["body"] = OneLine(body);
  if (hold) answer["hold"] = true;
  return answer;
}

// memberCount is a Json::Value so that a case can pass text such as "250" in place of a number. A
// negative `listed` leaves "members" out altogether, while 0 would give an empty array.
Json::Value GroupObject(const std::string& id, const Json::Value& memberCount, int listed) {
  Json::Value group;
  group["id"] = id;
  group["type"] = "group";
  group["name"] = "Racers " + id;
  group["owner"]["credential"] = "facebook:owner1";
  group["membership"] = "owner_approved";
  group["member_count"] = memberCount;
  group["member_limit"] = 500;
  group["colour"] = "red";
  group["rank"] = 3;  // not a string: no custom field
  if (listed >= 0) {
    group["members"] = Json::Value(Json::arrayValue);
    // append returns the new null element, and indexing it by name turns it into an object.
    for (int i = 0; i < listed; ++i) group["members"].append(Json::Value())["credential"] = "facebook:m" + std::to_string(i);
  }
  return group;
}

// A member page of `count` users numbered from `first`.
Json::Value Page(int first, int count) {
  // Consecutive pages need separate numbers, because a group keeps one member per credential:
  // Page(0, 60) then Page(60, 40) gives m0 to m99, 100 distinct members.
  Json::Value page(Json::arrayValue);
  for (int i = 0; i < count; ++i) page.append(Json::Value())["credential"] = "facebook:m" + std::to_string(first + i);
  return page;
}

class GroupsOnline : public MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before the player is used.
    if (HasFatalFailure()) return;
    LogInWithFacebook();
    OnlineService::Get().ClearServices();
  }
  static void Script(const std::vector<Json::Value>& answers) {
    // Starting as an array makes an empty script "[]" instead of null.
    Json::Value list(Json::arrayValue);
    for (const Json::Value& answer : answers) list.append(answer);
    OnlineService::Get().SetServiceAnswers(OneLine(list));
  }
  // The queries of the logged requests of that method and path, in order.
  static std::vector<std::string> Queries(const std::string& method, const std::string& path) {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      // The path must match whole, so a query for a group's own path does not pick up its member
      // pages. A GET carries its parameters in the query, a POST in the form body.
      if (record["method"].asString() == method && record["path"].asString() == path) {
        out.push_back(method == "GET" ? record["query"].asString() : record["body"].asString());
      }
    }
    return out;
  }
  static std::vector<std::string> Offsets(const std::string& groupId) {
    std::vector<std::string> out;
    for (const std::string& query : Queries("GET", "/maravel/groups/" + groupId + "/members")) {
      const size_t at = query.find("offset=");
      // The client leaves a zero offset out.
      out.push_back(at == std::string::npos ? "0" : query.substr(at + 7, query.find('&', at) - at - 7));
    }
    return out;
  }
  // Returns the events seen by the end of the wait, which is an empty list on a timeout, so
  // callers assert the size before they read events[0].
  std::vector<Received> Wait(Storable& object, int32_t event, const std::function<void()>& start,
                             int limitMs = 10000) {
    EventLog objectLog;
    // Listen takes the event as a template argument, so the runtime value has to be turned into
    // one by a branch. Anything but EVENT_SAVED listens for the load.
    if (event == Storable::EVENT_SAVED) {
      objectLog.Listen<Storable::EVENT_SAVED>(object);
    } else {
      objectLog.Listen<Loadable::EVENT_LOADED>(object);
    }
    // The listener is in place before the operation starts, so an event raised inside the call
    // itself is caught too.
    start();
    RunUntil([&] { return !objectLog.events.empty(); }, limitMs);
    // The object outlives this local log and must not keep a pointer to it.
    object.UnregisterListener(&objectLog);
    return objectLog.events;
  }
};

TEST_F(GroupsOnline, ReadsAskMemberPagesOneAfterAnotherUpToTheCount) {
  struct Case {
    const char* why;
    std::string id;
    Json::Value memberCount;
    int listed;                        // members in the group object, -1 for no "members"
    std::vector<int> pageSizes;        // the scripted pages, in order
    std::vector<std::string> offsets;  // the pages asked
    int members;
  };
  // Offsets advance by the page size and not by the members received: after a first page of 60 the
  // next one asked is 100, not 60. Reading goes on while the next offset is below the member
  // count, so 250 asks 0, 100 and 200, and 100 asks only 0.
  const std::vector<Case> cases = {
      {"250 members: three pages", "g250", 250, -1, {100, 100, 50}, {"0", "100", "200"}, 250},
      {"100 members: two pages, the count reached on the first", "g100", 100, -1, {100}, {"0"}, 100},
      {"100 members, the first page short: the second asked", "g100b", 100, -1, {60, 40}, {"0", "100"}, 100},
      {"the object lists them all: no page", "g2", 2, 2, {}, {}, 2},
      {"no members at all: no page", "g0", 0, -1, {}, {}, 0},
      {"pages fall short of the count: ends after the last with what came", "gshort", 250, -1, {100, 100, 30},
       {"0", "100", "200"}, 230},
      {"a count of another type is no count", "gtext", "250", -1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineService::Get().ClearServices();
    std::vector<Json::Value> answers = {Scripted("/maravel/groups/" + c.id, 200, GroupObject(c.id, c.memberCount, c.listed))};
    int first = 0;
    for (const int size : c.pageSizes) {
      answers.push_back(Scripted("/maravel/groups/" + c.id + "/members", 200, Page(first, size)));
      // Keeps the credentials of later pages distinct, or the member count checked below would
      // come out too low.
      first += size;
    }
    // The group's own path is a prefix of its members' path: the object answer goes first.
    Script(answers);
    Group group(c.id);
    const std::vector<Received> events = Wait(group, Loadable::EVENT_LOADED, [&] { group.Load(); }, 60000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].success, 1) << events[0].message;
    EXPECT_EQ(group.GetLoadState(), Loadable::LOADED);
    EXPECT_EQ(Offsets(c.id), c.offsets);
    EXPECT_EQ(group.GetMembers().GetCount(), c.members);
    EXPECT_EQ(group.GetName(), "Racers " + c.id);
    ASSERT_NE(group.GetGroupOwner(), nullptr);
    EXPECT_EQ(group.GetGroupOwner()->GetCredential(), "facebook:owner1");
    EXPECT_EQ(group.GetMembership(), Group::kOwnerApproved);
    EXPECT_EQ(group.GetMemberLimit(), 500);
    EXPECT_EQ(group.GetType(), 0);
    // "type" shows up among the custom fields as well as in GetType, while the numeric "rank" does
    // not.
    const std::map<std::string, std::string> custom = {{"colour", "red"}, {"type", "group"}};
    EXPECT_EQ(group.GetCustomFields(), custom);
  }
}

TEST_F(GroupsOnline, AHugeMemberCountPagesOnlyUpToTheCap) {
  std::vector<Json::Value> answers = {Scripted("/maravel/groups/gmax", 200, GroupObject("gmax", INT_MAX, -1))};
  std::vector<std::string> offsets;
  // The bound is inclusive: the quotient is 100, so k runs from 0 to 100 and the last page asked
  // starts at offset 10000. Each page holds a single new member, which shows that short pages do
  // not end the read and makes the final count 101.
  for (int k = 0; k <= GroupRegistry::kDefaultMemberCountCap / Group::kMembersPerPage; ++k) {
    answers.push_back(Scripted("/maravel/groups/gmax/members", 200, Page(k, 1)));
    offsets.push_back(std::to_string(k * 100));
  }
  // Asking for a 102nd page would get this refusal and turn the load into a failure.
  answers.push_back(Scripted("/maravel/groups/gmax/members", 500, Json::Value("{}")));  // one page too many
  Script(answers);
  Group group("gmax");
  const std::vector<Received> events = Wait(group, Loadable::EVENT_LOADED, [&] { group.Load(); }, 100000);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1) << "the read ends after the last page with what came";
  EXPECT_EQ(Offsets("gmax"), offsets);
  EXPECT_EQ(offsets.size(), 101u);
  EXPECT_EQ(group.GetMembers().GetCount(), 101);
}

TEST_F(GroupsOnline, TheNextPageWaitsForTheAnswerOfThePrevious) {
  Script({Scripted("/maravel/groups/gh", 200, GroupObject("gh", 250, -1)),
          Scripted("/maravel/groups/gh/members", 200, Page(0, 100), true),
          Scripted("/maravel/groups/gh/members", 200, Page(100, 100)),
          Scripted("/maravel/groups/gh/members", 200, Page(200, 50))});
  Group group("gh");
  EventLog groupLog;
  groupLog.Listen<Loadable::EVENT_LOADED>(group);
  group.Load();
  RunUntil([] { return Offsets("gh").size() == 1; });
  // Gives the group thirty frames of 33 in which it could wrongly ask for the next page while the
  // first answer is held.
  for (int frame = 0; frame < 30; ++frame) Framework::Update(33);
  EXPECT_EQ(Offsets("gh"), std::vector<std::string>({"0"})) << "nothing more asked while the first page is out";
  EXPECT_EQ(group.GetLoadState(), Loadable::LOADING);
  OnlineService::Get().Release();
  RunUntil([&] { return !groupLog.events.empty(); });
  EXPECT_EQ(Offsets("gh"), std::vector<std::string>({"0", "100", "200"}));
  EXPECT_EQ(group.GetMembers().GetCount(), 250);
  // groupLog is declared after the group and so is destroyed first; it has to be taken off before
  // that.
  group.UnregisterListener(&groupLog);
}

TEST_F(GroupsOnline, FailedReadsAndPagesGiveTheirTexts) {
  struct Case {
    const char* why;
    std::vector<Json::Value> answers;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the group object refused", {Scripted("/maravel/groups/gf", 404, Json::Value("404"))}, Group::kLoadFailed},
      {"a member page refused",
       {Scripted("/maravel/groups/gf", 200, GroupObject("gf", 250, -1)),
        Scripted("/maravel/groups/gf/members", 200, Page(0, 100)),
        Scripted("/maravel/groups/gf/members", 500, Json::Value("{}"))},
       Group::kMembersFailed},
  };
  // In the second case 100 members have already arrived when the next page is refused, so the zero
  // count below shows that a partial list is not kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineService::Get().ClearServices();
    Script(c.answers);
    Group group("gf");
    const std::vector<Received> events = Wait(group, Loadable::EVENT_LOADED, [&] { group.Load(); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].success, 0);
    EXPECT_EQ(group.GetLoadStatus().errorText, c.message);
    EXPECT_EQ(group.GetLoadState(), Loadable::LOAD_ERROR);
    EXPECT_EQ(group.GetMembers().GetCount(), 0) << "members of a failed read are dropped";
  }
}

TEST_F(GroupsOnline, AGroupDestroyedWhileAPageIsOutIsNotCalled) {
  Script({Scripted("/maravel/groups/gd", 200, GroupObject("gd", 250, -1)),
          Scripted("/maravel/groups/gd/members", 200, Page(0, 100), true)});
  auto group = std::make_unique<Group>("gd");
  group->Load();
  RunUntil([] { return Offsets("gd").size() == 1; });
  // The group goes while its page request is still open. The answer released next must find nobody
  // to call, and no request for offset 100 may follow.
  group.reset();
  OnlineService::Get().Release();
  RunUntil([] { return CallbackQueue::GetPendingCount() == 0; });
  EXPECT_EQ(Offsets("gd").size(), 1u);
}

TEST_F(GroupsOnline, CreateJoinLeaveAndDeleteReportAsSaves) {
  Group group("gnew");
  group.SetName("Night Racers");
  group.SetCategory("racing");
  group.SetDescription("after dark");
  group.SetMembership(Group::kPrivate);
  group.SetMemberLimit(40);
  group.GetCustomFields()["colour"] = "blue";
  // The custom field was written through a returned reference, which the group cannot notice, so
  // it is marked by hand before the save.
  group.MarkUnsaved();
  std::vector<Received> events = Wait(group, Storable::EVENT_SAVED, [&] { group.Save(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1) << events[0].message;
  ASSERT_EQ(Queries("POST", "/maravel/groups").size(), 1u);
  const std::string form = Queries("POST", "/maravel/groups")[0];
  // Only the first word of the name is looked for, so the check does not depend on how the form
  // encodes the blank.
  for (const char* part : {"name=Night", "group_id=gnew", "category=racing", "membership=private", "colour=blue"}) {
    EXPECT_NE(form.find(part), std::string::npos) << part << " in " << form;
  }
  EXPECT_EQ(group.GetId(), "gnew") << "the id stays the creator's";

  struct Step {
    const char* why;
    int32_t (Group::*run)();
    bool success;
    std::string message;
    std::string path;
  };
  // The order matters: the first three steps succeed and end by deleting the group, so the same
  // three calls then fail for want of it.
  const std::vector<Step> steps = {
      {"join", &Group::JoinGroup, true, "", "/maravel/groups/gnew/members"},
      {"leave", &Group::LeaveGroup, true, "", "/maravel/groups/gnew/members/me/delete"},
      {"delete", &Group::Delete, true, "", "/maravel/groups/gnew/delete"},
      {"join a deleted group", &Group::JoinGroup, false, Group::kJoinFailed, "/maravel/groups/gnew/members"},
      {"leave a deleted group", &Group::LeaveGroup, false, Group::kLeaveFailed,
       "/maravel/groups/gnew/members/me/delete"},
      {"delete a deleted group", &Group::Delete, false, Group::kDeleteFailed, "/maravel/groups/gnew/delete"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    // The graph keeps the group between steps: the log is not cleared.
    const size_t before = Queries("POST", step.path).size();
    // Starts at -1 so that the 0 must come from the call. The steps that fail return 0 as well;
    // their failure is told only by the event and the save status.
    int32_t immediate = -1;
    events = Wait(group, Storable::EVENT_SAVED, [&] { immediate = (group.*step.run)(); });
    EXPECT_EQ(immediate, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].success, step.success ? 1 : 0);
    if (!step.success) {
      EXPECT_EQ(group.GetSaveStatus().errorText, step.message);
    }
    EXPECT_EQ(Queries("POST", step.path).size(), before + 1);
  }

  // A create the service refuses.
  OnlineService::Get().ClearServices();
  Script({Scripted("/maravel/groups", 500, Json::Value("{}"))});
  group.MarkUnsaved();
  events = Wait(group, Storable::EVENT_SAVED, [&] { group.Save(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(group.GetSaveStatus().errorText, Group::kCreateFailed);
}

TEST_F(GroupsOnline, ReadingTakesOnlyWhatFits) {
  struct Case {
    const char* why;
    const char* json;
    int32_t type;
    int32_t membership;
    bool owner;
    int32_t members;
    int32_t memberCount;
  };
  // A value of the wrong type reads as if it were absent: a "type" of 7 gives 1, a "membership" of
  // 3 gives kOpen, and a text "member_count" gives 0. In the fourth case five elements leave one
  // member, since three have no credential string and the other two are equal, yet the member
  // count stays at the 2 the object states.
  const std::vector<Case> cases = {
      {"an unknown membership text is open", R"({"type":"group","membership":"invite_only"})", 0, Group::kOpen,
       false, 0, 0},
      {"each membership text", R"({"type":"clan","membership":"member_approved"})", 1, Group::kMemberApproved, false,
       0, 0},
      {"wrong types are missing members",
       R"({"type":7,"membership":3,"owner":"facebook:x","members":{"credential":"a"},"member_count":"9"})", 1,
       Group::kOpen, false, 0, 0},
      {"member elements without a credential string are skipped",
       R"({"type":"group","owner":{"credential":"facebook:o"},"members":[{"credential":"facebook:a"},
          {"credential":5},"x",null,{"credential":"facebook:a"}],"member_count":2})",
       0, Group::kOpen, true, 1, 2},
      {"not an object", "[1,2]", 1, Group::kOpen, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value value;
    ASSERT_TRUE(ParseJson(c.json, value));
    // A new group for each case, so that no value read earlier can pass for a default.
    Group group("gread");
    group.Read(value);
    EXPECT_EQ(group.GetType(), c.type);
    EXPECT_EQ(group.GetMembership(), c.membership);
    EXPECT_EQ(group.GetGroupOwner() != nullptr, c.owner);
    EXPECT_EQ(group.GetMembers().GetCount(), c.members);
    EXPECT_EQ(group.GetMemberCount(), c.memberCount);
  }
}

TEST_F(GroupsOnline, TheRegistryFindsTheLastGroupOfAnId) {
  GroupRegistry* registry = GroupRegistry::GetInstance();
  ASSERT_NE(registry, nullptr);
  auto first = std::make_unique<Group>("same");
  auto second = std::make_unique<Group>("same");
  EXPECT_EQ(registry->Find("same"), second.get());
  // The entry belongs to the id and not to one group: it named `second`, yet destroying `first`
  // removes it. `second` lives on but cannot be found until SetId enters it under a new id.
  first.reset();
  EXPECT_EQ(registry->Find("same"), nullptr) << "destroying either removes the entry";
  second->SetId("moved");
  EXPECT_EQ(registry->Find("moved"), second.get());
  // A change of id also marks the group as having something to save.
  EXPECT_EQ(second->GetSaveStatus().status, Storable::UNSAVED);
  second.reset();
  EXPECT_EQ(registry->Find("moved"), nullptr);
}

}  // namespace
}  // namespace socialframework
