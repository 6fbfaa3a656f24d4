#include "promo/link_encoding.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>

#include "engine/core/codecs.h"
#include "host/host_log.h"

namespace promo {
namespace {

constexpr size_t kDesKeyBytes = 8;
constexpr size_t kDesBlockBytes = 8;

// Single DES lives in OpenSSL's legacy provider; a private library context holds it so that the
// rest of the process keeps the default provider alone.
class LegacyDes {
 public:
  LegacyDes() {
    m_context = OSSL_LIB_CTX_new();
    if (m_context == nullptr) return;
    m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
    m_default = OSSL_PROVIDER_load(m_context, "default");
    if (m_legacy != nullptr && m_default != nullptr) {
      m_cipher = EVP_CIPHER_fetch(m_context, "DES-ECB", nullptr);
    }
    if (m_cipher == nullptr) kovo::host::LogLine("promotion links: DES-ECB is not available (legacy provider)");
  }
  ~LegacyDes() {
    EVP_CIPHER_free(m_cipher);
    if (m_default != nullptr) OSSL_PROVIDER_unload(m_default);
    if (m_legacy != nullptr) OSSL_PROVIDER_unload(m_legacy);
    OSSL_LIB_CTX_free(m_context);
  }
  const EVP_CIPHER* Cipher() const { return m_cipher; }

 private:
  OSSL_LIB_CTX* m_context = nullptr;
  OSSL_PROVIDER* m_legacy = nullptr;
  OSSL_PROVIDER* m_default = nullptr;
  EVP_CIPHER* m_cipher = nullptr;
};

const LegacyDes& Des() {
  static LegacyDes des;
  return des;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendPercent(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool BreaksQuery(unsigned char c) {
  return c <= 0x20 || c >= 0x7f || c == '&' || c == '=' || c == '#' || c == '+' || c == '%' || c == '?';
}

}  // namespace

std::string PercentEncodeOutside(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out.push_back(ch);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string EscapeOwnValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (BreaksQuery(c)) {
      AppendPercent(out, c);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string FillTemplate(std::string_view query, const std::vector<Placeholder>& values) {
  std::vector<std::string> escaped;
  escaped.reserve(values.size());
  for (const Placeholder& placeholder : values) {
    escaped.push_back(placeholder.source == ValueSource::Outside ? PercentEncodeOutside(placeholder.value)
                                                                 : EscapeOwnValue(placeholder.value));
  }
  std::string out;
  out.reserve(query.size() + 64);
  size_t position = 0;
  while (position < query.size()) {
    bool replaced = false;
    for (size_t i = 0; i < values.size(); ++i) {
      std::string_view name = values[i].name;
      if (!name.empty() && query.compare(position, name.size(), name) == 0) {
        out += escaped[i];
        position += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(query[position++]);
  }
  return out;
}

bool EncryptDesEcb(std::string_view key, std::string_view data, std::vector<uint8_t>* out) {
  out->clear();
  const EVP_CIPHER* cipher = Des().Cipher();
  if (key.empty() || cipher == nullptr) return false;
  unsigned char keyBytes[kDesKeyBytes] = {};
  std::memcpy(keyBytes, key.data(), key.size() < kDesKeyBytes ? key.size() : kDesKeyBytes);

  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (context == nullptr) return false;
  out->resize(data.size() + kDesBlockBytes);
  int written = 0;
  int finalWritten = 0;
  bool ok = EVP_EncryptInit_ex2(context, cipher, keyBytes, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(context, 1) == 1 &&
            EVP_EncryptUpdate(context, out->data(), &written, reinterpret_cast<const unsigned char*>(data.data()),
                              static_cast<int>(data.size())) == 1 &&
            EVP_EncryptFinal_ex(context, out->data() + written, &finalWritten) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!ok) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(written) + static_cast<size_t>(finalWritten));
  return true;
}

std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return std::string();
  std::vector<char> text;
  kovo::Base64Encode(bytes.size(), bytes.data(), text);
  return std::string(text.begin(), text.end());
}

bool EncryptAndEncode(std::string_view key, std::string_view query, std::string* text) {
  std::vector<uint8_t> encrypted;
  if (!EncryptDesEcb(key, query, &encrypted)) return false;
  *text = EncodeBase64(encrypted);
  return true;
}

bool MakeEncryptedEnvelope(std::string_view key, std::string_view query, std::string* envelope) {
  std::string text;
  if (!EncryptAndEncode(key, query, &text)) return false;
  *envelope = "data=" + text + "&enc=2";
  return true;
}

}  // namespace promo
