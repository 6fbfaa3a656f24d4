// The small native classes of the menus: "QF.Utils"."GameStates", "CreditItem", "Keyboard",
// "NotificationManager" and "components.cpplink"."SoundsUI", and the two packages that hold them
// with StringUtils and Settings.

#include <cstring>
#include <memory>
#include <strings.h>

#include <pugixml.hpp>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/sound_mgr.h"
#include "engine/text/text_input.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/input_map.h"
#include "game/ui/flash_menu.h"
#include "game/ui/native_packages.h"
#include "game/ui/particles2d.h"
#include "game/ui/ui_links.h"
#include "game/ui/utility_classes.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "source/platform/ios/view_controller.h"

namespace {

// The tracking id of a mission left for the main menu.
constexpr int32_t kMissionLeftTrackingId = 111516;
constexpr const char* kLoopedVoiceEvent = "vo_cop_jumps_high_04";
constexpr int kDefaultGroupFadeMs = 1000;
// The native kinds of the game's utility objects, apart from the player's own.
constexpr int kClassCreditItem = 0x4352;

// Pairs the name a script calls with the native function that answers it. The tables below are
// plain constant data; nothing is registered until AddMembers walks them for a class.
struct Member {
  const char* name;
  flinta::NativeCallback callback;
};

void DoNothingNative(const flinta::FunctionCall& call) { (void)call; }

// --- GameStates ---

void PopStateNative(const flinta::FunctionCall& call) {
  (void)call;
  GameStateStack& stack = GameStateStack::Get();
  // Raises a request and leaves the state where it is, so the top state is not removed while the
  // calling script is still running. A second call before the request is served sets the same flag
  // again.
  if (!stack.IsEmpty()) stack.popRequested = true;
}

// The pause state over the top one; after the frame's menu walk, as the top's exit may delete the
// menu whose script asked.
void PushPauseStateNative(const flinta::FunctionCall& call) {
  (void)call;
  // The lambda captures nothing on purpose: it may run after this native has returned, when call
  // can no longer be used. It also looks up the stack when it runs, so it acts on the state that
  // is on top by then.
  FlashMenu::RunAfterMenuWalk([] {
    GameStatePtr pause = Game::GetHooks().CreatePauseState();
    // Checked before the top state is touched, so that a failed creation leaves the running state
    // entered.
    if (pause == nullptr) return;
    GameStateStack& stack = GameStateStack::Get();
    // The old top leaves before the new state is pushed and entered. On an empty stack only this
    // exit is skipped.
    if (GameState* top = stack.Top()) top->Exit();
    // Pass pause as it is rather than moving it in, because the next line still calls through it.
    stack.Push(pause);
    pause->Enter();
  });
}

// Pushes nothing itself. It reports the mission, begins the current quest and then clears it, in
// that order because both quest calls act on the current quest, and finally marks the top state.
void PushMainMenuStateNative(const flinta::FunctionCall& call) {
  (void)call;
  UiGameLinks& links = UiGameLinks::Get();
  links.TrackMissionPlayed(kMissionLeftTrackingId);
  links.BeginCurrentQuest();
  links.ClearCurrentQuest();
  // Not every state takes these flags. An empty stack or another kind of state gives null from the
  // cast, and then the tracking and quest calls have been made but no return is marked.
  if (auto* flags = dynamic_cast<MenuReturnFlags*>(GameStateStack::Get().Top())) flags->SetReturnToMenu();
}

// Differs from PushMainMenuStateNative in two ways: the current quest stays set, and the work on
// the state stack waits for the end of the menu walk. The tracking and quest calls still run at
// once.
void PushMainMenuFromResultsNative(const flinta::FunctionCall& call) {
  (void)call;
  UiGameLinks& links = UiGameLinks::Get();
  links.TrackMissionPlayed(kMissionLeftTrackingId);
  links.BeginCurrentQuest();
  FlashMenu::RunAfterMenuWalk([] {
    GameStateStack& stack = GameStateStack::Get();
    // A pause state on top would hide the state that takes the flag. It is exited and taken off,
    // and the state below, which was exited when the pause went over it, is entered again before
    // the flag is set.
    if (stack.IsTop(kStatePause)) {
      stack.Top()->Exit();
      // Held in a local until the block ends, so the pause state is not released before the one
      // below has been entered.
      GameStatePtr pause = stack.TakeTop();
      if (GameState* top = stack.Top()) top->Enter();
    }
    if (auto* flags = dynamic_cast<MenuReturnFlags*>(stack.Top())) flags->SetResultsLeft();
  });
}

// Searches the stack instead of looking at its top, so it also finds the main menu under other
// states. The result is null if there is no such state or it is not a FlashMenuState; callers must
// test it.
FlashMenuState* MainMenuState() { return dynamic_cast<FlashMenuState*>(GameStateStack::Get().Find(kStateMainMenu)); }

void ShouldOpenSplashNative(const flinta::FunctionCall& call) {
  FlashMenuState* menu = MainMenuState();
  // The tests run from left to right, so the menu is asked only when it exists. Without a main
  // menu state the script reads false.
  call.result->setBool(menu != nullptr && menu->ShouldOpenSplash() && !UiGameLinks::Get().IsTutorialRunning());
}

void SetGotoSectionNative(const flinta::FunctionCall& call) {
  if (call.argCount < 1) return;
  // Storage for ArgText, whose result may point into it, so it has to live until
  // SetGotoSectionOnNextEnter returns.
  flinta::String section;
  if (FlashMenuState* menu = MainMenuState()) menu->SetGotoSectionOnNextEnter(ArgText(call, 0, &section));
}

// The left column is the spelling scripts use, mixed case included. The two goto names are
// accepted but change nothing.
constexpr Member kGameStatesMembers[] = {
    {"PopState", PopStateNative},
    {"PushPauseState", PushPauseStateNative},
    {"PushMainMenuState", PushMainMenuStateNative},
    {"PushMainMenuFromResults", PushMainMenuFromResultsNative},
    {"gotoMainMenu", DoNothingNative},
    {"gotoSplashScreen", DoNothingNative},
    {"ShouldOpenSplash", ShouldOpenSplashNative},
    {"SetGotoSectionOnNextMainMenuEnter", SetGotoSectionNative},
};

// --- CreditItem ---

// A line of the credits; one a script makes itself has none and reads "" and 0.
class CreditItemObject : public flinta::ASObject {
 public:
  explicit CreditItemObject(flinta::Player* player) : ASObject(player) {}
  // Adds this class's own kind to those of ASObject. MakeCreditItem depends on the answer before
  // it casts an object to this type.
  bool is(int classId) const override { return classId == kClassCreditItem || ASObject::is(classId); }
  // Answers two names itself and passes the rest to ASObject. Both answers return true even
  // without a line, so the base is not asked about them.
  bool getMember(const flinta::StringI& name, flinta::ASValue* out) override {
    if (Is(name, "labelT")) {
      out->setString(line != nullptr ? line->label.c_str() : "");
      return true;
    }
    if (Is(name, "type")) {
      out->setNumber(line != nullptr ? line->type : 0);
      return true;
    }
    return ASObject::getMember(name, out);
  }
  // A write to either name without a line is accepted and dropped. Handing it to ASObject instead
  // could store a value that getMember would not read back.
  bool setMember(const flinta::StringI& name, const flinta::ASValue& value) override {
    if (Is(name, "labelT")) {
      if (line != nullptr) line->label = value.convertToString().c_str();
      return true;
    }
    if (Is(name, "type")) {
      if (line != nullptr) line->type = value.toInt();
      return true;
    }
    return ASObject::setMember(name, value);
  }
  // Null until MakeCreditItem fills it. The object owns its own copy, so a script's write does not
  // change the CreditLine the caller passed in.
  std::unique_ptr<CreditLine> line;

