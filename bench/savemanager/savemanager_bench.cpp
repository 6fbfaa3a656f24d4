// What the save manager costs over what it stands on, each pair in one benchmark with its ratio
// ours / baseline (bench/common/paired.h): a 100 KB profile text saved in three blocks, BeginSave to
// EndSave, against zlib's compress, one write and one fsync of the same bytes; reading it back
// against uncompress alone; and an upload to the loopback storage service (table of contents,
// quota, object and table written) against one plain SetData of the same text.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/savemanager/save_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "host/keychain.h"
#include "host/system_info.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

// A profile-like JSON text of about 100 KB.
std::string ProfileText() {
  std::string text = "{\"_profileFormatVersion\":5";
  // The loop ends with the first member that takes the text past 100,000 bytes, so the result is
  // slightly longer than that. The members depend on i alone, which gives every benchmark the same
  // text; member 30, for example, has the count 1110 % 1000 = 110.
  for (int i = 0; text.size() < 100000; ++i) {
    text += ",\"member" + std::to_string(i) + "\":{\"count\":" + std::to_string(i * 37 % 1000) +
            ",\"name\":\"car_" + std::to_string(i % 97) + "\",\"owned\":" + (i % 3 ? "true" : "false") + "}";
  }
  return text + "}";
}

// Gives a benchmark its own documents folder and a scripted keychain and defaults for as long as
// it lives. It has to be declared before the save manager is used, since the constructor sets the
// path and the storage that saving relies on.
struct Documents {
  Documents() {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/savemanager-bench-XXXXXX";
    path = mkdtemp(folder);
    kovo::platform::SetDocumentsPath(path.c_str());
    ostrum::SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
  }
  ~Documents() {
    // The destructor's body runs before the members are destroyed, so the storage manager lets go
    // of the keychain and the defaults while both still exist.
    ostrum::SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
  kovo::host::ScriptedKeychain keychain;
  kovo::host::ScriptedUserDefaults defaults;
};

// Writes the blocks in a fixed order between BeginSave and EndSave. BM_LoadAgainstUncompress reads
// the same number back, so a block added here needs another ReadBlock there.
void SaveThree(savemanager::SaveManager& saves, const std::string& text) {
  const uint8_t flag = 1;
  const char date[] = "2026-12-27 21:00:00";
  saves.BeginSave("save.enc");
  saves.WriteBlock(&flag, 1);
  // sizeof counts the terminating zero too, so this block is 19 + 1 = 20 bytes.
  saves.WriteBlock(reinterpret_cast<const uint8_t*>(date), sizeof date);
  saves.WriteBlock(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int32_t>(text.size() + 1));
  saves.EndSave("", 0, nullptr, nullptr);
}

// Both sides are measured with WallTimed, because fsync mostly waits for the disk, and time spent
// waiting would not show up as CPU time.
void BM_SaveAgainstCompressWriteSync(benchmark::State& state) {
  Documents documents;
  savemanager::SaveManager saves;
  const std::string text = ProfileText();
  const std::string plain = documents.path + "/plain.bin";
  // compressBound is the worst case for this length, so compress cannot run out of room. The
  // buffer is allocated once, outside the timing.
  std::vector<uint8_t> packed(compressBound(text.size() + 1));
  kovo::bench::RunPaired(
      state, 4, WallTimed([&] { SaveThree(saves, text); }),
      WallTimed([&] {
        // compress takes the capacity in length and returns the packed size in it. It has to be
        // set again for each call, or the next one would see only the previous result's size as
        // its room.
        uLongf length = packed.size();
        compress(packed.data(), &length, reinterpret_cast<const Bytef*>(text.c_str()), text.size() + 1);
        const int file = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(file, packed.data(), length));
        ::fsync(file);
        ::close(file);
      }));
}
BENCHMARK(BM_SaveAgainstCompressWriteSync)->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_LoadAgainstUncompress(benchmark::State& state) {
  Documents documents;
  savemanager::SaveManager saves;
  const std::string text = ProfileText();
  // The save and the packed copy are both prepared before the timing starts, so only reading back
  // is compared.
  SaveThree(saves, text);
  std::vector<uint8_t> packed(compressBound(text.size() + 1));
  uLongf packedLength = packed.size();
  compress(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(text.c_str()), text.size() + 1);
  std::vector<uint8_t> out(text.size() + 1);
  kovo::bench::RunPaired(
      state, 8, Timed([&] {
        saves.OpenSaveForRead("save.enc");
        for (int i = 0; i < 3; ++i) {
          // ReadBlock hands over a buffer that the caller releases with free. Starting from null
          // keeps the free harmless when no buffer was returned.
          uint8_t* data = nullptr;
          int32_t size = 0;
          saves.ReadBlock(&data, &size);
          std::free(data);
        }
        saves.CloseSaveForRead();
      }),
      Timed([&] {
        // As with compress, this is the capacity on entry and the unpacked size on return, so it
        // is reset for each call.
        uLongf length = out.size();
        uncompress(out.data(), &length, packed.data(), packedLength);
        benchmark::DoNotOptimize(out.data());
      }));
}
BENCHMARK(BM_LoadAgainstUncompress)->Iterations(20)->Unit(benchmark::kMicrosecond);

