// The stored table of contents: parsed, listed and used to choose an upload's key.

#include <cstddef>
#include <cstdint>

#include "libs/savemanager/save_manager.h"
#include "libs/savemanager/table_of_contents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value toc;
  if (savemanager::ParseTableOfContents(reinterpret_cast<const char*>(data), size, toc) != 0) return 0;
  savemanager::CloudSaveList saves;
  savemanager::ListTableOfContents(toc, 19, saves);
  for (savemanager::CloudSave* save : saves) delete save;
  for (const int32_t remaining : {-1, 0, 3}) {
    std::string key;
    if (savemanager::ChooseUploadKey(toc["TOC"], remaining, key) == 0) {
      // Only the manager's own five keys may ever be written.
      bool own = false;
      for (int n = 1; n <= savemanager::kCloudSlots; ++n) own = own || key == savemanager::CloudSlotKey(n);
      if (!own) __builtin_trap();
    }
  }
  return 0;
}
