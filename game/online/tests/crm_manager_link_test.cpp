/*
 * Runs a CrmEventQueue against the real process-wide CrmManager and follows one level-up event
 * from the queue to a registered listener. The manager outlives the test, so the folder and
 * listener lent to it are taken back at the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/online/crm_event_queue.h"
#include "libs/ostrum/source/crm_manager.h"

namespace kovo::online {
namespace {

class Folder : public ostrum::DocumentsFileHelper {
 public:
  Folder() {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/crm_link_test_XXXXXX";
    path_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~Folder() override { std::filesystem::remove_all(path_); }
  std::string GetBasePath() override { return path_; }

 private:
  std::string path_;
};

// The game's queue over the process's campaign manager: events wait until a configuration has
// started it; then each flush executes what the previous one chose and chooses again.
TEST(CrmManagerLink, TheQueueDrivesTheProcessManager) {
  Folder folder;
  ostrum::CrmManager& manager = *ostrum::CrmManager::GetInstance();
  manager.SetFileAccess(&folder);
  std::vector<std::string> heard;
  // Captures nothing, so it converts to a plain function pointer; the vector to fill arrives
  // through the user pointer.
  auto listener = [](void* user, int, const Json::Value& data) {
    static_cast<std::vector<std::string>*>(user)->push_back(data["campaign_id"].asString() + " at " +
                                                            data["pointcut_id"].asString());
    return 1;
  };
  manager.RegisterEventListener(ostrum::CRM_ACTION_LAUNCH_STORE_ITEM, listener, &heard);

  CrmEventQueue queue;
  queue.LevelUp(5);
  queue.Flush(1700000000);
  EXPECT_EQ(queue.GetEvents().size(), 1u) << "waits while the manager has no configuration";

  // The queued level 5 meets "level > 4", so this one campaign is chosen at the next flush.
  ASSERT_EQ(manager.Initialize(R"({"pointcut_actions":[{"id":"store","type":"launch_store","frequency":1,)"
                               R"("pointcuts":[{"name":"level_up","conditions":["level > 4"]}]}]})"),
            0);
  queue.Flush(1700000000);
  EXPECT_TRUE(queue.GetEvents().empty());
  EXPECT_TRUE(heard.empty()) << "chosen at this flush, run at the next";
  queue.Flush(1700000001);
  EXPECT_EQ(heard, std::vector<std::string>{"store at level_up"});
  queue.Pause();
  EXPECT_TRUE(std::filesystem::exists(folder.GetFullPath(ostrum::CrmManager::kActionDataName)));

  // Unregistering takes the same function and user pointer as registering; heard is a local that
  // the manager must not keep.
  manager.UnregisterEventListener(listener, &heard);
  manager.Shutdown();
  manager.SetFileAccess(nullptr);
}

}  // namespace
}  // namespace kovo::online
