/*
 * Gives scripts the streaming classes without any real streaming: a connection accepts only null,
 * a stream keeps flags and numbers that its methods set, and local messages go to the players of
 * one context. play resolves the address and has the reader touch the file once. queueStatusEvent
 * collects events, which advance delivers through processStatusEvents to the handler of the
 * running script language. ActionScript 2 builds objects through the constructor functions near
 * the end, while addNetClasses registers the ActionScript 3 classes; both run the same init on a
 * stream.
 */
#include "libs/flinta/as_net.h"

#include <cstring>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/file.h"
#include "libs/flinta/local_connection.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/system.h"

namespace flinta {

VideoHandler::~VideoHandler() {
  // Without a render handler (after shutdown, or in a player without display) nothing was drawn.
  if (RenderHandler* renderer = getRenderHandler()) renderer->releaseResources();
}

namespace {

// Stored with no flags, so enumerateMembers lists these names, whereas the stream's methods from
// installMethods are not enumerated.
void setPlainMember(ASObject* object, const char* name, NativeCallback callback) {
  ASValue function;
  function.setCppFunction(callback);
  object->setMember(StringI(name), function);
}

// NetConnection.

void netConnectionConnect(const FunctionCall& call) { call.result->setBool(call.argCount == 1 && call.arg(0).isNull()); }

ASObject* newNetConnection(Player* player) { return new ASNetConnection(player); }

// Nothing to do, as the object's own constructor installs connect.
void netConnectionInit(const FunctionCall&) {}

// LocalConnection.

ASLocalConnection* localConnectionOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassLocalConnection) ? static_cast<ASLocalConnection*>(call.thisObject)
                                                                       : nullptr;
}

void localConnectionConnect(const FunctionCall& call) {
  ASLocalConnection* connection = localConnectionOf(call);
  Player* player = callPlayer(call);
  if (!connection || call.argCount != 1 || !player || !player->getRoot()) return;
  // A named connection keeps its name: connect("a") followed by connect("b") leaves it "a".
  if (connection->connectionName().length() != 0) return;
  // Joined once, even when the name read empty: a repeated connect must not add it again.
  if (!connection->joinedManager()) {
    player->getRoot()->localConnections().connect(connection);
    connection->setJoinedManager();
  }
  connection->setConnectionName(stringOnly(call.arg(0)));
}

void localConnectionSend(const FunctionCall& call) {
  // Two names come first, so the message's arguments start at index 2: send("a", "b", 7, object)
  // carries 7 and an empty value.
  if (!localConnectionOf(call) || call.argCount < 2) return;
  LocalConnectionManager::Message message;
  message.connectionName = stringOnly(call.arg(0));
  message.methodName = stringOnly(call.arg(1));
  for (int i = 2; i < call.argCount; ++i) {
    // Objects do not travel between players.
    message.arguments.push_back(call.arg(i).isObject() ? ASValue() : call.arg(i));
  }
  Player* sender = callPlayer(call);
  PlayerContext* context = sender ? sender->getContext() : nullptr;
  if (!context) return;
  // Every player of the context with a root is handed the message, so the receiver may sit in
  // another player than the sender.
  for (Player* player : context->players()) {
    if (Root* root = player ? player->getRoot() : nullptr) root->localConnections().send(message);
  }
}

// NetStream.

ASNetStream* streamOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassNetStream) ? static_cast<ASNetStream*>(call.thisObject)
                                                                 : nullptr;
}

bool scriptsAreAS3(const FunctionCall& call) {
  Player* player = callPlayer(call);
  return player && player->isAS3();
}

void streamClose(const FunctionCall& call) {
  if (ASNetStream* stream = streamOf(call)) stream->playFlag = true;
}

// In ActionScript 3 pause always pauses and ignores its arguments; resume undoes it. In
// ActionScript 2 an argument sets the flag and no argument flips it, so two bare calls leave it as
// it was.
void streamPause(const FunctionCall& call) {
  ASNetStream* stream = streamOf(call);
  if (!stream) return;
  if (scriptsAreAS3(call)) {
    stream->paused = true;
  } else if (call.argCount >= 1) {
    stream->paused = call.arg(0).toBool();
  } else {
    stream->paused = !stream->paused;
  }
}

