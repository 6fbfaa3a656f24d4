// Entries of one package opened on several threads while another thread reads, closes and deletes
// the streams, and the package itself goes away while its streams are still open. Run under
// ThreadSanitizer as well (the tsan build of the test command).

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream/tests/package_test_util.h"
#include "engine/stream/zip_file_system.h"

namespace kovo::stream {
namespace {

using testing::Bytes;
using testing::MakeContent;
using testing::TempFolder;

struct Opened {
  IStream* stream;
  size_t file;
};

TEST(ZipPackageThreads, EntriesOpenedOnManyThreadsAreClosedOnAnother) {
  constexpr int kOpeners = 4;
  constexpr int kRounds = 40;
  TempFolder folder;
  // Stored and deflated entries, small and large, plain bytes and text.
  std::vector<Bytes> contents;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 12; ++i) {
    contents.push_back(MakeContent(i, i % 3 == 0 ? 200000 + i : 700 * (i + 1)));
    names.push_back("f" + std::to_string(i) + ".bin");
    folder.Write("src/" + names.back(), contents.back());
  }
  ASSERT_TRUE(folder.Shell("cd src && zip -q -0 ../p.zip f0.bin f1.bin f2.bin f3.bin f4.bin f5.bin"));
  ASSERT_TRUE(folder.Shell("cd src && zip -q -6 ../p.zip f6.bin f7.bin f8.bin f9.bin f10.bin f11.bin"));

  for (bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "whole");
    auto package = std::make_shared<ZipFileSystem>(String((folder / "p.zip").c_str()));
    package->SetStreamingMode(streaming);
    std::vector<int32_t> indices;
    for (const std::string& name : names) indices.push_back(package->FindPath(0, String(name.c_str())).index);

    std::mutex queueMutex;
    std::deque<Opened> queue;
    std::atomic<int> openersLeft{kOpeners};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kOpeners; ++t) {
      // Each opener holds the package only while it opens; the last one to finish drops it.
      threads.emplace_back([&, t, held = package] {
        for (int round = 0; round < kRounds; ++round) {
          const size_t file = static_cast<size_t>(round * kOpeners + t) % names.size();
          IStream* stream = held->OpenEntry(indices[file]);
          if (stream == nullptr || stream->Open() == 0) {
            ++failures;
            delete stream;
            continue;
          }
          std::lock_guard<std::mutex> lock(queueMutex);
          queue.push_back({stream, file});
        }
        --openersLeft;
      });
    }
    package.reset();
    threads.emplace_back([&] {
      for (;;) {
        Opened opened{nullptr, 0};
        {
          std::lock_guard<std::mutex> lock(queueMutex);
          if (!queue.empty()) {
            opened = queue.front();
            queue.pop_front();
          }
        }
        if (opened.stream == nullptr) {
          if (openersLeft.load() == 0) {
            std::lock_guard<std::mutex> lock(queueMutex);
            if (queue.empty()) return;
          }
          std::this_thread::yield();
          continue;
        }
        const Bytes& expected = contents[opened.file];
        Bytes got(expected.size());
        if (opened.stream->Read(got.data(), static_cast<uint32_t>(got.size())) != static_cast<int32_t>(got.size()) ||
            got != expected) {
          ++failures;
        }
        opened.stream->Close();
        delete opened.stream;
      }
    });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
  }
}

}  // namespace
}  // namespace kovo::stream
