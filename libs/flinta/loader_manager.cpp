/*
 * Keeps load requests in a queue of owned raw pointers and hands them to one completion function
 * shared by all managers. A request has its image loaded in add, then waits until processRequests
 * passes it on and deletes it. Slots are emptied before delivery, so the destructor and
 * markReachable must expect null entries.
 */
#include "libs/flinta/loader_manager.h"

#include "libs/flinta/as_object.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"

namespace flinta {
namespace {

ASLoaderManager::Completion g_completion = nullptr;

}  // namespace

void ASLoaderManager::setCompletion(Completion completion) { g_completion = completion; }

ASLoaderManager::ASLoaderManager(Player* player) : player_(player) {}

ASLoaderManager::~ASLoaderManager() {
  for (Request* request : requests_) delete request;  // null while being delivered
  requests_.clear();
}

void ASLoaderManager::load(const StringI& url, ASObject* loader) {
  auto request = std::make_unique<Request>();
  request->url = url;
  request->target.setObject(loader);
  add(std::move(request));
}

void ASLoaderManager::add(std::unique_ptr<Request> request) {
  if (!request) return;
  // The flag is up only while the image is loaded and the request queued, which lets other code
  // ask through adding() whether it runs inside that step.
  adding_ = true;
  if (!request->preloaded) request->bitmap = render::loadImageBitmap(request->url.c_str());
  // Ownership passes to the queue only once the push has succeeded; otherwise the unique_ptr still
  // deletes the request.
  if (requests_.push_back(request.get())) request.release();
  adding_ = false;
}

void ASLoaderManager::processRequests() {
  // Deliveries may queue new requests behind these: those wait for the next advance.
  const int count = requests_.size();
  for (int i = 0; i < count; ++i) {
    Request* request = requests_[i];
    // Emptied before the call, since the completion may run code that reaches this manager while
    // the request is being used and then deleted.
    requests_[i] = nullptr;
    ASObject* target = request->target.toObject();
    if (target && target->is(kClassLoader) && g_completion) g_completion(target, *request);
    delete request;
  }
  // Removes just the delivered slots from the front: with two delivered and one added meanwhile,
  // the new request ends up at index 0.
  for (int i = 0; i < count; ++i) requests_.remove(0);
}

void ASLoaderManager::markReachable() {
  for (const Request* request : requests_) {
    if (request) request->target.markReachable();
  }
}

}  // namespace flinta
