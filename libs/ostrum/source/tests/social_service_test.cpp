/*
 * Calls the social API of an initialised client and compares what the loopback service logged, and
 * what the caller got back, with tables of expected values. Most operations come in two forms, one
 * with explicit arguments and one taking an OstrumRequest, and both can run at once or be queued.
 * RunWire sends each table row in both modes, while later tests cover scopes, refused values,
 * parsing of answers, downloads, service lookup, cancelling and threads. Queued calls report
 * through Completion::Record, so a test waits on its Completion before it reads the log or the
 * output lists. The service keeps a log and a graph of groups, events and connections, which makes
 * the order of calls within a test matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "libs/ostrum/source/tests/services_fixture.h"
#include "libs/zkwebtools/trace.h"

namespace ostrum::testing {
namespace {

// The account type handed to nearly every call, kept this short so that a table row fits on a line
// or two.
constexpr int32_t A = kAnonymous;

// Holds the output targets that queued calls write to after the call itself has returned. As
// members they outlive such calls: TearDown shuts the client down before the fixture is destroyed.
class Social : public Services {
 protected:
  Ostrum_Maravel& Api() { return client->GetMaravelApi(); }

  // A request form's call, queued with the shared completion when asked.
  void Queue(OstrumRequest& request, bool async) {
    // The request form has no mode argument: a callback set on the request makes it queued, and
    // without one the call runs before it returns.
    if (async) request.SetCallback(&Completion::Record, &completion);
  }
  // The explicit forms take mode, callback and data as separate arguments, so an immediate row
  // passes null for the last two. Done and Data must get the same flag, since Record casts its
  // data pointer without checking it.
  Callback Done(bool async) { return async ? &Completion::Record : nullptr; }
  void* Data(bool async) { return async ? &completion : nullptr; }

  struct WireCase {
    const char* why;
    // The row does not fix the mode. It receives the flag from RunWire and passes it on, so one
    // row serves both runs.
    std::function<int32_t(bool async)> call;
    const char* method;
    const char* path;
    // Starts with its own "&", since it is compared with everything behind the token. An empty
    // string means that nothing but the token was sent.
    const char* params;  // after the token
  };

  // Every row immediately and then queued: the same one request on the wire each time.
  void RunWire(const std::vector<WireCase>& cases) {
    for (const WireCase& c : cases) {
      for (bool async : {false, true}) {
        SCOPED_TRACE(std::string(c.why) + (async ? " (queued)" : ""));
        // The log and the completion list keep growing from row to row, so each run is measured
        // against the counts taken just before it.
        const size_t before = Sent();
        const size_t done = completion.Count();
        const int32_t result = c.call(async);
        // For a queued call the return value says only that it was accepted, and the log may be
        // read once its completion has arrived. An immediate result is not checked, because the
        // service may well answer 404, as it does for joining a group it does not know, and only
        // the sent request matters here.
        if (async) {
          EXPECT_EQ(result, 0);
          completion.WaitFor(done + 1);
        }
        // Exactly one more entry: fetching a token goes to the authentication service and does not
        // show in this log. The assertion is fatal because Last would otherwise describe the
        // request of an earlier row.
        ASSERT_EQ(Sent(), before + 1);
        const Json::Value record = Last();
        EXPECT_EQ(record["method"].asString(), c.method);
        EXPECT_EQ(record["path"].asString(), c.path);
        // Searching backwards from position 0 finds the text only at the very start, so this is a
        // prefix test. The rest of the token differs from run to run and is cut off by AfterToken
        // before the comparison below.
        EXPECT_EQ(Params(record).rfind("access_token=AT-", 0), 0u) << Params(record);
        EXPECT_EQ(AfterToken(Params(record)), c.params);
      }
    }
  }

  // Shared by all rows of a test and never emptied, so a wait must always be for the earlier count
  // plus the calls just queued.
  Completion completion;
  SocialList list;
  std::string text;
};

// Holds nothing but the account type, so a row built on it shows what the operation does when its
// other keys are absent. Returned by value, which keeps keys set by one row out of the next.
OstrumRequest Signed() {
  OstrumRequest request;
  request["accountType"] = A;
  return request;
}

// ---- The wire, one table per family of operations

TEST_F(Social, ConnectionsAndAccountsWire) {
  // In the explicit forms a credential is built from a type and a user name: type 0 with "123"
  // becomes facebook:123, and the colon is sent as %3A. Connection type 0 is written as friend and
  // 1 as neighbor. Optional texts that are empty, such as the requester here, are left out rather
  // than sent with an empty value.
  Ostrum_Maravel& api = Api();
  RunWire({
      {"a friend without approval: the target credential encoded",
       [&](bool q) { return api.AddConnection(A, 0, 0, "123", "", "False", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/connections/friend", "&target_credential=facebook%3A123&required_approval=False"},
      {"a neighbour with a requester, no approval sent",
       [&](bool q) { return api.AddConnection(A, 1, 0, "123", "req", "", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/connections/neighbor", "&target_credential=facebook%3A123&requester_credential=req"},
      {"request form add, optional texts absent", [&](bool q) {
         // An absent optional key has the same effect as an empty optional text in the explicit
         // form: its parameter is not sent. The credential is given whole here, not as a type and
         // a user name.
         OstrumRequest r = Signed();
         r["connection_type"] = 0;
         r["target_credential"] = "facebook:123";
         Queue(r, q);
         return api.AddConnection(r);
       }, "POST", "/maravel/accounts/me/connections/friend", "&target_credential=facebook%3A123"},
      {"removal names the target in the path",
       [&](bool q) { return api.RemoveConnection(A, 1, 0, "123", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/connections/neighbor/facebook%3A123/delete", ""},
      {"an empty target user name still names the type",
       [&](bool q) { return api.RemoveConnection(A, 0, 0, "", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/connections/friend/facebook%3A/delete", ""},
      {"request form removal with an empty credential drops its piece", [&](bool q) {
         // The request form takes the credential as it stands, so an empty one removes its path
         // piece and leaves friend/delete. The explicit row above still writes facebook%3A for an
         // empty user name, because the type is put in front of it.
         OstrumRequest r = Signed();
         r["connection_type"] = 0;
         r["target_credential"] = "";
         Queue(r, q);
         return api.RemoveConnection(r);
       }, "POST", "/maravel/accounts/me/connections/friend/delete", ""},
      {"check", [&](bool q) { return api.CheckConnection(A, 0, 0, "123", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/connections/friend/facebook%3A123", ""},
      {"import connections: the secret in the body",
       [&](bool q) { return api.ImportConnections(A, &list, 0, 0, "u1", "tok", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/connections/friend/import", "&from_credential=facebook%3Au1&secret=tok"},
      {"import an account's friends",
       [&](bool q) { return api.ImportAccount(A, &list, 0, "u1", "tok", "friends", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/import/friends", "&from_credential=facebook%3Au1&secret=tok"},
      {"an empty import type drops its piece",
       [&](bool q) { return api.ImportAccount(A, &list, 0, "u1", "tok", "", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/import", "&from_credential=facebook%3Au1&secret=tok"},
      {"list: offset before limit, then game and online",
       [&](bool q) { return api.GetConnections(A, 0, &list, 10, 20, "mygame", true, 0, q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/connections/friend", "&offset=20&limit=10&game=mygame&online=1"},
      {"list: zero paging and online false send nothing",
       [&](bool q) { return api.GetConnections(A, 0, &list, 0, 0, "mygame", false, 0, q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/connections/friend", "&game=mygame"},
      {"list: seconds since the last login",
       [&](bool q) { return api.GetConnections(A, 1, &list, 0, 0, "", false, 60, q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/connections/neighbor", "&seconds_since_last_login=60"},
      {"request form list, unsigned paging", [&](bool q) {
         // The values are stored as unsigned here and as int elsewhere, and both must produce the
         // same digits. The order in which keys are set has no influence on the order sent: game
         // is set first but follows offset and limit.
         OstrumRequest r = Signed();
         r["connection_type"] = 0;
         r["game"] = "mygame";
         r["offset"] = 20u;
         r["limit"] = 10u;
         r["online"] = true;
         Queue(r, q);
         return api.GetConnections(r);
       }, "GET", "/maravel/accounts/me/connections/friend", "&offset=20&limit=10&game=mygame&online=1"},
      {"received requests of one kind",
       [&](bool q) { return api.GetRequests(A, &list, 0, 10, 0, "", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/requests/connection_approval", "&limit=10"},
      {"every kind: no piece; offset and status",
       [&](bool q) { return api.GetRequests(A, &list, 3, 0, 20, "pending", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/requests", "&offset=20&status=pending"},
      {"request form with the account type alone", [&](bool q) {
         // Without a request_type the path ends at requests, just as value 3 does in the explicit
         // form above.
         OstrumRequest r = Signed();
         Queue(r, q);
         return api.GetRequests(r);
       }, "GET", "/maravel/accounts/me/requests", ""},
      {"sent requests: the type after the paging",
       [&](bool q) { return api.GetSentRequests(A, &list, 2, 10, 20, q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/requests/sent", "&offset=20&limit=10&request_type=group_invitation"},
      {"sent requests of every kind",
       [&](bool q) { return api.GetSentRequests(A, &list, 3, 0, 0, q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/requests/sent", ""},
      {"accept: the id encoded", [&](bool q) { return api.AcceptRequest(A, "r 1", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/requests/r%201/accept", ""},
      {"reject", [&](bool q) { return api.RejectRequest(A, "r2", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/requests/r2/reject", ""},
      {"ignore", [&](bool q) { return api.IgnoreRequest(A, "r2", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/requests/r2/ignore", ""},
      {"cancel a sent request without an id", [&](bool q) { return api.CancelSentRequest(A, "", q, Done(q), Data(q)); },
       "POST", "/maravel/accounts/me/requests/sent/cancel", ""},
      {"account: the country alone", [&](bool q) { return api.SetAccountInfo(A, "", "", "FR", q, Done(q), Data(q)); },
       "POST", "/maravel/accounts/me", "&country=FR"},
      {"account: name, language, country",
       [&](bool q) { return api.SetAccountInfo(A, "Ann", "en", "FR", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me", "&name=Ann&language=en&country=FR"},
      {"request form status line, empty", [&](bool q) {
         // The key is present but empty, and still no status_line parameter goes out, so the
         // request carries the token alone.
         OstrumRequest r = Signed();
         r["status_line"] = "";
         Queue(r, q);
         return api.SetStatusLine(r);
       }, "POST", "/maravel/accounts/me/status_line", ""},
      {"status line", [&](bool q) { return api.SetStatusLine(A, "on the road", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/status_line", "&status_line=on%20the%20road"},
      {"account details of another account",
       [&](bool q) { return api.GetAccountInfo(A, &list, 0, "bob", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/facebook%3Abob", ""},
      {"request form details of me", [&](bool q) {
         // The credential me is used as the path piece unchanged. The explicit row above builds
         // facebook%3Abob from a type and a name.
         OstrumRequest r = Signed();
         r["credential"] = "me";
         Queue(r, q);
         return api.GetAccountInfo(r);
       }, "GET", "/maravel/accounts/me", ""},
  });
}

// Covers the texts behind the numbers: membership 0 to 3 is open, owner_approved, private and
// member_approved, and group type 0 or 1 is group or clan. A creation sends the type and an
// optional group_id as parameters, while an update puts the id into the path and sends no type. A
// member limit of 0 means no limit parameter.
TEST_F(Social, GroupsAndMembersWire) {
  Ostrum_Maravel& api = Api();
  // An entry with an empty value leaves a single "&" and loses its name, so these two become
  // "&color=red&". The expected texts below end in that lone "&" on purpose.
  const SocialParams extra = {{"color", "red"}, {"motto", ""}};
  // The container hands its entries out in name order, so note comes before role although it is
  // listed second. The empty note yields "&" and role yields "&role=admin", which together make
  // "&&role=admin".
  const SocialParams attributes = {{"role", "admin"}, {"note", ""}};
  RunWire({
      {"creation with the name and category alone",
       [&](bool q) { return api.CreateGroup(A, &list, 0, "Racers", "fun", "", 0, "", 0, nullptr, q, Done(q), Data(q)); },
       "POST", "/maravel/groups", "&name=Racers&category=fun&membership=open&type=group"},
      {"a member limit right after the category",
       [&](bool q) { return api.CreateGroup(A, &list, 0, "Racers", "fun", "", 25, "", 0, nullptr, q, Done(q), Data(q)); },
       "POST", "/maravel/groups", "&name=Racers&category=fun&member_limit=25&membership=open&type=group"},
      {"a clan with extra parameters, the empty one a lone \"&\"",
       [&](bool q) { return api.CreateGroup(A, &list, 1, "R", "c", "d", 0, "g9", 3, &extra, q, Done(q), Data(q)); },
       "POST", "/maravel/groups",
       "&name=R&category=c&description=d&group_id=g9&membership=member_approved&type=clan&color=red&"},
      {"request form creation: type and extra parameters", [&](bool q) {
         // Without a group_id, description or member limit none of these is sent. Type 1 becomes
         // clan and membership 1 becomes owner_approved.
         OstrumRequest r = Signed();
         r["name"] = "R";
         r["category"] = "c";
         r["type"] = 1u;
         r["membership"] = 1;
         // The additional parameters are kept apart from the named keys and are appended behind
         // everything else, after the type.
         r.SetAdditionalParams(extra);
         Queue(r, q);
         return api.CreateGroup(r);
       }, "POST", "/maravel/groups", "&name=R&category=c&membership=owner_approved&type=clan&color=red&"},
      {"update: no type, no group id parameter",
       [&](bool q) { return api.UpdateGroup(A, &list, "R", "c", "", 0, "g1", 2, nullptr, q, Done(q), Data(q)); },
       "POST", "/maravel/groups/g1", "&name=R&category=c&membership=private"},
      {"update with an empty group id",
       [&](bool q) { return api.UpdateGroup(A, &list, "R", "c", "", 0, "", 0, nullptr, q, Done(q), Data(q)); }, "POST",
       "/maravel/groups", "&name=R&category=c&membership=open"},
      {"request form update without membership or limit", [&](bool q) {
         // An absent membership is not skipped like other absent keys: it is sent as open, the
         // same as value 0. A caller who changes only the name thus also sends a membership.
         OstrumRequest r = Signed();
         r["name"] = "R";
         r["category"] = "c";
         r["group_id"] = "g1";
         Queue(r, q);
         return api.UpdateGroup(r);
       }, "POST", "/maravel/groups/g1", "&name=R&category=c&membership=open"},
      {"delete", [&](bool q) { return api.DeleteGroup(A, "g1", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/g1/delete", ""},
      {"delete without an id", [&](bool q) { return api.DeleteGroup(A, "", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/delete", ""},
      {"read one", [&](bool q) { return api.GetGroup(A, &list, "g1", q, Done(q), Data(q)); }, "GET",
       "/maravel/groups/g1", ""},
      {"list without paging", [&](bool q) { return api.ListGroups(A, &list, "", 0, 0, q, Done(q), Data(q)); }, "GET",
       "/maravel/groups", ""},
      {"list with a category and paging",
       [&](bool q) { return api.ListGroups(A, &list, "fun", 10, 20, q, Done(q), Data(q)); }, "GET", "/maravel/groups",
       "&category=fun&offset=20&limit=10"},
      {"set a field", [&](bool q) { return api.SetGroupField(A, &list, "g1", "score", "5", q, Done(q), Data(q)); },
       "POST", "/maravel/groups/g1/fields/score", "&object=5"},
      {"decrease a field",
       [&](bool q) { return api.ModifyGroupField(A, &list, 1, "g1", "score", "5", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/g1/fields/score", "&object=5&operation=dec"},
      {"a field read without a group id drops \"/groups/\"",
       [&](bool q) { return api.GetGroupField(A, &text, "", "score", q, Done(q), Data(q)); }, "GET",
       "/maravel/fields/score", ""},
      {"join", [&](bool q) { return api.JoinGroup(A, "g1", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/g1/members", "&credential=me"},
      {"join without a group id", [&](bool q) { return api.JoinGroup(A, "", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/members", "&credential=me"},
      {"add another account", [&](bool q) { return api.AddGroupMember(A, "g1", 0, "bob", q, Done(q), Data(q)); },
       "POST", "/maravel/groups/g1/members", "&credential=facebook%3Abob"},
      {"remove another account", [&](bool q) { return api.RemoveGroupMember(A, "g1", 0, "bob", q, Done(q), Data(q)); },
       "POST", "/maravel/groups/g1/members/facebook%3Abob/delete", ""},
      {"leave", [&](bool q) { return api.LeaveGroup(A, "g1", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/g1/members/me/delete", ""},
      {"request form removal with an empty credential", [&](bool q) {
         OstrumRequest r = Signed();
         r["group_id"] = "g1";
         r["credential"] = "";
         Queue(r, q);
         return api.RemoveGroupMember(r);
       }, "POST", "/maravel/groups/g1/delete", ""},
      {"member attributes in name order, the empty one a lone \"&\"",
       [&](bool q) { return api.UpdateGroupMember("g1", &attributes, A, 0, "bob", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/g1/members/facebook%3Abob", "&&role=admin"},
      {"no attributes", [&](bool q) { return api.UpdateGroupMember("g1", nullptr, A, 0, "bob", q, Done(q), Data(q)); },
       "POST", "/maravel/groups/g1/members/facebook%3Abob", ""},
      {"members: the limit alone", [&](bool q) { return api.GetGroupMembers(A, &list, "g1", 10, 0, q, Done(q), Data(q)); },
       "GET", "/maravel/groups/g1/members", "&limit=10"},
      {"members: offset before limit",
       [&](bool q) { return api.GetGroupMembers(A, &list, "g1", 10, 20, q, Done(q), Data(q)); }, "GET",
       "/maravel/groups/g1/members", "&offset=20&limit=10"},
      {"one member", [&](bool q) { return api.GetGroupMember(A, &list, "g1", 0, "bob", q, Done(q), Data(q)); }, "GET",
       "/maravel/groups/g1/members/facebook%3Abob", ""},
  });
}

TEST_F(Social, EventsWallsAndTrophiesWire) {
  Ostrum_Maravel& api = Api();
  // The empty entry comes first this time. Behind "&tournament=t" it adds a bare "&", and b adds
  // "&b=2", hence the expected "t&&b=2".
  const SocialParams extra = {{"a", ""}, {"b", "2"}};
  RunWire({
      {"creation without description or group",
       [&](bool q) {
         // The empty description and group id are left out. The tournament text is sent as given
         // but encoded, so the two braces become %7B%7D.
         return api.CreateEvent(A, &list, "Cup", "", "fun", "2030-01-01", "2030-01-02", "", "{}", nullptr, q, Done(q),
                                Data(q));
       },
       "POST", "/maravel/events",
       "&name=Cup&category=fun&start_date=2030-01-01&end_date=2030-01-02&tournament=%7B%7D"},
      {"extra parameters after the tournament: two \"&\" in a row",
       [&](bool q) { return api.CreateEvent(A, &list, "Cup", "d", "", "", "", "g1", "t", &extra, q, Done(q), Data(q)); },
       "POST", "/maravel/events", "&name=Cup&description=d&group_id=g1&tournament=t&&b=2"},
      {"request form update without a tournament", [&](bool q) {
         // The description is present but empty and the tournament key is missing, and neither is
         // sent. The event id goes into the path and does not appear among the parameters.
         OstrumRequest r = Signed();
         r["event_id"] = "e1";
         r["name"] = "Cup";
         r["description"] = "";
         r["category"] = "fun";
         r["start_date"] = "s";
         r["end_date"] = "e";
         Queue(r, q);
         return api.UpdateEvent(r);
       }, "POST", "/maravel/events/e1", "&name=Cup&category=fun&start_date=s&end_date=e"},
      {"update with an empty event id",
       [&](bool q) { return api.UpdateEvent(A, &list, "", "Cup", "", "", "", "", "", "", nullptr, q, Done(q), Data(q)); },
       "POST", "/maravel/events", "&name=Cup"},
      {"delete", [&](bool q) { return api.DeleteEvent(A, "e1", q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/delete", ""},
      {"delete without an id", [&](bool q) { return api.DeleteEvent(A, "", q, Done(q), Data(q)); }, "POST",
       "/maravel/events/delete", ""},
      {"read one", [&](bool q) { return api.GetEvent(A, &list, "e1", q, Done(q), Data(q)); }, "GET",
       "/maravel/events/e1", ""},
      {"read several (request form only)", [&](bool q) {
         // The ids travel as one comma-separated text in a single parameter, so the comma is
         // encoded as %2C and not repeated as separate parameters.
         OstrumRequest r = Signed();
         r["event_ids"] = "e1,e2";
         Queue(r, q);
         return api.GetEvents(r);
       }, "GET", "/maravel/events", "&event_ids=e1%2Ce2"},
      {"search: no offset",
       [&](bool q) { return api.SearchEvents(A, &list, "fun", "", "", 20, 0, q, Done(q), Data(q)); }, "GET",
       "/maravel/events", "&category=fun&limit=20"},
      {"search: offset before limit",
       [&](bool q) { return api.SearchEvents(A, &list, "fun", "open", "cup", 20, 40, q, Done(q), Data(q)); }, "GET",
       "/maravel/events", "&category=fun&status=open&keywords=cup&offset=40&limit=20"},
      {"request form tournament without delivery: kesslin", [&](bool q) {
         // This operation reads its id from eventId, while the update above uses event_id. A
         // missing delivery is not left out but sent as kesslin.
         OstrumRequest r = Signed();
         r["eventId"] = "e1";
         r["event_type"] = "t";
         r["leaderboard"] = "lb";
         Queue(r, q);
         return api.SetEventTournament(r);
       }, "POST", "/maravel/events/e1/tournament", "&type=t&leaderboard=lb&delivery=kesslin"},
      {"tournament delivered on demand",
       [&](bool q) { return api.SetEventTournament(A, &list, "e1", "t", "lb", 1, q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/tournament", "&type=t&leaderboard=lb&delivery=on_demand"},
      {"awards: start rank 0 not sent",
       [&](bool q) { return api.SetEventAwards(A, "e1", 0, 10, "g", "", q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/awards", "&end_rank=10&gifts=g"},
      {"awards: no ranks", [&](bool q) { return api.SetEventAwards(A, "e1", 0, 0, "g", "0.5", q, Done(q), Data(q)); },
       "POST", "/maravel/events/e1/awards", "&gifts=g&percentile=0.5"},
      {"delete awards from a rank: the rank in the path",
       [&](bool q) { return api.DeleteEventAwards(A, "e1", 5, q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/awards&start_rank=5/delete", ""},
      {"delete every award", [&](bool q) { return api.DeleteEventAwards(A, "e1", 0, q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/awards/delete", ""},
      {"claim without an event id", [&](bool q) { return api.ClaimEventAward(A, &list, "", q, Done(q), Data(q)); },
       "POST", "/maravel/awards/me", ""},
      {"claim for a participant",
       [&](bool q) { return api.ClaimParticipantAward(A, &list, "e1", "p1", q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/participants/p1/award", ""},
      {"claim for no participant",
       [&](bool q) { return api.ClaimParticipantAward(A, &list, "e1", "", q, Done(q), Data(q)); }, "POST",
       "/maravel/events/e1/award", ""},
      {"post on a group's wall",
       [&](bool q) { return api.PostOnWall(A, 1, "g1", "hello", "en", q, Done(q), Data(q)); }, "POST",
       "/maravel/groups/g1/wall", "&text=hello&language=en"},
      {"vote on an account wall's activity",
       [&](bool q) { return api.VoteOnWallActivity(A, 0, "acc7", "a9", "", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/acc7/wall/a9/vote", ""},
      {"a game object's wall, nothing but the token",
       [&](bool q) { return api.GetWall(A, &list, 3, "o1", "", "", q, Done(q), Data(q)); }, "GET",
       "/maravel/game_objects/o1/wall", ""},
      {"an event's wall, sorted, in a language",
       [&](bool q) { return api.GetWall(A, &list, 2, "e1", "new", "fr", q, Done(q), Data(q)); }, "GET",
       "/maravel/events/e1/wall", "&sort_type=new&language=fr"},
      {"the feed of me for an empty user name",
       [&](bool q) { return api.GetActivityFeed(A, &list, 0, 0, "", "", "", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/feed", ""},
      {"the feed of me for the user name me, a negative connection type",
       [&](bool q) { return api.GetActivityFeed(A, &list, -1, 0, "me", "", "", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/me/feed", ""},
      {"another account's feed: sort type before language",
       [&](bool q) { return api.GetActivityFeed(A, &list, 2, 0, "bob", "en", "top", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/facebook%3Abob/feed", "&sort_type=top&language=en&connection_type=2"},
      {"request form feed with an empty credential", [&](bool q) {
         // With the key present and empty the whole accounts piece disappears and the path is just
         // feed. The explicit form differs: there an empty user name stands for me and gives
         // accounts/me/feed.
         OstrumRequest r = Signed();
         r["credential"] = "";
         Queue(r, q);
         return api.GetActivityFeed(r);
       }, "GET", "/maravel/feed", ""},
      {"award a trophy to me", [&](bool q) { return api.AwardTrophy(A, "t1", q, Done(q), Data(q)); }, "POST",
       "/maravel/accounts/me/trophies", "&trophy_id=t1"},
      {"trophies of an empty user name",
       [&](bool q) { return api.GetTrophies(A, &list, 0, "", "racer", q, Done(q), Data(q)); }, "GET",
       "/maravel/accounts/facebook%3A/trophies", "&game=racer"},
  });
}

// The social networks' access tokens travel in the body of the imports: the trace's redaction of
// that very body keeps neither them nor the access token.
TEST_F(Social, ImportSecretsAreRedactedInTheTrace) {
  // The secret is a text of its own in each of the two calls, so a failure shows which import let
  // it through.
  ASSERT_EQ(Api().ImportConnections(A, &list, 0, 0, "u1", "s3cr3t", false, nullptr, nullptr), 0);
  // Works on the body as the service logged it, so the check covers the parameter names and the
  // encoding that are really sent.
  const std::string connections = zkwebtools::RedactParameters(Params(Last()));
  ASSERT_EQ(Api().ImportAccount(A, &list, 0, "u1", "t0ken", "profile", false, nullptr, nullptr), 0);
  const std::string account = zkwebtools::RedactParameters(Params(Last()));
  // Both bodies are searched for both secrets and for the start of the access token. The last
  // check also wants the masked parameter to be there, since an empty or shortened text would pass
  // the three searches without showing anything.
  for (const std::string& traced : {connections, account}) {
    EXPECT_EQ(traced.find("s3cr3t"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("t0ken"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("AT-"), std::string::npos) << traced;
    EXPECT_NE(traced.find("&secret=***"), std::string::npos) << traced;
  }
}

// The scope each request form asked its token for (the token step writes it into the request).
TEST_F(Social, Scopes) {
  // Only request forms can be used here, because the scope is read back out of the request object
  // and the explicit forms give the caller no such object.
  Ostrum_Maravel& api = Api();
  struct Case {
    const char* why;
    std::function<int32_t(OstrumRequest&)> call;
    const char* scope;
  } cases[] = {
      {"a connection without approval", [&](OstrumRequest& r) {
         r["connection_type"] = 0;
         r["target_credential"] = "facebook:1";
         return api.AddConnection(r);
       }, "social"},
      {"a connection with an approval: one text of two scopes", [&](OstrumRequest& r) {
         // The mere presence of required_approval widens the scope, even with the value "False".
         // The result is a single string with a space between the two scopes, not a list.
         r["connection_type"] = 0;
         r["target_credential"] = "facebook:1";
         r["required_approval"] = "False";
         return api.AddConnection(r);
       }, "social social_connection_override"},
      {"group creation", [&](OstrumRequest& r) {
         r["name"] = "n";
         r["category"] = "c";
         return api.CreateGroup(r);
       }, "social_group"},
      {"group update", [&](OstrumRequest& r) {
         r["name"] = "n";
         r["category"] = "c";
         return api.UpdateGroup(r);
       }, "social_group"},
      {"field arithmetic", [&](OstrumRequest& r) {
         r["group_id"] = "g";
         r["field"] = "f";
         r["object"] = "1";
         r["operation"] = 0;
         return api.ModifyGroupField(r);
       }, "social_clan"},
      {"event creation", [&](OstrumRequest& r) {
         // The same filler goes into all six keys, as only the scope matters and the service's
         // answer is not looked at.
         for (const char* name : {"name", "description", "category", "start_date", "end_date", "tournament"}) r[name] = "x";
         return api.CreateEvent(r);
       }, "social_event"},
      {"a trophy", [&](OstrumRequest& r) {
         r["trophy_id"] = "t";
         return api.AwardTrophy(r);
       }, "social_trophies"},
      {"a wall read", [&](OstrumRequest& r) {
         r["object_type"] = 0;
         r["object_id"] = "a";
         return api.GetWall(r);
       }, "social"},
  };
  for (const Case& c : cases) {
    // A fresh request for each row: the scope is stored inside the request, so a reused one could
    // still show the scope of the row before.
    OstrumRequest request = Signed();
    // The result is ignored on purpose. The service may refuse an invented name or id, but the
    // scope has been written by the token step before that.
    c.call(request);
    EXPECT_EQ(request.GetInputValue("scope").asString(), c.scope) << c.why;
  }
}

// ---- Values outside their text tables

TEST_F(Social, ValuesOutsideTheirTablesAreRefusedBeforeAnythingIsSent) {
  // Each numeric argument that selects a text is tried just outside its table, in both modes. The
  // refusal has to come as the return value of the call, also when queued, and neither a request
  // nor a completion may follow.
  Ostrum_Maravel& api = Api();
  struct Case {
    const char* table;
    // The number of texts in the table, so the valid values are 0 to rows - 1. With 4 rows the
    // test passes -1 and 4. Adding a text to a table in the library means raising this number too.
    int32_t rows;
    std::function<int32_t(int32_t value, bool async)> call;
  } cases[] = {
      {"connection type (add)", 2,
       [&](int32_t v, bool q) { return api.AddConnection(A, v, 0, "1", "", "", q, Done(q), Data(q)); }},
      {"connection type (remove)", 2,
       [&](int32_t v, bool q) { return api.RemoveConnection(A, v, 0, "1", q, Done(q), Data(q)); }},
      {"connection type (check)", 2,
       [&](int32_t v, bool q) { return api.CheckConnection(A, v, 0, "1", q, Done(q), Data(q)); }},
      {"connection type (import)", 2,
       [&](int32_t v, bool q) { return api.ImportConnections(A, &list, v, 0, "1", "s", q, Done(q), Data(q)); }},
      {"connection type (list)", 2,
       [&](int32_t v, bool q) { return api.GetConnections(A, v, &list, 0, 0, "g", false, 0, q, Done(q), Data(q)); }},
      {"connection type (request form)", 2, [&](int32_t v, bool q) {
         OstrumRequest r = Signed();
         r["connection_type"] = v;
         r["game"] = "g";
         Queue(r, q);
         return api.GetConnections(r);
       }},
      {"request type (received)", 4,
       [&](int32_t v, bool q) { return api.GetRequests(A, &list, v, 0, 0, "", q, Done(q), Data(q)); }},
      {"request type (sent, request form)", 4, [&](int32_t v, bool q) {
         OstrumRequest r = Signed();
         r["request_type"] = v;
         Queue(r, q);
         return api.GetSentRequests(r);
       }},
      {"membership (create)", 4,
       [&](int32_t v, bool q) { return api.CreateGroup(A, &list, 0, "n", "c", "", 0, "", v, nullptr, q, Done(q), Data(q)); }},
      {"membership (update, request form)", 4, [&](int32_t v, bool q) {
         OstrumRequest r = Signed();
         r["name"] = "n";
         r["category"] = "c";
         r["membership"] = v;
         Queue(r, q);
         return api.UpdateGroup(r);
       }},
      {"group type", 2,
       [&](int32_t v, bool q) { return api.CreateGroup(A, &list, v, "n", "c", "", 0, "", 0, nullptr, q, Done(q), Data(q)); }},
      {"group type (request form, unsigned)", 2, [&](int32_t v, bool q) {
         OstrumRequest r = Signed();
         r["name"] = "n";
         r["category"] = "c";
         // The value is stored as unsigned to reach the unsigned reading of the key. Here it is
         // only ever 2, because the loop below skips the negative value for this row.
         r["type"] = static_cast<uint32_t>(v);
         Queue(r, q);
         return api.CreateGroup(r);
       }},
      {"field operation", 2,
       [&](int32_t v, bool q) { return api.ModifyGroupField(A, &list, v, "g", "f", "1", q, Done(q), Data(q)); }},
      {"object type (post)", 4,
       [&](int32_t v, bool q) { return api.PostOnWall(A, v, "o", "t", "en", q, Done(q), Data(q)); }},
      {"object type (read)", 4,
       [&](int32_t v, bool q) { return api.GetWall(A, &list, v, "o", "", "", q, Done(q), Data(q)); }},
      {"object type (vote, request form)", 4, [&](int32_t v, bool q) {
         OstrumRequest r = Signed();
         r["object_type"] = v;
         r["object_id"] = "o";
         r["activity_id"] = "a";
         Queue(r, q);
         return api.VoteOnWallActivity(r);
       }},
      {"delivery method", 2,
       [&](int32_t v, bool q) { return api.SetEventTournament(A, &list, "e", "t", "lb", v, q, Done(q), Data(q)); }},
      {"delivery method (request form)", 2, [&](int32_t v, bool q) {
         OstrumRequest r = Signed();
         r["eventId"] = "e";
         r["event_type"] = "t";
         r["leaderboard"] = "lb";
         r["delivery"] = v;
         Queue(r, q);
         return api.SetEventTournament(r);
       }},
  };
  for (const Case& c : cases) {
    // The two nearest values outside the range, one on each side. For a table of two these are -1
    // and 2.
    for (int32_t value : {-1, c.rows}) {
      // As unsigned, -1 would turn into 4294967295 and no longer be a negative value. The row is
      // recognised by the word "unsigned" in its label, so changing that label changes what is
      // tested.
      if (value < 0 && std::string(c.table).find("unsigned") != std::string::npos) continue;
      for (bool async : {false, true}) {
        EXPECT_EQ(c.call(value, async), kErrorInvalidParameter) << c.table << " " << value << (async ? " queued" : "");
      }
    }
  }
  // Gives a call that was queued by mistake time to reach the service or its callback. Without the
  // pause the two counts below could be read as 0 too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Sent(), 0u);
  EXPECT_EQ(completion.Count(), 0u);
  // The last row of each table is still sent.
  EXPECT_EQ(api.GetSentRequests(A, &list, 3, 0, 0, false, nullptr, nullptr), 0);
  EXPECT_EQ(api.PostOnWall(A, 3, "o", "t", "", false, nullptr, nullptr), 0);
  EXPECT_EQ(Sent(), 2u);
}

// ---- The operations that share a code

TEST_F(Social, QueuedCallsRunTheVariantThatWasCalled) {
  // Adding and joining share one operation code, and so do removing and leaving. The rows check
  // that the method called, not the look of its arguments, decides what is sent, also after the
  // call has gone through the queue.
  Ostrum_Maravel& api = Api();
  // The group must exist first, since an immediate row is expected to return 0. The id g1 is
  // chosen by the caller here, so the rows can name it literally.
  ASSERT_EQ(api.CreateGroup(A, &list, 0, "G", "c", "", 0, "g1", 0, nullptr, false, nullptr, nullptr), 0);
  struct Case {
    const char* why;
    std::function<int32_t(bool async)> call;
    const char* path;
    const char* params;
  } cases[] = {
      {"add with a target", [&](bool q) { return api.AddGroupMember(A, "g1", 0, "bob", q, Done(q), Data(q)); },
       "/maravel/groups/g1/members", "&credential=facebook%3Abob"},
      {"add with an empty target user name stays an add",
       [&](bool q) { return api.AddGroupMember(A, "g1", 0, "", q, Done(q), Data(q)); }, "/maravel/groups/g1/members",
       "&credential=facebook%3A"},
      {"remove with an empty target user name stays a removal",
       [&](bool q) { return api.RemoveGroupMember(A, "g1", 0, "", q, Done(q), Data(q)); },
       "/maravel/groups/g1/members/facebook%3A/delete", ""},
      {"join", [&](bool q) { return api.JoinGroup(A, "g1", q, Done(q), Data(q)); }, "/maravel/groups/g1/members",
       "&credential=me"},
      {"leave", [&](bool q) { return api.LeaveGroup(A, "g1", q, Done(q), Data(q)); },
       "/maravel/groups/g1/members/me/delete", ""},
      {"a join request carrying a credential stays a join", [&](bool q) {
         // The credential of another account is ignored: joining always sends me. Were the variant
         // guessed from the presence of the key, this would turn into adding bob.
         OstrumRequest r = Signed();
         r["group_id"] = "g1";
         r["credential"] = "facebook:bob";
         Queue(r, q);
         return api.JoinGroup(r);
       }, "/maravel/groups/g1/members", "&credential=me"},
      {"a leave request carrying a credential stays a leave", [&](bool q) {
         // As with joining, the path names me and not the bob given in the request.
         OstrumRequest r = Signed();
         r["group_id"] = "g1";
         r["credential"] = "facebook:bob";
         Queue(r, q);
         return api.LeaveGroup(r);
       }, "/maravel/groups/g1/members/me/delete", ""},
      {"an add request", [&](bool q) {
         OstrumRequest r = Signed();
         r["group_id"] = "g1";
         r["credential"] = "facebook:bob";
         Queue(r, q);
         return api.AddGroupMember(r);
       }, "/maravel/groups/g1/members", "&credential=facebook%3Abob"},
      {"a removal request", [&](bool q) {
         OstrumRequest r = Signed();
         r["group_id"] = "g1";
         r["credential"] = "facebook:bob";
         Queue(r, q);
         return api.RemoveGroupMember(r);
       }, "/maravel/groups/g1/members/facebook%3Abob/delete", ""},
  };
  // The order of the rows counts. Each removal or leave comes after an add or join of the same
  // member, so its immediate run finds the member there. The queued run then repeats it on a
  // member already gone, which does no harm as only the sent request is compared.
  for (const Case& c : cases) {
    for (bool async : {false, true}) {
      const size_t done = completion.Count();
      ASSERT_EQ(c.call(async), 0) << c.why;
      // For a queued call the 0 checked above means accepted, not sent. Last is meaningful only
      // after the completion.
      if (async) completion.WaitFor(done + 1);
      EXPECT_EQ(Last()["path"].asString(), c.path) << c.why << (async ? " queued" : "");
      EXPECT_EQ(AfterToken(Params(Last())), c.params) << c.why << (async ? " queued" : "");
    }
  }
  // A request object queued by its code alone: an absent credential means the player.
  for (bool withCredential : {false, true}) {
    OstrumRequest r = Signed();
    r["group_id"] = "g1";
    if (withCredential) r["credential"] = "facebook:bob";
    // Sets the shared code by hand and skips the API methods, so nothing has noted whether an add
    // or a join is meant. In this one case the credential decides: bob is added when it is
    // present, and me when it is absent.
    r.SetOperationCode(kOpAddGroupMember);
    r.SetCallback(&Completion::Record, &completion);
    const size_t done = completion.Count();
    ASSERT_EQ(client->AddAsyncRequest(r), 0);
    completion.WaitFor(done + 1);
    EXPECT_EQ(AfterToken(Params(Last())), withCredential ? "&credential=facebook%3Abob" : "&credential=me");
  }
}

// ---- Answers

TEST_F(Social, AnswersByFamily) {
  // The two forms treat the same body differently. Explicit lists return the exchange's 0 even
  // when the text does not parse, while request forms pass on the parser's result, -12 for bad
  // text and -22 for an empty body. Explicit reads of a single object return -12 for both.
  Ostrum_Maravel& api = Api();
  // A request form's list read back into the caller's list.
  auto form = [](OstrumRequest& r, int32_t result, SocialList& out) {
    // The operation has already run when this is reached, because its result is passed in as an
    // argument. The return value of GetResponse is left aside so that the row compares the result
    // of the operation itself.
    r.GetResponse(out);
    return result;
  };
  struct Case {
    const char* why;
    std::function<int32_t(SocialList&)> call;
    int32_t status;
    const char* body;
    int32_t result;
    // Counts the items from this answer alone, without the marker that is in the list beforehand.
    size_t items;
    int32_t kind;
  } cases[] = {
      {"explicit list: array", [&](SocialList& o) { return api.GetConnections(A, 0, &o, 0, 0, "g", false, 0, false, nullptr, nullptr); }, 200, "[{},{}]", 0, 2, 5},
      {"explicit list: object", [&](SocialList& o) { return api.GetConnections(A, 0, &o, 0, 0, "g", false, 0, false, nullptr, nullptr); }, 200, "{}", 0, 1, 5},
      {"explicit list: not JSON is the exchange's 0", [&](SocialList& o) { return api.GetConnections(A, 0, &o, 0, 0, "g", false, 0, false, nullptr, nullptr); }, 200, "nope", 0, 0, 5},
      {"explicit list: empty body", [&](SocialList& o) { return api.GetConnections(A, 0, &o, 0, 0, "g", false, 0, false, nullptr, nullptr); }, 200, "", 0, 0, 5},
      {"request list: not JSON", [&](SocialList& o) {
         // Same operation and same body as the explicit row that expects 0. Here the parser's -12
         // reaches the caller.
         OstrumRequest r = Signed(); r["connection_type"] = 0; r["game"] = "g";
         return form(r, api.GetConnections(r), o);
       }, 200, "nope", -12, 0, 5},
      {"request list: empty body", [&](SocialList& o) {
         OstrumRequest r = Signed(); r["connection_type"] = 0; r["game"] = "g";
         return form(r, api.GetConnections(r), o);
       }, 200, "", -22, 0, 5},
      {"imports are accounts", [&](SocialList& o) { return api.ImportAccount(A, &o, 0, "u", "s", "profile", false, nullptr, nullptr); }, 200, "[{}]", 0, 1, 6},
      {"requests", [&](SocialList& o) { return api.GetRequests(A, &o, 3, 0, 0, "", false, nullptr, nullptr); }, 200, "[{},{},{}]", 0, 3, 10},
      {"explicit details: an array is one item", [&](SocialList& o) { return api.GetAccountInfo(A, &o, 0, "b", false, nullptr, nullptr); }, 200, "[1,2]", 0, 1, 6},
      {"explicit details: not JSON", [&](SocialList& o) { return api.GetAccountInfo(A, &o, 0, "b", false, nullptr, nullptr); }, 200, "nope", -12, 0, 6},
      {"request details: one item per element", [&](SocialList& o) {
         // The two forms read account details in different ways. The explicit one keeps an array
         // as one item of type 6, while this one makes an item of type 26 from each element.
         OstrumRequest r = Signed(); r["credential"] = "me";
         return form(r, api.GetAccountInfo(r), o);
       }, 200, "[{},{}]", 0, 2, 26},
      {"creation: the parser's result", [&](SocialList& o) { return api.CreateGroup(A, &o, 0, "n", "c", "", 0, "", 0, nullptr, false, nullptr, nullptr); }, 200, "nope", -12, 0, 12},
      {"creation: 202 with an empty body", [&](SocialList& o) { return api.CreateGroup(A, &o, 0, "n", "c", "", 0, "", 0, nullptr, false, nullptr, nullptr); }, 202, "", -22, 0, 12},
      {"explicit group read: an array is one item", [&](SocialList& o) { return api.GetGroup(A, &o, "g", false, nullptr, nullptr); }, 200, "[{},{}]", 0, 1, 12},
      {"explicit group read: comments are taken", [&](SocialList& o) { return api.GetGroup(A, &o, "g", false, nullptr, nullptr); }, 200, "/* c */ {}", 0, 1, 12},
      {"explicit group read: 202 empty", [&](SocialList& o) { return api.GetGroup(A, &o, "g", false, nullptr, nullptr); }, 202, "", -12, 0, 12},
      {"explicit update: not JSON", [&](SocialList& o) { return api.UpdateGroup(A, &o, "n", "c", "", 0, "g", 0, nullptr, false, nullptr, nullptr); }, 200, "nope", -12, 0, 12},
      {"request group read: 202 empty", [&](SocialList& o) {
         // The empty 202 gives -22 here, where the explicit read of a group returns -12 for the
         // same answer.
         OstrumRequest r = Signed(); r["group_id"] = "g";
         return form(r, api.GetGroup(r), o);
       }, 202, "", -22, 0, 12},
      {"explicit group list: 202 empty", [&](SocialList& o) { return api.ListGroups(A, &o, "", 0, 0, false, nullptr, nullptr); }, 202, "", 0, 0, 12},
      {"field set: text answer, empty", [&](SocialList& o) { return api.SetGroupField(A, &o, "g", "f", "1", false, nullptr, nullptr); }, 202, "", -12, 0, 12},
      {"field change: an object", [&](SocialList& o) { return api.ModifyGroupField(A, &o, 0, "g", "f", "1", false, nullptr, nullptr); }, 200, "{\"v\":2}", 0, 1, 12},
      {"member: an array is one item", [&](SocialList& o) { return api.GetGroupMember(A, &o, "g", 0, "b", false, nullptr, nullptr); }, 200, "[{},{}]", 0, 1, 6},
      {"members", [&](SocialList& o) { return api.GetGroupMembers(A, &o, "g", 0, 0, false, nullptr, nullptr); }, 200, "nope", 0, 0, 6},
      {"explicit event read: an array is one item", [&](SocialList& o) { return api.GetEvent(A, &o, "e", false, nullptr, nullptr); }, 200, "[{},{}]", 0, 1, 11},
      {"explicit event read: not JSON", [&](SocialList& o) { return api.GetEvent(A, &o, "e", false, nullptr, nullptr); }, 200, "nope", -12, 0, 11},
      {"request event read: 202 empty", [&](SocialList& o) {
         // Reading an event takes its id from eventId, as the tournament request does.
         OstrumRequest r = Signed(); r["eventId"] = "e";
         return form(r, api.GetEvent(r), o);
       }, 202, "", -22, 0, 11},
      {"event creation: 202 empty", [&](SocialList& o) { return api.CreateEvent(A, &o, "n", "", "", "", "", "", "", nullptr, false, nullptr, nullptr); }, 202, "", -12, 0, 11},
      {"event search: not JSON", [&](SocialList& o) { return api.SearchEvents(A, &o, "c", "", "", 5, 0, false, nullptr, nullptr); }, 200, "nope", 0, 0, 11},
      {"several events", [&](SocialList& o) {
         OstrumRequest r = Signed(); r["event_ids"] = "e1";
         return form(r, api.GetEvents(r), o);
       }, 200, "[{},{}]", 0, 2, 11},
      {"award claimed", [&](SocialList& o) { return api.ClaimEventAward(A, &o, "e", false, nullptr, nullptr); }, 200, "{\"score\":1}", 0, 1, 15},
      {"award claimed: not JSON", [&](SocialList& o) { return api.ClaimParticipantAward(A, &o, "e", "p", false, nullptr, nullptr); }, 200, "nope", -12, 0, 15},
      {"explicit wall: not JSON", [&](SocialList& o) { return api.GetWall(A, &o, 0, "a", "", "", false, nullptr, nullptr); }, 200, "nope", 0, 0, 13},
      {"request wall: not JSON", [&](SocialList& o) {
         OstrumRequest r = Signed(); r["object_type"] = 0; r["object_id"] = "a";
         return form(r, api.GetWall(r), o);
       }, 200, "nope", -12, 0, 13},
      {"feed", [&](SocialList& o) { return api.GetActivityFeed(A, &o, 0, 0, "", "", "", false, nullptr, nullptr); }, 200, "[{}]", 0, 1, 13},
      {"trophies", [&](SocialList& o) { return api.GetTrophies(A, &o, 0, "b", "g", false, nullptr, nullptr); }, 200, "[{},{}]", 0, 2, 14},
      {"an HTTP error is returned unchanged", [&](SocialList& o) { return api.GetTrophies(A, &o, 0, "b", "g", false, nullptr, nullptr); }, 404, "x", 404, 0, 14},
  };
  for (const Case& c : cases) {
    Json::Value answer(Json::arrayValue);
    Json::Value scripted;
    // The rows call paths below this one, such as its groups or events, and the one scripted
    // answer serves them as well.
    scripted["path"] = "/maravel";
    scripted["status"] = c.status;
    scripted["body"] = c.body;
    answer.append(scripted);
    std::string script = zkwebtools::CompactJson(answer);
    // Relies on CompactJson ending its text with a line break. If it stopped doing so, this would
    // cut off the closing bracket of the array.
    script.pop_back();  // one command line
    Service().SetServiceAnswers(script);
    // Explicit forms append: the marker item stays first.
    SocialList out(1);
    EXPECT_EQ(c.call(out), c.result) << c.why;
    // The marker is a default item, with type 0 and a null value. It is still in front after an
    // explicit form, whereas a request form's GetResponse may have replaced the whole list.
    const bool appended = out.size() >= 1 && out[0].GetItemType() == 0 && out[0].GetValue().isNull();
    // For the body "[{},{}]" an explicit form leaves three items, of which the marker is taken
    // off, and a request form leaves two. Both count as 2.
    const size_t items = appended ? out.size() - 1 : out.size();
    EXPECT_EQ(items, c.items) << c.why;
    for (size_t i = appended ? 1 : 0; i < out.size(); ++i) EXPECT_EQ(out[i].GetItemType(), c.kind) << c.why;
  }
  // A field read hands back the text unparsed.
  Service().SetServiceAnswers(R"([{"path":"/maravel","status":200,"body":"not json"}])");
  // A string and not a list: the field's text is passed through without parsing, so a body that is
  // no JSON still returns 0.
  std::string answer;
  EXPECT_EQ(api.GetGroupField(A, &answer, "g", "f", false, nullptr, nullptr), 0);
  EXPECT_EQ(answer, "not json");
}

