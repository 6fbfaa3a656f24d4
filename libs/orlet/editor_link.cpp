/*
 * Applies what a connected level editor sends and fetches a level with its companion files from a
 * file service. EditorLink::Process, called once per frame, polls the message server, keeps the
 * messages of the one adopted editor and hands them to ApplyMessage, which decodes a payload and
 * changes an entity through the Database. A LevelFetch goes from Start through SendRequest to
 * repeated Poll calls, directly or inside Wait, until Finish parses the whole reply or Fail gives
 * up. Lengths read from a payload are checked against the bytes that remain before they are used.
 */
#include "libs/orlet/editor_link.h"

#include <algorithm>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/stream/memory_stream.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"

namespace orlet {

namespace {

using Limits = EditorLinkConstants;

// Position, rotation and scale of a 168 message.
constexpr size_t kTransformFloatBytes = (3 + 4 + 3) * 4;
// Memory for a fetched file grows by at most this much ahead of the bytes received.
constexpr uint32_t kFetchChunk = 64u << 10;

// Assembles a little-endian value whatever the machine's byte order or the pointer's alignment: 78
// 56 34 12 gives 0x12345678. The last byte is widened to unsigned first, because shifting 0x80 or
// more by 24 would reach the sign bit of an int.
uint32_t LoadU32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float LoadFloat(const uint8_t* bytes) {
  const uint32_t bits = LoadU32(bytes);
  float value;
  // Copying the bits avoids reading an integer through a float pointer, which the aliasing rules
  // forbid.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

// Layout: a 4-byte text length, the path text, then ten floats. A false result means that the
// payload is too short, and message is then untouched.
bool DecodeTransformMessage(const uint8_t* payload, size_t size, TransformMessage& message) {
  if (size < 4) return false;
  const uint64_t textLength = LoadU32(payload);
  // The sum is made in 64 bits, so a length near the 32-bit maximum cannot wrap past the test. A
  // 12-byte text needs a payload of at least 4 + 12 + 40 = 56 bytes.
  if (textLength + kTransformFloatBytes > size - 4) return false;
  const char* text = reinterpret_cast<const char*>(payload + 4);
  // The path ends at the first zero byte or, without one, at the text's full length. The floats
  // still start after the full length, so padding behind the zero is skipped.
  const void* zero = std::memchr(text, 0, textLength);
  const uint32_t pathLength =
      static_cast<uint32_t>(zero != nullptr ? static_cast<const char*>(zero) - text : textLength);
  message.path.Parse(text, pathLength);
  const uint8_t* floats = payload + 4 + textLength;
  float values[10];
  for (size_t i = 0; i < 10; ++i) values[i] = LoadFloat(floats + 4 * i);
  message.position = kovo::math::Vec3(values[0], values[1], values[2]);
  message.rotation = kovo::math::Quaternion(values[3], values[4], values[5], values[6]);
  message.scale = kovo::math::Vec3(values[7], values[8], values[9]);
  return true;
}

// Layout: a 4-byte body length, then in the body a 2-byte path length, the path and the value. The
// value is not copied: message.value points into payload, which must outlive its use.
bool DecodeParamMessage(const uint8_t* payload, size_t size, ParamMessage& message) {
  if (size < 4) return false;
  const uint32_t length = LoadU32(payload);
  // The body must fit in the payload and hold at least its own 2-byte path length; otherwise the
  // subtractions of 2 below would wrap.
  if (length > size - 4 || length < 2) return false;
  const uint8_t* body = payload + 4;
  const uint32_t pathLength = body[0] | body[1] << 8;
  if (pathLength > length - 2) return false;
  message.path.Parse(reinterpret_cast<const char*>(body + 2), pathLength);
  message.value = body + 2 + pathLength;
  // The value is whatever the path leaves over: a body of 10 bytes with a path of 5 has 3 bytes of
  // value, starting at body + 7. It may be empty.
  message.valueSize = length - 2 - pathLength;
  return true;
}

// Fetch replies.

namespace {

// Reads the fields of a reply in order and counts down the payload bytes left, so that no length
// inside the reply can lead past its end.
class ReplyReader {
 public:
  ReplyReader(ReplySource& source, uint64_t size) : source_(source), left_(size) {}

  bool ReadU32(uint32_t& value) {
    uint8_t bytes[4];
    if (!Take(bytes, 4)) return false;
    value = LoadU32(bytes);
    return true;
  }

  // A name of length bytes; the length is checked against the payload first.
  bool ReadName(uint32_t length, kovo::String& name) {
    if (length > left_) return false;
    std::vector<uint8_t> text;
    uint32_t done = 0;
    while (done < length) {
      // The buffer grows only as bytes arrive, so a false length cannot claim all its memory at
      // once. A name of 100000 bytes takes steps of 65536 and 34464.
      const uint32_t step = std::min(length - done, kFetchChunk);
      text.resize(done + step);
      if (!Take(text.data() + done, step)) return false;
      done += step;
    }
    name = length == 0 ? kovo::String() : kovo::String(reinterpret_cast<const char*>(text.data()),
                                                       reinterpret_cast<const char*>(text.data()) + length);
    return true;
  }

  // length bytes into a new stream, grown chunk by chunk as they arrive.
  std::unique_ptr<kovo::stream::MemoryStream> ReadData(uint32_t length) {
    // Null means failure only; a length of 0 gives an empty stream, which lets callers tell an
    // empty file from a broken reply.
    if (length > left_) return nullptr;
    auto stream = std::make_unique<kovo::stream::MemoryStream>();
    uint8_t chunk[4096];
    uint32_t done = 0;
    while (done < length) {
      const uint32_t step = std::min<uint32_t>(length - done, sizeof(chunk));
      if (!Take(chunk, step) || stream->Write(chunk, step) != static_cast<int32_t>(step)) return nullptr;
      done += step;
    }
    // Writing left the position at the end; the receiver is to read from the start.
    stream->Seek(0);
    return stream;
  }

 private:
  bool Take(void* destination, uint32_t count) {
    if (count > left_) return false;
    // left_ is lowered only after the source has delivered, so a failed read does not count as
    // consumed.
    if (!source_.Read(destination, count)) return false;
    left_ -= count;
    return true;
  }

  ReplySource& source_;
  uint64_t left_;
};

}  // namespace

// The payload is a companion count followed by that many entries and one more, the level itself.
// The result is the level's name; the empty name means failure, with files and level emptied.
kovo::String ReadFetchReply(ReplySource& source, uint64_t payloadSize, RemoteFiles& files,
                            std::unique_ptr<kovo::stream::MemoryStream>& level) {
  files.clear();
  level.reset();
  ReplyReader reader(source, payloadSize);
  uint32_t companions = 0;
  if (!reader.ReadU32(companions)) return kovo::String();
  // Each entry holds two lengths at least, so the count cannot promise more than the payload.
  for (uint64_t entry = 0; entry <= companions; ++entry) {
    uint32_t nameLength = 0;
    uint32_t dataLength = 0;
    kovo::String name;
    if (!reader.ReadU32(nameLength) || !reader.ReadName(nameLength, name) || !reader.ReadU32(dataLength)) break;
    std::unique_ptr<kovo::stream::MemoryStream> data = reader.ReadData(dataLength);
    if (data == nullptr) break;
    // With a count of 2, entries 0 and 1 are companions and entry 2 is the level, which ends the
    // loop by returning.
    if (entry < companions) {
      files[name] = std::move(data);  // a name given again replaces (and frees) the earlier file
      continue;
    }
    if (name.IsEmpty()) break;  // the empty name is the answer of failure
    // A level without data is still a success: its name is returned and level stays null.
    if (dataLength != 0) level = std::move(data);
    return name;
  }
  // Every break lands here, so companions read before the damage are not handed out as a partial
  // result.
  files.clear();
  level.reset();
  return kovo::String();
}

namespace {

// A reply payload received whole.
class BufferSource : public ReplySource {
 public:
  // Only points at the bytes, so the reply that owns them must stay alive while this source is
  // read.
  BufferSource(const uint8_t* bytes, size_t size) : bytes_(bytes), left_(size) {}
  bool Read(void* destination, size_t count) override {
    if (count > left_) return false;
    // An empty payload may come with a null pointer, which memcpy must not be given even for a
    // count of 0.
    if (count != 0) std::memcpy(destination, bytes_, count);
    bytes_ += count;
    left_ -= count;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t left_;
};

uint64_t Microseconds(float seconds) { return static_cast<uint64_t>(static_cast<double>(seconds) * 1e6); }

}  // namespace

LevelFetch::LevelFetch(uint64_t maxReplyBytes, Clock clock)
    : maxReplyBytes_(maxReplyBytes), clock_(clock != nullptr ? clock : &kovo::GetTickUs) {}

LevelFetch::~LevelFetch() = default;

// Fetches over a connection of its own, kept in own_. An empty or null host fails here; the
// editor's connection is used through the other overload.
bool LevelFetch::Start(const kovo::String& host, uint32_t port) {
  where_ = host.IsNull() ? std::string() : host.ToStdString();
  kovo::net::TcpListener connector;
  own_ = where_.empty() ? nullptr : connector.Connect(where_.c_str(), port);
  if (own_ == nullptr) {
    kovo::log::Print("editor link: cannot fetch a level from %s:%u: not connected", where_.c_str(), port);
    status_ = Status::kFailed;
    return false;
  }
  connection_ = own_.get();
  return SendRequest();
}

// Borrows the connection: live must stay valid until the fetch has ended, since only a plain
// pointer to it is kept.
bool LevelFetch::Start(kovo::net::TcpConnection& live, const char* where) {
  where_ = where != nullptr ? where : "";
  own_.reset();
  connection_ = &live;
  return SendRequest();
}

bool LevelFetch::SendRequest() {
  files_.clear();
  level_.reset();
  name_ = kovo::String();
  kovo::net::MessageWriter request;
  request.Begin(Limits::kMsgFetchLevel);
  // The request has no payload, so a complete send is exactly one header long; any other result
  // counts as failure.
  if (request.Send(*connection_) != kovo::net::MessageWriter::kHeaderSize) {
    kovo::log::Print("editor link: cannot ask %s for a level", where_.c_str());
    status_ = Status::kFailed;
    return false;
  }
  // The reply reader takes no more than the limit (and no more than a 32-bit length can say).
  reply_ = std::make_unique<kovo::net::MessageReader>(
      static_cast<uint32_t>(std::min<uint64_t>(maxReplyBytes_, UINT32_MAX)));
  // The timeout runs from here, after the request was sent, and covers the whole reply rather than
  // the gaps between its parts.
  requestUs_ = clock_();
  status_ = Status::kPending;
  return true;
}

// Ends a fetch whose reply was not accepted, discarding partial results. Later Poll calls just
// return kFailed.
LevelFetch::Status LevelFetch::Fail() {
  // The live connection's framing is lost with a reply not taken whole.
  connection_->Close();
  files_.clear();
  level_.reset();
  name_ = kovo::String();
  status_ = Status::kFailed;
  return status_;
}

// Takes a bounded number of bytes per call, so a large reply is spread over several frames. Once
// the fetch is done or failed, the status is returned without touching the connection.
LevelFetch::Status LevelFetch::Poll() {
  if (status_ != Status::kPending) return status_;
  const uint64_t now = clock_();
  const int64_t result = reply_->ReadAvailable(*connection_, now, Limits::kFetchBytesPerPoll);
  if (result == kovo::net::MessageReader::kTooLarge) {
    kovo::log::Print("editor link: refused level reply from %s (over %llu bytes)", where_.c_str(),
                     static_cast<unsigned long long>(maxReplyBytes_));
    return Fail();
  }
  if (result < 0) {
    kovo::log::Print("editor link: the level reply from %s is cut short", where_.c_str());
    return Fail();
  }
  if (result != kovo::net::MessageReader::kPending) return Finish();
  // Tested last, so a reply that becomes whole in this very call is still accepted even if the
  // time has run out.
  if (now - requestUs_ >= Microseconds(Limits::kFetchTimeoutSeconds)) {
    kovo::log::Print("editor link: no whole level reply from %s in time", where_.c_str());
    return Fail();
  }
  return status_;
}

LevelFetch::Status LevelFetch::Wait() {
  while (Poll() == Status::kPending) {
    const uint64_t waited = clock_() - requestUs_;
    const uint64_t timeout = Microseconds(Limits::kFetchTimeoutSeconds);
    // The time already spent is measured on the fetch's clock, but the deadline is given in
    // GetTickUs time. With a timeout of 10 s and 4 s spent, it lies 6 s ahead; once the time is
    // used up it is now, as the unsigned subtraction would otherwise wrap.
    if (!connection_->WaitReadable(kovo::GetTickUs() + (waited < timeout ? timeout - waited : 0))) {
      kovo::log::Print("editor link: no whole level reply from %s in time", where_.c_str());
      return Fail();
    }
  }
  return status_;
}

LevelFetch::Status LevelFetch::Finish() {
  const uint32_t type = reply_->GetType();
  if ((type & 0xFFFF) == Limits::kMsgFetchLevel) {
    kovo::log::Print("editor link: refused level reply from %s (type %u)", where_.c_str(), type);
    return Fail();
  }
  BufferSource source(reply_->GetPayload(), reply_->GetLength());
  name_ = ReadFetchReply(source, reply_->GetLength(), files_, level_);
  // Released only after parsing, because the source reads straight from its payload. The name and
  // the data have been copied out by then.
  reply_.reset();
  // The connection is not closed as in Fail: the message was received whole, so its framing is
  // intact even though the contents are unusable.
  if (name_.IsEmpty()) {
    kovo::log::Print("editor link: the level reply from %s is cut short or damaged", where_.c_str());
    files_.clear();
    level_.reset();
    status_ = Status::kFailed;
    return status_;
  }
  own_.reset();  // done with its own connection; a live one stays
  status_ = Status::kDone;
  return status_;
}

std::unique_ptr<LevelFetch> Database::StartRemoteLevelFetch(const kovo::String& host, uint32_t port) {
  auto fetch = std::make_unique<LevelFetch>(fetchLimit_);
  if (!fetch->Start(host, port)) return nullptr;
  return fetch;
}

kovo::String Database::FetchRemoteLevel(const kovo::String& host, RemoteFiles& files,
                                        std::unique_ptr<kovo::stream::MemoryStream>& level, uint32_t port) {
  // Emptied first, so that each early return below leaves the caller with no files and no level.
  files.clear();
  level.reset();
  LevelFetch fetch(fetchLimit_);
  if (host.IsEmpty()) {
    kovo::net::TcpConnection* live = editorLink_->GetConnection();
    if (live == nullptr) {
      kovo::log::Print("editor link: cannot fetch a level from the editor connection: not connected");
      return kovo::String();
    }
    if (!fetch.Start(*live, "the editor connection")) return kovo::String();
  } else if (!fetch.Start(host, port)) {
    return kovo::String();
  }
  if (fetch.Wait() != LevelFetch::Status::kDone) return kovo::String();
  files = std::move(fetch.GetFiles());
  level = std::move(fetch.GetLevel());
  return fetch.GetName();
}

// The link.

EditorLink::EditorLink(Clock clock) : clock_(clock != nullptr ? clock : &kovo::GetTickUs) {}

EditorLink::~EditorLink() { Stop(); }

// Null selects the engine's tick counter, so clock_ can be called without a test.
void EditorLink::SetClock(Clock clock) { clock_ = clock != nullptr ? clock : &kovo::GetTickUs; }

bool EditorLink::Start(uint32_t port, const char* bindAddress) {
  // Asked again for the port and address it listens on, the link stays as it is: an editor that
  // connected, or waits in the listener's queue, keeps its connection.
  if (server_ != nullptr && bindAddress_ == bindAddress && (port == 0 || port == server_->GetBoundPort())) return true;
  // The old server goes before the new one listens, since it may hold the same port. If listening
  // then fails, the link stays stopped and the former editor is gone.
  Stop();
  auto server = std::make_unique<kovo::net::MessageServer>(Limits::kMaxMessagePayload, Limits::kMessageTimeoutSeconds,
                                                           clock_);
  if (!server->Listen(port, bindAddress)) {
    kovo::log::Print("editor link: cannot listen on %s:%u", bindAddress, port);
    return false;
  }
  // Stored only once it listens, so a non-null server_ means a listening link.
  server_ = std::move(server);
  bindAddress_ = bindAddress;
  return true;
}

void EditorLink::Stop() {
  server_.reset();
  editorPeer_ = 0;
  // The next server is a new object, and AdoptNewPeers looks for its first peer under number 1.
  lastSeenPeer_ = 0;
  pending_.clear();
  nextPending_ = 0;
}

bool EditorLink::IsConnected() const {
  return server_ != nullptr && editorPeer_ != 0 && server_->GetConnection(editorPeer_) != nullptr;
}

kovo::net::TcpConnection* EditorLink::GetConnection() {
  return server_ != nullptr && editorPeer_ != 0 ? server_->GetConnection(editorPeer_) : nullptr;
}

void EditorLink::AdoptNewPeers() {
  // An editor that has left is forgotten first, so a peer accepted in the same poll can take its
  // place. If editor 1 is gone and peers 2 and 3 arrived, 2 becomes the editor and 3 is dropped.
  if (editorPeer_ != 0 && server_->GetConnection(editorPeer_) == nullptr) editorPeer_ = 0;
  // Peers are numbered in accept order, and those accepted by the last poll are all present.
  while (server_->GetConnection(lastSeenPeer_ + 1) != nullptr) {
    const uint64_t peer = ++lastSeenPeer_;
    if (editorPeer_ == 0) {
      editorPeer_ = peer;
    } else {
      server_->Drop(peer);  // one editor at a time
    }
  }
}

// Applies messages in the order received, within a limit on their number and on time. If time runs
// out after 4 of 10 messages, nextPending_ stays at 4 and the next call goes on with the fifth,
// without polling.
void EditorLink::Process(Database& database) {
  if (server_ == nullptr) return;
  // Messages left over from the last frame go first; new ones are taken only once they are done.
  if (nextPending_ >= pending_.size()) {
    pending_.clear();
    nextPending_ = 0;
    server_->Poll(0, &pending_);
    // Only the editor is read from (others are closed when accepted); what it sent before it
    // left still applies.
    const uint64_t editor = editorPeer_;
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [editor](const auto& message) { return message.peer != editor; }),
                   pending_.end());
    AdoptNewPeers();
  }
  const uint64_t started = clock_();
  uint32_t applied = 0;
  while (nextPending_ < pending_.size() && applied < Limits::kMaxMessagesPerFrame) {
    const kovo::net::MessageServer::Message& message = pending_[nextPending_++];
    ApplyMessage(database, message.type, message.payload.data(), message.payload.size());
    ++applied;
    // Checked after a message is applied, so at least one goes through per frame and the queue
    // keeps moving however slow a message is.
    if (clock_() - started >= Limits::kMaxMicrosecondsPerFrame) break;
  }
}

void EditorLink::ApplyMessage(Database& database, uint32_t messageType, const uint8_t* payload, size_t size) {
  // Only the low 16 bits choose the action. Unknown types, damaged payloads and paths that lead to
  // no entity are dropped without a log line here.
  const uint32_t type = messageType & 0xFFFF;
  if (type == Limits::kMsgSetTransform) {
    TransformMessage transform;
    if (!DecodeTransformMessage(payload, size, transform)) return;
    if (auto* entity = kovo::TypeCast<Entity>(database.FindEntityByPath(transform.path))) {
      entity->SetTransform(transform.position, transform.rotation, transform.scale);
    }
    return;
  }
  if (type == Limits::kMsgSetParam) {
    ParamMessage change;
    if (!DecodeParamMessage(payload, size, change)) return;
    // The last part of the path names the parameter and the parts before it the entity, so a
    // single part cannot address anything.
    if (change.path.GetCount() < 2) return;
    const Path owner = Path::SubPath(change.path, 0, -1);
    auto* entity = kovo::TypeCast<Entity>(database.FindEntityByPath(owner));
    if (entity == nullptr) return;
    const kovo::String& name = change.path.GetLast();
    Param* param = entity->FindParam(name);
    if (param == nullptr) return;
    // The stream takes a non-const pointer, hence the cast; the value is only read. Its bytes
    // belong to the message in pending_, which stays there during this call.
    kovo::stream::MemoryStream value(const_cast<uint8_t*>(change.value), change.valueSize);
    value.Open();
    const bool replaced = database.ReplaceParam(*entity, *param, value);
    value.Close();
    // The entity is told only after the new value is in place; a refused value leaves the old one
    // and causes no notification.
    if (replaced) entity->OnParamChanged(name);
  }
}

}  // namespace orlet
