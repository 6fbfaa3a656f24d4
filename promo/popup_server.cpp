/*
 * Runs the worker that keeps asset folders in step with the service. AddJob queues a name under
 * the mutex, and RunLoop takes the front job, lets CheckJob compare tags and calls DownloadJob
 * only when they differ. The queue and pending_ are shared under the mutex, which is released
 * during service calls so that callers need not wait for a download. The atomics started_ and
 * running_ gate new jobs and end the loop.
 */
#include "promo/popup_server.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "engine/stream/atomic_file_stream.h"
#include "promo/popup_unzip.h"

namespace PopUpsLib {

namespace {

int64_t SystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

bool FolderExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

PopUpsServer::PopUpsServer(std::string workingFolder, PopUpAssetSource& source, PopUpShowing& showing,
                           WallClock clock)
    : workingFolder_(std::move(workingFolder)),
      source_(source),
      showing_(showing),
      clock_(clock != nullptr ? clock : &SystemSeconds) {}

PopUpsServer::~PopUpsServer() { Stop(); }

bool PopUpsServer::Start() {
  Stop();
  thread_ = std::make_unique<zkwebtools::Thread>(&PopUpsServer::Run, this, nullptr, kThreadName);
  // Must be set before the thread starts, since Stop has just cleared it and the loop would
  // otherwise end at its first test.
  running_.store(true, std::memory_order_release);
  thread_->Start(zkwebtools::Thread::kLevelUnchanged);
  started_.store(thread_->GetState() != zkwebtools::Thread::kStateFailed, std::memory_order_release);
  return IsStarted();
}

void PopUpsServer::Stop() {
  // Cleared first so that AddJob refuses new names while the worker winds down.
  started_.store(false, std::memory_order_release);
  running_.store(false, std::memory_order_release);
  thread_.reset();  // joins
  zkwebtools::MutexLock lock(mutex_);
  jobs_.clear();
  pending_ = false;
}

bool PopUpsServer::AddJob(const std::string& name) {
  if (!IsStarted() || !IsSafeAssetName(name) || HasJob(name)) return false;
  auto job = std::make_unique<Job>();
  job->nameHash = HashString(name);
  job->name = name;
  zkwebtools::MutexLock lock(mutex_);
  jobs_.push_back(std::move(job));
  pending_ = true;
  return true;
}

bool PopUpsServer::HasJob(const std::string& name) {
  const int32_t hash = HashString(name);
  zkwebtools::MutexLock lock(mutex_);
  for (const auto& job : jobs_) {
    // The hash is a cheap first test and the name settles collisions. Finished jobs still in the
    // queue do not count, so their name can be queued again.
    if (!job->done && job->nameHash == hash && job->name == name) return true;
  }
  return false;
}

bool PopUpsServer::IsIdle() {
  zkwebtools::MutexLock lock(mutex_);
  for (const auto& job : jobs_) {
    if (!job->done) return false;
  }
  return true;
}

bool PopUpsServer::DeleteAsset(const std::string& name) {
  if (!IsSafeAssetName(name)) return false;
  const std::string folder = workingFolder_ + name;
  // The time log's expiry also deletes through here, so an expired asset stays on disk while its
  // pop-up is shown.
  if (!FolderExists(folder) || showing_.IsCurrentPopUp(name)) return false;
  return RemoveTree(folder);
}

bool PopUpsServer::RemoveAsset(const std::string& name) {
  // Hiding has to come first, because DeleteAsset refuses the pop-up being shown.
  if (showing_.IsCurrentPopUp(name)) showing_.HidePopUp();
  return DeleteAsset(name);
}

// A missing file reads as an empty tag, which differs from whatever tag the service gives and so
// leads to a download. Reading stops at 4096 bytes, and the text is cut at the first zero byte.
std::string PopUpsServer::ReadETag(const std::string& name) const {
  std::FILE* file = std::fopen((workingFolder_ + name + "/" + kETagFile).c_str(), "rb");
  if (file == nullptr) return std::string();
  std::string tag;
  char buffer[256];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0 && tag.size() < 4096) tag.append(buffer, count);
  std::fclose(file);
  const size_t zero = tag.find('\0');
  if (zero != std::string::npos) tag.resize(zero);
  return tag;
}

bool PopUpsServer::WriteETag(const std::string& name, const std::string& tag) const {
  if (tag.empty()) return false;
  const std::string folder = workingFolder_ + name;
  mkdir(folder.c_str(), 0755);
  using kovo::stream::AtomicFileStream;
  AtomicFileStream stream(kovo::String((folder + "/" + kETagFile).c_str()), AtomicFileStream::kModeWrite,
                          AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return false;
  if (stream.Write(tag.data(), static_cast<uint32_t>(tag.size())) < 0) {
    stream.Discard();
    return false;
  }
  stream.Close();
  return !stream.HasFailed();
}

void PopUpsServer::Run(void* server, void*) { static_cast<PopUpsServer*>(server)->RunLoop(); }

void PopUpsServer::RunLoop() {
  // The log lives on the worker's stack and is used by this thread alone, so it needs no lock. It
  // is written back once, after the loop ends.
  TimeLog log(workingFolder_, [this](const std::string& name) { return DeleteAsset(name); });
  log.Load();
  log.Expire(clock_());
  while (running_.load(std::memory_order_acquire)) {
    Job* job = nullptr;
    {
      zkwebtools::MutexLock lock(mutex_);
      if (pending_) {
        while (!jobs_.empty() && jobs_.front()->done) jobs_.pop_front();
        if (!jobs_.empty()) job = jobs_.front().get();
        pending_ = !jobs_.empty();
      }
    }
    if (job != nullptr) {
      // The job stays queued (and owned by the queue) until it is done; only Stop, which first
      // joins this thread, removes unfinished jobs.
      if (CheckJob(*job, log) && running_.load(std::memory_order_acquire)) DownloadJob(*job, log);
      zkwebtools::MutexLock lock(mutex_);
      job->progress = 3;
      job->done = true;
      // Without this the next round would skip the queue whenever the flag had been cleared, and
      // the finished job would stay at the front.
      pending_ = true;  // the finished job is removed in the next round
      continue;
    }
    zkwebtools::Sleep(kRoundMs);
  }
  log.Save();
}

// True only when a download is needed. With "a1" stored, an answer of "a1" just renews the log
// entry, while "b2" is kept in job.tag for DownloadJob to write. A failed or empty answer leaves
// the log entry as it was, so the asset keeps ageing.
bool PopUpsServer::CheckJob(Job& job, TimeLog& log) {
  job.progress = 1;
  job.tag = ReadETag(job.name);
  std::string tag;
  if (source_.GetAssetETag(job.name, job.tag, &tag) != 0 || !running_.load(std::memory_order_acquire)) return false;
  if (tag.empty()) return false;
  if (tag != job.tag) {
    job.progress = 2;
    job.tag = tag;
    return true;
  }
  log.Touch(job.name, clock_());
  return false;
}

void PopUpsServer::DownloadJob(Job& job, TimeLog& log) {
  std::string bytes;
  // A stop during the transfer drops the bytes here, before anything on disk changes.
  if (source_.GetAsset(job.name, &bytes) != 0 || !running_.load(std::memory_order_acquire)) return;
  std::string reason;
  // The shown pop-up is hidden before its folder is swapped; on any failure the old asset and
  // its tag stay.
  if (showing_.IsCurrentPopUp(job.name)) showing_.HidePopUp();
  if (!InstallAsset(workingFolder_, job.name, bytes, &reason)) return;
  // The tag is written only after the install, so a failed one is found different and tried again
  // by the next job for that name.
  if (WriteETag(job.name, job.tag)) log.Touch(job.name, clock_());
}

}  // namespace PopUpsLib
