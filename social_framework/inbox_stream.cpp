/*
 * Opens the push stream, carries its events from the connection thread to the game thread and
 * retries failed connections. OnStreamEvent appends to m_queue under g_streamMutex; Update swaps
 * the queue out, passes each entry to Handle and then checks whether a reconnection is due.
 * Connect closes the old stream before it opens a new one, and a refused or failed open goes
 * through OpenResult into ScheduleReconnect. Update connects again only while m_active and
 * m_reconnectPending are both set, so a closed stream stays closed and a failed one is retried.
 */
#include "social_framework/inbox_stream.h"

#include <algorithm>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_vantis.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/json_fields.h"
#include "social_framework/server_clock.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

namespace {

constexpr char kContentType[] = "event-stream";
constexpr char kPushMethod[] = "streaming";
constexpr char kAlertTypes[] = "connection,message";

// Also guards m_queue, m_closingThread and m_closedWhileClosing of the stream. It is not
// recursive, so it must not be held across ResetService: a close callback on the same thread locks
// it in OnStreamEvent.
std::mutex g_streamMutex;
InboxStream* g_instance = nullptr;  // under g_streamMutex

ostrum::Ostrum_Vantis* Alerts() {
  ostrum::Ostrum* client = Framework::GetOstrum();
  return client != nullptr ? &client->GetVantisApi() : nullptr;
}

}  // namespace

// Writes out only when it returns true. {"type":"message","transport":"secured"} gives kind 1 and
// transport 1; a message with an unknown transport is refused.
bool ParsePushedText(const std::string& text, InboxStreamMessage& out) {
  Json::Value value;
  if (!ParseJson(text, value)) return false;
  std::string type;
  if (!ReadStringMember(value, "type", type)) return false;
  if (type == "connection") {
    out = InboxStreamMessage{0, 0};
    return true;
  }
  std::string transport;
  if (type != "message" || !ReadStringMember(value, "transport", transport)) return false;
  if (transport == "inbox") {
    out = InboxStreamMessage{1, 0};
    return true;
  }
  if (transport == "secured") {
    out = InboxStreamMessage{1, 1};
    return true;
  }
  return false;
}

InboxStream::InboxStream(Clock clock) : m_clock(std::move(clock)) {
  std::lock_guard<std::mutex> lock(g_streamMutex);
  g_instance = this;
}

InboxStream::~InboxStream() {
  CallbackQueue::UnregisterCaller(this);
  // The stream goes first; once the instance is cleared a late call of the connection thread
  // reaches nothing.
  if (ostrum::Ostrum_Vantis* alerts = Alerts()) alerts->ResetService();
  std::lock_guard<std::mutex> lock(g_streamMutex);
  if (g_instance == this) g_instance = nullptr;
}

InboxStream* InboxStream::GetInstance() {
  std::lock_guard<std::mutex> lock(g_streamMutex);
  return g_instance;
}

uint32_t InboxStream::Now() const { return m_clock ? m_clock() : Framework::GetServerClock().Now(); }

int32_t InboxStream::Start() {
  if (m_active) return 0;
  m_attempts = 0;
  return Connect();
}

// A close reported on this thread during ResetService is only noted by OnStreamEvent and
// dispatched at the end here. One reported on another thread is queued and waits for Update.
void InboxStream::CloseCurrent() {
  ostrum::Ostrum_Vantis* alerts = Alerts();
  if (alerts == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_streamMutex);
    m_closingThread = std::this_thread::get_id();
    m_closedWhileClosing = false;
  }
  alerts->ResetService();
  bool closed;
  {
    std::lock_guard<std::mutex> lock(g_streamMutex);
    m_closingThread = std::thread::id();
    closed = m_closedWhileClosing;
    m_closedWhileClosing = false;
  }
  // Dispatched here, outside the client's locks, so that a listener may connect again.
  if (closed) Closed();
}

