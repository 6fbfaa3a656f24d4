// The audio platform against plain baselines, side by side: lock pairs against the standard
// locks, mapped reads against pread, package lookups against a hash map and a disk open, Vorbis
// decoding through our cursor against bare stb_vorbis on the same bytes, and the sound pack's load
// and lookup against pugixml alone and a hash map (the lookup paired with it in the same run). Fixtures are written to a private folder; the
// Vorbis ones need sox and oggenc.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pugixml.hpp>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
// Must be defined before the include. It leaves out the functions that take a FILE, which is
// enough here because the bytes are decoded from memory.
#define STB_VORBIS_NO_STDIO 1
#include <stb/stb_vorbis.h>

#include "bench/common/paired.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "data/writers/soundpack_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_archive.h"
#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_soundpack_xml.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace {

using namespace wux;

// One folder for all fixtures, made on first use and kept until the program exits, so the paths
// stored by the functions below stay usable throughout.
testing::TestDir& Dir() {
  static testing::TestDir dir;
  return dir;
}

// ---- Locks: ns per lock and unlock pair

void BM_RWLockRead(benchmark::State& state) {
  // Static so that in the four-thread run all threads take the same lock and the figure includes
  // their contention.
  static RWLock lock;
  for (auto _ : state) {
    lock.ReadLock();
    lock.ReadUnlock();
  }
}
BENCHMARK(BM_RWLockRead)->Threads(1)->Threads(4);

void BM_SharedMutexRead(benchmark::State& state) {
  // Shared between threads in the same way as the RWLock above, to keep the two comparable.
  static std::shared_mutex lock;
  for (auto _ : state) {
    lock.lock_shared();
    lock.unlock_shared();
  }
}
BENCHMARK(BM_SharedMutexRead)->Threads(1)->Threads(4);

void BM_WuxMutex(benchmark::State& state) {
  // Runs on one thread, so this is the cost of an uncontended pair, as it is for std::mutex below.
  static Mutex mutex;
  for (auto _ : state) {
    mutex.Lock();
    mutex.Unlock();
  }
}
BENCHMARK(BM_WuxMutex);

void BM_StdMutex(benchmark::State& state) {
  static std::mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}
BENCHMARK(BM_StdMutex);

// ---- 4 KiB reads: MB/s

constexpr int kFileBytes = 8 << 20;
constexpr int kReadBytes = 4096;

// Written on the first call only. At 8 MiB it holds exactly 2,048 reads of 4 KiB, so a read at the
// end returns nothing rather than a part.
const std::string& BigFile() {
  static const std::string path = [] {
    std::string p = Dir() / "big.raw";
    testing::WriteFile(p, std::string(kFileBytes, 'x'));
    return p;
  }();
  return path;
}

void BM_MappedFileRead(benchmark::State& state) {
  FileSystemInterface fs(GetPosixFileHooks());
  FileInterface* file = fs.OpenFile(BigFile().c_str(), 6);
  std::vector<char> buffer(kReadBytes);
  for (auto _ : state) {
    // After 2,048 full reads the next one comes up short, and that pass rewinds instead. The pread
    // baseline spends a pass in the same way.
    if (file->Read(buffer.data(), 1, kReadBytes) != kReadBytes) file->Seek(0, 0);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kReadBytes);
  fs.CloseFile(file);
}
BENCHMARK(BM_MappedFileRead);

void BM_PreadBaseline(benchmark::State& state) {
  const int fd = ::open(BigFile().c_str(), O_RDONLY);
  std::vector<char> buffer(kReadBytes);
  off_t at = 0;
  for (auto _ : state) {
    // At the end of the file the offset is set to -4096 so that the addition below brings it to 0
    // for the next pass.
    if (pread(fd, buffer.data(), kReadBytes, at) != kReadBytes) at = -kReadBytes;
    at += kReadBytes;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kReadBytes);
  ::close(fd);
}
BENCHMARK(BM_PreadBaseline);

// ---- Package lookups over 100,000 names

constexpr int kEntries = 100000;

// Depends on i alone, so the package writer and the look-ups form identical names. For example,
// 100 gives sounds/group3/sound100.ogg.
std::string EntryName(int i) { return "sounds/group" + std::to_string(i % 97) + "/sound" + std::to_string(i) + ".ogg"; }

// The same 100,000 one-byte members written in two package formats, so that the two open
// benchmarks differ only in the directory they search.
struct Packages {
  std::string hashed = Dir() / "many.pak";
  std::string zip = Dir() / "many.zip";
  Packages() {
    std::vector<testing::Member> members;
    for (int i = 0; i < kEntries; ++i) members.push_back({EntryName(i), "d"});
    testing::WriteFile(hashed, testing::WriteHashed(members));
    testing::WriteFile(zip, testing::WriteZipDirectory(members));
  }
};
// Writing the packages is slow, so it happens once. The callers ask for the path before their
// timed loops start, which keeps it out of the figures.
const Packages& GetPackages() {
  static const Packages packages;
  return packages;
}

