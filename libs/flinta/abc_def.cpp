/*
 * Reads a block of ActionScript bytecode into pools, methods, classes and scripts, and afterwards
 * answers lookups by index into them. abc_def::read runs a Reader over the block's own copy of the
 * bytes. Its steps build on each other: names need the pools, classes need the names, and the
 * choice of methods to keep needs the classes. The Reader writes straight into the abc_def, so
 * undoClasses takes a refused block apart again. Classes are registered in the engine's packages,
 * where findClass finds them whichever block defined them.
 */
#include "libs/flinta/abc_def.h"

#include <cstring>
#include <map>
#include <utility>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"

namespace flinta {

namespace {

// Lives until the program ends, so functions that return a reference can hand it out when there is
// no text or no player.
const String& emptyText() {
  static const String empty{};
  return empty;
}

// The block's bytes, read front to back; a read past the end fails the cursor and answers 0, so
// a cut block is noticed once at the end of each record instead of at every field.
class Cursor {
 public:
  Cursor(const uint8_t* data, int size) : p_(data), end_(data + size) {}

  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  int remaining() const { return static_cast<int>(end_ - p_); }
  const uint8_t* position() const { return p_; }

  uint8_t u8() {
    // The position stays at the end, so later reads fail as well and keep answering 0. Loops that
    // test the cursor only afterwards therefore cannot run past the data.
    if (p_ >= end_) {
      failed_ = true;
      return 0;
    }
    return *p_++;
  }
  uint16_t u16() {
    // Read in a statement of its own because C++ does not fix which operand of | is evaluated
    // first; the low byte comes first in the block.
    const uint8_t lo = u8();
    return static_cast<uint16_t>(lo | u8() << 8);
  }
  // The variable-length unsigned integer: 7 bits a byte, low group first, at most 5 bytes (the
  // fifth gives bits 28-31); the 32-bit pattern is kept.
  uint32_t u30() {
    // The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 44 + 256 = 300. At the end of the data u8()
    // answers 0, which has no continuation bit, so the loop stops.
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      const uint8_t b = u8();
      value |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return value;
  }
  double d64() {
    uint64_t bits = 0;
    // Put together by shifts, low byte first, so the result does not depend on the byte order of
    // the machine.
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(u8()) << (8 * i);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  bool skip(uint32_t count) {
    // Tested before the pointer moves, since a count such as 0xFFFFFFFF would carry it far outside
    // the block.
    if (count > static_cast<uint32_t>(remaining())) {
      failed_ = true;
      p_ = end_;
      return false;
    }
    p_ += count;
    return true;
  }
  // Moves to an offset from the start of a record; false (failing) beyond the data.
  bool seek(const uint8_t* target) {
    // A target behind the position means that a record was read past its stated size, so moving
    // backwards counts as a failure too.
    if (target < p_ || target > end_) {
      failed_ = true;
      return false;
    }
    p_ = target;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool failed_ = false;
};

}  // namespace

// Reads one block into its definition; every failure names its reason once.
class abc_def::Reader {
 public:
  // The player must not be null and the block must hold its bytes already; abc_def::read checks
  // both before it makes a Reader.
  Reader(abc_def* abc, Player* player)
      : abc_(abc), player_(player), engine_(player->as3Engine()), in_(abc->bytes_, abc->size_) {}

  bool read();
  const char* reason() const { return reason_; }

 private:
  bool refuse(const char* why) {
    // The first reason is the one reported. Failing the cursor makes ok() false, which ends the
    // loops that test it.
    if (!reason_) reason_ = why;
    in_.fail();
    return false;
  }
  bool ok() {
    // A cursor that failed without a refusal has simply run out of bytes.
    if (in_.failed() && !reason_) reason_ = "the block ends early";
    return !in_.failed();
  }
  // A count of entries of at least bytesEach bytes each, no wider than limit.
  bool readCount(int bytesEach, int limit, const char* what, int* out);
  // A bad index into a pool becomes 0, the implicit entry that each pool holds, so the stored
  // index stays usable.
  int stringIndex(uint32_t raw) const { return raw < abc_->stringIds_.size() ? static_cast<int>(raw) : 0; }
  int namespaceIndex(uint32_t raw) const { return raw < abc_->namespaces_.size() ? static_cast<int>(raw) : 0; }
  int setIndex(uint32_t raw) const { return raw < abc_->namespaceSets_.size() ? static_cast<int>(raw) : 0; }
  int multinameIndex(uint32_t raw) const { return raw < abc_->multinames_.size() ? static_cast<int>(raw) : 0; }
  // Methods and classes have no implicit entry and 0 is a real one, so a bad index becomes -1. The
  // bound is marks_, which therefore has to be sized before the first call.
  int methodIndex(uint32_t raw) const { return raw < abc_->marks_.size() ? static_cast<int>(raw) : -1; }
  int classIndex(uint32_t raw) const { return raw < abc_->instances_.size() ? static_cast<int>(raw) : -1; }

