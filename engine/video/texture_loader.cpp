/*
 * Turns texture names or streams into GPU textures and keeps their detail within a memory budget,
 * where level 0 is the finest and higher numbers are coarser. Get answers from the cache or builds
 * the texture at once; the hooks given to the driver then run UpdateStreaming, which picks
 * textures and submits background jobs, and Update, which collects the results and frees memory. A
 * job fills a separate texture whose contents are later swapped into the live one, so pointers
 * already handed out stay valid. cache_ and list_ share the same TextureData entries and must
 * change together.
 */
#include "engine/video/texture_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_technique.h"

namespace kovo::video {
namespace {

TextureLoader* g_instance = nullptr;

// Colours of the "#mipmap" levels: green, lime, yellow-orange, orange, red, rose, magenta,
// violet, blue, navy, indigo, purple, plum.
constexpr uint32_t kMipmapColors[13] = {0xff00ff00, 0xff00ffc0, 0xff00d4ff, 0xff006aff, 0xff0000ff,
                                        0xff8000ff, 0xffff00ff, 0xffff0080, 0xffff0000, 0xff800000,
                                        0xff800040, 0xff800080, 0xff400080};

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (!*text) return false;
    char a = *text, b = *prefix;
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The prefix alone decides, so a name such as "#color" without arguments counts as built-in too.
// Get then hands it to CreateBuiltin and does not look for a file.
bool IsBuiltinName(const String& name) {
  const char* text = name.c_str();
  return text[0] == '#' &&
         (StartsWithNoCase(text, "#checker") || StartsWithNoCase(text, "#mipmap") || StartsWithNoCase(text, "#color"));
}

// Doubles from 1 until the value is reached: 100 gives 128, and 0 or less gives 1. The second
// condition stops at kMaxBuiltinSize, which also keeps the shift from overflowing.
int32_t RoundUpToPowerOfTwo(int32_t value) {
  int32_t result = 1;
  while (result < value && result < TextureLoader::kMaxBuiltinSize) result <<= 1;
  return result;
}

int32_t ClampBuiltinSize(int32_t size) { return std::clamp(size, 1, TextureLoader::kMaxBuiltinSize); }

// A file found by Open wins over one in the packages. The caller owns the returned stream and must
// delete it or pass it to a texture; null means neither place has the name.
stream::IStream* OpenFile(const String& name) {
  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  stream::IStream* stream = streams.Open(name);
  return stream ? stream : streams.OpenInPackages(name);
}

// Index of the 1x1 level of a full mip chain, which is the floor of log2 of the longer side: 256
// and 300 both give 8. A side of 0 or 1 gives 0.
int32_t MaxLodOf(const TextureResource& texture) {
  const int32_t side = std::max(texture.GetLod0Width(), texture.GetLod0Height());
  int32_t lod = 0;
  while ((side >> (lod + 1)) > 0) ++lod;
  return lod;
}

// Counts halvings until both sides fit the limit: 1024x512 with limit 128 goes through 512x256 and
// 256x128 to 128x64, so the result is 3. Sides stop at 1, so with a limit below 1 only the bound
// of 31 ends the loop.
int32_t PreviewLod(int32_t width, int32_t height, int32_t limit) {
  int32_t lod = 0;
  while ((width > limit || height > limit) && lod < 31) {
    width = std::max(width / 2, 1);
    height = std::max(height / 2, 1);
    ++lod;
  }
  return lod;
}

// The driver's texture requests and per-frame calls, served while the loader exists.
TexturePtr ProvideTexture(const String& name) { return g_instance ? g_instance->Get(name) : nullptr; }
void StreamingHook() {
  if (g_instance) g_instance->UpdateStreaming();
}
void UpdateHook() {
  if (g_instance) g_instance->Update();
}

}  // namespace

// The words are put together byte by byte, so the result does not depend on the byte order of the
// machine. Bytes past the twelfth are ignored, and on failure the entry is left untouched. A level
// word of FF FF FF FF becomes -1, which ApplyStreamingEntry takes as a request for the preview.
bool ParseStreamingRecord(const String& name, const void* blob, size_t size, TextureStreamingEntry* entry) {
  if (!blob || size < 12) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(blob);
  uint32_t words[3];
  for (int i = 0; i < 3; ++i)
    words[i] = uint32_t(bytes[i * 4]) | (uint32_t(bytes[i * 4 + 1]) << 8) | (uint32_t(bytes[i * 4 + 2]) << 16) |
               (uint32_t(bytes[i * 4 + 3]) << 24);
  entry->name = name;
  entry->lod = int32_t(words[0]);
  // The word holds the bits of a float, so they are copied; a cast would convert the integer's
  // value instead.
  std::memcpy(&entry->viewDistance, &words[1], 4);
  entry->framesSinceUse = int32_t(words[2]);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The background job

TextureLoadingJob::TextureLoadingJob(const TextureLoader::TextureDataPtr& data, const String& name,
                                     int32_t targetLod)
    : data_(data), name_(name), targetLod_(targetLod) {
  // The settings are copied here, before the job is submitted, so Run does not have to read the
  // live texture from the worker while the game thread may be changing it.
  const TextureResource& live = *data->texture;
  streamable_ = live.IsStreamable();
  unloadable_ = live.IsUnloadable();
  mipmapping_ = live.HasMipmaps() && live.IsMipmapping();
  wrapS_ = live.GetWrapS();
  wrapT_ = live.GetWrapT();
  filter_ = live.GetFilter();
}

// Returns kFinished on failure as well, so the return value says nothing about success: Update
// tells the two apart by whether GetResult is null. Up to SetStream the stream belongs to this
// method, which is why the path without a texture deletes it.
int TextureLoadingJob::Run() {
  if (!GLStateCache::GetCurrent()) return kFinished;  // a worker without a GL context cannot upload
  stream::IStream* stream = OpenFile(name_);
  if (!stream) return kFinished;
  TextureResourcePtr texture = CreateTextureResource();
  if (!texture) {
    delete stream;
    return kFinished;
  }
  texture->SetName(name_);
  // The level has to be set before Load, since it selects what is read from the file. A negative
  // target is raised to 0 first because the level is passed as unsigned.
  texture->SetLod(uint32_t(std::max(targetLod_, 0)));
  texture->SetStreamable(streamable_);
  if (!streamable_) texture->SetLod(0);
  texture->SetUnloadable(unloadable_);
  texture->SetWrap(wrapS_, wrapT_);
  texture->SetFilter(filter_);
  texture->SetMipmapping(mipmapping_);
  if (texture->SetStream(stream) && texture->Load()) {
    // The game thread draws with the result once the job reports finished: the upload must be
    // complete in the shared objects by then, not merely queued on this worker's context.
    glFinish(*GLStateCache::GetCurrent());
    result_ = texture;
    TaskMgr::SleepMs(1);
  }
  return kFinished;
}

// ---------------------------------------------------------------------------------------------
// The loader

TextureLoader& TextureLoader::GetInstance() {
  if (!g_instance) g_instance = new TextureLoader();
  return *g_instance;
}

bool TextureLoader::HasInstance() { return g_instance != nullptr; }

// g_instance is still set while the destructor runs, so the destructor takes the driver hooks away
// before anything else. A later GetInstance makes a new loader.
void TextureLoader::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

TextureLoader::TextureLoader() {
  // The columns must stay in the order in which PublishStats writes the cells of a row; a column
  // added here needs its write at the same place there.
  page_.SetName("TextureLoader")
      .AddColumn("Count").SetColumnType(kStatUInt)
      .AddColumn("Name").AddColumn("")
      .AddColumn("Mem(Kb)").SetColumnType(kStatUInt)
      .AddColumn("Lod0 Size").SetColumnType(kStatDouble)
      .AddColumn("Size").SetColumnType(kStatDouble)
      .AddColumn("Lod").SetColumnType(kStatInt)
      .AddColumn("Format").AddColumn("")
      .AddColumn("WrapS").AddColumn("")
      .AddColumn("WrapT").AddColumn("")
      .AddColumn("Filtering").AddColumn("")
      .AddColumn("Aniso").SetColumnType(kStatUInt)
      .AddColumn("Last Used").SetColumnType(kStatInt)
      .AddColumn("View Distance").SetColumnType(kStatFloat)
      .AddColumn("Has MipMaps").SetColumnType(kStatBool)
      .AddColumn("Loaded").SetColumnType(kStatBool)
      .AddColumn("Streamable").SetColumnType(kStatBool)
      .AddColumn("Unloadable").SetColumnType(kStatBool)
      .AddColumn("References").SetColumnType(kStatUInt);
  SetDriverTextureProvider(&ProvideTexture);
  SetDriverTextureLoaderHooks(&StreamingHook, &UpdateHook);
  if (StatServer* server = StatServer::GetInstance()) {
    if (!server->HasOption("TextureStreaming"))
      server->AddOptionVariable("TextureStreaming", &streamingEnabled_, StatServer::kEngineOption);
  }
}

TextureLoader::~TextureLoader() {
  SetDriverTextureProvider(nullptr);
  SetDriverTextureLoaderHooks(nullptr, nullptr);
  CancelJobs();
  if (StatServer* server = StatServer::GetInstance()) server->RemoveOption("TextureStreaming");
}

void TextureLoader::SetDefaultFilter(uint8_t filter) {
  defaultFilter_ = filter;
  SetDefaultSamplerFilter(filter);
}

// The lower bounds keep streaming moving: a job rate of 0 would make StartJob refuse every job, so
// it becomes 1, and a byte rate of 50000 becomes 102400.
void TextureLoader::SetStreamingRate(uint32_t bytesPerSecond, uint32_t jobsPerSecond) {
  byteRate_ = std::max<uint32_t>(bytesPerSecond, 102400);
  jobRate_ = jobsPerSecond ? jobsPerSecond : 1;
}

int32_t TextureLoader::CurrentFrame() const {
  Driver* driver = GetCurrentDriver();
  return driver ? int32_t(driver->GetFrameNumber()) : 0;
}

// Tests the size of the level now loaded, not that of level 0, so a 1024x1024 texture shown at
// level 3 (128x128) fits.
bool TextureLoader::FitsPreview(const TextureResource& texture) const {
  return texture.GetWidth() <= previewWidth_ && texture.GetHeight() <= previewHeight_;
}

TextureLoader::TextureDataPtr TextureLoader::FindData(const String& name) const {
  auto it = cache_.find(name);
  return it == cache_.end() ? nullptr : it->second;
}

// The name must not be cached yet: cache_ would replace the old entry while list_ kept it beside
// the new one. Get looks the name up first and Add calls Erase. A negative minLod takes the
// default as it is now; changing the default later does not reach entries already made.
void TextureLoader::Insert(const String& name, const TextureResourcePtr& texture, int32_t minLod) {
  auto data = std::make_shared<TextureData>();
  data->texture = texture;
  data->minLod = minLod >= 0 ? minLod : defaultMinLod_;
  cache_[name] = data;
  list_.push_back(data);
}

void TextureLoader::Erase(const String& name) {
  auto it = cache_.find(name);
  if (it == cache_.end()) return;
  // list_ is cleaned first because the entry to look for is read through the iterator, which the
  // erase from cache_ invalidates.
  list_.erase(std::remove(list_.begin(), list_.end(), it->second), list_.end());
  cache_.erase(it);
}

TextureResourcePtr TextureLoader::Get(const String& name) { return Get(name, LoadParams{}); }

// The parameters count only when the texture is created; a cached texture is returned as it is,
// whatever is asked for. The load happens inside this call, so the caller waits for the file.
TextureResourcePtr TextureLoader::Get(const String& name, const LoadParams& params) {
  if (name.IsEmpty()) return nullptr;
  if (TextureDataPtr data = FindData(name)) return data->texture;
  if (IsBuiltinName(name)) {
    TextureResourcePtr texture = CreateBuiltin(name);
    if (texture) Insert(name, texture, params.minLod);
    return texture;
  }
  stream::IStream* stream = OpenFile(name);
  if (!stream) return nullptr;  // nothing cached: a later request looks again
  TextureResourcePtr texture = CreateFromStream(name, stream, params);
  if (texture) Insert(name, texture, params.minLod);
  return texture;
}

TextureResourcePtr TextureLoader::CreateBuiltin(const String& name) {
  const char* text = name.c_str();
  if (StartsWithNoCase(text, "#checker")) {
    int32_t size = 32, cell = 16;
    // Both numbers must parse, otherwise both fall back: "#checker 64 8" gives 64 and 8, but
    // "#checker 64" gives 32 and 16.
    if (std::sscanf(text, "#checker %d %d", &size, &cell) != 2) size = 32, cell = 16;
    if (cell <= 0) cell = 16;
    // Limiting the cell keeps 2 * cell in CreateCheckerTexture from overflowing when the name
    // holds a huge number.
    return CreateCheckerTexture(ClampBuiltinSize(size), std::min(cell, kMaxBuiltinSize));
  }
  if (StartsWithNoCase(text, "#mipmap")) {
    int32_t size = 128;
    if (std::sscanf(text, "#mipmap %d", &size) != 1) size = 128;
    // Clamping comes before rounding, so the rounding starts from 1 to 2048 and ends on a power of
    // two in the same range: 100 gives 128, 5000 gives 2048.
    return CreateMipmapTexture(RoundUpToPowerOfTwo(ClampBuiltinSize(size)));
  }
  unsigned color = 0xFFFFFFFF;
  int32_t size = 8;
  if (std::sscanf(text, "#color #%x %d", &color, &size) != 2) color = 0xFFFFFFFF, size = 8;
  return CreateColorTexture(RoundUpToPowerOfTwo(ClampBuiltinSize(size)), color);
}

TextureResourcePtr TextureLoader::CreateCheckerTexture(int32_t size, int32_t cell) {
  TextureResourcePtr texture = CreateTextureResource();
  if (!texture || !texture->CreateByFormatName(String::Format("#checker %d %d", size, cell), "8888", size, size))
    return nullptr;
  std::vector<uint32_t> pixels(size_t(size) * size);
  // A pixel is white when exactly one of x and y lies in the first half of its period of two
  // cells. With cell 16, (0,0) is 0, (16,0) is white and (16,16) is 0 again.
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      pixels[size_t(y) * size + x] = ((x % (2 * cell)) < cell) != ((y % (2 * cell)) < cell) ? 0xFFFFFFFFu : 0u;
  texture->UploadLevel(0, pixels.data());
  return texture;
}

TextureResourcePtr TextureLoader::CreateMipmapTexture(int32_t size) {
  TextureResourcePtr texture = CreateTextureResource();
  if (!texture || !texture->CreateByFormatName(String::Format("#mipmap %d", size), "8888", size, size)) return nullptr;
  std::vector<uint32_t> pixels(size_t(size) * size);
  // One buffer of level 0 size serves each level, with only its first side * side pixels refilled.
  // Size 128 uploads eight levels, from 128 down to 1; the break after the 1x1 level is the only
  // way out, as the side never drops below 1.
  for (uint32_t level = 0, side = uint32_t(size);; ++level, side = std::max(side / 2, 1u)) {
    std::fill_n(pixels.begin(), size_t(side) * side, kMipmapColors[level % 13]);
    texture->UploadLevel(level, pixels.data());
    if (side == 1) break;
  }
  return texture;
}

TextureResourcePtr TextureLoader::CreateColorTexture(int32_t size, uint32_t color) {
  TextureResourcePtr texture = CreateTextureResource();
  if (!texture || !texture->CreateByFormatName(String::Format("#color #%x %d", color, size), "8888", size, size))
    return nullptr;
  std::vector<uint32_t> pixels(size_t(size) * size, color);
  texture->UploadLevel(0, pixels.data());
  return texture;
}

// Takes the stream over in every case: it is deleted here until SetStream receives it, and belongs
// to the texture afterwards. The result is not cached; Get and Add call Insert themselves.
TextureResourcePtr TextureLoader::CreateFromStream(const String& name, stream::IStream* stream,
                                                   const LoadParams& params) {
  if (name.IsEmpty()) {
    delete stream;
    return nullptr;
  }
  TextureResourcePtr texture = CreateTextureResource();
  if (!texture) {
    delete stream;
    return nullptr;
  }
  texture->SetName(name);
  if (!texture->SetStream(stream)) return nullptr;  // the texture owns the stream and deletes it
  int32_t lod = 0;
  if (texture->HasMipmaps()) {
    const int32_t maxLod = MaxLodOf(*texture);
    const int32_t minLod = params.minLod >= 0 ? params.minLod : defaultMinLod_;
    if (streamingEnabled_ && params.streamable && !fullQuality_) {
      // With no level asked for, a streamed texture starts at its preview level and minLod is not
      // applied; UpdateStreaming later refines it down to minLod. An explicit level is limited to
      // the mip chain first and to minLod last, so minLod wins if they conflict: level 12 of a
      // 256x256 texture with minLod 0 becomes 8.
      lod = params.initialLod < 0 ? PreviewLod(texture->GetLod0Width(), texture->GetLod0Height(), previewWidth_)
                                  : std::max(std::min(maxLod, params.initialLod), minLod);
    } else {
      lod = std::max(std::min(maxLod, std::max(params.initialLod, 0)), minLod);
    }
  }
  texture->SetLod(uint32_t(lod));
  if (!texture->Load()) return nullptr;
  texture->SetStreamable(params.streamable);
  if (!params.streamable) texture->SetLod(0);
  ComputeMemoryStats();
  // The new texture is not in list_ yet, so its size is added by hand, in 64 bits so the sum
  // cannot wrap. For the same reason PurgeUnused cannot drop it. The purge may not free enough;
  // the new texture is returned all the same.
  if (uint64_t(memoryBudget_) < uint64_t(memoryUsed_) + texture->GetMemorySize()) {
    PurgeUnused();
    ComputeMemoryStats();
  }
  return texture;
}

TextureResourcePtr TextureLoader::Add(const String& name, stream::IStream* stream) {
  if (!stream || name.IsEmpty()) {
    delete stream;
    return nullptr;
  }
  // The old entry goes before the new texture is made, so when loading fails the name is no longer
  // cached. Callers that hold the old texture keep it.
  Erase(name);
  TextureResourcePtr texture = CreateFromStream(name, stream, LoadParams{});
  if (texture) Insert(name, texture, -1);
  return texture;
}

// Loads nothing. For a built-in name only the prefix is checked.
bool TextureLoader::Exists(const String& name) {
  if (cache_.count(name) || IsBuiltinName(name)) return true;
  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  return streams.Exists(name) || streams.ExistsInPackages(name);
}

void TextureLoader::Release(TextureResourcePtr& texture) {
  if (!texture) return;
  TextureDataPtr data = FindData(texture->GetName());
  if (!data) return;
  // The caller's reference is dropped before counting, so a count below 2 means the cache entry is
  // the last holder. The local data pointer keeps the entry, and with it the name passed to Erase,
  // alive during the call.
  texture.reset();
  if (data->texture.use_count() < 2) Erase(data->texture->GetName());
}

void TextureLoader::PurgeUnused() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    // cache_ and list_ share one TextureData, so the loader holds a texture once, not twice, and a
    // count of 1 means nobody else uses it.
    if (it->second->texture && it->second->texture.use_count() <= 1) {
      list_.erase(std::remove(list_.begin(), list_.end(), it->second), list_.end());
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

// Entries and callers' pointers stay; only loaded contents and kept previews go. Finish comes
// first so that the driver's outstanding work is done before textures it may use are unloaded.
// Textures without a stream are skipped because they have no source to be loaded from again.
void TextureLoader::UnloadAll() {
  if (Driver* driver = GetCurrentDriver()) driver->Finish();
  for (const TextureDataPtr& data : list_) {
    if (data->texture && data->texture->IsUnloadable() && data->texture->GetStream()) {
      data->texture->Unload();
      data->preview.reset();
    }
  }
  CancelJobs();
}

void TextureLoader::CancelJobs() {
  TaskMgr* tasks = TaskMgr::GetInstance();
  // Every job is cancelled before any is waited for, so queued jobs do not start while a running
  // one is finishing. Jobs dropped here are not added to cancelledJobs_, unlike in CancelJob.
  for (Job& job : jobs_) {
    if (tasks) tasks->Cancel(job.id);
    job.job->GetData()->pendingLod = -1;
  }
  // A job already running finishes on its worker before its entry may go away.
  if (tasks)
    for (Job& job : jobs_) tasks->Wait(job.id);
  jobs_.clear();
}

// Does not wait for a running job: once it has left jobs_, Update no longer sees it and its result
// is discarded with it. The search stops at the first match, as StartJob calls this before each
// submission and so keeps one job per texture.
void TextureLoader::CancelJob(const TextureResourcePtr& texture) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->job->GetData()->texture == texture) {
      if (TaskMgr* tasks = TaskMgr::GetInstance()) tasks->Cancel(it->id);
      it->job->GetData()->pendingLod = -1;
      jobs_.erase(it);
      ++cancelledJobs_;
      return;
    }
  }
}

