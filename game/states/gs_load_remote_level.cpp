/*
 * Waits for an editor to connect, receives a level from it and hands that level to a loading
 * state, while a menu of bars offers cache and sync choices. UpdateState is a state machine driven
 * by step_: 0 waits for the editor link, 1 and 2 bring up the file host, 3 mounts remote folders,
 * 4 fills the cache, 5 fetches, 6 is done and 7 pauses before asking again. Touches pass from
 * OnInput through OnTap to Activate, which flips the file-level switches that steps 3 and 4 read.
 * Draw sets the rectangles that OnTap tests.
 */
#include "game/states/gs_load_remote_level.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/net.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/remote_file_cache.h"
#include "engine/video/painter.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "libs/orlet/database.h"

namespace kovo::states {
namespace {

// The two switches live outside the state object, so a choice made in one instance still holds in
// the next until ResetSwitches clears it.
bool g_syncCache = false;
bool g_syncRemoteResources = false;
// Set after the first mount and left alone by ResetSwitches, so the folders are mounted once
// however many of these states follow.
bool g_remoteFoldersMounted = false;

constexpr const char* kLoopbackHost = "127.0.0.1";

uint32_t StepTimeMs() {
  const Application* application = GetApplication();
  return application != nullptr ? application->GetStepTime().value / 1000u : 0u;
}

void PushLoading(GameStatePtr loading) {
  if (loading == nullptr) return;
  GameStateStack& stack = GameStateStack::Get();
  if (GameState* top = stack.Top()) top->Exit();
  // The raw pointer is taken before the move, which leaves loading null. A state that is not
  // loaded yet is not entered here.
  GameState* pushed = loading.get();
  stack.Push(std::move(loading));
  if (pushed->IsLoaded()) pushed->Enter();
}

void LoadGarage() {
  PushLoading(Game::GetHooks().CreateLoadingState("garagelib.bliborlet", "qf_garage.borlet", 1));
}

// The folder's canonical form, or empty when it is no folder.
std::filesystem::path CanonicalFolder(const std::string& folder) {
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return {};
  // Resolving links and dots on both folders lets IsInside compare real locations. A failure gives
  // an empty path, which DeleteCacheFolders refuses.
  std::filesystem::path canonical = std::filesystem::canonical(folder, error);
  return error ? std::filesystem::path() : canonical;
}

// Compares whole path parts, not characters: /a/caches/x is inside /a/caches, /a/caches2 is not,
// and a folder is not inside itself.
bool IsInside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto a = inner.begin();
  for (auto b = outer.begin(); b != outer.end(); ++b, ++a) {
    if (b->empty()) continue;  // the trailing separator's empty part
    if (a == inner.end() || *a != *b) return false;
  }
  return inner != outer;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

}  // namespace

// Deletes direct subfolders of the cache, either all of them for an empty name or the one that
// matches, and returns how many went. Loose files stay. A folder whose removal fails is logged and
// not counted, though part of its content may be gone.
int32_t DeleteCacheFolders(const std::string& cacheFolder, const std::string& cachesRoot, const std::string& name) {
  const std::filesystem::path cache = CanonicalFolder(cacheFolder);
  const std::filesystem::path root = CanonicalFolder(cachesRoot);
  if (cache.empty() || root.empty() || !IsInside(cache, root)) {
    kovo::log::Print("remote level: cache folder '%s' is not inside the caches folder; nothing deleted",
                     cacheFolder.c_str());
    return 0;
  }
  if (!name.empty() && !IsPlainName(name)) return 0;
  int32_t deleted = 0;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(cache, error)) {
    const std::string itemName = item.path().filename().string();
    if (!IsPlainName(itemName) || (!name.empty() && itemName != name)) continue;
    // A link may lead anywhere: only real folders of the cache go.
    if (item.is_symlink(error) || !item.is_directory(error)) continue;
    std::error_code removeError;
    std::filesystem::remove_all(item.path(), removeError);
    if (removeError) {
      kovo::log::Print("remote level: cannot delete %s", item.path().c_str());
      continue;
    }
    ++deleted;
  }
  return deleted;
}

