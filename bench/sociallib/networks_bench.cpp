// The Sina Weibo and Renren sides beside the plain way of doing the same work: a Renren context
// through the Renren client (form, signature, POST) against a bare libcurl POST of the same fields
// to the same loopback service, and Sina Weibo's FRIENDS_NOT_PLAYING_DATA page over 5,000 users
// against building the same result with std::set and std::map directly. Each pair runs batch by
// batch (bench/common/paired.h) and prints its ratio ours / baseline.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <map>
#include <set>
#include <string>

#include "bench/common/paired.h"
#include "libs/zksociallib_development/renren_client.h"
#include "libs/zksociallib_development/sina_weibo_answers.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/sns_wrapper_base.h"
#include "libs/zksociallib_development/tests/loopback_service.h"

namespace {

using kovo::bench::Timed;
using kovo::bench::WallTimed;

constexpr char kSecret[] = "bench-secret";
constexpr int kUsers = 5000;

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_RenrenContextAgainstCurlPost(benchmark::State& state) {
  static sociallib::testing::LoopbackService service("renren_service.py", {kSecret});
  if (!service.IsRunning()) {
    state.SkipWithError("the loopback service did not start");
    return;
  }
  sociallib::GetRenrenSettings().restEndpoint = service.Url("/restserver.do");
  sociallib::GetRenrenSettings().caBundlePath = service.CaBundle();
  const sociallib::RenrenFields fields{{"method", "profile.getInfo"}, {"uid", "42"}};
  const sociallib::RenrenClient client(kSecret, "bench-token");
  const std::string body = sociallib::RenrenClient::EncodeForm(client.BuildForm(fields, 1));
  auto ours = WallTimed([&] {
    if (client.CallNow(fields).failed) std::abort();
  });
  auto base = WallTimed([&] {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, service.Url("/restserver.do").c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, service.CaBundle().c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (curl_easy_perform(curl) != CURLE_OK) std::abort();
    curl_easy_cleanup(curl);
  });
  kovo::bench::RunPaired(state, 5, ours, base);
}
BENCHMARK(BM_RenrenContextAgainstCurlPost)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

// 5,000 users, every fifth one playing; page 3 of 100.
void BM_WeiboNotPlayingPageAgainstStdSetAndMap(benchmark::State& state) {
  std::map<std::string, sociallib::SNSUserData> users;
  Json::Value ids(Json::arrayValue);
  for (int i = 0; i < kUsers; ++i) {
    const std::string id = std::to_string(1000000 + i);
    users[id] = sociallib::SNSUserData(std::map<std::string, std::string>{{"name", "u" + id}, {"picture", ""}});
    if (i % 5 == 0) ids.append(Json::UInt64(1000000 + i));
  }
  const int32_t page = 3;
  const int32_t pageSize = 100;
  auto ours = Timed([&] {
    sociallib::SNSRequestState request(sociallib::CLIENT_SNS_SINA_WEIBO, &sociallib::SNSWrapperBase::doNothing,
                                       sociallib::SNS_REQUEST_TYPE_FRIENDS_NOT_PLAYING_DATA, 0, 1);
    request.beginWriteParams(3);
    request.writeIntParam(2);
    request.writeIntParam(page);
    request.writeIntParam(pageSize);
    request.m_resultUserData = users;
    sociallib::SinaWeiboAnswers::requestFinished(&request, ids, "");
    benchmark::DoNotOptimize(request.m_resultUserData.size());
  });
  auto base = Timed([&] {
    std::map<std::string, sociallib::SNSUserData> copy = users;
    std::set<std::string> playing;
    for (const Json::Value& id : ids) playing.insert(std::to_string(id.asUInt64()));
    std::map<std::string, sociallib::SNSUserData> taken;
    int64_t kept = 0;
    const int64_t skip = int64_t(pageSize) * (page - 1);
    for (auto& [id, user] : copy) {
      if (playing.count(id) != 0) continue;
      const int64_t index = kept++;
      if (index >= skip && index < skip + pageSize) taken.emplace(id, std::move(user));
    }
    benchmark::DoNotOptimize(taken.size());
  });
  kovo::bench::RunPaired(state, 5, ours, base);
}
BENCHMARK(BM_WeiboNotPlayingPageAgainstStdSetAndMap)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
