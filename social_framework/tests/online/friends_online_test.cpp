// Friends lists and standard profiles against the loopback services: the main player's
// connections of this game, a network user's friends through the bridge, a friend's standard
// profile fields, and the player's cached standard profile with its bans.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "social_framework/friends.h"
#include "social_framework/profile.h"
#include "social_framework/sns_network_data.h"
#include "social_framework/standard_profile.h"
#include "social_framework/tests/online/main_player_fixture.h"

namespace socialframework {
namespace {

// FastWriter ends its text with a line break. Turning it into a space keeps a script on one line,
// also when it is nested in another; line breaks inside strings are written as escapes and stay as
// they are.
std::string OneLine(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

// The body goes in as a text that holds JSON, not as a nested value, so the list of answers has
// JSON inside its strings.
Json::Value Scripted(const std::string& path, int status, const Json::Value& body) {
  Json::Value answer;
  answer["path"] = path;
  answer["status"] = status;
  answer["body"] = OneLine(body);
  return answer;
}

Json::Value Parsed(const char* text) {
  Json::Value value;
  // A literal that does not parse is reported here with its text, but the test goes on with
  // whatever value is left.
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

class FriendsOnline : public MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    if (HasFatalFailure()) return;
    OnlineService& service = OnlineService::Get();
    // Store requests are sent to the address located as "storage", so it has to point at the test
    // service before the login.
    service.SetLocate("storage", service.Base());
    service.ClearStore();
    LogInWithFacebook();
    // The login's own requests are wiped, so a test can take the first entry of a log as its own
    // first request and an empty log as proof that nothing was sent.
    service.ClearServices();
    service.ClearStore();
  }
  // Replaces the whole list. Where one path has several answers, the tests count on them being
  // given out in list order.
  static void ScriptServices(const std::vector<Json::Value>& answers) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& answer : answers) list.append(answer);
    OnlineService::Get().SetServiceAnswers(OneLine(list));
  }
  static void ScriptStore(const std::vector<Json::Value>& answers) {
    Json::Value list(Json::arrayValue);
    for (const Json::Value& answer : answers) list.append(answer);
    OnlineService::Get().SetStoreAnswers(OneLine(list));
  }
  // Runs the object's load (or another start) until its EVENT_LOADED; the events it sent.
  std::vector<Received> LoadAndWait(Loadable& object, const std::function<void()>& start) {
    EventLog objectLog;
    // Listening starts before the load does, because a refused load can send its event from inside
    // start.
    objectLog.Listen<Loadable::EVENT_LOADED>(object);
    start();
    RunUntil([&] { return !objectLog.events.empty(); });
    // The log is a local object, so it must be off the listener table before this function
    // returns.
    object.UnregisterListener(&objectLog);
    return objectLog.events;
  }
  static std::vector<std::string> Credentials(const UserSet& set) {
    std::vector<std::string> out;
    for (auto it = set.Begin(); it != set.End(); ++it) out.push_back((*it)->GetCredential());
    return out;
  }
  static size_t StoreRequests() { return OnlineService::Get().StoreLog().size(); }
};

