#pragma once

// The framework's clock: the server's time taken once from the online services and then advanced
// by the device's uptime, so that changes of the device's clock do not move it. One object, named
// "ServerTime" (Framework::GetServerClock). Game thread only.

#include <cstdint>

#include "social_framework/loadable.h"

namespace socialframework {

class ServerClock : public Loadable {
 public:
  static constexpr char kName[] = "ServerTime";
  static constexpr char kLoadFailed[] = "Could not retrieve server time";

  ServerClock();

  // Server seconds now.
  uint32_t Now() const;
  // Takes the time the client's locator read from its last answer's "Date" header. Without a
  // locator or a readable date the clock keeps its time and stays unloaded, so that the first
  // ready frame asks the server.
  void SyncFromLocator();
  // Re-bases the clock on a server time and marks it loaded (EVENT_LOADED with success).
  void SyncTo(uint32_t serverSeconds);
  // 0 unloaded or failed, 1 loading, 2 loaded.
  int32_t GetState() const;

  uint32_t GetServerSeconds() const { return m_serverSeconds; }
  uint64_t GetServerMillis() const { return m_serverMillis; }
  // Back to the state at program start: the device's time, unloaded, no error.
  void Reset();

 protected:
  void DoLoad() override;
  void DoUnload() override { SetLoadStatus(UNLOADED, ""); }
  void DoCancelLoad() override {}

 private:
  static void OnServerTimeReply(int32_t operationCode, const std::string& response, int32_t result, void* call);
  // Ends a server-time call: success re-bases the clock on the time the call read.
  void OnServerTime(bool success, uint32_t serverSeconds);

  uint32_t m_serverSeconds = 0;
  uint64_t m_serverMillis = 0;
  uint64_t m_uptimeAtSync = 0;
};

}  // namespace socialframework
