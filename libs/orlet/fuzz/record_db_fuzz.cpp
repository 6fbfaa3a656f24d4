// Fuzz target of record tables in both file forms (binary, plain or enciphered, and XML): any bytes
// load or are refused without crashing, leaking or hanging, a refused file leaves the table empty,
// and a loaded table that saves must load again from what it saved.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/record_db.h"

namespace {

bool ReadBytes(orlet::RecordDB& table, const void* data, size_t size) {
  kovo::stream::MemoryStream stream(const_cast<void*>(data), static_cast<uint32_t>(size));
  return table.Read(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orlet::RecordDB table;
  if (!ReadBytes(table, size > 0 ? data : nullptr, size)) {
    if (table.GetCount() != 0) std::abort();
    return 0;
  }
  std::string saved;
  if (!table.Serialize(saved)) return 0;
  orlet::RecordDB again;
  again.SetFormat(table.GetFormat());
  if (!ReadBytes(again, saved.data(), saved.size()) || again.GetCount() != table.GetCount()) std::abort();
  return 0;
}
