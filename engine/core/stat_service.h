#pragma once

// The statistics server's network side: once per frame, at the end of Application::UpdateStats,
// it accepts one remote viewer, sends it the catalogue of pages and options, handles what the
// viewer sent (subscriptions, options, commands, clock controls, snapshot and renderer requests)
// and flushes the frame's rows, option values, console text, pairs and replies.
//
// The viewer is outside input: a message is read whole before anything acts on it, and one
// frame handles a bounded number of messages in a bounded time; the rest waits for the next.
// Reads never wait on the viewer: a message that has partly arrived stays buffered until a later
// frame completes it, within the receive timeout from its first byte.

#include <cstddef>
#include <cstdint>

namespace kovo {

class Application;
class StatServer;

namespace net {
class MessageReader;
class TcpConnection;
}  // namespace net

// Messages from the viewer.
enum StatViewerMessage : uint32_t {
  kViewerSubscribe = 3,
  kViewerUnsubscribe = 4,
  kViewerSetOptions = 5,
  kViewerCommand = 7,
  kViewerTestCompile = 10,
  kViewerListTechniques = 12,
  kViewerGetPassSources = 14,
  kViewerSetVertexSource = 18,
  kViewerSetFragmentSource = 20,
  kViewerPause = 22,
  kViewerResume = 23,
  kViewerStepOnce = 24,
  kViewerTimeScale = 25,
  kViewerColorSnapshot = 26,
  kViewerDepthSnapshot = 27,
  kViewerModelOverview = 28,
  kViewerModelDetails = 32,
  kViewerAnimationOverview = 34,
  kViewerAnimationDetails = 38,
  kViewerTextureOverview = 40,
  kViewerTextureDetails = 42,
  kViewerPageKeys = 44,
};

// Messages to the viewer (replies to requests carry the request's answer type).
enum StatServerMessage : uint32_t {
  kServerCatalogue = 0,
  kServerPageRows = 1,
  kServerFrame = 2,
  kServerOptionValues = 6,
  kServerConsoleText = 8,
  kServerPair = 9,
  kServerReplyText = 11,
  kServerTechniqueList = 13,
  kServerPassSources = 15,
};

struct StatServiceLimits {
  // Messages handled in one frame, and the time the frame may spend on them.
  size_t maxMessagesPerFrame = 64;
  uint64_t maxMicrosecondsPerFrame = 4000;
  // Time for one whole message once its first byte is there; a viewer late with one is dropped.
  float receiveTimeoutSeconds = 1.0f;
  // A viewer that has completed no message for this long is dropped when another one waits.
  float idleTimeoutSeconds = 30.0f;
  // Largest message payload a viewer may send (shader sources are the biggest).
  uint32_t maxPayload = 1u << 20;
};

// Monotonic microseconds; the frame budget is measured with it.
using StatServiceClock = uint64_t (*)();

// The per-frame service; SetStatServerService(&ServeStatViewer) installs it.
void ServeStatViewer(Application& application);
void InstallStatServerService();
// Tests change the bounds and the clock; null restores GetTickUs.
void SetStatServiceLimits(const StatServiceLimits& limits);
StatServiceLimits GetStatServiceLimits();
void SetStatServiceClock(StatServiceClock clock);

// Acts on one whole message; false, with nothing changed, for a message cut short (the reader
// then closed the connection).
bool HandleViewerMessage(Application& application, StatServer& server, net::MessageReader& message);
// Forgets the viewer: subscriptions, row keys, pending requests and replies. With reset the clock
// controls go back to running at scale 1.
void DisconnectViewer(Application& application, bool reset);

}  // namespace kovo