void TextureLoader::ComputeMemoryStats() {
  uint64_t used = 0, locked = 0, atPreview = 0;
  const int32_t frame = CurrentFrame();
  for (const TextureDataPtr& data : list_) {
    const TextureResourcePtr& t = data->texture;
    if (!t) continue;
    const uint32_t m = t->GetMemorySize();
    used += m;
    const bool fits = FitsPreview(*t);
    // Locked memory is what FreeMemory would not touch. A texture last used in frame 10 counts as
    // in use in frames 10 and 11 and can be freed from frame 12 on.
    if (frame < t->GetLastUsedFrame() + 2 || !t->IsUnloadable() || !t->GetStream() || fits) locked += m;
    // Estimates use with idle detail gone: a texture that already fits counts in full, a larger
    // one by its kept preview, or 0 when it has none.
    atPreview += fits ? m : (data->preview ? data->preview->GetMemorySize() : 0);
  }
  memoryUsed_ = uint32_t(std::min<uint64_t>(used, 0xFFFFFFFFu));
  memoryLocked_ = uint32_t(std::min<uint64_t>(locked, 0xFFFFFFFFu));
  memoryAtPreview_ = uint32_t(std::min<uint64_t>(atPreview, 0xFFFFFFFFu));
}

void TextureLoader::UpdateStreaming() {
  if (paused_ || !streamingEnabled_ || fullQuality_) return;
  const int64_t now = GetLogicTimeMs();
  // The byte and job counts restart once more than a second has passed, not at fixed moments: the
  // new window begins at the time of this call.
  if (now - windowStart_ > 1000) {
    bytesThisSecond_ = jobsThisSecond_ = 0;
    windowStart_ = now;
  }
  if (jobs_.size() > 3) return;

  const int32_t frame = CurrentFrame();
  std::vector<Candidate> candidates;
  for (const TextureDataPtr& data : list_) {
    const TextureResourcePtr& t = data->texture;
    if (!t || !t->IsUnloadable() || !t->GetStream() || !t->IsStreamable() || !t->HasMipmaps() || !t->IsLoaded())
      continue;
    // Unloads at most one abandoned texture per pass and ends the scan there; candidates found
    // before it are still started below. The entry stays cached, and IsLoaded keeps it out of
    // later passes.
    if (t.use_count() <= 1) {  // nobody but the loader holds it
      t->Unload();
      break;
    }
    if (!(frame < t->GetLastUsedFrame() + 2)) continue;
    const int32_t target = data->minLod;
    // Skips a texture that is already at its target or finer, has a job on the way to it, or
    // failed to load it last time.
    if (target >= int32_t(t->GetLod()) || target == data->pendingLod || target == data->failedLod) continue;
    // Finds the first candidate farther away than this texture and inserts before it, which keeps
    // the list ordered by view distance with the nearest first. Distances 30, 10, 20 end up as 10,
    // 20, 30. When four are held, a nearer one pushes out the last and a farther one is dropped.
    auto nearer = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) {
      return c.data->texture->GetViewDistance() > t->GetViewDistance();
    });
    if (nearer != candidates.end()) {
      candidates.insert(nearer, {data, target});
      if (candidates.size() > size_t(kMaxCandidates)) candidates.pop_back();
    } else if (candidates.size() <= 3) {
      candidates.push_back({data, target});
    }
  }
  for (const Candidate& c : candidates) {
    if (jobs_.size() >= size_t(kMaxJobsInFlight)) break;
    StartJob(c.data, c.target);
  }
}