// ---- Downloads of whole URLs

TEST_F(Social, DownloadsTakeOnlyWebUrlsWithAHost) {
  Ostrum_Maravel& api = Api();
  char* body = nullptr;
  // Starts at a value no download can give, so a size that was never written would not pass as a
  // real length.
  int32_t size = -1;
  Service().SetServiceAnswers(R"([{"path":"/maravel/avatar","status":200,"body":"PNG"}])");
  // The address is a complete one, and the query behind it must arrive as it is. Unlike the other
  // operations, this one adds no access token, which would otherwise be handed to whatever host
  // the URL names.
  ASSERT_EQ(api.DownloadUrl(Service().TlsUrl("/maravel/avatar?id=7&s=2"), &body, &size, false, nullptr, nullptr), 0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(body, static_cast<size_t>(size)), "PNG");
  // The buffer belongs to the caller and comes from the malloc family, so free is the matching
  // release.
  std::free(body);
  EXPECT_EQ(Last()["query"].asString(), "id=7&s=2") << "the URL unchanged, no token";
  EXPECT_EQ(Last()["body"].asString(), "");

  // The plain http scheme is accepted too, on the service's second port. No content is scripted
  // for this path, so only the status and the path are compared.
  const std::string plain = "http://127.0.0.1:" + std::to_string(Service().PlainPort()) + "/maravel/plain";
  body = nullptr;
  EXPECT_EQ(api.DownloadUrl(plain, &body, &size, false, nullptr, nullptr), 0);
  std::free(body);
  EXPECT_EQ(Last()["path"].asString(), "/maravel/plain");

  // The request form, queued: the bytes as a raw answer.
  Service().SetServiceAnswers(R"([{"path":"/maravel/avatar","status":200,"body":"GIF"}])");
  OstrumRequest request;
  request["URL"] = Service().TlsUrl("/maravel/avatar");
  request.SetCallback(&Completion::Record, &completion);
  ASSERT_EQ(api.DownloadUrl(request), 0);
  completion.WaitFor(1);
  // The callback receives the operation code first and the result second.
  EXPECT_EQ(completion.At(0), std::make_pair(kOpDownloadUrl, 0));
  // The bytes are read through the request that made the call. They are not freed here, unlike the
  // buffer of the explicit form.
  const void* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(request.GetResponse(&data, &length), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(length)), "GIF");

  const size_t sent = Sent();
  // The addresses fail in different ways: another scheme, no host at all, a host missing before a
  // port or behind a user name, no "://", a blank inside the host, and an empty text. The two with
  // a port or a user name show that looking for some text after "://" is not enough.
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "https://", "https:///path",
                          "http://:443/x", "https://user@/x", "HTTPS127.0.0.1/x", "https://a b/x", ""}) {
    for (bool async : {false, true}) {
      // Points at a local variable, which must never be passed to free. A refused call that tried
      // to release the caller's old buffer would therefore fail at once.
      body = reinterpret_cast<char*>(&size);
      EXPECT_EQ(api.DownloadUrl(url, &body, &size, async, Done(async), Data(async)), kErrorInvalidParameter) << url;
    }
    // No callback is set, so the refusal can only be seen in the return value.
    OstrumRequest refused;
    refused["URL"] = url;
    EXPECT_EQ(api.DownloadUrl(refused), kErrorInvalidParameter) << url;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Sent(), sent);
  // The one completion is that of the GIF download above. The refused queued calls must not report
  // a second time through the callback.
  EXPECT_EQ(completion.Count(), 1u);
}

