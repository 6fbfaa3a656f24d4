#pragma once

// The online manager's configuration service in tests: no configuration ever arrives, every
// refresh answers -1 at the next update, the CRM start completes at the next update, and every
// call is recorded.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/game_online_links.h"

namespace kovo::online::testing {

class RecordingConfigService : public ConfigServiceLink {
 public:
  void RequestRefresh(std::function<void(int32_t result)> answer) override {
    calls.push_back("refresh");
    answers_.push_back([answer = std::move(answer)] {
      if (answer) answer(-1);
    });
  }
  int32_t GetConfigCount() override { return 0; }
  std::string GetCurrentConfigText() override { return std::string(); }
  void StartCrm(int32_t accountType, const std::string& languageCode, const std::string& actionParameters,
                std::function<void(int32_t, const std::string&)> onAction, std::function<void()> done) override {
    (void)onAction;
    calls.push_back("crm " + std::to_string(accountType) + " " + languageCode + " " + actionParameters);
    answers_.push_back([done = std::move(done)] {
      if (done) done();
    });
  }
  void SetLanguage(const std::string& languageCode) override { calls.push_back("language " + languageCode); }
  void ApplyCachedConfig() override { calls.push_back("apply cached"); }
  // Runs the answers asked for so far.
  void Update() override {
    std::vector<std::function<void()>> due;
    due.swap(answers_);
    for (auto& answer : due) answer();
  }

  std::vector<std::string> calls;

 private:
  std::vector<std::function<void()>> answers_;
};

}  // namespace kovo::online::testing