void streamResume(const FunctionCall& call) {
  if (ASNetStream* stream = streamOf(call)) stream->paused = false;
}

void streamPlay(const FunctionCall& call) {
  ASNetStream* stream = streamOf(call);
  if (!stream) return;
  if (call.argCount < 1) {
    logError("NetStream play needs args\n");
    return;
  }
  stream->play(stringOnly(call.arg(0)));
}

void streamSeek(const FunctionCall& call) {
  ASNetStream* stream = streamOf(call);
  if (!stream) return;
  if (call.argCount < 1) {
    logError("NetStream seek needs args\n");
    return;
  }
  // Records the wanted position only; time is not changed.
  stream->seekTime = call.arg(0).toNumber();
}

void streamSetBufferTime(const FunctionCall& call) {
  if (streamOf(call)) logMsg("%s:unimplemented \n", "setBufferTime");
}

void streamSetLoopCount(const FunctionCall& call) {
  if (ASNetStream* stream = streamOf(call)) stream->loopCount = call.arg(0).toInt();
}

void streamTime(const FunctionCall& call) {
  if (ASNetStream* stream = streamOf(call)) call.result->setNumber(stream->time);
}

// One table serves both languages: init installs it on the stream and createClass adds it to the
// class. resume is absent from it, so an ActionScript 2 stream continues through pause(false) or a
// second bare pause.
constexpr NativeMethod kStreamMethods[] = {
    {"close", streamClose},           {"pause", streamPause},
    {"play", streamPlay},             {"seek", streamSeek},
    {"setBufferTime", streamSetBufferTime}, {"setLoopCount", streamSetLoopCount},
};

// Makes time a getter with an empty setter. It is stored without a target; ASObject::getMember
// binds the copy it hands out to the object being read, and that is how streamTime finds its
// stream.
void addTimeProperty(ASObject* object) {
  ASValue getter;
  getter.setCppFunction(streamTime);
  smart_ptr<ASProperty> property = new ASProperty(getter, ASValue());
  ASValue time;
  time.setProperty(property.get(), nullptr);
  time.setFlags(kNotEnumerated | kReadOnly);
  object->setMember(StringI("time"), time);
}

ASObject* newNetStream(Player* player) {
  ASNetStream* stream = new ASNetStream(player);
  addTimeProperty(stream);
  return stream;
}

}  // namespace

ASNetConnection::ASNetConnection(Player* player) : ASObject(player) {
  setPlainMember(this, "connect", netConnectionConnect);
}

ASLocalConnection::ASLocalConnection(Player* player) : ASObject(player) {
  setPlainMember(this, "connect", localConnectionConnect);
  setPlainMember(this, "send", localConnectionSend);
}

ASNetStream::ASNetStream(Player* player) : ASEventDispatcher(player), videoHandler_(new VideoHandler()) {}

ASNetStream::~ASNetStream() { running = false; }

void ASNetStream::advance(float seconds) {
  (void)seconds;
  processStatusEvents();
}

void ASNetStream::init(const FunctionCall& call) {
  ASNetStream* stream = streamOf(call);
  if (!stream) return;
  addTimeProperty(stream);
  installMethods(stream, kStreamMethods, static_cast<int>(sizeof kStreamMethods / sizeof kStreamMethods[0]));
}

ASClass* ASNetStream::createClass(Player* player) {
  ASClass* base = player->as3Engine().getClass(String("flash.events"), String("EventDispatcher"), true);
  // The caller must accept null; addNetClasses then registers NetConnection alone.
  if (!base) return nullptr;
  ASClass* cls = makeNativeClass(player, "NetStream", newNetStream, &ASNetStream::init, base);
  for (const NativeMethod& method : kStreamMethods) addMethod(cls, method.name, method.callback);
  addMethod(cls, "resume", streamResume);
  return cls;
}

void ASNetStream::queueStatusEvent(const char* code, const char* level) {
  Event event;
  event.code = code;
  event.level = level;
  statusEvents.push_back(event);
}

