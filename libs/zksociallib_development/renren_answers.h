#pragma once

// What a Renren answer makes of the request it was sent for: context finished, context failed or
// cancelled, and the share screen closed. The result depends on the request's type, not on the
// context that answered. The caller hands over only the running request the context or screen was
// started for; a request of another network is left untouched.

#include <optional>
#include <string>

#include "libs/zkwebtools/json.h"
#include "libs/zksociallib_development/sns_request_state.h"

namespace sociallib {

// A failed context: the transport's or service's description and the service's "error_msg".
struct RenrenFailure {
  std::optional<std::string> localizedDescription;
  std::optional<std::string> errorMsg;
};

class RenrenAnswers {
 public:
  static constexpr char kResponseNull[] = "Renren iOS SNS Error: Response is null!";
  static constexpr char kUsersField[] = "Renren iOS SNS Error on parsing 'users' field!";
  static constexpr char kUidField[] = "Renren iOS SNS Error on parsing 'uid' field!";
  static constexpr char kNameField[] = "Renren iOS SNS Error on parsing 'name' field!";
  static constexpr char kShareCancelled[] = "Share was cancelled by user";

  // hasResponse false: the context ended without a response object. answer: its dictionary, null
  // when absent.
  static void contextFinished(SNSRequestState* request, bool hasResponse, const Json::Value& answer);
  static void contextFailed(SNSRequestState* request, const RenrenFailure& failure);
  // A cancelled context ends its request as a missing response.
  static void contextCancelled(SNSRequestState* request);
  static void shareSucceeded(SNSRequestState* request);
  static void shareCancelled(SNSRequestState* request);

  // The id text of a "user_id" or "id" value: a whole number exactly, or a text of digits with
  // its leading zeros dropped; nothing for any other value.
  static std::optional<std::string> readId(const Json::Value& value);
};

}  // namespace sociallib
