/*
 * Holds the members of built-in kinds of value, one hash table per kind, and a process-wide
 * permanent string cache. Writes create a missing table, while reads leave it missing and find
 * nothing. Writes and clearing both advance the change count, which lets a remembered lookup be
 * recognised as possibly stale. Clearing empties the slots, so the tables can be filled again
 * afterwards.
 */
#include "libs/flinta/builtin_tables.h"

#include <new>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as2_movie_clip.h"
#include "libs/flinta/as2_strings.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/hash.h"

namespace flinta {

uint64_t builtinTableChangeCount = 0;

namespace {

using MethodTable = hash<StringI, ASValue, stringi_hash_functor<StringI>>;

MethodTable* tables[kBuiltinTableCount] = {};
PermanentStringCache* globalCache = nullptr;

MethodTable* tableFor(int index, bool create) {
  if (index < 0 || index >= kBuiltinTableCount) return nullptr;
  // Built in memory from allocObject, so it must be torn down by an explicit destructor call and
  // freeMemory, not delete.
  if (!tables[index] && create) tables[index] = new (allocObject(sizeof(MethodTable))) MethodTable();
  return tables[index];
}

// The "length" of string values: characters, not bytes.
void stringLength(const FunctionCall& call) {
  if (!call.thisValue || !call.result) return;
  // A two-byte UTF-8 character such as é counts as 1.
  call.result->setNumber(utf8CharCount(call.thisValue->toCStr(), nullptr));
}

void addNative(int table, const char* name, NativeCallback callback) {
  ASValue function;
  function.setCppFunction(callback);
  setBuiltinMember(table, StringI(name), function);
}

}  // namespace

bool getBuiltinMember(int table, const StringI& name, ASValue* out) {
  const MethodTable* t = tableFor(table, false);
  return t && t->get(name, out);
}

bool setBuiltinMember(int table, const StringI& name, const ASValue& value) {
  // Advanced before the write is tried, so a bad index or failed set counts too.
  ++builtinTableChangeCount;
  MethodTable* t = tableFor(table, true);
  return t && t->set(name, value);
}

bool registerNativeFunction(const char* name, NativeCallback callback) {
  if (!name || !callback) return false;
  ASValue function;
  function.setCppFunction(callback);
  return setBuiltinMember(kBuiltinObject, StringI(name), function);
}

int builtinTableSize(int table) {
  const MethodTable* t = tableFor(table, false);
  return t ? t->size() : 0;
}

void fillBuiltinTables() {
  for (int i = 0; i < kBuiltinTableCount; ++i) tableFor(i, true);
  // The methods of each kind are added by their classes; the ones every build has are here.
  ASValue getter;
  getter.setCppFunction(stringLength);
  // The undefined second argument is not a function, so the property has no setter. It is stored
  // without a target, as the getter takes its string from thisValue.
  smart_ptr<ASProperty> length = new ASProperty(getter, ASValue());
  ASValue lengthValue;
  lengthValue.setProperty(length.get(), nullptr);
  setBuiltinMember(kBuiltinString, StringI("length"), lengthValue);
  addNative(kBuiltinCppFunction, "call", nativeFunctionCall);
  addNative(kBuiltinScriptFunction, "call", scriptFunctionCall);
  addNative(kBuiltinAS3Function, "call", as3FunctionCall);
  ASArray::fillBuiltinTable();
  fillObjectMethodTables();
  fillMovieClipMethodTable();
  fillStringMethodTable();
}

void clearBuiltinTables() {
  ++builtinTableChangeCount;
  for (MethodTable*& table : tables) {
    if (!table) continue;
    MethodTable* dying = table;
    // The slot is emptied before the destructor runs, so a lookup made while values are being
    // released finds no table instead of a half-destroyed one.
    table = nullptr;
    dying->~MethodTable();
    freeMemory(dying);
  }
  if (globalCache) {
    PermanentStringCache* dying = globalCache;
    globalCache = nullptr;
    dying->~PermanentStringCache();
    freeMemory(dying);
  }
}

// The reference holds until clearBuiltinTables; a later call builds a fresh cache, so it must not
// be kept across a clear.
PermanentStringCache& globalStringCache() {
  if (!globalCache) globalCache = new (allocObject(sizeof(PermanentStringCache))) PermanentStringCache();
  return *globalCache;
}

}  // namespace flinta
