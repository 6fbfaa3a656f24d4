// Seeds of the record-table fuzz target: a table of every value type in the plain binary, the
// enciphered binary and the XML form, and an empty table in each, written by the table itself.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "libs/orlet/record_db.h"
#include "libs/orlet/tests/record_db_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  const struct {
    const char* name;
    int32_t format;
    int32_t enciphered;
  } forms[] = {
      {"binary", orlet::RecordDB::FormatBinary, 0},
      {"enciphered", orlet::RecordDB::FormatBinary, 1},
      {"xml", orlet::RecordDB::FormatXml, 0},
  };
  for (const auto& form : forms) {
    for (bool filled : {true, false}) {
      orlet::RecordDB table;
      table.SetFormat(form.format);
      table.SetEnciphered(form.enciphered);
      if (filled) orlet::test::FillEveryType(table);
      std::string bytes;
      const std::string name = std::string(form.name) + (filled ? "-every-type" : "-empty");
      if (!table.Serialize(bytes)) {
        folder.Fail(name);
        continue;
      }
      folder.Write(name + ".db", std::string_view(bytes));
    }
  }
}

}  // namespace kovo::fuzz
