#pragma once

// The base of the program's application object: named settings, the frame timing records and the
// game clock, the frame-rate timer, the "Summary" and "Memory" statistics pages, and the engine
// side of the statistics server (its listening socket, the viewer and the viewer's clock controls).

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/clock.h"
#include "engine/core/interned_string.h"
#include "engine/core/stat_server.h"

namespace kovo {

namespace net {
class TcpConnection;
class TcpListener;
}  // namespace net

class Application;

// One quantity in the four forms game code reads.
struct TimeRecord {
  uint32_t value = 0;  // milliseconds (microseconds for the step time)
  float ms = 0.0f;
  float seconds = 0.0f;
  float reciprocal = 0.0f;  // 1 / ms, or 1 when the quantity is 0
};

// The texture loader's figures, for the "Summary" page.
struct TextureLoaderFigures {
  uint64_t streamedBytes = 0;  // bytes streamed in so far
  uint64_t budgetBytes = 0;
  uint64_t usedBytes = 0;
  uint64_t minUsedBytes = 0;
  uint64_t idleBytes = 0;
};

// Sums over the live textures and geometries, for the "Summary" page.
struct VideoMemoryFigures {
  uint64_t textureBytes = 0;
  uint64_t uncompressedTextureBytes = 0;  // formats other than the two compressed ones
  uint64_t streamableTextureBytes = 0;
  uint64_t notUnloadableTextureBytes = 0;
  uint64_t noMipmapTextureBytes = 0;
  uint64_t mipmapTextureBytes = 0;
  uint32_t textureCount = 0;
  uint32_t mipmapTextureCount = 0;
  uint64_t geometryBytes = 0;
  uint32_t geometryCount = 0;
};

// What the application base needs of the video driver and its texture loader; the libraries
// above the core install one. Each default does nothing.
class ApplicationServices {
 public:
  virtual ~ApplicationServices() = default;
  // The texture loader's frame start; creates the loader when it does not exist yet.
  virtual void BeginTextureFrame() {}
  // False while the texture loader does not exist.
  virtual bool GetTextureLoaderFigures(TextureLoaderFigures& figures) {
    (void)figures;
    return false;
  }
  virtual void GetVideoMemoryFigures(VideoMemoryFigures& figures) { (void)figures; }
  // The driver writes its own statistics pages for the frame.
  virtual void UpdateDriverStatPages() {}
  // Size of the current render target; false when there is none.
  virtual bool GetRenderTargetSize(uint32_t& width, uint32_t& height) {
    (void)width;
    (void)height;
    return false;
  }
  // width × height RGBA pixels of the current render target's colour buffer, top row first;
  // false, with reason set, when they cannot be read.
  virtual bool ReadColorPixels(uint8_t* destination, String& reason) {
    (void)destination;
    reason = "no colour buffer to read";
    return false;
  }
  // The rectangle of the depth buffer as 32-bit floats from 0 to 1, top row first; false, with
  // reason set, when the context cannot read depth.
  virtual bool ReadDepthPixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint8_t* destination,
                               String& reason) {
    (void)x, (void)y, (void)width, (void)height, (void)destination;
    reason = "no depth buffer to read";
    return false;
  }

  // The statistics viewer's requests of the renderer. Each writes a reply body; the defaults
  // answer "not found".
  // Compiles and links the two sources as a throw-away program; the build log. Nothing is kept.
  virtual String TestCompileShaders(const String& vertexSource, const String& fragmentSource) {
    (void)vertexSource, (void)fragmentSource;
    return "no video driver";
  }
  // Technique count, each technique with its passes and variants, then the global defines.
  virtual void WriteTechniqueList(StatBuffer& body) {
    body.WriteU32(0);
    body.WriteU32(0);
  }
  // The sources of one pass (replaced first when a new source is given: fragment or vertex) and
  // the pass table; false when the technique or pass was not found (body untouched). buildLog
  // receives the rebuild's log when a new source failed to build.
  virtual bool WritePassSources(const String& technique, const String& pass, const String& variant,
                                const String* newSource, bool fragment, StatBuffer& body, String& buildLog) {
    (void)technique, (void)pass, (void)variant, (void)newSource, (void)fragment, (void)body, (void)buildLog;
    return false;
  }
  // Overviews and details of the model, animation and texture caches (request type 28, 32, 34,
  // 38, 40 or 42; name for the details); nothing by default (an empty body).
  virtual void WriteCacheDump(uint32_t request, const String& name, StatBuffer& body) {
    (void)request, (void)name, (void)body;
  }
};
// The services stay owned by the caller; null restores the defaults.
void SetApplicationServices(ApplicationServices* services);
ApplicationServices& GetApplicationServices();

// Serves the statistics viewer once per frame at the end of UpdateStats.
using StatServerService = void (*)(Application& application);
void SetStatServerService(StatServerService service);

// Per-frame counters, reset at the end of every frame: draw calls (added by the video driver),
// skinned vertices and updated bones.
void AddDrawCount(uint32_t count);
void AddSkinnedVertexCount(uint32_t count);
void AddUpdatedBoneCount(uint32_t count);
uint32_t GetDrawCount();
uint32_t GetSkinnedVertexCount();
uint32_t GetUpdatedBoneCount();
void ResetFrameCounters();

