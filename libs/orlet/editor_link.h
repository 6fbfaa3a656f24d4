#pragma once

// The level editor's live link into the entity database: one editor connects over TCP and sends
// entity transforms and parameter values, which the database applies each frame; and the fetch
// of a level with its companion files from the editor's file service. Message payloads are
// decoded here by readers that check every length against the bytes received.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/core/net.h"
#include "libs/orlet/path.h"

namespace kovo::stream {
class MemoryStream;
}

namespace orlet {

class Database;

// Files of a fetched level, ordered by name without regard to ASCII letter case.
using RemoteFiles = std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>>;

struct EditorLinkConstants {
  static constexpr uint32_t kEditorPort = 7940;
  static constexpr uint32_t kFileServicePort = 6511;
  static constexpr uint32_t kMsgSetParam = 167;
  static constexpr uint32_t kMsgSetTransform = 168;
  static constexpr uint32_t kMsgFetchLevel = 58;
  // Address the link listens on; the loopback address unless the setting names another one.
  static constexpr const char* kAddressSetting = "editor_link_address";
  // The editor link's port when not kEditorPort (0: a free one), the remote level loader's file
  // host's when not 7941 and the editor's file service's when not kFileServicePort.
  static constexpr const char* kPortSetting = "editor_link_port";
  static constexpr const char* kFileHostPortSetting = "file_host_port";
  static constexpr const char* kFileServicePortSetting = "editor_file_service_port";
  static constexpr uint32_t kFileHostPort = 7941;
  // Largest fetch reply accepted, in bytes (a level and its libraries).
  static constexpr const char* kFetchLimitSetting = "editor_fetch_max_bytes";
  static constexpr uint64_t kDefaultFetchLimit = 256ull << 20;
  // Largest editor message: a path and one parameter value.
  static constexpr uint32_t kMaxMessagePayload = 1u << 20;
  // A message must be complete within this time of its first byte, else the editor is dropped.
  static constexpr float kMessageTimeoutSeconds = 1.0f;
  // The whole fetch reply must have come within this time of the request, else the fetch fails.
  static constexpr float kFetchTimeoutSeconds = 30.0f;
  // What one poll of a fetch takes of its reply at most.
  static constexpr size_t kFetchBytesPerPoll = 16u << 20;
  // What one frame spends on editor messages at most; the rest waits for the next frame.
  static constexpr uint32_t kMaxMessagesPerFrame = 64;
  static constexpr uint64_t kMaxMicrosecondsPerFrame = 4000;
};

// A decoded 168 message.
struct TransformMessage {
  Path path;
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
  kovo::math::Vec3 scale;
};

// A decoded 167 message: the path and where the parameter value lies in the payload.
struct ParamMessage {
  Path path;
  const uint8_t* value = nullptr;
  uint32_t valueSize = 0;
};

// False for a payload shorter than its fields or a length that runs past the payload.
bool DecodeTransformMessage(const uint8_t* payload, size_t size, TransformMessage& message);
bool DecodeParamMessage(const uint8_t* payload, size_t size, ParamMessage& message);

// Where a fetch reply's payload comes from: exact reads, false when the bytes do not come.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  virtual bool Read(void* destination, size_t count) = 0;
};

// Reads a fetch reply payload of payloadSize bytes: the companion files into files, the level's
// data into level (left null when its length is 0). Lengths are checked against the payload
// before anything is read, and memory grows only as bytes arrive. The level's name, or the null
// string (files emptied, level null) when the reply ends early or an entry overruns it.
kovo::String ReadFetchReply(ReplySource& source, uint64_t payloadSize, RemoteFiles& files,
                            std::unique_ptr<kovo::stream::MemoryStream>& level);

// One fetch of a level from the editor's file service, advanced by Poll without ever waiting:
// the request goes out at Start, and each Poll takes what has come of the reply (a part stays
// buffered for the next poll). A reply refused or not whole within the fetch timeout of the
// request fails the fetch.
class LevelFetch {
 public:
  enum class Status { kPending, kDone, kFailed };
  using Clock = uint64_t (*)();

  // maxReplyBytes bounds the reply; clock (GetTickUs when null) measures the timeout.
  explicit LevelFetch(uint64_t maxReplyBytes, Clock clock = nullptr);
  ~LevelFetch();
  LevelFetch(const LevelFetch&) = delete;
  LevelFetch& operator=(const LevelFetch&) = delete;

  // Connects to the file service of host (a dotted address or a name) and sends the request;
  // false, logged, when it cannot be asked.
  bool Start(const kovo::String& host, uint32_t port);
  // Sends the request through a live connection (not owned; it must outlive the fetch). A
  // failed fetch closes it: its framing is lost.
  bool Start(kovo::net::TcpConnection& live, const char* where);
  // kPending while the reply is on its way; kDone with the level's name, files and data below;
  // kFailed (logged) otherwise. Once done or failed it stays so.
  Status Poll();
  // Waits for the reply, up to the fetch timeout (for tools and tests, not the game thread).
  Status Wait();

  // The level file's name, its data (null when it has none) and its companion files, once done.
  const kovo::String& GetName() const { return name_; }
  RemoteFiles& GetFiles() { return files_; }
  std::unique_ptr<kovo::stream::MemoryStream>& GetLevel() { return level_; }

 private:
  bool SendRequest();
  Status Fail();
  Status Finish();

  uint64_t maxReplyBytes_;
  Clock clock_;
  std::unique_ptr<kovo::net::TcpConnection> own_;
  kovo::net::TcpConnection* connection_ = nullptr;
  std::unique_ptr<kovo::net::MessageReader> reply_;
  std::string where_;
  uint64_t requestUs_ = 0;
  Status status_ = Status::kFailed;
  kovo::String name_;
  RemoteFiles files_;
  std::unique_ptr<kovo::stream::MemoryStream> level_;
};

// The listener and the one accepted editor. Extra peers are closed as they come.
class EditorLink {
 public:
  using Clock = kovo::net::MessageServer::Clock;

  explicit EditorLink(Clock clock = nullptr);
  ~EditorLink();
  EditorLink(const EditorLink&) = delete;
  EditorLink& operator=(const EditorLink&) = delete;

  // Monotonic microseconds; taken by the next Start.
  void SetClock(Clock clock);

  // Listens on the port (0: a free one) of bindAddress. Already listening there (port 0: on any
  // port of that address), the link stays as it is; otherwise any editor is dropped first.
  bool Start(uint32_t port, const char* bindAddress);
  void Stop();
  bool IsListening() const { return server_ != nullptr; }
  bool IsConnected() const;
  uint32_t GetBoundPort() const { return server_ != nullptr ? server_->GetBoundPort() : 0; }
  // The live editor connection, null without one.
  kovo::net::TcpConnection* GetConnection();
  // Receives what the editor sent without waiting and applies messages to the database, within
  // the frame's message and time bounds.
  void Process(Database& database);
  // Applies one received editor message (types 167 and 168; others are dropped).
  static void ApplyMessage(Database& database, uint32_t type, const uint8_t* payload, size_t size);

 private:
  void AdoptNewPeers();

  Clock clock_;
  std::unique_ptr<kovo::net::MessageServer> server_;
  std::string bindAddress_;  // what server_ listens on
  uint64_t editorPeer_ = 0;
  uint64_t lastSeenPeer_ = 0;
  std::vector<kovo::net::MessageServer::Message> pending_;
  size_t nextPending_ = 0;
};

}  // namespace orlet
