// The callback audio devices: the scripted one the engine's tests drive, and SDL2's on the dummy
// back end, with removal notices forwarded from the event loop; and the pushed stream played over
// such a device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/audio_output.h"

namespace kovo::host {
namespace {

struct Heard {
  std::atomic<int> callbacks{0};
  std::atomic<int> bytes{0};
  std::vector<AudioDeviceNotice> notices;
};

void Callback(void* user, uint8_t* bytes, int count) {
  auto* heard = static_cast<Heard*>(user);
  for (int i = 0; i < count; ++i) bytes[i] = 7;
  ++heard->callbacks;
  heard->bytes = count;
}

void Listener(void* user, AudioDeviceNotice notice) { static_cast<Heard*>(user)->notices.push_back(notice); }

AudioDeviceRequest Request(Heard* heard, int rate) {
  AudioDeviceRequest request;
  request.sampleRate = rate;
  request.callback = &Callback;
  request.user = heard;
  return request;
}

TEST(ScriptedAudioDevice, RunsTheCallbackOnlyWhenPlaying) {
  struct Case {
    const char* name;
    ScriptedAudioDevice::Script script;
    int requestedRate;
    bool opens;
    int openedRate;
    bool resumes;
  };
  ScriptedAudioDevice::Script failingOpen;
  failingOpen.failOpens = 1;
  ScriptedAudioDevice::Script failingResume;
  failingResume.failResumes = 1;
  ScriptedAudioDevice::Script small;
  small.obtainedFrames = 256;
  const Case cases[] = {
      {"plain", {}, 44100, true, 44100, true},
      {"slow rates open at 44100", {}, 22050, true, 44100, true},
      {"fast rates are kept", {}, 96000, true, 96000, true},
      {"a failing open", failingOpen, 44100, false, 0, false},
      {"a failing resume", failingResume, 44100, true, 44100, false},
      {"other frame counts", small, 44100, true, 44100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard;
    ScriptedAudioDevice device(c.script);
    AudioDeviceObtained obtained;
    ASSERT_EQ(device.Open(Request(&heard, c.requestedRate), &obtained), c.opens);
    int16_t out[2 * 1024];
    EXPECT_FALSE(device.Render(out, 16));  // paused until resumed
    if (!c.opens) continue;
    EXPECT_EQ(obtained.sampleRate, c.openedRate);
    EXPECT_EQ(obtained.frames, c.script.obtainedFrames ? c.script.obtainedFrames : 1024);
    EXPECT_EQ(device.Resume(), c.resumes);
    EXPECT_EQ(device.GetStatus(), c.resumes ? AudioDeviceStatus::kPlaying : AudioDeviceStatus::kPaused);
    EXPECT_EQ(device.Render(out, 16), c.resumes);
    EXPECT_EQ(heard.callbacks, c.resumes ? 1 : 0);
    device.Close();
    EXPECT_EQ(device.GetStatus(), AudioDeviceStatus::kStopped);
  }
}

TEST(ScriptedAudioDevice, RemovalReachesTheListenerAndStopsTheDevice) {
  Heard heard;
  ScriptedAudioDevice device;
  device.SetListener(&Listener, &heard);
  AudioDeviceObtained obtained;
  ASSERT_TRUE(device.Open(Request(&heard, 44100), &obtained));
  ASSERT_TRUE(device.Resume());
  device.Remove();
  device.Remove();  // once
  EXPECT_EQ(device.GetStatus(), AudioDeviceStatus::kStopped);
  EXPECT_FALSE(device.Resume());
  device.Add();
  ASSERT_EQ(heard.notices.size(), 2u);
  EXPECT_EQ(heard.notices[0], AudioDeviceNotice::kRemoved);
  EXPECT_EQ(heard.notices[1], AudioDeviceNotice::kAdded);
  ASSERT_TRUE(device.Open(Request(&heard, 44100), &obtained));  // a reopened device plays again
  EXPECT_TRUE(device.Resume());
}

// The audio engine asks for the default rate and opens the device on its own threads, which SDL did
// not start: the per-thread data SDL keeps for them (the text of its last error) goes with each
// thread. Left behind, it is reported as a leak when the process ends.
TEST(SdlAudioDevice, AskingOnAThreadSdlDidNotStartLeavesNothingBehind) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice();
  for (int i = 0; i < 3; ++i) {
    std::thread asker([&] { EXPECT_EQ(device->GetDefaultRate(), 0); });
    asker.join();
  }
}

TEST(SdlAudioDevice, DummyBackEndCallsBackAndHearsRemovals) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Heard heard;
  std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice();
  EXPECT_EQ(device->GetDefaultRate(), 0);  // the dummy back end knows no default device
  device->SetListener(&Listener, &heard);
  AudioDeviceObtained obtained;
  ASSERT_TRUE(device->Open(Request(&heard, 48000), &obtained));
  EXPECT_EQ(obtained.sampleRate, 48000);
  EXPECT_GT(obtained.frames, 0);
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kPaused);
  ASSERT_TRUE(device->Resume());
  for (int i = 0; i < 500 && heard.callbacks < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(heard.callbacks, 2);
  EXPECT_EQ(heard.bytes, obtained.frames * 4);
  device->Pause();
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kPaused);
  // Notices: capture devices and other devices are not ours; a removal is heard once, then an
  // added output device.
  ForwardAudioDeviceEvent(true, false, 0);  // nothing removed yet
  ForwardAudioDeviceEvent(false, true, 1);
  EXPECT_TRUE(heard.notices.empty());
  ForwardAudioDeviceEvent(false, false, 99999);
  EXPECT_TRUE(heard.notices.empty());
  for (uint32_t id = 1; id < 64; ++id) ForwardAudioDeviceEvent(false, false, id);  // one of them is ours
  ASSERT_EQ(heard.notices.size(), 1u);
  EXPECT_EQ(heard.notices[0], AudioDeviceNotice::kRemoved);
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
  EXPECT_FALSE(device->Resume());
  ForwardAudioDeviceEvent(true, true, 0);  // a microphone
  ForwardAudioDeviceEvent(true, false, 0);
  ASSERT_EQ(heard.notices.size(), 2u);
  EXPECT_EQ(heard.notices[1], AudioDeviceNotice::kAdded);
  heard.notices.clear();
  device->Close();
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
  ForwardAudioDeviceEvent(false, false, 2);
  EXPECT_TRUE(heard.notices.empty());
}

