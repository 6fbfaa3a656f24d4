// "QF.Cars"."Garage": the menus' door to the showroom and the car catalogue. It lists the
// configuration's cars as CarInfo objects filtered and ordered for the screens, hands the listed
// names to the showroom, selects cars, switches the free cameras and shows paint variants.

#include <algorithm>
#include <map>
#include <cmath>
#include <set>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "game/bindings/car_classes.h"
#include "game/bindings/class_functions.h"
#include "game/bindings/record_objects.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/garage.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/missions/quest_manager.h"
#include "game/app/camel_case_id.h"
#include "game/profile/player_profile.h"
#include "game/race/global_params.h"
#include "game/online/online_game_config.h"
#include "game/race/quest_link.h"
#include "game/ui/car_numbers.h"
#include "game/ui/native_packages.h"
#include "game/app/tier_names.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/brennick/dlc/asset_mgr.h"
#include "libs/oi/offline_store.h"

namespace kovo::bindings {

namespace {

using kovo::cars::Garage;

// While this step is not completed in the profile, GetCarInfoList shows only the cars set aside
// for the tutorial.
constexpr const char* kTutorialStep = "Tutorial_step_2";

const Json::Value& Cars() { return Member(OnlineGameConfig::GetRoot(), "cars"); }

// Reads a text member of an entry; a value that is not a string reads as an empty string, so the
// filters can compare without checking types.
std::string TextOf(const Json::Value& entry, const char* key) {
  const Json::Value& value = Member(entry, key);
  return value.isString() ? value.asString() : std::string();
}

// Counts null, {} and [] as empty. A plain number or text is not empty by this test.
bool IsEmptyEntry(const Json::Value& entry) { return entry.isNull() || ((entry.isObject() || entry.isArray()) && entry.empty()); }

// Without a showroom no car has a definition, so callers then treat every car as downloadable
// content and ask for its library.
bool HasDefinition(const String& carId) {
  Garage* garage = Garage::Get();
  return garage != nullptr && garage->FindCarDefByCarName(carId, false) != nullptr;
}

// The content manager's asset index lists the downloadable car's library.
bool IsCarLibraryActive(const String& library) {
  kovo::dlc::GameDLCManager* content = kovo::dlc::GameDLCManager::Find();
  // Each link may be missing while the content system is not up; the answer is then false and the
  // car counts as not available.
  brennick::dlc::AssetMgr* assets = content != nullptr ? content->GetAssetManager() : nullptr;
  return assets != nullptr && assets->IsAssetActive(assets->GetDlcData(), library.ToStdString());
}

// The names, cut before their first '.', of the libraries the stream manager knows.
std::set<std::string> KnownLibraryStems() {
  std::set<std::string> stems;
  for (const String& name : kovo::stream::StreamMgr::GetInstance().List(String("bliborlet"))) {
    const std::string text = name.ToStdString();
    // Cuts at the first dot, so "abc.x.y" becomes "abc". In a name without a dot, find returns
    // npos and substr keeps the whole text.
    stems.insert(text.substr(0, text.find('.')));
  }
  return stems;
}

// Ownership is looked up in the inventory by the car's name. Without a profile no car is owned.
bool IsOwned(const CarInfoObject& car) {
  kovo::profile::PlayerProfile* profile = Profile();
  return profile != nullptr && profile->GetInventory().FindOwnedCar(car.carName.ToStdString()) != nullptr;
}

// A missing profile counts as an unfinished tutorial, so the restricted car list is what a player
// without a profile sees.
bool TutorialDone() {
  kovo::profile::PlayerProfile* profile = Profile();
  return profile != nullptr && profile->GetQuestProgress().IsCompleted(String(kTutorialStep));
}

// Tests the name against the tutorial cars of the global parameters, by exact comparison. Without
// those parameters no car qualifies, which leaves the car list empty during the tutorial.
bool IsTutorialGarageCar(const String& name) {
  GlobalParams* params = GlobalParams::GetInstance();
  if (params == nullptr) return false;
  for (const String& car : params->GetTutorialGarageCars()) {
    if (car == name) return true;
  }
  return false;
}

// One row of the list while it is being sorted. The car pointer points into the script object, and
// the smart pointer beside it keeps that object alive, so the two must be copied and moved
// together.
struct ListedCar {
  flinta::smart_ptr<flinta::ASObject> object;
  CarInfoObject* car;
  bool owned;
  int64_t deliveryLeft;  // seconds of the owned car's delivery, -1 when none runs; 0 when not owned
};

int64_t DeliveryLeft(const CarInfoObject& car) {
  kovo::profile::PlayerProfile* profile = Profile();
  kovo::profile::OwnedCar* owned =
      profile != nullptr ? profile->GetInventory().FindOwnedCar(car.carName.ToStdString()) : nullptr;
  return owned != nullptr ? owned->purchaseTimer.GetRemainingTime() : 0;
}

// Owned cars first; then the smaller delivery time left, then the smaller tier.
bool OwnershipBefore(const ListedCar& a, const ListedCar& b) {
  // Ownership has to be compared first because cars not owned carry a delivery time of 0. Owned
  // cars with -1 and 600 seconds left come in that order and a car not owned follows; by time
  // alone it would land between them.
  if (a.owned != b.owned) return a.owned;
  if (a.deliveryLeft != b.deliveryLeft) return a.deliveryLeft < b.deliveryLeft;
  return a.car->tier < b.car->tier;
}
bool IndexBefore(const ListedCar& a, const ListedCar& b) { return a.car->index < b.car->index; }
// Compares brands without regard to case, so spellings that differ only in case tie and the stable
// sort leaves them in the order of the earlier pass.
bool BrandBefore(const ListedCar& a, const ListedCar& b) {
  return strcasecmp(a.car->brand.c_str(), b.car->brand.c_str()) < 0;
}

int32_t IntArg(const flinta::FunctionCall& call, int index, int32_t fallback) {
  return index < call.argCount ? call.arg(index).toInt() : fallback;
}

// Wraps a catalogue entry as a script object. When none can be made, the call's result is left
// untouched, so the script sees whatever the result held before.
void SetCarInfoResult(const flinta::FunctionCall& call, const Json::Value& entry) {
  flinta::smart_ptr<flinta::ASObject> object = MakeCarInfoObject(PlayerOf(call), entry);
  if (object != nullptr) call.result->setObject(object.get());
}

void SelectCar(const flinta::FunctionCall& call) {
  if (Garage* garage = Garage::Get()) garage->SelectCarToShow(TextArg(call, 0));
}

void GetPlayerCarName(const flinta::FunctionCall& call) {
  kovo::profile::PlayerProfile* profile = Profile();
  call.result->setString(profile != nullptr ? profile->GetInventory().GetCurrentCarName().c_str() : "");
}

void GetCarInfoByCarName(const flinta::FunctionCall& call) {
  SetCarInfoResult(call, Member(Cars(), TextArg(call, 0).c_str()));
}

// Takes the car the inventory holds as current, whereas GetPlayerCarInfo below takes the car the
// showroom has. The two can differ while the player browses.
void GetCurrentCarInfo(const flinta::FunctionCall& call) {
  kovo::profile::PlayerProfile* profile = Profile();
  SetCarInfoResult(call, Member(Cars(), profile != nullptr ? profile->GetInventory().GetCurrentCarName().c_str() : ""));
}

void GetPlayerCarInfo(const flinta::FunctionCall& call) {
  Garage* garage = Garage::Get();
  // The catalogue is keyed by car id: the showroom's car by its car name, not its entity name.
  SetCarInfoResult(call, Member(Cars(), garage != nullptr ? garage->GetCurrentCarName().c_str() : ""));
}

void GetCurrentCarDef(const flinta::FunctionCall& call) {
  Garage* garage = Garage::Get();
  flinta::smart_ptr<flinta::ASObject> object =
      MakeCarDefObject(PlayerOf(call), garage != nullptr ? garage->GetSelectedCarDef() : nullptr);
  if (object != nullptr) call.result->setObject(object.get());
}

// Lists the showroom's own definitions without filter or sorting. Unlike GetCarInfoList it leaves
// the showroom's browse list alone.
void GetCarDefs(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  if (Garage* garage = Garage::Get()) {
    for (kovo::cars::CarDefEntity* definition : garage->GetCars()) {
      flinta::smart_ptr<flinta::ASObject> object = MakeCarDefObject(player, definition);
      if (object != nullptr) list->push(flinta::ASValue(object.get()));
    }
  }
  call.result->setObject(list.get());
}

// The arguments are type, brand, order, tier and ownership, and a missing number counts as 0.
// Catalogue entries pass the filters one by one, are sorted, and then go out twice: as objects to
// the script and as names to the showroom. Calling this therefore also changes which cars the
// showroom browses.
void GetCarInfoList(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  const String type = TextArg(call, 0);
  const String brand = TextArg(call, 1);
  int32_t order = IntArg(call, 2, 0);
  const int32_t tier = IntArg(call, 3, 0);
  const int32_t ownership = IntArg(call, 4, 0);
  const bool tutorialDone = TutorialDone();
  // When the store has no item list, the store test in the loop is skipped, so cars the player
  // does not own stay listed instead of all vanishing.
  const bool storeHasList = oi::OfflineStore::Get().GetItems() != nullptr;
  // Collected once before the loop, so the stream manager is not asked for its whole list again
  // for each downloadable car.
  const std::set<std::string> libraries = KnownLibraryStems();
  std::vector<ListedCar> cars;
  const Json::Value& entries = Cars();
  if (entries.isObject()) {
    for (const Json::Value& entry : entries) {
      // An empty type or brand means no filter. Otherwise the text must match exactly, including
      // case, although GetCategoryList and the brand lists merge spellings that differ only in
      // case.
      if (!type.IsEmpty() && TextOf(entry, "type") != type.ToStdString()) continue;
      if (!brand.IsEmpty() && TextOf(entry, "brand") != brand.ToStdString()) continue;
      // Tier 0 stands for all tiers; any other number must equal the index that the entry's tier
      // name maps to.
      if (tier != 0 && kovo::GetTierIndexFromName(TextOf(entry, "tier")) != tier) continue;
      // The definition, library, store and tutorial lookups below use this id, converted from the
      // entry's car name, and not the name as written.
      const String id(kovo::ToCamelCaseId(TextOf(entry, "carName")).c_str());
      // A car without a definition in the showroom is downloadable content: listed once its
      // library is here or its content pack is active.
      if (!HasDefinition(id)) {
        const String library = kovo::dlc::GameDLCManager::GetCarLibraryName(id);
        if (libraries.count(library.ToStdString()) == 0 && !IsCarLibraryActive(library)) continue;
      }
      // The object is made before the ownership tests because IsOwned and DeliveryLeft read the
      // car's name from it. An entry dropped further down releases its object through the smart
      // pointer.
      flinta::smart_ptr<flinta::ASObject> object = MakeCarInfoObject(player, entry);
      if (object == nullptr) continue;
      auto* car = static_cast<CarInfoObject*>(object.get());
      const bool owned = IsOwned(*car);
      // A car the player does not own needs at least one store item, its id followed by "_fm" or
      // by "_pm"; having either is enough. Owned cars skip this test and stay listed after their
      // items leave the store.
      if (storeHasList && !owned && oi::OfflineStore::Get().FindItem(id.ToStdString() + "_fm") == nullptr &&
          oi::OfflineStore::Get().FindItem(id.ToStdString() + "_pm") == nullptr) {
        continue;
      }
      // 1 keeps owned cars, 2 keeps cars not owned, and any other value keeps both.
      if ((ownership == 1 && !owned) || (ownership == 2 && owned)) continue;
      if (!tutorialDone) {
        // Overrides the order the script asked for. Setting it inside the loop is enough: during
        // the tutorial no car reaches the list without passing this line, and an empty list needs
        // no order.
        order = 3;
        if (!IsTutorialGarageCar(id)) continue;
      }
      cars.push_back({object, car, owned, DeliveryLeft(*car)});
    }
  }
  // Both passes are stable: equal cars keep the order of the pass before, whatever the count.
  switch (order) {
    case 0:
    case 3: std::stable_sort(cars.begin(), cars.end(), IndexBefore); break;
    // The last pass decides first, so this order groups by brand and ranks by ownership, delivery
    // and tier within a brand. With an owned B1, an owned A1 and an A2 not owned, the result is
    // A1, A2, B1; swapping the two passes would put A2 last.
    case 1:
      std::stable_sort(cars.begin(), cars.end(), OwnershipBefore);
      std::stable_sort(cars.begin(), cars.end(), BrandBefore);
      break;
    // Here ownership is the last pass and so the main key: owned cars lead, and cars equal in
    // ownership, delivery time and tier stay in index order.
    case 2:
      std::stable_sort(cars.begin(), cars.end(), IndexBefore);
      std::stable_sort(cars.begin(), cars.end(), OwnershipBefore);
      break;
    // An unknown order is not an error; the cars keep the order in which the configuration was
    // walked.
    default: break;
  }
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  std::vector<String> names;
  // Objects and names are filled in the same loop, so position n in the script's array and in the
  // showroom's browse list is the same car.
  for (const ListedCar& listed : cars) {
    list->push(flinta::ASValue(listed.object.get()));
    names.push_back(listed.car->carName);
  }
  // The browse list is replaced even when no car passed the filters, in which case the showroom
  // receives an empty one.
  if (Garage* garage = Garage::Get()) garage->SetBrowseList(std::move(names));
  call.result->setObject(list.get());
}

// Orders text without regard to case. A set or map treats two keys as equal when neither is less,
// so "Sport" and "sport" share one element and the spelling inserted first remains.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Returns the distinct car types in case-insensitive order. The whole catalogue counts here,
// including cars the list would hide for tier, ownership or missing content.
void GetCategoryList(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  std::set<std::string, CaseInsensitiveLess> types;
  const Json::Value& entries = Cars();
  if (entries.isObject()) {
    for (const Json::Value& entry : entries) {
      if (!IsEmptyEntry(entry)) types.insert(TextOf(entry, "type"));
    }
  }
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (const std::string& text : types) list->push(flinta::ASValue(text.c_str()));
  call.result->setObject(list.get());
}

// The brands of the showroom's cars in case-insensitive order (the first spelling seen stays),
// each with the text id of its last car; tier and ownership filter the cars as in the list.
void BrandLists(const flinta::FunctionCall& call, bool textIds) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  const int32_t tier = IntArg(call, 0, 0);
  const int32_t ownership = IntArg(call, 1, 0);
  kovo::profile::PlayerProfile* profile = Profile();
  // A player without a single car gets only the brands of the tutorial cars, as the test at the
  // end of the loop shows.
  const bool ownsAny = profile != nullptr && profile->GetInventory().GetCarCount() > 0;
  Garage* garage = Garage::Get();
  std::set<std::string, CaseInsensitiveLess> brands;
  std::map<std::string, std::string, CaseInsensitiveLess> ids;
  const Json::Value& entries = Cars();
  if (entries.isObject() && garage != nullptr) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      const Json::Value& entry = *it;
      if (IsEmptyEntry(entry)) continue;
      // The catalogue key itself serves as the car id here, while GetCarInfoList derives the id
      // from the entry's car name.
      const String id(it.name().c_str());
      kovo::cars::CarDefEntity* definition = garage->FindCarDefByCarName(id, false);
      // A downloadable car counts once its content pack is active (local files are not looked at).
      if (definition == nullptr && !IsCarLibraryActive(kovo::dlc::GameDLCManager::GetCarLibraryName(id))) continue;
      const std::string brand = TextOf(entry, "brand");
      // Stored before the tier and ownership filters, so a brand's text id can come from a car
      // that is itself filtered out. Every brand that later enters the set already has an id here.
      ids[brand] = TextOf(entry, "textBrandID");
      if (tier != 0 && kovo::GetTierIndexFromName(TextOf(entry, "tier")) != tier) continue;
      if (ownership == 1 || ownership == 2) {
        const bool owned = profile != nullptr && profile->GetInventory().FindOwnedCar(it.name()) != nullptr;
        if ((ownership == 1 && !owned) || (ownership == 2 && owned)) continue;
      }
      // A downloadable car without a definition cannot be a tutorial car, so its brand counts only
      // once the player owns some car.
      if (ownsAny || (definition != nullptr && IsTutorialGarageCar(definition->GetName()))) brands.insert(brand);
    }
  }
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  // Both variants walk the same sorted brands, so the names and the text ids line up by position
  // when they are asked for with the same filters.
  for (const std::string& brand : brands) list->push(flinta::ASValue((textIds ? ids[brand] : brand).c_str()));
  call.result->setObject(list.get());
}
void GetBrandList(const flinta::FunctionCall& call) { BrandLists(call, false); }
void GetBrandIdList(const flinta::FunctionCall& call) { BrandLists(call, true); }

