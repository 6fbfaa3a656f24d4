#pragma once

// A movie for tests of code that calls a movie's root functions: it logs each call with its typed
// arguments ("Name(1, \"text\", true, object)"), can lack named functions (their calls have no
// effect and are not logged), and records the reference count of each object argument during the
// call, so tests can check that the caller released its arguments afterwards.

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/flinta/as_object.h"
#include "libs/flinta/vistelle.h"

namespace flinta_test {

class RecordingMovie : public flinta::Vistelle, public flinta::MethodTarget {
 public:
  struct Call {
    std::string name;
    std::vector<std::string> arguments;
    std::string text;  // "Name(a, b)"
  };

  flinta::CharacterHandle getRoot() override { return flinta::CharacterHandle(this); }
  void advance(int steps) override { advanced += steps; }
  void render() override { ++rendered; }
  bool handleInput(const flinta::MovieInputEvent& event) override {
    inputs.push_back(event);
    return takesInput;
  }
  flinta::Player* getPlayer() override { return player; }

  bool invokeMethod(const char* name, const flinta::ASValue* arguments, int count) override {
    if (missing.count(name) != 0) return false;
    Call call;
    call.name = name;
    for (int i = 0; i < count; ++i) call.arguments.push_back(Describe(arguments[i]));
    call.text = call.name + "(";
    for (size_t i = 0; i < call.arguments.size(); ++i) call.text += (i != 0 ? ", " : "") + call.arguments[i];
    call.text += ")";
    calls.push_back(call);
    return true;
  }

  // The logged calls' texts.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Call& call : calls) texts.push_back(call.text);
    return texts;
  }
  std::string Last() const { return calls.empty() ? std::string() : calls.back().text; }

  std::string Describe(const flinta::ASValue& value) {
    char number[64];
    switch (value.kind()) {
      case flinta::ASValue::kNumber:
        std::snprintf(number, sizeof(number), "%.9g", value.rawNumber());
        return number;
      case flinta::ASValue::kBoolean:
        return value.toBool() ? "true" : "false";
      case flinta::ASValue::kSharedString:
      case flinta::ASValue::kOwnedString:
        return "\"" + std::string(value.toCStr()) + "\"";
      case flinta::ASValue::kObject:
        if (value.toObject() != nullptr) objectRefCounts.push_back(value.toObject()->refCount());
        return "object";
      default:
        return "undefined";
    }
  }

  std::vector<Call> calls;
  std::set<std::string> missing;
  std::vector<int32_t> objectRefCounts;
  std::vector<flinta::MovieInputEvent> inputs;
  flinta::Player* player = nullptr;
  bool takesInput = true;
  int advanced = 0;
  int rendered = 0;
};

// Opens a RecordingMovie for every path and remembers the last one (owned by its host).
class RecordingMovieOpener : public flinta::MovieOpener {
 public:
  RecordingMovieOpener() { flinta::setMovieOpener(this); }
  ~RecordingMovieOpener() override { flinta::setMovieOpener(nullptr); }
  flinta::Vistelle* open(const char* path) override {
    paths.push_back(path);
    if (refuse) return nullptr;
    last = new RecordingMovie();
    return last;
  }
  std::vector<std::string> paths;
  RecordingMovie* last = nullptr;
  bool refuse = false;
};

}  // namespace flinta_test
