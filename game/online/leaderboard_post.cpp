/*
 * Builds a leaderboard entry from a score and a player's identity and posts it in the background.
 * The entry is checked and filled on the caller's thread, then moved into a task, so later changes
 * to the identity do not reach a post under way. The task's Run calls the service and leaves the
 * outcome in its members, which OnComplete only logs. The caller's true therefore means submitted,
 * not accepted.
 */
#include "game/online/leaderboard_post.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "game/online/task_thread.h"
#include "social_framework/profile.h"
#include "social_framework/user_maravel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_dunmere.h"
#include "libs/ostrum/source/ostrum.h"

namespace kovo::online {

LeaderboardIdentity ReadLeaderboardIdentity(const socialframework::UserMaravel& player) {
  LeaderboardIdentity who;
  // A social network linked to a device login shows under the network's name, not "anonymous:...".
  who.socialCredential = player.GetActiveCredential().empty() ? player.GetCredential() : player.GetActiveCredential();
  who.credentials = player.GetCredentialList();
  // Without a profile the avatar stays empty and the rest of the identity is still used.
  if (const socialframework::ProfileMaravel* profile = player.GetProfileMaravel()) who.avatar = profile->GetAvatarUrl();
  return who;
}

namespace {

constexpr const char* kFacebookType = "facebook:";
constexpr const char* kGameCenterType = "gamecenter:";

// The search may start at position 0 only, so this is a prefix test: "facebook:12" matches,
// "id:facebook:12" does not.
bool HasType(const std::string& credential, const char* type) { return credential.rfind(type, 0) == 0; }

class LeaderboardPostTask : public OnlineTask {
 public:
  explicit LeaderboardPostTask(LeaderboardPost post) : post_(std::move(post)) {}
  void Run() override {
    // Tested when the task runs, not when it is submitted. The separate flag lets OnComplete tell
    // being offline from a refused post, since both leave a result other than 0.
    if (ostrum::Ostrum::IsInitialized() == 0) {
      offline_ = true;
      result_ = -1;
      return;
    }
    ostrum::Ostrum_Dunmere& boards = ostrum::Ostrum::GetInstance()->GetDunmereApi();
    // A repeated attempt sends the same entry. The extras go by pointer, so they must live through
    // every attempt; as part of the task's own member they do.
    result_ = RunRetryingAborted([&] {
      return boards.PostEntry(post_.accountType, post_.name, post_.displayName, post_.score, false, "higher", "", "",
                              &post_.extra, false, nullptr, nullptr);
    });
  }
  void OnComplete() override {
    // A game played offline posts nothing, and that is no fault of the post.
    if (offline_) {
      kovo::log::Debug("online: offline; the score for leaderboard %s is not posted", post_.name.c_str());
    } else if (result_ != 0) {
      kovo::log::Warning("online: a leaderboard post was refused (%d)", static_cast<int>(result_));
    }
  }
  // Replaces the initial 0, which would read as a successful post.
  void OnNotRun() override { result_ = -1; }
  int32_t GetChannel() const override { return kLeaderboardChannel; }

 private:
  LeaderboardPost post_;
  int32_t result_ = 0;
  bool offline_ = false;
};

}  // namespace

// One pass per type makes the type outrank the account's order: "gamecenter:1", "facebook:2" gives
// "facebook:2".
std::string ChooseMainCredential(const std::vector<std::string>& credentials) {
  for (const std::string& credential : credentials) {
    if (HasType(credential, kFacebookType)) return credential;
  }
  for (const std::string& credential : credentials) {
    if (HasType(credential, kGameCenterType)) return credential;
  }
  return credentials.empty() ? std::string() : credentials.front();
}

bool MakeLeaderboardPost(const std::string& name, float score, int32_t stars, const LeaderboardIdentity& who,
                         LeaderboardPost& out) {
  // Comes before the range test, because comparisons with a NaN are false and would let it
  // through.
  if (!std::isfinite(score)) return false;
  // The range is tested in double, which holds both 32-bit limits exactly; a float rounds
  // 2147483647 up to 2147483648. A score of -0.9 becomes 0, and 2147483648 is refused.
  const double whole = std::trunc(static_cast<double>(score));
  if (whole < -2147483648.0 || whole > 2147483647.0) return false;
  // Cleared only once the score is accepted: a refused score leaves the caller's entry untouched,
  // and an accepted one keeps no extras from earlier use.
  out = LeaderboardPost();
  out.accountType = who.accountType;
  out.name = name;
  out.score = static_cast<int32_t>(whole);
  out.displayName = who.socialCredential;
  out.extra["avatar"] = who.avatar;
  out.extra["_credential"] = ChooseMainCredential(who.credentials);
  if (stars > 0) out.extra["stars"] = std::to_string(stars);
  out.extra["licensePlate"] = who.licensePlate;
  return true;
}

bool PostLeaderboardScore(const std::string& name, float score, int32_t stars, const LeaderboardIdentity& who,
                          TaskThread* pool) {
  LeaderboardPost post;
  if (!MakeLeaderboardPost(name, score, stars, who, post)) {
    std::fprintf(stderr, "online: a score that is no 32-bit number is not posted\n");
    return false;
  }
  (pool != nullptr ? *pool : TaskThread::Get()).Submit(new LeaderboardPostTask(std::move(post)));
  return true;
}

}  // namespace kovo::online
