/*
 * Reads and writes library archives, in which a block of tables is followed by the packed data of
 * many named entries. Both constructors obtain a source stream and run Load, which locks the whole
 * archive, checks the tables and fills spans_, index_ and order_. Lookups go from a name through
 * index_ to a span and hand out a MemoryStream over the locked bytes, so after a successful load
 * the source stays open and locked until the destructor. A recursive mutex guards loading and
 * lookups. LibArchiveWriter collects copies of its items and emits the tables in the order Load
 * parses them.
 */
#include "engine/stream/lib_stream_factory.h"

#include <cstdio>
#include <cstring>

#include "engine/stream/file_system.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/mmap_stream.h"
#include "engine/stream/name_match.h"
#include "engine/stream/zip_file_system.h"
#include "host/atomic_write.h"

namespace kovo::stream {
namespace {

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

LibStreamFactory::LibStreamFactory(const String& path, const String& pattern)
    : path_(path), pattern_(pattern), source_(new MMapStream(path)) {
  Load();
}

LibStreamFactory::LibStreamFactory(const std::shared_ptr<ZipFileSystem>& package, const String& path,
                                   const String& pattern)
    : path_(path), pattern_(pattern) {
  // A null package or a negative entry index leaves source_ null; Load then returns at once and
  // the factory answers as an empty one.
  if (package != nullptr) {
    const ZipFileSystem::Entry& entry = package->FindPath(0, path);
    if (entry.index >= 0) source_ = package->OpenEntry(entry.index);
  }
  Load();
}

// Unlocks before closing, since base_ points into the locked memory, and deletes the stream, which
// this class owns whichever constructor obtained it.
LibStreamFactory::~LibStreamFactory() {
  if (source_ != nullptr) {
    if (source_->IsLocked()) source_->Unlock();
    if (source_->IsOpen()) source_->Close();
    delete source_;
  }
}

// Returns the factory to its empty state after a table fails a check. The source stays open here;
// the destructor closes it.
void LibStreamFactory::Unload() {
  if (source_ != nullptr && source_->IsLocked()) source_->Unlock();
  base_ = nullptr;
  entryCount_ = 0;
  spans_.clear();
  index_.clear();
  order_.clear();
}

void LibStreamFactory::Load() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (source_ == nullptr) return;
  source_->Open();
  if (!source_->IsOpen()) return;
  // The size must be read after Open: a MMapStream over a whole file learns it only then.
  const uint32_t size = source_->GetSize();
  base_ = static_cast<const uint8_t*>(source_->Lock(size));
  if (base_ == nullptr) return;
  if (size < 4) {
    Unload();
    return;
  }
  const uint32_t count = GetU32(base_);
  // An archive without entries is valid and leaves the index empty.
  if (count == 0) return;
  if (count >= size) {
    Unload();
    return;
  }
  // Every table must lie inside the archive; the sizes are untrusted, so the sums are 64-bit.
  uint64_t cursor = 4 + 4ull * count;
  // With a count of 2 the cursor stands at 4 + 8 = 12, on the first name's length field. Passing
  // this test also keeps count below a quarter of the size before the vectors below are sized from
  // it.
  if (cursor > size) {
    Unload();
    return;
  }
  std::vector<uint32_t> offsets(count + 1);
  for (uint32_t i = 0; i < count; ++i) offsets[i] = GetU32(base_ + 4 + 4ull * i);
  // The extra slot holds the archive size, so the end of an entry is the start of the next one,
  // and the last entry needs no special case.
  offsets[count] = size;
  std::vector<String> names(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (cursor + 2 > size) {
      Unload();
      return;
    }
    const uint32_t length = base_[cursor] | (base_[cursor + 1] << 8);
    cursor += 2;
    if (cursor + length > size) {
      Unload();
      return;
    }
    const char* text = reinterpret_cast<const char*>(base_ + cursor);
    if (length > 0) names[i] = String(text, text + length);
    cursor += length;
  }
  if (cursor + count > size) {
    Unload();
    return;
  }
  const uint8_t* padding = base_ + cursor;
  const uint64_t dataStart = cursor + count;

