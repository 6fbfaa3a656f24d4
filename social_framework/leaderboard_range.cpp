/*
 * Fetches runs of leaderboard entries from the leaderboard service, turns the JSON answers into
 * entry objects and lets callers read them through handles that outlive those objects. DoLoad
 * sends a request together with a heap-held PendingRead; OnAnswer brings the result back,
 * ReadRangeAnswer filters the JSON, and Answer stores the entries, informs the leaderboard and
 * then sends the event. LeaderboardObjectTable creates and deletes ranges and entries and shares
 * its slot arrays with the handles, so clearing a slot empties the handles to it. A range uses its
 * leaderboard's table even while being destroyed, so it must be deleted before them.
 */
#include "social_framework/leaderboard_range.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/leaderboard.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

// ---- Handles

LeaderboardEntry* LeaderboardEntryHandle::Resolve() const {
  // An empty handle, an index outside the array and a cleared slot all end in null here, which is
  // what lets the getters below fall back to their defaults.
  if (m_table == nullptr || m_index < 0 || static_cast<size_t>(m_index) >= m_table->size()) return nullptr;
  return (*m_table)[static_cast<size_t>(m_index)];
}

int32_t LeaderboardEntryHandle::GetIndex() const {
  const LeaderboardEntry* entry = Resolve();
  return entry != nullptr ? entry->index : kNoValue;
}

int32_t LeaderboardEntryHandle::GetRank() const {
  const LeaderboardEntry* entry = Resolve();
  return entry != nullptr ? entry->rank : kNoValue;
}

std::string LeaderboardEntryHandle::GetCredential() const {
  const LeaderboardEntry* entry = Resolve();
  return entry != nullptr ? entry->credential : std::string();
}

std::string LeaderboardEntryHandle::GetDisplayName() const {
  const LeaderboardEntry* entry = Resolve();
  return entry != nullptr ? entry->displayName : std::string();
}

int32_t LeaderboardEntryHandle::GetScore() const {
  const LeaderboardEntry* entry = Resolve();
  // A missing entry reads as 0, the same as a real score of 0; Resolve() tells the two apart.
  return entry != nullptr ? entry->score : 0;
}

// Not a pure read: Get may add the name to the entry, which is why the pointer here is not const.
std::string LeaderboardEntryHandle::GetCustomAttribute(const std::string& name) const {
  LeaderboardEntry* entry = Resolve();
  return entry != nullptr ? entry->customAttributes.Get(name) : std::string();
}

bool LeaderboardEntryHandle::HasCustomAttribute(const std::string& name) const {
  const LeaderboardEntry* entry = Resolve();
  return entry != nullptr && entry->customAttributes.Has(name);
}

LeaderboardRange* LeaderboardRangeHandle::ResolveAny() const {
  if (m_table == nullptr || m_index < 0 || static_cast<size_t>(m_index) >= m_table->size()) return nullptr;
  return (*m_table)[static_cast<size_t>(m_index)];
}

LeaderboardRange* LeaderboardRangeHandle::Resolve() const {
  LeaderboardRange* range = ResolveAny();
  // A released range still sits in its slot, but the getters treat it as gone. Code that must
  // reach it after SetReleased has to use ResolveAny.
  return range != nullptr && !range->IsReleased() ? range : nullptr;
}

int32_t LeaderboardRangeHandle::GetOffset() const {
  const LeaderboardRange* range = Resolve();
  return range != nullptr ? range->GetOffset() : -1;
}

int32_t LeaderboardRangeHandle::GetLimit() const {
  const LeaderboardRange* range = Resolve();
  return range != nullptr ? range->GetLimit() : -1;
}

std::string LeaderboardRangeHandle::GetEntryName() const {
  const LeaderboardRange* range = Resolve();
  return range != nullptr ? range->GetEntryName() : std::string();
}

int32_t LeaderboardRangeHandle::GetType() const {
  const LeaderboardRange* range = Resolve();
  return range != nullptr ? range->GetKind() : -1;
}

bool LeaderboardRangeHandle::IsLoaded() const {
  const LeaderboardRange* range = Resolve();
  return range != nullptr && range->IsLoaded();
}

