#pragma once

// flash.utils' Dictionary: members keyed by any value. With weak keys, object keys are held
// weakly and an entry goes with its key; without, an object key is named by its address and held
// while its entry exists.

#include <cstdint>

#include "libs/flinta/as_object.h"
#include "libs/flinta/hash.h"

namespace flinta {

class ASDictionary : public ASObject {
 public:
  struct WeakItem {
    weak_ptr<ASObject> key;
    ASValue value;
  };

  ASDictionary(Player* player, bool weakKeys);
  ~ASDictionary() override;

  bool getMemberByKey(const ASValue& key, ASValue* out) override;
  bool setMemberByKey(const ASValue& key, const ASValue& value) override;
  bool deleteMemberByKey(const ASValue& key) override;
  // With weak keys: the live key objects in table order; the next name after the last is null,
  // and a key that is not in the table gives nothing.
  bool firstMember(ASValue* out) override;
  bool nextMember(ASValue* key, ASValue* out) override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  bool weakKeys() const { return weakKeys_; }
  void setWeakKeys(bool weak) { weakKeys_ = weak; }
  // Entries of the weak table, live or not.
  int weakEntryCount() const { return weakTable_ ? weakTable_->size() : 0; }

  // The member name of an object key without weak keys: its full address in hexadecimal.
  static String keyName(const void* object);

 private:
  using WeakTable = hash<const ASObject*, WeakItem>;
  WeakTable* weakTable_ = nullptr;
  // The object keys of the plain members, held while their entries exist.
  hash<const ASObject*, smart_ptr<ASObject>> heldKeys_;
  bool weakKeys_;
};

// The clock of getTimer: milliseconds since the first call in the process, from the low 32 bits
// of the two readings.
double getTimerMilliseconds();

}  // namespace flinta
