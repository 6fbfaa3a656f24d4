#pragma once

// The process-wide cache of textures by name and the owner of texture memory policy: textures
// from files and built-in procedural ones ("#checker", "#mipmap", "#color"), loaded small first
// and streamed to their finest allowed level by background jobs within a byte and job rate, kept
// under a memory budget by swapping idle textures down to previews or unloading them.

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"
#include "engine/video/texture_resource.h"

namespace kovo::stream {
class IStream;
class IWriteStream;
}  // namespace kovo::stream

namespace kovo::video {

// One entry of a level's texture streaming list ("<root folder>_streaming.data").
struct TextureStreamingEntry {
  String name;
  int32_t lod = 0;  // negative: reduce to the preview
  float viewDistance = 0.0f;
  int32_t framesSinceUse = 0;
};

// Reads the 12-byte little-endian value of a streaming-list record (level, view distance, frames
// since use); false when the blob is shorter.
bool ParseStreamingRecord(const String& name, const void* blob, size_t size, TextureStreamingEntry* entry);

class TextureLoadingJob;

class TextureLoader {
 public:
  struct LoadParams {
    bool streamable = true;
    int32_t minLod = -1;      // negative: the default minimum LOD
    int32_t initialLod = -1;  // negative: the preview rule when streaming, else level 0
  };

  // One cached texture.
  struct TextureData {
    TextureResourcePtr texture;
    TextureResourcePtr preview;  // at most the preview size, or null
    int32_t pendingLod = -1;     // LOD of the job in flight, -1 when none
    int32_t failedLod = -1;      // LOD whose last reload failed; not requested again by the streaming pass
    int32_t reloadCount = 0;
    int32_t minLod = 0;
  };
  using TextureDataPtr = std::shared_ptr<TextureData>;

  static constexpr int32_t kPreviewSize = 128;
  static constexpr int32_t kMaxJobsInFlight = 4;
  static constexpr int32_t kMaxCandidates = 4;
  // Largest side of a built-in texture.
  static constexpr int32_t kMaxBuiltinSize = 2048;

  static TextureLoader& GetInstance();
  static bool HasInstance();
  static void DestroyInstance();

  TextureResourcePtr Get(const String& name);
  TextureResourcePtr Get(const String& name, const LoadParams& params);
  // Replaces any cached entry of the name by a texture made from the stream (taken).
  TextureResourcePtr Add(const String& name, stream::IStream* stream);
  bool Exists(const String& name);
  // Clears the caller's pointer and forgets the cached texture when nobody else holds it.
  void Release(TextureResourcePtr& texture);
  void PurgeUnused();
  void UnloadAll();

  void UpdateStreaming();
  void Update();
  void FreeMemory(uint32_t bytes);
  void FreeAll() { FreeMemory(0xFFFFFFFFu); }

  void ApplyStreamingList(const std::vector<TextureStreamingEntry>& entries);
  // Applies entries from the cursor until the budget (ms, 0: all) is spent; true when done.
  bool ApplyStreamingListTimed(const std::vector<TextureStreamingEntry>& entries, size_t* cursor,
                               uint32_t budgetMs);

  void PublishStats();
  void WriteTextureList(stream::IWriteStream& stream);
  // Appends the whole source file of a cached texture to the stream; false when there is none.
  bool ReadTextureFile(const String& name, stream::IWriteStream& stream);

  void SetDefaultMinLod(int32_t lod) { defaultMinLod_ = lod; }
  int32_t GetDefaultMinLod() const { return defaultMinLod_; }
  void SetMemoryBudget(uint32_t bytes) { memoryBudget_ = bytes; }
  uint32_t GetMemoryBudget() const { return memoryBudget_; }
  uint32_t GetMemoryUsed() const { return memoryUsed_; }
  uint32_t GetMemoryLocked() const { return memoryLocked_; }
  uint32_t GetMemoryAtPreview() const { return memoryAtPreview_; }
  // Also the filter new technique samplers start with.
  void SetDefaultFilter(uint8_t filter);
  uint8_t GetDefaultFilter() const { return defaultFilter_; }
  void SetStreamingPaused(bool paused) { paused_ = paused; }
  void SetStreamingEnabled(bool enabled) { streamingEnabled_ = enabled; }
  bool IsStreamingEnabled() const { return streamingEnabled_; }
  // Byte rate = max(bytes, 102400); job rate = jobs, or 1 when 0.
  void SetStreamingRate(uint32_t bytesPerSecond, uint32_t jobsPerSecond);
  // No streaming while set (the main menu sets it while it is shown): textures load at their
  // finest allowed level.
  void SetFullQuality(bool fullQuality) { fullQuality_ = fullQuality; }
  bool IsFullQuality() const { return fullQuality_; }
  // While full quality is on, the coarsest level a drawn texture may show (the default minimum
  // LOD); -1 when there is no cap.
  int32_t GetLodCap() const { return fullQuality_ ? std::max(defaultMinLod_, 0) : -1; }
  // A texture coarser than the cap is loaded again from its file at the cap (level 0 when it is not
  // streamable) with its own settings and swapped in, so every holder's pointer shows the new
  // level; false when nothing changed (no cap, fine enough, or the file cannot be loaded).
  bool RaiseToLodCap(TextureResource& texture);

