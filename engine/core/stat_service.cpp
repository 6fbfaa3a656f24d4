#include "engine/core/stat_service.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/net.h"
#include "engine/core/stat_server.h"

namespace kovo {
namespace {

StatServiceLimits g_limits;
StatServiceClock g_clock = nullptr;

uint64_t Now() { return g_clock != nullptr ? g_clock() : GetTickUs(); }

uint64_t Microseconds(float seconds) {
  return seconds > 0.0f ? static_cast<uint64_t>(std::min(static_cast<double>(seconds) * 1e6, 1e15)) : 0;
}

// What is being received from the viewer: a message cut across frames waits in the reader.
struct ViewerLink {
  const net::TcpConnection* connection = nullptr;
  std::unique_ptr<net::MessageReader> reader;
  uint64_t lastMessageUs = 0;  // when the viewer was accepted or last completed a message
};
ViewerLink g_link;

// The link of this viewer connection, begun afresh for a connection it has not seen.
ViewerLink& LinkOf(const net::TcpConnection& viewer) {
  if (g_link.connection != &viewer || g_link.reader == nullptr) {
    g_link.connection = &viewer;
    g_link.reader = std::make_unique<net::MessageReader>(g_limits.maxPayload);
    g_link.lastMessageUs = Now();
  }
  return g_link;
}

// The variants a pass's sources can be asked for, in the technique list's order.
constexpr const char* kVariantNames[] = {"NORMAL", "SKINNING_1", "SKINNING_2", "SKINNING_3", "SKINNING_4"};

bool IsVariantName(const String& name) {
  for (const char* variant : kVariantNames) {
    if (name == variant) return true;
  }
  return false;
}

// A message whose body is a StatBuffer's bytes.
void SendBody(net::TcpConnection& viewer, uint32_t type, const uint8_t* body, size_t size) {
  net::MessageWriter message;
  message.Begin(type);
  if (size != 0) message.Append(body, size);
  message.Send(viewer);
}

void SendBuffer(net::TcpConnection& viewer, uint32_t type, const StatBuffer& body) {
  SendBody(viewer, type, body.GetData(), body.GetSize());
}

void WriteOptionValues(const StatServer& server, StatBuffer& body, bool withGroups) {
  body.WriteU32(static_cast<uint32_t>(server.GetOptions().size()));
  for (const auto& [name, option] : server.GetOptions()) {
    body.WriteString(name);
    body.WriteU8(option.GetValue() ? 1 : 0);
    if (withGroups) body.WriteU8(option.group);
  }
}

// The answer type of a cache dump request.
bool IsCacheDump(uint32_t type) {
  switch (type) {
    case kViewerModelOverview:
    case kViewerModelDetails:
    case kViewerAnimationOverview:
    case kViewerAnimationDetails:
    case kViewerTextureOverview:
    case kViewerTextureDetails:
      return true;
    default:
      return false;
  }
}

bool HasNameArgument(uint32_t type) {
  return type == kViewerModelDetails || type == kViewerAnimationDetails || type == kViewerTextureDetails;
}

bool HandlePassSources(StatServer& server, net::MessageReader& message, uint32_t type) {
  String technique, pass, variant, source;
  if (!message.ReadString(technique) || !message.ReadString(pass) || !message.ReadString(variant)) return false;
  const bool edit = type != kViewerGetPassSources;
  if (edit && !message.ReadString(source)) return false;
  StatBuffer& reply = server.GetReplyStream();
  reply.WriteU32(kServerPassSources);
  String buildLog;
  const bool found = GetApplicationServices().WritePassSources(technique, pass, variant, edit ? &source : nullptr,
                                                              type == kViewerSetFragmentSource, reply, buildLog);
  if (!found) {
    // Empty sources, empty variant sources for a known variant name, and no passes.
    reply.WriteString("", 0);
    reply.WriteString("", 0);
    if (IsVariantName(variant)) {
      reply.WriteString("", 0);
      reply.WriteString("", 0);
    }
    reply.WriteU32(0);
  }
  if (!buildLog.IsEmpty()) server.SetReplyText(buildLog);
  server.QueueReply();
  return true;
}

}  // namespace

void SetStatServiceLimits(const StatServiceLimits& limits) { g_limits = limits; }
StatServiceLimits GetStatServiceLimits() { return g_limits; }
void SetStatServiceClock(StatServiceClock clock) { g_clock = clock; }

void InstallStatServerService() { SetStatServerService(&ServeStatViewer); }

void StatServer::SendCatalogue(net::TcpConnection& viewer) {
  StatServer& server = *this;
  StatBuffer body;
  const std::vector<StatPage*> pages = server.GetPages();
  body.WriteU32(static_cast<uint32_t>(pages.size()));
  for (const StatPage* page : pages) {
    body.WriteString(page->GetName());
    body.WriteU32(page->GetId());
    body.WriteU8(page->GetCatalogueFlag());
    body.WriteU32(static_cast<uint32_t>(page->GetColumns().size()));
    for (const StatPage::Column& column : page->GetColumns()) {
      body.WriteString(column.name);
      body.WriteU8(static_cast<uint8_t>(column.type));
    }
  }
  WriteOptionValues(server, body, true);
  SendBuffer(viewer, kServerCatalogue, body);
}

void StatServer::Flush(net::TcpConnection& viewer) {
  StatServer& server = *this;
  if (!server.TakeHoldPages()) {
    if (server.TakeCatalogueChanged()) SendCatalogue(viewer);
    for (StatPage* page : server.GetPages()) {
      if (!page->IsSubscribed()) continue;
      page->EndFrame();
      SendBuffer(viewer, kServerPageRows, page->GetData());
    }
    if (server.GetFrameWriter()) {
      StatBuffer& frame = server.GetScratchStream();
      frame.Clear();
      server.GetFrameWriter()(frame);
      SendBuffer(viewer, kServerFrame, frame);
    }
    StatBuffer& options = server.GetScratchStream();
    options.Clear();
    WriteOptionValues(server, options, false);
    SendBuffer(viewer, kServerOptionValues, options);
    if (!server.GetConsoleText().IsEmpty()) {
      SendBuffer(viewer, kServerConsoleText, server.GetConsoleText());
      server.GetConsoleText().Clear();
    }
    for (const auto& [category, text] : server.GetPendingPairs()) {
      StatBuffer& pair = server.GetScratchStream();
      pair.Clear();
      pair.WriteString(category);
      pair.WriteString(text);
      SendBuffer(viewer, kServerPair, pair);
    }
    server.GetPendingPairs().clear();
  }
  const String replyText = server.TakeReplyText();
  if (!replyText.IsEmpty()) {
    StatBuffer& text = server.GetScratchStream();
    text.Clear();
    text.WriteString(replyText);
    SendBuffer(viewer, kServerReplyText, text);
  }
  // Every reply its own message, in the order the requests came.
  server.QueueReply();
  for (const StatBuffer& reply : server.GetQueuedReplies()) {
    if (reply.GetSize() < 4) continue;
    uint32_t type;
    std::memcpy(&type, reply.GetData(), 4);
    SendBody(viewer, type, reply.GetData() + 4, reply.GetSize() - 4);
  }
  server.GetQueuedReplies().clear();
}

bool HandleViewerMessage(Application& application, StatServer& server, net::MessageReader& message) {
  const uint32_t type = message.GetType();
  ApplicationServices& services = GetApplicationServices();
  switch (type) {
    case kViewerSubscribe:
    case kViewerUnsubscribe: {
      uint32_t id;
      if (!message.ReadU32(id)) return false;
      if (type == kViewerSubscribe) {
        server.SubscribePage(id);
      } else {
        server.UnsubscribePage(id);
      }
      return true;
    }
    case kViewerSetOptions: {
      // All entries first: a message cut short changes no option. The count bounds nothing
      // ahead of time; each entry is read from bytes present.
      uint32_t count;
      if (!message.ReadU32(count)) return false;
      std::vector<std::pair<String, bool>> entries;
      for (uint32_t i = 0; i < count; ++i) {
        String name;
        uint8_t value;
        if (!message.ReadString(name) || !message.ReadU8(value)) return false;
        entries.emplace_back(std::move(name), value != 0);
      }
      for (const auto& [name, value] : entries) server.SetOptionValue(name, value);
      return true;
    }
    case kViewerCommand: {
      String command;
      if (!message.ReadString(command)) return false;
      server.RunCommand(command);
      return true;
    }
    case kViewerTestCompile: {
      String vertexSource, fragmentSource;
      if (!message.ReadString(vertexSource) || !message.ReadString(fragmentSource)) return false;
      server.SetReplyText(services.TestCompileShaders(vertexSource, fragmentSource));
      return true;
    }
    case kViewerListTechniques:
      server.GetReplyStream().WriteU32(kServerTechniqueList);
      services.WriteTechniqueList(server.GetReplyStream());
      server.QueueReply();
      return true;
    case kViewerGetPassSources:
    case kViewerSetVertexSource:
    case kViewerSetFragmentSource:
      return HandlePassSources(server, message, type);
    case kViewerPause:
      application.SetPaused(true);
      return true;
    case kViewerResume:
      application.SetPaused(false);
      return true;
    case kViewerStepOnce:
      application.SetStepOnce(true);
      return true;
    case kViewerTimeScale: {
      float scale;
      if (!message.ReadFloat(scale)) return false;
      application.SetTimeScale(scale);  // a value out of range is ignored
      return true;
    }
    case kViewerColorSnapshot:
      server.colorSnapshotRequested = true;
      return true;
    case kViewerDepthSnapshot:
      server.depthSnapshotRequested = true;
      return true;
    case kViewerPageKeys: {
      uint32_t count;
      if (!message.ReadU32(count)) return false;
      struct Entry {
        bool enabled;
        uint64_t key;
        uint32_t page;
      };
      std::vector<Entry> entries;
      for (uint32_t i = 0; i < count; ++i) {
        Entry entry;
        uint8_t enabled;
        if (!message.ReadU8(enabled) || !message.ReadU64(entry.key) || !message.ReadU32(entry.page)) return false;
        entry.enabled = enabled == 1;
        entries.push_back(entry);
      }
      for (const Entry& entry : entries) server.SetPageKeys(entry.page, entry.key, entry.enabled);
      return true;
    }
    default:
      break;
  }
  if (IsCacheDump(type)) {
    String name;
    if (HasNameArgument(type) && !message.ReadString(name)) return false;
    server.GetReplyStream().WriteU32(type + 1);
    services.WriteCacheDump(type, name, server.GetReplyStream());
    server.QueueReply();
  }
  return true;  // other types are read and ignored
}

void DisconnectViewer(Application& application, bool reset) {
  g_link = ViewerLink();
  if (StatServer* server = StatServer::GetInstance()) {
    server->ResetSubscriptions();
    server->SetConnected(false);
    server->ClearViewerRequests();
  }
  application.SetViewer(nullptr);
  if (reset) application.ResetRemoteControls();
}

void ServeStatViewer(Application& application) {
  if (!application.IsServerEnabled()) {
    if (application.GetListener() != nullptr) {
      DisconnectViewer(application, true);
      application.DeleteListener();
    }
    return;
  }
  net::TcpListener* listener = application.GetListener();
  if (listener == nullptr) return;
  StatServer& server = StatServer::Create();
  net::TcpConnection* viewer = application.GetViewer();
  if (viewer == nullptr) {
    std::unique_ptr<net::TcpConnection> accepted = listener->Accept();
    if (!accepted) return;
    application.SetViewer(std::move(accepted));
    g_link = ViewerLink();
    LinkOf(*application.GetViewer());  // its idle time counts from now
    server.SetConnected(true);
    server.TakeCatalogueChanged();  // the catalogue about to go out is the current one
    server.SendCatalogue(*application.GetViewer());
    return;
  }
  // An error recorded outside a read (a failed poll or send) ends the viewer and its controls.
  if (!viewer->IsOk()) {
    DisconnectViewer(application, true);
    return;
  }
  if (!viewer->IsOpen()) {
    DisconnectViewer(application, false);
    return;
  }
  // Reads never wait: what has come of a message stays in the link's reader for the next frame.
  ViewerLink& link = LinkOf(*viewer);
  const uint64_t start = Now();
  uint64_t now = start;
  for (size_t handled = 0; handled < g_limits.maxMessagesPerFrame; ++handled) {
    const int64_t result = link.reader->ReadAvailable(*viewer, now);
    if (result == net::MessageReader::kPending) break;
    if (result < 0 || !HandleViewerMessage(application, server, *link.reader) || !viewer->IsOpen()) {
      // Closed by the viewer, cut short or malformed: the clock controls stay as they are.
      DisconnectViewer(application, false);
      return;
    }
    link.lastMessageUs = now;
    now = Now();
    if (now - start >= g_limits.maxMicrosecondsPerFrame) break;  // the rest waits a frame
  }
  if (link.reader->IsLate(now, Microseconds(g_limits.receiveTimeoutSeconds))) {
    log::Print("statistics server: the viewer's message is late; the viewer is dropped");
    DisconnectViewer(application, false);
    return;
  }
  // The one viewer slot: a viewer that has sent nothing for a while gives it up to one waiting.
  if (!link.reader->InMessage() && now - link.lastMessageUs >= Microseconds(g_limits.idleTimeoutSeconds) &&
      listener->HasWaitingConnection()) {
    log::Print("statistics server: the idle viewer makes way for a waiting one");
    DisconnectViewer(application, false);
    return;
  }
  if (!viewer->IsOk()) {
    DisconnectViewer(application, true);
    return;
  }
  server.Flush(*viewer);
}

}  // namespace kovo
