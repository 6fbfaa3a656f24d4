// Fuzz target of the level and library readers: any bytes must load or fail without crashing,
// leaking or hanging, and what loads must survive the start-up passes and a frame of movies.
// The first byte chooses the reader: even reads the rest as a level over a fixed library, odd as
// a library file, followed by a fixed level.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/tests/orlet_fixtures.h"

namespace {

bool LoadInto(orlet::Database& database, const uint8_t* data, size_t size, bool library,
              orlet::EntityFactory* factory) {
  kovo::stream::MemoryStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
  return library ? database.LoadLibraries(&stream, factory, "fuzz") : database.LoadLevel(&stream, factory, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string library = orlet::test::FullLibraryFile();
  static const std::string level = orlet::test::FullLevelFile();
  const bool asLibrary = (data[0] & 1) != 0;
  orlet::Database database;
  orlet::test::RecordingFactory factory;
  const auto* fixedLibrary = reinterpret_cast<const uint8_t*>(library.data());
  const auto* fixedLevel = reinterpret_cast<const uint8_t*>(level.data());
  if (asLibrary) {
    if (LoadInto(database, data + 1, size - 1, true, &factory)) LoadInto(database, fixedLevel, level.size(), false, &factory);
  } else {
    LoadInto(database, fixedLibrary, library.size(), true, &factory);
    LoadInto(database, data + 1, size - 1, false, &factory);
  }
  orlet::test::InitAndStart(database);
  database.Update(33);
  return 0;
}