// ---- The graph the test service keeps, read back through the client

TEST_F(Social, AddedConnectionsAreCheckedListedAndRemoved) {
  // The calls depend on each other through the graph in the service: the connection is added,
  // checked, listed, removed, and then missed. An HTTP error such as 404 comes back as the result
  // itself.
  Ostrum_Maravel& api = Api();
  ASSERT_EQ(api.AddConnection(A, 0, 0, "123", "", "False", false, nullptr, nullptr), 0);
  EXPECT_EQ(api.CheckConnection(A, 0, 0, "123", false, nullptr, nullptr), 0);
  // A connection is kept under its type as well as its credential, so a friend is not found as a
  // neighbour.
  EXPECT_EQ(api.CheckConnection(A, 1, 0, "123", false, nullptr, nullptr), 404) << "another connection type";
  ASSERT_EQ(api.GetConnections(A, 0, &list, 0, 0, "mygame", false, 0, false, nullptr, nullptr), 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].GetValue()["credential"].asString(), "facebook:123");
  EXPECT_EQ(list[0].GetItemType(), kConnectionItemType);
  EXPECT_EQ(api.RemoveConnection(A, 0, 0, "123", false, nullptr, nullptr), 0);
  EXPECT_EQ(api.CheckConnection(A, 0, 0, "123", false, nullptr, nullptr), 404);
  // Removing again is an error and not a silent success, since the service no longer knows the
  // connection.
  EXPECT_EQ(api.RemoveConnection(A, 0, 0, "123", false, nullptr, nullptr), 404);
}

