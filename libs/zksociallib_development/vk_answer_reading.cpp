#include "libs/zksociallib_development/vk_answer_reading.h"

#include <string>

#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace sociallib::vk {

namespace {
constexpr int kMaxJsonNesting = 64;
}  // namespace

VKZKSocialLib& Core() { return *VKZKSocialLib::getInstance(); }

std::string Encode(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

std::string MethodUrl(const std::string& method) { return "https://" + GetVKSettings().apiHost + "/method/" + method; }

bool Parse(const std::string& text, Json::Value* root) {
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), root, kMaxJsonNesting);
}

bool IntegerText(const Json::Value& value, std::string* out) {
  if (value.isInt64()) {
    *out = std::to_string(static_cast<long long>(value.asInt64()));
    return true;
  }
  if (value.isUInt64()) {
    *out = std::to_string(static_cast<unsigned long long>(value.asUInt64()));
    return true;
  }
  return false;
}

bool IsIntegerValue(const Json::Value& value) { return value.isIntegral() && !value.isBool(); }

const Json::Value* Member(const Json::Value& object, const char* name) {
  if (!object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

bool TextMember(const Json::Value& object, const char* name, std::string* out) {
  const Json::Value* value = Member(object, name);
  if (value == nullptr || !value->isString()) return false;
  *out = value->asString();
  return true;
}

bool ReadUserRecord(const Json::Value& element, std::map<std::string, std::string>* fields) {
  const Json::Value* uid = Member(element, "uid");
  std::string id;
  if (uid == nullptr || !IsIntegerValue(*uid) || !IntegerText(*uid, &id)) return false;
  (*fields)["id"] = id;
  std::string first;
  std::string last;
  const bool hasFirst = TextMember(element, "first_name", &first);
  const bool hasLast = TextMember(element, "last_name", &last);
  std::string name = first;
  if (hasFirst && hasLast) name += " " + last;
  if (!name.empty()) (*fields)["name"] = name;
  const Json::Value* sex = Member(element, "sex");
  if (sex != nullptr && IsIntegerValue(*sex)) {
    (*fields)["gender"] = sex->isInt64() && sex->asInt64() == 1 ? "female" : "male";
  }
  for (const char* key : {"photo", "photo_medium", "photo_big"}) {
    std::string picture;
    if (TextMember(element, key, &picture)) {
      (*fields)["picture"] = picture;
      break;
    }
  }
  return true;
}

void Finish(SNSRequestState* request) { request->m_status = SNSRequestState::kStatusDone; }

const Json::Value* ReadResponseArray(SNSRequestState* request, const std::string& text, Json::Value* root,
                                     const char* errorText, const char* parseText, const char* responseText,
                                     void (*onParsed)(SNSRequestState*)) {
  const bool parsed = Parse(text, root);
  if (parsed && Member(*root, "error") != nullptr) {
    VKWebComponent::SetRequestError(errorText);
    return nullptr;
  }
  if (!parsed) {
    VKWebComponent::SetRequestError(parseText);
    return nullptr;
  }
  if (onParsed != nullptr) onParsed(request);
  const Json::Value* response = Member(*root, "response");
  if (response == nullptr || !response->isArray()) {
    VKWebComponent::SetRequestError(responseText);
    return nullptr;
  }
  return response;
}

void ReadUserRecords(SNSRequestState* request, const Json::Value& response, bool loadPictures) {
  PictureFetchBudget budget;
  for (const Json::Value& element : response) {
    std::map<std::string, std::string> fields;
    if (!ReadUserRecord(element, &fields)) continue;
    const std::string id = fields["id"];
    if (request->m_resultUserData.count(id) != 0) continue;
    auto picture = fields.find("picture");
    if (picture != fields.end() && loadPictures) {
      CDynamicMemoryStream bytes;
      downloadURLToBuffer(picture->second, bytes, budget);
      request->m_resultUserData.emplace(id, SNSUserData(fields, bytes));
    } else {
      request->m_resultUserData.emplace(id, SNSUserData(fields));
    }
  }
}

void ClearUserData(SNSRequestState* request) {
  request->m_resultStrings.clear();
  request->m_resultType = SNSRequestState::kResultTextList;
}

}  // namespace sociallib::vk
