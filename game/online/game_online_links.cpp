/*
 * Records each request as text and queues its answer, which runs at the next Update and not inside
 * the request. A refresh is answered with -1, an error, while a CRM start simply reports done; its
 * action handler is not used.
 */
#include "game/online/game_online_links.h"

#include <utility>

namespace kovo::online {

void ConfigServiceUntilCampaigns::RequestRefresh(std::function<void(int32_t result)> answer) {
  calls.push_back("refresh");
  answers_.push_back([answer = std::move(answer)] {
    if (answer) answer(-1);
  });
}

void ConfigServiceUntilCampaigns::StartCrm(int32_t accountType, const std::string& languageCode,
                                           const std::string& actionParameters,
                                           std::function<void(int32_t, const std::string&)> onAction,
                                           std::function<void()> done) {
  (void)onAction;
  calls.push_back("crm " + std::to_string(accountType) + " " + languageCode + " " + actionParameters);
  answers_.push_back([done = std::move(done)] {
    if (done) done();
  });
}

void ConfigServiceUntilCampaigns::Update() {
  std::vector<std::function<void()>> due;
  // Swapped out first, so a request made from within an answer joins the emptied queue and waits
  // for the next Update without disturbing this loop.
  due.swap(answers_);
  for (auto& answer : due) answer();
}

}  // namespace kovo::online
