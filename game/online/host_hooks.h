#pragma once

// Plain functions through which platform code and the maker's libraries call into the game's
// online side: the localised text of an id made safe for a quoted script argument, the store
// purchase a page's "goto:IAP:" link starts and the reader of configuration files. (The grant of
// a free-currency offer is the application's GrantFreeCashReward.)

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"

namespace kovo::online {

// The id's text in the current language without its markup ("<...>", a '<' without '>' cutting
// the rest) and with each double quote escaped by a backslash; an id the text table does not hold
// comes back unchanged.
kovo::String GetEscapedText(const kovo::String& id);
// The same on a given text (the markup removed, the quotes escaped).
std::string EscapeForScript(const std::string& text);

// The longest store item id a "goto:IAP:" link names; the rest is cut off.
inline constexpr size_t kLinkItemIdLimit = 64;

// The purchase of a "goto:IAP:" link: the id cut to its limit, then the store glue's normal
// purchase of the pack with that id, which the store confirms with the player; a link never
// completes a purchase by itself. False when nothing starts (no store glue yet, an unknown id, a
// purchase already running).
bool StartLinkPurchase(const std::string& itemId);
// Gives the pages' command links (the promotion layer's game link) their store purchase.
void InstallLinkCommands();

// A name LoadConfigFile accepts: not empty, no '/', '\', "..", NUL or other control byte.
bool IsPlainConfigName(const std::string& name);
// The whole configuration file with a zero byte after it, from the engine allocator (freed with
// kovo::Free): through the data paths first (the mounted packages, then the mounted folders), else
// "cfg/" + name in the working folder. Null for a name that is not plain, a missing or empty file,
// or one larger than the settings' configFileLimit; size, when given, receives the content's size.
char* LoadConfigFile(const char* name, size_t* size = nullptr);
// LoadConfigFile as a text: true with the content of a non-empty file; false at once for a name
// that is not plain.
bool ReadConfigFileText(const char* name, std::string* text);
// Makes LoadConfigFile the social-network layer's reader of its configuration (snsconfig.json).
void InstallConfigFileReader();

}  // namespace kovo::online
