/*
 * Builds binary test input from the inside out: a byte appender lays down little-endian
 * primitives, and the record builders join the finished byte strings of their children when
 * Bytes() is called. A builder handed to another one is serialized or copied on the spot, so it
 * has to be complete by then; later changes to it don't reach the holder. Children are tied to
 * their holder by counts, and entities also by a byte size. Nothing checks these against the
 * content, which lets a test announce numbers that don't match.
 */
#pragma once

// Writers of the level and library file formats, for tests: every record of a level file
// ("*.borlet") and of a library file ("*.bliborlet") can be built from its parts. Builders
// compute counts and sizes from what they were given; the raw forms let a test write any bytes,
// including damaged ones.
//
//   LibraryFileWriter lib;
//   lib.AddType(ParamType::kNumber, "float", ParamType::kFloat);
//   lib.AddClass("Lamp", 0, {{"Range", 0}});
//   FolderWriter top("Top");
//   top.AddEntity("Lamp", EntityWriter("lamp1").Param(ParamWriter().Float(2.5f)));
//   lib.AddDocument(DocumentWriter("Lights", top));
//   std::string bytes = lib.Bytes();

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "libs/orlet/record_class.h"

namespace orlet::test {

// Little-endian values appended to a byte string.
class ByteWriter {
 public:
  // Keeps the low eight bits only, so wider callers can pass an unmasked value: U16(0x1234) hands
  // over 0x1234 and then 0x12, which gives the bytes 34 12.
  ByteWriter& U8(uint32_t value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  // Bits above the sixteenth are dropped, so a count of 65536 would be written as 0.
  ByteWriter& U16(uint32_t value) { return U8(value).U8(value >> 8); }
  ByteWriter& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  // The cast keeps the two's complement bits: -1 becomes FF FF FF FF, the mark that ends a movie
  // track.
  ByteWriter& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
  // Stores the bit pattern, not a converted number: 1.0f is 0x3F800000 and is written as 00 00 80
  // 3F.
  ByteWriter& F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
  ByteWriter& F64(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
  }
  ByteWriter& Vec3(const kovo::math::Vec3& v) { return F32(v.x).F32(v.y).F32(v.z); }
  ByteWriter& Quat(const kovo::math::Quaternion& q) { return F32(q.x).F32(q.y).F32(q.z).F32(q.w); }
  // A string: 16-bit length and the bytes.
  ByteWriter& Str(std::string_view text) {
    // The prefix counts bytes, not characters, and has 16 bits while the text is appended whole,
    // so text has to stay within 65535 bytes for the two to agree. Empty text writes just two zero
    // bytes.
    U16(static_cast<uint32_t>(text.size()));
    bytes_.append(text);
    return *this;
  }
  // Writes no length; a caller that needs one has to write it first, as element::Entity does.
  ByteWriter& Raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
  }
  // A reference into the writer. Code that chains on a temporary ByteWriter has to copy the result
  // within the same expression, as the element functions do by returning std::string by value.
  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Encodings of one parameter element each.
namespace element {
inline std::string Int8(int8_t v) { return ByteWriter().U8(static_cast<uint8_t>(v)).Bytes(); }
// Casting to unsigned keeps the bits of a negative value: -2 becomes 0xFFFE and is written as FE
// FF.
inline std::string Int16(int16_t v) { return ByteWriter().U16(static_cast<uint16_t>(v)).Bytes(); }
inline std::string Int32(int32_t v) { return ByteWriter().I32(v).Bytes(); }
inline std::string Float(float v) { return ByteWriter().F32(v).Bytes(); }
inline std::string Double(double v) { return ByteWriter().F64(v).Bytes(); }
inline std::string Str(std::string_view text) { return ByteWriter().Str(text).Bytes(); }
inline std::string Path(std::string_view text) { return Str(text); }
inline std::string Script(std::string_view text) { return Str(text); }
inline std::string ValueName(uint32_t value, std::string_view name) { return ByteWriter().U32(value).Str(name).Bytes(); }
inline std::string StringPair(std::string_view a, std::string_view b) { return ByteWriter().Str(a).Str(b).Bytes(); }
inline std::string StringTriple(std::string_view a, std::string_view b, std::string_view c) {
  return ByteWriter().Str(a).Str(b).Str(c).Bytes();
}
inline std::string PathValue(std::string_view path, uint32_t value) { return ByteWriter().Str(path).U32(value).Bytes(); }
// Kind 128: a count byte and that many floats.
inline std::string Floats(std::initializer_list<float> values) {
  ByteWriter writer;
  // The count has one byte, so it matches the content for up to 255 values.
  writer.U8(static_cast<uint32_t>(values.size()));
  for (float v : values) writer.F32(v);
  return writer.Bytes();
}
// Kind 32: no entity.
inline std::string NoEntity() { return std::string(1, '\0'); }
// Kind 32: an embedded entity record of a class, with its size.
inline std::string Entity(std::string_view className, const std::string& record) {
  // The leading 1 stands where NoEntity writes its 0. From the 'e' on, the layout is the one
  // FolderWriter gives an entity child, so the result of EntityWriter::Bytes() fits both.
  return ByteWriter().U8(1).U8('e').Str(className).U32(static_cast<uint32_t>(record.size())).Raw(record).Bytes();
}
}  // namespace element

// One parameter record: the header byte (with the 16-bit count from 64 elements on), then each
// element after its label when labels are given.
class ParamWriter {
 public:
  ParamWriter& Element(std::string bytes) {
    elements_.push_back(std::move(bytes));
    return *this;
  }
  // Labels pair with elements by position: a label takes the next free label slot, so it meets its
  // own element only if the elements before it were labelled too. Elements added after the last
  // label get an empty one.
  ParamWriter& Labelled(std::string_view label, std::string bytes) {
    labels_.emplace_back(label);
    return Element(std::move(bytes));
  }
  ParamWriter& Int8(int8_t v) { return Element(element::Int8(v)); }
  ParamWriter& Int16(int16_t v) { return Element(element::Int16(v)); }
  ParamWriter& Int32(int32_t v) { return Element(element::Int32(v)); }
  ParamWriter& Float(float v) { return Element(element::Float(v)); }
  ParamWriter& Double(double v) { return Element(element::Double(v)); }
  ParamWriter& Str(std::string_view text) { return Element(element::Str(text)); }
  // Forces the long count form even for few elements.
  ParamWriter& LongCount() {
    longCount_ = true;
    return *this;
  }

