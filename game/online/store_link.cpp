/*
 * Connects the purchase library's store to the game: a reader for the product file, the host's
 * payment queue and two environment settings. SetHost comes before Init, which installs the rest
 * and then starts the store. The store is only referenced, while the queue is owned here, so the
 * store must let go of the queue before it is destroyed.
 */
#include "game/online/store_link.h"

#include <cstdio>
#include <cstdlib>

#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "host/payment_queue.h"

namespace kovo::online {
namespace {

// The product file of the game data, whole; false when it is missing or larger than the store takes.
bool ReadProductFile(std::string& text) {
  std::unique_ptr<stream::IStream> file(stream::StreamMgr::GetInstance().Open(String(PurchaseLibraryStore::kProductFile)));
  if (file == nullptr || file->Open() == 0) return false;
  const uint64_t size = file->GetSize();
  // The size is tested before the buffer is allocated. A file of 0 bytes skips Read and counts as
  // read, with an empty text; a short read counts as failure.
  bool read = size <= iap::Store::kMaxProductBytes;
  if (read) {
    text.assign(static_cast<size_t>(size), '\0');
    file->Seek(0);
    const int32_t got = size == 0 ? 0 : file->Read(text.data(), static_cast<uint32_t>(size));
    read = got >= 0 && static_cast<uint64_t>(got) == size;
  }
  file->Close();
  return read;
}

}  // namespace

PurchaseLibraryStore::PurchaseLibraryStore(iap::Store* store)
    : store_(store != nullptr ? *store : iap::Store::GetInstance()) {}

PurchaseLibraryStore::~PurchaseLibraryStore() {
  // The store may outlive this object, and queue_ is destroyed right after this body.
  store_.SetPaymentQueue(nullptr);
}

void PurchaseLibraryStore::SetHost(host::Host* host, const std::string& folder) {
  // Detach first, then free: the store would otherwise keep a pointer to the old queue. A null
  // host stops here, leaving the store without one.
  store_.SetPaymentQueue(nullptr);
  queue_.reset();
  if (host == nullptr) return;
  queue_ = std::make_unique<host::PaymentQueue>(*host, folder);
  store_.SetPaymentQueue(queue_.get());
}

int32_t PurchaseLibraryStore::Init(const std::string& settingsJson) {
  store_.SetProductReader(&ReadProductFile);
  const char* server = std::getenv(kServerSetting);
  store_.SetPurchaseServer(server != nullptr ? server : "");
  if (queue_ == nullptr) std::printf("online: the store has no payment queue; nothing can be bought\n");
  const char* answerKey = std::getenv(kAnswerKeySetting);
  store_.SetAnswerKey(answerKey != nullptr ? answerKey : "");
  // Comes last, so the store starts with its reader, server and key already set.
  return store_.Init(settingsJson);
}

void PurchaseLibraryStore::Shutdown() { store_.Shutdown(); }

}  // namespace kovo::online