// Builds the logo's file name from the brand, with spaces turned into underscores: "Red Star"
// gives "logo_Red_Star.png". Whether such a file exists is not checked.
void GetBrandLogo(const flinta::FunctionCall& call) {
  std::string name = TextArg(call, 0).ToStdString();
  std::replace(name.begin(), name.end(), ' ', '_');
  call.result->setString(("logo_" + name + ".png").c_str());
}

// Takes the script's array of car objects as the new browse list. A missing argument or one that
// is not an array leaves the names empty, and the showroom still enters the screen.
void OnEnterMyCars(const flinta::FunctionCall& call) {
  Garage* garage = Garage::Get();
  if (garage == nullptr) return;
  std::vector<String> names;
  flinta::ASObject* object = call.argCount > 0 ? call.arg(0).toObject() : nullptr;
  // The class test must come before the cast, since static_cast would accept any script object as
  // an array.
  if (object != nullptr && object->is(flinta::kClassArray)) {
    auto* array = static_cast<flinta::ASArray*>(object);
    for (int i = 0; i < array->size(); ++i) {
      flinta::ASValue value;
      flinta::ASObject* element = array->getAt(i, &value) ? value.toObject() : nullptr;
      // Only cars count: another object is no car id.
      if (element == nullptr || !element->is(kClassCarInfoObject)) continue;
      const String& id = static_cast<CarInfoObject*>(element)->carName;
      kovo::cars::CarDefEntity* definition = garage->FindCarDefByCarName(id, false);
      // The showroom's own name for the car is preferred; the car id stands in when no definition
      // is found, so a downloadable car is still part of the list.
      names.push_back(definition != nullptr ? definition->GetName() : id);
    }
  }
  // The names are set before the screen is entered, so OnEnterMyCars already finds the new list in
  // place.
  garage->SetBrowseList(std::move(names));
  garage->OnEnterMyCars();
}