  std::string Bytes() const {
    ByteWriter writer;
    const bool labels = !labels_.empty();
    const uint32_t count = static_cast<uint32_t>(elements_.size());
    // The short header has six bits for the count, since 0x40 marks labels and 0x80 the long form.
    // Three labelled elements give 43; 64 unlabelled ones no longer fit and give 80 40 00; two
    // with LongCount() give 80 02 00.
    if (count < 64 && !longCount_) {
      writer.U8(count | (labels ? 0x40u : 0u));
    } else {
      writer.U8(0x80u | (labels ? 0x40u : 0u)).U16(count);
    }
    for (size_t i = 0; i < elements_.size(); ++i) {
      // The label bit covers the whole parameter, so an element without a label still writes an
      // empty string to keep the layout regular.
      if (labels) writer.Str(i < labels_.size() ? labels_[i] : std::string());
      writer.Raw(elements_[i]);
    }
    return writer.Bytes();
  }

 private:
  std::vector<std::string> elements_;
  std::vector<std::string> labels_;
  bool longCount_ = false;
};

// One entity record (without class name and size, which its holder writes).
class EntityWriter {
 public:
  explicit EntityWriter(std::string name = {}) : name_(std::move(name)) {}

  EntityWriter& Position(const kovo::math::Vec3& v) {
    position_ = v;
    return *this;
  }
  EntityWriter& Rotation(const kovo::math::Quaternion& q) {
    rotation_ = q;
    return *this;
  }
  EntityWriter& Scale(const kovo::math::Vec3& v) {
    scale_ = v;
    return *this;
  }
  // An empty name means no animation: Bytes() then leaves out start, end and loop, whatever was
  // passed for them.
  EntityWriter& Animation(std::string name, uint32_t start = 0, int32_t end = -1, uint8_t loop = 0) {
    animation_ = std::move(name);
    animStart_ = start;
    animEnd_ = end;
    animLoop_ = loop;
    return *this;
  }
  // An empty path likewise drops the node name and the flags from the record.
  EntityWriter& Parent(std::string path, std::string nodeName = {}, uint32_t flags = 0) {
    parentPath_ = std::move(path);
    nodeName_ = std::move(nodeName);
    attachFlags_ = flags;
    return *this;
  }
  EntityWriter& Param(const ParamWriter& param) { return RawParam(param.Bytes()); }
  EntityWriter& RawParam(std::string bytes) {
    params_.push_back(std::move(bytes));
    return *this;
  }
  // Writes this parameter count instead of the number of parameters given.
  EntityWriter& ParamCount(uint16_t count) {
    paramCount_ = count;
    return *this;
  }

