#include "promo/promo_connection.h"

#include <cstdlib>
#include <map>
#include <memory>

#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"
#include "promo/promo_settings.h"
#include "host/host_log.h"
#include "host/main_queue.h"

namespace promo {
namespace {

struct Pending {
  zkwebtools::UrlConnection connection;
  zkwebtools::UrlRequest request;
  PromoCallback callback;
  bool started = false;
};

struct Connections {
  zkwebtools::ZkWebTools library;
  std::map<int, Pending> pending;
  int nextId = 1;
};

constexpr uint32_t kShutdownWaitMs = 10000;

// Made by the first request, so that a game that sends none starts no worker.
Connections* g_connections = nullptr;
// Whether a pump waits in the main thread's queue (main thread only).
bool g_pumpPosted = false;

// Outcomes are delivered by a pump on the main thread's queue, posted again while requests run, so
// that they arrive in the frame after they happen whoever drives the frames.
void PostPump() {
  if (g_pumpPosted) return;
  g_pumpPosted = true;
  kovo::host::PostToMainThread([] {
    g_pumpPosted = false;
    PromoConnection::PumpPromoConnections();
    if (PromoConnection::GetPendingCount() > 0) PostPump();
  });
}

// Ends the web tools with the process, so that their workers do not outlive the exit.
void EndConnectionsAtExit() { PromoConnection::Shutdown(); }

Connections& Get() {
  if (g_connections == nullptr) {
    g_connections = new Connections;
    std::atexit(EndConnectionsAtExit);
  }
  Connections* connections = g_connections;
  if (!connections->library.IsInitialized()) {
    zkwebtools::ZkWebTools::CreationSettings settings;
    settings.updateIntervalMs = 10;
    connections->library.Initialize(settings);
  }
  return *connections;
}

}  // namespace

int PromoConnection::Start(const PromoRequest& request, PromoCallback callback) {
  Connections& connections = Get();
  int id = connections.nextId++;
  Pending& pending = connections.pending[id];
  pending.callback = std::move(callback);

  zkwebtools::UrlConnection::CreationSettings settings;
  settings.connectTimeoutSeconds = request.timeoutSeconds;
  settings.stallLimit = request.timeoutSeconds;
  settings.maxBodyBytes = request.maxBytes;
  settings.caBundlePath = GetPromoSettings().caFile;
  pending.connection = connections.library.CreateUrlConnection(settings);
  pending.request = connections.library.CreateUrlRequest();
  pending.request.SetUrl(request.url);
  pending.request.SetMethod(request.post ? zkwebtools::UrlRequest::kMethodPost : zkwebtools::UrlRequest::kMethodGet);
  if (request.post) pending.request.SetData(request.body);
  for (const auto& [name, value] : request.headers) pending.request.AddHeader(name, value);
  pending.started = pending.connection.StartRequest(pending.request) == 0;
  if (!pending.started) kovo::host::LogFormat("promotion request could not start: %s", request.url.c_str());
  PostPump();
  return id;
}

void PromoConnection::Cancel(int id) {
  if (g_connections == nullptr) return;
  Connections& connections = *g_connections;
  auto found = connections.pending.find(id);
  if (found == connections.pending.end()) return;
  found->second.connection.CancelRequest();
  found->second.connection.Release();
  found->second.request.Release();
  connections.pending.erase(found);
}

void PromoConnection::Shutdown() {
  if (g_connections == nullptr) return;
  Connections* connections = g_connections;
  g_connections = nullptr;
  for (auto& [id, pending] : connections->pending) {
    pending.connection.CancelRequest();
    pending.connection.Release();
    pending.request.Release();
  }
  connections->pending.clear();
  // The worker is waited for (a loaded machine may take a while), so that it ends before the
  // process: what its thread holds is freed with the thread.
  if (connections->library.IsInitialized()) connections->library.Terminate(kShutdownWaitMs);
  delete connections;
}

bool PromoConnection::IsRunning(int id) { return g_connections != nullptr && g_connections->pending.count(id) != 0; }

size_t PromoConnection::GetPendingCount() { return g_connections != nullptr ? g_connections->pending.size() : 0; }

void PromoConnection::PumpPromoConnections() {
  if (g_connections == nullptr) return;
  Connections& connections = *g_connections;
  std::vector<std::pair<PromoCallback, PromoResponse>> finished;
  for (auto it = connections.pending.begin(); it != connections.pending.end();) {
    Pending& pending = it->second;
    if (pending.started && pending.connection.IsRunning()) {
      ++it;
      continue;
    }
    PromoResponse response;
    zkwebtools::UrlResponse answer = pending.connection.GetUrlResponse();
    if (!pending.started || pending.connection.HasFailed() || !answer.HasResponse()) {
      response.failed = true;
      response.error = pending.started ? pending.connection.GetLastError() : -1;
    } else {
      response.status = answer.GetResponseCode();
      answer.GetDataAsString(response.data);
      if (const char* etag = answer.GetHeaderField("ETag")) response.etag = etag;
    }
    answer.Release();
    pending.connection.Release();
    pending.request.Release();
    finished.emplace_back(std::move(pending.callback), std::move(response));
    it = connections.pending.erase(it);
  }
  // Callbacks run after the table is settled, so that they may start new requests.
  for (auto& [callback, response] : finished) {
    if (callback) callback(response);
  }
}

}  // namespace promo
