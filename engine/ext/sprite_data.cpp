/*
 * Turns the bytes of a sprite stream into flat arrays that refer to one another by index. Load
 * empties the object, lets Parse read the sections in their fixed order, and then lets
 * CheckIndices test the references. The check comes second because frame modules may name frames,
 * which are stored after them. Parse also works out the placement matrix of each frame module and
 * animation frame. A failure in either step empties the object again, so no half-filled sprite
 * remains.
 */
#include "engine/ext/sprite_data.h"

#include <cmath>
#include <set>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream.h"

namespace kovo {

namespace {

constexpr float kPi = 3.1415927f;

// Little-endian fields of a stream; the first short read marks the reader failed, and every
// later read answers 0.
class FieldReader {
 public:
  explicit FieldReader(stream::IStream& stream) : m_stream(stream) {}
  bool Failed() const { return m_failed; }
  // A position at or past the end counts as nothing left; a plain subtraction would wrap to a huge
  // number.
  uint64_t BytesLeft() const {
    const uint64_t size = m_stream.GetSize(), at = m_stream.Tell();
    return size > at ? size - at : 0;
  }
  // False (and the reader failed) when count records of minBytes each cannot fit in what is left.
  bool Fits(uint64_t count, uint64_t minBytes) {
    // Called before a section is resized, so a damaged count cannot cause a large allocation. The
    // product is 64-bit: 65535 records of 12 bytes cannot overflow it.
    if (count * minBytes > BytesLeft()) m_failed = true;
    return !m_failed;
  }
  uint8_t U8() {
    // The zero is what a failed reader answers, since Bytes then leaves the destination alone.
    uint8_t value = 0;
    Bytes(&value, 1);
    return value;
  }
  uint16_t U16() {
    uint8_t bytes[2] = {};
    Bytes(bytes, 2);
    // The low byte comes first: DF 05 gives 0x05DF, which is 1503, the magic.
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U32() {
    uint8_t bytes[4] = {};
    Bytes(bytes, 4);
    // Each byte is widened to unsigned before the shift; as a signed int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  String Name() {
    const uint8_t length = U8();
    if (length == 0 || m_failed) return String();
    // The length is one byte, so at most 255 characters arrive and the buffer cannot overflow.
    char text[256];
    Bytes(text, length);
    return m_failed ? String() : String(text, text + length);
  }
  void Skip(uint32_t count) {
    // Reads the bytes instead of seeking past them, so a stream that ends inside the gap is
    // noticed. Skipping 20 bytes takes a read of 16 and one of 4.
    uint8_t scratch[16];
    while (count > 0 && !m_failed) {
      const uint32_t step = count < sizeof(scratch) ? count : static_cast<uint32_t>(sizeof(scratch));
      Bytes(scratch, step);
      count -= step;
    }
  }

 private:
  void Bytes(void* destination, uint32_t count) {
    if (m_failed) return;
    if (m_stream.Read(destination, count) != static_cast<int32_t>(count)) m_failed = true;
  }

  stream::IStream& m_stream;
  bool m_failed = false;
};

// Registers names that occur once; a second occurrence removes the name for good.
class NameRegistrar {
 public:
  explicit NameRegistrar(SpriteData::NameMap& names) : m_names(names) {}
  void Add(const String& name, int32_t index) {
    if (name.IsEmpty() || m_ambiguous.count(name) != 0) return;
    // A name seen at 0, 3 and 5 is added, then erased and remembered as ambiguous, then ignored.
    // Without that memory the third occurrence would register it again.
    if (m_names.erase(name) != 0) {
      m_ambiguous.insert(name);
      return;
    }
    m_names.emplace(name, index);
  }

