/*
 * Checks how an EntityRefList takes in, finds and destroys level entities, and which ones it must
 * leave alive. The entities are real classes wrapped in Tracked, which writes each teardown step
 * into a journal keyed by entity name, so a test can still read what happened after the object is
 * deleted. TestLevel supplies the level's auto-activation, render and update lists and logs the
 * calls on them. Pickups and cars are allocated with new and destroyed by the list, while rocks
 * live on the test's stack and must only be dropped from it. The parameterised suite runs single
 * removals over one fixed mix and compares who stays listed with who was deleted.
 */
#include "game/race/entity_ref_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/level/auto_activated_entity.h"
#include "game/level/tests/level_test_support.h"
#include "game/race/traffic_car.h"
#include "game/level/unbreakable.h"

namespace {

using level_test::TestLevel;

// What happened to each entity by name: teardown steps and blasts, in order.
using Journal = std::map<std::string, std::vector<std::string>>;

// Teardown steps of the entities, as the base calls reach them.
template <class Base>
class Tracked : public Base {
 public:
  // The name is the journal key, so it must be unique within a test. The journal is held by
  // reference and has to outlive the entity, because the destructor writes to it.
  Tracked(Journal& journal, const char* name) : Base(nullptr), journal_(journal) { this->SetName(kovo::String(name)); }
  // The base part still exists while this body runs, so GetName works here. It makes "deleted" the
  // last step of a destroyed entity.
  ~Tracked() override { Note("deleted"); }
  void SetVisible(bool visible) override {
    Note(visible ? "shown" : "hidden");
    Base::SetVisible(visible);
  }
  void SetEnabled(bool enabled) override {
    Note(enabled ? "enabled" : "disabled");
    Base::SetEnabled(enabled);
  }
  void ClearParams() override {
    Note("cleared");
    Base::ClearParams();
  }

 protected:
  void Note(const std::string& step) { journal_[this->GetName().ToStdString()].push_back(step); }

