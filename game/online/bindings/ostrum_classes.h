#pragma once

// "Online.Ostrum": OstrumConst, the JSON event dispatcher class, CrmAction with the CRM manager's
// action event ids and CrmManager, through which the menus fire campaign point cuts and hear the
// manager's actions.

#include <json/value.h>

#include <cstdint>
#include <string>

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/script_listeners.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class ASPackage;
class Player;
}  // namespace flinta

// The online client's CRM manager as the bindings reach it: its action events and its point cuts.
class CrmBindingManager : public JsonDispatcher {
 public:
  virtual void TriggerPointCut(const std::string& pointCut, int32_t time, const Json::Value& parameters) = 0;
};

// Until the remote configuration and campaigns land there is no CRM manager: point cuts are
// logged and kept as the last one, and no action event is ever dispatched but by its owner.
class CrmBindingUntilCampaigns : public CrmBindingManager {
 public:
  void TriggerPointCut(const std::string& pointCut, int32_t time, const Json::Value& parameters) override;
  struct PointCut {
    std::string name;
    int32_t time = 0;
    Json::Value parameters;
    int count = 0;
  };
  const PointCut& GetLastPointCut() const { return last_; }

 private:
  PointCut last_;
};

// The process's CRM manager, made on first use and never deleted.
CrmBindingManager& GetCrmBindingManager();

extern const NativeKind kJsonDispatcherKind;
extern const NativeKind kCrmActionKind;
extern const NativeKind kCrmManagerKind;

flinta::smart_ptr<flinta::ASPackage> BuildOnlineOstrumPackage(flinta::Player* player);