 private:
  SpriteData::NameMap& m_names;
  std::set<String, StringLessNoCaseFn> m_ambiguous;
};

// Scales first and then turns, without translation. With 90 degrees and scales 2 and 1, (1, 0)
// goes to (0, 2) and (0, 1) to (-1, 0), apart from rounding.
SpritePlacement TurnAndScale(float degrees, float scaleX, float scaleY) {
  const float theta = degrees * kPi / 180.0f;
  const float cosine = std::cos(theta), sine = std::sin(theta);
  SpritePlacement placement;
  placement.m[0] = cosine * scaleX;
  placement.m[1] = sine * scaleX;
  placement.m[3] = -sine * scaleY;
  placement.m[4] = cosine * scaleY;
  return placement;
}

}  // namespace

SpritePlacement SpritePlacement::Multiply(const SpritePlacement& first, const SpritePlacement& second) {
  SpritePlacement product;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += first.m[row * 3 + k] * second.m[k * 3 + column];
      // Points are row vectors, so the first placement stands on the left and its translation
      // passes through the second. A move by 10 in x followed by a scale of 2 gives a translation
      // of 20.
      product.m[row * 3 + column] = sum;
    }
  }
  return product;
}

int32_t SpriteData::Find(const NameMap& names, const String& name) {
  const auto found = names.find(name);
  return found == names.end() ? -1 : found->second;
}

void SpriteData::Clear() {
  m_modules = {};
  m_frameModules = {};
  m_frames = {};
  m_rectangles = {};
  m_animFrames = {};
  m_animations = {};
  m_imageNames = {};
  m_moduleNames = {};
  m_frameNames = {};
  m_animationNames = {};
}

bool SpriteData::Load(stream::IStream& stream, const char* name) {
  MemTagPush();
  MemTagSet("Sprite Data");
  // Needed before parsing too: image names are appended, and optional fields that the stream lacks
  // keep whatever the records already hold.
  Clear();
  const bool loaded = Parse(stream, name) && CheckIndices(name);
  if (!loaded) Clear();
  MemTagPop();
  return loaded;
}

