#pragma once

// A store whose product list and transactions a test scripts, in place of the purchase library's
// store facade: a refresh finishes at the next update with the scripted product list; a completed
// transaction is gone, a reprocessed one is handed again after the next update, and every
// transaction not completed when the store "restarts" (Restart) is handed again, as a real store
// does at the next launch. It records what it is asked.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "game/online/store_link.h"

namespace kovo::online {

class ScriptedStore : public StoreLink {
 public:
  int32_t Init(const std::string& settingsJson) override;
  void Shutdown() override { calls.push_back("shutdown"); }
  void Update() override;
  int32_t UpdateSettings(const std::string& key, const std::string& value) override;
  int32_t RefreshProductList() override;
  bool IsRefreshingProductList() override { return refreshRunning; }
  int32_t GetData(std::string& out) override;
  int32_t BuyProduct(const std::string& itemJson) override;
  bool HasTransactions() override { return !ready.empty(); }
  int32_t PopTransaction(std::string& out) override;
  int32_t CompleteTransaction(const std::string& transaction) override;
  int32_t ReprocessTransaction(const std::string& transaction) override;

  // A finished transaction the store hands over from now on.
  void AddTransaction(const std::string& transaction) { ready.push_back(transaction); }
  // The next launch: every transaction handed out and not completed is handed again.
  void Restart();

  // Results the script sets.
  int32_t initResult = 0;
  int32_t settingsResult = 0;
  int32_t refreshResult = 0;
  int32_t dataResult = 0;
  int32_t buyResult = 0;
  std::string productList;

  bool refreshRunning = false;
  bool refreshFinishesAtUpdate = true;
  std::deque<std::string> ready;
  // Handed out, neither completed nor reprocessed yet.
  std::vector<std::string> outstanding;
  std::vector<std::string> completed;
  std::vector<std::string> reprocessed;
  std::vector<std::string> retrying;
  std::vector<std::string> bought;
  std::vector<std::string> calls;
};

namespace scripted_store_detail {

inline bool Take(std::vector<std::string>& list, const std::string& text) {
  const auto found = std::find(list.begin(), list.end(), text);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace scripted_store_detail

inline int32_t ScriptedStore::Init(const std::string& settingsJson) {
  calls.push_back("init " + settingsJson);
  return initResult;
}

inline void ScriptedStore::Update() {
  if (refreshRunning && refreshFinishesAtUpdate) refreshRunning = false;
  for (const std::string& transaction : retrying) ready.push_back(transaction);
  retrying.clear();
}

inline int32_t ScriptedStore::UpdateSettings(const std::string& key, const std::string& value) {
  calls.push_back("setting " + key + "=" + value);
  return settingsResult;
}

inline int32_t ScriptedStore::RefreshProductList() {
  calls.push_back("refresh");
  if (refreshResult == 0) refreshRunning = true;
  return refreshResult;
}

inline int32_t ScriptedStore::GetData(std::string& out) {
  out = productList;
  return dataResult;
}

inline int32_t ScriptedStore::BuyProduct(const std::string& itemJson) {
  bought.push_back(itemJson);
  return buyResult;
}

inline int32_t ScriptedStore::PopTransaction(std::string& out) {
  if (ready.empty()) return 1;
  out = ready.front();
  ready.pop_front();
  outstanding.push_back(out);
  return 0;
}

inline int32_t ScriptedStore::CompleteTransaction(const std::string& transaction) {
  if (!scripted_store_detail::Take(outstanding, transaction)) return 1;
  completed.push_back(transaction);
  return 0;
}

inline int32_t ScriptedStore::ReprocessTransaction(const std::string& transaction) {
  if (!scripted_store_detail::Take(outstanding, transaction)) return 1;
  reprocessed.push_back(transaction);
  retrying.push_back(transaction);
  return 0;
}

inline void ScriptedStore::Restart() {
  for (const std::string& transaction : outstanding) ready.push_back(transaction);
  outstanding.clear();
}

}  // namespace kovo::online
