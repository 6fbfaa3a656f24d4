#pragma once

// Writers of the editor link's messages, for tests, benchmarks and fuzz seeds: framed editor
// messages (167, 168, any other) and the file service's reply to a level fetch. Raw forms let a
// test write any lengths, damaged ones included.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace orlet::test {

// The 8-byte header (payload length, type) and the payload.
inline std::string Framed(uint32_t type, std::string_view payload) {
  return ByteWriter().U32(static_cast<uint32_t>(payload.size())).U32(type).Raw(payload).Bytes();
}

// 168 payload: text length L, the path text, position, rotation, scale.
inline std::string TransformPayload(std::string_view path, const kovo::math::Vec3& position,
                                    const kovo::math::Quaternion& rotation, const kovo::math::Vec3& scale) {
  ByteWriter writer;
  writer.U32(static_cast<uint32_t>(path.size())).Raw(path);
  return writer.Vec3(position).Quat(rotation).Vec3(scale).Bytes();
}
inline std::string TransformMessageBytes(std::string_view path, const kovo::math::Vec3& position,
                                         const kovo::math::Quaternion& rotation = {},
                                         const kovo::math::Vec3& scale = {1.0f, 1.0f, 1.0f}) {
  return Framed(168, TransformPayload(path, position, rotation, scale));
}

// 167 payload: length L of the rest, the path (16-bit length and text), the parameter record.
inline std::string ParamPayload(std::string_view path, const std::string& paramRecord) {
  const std::string body = ByteWriter().Str(path).Raw(paramRecord).Bytes();
  return ByteWriter().U32(static_cast<uint32_t>(body.size())).Raw(body).Bytes();
}
inline std::string ParamMessageBytes(std::string_view path, const std::string& paramRecord) {
  return Framed(167, ParamPayload(path, paramRecord));
}

// The file service's reply payload: the companion count, the companions, then the level.
class FetchReplyWriter {
 public:
  FetchReplyWriter& Companion(std::string name, std::string data) {
    files_.emplace_back(std::move(name), std::move(data));
    return *this;
  }
  FetchReplyWriter& Level(std::string name, std::string data) {
    level_ = {std::move(name), std::move(data)};
    return *this;
  }
  std::string Payload() const {
    ByteWriter writer;
    writer.U32(static_cast<uint32_t>(files_.size()));
    for (const auto& [name, data] : files_) Entry(writer, name, data);
    Entry(writer, level_.first, level_.second);
    return writer.Bytes();
  }
  std::string Bytes(uint32_t type = 1) const { return Framed(type, Payload()); }

 private:
  static void Entry(ByteWriter& writer, const std::string& name, const std::string& data) {
    writer.U32(static_cast<uint32_t>(name.size())).Raw(name).U32(static_cast<uint32_t>(data.size())).Raw(data);
  }
  std::vector<std::pair<std::string, std::string>> files_;
  std::pair<std::string, std::string> level_;
};

// The level the editor tests edit: "lamp" (class Thing: a float "speed", an entity list "items"
// of two Leaf entities, a string "title") and the plain data entity "crate" (class Plain).
inline std::string EditorTestLibrary() {
  LibraryFileWriter lib;
  StandardTypes(lib)
      .AddClass("Thing", 0, {{"speed", kTFloat}, {"items", kTEntity}, {"title", kTString}})
      .AddClass("Plain", 1, {{"speed", kTFloat}})
      .AddClass("Leaf", 1, {{"value", kTFloat}});
  return lib.Bytes();
}
// An entity-list parameter of Leaf entities with these values.
inline ParamWriter LeafList(std::initializer_list<float> values) {
  ParamWriter items;
  for (float value : values) {
    items.Element(element::Entity("Leaf", EntityWriter("leaf").Param(ParamWriter().Float(value)).Bytes()));
  }
  return items;
}
inline std::string EditorTestLevel() {
  FolderWriter top("Top");
  top.AddEntity("Thing", EntityWriter("lamp")
                             .Param(ParamWriter().Float(1.0f))
                             .Param(LeafList({10.0f, 20.0f}))
                             .Param(ParamWriter().Str("old")));
  top.AddEntity("Plain", EntityWriter("crate").Param(ParamWriter().Float(2.0f)));
  return DocumentWriter("Level", top).Bytes();
}

}  // namespace orlet::test
