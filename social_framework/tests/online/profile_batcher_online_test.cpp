// The profile-field batcher and game profile entries against the loopback storage service: one
// profile read per user and frame, the results handed to each entry, saves on their own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "social_framework/game_profile.h"
#include "social_framework/json_fields.h"
#include "social_framework/request_batcher.h"
#include "social_framework/tests/online/main_player_fixture.h"

namespace socialframework {
namespace {

std::string OneLine(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

std::string Decoded(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(raw[i] == '+' ? ' ' : raw[i]);
    }
  }
  return out;
}

std::string FormValue(const std::string& form, const std::string& name) {
  for (size_t at = 0; at <= form.size();) {
    const size_t end = std::min(form.find('&', at), form.size());
    const std::string pair = form.substr(at, end - at);
    if (pair.rfind(name + "=", 0) == 0) return Decoded(pair.substr(name.size() + 1));
    at = end + 1;
  }
  return "";
}

class ProfileFields : public MainPlayer {
 protected:
  void SetUp() override {
    MainPlayer::SetUp();
    if (HasFatalFailure()) return;
    OnlineService& service = OnlineService::Get();
    service.SetLocate("storage", service.Base());
    service.ClearStore();
    LogInWithFacebook();
    service.ClearStore();
    other = users->GetUserMaravel("facebook:fb9");
    ASSERT_NE(other, nullptr);
  }
  static void ScriptStore(const std::vector<std::pair<std::string, Json::Value>>& answers, int status = 200) {
    Json::Value list(Json::arrayValue);
    for (const auto& [path, body] : answers) {
      Json::Value answer;
      answer["path"] = path;
      answer["status"] = status;
      answer["body"] = OneLine(body);
      list.append(answer);
    }
    OnlineService::Get().SetStoreAnswers(OneLine(list));
  }
  // The profile reads so far: path and the names asked.
  static std::vector<std::string> Reads() {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().StoreLog()) {
      const std::string path = record["path"].asString();
      if (record["method"].asString() != "GET" || path.rfind("/profiles/", 0) != 0) continue;
      out.push_back(Decoded(path) + " " + FormValue(record["query"].asString(), "include_fields"));
    }
    return out;
  }
  void RunUntilLoaded(const std::vector<GameProfileEntry*>& entries) {
    RunUntil([&] {
      for (GameProfileEntry* entry : entries) {
        if (entry->GetLoadState() == Loadable::LOADING) return false;
      }
      return true;
    });
  }
  UserMaravel* other = nullptr;
};

TEST_F(ProfileFields, LoadsOfOneFrameReadEachUsersFieldsOnce) {
  Json::Value mine;
  mine["xp"] = "1200";
  mine["level"] = 7;  // not a string: handed over as its text
  mine["vip"] = true;
  mine["garage"]["slots"] = 3;
  mine["car"] = "kestrel";
  Json::Value theirs;
  theirs["xp"] = "5";
  ScriptStore({{"/profiles/me/myprofile", mine}, {"/profiles/", theirs}});
  GameProfileEntry xp(player, "xp");
  GameProfileEntry level(player, "level");
  GameProfileEntry missing(player, "wins");
  GameProfileEntry vip(player, "vip");
  GameProfileEntry garage(player, "garage");
  GameProfileEntry otherXp(other, "xp");
  for (GameProfileEntry* entry : {&xp, &level, &missing, &vip, &garage, &otherXp}) entry->Load();
  RunUntilLoaded({&xp, &level, &missing, &vip, &garage, &otherXp});
  EXPECT_EQ(Reads(), std::vector<std::string>({"/profiles/me/myprofile xp,level,wins,vip,garage",
                                               "/profiles/facebook:fb9/myprofile xp"}));
  struct Case {
    const char* why;
    GameProfileEntry* entry;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"a string member", &xp, "1200"},
      {"a number member", &level, "7"},
      {"a Boolean member", &vip, "true"},
      {"an object member: its JSON text on one line", &garage, "{\"slots\":3}"},
      {"a field the server omits is loaded and empty", &missing, ""},
      {"another user's read", &otherXp, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.entry->GetLoadState(), Loadable::LOADED);
    EXPECT_EQ(c.entry->GetData(), c.data);
  }
  EXPECT_FALSE(ProfileFieldBatcher::GetInstance()->IsBusy());
}

TEST_F(ProfileFields, AFailedOrRefusedReadFailsTheBatchAndFreesTheBatcher) {
  ScriptStore({{"/profiles/me/myprofile", Json::Value("{}")}}, 500);
  GameProfileEntry xp(player, "xp");
  GameProfileEntry car(player, "car");
  xp.Load();
  car.Load();
  RunUntilLoaded({&xp, &car});
  for (GameProfileEntry* entry : {&xp, &car}) {
    EXPECT_EQ(entry->GetLoadState(), Loadable::LOAD_ERROR);
    EXPECT_EQ(entry->GetLoadStatus().errorText, GameProfileEntry::kLoadFailed);
  }
  EXPECT_FALSE(ProfileFieldBatcher::GetInstance()->IsBusy());

}

