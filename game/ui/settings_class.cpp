// The native class "QF.Utils"."Settings": the volumes, control mode, language, notifications and
// speed unit of the local store's "settings" section, and the credits.

#include <cstdio>
#include <string>

#include "engine/core/interned_string.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/language.h"
#include "game/app/local_store.h"
#include "game/ui/flash_menu.h"
#include "game/ui/native_packages.h"
#include "game/ui/utility_classes.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/orlet/record_db.h"
#include "source/platform/ios/view_controller.h"

namespace {

constexpr float kDefaultVolume = 1.0f;
// Stored control schemes. The script uses other numbers: its 0 is the stored 2, and its 1 is the
// stored 1.
constexpr int32_t kInputMapTouch = 2;
constexpr int32_t kInputMapOther = 1;
constexpr const char* kCreditsFile = "credits.xml";

// Links a volume's key in the settings section with the sound manager group it controls.
struct VolumeSetting {
  const char* key;
  const char* group;
};
constexpr VolumeSetting kSound = {"SoundVolume", "sfx"};
constexpr VolumeSetting kMusic = {"MusicVolume", "music"};
constexpr VolumeSetting kVoiceOver = {"VoiceOverVolume", "voice"};

LocalStore* Store() {
  Game* game = Game::Get();
  return game != nullptr ? game->GetLocalStore() : nullptr;
}

// Points into the store's own settings, so callers must not free it. Null when there is no game or
// no store, which every caller checks.
orlet::RecordDB* Section() {
  LocalStore* store = Store();
  return store != nullptr ? &store->GetSettings() : nullptr;
}

void SaveSection() {
  if (LocalStore* store = Store()) store->SaveSettings();
}

// Answers from the settings section, not from the sound manager. A missing store or value gives
// full volume, 1.0.
void GetVolume(const flinta::FunctionCall& call, const VolumeSetting& setting) {
  orlet::RecordDB* section = Section();
  call.result->setNumber(section != nullptr ? section->Get(kovo::String(setting.key)).GetFloat(kDefaultVolume)
                                            : kDefaultVolume);
}

// The new volume is heard at once and put in the section, but SaveSection is not called here; the
// script's saveGameSettings does that. Either half still works when the other's object is absent.
void SetVolume(const flinta::FunctionCall& call, const VolumeSetting& setting) {
  if (call.argCount < 1) return;
  const float volume = static_cast<float>(call.arg(0).toNumber());
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->SetGroupVolume(kovo::String(setting.group), volume, 0);
  if (orlet::RecordDB* section = Section()) section->Set(kovo::String(setting.key), orlet::RecordDB::Value::MakeFloat(volume));
}

void GetSoundNative(const flinta::FunctionCall& call) { GetVolume(call, kSound); }
void GetMusicNative(const flinta::FunctionCall& call) { GetVolume(call, kMusic); }
void GetVoiceOverNative(const flinta::FunctionCall& call) { GetVolume(call, kVoiceOver); }
void SetSoundNative(const flinta::FunctionCall& call) { SetVolume(call, kSound); }
void SetVoiceOverNative(const flinta::FunctionCall& call) { SetVolume(call, kVoiceOver); }
void SetMusicNative(const flinta::FunctionCall& call) {
  SetVolume(call, kMusic);
  // Only a volume above 0 stops the user's own music, so muting the game's music with 0 does not
  // interrupt it.
  if (call.argCount >= 1 && call.arg(0).toNumber() > 0.0) StopUserMusicPlayer();
}

void SaveGameSettingsNative(const flinta::FunctionCall& call) {
  (void)call;
  SaveSection();
}

void LoadGameSettingsNative(const flinta::FunctionCall& call) {
  (void)call;
  if (LocalStore* store = Store()) store->LoadSettings();
}

// Returns an array with one object per credit line, empty when there are no lines. Without a
// player or an array the result is left unset.
void LoadCreditsNative(const flinta::FunctionCall& call) {
  flinta::Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
  if (player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> items = flinta::createArray(player);
  if (!items) return;
  for (const CreditLine& line : ReadCredits(kCreditsFile)) {
    flinta::ASObject* item = MakeCreditItem(player, line);
    if (item == nullptr) continue;
    items->push(flinta::ASValue(item));
    // The array holds the item by now, so the reference from its creation is given up. Without
    // this each item would leak; done before the push, it could destroy the item.
    item->dropRef();
  }
  call.result->setObject(items.get());
}

// Script mode 0 is stored as 2 and any other number as 1. The scheme takes effect at once and,
// unlike the volumes, is saved right away.
void SetInputModeNative(const flinta::FunctionCall& call) {
  if (call.argCount < 1) return;
  const int32_t stored = call.arg(0).toInt() == 0 ? kInputMapTouch : kInputMapOther;
  if (Game* game = Game::Get()) {
    if (InputMap* input = game->GetInputMap()) input->SetScheme(stored);
  }
  if (orlet::RecordDB* section = Section()) section->Set(kovo::String("InputMap"), orlet::RecordDB::Value::MakeInt(stored));
  SaveSection();
}

void GetInputModeNative(const flinta::FunctionCall& call) {
  orlet::RecordDB* section = Section();
  const int32_t stored = section != nullptr ? section->Get(kovo::String("InputMap")).GetInt(kInputMapTouch) : kInputMapTouch;
  // The reverse mapping: a stored 2 gives 0 and anything else gives 1. With nothing stored the
  // answer is 0, touch.
  call.result->setNumber(stored == kInputMapTouch ? 0 : 1);
}

void SetLanguageNative(const flinta::FunctionCall& call) {
  // Passed to ArgText as the text's buffer, so it has to outlive the ApplyLanguage call. The
  // success flag is not reported to the script.
  flinta::String code;
  ApplyLanguage(ArgText(call, 0, &code));
}

void GetLanguageNative(const flinta::FunctionCall& call) {
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  call.result->setString(texts != nullptr ? texts->GetLanguageCode() : "");
}

// Changes the section only; like the volumes, it waits for a later SaveSection.
void SetLocalNotificationsNative(const flinta::FunctionCall& call) {
  if (call.argCount < 1) return;
  if (orlet::RecordDB* section = Section()) {
    section->Set(kovo::String("LocalNotifications"), orlet::RecordDB::Value::MakeBool(call.arg(0).toBool()));
  }
}

void GetLocalNotificationsNative(const flinta::FunctionCall& call) {
  orlet::RecordDB* section = Section();
  // Notifications count as enabled until a value has been stored.
  call.result->setBool(section != nullptr ? section->Get(kovo::String("LocalNotifications")).GetBool(true) : true);
}

void GetSpeedCounterTypeNative(const flinta::FunctionCall& call) {
  orlet::RecordDB* section = Section();
  // The fallback 0 equals SPEED_COUNTER_KMH, so kilometres per hour is the default unit.
  call.result->setNumber(section != nullptr ? section->Get(kovo::String("SpeedCounterType")).GetInt(0) : 0);
}

void SetSpeedCounterTypeNative(const flinta::FunctionCall& call) {
  if (call.argCount < 1) return;
  if (orlet::RecordDB* section = Section()) {
    section->Set(kovo::String("SpeedCounterType"), orlet::RecordDB::Value::MakeInt(call.arg(0).toInt()));
  }
}

struct Member {
  const char* name;
  flinta::NativeCallback callback;
};
// Script names must match exactly, and their capitalisation is mixed. "TestSetLanguage" runs the
// same function as "setLanguage".
constexpr Member kMembers[] = {
    {"getSound", GetSoundNative},
    {"getMusic", GetMusicNative},
    {"getVoiceOver", GetVoiceOverNative},
    {"setSound", SetSoundNative},
    {"setMusic", SetMusicNative},
    {"setVoiceOver", SetVoiceOverNative},
    {"saveGameSettings", SaveGameSettingsNative},
    {"loadGameSettings", LoadGameSettingsNative},
    {"loadCredits", LoadCreditsNative},
    {"setInputMode", SetInputModeNative},
    {"getInputMode", GetInputModeNative},
    {"setLanguage", SetLanguageNative},
    {"getLanguage", GetLanguageNative},
    {"setLocalNotifications", SetLocalNotificationsNative},
    {"getLocalNotifications", GetLocalNotificationsNative},
    {"GetSpeedCounterType", GetSpeedCounterTypeNative},
    {"SetSpeedCounterType", SetSpeedCounterTypeNative},
    {"TestSetLanguage", SetLanguageNative},
};

}  // namespace

// Switches the language everywhere and returns false, with nothing changed, for a code the text
// manager does not know. True means the code was known; a missing store, game or text manager is
// just skipped.
bool ApplyLanguage(const char* code) {
  const int32_t language = kovo::TextMgr::GetLanguageFromCode(code);
  if (language < 0) return false;
  if (orlet::RecordDB* section = Section()) StoreLanguage(*section, language);
  SaveSection();
  // The game setting holds the language number as decimal text, so language 3 becomes "3".
  if (Game* game = Game::Get()) game->SetSetting(kovo::String("language"), kovo::String::Format("%d", language));
  // The text manager must switch before the texts are reset and the menus notified, or they would
  // fetch strings in the old language.
  if (kovo::TextMgr* texts = kovo::TextMgr::GetInstance()) texts->SetLanguage(language);
  Game::GetHooks().OnLanguageApplied(language);
  flinta::resetTexts();
  FlashMenu::NotifyLanguageChanged();
  return true;
}

flinta::smart_ptr<flinta::ASClass> CreateSettingsClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls = MakeDisplayClass(player, "Settings");
  // These values are what the script passes to SetSpeedCounterType and gets back from
  // GetSpeedCounterType, so they must stay in step with stored settings.
  AddConstant(cls.get(), "SPEED_COUNTER_KMH", flinta::ASValue(0.0));
  AddConstant(cls.get(), "SPEED_COUNTER_MPH", flinta::ASValue(1.0));
  for (const Member& member : kMembers) AddMethod(cls.get(), member.name, member.callback);
  return cls;
}
