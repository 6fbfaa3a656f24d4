#include "libs/flinta/as_date.h"

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/log.h"
#include "libs/flinta/system.h"

namespace flinta {
namespace {

// The calendar fields of a Date's this in local time; false when this is not a Date.
bool fieldsOf(const FunctionCall& call, LocalTime* out) {
  if (!call.thisObject || !call.thisObject->is(kClassDate)) return false;
  // The whole 64-bit time goes to the calendar, so dates after 2038 stay right.
  *out = localTime(static_cast<ASDate*>(call.thisObject)->time());
  return true;
}

template <int LocalTime::*field>
void getter(const FunctionCall& call) {
  LocalTime fields{};
  if (fieldsOf(call, &fields)) call.result->setNumber(fields.*field);
}

void getTime(const FunctionCall& call) {
  if (!call.thisObject || !call.thisObject->is(kClassDate)) return;
  call.result->setNumber(static_cast<double>(static_cast<ASDate*>(call.thisObject)->time() * 1000));
}

struct Method {
  const char* name;
  NativeCallback callback;
};

const Method kMethods[] = {
    {"getDate", getter<&LocalTime::dayOfMonth>},
    {"getDay", getter<&LocalTime::dayOfWeek>},
    {"getFullYear", getter<&LocalTime::fullYear>},
    {"getHours", getter<&LocalTime::hour>},
    {"getMilliseconds", getter<&LocalTime::milliseconds>},
    {"getMinutes", getter<&LocalTime::minutes>},
    {"getMonth", getter<&LocalTime::month>},
    {"getSeconds", getter<&LocalTime::seconds>},
    {"getTime", getTime},
    {"getYear", getter<&LocalTime::yearsSince1900>},
};

}  // namespace

ASDate::ASDate(Player* player, int64_t seconds) : ASObject(player), time_(seconds) {
  for (const Method& method : kMethods) {
    ASValue function;
    function.setCppFunction(method.callback);
    builtinMember(StringI(method.name), function);
  }
}

void dateConstructor(const FunctionCall& call) {
  if (call.argCount >= 1) logError("Additional parameters are not supported yet\n");
  setNewObjectResult(call, new ASDate(callPlayer(call), currentTime()));
}

}  // namespace flinta
