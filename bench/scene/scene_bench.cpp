// Model and animation costs, each beside the plain baseline it should approach:
// - SkinVertices (vertices per second) with one and four influences, positions only and with
//   normals and tangents, against a plain scalar loop of the same blend;
// - loading the model base of a 20 MB model (1,000 nodes, 200 sub-meshes) through the stream
//   manager, against reading the same bytes with read(2);
// - building every sub-mesh's geometry (bytes per second), against one glBufferData of the same
//   bytes;
// - sampling 200 node tracks at steadily advancing times with the key cache, against the same
//   samples searched without one.

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/scene/model_base.h"
#include "engine/scene/skinning.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/tests/recording_fakes.h"
#include "host/egl_display.h"

namespace {

using namespace kovo;

// ---- skinning ----

constexpr uint32_t kSkinStride = 68;

// One interleaved record is 68 bytes: four matrix indices at 0, four float weights at 4 and twelve
// floats at 20 for position, normal and tangent. PlainSkin reads the same offsets, so a change of
// layout must be made in both places.
struct SkinFixture {
  std::vector<uint8_t> records;
  std::vector<math::Matrix4> palette;
  std::vector<float> out;
};

SkinFixture MakeSkinFixture(uint32_t count, int influences) {
  // The fixed seed gives the kernel and the plain loop identical input.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  SkinFixture f;
  f.palette.resize(64);
  for (math::Matrix4& m : f.palette) {
    for (float& e : m.m) e = value(random);
  }
  f.records.assign(static_cast<size_t>(count) * kSkinStride, 0);
  for (uint32_t v = 0; v < count; ++v) {
    uint8_t* r = f.records.data() + static_cast<size_t>(v) * kSkinStride;
    float w[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      // All four indices are drawn even when fewer are weighted, so the generator advances equally
      // and the other data is the same for one and four influences. The remainder keeps each index
      // inside the 64 matrices.
      r[k] = static_cast<uint8_t>(random() % 64);
      // The used weights are equal and come first: 0.25 four times, or 1, 0, 0, 0 for a single
      // influence.
      if (k < influences) w[k] = 1.0f / influences;
    }
    std::memcpy(r + 4, w, 16);
    float rest[12];
    for (float& e : rest) e = value(random);
    // The position's fourth component is 1, so the matrix's translation applies to it in full.
    rest[3] = 1.0f;
    std::memcpy(r + 20, rest, 48);
  }
  // Twelve floats for each vertex: position at 0, normal at 4, tangent at 8.
  f.out.assign(static_cast<size_t>(count) * 12, 0.0f);
  return f;
}

// The plain loop: the blend and the transforms written directly, one vertex at a time.
void PlainSkin(const scene::SkinOutputs& o, uint32_t count, const math::Matrix4* palette, const uint8_t* records) {
  for (uint32_t v = 0; v < count; ++v) {
    const uint8_t* r = records + static_cast<size_t>(v) * kSkinStride;
    float w[4], in[12];
    std::memcpy(w, r + 4, 16);
    std::memcpy(in, r + 20, 48);
    float m[16];
    // The first influence assigns instead of adding, so the blended matrix needs no clearing.
    for (int i = 0; i < 16; ++i) m[i] = w[0] * palette[r[0]].m[i];
    // Stops at the first zero weight, which relies on used weights being packed at the front. With
    // one influence the loop body never runs; with four it runs three times.
    for (int k = 1; k < 4 && w[k] != 0.0f; ++k) {
      for (int i = 0; i < 16; ++i) m[i] += w[k] * palette[r[k]].m[i];
    }
    // The stride is in bytes and the pointer counts floats: 48 / 4 = 12, so vertex 2 starts at
    // float 24.
    float* p = o.positions + v * (o.stride / 4);
    for (int c = 0; c < 4; ++c) p[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
    // Without normals the vertex ends here, so tangents are written only together with normals.
    if (o.normals == nullptr) continue;
    float* n = o.normals + v * (o.stride / 4);
    // Directions leave out the m[12 + c] terms, because translation must not move them.
    for (int c = 0; c < 4; ++c) n[c] = in[4] * m[c] + in[5] * m[4 + c] + in[6] * m[8 + c];
    if (o.tangents == nullptr) continue;
    float* t = o.tangents + v * (o.stride / 4);
    for (int c = 0; c < 3; ++c) t[c] = in[8] * m[c] + in[9] * m[4 + c] + in[10] * m[8 + c];
    // The fourth tangent component is copied through and not transformed.
    t[3] = in[11];
  }
}

template <bool kKernel>
void BM_Skin(benchmark::State& state) {
  const uint32_t count = 4096;
  SkinFixture f = MakeSkinFixture(count, static_cast<int>(state.range(0)));
  scene::SkinOutputs outputs;
  outputs.positions = f.out.data();
  // A single argument switches normals and tangents together. The stride stays at 48 either way,
  // so positions-only runs write with the same spacing.
  outputs.normals = state.range(1) != 0 ? f.out.data() + 4 : nullptr;
  outputs.tangents = state.range(1) != 0 ? f.out.data() + 8 : nullptr;
  outputs.stride = 48;
  for (auto _ : state) {
    // The choice is made at compile time, so neither side pays for a branch inside the timed loop.
    if constexpr (kKernel) {
      scene::SkinVertices(outputs, count, f.palette.data(), f.records.data(), kSkinStride);
    } else {
      PlainSkin(outputs, count, f.palette.data(), f.records.data());
    }
    // Together with the clobber this makes the output count as read, so the compiler cannot remove
    // the skinning as dead work.
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
BENCHMARK_TEMPLATE(BM_Skin, true)->ArgNames({"influences", "normals"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1});
BENCHMARK_TEMPLATE(BM_Skin, false)->ArgNames({"influences", "normals"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1});

// ---- the 20 MB model ----

struct BigModel {
  std::filesystem::path folder;
  std::string name = "big.pig";
  std::vector<uint8_t> bytes;
  // Size of the vertices and indices alone, used as the byte count of the geometry benchmarks;
  // loading uses the file's size instead.
  uint64_t vertexBytes = 0;
};

// The model is generated and written to disk once, on the first call. The benchmarks call this
// before their loops, so the generation stays out of the timing.
const BigModel& GetBigModel() {
  static const BigModel model = [] {
    BigModel m;
    scene::test::ModelDesc desc;
    desc.nodes.resize(1000);
    for (size_t i = 0; i < desc.nodes.size(); ++i) {
      desc.nodes[i].name = "node" + std::to_string(i);
      // A tree with four children to a node: nodes 1 to 4 hang from 0, node 5 from 1, node 999
      // from 249. A parent always comes before its children.
      desc.nodes[i].parent = static_cast<int16_t>(i == 0 ? -1 : (i - 1) / 4);
    }
    desc.slots.resize(200);
    for (size_t s = 0; s < desc.slots.size(); ++s) {
      // Slots sit on every fifth node; the last one, 199 * 5 = 995, is still below 1000.
      desc.slots[s].node = static_cast<uint32_t>(s * 5);
      desc.slots[s].meshes.resize(1);
      scene::test::SubMeshDesc sub;
      sub.material = "material" + std::to_string(s % 16);
      sub.attributes = scene::AttributeBit(scene::kAttributePositions) | scene::AttributeBit(scene::kAttributeNormals) |
                       scene::AttributeBit(scene::kAttributeUv0);
      sub.vertexCount = 3000;
      sub.indices.resize(9000);
      // The indices run through 0 to 2999 three times, so each stays below the vertex count.
      for (size_t i = 0; i < sub.indices.size(); ++i) sub.indices[i] = static_cast<uint16_t>(i % 3000);
      desc.slots[s].meshes[0].subMeshes = {sub};
    }
    m.bytes = scene::test::WriteModelFile(desc).bytes;
    // The process id keeps two runs at the same time from sharing, and then deleting, one folder.
    m.folder = std::filesystem::temp_directory_path() / ("kovo_scene_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m.folder);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone opens it.
    std::ofstream(m.folder / m.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
    // 200 * (96,000 + 18,000) = 22,800,000 bytes, from 32 bytes a vertex and 2 an index. It has to
    // follow the vertex count, index count and attributes chosen above.
    m.vertexBytes = 200ull * (3000 * 32 + 9000 * 2);
    return m;
  }();
  // The file goes with the process.
  static const struct Cleanup {
    // Statics are destroyed in reverse order, so this runs while the model and its folder path
    // still exist. The error_code overload reports failure without throwing, which a destructor at
    // exit could not survive.
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(model.folder, ignored);
    }
  } cleanup;
  return model;
}

struct MountedModel {
  // GetBigModel comes first because it creates the folder that is then mounted. The destructor
  // drops the whole stream manager, so the next benchmark starts without this mount.
  MountedModel() {
    const BigModel& m = GetBigModel();
    stream::StreamMgr::GetInstance().Mount(String(m.folder.c_str()), String());
  }
  ~MountedModel() { stream::StreamMgr::DestroyInstance(); }
};

std::shared_ptr<scene::ModelBase> LoadBigModel() {
  const BigModel& m = GetBigModel();
  stream::IStream* stream = stream::StreamMgr::GetInstance().Open(String(m.name.c_str()));
  auto base = std::make_shared<scene::ModelBase>();
  base->SetName(String(m.name.c_str()));
  // The checks run from left to right: Load is reached only once the stream is open and accepted.
  // Any failure returns null, which the callers report as a skipped benchmark.
  if (stream == nullptr || !base->SetStream(stream) || !base->Load()) return nullptr;
  return base;
}

void BM_LoadModelBase(benchmark::State& state) {
  video::testing::RecordingDriver driver;  // materials and textures are not what is measured
  MountedModel mounted;
  for (auto _ : state) {
    // The base is local to the pass, so releasing it is timed along with loading it.
    std::shared_ptr<scene::ModelBase> base = LoadBigModel();
    if (!base) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(base.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetBigModel().bytes.size()));
}
BENCHMARK(BM_LoadModelBase)->Unit(benchmark::kMillisecond);

void BM_ReadModelBytes(benchmark::State& state) {
  const BigModel& m = GetBigModel();
  std::vector<uint8_t> buffer(m.bytes.size());
  const std::string path = (m.folder / m.name).string();
  for (auto _ : state) {
    const int file = ::open(path.c_str(), O_RDONLY);
    size_t done = 0;
    while (file >= 0 && done < buffer.size()) {
      // read may return fewer bytes than asked, hence the loop; 0 or an error ends it. Nothing
      // clears the system's file cache between passes, so later ones normally copy from memory.
      const ssize_t got = ::read(file, buffer.data() + done, buffer.size() - done);
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    if (file >= 0) ::close(file);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.bytes.size()));
}
BENCHMARK(BM_ReadModelBytes)->Unit(benchmark::kMillisecond);

// ---- geometry building through the GL driver ----

host::EglDisplay* g_display = nullptr;

bool MakeContextCurrent() {
  // Tried once for the process. A failure is remembered too, so each later benchmark skips at once
  // instead of trying again.
  static const bool made = [] {
    auto* display = new host::EglDisplay();  // kept: the context stays current until exit
    std::string error;
    if (!display->OpenSurfaceless(&error)) return false;
    void* context = display->CreateContext(nullptr);
    if (context == nullptr || !display->MakeCurrentSurfaceless(context)) return false;
    // Set before the resolver is installed, since the resolver looks functions up through this
    // pointer.
    g_display = display;
    video::GLStateCache::SetProcResolver([](const char* name) { return g_display->GetProcAddress(name); });
    video::GLStateCache::MakeCurrent(context);
    return true;
  }();
  return made;
}

// A driver that makes the real OpenGL ES geometries and nothing else.
class GeometryDriver : public video::testing::StubDriver {
 public:
  // Makes itself the current driver for its own lifetime, so it must be created before the model
  // is loaded and must outlive it.
  GeometryDriver() { video::SetCurrentDriver(this); }
  ~GeometryDriver() override { video::SetCurrentDriver(nullptr); }
  video::GeometryPtr CreateGeometry() override { return std::make_shared<video::GLES20Geometry>(); }
};

void BM_BuildGeometries(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  // Destruction runs backwards: the base goes first with its geometry, then the stream manager,
  // then the driver.
  GeometryDriver driver;
  MountedModel mounted;
  std::shared_ptr<scene::ModelBase> base = LoadBigModel();
  if (!base) {
    state.SkipWithError("the model did not load");
    return;
  }
  for (auto _ : state) {
    for (const scene::MeshSlotRecord& slot : base->GetMeshSlots()) {
      // Each slot was written with one mesh of one sub-mesh, so index 0 covers all the geometry.
      scene::SubMesh* sub = slot.levels[0]->GetSubMesh(0);
      sub->SetRequestedAttributes(~0u);
      benchmark::DoNotOptimize(sub->GetGeometry().get());
    }
    // Waits until the GL has finished, so the uploads themselves are measured and not just their
    // queueing.
    glFinish();
    state.PauseTiming();
    // Released outside the timing, so that the next pass has to build the geometry again.
    base->ReleaseGeometry();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GetBigModel().vertexBytes));
}
BENCHMARK(BM_BuildGeometries)->Unit(benchmark::kMillisecond);

void BM_OneBufferUpload(benchmark::State& state) {
  if (!MakeContextCurrent()) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  const std::vector<uint8_t>& bytes = GetBigModel().bytes;
  const size_t size = GetBigModel().vertexBytes;
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  for (auto _ : state) {
    // The content does not matter, so the file's bytes serve as the source. They must be at least
    // vertexBytes long, as the GL reads that many from the pointer.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), bytes.data(), GL_STATIC_DRAW);
    glFinish();
  }
  glDeleteBuffers(1, &buffer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_OneBufferUpload)->Unit(benchmark::kMillisecond);

// ---- sampling ----

constexpr int kTracks = 200;
constexpr uint16_t kKeys = 120;

std::vector<uint8_t> ManyTracks() {
  anim::test::AnimDesc desc;
  desc.nodeTracks.resize(kTracks);
  for (int t = 0; t < kTracks; ++t) {
    anim::test::NodeTrackDesc& track = desc.nodeTracks[t];
    track.name = "bone" + std::to_string(t);
    for (uint16_t k = 0; k < kKeys; ++k) {
      // Keys lie 4 ticks apart, from 0 to 119 * 4 = 476.
      const uint16_t tick = static_cast<uint16_t>(k * 4);
      track.position.times.push_back(tick);
      track.position.values.push_back({static_cast<float>(k), 0, 0});
      track.rotation.times.push_back(tick);
      // The largest component, 119 * 100 = 11,900, fits the 16 bits.
      track.rotation.values.push_back({0, 0, static_cast<int16_t>(k * 100), 32000});
    }
  }
  return anim::test::WriteAnimationFile(desc).bytes;
}

template <bool kCache>
void BM_SampleTracks(benchmark::State& state) {
  std::vector<uint8_t> bytes = ManyTracks();
  anim::Animation animation;
  // The bytes are declared before the animation and so outlive it and the stream it is given.
  animation.SetStream(new stream::MemoryStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  animation.Load();
  std::vector<std::unique_ptr<uint32_t[]>> caches;
  // Each track has its own cache, because sampling moves through all the tracks before time
  // advances. They are allocated in both variants, outside the timing.
  for (int t = 0; t < kTracks; ++t) caches.emplace_back(anim::Animation::NewKeyCache());
  const uint32_t end = animation.GetEndFrame();
  uint32_t time = 0;
  for (auto _ : state) {
    // The end must not be 0, as it is the divisor. With an end of 476, time 464 is followed by 480
    // % 476 = 4, so once a loop the cached position lies behind the wanted time.
    time = (time + 16) % end;  // one frame of a 60 Hz player, looping
    for (int t = 0; t < kTracks; ++t) {
      animation.SetKeyCache(kCache ? caches[t].get() : nullptr);
      math::Vec3 position;
      math::Quaternion rotation;
      animation.SamplePositionRotation(&position, &rotation, static_cast<uint32_t>(t), time);
      benchmark::DoNotOptimize(rotation);
    }
  }
  // The caches are declared after the animation and destroyed before it, so it must not keep a
  // pointer to one.
  animation.SetKeyCache(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTracks);
}
BENCHMARK_TEMPLATE(BM_SampleTracks, true);
BENCHMARK_TEMPLATE(BM_SampleTracks, false);

}  // namespace

BENCHMARK_MAIN();