bool TextureLoader::StartJob(const TextureDataPtr& data, int32_t target) {
  const TextureResourcePtr& t = data->texture;
  const uint32_t bytes = t->GetMemorySizeAtLod(uint32_t(target));
  // A rate of n allows n jobs in the window, counting those in flight.
  if (uint64_t(jobsThisSecond_) + jobs_.size() + 1 > jobRate_) return false;
  // Bytes are added when a job is handed over, so those in flight are not in this sum. The
  // exception lets the first job of an idle window through at any size; otherwise a texture larger
  // than the whole byte rate could never be refined.
  if (uint64_t(bytesThisSecond_) + bytes >= byteRate_ && !(jobsThisSecond_ == 0 && jobs_.empty())) return false;
  if (target == int32_t(t->GetLod())) return false;
  TaskMgr* tasks = TaskMgr::GetInstance();
  if (!tasks) return false;
  // A job for another level of this texture is replaced. This comes after the rate checks, so a
  // refused request leaves the earlier job running.
  CancelJob(t);
  boost::shared_ptr<TextureLoadingJob> job(new TextureLoadingJob(data, t->GetName(), target));
  const int32_t id = tasks->Submit(job, TaskMgr::kGroupTextureLoad);
  if (id == 0) return false;
  jobs_.push_back({id, job, updateCount_});
  data->pendingLod = target;
  return true;
}

