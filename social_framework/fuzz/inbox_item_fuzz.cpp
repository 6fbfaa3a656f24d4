// A messaging answer as the client parses it, then read as inbox items, their payloads and bodies,
// and as secure items with their gifts.
#include <cstddef>
#include <cstdint>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/inbox.h"
#include "social_framework/utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size),
                                                answers, 0);
  for (const ostrum::BaseJsonServiceResponse& answer : answers) {
    const socialframework::InboxItem item = socialframework::ReadInboxItem(answer.GetValue());
    socialframework::InboxPayload payload;
    if (socialframework::ReadInboxPayload(item.payload, payload)) {
      socialframework::Base64Decode(payload.body.data(), payload.body.size());
    }
    socialframework::ParseUtcTime(item.deliverOn);
    if (socialframework::IsSecureItem(answer.GetValue())) {
      socialframework::SecureMessageIn message(item.id, item.to, 0, answer.GetValue());
      message.GetSecureGifts();
    }
  }
  return 0;
}
