/*
 * Runs the engine side of each frame for the game's application object and reports it to the
 * statistics server. Init declares the statistics pages and, when the setting is present, opens
 * the listening socket. Between BeginFrame and EndFrame, code adds to the global counters;
 * EndFrame answers snapshot requests, samples the rates, writes rows for subscribed pages, hands
 * over to the installed service function and only then zeroes the counters. Video driver facts
 * come through a replaceable services object, so this code does not depend on the driver. The
 * viewer's pause, single step and time scale take effect where the game passes its step through
 * ScaleStep.
 */
#include "engine/core/application.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "engine/core/memory.h"
#include "engine/core/net.h"
#include "engine/core/stat_service.h"

namespace kovo {
namespace {

// A power of two, so the float holds it exactly and widening it to double in ToMb adds no error.
constexpr float kBytesToMb = 1.0f / (1024.0f * 1024.0f);
constexpr int64_t kRateSampleMs = 1000;
constexpr uint32_t kColorSnapshotType = 26;
constexpr uint32_t kDepthSnapshotType = 27;
constexpr uint64_t kSnapshotBytesPerPixel = 4;

ApplicationServices g_defaultServices;
// Never null: it starts at the defaults and SetApplicationServices maps null back to them, so
// callers use the reference without a check.
ApplicationServices* g_services = &g_defaultServices;
StatServerService g_statServerService = nullptr;

// Atomic so that any thread may add. Relaxed order is enough because each count stands alone and
// publishes no other data.
std::atomic<uint32_t> g_drawCount{0};
std::atomic<uint32_t> g_skinnedVertexCount{0};
std::atomic<uint32_t> g_updatedBoneCount{0};

void SetRecord(TimeRecord& record, uint32_t value, float ms) {
  record.value = value;
  record.ms = ms;
  record.seconds = ms * 0.001f;
  // The test avoids a division by zero. A step of 500 microseconds arrives as value 500 and ms
  // 0.5, giving seconds 0.0005 and reciprocal 2.
  record.reciprocal = value == 0 ? 1.0f : 1.0f / ms;
}

// Callers need exactly uint64_t or int32_t: a uint32_t argument converts equally well to both
// overloads and would not compile.
float ToMb(uint64_t bytes) { return static_cast<float>(static_cast<double>(bytes) * kBytesToMb); }
// The allocator counts in signed 32 bits; a count below zero shows as 0.
float ToMb(int32_t bytes) { return bytes <= 0 ? 0.0f : ToMb(static_cast<uint64_t>(bytes)); }

// A share of the budget in percent; 0 without a budget.
float Percent(uint64_t part, uint64_t whole) {
  // Computed in double and not capped: 384 of 512 gives 75, and a part larger than the budget
  // gives more than 100.
  return whole == 0 ? 0.0f : static_cast<float>(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

}  // namespace

// Only the pointer is kept, so the object must outlive its use here; pass null before destroying
// it.
void SetApplicationServices(ApplicationServices* services) {
  g_services = services != nullptr ? services : &g_defaultServices;
}

ApplicationServices& GetApplicationServices() { return *g_services; }

void SetStatServerService(StatServerService service) { g_statServerService = service; }

void AddDrawCount(uint32_t count) { g_drawCount.fetch_add(count, std::memory_order_relaxed); }
void AddSkinnedVertexCount(uint32_t count) { g_skinnedVertexCount.fetch_add(count, std::memory_order_relaxed); }
void AddUpdatedBoneCount(uint32_t count) { g_updatedBoneCount.fetch_add(count, std::memory_order_relaxed); }
uint32_t GetDrawCount() { return g_drawCount.load(std::memory_order_relaxed); }
uint32_t GetSkinnedVertexCount() { return g_skinnedVertexCount.load(std::memory_order_relaxed); }
uint32_t GetUpdatedBoneCount() { return g_updatedBoneCount.load(std::memory_order_relaxed); }

void ResetFrameCounters() {
  g_drawCount.store(0, std::memory_order_relaxed);
  g_skinnedVertexCount.store(0, std::memory_order_relaxed);
  g_updatedBoneCount.store(0, std::memory_order_relaxed);
}

Application::Application() { frameTimer_.Start(0); }

// Defined here, where net.h is included, because the header only forward-declares the socket
// classes and unique_ptr needs the complete types to delete them. The derived part is already
// gone, so DeleteTextInput cannot be reached from here; Shutdown has to run before destruction.
Application::~Application() { initialised_ = false; }

void Application::Init() {
  initialised_ = true;
  serverEnabled_ = false;
  CreateTextInput();

  if (HasSetting(kServerSetting)) {
    serverEnabled_ = true;
    InstallStatServerService();
    net::SocketStartup();
    listener_ = std::make_unique<net::TcpListener>();
    viewer_.reset();
    // A development server: only this machine may connect unless a setting names an address.
    String address = GetSetting(kServerAddressSetting);
    // Text that is not a number reads as 0, which is in range; a value such as 70000 or -1 falls
    // back to kStatServerPort below.
    const int port = GetSettingInt(kServerPortSetting, static_cast<int>(kStatServerPort));
    listener_->Listen(port >= 0 && port <= 65535 ? static_cast<uint32_t>(port) : kStatServerPort,
                      address.IsEmpty() ? net::kLoopbackAddress : address.c_str());
  }

  // WriteSummaryRows and WriteMemoryRows write a text and then a float per row, so a change to
  // these columns has to be matched there.
  summaryPage_.SetName("Summary").AddColumn("Name").AddColumn("string").AddColumn("Value").SetColumnType(kStatFloat);
  summaryPage_.SetCatalogueFlag(1);
  memoryPage_.SetName("Memory").AddColumn("Tag").AddColumn("string").AddColumn("Size (MB)").SetColumnType(kStatFloat);
  memoryPage_.SetCatalogueFlag(1);

  // Outside the setting check, so the option is registered even when no socket listens.
  StatServer& server = StatServer::Create();
  server.AddOption(
      "MemProfile", [](bool on) { MemSetTracking(on); }, [] { return MemIsTracking(); }, StatServer::kEngineOption);
  server.SetFrameWriter([](StatBuffer&) {});
}

// Resetting an empty pointer does nothing, so this also works when Init opened no listener.
void Application::Shutdown() {
  serverEnabled_ = false;
  viewer_.reset();
  listener_.reset();
  DeleteTextInput();
}

void Application::SetSetting(const String& key, const String& value) { settings_[key] = value; }

String Application::GetSetting(const String& key) const {
  // Uses find because operator[] would insert an empty entry, and HasSetting would then report the
  // key as present.
  auto it = settings_.find(key);
  return it == settings_.end() ? String() : it->second;
}

bool Application::HasSetting(const String& key) const { return settings_.count(key) != 0; }

int Application::GetSettingInt(const String& key, int defaultValue) const {
  auto it = settings_.find(key);
  if (it == settings_.end()) return defaultValue;
  return std::atoi(it->second.c_str());
}

void Application::SetElapsedTimeMs(uint32_t ms) { SetRecord(elapsedTime_, ms, static_cast<float>(ms)); }

void Application::SetFrameTimeMs(uint32_t ms) {
  // Multiplied in 64 bits and capped, since anything above 4294967 ms would overflow 32 bits of
  // microseconds. 16 ms becomes 16000. The result goes to the same record as SetStepTimeUs, so the
  // later call wins.
  const uint32_t us = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{ms} * 1000u, UINT32_MAX));
  SetRecord(stepTime_, us, static_cast<float>(us) * 0.001f);
}

void Application::SetStepTimeUs(uint32_t us) { SetRecord(stepTime_, us, static_cast<float>(us) * 0.001f); }

void Application::SetUpdateTimeMs(uint32_t ms) { SetRecord(updateTime_, ms, static_cast<float>(ms)); }

void Application::BeginFrame() {
  if (StatServer* server = StatServer::GetInstance()) server->BeginFrame();
  GetApplicationServices().BeginTextureFrame();
  frameTimer_.Tick(0);
}

void Application::EndFrame() {
  // Cleared before UpdateStats, because the service function called there may request the next
  // single step; clearing it afterwards would lose that request.
  stepOnce_ = false;
  GetApplicationServices().UpdateDriverStatPages();
  TakeSnapshots();
  UpdateStats();
  ResetFrameCounters();
}

void Application::TakeSnapshots() {
  StatServer* server = StatServer::GetInstance();
  if (server == nullptr) return;
  // Each flag is cleared once answered, so when the game has already called this before
  // presenting, the call from EndFrame writes nothing twice.
  if (server->colorSnapshotRequested) WriteSnapshot(kColorSnapshotType, false);
  server->colorSnapshotRequested = false;
  if (server->depthSnapshotRequested) WriteSnapshot(kDepthSnapshotType, true);
  server->depthSnapshotRequested = false;
}

// Queues one reply: type, width, height, then four bytes per pixel. A failure sends the type and
// two zeros.
void Application::WriteSnapshot(uint32_t type, bool depth) {
  uint32_t width = 0;
  uint32_t height = 0;
  String reason;
  ApplicationServices& services = GetApplicationServices();
  StatServer& server = StatServer::Create();
  server.QueueReply();  // a reply written before stays its own message
  StatBuffer& reply = server.GetReplyStream();
  reply.WriteU32(type);
  bool read = services.GetRenderTargetSize(width, height);
  if (!read) reason = "no render target";
  // Checked before Extend, so the largest pixel block is 8192 × 8192 × 4 bytes, or 256 MB, which
  // also fits a 32-bit size_t.
  if (read && (width > kMaxSnapshotSide || height > kMaxSnapshotSide)) {
    read = false;
    reason = "render target too large";
  }
  if (read) {
    reply.WriteU32(width);
    reply.WriteU32(height);
    const size_t bytes = static_cast<size_t>(static_cast<uint64_t>(width) * height * kSnapshotBytesPerPixel);
    uint8_t* pixels = reply.Extend(bytes);
    read = depth ? services.ReadDepthPixels(0, 0, width, height, pixels, reason) : services.ReadColorPixels(pixels, reason);
    if (!read) {
      // The size and pixel room are already in the stream, so it is emptied and the type written
      // again before the zero size is added.
      reply.Clear();
      reply.WriteU32(type);
    }
  }
  if (!read) {
    // An empty picture rather than zeros posing as one; the reason goes to the viewer's log.
    reply.WriteU32(0);
    reply.WriteU32(0);
    server.PostPair("default", reason);
  }
  server.QueueReply();
}

void Application::SampleRates() {
  const int64_t now = GetTimeMs();
  const int64_t elapsed = now - rateSampleTimeMs_;
  // Until a full interval has passed, the previous rates stand. Dividing by the real elapsed time
  // keeps late samples right: 500 allocations in 1250 ms give 400 per second.
  if (elapsed < kRateSampleMs) return;
  const double seconds = static_cast<double>(elapsed) * 0.001;
  const uint32_t allocations = MemGetAllocCount();
  // The unsigned difference stays correct when the 32-bit count wraps once between samples.
  allocationsPerSecond_ = static_cast<uint32_t>((allocations - lastAllocationCount_) / seconds);
  lastAllocationCount_ = allocations;
  TextureLoaderFigures loader;
  if (GetApplicationServices().GetTextureLoaderFigures(loader)) {
    streamedBytesPerSecond_ = static_cast<uint64_t>((loader.streamedBytes - lastStreamedBytes_) / seconds);
    lastStreamedBytes_ = loader.streamedBytes;
  }
  rateSampleTimeMs_ = now;
}

void Application::UpdateStats() {
  // Runs whether or not a page is subscribed, and before the rows, which show the rates it stores.
  SampleRates();
  if (summaryPage_.IsSubscribed()) WriteSummaryRows();
  if (memoryPage_.IsSubscribed()) WriteMemoryRows();
  if (g_statServerService != nullptr) g_statServerService(*this);
}

void Application::WriteSummaryRows() {
  auto row = [this](const char* name, float value) { summaryPage_.NewRow().WriteCString(name).WriteFloat(value); };
  row("Frame Time", static_cast<float>(frameTimer_.lastFrameTimeMs));
  row("FPS", frameTimer_.GetAverageFps());
  row("Dips", static_cast<float>(GetDrawCount()));
  row("Mem (MB)", ToMb(MemGetTrackedBytes()));
  row("Updated Bones", static_cast<float>(GetUpdatedBoneCount()));
  row("Skinned Vertices", static_cast<float>(GetSkinnedVertexCount()));
  row("Allocations / s", static_cast<float>(allocationsPerSecond_));

  ApplicationServices& services = GetApplicationServices();
  TextureLoaderFigures loader;
  // Without a texture loader these rows are left out rather than written as zeros, so the number
  // of rows can vary.
  if (services.GetTextureLoaderFigures(loader)) {
    row("MB Streamed / s", ToMb(streamedBytesPerSecond_));
    row("Used Tex Budget (%)", Percent(loader.usedBytes, loader.budgetBytes));
    row("Min Used Tex Budget (%)", Percent(loader.minUsedBytes, loader.budgetBytes));
    row("Used Tex Budget (MB)", ToMb(loader.usedBytes));
    row("Min Used Budget (MB)", ToMb(loader.minUsedBytes));
    row("Idle TexMem (MB)", ToMb(loader.idleBytes));
  }

  // Starts as zeros, which remain when the services leave the figures untouched, as the defaults
  // do.
  VideoMemoryFigures video;
  services.GetVideoMemoryFigures(video);
  row("00 Total (MB)", ToMb(video.textureBytes + video.geometryBytes));
  row("01 TEX Total (MB)", ToMb(video.textureBytes));
  row("02 GEO Total (MB)", ToMb(video.geometryBytes));
  row("03 TEX Uncompressed (MB)", ToMb(video.uncompressedTextureBytes));
  // Guards the unsigned subtraction: if the uncompressed sum were the larger, the result would
  // wrap to a huge value instead of showing 0.
  const uint64_t compressed = video.textureBytes > video.uncompressedTextureBytes ? video.textureBytes - video.uncompressedTextureBytes : 0;
  row("04 TEX Compressed (MB)", ToMb(compressed));
  row("05 TEX CanBeStreamed (MB)", ToMb(video.streamableTextureBytes));
  row("06 TEX CannotBeUnloaded (MB)", ToMb(video.notUnloadableTextureBytes));
  row("07 TEX No Mipmaps(MB)", ToMb(video.noMipmapTextureBytes));
  row("08 TEx Mipmaps (MB)", ToMb(video.mipmapTextureBytes));
  row("09 TEX Textures with Mipmaps", static_cast<float>(video.mipmapTextureCount));
  row("10 TEX Textures without Mipmaps", 
      static_cast<float>(video.textureCount > video.mipmapTextureCount ? video.textureCount - video.mipmapTextureCount : 0));
  row("11 GEO Count", static_cast<float>(video.geometryCount));
}

void Application::WriteMemoryRows() {
  for (const String& tag : MemGetTagNames()) {
    memoryPage_.NewRow().WriteString(tag).WriteFloat(ToMb(MemTagGetBytes(tag)));
  }
  // Taken from the allocator's own total, not summed from the rows above.
  memoryPage_.NewRow().WriteCString("<Total>").WriteFloat(ToMb(MemGetTrackedBytes()));
}

void Application::ResetRemoteControls() {
  paused_ = false;
  stepOnce_ = false;
  timeScale_ = 1.0f;
}

bool Application::SetTimeScale(float scale) {
  // The finite test is needed because NaN fails both comparisons and would otherwise be stored.
  // Zero is accepted and stops the clock without pausing.
  if (!std::isfinite(scale) || scale < 0.0f || scale > kMaxTimeScale) return false;
  timeScale_ = scale;
  return true;
}

uint32_t Application::ScaleStep(uint32_t nominalMs) const {
  if (paused_ && !stepOnce_) return 0;
  // With a scale of 0.5, 33 ms gives 16. The fraction is dropped, not carried over, so a 1 ms step
  // at that scale gives 0.
  const double scaled = static_cast<double>(nominalMs) * timeScale_;
  if (!(scaled > 0.0)) return 0;
  // Converting a double beyond the range of uint32_t is undefined, so large results are capped
  // first.
  return scaled >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(scaled);
}

// Stops listening only; a viewer already connected stays in viewer_.
void Application::DeleteListener() { listener_.reset(); }

// Takes ownership and destroys the previous viewer, so pointers from GetViewer become invalid;
// passing null just drops it.
void Application::SetViewer(std::unique_ptr<net::TcpConnection> viewer) { viewer_ = std::move(viewer); }

}  // namespace kovo
