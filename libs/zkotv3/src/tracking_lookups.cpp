// The online-client lookups: server time (3001), the tracking service's URL (3002) and the
// anonymous account's token (2502). Each request carries a ticket; its answer finds the manager
// through the ticket registry, so an answer that arrives after the manager is gone does nothing.

#include <cmath>
#include <map>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

constexpr char kTrackingService[] = "ets";
constexpr char kAuthScope[] = "auth";
constexpr int64_t kDaySeconds = 86400;
constexpr char kEtsRefused[] = "[Manager]: (!) Ostrum ETS answer is not a tracking server address: ";
// Shortens the answer in the log only; ParseTrackingUrl still reads the whole text.
constexpr size_t kLoggedAnswerLength = 256;

// Maps each outstanding ticket to its manager. The weak pointer keeps a pending request from
// prolonging the manager's life, and the lock guards both the counter and the map.
struct Registry {
  std::mutex lock;
  uint64_t next = 1;
  std::map<uint64_t, std::weak_ptr<TrackingManager>> tickets;
};

Registry& Tickets() {
  static Registry* registry = new Registry();  // outlives every static destructor
  return *registry;
}

}  // namespace

// A ticket is good for one answer: it is erased as it is found, so a repeated delivery does
// nothing. The manager is held by a shared pointer while OnLookupDone runs, and both that call and
// a possible last release happen after the registry's lock is let go.
void DeliverLookup(uint64_t ticket, const LookupAnswer& answer) {
  std::shared_ptr<TrackingManager> manager;
  {
    Registry& registry = Tickets();
    std::lock_guard<std::mutex> lock(registry.lock);
    const auto found = registry.tickets.find(ticket);
    if (found == registry.tickets.end()) return;
    manager = found->second.lock();
    registry.tickets.erase(found);
  }
  if (manager && !manager->stopped()) manager->OnLookupDone(answer);
}

void TrackingManager::StartLookup(int operation, const std::string& serviceName) {
  OnlineClient* client = Porting::GetOnlineClient();
  if (client == nullptr) return;
  uint64_t ticket;
  {
    Registry& registry = Tickets();
    std::lock_guard<std::mutex> lock(registry.lock);
    ticket = registry.next++;
    // Registered before the request goes out, because the answer may arrive before the request
    // call returns. The lock is released first: DeliverLookup takes the same mutex and would
    // otherwise block on a direct answer.
    registry.tickets[ticket] = weak_from_this();
  }
  int result;
  if (operation == LookupAnswer::kOperationServerTime) {
    result = client->RequestServerTime(DeliverLookup, ticket);
  } else if (operation == LookupAnswer::kOperationServiceUrl) {
    result = client->RequestServiceUrl(serviceName, DeliverLookup, ticket);
  } else {
    result = client->RequestAuthorization(Porting::kAnonymousAccountType, kAuthScope, DeliverLookup, ticket);
  }
  if (result == 0) return;
  {
    Registry& registry = Tickets();
    std::lock_guard<std::mutex> lock(registry.lock);
    // A request that failed to start leaves no entry behind.
    registry.tickets.erase(ticket);
  }
  Log(msg::kManagerOstrumFailed + Utils::toString(operation) + " # " + Utils::toString(result));
}

void TrackingManager::RequestServerTimeAndUrl() {
  OnlineClient* client = Porting::GetOnlineClient();
  if (client == nullptr || !client->IsInitialized()) return;
  StartLookup(LookupAnswer::kOperationServerTime, std::string());
  // The URL is asked for again at each resume until one good answer was taken; the server time is
  // asked for every time.
  if (!trackingUrlObtained_) StartLookup(LookupAnswer::kOperationServiceUrl, kTrackingService);
}

void TrackingManager::RequestToken() {
  // Cleared at once, so the token counts as missing until a successful answer sets the flag again.
  tokenObtained_ = false;
  // Asked whether or not the client is initialised: an uninitialised client fails it.
  StartLookup(LookupAnswer::kOperationAuthorize, std::string());
}

void TrackingManager::OnLookupDone(const LookupAnswer& answer) {
  const int operation = answer.operation;
  if (answer.responseCode != 0) {
    Log(msg::kManagerOstrumFailed + Utils::toString(operation) + " # " + Utils::toString(answer.responseCode));
    return;
  }
  if (operation == LookupAnswer::kOperationAuthorize) {
    tokenObtained_ = true;
    tokenStart_ = environment_.steadySeconds();
  } else if (operation == LookupAnswer::kOperationServiceUrl) {
    if (answer.responseType != LookupAnswer::kTypeText) {
      Log(msg::kManagerEtsResponseType + Utils::toString(answer.responseType));
    } else if (answer.readResult != 0) {
      Log(msg::kManagerEtsFailed + Utils::toString(answer.readResult));
    } else {
      Log(msg::kNetworkEtsFromOstrum + answer.text.substr(0, kLoggedAnswerLength));
      TrackingEndpoint endpoint;
      if (ParseTrackingUrl(answer.text, endpoint)) {
        {
          // GetTrackingEndpoint copies under the same lock, so a reader gets the old endpoint or
          // the new one, not a mixture of host and port.
          std::lock_guard<std::mutex> lock(endpointLock_);
          endpoint_ = endpoint;
        }
        // Set only for an address that parsed; after a refused answer the next resume asks again.
        trackingUrlObtained_ = true;
        // The reachability probe follows the host it was given.
        processor_->ResetResolution();
        processor_->StartResolution();
      } else {
        Log(kEtsRefused + answer.text.substr(0, kLoggedAnswerLength));
      }
    }
  } else if (operation == LookupAnswer::kOperationServerTime && answer.responseType == LookupAnswer::kTypeInteger &&
             answer.readResult == 0) {
    const uint32_t server = answer.number;
    Log(msg::kNetworkStsFromOstrum + Utils::toString(server));
    const int64_t local = lastLocalTimeStamp_;
    // Signed 64-bit arithmetic, because the difference may be negative. With a local clock of
    // 1000000 and a server time of 900000 it is -100000, more than a day (86400) below zero: the
    // device runs ahead, so kTimeForwards. Differences of up to a day either way leave
    // timeDirection_ as it is.
    const int64_t difference = static_cast<int64_t>(server) - local;
    if (difference < -kDaySeconds) {
      timeDirection_ = kTimeForwards;
      Log(msg::kManagerForwardsNetwork);
    } else if (difference > kDaySeconds) {
      timeDirection_ = kTimeBackwards;
      Log(msg::kManagerBackwardsNetwork);
    }
    serverTime_ = server;
    // Remembers how far the foreground clock had run when the server time came, so later moments
    // can be counted from that pair. Rounded up, and clamped because a negative double must not be
    // converted to an unsigned number.
    foregroundSecondsAtServerTime_ = static_cast<uint32_t>(std::ceil(std::max(0.0, ForegroundSeconds())));
    // Set after the two values it vouches for.
    serverTimeKnown_ = true;
    lastForegroundSeconds_ = 0;
  }
}

}  // namespace zkotv3