TEST_F(FriendsOnline, ThePlayersConnectionsOfThisGameBecomePlayingFriends) {
  auto* friends = static_cast<FriendsMaravel*>(player->GetFriends());
  ASSERT_NE(friends, nullptr);
  // Six items give three friends: the second f1 is a duplicate, fb1 is the player, and the numeric
  // credential can't be used. f3 stays, since just its other members have the wrong type.
  Json::Value items = Parsed(R"([
      {"credential": "facebook:f1", "name": "Ann", "avatar": "https://img/ann.png", "online": true},
      {"credential": "facebook:f2", "online": true},
      {"credential": "facebook:f1", "name": "Ann again"},
      {"credential": "facebook:fb1", "name": "me"},
      {"credential": 7, "name": "no text credential"},
      {"credential": "facebook:f3", "name": ["not", "text"], "online": "yes", "avatar": 3}
  ])");
  ScriptServices({Scripted("/maravel/accounts/me/connections/friend", 200, items)});
  const std::vector<Received> events = LoadAndWait(*friends, [&] { friends->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(Credentials(friends->GetFriends()),
            std::vector<std::string>({"facebook:f1", "facebook:f2", "facebook:f3"}))
      << "the player's own credential and a duplicate left out";
  // The request asks for the connections of this game, so whoever is in the answer counts as
  // playing.
  EXPECT_EQ(Credentials(friends->GetPlayingFriends()), Credentials(friends->GetFriends()));
  EXPECT_EQ(friends->GetNonPlayingFriends().GetCount(), 0);
  const Json::Value sent = OnlineService::Get().ServiceLog()[0];
  EXPECT_NE(sent["query"].asString().find("game=mygame"), std::string::npos) << sent["query"].asString();

  struct Case {
    const char* credential;
    const char* name;
    const char* avatar;
    bool online;
  };
  // The first item for f1 wins, so the name stays "Ann". The text "yes" is not a boolean and reads
  // as offline.
  const std::vector<Case> cases = {
      {"facebook:f1", "Ann", "https://img/ann.png", true},
      {"facebook:f2", "", "", true},   // online and no avatar
      {"facebook:f3", "", "", false},  // members of another type read as missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credential);
    UserMaravel* user = users->GetUserMaravelExact(c.credential);
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->IsFriend());
    EXPECT_EQ(user->IsOnline(), c.online);
    // The profile was filled from the list's answer and counts as loaded without a load of its
    // own.
    ASSERT_TRUE(user->GetProfileMaravel()->IsLoaded());
    EXPECT_EQ(user->GetProfileMaravel()->GetName(), c.name);
    EXPECT_EQ(user->GetProfileMaravel()->GetAvatarUrl(), c.avatar);
  }

  // Another load of the list (not one after an unload) keeps who is known and adds the new friend.
  ScriptServices({Scripted("/maravel/accounts/me/connections/friend", 200,
                           Parsed(R"([{"credential": "facebook:f4"}, {"credential": "facebook:f2"}])"))});
  LoadAndWait(*friends, [&] { friends->StartOwnLoad(); });
  // f1 and f3 are missing from the second answer and still stay, f2 is not doubled, and f4 is
  // added at the end.
  EXPECT_EQ(Credentials(friends->GetFriends()),
            std::vector<std::string>({"facebook:f1", "facebook:f2", "facebook:f3", "facebook:f4"}));

  // An error answer fails the load with its text; a logout empties the sets.
  friends->Invalidate();
  ScriptServices({Scripted("/maravel/accounts/me/connections/friend", 500, Json::Value("{}"))});
  const std::vector<Received> failed = LoadAndWait(*friends, [&] { friends->Load(); });
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].success, 0);
  EXPECT_EQ(friends->GetLoadStatus().errorText, FriendsMaravel::kListFailed);
  friends->Unload();
  EXPECT_EQ(friends->GetFriends().GetCount(), 0);
  EXPECT_EQ(friends->GetPlayingFriends().GetCount(), 0);
}

