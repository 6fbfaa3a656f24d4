#pragma once

// A loaded ActionScript 3 bytecode block (tags 82 and 300): its bytes, kept in the player's
// permanent allocator, the URL of the movie it came from, and what read() makes of them: the
// constant pools, every name resolved to an engine string id, the methods with their bodies, the
// instance, class and script descriptions, and one ASClass per class the engine does not know.
//
// The reader checks the block instead of trusting it: an index beyond its pool counts as entry 0
// (the empty string, any name, undefined), a method or class index beyond its pool as none; a
// count the remaining bytes cannot hold, a pool wider than the fields that keep its indices, or a
// block that ends early refuses the whole block with one log line, and its classes leave their
// packages again.

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class AS3Function;
class ASClass;
class ASObject;
class ObjectInfo;
class Player;
class instance_info;

// A namespace: its kind and the ABC string index of its name.
struct namespac {
  enum Kind : uint8_t {
    kNamespace = 0x08,
    kPackage = 0x16,
    kPackageInternal = 0x17,
    kProtected = 0x18,
    kExplicit = 0x19,
    kStaticProtected = 0x1A,
    kPrivate = 0x05,
  };
  uint8_t kind = 0;
  int name = 0;
};

// A multiname: kind, name (ABC string index), namespace and namespace-set indices. An unresolved
// Multiname keeps its set and takes a namespace on its first resolution.
struct multiname {
  enum Kind : uint8_t {
    kQName = 0x07,
    kQNameA = 0x0D,
    kRTQName = 0x0F,
    kRTQNameA = 0x10,
    kRTQNameL = 0x11,
    kRTQNameLA = 0x12,
    kMultiname = 0x09,
    kMultinameA = 0x0E,
    kMultinameL = 0x1B,
    kMultinameLA = 0x1C,
    kTypeName = 0x1D,
  };
  uint8_t kind = 0;
  int name = 0;
  int ns = 0;
  int nsSet = 0;
  bool resolved = false;
};

// The default value of an optional parameter.
struct option_detail {
  int value = 0;
  uint8_t kind = 0;
};

// One row of a method body's exception table (code offsets, the type and variable multinames).
struct except_info {
  int from = 0;
  int to = 0;
  int target = 0;
  int type = 0;
  int varName = 0;
};

class abc_def : public RefCounted {
 public:
  enum MethodMark : uint8_t { kOrdinaryMethod = 0, kRunOnce = 1, kNativeClassMethod = 2 };
  // The widest pools: namespaces and sets are kept in 16 bits, strings, multinames and methods in
  // 24 bits, and a layout's slot count in 16 bits.
  static constexpr int kMaxNamespaces = 1 << 16;
  static constexpr int kMaxWide = 1 << 24;
  static constexpr int kMaxSlots = 1 << 16;

  // nativeLayout: the player's own variant (tag 300), whose method records carry byte sizes.
  abc_def(Player* player, const String& url, const uint8_t* bytes, int size, bool nativeLayout);
  ~abc_def() override;

  // Reads the block once; false (one log line, the engine's packages as before) when it is
  // refused. The definition registers itself with the engine when read.
  bool read();
  bool isRead() const { return read_; }

  const uint8_t* bytes() const { return bytes_; }
  int size() const { return size_; }
  const String& url() const { return url_; }
  bool nativeLayout() const { return nativeLayout_; }
  Player* getPlayer() const { return player_.get(); }

  // Pools; entry 0 of each is 0 (the empty string, any name).
  int intCount() const { return static_cast<int>(ints_.size()); }
  int uintCount() const { return static_cast<int>(uints_.size()); }
  int doubleCount() const { return static_cast<int>(doubles_.size()); }
  int stringCount() const { return static_cast<int>(stringIds_.size()); }
  int namespaceCount() const { return static_cast<int>(namespaces_.size()); }
  int namespaceSetCount() const { return static_cast<int>(namespaceSets_.size()); }
  int multinameCount() const { return static_cast<int>(multinames_.size()); }
  int32_t intAt(int index) const { return index > 0 && index < intCount() ? ints_[index] : 0; }
  uint32_t uintAt(int index) const { return index > 0 && index < uintCount() ? uints_[index] : 0; }
  double doubleAt(int index) const { return index > 0 && index < doubleCount() ? doubles_[index] : 0.0; }
  // The engine string id of an ABC string (the empty string's for index 0 or beyond the pool).
  int stringId(int index) const;
  // The text of an ABC string; the empty string beyond the pool.
  const String& stringAt(int index) const;
  const namespac& namespaceAt(int index) const;
  const multiname& multinameAt(int index) const;
  // Whether a multiname takes its name (or namespace and name) from the stack at run time.
  bool isRuntimeName(int index) const;
  // The namespace indices of a set; empty beyond the pool.
  const std::vector<int>& namespaceSet(int index) const;

