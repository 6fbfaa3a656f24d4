#pragma once

// Neutral answers for the parts of the framework and its neighbours that are not built yet, one
// class per missing piece, so that what is left to wire reads in one place. Each keeps the place
// of its calls in Framework::Initialize, Framework::Update, Framework::Destroy and the users.

#include <cstdint>
#include <string>
#include <vector>

namespace socialframework {

// The importer of Game Center friends as connections: an import ends at once, with nothing sent.
struct FrameworkUntilGameCenterFriends {
  static bool StartImport() { return false; }
  static void Stop() {}
  static void Update(uint32_t) {}
};

}  // namespace socialframework
