#pragma once

// The ten process-wide tables of methods shared by every value of a kind, and the registration
// of the host's global native functions (which land in table 0, so every object sees them).

#include "libs/flinta/as_value.h"
#include "libs/flinta/permanent_string_cache.h"

namespace flinta {

enum BuiltinTable : int {
  kBuiltinObject = 0,
  kBuiltinMovieClip = 1,
  kBuiltinNumber = 2,
  kBuiltinBoolean = 3,
  kBuiltinString = 4,
  kBuiltinCppFunction = 5,
  kBuiltinScriptFunction = 6,
  kBuiltinAS3Function = 7,
  kBuiltinTextField = 8,
  kBuiltinArray = 9,
  kBuiltinTableCount = 10,
};

// Copies the entry of table `table` into out; false when the table or the name is missing.
bool getBuiltinMember(int table, const StringI& name, ASValue* out);
// Stores any value in a table (made on first use), replacing an entry of the same name.
bool setBuiltinMember(int table, const StringI& name, const ASValue& value);
// A new native function for the callback under the name in table 0, replacing an earlier one.
bool registerNativeFunction(const char* name, NativeCallback callback);
// The number of entries of a table (0 when it does not exist).
int builtinTableSize(int table);
// Changes whenever an entry of any table is stored or the tables are cleared, so that a cached
// member read knows no table entry came to shadow what it found.
extern uint64_t builtinTableChangeCount;
inline uint64_t builtinTableChanges() { return builtinTableChangeCount; }

// Start-up fill and shutdown clear of the tables. The clear also empties the process-wide
// permanent string cache.
void fillBuiltinTables();
void clearBuiltinTables();

// Interns names of objects that have no player; lives until clearBuiltinTables.
PermanentStringCache& globalStringCache();

}  // namespace flinta
