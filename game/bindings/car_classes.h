#pragma once

// The package "QF.Cars" as far as it is built: the class Garage, the menus' door to the showroom
// and the catalogue, and the class CarInfo, one car of the game configuration with its prices,
// ownership, statistics and upgrades. The garage's screens get
// CarInfo objects made by MakeCarInfoObject from a configuration entry.

#include <json/value.h>

#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}
namespace oi {
class StoreOfflineItem;
}
namespace kovo::cars {
class CarDefEntity;
}
namespace kovo::profile {
class PlayerInventory;
class PlayerProfile;
}  // namespace kovo::profile

namespace kovo::bindings {

inline constexpr const char* kCarsPackage = "QF.Cars";
inline constexpr int kClassCarInfoObject = 0x4b60;
inline constexpr int kClassCarDefObject = 0x4b61;

class CarInfoObject : public flinta::ASObject {
 public:
  explicit CarInfoObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassCarInfoObject || ASObject::is(classId); }

  // The identity always; the prices and payment method when the offline store has a list; the
  // statistics when the entry is not empty.
  void FillFromConfig(const Json::Value& entry);
  // The purchase codes of the class constants: 0 bought, 1 owned already (or an unknown method),
  // 2 not enough coins, 3 not enough cash.
  int32_t Buy(int32_t method, kovo::profile::PlayerProfile* profile);
  // type 0..2 (else -1); buys nothing and answers 0 when the car is not owned or the type or
  // method is unknown; 2 or 3 when the store refuses the payment.
  int32_t Upgrade(int32_t type, int32_t method, kovo::profile::PlayerProfile* profile);
  // Skips the owned car's delivery (type -1) or the upgrade of that type with the store's skip
  // offer: 0 when done or not owned, 3 when the cash does not cover it or the payment is refused
  // (the wait then goes on).
  int32_t SkipWait(int32_t type, kovo::profile::PlayerProfile* profile);

  String carName;
  String brand;
  String textNameID;
  String textBrandID;
  int32_t tier = 0;
  int32_t paymentMethod = 0;
  int32_t hardPrice = 0;
  int32_t softPrice = 0;
  int32_t topSpeedKmh = 0;
  int32_t accelerationMs = 0;
  int32_t nitroTank = 0;
  int32_t upgradeCount = 0;
  int32_t freemiumLevel = 0;
  uint32_t decals = 0;
  uint32_t index = 0;

 private:
  // Pays the item's price in the method's currency; a reported payment is told to the inventory's
  // listener as a store purchase (a skip is reported as such by its caller).
  static bool PayItem(const oi::StoreOfflineItem& item, int32_t method, kovo::profile::PlayerInventory* inventory,
                      bool reported);
  void TrackSkip(const oi::StoreOfflineItem& item, int32_t seconds, int32_t kind, int32_t level) const;
};

// A CarDef object: the showroom's definition of an entity name, read again on every use.
class CarDefObject : public flinta::ASObject {
 public:
  explicit CarDefObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassCarDefObject || ASObject::is(classId); }
  bool getMember(const flinta::StringI& name, flinta::ASValue* out) override;
  bool setMember(const flinta::StringI& name, const flinta::ASValue& value) override;
  // Null when there is none (or no longer one).
  kovo::cars::CarDefEntity* GetDefinition() const;
  // The definition of that entity name in the showroom's first list; none when it has none.
  void SetDefinition(const String& entityName);

 private:
  String entityName_;
};

// The car's perk sentence in the current language, its value formatted in place of "<value>".
std::string PerkText(const String& carName);

flinta::smart_ptr<flinta::ASClass> CreateGarageClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateCarDefClass(flinta::Player* player);
// A CarDef object around the definition (null: none); null when the player has no such class.
flinta::smart_ptr<flinta::ASObject> MakeCarDefObject(flinta::Player* player, kovo::cars::CarDefEntity* definition);
flinta::smart_ptr<flinta::ASClass> CreateCarInfoClass(flinta::Player* player);
// A CarInfo object of the player filled from the entry; null when the player has no class
// "QF.Cars"."CarInfo".
flinta::smart_ptr<flinta::ASObject> MakeCarInfoObject(flinta::Player* player, const Json::Value& entry);
// The package with the classes built so far.
flinta::smart_ptr<flinta::ASPackage> CreateCarsPackage(flinta::Player* player);

}  // namespace kovo::bindings