void TextureLoader::Update() {
  if (!streamingEnabled_) return;
  const int32_t frame = CurrentFrame();
  // A job is handed over at the second Update after its submission, waited for there when the
  // worker is not done yet: the swap falls on the same frame however fast the worker is, so a run
  // with the same input draws the same frames, and the worker still has a frame to itself.
  TaskMgr* tasks = TaskMgr::GetInstance();
  // Jobs are in submission order, so testing the front is enough. A job submitted at count 7 is
  // skipped by the next Update, which raises the count to 8, and taken by the one after.
  while (!jobs_.empty() && jobs_.front().submittedAt < updateCount_) {
    // The copy keeps the job alive after pop_front; data below refers into it.
    const Job job = jobs_.front();
    jobs_.pop_front();
    if (tasks != nullptr) tasks->Wait(job.id);
    const TextureDataPtr& data = job.job->GetData();
    // A job dropped unrun (its worker stopped) counts as a failed reload.
    const TextureResourcePtr result = job.job->IsFinished() ? job.job->GetResult() : TextureResourcePtr();
    data->pendingLod = -1;
    if (result) {
      ++data->reloadCount;
      data->failedLod = -1;
      data->texture->Swap(result);
      data->texture->SetLastUsedFrame(frame);
      // The swap exchanged contents, so result now holds the level shown before. If that was
      // preview-sized it is kept, and ReduceToPreview can later return to it without reading the
      // file.
      if (FitsPreview(*result)) data->preview = result;
      streamedBytes_ += data->texture->GetMemorySize();
      bytesThisSecond_ += data->texture->GetMemorySize();
      ++jobsThisSecond_;
    } else {
      // The level is not asked for again by the streaming pass until something else changes it.
      data->failedLod = job.job->GetTargetLod();
    }
    AddFrameCount(kCounterTexturesStreamed);
    ++finishedJobs_;
  }
  ++updateCount_;
  ComputeMemoryStats();
  if (memoryUsed_ > memoryBudget_) FreeMemory(memoryUsed_ - memoryBudget_);
}

