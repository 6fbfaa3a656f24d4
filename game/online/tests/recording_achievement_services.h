/*
 * Calls that act on the outside world become text lines in one shared list, in call order, so a
 * test can compare whole sequences. Trophy requests and event listeners are stored instead of run.
 * A test settles a request through Answer, and fires an event by calling the stored listeners
 * itself.
 */
#pragma once

// The outside world of the achievements (the social service, Game Center, the Flash UI, tracking
// and the social-network events), recorded; trophy requests wait to be answered.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/online/achievements.h"

namespace kovo::online {

class RecordingServices : public AchievementServices {
 public:
  void AwardTrophy(int32_t trophyId) override { calls.push_back("award " + std::to_string(trophyId)); }
  void RequestTrophies(TrophiesAnswer answer) override {
    calls.push_back("request");
    // The request stays open until Answer is called, so a test can act between the request and its
    // result.
    answers.push_back(std::move(answer));
  }
  bool IsGameCenterLoggedIn() override { return gameCenter; }
  void SubmitToGameCenter(const std::string& id, bool banner) override {
    calls.push_back("gamecenter " + id + (banner ? " banner" : ""));
  }
  bool PushNotification(const char* title, const char* description, const char* icon) override {
    calls.push_back(std::string("notify ") + title + " " + description + " " + icon);
    // The notification is reported as shown every time; this double has no refusal path.
    return true;
  }
  void TrackSocialAction(int32_t action, int32_t type, int32_t network) override {
    calls.push_back("social " + std::to_string(action) + " " + std::to_string(type) + " " + std::to_string(network));
  }
  void TrackAchievement(int32_t trackingId) override { calls.push_back("track " + std::to_string(trackingId)); }
  void OnWallPost(std::function<void()> listener) override { wallPost.push_back(std::move(listener)); }
  void OnLoggedOut(std::function<void()> listener) override { logout.push_back(std::move(listener)); }

  // Answers the oldest trophy request.
  void Answer(int32_t result, const std::vector<std::string>& ids) {
    ASSERT_FALSE(answers.empty());
    auto answer = answers.front();
    // The request is removed before its callback runs, so a callback that asks for trophies again
    // queues a new entry for the next Answer.
    answers.erase(answers.begin());
    answer(result, ids);
  }

  bool gameCenter = false;
  std::vector<std::string> calls;
  std::vector<TrophiesAnswer> answers;
  std::vector<std::function<void()>> wallPost;
  std::vector<std::function<void()>> logout;
};

}  // namespace kovo::online