void OnExitMyCars(const flinta::FunctionCall&) {
  if (Garage* garage = Garage::Get()) garage->OnExitMyCars();
}
void EnterFreeCameraGarage(const flinta::FunctionCall&) {
  if (Garage* garage = Garage::Get()) garage->EnterFreeCameraGarage();
}
void ExitFreeCameraGarage(const flinta::FunctionCall&) {
  if (Garage* garage = Garage::Get()) garage->ExitFreeCameraGarage();
}
// The one free camera switch that reports back: false means there is no showroom or it refused.
void EnterFreeCameraMainMenu(const flinta::FunctionCall& call) {
  Garage* garage = Garage::Get();
  call.result->setBool(garage != nullptr && garage->EnterFreeCameraMainMenu());
}
void ExitFreeCameraMainMenu(const flinta::FunctionCall&) {
  if (Garage* garage = Garage::Get()) garage->ExitFreeCameraMainMenu();
}
void OnEnterCustomizeScreen(const flinta::FunctionCall&) {
  if (Garage* garage = Garage::Get()) garage->OnEnterCustomizeScreen();
}
void OnExitCustomizeScreen(const flinta::FunctionCall&) {
  if (Garage* garage = Garage::Get()) garage->OnExitCustomizeScreen();
}

// Switches the showroom to a named camera. The optional second argument is passed along with the
// name and defaults to 300.
void SetCamera(const flinta::FunctionCall& call) {
  Garage* garage = Garage::Get();
  if (garage == nullptr) return;
  const String name = TextArg(call, 0);
  // Runs ahead of the branch, so car animation is switched off for the free camera and the named
  // cameras alike.
  garage->SetAnimateCars(false);
  // This is the text scripts get from the FREE_CAMERA constant. The branch returns early and so
  // leaves the garage movie as it was, playing or stopped.
  if (name == String("FreeCam")) {
    garage->SetCamera(1000, nullptr, kovo::math::Vec3(0.0f, 0.0f, 0.0f));
    return;
  }
  garage->ShowCameraEntity(name.c_str(), IntArg(call, 1, 300));
  // The main menu's own camera runs the garage camera movie from its start key; any other stops it.
  kovo::cars::GarageHost& host = garage->GetHost();
  // The name must equal the MAIN_MENU_CAM_NAME constant registered below. GARAGE_CAM_NAME,
  // "CameraGarageCarDirect", is a different camera and takes the stopping branch.
  if (name == String("CameraGarageDirect")) {
    // The key is set before playing starts, so the movie begins from that position and not from
    // where it last stopped.
    host.SetGarageMovieKey(35000);
    host.SetGarageMoviePlaying(true);
  } else {
    host.SetGarageMoviePlaying(false);
  }
}

