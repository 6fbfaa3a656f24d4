// The campaign manager's reading of a configuration text: any bytes. Nothing may end the process;
// a configuration that reads can be triggered, executed and saved, and the saved history reads
// back into the same campaigns.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cmake/fuzz_folder.h"
#include "libs/ostrum/source/crm_manager.h"
#include "libs/zkwebtools/json.h"

namespace {

class Folder : public ostrum::DocumentsFileHelper {
 public:
  std::string GetBasePath() override { return folder_.Path(); }

 private:
  kovo::fuzz::RunFolder folder_{"/tmp/crm_config_fuzz_XXXXXX"};
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// Whether an id reads back the same after it is written as JSON (text that is no UTF-8 does not).
bool SurvivesJson(const std::string& id) {
  const std::string written = zkwebtools::CompactJson(Json::Value(id));
  Json::Value back;
  return zkwebtools::ParseJsonText(written.data(), written.data() + written.size(), &back, 4) && back.isString() &&
         back.asString() == id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ostrum::CrmManager manager;
  manager.SetFileAccess(&TheFolder());
  manager.SetGeneratorSeed(1);
  if (manager.Initialize(text) != 0) return 0;
  Json::Value arguments(Json::objectValue);
  arguments["level"] = 5;
  arguments["section"] = "shop";
  for (const char* pointcut : {"launch", "enter_section", "finish_mission", "level_up"}) {
    manager.TriggerPointCut(pointcut, 0, arguments);
    manager.ExecutePendingActions();
  }
  if (manager.Save() != 0) std::abort();
  ostrum::CrmManager again;
  again.SetFileAccess(&TheFolder());
  if (again.Initialize(text) != 0) std::abort();
  const auto before = manager.GetActions();
  const auto after = again.GetActions();
  if (before.size() != after.size()) std::abort();
  for (size_t i = 0; i < before.size(); ++i) {
    // Entries are found again by id: campaigns with unique ids get their own impressions back.
    size_t sameId = 0;
    for (const auto& other : before) sameId += other->GetId() == before[i]->GetId() ? 1 : 0;
    if (sameId == 1 && SurvivesJson(before[i]->GetId()) && before[i]->impressions != after[i]->impressions) {
      std::abort();
    }
  }
  manager.Shutdown();
  again.Shutdown();
  return 0;
}
