#include "libs/flinta/as3_function.h"

#include "libs/flinta/builtin_tables.h"

namespace flinta {

AS3Function::AS3Function(Player* player, abc_def* abc, int methodIndex)
    : ASFunction(player), abc_(abc), methodIndex_(methodIndex) {}

bool AS3Function::getMember(const StringI& name, ASValue* out) { return ASFunction::getMember(name, out); }


}  // namespace flinta
