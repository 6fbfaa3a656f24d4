/*
 * Encodes typed rows as little-endian bytes, one buffer per page, and keeps the registry from
 * which a remote viewer is served. A page enters the registry when it is named; once its id is
 * subscribed, its owner writes row records and cells between BeginFrame and EndFrame, and the
 * bytes stay in the page until its next BeginFrame. Console text, message pairs and replies gather
 * in queues of the registry for the network side to read and clear. The registry holds plain
 * pointers to pages it does not own, so a page takes itself out in its destructor.
 */
#include "engine/core/stat_server.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kovo {
namespace {

constexpr size_t kMaxStringLength = 0xFFFF;

StatServer* g_statServer = nullptr;
// Starts at 1 because id 0 marks a page that was never named. It lives outside the registry, so a
// registry created again after Destroy does not start over with ids already given out.
std::atomic<uint32_t> g_nextPageId{1};

}  // namespace

void StatBuffer::WriteU16(uint16_t value) {
  uint8_t* out = Extend(2);
  // Low byte first, whatever the machine's own order: 0x1234 is written as 34 12.
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void StatBuffer::WriteU32(uint32_t value) {
  uint8_t* out = Extend(4);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void StatBuffer::WriteU64(uint64_t value) {
  uint8_t* out = Extend(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void StatBuffer::WriteFloat(float value) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and leaves as 00 00
  // 80 3F.
  std::memcpy(&bits, &value, sizeof(bits));
  WriteU32(bits);
}

void StatBuffer::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  WriteU64(bits);
}

void StatBuffer::WriteBytes(const void* bytes, size_t count) {
  // Also keeps the null text that WriteString lets through with length 0 away from memcpy.
  if (count == 0) return;
  std::memcpy(Extend(count), bytes, count);
}

void StatBuffer::WriteString(const char* text, size_t length) {
  if (text == nullptr) length = 0;
  // Cut before the prefix is written, so that the 16-bit length and the bytes that follow it
  // agree.
  if (length > kMaxStringLength) length = kMaxStringLength;
  WriteU16(static_cast<uint16_t>(length));
  WriteBytes(text, length);
}

void StatBuffer::DropFront(size_t count) {
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes_.size())));
}

// The pointer holds only until the next write, since growing the vector may move its bytes.
uint8_t* StatBuffer::Extend(size_t count) {
  size_t at = bytes_.size();
  bytes_.resize(at + count);
  return bytes_.data() + at;
}

// Columns and cells.

StatPage::Columns& StatPage::Columns::AddColumn(const char* text) {
  page_->AddColumn(text);
  return *this;
}

StatPage::Columns& StatPage::Columns::SetColumnType(uint32_t type) {
  page_->SetColumnType(type);
  return *this;
}

StatPage::Row& StatPage::Row::WriteInt(int32_t value) {
  // The type byte goes first so that a reader knows how many bytes follow; the other cell writers
  // keep the same order.
  page_->data_.WriteU8(kStatInt);
  page_->data_.WriteU32(static_cast<uint32_t>(value));
  return *this;
}

StatPage::Row& StatPage::Row::WriteUInt(uint32_t value) {
  page_->data_.WriteU8(kStatUInt);
  page_->data_.WriteU32(value);
  return *this;
}

StatPage::Row& StatPage::Row::WriteInt64(int64_t value) {
  page_->data_.WriteU8(kStatInt64);
  page_->data_.WriteU64(static_cast<uint64_t>(value));
  return *this;
}

StatPage::Row& StatPage::Row::WriteFloat(float value) {
  page_->data_.WriteU8(kStatFloat);
  page_->data_.WriteFloat(value);
  return *this;
}

StatPage::Row& StatPage::Row::WriteDouble(double value) {
  page_->data_.WriteU8(kStatDouble);
  page_->data_.WriteDouble(value);
  return *this;
}

StatPage::Row& StatPage::Row::WriteBool(bool value) {
  page_->data_.WriteU8(kStatBool);
  page_->data_.WriteU8(value ? 1 : 0);
  return *this;
}

StatPage::Row& StatPage::Row::WriteString(const String& value) {
  page_->data_.WriteU8(kStatString);
  page_->data_.WriteString(value);
  return *this;
}

StatPage::Row& StatPage::Row::WriteCString(const char* value) {
  page_->data_.WriteU8(kStatString);
  // A null text becomes an ordinary string cell of length 0, not an empty cell.
  page_->data_.WriteString(value, value != nullptr ? std::strlen(value) : 0);
  return *this;
}

StatPage::Row& StatPage::Row::WriteEmpty() {
  page_->data_.WriteU8(kStatEmpty);
  // An empty cell still carries one zero byte after its type.
  page_->data_.WriteU8(0);
  return *this;
}

// Pages.

StatPage::~StatPage() {
  // Asks for the existing registry and not Create, so that a page outliving the registry does not
  // bring it back.
  if (StatServer* server = StatServer::GetInstance()) server->UnregisterPage(*this);
}

