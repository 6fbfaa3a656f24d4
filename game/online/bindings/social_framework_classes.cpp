/*
 * Builds the script package "Online.SocialFramework" and the kind table that lets its wrapper
 * objects reach native pointers safely typed per class level. Three tables share one index, that
 * of kSocialFrameworkClasses: the kinds, the loadable casts and the creation functions. The
 * package builder walks that list and has BuildClass make each class, by hand for a few names and
 * from the SocialClassDef tables for the rest. Script calls arrive in the native methods, which
 * look up the pointer for their kind and do nothing when there is none. Listener calls go on to
 * the functions of script_listeners.
 */
#include "game/online/bindings/social_framework_classes.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/online/bindings/script_listeners.h"
#include "game/online/bindings/social_class_defs.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"
#include "social_framework/loadable.h"
#include "social_framework/sns_manager.h"

namespace {

constexpr int kKindCount = kSocialFrameworkClassCount;

// An owning dispatcher level frees the plain dispatcher; a Loadable level deletes through its
// virtual destructor. The other classes' releases come with their classes; until then no method
// hands over ownership of their objects.
void DeleteDispatcher(void* object) { delete static_cast<OnlineDispatcher*>(object); }
void DeleteLoadable(void* object) { delete static_cast<socialframework::Loadable*>(object); }

// The member tables of the classes built in the other files of the package.
const SocialClassDef* FindDef(const char* name) {
  // Addresses are listed so that the vectors are not copied, and the result points into the table
  // itself. Names are compared exactly, and the first match in this order wins.
  for (const std::vector<SocialClassDef>* defs :
       {&SocialUserClassDefs(), &SocialLeaderboardClassDefs(), &SocialStorableClassDefs(), &SocialMessageClassDefs(),
        &SocialFriendsClassDefs()}) {
    for (const SocialClassDef& def : *defs) {
      if (std::strcmp(def.name, name) == 0) return &def;
    }
  }
  return nullptr;
}

// The base pointers lead into the table's own array, so a copied table would still point at the
// old one. Kinds() therefore hands out a single instance by reference.
struct KindTable {
  NativeKind kinds[kKindCount];
  void* (*fromLoadable[kKindCount])(socialframework::Loadable*) = {};
  KindTable() {
    for (int i = 0; i < kKindCount; ++i) {
      const SocialClassEntry& entry = kSocialFrameworkClasses[i];
      kinds[i] = NativeKind{entry.name, nullptr, nullptr};
      // Find compares the names of kSocialFrameworkClasses and returns an address in kinds, so it
      // works even for a slot that is not filled yet.
      if (entry.base != nullptr) kinds[i].base = Find(entry.base);
      if (const SocialClassDef* def = FindDef(entry.name)) {
        kinds[i].release = def->release;
        kinds[i].livenessKey = def->livenessKey;
        kinds[i].tracked = def->livenessKey != nullptr;
        kinds[i].trackedWhenOwned = def->trackedWhenOwned;
        fromLoadable[i] = def->fromLoadable;
      }
    }
    // Set after the loop, which would otherwise overwrite the slots. Both names must be in
    // kSocialFrameworkClasses, since the result is used without a test.
    Kind("SimpleEventDispatcher_OnlineEventData")->release = DeleteDispatcher;
    NativeKind* loadable = Kind("Loadable");
    loadable->release = DeleteLoadable;
    // Every loadable registers for its life: a borrowed one that goes leaves its wrappers empty.
    loadable->livenessKey = TrackedKey<socialframework::Loadable>;
    loadable->tracked = true;
  }
  // Valid only for a kind of this table, as it is plain pointer subtraction; the result also
  // indexes fromLoadable.
  int IndexOf(const NativeKind* kind) const { return static_cast<int>(kind - kinds); }
  NativeKind* Kind(const char* name) { return const_cast<NativeKind*>(Find(name)); }
  const NativeKind* Find(const char* name) const {
    for (int i = 0; i < kKindCount; ++i) {
      if (std::strcmp(kSocialFrameworkClasses[i].name, name) == 0) return &kinds[i];
    }
    return nullptr;
  }
};

const KindTable& Kinds() {
  // Built on first use, so it does not depend on the order in which static objects are set up.
  static const KindTable table;
  return table;
}

const NativeKind* DispatcherKind() { return Kinds().Find("SimpleEventDispatcher_OnlineEventData"); }
const NativeKind* LoadableKind() { return Kinds().Find("Loadable"); }

// One creation function per class: an empty wrapper of that class's chain.
template <int kIndex>
flinta::ASObject* NewWrapper(flinta::Player* player) {
  // A creation function receives only the player, so the class index has to be baked in as a
  // template argument. Slot 3 of kNewOps is NewWrapper<3>, which creates a wrapper of kinds[3].
  return new NativeObject(player, &Kinds().kinds[kIndex]);
}
template <int... kIndexes>
constexpr std::array<flinta::ASClass::NewOp, sizeof...(kIndexes)> MakeNewOps(std::integer_sequence<int, kIndexes...>) {
  return {NewWrapper<kIndexes>...};
}
// Holds function addresses only; the kind table is first needed when one of these functions is
// called.
const auto kNewOps = MakeNewOps(std::make_integer_sequence<int, kKindCount>());

// For the constants class, whose objects have no native side.
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// IsValid tests the base-most level of the object.
void IsValid(const flinta::FunctionCall& call) {
  flinta::ASObject* self = call.thisObject;
  // Answers false for a missing or non-native this, while the other getters here leave the result
  // untouched when they have no object.
  call.result->setBool(self != nullptr && self->is(NativeObject::kClassId) &&
                       static_cast<NativeObject*>(self)->IsValid());
}

void RegisterEventListener(const flinta::FunctionCall& call) {
  // Fetches the wrapper and not just the pointer, because the registration needs it as partner
  // when it owns the dispatcher. Two arguments are required: the event id and the function.
  NativeObject* self = ThisNative(call, DispatcherKind());
  auto* dispatcher = self != nullptr ? static_cast<OnlineDispatcher*>(self->Get(DispatcherKind())) : nullptr;
  if (dispatcher == nullptr || call.argCount < 2) return;
  RegisterOnlineListener(dispatcher, ArgInt(call, 0), call.arg(1), self, self->OwnsObject());
}

void UnregisterListener(const flinta::FunctionCall& call) {
  auto* dispatcher = ThisObject<OnlineDispatcher>(call, DispatcherKind());
  if (dispatcher == nullptr || call.argCount < 1) return;
  // The function given serves to find its owner; that owner's other listeners on this dispatcher
  // end with it.
  UnregisterScriptListeners(dispatcher, call.arg(0));
}

socialframework::Loadable* ThisLoadable(const flinta::FunctionCall& call) {
  return ThisObject<socialframework::Loadable>(call, LoadableKind());
}
void IsLoaded(const flinta::FunctionCall& call) {
  if (auto* loadable = ThisLoadable(call)) call.result->setBool(loadable->IsLoaded());
}
void Load(const flinta::FunctionCall& call) {
  if (auto* loadable = ThisLoadable(call)) loadable->Load();
}
void Unload(const flinta::FunctionCall& call) {
  if (auto* loadable = ThisLoadable(call)) loadable->Unload();
}
void CancelLoad(const flinta::FunctionCall& call) {
  auto* loadable = ThisLoadable(call);
  // Cancelling is passed on only while a load is running; in the other states the call does
  // nothing.
  if (loadable != nullptr && loadable->GetLoadState() == socialframework::Loadable::LOADING) loadable->CancelLoad();
}
void GetLoadStatus(const flinta::FunctionCall& call) {
  // Scripts compare this number with the state constants that BuildClass gives Loadable, so the
  // enum and that table must keep the same values.
  if (auto* loadable = ThisLoadable(call)) call.result->setNumber(loadable->GetLoadState());
}

// The social framework's one SNS manager as it is now, borrowed; null before it is made.
flinta::ASObject* NewSnsManager(flinta::Player* player) {
  auto* object = new NativeObject(player, Kinds().Find("SNSManager"));
  // The instance is read once, when the script creates the object. A wrapper made before the
  // manager exists holds null, and its methods then return without effect.
  object->Set(Kinds().Find("SNSManager"), socialframework::SNSManager::GetInstance());
  return object;
}

socialframework::SNSManager* ThisSns(const flinta::FunctionCall& call) {
  return ThisObject<socialframework::SNSManager>(call, Kinds().Find("SNSManager"));
}

// The texts of an Array argument's elements; anything else is the empty list.
std::vector<std::string> ArgTexts(const flinta::FunctionCall& call, int index) {
  std::vector<std::string> texts;
  flinta::ASObject* object = index < call.argCount ? call.arg(index).toObject() : nullptr;
  if (object == nullptr || !object->is(flinta::kClassArray)) return texts;
  auto* array = static_cast<flinta::ASArray*>(object);
  for (int i = 0; i < array->size(); ++i) {
    flinta::ASValue element;
    array->getAt(i, &element);
    // Elements that are not strings are converted, and none is skipped, so the list is as long as
    // the array: ["a", 5] gives "a" and "5".
    texts.push_back(element.convertToString().c_str());
  }
  return texts;
}

void SnsShare(const flinta::FunctionCall& call) {
  socialframework::SNSManager* manager = ThisSns(call);
  if (manager == nullptr) return;
  // The strings behind these c_str() pointers are not kept here after the statement, so the
  // manager has to copy what it needs later.
  manager->Share(ArgInt(call, 0), ArgString(call, 1).c_str(), ArgString(call, 2).c_str(), ArgString(call, 3).c_str(),
                 ArgString(call, 4).c_str(), ArgString(call, 5).c_str(), ArgTexts(call, 6), ArgInt(call, 7));
}

void SnsSendMsg(const flinta::FunctionCall& call) {
  socialframework::SNSManager* manager = ThisSns(call);
  if (manager == nullptr) return;
  manager->SendMsg(ArgInt(call, 0), ArgString(call, 1).c_str(), ArgTexts(call, 2), ArgString(call, 3).c_str(),
                   ArgBool(call, 4) ? 1 : 0);
}

// Takes event, network and function. With the listener id of event + 32 x network, SNS_LOGGED_IN
// (3) on CLIENT_SNS_FACEBOOK (4) is heard as 3 + 32 x 4 = 131.
void SnsRegisterEventListener(const flinta::FunctionCall& call) {
  socialframework::SNSManager* manager = ThisSns(call);
  if (manager == nullptr || call.argCount < 3) return;
  RegisterSnsListener(manager, ArgInt(call, 0), ArgInt(call, 1), call.arg(2));
}

void SnsUnregisterListener(const flinta::FunctionCall& call) {
  socialframework::SNSManager* manager = ThisSns(call);
  if (manager == nullptr || call.argCount < 1) return;
  // Matching by manager address ends the owner's listeners for all events and networks, not just
  // one pair.
  UnregisterScriptListeners(manager, call.arg(0));
}

// Picks how to build the class by its name. The names handled here return before FindDef is asked,
// so a SocialClassDef entry for one of them would add no members.
flinta::smart_ptr<flinta::ASClass> BuildClass(flinta::Player* player, int index, flinta::ASClass* base) {
  const char* name = kSocialFrameworkClasses[index].name;
  if (std::strcmp(name, "SocialFrameworkConst") == 0) {
    // These numbers are the script's side of the native ids. The SNS_ events here go up to 17;
    // they must stay below 32, or event + 32 x network would run into the next network's range.
    return BuildNativeClass(player, name, nullptr, NewPlainObject,
                            {{"CLIENT_SNS_EMPTY", 0},
                             {"CLIENT_SNS_NONE", 1},
                             {"CLIENT_SNS_TEST", 2},
                             {"CLIENT_SNS_LDAP", 3},
                             {"CLIENT_SNS_FACEBOOK", 4},
                             {"CLIENT_SNS_GAME_CENTER", 5},
                             {"CLIENT_SNS_ZKLIVE", 6},
                             {"CLIENT_SNS_TWITTER", 7},
                             {"CLIENT_SNS_EMAIL_PHONEBOOK", 8},
                             {"CLIENT_SNS_NUMBER_PHONEBOOK", 9},
                             {"CLIENT_SNS_SINA_WEIBO", 10},
                             {"CLIENT_SNS_RENREN", 11},
                             {"CLIENT_SNS_TOTAL_SIZE", 16},
                             {"PLAYER_LOADED", 1},
                             {"SNS_INIT", 15},
                             {"SNS_LOGGED_IN", 3},
                             {"SNS_LOGGED_OUT", 2},
                             {"SNS_GET_USER_NAME", 4},
                             {"SNS_POST_TO_WALL", 5},
                             {"SNS_GET_FRIENDS_UID_LIST", 6},
                             {"SNS_GET_PLAYING_FRIENDS_UID_LIST", 7},
                             {"SNS_GET_NONPLAYING_FRIENDS_UID_LIST", 8},
                             {"SNS_GET_UID", 9},
                             {"SNS_GET_USER_DATA_ALL", 11},
                             {"SNS_GET_USER_NAMES", 12},
                             {"SNS_POST_ACHIEVEMENT", 13},
                             {"SNS_MESSAGE_SENT", 16},
                             {"SNS_AVATAR_URL", 17}},
                            {});
  }
  if (std::strcmp(name, "SimpleEventDispatcher_OnlineEventData") == 0) {
    return BuildNativeClass(player, name, base, kNewOps[index], {},
                            {{"IsValid", IsValid},
                             {"RegisterEventListener", RegisterEventListener},
                             {"UnregisterListener", UnregisterListener}});
  }
  if (std::strcmp(name, "Loadable") == 0) {
    // Two separate sets share the same small numbers: 1 is EVENT_UNLOADED as an event id but
    // LOADED as a load state, so the two must not be mixed.
    return BuildNativeClass(player, name, base, kNewOps[index],
                            {{"EVENT_LOADED", 0},
                             {"EVENT_UNLOADED", 1},
                             {"UNLOADED", 0},
                             {"LOADED", 1},
                             {"LOADING", 2},
                             {"LOAD_ERROR", 3}},
                            {{"IsValid", IsValid},
                             {"IsLoaded", IsLoaded},
                             {"Load", Load},
                             {"Unload", Unload},
                             {"CancelLoad", CancelLoad},
                             {"GetLoadStatus", GetLoadStatus}});
  }
  // Built without a base class: its listener methods go to the SNS manager's own registration,
  // with a network argument, and not to those of the plain dispatcher.
  if (std::strcmp(name, "SNSManager") == 0) {
    return BuildNativeClass(player, name, nullptr, NewSnsManager, {},
                            {{"IsValid", IsValid},
                             {"Share", SnsShare},
                             {"SendMsg", SnsSendMsg},
                             {"RegisterEventListener", SnsRegisterEventListener},
                             {"UnregisterListener", SnsUnregisterListener}});
  }
  const SocialClassDef* def = FindDef(name);
  // A listed class without a member table still gets its wrapper and IsValid, so scripts can hold
  // and test it.
  if (def == nullptr) return BuildNativeClass(player, name, base, kNewOps[index], {}, {{"IsValid", IsValid}});
  std::vector<NativeMethod> methods = {{"IsValid", IsValid}};
  methods.insert(methods.end(), def->methods.begin(), def->methods.end());
  flinta::smart_ptr<flinta::ASClass> cls = BuildNativeClass(
      player, name, base, def->newOp != nullptr ? def->newOp : kNewOps[index], def->constants, methods);
  // The creation function makes the object, and this constructor then reads the script's arguments
  // to fill it.
  if (def->constructor != nullptr) cls->setConstructor(new flinta::ASCppFunction(player, def->constructor));
  return cls;
}

}  // namespace

