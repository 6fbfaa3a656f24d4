#pragma once

// The library handle of the HTTP task layer. Several handles may share one reference-counted core;
// the core lives until the last handle lets go. The core runs the "ZkWebToolsThread" update loop
// (or advances on explicit Update calls), which drives the task groups, the queue time-outs and the
// sweeping of released connections and requests.

#include <cstdint>
#include <string>

#include "libs/zkwebtools/result.h"
#include "libs/zkwebtools/task_group.h"
#include "libs/zkwebtools/url_connection.h"

namespace zkwebtools {

class ZkWebToolsCore;

class ZkWebTools {
 public:
  // Each field is a setting; the defaults describe this device.
  struct CreationSettings {
    CreationSettings();
    bool useUpdateThread = true;
    int32_t updateIntervalMs = 100;
    int32_t updateThreadPriority = 1;
    TaskGroup::Settings taskGroupSettings{0, 100, 1, 0, 1000};
    // From the build; a name without "." becomes "iOSApp".
    std::string appName;
    std::string appVersion;
    // "iOS": the services expect the platform the client identifier names.
    std::string osName = "iOS";
    std::string osVersion;    // the host's system version
    std::string deviceModel;  // the host's model (KOVO_DEVICE_MODEL emulates one)
    // Empty: the core's address in lower-case hexadecimal.
    std::string instanceName;
  };

  static constexpr char kDefaultTaskGroupName[] = "ZkWebTools Default TaskGroup";
  static constexpr uint32_t kDefaultTerminateMs = 500;

  ZkWebTools() = default;
  ZkWebTools(const ZkWebTools& other);
  ZkWebTools& operator=(const ZkWebTools& other);
  ~ZkWebTools();

  // 0x80000003 when already initialised, 0x80000005 without memory, else the core's set-up.
  int32_t Initialize(const CreationSettings& settings);
  // Gives up the core; the last handle cancels, waits at most that long and frees it. Always 0.
  int32_t Terminate(uint32_t timeoutMs = kDefaultTerminateMs);
  int IsInitialized() const;
  int32_t Update();
  int32_t CancelAll();
  // 0x80000003 while other handles share the core.
  int32_t Shutdown();

  UrlConnection CreateUrlConnection();
  UrlConnection CreateUrlConnection(const UrlConnection::CreationSettings& settings);
  UrlRequest CreateUrlRequest();
  // 0x80000002 for a name in use, 0x80000009 for settings without workers, 0x80000001 when not
  // initialised.
  int32_t CreateTaskGroup(const std::string& name, const TaskGroup::Settings& settings);

  // Holds or releases the dispatch of a named group: 0, 0x80000002 for an unknown name,
  // 0x80000001 when not initialised.
  int32_t PauseTaskGroup(const std::string& name, bool paused);

  // The User-Agent and instance name of the core; empty when not initialised.
  std::string GetUserAgent() const;
  std::string GetInstanceName() const;

  // The core's reference count (0 without a core), for the library's own tests.
  int32_t GetReferenceCount() const;

 private:
  ZkWebToolsCore* core_ = nullptr;
};

// The User-Agent of the settings: appName "/" appVersion (when appName is not empty), then
// " ZkWebTools/2.0 " osName "/" osVersion " (" deviceModel ")".
std::string BuildUserAgent(const ZkWebTools::CreationSettings& settings);

// The application name the User-Agent uses for a bundle-style name.
std::string ApplicationNameFor(const std::string& name);

// Process-wide counts of the transfer library's set-up, for the library's own tests.
struct TransferLibraryCounts {
  int32_t users;
  int32_t initialisations;
  int32_t cleanups;
};
TransferLibraryCounts GetTransferLibraryCounts();

// The instance ids of the connection and request id spaces (0 before the first initialisation).
uint32_t GetConnectionInstanceId();
uint32_t GetRequestInstanceId();

}  // namespace zkwebtools