  uint32_t GetFinishedJobs() const { return finishedJobs_; }
  uint32_t GetCancelledJobs() const { return cancelledJobs_; }
  uint64_t GetStreamedBytes() const { return streamedBytes_; }
  size_t GetJobsInFlight() const { return jobs_.size(); }
  size_t GetTextureCount() const { return list_.size(); }
  // The cache entry of a name, or null (for statistics and tests).
  TextureDataPtr FindData(const String& name) const;

  TextureLoader(const TextureLoader&) = delete;
  TextureLoader& operator=(const TextureLoader&) = delete;

 private:
  struct Job {
    int32_t id;
    boost::shared_ptr<TextureLoadingJob> job;
    uint64_t submittedAt;  // the Update count when the job was submitted
  };
  struct Candidate {
    TextureDataPtr data;
    int32_t target;
  };

  TextureLoader();
  ~TextureLoader();

  TextureResourcePtr CreateFromStream(const String& name, stream::IStream* stream, const LoadParams& params);
  TextureResourcePtr CreateBuiltin(const String& name);
  TextureResourcePtr CreateCheckerTexture(int32_t size, int32_t cell);
  TextureResourcePtr CreateMipmapTexture(int32_t size);
  TextureResourcePtr CreateColorTexture(int32_t size, uint32_t color);
  void Insert(const String& name, const TextureResourcePtr& texture, int32_t minLod);
  void Erase(const String& name);
  void ComputeMemoryStats();
  bool StartJob(const TextureDataPtr& data, int32_t target);
  void CancelJob(const TextureResourcePtr& texture);
  void CancelJobs();
  void ReduceToPreview(const TextureDataPtr& data);
  void ApplyStreamingEntry(const TextureStreamingEntry& entry);
  TextureResourcePtr LoadFresh(const String& name, int32_t lod);
  bool FitsPreview(const TextureResource& texture) const;
  int32_t CurrentFrame() const;

  std::vector<TextureDataPtr> reducible_, unloadableCandidates_;
  std::unordered_map<String, TextureDataPtr> cache_;
  std::vector<TextureDataPtr> list_;
  int32_t defaultMinLod_ = 0;
  int32_t previewWidth_ = kPreviewSize, previewHeight_ = kPreviewSize;
  uint32_t memoryBudget_ = 136314880;
  uint32_t memoryUsed_ = 0, memoryLocked_ = 0, memoryAtPreview_ = 0;
  uint8_t defaultFilter_ = BILINEAR;
  uint32_t cancelledJobs_ = 0, finishedJobs_ = 0;
  uint64_t streamedBytes_ = 0;
  uint32_t bytesThisSecond_ = 0, jobsThisSecond_ = 0;
  int64_t windowStart_ = 0;
  uint32_t byteRate_ = 6291456, jobRate_ = 5;
  bool paused_ = false;
  bool streamingEnabled_ = false;
  bool fullQuality_ = false;
  std::list<Job> jobs_;
  uint64_t updateCount_ = 0;  // Updates that ran with streaming on
  StatPage page_;
};

// The loader's background job: makes a fresh texture of a file at a target LOD on the worker of
// thread group 2 (which shares the main OpenGL context) with the live texture's settings as they
// were when the job was made; only its own result is written.
class TextureLoadingJob : public Task {
 public:
  TextureLoadingJob(const TextureLoader::TextureDataPtr& data, const String& name, int32_t targetLod);
  int Run() override;

  const TextureLoader::TextureDataPtr& GetData() const { return data_; }
  const TextureResourcePtr& GetResult() const { return result_; }
  int32_t GetTargetLod() const { return targetLod_; }

 private:
  TextureLoader::TextureDataPtr data_;
  String name_;
  int32_t targetLod_;
  TextureResourcePtr result_;
  bool streamable_, unloadable_, mipmapping_;
  uint8_t wrapS_, wrapT_, filter_;
};

}  // namespace kovo::video
