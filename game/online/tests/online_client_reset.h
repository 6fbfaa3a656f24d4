#pragma once

// Ends the process's online client whatever state an earlier case left it in (started, or still
// starting in the background as a save manager starts it): a fixture that starts the client
// itself would have its start refused while another is in flight.

#include "libs/ostrum/source/ostrum.h"

namespace kovo::online::testing {

// Waits for a start in flight to end (its exchanges cancelled) and deletes the client; the next
// use makes a fresh one.
inline void EndOnlineClient() {
  ostrum::Ostrum::GetInstance()->m_usageCount = 0;
  ostrum::Ostrum::Shutdown();
}

}  // namespace kovo::online::testing
