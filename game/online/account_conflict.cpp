/*
 * Turns the identity manager's callbacks into calls on ConflictResolverWorld and GameAchievements.
 * Both conflict callbacks lead to ShowProfileChoice, which reduces the other profile's JSON to a
 * ProfileSummary and offers it beside the device's own, first to the movie and then in a native
 * alert. The only state that changes is secondAccountPending_, set by OnInboxConnectionMessage and
 * consumed by ShowSecondAccountMessage. Alert handlers capture this, so the resolver has to
 * outlive an alert that is still open.
 */
#include "game/online/account_conflict.h"

#include <cstdio>

#include "game/online/achievements.h"

namespace kovo::online {
namespace {

constexpr const char* kMainMenu = "GS_MainMenu";

// A number of the other profile; 0 when missing or no number.
int64_t Number(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  // Values above INT64_MAX are clamped, since the plain conversion would turn them negative.
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64() > INT64_MAX ? INT64_MAX : value.asUInt64());
  if (value.isDouble()) {
    const double number = value.asDouble();
    // Written as a negation so that NaN is refused too. The check must precede the cast, which is
    // undefined for values outside the range: 12.75 becomes 12, 1e20 becomes 0.
    if (!(number > -9.2e18 && number < 9.2e18)) return 0;
    return static_cast<int64_t>(number);
  }
  return 0;
}

const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value kNull;
  // The const operator[] returns null for a missing name, but may only be used on an object or
  // null, hence the check. A profile without "inventory" therefore shows 0 coins and 0 cash.
  return object.isObject() ? object[name] : kNull;
}

ProfileSummary OtherSummary(const Json::Value& profile, std::string name) {
  ProfileSummary summary;
  summary.name = std::move(name);
  summary.experience = Number(Member(profile, "xp"));
  const Json::Value& inventory = Member(profile, "inventory");
  summary.coins = Number(Member(inventory, "coins"));
  summary.cash = Number(Member(inventory, "cash"));
  summary.playtime = Number(Member(profile, "total_playtime"));
  return summary;
}

}  // namespace

AccountConflictResolver::AccountConflictResolver(ConflictResolverWorld& world, GameAchievements* achievements)
    : world_(world), achievements_(achievements) {}

void AccountConflictResolver::OnPlayerCredentialLinked(bool success) {
  // A failed link is reported only while the main player is not logged in; otherwise it passes
  // silently.
  if (!success && !world_.IsMainPlayerLoggedIn()) world_.ShowLinkRetry();
}

void AccountConflictResolver::OnFacebookLogin(bool success) {
  world_.TrackLogin(kFacebook, success);
  if (success) world_.LoadFriends(kFacebook);
  // The menu's movie hears of failure as well as success, but only while the main menu is the top
  // state.
  if (world_.TopStateName() == kMainMenu) {
    world_.CallMainMenuMovie("CallBackLogInFB", {MovieArgument::Boolean(success)});
  }
}

void AccountConflictResolver::OnFacebookCredentialHandled() {
  if (achievements_ != nullptr) achievements_->Unlock(kFacebookLinkedAchievement, true);
  if (world_.IsStandardProfileLoaded()) world_.RecordFirstFacebookConnection();
}

void AccountConflictResolver::OnGameCenterLogin(bool success) { world_.TrackLogin(kGameCenter, success); }

void AccountConflictResolver::OnOtherCredentialHandled() {
  if (achievements_ != nullptr) achievements_->SubmitAllToGameCenter();
  world_.LoadFriends(kGameCenter);
}

void AccountConflictResolver::OnAccountConflict(socialframework::User* mainPlayer, int32_t network,
                                                socialframework::User* networkPlayer, const Json::Value& profile) {
  // The final flag is passed on to the movie and is all that distinguishes this case from
  // OnLinkedAccountProfile; the native alert looks the same for both.
  ShowProfileChoice(mainPlayer, network, networkPlayer, profile, true);
}

void AccountConflictResolver::OnLinkedAccountProfile(socialframework::User* mainPlayer, int32_t network,
                                                     socialframework::User* networkPlayer,
                                                     const Json::Value& profile) {
  ShowProfileChoice(mainPlayer, network, networkPlayer, profile, false);
}

// The current profile stays in use, so there is no restart; its progress, achievements and scores
// are sent out again instead.
void AccountConflictResolver::OnMergedToCurrentProfile() {
  world_.UploadProfile();
  if (achievements_ != nullptr) achievements_->ReportAllToServer();
  world_.PostBestScores();
  world_.ReloadClan();
}

