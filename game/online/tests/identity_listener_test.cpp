/*
 * Checks how IdentityListener::Dispatch turns a numeric event code and optional event data into a
 * virtual call. A recording subclass adds one line of text per handler call, so comparing the
 * whole list catches a wrong handler, a wrong argument and a second call alike. The tests walk a
 * table of codes, then leave out the data or its profile, and last send the codes to the plain
 * base class.
 */
#include "game/online/identity_listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovo::online {
namespace {

// Records each handler it receives with its argument.
class RecordingIdentityListener : public IdentityListener {
 public:
  void OnPlayerLogin(bool success) override { Add("PlayerLogin", success); }
  void OnPlayerCredentialLinked(bool success) override { Add("CredentialLinked", success); }
  void OnFacebookLogin(bool success) override { Add("FacebookLogin", success); }
  void OnIdentityChecksEnabled() override { calls.push_back("ChecksEnabled"); }
  void OnFacebookLogout() override { calls.push_back("FacebookLogout"); }
  void OnFacebookCredentialHandled() override { calls.push_back("FacebookHandled"); }
  void OnGameCenterLogin(bool success) override { Add("GameCenterLogin", success); }
  void OnOtherCredentialHandled() override { calls.push_back("OtherHandled"); }
  void OnAccountConflict(socialframework::User*, int32_t network, socialframework::User*,
                         const Json::Value& profile) override {
    // get() with a default also works on an empty profile, so "-" marks an event that carried no
    // name.
    calls.push_back("Conflict " + std::to_string(network) + " " + profile.get("name", "-").asString());
  }
  void OnLinkedAccountProfile(socialframework::User*, int32_t network, socialframework::User*,
                              const Json::Value& profile) override {
    calls.push_back("LinkedProfile " + std::to_string(network) + " " + profile.get("name", "-").asString());
  }
  void OnMergedToCurrentProfile() override { calls.push_back("MergedToCurrent"); }
  void OnMergeFinished() override { calls.push_back("MergeFinished"); }
  void OnSwitchedToNetworkProfile() override { calls.push_back("Switched"); }
  void OnMergedToNetworkProfile() override { calls.push_back("MergedToNetwork"); }
  void OnInboxConnectionMessage() override { calls.push_back("InboxConnection"); }
  void OnUnknownEvent() override { calls.push_back("Unknown"); }

  // The flag becomes part of the text, so codes 0 and 1, which share one handler, stay apart as
  // "PlayerLogin true" and "PlayerLogin false".
  void Add(const char* name, bool success) { calls.push_back(std::string(name) + (success ? " true" : " false")); }
  std::vector<std::string> calls;
};

TEST(IdentityListenerTest, EachCodeReachesItsHandlerAndNoOther) {
  struct Case {
    int32_t code;
    const char* expected;  // null: no handler
  };
  // Codes -1 to 18 have a handler. 19 and -2 lie just outside that range, so sending them to the
  // unknown-event handler of -1 would show up as an entry.
  const Case cases[] = {
      {0, "PlayerLogin true"},      {1, "PlayerLogin false"},     {2, "CredentialLinked true"},
      {3, "CredentialLinked false"}, {4, "FacebookLogin true"},   {5, "FacebookLogin false"},
      {6, "ChecksEnabled"},          {7, "FacebookLogout"},       {8, "FacebookHandled"},
      {9, "GameCenterLogin true"},   {10, "GameCenterLogin false"}, {11, "OtherHandled"},
      {12, "Conflict 4 Ann"},        {13, "LinkedProfile 4 Ann"}, {14, "MergedToCurrent"},
      {15, "MergeFinished"},         {16, "Switched"},            {17, "MergedToNetwork"},
      {18, "InboxConnection"},       {-1, "Unknown"},             {19, nullptr},
      {-2, nullptr},                 {1000, nullptr},
  };
  Json::Value profile;
  profile["name"] = "Ann";
  const IdentityEventData data{nullptr, 4, nullptr, &profile};
  for (const Case& c : cases) {
    // A fresh listener for each code keeps the calls of one case out of the next.
    RecordingIdentityListener listener;
    IdentityListener::Dispatch(listener, c.code, &data);
    if (c.expected == nullptr) {
      EXPECT_TRUE(listener.calls.empty()) << "code " << c.code;
    } else {
      EXPECT_EQ(listener.calls, std::vector<std::string>{c.expected}) << "code " << c.code;
    }
  }
}

TEST(IdentityListenerTest, ConflictWithoutDataOrProfileGetsAnEmptyProfile) {
  RecordingIdentityListener listener;
  // Without data the network falls back to 0; with data but a null profile the network 5 is kept.
  // Both handlers still receive a usable profile reference.
  IdentityListener::Dispatch(listener, IdentityListener::kAccountConflict, nullptr);
  const IdentityEventData noProfile{nullptr, 5, nullptr, nullptr};
  IdentityListener::Dispatch(listener, IdentityListener::kLinkedAccountProfile, &noProfile);
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"Conflict 0 -", "LinkedProfile 5 -"}));
}

TEST(IdentityListenerTest, BaseListenerTakesEveryCodeWithoutEffect) {
  IdentityListener listener;
  // Null data goes with codes 12 and 13 too, and 19 lies one past the last handler.
  for (int32_t code = -1; code <= 19; ++code) IdentityListener::Dispatch(listener, code, nullptr);
  EXPECT_EQ(listener.owner, nullptr);
}

}  // namespace
}  // namespace kovo::online
