#pragma once

// Record tables with content for tests and fuzz seeds; the table's own Serialize writes them.

#include <cstdint>

#include "libs/orlet/record_db.h"

namespace orlet::test {

// One record of every type, nested tables two deep, and the awkward values of each.
inline void FillEveryType(RecordDB& table) {
  const uint8_t bytes[] = {0, 1, 2, 0xFF, 0x80, 'x'};
  table.Set("bool", RecordDB::Value::MakeBool(true));
  table.Set("false", RecordDB::Value::MakeBool(false));
  table.Set("int", RecordDB::Value::MakeInt(-123456));
  table.Set("uint", RecordDB::Value::MakeUInt(0xFFFFFFFEu));
  table.Set("int64", RecordDB::Value::MakeInt64(-(int64_t{1} << 53) - 7));
  table.Set("float", RecordDB::Value::MakeFloat(1.5f));
  table.Set("double", RecordDB::Value::MakeDouble(0.1));
  table.Set("timestamp", RecordDB::Value::MakeDouble(1712345678.25));
  table.Set("string", RecordDB::Value::MakeString("h\xC3\xA9llo <&\"'> end"));
  table.Set("empty string", RecordDB::Value::MakeString(""));
  table.Set("lines", RecordDB::Value::MakeString("two\nlines\tand a tab\r"));
  table.Set("blob", RecordDB::Value::MakeBlob(bytes, sizeof(bytes)));
  table.Set("empty blob", RecordDB::Value::MakeBlob(nullptr, 0));
  table.Set("none", RecordDB::Value(RecordDB::kTypeNone));
  table.Set("nested/inner/leaf", RecordDB::Value::MakeInt(42));
  table.Set("nested/text", RecordDB::Value::MakeString("deep"));
  table.Set("empty table", RecordDB::Value::MakeTable());
}

}  // namespace orlet::test
