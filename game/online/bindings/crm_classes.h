#pragma once

// The CRM in-app offer classes of "Online.MA2": CrmIapManager, CrmIapPack, CrmIapBillingMethod and
// CrmIapPromo.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

// Sets the call's result to a new CrmIapManager around the running offer manager (invalid while
// there is none).
void SetIapManagerResult(const flinta::FunctionCall& call);

flinta::smart_ptr<flinta::ASClass> CreateCrmIapManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateCrmIapPackClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateCrmIapBillingMethodClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateCrmIapPromoClass(flinta::Player* player);

}  // namespace kovo::online_bindings
