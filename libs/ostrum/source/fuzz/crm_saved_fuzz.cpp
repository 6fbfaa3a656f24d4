// "CRMActionData.dat" as the campaign manager reads it back: any bytes of the file. Nothing may
// end the process; what was loaded is saved and reads back the same.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cmake/fuzz_folder.h"
#include "libs/ostrum/source/crm_manager.h"

namespace {

class Folder : public ostrum::DocumentsFileHelper {
 public:
  std::string GetBasePath() override { return folder_.Path(); }

 private:
  kovo::fuzz::RunFolder folder_{"/tmp/crm_saved_fuzz_XXXXXX"};
};

// The campaigns have different ids and "a" belongs to group "g", so the saved file can hold
// impressions for campaigns and for a group.
constexpr char kConfig[] =
    R"({"fatigue_groups":[{"name":"g","limit":[{"max":2,"interval":60}]}],"pointcut_actions":[)"
    R"({"id":"a","type":"launch_store","frequency":1,"limit":[{"max":3,"interval":60}],"fatigue_group":"g"},)"
    R"({"id":"b","type":"log_event","frequency":1,"limit":[{"max":1,"interval":60}]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one folder serves the whole run and each input overwrites the same file.
  static Folder folder;
  {
    // The inner scope closes the stream, so the bytes are written out before Initialize reads
    // them. trunc drops what a longer input or the last Save left behind.
    std::ofstream out(folder.GetFullPath(ostrum::CrmManager::kActionDataName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ostrum::CrmManager manager;
  manager.SetFileAccess(&folder);
  if (manager.Initialize(kConfig) != 0) std::abort();
  const auto first = manager.GetActions();
  // Read before Save, to be held against what the second manager loads.
  const auto group = manager.GetFatigueGroup("g")->GetImpressions();
  if (manager.Save() != 0) std::abort();
  // A fresh manager knows only what the file tells it, so a difference below means that saving or
  // loading lost something.
  ostrum::CrmManager again;
  again.SetFileAccess(&folder);
  if (again.Initialize(kConfig) != 0) std::abort();
  const auto second = again.GetActions();
  // Both lists come from kConfig, so they are compared by position.
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i]->impressions != second[i]->impressions) std::abort();
  }
  if (again.GetFatigueGroup("g")->GetImpressions() != group) std::abort();
  manager.Shutdown();
  again.Shutdown();
  return 0;
}