  entryCount_ = count;
  spans_.assign(count, Span{});
  const bool indexAll = IsMatchAllPattern(pattern_);
  for (uint32_t i = 0; i < count; ++i) {
    // An entry must lie after the tables and inside the archive, and hold its padding.
    const uint32_t start = offsets[i];
    const uint32_t end = offsets[i + 1];
    if (start < dataStart || end < start || end > size || padding[i] > end - start) continue;
    // A start of 100, a next start of 130 and 2 padding bytes give 28 content bytes. An entry that
    // failed the test above keeps its empty span and stays out of the index, while the others
    // still load.
    spans_[i] = Span{start, end - start - padding[i]};
    if (names[i].Length() == 0) continue;
    if (!indexAll && !ExtensionMatches(names[i], pattern_)) continue;
    // A repeated name resolves to its last accepted entry but keeps the place of its first in
    // order_, so List and GetCount see it once.
    auto [it, added] = index_.insert_or_assign(names[i], i);
    if (added) order_.push_back(names[i]);
  }
}

// Expects the caller to hold mutex_. An entry without content counts as not found, although its
// name is indexed and so still appears in List and GetCount.
bool LibStreamFactory::FindSpan(const String& name, Span* span) {
  auto found = index_.find(name);
  if (found == index_.end() || base_ == nullptr) return false;
  *span = spans_[found->second];
  return span->length != 0;
}

IStream* LibStreamFactory::CreateStream(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Span span;
  if (!FindSpan(name, &span)) return nullptr;
  // The caller owns the returned stream and must only read from it: a borrowed MemoryStream writes
  // in place, and these bytes belong to the archive, which a MMapStream source maps read-only.
  return new MemoryStream(const_cast<uint8_t*>(base_ + span.start), span.length);
}

void LibStreamFactory::Rescan() {}

std::vector<String> LibStreamFactory::List(const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ListByExtension(order_, pattern);
}

uint32_t LibStreamFactory::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<uint32_t>(order_.size());
}
String LibStreamFactory::GetPath() { return path_; }
String LibStreamFactory::GetPattern() { return pattern_; }

bool LibStreamFactory::Exists(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Span span;
  return FindSpan(name, &span);
}

void LibArchiveWriter::Add(const String& name, const void* data, uint32_t size, uint8_t padding) {
  Item item;
  item.name = name;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  item.data.assign(bytes, bytes + size);
  item.padding = padding;
  items_.push_back(std::move(item));
}

bool LibArchiveWriter::Build(std::vector<uint8_t>* archive) const {
  // Cleared first, so a false return leaves the vector empty instead of holding old bytes.
  archive->clear();
  // Each item costs 4 offset bytes and 1 padding byte, plus its name below. One item named a.b
  // with 10 data bytes and 2 of padding gives a header of 4 + 5 + 2 + 3 = 14 and a total of 26;
  // Load reads that back as a span at 14 of 26 - 14 - 2 = 10 bytes.
  uint64_t header = 4 + 5ull * items_.size();
  for (const Item& item : items_) {
    if (item.name.Length() > 0xFFFF) return false;
    header += 2 + item.name.Length();
  }
  uint64_t total = header;
  for (const Item& item : items_) total += item.data.size() + item.padding;
  if (total > UINT32_MAX || items_.size() >= total) return false;

  archive->reserve(static_cast<size_t>(total));
  PutU32(*archive, static_cast<uint32_t>(items_.size()));
  // Offsets count from the start of the archive, so header must equal the exact size of the tables
  // written below; a change to the layout has to change both.
  uint64_t offset = header;
  for (const Item& item : items_) {
    PutU32(*archive, static_cast<uint32_t>(offset));
    offset += item.data.size() + item.padding;
  }
  for (const Item& item : items_) {
    const uint32_t length = item.name.Length();
    archive->push_back(static_cast<uint8_t>(length & 0xFF));
    archive->push_back(static_cast<uint8_t>(length >> 8));
    archive->insert(archive->end(), item.name.c_str(), item.name.c_str() + length);
  }
  for (const Item& item : items_) archive->push_back(item.padding);
  for (const Item& item : items_) {
    archive->insert(archive->end(), item.data.begin(), item.data.end());
    archive->insert(archive->end(), item.padding, 0);
  }
  return true;
}

bool LibArchiveWriter::WriteFile(const String& path) const {
  std::vector<uint8_t> archive;
  if (!Build(&archive)) return false;
  // MMapStream applies the same LowerFileName, so writing and opening with one path string reach
  // the same file name.
  const String target = LowerFileName(path);
  // Through a new temporary of a unique name, never a file or link that is there already.
  return kovo::host::WriteFileAtomically(target.c_str(), archive.data(), archive.size(), nullptr);
}

}  // namespace kovo::stream
