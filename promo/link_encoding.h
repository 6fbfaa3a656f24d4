#pragma once

// Promotion links: query templates whose capitalised placeholders are filled with device and
// game values, DES-ECB (PKCS#7) encryption under the 8-byte link key, base64 and the
// "data=" + text + "&enc=2" envelope.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace promo {

// Where a value comes from decides how it enters a query. Values of players and servers
// (account names, a ban type, a notification's source) are percent-encoded as UTF-8 except for
// letters, digits and "-._~"; the program's own values keep their bytes, except that bytes that
// would end or break a query parameter (blanks, '&', '=', '#', '+', '%', '?', control and
// non-ASCII bytes) are percent-encoded.
enum class ValueSource { Own, Outside };

struct Placeholder {
  std::string_view name;
  std::string value;
  ValueSource source = ValueSource::Own;
};

// Fills the template in one pass: at each position the first placeholder of the list (in the
// given order) that starts there is replaced, so a value's text is never scanned again, and an
// earlier name wins over a later one that overlaps it ("DEVICE_UDID" listed before "DEVICE").
std::string FillTemplate(std::string_view query, const std::vector<Placeholder>& values);

std::string PercentEncodeOutside(std::string_view text);
std::string EscapeOwnValue(std::string_view text);

// DES in ECB mode with PKCS#7 padding; the key's first 8 characters are the key bytes (a shorter
// key is padded with zero bytes). False (out emptied) when the key is empty or the cipher fails.
bool EncryptDesEcb(std::string_view key, std::string_view data, std::vector<uint8_t>* out);

// Standard base64 with '=' padding and no line breaks; empty for empty input.
std::string EncodeBase64(const std::vector<uint8_t>& bytes);

// "data=" + base64(DES(query)) + "&enc=2"; false when no key is set or encryption fails, in which
// case no link is made.
bool MakeEncryptedEnvelope(std::string_view key, std::string_view query, std::string* envelope);
// The base64 text alone.
bool EncryptAndEncode(std::string_view key, std::string_view query, std::string* text);

}  // namespace promo
