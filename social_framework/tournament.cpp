/*
 * Reads a tournament from JSON, writes it back, and submits it for its event through the online
 * client. Missing or mistyped members fall back to a default or an empty value, so reading does
 * not fail. Saving is asynchronous: DoSave hands the client a separate PendingSave record, and
 * OnSaved reports through that record's owner pointer. The pointer is cleared when the tournament
 * dies or starts a newer save, so a late answer only frees its record. A tournament refuses to be
 * loaded by itself.
 */
#include "social_framework/tournament.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/event.h"
#include "social_framework/framework.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

// Only strings and booleans give text; null, numbers, arrays and objects give an empty string.
std::string JsonText(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isBool()) return value.asBool() ? "true" : "false";
  return std::string();
}

// The type test turns down reals such as 3.0, and isInt turns down unsigned values above
// 2147483647; both give the fallback.
int32_t JsonInt32(const Json::Value& value, int32_t otherwise) {
  if ((value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt()) return value.asInt();
  return otherwise;
}

namespace {
// Yields a shared null value when the parent is not an object, so lookups can be chained through
// absent parents, as Read does for the leaderboard's name. The reference is valid only as long as
// the parent.
const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value none;
  return object.isObject() ? object[name] : none;
}

const Json::Value& Element(const Json::Value& array, Json::ArrayIndex index) {
  static const Json::Value none;
  return array.isArray() && index < array.size() ? array[index] : none;
}

int32_t PlayerAccountType() {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
}

void* PlayerOwner() {
  UserManager* users = UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}
}  // namespace

// ---- Gifts and awards

TournamentAward::TournamentAward(const Json::Value& value) {
  // An absent or short interval reaches JsonInt32 as null and gives its default rank.
  const Json::Value& interval = Member(value, "rank_interval");
  m_startRank = JsonInt32(Element(interval, 0));
  m_endRank = JsonInt32(Element(interval, 1));
  const Json::Value& gifts = Member(value, "gifts");
  if (gifts.isArray()) {
    for (const Json::Value& gift : gifts) {
      // Null entries are skipped, so there may be fewer gifts than array elements.
      if (!gift.isNull()) m_gifts.emplace_back(gift);
    }
  }
  const Json::Value& percentile = Member(value, "percentile");
  if (percentile.type() == Json::realValue) {
    char text[64];
    // Kept as text with six decimals: 12.5 becomes "12.500000", which ToJson turns back into 12.5.
    std::snprintf(text, sizeof text, "%f", percentile.asDouble());
    m_percentile = text;
  } else {
    m_percentile = JsonText(percentile);
  }
}

Json::Value TournamentAward::ToJson() const {
  Json::Value out(Json::objectValue);
  Json::Value interval(Json::arrayValue);
  interval.append(static_cast<Json::UInt>(m_startRank));
  interval.append(static_cast<Json::UInt>(m_endRank));
  out["rank_interval"] = interval;
  if (!m_gifts.empty()) {
    Json::Value gifts(Json::arrayValue);
    for (const Gift& gift : m_gifts) gifts.append(gift.ToJson());
    out["gifts"] = gifts;
  }
  if (!m_percentile.empty()) {
    // The leading decimal part of the text; a whole number is written without a fraction.
    const double number = std::strtod(m_percentile.c_str(), nullptr);
    // The bound keeps the cast within 64 bits and the number exact. "25.000000" is written as 25,
    // "12.500000" as 12.5, and "inf" falls through to 0.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
      out["percentile"] = static_cast<Json::Int64>(number);
    } else if (std::isfinite(number)) {
      out["percentile"] = number;
    } else {
      out["percentile"] = 0;
    }
  }
  return out;
}

// ---- The tournament

Tournament::Tournament(Event* event, const Json::Value& value)
    : Storable(PlayerOwner(), "tournament"), m_event(event) {
  Read(value);
}

Tournament::~Tournament() {
  // The record is not deleted here, because the client still holds its address; OnSaved frees it.
  if (m_pending != nullptr) m_pending->owner = nullptr;
}

