/*
 * Builds the global object that ActionScript 2 code sees and the native methods of objects,
 * numbers and booleans. installAS2Globals walks a table of factories, which make each member's
 * value for one player, while fillObjectMethodTables puts bare callbacks into builtin tables
 * without needing a player. When a script calls one of these functions, the callback reads its
 * arguments from the FunctionCall, finds the player through callPlayer if it needs one, and writes
 * its answer to call.result. Several callbacks store the failure answer first, so that an early
 * return already carries it.
 */
#include "libs/flinta/as2_globals.h"

#include <cmath>

#include "libs/flinta/as_array.h"
#include "libs/flinta/as_broadcaster.h"
#include "libs/flinta/as_movie_clip_loader.h"
#include "libs/flinta/as_net.h"
#include "libs/flinta/as_sound.h"
#include "libs/flinta/as_date.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_timer.h"
#include "libs/flinta/as2_movie_clip.h"
#include "libs/flinta/as2_strings.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/character.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/log.h"
#include "libs/flinta/number_text.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/style_sheet.h"
#include "libs/flinta/text_format.h"

namespace flinta {
namespace {

// The attribute bits ASSetPropFlags may change.
constexpr int kPropFlagBits = 7;

// Global functions.

void traceFunction(const FunctionCall& call) { trace(call.arg(0).convertToString().c_str()); }

void objectConstructor(const FunctionCall& call) { setNewObjectResult(call, new ASObject(callPlayer(call))); }

// Exactly one argument is converted; with none, or with two or more, the result is false.
void booleanConstructor(const FunctionCall& call) { call.result->setBool(call.argCount == 1 && call.arg(0).toBool()); }

void numberConstructor(const FunctionCall& call) { call.result->setNumber(call.argCount == 1 ? call.arg(0).toNumber() : 0.0); }

// Text fields are made by createTextField; the constructor only carries "StyleSheet".
void textFieldConstructor(const FunctionCall&) {}

void parseFloatFunction(const FunctionCall& call) {
  double value = std::nan("");
  // NaN is assigned again on failure, so nothing a failed parse left in value can reach the
  // result.
  if (call.argCount != 1 || !parseWholeNumber(stringOnly(call.arg(0)).c_str(), &value)) value = std::nan("");
  call.result->setNumber(value);
}

void parseIntFunction(const FunctionCall& call) {
  if (call.argCount == 2) logError("parseInt: radix is not yet supported\n");
  int value = 0;
  // The parse fills an int, which cannot hold NaN, so failure needs a branch of its own. Arguments
  // after the first do not change the result.
  if (call.argCount >= 1 && parseWholeInt(stringOnly(call.arg(0)).c_str(), &value)) {
    call.result->setNumber(value);
  } else {
    call.result->setNumber(std::nan(""));
  }
}

void isNaNFunction(const FunctionCall& call) {
  // A call without exactly one argument counts as not a number and answers true.
  call.result->setBool(call.argCount != 1 || std::isnan(call.arg(0).toNumber()));
}

void setIntervalFunction(const FunctionCall& call) {
  // Every refusal below returns with this null in place, so a script gets either a timer or null.
  call.result->setObject(nullptr);
  IntervalRequest request;
  Player* player = callPlayer(call);
  if (!player || !player->getRoot() || !resolveIntervalCall(call, &request)) return;
  // For setInterval(obj, "tick", 50, "a") intervalArg is 2: the interval 50 is read from argument
  // 2, and 3 is the index of the first argument after it.
  ASTimer* timer = startIntervalTimer(player, request.target, request.callback,
                                      call.arg(request.intervalArg).toNumber(), call, request.intervalArg + 1);
  call.result->setObject(timer);
}

void clearIntervalFunction(const FunctionCall& call) {
  if (call.argCount != 1) return;
  ASObject* timer = call.arg(0).toObject();
  Player* player = callPlayer(call);
  // The class test has to come before the cast below, because a script can pass any object here.
  if (!timer || !timer->is(kClassTimer) || !player) return;
  player->timers().remove(static_cast<ASTimer*>(timer));
}

void setPropFlagsFunction(const FunctionCall& call) {
  ASObject* object = call.arg(0).toObject();
  if (!object) {
    logError("error: assetpropflags for NULL object\n");
    return;
  }
  ASObject* names = call.arg(1).toObject();
  // The mask drops bits outside the lowest three: 9 & 7 gives 1, and 8 & 7 gives 0, which counts
  // as no bits at all in the test further down.
  uint8_t set = static_cast<uint8_t>(call.arg(2).toInt() & kPropFlagBits);
  uint8_t clear = static_cast<uint8_t>(call.arg(3).toInt() & kPropFlagBits);
  if (call.argCount == 3) {
    // Version 5 movies clear every bit first; without a root movie there is no version 5.
    Player* player = callPlayer(call);
    Root* root = player ? player->getRoot() : nullptr;
    clear = root && root->getVersion() == 5 ? kPropFlagBits : 0;
  }
  // With nothing to set or clear, the call hides every member from enumeration instead. The names
  // are dropped too, so ASSetPropFlags(obj, names, 0, 0) acts on the whole object, not just on the
  // listed members.
  if ((set | clear) == 0) {
    set = kNotEnumerated;
    clear = 0;
    names = nullptr;
  }
  if (!names) {
    object->changeAllMemberFlags(set, clear);
    return;
  }
  // Only the names object's own members with string values select members.
  const ASObject::MemberTable* table = names->members();
  if (!table) return;
  for (auto it = table->begin(); it != table->end(); ++it) {
    const ASValue& name = it.value();
    // The strings are read from the values of the names object; the keys they are stored under
    // play no part, and values of other types are skipped.
    if (name.isString()) object->changeMemberFlags(StringI(name.toString()), set, clear);
  }
}

void getVersionFunction(const FunctionCall& call) { call.result->setString("IPHONE"); }

void getActiveControllerFunction(const FunctionCall& call) {
  Player* player = callPlayer(call);
  Root* root = player ? player->getRoot() : nullptr;
  // Without a player or a root movie the answer is controller 0.
  call.result->setNumber(root ? root->activeController() : 0);
}

// Methods of every object (table 0).

void addPropertyMethod(const FunctionCall& call) {
  if (call.argCount != 3 || !call.thisObject) {
    call.result->setBool(false);
    return;
  }
  // The second and third arguments become the property's two parts; the first is the member name
  // used below.
  smart_ptr<ASProperty> property = new ASProperty(call.arg(1), call.arg(2));
  ASValue member;
  member.setProperty(property.get(), nullptr);
  member.setFlags(kNotEnumerated);
  call.thisObject->setMember(StringI(stringOnly(call.arg(0))), member);
  // True means that there were three arguments and an object to act on; the outcome of setMember
  // is not looked at.
  call.result->setBool(true);
}

void registerClassMethod(const FunctionCall& call) {
  call.result->setBool(false);
  if (call.argCount != 2) return;
  // The exported name is looked up from the environment's current target, not from the object the
  // method was called on. The target must be a character, since findExportedResource is called on
  // it through a cast.
  ASObject* target = call.env ? call.env->getTarget() : nullptr;
  if (!target || !target->is(kClassCharacter)) return;
  const String& name = stringOnly(call.arg(0));
  CharacterDef* resource = static_cast<Character*>(target)->findExportedResource(name);
  if (!resource) {
    logError("can't find exported resource '%s'\n", name.c_str());
    return;
  }
  ASObject* cls = call.arg(1).toObject();
  // Only a function object can be registered; for anything else the resource keeps its class and
  // the answer stays false.
  if (!cls || !cls->is(kClassFunction)) return;
  resource->setRegisteredClass(cls);
  call.result->setBool(true);
}

void hasOwnPropertyMethod(const FunctionCall& call) {
  call.result->setBool(false);
  ASObject* object = call.thisObject;
  if (call.argCount != 1 || !object) return;
  const String& text = stringOnly(call.arg(0));
  const StringI name(text);
  // Own members and traits are tried first by name. Standard members, which have numeric ids, are
  // asked for only when both fail.
  bool found = object->hasOwnMember(name) || object->getTraitIdByName(name) >= 0;
  if (!found) {
    const int memberId = getStandardMember(text);
    ASValue ignored;
    // Only the success of the read counts and the value is thrown away. An id below zero means the
    // name is no standard member, so the object is not asked.
    found = memberId >= 0 && object->getStandardMember(memberId, &ignored);
  }
  call.result->setBool(found);
}

// Methods of numbers (table 2) and booleans (table 3).

void numberToString(const FunctionCall& call) {
  const double number = call.thisValue ? call.thisValue->toNumber() : std::nan("");
  // Any argument selects the radix form, even 10; only a call without arguments uses the plain
  // format.
  if (call.argCount < 1) {
    call.result->setString(formatNumber(number));
  } else {
    call.result->setString(formatNumberInRadix(number, call.arg(0).toInt()));
  }
}

void booleanToString(const FunctionCall& call) {
  // A call without a value to work on answers "false", just as a false value does.
  call.result->setString(call.thisValue && call.thisValue->toBool() ? "true" : "false");
}

// valueOf of numbers and booleans answers nothing.
void valueOfMethod(const FunctionCall&) {}

// The global object's members. A factory fills the member's value.
using GlobalFactory = void (*)(Player* player, ASValue* out);

// Making the callback a template argument gives each instance the plain GlobalFactory signature,
// so functions can sit in kGlobalMembers beside hand-written factories. The local smart_ptr holds
// the new function until out has been given it.
template <NativeCallback callback>
void nativeFunction(Player* player, ASValue* out) {
  smart_ptr<ASObject> function = new ASCppFunction(player, callback);
  out->setObject(function.get());
}

void arrayConstructor(Player* player, ASValue* out) {
  smart_ptr<ASObject> constructor = createArrayConstructor(player);
  out->setObject(constructor.get());
}

void textFieldGlobal(Player* player, ASValue* out) {
  smart_ptr<ASObject> constructor = new ASCppFunction(player, textFieldConstructor);
  ASValue styleSheet;
  nativeFunction<styleSheetConstructor>(player, &styleSheet);
  // The style sheet constructor hangs on the TextField constructor itself, so scripts reach it as
  // TextField.StyleSheet.
  constructor->builtinMember(StringI("StyleSheet"), styleSheet);
  out->setObject(constructor.get());
}

// The "flash" object: its "geom" member holds the geometry constructors, so that scripts can
// construct flash.geom.Point and its siblings.
void flashObject(Player* player, ASValue* out) {
  smart_ptr<ASObject> geom = new ASObject(player);
  const struct {
    const char* name;
    NativeCallback constructor;
  } kGeom[] = {
      {"Point", as2PointConstructor},
      {"Matrix", as2MatrixConstructor},
      {"Transform", ASTransform::as2Constructor},
      {"ColorTransform", as2ColorTransformConstructor},
  };
  // The inner object is completed before the outer one refers to it. A new entry in kGeom becomes
  // flash.geom.<name> with no other change.
  for (const auto& entry : kGeom) {
    ASValue constructor;
    smart_ptr<ASObject> function = new ASCppFunction(player, entry.constructor);
    constructor.setObject(function.get());
    geom->builtinMember(StringI(entry.name), constructor);
  }
  smart_ptr<ASObject> flash = new ASObject(player);
  ASValue geomValue;
  geomValue.setObject(geom.get());
  flash->builtinMember(StringI("geom"), geomValue);
  out->setObject(flash.get());
}

void mathObject(Player* player, ASValue* out) {
  smart_ptr<ASObject> math = createMathObject(player);
  out->setObject(math.get());
}

// Adapts a create function that needs just the player to the GlobalFactory signature, as
// nativeFunction does for callbacks.
template <ASObject* (*create)(Player*)>
void playerObject(Player* player, ASValue* out) {
  out->setObject(create(player));
}

void versionString(Player* player, ASValue* out) { out->setString(*player->permanentStrings().get("flinta")); }

struct GlobalMember {
  const char* name;
  GlobalFactory factory;
};

// Entries are installed from top to bottom, and each factory runs once per installAS2Globals call,
// so every call makes its own function objects.
const GlobalMember kGlobalMembers[] = {
    {"trace", nativeFunction<traceFunction>},
    {"Object", nativeFunction<objectConstructor>},
    {"Sound", nativeFunction<soundConstructor>},
    {"Array", arrayConstructor},
    {"MovieClip", nativeFunction<movieClipConstructor>},
    {"TextField", textFieldGlobal},
    {"TextFormat", nativeFunction<textFormatConstructor>},
    {"MovieClipLoader", nativeFunction<movieClipLoaderConstructor>},
    {"String", nativeFunction<stringConstructor>},
    {"Number", nativeFunction<numberConstructor>},
    {"Boolean", nativeFunction<booleanConstructor>},
    {"Color", nativeFunction<as2ColorConstructor>},
    {"Date", nativeFunction<dateConstructor>},
    {"Selection", playerObject<createSelectionObject>},
    {"ASSetPropFlags", nativeFunction<setPropFlagsFunction>},
    {"NetStream", nativeFunction<netStreamConstructor>},
    {"NetConnection", nativeFunction<netConnectionConstructor>},
    {"LocalConnection", nativeFunction<localConnectionConstructor>},
    {"math", mathObject},
    {"Key", playerObject<createKeyObject>},
    {"AsBroadcaster", playerObject<createBroadcasterObject>},
    {"flash", flashObject},
    {"setInterval", nativeFunction<setIntervalFunction>},
    {"clearInterval", nativeFunction<clearIntervalFunction>},
    {"getVersion", nativeFunction<getVersionFunction>},
    {"parseFloat", nativeFunction<parseFloatFunction>},
    {"parseInt", nativeFunction<parseIntFunction>},
    {"isNaN", nativeFunction<isNaNFunction>},
    {"$version", versionString},
    {"getActiveController", nativeFunction<getActiveControllerFunction>},
};

void addNative(int table, const char* name, NativeCallback callback) {
  ASValue function;
  // The value holds the callback directly instead of an ASCppFunction, which would need a player;
  // that is why these tables can be filled without one.
  function.setCppFunction(callback);
  setBuiltinMember(table, StringI(name), function);
}

}  // namespace

const String& stringOnly(const ASValue& value) {
  // The result is a reference, so the fallback must be static to outlive the call. Values of other
  // types are not converted: the number 5 gives the fallback, not "5".
  static const String empty{};
  return value.isString() ? value.toString() : empty;
}

Player* callPlayer(const FunctionCall& call) {
  // The environment's player wins over the one of the object called on. The result is null when
  // neither has one, so callers that use the player directly must test it.
  if (call.env && call.env->getPlayer()) return call.env->getPlayer();
  return call.thisObject ? call.thisObject->getPlayer() : nullptr;
}

void setNewObjectResult(const FunctionCall& call, ASObject* made) {
  // This reference is held across setObject, so a newly made object is already counted when the
  // result receives it.
  smart_ptr<ASObject> held(made);
  call.result->setObject(made);
}

void installAS2Globals(Player* player, ASObject* global) {
  // Room for 32 members covers the 30 table entries; raise it when the table outgrows it.
  global->reserveMembers(32);
  for (const GlobalMember& member : kGlobalMembers) {
    ASValue value;
    member.factory(player, &value);
    global->builtinMember(StringI(member.name), value);
  }
}

void fillObjectMethodTables() {
  addNative(kBuiltinObject, "addProperty", addPropertyMethod);
  addNative(kBuiltinObject, "registerClass", registerClassMethod);
  addNative(kBuiltinObject, "hasOwnProperty", hasOwnPropertyMethod);
  addNative(kBuiltinNumber, "toString", numberToString);
  addNative(kBuiltinNumber, "valueOf", valueOfMethod);
  addNative(kBuiltinBoolean, "toString", booleanToString);
  addNative(kBuiltinBoolean, "valueOf", valueOfMethod);
}

bool resolveIntervalCall(const FunctionCall& call, IntervalRequest* out) {
  const ASValue& first = call.arg(0);
  ASObject* firstObject = first.toObject();
  // Tells the two call forms apart. In setInterval(f, 50) the first argument is a function, so the
  // interval is argument 1 and there is no target. In setInterval(obj, "tick", 50) it is an object
  // and a method name, which moves the interval to argument 2.
  if (first.isFunction() || (firstObject && firstObject->is(kClassFunction))) {
    out->target.setUndefined();
    out->callback = first;
    out->intervalArg = 1;
  } else {
    out->target = first;
    out->callback.setUndefined();
    out->intervalArg = 2;
    if (firstObject) {
      const String& name = stringOnly(call.arg(1));
      const int memberId = getStandardMember(name);
      // Standard members are tried first; the lookup by name runs only if the name has no id or
      // the object does not answer for it. The callback is fixed here, so it is the method found
      // at the time of this call.
      if (memberId < 0 || !firstObject->getStandardMember(memberId, &out->callback)) {
        firstObject->getMember(StringI(name), &out->callback);
      }
    }
  }
  // The interval argument must be present as well: setInterval(f) has one argument and intervalArg
  // 1, and 1 < 1 fails. The request is filled in even when the answer is false, so callers must
  // test the result before using it.
  return out->callback.isFunction() && out->intervalArg < call.argCount;
}

}  // namespace flinta
