// snsconfig.json as it comes: the interface reads whatever the file holds without ending the
// process, and supports only networks of the table.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "host/scripted_host.h"
#include "cmake/fuzz_folder.h"

namespace {

// Builds the host on the first call and returns the same one afterwards. The folder is static as
// well, because each input is written into it.
kovo::host::ScriptedHost* Host() {
  static kovo::host::ScriptedHost* host = [] {
    static const kovo::fuzz::RunFolder folder("/tmp/zksociallib-fuzz-XXXXXX");
    if (!folder.IsMade()) std::abort();
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    settings.resourcesFolder = folder.Path();
    auto* made = new kovo::host::ScriptedHost(settings);
    made->SetSocialServices(true, "6.0", true, true);
    sociallib::SetHost(made);
    return made;
  }();
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Host()->GetResourcesFolder() + sociallib::ClientSNSInterface::kConfigFileName;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  // The input must be written and the file closed before the interface is constructed, or it could
  // meet an older or incomplete text.
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  // The network lists are static and outlast each interface object, so without a reset one input's
  // networks could show up in the next.
  sociallib::ClientSNSInterface::resetForTests();
  sociallib::ClientSNSInterface interface;
  for (const int32_t network : sociallib::ClientSNSInterface::s_supportedNetworks) {
    // Two rules hold for each supported network, whatever the file said: it is in the table, and
    // it has a wrapper.
    if (!sociallib::IsNetworkInTable(network) || interface.getWrapper(network) == nullptr) std::abort();
  }
  // Empties the static lists at the end too, so nothing refers to networks of an interface that is
  // about to be destroyed.
  sociallib::ClientSNSInterface::s_configuredNetworks.clear();
  sociallib::ClientSNSInterface::s_supportedNetworks.clear();
  sociallib::ClientSNSInterface::s_initializedNetworks.clear();
  return 0;
}