TEST_F(ProfileFields, AReadTheClientRefusesFailsTheBatchAtOnce) {
  // The client forgets the player's login: the read is refused with "not logged in".
  ostrum::Ostrum::GetInstance()->RemoveCredential(player->GetAccountType());
  GameProfileEntry first(player, "xp");
  GameProfileEntry second(player, "car");
  first.Load();
  second.Load();
  Framework::Update(33);
  for (GameProfileEntry* entry : {&first, &second}) {
    EXPECT_EQ(entry->GetLoadState(), Loadable::LOAD_ERROR);
    EXPECT_EQ(entry->GetLoadStatus().errorText, GameProfileEntry::kLoadFailed);
  }
  EXPECT_FALSE(ProfileFieldBatcher::GetInstance()->IsBusy()) << "the next batch can go";
  EXPECT_TRUE(Reads().empty());
}

TEST_F(ProfileFields, EntriesSaveWithTheirOperationForThePlayerAndOthers) {
  struct Case {
    const char* why;
    User* owner;
    int32_t operation;
    std::string path;
    std::string operationText;
  };
  const std::vector<Case> cases = {
      {"the player's own profile is \"me\"", nullptr, GameProfileEntry::kSet, "/profiles/me/myprofile/xp", "set"},
      {"append", nullptr, GameProfileEntry::kAppend, "/profiles/me/myprofile/xp", "append"},
      {"increment", nullptr, GameProfileEntry::kIncrement, "/profiles/me/myprofile/xp", "increment"},
      {"another user's by credential", other, GameProfileEntry::kSet, "/profiles/facebook:fb9/myprofile/xp", "set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineService::Get().ClearStore();
    ScriptStore({{"/profiles/", Json::Value(Json::objectValue)}});
    GameProfileEntry entry(c.owner != nullptr ? c.owner : player, "xp");
    entry.data = "42";
    entry.operation = c.operation;
    EventLog saved;
    saved.Listen<Storable::EVENT_SAVED>(entry);
    entry.MarkUnsaved();
    entry.Save();
    RunUntil([&] { return !saved.events.empty(); });
    ASSERT_EQ(saved.events.size(), 1u);
    EXPECT_EQ(saved.events[0].success, 1);
    const Json::Value log = OnlineService::Get().StoreLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Decoded(log[0]["path"].asString()), c.path);
    EXPECT_EQ(FormValue(log[0]["body"].asString(), "operation"), c.operationText);
    Json::Value object;
    ASSERT_TRUE(ParseJson(FormValue(log[0]["body"].asString(), "object"), object));
    EXPECT_EQ(object, Json::Value("42")) << "the data as a JSON string";
    entry.UnregisterListener(&saved);
  }
  OnlineService::Get().ClearStore();
  ScriptStore({{"/profiles/", Json::Value("{}")}}, 500);
  GameProfileEntry entry(player, "xp");
  entry.MarkUnsaved();
  EventLog saved;
  saved.Listen<Storable::EVENT_SAVED>(entry);
  entry.Save();
  RunUntil([&] { return !saved.events.empty(); });
  ASSERT_EQ(saved.events.size(), 1u);
  EXPECT_EQ(saved.events[0].success, 0);
  EXPECT_EQ(entry.GetSaveStatus().errorText, GameProfileEntry::kSaveFailed);
  entry.UnregisterListener(&saved);
}

TEST_F(ProfileFields, TheGameProfileHoldsTheRegisteredEntries) {
  GameProfile profile(player);
  std::vector<std::string> names;
  for (const auto& [name, entry] : profile.GetEntries()) names.push_back(name);
  EXPECT_EQ(names, std::vector<std::string>({"created", "credential", "modified"}));
  ASSERT_NE(profile.GetEntry("credential"), nullptr);
  EXPECT_EQ(profile.GetEntry("xp"), nullptr);
  // An entry destroyed while queued leaves the batcher's queue.
  auto queued = std::make_unique<GameProfileEntry>(player, "xp");
  queued->Load();
  queued.reset();
  Framework::Update(33);
  EXPECT_FALSE(ProfileFieldBatcher::GetInstance()->IsBusy());
  EXPECT_TRUE(Reads().empty());

  // The player's own game profile loads its entries in one read.
  GameProfile* own = player->GetGameProfile();
  ASSERT_NE(own, nullptr);
  Json::Value stored;
  stored["credential"] = "facebook:fb1";
  stored["created"] = "2030-01-01 00:00:00Z";
  ScriptStore({{"/profiles/me/myprofile", stored}});
  EventLog loaded;
  loaded.Listen<Loadable::EVENT_LOADED>(*own);
  own->Load();
  RunUntil([&] { return !loaded.events.empty(); });
  ASSERT_EQ(loaded.events.size(), 1u);
  EXPECT_EQ(loaded.events[0].success, 1);
  EXPECT_EQ(Reads(), std::vector<std::string>({"/profiles/me/myprofile created,credential,modified"}));
  EXPECT_EQ(own->GetEntry("credential")->GetData(), "facebook:fb1");
  EXPECT_EQ(own->GetEntry("modified")->GetLoadState(), Loadable::LOADED);
  own->UnregisterListener(&loaded);
}

}  // namespace
}  // namespace socialframework