void AccountConflictResolver::OnSwitchedToNetworkProfile() {
  world_.RestartToGarage();
  world_.DeleteLocalSaves();
  // Saving is blocked here but not in OnMergedToNetworkProfile, so the two handlers cannot simply
  // be merged.
  world_.BlockSaving();
}

void AccountConflictResolver::OnMergedToNetworkProfile() {
  world_.RestartToGarage();
  world_.DeleteLocalSaves();
}

void AccountConflictResolver::OnInboxConnectionMessage() {
  // Only notes the message; saving stops at once, while the alert waits for
  // ShowSecondAccountMessage. Several messages before that call result in one alert.
  secondAccountPending_ = true;
  world_.BlockSaving();
}

void AccountConflictResolver::ShowSecondAccountMessage() {
  if (!secondAccountPending_) return;
  // Cleared before the alert opens, otherwise each following frame would open another one. The
  // restart waits for the button.
  secondAccountPending_ = false;
  world_.ShowAlert(world_.Text("STR_ERROR_SECOND_ACCOUNT"), world_.Text("STR_STANDARD_RESTART"),
                   [this] { world_.RestartToSecondAccountGarage(); });
}

std::string AccountConflictResolver::FormatChoice(const ProfileSummary& device, const std::string& networkName,
                                                  const ProfileSummary& online) {
  const char* format =
      "Choose profile:\nDevice (%s)[Time played %lld XP %lld Coins %lld Cash %lld]\n or \n%s (%s)[Time played %lld XP "
      "%lld Coins %lld Cash %lld]";
  // %lld requires long long, and int64_t is plain long on some platforms.
  const auto n = [](int64_t value) { return static_cast<long long>(value); };
  // The first pass writes nothing and only measures. Both calls must pass the same arguments in
  // the order of the format, or the measured length no longer fits the text.
  const int length = std::snprintf(nullptr, 0, format, device.name.c_str(), n(device.playtime), n(device.experience),
                                   n(device.coins), n(device.cash), networkName.c_str(), online.name.c_str(),
                                   n(online.playtime), n(online.experience), n(online.coins), n(online.cash));
  if (length < 0) return {};
  // The extra byte holds the terminator that snprintf writes, and the final resize removes it: 120
  // characters need a buffer of 121.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, device.name.c_str(), n(device.playtime), n(device.experience),
                n(device.coins), n(device.cash), networkName.c_str(), online.name.c_str(), n(online.playtime),
                n(online.experience), n(online.coins), n(online.cash));
  text.resize(static_cast<size_t>(length));
  return text;
}

void AccountConflictResolver::ShowProfileChoice(socialframework::User* mainPlayer, int32_t network,
                                                socialframework::User* networkPlayer, const Json::Value& profile,
                                                bool flag) {
  // Outside the main menu the choice is dropped, not stored for later.
  if (world_.TopStateName() != kMainMenu) return;
  ProfileSummary device = world_.PlayerSummary();
  if (device.name.empty()) device.name = world_.ProfileName(mainPlayer);
  const ProfileSummary online = OtherSummary(profile, world_.ProfileName(networkPlayer));
  const std::string networkName = world_.CredentialName(network);
  // The order is positional for the movie's function: playtime comes last in each group here, but
  // first in FormatChoice. Numbers travel as doubles, exact up to 2^53.
  const std::vector<MovieArgument> arguments = {
      MovieArgument::String(device.name),
      MovieArgument::Number(static_cast<double>(device.experience)),
      MovieArgument::Number(static_cast<double>(device.coins)),
      MovieArgument::Number(static_cast<double>(device.cash)),
      MovieArgument::Number(static_cast<double>(device.playtime)),
      MovieArgument::String(networkName),
      MovieArgument::String(online.name),
      MovieArgument::Number(static_cast<double>(online.experience)),
      MovieArgument::Number(static_cast<double>(online.coins)),
      MovieArgument::Number(static_cast<double>(online.cash)),
      MovieArgument::Number(static_cast<double>(online.playtime)),
      MovieArgument::Boolean(flag),
  };
  // The native alert is only the fallback for when there is no root movie to call.
  if (world_.CallRootMovie("ShowMultiplyIdentitiesPopUp", arguments)) return;
  world_.ShowAlertThreeButtons(FormatChoice(device, networkName, online), {"Cancel", "Device", "Online"},
                               [this](int32_t button) {
                                 // The index follows the order of the labels above, so labels and
                                 // the Button enum must change together. An index outside the
                                 // three does nothing, not even cancel.
                                 switch (button) {
                                   case kCancel: world_.CancelLinking(); break;
                                   case kDevice: world_.KeepDeviceProfile(); break;
                                   case kOnline: world_.SwitchToOnlineProfile(); break;
                                   default: break;
                                 }
                               });
}

}  // namespace kovo::online
