// A profile document from outside: the text of a save's third block read through LoadSaveFile and
// Load, the same text as the online copy and as a restored document through the restore's
// question and ApplyJson; every profile must build and save again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"

namespace {

// The save's document is the input; writes are kept in memory.
class InputFiles : public kovo::profile::ProfileSaveFiles {
 public:
  int32_t Read(Json::Value* document) override {
    return kovo::profile::ParseProfileDocument(text, document) ? 0 : -16;
  }
  int32_t Write(bool, const std::string&, const std::string& written) override {
    Json::Value reread;
    // What the profile writes must read back.
    if (!kovo::profile::ParseProfileDocument(written, &reread)) __builtin_trap();
    return 0;
  }
  void Delete() override {}
  std::string text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputFiles files;
  files.text.assign(reinterpret_cast<const char*>(data), size);
  for (bool online : {false, true}) {
    kovo::profile::PlayerProfile profile;
    profile.SetSaveFiles(&files);
    Json::Value copy;
    const bool parsed = online && kovo::profile::ParseProfileDocument(files.text, &copy);
    profile.Load(parsed ? &copy : nullptr);
    profile.GetInventory().AddCoins(1);
    profile.Flush();
    // The same text as a restored document, applied over the loaded profile.
    Json::Value restored;
    if (kovo::profile::ParseProfileDocument(files.text, &restored)) {
      profile.RestoreQuestion(restored, "<value1> <value2> <value3> <value4>");
      profile.ApplyJson(restored);
    }
    profile.Flush();
  }
  return 0;
}