// Follows a group from its creation to its deletion, and then an event up to its award and a
// trophy. Each step uses ids or state left by the one before, hence the fatal assertions on the
// calls that later steps build on.
TEST_F(Social, GroupsMembersWallsAndEventsRoundTrip) {
  Ostrum_Maravel& api = Api();
  const SocialParams extra = {{"color", "red"}};
  ASSERT_EQ(api.CreateGroup(A, &list, 1, "Racers", "fun", "", 25, "", 0, &extra, false, nullptr, nullptr), 0);
  ASSERT_EQ(list.size(), 1u);
  // No group id was passed in, so the service chose one, and each later call has to use the id
  // from its answer.
  const std::string group = list[0].GetValue()["id"].asString();
  EXPECT_EQ(list[0].GetValue()["type"].asString(), "clan");
  ASSERT_EQ(api.AddGroupMember(A, group, 0, "bob", false, nullptr, nullptr), 0);
  // Reads get lists of their own. Explicit forms append to the list they are given, so reusing the
  // one from the creation would make the counts wrong.
  SocialList members;
  ASSERT_EQ(api.GetGroupMembers(A, &members, group, 0, 0, false, nullptr, nullptr), 0);
  // The account that created the group is a member from the start, and bob is the second.
  EXPECT_EQ(members.size(), 2u);
  ASSERT_EQ(api.RemoveGroupMember(A, group, 0, "bob", false, nullptr, nullptr), 0);
  SocialList bob;
  EXPECT_EQ(api.GetGroupMember(A, &bob, group, 0, "bob", false, nullptr, nullptr), 404);
  SocialList fields;
  ASSERT_EQ(api.SetGroupField(A, &fields, group, "score", "5", false, nullptr, nullptr), 0);
  // Operation 1 subtracts, so the field goes from 5 to 5 - 2 = 3. The answer is appended to the
  // same list, but the value is read back separately below.
  ASSERT_EQ(api.ModifyGroupField(A, &fields, 1, group, "score", "2", false, nullptr, nullptr), 0);
  std::string value;
  ASSERT_EQ(api.GetGroupField(A, &value, group, "score", false, nullptr, nullptr), 0);
  EXPECT_EQ(value, "3");
  ASSERT_EQ(api.PostOnWall(A, 1, group, "hello", "en", false, nullptr, nullptr), 0);
  SocialList wall;
  // Object type 1 stands for a group, and the same number was used for the post. With another type
  // the same id would name a different wall.
  ASSERT_EQ(api.GetWall(A, &wall, 1, group, "", "", false, nullptr, nullptr), 0);
  ASSERT_EQ(wall.size(), 1u);
  EXPECT_EQ(wall[0].GetValue()["text"].asString(), "hello");
  EXPECT_EQ(api.DeleteGroup(A, group, false, nullptr, nullptr), 0);
  SocialList gone;
  EXPECT_EQ(api.GetGroup(A, &gone, group, false, nullptr, nullptr), 404);

  SocialList events;
  ASSERT_EQ(api.CreateEvent(A, &events, "Cup", "", "fun", "s", "e", "", "{}", nullptr, false, nullptr, nullptr), 0);
  ASSERT_EQ(events.size(), 1u);
  const std::string event = events[0].GetValue()["id"].asString();
  SocialList found;
  ASSERT_EQ(api.SearchEvents(A, &found, "fun", "", "", 10, 0, false, nullptr, nullptr), 0);
  EXPECT_EQ(found.size(), 1u);
  SocialList award;
  ASSERT_EQ(api.ClaimEventAward(A, &award, event, false, nullptr, nullptr), 0);
  ASSERT_EQ(award.size(), 1u);
  // The amount comes from the test service. The check shows that nested objects and arrays of an
  // answer stay readable in the item.
  EXPECT_EQ(award[0].GetValue()["award"]["gifts"][0]["value"].asInt(), 100);
  ASSERT_EQ(api.AwardTrophy(A, "t1", false, nullptr, nullptr), 0);
  SocialList trophies;
  // The trophy was awarded to me, and the request form can name me directly. An empty user name in
  // the explicit form would ask for facebook: instead.
  OstrumRequest mine = Signed();
  mine["credential"] = "me";
  mine["game"] = "racer";
  ASSERT_EQ(api.GetTrophies(mine), 0);
  ASSERT_EQ(mine.GetResponse(trophies), 0);
  ASSERT_EQ(trophies.size(), 1u);
  EXPECT_EQ(trophies[0].GetValue()["trophy_id"].asString(), "t1");
}

