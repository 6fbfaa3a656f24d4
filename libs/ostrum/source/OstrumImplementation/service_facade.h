#pragma once

#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"
#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/thread.h"

// The frame every REST service's public API object shares: it is the mutex of its service's slot
// in the client's table, creates the service object on first use from the located base URL,
// obtains access tokens for scopes, and cancels the service's work. The steps of the request-object
// and explicit forms that all operations share live beside it.
namespace ostrum {

class Ostrum;

namespace facade {
// The result stored in the request and returned.
int32_t Store(OstrumRequest& request, int32_t result);
// The account type's current access token.
std::string CurrentToken(int32_t accountType);
}  // namespace facade

class ServiceFacade : public zkwebtools::Mutex {
 public:
  // index: the service's slot and worker bucket; range: its operation codes' range start;
  // locateCode: the locator's request for its name (cancelled while no service object exists).
  ServiceFacade(int index, const char* locatorName, int32_t range, int32_t locateCode)
      : index_(index), locatorName_(locatorName), range_(range), locateCode_(locateCode) {}

  // 0 once the service object exists, -1 when the locator gave no URL, -21.
  int32_t StartService();
  // Starts the service and authorizes the account type for the scope synchronously.
  int32_t Authorize(int32_t accountType, const std::string& scope);
  int32_t Authorize(OstrumRequest& request);
  // The token of a request-object call: the request's own, else its "accountType"'s for the scope
  // (written into the request's "scope").
  int32_t GetAccessToken(OstrumRequest& request, const std::string& scope, std::string& token);
  // 0 mode: fails the running exchange with 606; 1 also drops the queued calls and exchanges.
  int32_t CancelAllRequests(int32_t mode);

  // The runner of a queued call of this service (-1996 for a code it has no case for).
  virtual int32_t RunQueuedCall(AsyncRequestImpl& call) = 0;
  virtual int32_t RunRequest(OstrumRequest& request) = 0;

  virtual ~ServiceFacade() = default;

 protected:
  virtual BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) = 0;
  // The base URL of the service: 0 or the locator's failure.
  virtual int32_t Locate(std::string& url);

  // The token step once per scope, in order, stopping at the first failure.
  int32_t GetAccessToken(OstrumRequest& request, std::initializer_list<const char*> scopes, std::string& token);
  // Explicit form: authorizes each scope in turn, then the account type's current token.
  int32_t AuthorizeScopes(int32_t accountType, std::initializer_list<const char*> scopes, std::string& token);

  // A reference to the service object (null before it exists), kept alive by the caller.
  template <class T>
  std::shared_ptr<T> Service() const {
    return std::static_pointer_cast<T>(ServiceObject());
  }
  std::shared_ptr<BaseServiceManager> ServiceObject() const;
  int Index() const { return index_; }

  // Token and service for a request-object call, the failure stored in the request; the result of
  // the first step that fails. The start comes first, so an unlocated service is its answer.
  template <class T>
  int32_t PrepareRequest(OstrumRequest& request, const std::string& scope, std::string& token,
                         std::shared_ptr<T>& service) {
    const int32_t started = StartService();
    if (started != 0) return facade::Store(request, started);
    const int32_t tokenResult = GetAccessToken(request, scope, token);
    if (tokenResult != 0) return facade::Store(request, tokenResult);
    service = Service<T>();
    return service != nullptr ? 0 : facade::Store(request, kErrorServiceNotLocated);
  }
  // The same for an explicit call: the account type authorized for the scope and its token.
  template <class T>
  int32_t PrepareExplicit(int32_t accountType, const std::string& scope, std::string& token,
                          std::shared_ptr<T>& service) {
    const int32_t authorized = Authorize(accountType, scope);
    if (authorized != 0) return authorized;
    token = facade::CurrentToken(accountType);
    service = Service<T>();
    return service != nullptr ? 0 : kErrorServiceNotLocated;
  }

 private:
  int index_;
  const char* locatorName_;
  int32_t range_;
  int32_t locateCode_;
};

// The shared steps of the operations' forms.
namespace facade {

struct Param {
  const char* name;
  Json::ValueType type;
  bool mandatory;
};

Ostrum& Client();
bool Initialized();
// Client check and every validation in order: true (with the result) when the form must stop.
bool CheckRequest(OstrumRequest& request, std::initializer_list<Param> params, int32_t& result);
// A request marked asynchronous goes to its worker: true with the queue's result.
bool QueueRequest(OstrumRequest& request, int32_t operationCode, int32_t& result);
// The start of a request-object form: the two steps above. True when the form is done (result to
// return), false when it goes on synchronously.
bool Prelude(OstrumRequest& request, int32_t operationCode, std::initializer_list<Param> params, int32_t& result);

// Values of a request that passed validation; absent or null read as the default.
bool Present(const OstrumRequest& request, const char* name);
std::string Text(const OstrumRequest& request, const char* name);
int32_t Int(const OstrumRequest& request, const char* name, int32_t absent = 0);
uint32_t Uint(const OstrumRequest& request, const char* name, uint32_t absent = 0);
bool Bool(const OstrumRequest& request, const char* name, bool absent = false);

// Values of a queued call, read back by the names its facade stored them under.
std::string QueuedText(const AsyncRequestImpl& call, const char* name);
int32_t QueuedInt(const AsyncRequestImpl& call, const char* name);
uint32_t QueuedUint(const AsyncRequestImpl& call, const char* name);
bool QueuedBool(const AsyncRequestImpl& call, const char* name);

// Hands the call to its bucket's worker (owned from then on): 0.
int32_t Queue(AsyncRequestImpl* call);
AsyncRequestImpl* NewCall(int32_t operationCode, Callback callback, void* userData);

// A raw answer stored in a request (an empty one when the body is null), the body freed.
void StoreRaw(OstrumRequest& request, char* body, int32_t size);
// A list answer by the strict reading: the parser's result after a good exchange, else the
// exchange's with an empty list. The body is freed.
int32_t StoreList(OstrumRequest& request, int32_t exchange, char* body, int32_t size, int32_t itemType);
// The items appended to the caller's list after a good exchange; the body is freed. The parser's
// result (reportParse) or the exchange's.
int32_t AppendList(std::vector<BaseJsonServiceResponse>* out, int32_t exchange, char* body, int32_t size,
                   int32_t itemType, bool reportParse);

}  // namespace facade
}  // namespace ostrum
