// The callback audio devices: the scripted one the engine's tests drive, and SDL2's on the dummy
// back end, with removal notices forwarded from the event loop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "source/platform/host/audio_output.h"

namespace kovo::host {
namespace {

// The counters are atomic because SDL calls back on its own audio thread while the test polls
// them. The notices need no lock here: the tests read them right after the call that delivers
// them.
struct Heard {
  std::atomic<int> callbacks{0};
  std::atomic<int> bytes{0};
  std::vector<AudioDeviceNotice> notices;
};

void Callback(void* user, uint8_t* bytes, int count) {
  auto* heard = static_cast<Heard*>(user);
  for (int i = 0; i < count; ++i) bytes[i] = 7;
  ++heard->callbacks;
  // Overwritten rather than summed, so it holds the size of the latest buffer, which the SDL test
  // compares with one buffer of the obtained frames.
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
  // One row is one script plus what it must lead to. An openedRate of 0 in the failing open is
  // never compared, as the loop leaves that row early.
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
    // A script with obtainedFrames 0 gets 1024 frames; the "other frame counts" row asks for 256
    // and must get 256.
    EXPECT_EQ(obtained.frames, c.script.obtainedFrames ? c.script.obtainedFrames : 1024);
    EXPECT_EQ(device.Resume(), c.resumes);
    EXPECT_EQ(device.GetStatus(), c.resumes ? AudioDeviceStatus::kPlaying : AudioDeviceStatus::kPaused);
    // After the failing resume the device is open but still paused, so Render must refuse and the
    // callback count must stay 0.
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
  // A removed device refuses to resume; it takes a new Open, as at the end of this test, before
  // Resume works again.
  EXPECT_FALSE(device.Resume());
  device.Add();
  ASSERT_EQ(heard.notices.size(), 2u);
  EXPECT_EQ(heard.notices[0], AudioDeviceNotice::kRemoved);
  EXPECT_EQ(heard.notices[1], AudioDeviceNotice::kAdded);
  ASSERT_TRUE(device.Open(Request(&heard, 44100), &obtained));  // a reopened device plays again
  EXPECT_TRUE(device.Resume());
}

TEST(SdlAudioDevice, DummyBackEndCallsBackAndHearsRemovals) {
  // SDL reads this variable when its audio starts, so it is set before the device is created; the
  // last argument replaces a value already in the environment.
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
  // Waits for two callbacks for at most about 5 seconds (500 waits of 10 ms) and goes on as soon
  // as they have come.
  for (int i = 0; i < 500 && heard.callbacks < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(heard.callbacks, 2);
  // A frame takes 4 bytes, so 1024 obtained frames would mean callbacks of 4096 bytes.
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
  // The test can't know which id the back end gave the device, so it tries 1 to 63. Exactly one
  // notice proves both that foreign ids are ignored and that the removal isn't repeated.
  for (uint32_t id = 1; id < 64; ++id) ForwardAudioDeviceEvent(false, false, id);  // one of them is ours
  ASSERT_EQ(heard.notices.size(), 1u);
  EXPECT_EQ(heard.notices[0], AudioDeviceNotice::kRemoved);
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
  EXPECT_FALSE(device->Resume());
  ForwardAudioDeviceEvent(true, true, 0);  // a microphone
  // The same call brought no notice before the removal; now that the device is gone, an added
  // output is reported.
  ForwardAudioDeviceEvent(true, false, 0);
  ASSERT_EQ(heard.notices.size(), 2u);
  EXPECT_EQ(heard.notices[1], AudioDeviceNotice::kAdded);
  heard.notices.clear();
  device->Close();
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
  // The list was emptied before Close, so a notice found here could only have come after it.
  ForwardAudioDeviceEvent(false, false, 2);
  EXPECT_TRUE(heard.notices.empty());
}

TEST(SdlAudioDevice, OpenFailsWithoutABackEnd) {
  // SDL can't start audio with a driver name it doesn't know, so Open has to fail and leave the
  // device stopped rather than paused.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Heard heard;
  std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice();
  AudioDeviceObtained obtained;
  EXPECT_FALSE(device->Open(Request(&heard, 44100), &obtained));
  EXPECT_FALSE(device->Resume());
  EXPECT_EQ(device->GetStatus(), AudioDeviceStatus::kStopped);
}

}  // namespace
}  // namespace kovo::host
