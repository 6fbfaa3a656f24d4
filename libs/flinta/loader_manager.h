#pragma once

// The queue of load requests made by ActionScript 3 Loader objects. A request's image is decoded
// when it is queued; the request goes back to its loader on the next advance of the movie, so a
// load always completes during the player's advance and never inside the script call that asked
// for it.

#include <memory>

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ASObject;
class BitmapInfo;
class Player;

// Objects of the flash.display.Loader class answer this id.
inline constexpr int kClassLoader = 60;

class ASLoaderManager {
 public:
  struct Request {
    StringI url;
    // The loader that asked, held until the request is delivered.
    ASValue target;
    // The decoded image; none when it could not be loaded, or for a preloaded request.
    smart_ptr<BitmapInfo> bitmap;
    // Queued without loading an image (a movie the loader has made itself).
    bool preloaded = false;
  };
  // What a loader does with its finished request; the Loader class installs it.
  using Completion = void (*)(ASObject* loader, Request& request);
  static void setCompletion(Completion completion);

  explicit ASLoaderManager(Player* player);
  ~ASLoaderManager();
  ASLoaderManager(const ASLoaderManager&) = delete;
  ASLoaderManager& operator=(const ASLoaderManager&) = delete;

  // Queues a request for an image file on behalf of a loader.
  void load(const StringI& url, ASObject* loader);
  // Queues a request; unless it is preloaded its image is loaded by file name first (the host's
  // loaded images, then an image file), leaving none when both fail.
  void add(std::unique_ptr<Request> request);
  // Hands every queued request, in order, to its target when that is a loader, then drops it.
  // Requests queued while delivering wait for the next call.
  void processRequests();
  // Marks the target of every queued request for the collector.
  void markReachable();
  int pendingCount() const { return requests_.size(); }
  bool adding() const { return adding_; }

 private:
  weak_ptr<Player> player_;
  array<Request*> requests_;
  bool adding_ = false;
};

}  // namespace flinta