bool SpriteData::Parse(stream::IStream& stream, const char* name) {
  FieldReader in(stream);
  if (in.U16() != kMagic || in.Failed()) {
    log::RefuseDataFile(name, "is no sprite the game can use (not a sprite file)");
    return false;
  }
  const uint32_t flags1 = in.U32();
  // Without the second flag word all its options are off, and the next field follows at once.
  const uint32_t flags2 = (flags1 & kHasFlags2) != 0 ? in.U32() : 0;
  const bool hasRectangles = (flags1 & kHasRectangles) != 0;

  if ((flags2 & kImageNames) != 0) {
    const uint16_t count = in.U16();
    if (!in.Fits(count, 1)) return false;
    for (uint16_t i = 0; i < count; ++i) m_imageNames.push_back(in.Name());
  } else {
    // Without stored names the list still has one entry, an empty name.
    m_imageNames.emplace_back();
  }

  {
    const uint16_t count = in.U16();
    // The least a module takes: type 1, x 2 and y 2 bytes. Sizes and names are optional and so are
    // not counted.
    if (!in.Fits(count, 5)) return false;
    m_modules.resize(count);
    NameRegistrar names(m_moduleNames);
    for (uint16_t i = 0; i < count; ++i) {
      Module& module = m_modules[i];
      module.type = in.U8();
      module.x = in.U16();
      module.y = in.U16();
      // These records carry no width and height in the stream; reading them anyway would shift
      // everything that follows.
      if (module.type != kNoSizeModule) {
        module.width = in.U16();
        module.height = in.U16();
      }
      if ((flags2 & kModuleNames) != 0) names.Add(in.Name(), i);
    }
  }

  {
    const uint16_t count = in.U16();
    if (!in.Fits(count, 7)) return false;
    m_frameModules.resize(count);
    for (FrameModule& record : m_frameModules) {
      record.index = in.S16();
      record.x = in.S16();
      record.y = in.S16();
      record.flags = in.U8();
      // Scales are percentages, so 100 means unchanged.
      float rotation = 0, scaleX = 100, scaleY = 100;
      if ((flags2 & kFrameModuleTransforms) != 0) {
        rotation = in.S16();
        scaleX = in.S16();
        scaleY = in.S16();
        if ((flags2 & kExtraTransformValues) != 0) in.Skip(4);
      }
      // Centring uses the indexed module's size; a frame reference without such a module has none.
      int32_t halfWidth = 0, halfHeight = 0, height = 0;
      // CheckIndices has not run yet, so the index must be tested here before it is used.
      if (record.index >= 0 && static_cast<size_t>(record.index) < m_modules.size()) {
        const Module& module = m_modules[static_cast<size_t>(record.index)];
        halfWidth = module.width / 2;
        halfHeight = module.height / 2;
        height = module.height;
      }
      float x = record.x;
      // The quarter turn replaces a stored rotation. The shift by the height goes into the
      // placement, while record.x keeps the stored value.
      if ((record.flags & kQuarterTurn) != 0) {
        rotation = 90;
        x += static_cast<float>(height);
      }
      // Mirroring negates the scale, so a stored scale of -100 with its mirror flag becomes 100
      // again.
      if ((record.flags & kMirrorX) != 0) scaleX = -scaleX;
      if ((record.flags & kMirrorY) != 0) scaleY = -scaleY;
      record.placement = TurnAndScale(rotation, scaleX / 100.0f, scaleY / 100.0f);
      float* m = record.placement.m;
      const float cx = static_cast<float>(halfWidth), cy = static_cast<float>(halfHeight);
      // Chooses the translation so that turning and scaling happen about the module's centre. For
      // width 20, x 5 and a scale of 200% without rotation it is 5 + 10 - 20 = -5: the module
      // spans -5 to 35 and its centre stays at 15.
      m[6] = x + cx - (m[0] * cx + m[3] * cy);
      m[7] = record.y + cy - (m[1] * cx + m[4] * cy);
    }
  }

  if (hasRectangles) {
    const uint16_t count = in.U16();
    if (!in.Fits(count, 8)) return false;
    m_rectangles.resize(count);
    for (Rectangle& rectangle : m_rectangles) {
      rectangle.x = in.S16();
      rectangle.y = in.S16();
      rectangle.width = in.U16();
      rectangle.height = in.U16();
    }
  }

  {
    const uint16_t count = in.U16();
    // Four bytes of each record plus eight from the block that follows all the records.
    if (!in.Fits(count, 4 + 8)) return false;
    m_frames.resize(count);
    NameRegistrar names(m_frameNames);
    uint32_t rectangleSum = 0;
    for (uint16_t i = 0; i < count; ++i) {
      Frame& frame = m_frames[i];
      frame.moduleCount = in.U8();
      in.Skip(1);
      frame.firstModule = in.U16();
      if (hasRectangles) {
        frame.rectangleCount = in.U8();
        // The stream gives just the counts, and each first index is the running sum: counts 2, 0,
        // 3 start at 0, 2, 2. Testing before the cast keeps the sum within the 16-bit section
        // count, so the cast loses nothing.
        if (rectangleSum + frame.rectangleCount > m_rectangles.size()) {
          log::Print("Sprite %s: frame %u's rectangles pass the rectangle count", name, i);
          return false;
        }
        frame.firstRectangle = static_cast<uint16_t>(rectangleSum);
        rectangleSum += frame.rectangleCount;
      }
      if ((flags2 & kFrameAndAnimNames) != 0) names.Add(in.Name(), i);
    }
    in.Skip(8u * count);
  }

  {
    const uint16_t count = in.U16();
    if (!in.Fits(count, 7)) return false;
    m_animFrames.resize(count);
    for (AnimFrame& record : m_animFrames) {
      record.frame = in.U8();
      record.duration = in.U8();
      record.x = in.S16();
      record.y = in.S16();
      record.flags = in.U8();
      float rotation = 0, scaleX = 100, scaleY = 100;
      if ((flags2 & kAnimFrameTransforms) != 0) {
        rotation = in.S16();
        scaleX = in.S16();
        scaleY = in.S16();
        if ((flags2 & kExtraTransformValues) != 0) {
          // Stored in tenths: 15 becomes 1.5. The values are present only together with the
          // transforms.
          record.a = in.S16() / 10.0f;
          record.b = in.S16() / 10.0f;
        }
      }
      record.placement = TurnAndScale(rotation, scaleX / 100.0f, scaleY / 100.0f);
      // Unlike a frame module, an animation frame turns about its origin, and its flags are stored
      // without changing the placement.
      record.placement.m[6] = record.x;
      record.placement.m[7] = record.y;
    }
  }

  {
    const uint16_t count = in.U16();
    if (!in.Fits(count, 4)) return false;
    m_animations.resize(count);
    NameRegistrar names(m_animationNames);
    for (uint16_t i = 0; i < count; ++i) {
      Animation& animation = m_animations[i];
      animation.frameCount = in.U8();
      in.Skip(1);
      animation.firstFrame = in.U16();
      if ((flags2 & kFrameAndAnimNames) != 0) names.Add(in.Name(), i);
    }
  }

  // After a short read the loops run on with zeros, so success must not be reported before this
  // test.
  if (in.Failed()) {
    log::RefuseDataFile(name, "is no sprite the game can use (cut short)");
    return false;
  }
  return true;
}