void ASNetStream::play(const String& address) {
  const char* text = address.c_str();
  // Absolute addresses and those with a scheme or drive are taken as they are.
  if (std::strchr(text, ':') || text[0] == '/') {
    url = address;
  } else {
    // The folder is joined without adding a separator, so it has to end in one: "movies/" and
    // "a.flv" give "movies/a.flv", while "c:/a.flv" does not get here.
    url = getPlayer() ? getPlayer()->getWorkingFolder() : String();
    url += address;
  }
  // The reader runs for the first play only. A second play changes url and leaves readerBytes_
  // from the first file.
  if (!readerRan_) {
    runReader();
    readerRan_ = true;
  }
  playFlag = true;
  videoHandler_->reset();
}

void ASNetStream::runReader() {
  File file(url.c_str(), "rb");
  if (!file.isOpen()) {
    readerBytes_ = -1;
    return;
  }
  unsigned char header[4];
  // A file of two bytes gives 2 here, while -1 stays reserved for one that did not open.
  readerBytes_ = file.readFully(header, sizeof header);
  if (readerBytes_ == static_cast<int>(sizeof header)) file.seek(0);
  file.close();
}

void ASNetStream::processStatusEvents() {
  if (statusEvents.empty()) return;
  Player* player = getPlayer();
  // The handlers may play or close this stream, or queue more events: the events present now are
  // taken out first and the stream is held for the walk.
  array<Event> events;
  events.swap(statusEvents);
  smart_ptr<ASNetStream> hold(this);
  // After the swap the events are gone whatever happens: without a player, or in ActionScript 2
  // without an onStatus member, they are discarded unheard.
  if (!player) return;
  const bool as3 = player->isAS3();
  ASValue onStatus;
  // Looked up once for the batch, so a handler that replaces onStatus takes effect from the next
  // call on.
  if (!as3 && !getMember(StringI("onStatus"), &onStatus)) return;
  for (const Event& event : events) {
    smart_ptr<ASObject> info = new ASObject(player);
    info->setMember(StringI("level"), ASValue(event.level.c_str()));
    info->setMember(StringI("code"), ASValue(event.code.c_str()));
    if (as3) {
      ASEvent* status = player->as3Engine().getNetStatusEvent(String("netStatus"));
      if (!status) continue;
      smart_ptr<ASEvent> held(status);
      status->setMember(StringI("info"), ASValue(info.get()));
      // A stream is no display object: its listeners hear the event at the target only.
      dispatchHere(status);
    } else if (ASFunction* function = onStatus.toFunction()) {
      // One argument is pushed, so topIndex() is the index of info and the count passed is 1.
      ASEnvironment env(player, 1);
      env.push(ASValue(info.get()));
      ASValue result;
      function->call(FunctionCall(&result, this, &env, 1, env.topIndex(), "???"));
    }
  }
}

void netConnectionConstructor(const FunctionCall& call) {
  if (Player* player = callPlayer(call)) setNewObjectResult(call, new ASNetConnection(player));
}

void netStreamConstructor(const FunctionCall& call) {
  Player* player = callPlayer(call);
  if (!player) return;
  // The smart pointer owns the stream until the result takes it.
  smart_ptr<ASNetStream> stream = new ASNetStream(player);
  // init gets this call's result and environment but the new stream as its this object, which
  // streamOf needs, and a count of 0: the constructor's own arguments, such as a connection, are
  // not read.
  FunctionCall initCall(call.result, stream.get(), call.env, 0, call.firstArgIndex, call.name);
  ASNetStream::init(initCall);
  call.result->setObject(stream.get());
}

void localConnectionConstructor(const FunctionCall& call) {
  if (Player* player = callPlayer(call)) setNewObjectResult(call, new ASLocalConnection(player));
}

void addNetClasses(Player* player) {
  AS3Engine& engine = player->as3Engine();
  const String package("flash.net");
  smart_ptr<ASClass> connection(makeNativeClass(player, "NetConnection", newNetConnection, netConnectionInit));
  engine.addClass(package, connection.get());
  smart_ptr<ASClass> stream(ASNetStream::createClass(player));
  if (stream) engine.addClass(package, stream.get());
}

}  // namespace flinta
