#pragma once

// The readers of what the cloud saves get from outside: the table of contents, the choice of the
// key an upload writes, and the customer-care message with its token refresh answer. None of them
// touches the network.

#include <cstdint>
#include <string>

#include <json/json.h>

#include "libs/savemanager/save_data.h"

namespace savemanager {

using CloudSaveList = std::vector<CloudSave*>;

// The storage key of cloud slot 1 to 5.
std::string CloudSlotKey(int number);

// Parses the stored table of contents: 0 with an object whose "TOC" is an object or null, else -13
// (toc null).
int32_t ParseTableOfContents(const char* text, size_t length, Json::Value& toc);

// The listed saves of a table, in name order, as new records the caller owns; entries without a
// "ZKUID" string are dropped. Returns the number of entries, dropped ones included.
int32_t ListTableOfContents(const Json::Value& toc, int32_t accountType, CloudSaveList& saves);

// The key of the next upload among the five own slots of the table (members of other names are
// never chosen): a free slot while the quota's remaining room is not 0 (-1, unreported, counts as
// room), else the own entry of the oldest "Date" (the last of equal dates in name order). 0, or
// -126 when the table holds no own entry and the quota reports no room.
int32_t ChooseUploadKey(const Json::Value& entries, int32_t remaining, std::string& key);

// The customer-care message's checks before the token refresh: -122 without a "type" string (or
// not an object), -123 for a "version" other than "1", -122 without a "token" string.
int32_t CheckCCMessageHead(const Json::Value& message);
// The checks after it: -122 without "pellisSaveKey" and "key" strings (or a "key" too long for a
// ZKUID); else 0 with the storage key and the ZKUID.
int32_t CheckCCMessageTarget(const Json::Value& message, std::string& storageKey, uint8_t zkuid[16]);
// The "access_token" of a refresh answer; false when the answer has none.
bool ReadRefreshAnswer(const std::string& answer, std::string& token);

}  // namespace savemanager
