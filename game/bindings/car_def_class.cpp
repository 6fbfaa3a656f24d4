// "QF.Cars"."CarDef": one car definition of the showroom, named by its entity name. The object
// keeps the name and finds the definition again on each read, so an object that outlives the
// garage level reads as one without a definition rather than a freed one.

#include "game/bindings/car_classes.h"
#include "game/bindings/record_objects.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/garage.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"

namespace kovo::bindings {

namespace {

flinta::ASObject* NewCarDef(flinta::Player* player) { return new CarDefObject(player); }

// A script's new CarDef(name): the definition of that entity name, none for another value.
void ConstructCarDef(const flinta::FunctionCall& call) {
  if (call.thisObject == nullptr || !call.thisObject->is(kClassCarDefObject)) return;
  static_cast<CarDefObject*>(call.thisObject)->SetDefinition(TextArg(call, 0));
}

}  // namespace

kovo::cars::CarDefEntity* CarDefObject::GetDefinition() const {
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  return garage != nullptr && !entityName_.IsEmpty() ? garage->FindCarDefByEntityName(entityName_, false) : nullptr;
}

void CarDefObject::SetDefinition(const String& entityName) {
  kovo::cars::Garage* garage = kovo::cars::Garage::Get();
  const bool found = garage != nullptr && garage->FindCarDefByEntityName(entityName, false) != nullptr;
  entityName_ = found ? entityName : String("");
}

bool CarDefObject::getMember(const flinta::StringI& name, flinta::ASValue* out) {
  // "GetName" is a read-only property: the definition's entity name, "" without one.
  if (name == flinta::StringI("GetName")) {
    kovo::cars::CarDefEntity* definition = GetDefinition();
    out->setString(definition != nullptr ? definition->GetName().c_str() : "");
    return true;
  }
  return ASObject::getMember(name, out);
}

bool CarDefObject::setMember(const flinta::StringI& name, const flinta::ASValue& value) {
  if (name == flinta::StringI("GetName")) return false;
  return ASObject::setMember(name, value);
}

flinta::smart_ptr<flinta::ASObject> MakeCarDefObject(flinta::Player* player, kovo::cars::CarDefEntity* definition) {
  if (player == nullptr) return nullptr;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String(kCarsPackage), flinta::String("CarDef"), true);
  if (cls == nullptr) return nullptr;
  flinta::smart_ptr<flinta::ASObject> object = cls->createInstance(player);
  if (object == nullptr || !object->is(kClassCarDefObject)) return nullptr;
  if (definition != nullptr) static_cast<CarDefObject*>(object.get())->SetDefinition(definition->GetName());
  cls->initializeInstance(object.get());
  return object;
}

flinta::smart_ptr<flinta::ASClass> CreateCarDefClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "CarDef", NewCarDef);
  cls->setConstructor(new flinta::ASCppFunction(player, ConstructCarDef));
  return cls;
}

}  // namespace kovo::bindings