StatusRecord LeaderboardRangeHandle::GetLoadStatus() const {
  const LeaderboardRange* range = Resolve();
  if (range != nullptr) return range->GetLoadStatus();
  StatusRecord dangling;
  dangling.status = Loadable::LOAD_ERROR;
  return dangling;
}

int32_t LeaderboardRangeHandle::GetEntryCount() const {
  const LeaderboardRange* range = Resolve();
  // -1 has two sources: a handle that resolves to nothing, and a range whose m_entryCount still
  // has its initial value because no answer with a valid header has arrived.
  return range != nullptr ? range->GetEntryCount() : -1;
}

namespace {
// The handle carries the entry's slot, not its address. Loading new entries deletes the old ones,
// so a handle taken before a reload falls back to defaults and does not move on to the new entry
// at the same position.
LeaderboardEntryHandle HandleOf(const LeaderboardRange* range, const LeaderboardEntry* entry) {
  if (range == nullptr || entry == nullptr) return LeaderboardEntryHandle();
  return range->GetLeaderboard()->GetObjects().MakeEntryHandle(entry);
}
}  // namespace

LeaderboardEntryHandle LeaderboardRangeHandle::GetEntryAtGlobalIndex(int32_t index) const {
  const LeaderboardRange* range = Resolve();
  return HandleOf(range, range != nullptr ? range->EntryAtGlobalIndex(index) : nullptr);
}

// The position counts within the loaded entries, not within the leaderboard. For a range from the
// top with offset 20 and limit 10, position 3 is the entry that GetEntryAtGlobalIndex(23) gives.
LeaderboardEntryHandle LeaderboardRangeHandle::GetEntryAtPos(int32_t position) const {
  const LeaderboardRange* range = Resolve();
  if (range == nullptr || position < 0 || static_cast<size_t>(position) >= range->GetEntries().size()) {
    return LeaderboardEntryHandle();
  }
  return HandleOf(range, range->GetEntries()[static_cast<size_t>(position)]);
}

LeaderboardEntryHandle LeaderboardRangeHandle::GetEntryForUser(const std::string& credential) const {
  const LeaderboardRange* range = Resolve();
  if (range == nullptr) return LeaderboardEntryHandle();
  // Linear search with an exact comparison; if a credential occurs twice, the entry that came
  // earlier in the answer wins.
  for (const LeaderboardEntry* entry : range->GetEntries()) {
    if (entry->credential == credential) return HandleOf(range, entry);
  }
  return LeaderboardEntryHandle();
}

LeaderboardEntryHandle LeaderboardRangeHandle::GetFirstEntry() const {
  const LeaderboardRange* range = Resolve();
  return HandleOf(range, range != nullptr ? range->GetFirstEntry() : nullptr);
}

// ---- The object table

namespace {
template <class T>
int32_t Register(LeaderboardSlots<T>& slots, T* object, int32_t& count) {
  // An object that is already registered keeps its slot and is not counted again. Cleared slots
  // hold null and so cannot match a live object.
  const auto found = std::find(slots.begin(), slots.end(), object);
  if (found != slots.end()) return static_cast<int32_t>(found - slots.begin());
  // Always appends, even when cleared slots exist, because an old handle to a refilled slot would
  // resolve to the new object. With three slots of which slot 1 was cleared, the next object gets
  // slot 3 and the live count returns to 3.
  slots.push_back(object);
  ++count;
  return static_cast<int32_t>(slots.size() - 1);
}

template <class T>
int32_t Unregister(LeaderboardSlots<T>& slots, T*& object, int32_t& count) {
  if (object == nullptr || object->slot < 0 || static_cast<size_t>(object->slot) >= slots.size()) return 0;
  T*& held = slots[static_cast<size_t>(object->slot)];
  if (held == nullptr) return 0;
  if (held != object) return 1;
  // The slot is cleared before the delete because a range's destructor sends events; a listener
  // that holds a handle then gets null and not a half-destroyed object.
  held = nullptr;
  --count;
  delete object;
  object = nullptr;
  return 1;
}
}  // namespace

