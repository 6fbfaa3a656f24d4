// A 200 KB clan reply (Base64, JSON, the clan of 100 members) against JsonCpp's parse of the
// decoded text alone; and the clan manager's per-frame update with nothing due, against the 33 ms
// frame.
#include <benchmark/benchmark.h>
#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_server_request.h"
#include "libs/zkwebtools/json.h"

namespace {

using namespace kovo::online;

// The event id "e1" also names the object that holds the scores, keyed by the MD5 of each
// credential: member 7 is "anon:member7" and scores 70.
Json::Value HundredMemberClan() {
  Json::Value clan(Json::objectValue);
  clan["id"] = "g1";
  clan["name"] = clan::Base64Encode("Bench Kings");
  clan["event_id"] = "e1";
  Json::Value members(Json::arrayValue);
  for (int i = 0; i < 100; ++i) {
    Json::Value member(Json::objectValue);
    member["credential"] = "anon:member" + std::to_string(i);
    member["name"] = "Member " + std::to_string(i);
    // This filler makes up most of the size: 100 times 1400 is 140,000 bytes, which Base64 turns
    // into about 187,000 before the other fields are counted.
    member["status_line"] = std::string(1400, 'x');
    member["avatar"] = "https://example.invalid/avatar/" + std::to_string(i);
    members.append(member);
    clan["e1"]["_score_" + clan::MD5Hex(member["credential"].asString())] = i * 10;
  }
  // Assigning a Json::Value copies it, so the first member's full record is in the text twice.
  clan["owner"] = members[0u];
  clan["members"] = members;
  return clan;
}

std::string ReplyBody() {
  Json::Value reply(Json::arrayValue);
  reply.append(HundredMemberClan());
  reply.append("");
  return clan::Base64Json(reply);
}

// The request's callback; data is the ClanFactory handed to the request. The clan is made and
// deleted here, so both are part of the measured cost, and on failure it is left as the factory
// made it.
void ReadClan(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)message;
  auto* factory = static_cast<ClanFactory*>(data);
  Clan* clan = factory->CreateClan();
  if (success) ParseOrClear(*clan, result);
  benchmark::DoNotOptimize(clan->memberCounter);
  delete clan;
}

void BM_ClanReplyToClan(benchmark::State& state) {
  const std::string body = ReplyBody();
  ClanFactory factory;
  for (auto _ : state) {
    // Each iteration needs a request of its own, completed by hand with status 200, so no network
    // is involved.
    ClanServerRequest request("QueryClan", Json::Value(), &ReadClan, &factory);
    request.Complete(200, body);
  }
  // Counts the encoded bytes, while the baseline counts the decoded ones, about three quarters as
  // many; compare the two by time, not by bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.counters["reply_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ClanReplyToClan)->Unit(benchmark::kMicrosecond);

// The baseline: JsonCpp's parse of the decoded text alone.
void BM_JsonCppParseOfDecodedReply(benchmark::State& state) {
  // Encoding and decoding happen once, ahead of the loop, so neither is timed.
  const std::string text = clan::Base64Decode(ReplyBody());
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &root, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_JsonCppParseOfDecodedReply)->Unit(benchmark::kMicrosecond);

// Owns what it is sent: a request is deleted at once and not completed, so nothing is kept that
// Forget would have to drop.
class QuietSink : public ClanRequestSink {
 public:
  void Send(ClanServerRequest* request) override { delete request; }
  void Forget(const void* userData) override { (void)userData; }
};

// Both clocks stand at 0, so no wait can run out between updates, and only an empty credential
// counts as the player's own.
class StillPlayer : public ClanPlayerLink {
 public:
  bool IsProfileLoaded() override { return true; }
  Json::Value GetProfileMember(const std::string& name) override {
    (void)name;
    return Json::Value();
  }
  void SaveProfile(const Json::Value& object) override { (void)object; }
  bool IsPlayer(const std::string& credential) override { return credential.empty(); }
  std::string GetLanguageCode() override { return "en"; }
  int64_t GetServerTimeSeconds() override { return 0; }
  int64_t MonotonicMs() override { return 0; }
};

void BM_ClanManagerUpdateNothingDue(benchmark::State& state) {
  QuietSink sink;
  ClanRequestSink::Install(&sink);
  StillPlayer player;
  {
    // The inner block destroys the manager while the sink is still installed and the player still
    // alive; both are declared outside it for that reason.
    ClanManager manager(new ClanFactory, &player);
    manager.Start();
    for (auto _ : state) manager.Update();
  }
  ClanRequestSink::Install(nullptr);
  // The frame it has to fit in, for the side-by-side reading.
  state.counters["frame_us"] = 33000.0;
}
BENCHMARK(BM_ClanManagerUpdateNothingDue)->Unit(benchmark::kMicrosecond);

}  // namespace