 private:
  Journal& journal_;
};

class Pickup : public Tracked<AutoActivatedEntity> {
 public:
  using Tracked::Tracked;
  // Left empty because the tests that need an activation class apply it by hand.
  void UpdateActivationRadius() override {}
};

class Car : public Tracked<TrafficCar> {
 public:
  Car(Journal& journal, const char* name, int32_t lane, int32_t chunk = 0) : Tracked(journal, name) {
    SetLane(lane);
    SetChunkIndex(chunk);
  }
  // Records the blast instead of passing it to TrafficCar. The x coordinate is cut to an integer,
  // so a blast at x = 12.0 with the flag set reads "blast 12 on".
  void ApplyBlast(const kovo::math::Vec3& position, bool flag) override {
    Note("blast " + std::to_string(static_cast<int>(position.x)) + (flag ? " on" : " off"));
  }
};

using Rock = Tracked<Unbreakable>;

std::vector<std::string> Names(const EntityRefList& list) {
  std::vector<std::string> names;
  for (const GameEntity* entity : list.GetEntries()) {
    names.push_back(entity != nullptr ? entity->GetName().ToStdString() : std::string("null"));
  }
  return names;
}

// The last four steps of a destroyed entity, in order. Tests compare only the tail, since leaving
// the auto-activation list may add hide and disable steps before them.
const std::vector<std::string> kDestroyed = {"hidden", "disabled", "cleared", "deleted"};

// Members are destroyed in reverse order, so the list goes first, while the journal and the level
// that its entities may still use exist.
struct ListFixture : ::testing::Test {
  TestLevel level;
  Journal journal;
  EntityRefList list;
};

// The pickup added twice gets one entry in each list, and null is ignored. The car is listed but
// stays out of autoList even with kListAndActivate. The second Add of onlyListed, with mode 3,
// neither repeats nor activates it.
TEST_F(ListFixture, AddModesListOnceAndActivateAllButTraffic) {
  auto* pickup = new Pickup(journal, "pickup");
  auto* car = new Car(journal, "car", 1);
  auto* onlyActive = new Pickup(journal, "onlyActive");
  auto* onlyListed = new Pickup(journal, "onlyListed");
  list.Add(pickup, EntityRefList::kListAndActivate);
  list.Add(pickup, EntityRefList::kListAndActivate);
  list.Add(car, EntityRefList::kListAndActivate);
  list.Add(onlyActive, EntityRefList::kActivateOnly);
  list.Add(onlyListed, EntityRefList::kListOnly);
  list.Add(onlyListed, 3);
  list.Add(nullptr, EntityRefList::kListAndActivate);

  EXPECT_EQ(Names(list), (std::vector<std::string>{"pickup", "car", "onlyListed"}));
  EXPECT_EQ(level.autoList, (std::vector<AutoActivatedEntity*>{pickup, onlyActive}));
  // Added without classifying: starts out of range, hidden.
  EXPECT_FALSE((pickup->GetFlags() & orlet::DataEntity::FlagVisible) != 0);
  // It was never listed, so the list does not hold it for later; Remove destroys it all the same.
  list.Remove(onlyActive);
}

TEST_F(ListFixture, DestroyingLeavesEveryLevelListThenTearsDownInOrder) {
  auto* pickup = new Pickup(journal, "pickup");
  list.Add(pickup, EntityRefList::kListAndActivate);
  // Puts the pickup into the render and update lists, so that its removal has something to undo.
  // The logs are cleared afterwards to leave only the steps of Remove.
  pickup->ApplyActivationClass(kActivationNear, true);
  ASSERT_TRUE(pickup->IsRenderListed());
  level.calls.clear();
  journal.clear();

  // The pickup is deleted here, so the pointer must not be used below; the checks read the level's
  // lists and the journal.
  list.Remove(pickup);

  EXPECT_TRUE(list.GetEntries().empty());
  EXPECT_TRUE(level.autoList.empty());
  EXPECT_TRUE(level.renderList.empty());
  EXPECT_TRUE(level.updateList.empty());
  ASSERT_GE(level.calls.size(), 2u);
  EXPECT_EQ(level.calls[0], "render- pickup");
  EXPECT_EQ(level.calls[1], "update- pickup");
  // The auto-activation removal hides and disables once more before the explicit steps.
  const std::vector<std::string>& steps = journal["pickup"];
  // Guards the iterator arithmetic below, as end() - 4 is valid only with at least four steps.
  ASSERT_GE(steps.size(), kDestroyed.size());
  EXPECT_EQ(std::vector<std::string>(steps.end() - 4, steps.end()), kDestroyed);
}

// The rock is a stack object, so deleting it would be undefined behaviour: Remove must only unlist
// it, without even hiding it. The stray was never listed and is still torn down in full.
TEST_F(ListFixture, RemoveKeepsUnbreakableAliveAndStillDestroysUnlisted) {
  Rock rock(journal, "rock");
  auto* stray = new Pickup(journal, "stray");
  list.Add(&rock, EntityRefList::kListOnly);

  list.Remove(&rock);
  list.Remove(stray);

  EXPECT_TRUE(list.GetEntries().empty());
  EXPECT_TRUE(journal["rock"].empty());
  EXPECT_TRUE((rock.GetFlags() & orlet::DataEntity::FlagVisible) != 0);
  const std::vector<std::string>& steps = journal["stray"];
  ASSERT_GE(steps.size(), kDestroyed.size());
  EXPECT_EQ(std::vector<std::string>(steps.end() - 4, steps.end()), kDestroyed);
}

// The rock sits between two owned entities, so the purge has to go on past an entry it does not
// destroy.
TEST_F(ListFixture, PurgeDestroysOwnedDropsUnbreakableSkipsNull) {
  Rock rock(journal, "rock");
  list.Add(new Car(journal, "car", 0), EntityRefList::kListOnly);
  list.Add(&rock, EntityRefList::kListOnly);
  list.Add(new Pickup(journal, "pickup"), EntityRefList::kListOnly);

  list.Purge();

  EXPECT_TRUE(list.GetEntries().empty());
  // The auto-activation removal hides and disables once more before the explicit steps (a
  // traffic car is a decoration, so an auto-activated entity too).
  for (const char* name : {"car", "pickup"}) {
    const std::vector<std::string>& steps = journal[name];
    ASSERT_GE(steps.size(), kDestroyed.size()) << name;
    EXPECT_EQ(std::vector<std::string>(steps.end() - 4, steps.end()), kDestroyed) << name;
  }
  EXPECT_TRUE(journal["rock"].empty());
  EXPECT_TRUE((rock.GetFlags() & orlet::DataEntity::FlagVisible) != 0);
  EXPECT_TRUE((rock.GetFlags() & orlet::DataEntity::FlagEnabled) != 0);
}

// Operations over one mix: which names stay listed and which were destroyed.
struct ScriptCase {
  // Also serves as the test's name, and GoogleTest accepts only letters, digits and underscores
  // there.
  const char* what;
  void (*run)(EntityRefList&);
  std::vector<std::string> listed;
  // Must be in alphabetical order, because the names are collected by walking the journal, a
  // std::map, and not in order of destruction.
  std::vector<std::string> destroyed;
};

class ScriptTest : public ListFixture, public ::testing::WithParamInterface<ScriptCase> {};

// Cars a, b and d are on lane 2 and c on lane 1; a and c share chunk 7. As a and b are neighbours,
// RemoveOnLane(2) would leave b behind if its loop skipped the entry after an erased one.
TEST_P(ScriptTest, ListAndDestroyedMatch) {
  Rock rock(journal, "rock");
  list.Add(new Car(journal, "a", 2, 7), EntityRefList::kListOnly);
  list.Add(new Car(journal, "b", 2, 8), EntityRefList::kListOnly);
  list.Add(new Pickup(journal, "p"), EntityRefList::kListOnly);
  list.Add(&rock, EntityRefList::kListOnly);
  list.Add(new Car(journal, "c", 1, 7), EntityRefList::kListOnly);
  list.Add(new Car(journal, "d", 2, 9), EntityRefList::kListOnly);

  GetParam().run(list);

  EXPECT_EQ(Names(list), GetParam().listed);
  std::vector<std::string> destroyed;
  for (const auto& [name, steps] : journal) {
    // An entity that was only hidden or disabled does not count as destroyed; its last step must
    // be the deletion.
    if (!steps.empty() && steps.back() == "deleted") destroyed.push_back(name);
  }
  EXPECT_EQ(destroyed, GetParam().destroyed);
  list.Remove(&rock);  // it goes before the list
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ScriptTest,
    ::testing::Values(
        ScriptCase{"nothing", [](EntityRefList&) {}, {"a", "b", "p", "rock", "c", "d"}, {}},
        ScriptCase{"adjacentLane", [](EntityRefList& l) { l.RemoveOnLane(2); }, {"p", "rock", "c"}, {"a", "b", "d"}},
        ScriptCase{"emptyLane", [](EntityRefList& l) { l.RemoveOnLane(5); }, {"a", "b", "p", "rock", "c", "d"}, {}},
        ScriptCase{"chunk", [](EntityRefList& l) { l.RemoveTrafficOfChunk(7); }, {"b", "p", "rock", "d"}, {"a", "c"}},
        ScriptCase{"laneThenPurge",
                   [](EntityRefList& l) {
                     // Takes out c alone; the purge then destroys a, b, d and p and drops the
                     // rock, which is why the rock is in neither expected list.
                     l.RemoveOnLane(1);
                     l.Purge();
                   },
                   {},
                   {"a", "b", "c", "d", "p"}}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.what); });

// A name match is not enough: "pickup" is listed but is no traffic car, so the search answers
// null, as it does for an unknown name. The blast likewise passes over the pickup and the rock.
TEST_F(ListFixture, FindTrafficCarAndBlastOnlyReachTrafficCars) {
  Rock rock(journal, "rock");
  auto* car = new Car(journal, "car", 0);
  auto* pickup = new Pickup(journal, "pickup");
  list.Add(pickup, EntityRefList::kListOnly);
  list.Add(&rock, EntityRefList::kListOnly);
  list.Add(car, EntityRefList::kListOnly);

  EXPECT_EQ(list.FindTrafficCar(kovo::String("car")), car);
  EXPECT_EQ(list.FindTrafficCar(kovo::String("pickup")), nullptr);
  EXPECT_EQ(list.FindTrafficCar(kovo::String("nobody")), nullptr);

  list.ApplyBlast(kovo::math::Vec3{12.0f, 0.0f, 0.0f}, true);
  EXPECT_EQ(journal["car"], (std::vector<std::string>{"blast 12 on"}));
  EXPECT_TRUE(journal["pickup"].empty());
  list.Remove(&rock);
}

}  // namespace