void OpenMembers(benchmark::State& state, const std::string& package) {
  FileSystemInterface fs(GetPosixFileHooks());
  fs.AddArchive(package.c_str(), true, false, true);
  int i = 0;
  for (auto _ : state) {
    // The name is built inside the loop, so each figure includes forming a string as well as the
    // open and close. The members are opened in the order they were written.
    FileInterface* file = fs.OpenFile(EntryName(i++ % kEntries).c_str(), 6);
    if (!file) {
      state.SkipWithError("member not found");
      // SkipWithError() only marks the run as failed; the loop has to be left explicitly, and
      // `file` is null here.
      break;
    }
    fs.CloseFile(file);
  }
}
void BM_OpenHashedMember(benchmark::State& state) { OpenMembers(state, GetPackages().hashed); }
BENCHMARK(BM_OpenHashedMember)->Unit(benchmark::kMicrosecond);
void BM_OpenZipMember(benchmark::State& state) { OpenMembers(state, GetPackages().zip); }
BENCHMARK(BM_OpenZipMember)->Unit(benchmark::kMicrosecond);

void BM_OpenDiskFile(benchmark::State& state) {
  FileSystemInterface fs(GetPosixFileHooks());
  for (auto _ : state) {
    FileInterface* file = fs.OpenFile(BigFile().c_str(), 6);
    fs.CloseFile(file);
  }
}
BENCHMARK(BM_OpenDiskFile)->Unit(benchmark::kMicrosecond);

void BM_HashedFind(benchmark::State& state) {
  // Opens the whole package as a single range, from 0 to its size on disk.
  FileInterface* file = OpenRangeFile(GetPosixFileHooks(), GetPackages().hashed.c_str(), 6, 0,
                                      static_cast<int32_t>(std::filesystem::file_size(GetPackages().hashed)));
  HashedArchive archive(*file, FileRange{}, true, false, false, "many");
  // The file is freed before the first Find(), so look-ups have to work from what the archive's
  // constructor took from it.
  HostDelete(file);
  std::vector<std::string> names;
  // The highest number is 1023 × 97 = 99,231, so every name exists. All are multiples of 97 and so
  // fall in group0, which gives them a common prefix.
  for (int i = 0; i < 1024; ++i) names.push_back(EntryName(i * 97));
  int i = 0;
  for (auto _ : state) {
    int32_t offset, size;
    // The names are made beforehand, unlike in OpenMembers, so only the look-up is timed. The mask
    // wraps the index at 1,024 and needs the list's length to be that power of two.
    benchmark::DoNotOptimize(archive.Find(names[i++ & 1023].c_str(), &offset, &size));
  }
}
BENCHMARK(BM_HashedFind);

void BM_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> map;
  for (int i = 0; i < kEntries; ++i) map.emplace(EntryName(i), std::pair{i, 1});
  std::vector<std::string> names;
  // The same names as in BM_HashedFind, so both searches meet the same keys in the same order.
  for (int i = 0; i < 1024; ++i) names.push_back(EntryName(i * 97));
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(names[i++ & 1023]));
}
BENCHMARK(BM_UnorderedMapFind);

// ---- Vorbis: x real time

