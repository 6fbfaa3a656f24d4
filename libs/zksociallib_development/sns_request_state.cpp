/*
 * Packs a request's parameters into a byte stream and takes them out again in the order they were
 * written. Writers put a tag before each value, and the stream has one position for both
 * directions, so reading has to begin with `beginReadParams`, which rewinds. The value readers do
 * not check tags: the caller consumes the tag with `readIntParam`, then calls the reader that
 * fits. A value cut short moves the position to the end, so later reads come back empty as well.
 */
#include "libs/zksociallib_development/sns_request_state.h"

namespace sociallib {

uint32_t SNSRequestState::s_nextId = 0;

const std::string& SNSUserData::getField(const std::string& key) const {
  // Static, so the reference returned for an absent key stays valid after the call.
  static const std::string kEmpty;
  const auto found = m_fields.find(key);
  return found != m_fields.end() ? found->second : kEmpty;
}

SNSRequestState::SNSRequestState(int32_t sns, SNSRequestHandler handler, int32_t requestType, int32_t resultType,
                                 int32_t status)
    : m_id(static_cast<int32_t>(s_nextId++)),
      m_status(status),
      m_requestType(requestType),
      m_resultType(resultType),
      m_sns(sns),
      m_handler(handler) {}

SNSRequestState::~SNSRequestState() = default;

namespace {

void WriteInt(CDynamicMemoryStream& stream, int32_t value) {
  // Unsigned bits make the shifts independent of the sign. The lowest byte goes first, so
  // 0x01020304 is written as 04 03 02 01 on any machine.
  const uint32_t bits = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  stream.write(bytes, 4);
}

int32_t Remaining(const CDynamicMemoryStream& stream) { return stream.size() - stream.position(); }

// Steps to the end of the written bytes: what a value cut short leaves behind.
void SkipToEnd(CDynamicMemoryStream& stream) { stream.seek(1, 0); }

uint32_t ReadInt(CDynamicMemoryStream& stream) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (Remaining(stream) < 4) {
    SkipToEnd(stream);
    return 0;
  }
  stream.read(bytes, 4);
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

void SNSRequestState::beginWriteParams(int32_t count) { WriteInt(m_params, count); }

void SNSRequestState::writeStringParam(const std::string& text) {
  // The text "ab" takes 8 bytes in all: 4 for the tag, 2 for the length and 2 for the characters.
  WriteInt(m_params, kTagText);
  m_params.writeString(text);
}

void SNSRequestState::writeStringArrayParam(const std::vector<std::string>& list) {
  WriteInt(m_params, kTagTextList);
  WriteInt(m_params, static_cast<int32_t>(list.size()));
  for (const std::string& text : list) m_params.writeString(text);
}

void SNSRequestState::writeIntParam(int32_t value) {
  WriteInt(m_params, kTagInteger);
  WriteInt(m_params, value);
}

void SNSRequestState::writeBoolParam(bool value) {
  WriteInt(m_params, kTagBool);
  const uint8_t byte = value ? 1 : 0;
  m_params.write(&byte, 1);
}

int32_t SNSRequestState::beginReadParams() {
  m_params.seek(0, 0);
  return static_cast<int32_t>(ReadInt(m_params));
}

int32_t SNSRequestState::readIntParam() { return static_cast<int32_t>(ReadInt(m_params)); }
uint32_t SNSRequestState::readUIntParam() { return ReadInt(m_params); }
// An integer parameter holds 32 bits, so the upper half of this result is 0: a written -1 comes
// back as 4294967295.
uint64_t SNSRequestState::readULongParam() { return ReadInt(m_params); }
int32_t SNSRequestState::readInt32Param() { return static_cast<int32_t>(ReadInt(m_params)); }

namespace {

// One text when its length and all its bytes are present; otherwise none, at the stream's end.
bool ReadWholeText(CDynamicMemoryStream& stream, std::string& text) {
  text.clear();
  if (Remaining(stream) < 2) {
    SkipToEnd(stream);
    return false;
  }
  uint8_t prefix[2] = {0, 0};
  stream.read(prefix, 2);
  // The low byte comes first: 0x2C, 0x01 gives 44 + 256 = 300. Two bytes cannot express more than
  // 65535, which bounds the resize below.
  const int32_t length = prefix[0] | (prefix[1] << 8);
  if (length > Remaining(stream)) {
    SkipToEnd(stream);
    return false;
  }
  text.resize(static_cast<size_t>(length));
  if (length > 0) stream.read(text.data(), length);
  return true;
}

}  // namespace

std::string SNSRequestState::readStringParam() {
  std::string text;
  ReadWholeText(m_params, text);
  return text;
}

std::vector<std::string> SNSRequestState::readStringArrayParam() {
  std::vector<std::string> list;
  const uint32_t count = ReadInt(m_params);
  // The count is the stream's word only: the list grows with texts actually present, so a
  // claimed count never sizes anything.
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    // The failed read has left the stream at its end, so parameters after a broken list read as 0,
    // false or empty.
    if (!ReadWholeText(m_params, text)) break;
    list.push_back(std::move(text));
  }
  return list;
}

bool SNSRequestState::readBoolParam() {
  uint8_t byte = 0;
  if (Remaining(m_params) < 1) return false;
  m_params.read(&byte, 1);
  return byte != 0;
}

}  // namespace sociallib