LeaderboardObjectTable::LeaderboardObjectTable()
    : m_entries(std::make_shared<LeaderboardSlots<LeaderboardEntry>>()),
      m_rangeSlots(std::make_shared<LeaderboardSlots<LeaderboardRange>>()) {}

// Deletes no objects, only clears their slots. The owner has to pass ranges and entries to
// DeleteRange and DeleteEntry while the table still exists.
LeaderboardObjectTable::~LeaderboardObjectTable() {
  // Handles keep the arrays: whatever the leaderboard left behind must not resolve any more.
  std::fill(m_entries->begin(), m_entries->end(), nullptr);
  std::fill(m_rangeSlots->begin(), m_rangeSlots->end(), nullptr);
}

LeaderboardEntry* LeaderboardObjectTable::NewEntry() {
  auto* entry = new LeaderboardEntry;
  entry->slot = Register(*m_entries, entry, m_entryCount);
  return entry;
}

int32_t LeaderboardObjectTable::DeleteEntry(LeaderboardEntry*& entry) { return Unregister(*m_entries, entry, m_entryCount); }

LeaderboardRange* LeaderboardObjectTable::RegisterRange(LeaderboardRange* range) {
  range->slot = Register(*m_rangeSlots, range, m_rangeCount);
  return range;
}

LeaderboardRange* LeaderboardObjectTable::NewRangeFromTop(Leaderboard* leaderboard, int32_t offset, int32_t limit) {
  return RegisterRange(new LeaderboardRange(leaderboard, LeaderboardRange::kFromTop, offset, limit, ""));
}

// The offset starts at 0 as a placeholder, since the position of the player is not known yet;
// Answer replaces it with the index of the first entry received.
LeaderboardRange* LeaderboardObjectTable::NewRangeAroundPlayer(Leaderboard* leaderboard, int32_t limit) {
  return RegisterRange(new LeaderboardRange(leaderboard, LeaderboardRange::kAroundPlayer, 0, limit, ""));
}

LeaderboardRange* LeaderboardObjectTable::NewRangeAroundEntry(Leaderboard* leaderboard, const std::string& entryName,
                                                              int32_t limit) {
  return RegisterRange(new LeaderboardRange(leaderboard, LeaderboardRange::kAroundEntry, 0, limit, entryName));
}

int32_t LeaderboardObjectTable::DeleteRange(LeaderboardRange*& range) {
  return Unregister(*m_rangeSlots, range, m_rangeCount);
}

LeaderboardEntryHandle LeaderboardObjectTable::MakeEntryHandle(const LeaderboardEntry* entry) const {
  return entry != nullptr ? LeaderboardEntryHandle(entry->slot, m_entries) : LeaderboardEntryHandle();
}

LeaderboardRangeHandle LeaderboardObjectTable::MakeRangeHandle(const LeaderboardRange* range) const {
  return range != nullptr ? LeaderboardRangeHandle(range->slot, m_rangeSlots) : LeaderboardRangeHandle();
}

// Compares addresses and does not dereference the range. The null test is needed because cleared
// slots hold null, so a null argument would otherwise be found.
bool LeaderboardObjectTable::HoldsRange(const LeaderboardRange* range) const {
  return range != nullptr && std::find(m_rangeSlots->begin(), m_rangeSlots->end(), range) != m_rangeSlots->end();
}

// ---- Reading an answer

