#include "game/ui/ui_links.h"

namespace {
UiGameLinksUntilMissions g_standIn;
UiGameLinks* g_links = &g_standIn;
}  // namespace

UiGameLinks& UiGameLinks::Get() { return *g_links; }
void UiGameLinks::Set(UiGameLinks* links) { g_links = links != nullptr ? links : &g_standIn; }
