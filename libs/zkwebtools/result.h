#pragma once

// The result codes of the HTTP task layer: 0 is success, every failure has the top bit set.

#include <cstdint>

namespace zkwebtools {

inline constexpr int32_t kResultOk = 0;
inline constexpr int32_t kErrorTransfer = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kErrorInvalidHandle = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t kErrorInvalidArgument = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t kErrorWrongState = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t kErrorRequestInUse = static_cast<int32_t>(0x80000004u);
inline constexpr int32_t kErrorOutOfMemory = static_cast<int32_t>(0x80000005u);
inline constexpr int32_t kErrorUnavailable = static_cast<int32_t>(0x80000006u);
inline constexpr int32_t kErrorNoWorkers = static_cast<int32_t>(0x80000007u);
// The transfer passed its deadline or stalled (nothing received for the stall limit); never the
// caller's own cancel, which is 0x80000012.
inline constexpr int32_t kErrorTimedOut = static_cast<int32_t>(0x80000008u);
inline constexpr int32_t kErrorNoWorkerAllowed = static_cast<int32_t>(0x80000009u);
inline constexpr int32_t kErrorConnectionIdSpace = static_cast<int32_t>(0x80000010u);
inline constexpr int32_t kErrorTaskNotFound = static_cast<int32_t>(0x80000011u);
inline constexpr int32_t kErrorCancelled = static_cast<int32_t>(0x80000012u);
inline constexpr int32_t kErrorQueueTimeout = static_cast<int32_t>(0x80000013u);
inline constexpr int32_t kErrorUnsupportedProtocol = static_cast<int32_t>(0x80000101u);
inline constexpr int32_t kErrorMalformedUrl = static_cast<int32_t>(0x80000102u);
inline constexpr int32_t kErrorTooManyRedirects = static_cast<int32_t>(0x80000103u);
inline constexpr int32_t kErrorResolveHost = static_cast<int32_t>(0x80000104u);
inline constexpr int32_t kErrorConnect = static_cast<int32_t>(0x80000105u);
inline constexpr int32_t kErrorTls = static_cast<int32_t>(0x80000106u);
// The answer breaks HTTP: a Content-Length that is not a number or does not fit in 63 bits (which
// would let a cut body pass as whole), or a reply the transfer library cannot read.
inline constexpr int32_t kErrorMalformedAnswer = static_cast<int32_t>(0x80000107u);
// A redirect would re-send the request's body to another origin (scheme, host or port).
inline constexpr int32_t kErrorRedirectRefused = static_cast<int32_t>(0x80000108u);

// 1 when the code is 0, else 0.
inline int IsOperationSuccess(int32_t code) { return code == kResultOk ? 1 : 0; }

// The library's diagnostic print: nothing is printed unless a log level is set (SetLogLevel, or the
// environment variable ZKWEBTOOLS_LOG_LEVEL), and then only messages of that level or below. The
// library never passes request data, header lines or bodies to it.
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 0 (the default) prints nothing.
void SetLogLevel(int level);

}  // namespace zkwebtools
