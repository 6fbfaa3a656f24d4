#pragma once

// Live statistics for a remote viewer: named pages of typed rows that their owners fill once per
// frame, and named debug switches (options), all collected by one process-wide registry.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo {

namespace net {
class TcpConnection;
}  // namespace net

// Cell and column type codes; one byte before every cell.
enum StatType : uint8_t {
  kStatUInt16 = 8,  // only inside the row-count record
  kStatInt = 9,
  kStatUInt = 10,
  kStatInt64 = 12,
  kStatFloat = 13,
  kStatDouble = 15,
  kStatString = 17,
  kStatBool = 18,
  kStatEmpty = 19,
};

// Record codes of a page's data.
enum StatRecord : uint8_t {
  kStatPageBegin = 1,
  kStatPageEnd = 2,
  kStatRow = 3,
  kStatRowCount = 4,
};

// A growable run of bytes written little-endian; reused from frame to frame without being freed.
class StatBuffer {
 public:
  void Clear() { bytes_.clear(); }
  void WriteU8(uint8_t value) { bytes_.push_back(value); }
  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  void WriteU64(uint64_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteBytes(const void* bytes, size_t count);
  // 16-bit length and the bytes; a text longer than 65535 bytes is cut there.
  void WriteString(const char* text, size_t length);
  void WriteString(const String& text) { WriteString(text.c_str(), text.Length()); }
  // Drops the first count bytes (all when count is larger).
  void DropFront(size_t count);
  // Room for count more bytes at the end, for a writer that fills it in place.
  uint8_t* Extend(size_t count);

  const uint8_t* GetData() const { return bytes_.data(); }
  size_t GetSize() const { return bytes_.size(); }
  bool IsEmpty() const { return bytes_.empty(); }

 private:
  std::vector<uint8_t> bytes_;
};

// A named table of typed columns to which its owner appends one set of rows per frame while a
// viewer is subscribed to it.
class StatPage {
 public:
  // Declares the page's columns after SetName: a name, then its type (a second AddColumn makes it a
  // string column, SetColumnType gives a type code).
  class Columns {
   public:
    explicit Columns(StatPage& page) : page_(&page) {}
    Columns& AddColumn(const char* text);
    Columns& SetColumnType(uint32_t type);

   private:
    StatPage* page_;
  };

  // Writes the cells of one row.
  class Row {
   public:
    explicit Row(StatPage& page) : page_(&page) {}
    Row& WriteInt(int32_t value);
    Row& WriteUInt(uint32_t value);
    Row& WriteInt64(int64_t value);
    Row& WriteFloat(float value);
    Row& WriteDouble(double value);
    Row& WriteBool(bool value);
    Row& WriteString(const String& value);
    Row& WriteCString(const char* value);
    Row& WriteEmpty();

   private:
    StatPage* page_;
  };

  struct Column {
    String name;
    uint32_t type = 0;
  };
  using Action = std::function<void()>;

  StatPage() = default;
  // Leaves the registry's catalogue.
  ~StatPage();
  StatPage(const StatPage&) = delete;
  StatPage& operator=(const StatPage&) = delete;

  // Names the page and enters it in the registry (creating the registry if needed).
  Columns SetName(const String& name);
  void AddColumn(const char* text);
  void SetColumnType(uint32_t type);

  // While subscribed: empties the data and writes the page-begin record.
  void BeginFrame();
  // While subscribed: writes the row-count record.
  void SetRowCount(uint16_t count);
  // While subscribed: writes the row record. The cell writers write whether or not the page is
  // subscribed, so owners test IsSubscribed before producing rows.
  Row NewRow();
  // While subscribed: writes the page-end record.
  void EndFrame();

  void SetKeyEnabled(uint64_t key, bool enabled);
  bool IsKeyEnabled(uint64_t key) const;
  void EnableAllKeys();
  // Keeps the first action of a name.
  void AddAction(const String& name, Action action);
  // Runs the named action; false when there is none.
  bool RunAction(const String& name);

  bool IsSubscribed() const { return subscribed_; }
  void SetSubscribed(bool subscribed) { subscribed_ = subscribed; }
  uint32_t GetId() const { return id_; }
  const String& GetName() const { return name_; }
  uint8_t GetCatalogueFlag() const { return catalogueFlag_; }
  void SetCatalogueFlag(uint8_t flag) { catalogueFlag_ = flag; }
  const std::vector<Column>& GetColumns() const { return columns_; }
  const StatBuffer& GetData() const { return data_; }
  StatBuffer& GetData() { return data_; }

 private:
  bool subscribed_ = false;
  uint16_t columnCounter_ = 0;
  uint32_t id_ = 0;
  String name_;
  uint8_t catalogueFlag_ = 0;
  std::vector<Column> columns_;
  std::map<String, Action> actions_;
  std::unordered_set<uint64_t> disabledKeys_;
  StatBuffer data_;
};

// The process-wide registry of statistics pages and debug options that the statistics server
// serves to a remote viewer. Main thread only.
class StatServer {
 public:
  using Setter = std::function<void(bool)>;
  using Getter = std::function<bool()>;
  using CommandHandler = std::function<String(const String& command)>;
  using FrameWriter = std::function<void(StatBuffer& message)>;

