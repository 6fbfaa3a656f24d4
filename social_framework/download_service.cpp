/*
 * Runs HTTP requests on named channels, one transfer at a time on each, and spaces out their
 * starts. A description is copied into a counted task; Enqueue builds its request and queues it by
 * priority. DownloadService::Update first steps the channels, which report finished transfers and
 * pick waiting tasks, and then starts the picked ones as the measured rate allows. A channel holds
 * its own reference to a task from Insert until Finish, Remove or the channel's destructor, and
 * m_channel is set for just that time. Nothing here takes a lock, so calls belong on the thread
 * that steps the service.
 */
#include "social_framework/download_service.h"

#include <cstdlib>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/diagnostics.h"

namespace socialframework {
namespace {

constexpr int32_t kChannelTaken = 11001;
constexpr int32_t kBadTask = 12001;
constexpr int32_t kLibraryFailed = 13001;
constexpr int32_t kNotInitialised = -1;
constexpr float kMsPerMinute = 60000.0f;

DownloadService*& Instance() {
  static DownloadService* instance = nullptr;
  return instance;
}

struct DefaultChannel {
  const char* name;
  uint32_t intervalMs;
  int32_t creationFlag;
  uint32_t minWorkers;
  uint32_t maxWorkers;
};

constexpr DefaultChannel kDefaultChannels[] = {
    {"import", 2000, 1, 1, 1},
    {"opengraph", 2000, 1, 1, 1},
    {"common", 1000, 1, 1, 2},
    {"avatar", 300, 0, 1, 2},
};

// Needs both a callback and user data: a description with null user data ends without a call.
// Detach relies on this test to silence a task.
void Notify(const DownloadTask& task, const zkwebtools::UrlResponse& response, bool failed) {
  const RequestDescription& description = task.GetDescription();
  if (description.callback != nullptr && description.userData != nullptr) {
    description.callback(response, description.userData, failed, task.IsCancelled());
  }
}

}  // namespace

void ReleaseTask(DownloadTask* task) {
  if (task != nullptr && task->Release() == 0) delete task;
}

// ---- Descriptions and tasks

RequestDescription::RequestDescription() : parameters(new ParamMap) {}

RequestDescription::RequestDescription(const RequestDescription& other)
    : url(other.url), data(other.data), method(other.method), userData(other.userData), callback(other.callback),
      priority(other.priority), parameters(other.parameters), headers(other.headers) {
  parameters->AddRef();
}

RequestDescription& RequestDescription::operator=(const RequestDescription& other) {
  if (this == &other) return *this;
  other.parameters->AddRef();
  if (parameters->Release() == 0) delete parameters;
  url = other.url;
  data = other.data;
  method = other.method;
  userData = other.userData;
  callback = other.callback;
  priority = other.priority;
  parameters = other.parameters;
  headers = other.headers;
  return *this;
}

RequestDescription::~RequestDescription() {
  if (parameters->Release() == 0) delete parameters;
}

bool RequestDescription::operator==(const RequestDescription& other) const {
  return url == other.url && data == other.data && method == other.method && userData == other.userData &&
         callback == other.callback && priority == other.priority &&
         parameters->GetValues() == other.parameters->GetValues() && headers == other.headers;
}

void DownloadTask::ApplyRequest(zkwebtools::ZkWebTools& library) {
  m_request = library.CreateUrlRequest();
  m_request.SetMethod(m_description.method);
  m_request.SetUrl(m_description.url, 0);
  // Entries in the parameter map replace data altogether: with one entry and a non-empty data
  // string, data is not sent.
  if (m_description.parameters->GetCount() > 0) {
    m_request.SetData(m_description.parameters->GetValues());
  } else {
    m_request.SetData(m_description.data);
  }
  for (const auto& [name, value] : m_description.headers) m_request.AddHeader(name, value);
  m_bound = true;
}

// ---- Channels

DownloadChannel::DownloadChannel(const std::string& name, int32_t creationFlag, uint32_t intervalMs)
    : m_interval(intervalMs), m_sinceLastStart(intervalMs), m_creationFlag(creationFlag), m_name(name) {}

// Tasks are unlinked before their reference is dropped, because an owner may still hold one and
// would otherwise keep a pointer to a dead channel.
DownloadChannel::~DownloadChannel() {
  for (DownloadTask* task : m_queue) {
    task->m_channel = nullptr;
    ReleaseTask(task);
  }
  m_queue.clear();
  if (m_current != nullptr) {
    if (m_started) m_connection.CancelRequest();
    m_current->m_channel = nullptr;
    ReleaseTask(m_current);
    m_current = nullptr;
  }
  // The connection was created by the library, so its handle is released before the library is
  // terminated.
  m_connection.Release();
  if (m_library != nullptr) m_library->Terminate();
}

Result DownloadChannel::Init(const ChannelSettings& settings) {
  Result result = RequestResult(kNotInitialised);
  m_library = std::make_unique<zkwebtools::ZkWebTools>();
  zkwebtools::ZkWebTools::CreationSettings library;
  library.taskGroupSettings.minWorkers = settings.minWorkers;
  library.taskGroupSettings.maxWorkers = settings.maxWorkers;
  if (m_library->Initialize(library) != 0) {
    result.SetCode(kLibraryFailed);
    return result;
  }
  zkwebtools::UrlConnection::CreationSettings connection;
  connection.maxConnections = kConnectionMaxConnections;
  connection.maxBodyBytes = settings.maxBodyBytes;
  connection.caBundlePath = settings.caBundlePath.empty() ? ostrum::GetServiceCaBundle() : settings.caBundlePath;
  m_connection = m_library->CreateUrlConnection(connection);
  m_initialised = true;
  result.SetCode(0);
  return result;
}

void DownloadChannel::Insert(DownloadTask* task) {
  auto position = m_queue.begin();
  // The test is >=, so a new task goes behind those of equal priority and they run in order of
  // arrival. Priorities 2, 1, 0 with a new 1 become 2, 1, new 1, 0.
  while (position != m_queue.end() && (*position)->m_description.priority >= task->m_description.priority) {
    ++position;
  }
  m_queue.insert(position, task);
  task->ApplyRequest(*m_library);
  task->m_channel = this;
  task->AddRef();
}

// A task sits in one channel at a time, which m_channel records. Finish clears it, so a finished
// task that its owner still holds can be queued again and gets a new request.
Result DownloadChannel::Enqueue(DownloadTask* task) {
  if (task == nullptr || task->m_channel != nullptr || !m_initialised) return RequestResult(kBadTask);
  Insert(task);
  return RequestResult(0);
}

void DownloadChannel::Finish(const zkwebtools::UrlResponse& response, bool failed) {
  DownloadTask* task = m_current;
  // The address without its query: a query may carry a token.
  const std::string& url = task->GetDescription().url;
  const std::string shown = url.substr(0, url.find_first_of("?#"));
  if (failed) {
    PrintDiagnostic("Downloads: %s: %s failed\n", m_name.c_str(), shown.c_str());
  } else {
    PrintDiagnostic("Downloads: %s: %s answered %d\n", m_name.c_str(), shown.c_str(),
                    static_cast<int>(response.GetResponseCode()));
  }
  // The channel is made idle and the task unlinked before the callback runs, so the callback can
  // queue the same task or another here. The reference is dropped last, which keeps the task alive
  // during the call.
  m_current = nullptr;
  m_started = false;
  task->m_channel = nullptr;
  Notify(*task, response, failed);
  ReleaseTask(task);
}

// One step of the channel: wait out a cancelled transfer, pick a task, or collect the answer of
// the running one. It starts no transfer itself; a picked task waits in m_current for
// StartCurrent.
void DownloadChannel::Update(uint32_t elapsedMs) {
  if (!m_initialised) return;
  m_sinceLastStart += elapsedMs;
  m_clock += elapsedMs;
  if (m_draining) {
    if (m_connection.IsRunning()) return;
    m_draining = false;
  }
  if (m_current == nullptr) {
    // m_sinceLastStart begins at the interval, so a new channel's first task is picked without a
    // wait. A picked task keeps its place even if a more urgent one is queued before it starts.
    if (!m_queue.empty() && m_sinceLastStart >= m_interval) {
      m_current = m_queue.front();
      m_queue.pop_front();
    }
    return;
  }
  if (m_started) {
    if (m_connection.IsRunning()) return;
    const zkwebtools::UrlResponse response = m_connection.GetUrlResponse();
    // The task layer keeps the response handle of a failed transfer: no readable answer is a failure.
    const bool failed = !response.IsHandleValid() || response.HasResponse() == 0;
    Finish(response, failed);
    return;
  }
  // A connection left in the error state by an earlier transfer still takes the next request;
  // only a connection that is gone fails the waiting task.
  if (m_connection.IsHandleValid() && m_connection.GetState() != 0) return;
  Finish(zkwebtools::UrlResponse(), true);
}

// The interval is measured from here, not from the end of the transfer: after a request that took
// longer than the interval, the next task is picked in the following step.
void DownloadChannel::StartCurrent() {
  if (m_current == nullptr || m_started) return;
  m_connection.StartRequest(m_current->m_request);
  if (m_history.size() >= kHistorySize) m_history.pop_back();
  m_history.push_front(m_clock);
  m_sinceLastStart = 0;
  m_started = true;
}

void DownloadChannel::Remove(DownloadTask* task, int32_t notify) {
  if (task == m_current) {
    task->m_cancelled = true;
    if (m_started) {
      // The transfer must end before the connection takes the next one or hands out an answer.
      m_connection.CancelRequest();
      m_draining = true;
    }
    m_current = nullptr;
    m_started = false;
    task->m_channel = nullptr;
    ReleaseTask(task);
    return;
  }
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (*it != task) continue;
    // Set before Notify, which passes the flag on: the callback sees cancelled true and failed
    // false.
    task->m_cancelled = true;
    m_queue.erase(it);
    task->m_channel = nullptr;
    if (notify == 1) Notify(*task, zkwebtools::UrlResponse(), false);
    ReleaseTask(task);
    return;
  }
}

