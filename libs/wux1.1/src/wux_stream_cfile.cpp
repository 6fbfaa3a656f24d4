/*
 * Reads a sound file through the audio file system, each cursor holding its own open file and a
 * cached position. CreateNewCursor builds a cursor and opens it at once; the first open that
 * reaches the file measures its length and stores it in the stream, where other cursors read it. A
 * cursor keeps a raw pointer to its stream, so the stream must outlive it.
 */
#include "libs/wux1.1/src/wux_stream_cfile.h"

#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_stream_cfile";
constexpr int kReadMode = 6;

}  // namespace

StreamCFile::StreamCFile(const char* path) : path_(path ? path : "") {}

void StreamCFile::StoreMeasuredSize(int32_t size) {
  int32_t unknown = kSizeUnknown;
  // Swaps only while the size is still unknown, so when two cursors measure at once the first
  // result stands.
  size_.compare_exchange_strong(unknown, size);
}

StreamCursorInterface* StreamCFile::CreateNewCursor() {
  const int32_t size = GetSize();
  // An unknown size passes, since only opening the file can measure it; a stored 0 stops later
  // calls before they touch the file system.
  if (size != kSizeUnknown && size <= 0) return nullptr;
  auto* cursor = HostNew<StreamCFileCursor>(kSource, "CreateNewCursor", this);
  if (!cursor) return nullptr;
  cursor->Open();
  if (!cursor->IsOpen()) {
    HostDelete(cursor);
    return nullptr;
  }
  return cursor;
}

StreamInterface* StreamCFileFactory(const char* path) {
  return HostNew<StreamCFile>(kSource, "StreamCFileFactory", path);
}

void StreamCFileCursor::Open() {
  if (!stream_ || file_) return;
  FileSystemInterface* fs = WuxNewFileSystem();
  if (!fs) return;
  FileInterface* file = fs->OpenFile(stream_->GetPath().c_str(), kReadMode);
  if (!file) return;
  if (stream_->GetSize() == StreamCFile::kSizeUnknown) {
    // Measuring leaves the file at its end, hence the rewind below; a failed measurement is stored
    // as 0 and is never retried.
    const int32_t measured = file->Seek(0, 2) == 0 ? file->Tell() : -1;
    stream_->StoreMeasuredSize(measured < 0 ? 0 : measured);
  }
  if (stream_->GetSize() < 1 || file->Seek(0, 0) != 0) {
    fs->CloseFile(file);
    return;
  }
  file_ = file;
  position_ = 0;
  opened_ = true;
}

void StreamCFileCursor::Close() {
  if (!file_) return;
  if (FileSystemInterface* fs = WuxNewFileSystem()) {
    fs->CloseFile(file_);
  } else {
    HostDelete(file_);  // closes with the operations it was opened with
  }
  file_ = nullptr;
  opened_ = false;
  position_ = -1;
}

int StreamCFileCursor::Seek(int32_t offset, int origin) {
  if (!file_) return -1;
  if (origin == 1 && position_ < 0) position_ = file_->Tell();
  const int64_t target = SeekTarget(position_, GetSize(), offset, origin);
  // The end itself is a valid target: with size 100, offset 100 from the start passes the check
  // and 101 fails. The check also keeps the cast to int lossless.
  if (target < 0 || target > GetSize() || file_->Seek(static_cast<int>(target), 0) != 0) {
    position_ = -1;  // forgotten: the next Tell asks the file
    return -1;
  }
  position_ = static_cast<int32_t>(target);
  return 0;
}

int32_t StreamCFileCursor::Tell() {
  if (!file_) return -1;
  if (position_ < 0) position_ = file_->Tell();
  return position_;
}

int32_t StreamCFileCursor::Read(void* buffer, int32_t bytes) {
  if (!file_ || bytes < 1 || !buffer) return 0;
  if (position_ < 0) position_ = file_->Tell();
  const int got = file_->Read(buffer, 1, bytes);
  if (got <= 0) return 0;
  // An unknown position stays -1 instead of being counted up from it.
  if (position_ >= 0) position_ += got;
  return got;
}

bool StreamCFileCursor::EndOfStream() {
  if (!file_) return true;
  return Tell() >= GetSize();
}

int StreamCFileCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteStringValue("type", "FileStream");
  if (flags & kDebugSize) {
    const int32_t size = GetSize();
    writer.WriteInt("size", &size);
  }
  if (flags & kDebugPosition) {
    const int32_t position = Tell();
    writer.WriteInt("position", &position);
  }
  if (file_) {
    std::string path = file_->GetName() ? file_->GetName() : "";
    if (path.empty()) {
      writer.WriteStringValue("file_path", "Unknown");
    } else {
      for (char& c : path) {
        if (c == '\\') c = '/';
      }
      writer.WriteStdString("file_path", path);
    }
  }
  writer.End();
  return 0;
}

}  // namespace wux
