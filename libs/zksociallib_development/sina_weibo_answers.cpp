/*
 * Turns parsed answers into the result fields of a request, picked by its current type, and sets
 * its status. Friends who do not play need two answers: the first fills the ids or users, the
 * second lists the ids to take out, so it must come after the first. That second step then sets
 * the type back to the plain friends type. Users read from one answer share one time budget for
 * their pictures.
 */
#include "libs/zksociallib_development/sina_weibo_answers.h"

#include <set>

#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sns_types.h"

namespace sociallib {

namespace {

// The object test comes first, so an answer that is an array, a number or null reads as having no
// such text.
bool IsText(const Json::Value& object, const char* key) {
  return object.isObject() && object.isMember(key) && object[key].isString();
}

// A user object is taken only with "idstr", "name" and "profile_image_url" as texts.
bool IsTakenUser(const Json::Value& user) {
  return IsText(user, "idstr") && IsText(user, "name") && IsText(user, "profile_image_url");
}

// The user must have passed IsTakenUser, since three texts are read unchecked here. Users are
// keyed by "idstr", so a repeated id replaces the earlier entry.
void AddUser(SNSRequestState* request, const Json::Value& user, bool withId, PictureFetchBudget& budget) {
  std::map<std::string, std::string> fields{
      {"name", user["name"].asString()},
      {"gender", IsText(user, "gender") ? user["gender"].asString() : std::string()},
      {"picture", user["profile_image_url"].asString()}};
  const std::string id = user["idstr"].asString();
  if (withId) fields["id"] = id;
  if (request->m_withAvatarData) {
    CDynamicMemoryStream image;
    // Once the shared budget is spent the image stays empty, but the user is still added with its
    // texts.
    downloadURLToBuffer(fields["picture"], image, budget);
    request->m_resultUserData[id] = SNSUserData(fields, image);
  } else {
    request->m_resultUserData[id] = SNSUserData(fields);
  }
}

// Expects m_resultUserData to hold the friends already read; this answer only names those to leave
// out. The rest are cut down to the page asked for.
void ReadFriendsDataPage(SNSRequestState* request, const Json::Value& answer) {
  request->m_resultStrings.clear();
  const std::vector<std::string> ids = SinaWeiboAnswers::readIds(answer);
  const std::set<std::string> playing(ids.begin(), ids.end());
  request->beginReadParams();
  int32_t values[3] = {0, 0, 0};  // filter, page, page size
  for (int32_t& value : values) {
    // Two reads per value: the first result is dropped and the second is kept, so leaving one out
    // would shift the values that follow.
    request->readIntParam();
    value = request->readIntParam();
  }
  // Widened to 64 bits so that the product of page size and page cannot overflow.
  const int64_t page = values[1];
  const int64_t pageSize = values[2];
  // Pages count from 1, and lower numbers act as page 1. Page 3 of size 10 skips 20 and takes
  // indexes 20 to 29.
  const int64_t skip = pageSize > 0 && page > 1 ? pageSize * (page - 1) : 0;
  std::map<std::string, SNSUserData> taken;
  int64_t kept = 0;
  for (auto& [id, user] : request->m_resultUserData) {
    // Left out before counting, so the index runs over the remaining friends only and pages have
    // no gaps.
    if (playing.count(id) != 0) continue;
    const int64_t index = kept++;
    // A page size of 0 turns paging off and keeps all of them; a negative one keeps none.
    if (pageSize != 0 && (index < skip || index >= skip + pageSize)) continue;
    taken.emplace(id, std::move(user));
  }
  request->m_resultUserData = std::move(taken);
  request->m_requestType = SNS_REQUEST_TYPE_FRIENDS_DATA;
}

// Sets the status itself on each path. A missing address fails the request, but a picture that
// cannot be fetched ends it as done with empty data.
void ReadAvatar(SNSRequestState* request, const Json::Value& answer) {
  request->m_resultData = CDynamicMemoryStream();
  if (!answer.isObject()) {
    request->m_text = SinaWeiboAnswers::kAvatarAnswerNull;
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  const char* key = request->m_intData != 0 ? "avatar_large" : "profile_image_url";
  if (!IsText(answer, key)) {
    request->m_text = SinaWeiboAnswers::kAvatarUrlNull;
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  PictureFetchBudget budget;
  downloadURLToBuffer(answer[key].asString(), request->m_resultData, budget);
  request->m_status = SNSRequestState::kStatusDone;
}

}  // namespace

// Takes a bare array or an object with an "ids" array; anything else gives an empty list. Elements
// that are not whole numbers are skipped, so [5, "6"] gives just "5".
std::vector<std::string> SinaWeiboAnswers::readIds(const Json::Value& answer) {
  const Json::Value* list = nullptr;
  if (answer.isArray()) list = &answer;
  else if (answer.isObject() && answer.isMember("ids") && answer["ids"].isArray()) list = &answer["ids"];
  std::vector<std::string> ids;
  if (list == nullptr) return ids;
  for (const Json::Value& element : *list) {
    // Numbers are read exactly: a 64-bit id would lose digits through a double.
    if (element.isUInt64()) ids.push_back(std::to_string(element.asUInt64()));
    else if (element.isInt64()) ids.push_back(std::to_string(element.asInt64()));
  }
  return ids;
}

// A null request or one of another network is left untouched. Missing or malformed fields mostly
// give an empty result with status done, not a failure.
void SinaWeiboAnswers::requestFinished(SNSRequestState* request, const Json::Value& answer,
                                       const std::string& currentUserId) {
  if (request == nullptr || request->m_sns != CLIENT_SNS_SINA_WEIBO) return;
  PictureFetchBudget budget;
  switch (request->m_requestType) {
    case SNS_REQUEST_TYPE_UID:
      request->m_text = currentUserId;
      break;
    case SNS_REQUEST_TYPE_FRIENDS:
    case SNS_REQUEST_TYPE_BILATERAL_FRIENDS:
      request->m_resultStrings = readIds(answer);
      // For other values the ids are stored but the status stays as it was, so the request is not
      // finished by this answer.
      if (request->m_intData != 2) return;
      break;
    case SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING: {
      const std::vector<std::string> ids = readIds(answer);
      const std::set<std::string> playing(ids.begin(), ids.end());
      std::vector<std::string> remaining;
      // Keeps the order of the earlier ids: with 1, 2, 3 stored and 2 in the answer, 1 and 3
      // remain.
      for (const std::string& id : request->m_resultStrings) {
        if (playing.count(id) == 0) remaining.push_back(id);
      }
      request->m_resultStrings = std::move(remaining);
      request->m_requestType = SNS_REQUEST_TYPE_FRIENDS;
      break;
    }
    case SNS_REQUEST_TYPE_FRIENDS_DATA:
    case SNS_REQUEST_TYPE_BILATERAL_FRIENDS_DATA:
      request->m_resultUserData.clear();
      if (answer.isObject() && answer.isMember("users") && answer["users"].isArray()) {
        for (const Json::Value& user : answer["users"]) {
          // One incomplete user is passed over without losing the others.
          if (IsTakenUser(user)) AddUser(request, user, false, budget);
        }
      }
      break;
    case SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING_DATA:
      ReadFriendsDataPage(request, answer);
      break;
    case SNS_REQUEST_TYPE_USER_DATA:
      request->m_resultUserData.clear();
      // Only here is the id also written among the user's fields; in the friends lists it is just
      // the key.
      if (answer.isObject() && IsTakenUser(answer)) AddUser(request, answer, true, budget);
      break;
    case SNS_REQUEST_TYPE_USER_NAMES:
      request->m_resultNames.clear();
      if (IsText(answer, "idstr") && IsText(answer, "name")) {
        request->m_resultNames[answer["idstr"].asString()] = answer["name"].asString();
      }
      break;
    case SNS_REQUEST_TYPE_NAME:
      request->m_text = IsText(answer, "name") ? answer["name"].asString() : std::string();
      break;
    case SNS_REQUEST_TYPE_AVATAR:
      ReadAvatar(request, answer);
      // Returns instead of breaking, because the line after the switch would turn a failed avatar
      // into a done one.
      return;
    default:
      break;
  }
  request->m_status = SNSRequestState::kStatusDone;
}

// Works for a request of any network or type. The space comes with the second text, so "Failed"
// and "expired" give "Failed expired".
void SinaWeiboAnswers::requestFailed(SNSRequestState* request, const SinaWeiboFailure& failure) {
  if (request == nullptr) return;
  request->m_text = failure.localizedDescription.value_or(std::string());
  if (failure.errorMsg) request->m_text += " " + *failure.errorMsg;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

}  // namespace sociallib
