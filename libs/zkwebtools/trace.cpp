/*
 * Builds the JSON record of one transfer. Begin reads the effective URL and the timings from the
 * curl handle and lets BeginWith reset the record and fill in the request; AddResponse may then
 * add the answer, and Finish serializes the result. A record that was never begun stays null,
 * which AddResponse leaves alone and Finish writes as null. URLs and request data pass through
 * RedactParameters and response headers through IsSecretHeader before they are stored.
 */
#include "libs/zkwebtools/trace.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/records.h"

namespace zkwebtools {
namespace {

// Matched with exact case and as whole names; a new entry takes effect in URLs and request data
// alike.
constexpr const char* kSecretParameters[] = {"access_token", "password", "refresh_token", "secret", "transfer_code"};
// Must be written in lower case, because EqualsNoCase lowers only the header name it is given, not
// the entry.
constexpr const char* kSecretHeaders[] = {"authorization", "cookie", "set-cookie"};
constexpr char kRedacted[] = "***";

const char* MethodName(int32_t method) {
  switch (method) {
    case 1: return "GET";
    case 2: return "POST";
    case 3: return "HEAD";
    case 4: return "DELETE";
    default: return "OTHER";
  }
}

bool EqualsNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != b[i]) return false;
  }
  return true;
}

bool IsTextType(const std::string& type) {
  // Compares prefixes, so a type with parameters such as "application/json; charset=utf-8" still
  // counts as text.
  return type.compare(0, 4, "text") == 0 || type.compare(0, 16, "application/json") == 0;
}

double TimeOf(CURL* easy, CURLINFO info) {
  double seconds = 0;
  // A timing curl cannot give becomes 0, so the member is present in the record either way.
  if (curl_easy_getinfo(easy, info, &seconds) != CURLE_OK) seconds = 0;
  return seconds;
}

}  // namespace

