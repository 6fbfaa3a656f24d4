// The JSON reader on outside text: parse, then every typed read of every value, iteration, the
// Variant reads and their way back through the writer. Nothing may end the process.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/zkwebtools/json.h"

namespace {

void ReadEverything(const zkwebtools::JsonReader& reader, int depth) {
  int32_t i;
  uint32_t u;
  double d;
  bool b;
  std::string s;
  zkwebtools::Variant v;
  reader.read(i);
  reader.read(u);
  reader.read(d);
  reader.read(b);
  reader.read(s);
  if (reader.read(v) == zkwebtools::kResultOk) {
    zkwebtools::JsonWriter writer;
    writer.write(v);
    writer.ToString();
  }
  reader.ToString();
  zkwebtools::KeyValueList list;
  reader.read(list);
  if (depth > 8) return;
  for (auto it = reader.begin(); it != reader.end(); ++it) {
    it.GetName();
    it.GetIndex();
    ReadEverything(*it, depth + 1);
  }
  reader[0u];
  reader["a"];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zkwebtools::JsonReader reader;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (reader.parse(text) != zkwebtools::kResultOk) return 0;
  ReadEverything(reader, 0);
  zkwebtools::VariantMap map;
  const char* none[] = {"x"};
  if (reader.read(zkwebtools::ExcludeItems(none, none + 1, map)) == zkwebtools::kResultOk) {
    zkwebtools::JsonWriter writer;
    writer.write(map);
    zkwebtools::JsonReader again(writer.ToString());
  }
  return 0;
}
