// The users, leaderboards, storables, tournaments, walls and profiles of "Online.SocialFramework"
// over the social framework's real objects, and the wrappers of borrowed objects that go first.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "game/online/deferred_releases.h"
#include "libs/flinta/as_function.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/group.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/leaderboard_range.h"
#include "social_framework/tournament.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace {

using namespace online_bindings_test;

// Drives script objects of the social package against real framework objects and reads the answers
// back as text, so false, 0, undefined and an object that wraps nothing stay distinct. A test
// builds the native object on its own stack or heap, wraps it as borrowed or lets a script
// constructor make it, then calls script methods through the fixture's player. Much of the
// checking concerns lifetime: the native object is destroyed or reloaded while its wrapper lives
// on, and the wrapper has to notice. Leaderboards and loadables that wrappers give up pass through
// the process-wide DeferredReleases queue, which the fixture empties after the player has ended.
constexpr const char* kPackage = "Online.SocialFramework";

// The result of the parse is not looked at, so callers pass well-formed text; both callers hand it
// literals of this file.
Json::Value ParseJson(const char* text) {
  Json::Value value;
  Json::Reader reader;
  reader.parse(text, value);
  return value;
}

// The script handler behind every listener here: it appends the text of the event's first argument
// to the vector passed as userData. The function holds a bare pointer to that vector, so the
// vector must live as long as an event can still reach the handler.
void Heard(const flinta::FunctionCall& call) {
  auto* heard = static_cast<std::vector<std::string>*>(call.userData);
  heard->push_back(Describe(call.arg(0)));
}

// A user whose login only records that it started: the tests set its status.
class ScriptedUser : public socialframework::User {
 public:
  explicit ScriptedUser(const std::string& credential) : User(credential, false, false) {}
  // The status stays as it was, so a test decides by SetStatus whether the wrapper sees a login as
  // running, finished or not begun.
  void Login(int32_t) override { ++logins; }
  int32_t DoLogout() override { return 1; }
  int32_t LoginCancel() override { return 0; }
  void SetStatus(int32_t status) { SetLoginStatus(status, ""); }
  // Counts the logins that got through to the user; a login the wrapper refuses leaves it
  // unchanged.
  int logins = 0;
};

// A loadable the test moves through its load states.
class ScriptedLoadable : public socialframework::Loadable {
 public:
  ScriptedLoadable() : Loadable(nullptr, "scripted") {}

 protected:
  // The three steps are empty, so neither a load nor a cancel reports back from them: the object
  // keeps the status that SetLoadStatus last gave it.
  void DoLoad() override {}
  void DoUnload() override {}
  void DoCancelLoad() override {}
};

class SocialClassesTest : public OnlineBindingsTest {
 protected:
  void TearDown() override {
    // The player's end releases the leaderboards its objects still own.
    OnlineBindingsTest::TearDown();
    // The order matters: ending the player can still put leaderboards into the queue, and the
    // queue is shared by the whole process. Cleared earlier, it would carry them into the next
    // test and upset the counts checked there.
    kovo::online::DeferredReleases::Get().Clear();
  }
  // Wraps the user as borrowed (the final false), so the test keeps ownership and the user has to
  // outlive the calls that expect an answer.
  flinta::ASValue WrapUser(const char* className, socialframework::User* user) {
    flinta::ASValue value;
    CreateNativeObject(&value, player.get(), kPackage, className, SocialUserPointersForTest(user), false);
    return value;
  }
  static std::vector<void*> SocialUserPointersForTest(socialframework::User* user) {
    // One pointer for each level of the class chain, base first. The cast to the dispatcher has to
    // come before the pointer becomes void*: a base part can lie at another address than the whole
    // object, and a void* can no longer be adjusted.
    return {static_cast<socialframework::SimpleEventDispatcher<socialframework::OnlineEventData>*>(user), user, user};
  }
  flinta::ASValue Handler(std::vector<std::string>* heard) {
    flinta::ASValue handler;
    // Made on first use and then shared by all handlers of the test; the fixture's smart pointer
    // keeps the object that the handlers are bound to alive for the whole test.
    if (owner == nullptr) owner = new flinta::ASObject(player.get());
    handler.setBoundMethod(new flinta::ASCppFunction(player.get(), Heard, heard), owner.get());
    return handler;
  }
  flinta::smart_ptr<flinta::ASObject> owner;
};