// Averages over the remembered starts, but a span under a minute returns the plain count, which
// also avoids a division by zero right after the first start. Five starts in 10 seconds give 5,
// not 30; 20 starts over 120000 ms give 20 * 60000 / 120000 = 10.
float DownloadChannel::GetRequestsPerMinute() const {
  if (m_history.empty()) return 0.0f;
  const float count = static_cast<float>(m_history.size());
  // Unsigned subtraction keeps the span right when m_clock has wrapped since the oldest start: 500
  // - 4294967196 gives 600.
  const float span = static_cast<float>(m_clock - m_history.back());
  return span < kMsPerMinute ? count : count * kMsPerMinute / span;
}

// ---- The service

DownloadService::DownloadService(float rateLimit) : m_rateLimit(rateLimit) { Instance() = this; }

DownloadService::~DownloadService() {
  m_channels.clear();
  if (Instance() == this) Instance() = nullptr;
}

DownloadService* DownloadService::GetInstance() { return Instance(); }

void DownloadService::CreateDefaultChannels(const ChannelSettings& base) {
  for (const DefaultChannel& channel : kDefaultChannels) {
    ChannelSettings settings = base;
    settings.minWorkers = channel.minWorkers;
    settings.maxWorkers = channel.maxWorkers;
    AddChannel(channel.name, channel.creationFlag, channel.intervalMs, settings);
  }
}