  std::string Bytes() const {
    ByteWriter writer;
    writer.Str(name_).Vec3(position_).Quat(rotation_).Vec3(scale_).Str(animation_);
    // The length of the name just written tells a reader whether these nine bytes follow, so the
    // condition has to stay in step with it; otherwise all later fields would shift.
    if (!animation_.empty()) writer.U32(animStart_).I32(animEnd_).U8(animLoop_);
    writer.Str(parentPath_);
    if (!parentPath_.empty()) writer.Str(nodeName_).U32(attachFlags_);
    // An override changes only the announced number. With two parameters and ParamCount(5), the
    // record says 5 and still holds two.
    writer.U16(paramCount_.value_or(static_cast<uint16_t>(params_.size())));
    for (const std::string& param : params_) writer.Raw(param);
    return writer.Bytes();
  }

 private:
  std::string name_;
  kovo::math::Vec3 position_;
  kovo::math::Quaternion rotation_;
  kovo::math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  std::string animation_;
  uint32_t animStart_ = 0;
  int32_t animEnd_ = -1;
  uint8_t animLoop_ = 0;
  std::string parentPath_;
  std::string nodeName_;
  uint32_t attachFlags_ = 0;
  std::vector<std::string> params_;
  std::optional<uint16_t> paramCount_;
};

// One movie track: its tag, the target path of entity tracks, then keys, each a frame with the
// parts given for it (written in mask-bit order), ended by a negative frame.
class TrackWriter {
 public:
  static TrackWriter Entity(std::string path) { return TrackWriter('e', std::move(path)); }
  // Without arguments this makes a track; the overload with two arguments adds an event part to
  // the current key.
  static TrackWriter Event() { return TrackWriter('x', {}); }
  static TrackWriter Other(char tag) { return TrackWriter(tag, {}); }
  // A track of a tag no reader knows, written as an entity track (with its target path).
  static TrackWriter UnknownWithPath(char tag, std::string path) {
    TrackWriter track(tag, std::move(path));
    track.withPath_ = true;
    return track;
  }

  // Starts a new key, which receives the parts given until the next Key(). Keys are written in
  // call order, neither sorted nor merged. A frame from 0x80000000 up is negative when read as
  // signed, and so looks like the end of the track.
  TrackWriter& Key(uint32_t frame) {
    keys_.emplace_back();
    keys_.back().frame = frame;
    return *this;
  }
  // Here and in the part methods below, bit and slot belong together: the bit is 1 << slot. A new
  // part needs the next of both and a larger parts array.
  TrackWriter& Position(uint8_t easing, const kovo::math::Vec3& v) {
    return Part(0x01, 0, ByteWriter().U8(easing).Vec3(v).Bytes());
  }
  TrackWriter& Rotation(uint8_t easing, const kovo::math::Quaternion& q) {
    return Part(0x02, 1, ByteWriter().U8(easing).Quat(q).Bytes());
  }
  TrackWriter& Scale(uint8_t easing, const kovo::math::Vec3& v) {
    return Part(0x04, 2, ByteWriter().U8(easing).Vec3(v).Bytes());
  }
  TrackWriter& Animation(std::string_view name, uint32_t start, uint32_t end, uint8_t loop) {
    return Part(0x08, 3, ByteWriter().Str(name).U32(start).U32(end).U8(loop).Bytes());
  }
  TrackWriter& Event(std::string_view function, std::string_view source) {
    return Part(0x10, 4, ByteWriter().Str(function).Str(source).Bytes());
  }
  // Leaves out the negative frame that ends the track.
  TrackWriter& Unterminated() {
    terminated_ = false;
    return *this;
  }