// The order of the setup matters: the loopback service is configured before the client
// initialises, the client authorises before its user name is looked up in the log, and the quota
// is stored before the first upload.
void BM_UploadAgainstSetData(benchmark::State& state) {
  Documents documents;
  ostrum::testing::OnlineService& service = ostrum::testing::OnlineService::Get();
  if (!service.IsRunning()) {
    state.SkipWithError("the loopback services did not start");
    return;
  }
  // Set before Initialize, so that the client looks for its configuration on the loopback service
  // from its first request.
  setenv(ostrum::kConfigHostVariable, "127.0.0.1", 1);
  setenv(ostrum::kConfigPortVariable, std::to_string(service.TlsPort()).c_str(), 1);
  service.SetConfig("{\"tessary\":\"" + service.TlsUrl("") + "\"}");
  for (const char* name : {"auth", "storage"}) service.SetLocate(name, service.Base());
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  std::string response;
  if (client->Initialize("2519:86042:1.0.2a:ios:appstore", &response, 0, nullptr, nullptr) != 0) {
    state.SkipWithError("the client did not initialise");
    return;
  }
  {
    // This block closes before Ostrum::Shutdown, so the save manager and the cloud save are gone
    // by the time the client is shut down.
    savemanager::SaveManager saves;
    const std::string text = ProfileText();
    saves.BeginSave("_");
    saves.WriteBlock(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int32_t>(text.size() + 1));
    saves.EndSave("", 0, nullptr, nullptr);
    savemanager::CloudSave save;
    // The save written above under the name "_" is a file of that name in the documents folder;
    // its raw bytes become the upload.
    const std::string image = documents.path + "/_";
    FILE* file = std::fopen(image.c_str(), "rb");
    // One fread into 1,048,576 bytes takes in the whole image, as the text is only about 100 KB.
    // Only the length actually read is passed on, not the buffer's size.
    std::vector<uint8_t> bytes(1 << 20);
    const size_t length = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    save.AppendData(bytes.data(), static_cast<int32_t>(length));
    std::string base64;
    // Encoded once, ahead of the timing, so the baseline pays for the request and not for the
    // encoding.
    zkwebtools::Base64Encode(bytes.data(), static_cast<uint32_t>(length), base64, 0);
    client->Authorize("storage", 19, 0, nullptr, nullptr);
    // Room for uploads in the account's storage profile (the services know it by its user name).
    std::string user;
    for (const Json::Value& record : service.AuthLog()) {
      const std::string body = record["body"].asString();
      const size_t at = body.find("username=");
      // Skips log records of other requests and those that carry no user name; the first match
      // ends the search.
      if (record["path"].asString() != "/authorize" || at == std::string::npos) continue;
      // "username=" has 9 characters. In "a=1&username=bob&b=2" it is found at 4 and the next '&'
      // at 16, so the value starts at 13 and is 16 - 4 - 9 = 3 long: "bob". Without a following
      // '&' the length stays huge and substr stops at the end of the body.
      zkwebtools::UrlDecode(body.substr(at + 9, body.find('&', at) - at - 9), user);
      break;
    }
    service.StorePut("{\"user\":\"" + user +
                     "\",\"profile\":{\"@quota\":{\"@savegamelib\":{\"max\":5,\"remaining\":5,\"total\":5}}}}");
    // An untimed upload proves that the whole path works, since the timed ones below ignore their
    // result.
    if (saves.UploadSave(save) != 0) {
      state.SkipWithError("the upload failed");
      return;
    }
    kovo::bench::RunPaired(
        state, 4, WallTimed([&] { saves.UploadSave(save); }),
        WallTimed([&] {
          client->GetPellisApi().SetData("$savegamelib.objects.key1", base64, 19, 19, "me", 0, 0, nullptr, nullptr);
        }));
  }
  client->m_usageCount = 0;
  ostrum::Ostrum::Shutdown();
}
BENCHMARK(BM_UploadAgainstSetData)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