// The channel enters the map only after Init succeeds; on failure it is destroyed on return and
// the name stays free.
Result DownloadService::AddChannel(const std::string& name, int32_t creationFlag, uint32_t intervalMs,
                                   const ChannelSettings& settings) {
  if (m_channels.count(name) != 0) return RequestResult(kChannelTaken);
  auto channel = std::make_unique<DownloadChannel>(name, creationFlag, intervalMs);
  Result result = channel->Init(settings);
  if (!result.IsOk()) return result;
  m_channels[name] = std::move(channel);
  return result;
}

DownloadChannel* DownloadService::GetChannel(const std::string& name) const {
  auto found = m_channels.find(name);
  return found != m_channels.end() ? found->second.get() : nullptr;
}

void DownloadService::Enqueue(DownloadChannel* channel, DownloadTask* task) {
  if (channel != nullptr) channel->Enqueue(task);
}

Result DownloadService::Cancel(DownloadTask* task, int32_t notify) {
  if (task == nullptr || task->m_channel == nullptr) return RequestResult(kBadTask);
  task->m_cancelled = true;
  task->m_channel->Remove(task, notify);
  return RequestResult(0);
}

// Works only while the task is in a channel. The transfer itself goes on, and the task keeps its
// place.
Result DownloadService::Detach(DownloadTask* task) {
  if (task == nullptr || task->m_channel == nullptr) return RequestResult(kBadTask);
  task->m_description.userData = nullptr;
  task->m_description.callback = nullptr;
  return RequestResult(0);
}

void DownloadService::Update(uint32_t elapsedMs) {
  // Channels whose current task waits for its start, lowest priority first.
  std::vector<DownloadChannel*> starts;
  for (auto& [name, channel] : m_channels) {
    // Callbacks run inside this call. One that adds a channel does not disturb the loop, as
    // inserting into a std::map leaves its iterators valid.
    channel->Update(elapsedMs);
    DownloadTask* current = channel->GetCurrent();
    if (current == nullptr || channel->IsStarted()) continue;
    const int32_t priority = current->GetDescription().priority;
    auto position = starts.begin();
    while (position != starts.end() && (*position)->GetCurrent()->GetDescription().priority < priority) ++position;
    starts.insert(position, channel.get());
  }
  // The figure is the rate of the channels started in this step: past the limit only urgent
  // (priority 2) tasks start, the rest wait for the next step.
  float rate = 0.0f;
  for (DownloadChannel* channel : starts) {
    if (rate >= m_rateLimit && channel->GetCurrent()->GetDescription().priority != 2) break;
    channel->StartCurrent();
    rate += channel->GetRequestsPerMinute();
  }
  // A step that starts nothing leaves 0 here; this is no running average.
  m_measuredRate = rate;
}

}  // namespace socialframework
