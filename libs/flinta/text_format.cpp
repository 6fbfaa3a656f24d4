/*
 * Builds the object for a script's TextFormat call by storing each argument in the member whose
 * name has the same position in a table.
 */
#include "libs/flinta/text_format.h"

#include "libs/flinta/as2_globals.h"

namespace flinta {
namespace {

// The constructor's parameters in argument order.
const char* const kParameterNames[] = {
    "font", "size", "color", "bold", "italic", "underline", "url",
    "target", "align", "leftMargin", "rightMargin", "indent", "leading",
};
constexpr int kParameterCount = sizeof kParameterNames / sizeof kParameterNames[0];

}  // namespace

void textFormatConstructor(const FunctionCall& call) {
  smart_ptr<ASTextFormat> format = new ASTextFormat(callPlayer(call));
  // Missing arguments leave their members untouched, and a fourteenth is ignored.
  const int count = call.argCount < kParameterCount ? call.argCount : kParameterCount;
  for (int i = 0; i < count; ++i) {
    const StringI name(kParameterNames[i]);
    // A name the standard members don't take becomes an ordinary member.
    if (!setStandardMemberByName(format.get(), name, call.arg(i))) format->setMember(name, call.arg(i));
  }
  call.result->setObject(format.get());
}

}  // namespace flinta