TEST_F(FriendsOnline, FriendsOfAFriendAreRefusedBeforeAnyRequest) {
  UserMaravel* other = users->GetUserMaravel("facebook:fb9");
  auto* friends = static_cast<FriendsMaravel*>(other->GetFriends());
  const std::vector<Received> events = LoadAndWait(*friends, [&] { friends->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(friends->GetLoadStatus().errorText, FriendsMaravel::kFriendsOfFriend);
  // This works as a check because SetUp emptied the log after the login.
  EXPECT_TRUE(OnlineService::Get().ServiceLog().empty());
}

// The test network answers both friends calls with the same request type: the playing list's
// event switches the script to the non-playing list before the second call starts.
int32_t SwitchToNonPlaying(void* wrapper, int32_t, int32_t) {
  auto* scripted = static_cast<sociallib::testing::ScriptedWrapper*>(wrapper);
  // p2 repeats a playing friend on purpose, to show that the second list can't add a uid twice.
  scripted->answers[sociallib::SNS_REQUEST_TYPE_FRIENDS].strings = {"p2", "n1", "n2"};
  return 1;
}

TEST_F(FriendsOnline, ANetworkUsersFriendsArePlayingThenNotPlaying) {
  auto* friends = facebook->GetFriendsSNS();
  ASSERT_NE(friends, nullptr);
  UserSNS known(kFacebook, "n2");  // already registered: taken, not made again
  wrappers[kFacebook]->answers[sociallib::SNS_REQUEST_TYPE_FRIENDS].strings = {"p1", "p2"};
  SNSManager::GetInstance()->RegisterEventListener(SNS_GET_PLAYING_FRIENDS_UID_LIST, kFacebook, &SwitchToNonPlaying,
                                                   wrappers[kFacebook]);
  const std::vector<Received> events = LoadAndWait(*friends, [&] { friends->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  // The first call brings p1 and p2; of the second one's three uids p2 is skipped, which leaves
  // four in all.
  EXPECT_EQ(Credentials(friends->GetFriends()), std::vector<std::string>({"p1", "p2", "n1", "n2"}))
      << "a uid already listed is not added again";
  EXPECT_EQ(Credentials(friends->GetPlayingFriends()), std::vector<std::string>({"p1", "p2"}));
  EXPECT_EQ(Credentials(friends->GetNonPlayingFriends()), std::vector<std::string>({"n1", "n2"}));
  // Comparing addresses shows that the existing user was taken into the set and no second one was
  // made for the same uid.
  EXPECT_EQ(friends->GetNonPlayingFriends().Find("n2"), &known);
  EXPECT_TRUE(friends->GetPlayingFriends().Find("p1")->IsFriend());
  EXPECT_FALSE(known.IsFriend()) << "a non-playing friend's flag is left as it was";
  EXPECT_FALSE(friends->GetNonPlayingFriends().Find("n1")->IsFriend());
  // The set holds a pointer to a local object, so it has to be emptied while that object still
  // exists.
  friends->Unload();  // before `known` goes
}

TEST_F(FriendsOnline, ANetworkUsersFriendsFailWithTheirTexts) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    const char* text;
  };
  UserSNS stranger(kFacebook, "s1");  // never logged in
  const std::vector<Case> cases = {
      {"the playing list refused",
       [&] { wrappers[kFacebook]->answers[sociallib::SNS_REQUEST_TYPE_FRIENDS].status = sociallib::SNSRequestState::kStatusFailed; },
       FriendsSNS::kPlayingFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The answer is changed before Invalidate and Load, so the new load meets the failing status
    // with its first request.
    c.arrange();
    auto* friends = facebook->GetFriendsSNS();
    friends->Invalidate();
    const std::vector<Received> events = LoadAndWait(*friends, [&] { friends->Load(); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].success, 0);
    EXPECT_EQ(friends->GetLoadStatus().errorText, c.text);
  }
  FriendsSNS& notLoggedIn = *stranger.GetFriendsSNS();
  // The returned events are not needed here; the error text alone tells which refusal it was.
  LoadAndWait(notLoggedIn, [&] { notLoggedIn.Load(); });
  EXPECT_EQ(notLoggedIn.GetLoadStatus().errorText, FriendsSNS::kNotLoggedIn);
}

TEST_F(FriendsOnline, AFriendsStandardProfileKeepsTheLastReadOnly) {
  UserMaravel* other = users->GetUserMaravel("facebook:fb9");
  FriendsStandardProfile profile(player, other);
  Json::Value first = Parsed(R"([{"credential": "facebook:fb9", "xp": 10}])");
  Json::Value second = Parsed(R"([{"credential": "facebook:fb9", "xp": 20}])");
  // The delay keeps the first answer on its way while the second read is started. If that late
  // answer were still taken, xp would end as 10 instead of 20.
  Json::Value hold = Scripted("/profiles", 200, first);
  hold["delay"] = 0.3;
  ScriptStore({hold, Scripted("/profiles", 200, second)});
  const std::vector<Received> events = LoadAndWait(profile, [&] {
    profile.GetField("xp");
    profile.GetField("xp,level");  // the first answer is dropped
  });
  // Waits until both requests have arrived and no callback is left, so the checks below run after
  // the late answer had its chance to overwrite the result.
  RunUntil([] { return OnlineService::Get().StoreLog().size() >= 2 && CallbackQueue::GetPendingCount() == 0; });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(profile.GetCallbackJson()["xp"].asInt(), 20);
  EXPECT_EQ(profile.GetLoadState(), Loadable::LOADED);
  const Json::Value log = OnlineService::Get().StoreLog();
  ASSERT_EQ(log.size(), 2u);
  // The comma and the colon are percent-encoded in the query, so the check looks for %2C here and
  // %3A below.
  EXPECT_NE(log[1]["query"].asString().find("include_fields=xp%2Clevel"), std::string::npos)
      << log[1]["query"].asString();
  EXPECT_NE(log[1]["query"].asString().find("facebook%3Afb9"), std::string::npos) << log[1]["query"].asString();

  ScriptStore({Scripted("/profiles", 500, Json::Value("{}"))});
  const std::vector<Received> failed = LoadAndWait(profile, [&] { profile.GetField("xp"); });
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].success, 0);
  EXPECT_EQ(profile.GetLoadStatus().errorText, "") << "a failed read carries no text";
}

TEST_F(FriendsOnline, TheStandardProfileTellsTheBans) {
  struct Case {
    const char* profile;
    bool game;
    bool social;
  };
  // Two forms with different rules. Inside a "banned_from" object a member bans by being there and
  // not null, so even 0 does. The flat members, with or without the leading underscore, go by
  // whether the value counts as true, so 0, "" and [] do not ban, while "no" does.
  const std::vector<Case> cases = {
      {R"({"xp": 1})", false, false},
      {R"({"banned_from": {"game": 0}})", true, false},  // any value but null
      {R"({"banned_from": {"game": null, "social": "x"}})", false, true},
      {R"({"_banned_from_social": true})", false, true},
      {R"({"banned_from_game": false})", false, false},
      {R"({"banned_from_game": "no"})", true, false},  // a non-empty string is true
      {R"({"banned_from_game": "", "_banned_from_game": 0, "banned_from_social": []})", false, false},
      {R"({"_banned_from_game": 2, "banned_from_social": {"a": 1}})", true, true},
      {R"({"banned_from": "everything"})", false, false},  // not an object: no member
  };
  auto* standard = static_cast<StandardProfile*>(player->GetStandardProfile());
  ASSERT_NE(standard, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    standard->Unload();  // drops the client's cached profile: the next load asks again
    ScriptStore({Scripted("/profiles/me/myprofile", 200, Parsed(c.profile))});
    const std::vector<Received> events = LoadAndWait(*standard, [&] { standard->Load(); });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].success, 1);
    // The same profile object is used for each row, so a false after a true row also shows that a
    // load resets the flag.
    EXPECT_EQ(standard->bannedFromGame, c.game);
    EXPECT_EQ(standard->bannedFromSocial, c.social);
  }
}

