#pragma once

// The native classes of "QF.Utils" (StringUtils, Settings, GameStates, CreditItem, Keyboard,
// NotificationManager) and of "components.cpplink" (SoundsUI) through which the menus reach the
// game's texts, settings, states, keyboard, loading pop-up and interface sounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class ASObject;
class Player;
}  // namespace flinta

flinta::smart_ptr<flinta::ASPackage> CreateUtilsPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateCppLinkPackage(flinta::Player* player);

flinta::smart_ptr<flinta::ASClass> CreateStringUtilsClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateSettingsClass(flinta::Player* player);
// The language of a code everywhere: the local store's settings (written to their file), the
// application setting, the texts, the online layer, the movies' texts and every live menu. False,
// changing nothing, for a code that names no language.
bool ApplyLanguage(const char* code);
flinta::smart_ptr<flinta::ASClass> CreateGameStatesClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateCreditItemClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateKeyboardClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateNotificationManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateSoundsUIClass(flinta::Player* player);

// One line of the credits.
struct CreditLine {
  int type = 0;
  std::string label;
};
// The lines of a credits document ("credits" root, one child element per line; "type" and
// "labelT"); none for a document that does not parse.
std::vector<CreditLine> ReadCredits(const char* path);
// The same from the document's bytes.
std::vector<CreditLine> ParseCredits(const void* data, size_t size);
// A CreditItem of the player around a copy of the line; null without the class. The caller holds
// one reference.
flinta::ASObject* MakeCreditItem(flinta::Player* player, const CreditLine& line);

// The text tests of StringUtils.
bool ContainsString(const char* needle, const char* haystack);
// '+' becomes a blank, "%" and two hexadecimal digits the byte; an incomplete or non-hexadecimal
// escape is copied as it is.
std::string UnquoteServerString(const char* text);
// The first code point of a UTF-8 text; false for an empty text.
bool FirstCodePoint(const char* text, uint32_t* codePoint);
