// The property and call machinery of the ActionScript 3 interpreter: reads of names on a value and
// on the scopes, the property instructions with their member sites, the call instructions with
// their call sites, and the handlers of thrown values.

#include <cstdint>
#include <typeinfo>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_interpreter_internal.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace as3_internal {

namespace {

// Whether the object is a plain ASObject: its type's record is compared by address (one record a
// type in this program), not by the name comparison type_info's equality may fall back on.
bool isPlainObject(const ASObject& object) { return &typeid(object) == &typeid(ASObject); }

// Whether a read of the member through getMemberBySlot found it among the object's own members
// and nothing else can answer for the name before them: a plain object (no standard members, no
// slots) with such an own member and no entry in the built-in table of every object.
bool readsOwnMember(ASObject* object, const StringI& name) {
  if (!isPlainObject(*object) || object->hasSlotLayout() || !object->hasOwnMember(name)) return false;
  ASValue builtin;
  return !getBuiltinMember(kBuiltinObject, name, &builtin);
}

}  // namespace

void Interpreter::getProperty(const ASValue& object, int id, const String& name, ASValue* out, bool bind) {
  out->setUndefined();
  if (ASObject* o = object.toObject()) {
    if (!o->getMemberBySlot(id, asName(name), out)) return;
    if (out->isProperty()) {
      ASValue value;
      out->getPropertyValue(&value);
      *out = value;
    }
    if (bind) {
      ASObject* member = out->toObject();
      if (member && member->is(kClassAS3Function)) out->setBoundMethod(member, o);
    }
    return;
  }
  if (object.isUndefined() || object.isNull()) return;
  object.getMember(asName(name), out);
}

void Interpreter::findProperty(int mn, ASValue* out) {
  const int id = nameId(mn);
  const String& name = nameText(mn);
  for (int i = scope_.size() - 1; i >= 0; --i) {
    ASObject* o = scope_[i].get();
    if (o && o->hasMemberBySlot(id, asName(name))) {
      out->setObject(o);
      return;
    }
  }
  if (outer_) {
    for (auto it = outer_->rbegin(); it != outer_->rend(); ++it) {
      ASObject* o = it->get();
      if (o && o->hasMemberBySlot(id, asName(name))) {
        out->setObject(o);
        return;
      }
    }
  }
  findDefinition(mn, out);
}

void Interpreter::findDefinition(int mn, ASValue* out) {
  const String& name = nameText(mn);
  AS3Engine& engine = player_->as3Engine();
  if (ASPackage* package = engine.getPackage(abc_->namespaceName(mn), false)) {
    if (ASClass* cls = package->getClass(name, true)) {
      out->setObject(cls);
      return;
    }
    if (package->hasValue(name)) {
      out->setObject(package);
      return;
    }
  }
  out->setObject(nullptr);
}

bool Interpreter::popCall(int argc, ASEnvironment* env, ASValue* receiver) {
  if (argc < 0 || argc + 1 > stack_.size()) return fail("a call takes more values than the stack holds");
  const int base = stack_.size() - argc - 1;
  *receiver = stack_[base];
  env->push(*receiver);
  for (int i = stack_.size() - 1; i > base; --i) env->push(stack_[i]);
  stack_.resize(base);
  return true;
}

bool Interpreter::handle(const ASValue& thrown, int position) {
  for (const except_info& e : f_->exceptions) {
    if (position < e.from || position > e.to) continue;
    // Type 0 (any type) catches every value, numbers and strings included.
    if (e.type > 0 && !isInstance(thrown, findClass(e.type))) continue;
    if (e.target < 0 || e.target >= length_) {
      fail("an exception handler lies outside the code");
      done_ = true;
      return true;
    }
    stack_.clear();
    scope_.clear();
    push(thrown);
    pc_ = e.target;
    return true;
  }
  return false;
}

