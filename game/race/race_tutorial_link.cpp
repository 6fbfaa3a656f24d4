/*
 * Keeps the installed tutorial link in a pointer that Set overwrites.
 */
#include "game/race/race_tutorial_link.h"

namespace {
RaceTutorialLink* g_link = nullptr;
}  // namespace

RaceTutorialLink* RaceTutorialLink::Get() { return g_link; }

void RaceTutorialLink::Set(RaceTutorialLink* link) { g_link = link; }
