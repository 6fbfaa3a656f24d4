// The friends' classes of "Online.SocialFramework" (Friends, FriendsStandardProfile,
// StandardProfile) and the AvatarMaravel constructor over the social framework's real objects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/bindings/tests/online_bindings_test_support.h"
#include "game/online/deferred_releases.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_function.h"
#include "social_framework/friends.h"
#include "social_framework/standard_profile.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"

namespace {

using namespace online_bindings_test;

constexpr const char* kPackage = "Online.SocialFramework";

class PlainUser : public socialframework::User {
 public:
  explicit PlainUser(const std::string& credential) : User(credential, false, false) {}
  void Login(int32_t) override {}
  int32_t DoLogout() override { return 1; }
  int32_t LoginCancel() override { return 0; }
};

// A friends list the test fills, as a load would: one playing friend, one not.
class FilledFriends : public socialframework::Friends {
 public:
  FilledFriends(socialframework::User* owner, socialframework::User* playing, socialframework::User* other)
      : Friends(owner) {
    m_friends.Add(playing);
    m_friends.Add(other);
    m_playing.Add(playing);
    m_nonPlaying.Add(other);
  }

 protected:
  void DoLoad() override {}
  void DoCancelLoad() override {}
};

void Heard(const flinta::FunctionCall& call) {
  static_cast<std::vector<std::string>*>(call.userData)->push_back(Describe(call.arg(0)));
}

class SocialFriendsClassesTest : public OnlineBindingsTest {
 protected:
  void TearDown() override {
    OnlineBindingsTest::TearDown();
    kovo::online::DeferredReleases::Get().Clear();
  }
  flinta::ASValue Wrap(const char* className, socialframework::Loadable* loadable) {
    flinta::ASValue value;
    CreateNativeObject(&value, player.get(), kPackage, className, SocialLoadablePointers(className, loadable), false);
    return value;
  }
  // The credentials of the users of a UserSet, in order.
  std::string Uids(flinta::ASObject* set) {
    flinta::ASValue users = CallValue(set, "ToArray", {});
    if (users.toObject() == nullptr) return "none";
    if (!users.toObject()->is(flinta::kClassArray)) return "not an array";
    auto* array = static_cast<flinta::ASArray*>(users.toObject());
    std::string uids;
    for (int i = 0; i < array->size(); ++i) {
      flinta::ASValue user;
      array->getAt(i, &user);
      uids += (i > 0 ? " " : "") + Call(user.toObject(), "GetUid");
    }
    return uids;
  }
};

TEST_F(SocialFriendsClassesTest, FriendsListTheirThreeSetsBorrowed) {
  PlainUser owner("maravel:1"), playing("maravel:2"), other("facebook:3");
  auto* friends = new FilledFriends(&owner, &playing, &other);
  flinta::ASValue wrapped = Wrap("Friends", friends);
  ASSERT_NE(wrapped.toObject(), nullptr);
  EXPECT_EQ(Call(wrapped.toObject(), "IsValid"), "true");
  EXPECT_EQ(Call(wrapped.toObject(), "GetLoadStatus"), "0") << "a Loadable";
  const std::pair<const char*, const char*> rows[] = {
      {"GetFriends", "\"maravel:2\" \"facebook:3\""},
      {"GetPlayingFriends", "\"maravel:2\""},
      {"GetNonPlayingFriends", "\"facebook:3\""},
  };
  for (const auto& [method, uids] : rows) {
    flinta::ASValue set = CallValue(wrapped.toObject(), method, {});
    ASSERT_NE(set.toObject(), nullptr) << method;
    EXPECT_EQ(Call(set.toObject(), "IsValid"), "true") << method;
    EXPECT_EQ(Uids(set.toObject()), uids) << method;
  }
  // Two calls: two objects over the one set.
  flinta::ASValue first = CallValue(wrapped.toObject(), "GetFriends", {});
  flinta::ASValue second = CallValue(wrapped.toObject(), "GetFriends", {});
  EXPECT_NE(first.toObject(), second.toObject());
  EXPECT_EQ(Uids(second.toObject()), Uids(first.toObject()));
  // The list goes first: its sets' wrappers wrap nothing and answer nothing.
  delete friends;
  EXPECT_EQ(Call(first.toObject(), "IsValid"), "false");
  EXPECT_EQ(Uids(first.toObject()), "none");
  EXPECT_EQ(Call(wrapped.toObject(), "IsValid"), "false");
  // A Friends made by new wraps nothing.
  flinta::smart_ptr<flinta::ASObject> made = New(kPackage, "Friends");
  EXPECT_EQ(Call(made.get(), "IsValid"), "false");
  EXPECT_EQ(Call(made.get(), "GetFriends"), "undefined");
}

TEST_F(SocialFriendsClassesTest, AUsersFriendsStandardProfileIsOwnedAndReadsItsField) {
  socialframework::UserManager users;
  PlainUser friendUser("maravel:9");
  flinta::ASValue user;
  CreateNativeObject(&user, player.get(), kPackage, "User", SocialUserPointers(&friendUser), false);
  flinta::ASValue profile = CallValue(user.toObject(), "GetFriendsStandardProfile", {});
  ASSERT_NE(profile.toObject(), nullptr);
  EXPECT_EQ(Call(profile.toObject(), "IsValid"), "true");
  EXPECT_EQ(Call(profile.toObject(), "GetSaveStatus"), "0") << "a Storable";
  // Before any read the callback JSON is null.
  flinta::ASValue json = CallValue(profile.toObject(), "GetCallbackJson", {});
  ASSERT_NE(json.toObject(), nullptr);
  EXPECT_EQ(Call(json.toObject(), "isNull"), "true");
  // Without the profile service the read fails at once: LOAD_ERROR, EVENT_LOADED false.
  std::vector<std::string> heard;
  flinta::smart_ptr<flinta::ASObject> owner = new flinta::ASObject(player.get());
  flinta::ASValue handler;
  handler.setBoundMethod(new flinta::ASCppFunction(player.get(), Heard, &heard), owner.get());
  Call(profile.toObject(), "RegisterEventListener", {N(0), handler});
  Call(profile.toObject(), "GetField", {S("xp")});
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
  EXPECT_EQ(Call(profile.toObject(), "GetLoadStatus"), "3");
  EXPECT_EQ(Call(json.toObject(), "isNull"), "true") << "a failed read leaves the JSON";
  // A user wrapper of nobody still gives an object, for the main player and no user.
  flinta::smart_ptr<flinta::ASObject> nobody = New(kPackage, "User");
  flinta::ASValue ofNobody = CallValue(nobody.get(), "GetFriendsStandardProfile", {});
  ASSERT_NE(ofNobody.toObject(), nullptr);
  EXPECT_EQ(Call(ofNobody.toObject(), "IsValid"), "true");
  // Made by new it wraps nothing and answers nothing.
  flinta::smart_ptr<flinta::ASObject> made = New(kPackage, "FriendsStandardProfile");
  EXPECT_EQ(Call(made.get(), "IsValid"), "false");
  EXPECT_EQ(Call(made.get(), "GetCallbackJson"), "undefined");
  EXPECT_EQ(Call(made.get(), "GetField", {S("xp")}), "undefined");
}

TEST_F(SocialFriendsClassesTest, TheCallbackJsonIsACopy) {
  // The answer of a read as the framework keeps it, set through a subclass of the real object.
  struct AnsweredProfile : socialframework::FriendsStandardProfile {
    AnsweredProfile() : FriendsStandardProfile(nullptr, nullptr) {}
  };
  AnsweredProfile profile;
  flinta::ASValue wrapped = Wrap("FriendsStandardProfile", &profile);
  flinta::ASValue first = CallValue(wrapped.toObject(), "GetCallbackJson", {});
  flinta::ASValue second = CallValue(wrapped.toObject(), "GetCallbackJson", {});
  ASSERT_NE(first.toObject(), nullptr);
  EXPECT_NE(first.toObject(), second.toObject());
  Call(first.toObject(), "setIntValue", {N(5)});
  EXPECT_EQ(Call(second.toObject(), "isNull"), "true") << "one copy's change is not the other's";
}

TEST_F(SocialFriendsClassesTest, StandardProfilesAreStorables) {
  socialframework::StandardProfile profile(nullptr);
  flinta::ASValue wrapped = Wrap("StandardProfile", &profile);
  ASSERT_NE(wrapped.toObject(), nullptr);
  EXPECT_EQ(Call(wrapped.toObject(), "IsValid"), "true");
  EXPECT_EQ(Call(wrapped.toObject(), "GetSaveStatus"), "0");
  EXPECT_EQ(Call(wrapped.toObject(), "IsLoaded"), "false");
  EXPECT_EQ(Call(New(kPackage, "StandardProfile").get(), "IsValid"), "false");
  // A loadable of another type wraps nothing as a StandardProfile.
  socialframework::FriendsStandardProfile other(nullptr, nullptr);
  EXPECT_EQ(Call(Wrap("StandardProfile", &other).toObject(), "IsValid"), "false");
}

TEST_F(SocialFriendsClassesTest, AvatarMaravelMadeByNewOwnsANewAvatar) {
  PlainUser user("maravel:4");
  flinta::ASValue wrappedUser;
  CreateNativeObject(&wrappedUser, player.get(), kPackage, "User", SocialUserPointers(&user), false);
  // A user and no profile, or a number for the user: a new avatar either way.
  const std::vector<std::vector<flinta::ASValue>> rows = {{wrappedUser, N(1)}, {N(3)}, {}};
  for (size_t i = 0; i < rows.size(); ++i) {
    flinta::smart_ptr<flinta::ASObject> avatar = Construct(kPackage, "AvatarMaravel", rows[i]);
    ASSERT_NE(avatar, nullptr) << i;
    EXPECT_EQ(Call(avatar.get(), "IsValid"), "true") << i;
    EXPECT_EQ(Call(avatar.get(), "GetLoadStatus"), "0") << i;
    EXPECT_EQ(Call(avatar.get(), "GetTexSize"), "0") << i << " an Avatar's method";
    EXPECT_EQ(Call(avatar.get(), "GetImage"), "undefined") << i << " no picture before a load";
  }
}

}  // namespace