  bool readPools();
  void makeNameIds();
  bool readMethodInfo(int index, bool create);
  bool readMetadata();
  bool readInstances();
  void makeClasses();
  bool readClassInfos();
  bool readScripts();
  void trimNativeClasses();
  bool readBodies();
  void dropTrivialInitializers();
  bool readTraits(std::vector<traits_info>* traits, int* largestSlotId);
  void mark(int methodIndex, MethodMark mark) {
    if (methodIndex >= 0) abc_->marks_[methodIndex] = mark;
  }

  abc_def* abc_;
  Player* player_;
  AS3Engine& engine_;
  Cursor in_;
  const char* reason_ = nullptr;
  int methodCount_ = 0;
};

// Bounds what a count can make the caller allocate before its entries are read. For doubles, with
// bytesEach 8, a count of 3 needs 24 <= remaining + 8, so the 16 bytes of the two stored values
// are enough. The result is written only on success.
bool abc_def::Reader::readCount(int bytesEach, int limit, const char* what, int* out) {
  const uint32_t count = in_.u30();
  if (!ok()) return false;
  if (count > static_cast<uint32_t>(limit)) return refuse(what);
  // Entry 0 of the pools is implicit, so a pool of n entries holds n - 1; a count is refused
  // when even one byte an entry cannot follow.
  if (static_cast<uint64_t>(count) * static_cast<uint64_t>(bytesEach) >
      static_cast<uint64_t>(in_.remaining()) + static_cast<uint64_t>(bytesEach)) {
    return refuse("a count is larger than the bytes left");
  }
  *out = static_cast<int>(count);
  return true;
}

bool abc_def::Reader::readPools() {
  int count = 0;
  // Ints and uints: count - 1 values after the implicit 0.
  if (!readCount(1, kMaxWide, "the int pool is too wide", &count)) return false;
  // Counts of 0 and 1 both mean that nothing is stored, yet entry 0 is made in either case. A
  // count of 3 stores entries 1 and 2.
  abc_->ints_.assign(count > 0 ? count : 1, 0);
  for (int i = 1; i < count; ++i) abc_->ints_[i] = static_cast<int32_t>(in_.u30());
  if (!ok() || !readCount(1, kMaxWide, "the uint pool is too wide", &count)) return false;
  abc_->uints_.assign(count > 0 ? count : 1, 0);
  for (int i = 1; i < count; ++i) abc_->uints_[i] = in_.u30();
  if (!ok() || !readCount(8, kMaxWide, "the double pool is too wide", &count)) return false;
  abc_->doubles_.assign(count > 0 ? count : 1, 0.0);
  for (int i = 1; i < count; ++i) abc_->doubles_[i] = in_.d64();

  if (!ok() || !readCount(1, kMaxWide, "the string pool is too wide", &count)) return false;
  abc_->stringIds_.assign(count > 0 ? count : 1, 0);
  const int emptyId = engine_.getStringId(String(""), true);
  if (emptyId < 0) return refuse("no memory for the string table");
  // Entry 0 is the empty string, which stringId also falls back on for an index out of range.
  abc_->stringIds_[0] = emptyId;
  for (int i = 1; i < count; ++i) {
    const uint32_t length = in_.u30();
    if (!ok()) return false;
    // Tested before the String is built, because that reads straight from the block without the
    // cursor's own checks.
    if (length > static_cast<uint32_t>(in_.remaining())) return refuse("a string runs past the end");
    const char* text = reinterpret_cast<const char*>(in_.position());
    in_.skip(length);
    const int id = engine_.getStringId(String(text, static_cast<int>(length)), true);
    if (id < 0) return refuse("no memory for the string table");
    abc_->stringIds_[i] = id;
  }

  if (!ok() || !readCount(2, kMaxNamespaces, "more namespaces than 16-bit indices reach", &count)) return false;
  abc_->namespaces_.assign(count > 0 ? count : 1, namespac{});
  for (int i = 1; i < count; ++i) {
    namespac& ns = abc_->namespaces_[i];
    ns.kind = in_.u8();
    ns.name = stringIndex(in_.u30());
  }
  // A set may list only namespaces read above; namespaceIndex turns anything else into 0.
  if (!ok() || !readCount(1, kMaxNamespaces, "more namespace sets than 16-bit indices reach", &count)) return false;
  abc_->namespaceSets_.assign(count > 0 ? count : 1, std::vector<int>());
  for (int i = 1; i < count; ++i) {
    int members = 0;
    if (!readCount(1, kMaxNamespaces, "a namespace set is too wide", &members)) return false;
    std::vector<int>& set = abc_->namespaceSets_[i];
    set.resize(members);
    for (int m = 0; m < members; ++m) set[m] = namespaceIndex(in_.u30());
  }
  if (!ok() || !readCount(1, kMaxWide, "the multiname pool is too wide", &count)) return false;
  abc_->multinames_.assign(count > 0 ? count : 1, multiname{});
  for (int i = 1; i < count && ok(); ++i) {
    multiname& m = abc_->multinames_[i];
    m.kind = in_.u8();
    switch (m.kind) {
      case multiname::kQName:
      case multiname::kQNameA:
        m.ns = namespaceIndex(in_.u30());
        m.name = stringIndex(in_.u30());
        // Such a name states its namespace itself, so abc_def::namespaceIndex returns it without
        // searching the packages.
        m.resolved = true;
        break;
      case multiname::kRTQName:
      case multiname::kRTQNameA:
        m.name = stringIndex(in_.u30());
        break;
      case multiname::kMultiname:
      case multiname::kMultinameA:
        m.name = stringIndex(in_.u30());
        m.nsSet = setIndex(in_.u30());
        break;
      case multiname::kMultinameL:
      case multiname::kMultinameLA:
        m.nsSet = setIndex(in_.u30());
        break;
      case multiname::kTypeName: {
        // The parts of a type name are read just to reach the next entry; nothing but the kind is
        // kept.
        in_.u30();
        int params = 0;
        if (!readCount(1, kMaxWide, "a type name has too many parameters", &params)) return false;
        for (int p = 0; p < params; ++p) in_.u30();
        break;
      }
      default:
        // Kinds that end up here take no bytes beyond the kind itself.
        break;
    }
  }
  return ok();
}

void abc_def::Reader::makeNameIds() {
  const int count = static_cast<int>(abc_->multinames_.size());
  // Each entry starts with the id of the empty string and keeps it if no id can be had for its own
  // name.
  abc_->nameIds_.assign(count, abc_->stringIds_[0]);
  // The texts too, so that the interpreter's name reads are one index.
  abc_->nameTexts_.assign(count, &abc_->stringAt(0));
  for (int i = 1; i < count; ++i) abc_->nameTexts_[i] = &abc_->stringAt(abc_->multinames_[i].name);
  // Private names: one id per namespace and name, never shared, so that private members of
  // different classes never meet. Names looked up through a set take the id their set's first
  // namespace gave them, so plain names are numbered first.
  std::map<std::pair<int, int>, int> privateIds;
  // Say entry 1 is a set name "x" over namespaces {5, 2} and entry 7 is the private "x" of
  // namespace 5. Pass 0 gives entry 7 its id, and pass 1 finds it under (5, "x") for entry 1. With
  // the set {2, 5} entry 1 would get the shared id of the text instead.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 1; i < count; ++i) {
      const multiname& m = abc_->multinames_[i];
      const bool withSet = m.kind == multiname::kMultiname || m.kind == multiname::kMultinameA ||
                           m.kind == multiname::kMultinameL || m.kind == multiname::kMultinameLA;
      if (withSet != (pass == 1)) continue;
      const String& text = abc_->stringAt(m.name);
      int id = -1;
      if (withSet) {
        const std::vector<int>& set = abc_->namespaceSets_[m.nsSet];
        if (!set.empty()) {
          auto found = privateIds.find({set[0], m.name});
          if (found != privateIds.end()) id = found->second;
        }
      } else if (m.ns > 0 && abc_->namespaces_[m.ns].kind == namespac::kPrivate) {
        // The key is a pair of pool indices, so two entries share a private id when they use the
        // same namespace entry and string entry; equal texts are not enough.
        auto found = privateIds.find({m.ns, m.name});
        if (found != privateIds.end()) {
          id = found->second;
        } else {
          id = engine_.getStringId(text, false);
          if (id >= 0) privateIds[{m.ns, m.name}] = id;
        }
      }
      // Reached by names that are not private, by sets whose first namespace has no such private
      // name, and by private names that got no id of their own.
      if (id < 0) id = engine_.getStringId(text, true);
      if (id >= 0) abc_->nameIds_[i] = id;
    }
  }
}

// Reads one method record. In the plain layout this runs before the classes are known, so it also
// makes methods that are dropped again later. With create unset the record goes into a scratch
// object and only the cursor moves.
bool abc_def::Reader::readMethodInfo(int index, bool create) {
  smart_ptr<AS3Function> function;
  if (create) {
    function = new AS3Function(player_, abc_, index);
    // Held by the block at once, so that a refused block drops it with the others.
    abc_->methods_[index] = function;
  }
  AS3Function scratch(nullptr, abc_, index);
  AS3Function& f = function ? *function : scratch;
  uint32_t params = in_.u30();
  if (!ok()) return false;
  // Each parameter takes at least one byte for its type, so this bounds both the loop and the
  // resize of paramNames.
  if (params > static_cast<uint32_t>(in_.remaining())) return refuse("a method has more parameters than bytes left");
  f.paramCount = static_cast<int>(params);
  f.returnType = multinameIndex(in_.u30());
  // The parameter types are read past and not kept.
  for (uint32_t p = 0; p < params; ++p) in_.u30();
  f.nameIndex = stringIndex(in_.u30());
  f.flags = in_.u8();
  if (!ok()) return false;
  if (f.flags & AS3Function::kHasOptional) {
    int options = 0;
    if (!readCount(2, kMaxWide, "a method has too many options", &options)) return false;
    f.options.resize(options);
    for (int o = 0; o < options; ++o) {
      // Clearing the top bit keeps the index from turning negative as an int: 0xFFFFFFFF becomes
      // 2147483647.
      f.options[o].value = static_cast<int>(in_.u30() & 0x7FFFFFFF);
      f.options[o].kind = in_.u8();
    }
  }
  if (f.flags & AS3Function::kHasParamNames) {
    f.paramNames.resize(params);
    for (uint32_t p = 0; p < params; ++p) f.paramNames[p] = stringIndex(in_.u30());
  }
  return ok();
}

// Metadata is not kept, but it has to be read through, because nothing else tells where the next
// section starts.
bool abc_def::Reader::readMetadata() {
  int count = 0;
  if (!readCount(2, kMaxWide, "the metadata count is too large", &count)) return false;
  for (int i = 0; i < count && ok(); ++i) {
    in_.u30();
    int items = 0;
    if (!readCount(2, kMaxWide, "a metadata entry has too many items", &items)) return false;
    for (int k = 0; k < items; ++k) {
      in_.u30();
      in_.u30();
    }
  }
  return ok();
}

// A null traits list reads the records without keeping them, as for scripts. largestSlotId is
// passed only for method bodies, whose activation objects are sized by it.
bool abc_def::Reader::readTraits(std::vector<traits_info>* traits, int* largestSlotId) {
  int count = 0;
  if (!readCount(2, kMaxSlots - 1, "more traits than 16-bit slot counts hold", &count)) return false;
  if (traits) traits->reserve(count);
  for (int i = 0; i < count && ok(); ++i) {
    traits_info t;
    t.name = multinameIndex(in_.u30());
    t.kind = in_.u8();
    switch (t.traitKind()) {
      case traits_info::kSlot:
      case traits_info::kConst: {
        const uint32_t slot = in_.u30();
        if (slot >= static_cast<uint32_t>(kMaxSlots)) return refuse("a slot id beyond 16 bits");
        t.slotId = static_cast<int>(slot);
        t.index = multinameIndex(in_.u30());
        t.valueIndex = static_cast<int>(in_.u30() & 0x7FFFFFFF);
        // The kind byte follows only a value index other than 0; reading it regardless would shift
        // everything after it by one byte.
        t.valueKind = t.valueIndex != 0 ? in_.u8() : traits_info::kNoValue;
        break;
      }
      case traits_info::kClass: {
        const uint32_t slot = in_.u30();
        if (slot >= static_cast<uint32_t>(kMaxSlots)) return refuse("a slot id beyond 16 bits");
        t.slotId = static_cast<int>(slot);
        t.index = classIndex(in_.u30());
        break;
      }
      case traits_info::kMethod:
      case traits_info::kGetter:
      case traits_info::kSetter:
      case traits_info::kFunction: {
        const uint32_t disp = in_.u30();
        // Functions sit in slots; a method's disp id is not a slot.
        if (t.traitKind() == traits_info::kFunction && disp >= static_cast<uint32_t>(kMaxSlots)) {
          return refuse("a slot id beyond 16 bits");
        }
        t.slotId = static_cast<int>(disp & 0x7FFFFFFF);
        t.index = methodIndex(in_.u30());
        break;
      }
      default:
        break;
    }
    // This bit of the kind says that a metadata list follows, which must be passed to reach the
    // next trait.
    if (t.kind & 0x40) {
      int metadata = 0;
      if (!readCount(1, kMaxWide, "a trait has too many metadata entries", &metadata)) return false;
      for (int k = 0; k < metadata; ++k) in_.u30();
    }
    // Methods, getters and setters are left out because their number is a disp id; counting it
    // would inflate the slot count.
    if (largestSlotId && t.traitKind() != traits_info::kMethod && t.traitKind() != traits_info::kGetter &&
        t.traitKind() != traits_info::kSetter && t.slotId > *largestSlotId) {
      *largestSlotId = t.slotId;
    }
    if (traits) traits->push_back(t);
  }
  return ok();
}

bool abc_def::Reader::readInstances() {
  int count = 0;
  if (!readCount(5, kMaxWide, "the class count is too large", &count)) return false;
  // Sized before the first trait is read, because classIndex checks against instances_ and a trait
  // may name a class whose record comes later.
  abc_->instances_.resize(count);
  abc_->classInfos_.resize(count);
  abc_->classes_.resize(count);
  abc_->nativeInstance_.assign(count, false);
  for (int i = 0; i < count; ++i) {
    abc_->instances_[i] = std::make_unique<instance_info>();
    abc_->classInfos_[i] = std::make_unique<ObjectInfo>(ObjectInfo::kClass);
  }
  for (int i = 0; i < count && ok(); ++i) {
    instance_info& info = *abc_->instances_[i];
    info.initIndex = i;
    info.name = multinameIndex(in_.u30());
    info.superName = multinameIndex(in_.u30());
    info.flags = in_.u8();
    // The record holds this field only when the flag is set.
    if (info.flags & instance_info::kProtectedNs) info.protectedNs = namespaceIndex(in_.u30());
    int interfaces = 0;
    if (!readCount(1, kMaxWide, "a class has too many interfaces", &interfaces)) return false;
    info.interfaceNames.resize(interfaces);
    for (int k = 0; k < interfaces; ++k) info.interfaceNames[k] = multinameIndex(in_.u30());
    info.instanceInit = methodIndex(in_.u30());
    if (!readTraits(&info.traits(), nullptr)) return false;
  }
  return ok();
}

// Registers a class for each instance record the engine does not know yet. It needs the name ids
// and instance records, and has to run before the class infos, scripts and bodies, which rely on
// nativeInstance_.
void abc_def::Reader::makeClasses() {
  for (int i = 0; i < static_cast<int>(abc_->instances_.size()); ++i) {
    instance_info& info = *abc_->instances_[i];
    const String& name = abc_->nameText(info.name);
    ASPackage* package = engine_.getPackage(abc_->namespaceName(info.name), true);
    // A class the engine already has (a native class, or one an earlier block defined) keeps its
    // implementation: this block's code for it is read and dropped.
    if (!package || package->getClass(name, false)) {
      abc_->nativeInstance_[i] = true;
      for (const traits_info& t : info.traits()) {
        // Only the methods among the traits are marked here; trimNativeClasses marks the
        // constructor.
        if (t.isMethodLike()) mark(t.index, kNativeClassMethod);
      }
      continue;
    }
    // Looks among the classes the engine holds by now, so a base from this same block is found if
    // its record stood earlier in the loop.
    ASClass* base = abc_->findClass(info.superName, false);
    smart_ptr<ASClass> cls(new ASClass(name, base, player_));
    cls->setNewOp(base ? base->newOp() : nullptr);
    cls->setAbc(abc_, i);
    // Reading runs no code of the block; the static initialiser is still to come when the class is
    // first registered.
    cls->setInitializationPending(true);
    for (int interfaceName : info.interfaceNames) {
      // An interface that cannot be found is left out, and the class is made without it.
      if (ASClass* iface = abc_->findClass(interfaceName, false)) cls->addInterface(iface);
    }
    if (!package->addClass(cls.get())) {
      // The package did not take the class, so the later steps treat it like one the engine
      // already had, and its code is dropped.
      abc_->nativeInstance_[i] = true;
      continue;
    }
    // The package holds the class, and the class its block: the block's own list is weak.
    abc_->classes_[i] = cls.get();
  }
}

bool abc_def::Reader::readClassInfos() {
  for (int i = 0; i < static_cast<int>(abc_->classInfos_.size()) && ok(); ++i) {
    ObjectInfo& info = *abc_->classInfos_[i];
    info.initIndex = methodIndex(in_.u30());
    // For a native class this mark is replaced later by trimNativeClasses.
    mark(info.initIndex, kRunOnce);
    if (!readTraits(&info.traits(), nullptr)) return false;
    if (abc_->nativeInstance_[i]) {
      for (const traits_info& t : info.traits()) {
        if (t.isMethodLike()) mark(t.index, kNativeClassMethod);
      }
    }
  }
  return ok();
}

bool abc_def::Reader::readScripts() {
  int count = 0;
  if (!readCount(2, kMaxWide, "the script count is too large", &count)) return false;
  abc_->scripts_.assign(count, -1);
  for (int i = 0; i < count && ok(); ++i) {
    const int init = methodIndex(in_.u30());
    abc_->scripts_[i] = init;
    mark(init, kRunOnce);
    // The traits of a script are read past and not kept.
    if (!readTraits(nullptr, nullptr)) return false;
  }
  return ok();
}

// Runs after readClassInfos and readScripts, so that its marks replace the kRunOnce they set. It
// must come before the bodies, and in the native layout before the method infos, since both are
// skipped by these marks.
void abc_def::Reader::trimNativeClasses() {
  for (int i = 0; i < static_cast<int>(abc_->instances_.size()); ++i) {
    if (!abc_->nativeInstance_[i]) continue;
    instance_info& info = *abc_->instances_[i];
    ObjectInfo& statics = *abc_->classInfos_[i];
    mark(info.instanceInit, kNativeClassMethod);
    mark(statics.initIndex, kNativeClassMethod);
    info.traits().clear();
    // clear() alone keeps the vector's storage, and these lists stay empty from here on.
    info.traits().shrink_to_fit();
    statics.traits().clear();
    statics.traits().shrink_to_fit();
  }
}

bool abc_def::Reader::readBodies() {
  int count = 0;
  if (!readCount(6, kMaxWide, "the method body count is too large", &count)) return false;
  for (int i = 0; i < count && ok(); ++i) {
    const int index = methodIndex(in_.u30());
    const uint8_t* recordEnd = nullptr;
    if (abc_->nativeLayout_) {
      // In the native layout a size stands before each body, so the body of a dropped method can
      // be jumped over unparsed.
      const uint32_t size = in_.u30();
      if (!ok()) return false;
      if (size > static_cast<uint32_t>(in_.remaining())) return refuse("a method body runs past the end");
      recordEnd = in_.position() + size;
      if (index >= 0 && abc_->marks_[index] == kNativeClassMethod) {
        in_.seek(recordEnd);
        continue;
      }
    }
    AS3Function* target = index >= 0 ? abc_->methods_[index].get() : nullptr;
    // A body naming no method, or a method that already has one, is read and skipped.
    AS3Function scratch(nullptr, abc_, -1);
    // The first body of a method wins. Later ones are still parsed, into the scratch object,
    // because the plain layout gives no size to skip by.
    AS3Function& f = target && !target->hasBody ? *target : scratch;
    f.maxStack = static_cast<int>(in_.u30() & 0xFFFF);
    f.localCount = static_cast<int>(in_.u30() & 0xFFFF);
    in_.u30();
    f.maxScopeDepth = static_cast<int>(in_.u30() & 0xFFFF);
    const uint32_t length = in_.u30();
    if (!ok()) return false;
    if (length > static_cast<uint32_t>(in_.remaining())) return refuse("a method's code runs past the end");
    // The code is copied into the function, which then no longer depends on the block's bytes for
    // it.
    f.code.assign(in_.position(), in_.position() + length);
    in_.skip(length);
    int exceptions = 0;
    if (!readCount(5, kMaxWide, "a method has too many exception handlers", &exceptions)) return false;
    f.exceptions.resize(exceptions);
    for (int e = 0; e < exceptions; ++e) {
      except_info& x = f.exceptions[e];
      x.from = static_cast<int>(in_.u30() & 0x7FFFFFFF);
      x.to = static_cast<int>(in_.u30() & 0x7FFFFFFF);
      x.target = static_cast<int>(in_.u30() & 0x7FFFFFFF);
      x.type = multinameIndex(in_.u30());
      x.varName = multinameIndex(in_.u30());
    }
    int largestSlot = 0;
    if (!readTraits(&f.activationTraits, &largestSlot)) return false;
    // Slots are addressed by their id, so the count is one above the largest: ids 1 and 3 need 4
    // slots, with 0 and 2 left unused. Without any slot the count is 1.
    f.activationSlots = largestSlot + 1;
    f.hasBody = true;
    // Bytes between the last field and the stated end are passed over; having read beyond that end
    // refuses the block.
    if (recordEnd && !in_.seek(recordEnd)) return refuse("a method body is longer than its size");
    // In the plain layout the method was made before its class turned out to be native, so it is
    // dropped once its body has been read.
    if (index >= 0 && abc_->marks_[index] == kNativeClassMethod) abc_->dropMethod(index);
  }
  return ok();
}

void abc_def::Reader::dropTrivialInitializers() {
  // The methods of native classes keep their native implementation, bodies or not.
  for (int i = 0; i < methodCount_; ++i) {
    // Catches marked methods for which no body came; dropping one twice does no harm.
    if (abc_->marks_[i] == kNativeClassMethod) abc_->dropMethod(i);
  }
  for (int i = 0; i < static_cast<int>(abc_->classInfos_.size()); ++i) {
    const int init = abc_->classInfos_[i]->initIndex;
    // Null for an index of -1 and for a method dropped above, so those classes are left as they
    // are.
    AS3Function* f = abc_->method(init);
    // A static initialiser shorter than 4 bytes does nothing worth running.
    if (f && f->code.size() < 4) {
      // Code of 3 bytes is dropped and code of 4 is kept; a method without a body has 0 bytes and
      // goes too. The index becomes -1 so that it does not point at an empty place.
      abc_->dropMethod(init);
      abc_->classInfos_[i]->initIndex = -1;
    }
  }
}

bool abc_def::Reader::read() {
  // The two leading 16-bit numbers are read past and compared with nothing.
  in_.u16();
  in_.u16();
  if (!ok() || !readPools()) return false;
  makeNameIds();
  if (!readCount(3, kMaxWide, "more methods than 24-bit indices reach", &methodCount_)) return false;
  abc_->methods_.resize(methodCount_);
  // From here on methodIndex can tell valid indices from bad ones; before this each one would
  // become -1.
  abc_->marks_.assign(methodCount_, kOrdinaryMethod);
  // The plain layout has its method infos here. The native one has them after the scripts, when
  // the native classes are known, so unwanted methods are never made.
  if (!abc_->nativeLayout_) {
    for (int i = 0; i < methodCount_; ++i) {
      if (!readMethodInfo(i, true)) return false;
    }
  }
  if (!readMetadata() || !readInstances()) return false;
  makeClasses();
  if (!readClassInfos() || !readScripts()) return false;
  trimNativeClasses();
  if (abc_->nativeLayout_) {
    for (int i = 0; i < methodCount_; ++i) {
      const uint32_t size = in_.u30();
      if (!ok()) return false;
      if (size > static_cast<uint32_t>(in_.remaining())) return refuse("a method info runs past the end");
      const uint8_t* recordEnd = in_.position() + size;
      // A skipped record still needs the seek below, which takes the cursor to the next one.
      if (abc_->marks_[i] != kNativeClassMethod && !readMethodInfo(i, true)) return false;
      if (!in_.seek(recordEnd)) return refuse("a method info is longer than its size");
    }
  }
  if (!readBodies()) return false;
  // Comes last because it judges the initialisers by the length of their code, which only the
  // bodies bring.
  dropTrivialInitializers();
  return true;
}

abc_def::abc_def(Player* player, const String& url, const uint8_t* bytes, int size, bool nativeLayout)
    : player_(player), url_(url), nativeLayout_(nativeLayout) {
  // Leaves the block without bytes, which read() then refuses as empty.
  if (!player || !bytes || size <= 0) return;
  auto* copy = static_cast<uint8_t*>(player->permanentAllocator().allocate(size));
  if (!copy) {
    logError("abc_def: %d bytes of bytecode from '%s' cannot be kept\n", size, url.c_str());
    return;
  }
  std::memcpy(copy, bytes, static_cast<size_t>(size));
  // Points at the block's own copy, so the caller may free its bytes after construction. If the
  // copy could not be allocated, bytes_ is never set.
  bytes_ = copy;
  size_ = size;
}

abc_def::~abc_def() {
  Player* player = player_.get();
  // The player may be gone before the block; then there is nothing to unregister from.
  for (smart_ptr<AS3Function>& f : methods_) {
    if (f && player) player->unregisterObject(f.get());
  }
}

bool abc_def::read() {
  Player* player = getPlayer();
  // A block is read successfully at most once; a second call answers false and leaves the first
  // result alone.
  if (read_ || !player) return false;
  if (!bytes_) {
    logError("abc_def: the bytecode block of '%s' is refused: it is empty\n", url_.c_str());
    return false;
  }
  Reader reader(this, player);
  if (!reader.read()) {
    logError("abc_def: the bytecode block of '%s' is refused: %s\n", url_.c_str(),
             reader.reason() ? reader.reason() : "it cannot be read");
    // Classes may be in the packages already when a later section is refused, so they have to be
    // taken out again.
    undoClasses();
    return false;
  }
  read_ = true;
  // The engine gets the block as a definition only when all of it has been read.
  player->as3Engine().addDefinition(this);
  return true;
}

// Removes the classes from their packages first and drops the methods after that, so that no
// lookup finds a class whose code is gone. The pools are left as they are.
void abc_def::undoClasses() {
  for (weak_ptr<ASClass>& cls : classes_) {
    // Null for native classes, which this block never registered, and for a class that no longer
    // exists. The engine's own classes are therefore not removed.
    ASClass* held = cls.get();
    if (held && held->package()) held->package()->removeClass(held);
  }
  classes_.clear();
  for (int i = 0; i < static_cast<int>(methods_.size()); ++i) dropMethod(i);
  methods_.clear();
  instances_.clear();
  classInfos_.clear();
  scripts_.clear();
}

void abc_def::dropMethod(int index) {
  if (index < 0 || index >= static_cast<int>(methods_.size()) || !methods_[index]) return;
  // Unregistered while the block's reference still keeps the function alive; the next line may
  // destroy it.
  if (Player* player = getPlayer()) player->unregisterObject(methods_[index].get());
  methods_[index] = nullptr;
}

int abc_def::stringId(int index) const {
  // The table is empty until the string pool has been read, so there is not even an entry 0 to
  // fall back on.
  if (stringIds_.empty()) return -1;
  return index > 0 && index < stringCount() ? stringIds_[index] : stringIds_[0];
}

const String& abc_def::stringAt(int index) const {
  Player* player = getPlayer();
  // Without a player the string table cannot be reached, so the answer is the empty text even for
  // a valid index.
  const String* text = player ? player->as3Engine().stringById(stringId(index)) : nullptr;
  return text ? *text : emptyText();
}

const namespac& abc_def::namespaceAt(int index) const {
  static const namespac none;
  return index > 0 && index < namespaceCount() ? namespaces_[index] : none;
}

const multiname& abc_def::multinameAt(int index) const {
  static const multiname none;
  return index > 0 && index < multinameCount() ? multinames_[index] : none;
}

bool abc_def::isRuntimeName(int index) const {
  const uint8_t kind = multinameAt(index).kind;
  // These kinds get the name itself at run time. kRTQName is not among them, since its name stands
  // in the pool and only its namespace comes later.
  return kind == multiname::kMultinameL || kind == multiname::kMultinameLA || kind == multiname::kRTQNameL ||
         kind == multiname::kRTQNameLA;
}

const std::vector<int>& abc_def::namespaceSet(int index) const {
  static const std::vector<int> none;
  return index > 0 && index < namespaceSetCount() ? namespaceSets_[index] : none;
}

int abc_def::nameId(int multinameIndex) const {
  if (nameIds_.empty()) return -1;
  return multinameIndex > 0 && multinameIndex < multinameCount() ? nameIds_[multinameIndex] : nameIds_[0];
}

const String& abc_def::nameText(int multinameIndex) const {
  // The texts are the engine's permanent strings, which live as long as the player.
  if (multinameIndex <= 0 || multinameIndex >= static_cast<int>(nameTexts_.size()) || !player_.get()) {
    // Covers index 0, an index out of range and a player that is gone, whose strings the kept
    // pointers must not be used for.
    return stringAt(multinameAt(multinameIndex).name);
  }
  return *nameTexts_[multinameIndex];
}

// Not const, because a successful search is stored in the name. It answers 0 when there is no
// namespace or none of the set fits.
int abc_def::namespaceIndex(int multinameIndex) {
  if (multinameIndex <= 0 || multinameIndex >= multinameCount()) return 0;
  multiname& m = multinames_[multinameIndex];
  if (m.kind == multiname::kMultinameL || m.kind == multiname::kMultinameLA) {
    const std::vector<int>& set = namespaceSet(m.nsSet);
    // The first namespace of the set without a search, as there is no name here to search for.
    return set.empty() ? 0 : set[0];
  }
  if (m.resolved || (m.kind != multiname::kMultiname && m.kind != multiname::kMultinameA)) return m.ns;
  // The first namespace of the set whose package holds a class or a value of the name; the
  // choice is kept.
  Player* player = getPlayer();
  if (!player) return 0;
  const String& name = stringAt(m.name);
  // The order of the set decides: for {4, 9}, with the name in the packages of both, the answer is
  // 4. The lookup creates no packages.
  for (int ns : namespaceSet(m.nsSet)) {
    ASPackage* package = player->as3Engine().getPackage(stringAt(namespaceAt(ns).name), false);
    if (package && (package->getClass(name, false) || package->hasValue(name))) {
      m.ns = ns;
      m.resolved = true;
      return ns;
    }
  }
  // A failed search is not stored, so a class defined by a later block can still be found by the
  // next call.
  return 0;
}

const String& abc_def::namespaceName(int multinameIndex) {
  const int ns = namespaceIndex(multinameIndex);
  return ns > 0 ? stringAt(namespaceAt(ns).name) : emptyText();
}

AS3Function* abc_def::method(int index) const {
  return index >= 0 && index < methodCount() ? methods_[index].get() : nullptr;
}

abc_def::MethodMark abc_def::methodMark(int index) const {
  return index >= 0 && index < static_cast<int>(marks_.size()) ? static_cast<MethodMark>(marks_[index])
                                                               : kOrdinaryMethod;
}

instance_info* abc_def::instance(int index) const {
  return index >= 0 && index < instanceCount() ? instances_[index].get() : nullptr;
}

ObjectInfo* abc_def::classInfo(int index) const {
  return index >= 0 && index < static_cast<int>(classInfos_.size()) ? classInfos_[index].get() : nullptr;
}

ASClass* abc_def::classAt(int index) const {
  // The reference is weak, so the answer is null for a class that is gone as well as for a native
  // one.
  return index >= 0 && index < static_cast<int>(classes_.size()) ? classes_[index].get() : nullptr;
}

int abc_def::scriptInit(int index) const { return index >= 0 && index < scriptCount() ? scripts_[index] : -1; }

// The last script of a block is its entry point. Once releaseScriptInitializers has run, its index
// is -1 and the answer is null.
AS3Function* abc_def::entryScript() const { return scripts_.empty() ? nullptr : method(scripts_.back()); }

// Turns a constant's kind and pool index into a value. Ints and uints both become numbers: kind 3
// at an entry holding 7 gives the number 7. An unlisted kind leaves the value as it was
// constructed.
ASValue abc_def::constantValue(int valueKind, int index) const {
  ASValue value;
  switch (valueKind) {
    case 1:
      value.setString(stringAt(index < 0 ? 0 : index));
      break;
    case 3:
      value.setNumber(intAt(index));
      break;
    case 4:
      value.setNumber(uintAt(index));
      break;
    case 6:
      value.setNumber(index < 0 ? 0.0 : doubleAt(index));
      break;
    case 10:
      value.setBool(false);
      break;
    case 11:
      value.setBool(true);
      break;
    case 12:
      value.setObject(nullptr);
      break;
    default:
      break;
  }
  return value;
}

ASClass* abc_def::findClass(int multinameIndex, bool initialize) {
  Player* player = getPlayer();
  if (!player || multinameIndex <= 0 || multinameIndex >= multinameCount()) return nullptr;
  // The name goes by text through the engine's packages rather than through classes_, so native
  // classes and those of other blocks are found too.
  return player->as3Engine().getClass(namespaceName(multinameIndex), nameText(multinameIndex), initialize);
}

// To be called once the scripts have run: it drops their functions, and setting the indices to -1
// means none can be started from this block again.
void abc_def::releaseScriptInitializers() {
  for (int& init : scripts_) {
    dropMethod(init);
    init = -1;
  }
}

void abc_def::markReachable() {
  for (smart_ptr<AS3Function>& f : methods_) {
    // Dropped methods leave empty places in the list, so each one is tested before it is passed
    // on.
    if (f) f->markReachable();
  }
}

void abc_def::recordTraitName(int multinameIndex) {
  Player* player = getPlayer();
  if (!player || multinameIndex <= 0 || multinameIndex >= multinameCount()) return;
  // Each key points to the engine's string instead of owning a copy, so it must be the permanent
  // one; the address of a short-lived String would dangle.
  const multiname& m = multinames_[multinameIndex];
  // The engine's string table holds the permanent copy of every name of the block.
  const String* permanent = player->as3Engine().stringById(stringId(m.name));
  if (!permanent) return;
  if (m.ns > 0 && namespaceAt(m.ns).kind == namespac::kPrivate) {
    // A private name is noted without an id, as the same text can have a different id in each
    // private namespace. Only the others can be answered by nameIdByName.
    privateNames_.set(StringPointer{permanent}, true);
  } else {
    publicNames_.set(StringPointer{permanent}, nameId(multinameIndex));
  }
}

int abc_def::nameIdByName(const String& name) const {
  // The result stays -1 for a name that was never recorded and for one recorded only as private.
  int id = -1;
  return publicNames_.get(StringPointer{&name}, &id) ? id : -1;
}

bool abc_def::isPrivateTraitName(const String& name) const { return privateNames_.contains(StringPointer{&name}); }

}  // namespace flinta
