#pragma once

// The reader of the online services' credential-list answer: the account id and the credential
// texts of the account, from the first item of the answer.

#include <string>
#include <vector>

#include "libs/ostrum/source/ostrum_request.h"

namespace socialframework {

// "account" (a string) of the first item into account, each string of its "credentials" array
// into credentials; members of another kind are passed over. False without a first item.
bool ReadCredentialList(const std::vector<ostrum::BaseJsonServiceResponse>& answers, std::string& account,
                        std::vector<std::string>& credentials);

}  // namespace socialframework