StatPage::Columns StatPage::SetName(const String& name) {
  // A page named again leaves the catalogue under its old name first.
  if (id_ != 0 && StatServer::GetInstance() != nullptr) StatServer::GetInstance()->UnregisterPage(*this);
  name_ = name;
  ++columnCounter_;
  // Each naming gives the page a new id, so an id obtained before a renaming no longer finds it.
  id_ = StatServer::Create().RegisterPage(*this);
  return Columns(*this);
}

void StatPage::AddColumn(const char* text) {
  // The counter's parity tells what is expected: odd a name, even the type of the last column. The
  // first SetName makes it 1; AddColumn("a") stores the name (2), and SetColumnType(9) or a second
  // AddColumn settles the type (3), ready for the next name.
  if (columnCounter_ & 1u) {
    columns_.push_back({String(text), 0});
  } else if (!columns_.empty()) {
    columns_.back().type = kStatString;
  }
  ++columnCounter_;
}

void StatPage::SetColumnType(uint32_t type) {
  // A type given while a name is expected is ignored and leaves the parity alone.
  if (columnCounter_ & 1u) return;
  if (!columns_.empty()) columns_.back().type = type;
  ++columnCounter_;
}

void StatPage::BeginFrame() {
  if (!subscribed_) return;
  // Drops the previous frame's rows but keeps the vector's memory for this one.
  data_.Clear();
  data_.WriteU8(kStatPageBegin);
  data_.WriteU32(id_);
}

void StatPage::SetRowCount(uint16_t count) {
  if (!subscribed_) return;
  data_.WriteU8(kStatRowCount);
  data_.WriteU8(kStatUInt16);
  data_.WriteU16(count);
}

StatPage::Row StatPage::NewRow() {
  if (subscribed_) data_.WriteU8(kStatRow);
  return Row(*this);
}

void StatPage::EndFrame() {
  if (!subscribed_) return;
  data_.WriteU8(kStatPageEnd);
  data_.WriteU32(id_);
}

void StatPage::SetKeyEnabled(uint64_t key, bool enabled) {
  if (enabled) {
    disabledKeys_.erase(key);
  } else {
    disabledKeys_.max_load_factor(1.0f);
    disabledKeys_.insert(key);
  }
}

// Only disabled keys are stored, so a key nobody has mentioned counts as enabled.
bool StatPage::IsKeyEnabled(uint64_t key) const { return disabledKeys_.find(key) == disabledKeys_.end(); }

void StatPage::EnableAllKeys() { disabledKeys_.clear(); }

void StatPage::AddAction(const String& name, Action action) { actions_.emplace(name, std::move(action)); }

bool StatPage::RunAction(const String& name) {
  auto it = actions_.find(name);
  // Calling an empty std::function would throw, so an action registered without a body counts as
  // missing.
  if (it == actions_.end() || !it->second) return false;
  it->second();
  return true;
}

// The registry.

bool StatServer::Option::GetValue() const {
  if (variable != nullptr) return *variable;
  return getter ? getter() : false;
}

StatServer::StatServer() { pages_.max_load_factor(1.0f); }

StatServer& StatServer::Create() {
  if (g_statServer == nullptr) g_statServer = new StatServer;
  return *g_statServer;
}

StatServer* StatServer::GetInstance() { return g_statServer; }

void StatServer::Destroy() {
  delete g_statServer;
  g_statServer = nullptr;
}

uint32_t StatServer::RegisterPage(StatPage& page) {
  // A page with a name already listed takes over the entry; the earlier page is then no longer
  // reached by the loops over pages_.
  pages_[page.GetName()] = &page;
  pagesAdded_ = true;
  // Relaxed order is enough: the ids only have to differ, and no other data is published through
  // the counter.
  return g_nextPageId.fetch_add(1, std::memory_order_relaxed);
}

void StatServer::UnregisterPage(StatPage& page) {
  // Only the page's own entry goes: a later page of the same name keeps its place.
  auto it = pages_.find(page.GetName());
  if (it != pages_.end() && it->second == &page) pages_.erase(it);
  // Set even when the entry belonged to another page, so the catalogue may be reported as changed
  // without a difference.
  pagesRemoved_ = true;
}

void StatServer::BeginFrame() {
  for (auto& [name, page] : pages_) {
    if (page->IsSubscribed()) page->BeginFrame();
  }
}

void StatServer::SubscribePage(uint32_t id) {
  for (auto& [name, page] : pages_) {
    if (page->GetId() != id) continue;
    page->SetSubscribed(true);
    // Raised only when a listed page has the id; TakeHoldPages hands it over once and clears it.
    holdPages_ = true;
  }
}

void StatServer::UnsubscribePage(uint32_t id) {
  for (auto& [name, page] : pages_) {
    if (page->GetId() == id) page->SetSubscribed(false);
  }
}

