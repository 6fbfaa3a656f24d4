// Seeds of the payment queue's reader, written by the queue's own writer.
#include "cmake/fuzz_seeds.h"
#include "host/payment_queue.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using kovo::host::PaymentQueue;
  // The receipt joins product, id and a number with colons, so it is built after the other two are
  // set.
  PaymentQueue::Transaction cash;
  cash.state = PaymentQueue::State::kPurchased;
  cash.id = "0123456789abcdef0001";
  cash.productId = "com.vexmoor.cash50";
  cash.receipt = cash.productId + ":" + cash.id + ":1767000000";
  // Copying carries the purchased state over; the id, product and receipt are then replaced.
  PaymentQueue::Transaction car = cash;
  car.id = "fedcba98765432100002";
  car.productId = "car_vx-2";
  car.receipt = car.productId + ":" + car.id + ":0";
  folder.Write("one", PaymentQueue::FormatFile({cash}));
  folder.Write("two", PaymentQueue::FormatFile({cash, car}));
  // Covers what the writer produces for no purchases.
  folder.Write("empty", PaymentQueue::FormatFile({}));
}

}  // namespace kovo::fuzz
