#include "libs/wux1.1/src/wux.h"

namespace wux {

int32_t WuxEngine::GetGroupIndex(const char*) { return -1; }
int32_t WuxEngine::SetGroup(int32_t, const GroupDescription&) { return -1; }
int32_t WuxEngine::AddGroup(const GroupDescription&) { return -1; }
int32_t WuxEngine::GetPriorityBankIndex(const char*) { return -1; }
int32_t WuxEngine::SetPriorityBank(int32_t, const PriorityBankDescription&) { return -1; }
int32_t WuxEngine::AddPriorityBank(const PriorityBankDescription&) { return -1; }

}  // namespace wux