TEST_F(FriendsOnline, TheStandardProfileReadsAndWritesItsMembers) {
  Framework::GetPellis()->ReleaseUserProfile();  // the login's copy: this test's load asks again
  StandardProfile standard(player);
  EventLog saves;
  saves.Listen<Storable::EVENT_SAVED>(standard);
  Json::Value value(Json::objectValue);
  value["level"] = 9;
  // Nothing is loaded yet, so the save is refused inside the call and the event is there without
  // running a frame.
  standard.Save(value);
  ASSERT_EQ(saves.events.size(), 1u);
  EXPECT_EQ(saves.events[0].success, 0);
  EXPECT_EQ(standard.GetSaveStatus().errorText, StandardProfile::kSaveNotLoaded);

  ScriptStore({Scripted("/profiles/me/myprofile", 200, Parsed(R"({"xp": 5, "country": "FI"})"))});
  LoadAndWait(standard, [&] { standard.Load(); });
  ASSERT_TRUE(standard.IsLoaded());
  Json::Value whole;
  // An empty name asks for the whole profile instead of one member.
  standard.GetData("", whole);
  EXPECT_EQ(whole["xp"].asInt(), 5);
  EXPECT_EQ(whole["country"].asString(), "FI");
  // Filled beforehand, so that an untouched out value can be told from one that was cleared.
  Json::Value member("kept");
  standard.GetData("wins", member);
  EXPECT_EQ(member.asString(), "kept") << "a missing member leaves the out value";
  standard.GetData("country", member);
  EXPECT_EQ(member.asString(), "FI");

  // A second standard profile finds the client's profile loaded: no request.
  const size_t before = StoreRequests();
  StandardProfile again(player);
  const std::vector<Received> cached = LoadAndWait(again, [&] { again.Load(); });
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].success, 1);
  EXPECT_EQ(StoreRequests(), before);

  // Both answers have the same path: the first is for the POST, the second is ready for a read
  // after it. The check of the log size accepts either number of requests.
  ScriptStore({Scripted("/profiles/me/myprofile", 200, Json::Value(Json::objectValue)),
               Scripted("/profiles/me/myprofile", 200, Parsed(R"({"xp": 5, "level": 9})"))});
  saves.events.clear();
  standard.Save(value);
  EXPECT_EQ(standard.GetSaveStatus().status, Storable::SAVING);
  RunUntil([&] { return !saves.events.empty(); });
  ASSERT_EQ(saves.events.size(), 1u);
  EXPECT_EQ(saves.events[0].success, 1);
  const Json::Value log = OnlineService::Get().StoreLog();
  ASSERT_GE(log.size(), before + 1);
  // The count taken earlier is also the index of the first request after it, which has to be the
  // POST.
  const Json::Value& post = log[static_cast<Json::ArrayIndex>(before)];
  EXPECT_EQ(post["method"].asString(), "POST");
  // Visibility 4 is the unspecified one: no visibility goes out, the stored one stays.
  EXPECT_EQ(post["body"].asString().find("visibility="), std::string::npos) << OneLine(post);
  // Decoded, this is "level" : 9 with spaces around the colon. The check depends on that spacing,
  // so a more compact JSON writer would fail it.
  EXPECT_NE(post["body"].asString().find("%22level%22%20%3A%209"), std::string::npos) << OneLine(post);

  // Storable::Save is not the way: it fails and sends nothing.
  saves.events.clear();
  const size_t sent = StoreRequests();
  standard.MarkUnsaved();
  // The qualified name picks the base's Save, which takes no value to write.
  standard.Storable::Save();
  ASSERT_EQ(saves.events.size(), 1u);
  EXPECT_EQ(saves.events[0].success, 0);
  EXPECT_EQ(StoreRequests(), sent);
}

}  // namespace
}  // namespace socialframework
