/*
 * Turns request ids back into live requests, ends them with a result, and carries a browser
 * sign-in from opening the page to reading the fields of the address it lands on. A late answer
 * can hold just an id: RunningNetworkRequest yields the request or null, and FailNetworkRequest
 * accepts that null, so the two chain without a check. The address book answers, by contrast, need
 * a valid request. The one piece of shared state is the page factory, which must be installed
 * before MakeRedirectSignInPage can return a page.
 */
#include "libs/zksociallib_development/network_request_steps.h"

#include <algorithm>

#include <sys/random.h>

#include <cstdlib>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zkwebtools/encoding.h"

namespace sociallib {

SNSRequestState* RunningNetworkRequest(int32_t requestId) {
  if (CSingleton<ClientSNSInterface>::m_instance == nullptr) return nullptr;
  return ClientSNSInterface::getInstance()->findRunningRequest(requestId);
}

void FailNetworkRequest(SNSRequestState* request, const std::string& text) {
  if (request == nullptr) return;
  request->m_text = text;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

std::string RandomSignInState() {
  unsigned char bytes[16] = {};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or return -1 when interrupted; the loop then goes
  // on from `got`, so no byte is left at its initial zero.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += size_t(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string state;
  for (const unsigned char byte : bytes) {
    // High half first: the byte 0xA7 becomes "a7", so 16 bytes give 32 digits.
    state.push_back(kHex[byte >> 4]);
    state.push_back(kHex[byte & 15]);
  }
  return state;
}

std::map<std::string, std::string> AddressFields(const std::string& url, bool fragment) {
  std::map<std::string, std::string> fields;
  const size_t hash = url.find('#');
  const size_t question = url.find('?');
  std::string text;
  if (fragment && hash != std::string::npos) {
    text = url.substr(hash + 1);
  } else if (question != std::string::npos && (hash == std::string::npos || question < hash)) {
    // A '?' behind the '#' belongs to the fragment and is not taken as a query. For "app?a=1#b=2",
    // question is 3 and hash is 7, so three characters, "a=1", are cut out.
    text = url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  } else {
    return fields;
  }
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t stop = text.find('&', begin);
    if (stop == std::string::npos) stop = text.size();
    // The text is split before it is decoded, so an encoded '&' or '=' inside a value cannot break
    // the pair apart. A piece without '=' is skipped, and a repeated name keeps its last value.
    const std::string pair = text.substr(begin, stop - begin);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      std::string name;
      std::string value;
      zkwebtools::UrlDecode(pair.substr(0, equals), name);
      zkwebtools::UrlDecode(pair.substr(equals + 1), value);
      fields[name] = value;
    }
    begin = stop + 1;
  }
  return fields;
}

void ReadEnvironmentSettings(std::initializer_list<std::pair<const char*, std::string*>> settings) {
  for (const auto& [variable, field] : settings) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') *field = value;
  }
}

namespace {
std::unique_ptr<SNSSignInPage> (*g_redirectPageFactory)() = nullptr;
}  // namespace

void SetRedirectSignInPageFactory(std::unique_ptr<SNSSignInPage> (*factory)()) { g_redirectPageFactory = factory; }

std::unique_ptr<SNSSignInPage> MakeRedirectSignInPage() {
  return g_redirectPageFactory != nullptr ? g_redirectPageFactory() : nullptr;
}

bool OpenRedirectSignIn(SNSSignInPage* page, const std::string& url, const std::string& redirect,
                        RedirectSignInHandlers handlers) {
  if (page == nullptr) return false;
  SNSSignInPage::Catcher catcher;
  catcher.shouldStartLoad = [redirect, redirected = handlers.redirected](const std::string& address,
                                                                          const std::string&) {
    // Only the part before the query or fragment is compared, and it must match exactly, so
    // `redirect` has to be given without either. Returning false keeps the page from loading the
    // redirect address itself.
    if (address.substr(0, address.find_first_of("?#")) != redirect) return true;
    if (redirected) redirected(address);
    return false;
  };
  catcher.closedByUser = handlers.cancelled;
  catcher.didFailLoad = handlers.failed;
  return page->Open(url, redirect, std::move(catcher));
}

std::string RequestParamReader::Text() {
  // Each parameter is stored as an integer tag followed by its value; calls must follow the stored
  // order, or tags and values get mixed up.
  m_request->readIntParam();
  return m_request->readStringParam();
}

std::vector<std::string> RequestParamReader::List() {
  m_request->readIntParam();
  return m_request->readStringArrayParam();
}

int32_t RequestParamReader::Integer() {
  m_request->readIntParam();
  return m_request->readIntParam();
}

void AnswerAddressBookFriends(SNSRequestState* request, const AddressBookEntries& book, int64_t filter,
                              const std::vector<std::string>& listed) {
  request->m_resultStrings.clear();
  for (const auto& [id, name] : book) {
    const bool inList = std::find(listed.begin(), listed.end(), id) != listed.end();
    // With a book of A and B and a list holding A, filter 0 gives A, filter 1 gives B and filter 2
    // gives both, in the map's id order.
    if ((filter == 0 && !inList) || (filter == 1 && inList)) continue;
    request->m_resultStrings.push_back(id);
  }
  request->m_status = SNSRequestState::kStatusDone;
}

void AnswerAddressBookUserData(SNSRequestState* request, const AddressBookEntries& book,
                               const std::vector<std::string>& ids) {
  request->m_resultUserData.clear();
  for (const std::string& id : ids) {
    const auto entry = book.find(id);
    // An unknown id is left out, not treated as an error: the request still ends done, possibly
    // with an empty result.
    if (entry == book.end()) continue;
    request->m_resultUserData[id] = SNSUserData({{"id", entry->first}, {"name", entry->second}});
  }
  request->m_status = SNSRequestState::kStatusDone;
}

void AnswerAddressBookUserNames(SNSRequestState* request, const AddressBookEntries& book,
                                const std::vector<std::string>& ids) {
  request->m_resultNames.clear();
  for (const std::string& id : ids) {
    const auto entry = book.find(id);
    if (entry != book.end()) request->m_resultNames[id] = entry->second;
  }
  request->m_status = SNSRequestState::kStatusDone;
}

}  // namespace sociallib