// Starts or stops the garage movie without moving its key. A call without an argument counts as
// false and stops it.
void SetPlayingCameraGarage(const flinta::FunctionCall& call) {
  if (Garage* garage = Garage::Get()) garage->GetHost().SetGarageMoviePlaying(call.argCount > 0 && call.arg(0).toBool());
}

void SetUIFullScreenMode(const flinta::FunctionCall& call) {
  if (Garage* garage = Garage::Get()) garage->GetHost().SetUIFullScreenMode(call.argCount > 0 && call.arg(0).toBool());
}

// The displayed car when it is a drawn car.
kovo::cars::CarVisualEntity* DisplayedCar(const Garage& garage) {
  return TypeCast<kovo::cars::CarVisualEntity>(garage.GetDisplayedCar());
}

// Shows the selected definition's first paint whose name matches on the displayed car; nothing
// (false) without a match.
bool ShowPaint(Garage& garage, const String& name, bool ignoreCase) {
  kovo::cars::CarDefEntity* definition = garage.GetSelectedCarDef();
  kovo::cars::CarVisualEntity* car = DisplayedCar(garage);
  // Both are needed: the definition supplies the paints, and the drawn car is what gets painted.
  if (definition == nullptr || car == nullptr) return false;
  for (const kovo::cars::CarVisualDef* visual : definition->GetVisualDefs()) {
    if (visual == nullptr) continue;
    // ShowColor passes a name from a script and ignores case, while ResetColor passes the name
    // stored for the car and wants it exact.
    const bool match = ignoreCase ? strcasecmp(visual->GetName().c_str(), name.c_str()) == 0
                                  : strcmp(visual->GetName().c_str(), name.c_str()) == 0;
    if (!match) continue;
    // The paint goes on first and the showroom variants are swapped in after it, because the swap
    // has to work on the new paint's materials.
    car->ApplyVisualDef(visual);
    // The paint's textures in their showroom variants again.
    garage.SwapGarageMaterials(car, true);
    return true;
  }
  return false;
}

