/*
 * Takes the account and credentials from the first answer's JSON object, checking each value's
 * type before it is used.
 */
#include "social_framework/credential_list.h"

namespace socialframework {

bool ReadCredentialList(const std::vector<ostrum::BaseJsonServiceResponse>& answers, std::string& account,
                        std::vector<std::string>& credentials) {
  if (answers.empty()) return false;
  const Json::Value& first = answers.front().GetValue();
  if (!first.isObject()) return false;
  const Json::Value& accountValue = first["account"];
  // The account keeps its old value when the member is missing or no string; credentials is added
  // to, not cleared.
  if (accountValue.isString()) account = accountValue.asString();
  const Json::Value& list = first["credentials"];
  if (!list.isArray()) return true;
  for (const Json::Value& item : list) {
    if (item.isString()) credentials.push_back(item.asString());
  }
  return true;
}

}  // namespace socialframework
