/*
 * Turns the text of one JSON object into a tree of payloads and answers lookups on it. A
 * recursive-descent parser moves a single cursor forward over the text: ParseObject files strings
 * and numbers as text, nested objects as payloads of their own, and for other values just the key.
 * A failure at any depth is passed up to Parse, which drops the half-built tree, so callers see a
 * whole payload or an empty one. Find and Has then read the maps, and AddObject extends them by
 * hand.
 */
#include "source/platform/ios/notification_payload.h"

#include <cstdlib>
#include <cstring>

namespace {

// The outermost object is depth 0 and depth 16 is still accepted. The limit bounds the recursion,
// and with it the stack that nested input can use.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxPayloadBytes = 64 * 1024;

// Takes one whole code point; the caller joins surrogate pairs first. For example 0xE9 becomes the
// two bytes 0xC3 0xA9.
void AppendUtf8(std::string* out, unsigned codePoint) {
  if (codePoint < 0x80) {
    *out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out += static_cast<char>(0xC0 | (codePoint >> 6));
    *out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out += static_cast<char>(0xE0 | (codePoint >> 12));
    *out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (codePoint >> 18));
    *out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

// Stays outside the unnamed namespace because the payload's friend declaration names a global
// class; moved inside, it would lose access to the private maps.
class PayloadParser {
 public:
  explicit PayloadParser(const std::string& text) : m_text(text) {}

  bool ParseDocument(NotificationPayload* out) {
    SkipBlanks();
    if (!ParseObject(out, 0)) {
      return false;
    }
    // Blanks may follow the closing brace, but anything else there makes the whole document fail.
    SkipBlanks();
    return m_at == m_text.size();
  }

 private:
  void SkipBlanks() {
    while (m_at < m_text.size() &&
           (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
      ++m_at;
    }
  }
  // Blanks are passed over even when the character does not match, so a failed Take can still move
  // the cursor, though never past a token.
  bool Take(char c) {
    SkipBlanks();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }
  bool ParseHex4(unsigned* value) {
    // One length check covers all four digits, so the loop can index without testing again.
    if (m_at + 4 > m_text.size()) {
      return false;
    }
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_text[m_at++];
      *value <<= 4;
      if (c >= '0' && c <= '9') {
        *value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        *value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        *value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }
  bool ParseString(std::string* out) {
    if (!Take('"')) {
      return false;
    }
    out->clear();
    while (m_at < m_text.size()) {
      const char c = m_text[m_at++];
      if (c == '"') {
        return true;
      }
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      }
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (m_at >= m_text.size()) {
        return false;
      }
      const char escape = m_text[m_at++];
      switch (escape) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!ParseHex4(&code)) {
            return false;
          }
          // A high surrogate is valid only with an escaped low one right behind it. D83D then DE00
          // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (code >= 0xD800 && code < 0xDC00) {
            unsigned low = 0;
            if (m_at + 2 > m_text.size() || m_text[m_at] != '\\' || m_text[m_at + 1] != 'u') {
              return false;
            }
            m_at += 2;
            if (!ParseHex4(&low) || low < 0xDC00 || low >= 0xE000) {
              return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            return false;
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool ParseNumber(std::string* out) {
    const size_t start = m_at;
    while (m_at < m_text.size() && (std::strchr("+-.eE", m_text[m_at]) != nullptr ||
                                    (m_text[m_at] >= '0' && m_text[m_at] <= '9'))) {
      ++m_at;
    }
    if (m_at == start) {
      return false;
    }
    *out = m_text.substr(start, m_at - start);
    char* end = nullptr;
    // The scan above accepts the characters in any order; strtod decides whether they form a
    // number. For "1-2" it stops at the minus sign, so the text is refused. The converted value is
    // dropped and the text kept as written.
    std::strtod(out->c_str(), &end);
    return end != nullptr && *end == '\0';
  }
  bool ParseWord(const char* word) {
    const size_t length = std::strlen(word);
    // Callers have checked that the cursor is inside the text, which compare needs, as it throws
    // for a start past the end. In "truex" the word matches and the x fails at the caller's next
    // Take.
    if (m_text.compare(m_at, length, word) != 0) {
      return false;
    }
    m_at += length;
    return true;
  }
  // A value the payload does not keep (array, boolean, null); checked all the same.
  bool SkipValue(int depth) {
    SkipBlanks();
    if (depth > kMaxDepth || m_at >= m_text.size()) {
      return false;
    }
    const char c = m_text[m_at];
    std::string ignored;
    if (c == '"') {
      return ParseString(&ignored);
    }
    if (c == '{') {
      // Parsed into a throwaway payload so that objects inside arrays meet the same rules as kept
      // ones.
      NotificationPayload nested;
      return ParseObject(&nested, depth + 1);
    }
    if (c == '[') {
      ++m_at;
      if (Take(']')) {
        return true;
      }
      // A comma must be followed by another value, so "[1,]" fails: the bracket cannot start one.
      do {
        if (!SkipValue(depth + 1)) {
          return false;
        }
      } while (Take(','));
      return Take(']');
    }
    if (c == 't') {
      return ParseWord("true");
    }
    if (c == 'f') {
      return ParseWord("false");
    }
    if (c == 'n') {
      return ParseWord("null");
    }
    return ParseNumber(&ignored);
  }
  bool ParseObject(NotificationPayload* out, int depth) {
    if (depth > kMaxDepth || !Take('{')) {
      return false;
    }
    if (Take('}')) {
      return true;
    }
    do {
      std::string key;
      if (!ParseString(&key) || !Take(':')) {
        return false;
      }
      SkipBlanks();
      if (m_at >= m_text.size()) {
        return false;
      }
      const char c = m_text[m_at];
      if (c == '"') {
        std::string value;
        if (!ParseString(&value)) {
          return false;
        }
        // A repeated key of the same kind replaces the earlier value. Strings and objects live in
        // separate maps, so one key can be present in both.
        out->m_values[key] = value;
      } else if (c == '{') {
        auto nested = std::make_shared<NotificationPayload>();
        if (!ParseObject(nested.get(), depth + 1)) {
          return false;
        }
        out->m_objects[key] = nested;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        std::string number;
        if (!ParseNumber(&number)) {
          return false;
        }
        out->m_values[key] = number;
      } else {
        if (!SkipValue(depth + 1)) {
          return false;
        }
        out->m_otherKeys.push_back(key);
      }
    } while (Take(','));
    return Take('}');
  }

  const std::string& m_text;
  size_t m_at = 0;
};

bool NotificationPayload::Parse(const std::string& json) {
  *this = NotificationPayload();
  if (json.size() > kMaxPayloadBytes) {
    return false;
  }
  // Filled apart from this object, so a failure halfway leaves the payload empty as reset above.
  NotificationPayload parsed;
  PayloadParser parser(json);
  if (!parser.ParseDocument(&parsed)) {
    return false;
  }
  *this = std::move(parsed);
  return true;
}

// Every key but the last must name an object, and the last a string or number. If "alert" is a
// plain string, the path "aps", "alert", "body" gives null, as does an empty path. The pointer
// refers into the payload's own map, so it must not be used after the payload is parsed again or
// destroyed.
const std::string* NotificationPayload::Find(std::initializer_list<const char*> path) const {
  const NotificationPayload* level = this;
  size_t index = 0;
  for (const char* key : path) {
    const bool last = ++index == path.size();
    if (last) {
      auto found = level->m_values.find(key);
      return found == level->m_values.end() ? nullptr : &found->second;
    }
    auto nested = level->m_objects.find(key);
    if (nested == level->m_objects.end()) {
      return nullptr;
    }
    level = nested->second.get();
  }
  return nullptr;
}

bool NotificationPayload::Has(const char* key) const {
  for (const std::string& other : m_otherKeys) {
    if (other == key) {
      return true;
    }
  }
  return m_values.count(key) != 0 || m_objects.count(key) != 0;
}

NotificationPayload& NotificationPayload::AddObject(const std::string& key) {
  auto& slot = m_objects[key];
  // A new key starts with a null pointer, which must be filled at once because Find follows nested
  // pointers unchecked. An existing object is returned as it is. Copies of a payload share their
  // nested objects, so a change made through one shows in the other.
  if (!slot) {
    slot = std::make_shared<NotificationPayload>();
  }
  return *slot;
}
