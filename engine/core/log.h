#pragma once

// The engine logger: channels send messages to sinks, and a sink formats each message into one
// line and writes it out. A channel and a sink are connected when either is created, and only
// when the channel's fields pass the sink's filter, so filtering happens once.

#include <cstdint>

#include "engine/core/log_base.h"

namespace kovo::log {

// Which fields of a record are set.
enum RecordFlags : uint32_t {
  kHasLevel = 0x01,
  kHasValue = 0x02,
  kHasSource = 0x04,
  kHasContext = 0x08,
  kHasCategory = 0x10,
  kHasMessage = 0x20,
  kHasTime = 0x40,
};

// The level that stands for "no level set".
constexpr int32_t kNoLevel = 88;
// The level of the default channel ("debug").
constexpr int32_t kDefaultChannelLevel = 80;

// The levels of the lines a run shows: info, the lines a player's run is told in, and debug, the
// engine's and the game's working detail.
constexpr int32_t kWarningLevel = 40;
constexpr int32_t kInfoLevel = 72;
constexpr int32_t kDebugLevel = 80;

// The name a line shows for a level: "none" (0 or less), "emergency", "alert", "critical",
// "error", "warning", "info", "debug", "unknown" (81 and more).
const char* LevelName(int32_t level);

// Field values for building a record; null texts, kNoLevel, value 0 and time 0 are "not set".
struct Fields {
  int32_t level = kNoLevel;
  const char* source = nullptr;
  int32_t value = 0;
  const char* context = nullptr;
  const char* category = nullptr;
  const char* message = nullptr;
  double time = 0.0;
};

// The fields shared by channels and sinks; for a sink they are its filter.
class Record : public Node {
 public:
  ~Record() override = default;

  bool IsChannel() override;
  bool IsEnabled() override;
  // True when the other node is a record that passes this record's filter.
  bool Accepts(Node* other) override;
  bool HasRecord() override;
  // Refuses a record target whose filter does not pass this record.
  bool Connect(Node* target) override;
  // Refuses a record sender that does not pass this record's filter.
  bool AddSender(Node* sender) override;

  // Calls Receive on every record target (under the targets' mutex); the sum of the results.
  virtual int Broadcast(Record& record);
  // Broadcast of this record.
  virtual int Emit();
  // A channel passes a received record on to its own targets.
  virtual int Receive(Record& record);
  // Whether the candidate passes this record as a filter: only this record's flags matter, and
  // a test on a field the candidate lacks fails.
  virtual bool Match(Record& candidate);
  // Formats the message; returns its length, or -1 when the memory could not be had.
  virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int VPrintf(const char* format, va_list arguments);

  uint32_t GetFlags() const { return flags_; }
  int32_t GetLevel() const { return level_; }
  int32_t GetValue() const { return value_; }
  double GetTime() const { return time_; }
  const Text& GetSource() const { return source_; }
  const Text& GetContext() const { return context_; }
  const Text& GetCategory() const { return category_; }
  const Text& GetMessage() const { return message_; }

 protected:
  explicit Record(const Fields& fields);

 private:
  static void SetText(Text& text, const char* value, uint32_t flag, uint32_t& flags);

  Text source_;
  Text context_;
  Text category_;
  Text message_;
  int32_t level_ = kNoLevel;
  int32_t value_ = 0;
  double time_ = 0.0;
  uint32_t flags_ = 0;
};

// A log source. It connects to every sink whose filter it passes and joins the channels
// registry; the first channel made becomes the default one.
class Channel : public Record {
 public:
  Channel(int32_t level, const char* source, int32_t value, const char* context,
          const char* category, const char* message, double time);
  explicit Channel(const Fields& fields);
  ~Channel() override;