bool Interpreter::callProperty(uint8_t opcode, uint32_t site) {
  int a = 0;
  int b = 0;
  CallSite* cache = site ? &prepared_->calls[site] : nullptr;
  if (cache) {
    a = cache->nameIndex;
    b = cache->argCount;
    pc_ = cache->next;
  } else {
    if (!u30(&a) || !u30(&b)) return false;
    if (runtimeName(a)) return fail("a run-time name in a call");
  }
  if (b + 1 > stack_.size()) return fail("a call takes more values than the stack holds");
  const int base = stack_.size() - b - 1;
  ASObject* receiver = stack_[base].toObject();
  ASValue property;
  getProperty(stack_[base], nameId(a), nameText(a), &property, false);
  // A bytecode method runs straight on the arguments where they lie: no environment is built.
  if (ASObject* callee = property.toObject(); callee && callee->is(kClassAS3Function)) {
    auto* method = static_cast<AS3Function*>(callee);
    if (!method->nativeReplacement() && method->hasBody) {
      if (cache && receiver && readsOwnMember(receiver, asName(nameText(a)))) {
        cache->receiver = receiver;
        cache->memberChanges = receiver->memberChanges();
        cache->tableChanges = builtinTableChanges();
        cache->method = method;
        cache->name = nameText(a).c_str();
      }
      return callDirect(method, opcode, base, b, nameText(a).c_str());
    }
  }
  return callPropertyGeneral(opcode, a, b, property);
}

void Interpreter::rememberStandardMember(MemberSite* cache, const ASObject& object) const {
  cache->standardLayout = object.slotLayout();
  cache->standardId = object.standardMemberAt(nameId(cache->nameIndex), asName(nameText(cache->nameIndex)));
  cache->standardType = typeKeyOf(object);
  const StandardAccessor* accessor = cache->standardId >= 0 ? object.standardAccessor(cache->standardId) : nullptr;
  cache->get = accessor ? accessor->get : nullptr;
  cache->set = accessor ? accessor->set : nullptr;
  cache->plainValue = accessor && accessor->plainValue;
}

bool Interpreter::readProperty(uint32_t site) {
  if (!site) return step(0x66);
  MemberSite& cache = prepared_->members[site];
  pc_ = cache.next;
  const int a = cache.nameIndex;
  const ASValue object = pop();
  ASValue value;
  ASObject* o = object.toObject();
  if (o && cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
      cache.tableChanges == builtinTableChanges() && !cache.value->isProperty()) {
    value = *cache.value;
    ASObject* member = value.toObject();
    if (member && member->is(kClassAS3Function)) value.setBoundMethod(member, o);
    return push(value);
  }
  if (o && cache.get && cache.standardType == typeKeyOf(*o) && cache.standardLayout == o->slotLayout() &&
      cache.get(o, &value) && !value.isProperty()) {
    ASObject* member = value.toObject();
    if (member && member->is(kClassAS3Function)) value.setBoundMethod(member, o);
    return push(value);
  }
  if (o && cache.standardId >= 0 && cache.standardLayout == o->slotLayout() &&
      o->getStandardMember(cache.standardId, &value) && !value.isProperty()) {
    ASObject* member = value.toObject();
    if (member && member->is(kClassAS3Function)) value.setBoundMethod(member, o);
    return push(value);
  }
  getProperty(object, nameId(a), nameText(a), &value, true);
  if (o && !isPlainObject(*o)) rememberStandardMember(&cache, *o);
  if (o && readsOwnMember(o, asName(nameText(a)))) {
    cache.receiver = o;
    cache.memberMoves = o->memberMoves();
    cache.tableChanges = builtinTableChanges();
    cache.value = o->ownMember(asName(nameText(a)));
  }
  return push(value);
}

