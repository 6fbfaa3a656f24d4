#include "game/ui/ui_links.h"

namespace {

// Before the game installs its links: no mission, no tutorial, no HUD, nothing tracked.
class NoGameLinks : public UiGameLinks {
 public:
  void TrackMissionPlayed(int32_t trackingId) override { (void)trackingId; }
  void BeginCurrentQuest() override {}
  void ClearCurrentQuest() override {}
  bool IsTutorialRunning() override { return false; }
  FlashMenu* GetTutorialMenu() override { return nullptr; }
  FlashMenu* GetHudMenu() override { return nullptr; }
};

NoGameLinks g_none;
UiGameLinks* g_links = &g_none;

}  // namespace

UiGameLinks& UiGameLinks::Get() { return *g_links; }
void UiGameLinks::Set(UiGameLinks* links) { g_links = links != nullptr ? links : &g_none; }
