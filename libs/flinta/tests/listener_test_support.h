#pragma once

// Listeners for the notification tests: plain objects whose handler members are test natives that
// record each call ("label(arguments) as call name") and may then act on the player, as a script's
// handler would.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/as2_call_support.h"

namespace flinta::testing {

class ListenerRecorder {
 public:
  using Action = std::function<void(const FunctionCall&)>;

  explicit ListenerRecorder(Player* player) : player_(player) {}

  // A new plain object with one recording handler member per name, held by the recorder until
  // it is killed.
  ASObject* listener(const std::string& label, const std::vector<std::string>& handlers, Action action = nullptr) {
    smart_ptr<ASObject> object = new ASObject(player_);
    for (const std::string& name : handlers) setHandler(object.get(), label, name, action);
    objects_.push_back(object);
    return object.get();
  }

  // Gives the object a handler member that records the call, then runs the action.
  void setHandler(ASObject* object, const std::string& label, const std::string& name, Action action = nullptr) {
    handlers_.push_back(std::make_unique<Handler>(Handler{this, object, label, std::move(action)}));
    smart_ptr<ASObject> function = new ASCppFunction(player_, record, handlers_.back().get());
    object->setMember(StringI(name.c_str()), ASValue(function.get()));
  }

  // Destroys a listener now: the heap and the recorder let go of it.
  void kill(ASObject* object) {
    player_->unregisterObject(object);
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
      if (it->get() == object) {
        objects_.erase(it);
        return;
      }
    }
  }

  std::vector<std::string> calls;

 private:
  struct Handler {
    ListenerRecorder* recorder;
    ASObject* owner;
    std::string label;
    Action action;
  };

  static void record(const FunctionCall& call) {
    auto* handler = static_cast<Handler*>(call.userData);
    std::string line = handler->label + "(";
    for (int i = 0; i < call.argCount; ++i) line += (i ? "," : "") + show(call.arg(i));
    line += std::string(") as ") + call.name;
    // A handler is called as a method of the object that holds it.
    if (call.thisObject != handler->owner) line += " on another this";
    handler->recorder->calls.push_back(line);
    if (handler->action) handler->action(call);
  }

  Player* player_;
  std::vector<smart_ptr<ASObject>> objects_;
  std::vector<std::unique_ptr<Handler>> handlers_;
};

}  // namespace flinta::testing