// The abstract application; the game derives from it. Main thread only.
class Application {
 public:
  // The statistics server: present when the setting kServerSetting exists (whatever its value); it
  // listens on kServerAddressSetting's address, the loopback address by default.
  static constexpr uint32_t kStatServerPort = 7777;
  static constexpr const char* kServerSetting = "server";
  static constexpr const char* kServerAddressSetting = "server_address";
  // A "server_port" setting moves the port (0 picks a free one, for tests).
  static constexpr const char* kServerPortSetting = "server_port";
  // Largest time scale a viewer may set; other values than 0 to this are ignored.
  static constexpr float kMaxTimeScale = 64.0f;
  // Biggest snapshot a viewer can ask for, per side.
  static constexpr uint32_t kMaxSnapshotSide = 8192;

  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Mounts the data for the window of the index.
  virtual void SetupFileSystem(int windowIndex) = 0;
  // A hook the game leaves empty.
  virtual void OnIdle() = 0;
  // Creates the text-input bridge, starts the statistics server when asked for, declares the
  // pages and registers "MemProfile".
  virtual void Init();
  // Closes the statistics server's sockets and deletes the text-input bridge.
  virtual void Shutdown();
  // The game's frame.
  virtual void Update() = 0;
  // Create and delete the text-input bridge singleton (the native text field's); Init and
  // Shutdown call them, so the bridge lives from the start of Init to the end of Shutdown.
  virtual void CreateTextInput() = 0;
  virtual void DeleteTextInput() = 0;

  // Keys ignore ASCII letter case.
  void SetSetting(const String& key, const String& value);
  // The null string when absent.
  String GetSetting(const String& key) const;
  bool HasSetting(const String& key) const;
  // The value read as atoi does (an empty value gives 0); the default when absent.
  int GetSettingInt(const String& key, int defaultValue) const;

  void SetElapsedTimeMs(uint32_t ms);
  void SetFrameTimeMs(uint32_t ms);
  // The step in microseconds, for steps that are not whole milliseconds.
  void SetStepTimeUs(uint32_t us);
  void SetUpdateTimeMs(uint32_t ms);
  const TimeRecord& GetElapsedTime() const { return elapsedTime_; }
  // Its value is in microseconds.
  const TimeRecord& GetStepTime() const { return stepTime_; }
  const TimeRecord& GetUpdateTime() const { return updateTime_; }

  // Total game time; advanced by the game's update, read by game entities.
  uint64_t GetGameClockMs() const { return gameClockMs_; }
  void AdvanceGameClock(uint64_t ms) { gameClockMs_ += ms; }
  void SetGameClockMs(uint64_t ms) { gameClockMs_ = ms; }

  // First call of a frame: page begin records, the texture loader's frame start, the frame timer.
  void BeginFrame();
  // Last call of a frame: driver pages, requested snapshots, statistics, counters reset.
  void EndFrame();
  // Answers the requested colour and depth snapshots into the reply queue; the game runs it
  // before presenting (presenting may discard depth). EndFrame runs it for what is left.
  void TakeSnapshots();
  // Per-second rates, the two pages' rows, then the statistics server.
  void UpdateStats();

  // The viewer's clock controls.
  bool IsPaused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }
  bool IsStepOnce() const { return stepOnce_; }
  void SetStepOnce(bool stepOnce) { stepOnce_ = stepOnce; }
  float GetTimeScale() const { return timeScale_; }
  // Finite values from 0 to kMaxTimeScale; false, with the scale kept, for any other.
  bool SetTimeScale(float scale);
  void ResetRemoteControls();
  // The step the game uses for a nominal step: 0 while paused (unless stepping once), else the
  // nominal step times the time scale, truncated.
  uint32_t ScaleStep(uint32_t nominalMs) const;

  bool IsInitialised() const { return initialised_; }
  bool IsServerEnabled() const { return serverEnabled_; }
  void SetServerEnabled(bool enabled) { serverEnabled_ = enabled; }
  net::TcpListener* GetListener() { return listener_.get(); }
  void DeleteListener();
  net::TcpConnection* GetViewer() { return viewer_.get(); }
  void SetViewer(std::unique_ptr<net::TcpConnection> viewer);

  StatPage& GetSummaryPage() { return summaryPage_; }
  StatPage& GetMemoryPage() { return memoryPage_; }
  const FrameTimer& GetFrameTimer() const { return frameTimer_; }
  uint32_t GetAllocationsPerSecond() const { return allocationsPerSecond_; }
  uint64_t GetStreamedBytesPerSecond() const { return streamedBytesPerSecond_; }

 private:
  void SampleRates();
  void WriteSummaryRows();
  void WriteMemoryRows();
  void WriteSnapshot(uint32_t type, bool depth);

  bool initialised_ = false;
  TimeRecord elapsedTime_;
  TimeRecord stepTime_;
  TimeRecord updateTime_;
  uint64_t gameClockMs_ = 0;
  bool serverEnabled_ = false;
  std::unique_ptr<net::TcpListener> listener_;
  std::unique_ptr<net::TcpConnection> viewer_;
  std::map<String, String> settings_;
  StatPage summaryPage_;
  StatPage memoryPage_;
  FrameTimer frameTimer_;
  int64_t rateSampleTimeMs_ = 0;
  uint32_t lastAllocationCount_ = 0;
  uint32_t allocationsPerSecond_ = 0;
  uint64_t lastStreamedBytes_ = 0;
  uint64_t streamedBytesPerSecond_ = 0;
  bool paused_ = false;
  bool stepOnce_ = false;
  float timeScale_ = 1.0f;
};

}  // namespace kovo
