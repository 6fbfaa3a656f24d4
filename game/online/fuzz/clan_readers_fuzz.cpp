// The clan layer's readers of outside data; the first byte picks one, the rest is its input:
// 0 a clan server reply read as each record kind, 1 a clan notice's payload and the same text as
// a secure inbox message's body, 2 the reply to every call a loaded manager has made.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/online/clan_json.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_server_request.h"
#include "game/online/game_clan_records.h"

namespace {

using namespace kovo::online;

// Stands in for the network: requests wait here, owned by the sink, until a test body answers them
// or Drop deletes them.
class HeldCalls : public ClanRequestSink {
 public:
  void Send(ClanServerRequest* request) override { held.push_back(request); }
  void Forget(const void* userData) override {
    // Slots are nulled, not erased, so the loop stays valid; AnswerAll skips them and Drop's
    // delete accepts null.
    for (ClanServerRequest*& request : held) {
      if (request != nullptr && request->GetCallbackData() == userData) {
        delete request;
        request = nullptr;
      }
    }
  }
  // Answers the calls waiting now (not those their replies make) with the body.
  void AnswerAll(const std::string& body) {
    std::vector<ClanServerRequest*> due;
    // Replies may send new calls, which would grow the vector under the loop. After the swap they
    // land in the emptied held and wait for the next AnswerAll.
    due.swap(held);
    for (ClanServerRequest*& request : due) {
      if (request == nullptr) continue;
      ClanServerRequest* call = request;
      request = nullptr;
      call->Complete(200, body);
      delete call;
    }
  }
  void Drop() {
    for (ClanServerRequest* request : held) delete request;
    held.clear();
  }
  std::vector<ClanServerRequest*> held;
};

// A player with a loaded profile and clan "g1"; both clocks stay at 0, so a run depends on the
// input alone.
class Player : public ClanPlayerLink {
 public:
  bool IsProfileLoaded() override { return true; }
  Json::Value GetProfileMember(const std::string& name) override {
    (void)name;
    Json::Value clan(Json::objectValue);
    clan["id"] = "g1";
    return clan;
  }
  void SaveProfile(const Json::Value& object) override { (void)object; }
  bool IsPlayer(const std::string& credential) override { return credential == "anon:me"; }
  std::string GetLanguageCode() override { return "en"; }
  int64_t GetServerTimeSeconds() override { return 0; }
  int64_t MonotonicMs() override { return 0; }
};

RecordingClanWorld world;

// The request's user data is the factory. The whole result is tried first, then each element of an
// array: a reply of two elements gives three values, each read by five record kinds, so 15 parses.
void ReadAsRecords(bool success, const Json::Value& result, const std::string& message, void* data) {
  (void)success;
  (void)message;
  auto* factory = static_cast<GameClanFactory*>(data);
  std::vector<Json::Value> values{result};
  if (result.isArray()) {
    for (const Json::Value& element : result) values.push_back(element);
  }
  for (const Json::Value& value : values) {
    ClanRecord* records[] = {factory->CreateClan(), factory->CreateInvite(), factory->CreateJoinRequest(),
                             factory->CreateEvent(nullptr, nullptr), factory->CreateMember(nullptr)};
    for (ClanRecord* record : records) {
      ParseOrClear(*record, value);
      delete record;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  HeldCalls calls;
  ClanRequestSink::Install(&calls);
  Player player;
  // The byte is taken modulo 3, so every value picks a reader: 3 gives 0, 4 gives 1, 5 gives 2.
  switch (data[0] % 3) {
    case 0: {
      GameClanFactory factory(&world);
      ClanServerRequest request("QueryClan", Json::Value(), &ReadAsRecords, &factory);
      request.Complete(200, input);
      ClanServerRequest raw("QueryClan", Json::Value(), &ReadAsRecords, &factory);
      // The same bytes go in again Base64-encoded, the form the other replies here use, so the
      // input also gets tried as decoded content.
      raw.Complete(200, clan::Base64Encode(input));
      break;
    }
    default: {
      auto* manager = new ClanManager(new GameClanFactory(&world), &player);
      manager->Start();
      // A fixed reply answers the calls made by Start, so the input meets a manager that is past
      // its start.
      calls.AnswerAll(clan::Base64Encode("[{\"server_enabled\":true},\"\"]"));
      if (data[0] % 3 == 1) {
        Json::Value body(Json::objectValue);
        body["payload"] = clan::Base64Encode(input);
        manager->HandleMessage("ClanControlFlow", body);
        InboxMessage message;
        message.id = "m1";
        message.kind = ClanManager::kNoticeKind;
        message.body = input;
        manager->HandleInboxMessage(message);
      } else {
        calls.AnswerAll(clan::Base64Encode(input));
        // The second round answers the calls that the first round's replies caused.
        calls.AnswerAll(clan::Base64Encode(input));
      }
      // Deleted while the sink and the player it was given still exist, since both are locals of
      // this function.
      delete manager;
      break;
    }
  }
  // The world is shared by all runs, so its records are emptied to keep one input from affecting
  // the next.
  world.calls.clear();
  world.ledger.clear();
  calls.Drop();
  // The installed pointer is to a local and must not outlast it.
  ClanRequestSink::Install(nullptr);
  return 0;
}