namespace {
// Booleans count as integral, so a "total_entries" of true passes the header test and is later
// read as 1.
bool IsIntegral(const Json::Value& value) {
  const Json::ValueType type = value.type();
  return type == Json::intValue || type == Json::uintValue || type == Json::booleanValue;
}

// Exactly the integer type, and within 32 bits.
bool ReadInt32(const Json::Value& value, int32_t& out) {
  // The type is tested first because isInt() alone also accepts a real with a whole value: 3.0 is
  // refused here, 3 is taken.
  if (value.type() != Json::intValue || !value.isInt()) return false;
  out = value.asInt();
  return true;
}

// Drops the fraction toward zero and limits the result: 12.9 gives 12, -12.9 gives -12, and
// 3000000000.0 gives 2147483647. NaN becomes 0.
int32_t ClampScore(double score) {
  if (std::isnan(score)) return 0;
  const double truncated = std::trunc(score);
  // Both limits are tested before the cast, since converting a double outside the int32_t range is
  // undefined behaviour.
  if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(truncated);
}

// Gives the text form of a scalar attribute. `stored` separates an attribute that is null, kept as
// empty text, from an array or object, which is left out altogether.
std::string AttributeText(const Json::Value& value, bool& stored) {
  stored = true;
  switch (value.type()) {
    case Json::stringValue:
      return value.asString();
    case Json::nullValue:
      return std::string();
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    case Json::intValue:
      return std::to_string(value.asLargestInt());
    case Json::uintValue:
      return std::to_string(value.asLargestUInt());
    case Json::realValue: {
      std::ostringstream text;
      // The stream's default precision keeps six significant digits, so 0.25 stays "0.25" but
      // 1234567.5 becomes "1.23457e+06".
      text << value.asDouble();
      return text.str();
    }
    default:
      stored = false;
      return std::string();
  }
}

bool ReadElement(const Json::Value& element, RangeElement& entry) {
  if (!element.isObject()) return false;
  const Json::Value& score = element["score"];
  const Json::Value& name = element["display_name"];
  // The score must be a JSON real: 100.0 passes, while a plain 100 parses as an integer and
  // refuses the element. A missing "display_name" reads as null and is allowed. On refusal `entry`
  // may already be partly filled, so the caller must drop it.
  if (!ReadInt32(element["index"], entry.index) || !ReadInt32(element["rank"], entry.rank) ||
      !element["credential"].isString() || score.type() != Json::realValue ||
      !(name.isNull() || name.isString())) {
    return false;
  }
  entry.credential = element["credential"].asString();
  entry.score = ClampScore(score.asDouble());
  entry.displayName = name.isString() ? name.asString() : std::string();
  for (const std::string& key : element.getMemberNames()) {
    // The fixed members already have their own fields; whatever else the element carries becomes a
    // custom attribute.
    if (key == "index" || key == "rank" || key == "credential" || key == "score" || key == "display_name") continue;
    bool stored = false;
    const std::string text = AttributeText(element[key], stored);
    if (stored) entry.customAttributes[key] = text;
  }
  return true;
}
}  // namespace

void ReadRangeAnswer(const Json::Value& answer, int32_t maxElements, RangeAnswer& out) {
  out = RangeAnswer();
  // Looking up a member by name is valid in JsonCpp only on null or an object, so other types
  // leave here. Null goes on and fails the header test, because its members read as null.
  if (!(answer.isNull() || answer.isObject())) return;
  if (!answer["id"].isString() || !answer["created"].isString() || !IsIntegral(answer["total_entries"])) return;
  out.headerValid = true;
  out.id = answer["id"].asString();
  out.created = answer["created"].asString();
  const Json::Value& total = answer["total_entries"];
  if (total.isInt()) {
    out.totalEntries = total.asInt();
  } else if (total.isBool()) {
    out.totalEntries = total.asBool() ? 1 : 0;
  } else {
    // Reached by integers that do not fit in an int, such as 5000000000, which is reported as
    // 2147483647.
    out.totalEntries = std::numeric_limits<int32_t>::max();
  }
  const Json::Value& data = answer["data"];
  // The header stays valid without any data, so an empty leaderboard is a successful answer with
  // zero entries.
  if (!data.isArray() || data.empty()) return;
  // Up to maxElements entries are taken; refused elements count for nothing.
  const size_t cap = static_cast<size_t>(std::max(maxElements, 0));
  for (Json::ArrayIndex i = 0; i < data.size() && out.entries.size() < cap; ++i) {
    RangeElement entry;
    if (ReadElement(data[i], entry)) out.entries.push_back(std::move(entry));
  }
}

// ---- The range

