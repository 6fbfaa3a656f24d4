#pragma once

// Text formats: plain objects that carry formatting between scripts and text fields; everything
// lives in ordinary members ("font", "size", "color", "align" ...).

#include "libs/flinta/as_object.h"

namespace flinta {

inline constexpr int kClassTextFormat = 39;

class ASTextFormat : public ASObject {
 public:
  using ASObject::ASObject;
  bool is(int classId) const override { return classId == kClassTextFormat || ASObject::is(classId); }
};

// The global "TextFormat": argument i sets the i-th of its thirteen member names.
void textFormatConstructor(const FunctionCall& call);

}  // namespace flinta