 private:
  void Join();
};

class Sink;

// Builds the line for a record and a sink.
class Formatter : public Object {
 public:
  ~Formatter() override = default;
  // The line, valid until the next Format; null when there is nothing to show it in.
  virtual const Text* Format(Record& record, Sink& sink) = 0;
};

// The line formatter: "source:" "value: " "time: " "level: " "{context} " "[category] "
// "message\n", each part only when set, then a zero byte when the sink asks for it.
// Its one line buffer is shared by the sinks using it, which format under Lock.
class LineFormatter : public Formatter {
 public:
  static constexpr size_t kLineSize = 16384;

  LineFormatter();
  ~LineFormatter() override = default;

  const Text* Format(Record& record, Sink& sink) override;
  // Adds the local time ("%c") and ": " when the time stamp is on.
  virtual void AppendTime();
  virtual uint32_t GetFlags(Record& record);

  void SetTimeStamp(bool enabled) { timeStamp_ = enabled; }
  bool GetTimeStamp() const { return timeStamp_; }

  // Held by a sink from Format until its Write is done.
  void Lock() { mutex_.Lock(); }
  void Unlock() { mutex_.Unlock(); }

 private:
  Text line_;
  Text valueText_;
  Mutex mutex_;
  bool timeStamp_ = false;
};

// A receiver of channels: its fields are a filter (none set by default, so every channel passes),
// and each received record is formatted and handed to Write under the sink's mutex.
class Sink : public Record {
 public:
  explicit Sink(const Fields& filter = Fields{});
  ~Sink() override;

  void Register() override;
  bool IsChannel() override;
  bool Connect(Node* target) override;
  bool Disconnect(Node* target) override;
  int Receive(Record& record) override;
  virtual int Write(const Text& line) = 0;

  // Whether the formatter ends each line with a zero byte (on by default).
  bool GetTerminate() const { return terminate_; }
  void SetTerminate(bool terminate) { terminate_ = terminate; }
  // The sink's own formatter; null (the default) uses the default formatter at each line.
  LineFormatter* GetFormatter() const { return formatter_; }
  // The formatter must outlive the sink.
  void SetFormatter(LineFormatter* formatter);

 private:
  LineFormatter* formatter_ = nullptr;
  Mutex mutex_;
  bool terminate_ = true;
};

// Writes each line to standard error, adding a line feed when it has none.
class ConsoleSink : public Sink {
 public:
  ConsoleSink() = default;
  ~ConsoleSink() override;
  // Leaves out the lines whose level is above the level shown (GetShownLevel).
  int Receive(Record& record) override;
  int Write(const Text& line) override;
};

// Initialises the logger once (later calls only count): installs the allocation functions of
// the hooks when given (else malloc and free) and creates the default channel. Returns 0.
int Init(const Hooks* hooks);
// The default line formatter, created on first call; null when out of memory.
LineFormatter* GetDefaultFormatter();
void DestroyDefaultFormatter();
// The default channel (the first channel created), or null.
Channel* GetDefaultChannel();

// Prints a message on the default channel and sends it to its sinks; the sum of the sinks'
// results, -1 when there is no default channel or the message could not be formatted.
int Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The most detailed level shown (kInfoLevel by default): Debug prints only while it is
// kDebugLevel or more. Any thread.
void SetShownLevel(int32_t level);
int32_t GetShownLevel();
// A level by its name ("error", "warning", "info", "debug") or its number (0 to 88); false for
// anything else.
bool ParseLevel(const char* text, int32_t* level);
// Whether debug lines are shown now.
bool IsDebugShown();
// A line of working detail: printed as Print does while debug lines are shown, else dropped (0).
// Print's own lines are the default channel's, debug lines too: the console shows them only from
// the debug level on.
int Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A stage a player passes (loading, the menu, a race's start and end, the results), shown at every
// level, as the bare message.
int Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Something wrong that the run goes on without: "warning: " and the message, shown at the
// warning level and above.
int Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Deletes the default formatter, the registries and every live node. Init runs it at exit.
void Shutdown();

}  // namespace kovo::log
