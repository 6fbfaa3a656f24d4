/*
 * Produces JSON text directly on the output stream, guided by a stack of open scopes that tells
 * whether a comma or a key is due and which bracket closes. The member writers first have the
 * separator and key written, then append the value. Trouble shows in two ways: a return of -1 when
 * no scope is open, and the stream's failbit for a missing name or text. Once failbit is set the
 * stream drops further output until its state is cleared, while the scope stack goes on changing,
 * so calls to End still pair up.
 */
#include "libs/wux1.1/src/wux_json_writer.h"

#include <cmath>
#include <cstdio>

namespace wux {

// Opens a nameless scope. In an array that already has an element, a '{' comes out as ",{"; at the
// top level no comma is written.
int JsonWriter::Begin(char open, bool array) {
  // Still opened inside an object, so that the caller's End closes this scope and not the object.
  const bool unnamed = !scopes_.empty() && !scopes_.back().array;
  if (unnamed) {
    out_.setstate(std::ios::failbit);
  } else if (!scopes_.empty()) {
    if (!scopes_.back().first) out_ << ',';
    scopes_.back().first = false;
  }
  out_ << open;
  scopes_.push_back(Scope{true, array});
  return unnamed ? -1 : 0;
}

int JsonWriter::BeginObject() { return Begin('{', false); }
int JsonWriter::BeginArray() { return Begin('[', true); }

int JsonWriter::BeginObject(const char* key) {
  // The new container counts as a member of the enclosing scope, so that scope's first flag must
  // be cleared before the new one is pushed on top.
  if (BeginMember(key) != 0) return -1;
  out_ << '{';
  scopes_.push_back(Scope{true, false});
  return 0;
}

int JsonWriter::BeginArray(const char* key) {
  if (BeginMember(key) != 0) return -1;
  out_ << '[';
  scopes_.push_back(Scope{true, true});
  return 0;
}

int JsonWriter::End() {
  if (scopes_.empty()) return -1;
  out_ << (scopes_.back().array ? ']' : '}');
  scopes_.pop_back();
  return 0;
}

void JsonWriter::WriteEscaped(const char* text) {
  out_ << '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    switch (*p) {
      case '"': out_ << "\\\""; break;
      case '\\': out_ << "\\\\"; break;
      case '\n': out_ << "\\n"; break;
      case '\r': out_ << "\\r"; break;
      case '\t': out_ << "\\t"; break;
      default:
        if (*p < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", *p);
          out_ << escaped;
        } else {
          out_ << *p;
        }
    }
  }
  out_ << '"';
}

int JsonWriter::BeginMember(const char* key) {
  if (scopes_.empty()) return -1;
  if (!scopes_.back().first) out_ << ',';
  scopes_.back().first = false;
  // Array elements have no name, so any key given is ignored.
  if (scopes_.back().array) return 0;
  if (!key) {
    out_.setstate(std::ios::failbit);
    // Returns 0 although the name is missing: the caller still writes its value, which the failed
    // stream discards.
    return 0;
  }
  WriteEscaped(key);
  out_ << ':';
  return 0;
}

int JsonWriter::WriteFloat(const char* key, const float* value) {
  if (BeginMember(key) != 0) return -1;
  // JSON has no notation for NaN or infinity.
  if (std::isfinite(*value)) {
    out_ << static_cast<double>(*value);
  } else {
    out_ << "null";
  }
  return 0;
}

int JsonWriter::WriteInt(const char* key, const int32_t* value) {
  if (BeginMember(key) != 0) return -1;
  out_ << *value;
  return 0;
}

int JsonWriter::WriteUInt(const char* key, const uint32_t* value) {
  if (BeginMember(key) != 0) return -1;
  out_ << *value;
  return 0;
}

int JsonWriter::WriteBool(const char* key, const uint8_t* value) {
  if (BeginMember(key) != 0) return -1;
  // Written as the number 1 or 0, not as true or false.
  out_ << (*value ? 1 : 0);
  return 0;
}

int JsonWriter::WriteString(const char* key, const char* const* value) {
  if (BeginMember(key) != 0) return -1;
  if (*value) {
    WriteEscaped(*value);
  } else {
    // The empty string must go out before failbit is set, or the stream would drop it.
    out_ << "\"\"";
    out_.setstate(std::ios::failbit);
  }
  return 0;
}

int JsonWriter::WriteStringValue(const char* key, const char* text) {
  if (BeginMember(key) != 0) return -1;
  if (text) {
    WriteEscaped(text);
  } else {
    out_.setstate(std::ios::failbit);
  }
  return 0;
}

int JsonWriter::WriteStdString(const char* key, const std::string& value) {
  // Passing c_str() ends the text at the first zero byte in the string.
  return WriteStringValue(key, value.c_str());
}

int JsonWriter::WriteQuotedFloat(const char* key, float value) {
  if (BeginMember(key) != 0) return -1;
  if (std::isfinite(value)) {
    out_ << '"' << static_cast<double>(value) << '"';
  } else {
    out_ << "null";
  }
  return 0;
}

int JsonWriter::WriteFloatTriple(const char* key, const float* values) {
  if (BeginMember(key) != 0) return -1;
  out_ << '[';
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out_ << ',';
    if (std::isfinite(values[i])) {
      out_ << static_cast<double>(values[i]);
    } else {
      out_ << "null";
    }
  }
  out_ << ']';
  return 0;
}

int JsonWriter::WriteRaw(const char* key, const char* json) {
  if (BeginMember(key) != 0) return -1;
  if (json) {
    out_ << json;
  } else {
    out_.setstate(std::ios::failbit);
  }
  return 0;
}

// Does not test key for null; its callers have done so before.
int JsonWriter::BeginPlainMember(const char* key) {
  if (scopes_.empty()) return -1;
  if (!scopes_.back().first) out_ << ',';
  scopes_.back().first = false;
  out_ << '"' << key << "\":";
  return 0;
}

int JsonWriter::WriteText(const char* key, const char* text) {
  if (scopes_.empty()) return -1;
  // Checked ahead of BeginPlainMember, so a refused member leaves neither a comma nor a key
  // behind.
  if (!key || !text) {
    out_.setstate(std::ios::failbit);
    return 0;
  }
  BeginPlainMember(key);
  out_ << '"' << text << '"';
  return 0;
}

int JsonWriter::WriteShort(const char* key, const int16_t* value) {
  if (scopes_.empty()) return -1;
  if (!key || !value) {
    out_.setstate(std::ios::failbit);
    return 0;
  }
  BeginPlainMember(key);
  out_ << static_cast<int>(*value);
  return 0;
}

int JsonWriter::WriteEngineString(const char* key, std::string_view value) {
  if (scopes_.empty()) return -1;
  if (!key) {
    out_.setstate(std::ios::failbit);
    return 0;
  }
  BeginPlainMember(key);
  out_ << '"' << value << '"';
  return 0;
}

}  // namespace wux