// Works on idle textures in two steps, largest first: streamable ones with mipmaps drop to their
// preview, and only if that is not enough are the others unloaded. Textures of equal size keep
// their list_ order because the sorts are stable.
void TextureLoader::FreeMemory(uint32_t amount) {
  const int32_t frame = CurrentFrame();
  for (const TextureDataPtr& data : list_) {
    const TextureResourcePtr& t = data->texture;
    if (!t || !t->IsLoaded() || FitsPreview(*t) || frame < t->GetLastUsedFrame() + 2 || !t->IsUnloadable() ||
        !t->GetStream())
      continue;
    (t->IsStreamable() && t->HasMipmaps() ? reducible_ : unloadableCandidates_).push_back(data);
  }
  auto larger = [](const TextureDataPtr& a, const TextureDataPtr& b) {
    return a->texture->GetMemorySize() > b->texture->GetMemorySize();
  };
  std::stable_sort(reducible_.begin(), reducible_.end(), larger);
  std::stable_sort(unloadableCandidates_.begin(), unloadableCandidates_.end(), larger);
  uint64_t freed = 0;
  for (const TextureDataPtr& data : reducible_) {
    if (freed >= amount) break;
    const uint32_t before = data->texture->GetMemorySize();
    ReduceToPreview(data);
    // A reduced texture counts with its full former size, so memoryUsed_ is an estimate until
    // ComputeMemoryStats sums the sizes again.
    freed += before;
  }
  for (const TextureDataPtr& data : unloadableCandidates_) {
    if (freed >= amount) break;
    freed += data->texture->GetMemorySize();
    data->texture->Unload();
  }
  memoryUsed_ = uint32_t(freed >= memoryUsed_ ? 0 : memoryUsed_ - freed);
  // The two lists are members, so they must be emptied here: leftover pointers would keep erased
  // entries alive and be handled again by the next call.
  reducible_.clear();
  unloadableCandidates_.clear();
}

