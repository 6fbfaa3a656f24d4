#pragma once

// The ActionScript array of both languages: values kept in one contiguous list, indexed by plain
// integers (names made only of decimal digits reach the same elements), with "length" as the
// element count. Native code fills arrays through createArray and push.

#include "libs/flinta/as_object.h"

namespace flinta {

class ASClass;

inline constexpr int kClassArray = 19;

class ASArray : public ASObject {
 public:
  explicit ASArray(Player* player) : ASObject(player) {}
  ~ASArray() override;

  bool is(int classId) const override { return classId == kClassArray || ASObject::is(classId); }
  // The elements' full string conversions separated by ",".
  String toString() override;
  // "length" reads as the element count and has no setter.
  bool getStandardMember(int memberId, ASValue* out) override;
  // Own members first, then a digits-only name as an element index.
  bool getMember(const StringI& name, ASValue* out) override;
  // A digits-only name stores an element; any other name an ordinary member.
  bool setMember(const StringI& name, const ASValue& value) override;
  // The key as an integer index only: no fallback to named members.
  bool getMemberByKey(const ASValue& key, ASValue* out) override;
  bool setMemberByKey(const ASValue& key, const ASValue& value) override;
  // Own enumerable names, then the indexes as numbers.
  void enumerateMembers(array<ASValue>* names) override;
  // Enumeration by names: the indexes as decimal text first, then the own members.
  bool firstMember(ASValue* out) override;
  bool nextMember(ASValue* key, ASValue* out) override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  // Arrays grow to at most this many elements; a larger size is refused (false, logged).
  static constexpr int64_t kMaxElements = int64_t{1} << 24;

  int size() const { return elements_.size(); }
  // False when the array is at its limit or memory ran out.
  bool push(const ASValue& value);
  // Puts the methods of arrays ("push", "sort" ...) into the arrays' built-in method table, which
  // array member reads consult before own members (filled at start-up with the other tables).
  static void fillBuiltinTable();
  // False outside 0 .. size() - 1.
  bool getAt(int index, ASValue* out) const;
  // False for a negative index; an index at or past the end grows the array (new elements
  // undefined) first. The value's attribute byte is copied with it.
  bool setAt(int64_t index, const ASValue& value);
  // Grows (or shrinks) to count elements, new ones undefined; false beyond kMaxElements.
  bool resize(int64_t count);
  array<ASValue>& elements() { return elements_; }

  // The ActionScript 3 class "Array" of the top-level package: instances are native arrays and
  // the constructor body is init.
  static ASClass* createClass(Player* player);
  static ASObject* newOp(Player* player);
  // The constructor body, this = the new array: one number argument (not NaN) is a count of
  // undefined elements, any other single argument the only element; the interpreter's stack form
  // (count -1, first index -1) takes a count and that many values off the stack; otherwise the
  // arguments in order.
  static void init(const FunctionCall& call);

 private:
  String stringCache_;
  array<ASValue> elements_;
  // Set while the array converts itself to text: met again inside, it gives empty text.
  bool converting_ = false;
};

// The ActionScript 2 "Array" global: a native function that makes a native array, runs init on
// it and answers it; it carries the five sort flags. The global object installs it.
ASObject* createArrayConstructor(Player* player);

// An empty array: in ActionScript 3 mode an instance of the engine's "Array" class (null when
// that instance is not an array), else a native array.
ASArray* createArray(Player* player);

}  // namespace flinta
