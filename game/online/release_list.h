#pragma once

// Records whose release must wait until no dispatcher can call them any more (the menus' script
// listeners): queued here and freed at the end of the game online manager's update, under the
// online mutex, when no dispatch is running.

#include <memory>
#include <vector>

namespace kovo::online {

class Releasable {
 public:
  virtual ~Releasable() = default;
};

class ReleaseList {
 public:
  static ReleaseList& Get();
  void Queue(std::unique_ptr<Releasable> record);
  // Frees every queued record (records freed meanwhile may queue more; those go too).
  void Flush();
  size_t GetCount() const { return records_.size(); }

 private:
  std::vector<std::unique_ptr<Releasable>> records_;
};

}  // namespace kovo::online