LeaderboardRange::LeaderboardRange(Leaderboard* leaderboard, int32_t kind, int32_t offset, int32_t limit,
                                   const std::string& entryName)
    : Loadable(leaderboard, "leaderboard", new PeriodExpiry(static_cast<uint32_t>(leaderboard->GetRangeLifetime()))),
      m_leaderboard(leaderboard),
      m_offset(offset),
      m_limit(limit),
      m_kind(kind),
      m_entryName(entryName) {}

// CancelLoad and Unload must run here and not in the base destructor, where the overrides of this
// class can no longer be reached. Unload only sends an event unless the range is LOADED, so
// DetachRead and DeleteEntries cover the other states.
LeaderboardRange::~LeaderboardRange() {
  CancelLoad();
  Unload();
  DetachRead();
  DeleteEntries();
  Unlink();
}

// The offset counts only for ranges from the top. The other kinds get their offset rewritten by
// Answer, so comparing it would stop a loaded range from matching the request that created it.
bool LeaderboardRange::Matches(int32_t kind, int32_t offset, int32_t limit, const std::string& entryName) const {
  if (m_released || kind != m_kind || limit != m_limit) return false;
  if (kind == kFromTop) return offset == m_offset;
  if (kind == kAroundEntry) return entryName == m_entryName;
  return true;
}

LeaderboardEntry* LeaderboardRange::EntryAtGlobalIndex(int32_t index) const {
  // 64-bit arithmetic keeps start + span from overflowing when the offset is close to the int32_t
  // maximum.
  int64_t start = 0;
  int64_t span = 0;
  if (m_kind == kFromTop) {
    start = m_offset;
    span = m_limit;
  } else if (m_kind == kAroundPlayer || m_kind == kAroundEntry) {
    // These kinds have no known start until entries exist; the index of the first entry then marks
    // where the span begins.
    if (m_entries.empty()) return nullptr;
    start = m_entries.front()->index;
    span = m_entryCount;
  } else {
    return nullptr;
  }
  if (index < start || index >= start + span) return nullptr;
  const int64_t position = index - start;
  // A range from the top may hold fewer entries than its limit. With offset 20, limit 10 and four
  // entries, index 22 gives position 2, while index 27 lies in the span but at position 7 and
  // gives null.
  return position < static_cast<int64_t>(m_entries.size()) ? m_entries[static_cast<size_t>(position)] : nullptr;
}

// Joins the two neighbours and points the range back at itself. On an unlinked range both links
// are already the range itself, so a repeated call changes nothing.
void LeaderboardRange::Unlink() {
  next->previous = previous;
  previous->next = next;
  next = this;
  previous = this;
}

void LeaderboardRange::DeleteEntries() {
  LeaderboardObjectTable& objects = m_leaderboard->GetObjects();
  // Deleting through the table clears the slots too, so handles to these entries stop resolving.
  for (LeaderboardEntry*& entry : m_entries) objects.DeleteEntry(entry);
  m_entries.clear();
}

// The read is not deleted here, because the outstanding request still holds its address and its
// response list. OnAnswer frees it when the answer arrives and, finding no owner, passes nothing
// on.
void LeaderboardRange::DetachRead() {
  if (m_read != nullptr) m_read->owner = nullptr;
  m_read = nullptr;
}

