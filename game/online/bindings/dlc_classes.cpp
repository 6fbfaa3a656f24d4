#include "game/online/bindings/dlc_classes.h"

#include "engine/core/interned_string.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/storage_manager.h"
#include "social_framework/avatar.h"
#include "social_framework/object_liveness.h"
#include "social_framework/user_maravel.h"

namespace kovo::online_bindings {
namespace {

using dlc::GameDLCManager;

// Wraps the process's content-pack manager (made on first use), never owning it.
class DLCObject : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x444c;
  explicit DLCObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }
};

flinta::ASObject* NewDLCObject(flinta::Player* player) {
  GameDLCManager::GetInstance();
  return new DLCObject(player);
}

GameDLCManager* ThisManager(const flinta::FunctionCall& call) {
  return ThisAs<DLCObject>(call) != nullptr ? &GameDLCManager::GetInstance() : nullptr;
}

String PackArg(const flinta::FunctionCall& call) { return String(ArgText(call, 0).c_str()); }

void IsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisManager(call) != nullptr); }
void IsDownloading(const flinta::FunctionCall& call) {
  if (GameDLCManager* manager = ThisManager(call)) call.result->setBool(manager->IsBusy());
}
void Download(const flinta::FunctionCall& call) {
  if (GameDLCManager* manager = ThisManager(call)) call.result->setBool(manager->RequestDownload(PackArg(call)) == 1);
}
void IsDownloaded(const flinta::FunctionCall& call) {
  if (GameDLCManager* manager = ThisManager(call)) call.result->setBool(manager->IsPackInstalled(PackArg(call)));
}
// -1 unless a copy of the pack is queued or running.
void GetBytesDownloaded(const flinta::FunctionCall& call) {
  GameDLCManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  const String pack = PackArg(call);
  const bool active = manager->IsAssetActive(pack);
  call.result->setNumber(active ? static_cast<double>(manager->GetPackProgress(pack).downloaded) : -1.0);
}
void GetDLCVersion(const flinta::FunctionCall& call) {
  if (GameDLCManager* manager = ThisManager(call)) call.result->setString(manager->GetDLCVersion().c_str());
}
// -1 for a pack the source does not have.
void GetDownloadSize(const flinta::FunctionCall& call) {
  GameDLCManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  const dlc::PackProgress progress = manager->GetPackProgress(PackArg(call));
  call.result->setNumber(progress.total > 0 ? static_cast<double>(progress.total) : -1.0);
}
void GetCarPackName(const flinta::FunctionCall& call) {
  if (ThisManager(call) == nullptr) return;
  call.result->setString(GameDLCManager::GetCarPackName(PackArg(call)).c_str());
}
// The social framework user an argument wraps; null for anything else.
socialframework::UserMaravel* UserArg(const flinta::FunctionCall& call, int index) {
  if (index >= call.argCount) return nullptr;
  return static_cast<socialframework::UserMaravel*>(ArgObject(call, index, SocialKind("UserMaravel")));
}
// The name is joined to the avatar folder: only a plain file name is passed on. The downloaded
// file becomes the user's avatar picture, decoded from its local path; one that does not decode
// leaves the avatar as it is.
void DownloadAvatarFromLyrra(const flinta::FunctionCall& call) {
  GameDLCManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  const std::string name = ArgText(call, 0);
  if (!online::StorageManager::IsValidName(name)) return;
  socialframework::UserMaravel* user = UserArg(call, 1);
  // The download may finish after the user was freed (the users cleared, the online layer torn
  // down): the picture goes only to the very user that asked while it lives.
  const void* key = user != nullptr ? user->LivenessKey() : nullptr;
  const uint64_t serial = socialframework::ObjectLiveness::SerialOf(key);
  manager->DownloadAvatarFromLyrra(name, user, [user, key, serial](const std::string& path) {
    if (user == nullptr || !socialframework::ObjectLiveness::IsAlive(key, serial)) return;
    if (socialframework::AvatarMaravel* avatar = user->GetAvatarMaravel()) avatar->SetImageFromFile(path);
  });
}
void CancelDownloadAvatar(const flinta::FunctionCall& call) {
  if (GameDLCManager* manager = ThisManager(call)) manager->CancelDownloadAvatar(UserArg(call, 0));
}

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateDLCManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "DLCManager", nullptr, NewDLCObject, {},
                          {{"IsValid", IsValid},
                           {"IsDownloading", IsDownloading},
                           {"Download", Download},
                           {"IsDownloaded", IsDownloaded},
                           {"GetBytesDownloaded", GetBytesDownloaded},
                           {"GetDLCVersion", GetDLCVersion},
                           {"GetDownloadSize", GetDownloadSize},
                           {"GetCarPackName", GetCarPackName},
                           {"DownloadAvatarFromLyrra", DownloadAvatarFromLyrra},
                           {"CancelDownloadAvatar", CancelDownloadAvatar}});
}

}  // namespace kovo::online_bindings
