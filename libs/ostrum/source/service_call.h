#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/service_request.h"

// The pieces every HTTP layer of the REST services shares: one HTTPS call record, and the raw
// answer handed to a caller as a C-heap buffer with a signed size.
namespace ostrum {

inline constexpr char kHttpsScheme[] = "https://";

// A new call record (the caller's reference) of an operation: method, path and parameter text.
inline ServiceRequest* MakeServiceRequest(const OstrumRequest* request, int32_t operationCode, int32_t method,
                                          std::string path, std::string query) {
  auto* record = new ServiceRequest(request);
  record->operationCode = operationCode;
  record->method = method;
  record->scheme = kHttpsScheme;
  record->path = std::move(path);
  record->query = std::move(query);
  return record;
}

// "access_token=" and the encoded token (nothing for an empty token).
inline std::string TokenParameter(const std::string& token) {
  std::string query;
  BaseServiceManager::AppendEncodedParams(query, "access_token=", token);
  return query;
}

// Sends and hands out the body (null and 0 when empty; the caller frees it).
inline int32_t SendForBody(BaseServiceManager& service, ServiceRequest* record, char** body, int32_t* size) {
  char* data = nullptr;
  uint32_t length = 0;
  const int32_t status = service.SendCompleteRequest(record, &data, &length);
  if (body != nullptr) {
    *body = data;
  } else {
    std::free(data);
  }
  if (size != nullptr) *size = static_cast<int32_t>(length);
  return status;
}

}  // namespace ostrum