void ReturnSocial(const flinta::FunctionCall& call, const char* className, const std::vector<void*>& pointers,
                  bool owns) {
  CreateNativeObject(call.result, CallPlayer(call), kSocialPackage, className, pointers, owns);
}

std::vector<void*> SocialLoadablePointers(const char* className, socialframework::Loadable* loadable) {
  // Collects one pointer per level, as the same loadable can have a different address when seen as
  // each of its bases. Failure gives a single null, the same as for no loadable.
  const NativeKind* kind = SocialKind(className);
  if (loadable == nullptr || kind == nullptr) return {nullptr};
  std::vector<void*> pointers;
  for (const NativeKind* level = kind; level != nullptr; level = level->base) {
    void* pointer = nullptr;
    if (level == DispatcherKind()) {
      pointer = static_cast<OnlineDispatcher*>(loadable);
    } else if (level == LoadableKind()) {
      pointer = loadable;
    } else if (auto cast = Kinds().fromLoadable[Kinds().IndexOf(level)]) {
      pointer = cast(loadable);
    }
    // A loadable of another type than the class's wraps nothing.
    if (pointer == nullptr) return {nullptr};
    // The walk goes from the class down to its base, so inserting at the front turns the order
    // round. For a class C over Loadable over the dispatcher, the result is dispatcher, Loadable,
    // C.
    pointers.insert(pointers.begin(), pointer);
  }
  return pointers;
}

const NativeKind* SocialKind(const char* className) {
  // The constants class has no native object and so no kind, although the table keeps a slot for
  // it to hold the indexes in step.
  if (className == nullptr || std::strcmp(className, "SocialFrameworkConst") == 0) return nullptr;
  return Kinds().Find(className);
}

flinta::smart_ptr<flinta::ASPackage> BuildOnlineSocialFrameworkPackage(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASPackage> package =
      new flinta::ASPackage(player, flinta::String("Online.SocialFramework"));
  std::map<std::string, flinta::smart_ptr<flinta::ASClass>> built;
  for (int i = 0; i < kKindCount; ++i) {
    const SocialClassEntry& entry = kSocialFrameworkClasses[i];
    // A base must come before its derived classes in kSocialFrameworkClasses. For one not built
    // yet, operator[] would insert an empty pointer and the class would be made without a base.
    flinta::ASClass* base = entry.base != nullptr ? built[entry.base].get() : nullptr;
    flinta::smart_ptr<flinta::ASClass> cls = BuildClass(player, i, base);
    package->addClass(cls.get());
    built[entry.name] = cls;
  }
  return package;
}
