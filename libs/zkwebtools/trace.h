#pragma once

// The request trace record: one JSON object per transfer of a connection made with `trace`,
// describing when it ended, what was asked, how long each phase took and what came back. Secrets
// (the values of "access_token", "password" and "refresh_token" parameters, and of the
// "Authorization", "Cookie" and "Set-Cookie" headers) are replaced by "***".

#include <json/json.h>

#include <cstdint>
#include <string>

typedef void CURL;

namespace zkwebtools {

struct ResponseRecord;

struct TraceRequest {
  int32_t method = 0;
  std::string data;
  std::string instanceName;
};

class TraceRecord {
 public:
  // Adds "timestamp", "zkwebtools_instance", "request" and "timing" from the finished transfer.
  void Begin(CURL* easy, const TraceRequest& request, int64_t timestamp);
  // The same from given parts: the effective URL (null when libcurl reports none) and the timings.
  void BeginWith(const char* effectiveUrl, const TraceRequest& request, int64_t timestamp);
  // Adds "response" by the status and the content type.
  void AddResponse(const ResponseRecord& response, bool hadHeaderLines);
  // The record as compact JSON text followed by LF ("null\n" for a record never begun).
  std::string Finish() const;

  Json::Value& GetValue() { return root_; }

 private:
  Json::Value root_;
};

// The members "protocol", "path", "authority_port", "port" and "authority" of an effective URL
// (the URL itself is not added).
void AddUrlMembers(const std::string& url, Json::Value* request);

// The text with the values of the secret parameters replaced by "***".
std::string RedactParameters(const std::string& text);
// Whether a header's value is a secret.
bool IsSecretHeader(const std::string& name);

}  // namespace zkwebtools
