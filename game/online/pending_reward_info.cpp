#include "game/online/pending_reward_info.h"

#include "game/app/flash_ui_bridge.h"

namespace kovo::online {
namespace {

// The fields with their keys, in the record's order.
struct Field {
  const char* key;
  std::string PendingRewardInfo::*member;
};
constexpr Field kFields[] = {
    {"text", &PendingRewardInfo::text},
    {"value", &PendingRewardInfo::value},
    {"type", &PendingRewardInfo::type},
    {"eventName", &PendingRewardInfo::eventName},
    {"leaderboardRank", &PendingRewardInfo::leaderboardRank},
    {"eventCategory", &PendingRewardInfo::eventCategory},
    {"leaderboardID", &PendingRewardInfo::leaderboardID},
    {"leaderboardScore", &PendingRewardInfo::leaderboardScore},
    {"eventDescription", &PendingRewardInfo::eventDescription},
};

}  // namespace

void PendingRewardInfo::Clear() {
  for (const Field& field : kFields) (this->*field.member).clear();
}

bool PendingRewardInfo::FromJson(const Json::Value& value) {
  Clear();
  if (!value.isObject()) return false;
  for (const Field& field : kFields) {
    const Json::Value& entry = value[field.key];
    this->*field.member = entry.isString() ? entry.asString() : std::string();
  }
  return true;
}

bool PendingRewardInfo::ToJson(Json::Value& value) {
  for (const Field& field : kFields) value[field.key] = this->*field.member;
  return true;
}

std::unique_ptr<ResultDialogListener> ResultDialogListener::MakeNative() {
  return std::make_unique<ResultDialogListener>([](const std::string& text, const std::string& first,
                                                   const std::string& second) {
    ShowNativeDialog(text, first, second, nullptr, nullptr);
  });
}

bool PendingRewardDialogs::Register(StorageManager& storage, const std::string& folder) {
  return storage.AddFactory(PendingRewardInfo::kListName, new PendingRewardDialogs(folder));
}

}  // namespace kovo::online
