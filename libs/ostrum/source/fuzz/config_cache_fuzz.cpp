// A cached configuration record and "filesConfig.dat" as they are read back at start-up: any bytes
// of the file. Nothing may end the process; an index that reads is written again and reads back
// the same, and a record that deciphers is the text it was made from.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/tests/config_record_writer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ostrum::testing::InstallTestConfigRecordKey();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  std::string text;
  if (ostrum::Ostrum_Brisel::DecryptConfig(bytes, text) == 0) {
    std::vector<unsigned char> again;
    std::string back;
    if (ostrum::Ostrum_Brisel::EncryptConfig(text, again) != 0 || ostrum::Ostrum_Brisel::DecryptConfig(again, back) != 0 ||
        back != text) {
      std::abort();
    }
  }
  std::map<int32_t, ostrum::ConfigFileEntry> index;
  if (ostrum::Ostrum_Brisel::ReadFilesConfig(bytes, index) != 0) return 0;
  for (const auto& [key, entry] : index) {
    if (!ostrum::Ostrum_Brisel::IsCacheFileName(entry.fileName)) std::abort();
  }
  std::vector<unsigned char> written;
  if (ostrum::Ostrum_Brisel::EncryptConfig(ostrum::Ostrum_Brisel::WriteFilesConfigText(index), written) != 0) std::abort();
  std::map<int32_t, ostrum::ConfigFileEntry> again;
  if (ostrum::Ostrum_Brisel::ReadFilesConfig(written, again) != 0 || again.size() != index.size()) std::abort();
  for (const auto& [key, entry] : index) {
    const auto found = again.find(key);
    if (found == again.end() || found->second.fileName != entry.fileName || found->second.etag != entry.etag ||
        found->second.UTC != entry.UTC) {
      std::abort();
    }
  }
  return 0;
}