// Loads in the calling thread into a texture of its own, outside the cache, for the caller to swap
// in. Only name, stream and level are set; a negative level means the preview level, or 0 without
// mipmaps.
TextureResourcePtr TextureLoader::LoadFresh(const String& name, int32_t lod) {
  stream::IStream* stream = OpenFile(name);
  if (!stream) return nullptr;
  TextureResourcePtr fresh = CreateTextureResource();
  if (!fresh) {
    delete stream;
    return nullptr;
  }
  fresh->SetName(name);
  if (!fresh->SetStream(stream)) return nullptr;
  fresh->SetLod(uint32_t(lod < 0 ? (fresh->HasMipmaps()
                                        ? PreviewLod(fresh->GetLod0Width(), fresh->GetLod0Height(), previewWidth_)
                                        : 0)
                                 : lod));
  if (!fresh->Load()) return nullptr;
  return fresh;
}

// With cap 0, a streamable texture showing level 3 is loaded again at level 0. The live settings
// are copied to the new texture before the swap, while live still describes the old contents. The
// load runs in the calling thread.
bool TextureLoader::RaiseToLodCap(TextureResource& texture) {
  const int32_t cap = GetLodCap();
  if (cap < 0 || int32_t(texture.GetLod()) <= cap || texture.GetName().IsEmpty()) return false;
  const TextureState& live = texture.GetState();
  TextureResourcePtr fresh = LoadFresh(texture.GetName(), live.streamable ? cap : 0);
  if (!fresh) return false;
  fresh->SetStreamable(live.streamable);
  fresh->SetUnloadable(live.unloadable);
  fresh->SetWrap(live.wrapS, live.wrapT);
  fresh->SetFilter(live.filter);
  fresh->SetAnisotropy(live.anisotropy);
  fresh->SetMaxLevel(live.maxLevel);
  fresh->SetMipmapping(live.mipmapping);
  texture.Swap(fresh);
  texture.SetLastUsedFrame(CurrentFrame());
  return true;
}

