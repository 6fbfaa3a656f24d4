#pragma once

// The local-playback subset of the streaming classes, for both script languages: NetConnection
// (only "connect(null)" succeeds), NetStream with its flags, placeholder reader and status
// events, and the script side of LocalConnection (connect and send).

#include "libs/flinta/array.h"
#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/video_handler.h"

namespace flinta {

class ASClass;

inline constexpr int kClassNetStream = 25;
inline constexpr int kClassNetConnection = 32;

class ASNetConnection : public ASObject {
 public:
  // Installs "connect" as a plain member.
  explicit ASNetConnection(Player* player);
  bool is(int classId) const override { return classId == kClassNetConnection || ASObject::is(classId); }
};

class ASNetStream : public ASEventDispatcher {
 public:
  struct Event {
    String code;
    String level;
  };

  explicit ASNetStream(Player* player);
  ~ASNetStream() override;

  bool is(int classId) const override { return classId == kClassNetStream || ASEventDispatcher::is(classId); }
  // The stream's advance: its status events (no frames are decoded).
  void advance(float seconds) override;

  // The ActionScript 2 constructor body and the ActionScript 3 class's init: the "time" property
  // and the methods as not-enumerated members of this.
  static void init(const FunctionCall& call);
  // The class "NetStream" of flash.net, derived from flash.events.EventDispatcher; null when that
  // class is missing.
  static ASClass* createClass(Player* player);

  // Queues a status event for the next processStatusEvents.
  void queueStatusEvent(const char* code, const char* level);
  // Delivers the events queued now ("onStatus" in ActionScript 2, "netStatus" events in
  // ActionScript 3), then discards them; events the handlers queue wait for the next call, and
  // handlers may play or close this stream meanwhile.
  void processStatusEvents();

  double time = 0.0;
  String url;
  bool running = true;
  bool playFlag = false;
  bool paused = false;
  double seekTime = -1.0;
  int loopCount = 0;
  array<Event> statusEvents;
  bool hasReader() const { return readerRan_; }
  // The bytes the reader's run read (-1 when the file did not open).
  int readerBytes() const { return readerBytes_; }
  VideoHandler* videoHandler() const { return videoHandler_.get(); }

  // "play": the URL against the working folder, the reader's first run, the play flag.
  void play(const String& address);

 private:
  // The placeholder reader: opens the URL, reads four bytes, rewinds when all four came, closes.
  // It decodes and delivers nothing.
  void runReader();

  bool readerRan_ = false;
  int readerBytes_ = -1;
  smart_ptr<VideoHandler> videoHandler_;
};

// The ActionScript 2 globals.
void netConnectionConstructor(const FunctionCall& call);
void netStreamConstructor(const FunctionCall& call);
void localConnectionConstructor(const FunctionCall& call);

// flash.net's NetConnection and NetStream, added to the engine's packages.
void addNetClasses(Player* player);

}  // namespace flinta