  std::string Bytes() const {
    ByteWriter writer;
    writer.U8(static_cast<uint8_t>(tag_));
    if (tag_ == 'e' || withPath_) writer.Str(path_);
    for (const KeyRecord& key : keys_) {
      // Parts carry no tag or size, so the mask is what tells a reader which ones follow. A key
      // given a scale and then a position has mask 0x05 and writes the position first. A key
      // without parts is just its frame and a zero mask.
      writer.U32(key.frame).U16(key.mask);
      for (const std::string& part : key.parts) writer.Raw(part);
    }
    if (terminated_) writer.I32(-1);
    return writer.Bytes();
  }

 private:
  struct KeyRecord {
    uint32_t frame = 0;
    uint16_t mask = 0;
    std::string parts[5];
  };
  TrackWriter(char tag, std::string path) : tag_(tag), path_(std::move(path)) {}
  TrackWriter& Part(uint16_t bit, int slot, std::string bytes) {
    // A part given before any Key() opens a key at frame 0, since back() needs a non-empty vector.
    if (keys_.empty()) Key(0);
    keys_.back().mask |= bit;
    // Giving the same part twice for one key replaces the earlier bytes; the mask bit is already
    // set.
    keys_.back().parts[slot] = std::move(bytes);
    return *this;
  }

  char tag_;
  std::string path_;
  std::vector<KeyRecord> keys_;
  bool terminated_ = true;
  bool withPath_ = false;
};

// One movie record. Tracks are announced by number but not by size, so the end mark of one track
// is what shows where the next begins.
class MovieWriter {
 public:
  explicit MovieWriter(std::string name, int32_t start = 0, int32_t end = 100, uint8_t loop = 1,
                       uint32_t frameRate = 30)
      : name_(std::move(name)), start_(start), end_(end), loop_(loop), frameRate_(frameRate) {}
  MovieWriter& Track(const TrackWriter& track) {
    tracks_.push_back(track.Bytes());
    return *this;
  }
  MovieWriter& TrackCount(uint32_t count) {
    trackCount_ = count;
    return *this;
  }
  std::string Bytes() const {
    ByteWriter writer;
    writer.Str(name_).U32(frameRate_).I32(start_).I32(end_).U8(loop_);
    writer.U32(trackCount_.value_or(static_cast<uint32_t>(tracks_.size())));
    for (const std::string& track : tracks_) writer.Raw(track);
    return writer.Bytes();
  }

 private:
  std::string name_;
  int32_t start_, end_;
  uint8_t loop_;
  uint32_t frameRate_;
  std::vector<std::string> tracks_;
  std::optional<uint32_t> trackCount_;
};

// Writes no tag; FolderWriter::AddGroup puts the 'g' in front.
inline std::string GroupRecord(std::string_view name, const std::vector<std::string>& paths) {
  ByteWriter writer;
  writer.Str(name).U32(static_cast<uint32_t>(paths.size()));
  for (const std::string& path : paths) writer.Str(path);
  return writer.Bytes();
}

// values[layer][entry]
inline std::string MultilayerRecord(std::string_view name, const std::vector<std::string>& layers,
                                    const std::vector<std::string>& entries,
                                    const std::vector<std::vector<uint32_t>>& values) {
  ByteWriter writer;
  writer.Str(name).U32(static_cast<uint32_t>(layers.size()));
  for (const std::string& path : layers) writer.Str(path);
  writer.U32(static_cast<uint32_t>(entries.size()));
  for (const std::string& path : entries) writer.Str(path);
  // No count precedes the values, so their shape has to match the two lists above: 2 layers and 3
  // entries call for two rows of three, written layer by layer. Other shapes are written as given.
  for (const auto& row : values) {
    for (uint32_t value : row) writer.U32(value);
  }
  return writer.Bytes();
}

// A folder record; the counts are those of the children added unless set.
class FolderWriter {
 public:
  // The values index the five counts in Bytes() and fix the order in which those are written.
  enum Kind { kFolder = 0, kEntity = 1, kGroup = 2, kMovie = 3, kMultilayer = 4 };

