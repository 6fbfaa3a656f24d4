#include <gtest/gtest.h>

#include "engine/stream/memory_stream.h"
#include "engine/stream/resource.h"

namespace kovo {
namespace {

int liveStreams = 0;

// A stream that counts how many of its kind are alive.
class CountedStream : public stream::MemoryStream {
 public:
  CountedStream() { ++liveStreams; }
  ~CountedStream() override { --liveStreams; }
};

class TestResource : public Resource {
 public:
  bool SetStream(stream::IStream* stream) override {
    if (stream == nullptr) return false;
    AdoptStream(stream);
    return true;
  }
  bool Load() override {
    SetLoaded(1);
    return true;
  }
  void Unload() override { SetLoaded(0); }
};

TEST(ResourceTest, StartsEmpty) {
  TestResource resource;
  EXPECT_FALSE(resource.IsLoaded());
  EXPECT_EQ(resource.GetStream(), nullptr);
  EXPECT_TRUE(resource.GetName().IsEmpty());
  EXPECT_FALSE(resource.HasChanged());
  EXPECT_FALSE(resource.SetStream(nullptr));
}

TEST(ResourceTest, DropFlagDeletesTheStreamWhenLoaded) {
  liveStreams = 0;
  {
    TestResource resource;
    resource.SetStream(new CountedStream());
    resource.SetDropStreamWhenLoaded(1);
    EXPECT_EQ(liveStreams, 1);  // not loaded yet: kept
    resource.Load();
    EXPECT_EQ(liveStreams, 0);
    EXPECT_EQ(resource.GetStream(), nullptr);
    EXPECT_FALSE(resource.HasChanged());
  }
  EXPECT_EQ(liveStreams, 0);
  {
    TestResource resource;
    resource.SetStream(new CountedStream());
    resource.Load();
    EXPECT_EQ(liveStreams, 1);  // no drop flag: kept
    EXPECT_FALSE(resource.HasChanged());
    resource.SetDropStreamWhenLoaded(1);  // already loaded: dropped at once
    EXPECT_EQ(liveStreams, 0);
  }
  {
    TestResource resource;
    resource.SetStream(new CountedStream());
    resource.SetStream(new CountedStream());  // the first is replaced
    EXPECT_EQ(liveStreams, 1);
  }
  EXPECT_EQ(liveStreams, 0);  // the destructor deleted the stream once
}

}  // namespace
}  // namespace kovo