const std::string& OggBytes() {
  static const std::string bytes = [] {
    const std::string wav = Dir() / "b.wav";
    const std::string ogg = Dir() / "b.ogg";
    // Makes a ten-second stereo tone sweeping from 200 to 4000 Hz and encodes it. Because of the
    // &&, a failure of either tool gives a nonzero status; the benchmarks that need the file then
    // skip.
    if (std::system(("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 10 sine 200-4000 >/dev/null 2>&1 && oggenc -Q -o " + ogg +
                     " " + wav + " >/dev/null 2>&1").c_str()) != 0) {
      return std::string();
    }
    std::ifstream in(ogg, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}
// Has to match the length given to sox above, as the real-time factors are computed from it.
constexpr double kOggSeconds = 10.0;

void BM_VorbisThroughCursor(benchmark::State& state) {
  const std::string& ogg = OggBytes();
  if (ogg.empty()) return state.SkipWithError("no sox or oggenc");
  MemoryBufferDescriptor descriptor{ogg.data(), static_cast<int32_t>(ogg.size()), false, false};
  // The stream is given a pointer and a size for bytes held in a static string, which outlives it.
  StreamMemoryBuffer stream(descriptor);
  DecoderStbVorbisFactory decoder;
  std::vector<char> buffer(8192);
  for (auto _ : state) {
    // Two cursors are stacked: the decoder's pulls compressed bytes from the stream's. Both are
    // made anew each pass so that decoding starts from the beginning.
    StreamCursorInterface* source = stream.CreateNewCursor();
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(source);
    while (cursor->Decode(buffer.data(), 8192) > 0) {
    }
    // The decoder's cursor goes first because it was built on the stream's cursor.
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(source);
  }
  // Seconds of audio decoded per second measured: 100 passes in 2 s are 1,000 s of audio, or 500
  // times real time.
  state.counters["x_real_time"] = benchmark::Counter(kOggSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisThroughCursor)->Unit(benchmark::kMillisecond);

void BM_VorbisBareStb(benchmark::State& state) {
  const std::string& ogg = OggBytes();
  if (ogg.empty()) return state.SkipWithError("no sox or oggenc");
  // 4,096 shorts are 8,192 bytes, the buffer size used through the cursor.
  std::vector<short> buffer(4096);
  for (auto _ : state) {
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(ogg.data()), static_cast<int>(ogg.size()),
                                           &error, nullptr);
    // The last argument counts shorts, not frames, so a call yields at most 2,048 stereo frames.
    // It returns the frames decoded, and 0 at the end.
    while (stb_vorbis_get_samples_short_interleaved(v, 2, buffer.data(), 4096) > 0) {
    }
    stb_vorbis_close(v);
  }
  state.counters["x_real_time"] = benchmark::Counter(kOggSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisBareStb)->Unit(benchmark::kMillisecond);

void BM_VorbisOggdecContext(benchmark::State& state) {
  // Needed for more than the check: OggBytes() is what writes b.ogg, which the command below
  // reads.
  if (OggBytes().empty()) return state.SkipWithError("no sox or oggenc");
  const std::string command = "oggdec -Q -R -o /dev/null " + (Dir() / "b.ogg");
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("oggdec failed");
  }
  state.counters["x_real_time"] = benchmark::Counter(kOggSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisOggdecContext)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Sound pack: 2,000 sounds and 500 events

const std::string& PackPath() {
  static const std::string path = [] {
    testing::SoundPackText text;
    text.groups.elements = {R"(<group name="master"/>)", R"(<group name="sfx" parent="master" mode3d="yes"/>)"};
    text.banks.elements = {R"(<bank label="default"/>)"};
    for (int i = 0; i < 2000; ++i) {
      text.sounds.elements.push_back("<sound label=\"sound" + std::to_string(i) +
                                     "\" format=\"ogg\" group=\"sfx\" basegain=\"-3\" maxdistance=\"80\"/>");
    }
    // Event i draws on sounds i, i + 500 and i + 1000, so event3 names sound3, sound503 and
    // sound1003. The highest is 1499, below the 2,000 declared, so each reference has a target.
    for (int i = 0; i < 500; ++i) {
      text.events.elements.push_back("<event label=\"event" + std::to_string(i) + "\" type=\"random\" value=\"sound" +
                                     std::to_string(i) + " sound" + std::to_string(i + 500) + " sound" +
                                     std::to_string(i + 1000) + "\" params=\"1;100\"/>");
    }
    const std::string p = Dir() / "pack.xml";
    testing::WriteFile(p, testing::WriteSoundPack(text));
    return p;
  }();
  return path;
}

void BM_LoadXML(benchmark::State& state) {
  // One pack object is loaded again on each pass, so the figure includes replacing the previous
  // contents.
  WuxSoundPackXML pack;
  for (auto _ : state) benchmark::DoNotOptimize(pack.LoadXML(PackPath().c_str()));
  DestroyFileSystem();
}
BENCHMARK(BM_LoadXML)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseAlone(benchmark::State& state) {
  for (auto _ : state) {
    // A new document each pass, so the time covers reading the file, parsing it and freeing the
    // tree. This is the part of the load that belongs to the XML parser.
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_file(PackPath().c_str()));
  }
}
BENCHMARK(BM_PugixmlParseAlone)->Unit(benchmark::kMillisecond);

// A sound looked up by a label in mixed case (lowered, then found) against std::unordered_map::find
// of the label already lowered, 1,000 look-ups a batch, paired in the same run.
void BM_GetSoundIndex(benchmark::State& state) {
  WuxSoundPackXML pack;
  pack.LoadXML(PackPath().c_str());
  std::unordered_map<std::string, int> map;
  for (int i = 0; i < 2000; ++i) map.emplace("sound" + std::to_string(i), i);
  std::vector<std::string> labels;
  std::vector<std::string> lowered;
  for (int i = 0; i < 1024; ++i) {
    // Since 7 and 2000 share no factor, the 1,024 labels are all different, and they jump through
    // the table: i = 300 gives Sound100. The capital S leaves GetSoundIndex a letter to lower,
    // while the map gets the label already lowered.
    labels.push_back("Sound" + std::to_string(i * 7 % 2000));
    lowered.push_back("sound" + std::to_string(i * 7 % 2000));
  }
  // Each side has its own counter, so both walk the same sequence of labels however the paired
  // batches are interleaved.
  int i = 0;
  int j = 0;
  kovo::bench::RunPaired(
      state, 1000, kovo::bench::Timed([&] { benchmark::DoNotOptimize(pack.GetSoundIndex(labels[i++ & 1023].c_str())); }),
      kovo::bench::Timed([&] { benchmark::DoNotOptimize(map.find(lowered[j++ & 1023])); }));
  DestroyFileSystem();
}
BENCHMARK(BM_GetSoundIndex)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