  explicit FolderWriter(std::string name = {}) : name_(std::move(name)) {}

  // The nested folder is serialized here, with its own children inside, so fill it before adding
  // it.
  FolderWriter& AddFolder(const FolderWriter& folder) { return Child(kFolder, 'f' + folder.Bytes()); }
  FolderWriter& AddEntity(std::string_view className, const EntityWriter& entity) {
    return AddEntityRecord(className, entity.Bytes());
  }
  // An entity child with its record given as bytes; size overrides the announced size.
  FolderWriter& AddEntityRecord(std::string_view className, const std::string& record,
                                std::optional<uint32_t> size = std::nullopt) {
    // The override changes only the announced size; the record is written whole either way.
    return Child(kEntity, ByteWriter()
                              .U8('e')
                              .Str(className)
                              .U32(size.value_or(static_cast<uint32_t>(record.size())))
                              .Raw(record)
                              .Bytes());
  }
  FolderWriter& AddGroup(std::string_view name, const std::vector<std::string>& paths) {
    return Child(kGroup, 'g' + GroupRecord(name, paths));
  }
  FolderWriter& AddMovie(const MovieWriter& movie) { return Child(kMovie, 'm' + movie.Bytes()); }
  FolderWriter& AddMultilayer(const std::string& record) { return Child(kMultilayer, 'u' + record); }
  // Any child bytes, tag included, counted as the given kind.
  FolderWriter& AddRaw(Kind kind, std::string bytes) { return Child(kind, std::move(bytes)); }
  FolderWriter& Counts(std::initializer_list<uint16_t> counts) {
    std::vector<uint16_t> given(counts);
    // Sets all five counts at once: Counts({2, 1}) announces two folders, one entity and none of
    // the rest, even if such children were added. Values past the fifth are dropped.
    given.resize(5, 0);
    for (int i = 0; i < 5; ++i) counts_[i] = given[i];
    countsSet_ = true;
    return *this;
  }

  std::string Bytes() const {
    uint16_t counts[5] = {};
    for (const auto& child : children_) ++counts[child.first];
    if (countsSet_) std::memcpy(counts, counts_, sizeof(counts));
    ByteWriter writer;
    writer.Str(name_);
    for (uint16_t count : counts) writer.U16(count);
    // A sixth 16-bit word after the counts, always zero and out of reach of Counts().
    writer.U16(0);
    // Children go out in the order added, not grouped by kind; the tag that starts each one tells
    // them apart.
    for (const auto& child : children_) writer.Raw(child.second);
    return writer.Bytes();
  }

 private:
  FolderWriter& Child(Kind kind, std::string bytes) {
    children_.emplace_back(kind, std::move(bytes));
    return *this;
  }

  std::string name_;
  std::vector<std::pair<Kind, std::string>> children_;
  uint16_t counts_[5] = {};
  bool countsSet_ = false;
};

// A document record: header word, name, flag byte, top folder. A level file is one of these.
class DocumentWriter {
 public:
  explicit DocumentWriter(std::string name, FolderWriter folder = FolderWriter(), uint32_t header = 0,
                          uint8_t flag = 0)
      : name_(std::move(name)), folder_(std::move(folder)), header_(header), flag_(flag) {}
  // The top folder goes in without the 'f' tag that a nested folder gets, and without a size.
  std::string Bytes() const { return ByteWriter().U32(header_).Str(name_).U8(flag_).Raw(folder_.Bytes()).Bytes(); }

 private:
  std::string name_;
  FolderWriter folder_;
  uint32_t header_;
  uint8_t flag_;
};

// A library file: header word, parameter types, record classes, library documents.
class LibraryFileWriter {
 public:
  // typeIndex is the zero-based position of a type in AddType order. It isn't checked, so a class
  // can refer to a type that was never added.
  struct Def {
    std::string name;
    uint32_t typeIndex;
  };