 private:
  // Compares bytes and so minds the case: "labelT" matches, while "LabelT" goes on to ASObject.
  static bool Is(const flinta::StringI& name, const char* expected) {
    return std::strcmp(static_cast<const flinta::String&>(name).c_str(), expected) == 0;
  }
};

// Takes no reference of its own; MakeCreditItem adds the one its caller receives.
flinta::ASObject* NewCreditItem(flinta::Player* player) { return new CreditItemObject(player); }

// --- Keyboard ---

kovo::text::TextInput* Input() { return kovo::text::TextInput::GetInstance(); }

// The arguments are kind, maximum length and single line, each optional. A limit that is left out
// keeps its earlier value, but the character ranges are cleared on each call, so a script has to
// add its ranges after Show.
void ShowKeyboardNative(const flinta::FunctionCall& call) {
  flinta::String storage;
  const char* kind = call.argCount > 0 ? ArgText(call, 0, &storage) : "ASCII";
  if (call.argCount > 1) InputMap::SetTextMaxLength(call.arg(1).toInt());
  if (call.argCount > 2) InputMap::SetTextSingleLine(call.arg(2).toBool());
  InputMap::ClearTextRanges();
  // The kind is matched without regard to case: "email" gives 3, "Numbers" gives 2, and "ASCII" or
  // an unknown word gives 0.
  const uint32_t mode = strcasecmp(kind, "EMAIL") == 0 ? 3 : strcasecmp(kind, "NUMBERS") == 0 ? 2 : 0;
  kovo::text::TextInput* input = Input();
  if (input == nullptr) return;
  input->Show(0.0f, 0.0f, 0.0f, 0.0f, mode);
  while (!input->GetCodePoints().empty()) input->RemoveLast();
  // Reached only when an input exists and its code points have been removed one by one, so the
  // field does not begin with text from an earlier use.
  SetKeyboardFieldDelegate();
}

void HideKeyboardNative(const flinta::FunctionCall& call) {
  (void)call;
  if (kovo::text::TextInput* input = Input()) input->Hide(false);
}

void IsKeyboardVisibleNative(const flinta::FunctionCall& call) {
  call.result->setBool(Input() != nullptr && Input()->IsActive());
}

void GetKeyboardTextNative(const flinta::FunctionCall& call) {
  // Kept in a local so that the pointer from c_str() stays valid until the script's result is set.
  const kovo::String text = Input() != nullptr ? Input()->GetText() : kovo::String();
  call.result->setString(text.c_str() != nullptr ? text.c_str() : "");
}

void SetKeyboardTextNative(const flinta::FunctionCall& call) {
  if (call.argCount < 1) return;
  flinta::String text;
  const char* typed = ArgText(call, 0, &text);
  // The input may be missing; the field below is updated either way.
  if (Input() != nullptr) Input()->SetText(kovo::String(typed));
  // The field the player types into shows the same text, so that the next keystroke edits it.
  SetKeyboardFieldText(typed);
}

// Each end of the range is the first code point of an argument: "a" and "z" give 97 to 122, and
// "az" counts as "a".
void AddValidCharacterRangeNative(const flinta::FunctionCall& call) {
  if (call.argCount < 2) return;
  flinta::String first, last;
  uint32_t lowest = 0;
  uint32_t highest = 0;
  // Both ends must decode before the range is added, so an empty argument drops the call instead
  // of leaving a range that starts or ends at 0.
  if (!FirstCodePoint(ArgText(call, 0, &first), &lowest) || !FirstCodePoint(ArgText(call, 1, &last), &highest)) return;
  InputMap::AddTextRange(lowest, highest);
}

constexpr Member kKeyboardMembers[] = {
    {"Show", ShowKeyboardNative},
    {"Hide", HideKeyboardNative},
    {"IsVisible", IsKeyboardVisibleNative},
    {"GetText", GetKeyboardTextNative},
    {"SetText", SetKeyboardTextNative},
    {"AddValidCharacterRange", AddValidCharacterRangeNative},
};

// --- NotificationManager ---

void ShowLoadingPopupNative(const flinta::FunctionCall& call) {
  flinta::String text;
  FlashUIBridge::Get().ShowLoading(ArgText(call, 0, &text));
}

void HideLoadingPopupNative(const flinta::FunctionCall& call) {
  (void)call;
  FlashUIBridge::Get().HideLoadingMessage();
}

constexpr Member kNotificationMembers[] = {
    {"ShowLoadingPopup", ShowLoadingPopupNative},
    {"HideLoadingPopup", HideLoadingPopupNative},
};

// --- SoundsUI ---

kovo::SoundMgr* Sounds() { return kovo::SoundMgr::GetInstance(); }
// The position passed with each sound this class starts, as menu sounds have no place in the
// world.
const kovo::math::Vec3 kOrigin{0.0f, 0.0f, 0.0f};

// Starts a sound and forgets it: no id goes back to the script. An empty name plays nothing.
void PlaySoundUiNative(const flinta::FunctionCall& call) {
  flinta::String name;
  const char* event = ArgText(call, 0, &name);
  if (*event != '\0' && Sounds() != nullptr) Sounds()->PlaySound(kovo::String(event), kOrigin, 0);
}

void PlayVoUiNative(const flinta::FunctionCall& call) {
  flinta::String name;
  if (*ArgText(call, 0, &name) != '\0' && Sounds() != nullptr) Sounds()->PlaySound(kovo::String(kLoopedVoiceEvent), kOrigin, 0);
}

void StopGroupUiNative(const flinta::FunctionCall& call) {
  flinta::String group;
  const char* name = ArgText(call, 0, &group);
  const int fadeMs = call.argCount > 1 ? call.arg(1).toInt() : kDefaultGroupFadeMs;
  // A negative fade becomes 0 before the cast. Without that, -1 would turn into 4294967295 as an
  // unsigned number.
  if (Sounds() != nullptr) Sounds()->PauseGroup(kovo::String(name), static_cast<uint32_t>(fadeMs < 0 ? 0 : fadeMs));
}

// Called straight after a sound is started. The id may be -1, or the manager may not list it, and
// then no loop is set.
void LoopIfPlaying(int32_t id) {
  if (Sounds() != nullptr && Sounds()->IsListed(id)) Sounds()->SetSoundLoop(id, true);
}

// The id handed back is the one StopLoopedSoundNative expects. It is -1 when there is no sound
// manager.
void PlayLoopedSoundNative(const flinta::FunctionCall& call) {
  flinta::String name;
  int32_t id = -1;
  if (Sounds() != nullptr) id = Sounds()->PlaySound(kovo::String(ArgText(call, 0, &name)), kOrigin, 0);
  LoopIfPlaying(id);
  call.result->setNumber(id);
}

void PlayLoopedVoUiNative(const flinta::FunctionCall& call) {
  flinta::String name;
  const char* line = ArgText(call, 0, &name);
  int32_t id = -1;
  // An empty name skips the call and leaves -1 as the script's answer.
  if (*line != '\0' && Sounds() != nullptr) id = Sounds()->PlayVoice(kovo::String(line), false, kOrigin, 0);
  LoopIfPlaying(id);
  call.result->setNumber(id);
}

void StopLoopedSoundNative(const flinta::FunctionCall& call) {
  const int32_t id = call.argCount > 0 ? call.arg(0).toInt() : -1;
  // An id that is no longer listed is ignored, so a script may stop the same sound twice.
  if (Sounds() != nullptr && Sounds()->IsListed(id)) Sounds()->StopSound(id, 0);
}

constexpr Member kSoundsMembers[] = {
    {"playSoundUI", PlaySoundUiNative},
    {"playVOUI", PlayVoUiNative},
    {"stopGroupUI", StopGroupUiNative},
    {"PlayLoopedSound", PlayLoopedSoundNative},
    {"playLoopedVOUI", PlayLoopedVoUiNative},
    {"StopLoopedSound", StopLoopedSoundNative},
};

// Declared ahead because ReadCredits and ParseCredits call it before its body. Unnamed namespaces
// in one source file are the same namespace, so the later block defines this very function.
std::vector<CreditLine> CreditsOf(const pugi::xml_document& document);

// The array's length is deduced from the table, so a row added to a table is registered without a
// count to update.
template <size_t N>
void AddMembers(flinta::ASClass* cls, const Member (&members)[N]) {
  for (const Member& member : members) AddMethod(cls, member.name, member.callback);
}

}  // namespace

