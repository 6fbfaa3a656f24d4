// A parameter stream as it comes, read with every reader in turn, then by the test network's
// operations that read parameters: no read passes the bytes.

#include <cstdint>
#include <cstdlib>

#include "libs/zksociallib_development/sns_request_state.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"
#include "libs/zksociallib_development/test_networks_wrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  sociallib::SNSRequestState request(2, &sociallib::SNSWrapperBase::doNothing, 2, 0, 0);
  request.m_params.write(data, static_cast<int32_t>(size));
  int32_t count = request.beginReadParams();
  for (int32_t i = 0; i < count && request.m_params.position() < request.m_params.size(); ++i) {
    switch (static_cast<uint32_t>(request.readIntParam()) % 4) {
      case 0: request.readStringParam(); break;
      case 1: request.readStringArrayParam(); break;
      case 2: request.readUIntParam(); break;
      default: request.readBoolParam(); break;
    }
  }
  if (request.m_params.position() > request.m_params.size()) std::abort();
  std::string text;
  request.m_params.seek(0, 0);
  while (request.m_params.readString(text) > 0) {
  }
  sociallib::TestSNSWrapper network;
  network.getFriends(&request);
  network.getUserData(&request);
  network.getUserNames(&request);
  if (request.m_params.position() > request.m_params.size()) std::abort();
  return 0;
}
