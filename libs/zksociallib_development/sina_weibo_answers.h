#pragma once

// What a Sina Weibo answer makes of the request it was sent for. The result depends on the
// request's type, not on the call that was sent: one "users/show.json" answer becomes a user id, a
// name, a user record, a name pair or an avatar. The caller hands over only the running request
// the call was started for; a request of another network is left untouched.

#include <optional>
#include <string>

#include "libs/zkwebtools/json.h"
#include "libs/zksociallib_development/sns_request_state.h"

namespace sociallib {

// A failed call: the service's "error" (or the transport's reason) and its "error_msg".
struct SinaWeiboFailure {
  std::optional<std::string> localizedDescription;
  std::optional<std::string> errorMsg;
};

class SinaWeiboAnswers {
 public:
  static constexpr char kAvatarAnswerNull[] = "Sina Weibo iOS SNS Error: The response from get avatar is null!";
  static constexpr char kAvatarUrlNull[] = "Sina Weibo iOS SNS Error: The avatar url is null or it's not a string!";

  // The decoded answer of a call. currentUserId is the signed-in user's id.
  static void requestFinished(SNSRequestState* request, const Json::Value& answer, const std::string& currentUserId);
  // The call failed: the description, one space and "error_msg" when there is one.
  static void requestFailed(SNSRequestState* request, const SinaWeiboFailure& failure);

  // The ids of an id answer (the bare array or its "ids"), numbers only, exact.
  static std::vector<std::string> readIds(const Json::Value& answer);
};

}  // namespace sociallib
