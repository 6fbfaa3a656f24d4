/*
 * Connects a movie's scripts to the host that plays it. The constructor registers global natives,
 * and registerNativeClass puts natives, many of them the same functions, in place of static
 * methods of the extension classes. Each native that needs the host finds it from the calling
 * player, so the functions keep no state of their own. In the other direction, the host calls clip
 * methods for language and cursor changes. Cursor state reaches ActionScript 2 through objects
 * that are created on first request and dropped at unload.
 */
#include "libs/flinta/vistelle_host.h"

#include <cstring>
#include <string>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/character.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"

namespace flinta {
namespace {

// The host that owns the calling movie's player; null for players without one (made without a
// controller, or owned by a controller that is no host).
VistelleHost* callingHost(const FunctionCall& call) {
  Player* player = callPlayer(call);
  if (player == nullptr || player->owner == nullptr) return nullptr;
  return dynamic_cast<VistelleHost*>(static_cast<Vistelle*>(player->owner));
}

// Calls a clip's ActionScript 2 method by name with arguments; nothing when it has none.
void callClipMethod(Character* clip, const char* method, const ASValue* arguments, int count) {
  Player* player = clip != nullptr ? clip->getPlayer() : nullptr;
  if (player == nullptr) return;
  // ActionScript 3 clips are called through a handle; the environment and its argument stack below
  // serve ActionScript 2 alone.
  if (player->isAS3()) {
    CharacterHandle(clip).invokeMethod(method, arguments, count);
    return;
  }
  ASValue member;
  if (!clip->getMember(StringI(method), &member)) return;
  ASFunction* function = member.toFunction();
  if (function == nullptr) return;
  // The called function may remove the clip from the display, so a reference is held until the
  // call returns.
  smart_ptr<Character> hold(clip);
  ASEnvironment env(player);
  // Pushed last to first, so the first argument ends on top, where topIndex() points. For two
  // arguments, arguments[1] is pushed first and arguments[0] last.
  for (int i = count - 1; i >= 0; --i) env.push(arguments[i]);
  ASValue result;
  function->call(FunctionCall(&result, clip, &env, count, env.topIndex(), method));
}

// The text of a string argument, kept alive by the caller's String.
const char* textOf(const String& text) { return text.c_str(); }

void playSoundNative(const FunctionCall& call) {
  // The answer is set before anything can fail, so each early return leaves a valid false; the
  // other natives here follow the same pattern.
  call.result->setBool(false);
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  // This String must outlive the host call, because params.name points into its text. Without an
  // argument the name is null and not an empty string.
  const String name = call.argCount > 0 ? call.arg(0).convertToString() : String();
  SoundParams params;
  params.name = call.argCount > 0 ? textOf(name) : nullptr;
  // Omitted arguments leave the defaults of SoundParams in place.
  if (call.argCount > 1) params.volume = static_cast<float>(call.arg(1).toNumber());
  if (call.argCount > 2) params.loop = call.arg(2).toBool();
  call.result->setBool(host->playSound(params));
}

void stopSoundNative(const FunctionCall& call) {
  call.result->setBool(false);
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  const String name = call.argCount > 0 ? call.arg(0).convertToString() : String();
  SoundParams params;
  params.name = call.argCount > 0 ? textOf(name) : nullptr;
  call.result->setBool(host->stopSound(params));
}

void getStringNative(const FunctionCall& call) {
  call.result->setString("");
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  // One argument: the id in the default table; two: table and id; any other count: neither.
  const String first = call.argCount > 0 ? call.arg(0).convertToString() : String();
  const String second = call.argCount > 1 ? call.arg(1).convertToString() : String();
  // The first argument changes its meaning with the count: getString("a") looks up id "a" with a
  // null table, getString("t", "a") looks up id "a" in table "t".
  const char* table = call.argCount == 2 ? first.c_str() : nullptr;
  const char* id = call.argCount == 1 ? first.c_str() : call.argCount == 2 ? second.c_str() : nullptr;
  const char* text = host->getString(table, id);
  call.result->setString(text != nullptr ? text : "");
}

void setLanguageNative(const FunctionCall& call) {
  call.result->setBool(false);
  VistelleHost* host = callingHost(call);
  if (host == nullptr || call.argCount != 1) return;
  const String code = call.arg(0).convertToString();
  // When the host refuses the language, no clip is told and the script gets false.
  if (!host->setLanguage(code.c_str())) return;
  array<CharacterHandle> clips;
  // The clips are gathered before the first handler runs, so handlers that change the display do
  // not disturb the search. Handles are used because they do not keep a clip alive; one that has
  // gone resolves to null, which callClipMethod ignores.
  host->findAll(clips, host->getRoot(), nullptr, MovieController::kFindClips);
  const ASValue argument(code.c_str());
  for (const CharacterHandle& clip : clips) callClipMethod(clip.getCharacter(), "onChangeLanguage", &argument, 1);
  call.result->setBool(true);
}

// The display object an argument designates, else null.
Character* characterArgument(const FunctionCall& call, int index) {
  ASObject* object = call.argCount > index ? call.arg(index).toObject() : nullptr;
  return object != nullptr && object->is(kClassCharacter) ? static_cast<Character*>(object) : nullptr;
}

void preloadGlyphsNative(const FunctionCall& call) {
  call.result->setBool(false);
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  Character* start = characterArgument(call, 0);
  array<CharacterHandle> characters;
  // The search starts at the given display object, or at the root when the argument is missing or
  // is no display object.
  host->findAll(characters, start != nullptr ? CharacterHandle(start) : host->getRoot(), nullptr,
                MovieController::kFindAny);
  // No filtering by kind is needed, since preloadGlyphs on a handle acts on text fields alone.
  for (const CharacterHandle& character : characters) character.preloadGlyphs();
  call.result->setBool(true);
}

void hasMissingGlyphsNative(const FunctionCall& call) {
  call.result->setBool(false);
  Character* field = characterArgument(call, 0);
  // The kind check must come before the cast to EditTextCharacter. The host is not used further,
  // but without one the answer stays false.
  if (callingHost(call) == nullptr || field == nullptr || field->kind() != Character::kKindEditText) return;
  call.result->setBool(static_cast<EditTextCharacter*>(field)->missingGlyphs());
}

void getKeyStateNative(const FunctionCall& call) {
  call.result->setNumber(0);
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  KeyParams params;
  if (call.argCount > 0) params.first = call.arg(0).toInt();
  if (call.argCount > 1) params.second = call.arg(1).toInt();
  call.result->setNumber(host->getKeyState(params));
}

void getCursorStateNative(const FunctionCall& call) {
  call.result->setUndefined();
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  // Any count other than one selects cursor 0.
  const int cursor = call.argCount == 1 ? call.arg(0).toInt() : 0;
  call.result->setObject(host->getCursorObject(cursor));
}

// Shared body of the two game data natives; write picks the direction. The host works on a local
// copy of the second argument, and the script's return value is the host's success flag.
void gameDataNative(const FunctionCall& call, bool write) {
  call.result->setBool(false);
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  const String name = call.argCount > 0 ? call.arg(0).convertToString() : String();
  ASValue value = call.argCount > 1 ? call.arg(1) : ASValue();
  call.result->setBool(write ? host->setGameData(name.c_str(), &value) : host->getGameData(name.c_str(), &value));
}
void getGameDataNative(const FunctionCall& call) { gameDataNative(call, false); }
void setGameDataNative(const FunctionCall& call) { gameDataNative(call, true); }

struct GlobalNative {
  const char* name;
  NativeCallback callback;
};
constexpr GlobalNative kGlobalNatives[] = {
    {"playSound", playSoundNative},         {"stopSound", stopSoundNative},
    {"getString", getStringNative},         {"setLanguage", setLanguageNative},
    {"preloadGlyphs", preloadGlyphsNative}, {"hasMissingGlyphs", hasMissingGlyphsNative},
    {"getKeyState", getKeyStateNative},     {"getCursorState", getCursorStateNative},
    {"getGameData", getGameDataNative},     {"setGameData", setGameDataNative},
};

// The natives of the classes of "zkuic.extensions". A class method's natives find their host as
// the global ones do.
void doNothingNative(const FunctionCall& call) { call.result->setUndefined(); }

void getViewportBoundsNative(const FunctionCall& call) {
  call.result->setUndefined();
  VistelleHost* host = callingHost(call);
  Root* root = host != nullptr ? host->getRootInstance() : nullptr;
  Player* player = callPlayer(call);
  if (root == nullptr || player == nullptr) return;
  // The bounds are in movie coordinates unless the single argument is false, which gives the raw
  // viewport. With x 10 and width 800, the raw left and right edges are 10 and 810.
  const bool transformed = call.argCount == 1 ? call.arg(0).toBool() : true;
  const Root::Viewport& viewport = root->displayViewport();
  Point topLeft{static_cast<float>(viewport.x), static_cast<float>(viewport.y)};
  Point bottomRight{static_cast<float>(viewport.x + viewport.width), static_cast<float>(viewport.y + viewport.height)};
  if (transformed) {
    // The two corners are converted separately, so offset and scale of the display both reach the
    // resulting rectangle.
    root->screenToMovie(topLeft);
    root->screenToMovie(bottomRight);
  }
  // Rect takes both x values first, then both y values.
  call.result->setObject(createRectangle(player, Rect{topLeft.x, bottomRight.x, topLeft.y, bottomRight.y}));
}

// The drawing of a Graphics object builds its lines as anti-aliased polygons, or stops doing so.
void setGraphicsAntiAliasingNative(const FunctionCall& call) {
  call.result->setUndefined();
  ASObject* graphics = call.arg(0).toObject();
  // The type must be checked before the cast, as a script can pass any object.
  if (graphics == nullptr || !graphics->is(kClassGraphics)) return;
  if (Canvas* canvas = static_cast<ASGraphics*>(graphics)->canvas()) canvas->setDrawLinesAsPolygons(call.arg(1).toBool());
}

void setControllerEnabledNative(const FunctionCall& call) {
  call.result->setUndefined();
  VistelleHost* host = callingHost(call);
  if (host == nullptr) return;
  host->setCursorEnabled(call.arg(0).toInt(), call.arg(1).toBool());
}

void traceNative(const FunctionCall& call) {
  call.result->setUndefined();
  std::string line;
  for (int i = 0; i < call.argCount; ++i) {
    if (i > 0) line += ", ";
    line += call.arg(i).convertToString().c_str();
  }
  // The text goes in as an argument and not as the format, so a percent sign in a script's message
  // is printed as it is.
  logMsg("%s\n", line.c_str());
}

void setGlyphTransformsNative(const FunctionCall& call) {
  call.result->setUndefined();
  Character* field = characterArgument(call, 0);
  if (call.argCount != 2 || field == nullptr || field->kind() != Character::kKindEditText) return;
  ASObject* transforms = call.arg(1).toObject();
  // A second argument that is no array is passed on as null instead of being cast or rejected.
  static_cast<EditTextCharacter*>(field)->setGlyphTransforms(
      transforms != nullptr && transforms->is(kClassArray) ? transforms : nullptr);
}

void gcNative(const FunctionCall& call) {
  call.result->setUndefined();
  VistelleHost* host = callingHost(call);
  if (host != nullptr && host->getRootInstance() != nullptr) host->getRootInstance()->requestCollection();
}

struct ClassNative {
  const char* className;
  const char* method;
  NativeCallback callback;
};
// One row per method; className and method are matched by exact, case-sensitive comparison in
// registerNativeClass. Several rows may name the same class.
constexpr ClassNative kClassNatives[] = {
    {"Device", "getViewportBounds", getViewportBoundsNative},
    {"Device", "setWindowSize", doNothingNative},
    {"Device", "setGraphicsAntiAliasing", setGraphicsAntiAliasingNative},
    {"Input", "setControllerEnabled", setControllerEnabledNative},
    {"Debug", "assert", doNothingNative},
    {"Debug", "trace", traceNative},
    {"Sound", "playSound", playSoundNative},
    {"Text", "getString", getStringNative},
    {"Text", "preloadGlyphs", preloadGlyphsNative},
    {"Text", "hasMissingGlyphs", hasMissingGlyphsNative},
    {"Text", "setGlyphTransforms", setGlyphTransformsNative},
    {"System", "gc", gcNative},
};

constexpr const char* kExtensionsPackage = "zkuic.extensions";

}  // namespace

// Makes this object its own controller's listener and starts with just cursor 0 left as the base
// set it: the loop begins at 1 and switches the others off. Scripts can switch them on again
// through setControllerEnabled.
VistelleHost::VistelleHost() {
  setListener(this);
  setInputFlags(kInputPlainFlash);
  for (int cursor = 1; cursor < kCursorCount; ++cursor) setCursorEnabled(cursor, false);
  for (const GlobalNative& native : kGlobalNatives) registerNativeFunction(native.name, native.callback);
}

VistelleHost::~VistelleHost() {
  // The core's destructor unloads too, but no longer reaches this class's fields.
  VistelleHost::unload();
  // Done after unloading, so this object is still the listener while the movie is taken down.
  setListener(nullptr);
}

void VistelleHost::unload() {
  // The cursor objects were made for the current player, so they are released before the base
  // class unloads. Emptying them also makes getCursorObject create new ones for the next movie.
  for (smart_ptr<ASObject>& object : cursorObjects_) object = nullptr;
  MovieController::unload();
}

// Passes the input to the core, then tells an ActionScript 2 root clip when the pressed state
// changed. Plain moves are not reported. Pressing cursor 1 turns pressed from false to true and
// calls onReceiveCursorState(1, true).
void VistelleHost::setCursorState(const CursorInput& input, int cursor) {
  const Cursor* record = getCursor(cursor);
  if (!inputEnabled() || record == nullptr) return;
  const bool previous = record->pressed;
  // Handling the input can run script that loads or unloads a movie. The load count taken here
  // reveals that afterwards, and the comparison stands first in the condition so that nothing is
  // reported to a movie that did not get the input.
  const uint64_t loads = loadCount();
  MovieController::setCursorState(input, cursor);
  Player* player = getPlayer();
  if (loads != loadCount() || player == nullptr || player->isAS3() || record->pressed == previous) return;
  const ASValue arguments[2] = {ASValue(static_cast<double>(cursor)), ASValue(record->pressed)};
  callClipMethod(getRoot().getCharacter(), "onReceiveCursorState", arguments, 2);
}

// Returns one object per cursor, the same on every call, with x, y and state rewritten each time.
// A script that keeps the object sees new values just after asking again. Null when there is no
// such cursor, no loaded movie, or an ActionScript 3 player.
ASObject* VistelleHost::getCursorObject(int cursor) {
  const Cursor* record = getCursor(cursor);
  Player* player = getPlayer();
  Root* root = getRootInstance();
  if (record == nullptr || player == nullptr || root == nullptr || player->isAS3()) return nullptr;
  // The objects are created together and dropped together, so the first one stands for all.
  if (!cursorObjects_[0]) {
    for (smart_ptr<ASObject>& object : cursorObjects_) object = new ASObject(player);
  }
  // Works on a copy: the conversion to movie coordinates changes the point in place, and the
  // cursor's record has to stay in screen pixels.
  Point stage{record->x, record->y};
  root->screenToMovie(stage);
  ASObject* object = cursorObjects_[cursor].get();
  object->setMember(StringI("x"), ASValue(static_cast<double>(stage.x)));
  object->setMember(StringI("y"), ASValue(static_cast<double>(stage.y)));
  object->setMember(StringI("state"), ASValue(record->pressed));
  return object;
}

// Classes outside the extensions package are left alone, so a movie's own class named "Device"
// elsewhere keeps its methods.
void VistelleHost::registerNativeClass(ASClass* cls) {
  if (cls == nullptr || cls->package() == nullptr || std::strcmp(cls->package()->name().c_str(), kExtensionsPackage) != 0) {
    return;
  }
  for (const ClassNative& native : kClassNatives) {
    // The loop goes on after a match because a class can own several rows: "Device" has three and
    // "Text" four.
    if (std::strcmp(cls->name().c_str(), native.className) != 0) continue;
    cls->replaceStaticMethod(String(native.method), native.callback, this);
  }
}

}  // namespace flinta
