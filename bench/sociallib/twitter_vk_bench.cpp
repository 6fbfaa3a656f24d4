// The Twitter and VK sides beside the plain work they stand on: signing a REST call in the OAuth
// engine (parameters, base string, HMAC-SHA1, header) against OpenSSL's HMAC-SHA1 of the same base
// string alone, and VKUser::ProcessUserDataFromJSON over an answer of 1,000 users (no pictures)
// against JsonCpp's parse of the same answer alone. Each pair runs batch by batch
// (bench/common/paired.h) and prints its ratio ours / baseline.

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <sstream>
#include <string>

#include "bench/common/paired.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/twitter_auth_engine.h"
#include "libs/zksociallib_development/vk_zk_social_lib.h"

namespace {

using kovo::bench::ThreadCpuNs;
using kovo::bench::Timed;

std::string FixedNonce() { return "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"; }
int64_t FixedTimestamp() { return 1318622958; }

void BM_SignRestCallAgainstHmac(benchmark::State& state) {
  sociallib::g_oauthNonce = FixedNonce;
  sociallib::g_oauthTimestamp = FixedTimestamp;
  sociallib::TwitterAuthEngine engine(nullptr);
  engine.consumerKey = "xvz1evFS4wEEPTGEFPHBog";
  engine.consumerSecret = "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw";
  const sociallib::OAuthParams params = {{"user_id", "12,34,56,78"}, {"skip_status", "t"}};
  // The base string and key the engine signs for this call, for the baseline.
  sociallib::OAuthParams all = {{"oauth_consumer_key", engine.consumerKey},
                                {"oauth_nonce", FixedNonce()},
                                {"oauth_signature_method", "HMAC-SHA1"},
                                {"oauth_timestamp", "1318622958"},
                                {"oauth_version", "1.0"}};
  all.insert(all.end(), params.begin(), params.end());
  const std::string base = sociallib::OAuthBaseString("GET", "https://api.twitter.com/1/users/lookup.xml", all);
  const std::string key = engine.consumerSecret + "&";
  size_t sink = 0;
  const auto ours = Timed([&] { sink += engine.BuildRestRequest("GET", "users/lookup.xml", params).url.size(); });
  const auto plain = Timed([&] {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(base.data()),
         base.size(), digest, &length);
    sink += length;
  });
  kovo::bench::RunPaired(state, 2000, ours, plain);
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_SignRestCallAgainstHmac)->Iterations(31)->Unit(benchmark::kMicrosecond);

std::string ThousandUsers() {
  std::ostringstream out;
  out << "{\"response\":[";
  for (int i = 0; i < 1000; ++i) {
    out << (i > 0 ? "," : "") << "{\"uid\":" << (100000 + i) << ",\"first_name\":\"Ivan" << i
        << "\",\"last_name\":\"Petrov\",\"sex\":" << (i % 3) << ",\"photo\":\"https://cs.example/u" << i
        << ".jpg\"}";
  }
  out << "]}";
  return out.str();
}

void BM_VKUserDataAgainstJsonCpp(benchmark::State& state) {
  using namespace sociallib;
  const std::string answer = ThousandUsers();
  ClientSNSInterface* sns = ClientSNSInterface::getInstance();
  auto* request = new SNSRequestState(CLIENT_SNS_VK, nullptr, SNS_REQUEST_TYPE_USER_DATA,
                                      SNSRequestState::kResultNone, SNSRequestState::kStatusRunning);
  sns->pushRequestToFront(request);
  VKZKSocialLib* core = VKZKSocialLib::getInstance();
  core->CreateComponents();
  core->m_requestId = request->m_id;
  core->m_pVKUser->m_loadPictures = false;
  size_t sink = 0;
  const kovo::bench::TimedBatch ours = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      request->m_resultUserData.clear();  // a fresh request each time, outside the clock
      request->m_status = SNSRequestState::kStatusRunning;
      const uint64_t start = ThreadCpuNs();
      core->m_pVKUser->ProcessUserDataFromJSON(answer);
      total += ThreadCpuNs() - start;
      sink += request->m_resultUserData.size();
    }
    return total;
  };
  const auto plain = Timed([&] {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    reader->parse(answer.data(), answer.data() + answer.size(), &root, nullptr);
    sink += root["response"].size();
  });
  kovo::bench::RunPaired(state, 5, ours, plain);
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_VKUserDataAgainstJsonCpp)->Iterations(31)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