TEST(SdlAudioDevice, OpenFailsWithoutABackEnd) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Heard heard;
  std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice();
  AudioDeviceObtained obtained;
  EXPECT_FALSE(device->Open(Request(&heard, 44100), &obtained));
  EXPECT_FALSE(device->Resume());
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
}

// The pushed stream is played by the device's callbacks: the frames in order, a mono stream on
// both channels, a slower stream stepped up to the device's 44100 Hz, silence once the queue is
// dry, and nothing left after Clear.
TEST(DeviceAudioOutput, TheDevicesCallbacksPlayThePushedFrames) {
  struct Case {
    const char* why;
    AudioFormat format;
    std::vector<int16_t> pushed;
    bool clear;
    std::vector<int16_t> heard;  // stereo, 5 frames
  };
  const Case cases[] = {
      {"stereo at the device's rate", {44100, 2}, {1, 2, 3, 4, 5, 6}, false, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0}},
      {"mono on both channels", {44100, 1}, {7, 8}, false, {7, 7, 8, 8, 0, 0, 0, 0, 0, 0}},
      {"half the rate: each frame twice", {22050, 1}, {10, 20}, false, {10, 10, 10, 10, 20, 20, 20, 20, 0, 0}},
      {"cleared before the callback", {44100, 2}, {1, 2, 3, 4}, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto owned = std::make_unique<ScriptedAudioDevice>();
    ScriptedAudioDevice* device = owned.get();
    std::unique_ptr<AudioOutput> output = CreateDeviceAudioOutput(std::move(owned));
    ASSERT_TRUE(output->Open(c.format));
    EXPECT_EQ(device->GetCounts().openedRate, 44100);
    EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kPlaying);
    ASSERT_TRUE(output->Push(c.pushed.data(), c.pushed.size() / static_cast<size_t>(c.format.channels)));
    EXPECT_EQ(output->GetQueuedFrames(), c.pushed.size() / static_cast<size_t>(c.format.channels));
    if (c.clear) output->Clear();
    std::vector<int16_t> heard(10, -1);
    ASSERT_TRUE(device->Render(heard.data(), 5));
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(output->GetQueuedFrames(), 0u);
  }
}

TEST(DeviceAudioOutput, RefusedFormatsFailingDevicesAndClosing) {
  ScriptedAudioDevice::Script failing;
  failing.failOpens = 1;
  auto owned = std::make_unique<ScriptedAudioDevice>(failing);
  ScriptedAudioDevice* device = owned.get();
  std::unique_ptr<AudioOutput> output = CreateDeviceAudioOutput(std::move(owned));
  EXPECT_FALSE(output->IsOpen());
  EXPECT_FALSE(output->Open({1000, 2})) << "a rate below 8 kHz";
  EXPECT_FALSE(output->Open({44100, 3})) << "three channels";
  EXPECT_FALSE(output->Open({44100, 2})) << "the device does not open";
  EXPECT_FALSE(output->IsOpen());
  const int16_t frame[2] = {1, 1};
  EXPECT_FALSE(output->Push(frame, 1));
  ASSERT_TRUE(output->Open({44100, 2}));
  EXPECT_TRUE(output->Push(frame, 1));
  output->Close();
  EXPECT_FALSE(output->IsOpen());
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
  EXPECT_FALSE(output->Push(frame, 1));
  EXPECT_EQ(output->GetQueuedFrames(), 0u);
}

}  // namespace
}  // namespace kovo::host
