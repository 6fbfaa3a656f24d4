#include "game/online/store_link.h"

#include <algorithm>

namespace kovo::online {
namespace {

bool Take(std::vector<std::string>& list, const std::string& text) {
  const auto found = std::find(list.begin(), list.end(), text);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace

int32_t StoreUntilPurchases::Init(const std::string& settingsJson) {
  calls.push_back("init " + settingsJson);
  return initResult;
}

void StoreUntilPurchases::Update() {
  if (refreshRunning && refreshFinishesAtUpdate) refreshRunning = false;
  for (const std::string& transaction : retrying) ready.push_back(transaction);
  retrying.clear();
}

int32_t StoreUntilPurchases::UpdateSettings(const std::string& key, const std::string& value) {
  calls.push_back("setting " + key + "=" + value);
  return settingsResult;
}

int32_t StoreUntilPurchases::RefreshProductList() {
  calls.push_back("refresh");
  if (refreshResult == 0) refreshRunning = true;
  return refreshResult;
}

int32_t StoreUntilPurchases::GetData(std::string& out) {
  out = productList;
  return dataResult;
}

int32_t StoreUntilPurchases::BuyProduct(const std::string& itemJson) {
  bought.push_back(itemJson);
  return buyResult;
}

int32_t StoreUntilPurchases::PopTransaction(std::string& out) {
  if (ready.empty()) return 1;
  out = ready.front();
  ready.pop_front();
  outstanding.push_back(out);
  return 0;
}

int32_t StoreUntilPurchases::CompleteTransaction(const std::string& transaction) {
  if (!Take(outstanding, transaction)) return 1;
  completed.push_back(transaction);
  return 0;
}

int32_t StoreUntilPurchases::ReprocessTransaction(const std::string& transaction) {
  if (!Take(outstanding, transaction)) return 1;
  reprocessed.push_back(transaction);
  retrying.push_back(transaction);
  return 0;
}

void StoreUntilPurchases::Restart() {
  for (const std::string& transaction : outstanding) ready.push_back(transaction);
  outstanding.clear();
}

}  // namespace kovo::online
