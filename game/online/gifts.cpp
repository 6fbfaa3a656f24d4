/*
 * Turns gifts, which are pairs of a name and a text value, into changes of the player's profile.
 * ApplyGifts is the entry for a whole message: it refuses an id already in the grant ledger, then
 * applies the gifts and records the id inside one profile batch, and its result tells whether that
 * batch was saved. ApplyGift picks the action by the gift's name, fills the caller's reward totals
 * where there are any, reports the change through Track and ends with Show. The league is reached
 * through an adapter over the profile, since XP changes depend on the current league points.
 */
#include "game/online/gifts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "game/online/crm_event_queue.h"
#include "game/online/data_center.h"
#include "game/online/online_game_config.h"
#include "game/online/online_texts.h"
#include "game/profile/league.h"
#include "game/profile/player_profile.h"

namespace kovo::online {
namespace {

using profile::Boost;
using profile::GrantLedger;
using profile::PlayerInventory;

constexpr const char* kSetDataCenterPrefix = "SetDatacenter ";
// Must equal the prefix's length with its trailing space, as the data center's name is cut out at
// this offset.
constexpr size_t kSetDataCenterPrefixLength = 14;
constexpr int32_t kNitroCode = 123082;
constexpr int32_t kInvincibilityCode = 158256;
constexpr int32_t kComboExtenderCode = 158257;

// In the first table the name is compared with a gift's value, in the second with a gift's name.
struct BoostGift {
  const char* name;
  Boost boost;
  int32_t code;  // 0: none written
};

// The boosts an "item" gift names, with their tracking codes.
constexpr BoostGift kItemBoosts[] = {
    {"halfNitro", Boost::kHalfNitro, kNitroCode},         {"fullNitro", Boost::kFullNitro, kNitroCode},
    {"pimpMyCar", Boost::kPimpMyCar, 0},                  {"invincibility", Boost::kInvincibility, kInvincibilityCode},
    {"doubleBills", Boost::kDoubleBills, 0},              {"comboExtender", Boost::kComboExtender, kComboExtenderCode},
};

// Boost gifts counted by their value and reported.
constexpr BoostGift kTrackedBoosts[] = {
    {"fullNitro", Boost::kFullNitro, kNitroCode},
    {"invincibility", Boost::kInvincibility, kInvincibilityCode},
    {"comboExtender", Boost::kComboExtender, kComboExtenderCode},
};

// Adds in 64 bits and clamps, so a total of 2147483647 plus 1 stays 2147483647 instead of
// overflowing.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Looked up on each call rather than stored, so without a profile of its own the adapter follows
// the process's current one. The result can be null, which the callers check.
profile::PlayerProfile* ProfileLeague::Profile() const {
  return profile_ != nullptr ? profile_ : profile::PlayerProfile::Get();
}

std::string ProfileLeague::GetEventId(int32_t index) {
  profile::PlayerProfile* profile = Profile();
  // A negative index would become a huge size_t. The empty text returned here is what the granter
  // reads as "no league event".
  if (profile == nullptr || index < 0) return std::string();
  return profile->GetLeague().GetCurrentEventId(static_cast<size_t>(index));
}

int32_t ProfileLeague::GetCurrentLeaguePoints() {
  profile::PlayerProfile* profile = Profile();
  return profile != nullptr ? profile->GetLeague().GetCurrentLeaguePoints() : 0;
}

void ProfileLeague::CheckCurrentEvent() {
  // Runs the league's race-end step outside a race; ApplyXp uses it after a gain so that the
  // league takes in the new XP.
  if (profile::PlayerProfile* profile = Profile()) profile->GetLeague().OnRaceEnd();
}

void ProfileLeague::Refresh() {
  if (profile::PlayerProfile* profile = Profile()) profile->GetLeague().Restart();
}

// Accepts an optional sign followed by digits only: "-250" gives -250, while "", "+" and "12a"
// give false and leave value at 0.
bool GiftGranter::ParseGiftValue(const std::string& text, int32_t& value) {
  value = 0;
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  if (at >= text.size()) return false;
  int64_t magnitude = 0;
  constexpr int64_t kBound = std::numeric_limits<int32_t>::max();
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
    magnitude = magnitude * 10 + (text[at] - '0');
    // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text is.
    // The bound is the same for both signs, which makes -2147483648 out of range too.
    if (magnitude > kBound) {
      std::fprintf(stderr, "ApplyGift: value %s out of range; counted as 0\n", text.c_str());
      return false;
    }
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

const Json::Value& GiftGranter::Config() const {
  return services_.config ? services_.config() : OnlineGameConfig::GetRoot();
}

bool GiftGranter::IsGranted(GrantLedger::Kind kind, const std::string& id) const {
  // An empty id never counts as granted, so gifts without one can be applied repeatedly.
  return !id.empty() && services_.profile != nullptr && services_.profile->GetGrantLedger().Has(kind, id);
}

void GiftGranter::Track(const GiftContext& context, GiftTrackingEvent event, bool playerStatus) {
  // The context decides whether anything is reported; sender and redeem are filled in here, so
  // callers set only what changed.
  if (!context.notify || services_.outlet == nullptr) return;
  event.sender = context.sender;
  event.redeem = context.redeem;
  services_.outlet->TrackGift(event);
  if (playerStatus) services_.outlet->TrackPlayerStatus();
}

void GiftGranter::Show(const Gift& gift, const GiftContext& context) {
  // A gift with neither a message nor the notify flag is granted silently.
  if ((context.message.empty() && !context.notify) || services_.outlet == nullptr) return;
  const ShowGiftArgs args{context.message,    gift.name,     gift.value,
                          context.eventName,  context.leaderboardRank, context.eventCategory,
                          context.leaderboardID, context.leaderboardScore, context.eventDescription};
  // False means the outlet did not show the gift itself; the message then goes out as a plain
  // alert, with the OK label of language 0 when no language source is set.
  if (services_.outlet->ShowGift(args)) return;
  const int32_t language = services_.languageIndex ? services_.languageIndex() : 0;
  services_.outlet->ShowAlert(context.message, GetOkLabel(language));
}

// Adds a positive amount or takes a negative one, without going below the balance. With 300 coins
// and v = -500, 300 are consumed and v becomes -300, so the reward total drops by what was really
// taken. The profile must not be null, which ApplyGift checks first.
void GiftGranter::SignedCurrency(bool cash, int32_t v, GiftContext& context) {
  PlayerInventory& inventory = services_.profile->GetInventory();
  if (v > 0) {
    cash ? inventory.AddCash(v) : inventory.AddCoins(v);
  } else {
    const int32_t balance = cash ? inventory.GetCash() : inventory.GetCoins();
    // v is at least -(2^31 - 1), so -v never overflows.
    if (balance < -v) {
      cash ? inventory.ConsumeCash(balance) : inventory.ConsumeCoins(balance);
      v = -balance;
    } else {
      cash ? inventory.ConsumeCash(-v) : inventory.ConsumeCoins(-v);
    }
  }
  GiftTrackingEvent event;
  // A deduction is reported as 0, while the reward total below takes the signed amount.
  event.action = kActionGrant;
  (cash ? event.cash : event.coins) = std::max(v, 0);
  Track(context, event);
  if (context.reward != nullptr) {
    int32_t& total = cash ? context.reward->hardCurrencyEarned : context.reward->softCurrencyEarned;
    total = SaturatingAdd(total, v);
  }
}

void GiftGranter::ApplyXp(int32_t v, GiftContext& context) {
  profile::PlayerProfile& profile = *services_.profile;
  if (context.reward != nullptr) context.reward->xpEarned = SaturatingAdd(context.reward->xpEarned, v);
  const int64_t xp = profile.GetXp();
  // Without a league the points are 0 and there is no event, so a loss falls through to the last
  // case.
  const int32_t points = services_.league != nullptr ? services_.league->GetCurrentLeaguePoints() : 0;
  const bool hasLeagueEvent = services_.league != nullptr && !services_.league->GetEventId(0).empty();
  if (v > 0) {
    profile.AddXp(v);
  } else if (points >= -static_cast<int64_t>(v)) {
    // The league points cover the loss, so it is taken in full: 5000 XP with 800 points and v =
    // -300 leaves 4700.
    profile.SetXp(xp + v);
  } else if (hasLeagueEvent) {
    // The loss exceeds the points of a running event, so it stops at them: 5000 XP with 800 points
    // and v = -1000 leaves 4200.
    profile.SetXp(xp - points);
  } else {
    // Without an event the total itself is the limit: from 5000 XP, v = -1000 leaves 4000 and v =
    // -6000 leaves 0.
    profile.SetXp(xp >= -static_cast<int64_t>(v) ? xp + v : 0);
  }
  GiftTrackingEvent event;
  event.action = kActionGrant;
  event.xp = std::max(v, 0);
  Track(context, event);
  if (v > 0 && services_.league != nullptr) services_.league->CheckCurrentEvent();
}

// Applies one gift by the first name that matches, so the order of the branches matters. Opening
// the batch and saving are left to ApplyGifts.
void GiftGranter::ApplyGift(const Gift& gift, GiftContext& context) {
  CrmEventQueue& crm = services_.crm != nullptr ? *services_.crm : CrmEventQueue::Get();
  crm.Acquire(gift.name);
  if (services_.profile == nullptr) return;
  profile::PlayerProfile& profile = *services_.profile;
  PlayerInventory& inventory = profile.GetInventory();
  int32_t v = 0;
  // The result is ignored on purpose of the format: "item", "car" and "decal" gifts carry a name
  // as their value, for which v simply stays 0.
  ParseGiftValue(gift.value, v);
  const std::string& name = gift.name;
  RewardTrackingInfo* reward = context.reward;
  GiftTrackingEvent reset;
  reset.action = kActionReset;
  // A missing "cars" entry reads as a null value here, hence the isObject test before each
  // isMember.
  const Json::Value& cars = Config()["cars"];

  if (name == "cash" || name == "coins") {
    SignedCurrency(name == "cash", v, context);
  } else if (name == "ResetGift cash") {
    inventory.SetCash(std::max(v, 0));
    Track(context, reset);
  } else if (name == "ResetGift coins") {
    inventory.SetCoins(std::max(v, 0));
    Track(context, reset);
  } else if (name == "ResetGift xp") {
    int64_t x = std::max(v, 0);
    if (services_.league != nullptr && !services_.league->GetEventId(0).empty()) {
      // During a league event v replaces only the league's part of the XP: with 5000 XP, 800
      // points and v = 200 the result is 200 + 4200 = 4400.
      x += profile.GetXp() - services_.league->GetCurrentLeaguePoints();
    }
    profile.SetXp(std::max<int64_t>(x, 0));
    Track(context, reset);
  } else if (name == "resetInventory") {
    // The balances stay (the "ResetGift" commands set them); the player starts again from the
    // starting car, saved at once.
    profile.ResetAndGiveStarterCar();
    Track(context, reset);
  } else if (name == "item") {
    if (reward != nullptr) {
      reward->itemAmount = 1;
      reward->itemCategoryCode = kKindBoost;
    }
    for (const BoostGift& boost : kItemBoosts) {
      // The value names the boost and one piece is granted; v is not used in this branch.
      if (gift.value != boost.name) continue;
      inventory.AddBoost(boost.boost, 1);
      if (reward != nullptr && boost.code != 0) reward->itemNameCode = boost.code;
    }
  } else if (name == "halfNitro") {
    inventory.AddBoost(Boost::kHalfNitro, v);
    if (reward != nullptr) {
      reward->itemCategoryCode = kKindBoost;
      reward->itemNameCode = kNitroCode;
      reward->itemAmount = v;
    }
  } else if (name == "fullNitro" || name == "invincibility" || name == "comboExtender") {
    for (const BoostGift& boost : kTrackedBoosts) {
      if (name != boost.name) continue;
      inventory.AddBoost(boost.boost, v);
      if (reward != nullptr) {
        reward->itemCategoryCode = kKindBoost;
        reward->itemNameCode = boost.code;
        reward->itemAmount = v;
      }
    }
    GiftTrackingEvent event;
    event.action = kActionGrant;
    event.item = name;
    event.quantity = v;
    Track(context, event);
  } else if (name == "pimpMyCar") {
    inventory.AddBoost(Boost::kPimpMyCar, v);
  } else if (name == "doubleBills") {
    inventory.AddBoost(Boost::kDoubleBills, v);
  } else if (name == "goldenCarPart") {
    inventory.AddGoldenCarPart(v);
  } else if (name == "decal") {
    inventory.UnlockDecal(gift.value);
  } else if (name == "car") {
    // Only a car known to the configuration is added, so a mistyped value cannot put an unknown
    // car into the inventory.
    if (cars.isObject() && cars.isMember(gift.value)) {
      if (reward != nullptr) {
        reward->itemAmount = 1;
        reward->itemCategoryCode = kKindCar;
        reward->itemNameCode = tracking::GameTrackingManager::GetCarCode(gift.value);
      }
      inventory.AddCar(gift.value);
    } else {
      std::fprintf(stderr, "ApplyGift: car %s is not configured; nothing granted\n", gift.value.c_str());
    }
  } else if (cars.isObject() && cars.isMember(name)) {
    // Here the gift's name is itself a configured car. This test stands before the branches below,
    // so a car configured as "xp" would be granted instead of XP.
    crm.Acquire(name + "_fm");
    crm.Acquire(name + "_pm");
    if (reward != nullptr) {
      reward->itemAmount = 1;
      reward->itemCategoryCode = kKindCar;
      reward->itemNameCode = tracking::GameTrackingManager::GetCarCode(name);
    }
    inventory.AddCar(name);
    GiftTrackingEvent event;
    event.action = kActionGrant;
    event.car = name;
    event.quantity = 1;
    Track(context, event);
  } else if (name == "leagueRank") {
    inventory.AddLeagueRank(v);
  } else if (name == "xp") {
    ApplyXp(v, context);
  } else if (name == "energy" || name == "energyRecovery") {
    inventory.AddEnergy(v);
  } else if (name == "ResetProfile") {
    if (services_.resetProfile) services_.resetProfile();
    // Tells ApplyGifts to report the batch as granted whatever the save answers. The false below
    // leaves the player status out of the tracking.
    resetApplied_ = true;
    Track(context, reset, false);
  } else if (name == "ResetDatacenter") {
    // The two parts are joined without a separator, so one of them has to bring it. The result is
    // ignored, as a file that does not exist needs no removal.
    std::remove((services_.documentsFolder + kDataCenterFileName).c_str());
    Track(context, reset);
  } else if (name.find(kSetDataCenterPrefix) != std::string::npos) {
    // "SetDatacenter xyz" has 17 characters and gives "xyz"; the bare prefix gives an empty name.
    const std::string wanted = name.size() > kSetDataCenterPrefixLength ? name.substr(kSetDataCenterPrefixLength) : "";
    if (services_.setDataCenter) {
      services_.setDataCenter(wanted);
    } else {
      std::fprintf(stderr, "ApplyGift: data center %s ignored\n", wanted.c_str());
    }
    GiftTrackingEvent event;
    event.action = kActionGrant;
    Track(context, event);
  }
  Show(gift, context);
}

GiftGranter::BatchResult GiftGranter::ApplyGifts(const std::vector<Gift>& gifts, GiftContext& context,
                                                 GrantLedger::Kind kind, const std::string& id) {
  // Comes before any change, so a message delivered twice has no second effect.
  if (IsGranted(kind, id)) return BatchResult::kAlreadyGranted;
  if (services_.profile == nullptr) return BatchResult::kNotSaved;
  profile::PlayerProfile& profile = *services_.profile;
  if (gifts.size() > kMaxGiftsPerBatch) {
    std::fprintf(stderr, "ApplyGift: %zu gifts in one batch; the first %zu are granted\n", gifts.size(),
                 kMaxGiftsPerBatch);
  }
  profile.BeginBatch();
  // Cleared per batch, so a reset in an earlier message does not decide this one's result.
  resetApplied_ = false;
  // The id stands for the whole message, so gifts beyond the limit are not made up for when the
  // same id comes again.
  const size_t count = std::min(gifts.size(), kMaxGiftsPerBatch);
  for (size_t i = 0; i < count; ++i) ApplyGift(gifts[i], context);
  // Recorded before the batch ends so that the gifts and their id go into the same save; otherwise
  // a stop between two saves could keep the gifts but lose the id, and grant them again.
  if (!id.empty()) profile.RecordGrant(kind, id);
  const int32_t saved = profile.EndBatch();
  // A reset leaves saving off until the next load: the message that asked for it is done, and
  // must not reset the profile the next load brings.
  if (resetApplied_) return BatchResult::kGranted;
  // 1: nothing was dirty (an empty batch without id) or saving is off; both leave nothing to wait for.
  if (saved == 0 || (saved == 1 && !profile.IsDirty())) return BatchResult::kGranted;
  // Reached when the save failed, or when it answered 1 with changes still unsaved. Unlike the
  // early return for a missing profile, the gifts have been applied by now.
  return BatchResult::kNotSaved;
}

}  // namespace kovo::online