// Copies the text character by character and swaps the value of a listed parameter for the mark.
// In "/p?access_token=t0k&x=1" the name follows "?", so "access_token=***" is written, the scan
// skips "t0k" and goes on copying from "&x=1".
std::string RedactParameters(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool atStart = i == 0 || text[i - 1] == '&' || text[i - 1] == '?' || text[i - 1] == ';';
    bool replaced = false;
    if (atStart) {
      for (const char* name : kSecretParameters) {
        const size_t n = std::strlen(name);
        // Requiring "=" right after the name keeps longer names that merely begin with a listed
        // one, such as "secretary=1", unchanged.
        if (text.compare(i, n, name) == 0 && i + n < text.size() && text[i + n] == '=') {
          out.append(name).append("=").append(kRedacted);
          i += n + 1;
          while (i < text.size() && text[i] != '&' && text[i] != '#' && text[i] != ';') ++i;
          replaced = true;
          break;
        }
      }
    }
    // The separator that ended a value is copied here on the next pass, and the character after it
    // can then start another parameter.
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

bool IsSecretHeader(const std::string& name) {
  for (const char* secret : kSecretHeaders) {
    if (EqualsNoCase(name, secret)) return true;
  }
  return false;
}

void AddUrlMembers(const std::string& url, Json::Value* request) {
  size_t schemeLength = 0;
  // Tested before "http", which is also a prefix of every https URL. The lengths 8 and 7 cover the
  // scheme together with "://".
  if (url.compare(0, 5, "https") == 0) {
    (*request)["protocol"] = "HTTPS";
    schemeLength = 8;
  } else if (url.compare(0, 4, "http") == 0) {
    (*request)["protocol"] = "HTTP";
    schemeLength = 7;
  } else {
    (*request)["protocol"] = "UNKNOWN";
    return;
  }
  // A text such as "http:" is shorter than its scheme length, and substr would throw
  // std::out_of_range for a start beyond the end.
  if (url.size() < schemeLength) return;
  const size_t slash = url.find('/', schemeLength);
  const size_t authorityEnd = slash == std::string::npos ? url.size() : slash;
  if (slash != std::string::npos) {
    (*request)["path"] = RedactParameters(url.substr(slash));
    (*request)["authority_port"] = url.substr(schemeLength, slash - schemeLength);
  }
  const size_t colon = url.find(':', schemeLength);
  if (colon != std::string::npos && colon < authorityEnd) {
    (*request)["port"] = static_cast<Json::Int>(std::strtol(url.c_str() + colon + 1, nullptr, 10));
    (*request)["authority"] = url.substr(schemeLength, colon - schemeLength);
  } else {
    (*request)["authority"] = url.substr(schemeLength, authorityEnd - schemeLength);
  }
}

void TraceRecord::BeginWith(const char* effectiveUrl, const TraceRequest& request, int64_t timestamp) {
  // Drops whatever an earlier transfer left, so Begin must add its timings after this call and not
  // before.
  root_ = Json::Value(Json::objectValue);
  root_["timestamp"] = std::to_string(timestamp);
  root_["zkwebtools_instance"] = request.instanceName;
  Json::Value& requestMembers = root_["request"];
  requestMembers["method"] = MethodName(request.method);
  if (effectiveUrl != nullptr) {
    const std::string url(effectiveUrl);
    AddUrlMembers(url, &requestMembers);
    requestMembers["effective_url"] = RedactParameters(url);
  }
  requestMembers["data"] = RedactParameters(request.data);
}

void TraceRecord::Begin(CURL* easy, const TraceRequest& request, int64_t timestamp) {
  char* effectiveUrl = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl) != CURLE_OK) effectiveUrl = nullptr;
  BeginWith(effectiveUrl, request, timestamp);
  Json::Value& timing = root_["timing"];
  timing["unit"] = "s";
  timing["namelookup"] = TimeOf(easy, CURLINFO_NAMELOOKUP_TIME);
  timing["connect"] = TimeOf(easy, CURLINFO_CONNECT_TIME);
  timing["app_connect"] = TimeOf(easy, CURLINFO_APPCONNECT_TIME);
  const double preTransfer = TimeOf(easy, CURLINFO_PRETRANSFER_TIME);
  const double startTransfer = TimeOf(easy, CURLINFO_STARTTRANSFER_TIME);
  timing["pre_transfer"] = preTransfer;
  timing["start_transfer"] = startTransfer;
  // The time between being ready to transfer and the first byte received: 0.05 and 0.25 give 0.2
  // seconds.
  timing["wait_transfer"] = startTransfer - preTransfer;
  timing["total"] = TimeOf(easy, CURLINFO_TOTAL_TIME);
  timing["redirect"] = TimeOf(easy, CURLINFO_REDIRECT_TIME);
}

void TraceRecord::AddResponse(const ResponseRecord& response, bool hadHeaderLines) {
  // Indexing a null value would turn it into an object, and an untraced transfer would then no
  // longer give the null record.
  if (root_.isNull()) return;
  Json::Value& members = root_["response"];
  if (hadHeaderLines) {
    Json::Value& headers = members["headers"];
    // Made an object explicitly so that an empty set of fields is written as {} and not as null.
    headers = Json::Value(Json::objectValue);
    for (const auto& [name, value] : response.headerFields) {
      const std::string key = ToStdString(name);
      headers[key] = IsSecretHeader(key) ? std::string(kRedacted) : ToStdString(value);
    }
  }
  members["code"] = response.statusCode;
  auto type = response.headerFields.find("Content-type");
  // Without a content type the record ends with the status code; neither the body nor its size is
  // stored.
  if (type == response.headerFields.end()) return;
  const std::string body(reinterpret_cast<const char*>(response.body.GetData()), response.body.GetSize());
  // The boundary is 400: a 399 answer gets data and data_size, while a 400 answer gets only
  // error_msg, and that only when its type is text.
  if (response.statusCode < 400) {
    members["data"] = IsTextType(ToStdString(type->second)) ? body : std::string("Data omitted due to content-type");
    members["data_size"] = static_cast<Json::UInt>(response.body.GetSize());
  } else if (IsTextType(ToStdString(type->second))) {
    members["error_msg"] = body;
  }
}

std::string TraceRecord::Finish() const {
  JsonWriter writer;
  writer.SetValue(root_);
  return writer.ToString();
}

}  // namespace zkwebtools
