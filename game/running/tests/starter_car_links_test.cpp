// The gift command's starting car in the running game: the reset command of the game's gift
// granter reaches the profile, and the hook the running game installs loads the garage again from
// the main menu (and from nowhere else).

#include "game/running/starter_car_links.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/local_store.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/tests/named_state.h"
#include "game/online/gifts.h"
#include "game/level/tests/level_test_support.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/race/tests/race_records.h"
#include "libs/orlet/tests/temp_folder.h"

namespace kovo::running {
namespace {

// The game's hooks as far as the garage's loading reaches them.
class LoadingHooks : public StandardGameHooks {
 public:
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override {
    loads.push_back(std::string(library) + " " + level + " " + std::to_string(nextState));
    return std::make_shared<NamedState>("GS_Loading");
  }
  std::vector<std::string> loads;
};

class StarterCarLinks : public kovo::profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    Game::SetHooks(&hooks);
    profile = MakeProfile();
    profile->Load();
    InstallStarterCar(*profile);
    kovo::online::GiftServices services;
    services.profile = profile.get();
    granter = std::make_unique<kovo::online::GiftGranter>(services);
  }
  void TearDown() override {
    GameStateStack::Get().Clear();
    Game::SetHooks(nullptr);
    granter.reset();
    profile.reset();
    ProfileFiles::TearDown();
  }
  void ResetInventory() {
    kovo::online::GiftContext quiet;
    granter->ApplyGift({"resetInventory", ""}, quiet);
  }
  LoadingHooks hooks;
  std::unique_ptr<kovo::profile::PlayerProfile> profile;
  std::unique_ptr<kovo::online::GiftGranter> granter;
};

// The reset gives the race's default car: owned under its car name, driven as its definition.
TEST_F(StarterCarLinks, TheStartingCarIsOwnedByItsCarNameAndDrivenAsItsDefinition) {
  level_test::TestLevel level;
  level_test::RecordFixture fixture;
  race_test::TuningRecord record("GlobalParams", {{"DefaultCar", orlet::test::kTPath}, {"Gravity", orlet::test::kTFloat}});
  record.SetFloat("Gravity", -25.0f);
  record.Set("DefaultCar", race_test::ParamWriter().Element(race_test::element::Path("car_Bolt/BoltDef")));
  ASSERT_TRUE(record.Load(fixture));
  ResetInventory();
  const kovo::profile::PlayerInventory& inventory = profile->GetInventory();
  EXPECT_NE(inventory.FindOwnedCar("bolt"), nullptr) << "owned by its car name";
  EXPECT_EQ(inventory.FindOwnedCar("boltDef"), nullptr);
  EXPECT_EQ(inventory.GetCurrentCarName(), "BoltDef");
}

// The reset writes the local store's profile section to its file, from any state: what the
// section holds in memory is on the disk after it.
TEST_F(StarterCarLinks, TheResetWritesTheLocalStoresProfileSection) {
  TempFolder folder;
  LocalStore store;
  store.SetFolder(kovo::String(folder.Path().c_str()));
  ASSERT_FALSE(store.LoadProfile()) << "a first start has no section file";
  store.GetProfile().Set("coins", orlet::RecordDB::Value::MakeInt(5));
  GameStateStack::Get().Push(std::make_shared<NamedState>("GS_GamePlay"));
  ResetInventory();
  orlet::RecordDB written;
  written.SetName(kovo::String(LocalStore::kProfileName));
  written.SetBasePath(kovo::String(folder.Path().c_str()));
  ASSERT_TRUE(written.LoadFile()) << "the profile section's file was written";
  EXPECT_EQ(written.Get("coins").GetInt(-1), 5);
}

TEST_F(StarterCarLinks, TheGarageLoadsAgainOnlyFromTheMainMenu) {
  const struct {
    const char* top;  // null: an empty stack
    bool loads;
  } kCases[] = {{"GS_MainMenu", true}, {"GS_GamePlay", false}, {"GS_Pause", false}, {nullptr, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.top != nullptr ? c.top : "empty");
    GameStateStack::Get().Clear();
    hooks.loads.clear();
    if (c.top != nullptr) GameStateStack::Get().Push(std::make_shared<NamedState>(c.top));
    ResetInventory();
    if (c.loads) {
      EXPECT_EQ(hooks.loads, std::vector<std::string>{"garagelib.bliborlet qf_garage.borlet 1"});
      ASSERT_NE(GameStateStack::Get().Top(), nullptr);
      EXPECT_STREQ(GameStateStack::Get().Top()->GetName(), "GS_Loading");
    } else {
      EXPECT_TRUE(hooks.loads.empty());
    }
  }
}

}  // namespace
}  // namespace kovo::running