void LeaderboardRange::DoLoad() {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  const int32_t accountType = player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
  ostrum::Ostrum_Dunmere* dunmere = Framework::GetDunmere();
  // Cuts off an earlier read that is still outstanding, so that its late answer cannot overwrite
  // the result of this one.
  DetachRead();
  auto* read = new PendingRead{this, {}};
  m_read = read;
  ostrum::Callback callback = &LeaderboardRange::OnAnswer;
  void* userData = read;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  const std::string& name = m_leaderboard->GetName();
  const bool ascending = m_leaderboard->IsAscendent();
  // Stays in place when there is no client or no branch below fits, so those cases take the same
  // path as a refused request.
  int32_t queued = ostrum::kErrorNotInitialized;
  // A leaderboard that is not global uses the friend request whatever the kind of the range.
  if (dunmere != nullptr && !m_leaderboard->IsGlobal()) {
    queued = dunmere->RetrieveFriendLeaderboard(accountType, name, &read->responses, ascending, m_limit, m_offset, true,
                                                callback, userData);
  } else if (dunmere != nullptr && m_kind == kFromTop) {
    queued = dunmere->RetriveTopOfLeaderboard(accountType, name, &read->responses, ascending, m_offset, m_limit, true,
                                              callback, userData);
  } else if (dunmere != nullptr && m_kind == kAroundPlayer) {
    queued = dunmere->RetrieveLeaderboardAroundPlayer(accountType, name, &read->responses, ascending, m_limit, true,
                                                      callback, userData);
  } else if (dunmere != nullptr && m_kind == kAroundEntry) {
    queued = dunmere->RetrieveLeaderboardAroundArbitraryEntry(accountType, name, &read->responses, m_entryName,
                                                              ascending, m_limit, true, callback, userData);
  }
  if (queued != 0) {
    // Refused at once: the client never calls back, so the refusal is the answer.
    CallbackQueue::Withdraw(userData);
    m_read = nullptr;
    delete read;
    // Runs inside Load, so listeners hear of a refusal before Load returns. The read is already
    // gone by then, and a listener may start a new load.
    Answer(ostrum::EntryList(), queued);
  }
}

void LeaderboardRange::OnAnswer(int32_t, const std::string&, int32_t result, void* data) {
  auto* read = static_cast<PendingRead*>(data);
  if (read == nullptr) return;
  if (read->owner != nullptr) {
    // Cleared before Answer, because a listener to its event may start another load and set m_read
    // again; clearing it afterwards would lose that new read.
    read->owner->m_read = nullptr;
    read->owner->Answer(read->responses, result);
  }
  delete read;
}

void LeaderboardRange::Answer(const ostrum::EntryList& responses, int32_t result) {
  if (result != 0) {
    SetLoadStatus(LOAD_ERROR, kAnswerError, result);
    m_leaderboard->OnRangeLoadDone(this, false);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  RangeAnswer answer;
  // A limit of 50 with an element cap of 1000 reads at most 50 elements; a limit of 0 or 5000
  // reads at most 1000.
  const int32_t cap = m_limit > 0 && m_limit <= s_elementCap ? m_limit : s_elementCap;
  ReadRangeAnswer(responses.empty() ? Json::Value() : responses.front().GetValue(), cap, answer);
  // An answer that succeeds without a valid header leaves the leaderboard's header and the entries
  // as they were, and the range still becomes LOADED.
  if (answer.headerValid) {
    m_leaderboard->SetHeader(answer.id, answer.created, answer.totalEntries);
    DeleteEntries();
    LeaderboardObjectTable& objects = m_leaderboard->GetObjects();
    for (RangeElement& read : answer.entries) {
      LeaderboardEntry* entry = objects.NewEntry();
      entry->index = read.index;
      entry->rank = read.rank;
      entry->credential = std::move(read.credential);
      entry->displayName = std::move(read.displayName);
      entry->score = read.score;
      for (const auto& [key, value] : read.customAttributes) entry->customAttributes.Get(key) = value;
      m_entries.push_back(entry);
    }
    m_entryCount = static_cast<int32_t>(m_entries.size());
    // If the first entry around the player has index 41, GetOffset gives 41 from now on. A range
    // from the top keeps the offset it was asked for.
    if (!m_entries.empty() && m_kind != kFromTop) m_offset = m_entries.front()->index;
  }
  // Status first, then the leaderboard, then the listeners, so that a listener finds both already
  // up to date.
  SetLoadStatus(LOADED, "");
  m_leaderboard->OnRangeLoadDone(this, true);
  SendEvent(EVENT_LOADED, true);
}

void LeaderboardRange::DoUnload() {
  // The entries go before the event, because a listener may start the reload directly from it.
  DeleteEntries();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

void LeaderboardRange::DoCancelLoad() {
  // Detaching comes first, so that an answer still under way finds no owner and cannot turn the
  // cancelled range into a loaded one.
  DetachRead();
  if (ostrum::Ostrum_Dunmere* dunmere = Framework::GetDunmere()) dunmere->CancelAllRequests(0);
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
