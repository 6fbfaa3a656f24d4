#pragma once

// The engine's JSON writer for debug descriptions: members and values written straight to a text
// stream, with a stack of open objects and arrays. Every member write returns -1 (writing nothing)
// when no object or array is open, else 0. Keys and texts are escaped; non-finite floats are null.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace wux {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  // "{" or "[" at the top or as an element of the enclosing array (after a comma when it already
  // has one). Inside an object a container needs its name: without one it is -1 and the stream
  // fails, as for a member without a name, so the text never becomes {"a":1,{}}.
  int BeginObject();
  int BeginArray();
  // A member `key` holding a new object or array.
  int BeginObject(const char* key);
  int BeginArray(const char* key);
  // Closes the innermost scope; -1 when none is open.
  int End();

  int WriteFloat(const char* key, const float* value);
  int WriteInt(const char* key, const int32_t* value);
  int WriteUInt(const char* key, const uint32_t* value);
  int WriteBool(const char* key, const uint8_t* value);
  // A null text writes an empty string and marks the stream failed.
  int WriteString(const char* key, const char* const* value);
  // A null key or text marks the stream failed and writes nothing for it.
  int WriteStringValue(const char* key, const char* text);
  int WriteStdString(const char* key, const std::string& value);
  // The float in quotes ("20"), or null when it is not finite.
  int WriteQuotedFloat(const char* key, float value);
  // An array of three floats, each as WriteFloat writes it.
  int WriteFloatTriple(const char* key, const float* values);
  // `json` as it is: a JSON value the caller made (a null text marks the stream failed).
  int WriteRaw(const char* key, const char* json);

  // The decoders' members, written without escaping: "key":"text". A null key or text marks the
  // stream failed and writes nothing.
  int WriteText(const char* key, const char* text);
  // "key":value, the 16-bit value as a signed decimal number.
  int WriteShort(const char* key, const int16_t* value);
  // "key":"characters", the characters as they are (a counted string, not zero-terminated).
  int WriteEngineString(const char* key, std::string_view value);

  int Depth() const { return static_cast<int>(scopes_.size()); }

 private:
  struct Scope {
    bool first;
    bool array;
  };
  int Begin(char open, bool array);
  // Writes the separator and the key; -1 without an open scope.
  int BeginMember(const char* key);
  // Writes the separator and the key unescaped; -1 without an open scope.
  int BeginPlainMember(const char* key);
  void WriteEscaped(const char* text);

  std::ostream& out_;
  std::vector<Scope> scopes_;
};

}  // namespace wux
