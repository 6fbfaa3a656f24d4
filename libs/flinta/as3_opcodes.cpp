// The opcodes the interpreter's loop leaves to Interpreter::step, with the helpers only they use.

#include <cmath>
#include <cstdint>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_interpreter_internal.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace as3_internal {

namespace {

// The integer conversion taken unsigned: numbers wrap modulo 2^32 as ECMAScript's ToUint32
// does, without a cast of an out-of-range double.
double toUint32(const ASValue& v) {
  const double d = v.toNumber();
  if (!std::isfinite(d)) return 0.0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return m;
}

// Strict equality: values of different types (undefined, null, boolean, number, string, object)
// are never equal; within a type the value equality decides.
int strictType(const ASValue& v) {
  if (v.isUndefined()) return 0;
  if (v.isNull()) return 1;
  if (v.isBool()) return 2;
  if (v.isNumber()) return 3;
  if (v.isString()) return 4;
  return 5;
}

bool strictEquals(const ASValue& a, const ASValue& b) { return strictType(a) == strictType(b) && a == b; }

// The escapes of XML element text (esc_xelem) and attribute values (esc_xattr) applied to a
// value's string form: element text escapes & < >, attribute values & < " and tab, line feed and
// carriage return.
String escapeXml(const ASValue& v, bool attribute) {
  const String text = v.isUndefined() ? String("undefined") : v.isNull() ? String("null") : v.convertToString();
  String out;
  for (const char* p = text.c_str(); *p; ++p) {
    const char c = *p;
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && !attribute) {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (c == '\t' && attribute) {
      out += "&#x9;";
    } else if (c == '\n' && attribute) {
      out += "&#xA;";
    } else if (c == '\r' && attribute) {
      out += "&#xD;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// getByValue and superStore are step's own halves, inline in it (it is their one caller).
inline void Interpreter::getByValue(const ASValue& object, const ASValue& key, ASValue* out) {
  out->setUndefined();
  ASObject* o = object.toObject();
  if (!o) {
    if (!object.isUndefined() && !object.isNull()) object.getMember(StringI(key.convertToString()), out);
    return;
  }
  if (key.isString()) {
    o->getMemberBySlot(-1, asName(key.toString()), out);
  } else {
    o->getMemberByKey(key, out);
  }
  if (out->isProperty()) {
    ASValue value;
    out->getPropertyValue(&value);
    *out = value;
  }
}

bool Interpreter::superLookup(const ASValue& receiver, int mn, ASValue* out) {
  out->setUndefined();
  ASObject* self = receiver.toObject();
  ASClass* owner = f_->ownerClass();
  ASClass* base = owner ? owner->base() : nullptr;
  if (!self || !base) return false;
  const int id = nameId(mn);
  const String& name = nameText(mn);
  if (instance_info* info = base->instanceInfo()) {
    if (const ASValue* shared = info->sharedSlot(info->getSharedSlotIndex(id))) {
      if (shared->isAccessorPair()) {
        shared->callGetter(self, out);
      } else {
        *out = *shared;
      }
      return true;
    }
  }
  // A native base: its built-in members from the base up, then the receiver's standard member;
  // never the receiver's own class, whose override would call itself.
  if (base->findBuiltinMember(asName(name), out)) {
    if (out->isProperty()) {
      ASValue value;
      out->getPropertyValue(&value);
      *out = value;
    }
    return true;
  }
  const int standard = getStandardMember(asName(name));
  return standard >= 0 && self->getStandardMember(standard, out);
}

inline bool Interpreter::superStore(const ASValue& receiver, int mn, const ASValue& value) {
  ASObject* self = receiver.toObject();
  ASClass* owner = f_->ownerClass();
  ASClass* base = owner ? owner->base() : nullptr;
  if (!self || !base) return false;
  const int id = nameId(mn);
  const String& name = nameText(mn);
  if (instance_info* info = base->instanceInfo()) {
    if (const ASValue* shared = info->sharedSlot(info->getSharedSlotIndex(id))) {
      if (shared->isAccessorPair()) shared->callSetter(self, value);
      return true;
    }
  }
  const int standard = getStandardMember(asName(name));
  if (standard >= 0 && self->setStandardMember(standard, value)) return true;
  return self->setMemberBySlot(-1, asName(name), value);
}

bool Interpreter::step(uint8_t opcode) {
  int a = 0;
  int b = 0;
  switch (opcode) {
    case 0x53:  // applytype: its argument count is read so that decoding stays aligned
      return u30(&a);
    case 0x03: {  // throw
      const ASValue thrown = pop();
      if (handle(thrown, pc_)) return !done_;
      if (exception_) *exception_ = thrown;
      return false;
    }
    case 0x04: {  // getsuper
      if (!u30(&a)) return false;
      const ASValue receiver = pop();
      ASValue value;
      superLookup(receiver, a, &value);
      return push(value);
    }
    case 0x05: {  // setsuper
      if (!u30(&a)) return false;
      const ASValue value = pop();
      const ASValue receiver = pop();
      superStore(receiver, a, value);
      return true;
    }
    case 0x08:  // kill
      if (!u30(&a)) return false;
      setReg(a, ASValue());
      return true;
    case 0x13:
    case 0x14:
    case 0x19:
    case 0x1A: {
      const ASValue y = pop();
      const ASValue x = pop();
      const bool equal = x == y;
      return branch((opcode == 0x13 || opcode == 0x19) ? equal : !equal);
    }
    case 0x1B: {  // lookupswitch
      int defaultOffset = 0;
      if (!s24(&defaultOffset) || !u30(&a)) return false;
      const int64_t cases = static_cast<int64_t>(a) + 1;
      if (cases * 3 > length_ - pc_) return fail("an operand runs past the end");
      const int table = pc_;
      const int index = pop().toInt();
      int offset = defaultOffset;
      if (index >= 0 && index <= a) {
        pc_ = table + index * 3;
        if (!s24(&offset)) return false;
      }
      return jumpTo(static_cast<int64_t>(opStart_) + offset);
    }
    case 0x1D:  // popscope
      if (!scope_.empty()) scope_.pop_back();
      return true;
    case 0x1E:
    case 0x23: {  // nextname, nextvalue
      const ASValue index = pop();
      const ASValue object = pop();
      ASValue value;
      if (ASObject* o = object.toObject()) {
        ASValue member;
        const bool has = index.isString() ? o->getMemberBySlot(-1, asName(index.toString()), &member)
                                          : o->getMemberByKey(index, &member);
        if (has) value = opcode == 0x1E ? index : member;
      }
      return push(value);
    }
    case 0x20: {
      ASValue null;
      null.setObject(nullptr);
      return push(null);
    }
    case 0x21:
      return push(ASValue());
    case 0x25:
      if (!u30(&a)) return false;
      // The operand is a 16-bit signed value in practice; keep its low 16 bits signed.
      return push(ASValue(static_cast<double>(static_cast<int16_t>(a & 0xFFFF))));
    case 0x26:
      return push(ASValue(true));
    case 0x27:
      return push(ASValue(false));
    case 0x28:
      return push(ASValue(std::nan("")));
    case 0x2A: {
      const ASValue v = stack_.empty() ? ASValue() : stack_.back();
      return push(v);
    }
    case 0x2B: {
      const ASValue y = pop();
      const ASValue x = pop();
      return push(y) && push(x);
    }
    case 0x2C: {
      if (!u30(&a)) return false;
      ASValue text;
      text.setString(abc_->stringAt(a));
      return push(text);
    }
    case 0x2D:
      if (!u30(&a)) return false;
      return push(ASValue(static_cast<double>(abc_->intAt(a))));
    case 0x1C:  // pushwith: a with scope, searched as the other scopes are
    case 0x30: {
      const ASValue v = pop();
      return pushScope(v.toObject());
    }
    case 0x2E:  // pushuint
      if (!u30(&a)) return false;
      return pushNumber(static_cast<double>(abc_->uintAt(a)));
    case 0x1F: {  // hasnext: the next member's name serves as the index; 0 after the last
      const ASValue index = pop();
      const ASValue object = pop();
      ASObject* o = object.toObject();
      if (!o) return pushNumber(0);
      ASValue name;
      bool more = false;
      if (index.isNumber() && !std::isnan(index.rawNumber())) {
        more = o->firstMember(&name) && !name.isUndefined();
      } else {
        // As hasnext2: a key the object advanced itself is the next index.
        ASValue key = index;
        more = o->nextMember(&key, &name);
        if (!(key == index)) name = key;
      }
      if (!more || name.isUndefined()) return pushNumber(0);
      return push(name);
    }
    case 0x32: {  // hasnext2
      if (!u30(&a) || !u30(&b)) return false;
      const ASValue object = reg(a);
      ASObject* o = object.toObject();
      if (!o) return push(ASValue(false));
      ASValue index = reg(b);
      ASValue name;
      bool more = false;
      if (index.isNumber() && !std::isnan(index.rawNumber())) {
        more = o->firstMember(&name) && !name.isUndefined();
      } else {
        // An object's own table advances the key itself and gives the current name out (so the
        // register takes the key: keeping the name would stop at the first of two members for
        // ever); arrays and weak dictionaries leave the key and give the next name out.
        const ASValue current = index;
        more = o->nextMember(&index, &name);
        if (!(index == current)) name = index;
        if (!more) name.setString("");
      }
      setReg(b, name);
      return push(ASValue(more));
    }
    case 0x40: {  // newfunction
      if (!u30(&a)) return false;
      AS3Function* method = abc_->method(a);
      ASValue value;
      if (!method) {
        value.setObject(nullptr);
        return push(value);
      }
      // The new function sees the scopes it was made in: the chain this method was given, then
      // its scope stack as it stands.
      ScopeChain scopes;
      if (outer_) scopes = *outer_;
      for (int i = 0; i < scope_.size(); ++i) scopes.push_back(scope_[i]);
      smart_ptr<ASObject> closure(new AS3Closure(player_, method, reg(0).toObject(), std::move(scopes)));
      value.setObject(closure.get());
      return push(value);
    }
    case 0x42: {  // construct
      if (!u30(&a)) return false;
      ASEnvironment env(player_, a + 1);
      ASValue classValue;
      if (!popCall(a, &env, &classValue)) return false;
      ASObject* object = classValue.toObject();
      if (!object || !object->is(kClassClass)) return push(ASValue());
      ASClass* cls = static_cast<ASClass*>(object);
      if (cls->initializationPending()) cls->initialize();
      smart_ptr<ASObject> instance(cls->createInstance(player_));
      if (!instance) return push(ASValue());
      cls->initializeInstance(instance.get());
      ASValue result;
      if (cls->constructor()) {
        call_method(&result, ASValue(cls->constructor()), &env, instance.get(), a, env.topIndex(), "constructor");
      }
      return afterCall(env) && push(ASValue(instance.get()));
    }
    case 0x45:
    case 0x4E: {  // callsuper, callsupervoid
      if (!u30(&a) || !u30(&b)) return false;
      ASEnvironment env(player_, b + 1);
      ASValue receiver;
      if (!popCall(b, &env, &receiver)) return false;
      ASValue method;
      ASValue result;
      if (superLookup(receiver, a, &method)) {
        call_method(&result, method, &env, receiver.toObject(), b, env.topIndex(), nameText(a).c_str());
      }
      if (!afterCall(env)) return false;
      return opcode == 0x4E || push(result);
    }
    case 0x49: {  // constructsuper
      if (!u30(&a)) return false;
      ASEnvironment env(player_, a + 1);
      ASValue receiver;
      if (!popCall(a, &env, &receiver)) return false;
      ASClass* owner = f_->ownerClass();
      ASClass* base = owner ? owner->base() : nullptr;
      if (base && base->constructor() && receiver.toObject()) {
        ASValue result;
        call_method(&result, ASValue(base->constructor()), &env, receiver.toObject(), a, env.topIndex(), "constructor");
      }
      return afterCall(env);
    }
    case 0x4A: {  // constructprop
      if (!u30(&a) || !u30(&b)) return false;
      ASEnvironment env(player_, b + 1);
      ASValue receiver;
      if (!popCall(b, &env, &receiver)) return false;
      ASValue property;
      getProperty(receiver, nameId(a), nameText(a), &property, false);
      ASObject* object = property.toObject();
      ASClass* cls = object && object->is(kClassClass) ? static_cast<ASClass*>(object) : nullptr;
      if (!property.isFunction()) cls = findClass(a);
      if (!cls) return push(ASValue());
      if (cls->initializationPending()) cls->initialize();
      ASPackage* package = cls->package();
      smart_ptr<ASObject> instance(
          player_->as3Engine().createObject(package ? package->name() : String(), cls->name()));
      if (!instance) return push(ASValue());
      ASValue result;
      call_method(&result, ASValue(static_cast<ASObject*>(cls)), &env, instance.get(), b, env.topIndex(), "constructor");
      if (!afterCall(env)) return false;
      return push(result.isUndefined() ? ASValue(instance.get()) : result);
    }
    case 0x55: {  // newobject
      if (!u30(&a)) return false;
      if (static_cast<int64_t>(a) * 2 > stack_.size()) return fail("newobject takes more values than the stack holds");
      smart_ptr<ASObject> object(new ASObject(player_));
      object->reserveMembers(a);
      const int base = stack_.size() - a * 2;
      for (int i = stack_.size() - 2; i >= base; i -= 2) {
        const ASValue& key = stack_[i];
        const StringI name(key.isString() ? key.toString() : String());
        const int standard = getStandardMember(name);
        if (standard >= 0 && object->setStandardMember(standard, stack_[i + 1])) continue;
        object->setMember(name, stack_[i + 1]);
      }
      stack_.resize(base);
      return push(ASValue(object.get()));
    }
    case 0x56: {  // newarray
      if (!u30(&a)) return false;
      if (a > stack_.size()) return fail("newarray takes more values than the stack holds");
      const int base = stack_.size() - a;
      smart_ptr<ASArray> array(createArray(player_));
      if (array) {
        for (int i = base; i < stack_.size(); ++i) array->push(stack_[i]);
      }
      stack_.resize(base);
      ASValue value;
      value.setObject(array.get());
      return push(value);
    }
    case 0x57: {  // newactivation
      const int slots = f_->activationSlots > 32 ? f_->activationSlots : 32;
      smart_ptr<ASObject> scope(new ScriptScope(player_, slots, f_));
      return push(ASValue(scope.get()));
    }
    case 0x58: {  // newclass
      if (!u30(&a)) return false;
      pop();
      ASClass* cls = abc_->classAt(a);
      if (!cls && abc_->instance(a)) cls = abc_->findClass(abc_->instance(a)->name, true);
      if (cls && cls->initializationPending()) cls->initialize();
      ASValue value;
      value.setObject(cls);
      return push(value);
    }
    case 0x5A: {  // newcatch
      if (!u30(&a)) return false;
      ASValue value;
      value.setObject(nullptr);
      for (int i = scope_.size() - 1; i >= 0; --i) {
        if (scope_[i] && scope_[i]->is(kClassScriptScope)) {
          value.setObject(scope_[i].get());
          break;
        }
      }
      return push(value);
    }
    case 0x5F: {  // finddef: the definition in the name's package, past every scope
      if (!u30(&a)) return false;
      ASValue holder;
      findDefinition(a, &holder);
      return push(holder);
    }
    case 0x5D:
    case 0x5E: {
      if (!u30(&a)) return false;
      if (runtimeName(a)) pop();
      ASValue holder;
      findProperty(a, &holder);
      return push(holder);
    }
    case 0x60: {  // getlex
      if (!u30(&a)) return false;
      ASValue holder;
      findProperty(a, &holder);
      ASValue value;
      getProperty(holder, nameId(a), nameText(a), &value, true);
      return push(value);
    }
    case 0x61:
    case 0x68: {  // setproperty, initproperty
      if (!u30(&a)) return false;
      const ASValue value = pop();
      ASValue key;
      const bool runtime = runtimeName(a);
      if (runtime) key = pop();
      const ASValue object = pop();
      ASObject* o = object.toObject();
      if (!o) return true;
      if (!runtime) {
        o->setMemberBySlot(nameId(a), asName(nameText(a)), value);
      } else if (key.isString()) {
        o->setMemberBySlot(-1, asName(key.toString()), value);
      } else if (key.isObject() || (key.isNumber() && !std::isnan(key.rawNumber()))) {
        o->setMemberByKey(key, value);
      }
      return true;
    }
    case 0x64: {  // getglobalscope: the outermost scope, a closure's from its maker
      ASValue value;
      value.setObject(globalScope());
      return push(value);
    }
    case 0x65: {
      if (!u8(&a)) return false;
      ASValue value;
      value.setObject(a < scope_.size() ? scope_[a].get() : nullptr);
      return push(value);
    }
    case 0x66: {  // getproperty
      if (!u30(&a)) return false;
      ASValue value;
      if (runtimeName(a)) {
        const ASValue key = pop();
        const ASValue object = pop();
        getByValue(object, key, &value);
      } else {
        const ASValue object = pop();
        getProperty(object, nameId(a), nameText(a), &value, true);
      }
      return push(value);
    }
    case 0x6A: {  // deleteproperty
      if (!u30(&a)) return false;
      ASValue key;
      const bool runtime = runtimeName(a);
      if (runtime) key = pop();
      const ASValue object = pop();
      ASObject* o = object.toObject();
      bool deleted = false;
      if (o) {
        if (!runtime) {
          deleted = o->deleteMember(asName(nameText(a)));
        } else if (key.isString()) {
          deleted = o->deleteMember(asName(key.toString()));
        } else {
          deleted = o->deleteMemberByKey(key);
        }
      }
      return push(ASValue(deleted));
    }
    case 0x6C: {  // getslot
      if (!u30(&a)) return false;
      const ASValue object = pop();
      ASValue value;
      if (ASObject* o = object.toObject()) o->getSlotValue(a, &value);
      return push(value);
    }
    case 0x6D: {  // setslot
      if (!u30(&a)) return false;
      const ASValue value = pop();
      const ASValue object = pop();
      if (ASObject* o = object.toObject()) o->setSlotValue(a, value);
      return true;
    }
    case 0x6E: {  // getglobalslot
      if (!u30(&a)) return false;
      ASValue value;
      if (ASObject* global = globalScope()) global->getSlotValue(a, &value);
      return push(value);
    }
    case 0x6F: {  // setglobalslot
      if (!u30(&a)) return false;
      const ASValue value = pop();
      if (ASObject* global = globalScope()) global->setSlotValue(a, value);
      return true;
    }
    case 0x70: {  // convert_s: null and undefined become "null" and "undefined"
      ASValue& v = top();
      if (v.isUndefined()) {
        v.setString("undefined");
      } else if (v.isNull()) {
        v.setString("null");
      } else if (!v.isString()) {
        v.setString(v.convertToString());
      }
      return true;
    }
    case 0x71:
    case 0x72: {  // esc_xelem, esc_xattr
      ASValue& v = top();
      v.setString(escapeXml(v, opcode == 0x72));
      return true;
    }
    case 0x77:  // convert_o: an object stays; null and undefined throw a TypeError
      if (top().isUndefined() || top().isNull()) {
        pop();
        return raise(ASValue("TypeError: Error #1009: Cannot access a property or method of a null object reference."));
      }
      return true;
    case 0x78:  // checkfilter: only XML values take the filter operator, and the player has none
      pop();
      return raise(ASValue("TypeError: Error #1123: Filter operator not supported on this type."));
    case 0x81:  // coerce_b
    case 0x83:  // coerce_i
    case 0x84:  // coerce_d
    case 0x88:  // coerce_u
      if (opcode == 0x81) {
        top().setBool(top().toBool());
      } else if (opcode == 0x83) {
        top().setNumber(toInt32(top()));
      } else if (opcode == 0x84) {
        top().setNumber(top().toNumber());
      } else {
        top().setNumber(toUint32(top()));
      }
      return true;
    case 0x89:  // coerce_o: undefined becomes null, anything else stays
      if (top().isUndefined()) top().setObject(nullptr);
      return true;
    case 0x74:
      top().setNumber(toUint32(top()));
      return true;
    case 0x76:
      top().setBool(top().toBool());
      return true;
    case 0x80:  // coerce
      return u30(&a);
    case 0x85: {  // coerce_s
      ASValue& v = top();
      if (v.isUndefined()) {
        v.setString("undefined");
      } else if (v.isNull()) {
        v.setString("null");
      } else if (!v.isString()) {
        v.setString(v.convertToString());
      }
      return true;
    }
    case 0x86: {  // astype: the class named by the operand; Haxe's trace casts its arguments with it
      if (!u30(&a)) return false;
      ASValue& v = top();
      if (!isInstance(v, findClass(a))) v.setObject(nullptr);
      return true;
    }
    case 0x87:
    case 0xB3: {  // astypelate, istypelate
      const ASValue classValue = pop();
      ASObject* object = classValue.toObject();
      ASClass* cls = object && object->is(kClassClass) ? static_cast<ASClass*>(object) : nullptr;
      ASValue& v = top();
      const bool instance = isInstance(v, cls);
      if (opcode == 0xB3) {
        v.setBool(instance);
      } else if (!instance) {
        v.setObject(nullptr);
      }
      return true;
    }
    case 0x90:
      top().setNumber(-top().toNumber());
      return true;
    case 0x92:
    case 0x94: {  // inclocal, declocal
      if (!u30(&a)) return false;
      if (a < registers_.size()) {
        ASValue& r = registers_[a];
        r.setNumber(r.toNumber() + (opcode == 0x92 ? 1 : -1));
      }
      return true;
    }
    case 0xC0:
    case 0xC1:
    case 0xC4:  // increment_i, decrement_i, negate_i: 32-bit integers that wrap
      top().setNumber(wrappedInt(opcode, toInt32(top()), 0));
      return true;
    case 0xC5:
    case 0xC6:
    case 0xC7: {  // add_i, subtract_i, multiply_i; Haxe's printing of objects and arrays subtracts
      const int32_t y = toInt32(pop());
      const int32_t x = toInt32(pop());
      return pushNumber(wrappedInt(opcode, x, y));
    }
    case 0x95: {  // typeof: Haxe's string conversion asks it of every value that is not an object or array
      ASValue& v = top();
      const char* type = "object";
      if (v.isUndefined()) {
        type = "undefined";
      } else if (v.isBool()) {
        type = "boolean";
      } else if (v.isNumber()) {
        type = "number";
      } else if (v.isString()) {
        type = "string";
      } else if (v.kind() == ASValue::kBoundMethod) {
        type = "function";
      } else if (ASObject* object = v.toObject()) {
        type = object->typeOf();
      }
      v.setString(type);
      return true;
    }
    case 0x96:
      top().setBool(!top().toBool());
      return true;
    case 0x97:
      top().setNumber(~toInt32(top()));
      return true;
    case 0xA0: {  // add of anything but two numbers (the main loop adds those)
      const ASValue y = pop();
      ASValue x = pop();
      if (!x.isString() && !y.isString()) return pushNumber(x.toNumber() + y.toNumber());
      // The sum is built in the left operand's text, which is taken rather than copied.
      String text = x.takeConvertedString();
      if (y.isString()) {
        text += y.toString();
      } else {
        text += y.convertToString();
      }
      ASValue sum;
      sum.setString(static_cast<String&&>(text));
      return pushTaken(sum);
    }
    case 0xA5:
    case 0xA6:
    case 0xA8:
    case 0xA9:
    case 0xAA: {
      const int32_t y = toInt32(pop());
      const int32_t x = toInt32(pop());
      int32_t r = 0;
      const int count = y & 0xFF;
      switch (opcode) {
        case 0xA5:
          r = count >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(x) << count);
          break;
        case 0xA6:
          r = x >> (count >= 32 ? 31 : count);
          break;
        case 0xA8:
          r = x & y;
          break;
        case 0xA9:
          r = x | y;
          break;
        default:
          r = x ^ y;
          break;
      }
      return push(ASValue(static_cast<double>(r)));
    }
    case 0xA7: {  // urshift: the left operand taken unsigned, shifted by the low 5 bits of the count
      const int32_t y = toInt32(pop());
      const uint32_t x = static_cast<uint32_t>(toUint32(pop()));
      return pushNumber(static_cast<double>(x >> (y & 31)));
    }
    case 0xAC: {  // strictequals
      const ASValue y = pop();
      const ASValue x = pop();
      return push(ASValue(strictEquals(x, y)));
    }
    case 0xB1: {  // instanceof: the value below is an instance of the class on top
      const ASValue typeValue = pop();
      ASObject* object = typeValue.toObject();
      ASClass* cls = object && object->is(kClassClass) ? static_cast<ASClass*>(object) : nullptr;
      ASValue& v = top();
      bool instance = cls ? isInstance(v, cls) : false;
      if (!cls && object && v.toObject()) instance = v.toObject()->instanceOf(object);
      v.setBool(instance);
      return true;
    }
    case 0xB2: {  // istype: the class named by the operand
      if (!u30(&a)) return false;
      ASValue& v = top();
      v.setBool(isInstance(v, findClass(a)));
      return true;
    }
    case 0xB4: {  // in: whether the object on top has the member named below it
      const ASValue object = pop();
      const ASValue name = pop();
      ASObject* o = object.toObject();
      bool has = false;
      if (o && name.isString()) {
        has = o->hasMemberBySlot(-1, asName(name.toString()));
      } else if (o && !name.isUndefined()) {
        ASValue ignored;
        has = o->getMemberByKey(name, &ignored);
      }
      return push(ASValue(has));
    }
    case 0xAB: {
      const ASValue y = pop();
      const ASValue x = pop();
      return push(ASValue(x == y));
    }
    case 0xC3:  // declocal_i
      if (!u30(&a)) return false;
      if (a < registers_.size()) {
        ASValue& r = registers_[a];
        r.setNumber(wrappedInt(0xC1, toInt32(r), 0));
      }
      return true;
    case 0xEF:
      return u8(&a) && u30(&a) && u8(&a) && u30(&a);
    case 0xF0:
    case 0xF1:
      return u30(&a);
    default:
      logMsg("TODO opcode 0x%02X\n", opcode);
      return false;
  }
}

}  // namespace as3_internal

}  // namespace flinta