// Takes one user through idle, logging in and logged in by setting the status directly, then asks
// for the services that a bare user does not have.
TEST_F(SocialClassesTest, UsersAnswerTheirStatusAndRefuseASecondLogin) {
  ScriptedUser user("maravel:7");
  flinta::ASObject* wrapped = WrapUser("User", &user).toObject();
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(Member(Class(kPackage, "User"), "LOGGING_ERROR"), "4");
  EXPECT_EQ(Member(Class(kPackage, "User"), "EVENT_CREDENTIAL_REMOVED"), "2");
  EXPECT_EQ(Call(wrapped, "GetUid"), "\"maravel:7\"");
  EXPECT_EQ(Call(wrapped, "IsPlayer"), "false");
  EXPECT_EQ(Call(wrapped, "IsLoggedIn"), "false");
  Call(wrapped, "Login");
  EXPECT_EQ(user.logins, 1);
  // While a login runs, a second one fails at once, told to the listeners, and starts nothing.
  user.SetStatus(socialframework::User::LOGGING_IN);
  // Registered after the first login and the status change, so the vector can hold nothing but
  // what the second login reports.
  std::vector<std::string> heard;
  Call(wrapped, "RegisterEventListener", {N(0), Handler(&heard)});
  Call(wrapped, "Login");
  // Still 1: the refusal happened before User::Login was reached, and the single false in the
  // vector is its report.
  EXPECT_EQ(user.logins, 1);
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
  EXPECT_EQ(Call(wrapped, "GetLoginStatus"), "2");
  user.SetStatus(socialframework::User::LOGGED_IN);
  EXPECT_EQ(Call(wrapped, "IsLoggedIn"), "true");
  // Services the user lacks come back as objects that wrap nothing.
  for (const char* member : {"GetFriends", "GetInbox", "GetProfile", "GetAvatar", "GetStandardProfile"}) {
    // A missing service is not null to the script: it gets an object whose IsValid is false, so a
    // menu can call methods on the result without testing it first.
    flinta::ASValue service = CallValue(wrapped, member, {});
    ASSERT_NE(service.toObject(), nullptr) << member;
    EXPECT_EQ(Call(service.toObject(), "IsValid"), "false") << member;
  }
  // The friends' standard profile is made for the user, not looked up: there is always one.
  flinta::ASValue friendsProfile = CallValue(wrapped, "GetFriendsStandardProfile", {});
  ASSERT_NE(friendsProfile.toObject(), nullptr);
  EXPECT_EQ(Call(friendsProfile.toObject(), "IsValid"), "true");
  // A User made by new wraps nothing and answers nothing.
  flinta::smart_ptr<flinta::ASObject> empty = New(kPackage, "UserMaravel");
  EXPECT_EQ(Call(empty.get(), "IsValid"), "false");
  // Undefined, not false or 0: a wrapper of nothing gives no answer at all, which a script can
  // tell from a user who is not logged in.
  EXPECT_EQ(Call(empty.get(), "IsLoggedInTo", {N(0)}), "undefined");
  EXPECT_EQ(Call(empty.get(), "Login"), "undefined");
}

