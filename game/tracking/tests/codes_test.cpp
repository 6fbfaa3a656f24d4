// The dictionary codes of game names, one table per operation.

#include <clocale>
#include <locale>

#include "game/tracking/tests/tracking_fixture.h"

namespace kovo::tracking::test {
namespace {

using M = GameTrackingManager;

// Code 0 means "not found". The rows take both ends of the car table, then show that the
// comparison covers the whole name: one character fewer or more than a known car gives 0, while
// upper and lower case give the same code.
TEST(TrackingCodes, CarNamesMatchWholeAndIgnoringAsciiCase) {
  const struct {
    const char* name;
    int32_t code;
    const char* why;
  } cases[] = {
      {"fiatAbarthRally", 123085, "the first car"},
      {"lamborghiniVeneno", 123114, "the last car"},
      {"FERRARI458ITALIA", 123107, "upper case"},
      {"ferrari458italia", 123107, "lower case"},
      {"ferrari458", 0, "a prefix is no match"},
      {"ferrari458Italia2", 0, "a longer name is no match"},
      {"", 0, "no name"},
  };
  for (const auto& c : cases) EXPECT_EQ(M::GetCarCode(c.name), c.code) << c.why;
}

// The locale is process-wide state, so it is put back to "C" at the end. The checks are EXPECT and
// not ASSERT, because a failed ASSERT would return early and leave the Turkish locale set for
// later tests.
TEST(TrackingCodes, NameComparisonIgnoresTheLocale) {
  // Under a Turkish locale the C library's case folding makes "I" and "i" differ.
  const char* turkish = std::setlocale(LC_ALL, "tr_TR.UTF-8");
  // Both names contain the letter "I", which is where Turkish case rules depart from ASCII. The
  // item lookup also has its category in upper case, so that comparison is covered as well.
  EXPECT_EQ(M::GetCarCode("DODGEVIPERSRT"), 123090);
  EXPECT_EQ(M::GetItemCode("INVINCIBILITY_1", "ITEM"), 158256);
  EXPECT_TRUE(M::EqualsIgnoringAsciiCase("I", "i"));
  // The two bytes are the UTF-8 form of the dotted capital I, which Turkish rules do lower to "i".
  EXPECT_FALSE(M::EqualsIgnoringAsciiCase("\xc4\xb0", "i")) << "only ASCII letters fold";
  std::setlocale(LC_ALL, "C");
  // When setlocale returns null it has changed nothing, so the checks above still ran, just
  // without the Turkish rules. A machine without that locale logs this and does not fail.
  if (turkish == nullptr) GTEST_LOG_(INFO) << "no Turkish locale installed; checked under C only";
}

// Runs five lookups over one table, so a row shows how a name is taken apart.
// "ferrariFXX_up12_transmission_2" yields the car 123110, level 12 and part 123176; if no "_"
// follows the level, the car is still found but level and part are 0. For skips the number is read
// from the tenth character: "skipLevel17" gives 17, while "skipLevel_17" has "_" there and gives
// 0.
TEST(TrackingCodes, ItemCodesByCategory) {
  const struct {
    const char* name;
    const char* category;
    int32_t item, categoryCode, level, subCategory, spend;
    const char* why;
  } cases[] = {
      {"ferrari458Italia_up3_engine_1", "carUpgrade", 123107, 158470, 3, 123174, 111547, "an engine upgrade"},
      {"ferrariFXX_up12_transmission_2", "carUpgrade", 123110, 158470, 12, 123176, 111547, "a transmission"},
      {"ferrariFXX_up2_tanker_2", "carUpgrade", 123110, 158470, 2, 123178, 111547, "a tanker"},
      {"ferrariFXX_up2", "carUpgrade", 123110, 158470, 0, 0, 111547, "no \"_\" after the level"},
      {"hummerH4", "car", 123102, 123148, 0, 0, 111547, "a car"},
      {"coinPack_1", "coinPack", 156820, 123151, 0, 0, 111547, "the first pack"},
      {"coinPack_6", "coinPack", 156825, 123151, 0, 0, 111547, "the last pack"},
      {"coinPack_7", "coinPack", 0, 123151, 0, 0, 111547, "no seventh pack"},
      {"fullNitro_x", "item", 123082, 123147, 0, 0, 111547, "nitro with a suffix"},
      {"halfNitro", "item", 123082, 123147, 0, 0, 111547, "half nitro"},
      {"comboExtender_3", "item", 158257, 123147, 0, 0, 111547, "a combo extender"},
      {"gangChangeToken", "item", 169941, 169942, 0, 0, 111547, "the gang token itself"},
      {"gangChangeToken_5", "item", 169941, 123147, 0, 0, 111547, "a suffixed gang token"},
      {"darkRed", "color", 167662, 150851, 0, 0, 111547, "a later colour"},
      {"metalBlue", "color", 123069, 150851, 0, 0, 111547, "a first colour"},
      {"any", "energyRecovery", 158472, 123173, 0, 0, 111547, "energy"},
      {"plate", "licensePlate", 158473, 152163, 0, 151033, 111547, "a plate"},
      {"any", "tournamentContinue", 167450, 167451, 0, 0, 111547, "a continue"},
      {"skip_time_42", "skip", 0, 123150, 0, 0, 117677, "the tenth character is \"_\""},
      {"skipLevel_17", "skip", 0, 123150, 0, 0, 117677, "the tenth character is \"_\" too"},
      {"skipLevel17", "skip", 0, 123150, 17, 0, 117677, "a number at the tenth character"},
      {"skip1", "skip", 0, 123150, 0, 0, 117677, "a name of five characters"},
      {"skipLevel9999999999999", "skip", 0, 123150, 2147483647, 0, 117677, "saturated, not undefined"},
      {"x", "other", 0, 0, 0, 0, 111547, "an unknown category"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(M::GetItemCode(c.name, c.category), c.item) << c.why;
    EXPECT_EQ(M::GetItemCategoryCode(c.name, c.category), c.categoryCode) << c.why;
    EXPECT_EQ(M::GetItemLevel(c.name, c.category), c.level) << c.why;
    EXPECT_EQ(M::GetItemSubCategoryCode(c.name, c.category), c.subCategory) << c.why;
    // The spend action depends on the category alone: 117677 for "skip" and 111547 for the other
    // categories tried, the unknown one included.
    EXPECT_EQ(M::GetSpendActionCode(c.category), c.spend) << c.why;
  }
}

// The lookups differ in what an unmatched input gives, so the fallbacks are tested along with the
// matches: 0 for a currency, but nonzero codes for networks, languages and event types.
TEST(TrackingCodes, SmallTables) {
  EXPECT_EQ(M::GetCurrencyCode("cash"), 121383);
  EXPECT_EQ(M::GetCurrencyCode("coins"), 121384);
  EXPECT_EQ(M::GetCurrencyCode("energy"), 121385);
  EXPECT_EQ(M::GetCurrencyCode("Cash"), 0) << "currencies compare exactly";
  // The same three codes come back in the credentials test below: 126309 for a Facebook
  // credential, 126311 for a Game Center one and 126307 for account type 19.
  EXPECT_EQ(M::GetCredentialTypeCodeOf(0), 126309);
  EXPECT_EQ(M::GetCredentialTypeCodeOf(13), 126311);
  EXPECT_EQ(M::GetCredentialTypeCodeOf(19), 126307);
  EXPECT_EQ(M::GetAdNetworkCode("tapjoy"), 106797);
  EXPECT_EQ(M::GetAdNetworkCode("burstly"), 106800);
  // Network names compare exactly too: the capital letter misses "tapjoy" and gives 119222 instead
  // of 106797.
  EXPECT_EQ(M::GetAdNetworkCode("Tapjoy"), 119222);
  const int32_t languages[][2] = {{0, 125380},  {1, 125368},  {10, 125385}, {13, 125394},
                                  {14, 125380}, {15, 125379}, {16, 125380}, {-1, 125380}};
  // The indexes 16 and -1 give the same code as index 0, so an index outside the range still sends
  // a valid language.
  for (const auto& [index, code] : languages) EXPECT_EQ(M::GetLanguageCode(index), code) << index;
  // The type is found from a word inside the second string: "my_daily_run" has "daily" in the
  // middle. A string with neither word gets the same code as no event at all.
  const TimeLimitedEventInfo daily{"e1", "my_daily_run"}, league{"e2", "league_cup"}, other{"e3", "cup"};
  EXPECT_EQ(M::GetTimeLimitedEventTypeCode(nullptr), 161183);
  EXPECT_EQ(M::GetTimeLimitedEventTypeCode(&daily), 161182);
  EXPECT_EQ(M::GetTimeLimitedEventTypeCode(&league), 161184);
  EXPECT_EQ(M::GetTimeLimitedEventTypeCode(&other), 161183);
  // The 1 outranks the name: "Ladder Run" alone would give 123152, as the next check shows.
  EXPECT_EQ(M::GetMissionTypeCode(true, 1, "Ladder Run"), 123155) << "a daily chain";
  EXPECT_EQ(M::GetMissionTypeCode(true, 0, "Ladder Run"), 123152);
  EXPECT_EQ(M::GetMissionTypeCode(true, 0, "Playground Destruction"), 159509);
  EXPECT_EQ(M::GetMissionTypeCode(true, 0, "Restriction Run"), 123154);
  EXPECT_EQ(M::GetMissionTypeCode(false, 0, ""), 123154);
}

TEST(TrackingCodes, MissionLevelFollowsTheChain) {
  // A chain m0 -> m1 -> ... -> m(length - 1), or one that loops back to m0.
  auto chain = [](int length, bool loop) {
    // Captures by copy because the returned function outlives the call that received length and
    // loop.
    return [=](const std::string& id) -> std::string {
      // Accepts just "m" plus a number; an empty id would throw here. The walk must therefore stop
      // at the empty string that ends a chain and not look it up.
      const int index = std::stoi(id.substr(1));
      if (index + 1 < length) return "m" + std::to_string(index + 1);
      return loop ? "m0" : "";
    };
  };
  EXPECT_EQ(M::GetMissionLevel("m0", "m0", chain(60, false)), 1) << "the first mission";
  EXPECT_EQ(M::GetMissionLevel("m4", "m0", chain(60, false)), 5);
  // m49 lies 49 links after m0, and levels count from 1, so 50 is the highest level with a meaning
  // of its own. From there on 51 stands both for a deeper mission and for one that is not in the
  // chain.
  EXPECT_EQ(M::GetMissionLevel("m49", "m0", chain(60, false)), 50) << "the 50th link";
  EXPECT_EQ(M::GetMissionLevel("m50", "m0", chain(60, false)), 51) << "beyond 49 links";
  // The loop m0, m1, m2, m0 never yields "x" or an empty id, so the limit on links is what ends
  // the walk.
  EXPECT_EQ(M::GetMissionLevel("x", "m0", chain(3, true)), 51) << "a chain that loops ends";
  EXPECT_EQ(M::GetMissionLevel("x", "m0", chain(3, false)), 51) << "not in its chain";
  EXPECT_EQ(M::GetMissionLevel("", "m0", chain(3, false)), 1) << "no mission";
  EXPECT_EQ(M::GetMissionLevel("m2", "", chain(3, false)), 1) << "no chain";
}

// Adds nothing to the fixture; it gives these tests a suite name of their own. GoogleTest builds a
// new fixture object for each test, so data set in one does not reach the next.
class TrackingSources : public TrackingTest {};

TEST_F(TrackingSources, TutorialProgressAndStarsEarned) {
  const struct {
    std::set<std::string> steps;
    int32_t code;
  } tutorial[] = {{{}, 164598},
                  {{"Tutorial_step_1"}, 164599},
                  {{"Tutorial_step_1", "Tutorial_step_1_1"}, 164600},
                  {{"Tutorial_step_1", "Tutorial_step_1_1", "Tutorial_step_1_2"}, 0}};
  // The code moves on with each recorded step, from 164598 with none to 164600 with two; once all
  // three are present it is 0.
  for (const auto& row : tutorial) {
    data.tutorialSteps = row.steps;
    EXPECT_EQ(Manager().GetTutorialProgressCode(), row.code) << row.steps.size();
  }
  const struct {
    MissionState state;
    int32_t coins, withBonus;
    const char* chain;
    bool reward;
    int32_t stars;
    const char* why;
  } stars[] = {
      {MissionState::kFailed, 10, 10, "", false, 0, "not completed"},
      {MissionState::kCompleted, 0, 10, "", false, 0, "no coins earned"},
      {MissionState::kCompleted, 10, 10, "Daily Run", true, 0, "the daily run"},
      {MissionState::kCompleted, 10, 10, "", false, 1, "no questReward entry"},
      {MissionState::kCompleted, 10, 300, "", true, 3, "exactly objAmount3"},
      {MissionState::kCompleted, 10, 299, "", true, 2, "just below objAmount3"},
      {MissionState::kCompleted, 10, 200, "", true, 2, "exactly objAmount2"},
      {MissionState::kCompleted, 10, 199, "", true, 1, "just below objAmount2"},
  };
  // The tests for zero stars come first: the quest must be completed, coinsEarned must not be 0
  // and the chain must not be the daily run. After that coinsWithSpeedBonus is held against
  // inclusive limits, so 300 gives three stars, 299 and 200 give two and 199 gives one.
  for (const auto& row : stars) {
    data.mission.state = row.state;
    data.mission.coinsEarned = row.coins;
    data.mission.coinsWithSpeedBonus = row.withBonus;
    data.mission.chainName = row.chain;
    data.mission.hasQuestReward = row.reward;
    data.mission.objAmount2 = 200;
    data.mission.objAmount3 = 300;
    EXPECT_EQ(Manager().GetStarsEarned(), row.stars) << row.why;
  }
}

// The steps build on one another, since the manager remembers its last progress index and
// nickname. Reordering them changes the expected values.
TEST_F(TrackingSources, ProgressIndexNicknameAndCredentials) {
  data.getaways = 4;
  EXPECT_EQ(Manager().GetProgressIndex(), 0) << "a fresh installation before the player loads";
  data.player.loaded = true;
  EXPECT_EQ(Manager().GetProgressIndex(), 4);
  // Unloading the player shows that 4 was kept: the same unloaded state gave 0 at the start.
  data.player.loaded = false;
  EXPECT_EQ(Manager().GetProgressIndex(), 4) << "the stored value";

  EXPECT_EQ(Manager().GetActiveNickname(), "0") << "before the first computation";
  data.player.loaded = true;
  data.socialCredential = "Racer";
  EXPECT_EQ(Manager().GetActiveNickname(), "Racer");
  data.users[5].loggedIn = true;
  data.socialCredential = "Other";
  EXPECT_EQ(Manager().GetActiveNickname(), "Racer") << "Game Center not loaded yet: the last one kept";

  data.player.accountType = 19;
  data.accountNames[19] = "device-1";
  EXPECT_EQ(Manager().GetCredentialName(), "device-1");
  EXPECT_EQ(Manager().GetCredentialTypeCode(), 126307);
  // Credentials have the form "type:name", and the name is returned without its prefix. Facebook
  // is listed second here, so the choice does not come from the list's order.
  data.player.credentials = {"gamecenter:G1", "facebook:F1"};
  EXPECT_EQ(Manager().GetPreferredCredentialName(), "F1") << "Facebook first";
  EXPECT_EQ(Manager().GetPreferredCredentialTypeCode(), 126309);
  data.player.credentials = {"gamecenter:G1"};
  EXPECT_EQ(Manager().GetPreferredCredentialName(), "G1");
  EXPECT_EQ(Manager().GetPreferredCredentialTypeCode(), 126311);
  // An entry without a colon cannot be split, so the name falls back to that of account type 19,
  // set above.
  data.player.credentials = {"malformed"};
  EXPECT_EQ(Manager().GetPreferredCredentialName(), "device-1");
}

}  // namespace
}  // namespace kovo::tracking::test
