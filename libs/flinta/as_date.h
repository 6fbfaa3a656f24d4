#pragma once

// The ActionScript 2 Date: the local date and time at which the object was made, to the second,
// read through ten getters. No setters, no UTC forms, no parsing.

#include <cstdint>

#include "libs/flinta/as_object.h"

namespace flinta {

inline constexpr int kClassDate = 35;

class ASDate : public ASObject {
 public:
  // A Date of the given seconds since 1970 with its ten getters as members.
  ASDate(Player* player, int64_t seconds);
  bool is(int classId) const override { return classId == kClassDate || ASObject::is(classId); }
  int64_t time() const { return time_; }

 private:
  int64_t time_;
};

// The global "Date": a Date of the current time; arguments are not supported (logged).
void dateConstructor(const FunctionCall& call);

}  // namespace flinta