TEST_F(SocialClassesTest, TheUserManagerHandsOutItsPlayers) {
  // The script constructor looks up the existing manager and does not make one, so the same
  // expression gives false here and true once the manager below is constructed.
  EXPECT_EQ(Call(New(kPackage, "UserManager").get(), "IsValid"), "false") << "before the manager is made";
  socialframework::UserManager users;
  flinta::smart_ptr<flinta::ASObject> manager = New(kPackage, "UserManager");
  EXPECT_EQ(Call(manager.get(), "IsValid"), "true");
  // Both calls wrap the same player, yet each makes its own script object; scripts cannot compare
  // players by object identity.
  flinta::ASValue player1 = CallValue(manager.get(), "GetPlayer", {});
  flinta::ASValue player2 = CallValue(manager.get(), "GetPlayer", {});
  ASSERT_NE(player1.toObject(), nullptr);
  EXPECT_NE(player1.toObject(), player2.toObject()) << "a new object each time";
  EXPECT_EQ(Call(player1.toObject(), "IsPlayer"), "true");
  EXPECT_EQ(Call(player1.toObject(), "IsLoggedInTo", {N(0)}), "0") << "a number, not a boolean";
  EXPECT_EQ(Call(player1.toObject(), "GetCredentials"), "19");
  flinta::ASValue box = CallValue(player1.toObject(), "GetRequestBox", {});
  EXPECT_EQ(Call(box.toObject(), "IsValid"), "true") << "the main player's request box";
  // GetSaveStatus comes from the Storable level, so an answer of 0 shows that the request box was
  // wrapped with its base levels and not just its own.
  EXPECT_EQ(Call(box.toObject(), "GetSaveStatus"), "0") << "a Storable";
  // Another player has no request box.
  flinta::ASValue other = CallValue(manager.get(), "GetUserMaravel", {S("facebook:12")});
  EXPECT_EQ(Call(other.toObject(), "IsPlayer"), "false");
  EXPECT_EQ(Call(other.toObject(), "IsSameUser", {S("facebook:12")}), "false") << "no credential list read";
  EXPECT_EQ(Call(CallValue(other.toObject(), "GetRequestBox", {}).toObject(), "IsValid"), "false");
  // Destroying the manager's wrapper leaves the manager; a new one wraps it again.
  manager = nullptr;
  EXPECT_EQ(socialframework::UserManager::GetInstance(), &users);
  EXPECT_EQ(Call(New(kPackage, "UserManager").get(), "IsValid"), "true");
}

