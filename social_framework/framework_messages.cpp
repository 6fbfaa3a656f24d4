/*
 * Holds one wall registry and one inbox stream in a function-local static state and passes the
 * framework's calls on to them. Both pointers are empty until their create call, which keeps an
 * object already there, and again after DestroyAll. The getters hand out pointers that the state
 * still owns.
 */
#include "social_framework/framework_messages.h"

#include <memory>

#include "social_framework/inbox_stream.h"
#include "social_framework/wall.h"

namespace socialframework {

namespace {

struct MessagesState {
  std::unique_ptr<WallRegistry> walls;
  std::unique_ptr<InboxStream> stream;
};

MessagesState& State() {
  static MessagesState state;
  return state;
}

}  // namespace

void FrameworkMessages::CreateWallRegistry() {
  if (State().walls == nullptr) State().walls = std::make_unique<WallRegistry>();
}

void FrameworkMessages::CreateInboxStream() {
  if (State().stream == nullptr) State().stream = std::make_unique<InboxStream>();
}

void FrameworkMessages::UpdateInboxStream() {
  if (State().stream != nullptr) State().stream->Update();
}

void FrameworkMessages::StartInboxStream() {
  // A start made before CreateInboxStream is not remembered; it has to be made again once the
  // stream exists.
  if (State().stream != nullptr) State().stream->Start();
}

void FrameworkMessages::StopInboxStream() {
  if (State().stream != nullptr) State().stream->Stop();
}

void FrameworkMessages::DestroyAll() {
  State().stream.reset();
  State().walls.reset();
}

InboxStream* FrameworkMessages::GetInboxStream() { return State().stream.get(); }
WallRegistry* FrameworkMessages::GetWallRegistry() { return State().walls.get(); }

}  // namespace socialframework
