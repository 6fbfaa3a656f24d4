#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/dunmere.h"

// The public leaderboard API: reads from the top, around the player, around an entry and among
// friends (items appended to the caller's list), posts for the player or another credential,
// deletes the player's entry and clears a leaderboard.
namespace ostrum {

using EntryList = std::vector<BaseJsonServiceResponse>;

class Ostrum_Dunmere : public ServiceFacade {
 public:
  Ostrum_Dunmere();

  int32_t RetriveTopOfLeaderboard(OstrumRequest& request);
  int32_t RetriveTopOfLeaderboard(int32_t accountType, const std::string& name, EntryList* out, bool isAscendent,
                                  int32_t offset, int32_t limit, bool async, Callback callback, void* userData);
  int32_t RetrieveLeaderboardAroundArbitraryEntry(OstrumRequest& request);
  int32_t RetrieveLeaderboardAroundArbitraryEntry(int32_t accountType, const std::string& name, EntryList* out,
                                                  const std::string& entryName, bool isAscendent, int32_t limit,
                                                  bool async, Callback callback, void* userData);
  int32_t RetrieveLeaderboardAroundPlayer(OstrumRequest& request);
  int32_t RetrieveLeaderboardAroundPlayer(int32_t accountType, const std::string& name, EntryList* out,
                                          bool isAscendent, int32_t limit, bool async, Callback callback,
                                          void* userData);
  int32_t ClearLeaderboard(OstrumRequest& request);
  int32_t ClearLeaderboard(int32_t accountType, const std::string& name, bool async, Callback callback,
                           void* userData);
  int32_t RetrieveFriendLeaderboard(OstrumRequest& request);
  int32_t RetrieveFriendLeaderboard(int32_t accountType, const std::string& name, EntryList* out, bool isAscendent,
                                    int32_t limit, int32_t offset, bool async, Callback callback, void* userData);
  int32_t PostArbitraryEntry(OstrumRequest& request);
  int32_t PostArbitraryEntry(int32_t accountType, const std::string& name, const std::string& credential,
                             const std::string& entryName, const std::string& displayName, int32_t score,
                             bool isAscendent, const std::string& replaceScoreIf, const std::string& expirationDate,
                             const std::string& expirationDuration, const ExtraFields* extraFields, bool async,
                             Callback callback, void* userData);
  int32_t PostEntry(OstrumRequest& request);
  int32_t PostEntry(int32_t accountType, const std::string& name, const std::string& displayName, int32_t score,
                    bool isAscendent, const std::string& replaceScoreIf, const std::string& expirationDate,
                    const std::string& expirationDuration, const ExtraFields* extraFields, bool async,
                    Callback callback, void* userData);
  int32_t DeleteEntry(OstrumRequest& request);

  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override;

 protected:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Dunmere(url, clientId);
  }

 private:
  // The synchronous request-object path of a read: start, tokens, exchange, list stored.
  template <class Exchange>
  int32_t Read(OstrumRequest& request, Exchange exchange);
  // The explicit path of a read: check, queue or authorize and exchange, items appended.
  template <class Exchange>
  int32_t Read(int32_t accountType, EntryList* out, AsyncRequestImpl* queued, Exchange exchange);
};

}  // namespace ostrum