// ---- Starting and cancelling

TEST_F(Social, AFailingLocatorCreatesNothingAndTheNextCallAsksAgain) {
  // An empty location makes the lookup fail. It has to be set before the first social call,
  // because a service that has been found once is kept by the client.
  Service().SetLocate("social", "");
  EXPECT_EQ(Api().GetConnections(A, 0, &list, 0, 0, "g", false, 0, false, nullptr, nullptr), kErrorServiceNotLocated);
  OstrumRequest request = Signed();
  request["trophy_id"] = "t";
  EXPECT_EQ(Api().AwardTrophy(request), kErrorServiceNotLocated);
  // The request form reports the failure twice, as the return value and in the request, so code
  // that only keeps the request can still see it.
  EXPECT_EQ(request.GetResponseCode(), kErrorServiceNotLocated);
  // The slot stays empty after the failure. Were a half-made service kept there, the call below
  // would not look for the location again and could not succeed.
  EXPECT_EQ(client->GetService(kSocialIndex), nullptr);
  Service().SetLocate("social", Service().Base() + "/maravel");
  EXPECT_EQ(Api().GetConnections(A, 0, &list, 0, 0, "g", false, 0, false, nullptr, nullptr), 0);
  EXPECT_NE(client->GetService(kSocialIndex), nullptr);
}

