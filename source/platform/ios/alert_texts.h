// The localised texts of the shell's alerts by the text manager's language index (0 English ..
// 14 traditional Chinese); an index without a text of its own gets the English one.
#pragma once

const char* GetFreeSpaceMessage(int languageIndex);
const char* GetFreeSpaceButton(int languageIndex);
const char* GetDefaultOkText(int languageIndex);
const char* GetDefaultDismissText(int languageIndex);