  // The precomputed engine string id of a multiname's name (-1 beyond the pool: no name).
  int nameId(int multinameIndex) const;
  // The text of a multiname's name.
  const String& nameText(int multinameIndex) const;
  // The namespace of a multiname (resolving and keeping a Multiname's choice among its set), and
  // its name's text; the empty string when nothing matches.
  int namespaceIndex(int multinameIndex);
  const String& namespaceName(int multinameIndex);

  // Methods: null for none, beyond the pool, or dropped.
  int methodCount() const { return static_cast<int>(methods_.size()); }
  AS3Function* method(int index) const;
  MethodMark methodMark(int index) const;

  int instanceCount() const { return static_cast<int>(instances_.size()); }
  instance_info* instance(int index) const;
  ObjectInfo* classInfo(int index) const;
  // The class made for an instance description; null for a native class or beyond the pool.
  ASClass* classAt(int index) const;
  int scriptCount() const { return static_cast<int>(scripts_.size()); }
  // A script's init method index (-1 when none).
  int scriptInit(int index) const;
  // The last script's init function, null without scripts.
  AS3Function* entryScript() const;

  // A constant of the pools by value kind: 1 string, 3 int, 4 uint, 6 double, 10 false, 11 true,
  // 8 and 12 null; undefined otherwise.
  ASValue constantValue(int valueKind, int index) const;
  // The class named by a multiname (its namespace as package), null when none; initialise runs
  // a pending bytecode class's initialisation.
  ASClass* findClass(int multinameIndex, bool initialize);

  // Drops every script initialiser (they run once, from Sprite::runEntryScripts).
  void releaseScriptInitializers();
  // Drops a method that will not run again (a static initialiser after its run).
  void dropMethod(int index);
  // Marks every method still held.
  void markReachable();

  // Names recorded by the class layouts as they lay out a trait (a multiname index): the engine
  // id of a public trait name, and whether a name was declared in a private namespace.
  void recordTraitName(int multinameIndex);
  // The engine id of a public trait name the block's layouts met (exact text); -1 when none did.
  int nameIdByName(const String& name) const;
  // Whether a layout met the name in a private namespace.
  bool isPrivateTraitName(const String& name) const;

 private:
  class Reader;
  friend class Reader;
  void undoClasses();

  weak_ptr<Player> player_;
  String url_;
  const uint8_t* bytes_ = nullptr;
  int size_ = 0;
  bool nativeLayout_;
  bool read_ = false;

  std::vector<int32_t> ints_;
  std::vector<uint32_t> uints_;
  std::vector<double> doubles_;
  std::vector<int> stringIds_;
  std::vector<namespac> namespaces_;
  std::vector<std::vector<int>> namespaceSets_;
  std::vector<multiname> multinames_;
  std::vector<int> nameIds_;
  std::vector<const String*> nameTexts_;
  std::vector<smart_ptr<AS3Function>> methods_;
  std::vector<uint8_t> marks_;
  std::vector<std::unique_ptr<instance_info>> instances_;
  std::vector<std::unique_ptr<ObjectInfo>> classInfos_;
  std::vector<weak_ptr<ASClass>> classes_;
  std::vector<bool> nativeInstance_;
  std::vector<int> scripts_;
  hash<StringPointer, int, string_pointer_hash_functor> publicNames_;
  hash<StringPointer, bool, string_pointer_hash_functor> privateNames_;
};

}  // namespace flinta