// Covers cancelling while no service exists yet, and then the two modes with one request running
// and two waiting. Mode 0 stops only the running one, and mode 1 stops the waiting ones too.
TEST_F(Social, CancelBeforeTheServiceAndInBothModes) {
  Ostrum_Maravel& api = Api();
  EXPECT_EQ(api.CancelAllRequests(1), 0);
  EXPECT_EQ(client->GetService(kSocialIndex), nullptr) << "only the locate request is cancelled";
  // The waits below have no time limit of their own, so a lost completion would otherwise hang the
  // test run.
  Watchdog watchdog("social cancel modes");
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // Empties the log, which the loop waiting for the first request depends on: with entries left
    // from mode 0 it would end at once in mode 1.
    Service().ClearServices();
    // Holds back only the neighbour list, the first call queued, for 1.5 s. That keeps it running
    // long enough for the other two to be still waiting when the cancel comes.
    Service().SetServiceAnswers(R"([{"path":"/maravel/accounts/me/connections/neighbor","delay":1.5}])");
    Completion done;
    // Queued calls write to these lists after they have returned, so both must live until all
    // three completions are in.
    SocialList first;
    SocialList second;
    ASSERT_EQ(api.GetConnections(A, 1, &first, 0, 0, "", false, 0, true, &Completion::Record, &done), 0);
    ASSERT_EQ(api.JoinGroup(A, "g1", true, &Completion::Record, &done), 0);
    ASSERT_EQ(api.GetConnections(A, 0, &second, 0, 0, "", false, 0, true, &Completion::Record, &done), 0);
    while (Sent() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // By now the service has logged the first request, so it is really under way and not just
    // queued. Cancelled before that, mode 0 could find nothing running.
    EXPECT_EQ(api.CancelAllRequests(mode), 0);
    done.WaitFor(3);
    std::vector<int32_t> results;
    // The completions arrive in the order in which the calls were queued, so the results can be
    // compared by position: neighbour list, join, friend list.
    for (size_t i = 0; i < 3; ++i) results.push_back(done.At(i).second);
    // The join answers 404: the test service knows no group g1.
    EXPECT_EQ(results, mode == 0 ? (std::vector<int32_t>{606, 404, 0}) : (std::vector<int32_t>{606, 606, 606}));
  }
}

