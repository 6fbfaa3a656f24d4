#pragma once

// A small ABC (ActionScript 3 bytecode) writer for tests, written from the public AVM2 format:
// u30 numbers, the five constant pools, namespace sets, multinames, method infos, metadata,
// instance, class and script infos with traits, method bodies with exception tables, and the
// framing of tags 82 (DoABC) and 300 (the player's sized variant). It writes whatever it is
// told, so tests also make cut, lying and oversized blocks with it, and a code assembler writes
// the instructions compilers never emit.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/writers/swf_writer.h"

namespace flinta::testing {

class AbcBytes {
 public:
  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }
  int size() const { return static_cast<int>(bytes_.size()); }

  AbcBytes& u8(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  AbcBytes& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  // The variable-length unsigned integer (7 bits a byte, low group first).
  AbcBytes& u30(uint32_t v) {
    do {
      uint8_t b = v & 0x7F;
      v >>= 7;
      if (v) b |= 0x80;
      u8(b);
    } while (v);
    return *this;
  }
  AbcBytes& s24(int32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF); }
  AbcBytes& d64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) u8(static_cast<uint8_t>(bits >> (8 * i)));
    return *this;
  }
  AbcBytes& str(const std::string& s) {
    u30(static_cast<uint32_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  AbcBytes& raw(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }

 private:
  Bytes bytes_;
};

// Instruction bytes with forward and backward branches.
class AbcCode {
 public:
  const Bytes& bytes() const { return code_.bytes(); }
  int here() const { return code_.size(); }

  AbcCode& op(uint8_t opcode) {
    code_.u8(opcode);
    return *this;
  }
  AbcCode& op(uint8_t opcode, uint32_t operand) { return op(opcode).u30(operand); }
  AbcCode& op(uint8_t opcode, uint32_t a, uint32_t b) { return op(opcode).u30(a).u30(b); }
  AbcCode& u30(uint32_t v) {
    code_.u30(v);
    return *this;
  }
  AbcCode& u8(uint32_t v) {
    code_.u8(v);
    return *this;
  }
  AbcCode& s24(int32_t v) {
    code_.s24(v);
    return *this;
  }
  // A branch whose target is bound later: returns the patch position.
  int branch(uint8_t opcode) {
    op(opcode);
    const int at = here();
    code_.s24(0);
    return at;
  }
  // Points a branch at the current position.
  void bind(int patch) { patchS24(patch, here() - (patch + 3)); }
  // A branch back to an earlier position.
  AbcCode& branchTo(uint8_t opcode, int target) {
    op(opcode);
    return s24(target - (here() + 3));
  }
  void patchS24(int at, int32_t value) {
    Bytes& b = code_.bytes();
    b[at] = value & 0xFF;
    b[at + 1] = (value >> 8) & 0xFF;
    b[at + 2] = (value >> 16) & 0xFF;
  }

 private:
  AbcBytes code_;
};

struct AbcTrait {
  uint32_t name = 0;
  uint8_t kind = 0;  // kind in the low nibble; 0x40 = has metadata
  uint32_t slotId = 0;
  uint32_t index = 0;  // type name, class or method index
  uint32_t valueIndex = 0;
  uint8_t valueKind = 0;
  std::vector<uint32_t> metadata;
};

struct AbcMethod {
  std::vector<uint32_t> paramTypes;
  uint32_t returnType = 0;
  uint32_t name = 0;
  uint8_t flags = 0;
  std::vector<std::pair<uint32_t, uint8_t>> options;
  std::vector<uint32_t> paramNames;
  // Written instead of paramTypes.size() when set: a lying parameter count.
  int64_t paramCountOverride = -1;
  // Written instead of the record when not empty (garbage a sized block skips).
  Bytes raw;
};

struct AbcInstance {
  uint32_t name = 0;
  uint32_t superName = 0;
  uint8_t flags = 0;
  uint32_t protectedNs = 0;
  std::vector<uint32_t> interfaces;
  uint32_t init = 0;
  std::vector<AbcTrait> traits;
};

struct AbcClass {
  uint32_t init = 0;
  std::vector<AbcTrait> traits;
};

struct AbcScript {
  uint32_t init = 0;
  std::vector<AbcTrait> traits;
};

struct AbcException {
  uint32_t from = 0, to = 0, target = 0, type = 0, varName = 0;
};

struct AbcBody {
  uint32_t method = 0;
  uint32_t maxStack = 8;
  uint32_t localCount = 1;
  uint32_t initScope = 0;
  uint32_t maxScope = 4;
  Bytes code;
  std::vector<AbcException> exceptions;
  std::vector<AbcTrait> traits;
  // Written instead of the record after the method index when not empty.
  Bytes raw;
};

struct AbcMultiname {
  uint8_t kind = 0x07;
  uint32_t a = 0;  // QName: namespace; Multiname: name; RTQName: name; MultinameL: set
  uint32_t b = 0;  // QName: name; Multiname: set
  std::vector<uint32_t> params;  // type names
};

// A whole block. Pools list their entries from index 1 (entry 0 is implicit).
struct AbcFile {
  std::vector<int32_t> ints;
  std::vector<uint32_t> uints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<std::pair<uint8_t, uint32_t>> namespaces;  // kind, name
  std::vector<std::vector<uint32_t>> namespaceSets;
  std::vector<AbcMultiname> multinames;
  std::vector<AbcMethod> methods;
  std::vector<AbcInstance> instances;
  std::vector<AbcClass> classes;  // one per instance
  std::vector<AbcScript> scripts;
  std::vector<AbcBody> bodies;
  // Written instead of the real counts when set (lying counts).
  int64_t namespaceCountOverride = -1;
  int64_t methodCountOverride = -1;

  // Interning helpers: the pool index of a string, namespace or QName, added when new.
  uint32_t string(const std::string& s) {
    for (size_t i = 0; i < strings.size(); ++i) {
      if (strings[i] == s) return static_cast<uint32_t>(i + 1);
    }
    strings.push_back(s);
    return static_cast<uint32_t>(strings.size());
  }
  uint32_t ns(uint8_t kind, const std::string& name) {
    const uint32_t n = string(name);
    for (size_t i = 0; i < namespaces.size(); ++i) {
      if (namespaces[i].first == kind && namespaces[i].second == n && kind != 0x05) return static_cast<uint32_t>(i + 1);
    }
    namespaces.push_back({kind, n});
    return static_cast<uint32_t>(namespaces.size());
  }
  uint32_t packageNs(const std::string& name) { return ns(0x16, name); }
  uint32_t qname(uint32_t namespaceIndex, const std::string& name) {
    const uint32_t n = string(name);
    for (size_t i = 0; i < multinames.size(); ++i) {
      const AbcMultiname& m = multinames[i];
      if (m.kind == 0x07 && m.a == namespaceIndex && m.b == n) return static_cast<uint32_t>(i + 1);
    }
    multinames.push_back({0x07, namespaceIndex, n, {}});
    return static_cast<uint32_t>(multinames.size());
  }
  // A public name of the top-level package.
  uint32_t publicName(const std::string& name) { return qname(packageNs(""), name); }
  uint32_t multinameWithSet(const std::string& name, uint32_t set) {
    multinames.push_back({0x09, string(name), set, {}});
    return static_cast<uint32_t>(multinames.size());
  }
  // A run-time name (MultinameL) over the top-level package.
  uint32_t runtimeName() {
    const uint32_t set = namespaceSet({packageNs("")});
    multinames.push_back({0x1B, set, 0, {}});
    return static_cast<uint32_t>(multinames.size());
  }
  uint32_t namespaceSet(std::vector<uint32_t> members) {
    namespaceSets.push_back(std::move(members));
    return static_cast<uint32_t>(namespaceSets.size());
  }
  uint32_t method(AbcMethod m = {}) {
    methods.push_back(std::move(m));
    return static_cast<uint32_t>(methods.size() - 1);
  }
  // A method with a body of that code.
  uint32_t methodWithBody(const AbcCode& code, uint32_t localCount = 1, AbcMethod m = {}) {
    const uint32_t index = method(std::move(m));
    AbcBody body;
    body.method = index;
    body.localCount = localCount;
    body.code = code.bytes();
    bodies.push_back(std::move(body));
    return index;
  }
};

namespace abc_detail {

inline void writeTraits(AbcBytes& out, const std::vector<AbcTrait>& traits) {
  out.u30(static_cast<uint32_t>(traits.size()));
  for (const AbcTrait& t : traits) {
    out.u30(t.name).u8(t.kind);
    switch (t.kind & 0x0F) {
      case 0:
      case 6:
        out.u30(t.slotId).u30(t.index).u30(t.valueIndex);
        if (t.valueIndex != 0) out.u8(t.valueKind);
        break;
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        out.u30(t.slotId).u30(t.index);
        break;
      default:
        break;
    }
    if (t.kind & 0x40) {
      out.u30(static_cast<uint32_t>(t.metadata.size()));
      for (uint32_t m : t.metadata) out.u30(m);
    }
  }
}

inline Bytes methodInfo(const AbcMethod& m) {
  if (!m.raw.empty()) return m.raw;
  AbcBytes out;
  out.u30(m.paramCountOverride >= 0 ? static_cast<uint32_t>(m.paramCountOverride)
                                    : static_cast<uint32_t>(m.paramTypes.size()));
  out.u30(m.returnType);
  for (uint32_t t : m.paramTypes) out.u30(t);
  out.u30(m.name).u8(m.flags);
  if (m.flags & 0x08) {
    out.u30(static_cast<uint32_t>(m.options.size()));
    for (const auto& o : m.options) out.u30(o.first).u8(o.second);
  }
  if (m.flags & 0x80) {
    for (uint32_t n : m.paramNames) out.u30(n);
  }
  return out.bytes();
}

inline Bytes bodyRest(const AbcBody& b) {
  if (!b.raw.empty()) return b.raw;
  AbcBytes out;
  out.u30(b.maxStack).u30(b.localCount).u30(b.initScope).u30(b.maxScope);
  out.u30(static_cast<uint32_t>(b.code.size())).raw(b.code);
  out.u30(static_cast<uint32_t>(b.exceptions.size()));
  for (const AbcException& e : b.exceptions) out.u30(e.from).u30(e.to).u30(e.target).u30(e.type).u30(e.varName);
  writeTraits(out, b.traits);
  return out.bytes();
}

}  // namespace abc_detail

// The block's bytes: the standard layout, or with sized set the player's own variant in which
// the method infos follow the scripts and every method info and body carries its byte size.
inline Bytes writeAbc(const AbcFile& f, bool sized = false) {
  using namespace abc_detail;
  AbcBytes out;
  out.u16(16).u16(46);
  auto count = [&](size_t n) { out.u30(n ? static_cast<uint32_t>(n + 1) : 0); };
  count(f.ints.size());
  for (int32_t v : f.ints) out.u30(static_cast<uint32_t>(v));
  count(f.uints.size());
  for (uint32_t v : f.uints) out.u30(v);
  count(f.doubles.size());
  for (double v : f.doubles) out.d64(v);
  count(f.strings.size());
  for (const std::string& s : f.strings) out.str(s);
  if (f.namespaceCountOverride >= 0) {
    out.u30(static_cast<uint32_t>(f.namespaceCountOverride));
  } else {
    count(f.namespaces.size());
  }
  for (const auto& n : f.namespaces) out.u8(n.first).u30(n.second);
  count(f.namespaceSets.size());
  for (const auto& set : f.namespaceSets) {
    out.u30(static_cast<uint32_t>(set.size()));
    for (uint32_t n : set) out.u30(n);
  }
  count(f.multinames.size());
  for (const AbcMultiname& m : f.multinames) {
    out.u8(m.kind);
    switch (m.kind) {
      case 0x07:
      case 0x0D:
      case 0x09:
      case 0x0E:
        out.u30(m.a).u30(m.b);
        break;
      case 0x0F:
      case 0x10:
      case 0x1B:
      case 0x1C:
        out.u30(m.a);
        break;
      case 0x1D:
        out.u30(m.a).u30(static_cast<uint32_t>(m.params.size()));
        for (uint32_t p : m.params) out.u30(p);
        break;
      default:
        break;
    }
  }
  out.u30(f.methodCountOverride >= 0 ? static_cast<uint32_t>(f.methodCountOverride)
                                     : static_cast<uint32_t>(f.methods.size()));
  if (!sized) {
    for (const AbcMethod& m : f.methods) out.raw(methodInfo(m));
  }
  out.u30(0);  // metadata
  out.u30(static_cast<uint32_t>(f.instances.size()));
  for (const AbcInstance& i : f.instances) {
    out.u30(i.name).u30(i.superName).u8(i.flags);
    if (i.flags & 0x08) out.u30(i.protectedNs);
    out.u30(static_cast<uint32_t>(i.interfaces.size()));
    for (uint32_t n : i.interfaces) out.u30(n);
    out.u30(i.init);
    writeTraits(out, i.traits);
  }
  for (const AbcClass& c : f.classes) {
    out.u30(c.init);
    writeTraits(out, c.traits);
  }
  out.u30(static_cast<uint32_t>(f.scripts.size()));
  for (const AbcScript& s : f.scripts) {
    out.u30(s.init);
    writeTraits(out, s.traits);
  }
  if (sized) {
    for (const AbcMethod& m : f.methods) {
      const Bytes info = methodInfo(m);
      out.u30(static_cast<uint32_t>(info.size())).raw(info);
    }
  }
  out.u30(static_cast<uint32_t>(f.bodies.size()));
  for (const AbcBody& b : f.bodies) {
    out.u30(b.method);
    const Bytes rest = bodyRest(b);
    if (sized) out.u30(static_cast<uint32_t>(rest.size()));
    out.raw(rest);
  }
  return out.bytes();
}

// The body of a DoABC tag (82) or of the sized tag (300): flags, name, then the block.
inline Bytes abcTagBody(const Bytes& abc, const std::string& name = "frame1", uint32_t flags = 1) {
  return SwfBitWriter().u32(flags).string(name).raw(abc).bytes();
}

}  // namespace flinta::testing