// Destroys borrowed objects under living wrappers in two ways: users deleted by their manager, and
// a set replaced by its owner.
TEST_F(SocialClassesTest, BorrowedUsersAndSetsThatGoLeaveTheirWrappersEmpty) {
  socialframework::UserManager users;
  flinta::smart_ptr<flinta::ASObject> manager = New(kPackage, "UserManager");
  flinta::ASValue other = CallValue(manager.get(), "GetUserMaravel", {S("facebook:12")});
  EXPECT_EQ(Call(other.toObject(), "IsValid"), "true");
  // The manager deletes the other users; the wrapper's dispatcher level goes with them.
  users.Clear();
  EXPECT_EQ(Call(other.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(other.toObject(), "GetUid"), "undefined");
  std::vector<std::string> heard;
  // Registering on a wrapper whose user has gone is answered with undefined, like its other
  // methods, and the handler is attached to nothing.
  EXPECT_EQ(Call(other.toObject(), "RegisterEventListener", {N(0), Handler(&heard)}), "undefined");

  // Held by a unique_ptr so that the set can be destroyed in the middle of the test while its
  // users, which it does not own, stay.
  auto set = std::make_unique<socialframework::UserSet>();
  ScriptedUser first("maravel:1");
  ScriptedUser second("maravel:2");
  set->Add(&first);
  set->Add(&second);
  flinta::ASValue wrapped;
  CreateNativeObject(&wrapped, player.get(), kPackage, "UserSet", set.get(), false);
  // Only the opening bracket is compared, which shows that an array came back; the elements are
  // checked one by one below.
  EXPECT_EQ(Describe(CallValue(wrapped.toObject(), "ToArray", {})).substr(0, 1), "[");
  flinta::ASValue array = CallValue(wrapped.toObject(), "ToArray", {});
  auto* users2 = static_cast<flinta::ASArray*>(array.toObject());
  ASSERT_EQ(users2->size(), 2);
  flinta::ASValue element;
  // Index 1 is the user added second, so the array keeps the order of the set: maravel:1, then
  // maravel:2.
  users2->getAt(1, &element);
  EXPECT_EQ(Call(element.toObject(), "GetUid"), "\"maravel:2\"");
  // A set that goes (a friends list reloading) leaves its wrapper empty; an empty set, an array of 0.
  set = std::make_unique<socialframework::UserSet>();
  EXPECT_EQ(Call(wrapped.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(wrapped.toObject(), "ToArray"), "undefined");
  CreateNativeObject(&wrapped, player.get(), kPackage, "UserSet", set.get(), false);
  EXPECT_EQ(Call(wrapped.toObject(), "ToArray"), "[]");
}

// Follows one board from its script constructor through its ranges to its deferred deletion,
// keeping range handles past the end of the board.
TEST_F(SocialClassesTest, LeaderboardsHandOutRangeHandlesThatOutliveThem) {
  EXPECT_EQ(Member(Class(kPackage, "Leaderboard"), "SORT_TYPE_DESC"), "2");
  EXPECT_EQ(Member(Class(kPackage, "Leaderboard"), "DOMAIN_FRIENDS"), "1");
  // The second argument is the sort type: 2 is SORT_TYPE_DESC, hence IsAscendent is false below.
  flinta::smart_ptr<flinta::ASObject> board = Construct(kPackage, "Leaderboard", {S("qfUserLB"), N(2)});
  EXPECT_EQ(Call(board.get(), "IsValid"), "true");
  EXPECT_EQ(Call(board.get(), "GetName"), "\"qfUserLB\"");
  EXPECT_EQ(Call(board.get(), "IsAscendent"), "false");
  EXPECT_EQ(Call(board.get(), "IsGlobal"), "true");
  EXPECT_EQ(Call(board.get(), "GetSaveStatus"), "0");
  // Offset 0 and limit 10. The identical second request gives another handle object, and both
  // report the same 0 and 10.
  flinta::ASValue first = CallValue(board.get(), "LoadRangeFromTop", {N(0), N(10)});
  flinta::ASValue second = CallValue(board.get(), "LoadRangeFromTop", {N(0), N(10)});
  ASSERT_NE(first.toObject(), nullptr);
  EXPECT_NE(first.toObject(), second.toObject()) << "two handle objects over one range";
  for (flinta::ASObject* range : {first.toObject(), second.toObject()}) {
    EXPECT_EQ(Call(range, "GetOffset"), "0");
    EXPECT_EQ(Call(range, "GetLimit"), "10");
    EXPECT_EQ(Call(range, "GetType"), "0");
  }
  // An entry outside the range: a handle that refers to no entry.
  flinta::ASValue entry = CallValue(first.toObject(), "GetEntryAtPos", {N(-1)});
  // IsValid speaks of the wrapped handle, not of an entry behind it. It is true even here, so a
  // script has to recognise a missing entry by the rank or index 16777215; the score 0 alone could
  // belong to a real entry.
  EXPECT_EQ(Call(entry.toObject(), "IsValid"), "true");
  EXPECT_EQ(Call(entry.toObject(), "GetRank"), "16777215");
  EXPECT_EQ(Call(entry.toObject(), "GetIndex"), "16777215");
  EXPECT_EQ(Call(entry.toObject(), "GetScore"), "0");
  EXPECT_EQ(Call(entry.toObject(), "GetCredential"), "\"\"");
  // A range argument that is no handle: the next range refers to no range.
  flinta::ASValue none = CallValue(board.get(), "LoadNextRange", {N(3)});
  EXPECT_EQ(Call(none.toObject(), "IsValid"), "true");
  // The same pattern for ranges: the handle is valid, while offset -1 and load status 3
  // (LOAD_ERROR) tell that no range is behind it.
  EXPECT_EQ(Call(none.toObject(), "GetOffset"), "-1");
  EXPECT_EQ(Call(none.toObject(), "GetLoadStatus"), "3");
  // The leaderboard's wrapper goes: the board waits for the online manager's update, idle, and
  // is deleted there; its handles then refer to no range.
  board = nullptr;
  // Collected before the count is read, so that the wrapper has really gone and has handed its
  // board to the queue.
  Collect();
  EXPECT_EQ(kovo::online::DeferredReleases::Get().GetLeaderboardCount(), 1u);
  // The board is idle, so a single update is enough to delete it: the count goes from 1 to 0.
  kovo::online::DeferredReleases::Get().Update();
  EXPECT_EQ(kovo::online::DeferredReleases::Get().GetLeaderboardCount(), 0u);
  // The handles were read as offset 0 and limit 10 while the board lived; now both values are -1.
  // They find out that the board is gone instead of reading the range they once had.
  EXPECT_EQ(Call(first.toObject(), "GetOffset"), "-1");
  EXPECT_EQ(Call(second.toObject(), "GetLimit"), "-1");
  EXPECT_EQ(Call(second.toObject(), "GetEntryCount"), "-1");
  EXPECT_EQ(Call(second.toObject(), "GetLoadStatus"), "3");
  // Asking a dead range for an entry still gives a handle object, one that refers to no entry, so
  // chained script calls keep working.
  EXPECT_EQ(Call(CallValue(second.toObject(), "GetFirstEntry", {}).toObject(), "GetRank"), "16777215");
}

// Reads two entries through script handles to check which credential wins and that a lookup of an
// absent attribute leaves the entry unchanged.
TEST_F(SocialClassesTest, EntriesReadTheirCredentialAndAttributesWithoutAddingAny) {
  socialframework::Leaderboard board("b", 2);
  socialframework::LeaderboardEntry* plain = board.GetObjects().NewEntry();
  plain->credential = "facebook:1";
  plain->rank = 4;
  socialframework::LeaderboardEntry* named = board.GetObjects().NewEntry();
  named->credential = "facebook:2";
  // Get gives a writable reference, and writing through it creates the attribute. A script read
  // that used the same call would leave an empty attribute behind, which HasCustomAttribute would
  // reveal below.
  named->customAttributes.Get("_credential") = "maravel:9";
  struct Case {
    const char* why;
    socialframework::LeaderboardEntry* entry;
    const char* credential;
  };
  // The second entry carries both values, facebook:2 as its credential and maravel:9 as its
  // attribute, so its row proves that the attribute takes precedence. The first has no such
  // attribute and falls back to its own credential.
  const Case cases[] = {{"the entry's credential", plain, "\"facebook:1\""},
                        {"the attribute names the player", named, "\"maravel:9\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    flinta::ASValue handle;
    // Here the last argument is true: the handle is allocated for this wrapper, which owns it. The
    // entry behind it still belongs to the board.
    CreateNativeObject(&handle, player.get(), kPackage, "LeaderboardEntryHandle",
                       new socialframework::LeaderboardEntryHandle(board.GetObjects().MakeEntryHandle(c.entry)), true);
    EXPECT_EQ(Call(handle.toObject(), "GetCredential"), c.credential);
    EXPECT_EQ(Call(handle.toObject(), "GetCustomAttribute", {S("color")}), "\"\"");
    // This has to follow the GetCustomAttribute call above, since it checks that call's side
    // effect. The empty string alone cannot tell an absent attribute from an empty one.
    EXPECT_EQ(Call(handle.toObject(), "HasCustomAttribute", {S("color")}), "false") << "reading added nothing";
  }
  // Entries belong to their ranges; these two have none.
  board.GetObjects().DeleteEntry(plain);
  board.GetObjects().DeleteEntry(named);
}

TEST_F(SocialClassesTest, FriendsLeaderboardsShareOneCountedBoard) {
  // Has to exist before the constructors run, because the shared boards and their counts are kept
  // in it and not in the script objects.
  socialframework::LeaderboardManager manager;
  flinta::smart_ptr<flinta::ASObject> first = Construct(kPackage, "FriendsLeaderboard", {S("friends"), N(1)});
  flinta::smart_ptr<flinta::ASObject> second = Construct(kPackage, "FriendsLeaderboard", {S("friends"), N(1)});
  EXPECT_EQ(Call(first.get(), "IsValid"), "true");
  EXPECT_EQ(Call(first.get(), "IsGlobal"), "false");
  EXPECT_EQ(Call(first.get(), "IsAscendent"), "true");
  // Looked up by the name and sort type that both constructors passed. Kept as a reference so that
  // the later checks see the live count; at() throws if the constructors made no board.
  const auto& slot = manager.GetFriendsBoards().at("friends").at(1);
  EXPECT_EQ(slot.refCount, 2);
  first = nullptr;
  second = nullptr;
  Collect();
  // Two wrappers took the count to 2 and their collection brings it back to 0. The slot and its
  // leaderboard remain, so the next request for the same name and order can reuse them.
  EXPECT_EQ(slot.refCount, 0) << "never below zero, the board stays";
  ASSERT_NE(slot.leaderboard, nullptr);
  flinta::smart_ptr<flinta::ASObject> third = Construct(kPackage, "FriendsLeaderboard", {S("friends"), N(1)});
  // Counting starts again from 0 on the same slot: one new wrapper, count 1.
  EXPECT_EQ(slot.refCount, 1);
  // Score parameters: made by new with a score; a SendScore of nothing sends nothing.
  flinta::smart_ptr<flinta::ASObject> params = Construct(kPackage, "Leaderboard_SendScoreParams", {N(120)});
  EXPECT_EQ(Call(params.get(), "IsValid"), "true");
  Call(params.get(), "AddCustomAttribute", {S("car"), S("c_1")});
  flinta::smart_ptr<flinta::ASObject> board = Construct(kPackage, "Leaderboard", {S("b"), N(1)});
  // The argument is a number and not a score parameters object, so nothing is sent and the save
  // status read next is still 0.
  Call(board.get(), "SendScore", {N(5)});
  EXPECT_EQ(Call(board.get(), "GetSaveStatus"), "0");
  EXPECT_EQ(Call(New(kPackage, "Leaderboard_SendScoreParams").get(), "IsValid"), "false");
}

// Works on the queue directly, without script objects, to show when an object may be deleted:
// after its loading has ended, or at once when the queue is closed.
TEST_F(SocialClassesTest, ReleasedObjectsWaitUntilTheyStopLoading) {
  kovo::online::DeferredReleases& deferred = kovo::online::DeferredReleases::Get();
  auto* loading = new ScriptedLoadable();
  // The status is set before the object is handed over; an update that found it idle would delete
  // it.
  loading->SetLoadStatus(socialframework::Loadable::LOADING, "");
  auto* idle = new ScriptedLoadable();
  deferred.DeferRelease(loading);
  deferred.DeferRelease(idle);
  deferred.Update();
  EXPECT_EQ(deferred.GetReleaseCount(), 1u) << "the idle one went, the loading one waits";
  deferred.Update();
  EXPECT_EQ(deferred.GetReleaseCount(), 1u);
  // The test may still use this pointer because the queue has kept the object. A failed load
  // counts as finished, so the next update releases it, and the pointer must not be used after
  // that.
  loading->SetLoadStatus(socialframework::Loadable::LOAD_ERROR, "");
  deferred.Update();
  EXPECT_EQ(deferred.GetReleaseCount(), 0u);
  // After the online layer's end (the menus end later), releases go at once, loading or not.
  deferred.DeferRelease(new ScriptedLoadable());
  // Close deletes what is still queued without waiting for an update: the object added just above
  // is gone when the count is read.
  deferred.Close();
  EXPECT_EQ(deferred.GetReleaseCount(), 0u);
  auto* late = new ScriptedLoadable();
  late->SetLoadStatus(socialframework::Loadable::LOADING, "");
  deferred.DeferRelease(late);
  deferred.DeferLeaderboardDelete(new socialframework::Leaderboard("late", 2));
  EXPECT_EQ(deferred.GetReleaseCount(), 0u);
  EXPECT_EQ(deferred.GetLeaderboardCount(), 0u);
  // The queue is shared by all tests of the process. Left closed, it would delete at once what
  // later tests expect to find waiting.
  deferred.Open();
}

// Two awards, the first for ranks 1 to 3 with two gifts, the second for ranks 4 to 10 with an
// empty list. The order "desc" is what makes GetLeaderboardIsAscendent false.
constexpr const char* kTournament = R"({"type":"weekly","leaderboard":{"name":"wk1","order":"desc"},
  "awards":[{"rank_interval":[1,3],"gifts":[{"name":"coins","value":"500"},{"name":"car","value":"c_9"}]},
            {"rank_interval":[4,10],"gifts":[]}]})";

// Walks from the tournament to an award and on to a gift, then reloads the tournament in place to
// remove both while their wrappers are still held.
TEST_F(SocialClassesTest, TournamentsListTheirAwardsAndGiftsWhileTheyLive) {
  EXPECT_EQ(Member(Class(kPackage, "Storable"), "EVENT_SAVED"), "100");
  EXPECT_EQ(Member(Class(kPackage, "Storable"), "UNSAVED"), "3");
  EXPECT_EQ(Member(Class(kPackage, "Tournament"), "EVENT_SAVED"), "missing") << "constants stay on their class";
  socialframework::Tournament tournament(nullptr, ParseJson(kTournament));
  flinta::ASValue wrapped;
  CreateNativeObject(&wrapped, player.get(), kPackage, "Tournament", SocialLoadablePointers("Tournament", &tournament),
                     false);
  flinta::ASObject* object = wrapped.toObject();
  EXPECT_EQ(Call(object, "IsValid"), "true");
  EXPECT_EQ(Call(object, "GetType"), "\"weekly\"");
  EXPECT_EQ(Call(object, "GetLeaderboardId"), "\"wk1\"");
  EXPECT_EQ(Call(object, "GetLeaderboardIsAscendent"), "false");
  EXPECT_EQ(Call(object, "IsUpdated"), "true");
  flinta::ASValue awards = CallValue(object, "GetAwards", {});
  flinta::ASValue again = CallValue(object, "GetAwards", {});
  EXPECT_NE(awards.toObject(), again.toObject());
  auto* list = static_cast<flinta::ASArray*>(awards.toObject());
  ASSERT_EQ(list->size(), 2);
  flinta::ASValue award;
  list->getAt(0, &award);
  // Start and end rank are the two numbers of rank_interval, [1,3] for the first award.
  EXPECT_EQ(Call(award.toObject(), "GetStartRank"), "1");
  EXPECT_EQ(Call(award.toObject(), "GetEndRank"), "3");
  flinta::ASValue gifts = CallValue(award.toObject(), "Gifts", {});
  flinta::ASValue gift;
  static_cast<flinta::ASArray*>(gifts.toObject())->getAt(1, &gift);
  EXPECT_EQ(Call(gift.toObject(), "GetName"), "\"car\"");
  Call(gift.toObject(), "SetValue", {S("c_10")});
  // Read from the native tournament and not through the script, which proves that SetValue changed
  // the gift itself and not a copy.
  EXPECT_EQ(tournament.GetAwards()[0].Gifts()[1].GetValue(), "c_10") << "borrowed: the tournament's own gift";
  // The event reloads without awards: the awards and their gifts go, and so do their wrappers' answers.
  tournament.Read(ParseJson(R"({"type":"daily","leaderboard":{"name":"d"}})"));
  EXPECT_EQ(Call(award.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(award.toObject(), "GetStartRank"), "undefined");
  EXPECT_EQ(Call(gift.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(gift.toObject(), "GetName"), "undefined");
  EXPECT_EQ(Call(object, "GetLeaderboardIsAscendent"), "true") << "order missing";
  // The tournament's own wrapper stays valid across the reload, since the same object was read
  // again; with no awards it gives an empty array, not undefined.
  EXPECT_EQ(Call(object, "GetAwards"), "[]");
  // A Gift made by new wraps nothing.
  flinta::smart_ptr<flinta::ASObject> empty = New(kPackage, "Gift");
  EXPECT_EQ(Call(empty.get(), "SetName", {S("x")}), "undefined");
  EXPECT_EQ(Call(empty.get(), "GetName"), "undefined");
}

TEST_F(SocialClassesTest, WallsOfGroupsAndProfilesMadeByTheMenus) {
  // Without a Group there is no owner: the wall wraps nothing.
  for (const std::vector<flinta::ASValue>& arguments :
       {std::vector<flinta::ASValue>{}, std::vector<flinta::ASValue>{N(4)}}) {
    // Neither an empty argument list nor a number gives the wall an owner. The constructor still
    // returns an object, and only IsValid tells that it is unusable.
    EXPECT_EQ(Call(Construct(kPackage, "WallMaravel", arguments).get(), "IsValid"), "false");
  }
  socialframework::Group group("g1");
  flinta::ASValue wrappedGroup;
  CreateNativeObject(&wrappedGroup, player.get(), kPackage, "Group", SocialLoadablePointers("Group", &group), false);
  flinta::smart_ptr<flinta::ASObject> wall = Construct(kPackage, "WallMaravel", {wrappedGroup});
  EXPECT_EQ(Call(wall.get(), "IsValid"), "true");
  EXPECT_EQ(Call(wall.get(), "GetNumPosts"), "0");
  // The wall has no posts, so -1 and 0 are both out of range; the answer is an empty string,
  // whereas a wrapper of nothing would give undefined.
  EXPECT_EQ(Call(wall.get(), "GetPostMessage", {N(-1)}), "\"\"");
  EXPECT_EQ(Call(wall.get(), "GetPostMessage", {N(0)}), "\"\"");
  EXPECT_EQ(Call(CallValue(wall.get(), "GetPostUser", {N(0)}).toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(wall.get(), "GetSaveStatus"), "0") << "a Storable";

  // A profile for no user (a number in the user's place) still wraps a new profile.
  flinta::smart_ptr<flinta::ASObject> profile = Construct(kPackage, "ProfileMaravel", {N(4)});
  EXPECT_EQ(Call(profile.get(), "IsValid"), "true");
  EXPECT_EQ(Call(profile.get(), "IsLoaded"), "false");
  // Fills the profile from the given strings without a load from the network, and marks it loaded,
  // which is what makes the second call below a refusal.
  Call(profile.get(), "LoadFromData", {S("Kim"), S("http://a/kim.png")});
  EXPECT_EQ(Call(profile.get(), "IsLoaded"), "true");
  EXPECT_EQ(Call(profile.get(), "GetName"), "\"Kim\"");
  EXPECT_EQ(Call(profile.get(), "GetAvatarUrl"), "\"http://a/kim.png\"");
  // Loaded: new data is refused.
  Call(profile.get(), "LoadFromData", {S("Lee"), S("")});
  EXPECT_EQ(Call(profile.get(), "GetName"), "\"Kim\"");
}

}  // namespace
