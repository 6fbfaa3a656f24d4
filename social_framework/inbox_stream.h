#pragma once

// The alerts service's push stream of the main player: it tells at once when a message arrives in
// the inbox or the secure inbox, reports the state of the connection, and reconnects after a
// failure with a delay of 10 x 2^n seconds, at most 30 minutes, on the server clock. The client
// calls the stream's callback on its connection thread; the callback only queues what came, and
// Update parses and dispatches it on the game thread. One instance while the framework lives.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "social_framework/event_dispatcher.h"

namespace socialframework {

// The data of a message event: kind 0 a "connection" text, 1 a "message" with its transport
// (0 "inbox", 1 "secured").
struct InboxStreamMessage {
  int32_t kind = 0;
  int32_t transport = 0;
};

// The data of connection event 1: the open call's result code.
struct InboxStreamResult {
  int32_t code = 0;
};

// The message event of a pushed text, or false for a text that dispatches nothing.
bool ParsePushedText(const std::string& text, InboxStreamMessage& out);

class InboxStream {
 public:
  enum ConnectionEvent : int32_t { EVENT_OPENED = 0, EVENT_OPEN_FAILED = 1, EVENT_CLOSED = 2 };
  enum MessageEvent : int32_t { EVENT_CONNECTION = 0, EVENT_MESSAGE = 1 };
  enum CallbackType : int32_t { kPushed = 1, kClosed = 2, kFailed = 3 };
  static constexpr int32_t kFirstDelaySeconds = 10;
  static constexpr int32_t kMaxDelaySeconds = 1800;

  // Server seconds now.
  using Clock = std::function<uint32_t()>;

  // Becomes the global instance; without a clock the framework's server clock.
  explicit InboxStream(Clock clock = nullptr);
  virtual ~InboxStream();
  InboxStream(const InboxStream&) = delete;
  InboxStream& operator=(const InboxStream&) = delete;

  static InboxStream* GetInstance();

  // 0 and nothing while active; otherwise attempts back to 0 and a connection.
  int32_t Start();
  // The open call's immediate result; a refusal counts as a failed open.
  int32_t Connect();
  // Closes the current stream: connection event 2 before this returns when there was one.
  void Stop();
  // Game thread, every frame: what the connection thread queued, then a due reconnection.
  void Update();

  // The client's callbacks.
  static void OnOpenResult(int32_t operationCode, const std::string& response, int32_t result, void* stream);
  static void OnStreamEvent(int32_t type, std::string* text, void* userData);

  SimpleEventDispatcher<InboxStreamMessage> messageEvents;
  SimpleEventDispatcher<InboxStreamResult> connectionEvents;

  bool IsActive() const { return m_active; }
  bool IsReconnectPending() const { return m_reconnectPending; }
  int32_t GetAttempts() const { return m_attempts; }
  int32_t GetDelaySeconds() const { return m_delaySeconds; }
  uint32_t GetLastFailure() const { return m_lastFailure; }
  // What the connection thread queued and Update has not taken yet.
  size_t GetQueuedCount();

 private:
  void CloseCurrent();
  void OpenResult(int32_t result);
  void ScheduleReconnect();
  void Closed();
  void Handle(int32_t type, const std::string& text);
  uint32_t Now() const;

  Clock m_clock;
  bool m_active = false;
  bool m_reconnectPending = false;
  int32_t m_attempts = 0;
  int32_t m_delaySeconds = kFirstDelaySeconds;
  uint32_t m_lastFailure = 0;

  // Shared with the connection thread, under the stream mutex (which also guards the instance).
  std::deque<std::pair<int32_t, std::string>> m_queue;
  std::thread::id m_closingThread;
  bool m_closedWhileClosing = false;
};

}  // namespace socialframework
