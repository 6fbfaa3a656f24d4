#pragma once

// One network request: its network, type and parameters going in, its status and results coming
// out. The social-network interface creates, queues, starts and deletes it; the network's wrapper
// reads the parameters and writes the results. The parameter stream holds a 32-bit count, then
// per parameter a 32-bit tag and its value: 1 text (16-bit length, bytes), 2 text list (32-bit
// count, texts), 3 32-bit integer, 6 one-byte boolean. The readers never pass the written bytes:
// a value not wholly present reads 0, false or an empty text, and a list holds only the texts
// whose bytes are there, whatever count the stream claims.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/zksociallib_development/dynamic_memory_stream.h"

namespace sociallib {

class SNSWrapperBase;
class SNSRequestState;
using SNSRequestHandler = void (SNSWrapperBase::*)(SNSRequestState*);

// One user of a user-data result.
class SNSUserData {
 public:
  SNSUserData() = default;
  explicit SNSUserData(const std::map<std::string, std::string>& fields) : m_fields(fields) {}
  SNSUserData(const std::map<std::string, std::string>& fields, const CDynamicMemoryStream& image)
      : m_fields(fields), m_hasImageData(true), m_imageData(image) {}

  // The field's value, or a shared empty text.
  const std::string& getField(const std::string& key) const;

  std::map<std::string, std::string> m_fields;
  bool m_hasImageData = false;
  CDynamicMemoryStream m_imageData;
};

// One page the user likes.
struct SNSLikeData {
  std::string m_createdTime, m_id, m_name, m_link, m_website;
  bool m_canPost = false;
  std::string m_description, m_category, m_coverId, m_coverSource;
  int32_t m_coverOffsetY = 0, m_coverOffsetX = 0, m_talkingAboutCount = 0;
};

// One achievement post.
struct SNSAchievementData {
  std::string m_title, m_id, m_fromId, m_fromName, m_publishTime, m_applicationId, m_applicationName,
      m_achievementId, m_achievementUrl, m_achievementType;
  int32_t m_likesCount = 0, m_commentsCount = 0;
};

// One score row.
struct SNSLeaderboardRowData {
  std::string m_userId, m_userName;
  int64_t m_score = 0;
  int32_t m_rank = 0;
  std::string m_formattedScore;
  std::string m_applicationId, m_applicationName;
};

// One leaderboard description.
struct SNSLeaderboard {
  std::string m_identifier, m_title, m_groupIdentifier;
};

class SNSRequestState {
 public:
  static constexpr int32_t kStatusQueued = 0;
  static constexpr int32_t kStatusRunning = 1;
  static constexpr int32_t kStatusDone = 2;
  static constexpr int32_t kStatusFailed = 4;

  static constexpr int32_t kResultNone = 0;
  static constexpr int32_t kResultText = 1;
  static constexpr int32_t kResultTextList = 2;
  static constexpr int32_t kResultUserData = 3;

  static constexpr int32_t kTagText = 1;
  static constexpr int32_t kTagTextList = 2;
  static constexpr int32_t kTagInteger = 3;
  static constexpr int32_t kTagBool = 6;

  SNSRequestState(int32_t sns, SNSRequestHandler handler, int32_t requestType, int32_t resultType, int32_t status);
  SNSRequestState(const SNSRequestState&) = delete;
  SNSRequestState& operator=(const SNSRequestState&) = delete;
  ~SNSRequestState();

  // Writers, at the stream's position.
  void beginWriteParams(int32_t count);
  void writeStringParam(const std::string& text);
  void writeStringArrayParam(const std::vector<std::string>& list);
  void writeIntParam(int32_t value);
  void writeBoolParam(bool value);

  // Readers: rewinds and reads the count; then each value in turn (tags are read as integers).
  int32_t beginReadParams();
  int32_t readIntParam();
  uint32_t readUIntParam();
  uint64_t readULongParam();
  int32_t readInt32Param();
  std::string readStringParam();
  std::vector<std::string> readStringArrayParam();
  bool readBoolParam();

  int32_t m_id;
  int32_t m_status;
  int32_t m_requestType;
  int32_t m_resultType;
  int32_t m_sns;
  bool m_discarded = false;
  std::string m_userMessage;
  SNSRequestHandler m_handler;
  CDynamicMemoryStream m_params;
  bool m_withAvatarData = false;
  std::string m_text;
  std::vector<std::string> m_resultStrings;
  std::map<std::string, std::string> m_resultNames;
  std::map<std::string, SNSUserData> m_resultUserData;
  std::vector<SNSAchievementData> m_achievements;
  std::vector<SNSLeaderboardRowData> m_leaderboardRows;
  std::vector<SNSLeaderboard> m_leaderboards;
  std::vector<SNSLikeData> m_likes;
  CDynamicMemoryStream m_resultData;
  int32_t m_intData = 0;
  bool m_isInteractive = false;
  bool m_cancelledByUser = false;
  int32_t m_priority = 0;

  // The number the next record takes; it wraps from 2^32 - 1 to 0, and m_id holds its bits.
  static uint32_t s_nextId;
};

}  // namespace sociallib