// Decodes only the first character: the bytes C3 A9 give 233. Decoding moves the local copy of the
// pointer, not the caller's, and on false codePoint is left untouched.
bool FirstCodePoint(const char* text, uint32_t* codePoint) {
  if (text == nullptr || *text == '\0') return false;
  *codePoint = flinta::utf8_decode_next(&text);
  return true;
}

// A null path, a missing file and one that does not parse give the same empty list as a document
// without credits.
std::vector<CreditLine> ReadCredits(const char* path) {
  pugi::xml_document document;
  if (path == nullptr || !document.load_file(path)) return {};
  return CreditsOf(document);
}

// The same reading from memory. load_buffer works on its own copy, so data is not changed.
std::vector<CreditLine> ParseCredits(const void* data, size_t size) {
  pugi::xml_document document;
  if (data == nullptr || !document.load_buffer(data, size)) return {};
  return CreditsOf(document);
}

namespace {

// One line per child element of the root "credits", in document order.
std::vector<CreditLine> CreditsOf(const pugi::xml_document& document) {
  std::vector<CreditLine> lines;
  // A document without the root "credits" yields a null node, whose children are an empty range,
  // so the result is empty.
  for (pugi::xml_node child : document.child("credits").children()) {
    // Text between elements is a child node too; without this test it would add lines of type 0
    // with an empty label.
    if (child.type() != pugi::node_element) continue;
    CreditLine line;
    // The element's own name is not looked at. Type 2 with labelT "Music" gives {2, "Music"}, and
    // a missing attribute gives 0 or "".
    line.type = child.attribute("type").as_int(0);
    line.label = child.attribute("labelT").as_string("");
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// Returns an object with one reference added for the caller, or null if the player, the class or
// the instance is missing.
flinta::ASObject* MakeCreditItem(flinta::Player* player, const CreditLine& line) {
  if (player == nullptr) return nullptr;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String("QF.Utils"), flinta::String("CreditItem"), true);
  flinta::ASObject* object = cls != nullptr ? cls->createInstance(player) : nullptr;
  if (object == nullptr) return nullptr;
  // Taken before the initialiser runs, so that a reference taken and dropped in there cannot bring
  // the count to zero and destroy the object.
  object->addRef();
  cls->initializeInstance(object);
  // The line is attached after initialisation, so the initialiser itself still reads "" and 0. The
  // kind is checked first because the static_cast does not check it.
  if (object->is(kClassCreditItem)) static_cast<CreditItemObject*>(object)->line = std::make_unique<CreditLine>(line);
  return object;
}

flinta::smart_ptr<flinta::ASClass> CreateGameStatesClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeDisplayClass(player, "GameStates");
  AddMembers(cls.get(), kGameStatesMembers);
  return cls;
}

// No member table is added here: NewCreditItem makes objects whose getMember and setMember answer
// the two names.
flinta::smart_ptr<flinta::ASClass> CreateCreditItemClass(flinta::Player* player) {
  return MakeDisplayClass(player, "CreditItem", NewCreditItem);
}

flinta::smart_ptr<flinta::ASClass> CreateKeyboardClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeDisplayClass(player, "Keyboard");
  AddMembers(cls.get(), kKeyboardMembers);
  return cls;
}

flinta::smart_ptr<flinta::ASClass> CreateNotificationManagerClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeServiceClass(player, "NotificationManager");
  AddMembers(cls.get(), kNotificationMembers);
  return cls;
}

flinta::smart_ptr<flinta::ASClass> CreateSoundsUIClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeDisplayClass(player, "SoundsUI");
  AddMembers(cls.get(), kSoundsMembers);
  return cls;
}

// A new class joins the package by adding its Create function to this list. MakeCreditItem looks
// up "CreditItem" under this package name, so the two spellings must stay the same.
flinta::smart_ptr<flinta::ASPackage> CreateUtilsPackage(flinta::Player* player) {
  return MakePackage(player, "QF.Utils",
                     {CreateStringUtilsClass, CreateSettingsClass, CreateGameStatesClass, CreateCreditItemClass,
                      CreateParticles2DClass, CreateKeyboardClass, CreateNotificationManagerClass});
}

flinta::smart_ptr<flinta::ASPackage> CreateCppLinkPackage(flinta::Player* player) {
  return MakePackage(player, "components.cpplink", {CreateSoundsUIClass});
}
