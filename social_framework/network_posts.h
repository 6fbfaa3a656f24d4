#pragma once

// What a social-network user posts of the player's progress: Achievements (values posted one by
// one through the bridge), Activity (the Facebook player's open-graph actions, posted one by one
// as Graph API forms on the "opengraph" download channel) and ScoreSNS (a score for the network's
// own leaderboard). Saving drains the waiting list; it succeeds only when every post did, and what
// failed waits for the next save where it was. Game thread only.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "social_framework/loadable.h"

namespace zkwebtools {
class UrlResponse;
}

namespace socialframework {

class DownloadTask;
class UserSNS;

// Letters, digits and ' ( ) * ! ~ stay; every other byte becomes "%" and two lower-case hex digits.
std::string UrlEncodeGraphValue(const std::string& value);

// The application setting of the Graph API's base address.
inline constexpr char kGraphApiUrlSetting[] = "facebook_graph_url";
// The Graph API's base address (https, ending in "/"); shared with the Facebook platform side.
void SetGraphApiUrl(const std::string& url);
const std::string& GetGraphApiUrl();

class Achievements : public Storable {
 public:
  static constexpr char kSaveFailed[] = "Error saving achievements";

  explicit Achievements(UserSNS* owner);
  ~Achievements() override;

  // Appends a value and marks the object unsaved.
  void Add(int32_t value);
  const std::vector<int32_t>& GetPending() const { return m_pending; }

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  static int32_t OnPosted(void* self, int32_t success, int32_t network);
  void Step(bool succeeded);

  std::vector<int32_t> m_pending;
  bool m_allSucceeded = true;
  int32_t m_network;
  bool m_hasCurrent = false;
  int32_t m_current = 0;
  std::vector<int32_t> m_failed;  // of the running save, put back when it ends
};

class Activity : public Storable {
 public:
  static constexpr char kSaveFailed[] = "Error saving activity";
  static constexpr char kChannel[] = "opengraph";

  struct Action {
    std::string action;    // a Graph action name, "achievement" or "scores"
    std::string property;  // the posted parameter's name
    std::string object;    // the object's name, or the score for "scores"
  };

  explicit Activity(UserSNS* owner);
  ~Activity() override;

  // Appends an action and marks the object unsaved.
  void Add(const std::string& action, const std::string& property, const std::string& object);
  const std::deque<Action>& GetPending() const { return m_pending; }

  // The address and form body of one action's Graph post.
  static void MakeGraphRequest(const Action& action, const std::string& token, std::string& url, std::string& body);
  void PostAction(const Action& action);

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  static void OnPosted(const zkwebtools::UrlResponse& response, void* self, bool failed, bool cancelled);
  void Step(bool succeeded);
  void DropTask();

  std::deque<Action> m_pending;
  bool m_allSucceeded = true;
  bool m_hasCurrent = false;
  Action m_current;
  std::vector<Action> m_failed;  // of the running save, put back when it ends
  DownloadTask* m_task = nullptr;
};

class ScoreSNS : public Storable {
 public:
  explicit ScoreSNS(UserSNS* owner);
  ~ScoreSNS() override;

  int32_t GetScore() const { return m_score; }
  void SetScore(int32_t score) { m_score = score; }
  const std::string& GetCategory() const { return m_category; }
  void SetCategory(const std::string& category) { m_category = category; }

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  static int32_t OnPosted(void* self, int32_t success, int32_t network);

  int32_t m_network;
  int32_t m_score = 0;
  std::string m_category;
};

}  // namespace socialframework
