/*
 * Adds leaderboard requests on top of BaseServiceManager without data members of its own, so a
 * call depends on its arguments and on the base. Methods that take body and size are the reads,
 * with those pointers meant for the response; the others report through their return value alone.
 * The trailing request pointer goes to MakeServiceRequest together with one of the operation codes
 * below.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"

// The leaderboard service's HTTP layer: reads from the top, around the player, around an entry and
// among friends; posts for the player or for another credential; deletes and clears. Leaderboards
// are addressed by their order ("asc" or "desc") and their name.
namespace ostrum {

// The codes 2001 to 2008 must stay distinct, as each is passed to MakeServiceRequest by a single
// method to identify its operation. They do not follow the order of the methods in the class.
inline constexpr int32_t kOpRetriveTopOfLeaderboard = 2001;
inline constexpr int32_t kOpRetrieveLeaderboardAroundArbitraryEntry = 2002;
inline constexpr int32_t kOpRetrieveLeaderboardAroundPlayer = 2003;
inline constexpr int32_t kOpClearLeaderboard = 2004;
inline constexpr int32_t kOpRetrieveFriendLeaderboard = 2005;
inline constexpr int32_t kOpPostArbitraryEntry = 2006;
inline constexpr int32_t kOpPostEntry = 2007;
inline constexpr int32_t kOpDeleteEntry = 2008;
inline constexpr int32_t kLeaderboardItemType = 4;
inline constexpr int kLeaderboardIndex = 4;

using ExtraFields = std::map<std::string, std::string>;

class Dunmere : public BaseServiceManager {
 public:
  Dunmere(const std::string& serviceUrl, const std::string& clientId);
  ~Dunmere() override;

  // Returns string literals, so the pointer stays valid for the whole run.
  static const char* OrderText(bool isAscendent) { return isAscendent ? "asc" : "desc"; }

  int32_t RetriveTopOfLeaderboard(char** body, int32_t* size, bool isAscendent, const std::string& name,
                                  const std::string& token, int32_t offset, int32_t limit,
                                  const OstrumRequest* request);
  int32_t RetrieveLeaderboardAroundPlayer(char** body, int32_t* size, const std::string& name, bool isAscendent,
                                          const std::string& token, int32_t limit, const OstrumRequest* request);
  int32_t RetrieveFriendLeaderboard(char** body, int32_t* size, bool isAscendent, const std::string& name,
                                    const std::string& token, int32_t offset, int32_t limit,
                                    const OstrumRequest* request);
  // name, entryName and token are neighbours of the same type, so swapped arguments still compile:
  // name picks the board, entryName the segment after it.
  int32_t RetrieveLeaderboardAroundArbitraryEntry(char** body, int32_t* size, const std::string& name,
                                                  const std::string& entryName, const std::string& token,
                                                  bool isAscendent, int32_t limit, const OstrumRequest* request);
  // The token comes first here, and the order is text instead of a bool; all three are strings, so
  // the compiler does not catch a mix-up.
  int32_t DeleteEntry(const std::string& token, const std::string& name, const std::string& order,
                      const OstrumRequest* request);
  // expirationDuration counts only when expirationDate is empty. extraFields may be null, and its
  // contents are copied into the query before the request is sent.
  int32_t PostEntry(bool isAscendent, const std::string& name, const std::string& token, int32_t score,
                    const std::string& displayName, const std::string& replaceScoreIf,
                    const std::string& expirationDate, const std::string& expirationDuration,
                    const ExtraFields* extraFields, const OstrumRequest* request);
  int32_t PostArbitraryEntry(const std::string& name, const std::string& entryName, const std::string& token,
                             const std::string& credential, const std::string& displayName, int32_t score,
                             const std::string& expirationDate, const std::string& expirationDuration,
                             const ExtraFields* extraFields, bool isAscendent, const std::string& replaceScoreIf,
                             const OstrumRequest* request);
  int32_t ClearLeaderboard(const std::string& name, const std::string& token, const OstrumRequest* request);
};

}  // namespace ostrum
