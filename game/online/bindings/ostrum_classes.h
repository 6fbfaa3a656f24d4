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

namespace ostrum {
class CrmManager;
}  // namespace ostrum

namespace flinta {
class ASPackage;
class Player;
}  // namespace flinta

// The online client's CRM manager as the bindings reach it: its action events and its point cuts.
class CrmBindingManager : public JsonDispatcher {
 public:
  virtual void TriggerPointCut(const std::string& pointCut, int32_t time, const Json::Value& parameters) = 0;
};

// The online client's campaign manager: point cuts go to it (the last one kept, for the log), and
// its action events are dispatched again here, to the scripts' listeners.
class CrmBindingOfManager : public CrmBindingManager {
 public:
  // Null: the process's campaign manager. Listens to its action events for the binding's life.
  explicit CrmBindingOfManager(ostrum::CrmManager* manager = nullptr);
  ~CrmBindingOfManager() override;
  void TriggerPointCut(const std::string& pointCut, int32_t time, const Json::Value& parameters) override;
  struct PointCut {
    std::string name;
    int32_t time = 0;
    Json::Value parameters;
    int count = 0;
  };
  const PointCut& GetLastPointCut() const { return last_; }

 private:
  ostrum::CrmManager* manager_;
  PointCut last_;
};

// The process's CRM manager, made on first use and never deleted.
CrmBindingManager& GetCrmBindingManager();

extern const NativeKind kJsonDispatcherKind;
extern const NativeKind kCrmActionKind;
extern const NativeKind kCrmManagerKind;

flinta::smart_ptr<flinta::ASPackage> BuildOnlineOstrumPackage(flinta::Player* player);
