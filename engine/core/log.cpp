/*
 * Builds log lines and routes them: Print, Info, Warning and Debug format a message into a
 * long-lived Channel, which broadcasts itself to its linked Sinks, and each Sink has a
 * LineFormatter turn the record into a line for its Write. Channels and sinks find each other
 * through the registries while they are constructed, and the filter is tested then, not per
 * message. The print lock guards the reused channel messages; the defaults lock guards the default
 * channel and formatter. Without a default channel, normally made by Init, the printing calls
 * write nothing. Shutdown tears everything down and lets Init run again.
 */
#include "engine/core/log.h"
#include "engine/core/refused_file.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

namespace kovo::log {

namespace {

struct LevelRange {
  int32_t highest;
  const char* name;
};

// Lower levels are more severe; each name covers the levels up to its bound.
constexpr LevelRange kLevelNames[] = {
    {0, "none"},  {8, "emergency"}, {16, "alert"}, {24, "critical"},
    {32, "error"}, {40, "warning"}, {72, "info"},  {80, "debug"},
};

pthread_mutex_t g_initMutex = PTHREAD_MUTEX_INITIALIZER;
int g_initCount = 0;
// Stays true across Shutdown, so a later Init does not queue a second atexit call.
bool g_shutdownRegistered = false;

// Guards the default channel and the default formatter pointers.
pthread_mutex_t g_defaultsMutex = PTHREAD_MUTEX_INITIALIZER;
Channel* g_defaultChannel = nullptr;
LineFormatter* g_defaultFormatter = nullptr;

// Serialises Print, which reuses the default channel's message.
pthread_mutex_t g_printMutex = PTHREAD_MUTEX_INITIALIZER;

class PthreadLock {
 public:
  explicit PthreadLock(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
  ~PthreadLock() { pthread_mutex_unlock(&mutex_); }
  PthreadLock(const PthreadLock&) = delete;
  PthreadLock& operator=(const PthreadLock&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

Record* AsRecord(Node* node) {
  return node != nullptr && node->HasRecord() ? dynamic_cast<Record*>(node) : nullptr;
}

}  // namespace

const char* LevelName(int32_t level) {
  // Takes the first range that fits, so the table must stay in ascending order: 41 is past the
  // bound 40 and lands on 72, "info", while 81 runs off the end.
  for (const LevelRange& range : kLevelNames) {
    if (level <= range.highest) return range.name;
  }
  return "unknown";
}

// ---- Record

Record::Record(const Fields& fields) {
  SetText(source_, fields.source, kHasSource, flags_);
  SetText(context_, fields.context, kHasContext, flags_);
  SetText(category_, fields.category, kHasCategory, flags_);
  SetText(message_, fields.message, kHasMessage, flags_);
  level_ = fields.level;
  value_ = fields.value;
  time_ = fields.time;
  // The unset values leave their flags clear, so a filter cannot ask for value 0 or level 88.
  if (level_ != kNoLevel) flags_ |= kHasLevel;
  if (value_ != 0) flags_ |= kHasValue;
  if (time_ != 0.0) flags_ |= kHasTime;
}

// Copies the value into a buffer of its own. The flag is set only once the memory was had, so a
// set flag means the text has a buffer.
void Record::SetText(Text& text, const char* value, uint32_t flag, uint32_t& flags) {
  if (value == nullptr) return;
  if (text.Reserve(strlen(value) + 1) == 0) return;
  text.Append(value);
  flags |= flag;
}

bool Record::IsChannel() { return true; }

bool Record::IsEnabled() { return true; }

bool Record::Accepts(Node* other) {
  Record* record = AsRecord(other);
  return IsEnabled() && record != nullptr && Match(*record);
}

bool Record::HasRecord() { return true; }

bool Record::Connect(Node* target) {
  // The filter is the target's and this record is the candidate. Node::Connect then calls the
  // target's AddSender, which repeats the test from its side.
  if (target != nullptr && target->HasRecord() && !target->Accepts(this)) return false;
  return Node::Connect(target);
}

bool Record::AddSender(Node* sender) {
  // The same test as Connect, made from the receiving side, so that a refused link is left out
  // of both sets.
  if (sender != nullptr && sender->HasRecord() && !Accepts(sender)) return false;
  return Node::AddSender(sender);
}

int Record::Broadcast(Record& record) {
  int sum = 0;
  Targets().ForEach([&](Node* target) {
    if (Record* receiver = AsRecord(target)) sum += receiver->Receive(record);
  });
  return sum;
}

int Record::Emit() { return Broadcast(*this); }

int Record::Receive(Record& record) { return Broadcast(record); }

// Only links are tested here. With a filter level of 40 a candidate at 24 passes and one at 72
// fails; a candidate without a level holds 88, so it fails as well. Texts match as substrings: the
// filter context "net" passes "network".
bool Record::Match(Record& candidate) {
  if ((flags_ & kHasLevel) && candidate.level_ > level_) return false;
  if ((flags_ & kHasContext) && candidate.context_.Find(context_) == -1) return false;
  if ((flags_ & kHasCategory) && candidate.category_.Find(category_) == -1) return false;
  if ((flags_ & kHasSource) && candidate.source_.Find(source_) == -1) return false;
  if ((flags_ & kHasValue) && candidate.value_ != value_) return false;
  if ((flags_ & kHasMessage) && candidate.message_.Find(message_) == -1) return false;
  // The filter's time is a lower bound, so earlier candidates fail and an equal time passes.
  if ((flags_ & kHasTime) && time_ > candidate.time_) return false;
  return true;
}

int Record::Printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = VPrintf(format, arguments);
  va_end(arguments);
  return length;
}

int Record::VPrintf(const char* format, va_list arguments) {
  int length = message_.VPrintf(format, arguments);
  if (length >= 0) {
    flags_ |= kHasMessage;
  } else {
    // A failed format has already released the old text, so the flag must go with it.
    flags_ &= ~kHasMessage;
  }
  return length;
}

// ---- Channel

Channel::Channel(int32_t level, const char* source, int32_t value, const char* context,
                 const char* category, const char* message, double time)
    : Record(Fields{level, source, value, context, category, message, time}) {
  Join();
}

Channel::Channel(const Fields& fields) : Record(fields) { Join(); }

void Channel::Join() {
  {
    PthreadLock lock(g_defaultsMutex);
    // Only an empty slot is filled. Once the default channel is destroyed, the next channel
    // constructed takes its place.
    if (g_defaultChannel == nullptr) g_defaultChannel = this;
  }
  // Joining the registry before walking the sinks means a sink created at the same time on
  // another thread finds this channel if this walk misses the sink.
  if (NodeSet* channels = GetChannels()) channels->Insert(this);
  if (NodeSet* sinks = GetSinks()) ConnectAll(*sinks);
}

Channel::~Channel() {
  UnlinkAll();
  // FindChannels rather than GetChannels, so that a channel deleted after the registry was taken
  // down does not create a new one.
  if (NodeSet* channels = FindChannels()) channels->Erase(this);
  PthreadLock lock(g_defaultsMutex);
  if (g_defaultChannel == this) g_defaultChannel = nullptr;
}

// ---- LineFormatter

LineFormatter::LineFormatter() {
  // The buffer never grows. A longer line is cut at 16383 characters plus the zero byte, and its
  // line feed is lost with the rest.
  line_.Reserve(kLineSize);
  valueText_.Reserve(32);
}

uint32_t LineFormatter::GetFlags(Record& record) { return record.GetFlags(); }

void LineFormatter::AppendTime() {
  if (!timeStamp_) return;
  // The stamp is the moment of formatting; the record's own time serves only as a filter field.
  time_t now = time(nullptr);
  struct tm local;
  char text[80];
  if (localtime_r(&now, &local) == nullptr || strftime(text, sizeof(text), "%c", &local) == 0) {
    return;
  }
  line_.Append(text);
  line_.Append(": ");
}

// Source "net", value 7, level 40, context "a", category "b" and message "hi" give "net:7:
// warning: {a} [b] hi" and a line feed. The result points at line_, so the caller keeps the
// formatter locked until it has finished with the line.
const Text* LineFormatter::Format(Record& record, Sink& sink) {
  uint32_t flags = GetFlags(record);
  line_.Rewind();
  if (!line_.IsValid()) return nullptr;
  if (flags & kHasSource) {
    line_.Append(record.GetSource());
    line_.Append(":");
  }
  if (flags & kHasValue) {
    valueText_.SetInt(record.GetValue());
    line_.Append(valueText_);
    line_.Append(": ");
  }
  AppendTime();
  if (flags & kHasLevel) {
    line_.Append(LevelName(record.GetLevel()));
    line_.Append(": ");
  }
  if (flags & kHasContext) {
    line_.Append("{");
    line_.Append(record.GetContext());
    line_.Append("} ");
  }
  if (flags & kHasCategory) {
    line_.Append("[");
    line_.Append(record.GetCategory());
    line_.Append("] ");
  }
  if (flags & kHasMessage) {
    const Text& message = record.GetMessage();
    line_.Append(message);
    // A message that brings its own line feed ends the line with it (no empty line after it).
    const size_t length = message.Length();
    // Printing an empty format sets the message flag but leaves no buffer, so the length must be
    // tested before CStr() is indexed.
    if (length == 0 || message.CStr()[length - 1] != '\n') line_.Append("\n");
  }
  // This zero byte counts in the line's Length, unlike the terminator that Text keeps after its
  // contents.
  if (sink.GetTerminate()) line_.AppendChar('\0');
  return &line_;
}

// ---- Sink

Sink::Sink(const Fields& filter) : Record(filter) {
  // Mirrors Channel::Join: the sink is registered before it walks the channels, so of two objects
  // created at once at least one sees the other. If both do, the sets ignore the second link.
  if (NodeSet* sinks = GetSinks()) sinks->Insert(this);
  if (NodeSet* channels = GetChannels()) AddSendersAll(*channels);
}

Sink::~Sink() {
  UnlinkAll();
  if (NodeSet* sinks = FindSinks()) sinks->Erase(this);
}

void Sink::Register() {}

bool Sink::IsChannel() { return false; }

// A sink is an end point and takes no targets, so records cannot be passed on from it.
bool Sink::Connect(Node*) { return false; }

bool Sink::Disconnect(Node*) { return false; }

void Sink::SetFormatter(LineFormatter* formatter) {
  // Receive holds the same mutex for a whole line, so the formatter changes only between lines.
  ScopedLock lock(mutex_);
  formatter_ = formatter;
}

// Takes the sink's mutex first and the formatter's second; keep that order. Both are held during
// Write, so a Write that logs back to its own sink would wait on itself.
int Sink::Receive(Record& record) {
  ScopedLock lock(mutex_);
  LineFormatter* formatter = formatter_ != nullptr ? formatter_ : GetDefaultFormatter();
  if (formatter == nullptr) return 0;
  // The formatter's line buffer may be shared with sinks on other threads.
  formatter->Lock();
  const Text* line = formatter->Format(record, *this);
  int result = line != nullptr ? Write(*line) : 0;
  formatter->Unlock();
  return result;
}

// ---- ConsoleSink

ConsoleSink::~ConsoleSink() = default;

int ConsoleSink::Receive(Record& record) {
  // Lines more detailed than the level shown stay off the console.
  if ((record.GetFlags() & kHasLevel) != 0 && record.GetLevel() > GetShownLevel()) return 0;
  return Sink::Receive(record);
}

int ConsoleSink::Write(const Text& line) {
  const char* text = line.CStr();
  if (text == nullptr) return 0;
  // strlen stops at the zero byte the formatter may have added, so the check sees the last visible
  // character. A line cut short by the formatter gets its line feed back here.
  size_t length = strlen(text);
  fputs(text, stderr);
  if (length == 0 || text[length - 1] != '\n') fputc('\n', stderr);
  return 0;
}

// ---- Logger

int Init(const Hooks* hooks) {
  PthreadLock lock(g_initMutex);
  if (g_initCount++ == 0) {
    // The hooks must be in place before the first allocation below. Hooks passed by later calls
    // are ignored until a Shutdown resets the count.
    SetAllocationHooks(hooks);
    if (!g_shutdownRegistered) {
      g_shutdownRegistered = true;
      atexit(&Shutdown);
    }
    if (GetDefaultChannel() == nullptr) {
      // The pointer is not kept here: Join stores it as the default channel, and the all-nodes set
      // holds it until DestroyRegistries deletes it.
      new Channel(Fields{.level = kDefaultChannelLevel});
    }
  }
  return 0;
}

LineFormatter* GetDefaultFormatter() {
  PthreadLock lock(g_defaultsMutex);
  if (g_defaultFormatter == nullptr) g_defaultFormatter = new LineFormatter;
  return g_defaultFormatter;
}

// The formatter is not a node, so the registries do not delete it. The next GetDefaultFormatter
// call makes a new one.
void DestroyDefaultFormatter() {
  LineFormatter* formatter;
  {
    PthreadLock lock(g_defaultsMutex);
    formatter = g_defaultFormatter;
    g_defaultFormatter = nullptr;
  }
  delete formatter;
}

Channel* GetDefaultChannel() {
  PthreadLock lock(g_defaultsMutex);
  return g_defaultChannel;
}

namespace {
// One line on the default channel, under the print lock.
int PrintOnDefault(const char* format, va_list arguments) {
  // Held through Emit, because the sinks read the channel's message while it is being sent. A
  // sink's Write must therefore not call Print, Info, Warning or Debug.
  PthreadLock lock(g_printMutex);
  Channel* channel = GetDefaultChannel();
  if (channel == nullptr) return -1;
  const int length = channel->VPrintf(format, arguments);
  return length < 0 ? -1 : channel->Emit();
}
}  // namespace

int Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = PrintOnDefault(format, arguments);
  va_end(arguments);
  return result;
}

namespace {
std::atomic<int32_t> g_shownLevel{kInfoLevel};
}  // namespace

// Relaxed order is enough, as no other data is published through this number.
void SetShownLevel(int32_t level) { g_shownLevel.store(level, std::memory_order_relaxed); }

int32_t GetShownLevel() { return g_shownLevel.load(std::memory_order_relaxed); }

bool IsDebugShown() { return GetShownLevel() >= kDebugLevel; }

// "warning" gives 40 and "75" gives 75. "none" is skipped by the bound test and then fails as a
// number. The empty text is refused first, since strtol would read it as a complete 0. On false,
// *level is left as it was.
bool ParseLevel(const char* text, int32_t* level) {
  if (text == nullptr || *text == '\0') return false;
  for (const LevelRange& range : kLevelNames) {
    if (range.highest > 0 && std::strcmp(text, range.name) == 0) {
      *level = range.highest;
      return true;
    }
  }
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (*end != '\0' || number < 0 || number > kNoLevel) return false;
  *level = static_cast<int32_t>(number);
  return true;
}

int Debug(const char* format, ...) {
  // Hidden lines are dropped before any formatting and reach no sink, whereas Print hands its
  // lines to sinks other than the console at any shown level.
  if (!IsDebugShown()) return 0;
  va_list arguments;
  va_start(arguments, format);
  const int result = PrintOnDefault(format, arguments);
  va_end(arguments);
  return result;
}

namespace {

// The channels of the lines a player's run is told in: the stages without a level name, and the
// warnings with theirs. Made on first use (after Init); they live to Shutdown with every node.
Channel* g_infoChannel = nullptr;
Channel* g_warningChannel = nullptr;

// The caller holds g_printMutex, which covers both the channel pointer and its message. The fields
// count only on the first call, when the channel is made.
int VPrintOn(Channel*& channel, const Fields& fields, const char* format, va_list arguments) {
  // Were there no default channel, the new channel would become the default one in Join.
  if (GetDefaultChannel() == nullptr) return -1;
  if (channel == nullptr) channel = new Channel(fields);
  const int length = channel->VPrintf(format, arguments);
  return length < 0 ? -1 : channel->Emit();
}

}  // namespace

int Info(const char* format, ...) {
  PthreadLock lock(g_printMutex);
  va_list arguments;
  va_start(arguments, format);
  const int result = VPrintOn(g_infoChannel, Fields{}, format, arguments);
  va_end(arguments);
  return result;
}

int Warning(const char* format, ...) {
  PthreadLock lock(g_printMutex);
  va_list arguments;
  va_start(arguments, format);
  const int result = VPrintOn(g_warningChannel, Fields{.level = kWarningLevel}, format, arguments);
  va_end(arguments);
  return result;
}

namespace {

std::mutex g_saidMutex;
std::set<std::string> g_said;

// Reports each file name once, whichever of the two callers comes first. RefuseDataFile("a.dat",
// "has %d rows", 3) prints "warning: data file a.dat has 3 rows; it is not used"; a second report
// on "a.dat" returns 0.
int SayDataFileLine(const char* name, const char* format, va_list arguments, const char* tail) {
  const std::string file = name != nullptr ? name : "";
  {
    std::lock_guard<std::mutex> lock(g_saidMutex);
    if (!g_said.insert(file).second) return 0;
  }
  char what[512];
  // Cuts the detail at 511 characters; the tail is added afterwards and so survives.
  std::vsnprintf(what, sizeof(what), format, arguments);
  return Warning("data file %s %s%s", file.c_str(), what, tail);
}

}  // namespace

int SayDataFileOnce(const char* name, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = SayDataFileLine(name, format, arguments, "");
  va_end(arguments);
  return result;
}

// Lets every name be reported again.
void ForgetSaidDataFiles() {
  std::lock_guard<std::mutex> lock(g_saidMutex);
  g_said.clear();
}

int RefuseDataFile(const char* name, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = SayDataFileLine(name, format, arguments, "; it is not used");
  va_end(arguments);
  return result;
}

// The channel pointers are cleared before DestroyRegistries deletes the channels they point to.
// Each lock is released first, because ~Channel takes g_defaultsMutex itself.
void Shutdown() {
  DestroyDefaultFormatter();
  {
    PthreadLock lock(g_printMutex);
    g_infoChannel = nullptr;
    g_warningChannel = nullptr;
  }
  {
    PthreadLock lock(g_defaultsMutex);
    g_defaultChannel = nullptr;
  }
  DestroyRegistries();
  PthreadLock lock(g_initMutex);
  g_initCount = 0;
}

}  // namespace kovo::log