void TextureLoader::ReduceToPreview(const TextureDataPtr& data) {
  const TextureResourcePtr& t = data->texture;
  if (FitsPreview(*t)) return;
  if (!data->preview) {
    data->preview = LoadFresh(t->GetName(), -1);
    if (!data->preview) return;
  }
  t->Swap(data->preview);
  // After the swap the preview pointer holds the large level, so resetting it is what gives the
  // memory back.
  data->preview.reset();
}

void TextureLoader::ApplyStreamingEntry(const TextureStreamingEntry& entry) {
  // A texture not cached yet is loaded directly at the recorded level, which avoids a preview load
  // followed by a second one. Get can fail, hence the new lookup.
  if (!FindData(entry.name)) Get(entry.name, LoadParams{true, -1, entry.lod});
  const TextureDataPtr data = FindData(entry.name);
  if (!data || !data->texture) return;
  const TextureResourcePtr t = data->texture;
  if (!t->IsStreamable() || !t->GetStream() || !t->HasMipmaps() || !t->IsUnloadable()) return;
  CancelJob(t);
  if (entry.lod < 0) {
    ReduceToPreview(data);
    return;
  }
  // The recorded level is limited to the mip chain and then to the entry's minLod: level 12 on a
  // 256x256 texture becomes 8.
  const int32_t target = std::max(std::min(MaxLodOf(*t), entry.lod), data->minLod);
  if (target == int32_t(t->GetLod())) return;
  TextureResourcePtr fresh = LoadFresh(entry.name, target);
  if (!fresh) return;
  t->Swap(fresh);
  // Restores the recorded age relative to the current frame: 20 frames since use at frame 500
  // gives 480, so the texture counts as idle for FreeMemory.
  t->SetLastUsedFrame(CurrentFrame() - entry.framesSinceUse);
  t->SetViewDistance(entry.viewDistance);
  if (FitsPreview(*fresh)) data->preview = fresh;
  data->failedLod = -1;
}