  LibraryFileWriter& AddType(uint16_t kind, std::string_view name, uint8_t subtype = 0,
                             const std::vector<std::string>& entries = {}) {
    ByteWriter writer;
    // The entry count is written even for a type without entries, which then ends in two zero
    // bytes.
    writer.U16(kind).Str(name).U8(subtype).U16(static_cast<uint32_t>(entries.size()));
    for (const std::string& entry : entries) writer.Str(entry);
    types_.push_back(writer.Bytes());
    return *this;
  }
  LibraryFileWriter& AddClass(std::string_view name, uint8_t flag, const std::vector<Def>& defs) {
    ByteWriter writer;
    writer.Str(name).U8(flag).U32(static_cast<uint32_t>(defs.size()));
    for (const Def& def : defs) writer.Str(def.name).U32(def.typeIndex);
    classes_.push_back(writer.Bytes());
    return *this;
  }
  LibraryFileWriter& AddDocument(const DocumentWriter& document) {
    documents_.push_back(document.Bytes());
    return *this;
  }
  LibraryFileWriter& Header(uint32_t header) {
    header_ = header;
    return *this;
  }

  // Each section is collected apart and joined here, so AddType, AddClass and AddDocument calls
  // may be mixed freely. Order matters only within a section, above all for types, whose positions
  // the classes refer to.
  std::string Bytes() const {
    ByteWriter writer;
    writer.U32(header_).U16(static_cast<uint32_t>(types_.size()));
    for (const std::string& type : types_) writer.Raw(type);
    writer.U16(static_cast<uint32_t>(classes_.size()));
    for (const std::string& recordClass : classes_) writer.Raw(recordClass);
    writer.U16(static_cast<uint32_t>(documents_.size()));
    for (const std::string& document : documents_) writer.Raw(document);
    return writer.Bytes();
  }

 private:
  uint32_t header_ = 0;
  std::vector<std::string> types_;
  std::vector<std::string> classes_;
  std::vector<std::string> documents_;
};

// Type indexes of StandardTypes.
enum StandardType : uint32_t {
  // Numbered from 0 without gaps, so kTFloat is 3 and kTBadKind is 17. An entry added or moved
  // here needs the same change in StandardTypes, or the later indexes point at the wrong types.
  kTInt8, kTInt16, kTInt32, kTFloat, kTDouble, kTChoice, kTPath, kTScript, kTEntity, kTPair,
  kTVec4, kTPathValue, kTTriple, kTString, kTValueString, kTString2, kTBadSubtype, kTBadKind,
};

// One parameter type of every kind, in StandardType order, then two unreadable ones.
inline LibraryFileWriter& StandardTypes(LibraryFileWriter& lib) {
  // The indexes hold only if lib has no types yet: after one earlier AddType, "float" would sit at
  // 4 while kTFloat stays 3. Types added afterwards start at 18.
  return lib.AddType(ParamType::kNumber, "int8", ParamType::kInt8)
      .AddType(ParamType::kNumber, "int16", ParamType::kInt16)
      .AddType(ParamType::kNumber, "int32", ParamType::kInt32)
      .AddType(ParamType::kNumber, "float", ParamType::kFloat)
      .AddType(ParamType::kNumber, "double", ParamType::kDouble)
      .AddType(ParamType::kValueName, "choice", 0, {"off", "low", "high"})
      .AddType(ParamType::kPath, "path")
      .AddType(ParamType::kScript, "script")
      .AddType(ParamType::kEntity, "entity")
      .AddType(ParamType::kStringPair, "pair")
      .AddType(ParamType::kVec4, "vec4")
      .AddType(ParamType::kPathValue, "pathValue")
      .AddType(ParamType::kStringTriple, "triple")
      .AddType(ParamType::kString, "string")
      .AddType(ParamType::kValueString, "valueString")
      .AddType(ParamType::kString2, "string2")
      .AddType(ParamType::kNumber, "badSubtype", 5)
      .AddType(3, "badKind");
}

}  // namespace orlet::test
