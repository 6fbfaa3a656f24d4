// Fuzz target of the editor link's readers: any bytes must be applied or dropped without crashing,
// leaking or hanging. The first byte chooses the reader: even reads the rest as framed editor
// messages applied to a fixed level (then stepped), odd as the payload of a level fetch reply.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/database.h"
#include "libs/orlet/editor_link.h"
#include "libs/orlet/tests/editor_message_writer.h"

namespace {

class BytesSource : public orlet::ReplySource {
 public:
  BytesSource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  bool Read(void* destination, size_t count) override {
    if (count > left_) return false;
    std::memcpy(destination, data_, count);
    data_ += count;
    left_ -= count;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

uint32_t LoadU32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void ApplyMessages(const uint8_t* data, size_t size) {
  static const std::string library = orlet::test::EditorTestLibrary();
  static const std::string level = orlet::test::EditorTestLevel();
  orlet::Database database;
  orlet::test::RecordingFactory factory;
  orlet::test::LoadLibraryBytes(database, library, &factory);
  orlet::test::LoadLevelBytes(database, level, &factory);
  orlet::test::InitAndStart(database);
  while (size >= 8) {
    const uint64_t length = std::min<uint64_t>(LoadU32(data), size - 8);
    const uint32_t type = LoadU32(data + 4);
    orlet::EditorLink::ApplyMessage(database, type, data + 8, static_cast<size_t>(length));
    data += 8 + length;
    size -= 8 + length;
  }
  orlet::test::InitAndStart(database);
  database.Update(33);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    ApplyMessages(data + 1, size - 1);
    return 0;
  }
  BytesSource source(data + 1, size - 1);
  orlet::RemoteFiles files;
  std::unique_ptr<kovo::stream::MemoryStream> level;
  orlet::ReadFetchReply(source, size - 1, files, level);
  return 0;
}