  // What is kept for a viewer while none is connected: beyond these the oldest whole entries go.
  static constexpr size_t kMaxIdleConsoleBytes = 64 * 1024;
  static constexpr size_t kMaxIdlePairs = 256;

  // Option groups sent with each option.
  static constexpr uint8_t kGameOption = 0;
  static constexpr uint8_t kEngineOption = 1;

  struct Option {
    String name;
    Setter setter;
    Getter getter;
    bool* variable = nullptr;
    uint8_t group = kGameOption;
    // The variable, else the getter, else false.
    bool GetValue() const;
  };

  // Creates the registry when it does not exist yet; returns it.
  static StatServer& Create();
  // The registry, or null before Create.
  static StatServer* GetInstance();
  // Deletes the registry (pages still alive simply stop being listed).
  static void Destroy();

  uint32_t RegisterPage(StatPage& page);
  void UnregisterPage(StatPage& page);
  // Page begin records of every subscribed page.
  void BeginFrame();
  void SubscribePage(uint32_t id);
  void UnsubscribePage(uint32_t id);
  void ResetSubscriptions();
  void SetPageKeys(uint32_t id, uint64_t key, bool enabled);

  // The first registration of a name stays.
  void AddOption(const String& name, Setter setter, Getter getter, uint8_t group);
  void AddOptionVariable(const String& name, bool* variable, uint8_t group);
  void RemoveOption(const String& name);
  bool HasOption(const String& name) const;
  // Stores into the bound variable, else calls the setter; unknown names are ignored.
  void SetOptionValue(const String& name, bool value);
  // False for an unknown name.
  bool GetOptionValue(const String& name, bool& value) const;

  void SetCommandHandler(CommandHandler handler);
  // Runs the command through the handler and queues its answer as console text; nothing without one.
  void RunCommand(const String& command);
  // Queues the text as console text (bounded while no viewer is connected).
  void Print(const char* text);
  void SetFrameWriter(FrameWriter writer);
  const FrameWriter& GetFrameWriter() const { return frameWriter_; }
  // Queues a (category, message) pair for the viewer; engine warnings use category "default".
  // Bounded while no viewer is connected.
  void PostPair(const String& category, const String& message);
  void SetReplyText(const String& text);

  // Message 0 to the viewer: pages with their columns, then options with value and group.
  void SendCatalogue(net::TcpConnection& viewer);
  // Everything pending for the viewer, each queued reply as its own message in request order.
  void Flush(net::TcpConnection& viewer);

  // What the network side of the statistics server reads and clears.
  bool IsConnected() const { return connected_; }
  void SetConnected(bool connected) { connected_ = connected; }
  // Every registered page, in no particular order.
  std::vector<StatPage*> GetPages() const;
  const std::map<String, Option>& GetOptions() const { return options_; }
  bool TakeHoldPages();
  // True once when pages were added or removed since the last call.
  bool TakeCatalogueChanged();
  StatBuffer& GetConsoleText() { return consoleText_; }
  std::list<std::pair<String, String>>& GetPendingPairs() { return pendingPairs_; }
  String TakeReplyText();
  bool colorSnapshotRequested = false;
  bool depthSnapshotRequested = false;
  // The reply being written: a 32-bit message type followed by its body.
  StatBuffer& GetReplyStream() { return replyStream_; }
  // Moves a written reply into the queue, so that each reply leaves as its own message in
  // request order; nothing for an empty reply stream.
  void QueueReply();
  std::deque<StatBuffer>& GetQueuedReplies() { return queuedReplies_; }
  // Forgets what was asked for or prepared for the viewer that left: snapshot requests, replies
  // and reply text.
  void ClearViewerRequests();
  StatBuffer& GetScratchStream() { return scratchStream_; }

 private:
  StatServer();

  bool connected_ = false;
  std::unordered_map<String, StatPage*> pages_;
  std::map<String, Option> options_;
  bool holdPages_ = false;
  bool pagesAdded_ = false;
  bool pagesRemoved_ = false;
  CommandHandler commandHandler_;
  StatBuffer consoleText_;
  FrameWriter frameWriter_;
  std::list<std::pair<String, String>> pendingPairs_;
  String replyText_;
  StatBuffer replyStream_;
  std::deque<StatBuffer> queuedReplies_;
  StatBuffer scratchStream_;
};

// Answers a cache's list or detail request into the server's reply stream: the reply type, then
// what write adds to the stream. False without a server.
template <typename Write>
bool AnswerInReplyStream(uint32_t replyType, Write write) {
  StatServer* server = StatServer::GetInstance();
  if (server == nullptr) return false;
  StatBuffer& reply = server->GetReplyStream();
  reply.Clear();
  reply.WriteU32(replyType);
  write(reply);
  return true;
}

}  // namespace kovo