void StatServer::ResetSubscriptions() {
  for (auto& [name, page] : pages_) {
    page->SetSubscribed(false);
    // Keys go back to enabled too, so that one viewer's filters do not carry over to the next
    // subscription.
    page->EnableAllKeys();
  }
}

void StatServer::SetPageKeys(uint32_t id, uint64_t key, bool enabled) {
  for (auto& [name, page] : pages_) {
    if (page->GetId() == id) page->SetKeyEnabled(key, enabled);
  }
}

void StatServer::AddOption(const String& name, Setter setter, Getter getter, uint8_t group) {
  if (options_.count(name) != 0) return;
  Option option;
  option.name = name;
  option.setter = std::move(setter);
  option.getter = std::move(getter);
  option.group = group;
  options_.emplace(name, std::move(option));
}

void StatServer::AddOptionVariable(const String& name, bool* variable, uint8_t group) {
  if (options_.count(name) != 0) return;
  Option option;
  option.name = name;
  // Only the address is kept: the variable must outlive the option or be taken out with
  // RemoveOption first.
  option.variable = variable;
  option.group = group;
  options_.emplace(name, std::move(option));
}

void StatServer::RemoveOption(const String& name) { options_.erase(name); }

bool StatServer::HasOption(const String& name) const { return options_.count(name) != 0; }

void StatServer::SetOptionValue(const String& name, bool value) {
  auto it = options_.find(name);
  if (it == options_.end()) return;
  Option& option = it->second;
  // The same precedence as Option::GetValue, so a value set here is the one read back from a bound
  // variable.
  if (option.variable != nullptr) {
    *option.variable = value;
  } else if (option.setter) {
    option.setter(value);
  }
}

bool StatServer::GetOptionValue(const String& name, bool& value) const {
  auto it = options_.find(name);
  // An unknown name leaves the caller's value untouched.
  if (it == options_.end()) return false;
  value = it->second.GetValue();
  return true;
}

void StatServer::SetCommandHandler(CommandHandler handler) { commandHandler_ = std::move(handler); }

void StatServer::RunCommand(const String& command) {
  if (!commandHandler_) return;
  consoleText_.WriteString(commandHandler_(command));
}

void StatServer::Print(const char* text) {
  // A null text is queued as an entry of length 0, which is two zero bytes.
  consoleText_.WriteString(text, text != nullptr ? std::strlen(text) : 0);
  if (connected_ || consoleText_.GetSize() <= kMaxIdleConsoleBytes) return;
  // Whole entries (16-bit length, bytes) from the oldest until the rest fits.
  const uint8_t* bytes = consoleText_.GetData();
  // Adds up whole entries first and erases once, since each erase moves all the remaining bytes.
  // With 65540 bytes queued and "hello" oldest, cut becomes 2 + 5 = 7 and 65533 bytes stay, within
  // the limit of 65536.
  size_t cut = 0;
  while (consoleText_.GetSize() - cut > kMaxIdleConsoleBytes) cut += 2 + (bytes[cut] | bytes[cut + 1] << 8);
  consoleText_.DropFront(cut);
}

void StatServer::SetFrameWriter(FrameWriter writer) { frameWriter_ = std::move(writer); }

void StatServer::PostPair(const String& category, const String& message) {
  pendingPairs_.emplace_back(category, message);
  while (!connected_ && pendingPairs_.size() > kMaxIdlePairs) pendingPairs_.pop_front();
}

void StatServer::QueueReply() {
  if (replyStream_.IsEmpty()) return;
  // The queue gets its own copy, so clearing the stream for the next reply does not touch it.
  queuedReplies_.push_back(replyStream_);
  replyStream_.Clear();
}

// Console text, pending pairs and page subscriptions are not touched here; ResetSubscriptions
// handles the last of these.
void StatServer::ClearViewerRequests() {
  colorSnapshotRequested = false;
  depthSnapshotRequested = false;
  replyStream_.Clear();
  queuedReplies_.clear();
  replyText_ = String();
}

void StatServer::SetReplyText(const String& text) { replyText_ = text; }

std::vector<StatPage*> StatServer::GetPages() const {
  // A separate list of pointers, so pages may register or leave while the caller walks it; a
  // pointer is good only as long as its page lives.
  std::vector<StatPage*> pages;
  pages.reserve(pages_.size());
  for (const auto& [name, page] : pages_) pages.push_back(page);
  return pages;
}

bool StatServer::TakeHoldPages() {
  bool hold = holdPages_;
  holdPages_ = false;
  return hold;
}

bool StatServer::TakeCatalogueChanged() {
  bool changed = pagesAdded_ || pagesRemoved_;
  // Both flags are cleared together, so an addition and a removal between two calls are reported
  // as one change.
  pagesAdded_ = pagesRemoved_ = false;
  return changed;
}

String StatServer::TakeReplyText() {
  String text = replyText_;
  // Emptied on taking, so that one reply text is not handed out twice.
  replyText_ = String();
  return text;
}

}  // namespace kovo
