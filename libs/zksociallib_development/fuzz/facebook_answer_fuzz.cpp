// A Graph answer or a dialog's result query as it comes from the service: the first byte picks
// the reader (the answer reader and every parser, or the result-URL reader), the rest is the text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/zksociallib_development/facebook_game_platform.h"
#include "libs/zksociallib_development/facebook_session.h"
#include "libs/zksociallib_development/graph_web_client.h"
#include "libs/zksociallib_development/scripted_facebook_client.h"

// The first byte modulo 3 chooses the path and its top bit is read again further down. For example
// 0x02 and 0x80 (128) both leave 2 and reach the answer parsers, but 0x80 also asks for avatar
// data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  using sociallib::FacebookiOSZKSocialLib;
  if (pick % 3 == 0) {
    const FacebookiOSZKSocialLib::UrlParams params = FacebookiOSZKSocialLib::parseURLParams(text);
    for (const auto& [key, value] : params.values) {
      // rfind with position 0 is a prefix test. Keys such as "to[0]" must not be left among the
      // plain values; the abort turns a break of that rule into a crash the fuzzer reports.
      if (key.rfind("to[", 0) == 0) std::abort();
    }
    return 0;
  }
  if (pick % 3 == 1) {
    sociallib::FacebookAppIdOfConfig(text);
    return 0;
  }
  Json::Value answer;
  bool hasAnswer = false;
  sociallib::FacebookErrorOpt error;
  sociallib::GraphWebClient::ReadAnswer(200, text, answer, hasAnswer, error);
  if (!hasAnswer) return 0;
  // Declared before the object built on it, so it is destroyed after that object.
  sociallib::ScriptedFacebookClient client;
  FacebookiOSZKSocialLib facebook(client);
  // An empty fetcher, so picture addresses found in the fuzzed text lead to no download.
  facebook.SetPictureFetcher([](const std::string&, sociallib::CDynamicMemoryStream&, sociallib::PictureFetchBudget&) {});
  sociallib::SNSRequestState request(2, nullptr, 2, 0, 1);
  request.m_withAvatarData = (pick & 0x80) != 0;
  // The parsers share one answer and one request, so each starts from whatever the earlier ones
  // left behind. Changing their order changes what a saved input reproduces.
  facebook.ParseAvatarResponse(&answer, &request);
  FacebookiOSZKSocialLib::ParseFriendsResponse(&answer, &request);
  facebook.ParseFriendsDataResponse(&answer, &request);
  facebook.ParseUserData(&answer, &request);
  FacebookiOSZKSocialLib::ParseUserNamesResponse(&answer, &request);
  FacebookiOSZKSocialLib::ParseAppResponse(&answer, &request);
  FacebookiOSZKSocialLib::ParseScoreResponse(&answer, &request);
  FacebookiOSZKSocialLib::ParseChangeScoreResponse(&answer, &request);
  FacebookiOSZKSocialLib::ParseGetUserAchievements(&answer, &request);
  FacebookiOSZKSocialLib::ParseUserLikesResponse(&answer, &request);
  FacebookiOSZKSocialLib::ParseUploadVideoResponse(&answer, &request);
  FacebookiOSZKSocialLib::HasPermission("publish_actions", &answer, std::nullopt);
  return 0;
}