void TextureLoader::ApplyStreamingList(const std::vector<TextureStreamingEntry>& entries) {
  if (!streamingEnabled_) return;
  for (const TextureStreamingEntry& entry : entries) ApplyStreamingEntry(entry);
}

bool TextureLoader::ApplyStreamingListTimed(const std::vector<TextureStreamingEntry>& entries, size_t* cursor,
                                            uint32_t budgetMs) {
  if (!streamingEnabled_ || *cursor >= entries.size()) return true;
  const int64_t start = GetLogicTimeMs();
  while (*cursor < entries.size()) {
    // The cursor moves on before the time is checked, so each call handles at least one entry and
    // the list gets finished even if single entries exceed the budget. The caller keeps the cursor
    // between calls.
    ApplyStreamingEntry(entries[(*cursor)++]);
    if (budgetMs != 0 && GetLogicTimeMs() - start >= int64_t(budgetMs)) break;
  }
  return *cursor >= entries.size();
}

void TextureLoader::PublishStats() {
  if (!page_.IsSubscribed() || cache_.empty()) return;
  static const char* const kWraps[] = {"REPEAT", "CLAMP"};
  static const char* const kFilters[] = {"NEAREST", "BILINEAR", "TRILINEAR"};
  // Packs two floats into the eight bytes of one double cell, so 1024x512 travels as 1024.0f and
  // 512.0f. The double is only a container; its numeric value means nothing.
  auto pair = [](int32_t a, int32_t b) {
    const float values[2] = {float(a), float(b)};
    double cell;
    std::memcpy(&cell, values, sizeof cell);
    return cell;
  };
  const int32_t frame = CurrentFrame();
  page_.BeginFrame();
  uint32_t count = 0;
  for (const auto& [name, data] : cache_) {
    const TextureResourcePtr& t = data->texture;
    if (!t) continue;
    const TextureState& s = t->GetState();
    page_.NewRow()
        .WriteUInt(++count)
        .WriteString(t->GetName())
        .WriteUInt(s.memorySize / 1024)
        .WriteDouble(pair(s.lod0Width, s.lod0Height))
        .WriteDouble(pair(s.width, s.height))
        .WriteInt(FitsPreview(*t) ? -1 : int32_t(s.lod))
        .WriteCString(GetTextureFormatName(s.format))
        .WriteCString(s.wrapS < 2 ? kWraps[s.wrapS] : "")
        .WriteCString(s.wrapT < 2 ? kWraps[s.wrapT] : "")
        .WriteCString(s.filter < 3 ? kFilters[s.filter] : "")
        .WriteUInt(s.anisotropy)
        .WriteInt(frame - t->GetLastUsedFrame())
        .WriteFloat(t->GetViewDistance())
        .WriteBool(s.hasMipmaps)
        .WriteBool(t->IsLoaded())
        .WriteBool(s.streamable && t->GetStream() && s.hasMipmaps)
        .WriteBool(s.unloadable && t->GetStream())
        .WriteUInt(uint32_t(t.use_count()));
  }
  page_.EndFrame();
}

// Writes a 4-byte little-endian count, then for each entry a 2-byte little-endian length and the
// name without a terminator; a 300-byte name starts with 2C 01. An entry without a texture writes
// length 0, so the count still matches. Names are cut at 65535 bytes, the most the length can
// hold.
void TextureLoader::WriteTextureList(stream::IWriteStream& stream) {
  const uint32_t count = uint32_t(cache_.size());
  uint8_t header[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  stream.Write(header, 4);
  for (const auto& [name, data] : cache_) {
    const String text = data->texture ? data->texture->GetName() : String();
    const uint32_t length = std::min<uint32_t>(text.Length(), 0xFFFF);
    const uint8_t size[2] = {uint8_t(length), uint8_t(length >> 8)};
    stream.Write(size, 2);
    if (length) stream.Write(text.c_str(), length);
  }
}

bool TextureLoader::ReadTextureFile(const String& name, stream::IWriteStream& out) {
  const TextureDataPtr data = FindData(name);
  if (!data || !data->texture || !data->texture->GetStream()) return false;
  stream::IStream* source = data->texture->GetStream();
  if (!source->Open()) return false;
  const uint32_t size = source->GetSize();
  source->Seek(0);
  std::vector<uint8_t> bytes(size);
  const int32_t read = size ? source->Read(bytes.data(), size) : 0;
  // Closed before the result is checked, so a short read leaves the texture's stream closed too.
  // An empty file succeeds without a write.
  source->Close();
  if (read != int32_t(size)) return false;
  return size == 0 || out.Write(bytes.data(), size) == int32_t(size);
}

}  // namespace kovo::video