int32_t InboxStream::Connect() {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  const int32_t accountType = player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
  ostrum::Callback callback = &InboxStream::OnOpenResult;
  void* userData = this;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  CloseCurrent();
  // Set after CloseCurrent, because Closed clears it. It stays true when the open fails, which
  // lets Update retry and makes Start return 0 meanwhile.
  m_active = true;
  m_reconnectPending = false;
  ostrum::Ostrum_Vantis* alerts = Alerts();
  const int32_t result = alerts != nullptr ? alerts->GetAlerts(&InboxStream::OnStreamEvent, nullptr, accountType,
                                                               kContentType, kPushMethod, kAlertTypes, true, callback,
                                                               userData)
                                           : ostrum::kErrorNotInitialized;
  if (result != 0) {
    // Refused at once: no answer will come, so the refusal is the failed open.
    CallbackQueue::Withdraw(userData);
    OpenResult(result);
  }
  return result;
}

void InboxStream::Stop() { CloseCurrent(); }

void InboxStream::OnOpenResult(int32_t, const std::string&, int32_t result, void* stream) {
  if (stream != nullptr) static_cast<InboxStream*>(stream)->OpenResult(result);
}

void InboxStream::OpenResult(int32_t result) {
  if (result == 0) {
    connectionEvents.DispatchEvent(EVENT_OPENED, 1, nullptr);
    return;
  }
  const InboxStreamResult code{result};
  connectionEvents.DispatchEvent(EVENT_OPEN_FAILED, 1, &code);
  ScheduleReconnect();
}

// With 0, 1 and 7 attempts the delay is 10, 20 and 1280 seconds; from 8 on it is 1800. Testing for
// 8 first keeps large counts out of the shift, which would overflow.
void InboxStream::ScheduleReconnect() {
  m_reconnectPending = true;
  m_lastFailure = Now();
  m_delaySeconds = m_attempts >= 8 ? kMaxDelaySeconds
                                   : std::min(kFirstDelaySeconds << std::max(m_attempts, 0), kMaxDelaySeconds);
}

void InboxStream::Closed() {
  // Cleared before the event, so a listener that calls Start connects instead of getting the early
  // 0.
  m_active = false;
  connectionEvents.DispatchEvent(EVENT_CLOSED, 1, nullptr);
}

// Finds the stream through g_instance, since Connect passes no user data for this callback. The
// mutex is held throughout, so the destructor cannot clear the instance midway.
void InboxStream::OnStreamEvent(int32_t type, std::string* text, void*) {
  std::lock_guard<std::mutex> lock(g_streamMutex);
  InboxStream* stream = g_instance;
  if (stream == nullptr) return;
  if (type == kClosed && stream->m_closingThread == std::this_thread::get_id()) {
    stream->m_closedWhileClosing = true;
    return;
  }
  if (type != kPushed && type != kClosed && type != kFailed) return;
  stream->m_queue.emplace_back(type, text != nullptr ? *text : std::string());
}

size_t InboxStream::GetQueuedCount() {
  std::lock_guard<std::mutex> lock(g_streamMutex);
  return m_queue.size();
}

void InboxStream::Handle(int32_t type, const std::string& text) {
  switch (type) {
    case kPushed: {
      InboxStreamMessage message;
      if (ParsePushedText(text, message)) {
        messageEvents.DispatchEvent(message.kind == 0 ? EVENT_CONNECTION : EVENT_MESSAGE, 1, &message);
      }
      return;
    }
    case kClosed:
      Closed();
      return;
    case kFailed:
      ScheduleReconnect();
      return;
    default:
      return;
  }
}

// Entries are handled after the mutex is released, so listeners may call Stop or Connect, which
// lock it. Events arriving meanwhile wait for the next Update.
void InboxStream::Update() {
  std::deque<std::pair<int32_t, std::string>> arrived;
  {
    std::lock_guard<std::mutex> lock(g_streamMutex);
    arrived.swap(m_queue);
  }
  for (const auto& [type, text] : arrived) Handle(type, text);
  // The signed difference is negative when the clock steps back: a failure at 1000 with a delay of
  // 20 is retried from 1020 on, and not at 995.
  if (m_active && m_reconnectPending &&
      static_cast<int32_t>(Now() - m_lastFailure) >= m_delaySeconds) {
    // Counted before connecting, so a refusal inside Connect already gets the longer delay.
    ++m_attempts;
    Connect();
  }
}

}  // namespace socialframework
