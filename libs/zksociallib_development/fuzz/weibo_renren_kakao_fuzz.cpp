// A service answer as it comes, read as a Sina Weibo answer and as a Renren answer of every
// request type that takes no picture, as a Kakao script, and as a sign-in redirect address whose
// query and fragment fields are read: nothing reads past the text, and every request ends in a
// state the queue knows.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/zksociallib_development/kakao_platform.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/renren_answers.h"
#include "libs/zksociallib_development/sina_weibo_answers.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace {

using namespace sociallib;

constexpr int32_t kTypes[] = {SNS_REQUEST_TYPE_UID,         SNS_REQUEST_TYPE_FRIENDS,
                              SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING, SNS_REQUEST_TYPE_FRIENDS_DATA,
                              SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING_DATA, SNS_REQUEST_TYPE_USER_DATA,
                              SNS_REQUEST_TYPE_USER_NAMES, SNS_REQUEST_TYPE_NAME,
                              SNS_REQUEST_TYPE_BILATERAL_FRIENDS, SNS_REQUEST_TYPE_BILATERAL_FRIENDS_DATA,
                              SNS_REQUEST_TYPE_LIKE_OBJECT};

void CheckEnded(const sociallib::SNSRequestState& request) {
  const int32_t status = request.m_status;
  if (status != 1 && status != 2 && status != 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zkwebtools::JsonReader reader;
  const Json::Value answer = reader.parse(text) == 0 ? reader.GetValue() : Json::Value();
  for (const int32_t type : kTypes) {
    sociallib::SNSRequestState weibo(CLIENT_SNS_SINA_WEIBO, &sociallib::SNSWrapperBase::doNothing, type, 0, 1);
    weibo.m_intData = 2;
    weibo.beginWriteParams(3);
    weibo.writeIntParam(2);
    weibo.writeIntParam(static_cast<int32_t>(size % 7));
    weibo.writeIntParam(static_cast<int32_t>(size % 5));
    weibo.m_resultUserData["1"] = sociallib::SNSUserData();
    sociallib::SinaWeiboAnswers::requestFinished(&weibo, answer, "1");
    CheckEnded(weibo);
    sociallib::SNSRequestState renren(CLIENT_SNS_RENREN, &sociallib::SNSWrapperBase::doNothing, type, 0, 1);
    sociallib::RenrenAnswers::contextFinished(&renren, true, answer);
    CheckEnded(renren);
  }
  sociallib::ScriptedKakao::Script script;
  bool atOnce = false;
  std::string error;
  sociallib::ScriptedKakao::ParseScript(text, &script, &atOnce, &error);
  for (const bool fragment : {false, true}) {
    for (const auto& [name, value] : sociallib::AddressFields(text, fragment)) {
      if (name.size() > size || value.size() > size) std::abort();
    }
  }
  return 0;
}
