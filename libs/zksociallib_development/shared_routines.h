#pragma once

// Routines the network sides share: fetching a picture's bytes from its address, and the
// calendar clock in milliseconds. A picture address comes from a server's answer, so a fetch
// takes only http and https (TLS verified, no redirect to another scheme), holds at most a set
// number of bytes and lasts at most a set time; the fetches made for one request share one time
// budget, after which the rest are skipped. Any failure leaves the buffer empty.

#include <cstdint>
#include <string>

#include "libs/zksociallib_development/dynamic_memory_stream.h"

namespace sociallib {

struct PictureFetchSettings {
  uint32_t maxBodyBytes = 4u << 20;
  int64_t timeLimitMs = 10000;  // one picture
  int64_t budgetMs = 30000;     // all the pictures of one request
  std::string caBundlePath;     // empty: the system's trusted certificates
};

// The settings every fetch reads; tests shorten the limits.
PictureFetchSettings& GetPictureFetchSettings();

// The time the fetches of one request may take together, from its making.
class PictureFetchBudget {
 public:
  PictureFetchBudget();
  explicit PictureFetchBudget(int64_t budgetMs);
  int64_t remainingMs() const;
  bool isSpent() const { return remainingMs() <= 0; }

 private:
  uint64_t m_endMs;
};

// Re-creates the buffer empty, then fills it with the bytes at the URL; a refused scheme, a
// failed transfer, an answer other than 200, a body past the cap, a fetch past its time or a
// spent budget leave it empty. Blocks the caller for the transfer.
void downloadURLToBuffer(const std::string& url, CDynamicMemoryStream& buffer);
void downloadURLToBuffer(const std::string& url, CDynamicMemoryStream& buffer, PictureFetchBudget& budget);

// Milliseconds since 1 January 1970 by the calendar clock.
uint64_t currentTimeMillis();

}  // namespace sociallib
