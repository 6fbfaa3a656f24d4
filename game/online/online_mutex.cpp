#include "game/online/online_mutex.h"

namespace kovo::online {

// Never destroyed: workers and late callbacks may still take them while globals are torn down.
RecursiveMutex& GetOnlineMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex();
  return *mutex;
}

RecursiveMutex& GetCrmQueueMutex() {
  static RecursiveMutex* mutex = new RecursiveMutex();
  return *mutex;
}

namespace {
// Made before the program's start-up code runs, so no two threads race to make them.
[[maybe_unused]] const bool kMadeAtLoad = (GetOnlineMutex(), GetCrmQueueMutex(), true);
}  // namespace

}  // namespace kovo::online
