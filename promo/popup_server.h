#pragma once

// The pop-up server: a worker thread ("puswt") keeping campaign assets in the pop-up library's
// working folder current by entity tag. Callers queue asset names from any thread; the worker
// checks one job at a time, downloads only a changed asset and swaps it in once it is good.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "libs/zkwebtools/thread.h"
#include "promo/popup_assets.h"

namespace PopUpsLib {

// The online client's asset service as the server uses it, called synchronously on the worker.
class PopUpAssetSource {
 public:
  virtual ~PopUpAssetSource() = default;
  // 0 and the service's tag of the asset; anything else is a failure.
  virtual int32_t GetAssetETag(const std::string& name, const std::string& storedTag, std::string* tag) = 0;
  // 0 and the asset's zip bytes.
  virtual int32_t GetAsset(const std::string& name, std::string* bytes) = 0;
};

// The front's side: which pop-up is shown, and hiding it (carried out on the main thread).
class PopUpShowing {
 public:
  virtual ~PopUpShowing() = default;
  virtual bool IsCurrentPopUp(const std::string& name) = 0;
  // Hides the shown pop-up; callable from the worker, the hide itself runs on the main thread.
  virtual void HidePopUp() = 0;
};

class PopUpsServer {
 public:
  // Seconds since 1970; the system clock unless a test gives another.
  using WallClock = int64_t (*)();
  static constexpr const char* kThreadName = "puswt";
  static constexpr uint32_t kRoundMs = 100;
  static constexpr const char* kETagFile = "etag.txt";

  struct Job {
    int progress = 0;  // 0 queued, 1 checking, 2 a different tag found, 3 finished
    bool done = false;
    int32_t nameHash = 0;
    std::string name;
    std::string tag;
  };

  // workingFolder ends in "/". The source and the front outlive the server.
  PopUpsServer(std::string workingFolder, PopUpAssetSource& source, PopUpShowing& showing,
               WallClock clock = nullptr);
  virtual ~PopUpsServer();
  PopUpsServer(const PopUpsServer&) = delete;
  PopUpsServer& operator=(const PopUpsServer&) = delete;

  // Stops, then starts the worker; whether it started.
  bool Start();
  // Ends the worker (a job in progress ends without unpacking) and empties the queue.
  void Stop();
  // False when not started, the name is unsafe, or a job for it is queued or being worked.
  bool AddJob(const std::string& name);
  bool HasJob(const std::string& name);
  bool IsStarted() const { return started_.load(std::memory_order_acquire); }
  // No job waits or is being worked.
  bool IsIdle();

  // The asset folder is deleted unless it is the pop-up being shown; false when kept or absent.
  bool DeleteAsset(const std::string& name);
  // Hides the asset's pop-up when it is shown, then deletes it.
  bool RemoveAsset(const std::string& name);
  std::string ReadETag(const std::string& name) const;
  bool WriteETag(const std::string& name, const std::string& tag) const;

  const std::string& GetWorkingFolder() const { return workingFolder_; }

 private:
  static void Run(void* server, void*);
  void RunLoop();
  bool CheckJob(Job& job, TimeLog& log);
  void DownloadJob(Job& job, TimeLog& log);

  std::string workingFolder_;
  PopUpAssetSource& source_;
  PopUpShowing& showing_;
  WallClock clock_;
  std::atomic<bool> started_{false};
  std::atomic<bool> running_{true};
  bool pending_ = false;
  std::deque<std::unique_ptr<Job>> jobs_;
  zkwebtools::Mutex mutex_;
  std::unique_ptr<zkwebtools::Thread> thread_;
};

}  // namespace PopUpsLib