// Stricter than IsPlainName: two dots in a row are refused anywhere, so a..b fails, and control
// bytes are refused as well.
bool IsBareLevelName(const std::string& name) {
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // Unsigned bytes keep UTF-8 names valid: 0xC3 compares as 195, while as a signed char it would
  // be negative and fall below 0x20.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

bool GS_LoadRemoteLevel::IsSyncCache() { return g_syncCache; }
bool GS_LoadRemoteLevel::IsSyncRemoteResources() { return g_syncRemoteResources; }
void GS_LoadRemoteLevel::ResetSwitches() {
  g_syncCache = false;
  g_syncRemoteResources = false;
}

GS_LoadRemoteLevel::GS_LoadRemoteLevel(const Ports& ports, Clock clock) : ports_(ports), clock_(clock) {
  char address[256] = {};
  if (net::TcpListener::GetLocalAddress(address)) address_ = address;
  // The developer reads where to point the editor (the painter draws no text).
  kovo::log::Print("remote level: waiting for the editor; this machine is %s", address_.empty() ? "(no address)" : address_.c_str());
  for (const char* name : kEntries) entries_.push_back({name, 0, 0, 0, 0});
  orlet::Database* database = orlet::Database::GetInstance();
  // With the link already up, waiting for the editor, starting the file host and mounting folders
  // are all skipped, and UpdateState begins at step 4.
  if (database != nullptr && database->IsEditorLinkConnected()) {
    step_ = 4;
    return;
  }
  step_ = 0;
  // The game's link, when it already listens on this port, stays as it is: an editor that
  // connected before this state began waits in its queue.
  StartEditorListening();
  if (Game* game = Game::Get()) game->SetOneStepPerFrame(true);
  stream::RemoteFileCache::GetInstance();
}

GS_LoadRemoteLevel::~GS_LoadRemoteLevel() {
  // The one-step-per-frame flag was this state's; it does not outlive it.
  if (Game* game = Game::Get()) game->SetOneStepPerFrame(false);
}

uint64_t GS_LoadRemoteLevel::Now() const { return clock_ != nullptr ? clock_() : GetLogicTickMs(); }

bool GS_LoadRemoteLevel::StartEditorListening() {
  // Stamped before the attempt, so a failed try also starts the wait of kListenRetryMs that step 0
  // checks.
  lastListenTryMs_ = Now();
  orlet::Database* database = orlet::Database::GetInstance();
  listening_ = database != nullptr && database->StartEditorLink(ports_.editor);
  if (listening_) kovo::log::Print("remote level: the editor link listens on port %u", database->GetEditorLinkPort());
  if (!listening_ && !listenFailureLogged_) {
    kovo::log::Warning("remote level: the editor link cannot listen on port %u; trying again each second", ports_.editor);
    listenFailureLogged_ = true;
  }
  return listening_;
}

void GS_LoadRemoteLevel::Enter() {
  if (Game* game = Game::Get()) {
    if (InputMap* input = game->GetInputMap()) input->Reset();
    game->SetKeepStepping(false);
  }
}

void GS_LoadRemoteLevel::Exit() {
  if (Game* game = Game::Get()) game->SetOneStepPerFrame(false);
}

void GS_LoadRemoteLevel::UpdateState() {
  orlet::Database* database = orlet::Database::GetInstance();
  stream::RemoteFileCache& cache = stream::RemoteFileCache::GetInstance();
  switch (step_) {
    case 0:
      if (database == nullptr) return;
      if (!listening_ && Now() - lastListenTryMs_ >= kListenRetryMs) StartEditorListening();
      database->Update(StepTimeMs());
      if (database->IsEditorLinkConnected()) step_ = 1;
      return;
    case 1:
      // A failed listen keeps step 1, so each later update tries again while the warning appears
      // once.
      if (!cache.Listen(ports_.fileHost)) {
        if (!fileHostFailureLogged_) kovo::log::Warning("remote level: the file host cannot listen on port %u", ports_.fileHost);
        fileHostFailureLogged_ = true;
        return;
      }
      kovo::log::Print("remote level: the file host listens on port %u", cache.GetBoundPort());
      step_ = 2;
      [[fallthrough]];
    case 2:
      if (cache.IsConnected()) {
        step_ = 3;
      } else {
        cache.Poll();
      }
      return;
    case 3:
      if (g_syncRemoteResources && !g_remoteFoldersMounted) {
        if (Game* game = Game::Get()) {
          game->MountRemoteFolders();
          g_remoteFoldersMounted = true;
        }
      }
      step_ = 4;
      return;
    case 4:
      // The mirror fills over frames (the host's replies never hold one); the level waits for it.
      if (g_syncCache && !syncStarted_) {
        cache.StartSync();
        syncStarted_ = true;
      }
      if (cache.IsBusy()) {
        cache.Poll();
        return;
      }
      step_ = 5;
      return;
    case 5: {
      if (database == nullptr) return;
      // A null fetch_ means that no request is running, so one is started here and later updates
      // only poll it. The wait in step 7 counts from this moment, not from the reply.
      if (fetch_ == nullptr) {
        lastAskMs_ = Now();
        fetch_ = database->StartRemoteLevelFetch(String(kLoopbackHost), ports_.fetch);
        if (fetch_ == nullptr) {
          step_ = 7;
          return;
        }
      }
      // The reply comes over frames; the service never holds one.
      if (fetch_->Poll() == orlet::LevelFetch::Status::kPending) return;
      // Moving the request into a local clears fetch_, so the next visit to step 5 starts a new
      // one, and the finished one is destroyed on either way out.
      const std::unique_ptr<orlet::LevelFetch> fetch = std::move(fetch_);
      orlet::RemoteFiles files = std::move(fetch->GetFiles());
      std::unique_ptr<stream::MemoryStream> level = std::move(fetch->GetLevel());
      const String name = fetch->GetName();
      const std::string text = name.IsNull() ? std::string() : name.ToStdString();
      if (level == nullptr || !IsBareLevelName(text)) {
        if (!text.empty() && level != nullptr) kovo::log::Print("remote level: level name refused: %s", text.c_str());
        step_ = 7;
        return;
      }
      kovo::log::Print("remote level: received %s", text.c_str());
      if (Game* game = Game::Get()) {
        game->SetOneStepPerFrame(false);
        // The level goes to its loading state, which owns it from now on; the request is served.
        game->ClearEditorLevelLoadRequest();
      }
      // Step 6 has no case of its own, so later updates do nothing and the level is handed over
      // once.
      step_ = 6;
      PushLoading(Game::GetHooks().CreateLoadingStateFromEditorLevel(std::move(level), std::move(files), 2));
      return;
    }
    case 7:
      // The editor had no level: ask again now and then.
      if (Now() - lastAskMs_ >= kAskAgainMs) step_ = 5;
      return;
    default:
      return;
  }
}

void GS_LoadRemoteLevel::LayOut(float width, float height) {
  // The two extra rows leave a margin above and below the bars. With six entries and a height of
  // 800, a row is 100 high, the first bar runs from 100 to 180 and the last from 600 to 680.
  const float rowHeight = height / static_cast<float>(kEntryCount + 2);
  for (int32_t i = 0; i < kEntryCount; ++i) {
    Entry& entry = entries_[static_cast<size_t>(i)];
    entry.x0 = width * 0.1f;
    entry.x1 = width * 0.9f;
    entry.y0 = rowHeight * static_cast<float>(i + 1);
    entry.y1 = entry.y0 + rowHeight * 0.8f;
  }
}

// A tap counts only when it starts and ends inside the same bar. Sliding to another bar or into a
// gap does nothing.
void GS_LoadRemoteLevel::OnTap(float sx, float sy, float x, float y) {
  for (const Entry& entry : entries_) {
    auto inside = [&entry](float px, float py) { return px >= entry.x0 && px <= entry.x1 && py >= entry.y0 && py <= entry.y1; };
    if (inside(sx, sy) && inside(x, y)) {
      Activate(entry.name);
      return;
    }
  }
}

void GS_LoadRemoteLevel::Activate(const std::string& name) {
  kovo::log::Print("remote level: %s", name.c_str());
  const std::string cacheFolder = stream::RemoteFileCache::GetCacheFolder().ToStdString();
  const char* caches = GetPlatformCachesPath();
  // A null caches path becomes an empty root, which CanonicalFolder rejects, so the deletions
  // below remove nothing.
  const std::string root = caches != nullptr ? caches : "";
  if (name == "Back") {
    // Back leads to the garage: popping the only state would leave none.
    if (Game* game = Game::Get()) game->SetOneStepPerFrame(false);
    LoadGarage();
  } else if (name == "Delete all cache") {
    DeleteCacheFolders(cacheFolder, root, std::string());
  } else if (name == "Delete cached models") {
    DeleteCacheFolders(cacheFolder, root, "models");
  } else if (name == "Delete cached collisions") {
    DeleteCacheFolders(cacheFolder, root, "collisions");
  } else if (name == "Sync cache") {
    g_syncCache = !g_syncCache;
  } else if (name == "Sync remote resources") {
    g_syncRemoteResources = !g_syncRemoteResources;
  }
}

bool GS_LoadRemoteLevel::OnInput(const InputActionEvent& event) {
  if (event.action != kGameInputUpdate || event.touches == nullptr) return true;
  for (const TouchSlot& slot : event.touches->slots) {
    // Only one finger is followed, the first found to begin; others are ignored until it ends or
    // is cancelled.
    if (trackedTouch_ < 0 && slot.id >= 0 && (slot.state & kTouchBegan) != 0) {
      trackedTouch_ = slot.id;
      touchStartX_ = slot.startX;
      touchStartY_ = slot.startY;
    }
    // The negative test matters because a slot with id -1 would otherwise match trackedTouch_
    // while no finger is followed.
    if (slot.id != trackedTouch_ || trackedTouch_ < 0) continue;
    if ((slot.state & kTouchCancelled) != 0) {
      trackedTouch_ = -1;
    } else if ((slot.state & kTouchEnded) != 0) {
      trackedTouch_ = -1;
      OnTap(touchStartX_, touchStartY_, slot.curX, slot.curY);
    }
  }
  return true;
}

uint32_t GS_LoadRemoteLevel::EntryColour(const std::string& name) {
  // Back in green, the deletions in red, the switches bright while on and dim while off.
  if (name == "Back") return kBackColour;
  if (name == "Sync cache") return g_syncCache ? kSwitchOnColour : kSwitchOffColour;
  if (name == "Sync remote resources") return g_syncRemoteResources ? kSwitchOnColour : kSwitchOffColour;
  return kDeleteColour;
}

void GS_LoadRemoteLevel::Draw() {
  // The menu over the game's flat painter: a bar per entry on a dark screen.
  Game* game = Game::Get();
  video::Painter* painter = game != nullptr ? game->GetPrimitivePainter() : nullptr;
  if (painter == nullptr) return;
  const float width = static_cast<float>(game->GetScreenWidth());
  const float height = static_cast<float>(game->GetScreenHeight());
  // The layout is redone only when the screen size changes, such as after a rotation, and OnTap
  // works on these same rectangles.
  if (width != laidOutWidth_ || height != laidOutHeight_) {
    LayOut(width, height);
    laidOutWidth_ = width;
    laidOutHeight_ = height;
  }
  painter->DrawFullScreenQuad(kBackgroundColour);
  for (const Entry& entry : entries_) {
    video::PainterVertex a, b;
    a.x = entry.x0, a.y = entry.y0, a.colour = EntryColour(entry.name);
    b.x = entry.x1, b.y = entry.y1, b.colour = a.colour;
    painter->DrawRect(a, b);
  }
  painter->Flush();
}

}  // namespace kovo::states