void ShowColor(const flinta::FunctionCall& call) {
  Garage* garage = Garage::Get();
  // The repainted car stands on the marker again, wherever a drive had left it.
  if (garage != nullptr && ShowPaint(*garage, TextArg(call, 0), true)) garage->PlaceDisplayCarAtMarker();
}

void ResetColor(const flinta::FunctionCall&) {
  Garage* garage = Garage::Get();
  kovo::cars::CarDefEntity* definition = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  if (definition == nullptr) return;
  // The paint the showroom dresses the car in: the one the player chose for it.
  ShowPaint(*garage, garage->GetHost().GetCarVisualName(definition->carName), false);
}

// A colour component 0..1 as a byte; values outside are clamped so they keep to their channel.
uint32_t ColorByte(float component) {
  // Written as a negated comparison so that NaN also ends up here; a plain test for component <= 0
  // would let it through to the cast. Further down 0.5 gives 127, since the fraction is cut off,
  // and 1.7 is limited to 1 and gives 255.
  if (!(component > 0.0f)) return 0;
  return static_cast<uint32_t>(std::min(component, 1.0f) * 255.0f);
}

// Lists the selected car's paints as objects with Id, Color and Owned. Without a showroom or a
// selected car the script receives an empty array.
void GetCarColors(const flinta::FunctionCall& call) {
  flinta::Player* player = PlayerOf(call);
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  Garage* garage = Garage::Get();
  kovo::cars::CarDefEntity* definition = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  kovo::cars::CarVisualEntity* shown = garage != nullptr ? DisplayedCar(*garage) : nullptr;
  const kovo::cars::CarVisualDef* shownPaint = shown != nullptr ? shown->GetVisualDef() : nullptr;
  if (definition != nullptr) {
    for (const kovo::cars::CarVisualDef* visual : definition->GetVisualDefs()) {
      if (visual == nullptr) continue;
      const kovo::math::Vec3 color = visual->GetPaintColor();
      // Packs the colour as alpha, red, green and blue from the top byte down, with alpha always
      // full. The components 1, 0.5 and 0 give 0xFFFF7F00.
      const uint32_t value = 0xFF000000u | ColorByte(color.x) << 16 | ColorByte(color.y) << 8 | ColorByte(color.z);
      flinta::smart_ptr<flinta::ASObject> entry = new flinta::ASObject(player);
      entry->setMember(flinta::StringI("Id"), flinta::ASValue(visual->GetName().c_str()));
      // The value goes through a signed 32-bit integer, so with full alpha it reaches the script
      // as a negative number: 0xFFFF7F00 arrives as -33024. Script code that reads the channels
      // has to treat it as a bit pattern.
      entry->setMember(flinta::StringI("Color"), flinta::ASValue(static_cast<double>(static_cast<int32_t>(value))));
      // Marks the paint the displayed car wears at the moment. No purchase is looked up, and with
      // no drawn car on display the flag is false for all paints.
      const bool owned = shownPaint != nullptr && strcmp(shownPaint->GetName().c_str(), visual->GetName().c_str()) == 0;
      entry->setMember(flinta::StringI("Owned"), flinta::ASValue(owned));
      list->push(flinta::ASValue(entry.get()));
    }
  }
  call.result->setObject(list.get());
}

