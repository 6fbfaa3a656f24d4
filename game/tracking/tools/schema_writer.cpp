// Writes the embedded event schema to the file its argument names, for checks from outside.

#include <cstdio>

#include "game/tracking/tracking_schema.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tracking_schema_writer FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return 1;
  const std::string& schema = kovo::tracking::GetEventSchema();
  const bool ok = std::fwrite(schema.data(), 1, schema.size(), file) == schema.size();
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