void Tournament::Read(const Json::Value& value) {
  m_type = JsonText(Member(value, "type"));
  const Json::Value& board = Member(value, "leaderboard");
  m_leaderboardName = JsonText(Member(board, "name"));
  // Only the exact text "desc" ranks downwards; a missing or unknown order means ascending.
  m_ascending = JsonText(Member(board, "order")) != "desc";
  const Json::Value& groupSize = Member(board, "group_size");
  if (groupSize.type() == Json::intValue || groupSize.type() == Json::uintValue) m_groupSize = JsonInt32(groupSize);
  m_delivery = JsonText(Member(value, "delivery")) == "kesslin" ? 0 : 1;
  // Reading again replaces the awards instead of adding to them.
  m_awards.clear();
  const Json::Value& awards = Member(value, "awards");
  const Json::ArrayIndex count = awards.isArray() ? awards.size() : 0;
  for (Json::ArrayIndex i = 0; i < count; ++i) m_awards.emplace_back(awards[i]);
}

std::string Tournament::ToJsonText() const {
  Json::Value out(Json::objectValue);
  out["type"] = m_type;
  Json::Value board(Json::objectValue);
  board["name"] = m_leaderboardName;
  board["order"] = m_ascending ? "asc" : "desc";
  out["leaderboard"] = board;
  if (m_awards.empty()) {
    out["awards"] = Json::Value();
  } else {
    Json::Value awards(Json::arrayValue);
    for (const TournamentAward& award : m_awards) awards.append(award.ToJson());
    out["awards"] = awards;
  }
  return Json::FastWriter().write(out);
}

std::string Tournament::LeaderboardText() const {
  // The name is quoted and escaped, so a quotation mark in it cannot end the string early. For
  // Gold the result is {"name": "Gold", "order": "asc"}.
  return "{\"name\": " + Json::valueToQuotedString(m_leaderboardName.c_str()) + ", \"order\": \"" +
         (m_ascending ? "asc" : "desc") + "\"}";
}

void Tournament::DoSave() {
  const int32_t accountType = PlayerAccountType();
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  // A save still under way loses its owner, so only the newest one reports to this tournament.
  if (m_pending != nullptr) m_pending->owner = nullptr;
  auto* pending = new PendingSave{this, {}};
  m_pending = pending;
  ostrum::Callback callback = &Tournament::OnSaved;
  void* userData = pending;
  // Queued before the request, so the entry is already there whenever the answer comes. The
  // response buffer lives in the record because it must outlast this call, and perhaps the
  // tournament.
  CallbackQueue::QueueCallback(callback, userData, accountType);
  const std::string eventId = m_event != nullptr ? m_event->GetId() : std::string();
  const int32_t queued = maravel != nullptr ? maravel->SetEventTournament(accountType, &pending->responses, eventId,
                                                                         m_type, LeaderboardText(), m_delivery, true,
                                                                         callback, userData)
                                            : ostrum::kErrorNotInitialized;
  if (queued != 0) {
    // A refused request is settled here: the queue entry goes first, since it holds the record's
    // address, then the record is freed and the failure reported.
    CallbackQueue::Withdraw(userData);
    m_pending = nullptr;
    delete pending;
    SetSaveResult(false, kSaveFailed, queued);
  }
}

void Tournament::OnSaved(int32_t, const std::string&, int32_t result, void* data) {
  auto* pending = static_cast<PendingSave*>(data);
  if (pending == nullptr) return;
  if (Tournament* owner = pending->owner) {
    // Cleared before reporting, so the tournament no longer points to a record that is about to be
    // freed.
    owner->m_pending = nullptr;
    owner->SetSaveResult(result == 0, result == 0 ? std::string() : std::string(kSaveFailed), result);
  }
  delete pending;
}

void Tournament::DoLoadStorable() {
  // The status is set before the event, so a listener that asks for it sees the error.
  SetLoadStatus(LOAD_ERROR, kLoadRefused);
  SendEvent(EVENT_LOADED, false);
}

void Tournament::DoUnloadStorable() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