// Each of four threads mixes queued and immediate calls of one family while a fifth cancels in
// both modes. Whatever the timing, each queued call must complete once, and the service must still
// answer at the end.
TEST_F(Social, FourThreadsQueueAndCallWhileAFifthCancels) {
  Ostrum_Maravel& api = Api();
  Watchdog watchdog("social calls from four threads");
  SocialList created;
  ASSERT_EQ(api.CreateGroup(A, &created, 0, "G", "c", "", 0, "shared", 0, nullptr, false, nullptr, nullptr), 0);
  ASSERT_EQ(api.CreateEvent(A, &created, "E", "", "c", "", "", "", "", nullptr, false, nullptr, nullptr), 0);
  // Both creations append to the same list, the group first and the event second, so the last item
  // is the event whose id the service chose.
  const std::string event = created.back().GetValue()["id"].asString();
  constexpr int kThreads = 4;
  constexpr int kRounds = 6;
  Completion done;
  // All 4 x 12 lists exist before the first thread starts and are never resized, so references to
  // them stay valid while queued calls write. Each round uses its own pair, 0 and 1 up to 10 and
  // 11, and no two calls share a list.
  std::vector<std::vector<SocialList>> lists(kThreads, std::vector<SocialList>(kRounds * 2));
  // Counts finished rounds over all threads, as the signal for the canceller to begin.
  std::atomic<int> immediate{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        SocialList& a = lists[t][round * 2];
        SocialList& b = lists[t][round * 2 + 1];
        switch (t) {
          case 0:
            // Queueing must succeed even while a cancel is going on. A cancelled call still
            // returns 0 here and reports 606 through the callback.
            EXPECT_EQ(api.GetConnections(A, 0, &a, 0, 0, "", false, 0, true, &Completion::Record, &done), 0);
            // The result is not checked, as the cancel may or may not hit this call. The same
            // holds for the other immediate calls in this switch.
            api.GetConnections(A, 0, &b, 0, 0, "", false, 0, false, nullptr, nullptr);
            break;
          case 1:
            EXPECT_EQ(api.JoinGroup(A, "shared", true, &Completion::Record, &done), 0);
            api.LeaveGroup(A, "shared", false, nullptr, nullptr);
            break;
          case 2:
            EXPECT_EQ(api.PostOnWall(A, 1, "shared", "hi", "en", true, &Completion::Record, &done), 0);
            api.GetWall(A, &b, 1, "shared", "", "", false, nullptr, nullptr);
            break;
          default:
            EXPECT_EQ(api.GetEvent(A, &a, event, true, &Completion::Record, &done), 0);
            api.GetEvent(A, &b, event, false, nullptr, nullptr);
            break;
        }
        immediate.fetch_add(1);
      }
    });
  }
  // Waits until four of the 24 rounds are over, not necessarily one from each thread, so that the
  // cancels are likely to meet traffic. The count reaches 24 in any case, so this thread cannot
  // wait forever.
  std::thread canceller([&] {
    while (immediate.load() < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(api.CancelAllRequests(0), 0);
    EXPECT_EQ(api.CancelAllRequests(1), 0);
  });
  for (std::thread& thread : threads) thread.join();
  canceller.join();
  // 4 threads with 6 rounds queue 24 calls, and cancelled ones count as well. This wait also has
  // to come before the lists and the Completion go out of scope, because a call still queued would
  // write to them.
  done.WaitFor(kThreads * kRounds);
  for (size_t i = 0; i < done.Count(); ++i) {
    const int32_t result = done.At(i).second;
    // The group and the event both exist for the whole test, so a queued call can only succeed or
    // be cancelled. Any other code points to an answer mixed up between calls.
    EXPECT_TRUE(result == 0 || result == 606) << done.At(i).first << " " << result;
  }
  // The service still answers afterwards.
  SocialList after;
  // A cancel applies to the requests present at that moment and must not make the service refuse
  // later ones.
  EXPECT_EQ(api.GetEvent(A, &after, event, false, nullptr, nullptr), 0);
  EXPECT_EQ(after.size(), 1u);
}

}  // namespace
}  // namespace ostrum::testing
