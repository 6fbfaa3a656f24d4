#pragma once

// What the VK components share to build calls and read answers: the core, the percent-encoder,
// the method address, the JSON reader of answers (integers of up to 64 bits as decimal text) and
// the readers' common steps. Internal to the VK network.

#include <json/json.h>

#include <map>
#include <string>

#include "libs/zksociallib_development/sns_request_state.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"

namespace sociallib::vk {

VKZKSocialLib& Core();
std::string Encode(const std::string& text);
// "https://" + the API host + "/method/" + method.
std::string MethodUrl(const std::string& method);
// The answer as JSON, nesting bounded; false when it does not parse.
bool Parse(const std::string& text, Json::Value* root);
// Integers of up to 64 bits as decimal text; false for anything else.
bool IntegerText(const Json::Value& value, std::string* out);
bool IsIntegerValue(const Json::Value& value);
// The member of an object, or null (also for a value that is no object).
const Json::Value* Member(const Json::Value& object, const char* name);
bool TextMember(const Json::Value& object, const char* name, std::string* out);
// The fields of one user ("id", "name", "gender", "picture"); false without an integer "uid".
bool ReadUserRecord(const Json::Value& element, std::map<std::string, std::string>* fields);
void Finish(SNSRequestState* request);
// The answer parsed with a usable "response" array; fails the request (the three texts, for an
// "error" member, a text that is no JSON and a missing array) and answers null otherwise.
// onParsed runs once the text has parsed.
const Json::Value* ReadResponseArray(SNSRequestState* request, const std::string& text, Json::Value* root,
                                     const char* errorText, const char* parseText, const char* responseText,
                                     void (*onParsed)(SNSRequestState*));
// The user records of a "response" array into the request's user data, first record per id.
void ReadUserRecords(SNSRequestState* request, const Json::Value& response, bool loadPictures);
// An empty text-list result.
void ClearUserData(SNSRequestState* request);

}  // namespace sociallib::vk
