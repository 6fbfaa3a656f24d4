// Answers of the Twitter and VK services as they come: the first byte picks the reader (a VK
// request code through the routing of its component, the Twitter user XML, the OAuth token text,
// the friend-ids JSON); the rest is the answer. No answer may end the process.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/twitter_auth_engine.h"
#include "libs/zksociallib_development/twitter_client.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "host/scripted_host.h"
#include "cmake/fuzz_folder.h"

namespace {

using namespace sociallib;

// The fuzzer calls the entry point many times in one process, so the setup sits in the initializer
// of a static variable, which runs on the first call and is skipped afterwards.
void SetUpOnce() {
  static bool done = [] {
    // Static so that it outlives the initializer: the host keeps working with this folder for all
    // later inputs.
    static const kovo::fuzz::RunFolder folder("/tmp/zksociallib-fuzz-XXXXXX");
    if (!folder.IsMade()) std::abort();
    kovo::host::HostSettings settings;
    settings.withGraphics = false;
    settings.resourcesFolder = folder.Path();
    SetHost(new kovo::host::ScriptedHost(settings));
    // Nothing leaves the machine: follow-up calls are queued, never sent.
    GetVKSettings().apiHost = "127.0.0.1:1";
    VKZKSocialLib::getInstance()->CreateComponents();
    return true;
  }();
  (void)done;
}

// One VK case: code goes to the component as the kind of answer, type goes into the request that
// waits for it, and friends chooses which of the two components reads it.
struct Reader {
  int32_t code;
  int32_t type;
  bool friends;
};

// The row number is the input byte modulo 16. The twelve rows take 0 to 11, 12 and 13 go to the
// Twitter readers, and 14 and 15 do nothing. An added row moves the Twitter cases up by one, so
// the leading bytes in seeds.cpp would have to move too.
constexpr Reader kReaders[] = {
    {222, SNS_REQUEST_TYPE_NAME, false},       {223, SNS_REQUEST_TYPE_GET_COUNTRY, false},
    {233, SNS_REQUEST_TYPE_USER_NAMES, false}, {234, SNS_REQUEST_TYPE_USER_DATA, false},
    {225, SNS_REQUEST_TYPE_FRIENDS, true},     {226, SNS_REQUEST_TYPE_FRIENDS, true},
    {227, SNS_REQUEST_TYPE_FRIENDS, true},     {228, SNS_REQUEST_TYPE_FRIENDS_DATA, true},
    {229, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, false},
    {230, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, false},
    {235, SNS_REQUEST_TYPE_POST_PHOTO_TO_WALL_WITHOUT_DIALOG, false},
    {232, SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SetUpOnce();
  const uint8_t pick = data[0];
  const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr size_t kVKReaders = sizeof(kReaders) / sizeof(kReaders[0]);
  if (pick % 16 < kVKReaders) {
    const Reader& reader = kReaders[pick % 16];
    VKZKSocialLib* core = VKZKSocialLib::getInstance();
    core->m_pVKUser->m_loadPictures = false;
    core->m_pVKUserFriend->m_loadPictures = 0;
    auto* request = new SNSRequestState(CLIENT_SNS_VK, nullptr, reader.type, SNSRequestState::kResultNone,
                                        SNSRequestState::kStatusRunning);
    // The high four bits give 0 to 15, and the top one also decides the flag passed to
    // OnUpdateResponse. Byte 0x94 picks row 4 (code 225), sets m_intData to 9 and passes false.
    request->m_intData = pick >> 4;
    ClientSNSInterface* sns = ClientSNSInterface::getInstance();
    sns->pushRequestToFront(request);
    // The answer is handed straight to the component without a call having been sent, so the id of
    // the waiting request is filled in by hand.
    core->m_requestId = request->m_id;
    ZKWTManager::getInstance()->m_busy = false;
    VKWebComponent* component = reader.friends ? static_cast<VKWebComponent*>(core->m_pVKUserFriend)
                                               : static_cast<VKWebComponent*>(core->m_pVKUser);
    component->OnUpdateResponse(reader.code, answer, (pick & 0x80) == 0);
    // Nothing here deletes the request, since the queue has it. It is marked discarded and done
    // before the queue runs, so that it does not stay behind as a running request for the next
    // input.
    request->m_discarded = true;
    request->m_status = SNSRequestState::kStatusDone;
    sns->processRequests();
    delete CSingleton<ZKWTManager>::m_instance;
    // The static pointer outlives this input; left as it was, it would lead the next one to the
    // deleted manager.
    CSingleton<ZKWTManager>::m_instance = nullptr;
    return 0;
  }
  // The remainder is at least 12 here, so the unsigned subtraction can't wrap; it gives 0 to 3.
  switch (pick % 16 - kVKReaders) {
    case 0: {
      std::vector<std::map<std::string, std::string>> users;
      ParseTwitterUsers(answer, &users);
      break;
    }
    case 1: {
      OAuthToken::FromText(answer);
      std::string name;
      TwitterAuthEngine::extractUsernameFromHTTPBody(answer, &name);
      CutToCodePoints(answer, 140);
      break;
    }
    default:
      break;
  }
  return 0;
}