bool Interpreter::writeProperty(uint8_t opcode, uint32_t site) {
  if (!site) return step(opcode);
  MemberSite& cache = prepared_->members[site];
  pc_ = cache.next;
  const int a = cache.nameIndex;
  const ASValue value = pop();
  const ASValue object = pop();
  ASObject* o = object.toObject();
  if (!o) return true;
  if (cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
      !cache.value->isProperty() && !(cache.value->flags() & kReadOnly)) {
    o->storeOwnMember(cache.value, value);
    return true;
  }
  if (cache.set && cache.standardType == typeKeyOf(*o) && cache.standardLayout == o->slotLayout() &&
      cache.set(o, value)) {
    return true;
  }
  if (cache.standardId >= 0 && cache.standardLayout == o->slotLayout() &&
      o->setStandardMember(cache.standardId, value)) {
    return true;
  }
  o->setMemberBySlot(nameId(a), asName(nameText(a)), value);
  if (!isPlainObject(*o)) rememberStandardMember(&cache, *o);
  // A plain object stores over its own member by name alone (no standard members, no slots).
  if (isPlainObject(*o) && !o->hasSlotLayout()) {
    if (const ASValue* member = o->ownMember(asName(nameText(a)))) {
      cache.receiver = o;
      cache.memberMoves = o->memberMoves();
      cache.value = member;
    }
  }
  return true;
}

bool Interpreter::callPropertyGeneral(uint8_t opcode, int a, int b, const ASValue& property) {
  ASEnvironment env(player_, b + 1);
  ASValue receiver;
  if (!popCall(b, &env, &receiver)) return false;
  ASValue result;
  ASObject* callee = property.toObject();
  if (callee && callee->is(kClassClass) && static_cast<ASClass*>(callee)->name() == nameText(a)) {
    ASClass* cls = static_cast<ASClass*>(callee);
    if (cls->isNative() || cls->isConversion() || !cls->hasInstanceInfo()) {
      call_method(&result, property, &env, receiver.toObject(), b, env.topIndex(), nameText(a).c_str());
    } else {
      const ASValue first = b > 0 ? env.bottom(env.topIndex()) : ASValue();
      if (isInstance(first, cls)) {
        result = first;
      } else {
        result.setObject(nullptr);
      }
    }
  } else if ((receiver.kind() == ASValue::kBoundMethod || receiver.isFunction()) && nameText(a) == "call" &&
             (!property.isFunction() || receiver.kind() == ASValue::kBoundMethod ||
              receiver.toObject()->is(kClassAS3Function))) {
    // "call" of a function value: the first argument is the would-be this, dropped for a
    // bound method; the rest are the arguments.
    ASValue::BoundMethod bound;
    ASObject* self = receiver.getBoundMethod(&bound) ? bound.thisObject : env.bottom(env.topIndex()).toObject();
    const int rest = b > 0 ? b - 1 : 0;
    call_method(&result, receiver, &env, self, rest, env.topIndex() - (b > 0 ? 1 : 0), "call");
  } else {
    const bool primitive = receiver.isBool() || receiver.isNumber() || receiver.isString();
    ASObject* self = opcode == 0x4C ? nullptr : receiver.toObject();
    call_method(&result, property, &env, self, b, env.topIndex(), nameText(a).c_str(),
                primitive && opcode != 0x4C ? &receiver : nullptr);
  }
  if (!afterCall(env)) return false;
  return opcode == 0x4F || push(result);
}

bool Interpreter::callValue() {
  int a = 0;
  if (!u30(&a)) return false;
  if (a + 2 > stack_.size()) return fail("a call takes more values than the stack holds");
  ASEnvironment env(player_, a + 1);
  ASValue receiver;
  if (!popCall(a, &env, &receiver)) return false;
  const ASValue function = pop();
  ASValue result;
  // A bound method as the receiver is seen by the built-in "call" of functions.
  call_method(&result, function, &env, receiver.toObject(), a, env.topIndex(), "call",
              receiver.kind() == ASValue::kBoundMethod ? &receiver : nullptr);
  return afterCall(env) && push(result);
}

}  // namespace as3_internal

}  // namespace flinta