// The search is based on the tier of the last open area; without a quest manager tier 0 is passed
// instead.
void GetBestCarUserCanBuy(const flinta::FunctionCall& call) {
  QuestManager* quests = Quests();
  call.result->setString(kovo::ui::FindBestCarUserCanBuy(quests != nullptr ? quests->GetLastOpenAreaTier() : 0).c_str());
}

void GetBestUpgradeUserCanBuy(const flinta::FunctionCall& call) {
  // The showroom's car by its car id, the key of the inventory's owned cars.
  Garage* garage = Garage::Get();
  const kovo::cars::CarDefEntity* shown = garage != nullptr ? garage->GetSelectedCarDef() : nullptr;
  call.result->setNumber(kovo::ui::FindBestUpgradeUserCanBuy(shown != nullptr ? shown->carName : String()));
}

// The smallest base statistic (or, for the maximum, the largest fully upgraded one) of the
// configuration's cars of the tier; none gives the neutral value.
void TierStat(const flinta::FunctionCall& call, bool maximum) {
  const int32_t tier = IntArg(call, 0, 0);
  const int32_t stat = IntArg(call, 1, 0);
  bool any = false;
  float best = 0.0f;
  const Json::Value& entries = Cars();
  if (entries.isObject()) {
    for (const Json::Value& entry : entries) {
      if (kovo::GetTierIndexFromName(TextOf(entry, "tier")) != tier) continue;
      const String id(kovo::ToCamelCaseId(TextOf(entry, "carName")).c_str());
      // Stays empty for the minimum, which asks for the car without upgrades.
      std::map<int32_t, int32_t> levels;
      if (maximum) {
        const Json::Value& upgrades = Member(entry, "upgrades");
        // The number of entries under "upgrades" serves as the top level for each of the three
        // keys: four entries give {0: 4, 1: 4, 2: 4}. Without an array or object the count is 0.
        const int32_t count = upgrades.isArray() || upgrades.isObject() ? static_cast<int32_t>(upgrades.size()) : 0;
        levels = {{0, count}, {1, count}, {2, count}};
      }
      // The minimum is cut to a whole number before it is compared, so 5.8 and 5.2 both count as
      // 5; the maximum keeps its fraction.
      const float value = maximum ? kovo::ui::ComputeCarStatForLevels(id, stat, levels)
                                  : std::trunc(kovo::ui::ComputeCarStatForLevels(id, stat, levels));
      // The first car of the tier is taken as it is, so the starting value of best never competes
      // with a real statistic.
      best = !any ? value : maximum ? std::max(best, value) : std::min(best, value);
      any = true;
    }
  }
  if (!any) best = maximum ? 0.0f : -1.0f;
  // Statistic 0 is turned into the speed shown to the player; the other statistics go out as
  // computed.
  call.result->setNumber(stat == 0 ? ComputeDisplayedSpeed(best, false) : best);
}
void GetMinStatForTier(const flinta::FunctionCall& call) { TierStat(call, false); }
void GetMaxStatForTier(const flinta::FunctionCall& call) { TierStat(call, true); }

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateGarageClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "Garage");
  // Despite its name this order is sorted by the cars' index in GetCarInfoList. The three values
  // must match the cases of the switch there; its case 3 has no constant because only the tutorial
  // sets it.
  AddConstant(cls.get(), "CAR_ORDER_NONE", flinta::ASValue(0.0));
  AddConstant(cls.get(), "CAR_ORDER_BY_BRAND", flinta::ASValue(1.0));
  AddConstant(cls.get(), "CAR_ORDER_BY_TIER", flinta::ASValue(2.0));
  AddConstant(cls.get(), "GARAGE_CAM_NAME", flinta::ASValue("CameraGarageCarDirect"));
  AddConstant(cls.get(), "MAIN_MENU_CAM_NAME", flinta::ASValue("CameraGarageDirect"));
  AddConstant(cls.get(), "FREE_CAMERA", flinta::ASValue("FreeCam"));
  // Pairs each script name with its callback. A callback becomes reachable from scripts only
  // through a row here, and the name's spelling, as in "GetBrandIDList", is what the scripts
  // depend on.
  static constexpr struct {
    const char* name;
    flinta::NativeCallback callback;
  } kMembers[] = {
      {"SelectCar", SelectCar},
      {"GetPlayerCarName", GetPlayerCarName},
      {"GetPlayerCarInfo", GetPlayerCarInfo},
      {"GetCurrentCarInfo", GetCurrentCarInfo},
      {"GetCarInfoByCarName", GetCarInfoByCarName},
      {"GetCurrentCarDef", GetCurrentCarDef},
      {"GetCarDefs", GetCarDefs},
      {"GetCarInfoList", GetCarInfoList},
      {"GetCategoryList", GetCategoryList},
      {"GetBrandList", GetBrandList},
      {"GetBrandIDList", GetBrandIdList},
      {"GetBrandLogo", GetBrandLogo},
      {"SetCamera", SetCamera},
      {"GetCarColors", GetCarColors},
      {"ShowColor", ShowColor},
      {"ResetColor", ResetColor},
      {"SetPlayingCameraGarage", SetPlayingCameraGarage},
      {"SetUIFullScreenMode", SetUIFullScreenMode},
      {"OnEnterMyCars", OnEnterMyCars},
      {"OnExitMyCars", OnExitMyCars},
      {"EnterFreeCameraGarage", EnterFreeCameraGarage},
      {"ExitFreeCameraGarage", ExitFreeCameraGarage},
      {"EnterFreeCameraMainMenu", EnterFreeCameraMainMenu},
      {"ExitFreeCameraMainMenu", ExitFreeCameraMainMenu},
      {"OnEnterCustomizeScreen", OnEnterCustomizeScreen},
      {"OnExitCustomizeScreen", OnExitCustomizeScreen},
      {"GetBestCarUserCanBuy", GetBestCarUserCanBuy},
      {"GetBestUpgradeUserCanBuy", GetBestUpgradeUserCanBuy},
      {"GetMinStatForTier", GetMinStatForTier},
      {"GetMaxStatForTier", GetMaxStatForTier},
  };
  for (const auto& member : kMembers) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}

}  // namespace kovo::bindings
