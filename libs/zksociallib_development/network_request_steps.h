#pragma once

// Steps the Sina Weibo, Renren and Kakao sides share when they serve a request: finding the
// request an answer belongs to while it still runs, failing it with a text, reading its
// parameters past their tags, and the sign-in's `state` with the fields of a redirect address.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libs/zksociallib_development/sign_in_page.h"
#include "libs/zksociallib_development/sns_request_state.h"

namespace sociallib {

// The request of this id while it still runs; null when it has ended or the layer is gone.
SNSRequestState* RunningNetworkRequest(int32_t requestId);

// Ends the request as failed with the text (result type text); nothing for a null request.
void FailNetworkRequest(SNSRequestState* request, const std::string& text);

// 32 lower-case hexadecimal digits from the system's secure source.
std::string RandomSignInState();

// The decoded "name=value" pairs of the address's query (after '?', up to '#') or, for
// `fragment`, of the part after '#' (the query when there is none).
std::map<std::string, std::string> AddressFields(const std::string& url, bool fragment);

// Each (variable, field): a set, non-empty environment variable replaces the field's default.
void ReadEnvironmentSettings(std::initializer_list<std::pair<const char*, std::string*>> settings);

// The sign-in page of the networks whose authorisation answers on a redirect address (Sina Weibo
// and Renren): the game installs the host's page; without a factory there is none.
void SetRedirectSignInPageFactory(std::unique_ptr<SNSSignInPage> (*factory)());
std::unique_ptr<SNSSignInPage> MakeRedirectSignInPage();

// What such a sign-in hears from its page: a navigation to the redirect address (the page stops
// there), the player closing the page, or the page failing to load.
struct RedirectSignInHandlers {
  std::function<void(const std::string& url)> redirected;
  std::function<void()> cancelled;
  std::function<void(const std::string& description)> failed;
};
// Opens the page on `url`; every other address loads. False without a page or when it cannot open.
bool OpenRedirectSignIn(SNSSignInPage* page, const std::string& url, const std::string& redirect,
                        RedirectSignInHandlers handlers);

// Reads a request's parameters in order, stepping over each one's tag.
class RequestParamReader {
 public:
  explicit RequestParamReader(SNSRequestState* request) : m_request(request) { m_request->beginReadParams(); }
  std::string Text();
  std::vector<std::string> List();
  int32_t Integer();

 private:
  SNSRequestState* m_request;
};

// An address book as a network's users: its ids (numbers or addresses) to their names.
using AddressBookEntries = std::map<std::string, std::string>;
// The FRIENDS answer: filter 0 keeps the ids listed in the request, 1 those not listed, any other
// value all of them. Ends the request done.
void AnswerAddressBookFriends(SNSRequestState* request, const AddressBookEntries& book, int64_t filter,
                              const std::vector<std::string>& listed);
// The USER_DATA answer ("id" and "name") and the USER_NAMES answer for the ids the book holds.
void AnswerAddressBookUserData(SNSRequestState* request, const AddressBookEntries& book,
                               const std::vector<std::string>& ids);
void AnswerAddressBookUserNames(SNSRequestState* request, const AddressBookEntries& book,
                                const std::vector<std::string>& ids);

}  // namespace sociallib