bool SpriteData::CheckIndices(const char* name) {
  for (size_t i = 0; i < m_frameModules.size(); ++i) {
    const FrameModule& record = m_frameModules[i];
    // The flag decides which section the index counts in.
    const size_t limit = (record.flags & kNestedFrame) != 0 ? m_frames.size() : m_modules.size();
    if (record.index < 0 || static_cast<size_t>(record.index) >= limit) {
      log::Print("Sprite %s: frame module %zu names index %d outside its section", name, i, record.index);
      return false;
    }
  }
  for (size_t i = 0; i < m_frames.size(); ++i) {
    // Added as size_t, so the sum cannot wrap at 16 bits. A range may end exactly at the section's
    // end, and an empty frame may start there.
    if (static_cast<size_t>(m_frames[i].firstModule) + m_frames[i].moduleCount > m_frameModules.size()) {
      log::Print("Sprite %s: frame %zu's modules pass the frame-module count", name, i);
      return false;
    }
  }
  for (size_t i = 0; i < m_animFrames.size(); ++i) {
    if (m_animFrames[i].frame >= m_frames.size()) {
      log::Print("Sprite %s: animation frame %zu names frame %u", name, i, m_animFrames[i].frame);
      return false;
    }
  }
  for (size_t i = 0; i < m_animations.size(); ++i) {
    if (static_cast<size_t>(m_animations[i].firstFrame) + m_animations[i].frameCount > m_animFrames.size()) {
      log::Print("Sprite %s: animation %zu's frames pass the animation-frame count", name, i);
      return false;
    }
  }

  // Nested frames must not contain themselves: a depth-first walk with three colours.
  enum : uint8_t { kUnvisited, kOnPath, kDone };
  // The walk keeps its own stack, so deep nesting does not use up the call stack. Meeting a
  // finished frame again is fine: 0 may hold 1 and 2 that both hold 3. Meeting one still on the
  // path, as in 0, 1, 0, is a cycle.
  std::vector<uint8_t> state(m_frames.size(), kUnvisited);
  std::vector<std::pair<size_t, size_t>> path;  // frame, next frame module to look at
  for (size_t root = 0; root < m_frames.size(); ++root) {
    if (state[root] != kUnvisited) continue;
    state[root] = kOnPath;
    path.emplace_back(root, 0);
    while (!path.empty()) {
      auto& [frameIndex, next] = path.back();
      const Frame& frame = m_frames[frameIndex];
      if (next == frame.moduleCount) {
        state[frameIndex] = kDone;
        path.pop_back();
        continue;
      }
      // The position is advanced in the path entry itself, so the walk resumes after this module
      // once the child is done.
      const FrameModule& record = m_frameModules[frame.firstModule + next++];
      if ((record.flags & kNestedFrame) == 0) continue;
      const size_t child = static_cast<size_t>(record.index);
      if (state[child] == kOnPath) {
        log::Print("Sprite %s: frame %zu contains itself", name, child);
        return false;
      }
      if (state[child] == kUnvisited) {
        state[child] = kOnPath;
        // May move the path's storage, so frameIndex and next must not be used after it.
        path.emplace_back(child, 0);
      }
    }
  }

  // Animation lengths need the checked ranges.
  for (Animation& animation : m_animations) {
    animation.length = 0;
    for (uint32_t k = 0; k < animation.frameCount; ++k) {
      // At most 255 frames of 255 each, 65025, so the sum fits easily.
      animation.length += m_animFrames[animation.firstFrame + k].duration;
    }
  }
  return true;
}

}  // namespace kovo
