// Handles and data sources: failure values of every kind of bad handle, the cache slots,
// reference counts, loading by table entry and flags, and what the source tick keeps or destroys.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux::testing {
namespace {

// The helpers look inside the engine, since a handle's own calls can't tell a missing object from
// an idle one. A lookup pointer is valid only under the lock it was found with, so each helper
// reads what it needs and returns a plain number.
class WuxHandles : public EngineTest {
 protected:
  // Answers -1 when the lookup finds nothing, which keeps a destroyed emitter apart from one that
  // lives on with a count of 0.
  int32_t RefsOf(const EmitterHandle& handle) {
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(handle);
    return e ? e->RefCount() : -1;
  }
  int32_t RefsOf(const DataHandle& handle) {
    // Data sources have a lock of their own. The count is copied out before the unlock, because
    // `d` must not be used after it.
    engine->Internal()->dataLock.ReadLock();
    DataObj* d = engine->Internal()->FindDataSource(handle);
    const int32_t refs = d ? d->RefCount() : -1;
    engine->Internal()->dataLock.ReadUnlock();
    return refs;
  }
  int32_t SlotOf(const EmitterHandle& handle) {
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(handle);
    return e ? e->cacheSlot : -1;
  }
  // Removes the emitter at the next tick although the handle still names it.
  void Fail(const EmitterHandle& handle) {
    // An ASSERT in a helper leaves only the helper, not the test. The guard gives the lock back on
    // that path too.
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(handle);
    ASSERT_NE(e, nullptr);
    // The cast holds only for voices made on the fixture's offline driver. The flag is merely set
    // here; the emitter goes when a tick next looks at its source.
    static_cast<OfflineSource*>(e->driverSource)->failed = true;
  }
  // Every operation of a handle pair answers its failure value.
  void ExpectFailureValues(const EmitterHandle& e, const DataHandle& d) {
    EXPECT_FALSE(engine->IsPlaying(e));
    // A bad handle counts as done, so a caller that polls for a sound's end does not wait for
    // ever. The two group getters differ in their failure values: 0 for an emitter, -1 for a data
    // source.
    EXPECT_TRUE(engine->IsDone(e));
    EXPECT_EQ(engine->GetGroupOf(e), 0);
    EXPECT_FALSE(engine->GetDataSourceOf(e).IsValid());
    EXPECT_EQ(engine->GetDataSourceGroup(d), -1);
    EXPECT_EQ(engine->GetDuration(d), 0.0f);
    // Room for two handles is offered, so the 0 returned comes from the bad data handle and not
    // from a full array.
    EmitterHandle out[2];
    EXPECT_EQ(engine->GetEmittersOf(d, out, 2), 0);
    EXPECT_FALSE(out[0].IsValid());
    EXPECT_FALSE(engine->CreateEmitterFor(d, EmitterParams()).IsValid());
    EXPECT_FALSE(engine->ConvertToRawSource(d).IsValid());
    EXPECT_FALSE(engine->ConvertToRamBufferSource(d).IsValid());
    // The requests below return nothing to check. Instead the driver's source count is compared
    // across a tick, which would carry out any request that had been wrongly attached to another
    // voice.
    const size_t sources = driver.sources.size();
    engine->Play(e, false, 0.0f);
    engine->SetGain(e, 0.5f, 0.0f);
    engine->SetPlayCursor(e, 1.0f);
    engine->SetPosition(e, 1, 2, 3);
    engine->Stop(e, 0.0f);
    Tick();
    EXPECT_EQ(driver.sources.size(), sources);
  }
};

// Three kinds of bad handle go through the same checks while a live emitter and data source exist,
// so a lookup that wrongly hits a live object would show up as a wrong answer.
TEST_F(WuxHandles, EveryKindOfBadHandleGivesTheFailureValue) {
  const std::vector<int16_t> pcm = ConstantPcm(4410, 1, 100);
  DataHandle liveData = LoadMemory(pcm, 1, 44100);
  EmitterHandle liveEmitter = Create(liveData);
  ASSERT_TRUE(liveEmitter.IsValid());
  EXPECT_TRUE(engine->IsDone(liveEmitter));  // both states initial

  {
    SCOPED_TRACE("default");
    ExpectFailureValues(EmitterHandle(), DataHandle());
  }
  {
    SCOPED_TRACE("stale after its object's destruction");
    EmitterHandle failing = Create(liveData);
    // Nothing has ticked yet, so this handle still finds its emitter. The ticks of the polling
    // loop below remove it.
    Fail(failing);
    // A failed load: the caller keeps its handle and polls the duration meanwhile.
    AudioFormat none;
    MemoryBufferDescriptor descriptor{pcm.data(), 100, true, false};
    // The format is left at its defaults, which makes the load fail. An asynchronous load still
    // returns a valid handle, as the failure comes to light only later.
    DataHandle failedLoad = engine->LoadDataSourceAsync(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &none, 0, 0);
    ASSERT_TRUE(failedLoad.IsValid());
    // The duration stays 0 both while the load is pending and after its object has gone, so the
    // caller sees no change between the two.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(engine->GetDuration(failedLoad), 0.0f);
      Tick();
    }
    ExpectFailureValues(failing, failedLoad);
  }
  {
    SCOPED_TRACE("of a released engine");
    // These copies carry the old engine's ids and cached parts across the release, while the two
    // live handles are reassigned to objects of the new engine.
    DataHandle oldData = liveData;
    EmitterHandle oldEmitter = liveEmitter;
    WuxEngine::ReleaseEngine();
    engine = WuxEngineCore::Get();
    ASSERT_TRUE(engine->InitializeWithDriver(&driver, false));
    // The new engine's objects take the same ids and slots.
    liveData = LoadMemory(pcm, 1, 44100);
    liveEmitter = Create(liveData);
    // Handles compare by id, so the old and the new one are equal here. This makes sure that the
    // failure values below come from telling the engines apart and not from differing ids.
    ASSERT_EQ(liveEmitter, oldEmitter);
    ExpectFailureValues(oldEmitter, oldData);
    // Only `liveEmitter` is counted; the old handle with the same id has no share in the new
    // object.
    EXPECT_EQ(RefsOf(liveEmitter), 1);
    // Letting go of the old handles must not lower the new objects' counts. A count dropped to 0
    // would let a tick remove an object that still has a live handle.
    oldEmitter = EmitterHandle();
    oldData = DataHandle();
    EXPECT_EQ(RefsOf(liveEmitter), 1);
    EXPECT_EQ(RefsOf(liveData), 1);
  }
}

// A handle caches a slot and a generation as a short cut to its object. When several emitters
// share a slot the short cut can miss, and the lookup must then fall back on the id.
TEST_F(WuxHandles, AnotherObjectOfTheSlotIsFoundThroughTheMap) {
  const std::vector<int16_t> pcm = ConstantPcm(4410, 1, 100);
  DataHandle data = LoadMemory(pcm, 1, 44100);  // slot 0
  std::vector<EmitterHandle> voices;
  // With one voice per slot from 1 to 16, voice i gets slot 1 + i % 16: voice 4 gives 5, and voice
  // 20 gives 1 + 4 = 5 as well.
  for (int i = 0; i < 21; ++i) voices.push_back(Create(data));
  Tick();
  // Slots 1..16 then 1..5 again: voices 4 and 20 share slot 5.
  ASSERT_EQ(SlotOf(voices[4]), 5);
  ASSERT_EQ(SlotOf(voices[20]), 5);
  // Only voice 4 is removed. Voice 20 must survive although its slot has been shared with the
  // removed one.
  Fail(voices[4]);
  Tick();
  EXPECT_TRUE(engine->IsDone(voices[4]));
  EXPECT_FALSE(engine->GetDataSourceOf(voices[4]).IsValid());
  EXPECT_EQ(RefsOf(voices[4]), -1);

  int32_t generation = -1;
  int32_t slot = -1;
  WuxEngineInternal::GetCacheKey(voices[20], &generation, &slot);
  // The generation cached in voice 20's handle no longer matches that of slot 5, so the next call
  // can't use the short cut.
  EXPECT_NE(generation, engine->Internal()->generations[5].load());
  engine->Play(voices[20], false, 0.0f);
  EXPECT_TRUE(engine->IsPlaying(voices[20]));
  // The call through the map also refreshed the handle's cached parts, so after it the generation
  // matches again and the slot is still 5.
  WuxEngineInternal::GetCacheKey(voices[20], &generation, &slot);
  EXPECT_EQ(generation, engine->Internal()->generations[5].load());
  EXPECT_EQ(slot, 5);
  // Equal ids compare equal whatever their cached parts.
  EmitterHandle copy = voices[20];
  // The generation and slot written here belong to no lookup of this voice; only the cached parts
  // of `copy` change, not its id.
  WuxEngineInternal::SetCacheKey(copy, 12345, 3);
  EXPECT_EQ(copy, voices[20]);
}

// The counts are followed step by step: 1 for `voice`, 2 with the copy, 3 with the assignment, 2
// once `assigned` is cleared, and 1 again when the block destroys the copy.
TEST_F(WuxHandles, ReferenceCountsFollowCopiesAndAssignments) {
  const std::vector<int16_t> pcm = ConstantPcm(4410, 2, 100);
  DataHandle data = LoadMemory(pcm, 2, 44100);
  EmitterHandle voice = Create(data);
  EXPECT_EQ(RefsOf(voice), 1);
  {
    EmitterHandle copy(voice);
    EXPECT_EQ(RefsOf(voice), 2);
    EmitterHandle assigned;
    assigned = voice;
    EXPECT_EQ(RefsOf(voice), 3);
    EmitterHandle& self = assigned;
    // Self-assignment must neither gain nor lose a reference.
    assigned = self;
    EXPECT_EQ(RefsOf(voice), 3);
    assigned = EmitterHandle();
    EXPECT_EQ(RefsOf(voice), 2);
  }
  EXPECT_EQ(RefsOf(voice), 1);

  // `five` holds four new emitters and a second handle to `voice`, which adds a reference but no
  // emitter.
  std::vector<EmitterHandle> five;
  for (int i = 0; i < 4; ++i) five.push_back(Create(data));
  five.push_back(voice);
  Tick();  // four in the main map, the fifth made after it
  EmitterHandle extra = Create(data);
  EmitterHandle out[6];
  // The array's size limits the answer: of six emitters only the first two are written, in the
  // order they were made, and out[2] stays untouched.
  EXPECT_EQ(engine->GetEmittersOf(data, out, 2), 2);
  EXPECT_EQ(out[0], voice);
  EXPECT_EQ(out[1], five[0]);
  EXPECT_FALSE(out[2].IsValid());
  EXPECT_EQ(RefsOf(voice), 3);  // `voice`, its copy in `five` and out[0]
  // The six are `voice`, the four new ones and `extra`. Handles from the first call are
  // overwritten, and so give back their references.
  EXPECT_EQ(engine->GetEmittersOf(data, out, 6), 6);
  EXPECT_EQ(out[5], extra);  // the pending map comes last
  for (EmitterHandle& h : out) h = EmitterHandle();
  // What remains is `voice` and its copy in `five`.
  EXPECT_EQ(RefsOf(voice), 2);

  DataHandle ofVoice = engine->GetDataSourceOf(voice);
  EXPECT_EQ(ofVoice, data);
  // The two references are `data` and `ofVoice`. The six emitters playing from the source are not
  // part of this count.
  EXPECT_EQ(RefsOf(data), 2);
  EXPECT_EQ(engine->GetDuration(ofVoice), engine->GetDuration(data));
}

// Copying, assigning and destroying a handle all adjust a reference count, so each is tried after
// the engine that held the count has gone.
TEST_F(WuxHandles, HandlesOutlivingTheEngineAreInert) {
  const std::vector<int16_t> pcm = ConstantPcm(4410, 2, 100);
  // The handles live on the heap so that they can be destroyed at a chosen point, after the
  // release.
  auto* data = new DataHandle(LoadMemory(pcm, 2, 44100));
  auto* voice = new EmitterHandle(Create(*data));
  // A looped voice is still playing when the engine is released, so the release meets an active
  // voice and not a finished one.
  engine->Play(*voice, true, 0.0f);
  Tick();
  WuxEngine::ReleaseEngine();
  EmitterHandle copy(*voice);
  copy = *voice;
  delete voice;
  delete data;
  engine = WuxEngineCore::Get();  // for the fixture's tear-down
}

// Unused objects go at the source and emitter ticks; referenced ones stay.
TEST_F(WuxHandles, TheTicksRemoveWhatNobodyReferences) {
  const std::vector<int16_t> pcm = ConstantPcm(441, 2, 100);
  DataHandle kept = LoadMemory(pcm, 2, 44100);
  DataHandle second = kept;
  // `second` keeps the one remaining reference, so the source must outlast the tick. Only when
  // that is cleared as well may the next tick destroy it.
  kept = DataHandle();
  Tick();
  EXPECT_GT(engine->GetDuration(second), 0.0f);
  second = DataHandle();
  Tick();
  EXPECT_TRUE(engine->Internal()->dataSources.empty());

  const std::vector<int16_t> longer = ConstantPcm(13230, 2, 100);  // 0.3 s
  DataHandle data = LoadMemory(longer, 2, 44100);
  // The returned handle dies at the end of this statement, which leaves an emitter with no
  // references and nothing to play.
  Create(data);  // never played, released at once
  EmitterHandle played = Create(data);
  engine->Play(played, false, 0.0f);
  Tick();
  EXPECT_EQ(engine->Internal()->emitters.size(), 1u);
  // An emitter needs either a reference or something left to play. This one has just lost its
  // reference and has about 0.17 s of sound left after the first tick.
  played = EmitterHandle();  // keeps playing without a handle
  Tick();
  EXPECT_EQ(engine->Internal()->emitters.size(), 1u);
  // Ten ticks in all, at 2910 frames each, make 29100 frames, well past the 13230 of the sound.
  // Some ticks are left over for noticing the end and removing the emitter.
  for (int i = 0; i < 8; ++i) Tick();
  EXPECT_TRUE(engine->Internal()->emitters.empty());
  EXPECT_TRUE(driver.sources.empty());
}

// Every test of this fixture needs the sox tool with Ogg support, even those that don't use the
// tone. A fatal failure in SetUp keeps the test body from running.
class WuxLoading : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The tone's 0.5 s is the duration that the flag tests expect of a finished load.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 " + (dir / "tone.ogg") + " synth 0.5 sine 440 >/dev/null 2>&1").c_str()),
              0);
  }
};

// Loads find their decoder by the type a sound pack names, so each entry must make a decoder of
// its own type; bcwav (5) and anything later have none.
TEST_F(WuxLoading, TheDecoderTableIsIndexedByDecoderType) {
  const struct {
    int32_t type;
    const char* why;
  } kinds[] = {{kDecoderRaw, "raw PCM"},
               {kDecoderWav, "WAV"},
               {kDecoderVorbis, "Ogg Vorbis"},
               {kDecoderMusepack, "Musepack"},
               {kDecoderInteractiveMusic, "interactive-music container"}};
  WuxEngineInternal* internal = engine->Internal();
  const AudioFormat rawFormat{1, 22050, 16, 0};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.why);
    ASSERT_LT(k.type, internal->decoderFactoryCount);
    ASSERT_NE(internal->decoderFactories[k.type], nullptr);
    // Raw data has no header to describe it, so only that factory is given a format; the others
    // are called with null.
    DecoderInterface* decoder = internal->decoderFactories[k.type](k.type == kDecoderRaw ? &rawFormat : nullptr);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetType(), k.type);
    // The factory's caller owns the decoder, and nothing in the engine knows of this one.
    HostDelete(decoder);
  }
  for (int32_t type = kDecoderInteractiveMusic + 1; type < WuxEngineInternal::kMaxFactories; ++type) {
    // A type counts as unregistered if it lies past the count or if its entry is null. The count
    // is tested first, so entries beyond it are not relied on.
    EXPECT_TRUE(type >= internal->decoderFactoryCount || !internal->decoderFactories[type]) << "type " << type;
  }
}

// Each factory table keeps room for one entry past its last registration: a registration is taken
// while 30 or fewer are there, so each holds 31 at most and ignores the rest.
TEST_F(WuxLoading, FactoryTablesTakeThirtyOneEntriesAndIgnoreTheRest) {
  WuxEngineInternal* internal = engine->Internal();
  const int32_t streams = internal->streamFactoryCount;
  const int32_t decoders = internal->decoderFactoryCount;
  // Entry 0 is registered again and again, so each added entry is a working factory. Forty rounds
  // pass the limit whatever number the tables started with.
  for (int32_t i = 0; i < 40; ++i) {
    internal->RegisterStreamFactory(internal->streamFactories[0]);
    internal->RegisterDecoderFactory(internal->decoderFactories[0]);
  }
  EXPECT_EQ(internal->streamFactoryCount, 31) << "started with " << streams;
  EXPECT_EQ(internal->decoderFactoryCount, 31) << "started with " << decoders;
  // The last entry stays null even after the refused registrations, so nothing was written past
  // the count.
  EXPECT_EQ(internal->streamFactories[WuxEngineInternal::kMaxFactories - 1], nullptr);
  EXPECT_EQ(internal->decoderFactories[WuxEngineInternal::kMaxFactories - 1], nullptr);
}

// Each row loads the same Ogg file with other indices and flags. Rows with a bad index or an
// unsuitable decoder must give an invalid handle and not a source that fails later.
TEST_F(WuxLoading, LoadSoundDispatchesOnItsFlags) {
  GroupDescription sfx;
  sfx.name = "sfx";
  sfx.parent = 0;
  // This group gets index 1, which makes 1 a usable group in the table below while 7 is not; a
  // load into 7 ends up in group 0.
  ASSERT_EQ(engine->AddGroup(sfx), 1);
  const std::string ogg = dir / "tone.ogg";
  // `groupAfter` is the group found in the source afterwards, and `readyAtOnce` tells whether the
  // source can be used before any tick.
  struct Case {
    const char* name;
    int32_t stream;
    int32_t decoder;
    int32_t group;
    int32_t flags;
    bool valid;
    int32_t groupAfter;
    bool readyAtOnce;
  };
  const Case cases[] = {
      {"stream", kStreamCFile, kDecoderVorbis, 0, kLoadStream, true, 0, true},
      {"to memory", kStreamCFile, kDecoderVorbis, 1, kLoadToMemory, true, 1, true},
      {"decoded", kStreamCFile, kDecoderVorbis, 1, kLoadAndDecode, true, 1, true},
      {"an unused group", kStreamCFile, kDecoderVorbis, 7, kLoadStream, true, 0, true},
      {"asynchronous stream", kStreamCFile, kDecoderVorbis, 1, kLoadAsync | 0, true, 1, false},
      {"asynchronous to memory", kStreamCFile, kDecoderVorbis, 1, kLoadAsync | 1, true, 1, false},
      {"asynchronous decoded", kStreamCFile, kDecoderVorbis, 1, kLoadAsync | 2, true, 1, false},
      {"stream index -1", -1, kDecoderVorbis, 0, kLoadStream, false, 0, false},
      {"stream index the count", 2, kDecoderVorbis, 0, kLoadStream, false, 0, false},
      {"decoder 5", kStreamCFile, 5, 0, kLoadStream, false, 0, false},
      {"decoder -1", kStreamCFile, -1, 0, kLoadStream, false, 0, false},
      {"an Ogg file for the WAV decoder", kStreamCFile, kDecoderWav, 0, kLoadStream, false, 0, false},
      {"the wrong decoder", kStreamCFile, kDecoderRaw, 0, kLoadToMemory, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundLoadParams params;
    params.streamType = c.stream;
    params.streamParameter = ogg.c_str();
    params.decoderType = c.decoder;
    params.loadingMode = c.flags;
    params.groupIndex = c.group;
    // This is a different number from the group. GetDataSourceGroup answers this index, 42, while
    // the group is read from the source itself further down.
    params.soundIndex = 42;
    DataHandle handle = engine->LoadSound(params);
    ASSERT_EQ(handle.IsValid(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(engine->GetDataSourceGroup(handle), 42);
    EXPECT_EQ(engine->GetDuration(handle), c.readyAtOnce ? 0.5f : 0.0f);
    // No emitter can be made for a source that is still loading. Where one is made, its handle is
    // dropped at once.
    EXPECT_EQ(engine->CreateEmitterFor(handle, EmitterParams()).IsValid(), c.readyAtOnce);
    // A single tick completes the pending loads, after which they must look like the synchronous
    // ones.
    Tick();
    EXPECT_EQ(engine->GetDuration(handle), 0.5f);
    engine->Internal()->dataLock.ReadLock();
    DataObj* source = engine->Internal()->FindDataSource(handle);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->group, c.groupAfter);
    engine->Internal()->dataLock.ReadUnlock();
  }
}

TEST_F(WuxLoading, AStreamCutShortPlaysWhatWasDecoded) {
  // The format promises 44100 frames, the file holds 1000.
  const std::vector<int16_t> pcm = RampPcm(1000, 2);
  ASSERT_TRUE(WritePcm(dir / "cut.raw", pcm));
  DataHandle cut = LoadFile(dir / "cut.raw", 2, 44100, 44100);
  // A streamed source takes its length from the format, 44100 / 44100 = 1 s, without noticing that
  // the file is shorter.
  EXPECT_FLOAT_EQ(engine->GetDuration(cut), 1.0f);
  // Decoding reads the data to its end and so finds the real length. Both ways there are tried:
  // converting a loaded source, and loading asynchronously in the decoded mode, 2.
  for (bool async : {false, true}) {
    SCOPED_TRACE(async);
    AudioFormat format{2, 44100, 16, 44100};
    const std::string path = dir / "cut.raw";
    DataHandle decoded = async ? engine->LoadDataSourceAsync(kStreamCFile, path.c_str(), kDecoderRaw, &format, 0, 2)
                               : engine->ConvertToRawSource(cut);
    ASSERT_TRUE(decoded.IsValid());
    Tick();
    EXPECT_FLOAT_EQ(engine->GetDuration(decoded), 1000.0f / 44100.0f);
    engine->Internal()->dataLock.ReadLock();
    DataObj* source = engine->Internal()->FindDataSource(decoded);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->format.frames, 1000);
    // 1000 frames of two channels at two bytes each: the decoded copy holds only what was read,
    // not the 176400 bytes promised.
    EXPECT_EQ(source->stream->GetSize(), 4000);
    engine->Internal()->dataLock.ReadUnlock();
  }
  // A file that shrank after its size was measured: the copy in memory would be short.
  DataHandle shrinking = LoadFile(dir / "cut.raw", 2, 44100, 1000);
  ASSERT_TRUE(shrinking.IsValid());
  // 500 samples are 250 stereo frames, so 1000 bytes are left of the 4000 that were there at the
  // load.
  ASSERT_TRUE(WritePcm(dir / "cut.raw", std::vector<int16_t>(pcm.begin(), pcm.begin() + 500)));
  EXPECT_FALSE(engine->ConvertToRamBufferSource(shrinking).IsValid());

  // Conversions of nothing and of a zero-frame format give the invalid handle.
  std::vector<int16_t> none;
  AudioFormat empty{2, 44100, 16, 0};
  MemoryBufferDescriptor descriptor{pcm.data(), 4000, true, false};
  DataHandle zeroFrames = engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &empty, 0);
  // A source of zero frames may be loaded; it is the conversion that has nothing to decode and
  // refuses.
  ASSERT_TRUE(zeroFrames.IsValid());
  EXPECT_FALSE(engine->ConvertToRawSource(zeroFrames).IsValid());
  // A rate of 0 is refused at the load itself, as no duration can be worked out from it.
  AudioFormat noRate{2, 0, 16, 1000};
  EXPECT_FALSE(engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &noRate, 0).IsValid());
  // 8 channels of 2 bytes are 16 bytes a frame, and 16 * 2147483647 is about 34 billion, far more
  // than 32 bits can hold. Such a format must be refused before any size is computed from it.
  AudioFormat huge{8, 44100, 16, 0x7fffffff};
  EXPECT_FALSE(engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &huge, 0).IsValid());
}

// Fails the n-th allocation of the engine from the hook's point of view.
struct FailingHooks {
  static inline int countdown = -1;
  static void* Alloc(size_t size, int, const char*, const char*) {
    // Counting starts at 0: a countdown of 2 lets two allocations pass and refuses the third. It
    // then goes to -1, so just one allocation fails in each run.
    if (countdown == 0) {
      countdown = -1;
      return nullptr;
    }
    if (countdown > 0) --countdown;
    return std::malloc(size);
  }
  static void Free(void* block) { std::free(block); }
};

// The same chain of load, two conversions, voice and playback runs again and again, with the
// failure one allocation later each time. After a failure the later steps receive invalid handles
// and have to cope with them.
TEST_F(WuxLoading, EveryFailedAllocationEndsInTheNeutralValue) {
  const std::vector<int16_t> pcm = RampPcm(3000, 2);
  ASSERT_TRUE(WritePcm(dir / "a.raw", pcm));
  const std::string path = dir / "a.raw";
  SetAllocHooks(FailingHooks::Alloc, FailingHooks::Free);
  bool played = false;
  // The loop ends with the first run whose voice plays. The bound of 200 only stops a chain that
  // never succeeds, which the check after the loop reports.
  for (int n = 0; n < 200 && !played; ++n) {
    FailingHooks::countdown = n;
    AudioFormat format{2, 44100, 16, 3000};
    DataHandle file = engine->LoadDataSource(kStreamCFile, path.c_str(), kDecoderRaw, &format, 0);
    DataHandle ram = engine->ConvertToRamBufferSource(file);
    DataHandle decoded = engine->ConvertToRawSource(ram);
    EmitterHandle voice = engine->CreateEmitterFor(decoded, EmitterParams());
    engine->Play(voice, false, 0.0f);
    Tick();
    played = engine->IsPlaying(voice) && file.IsValid();
    if (!played) {
      EXPECT_FALSE(engine->IsPlaying(voice));
    }
  }
  // A countdown left over from the last run would otherwise fail an allocation outside the chain.
  FailingHooks::countdown = -1;
  EXPECT_TRUE(played);
  // The engine goes while the hooks are still set, so that blocks taken from Alloc return to the
  // Free that belongs to it.
  WuxEngine::ReleaseEngine();
  SetAllocHooks(nullptr, nullptr);
  engine = WuxEngineCore::Get();
}

}  // namespace
}  // namespace wux::testing

namespace wux::testing {
namespace {

struct CountingHooks {
  static inline int count = 0;
  static inline int failAt = -1;
  static void* Alloc(size_t size, int, const char*, const char*) {
    // `count` goes up on every call, so allocations are numbered from 0. A failAt of -1 matches
    // none of them.
    if (count++ == failAt) return nullptr;
    return std::malloc(size);
  }
  static void Free(void* block) { std::free(block); }
};

// A ring cut short by a failed allocation would hand the driver a buffer it still holds.
TEST_F(WuxLoading, ARingCutShortMakesTheVoiceInvalid) {
  const std::vector<int16_t> pcm = RampPcm(44100, 2);
  ASSERT_TRUE(WritePcm(dir / "ring.raw", pcm));
  DataHandle data = LoadFile(dir / "ring.raw", 2, 44100, 44100);
  // The hooks come in after the load, so the count covers the voice alone.
  SetAllocHooks(CountingHooks::Alloc, CountingHooks::Free);
  CountingHooks::count = 0;
  EmitterHandle whole = Create(data);
  const int allocations = CountingHooks::count;
  ASSERT_TRUE(whole.IsValid());
  whole = EmitterHandle();
  CountingHooks::count = 0;
  CountingHooks::failAt = allocations - 1;  // the ring's last buffer
  EmitterHandle cut = Create(data);
  CountingHooks::failAt = -1;
  // Create itself still succeeds. The incomplete ring shows only at the tick, which removes the
  // emitter instead of playing it.
  ASSERT_TRUE(cut.IsValid());
  engine->Play(cut, false, 0.0f);
  Tick();
  EXPECT_TRUE(engine->IsDone(cut));
  EXPECT_FALSE(engine->GetDataSourceOf(cut).IsValid());  // removed although referenced
  WuxEngine::ReleaseEngine();
  SetAllocHooks(nullptr, nullptr);
  engine = WuxEngineCore::Get();
}

// An engine without a driver can still load data but makes no voices. The second half starts the
// engine anew, as InitializeWithDriver(nullptr) has left this one without a driver.
TEST(WuxEngineDriver, WithoutOneNoVoicesAreMadeAndWithTheDeviceOnesPlay) {
  WuxEngine::ReleaseEngine();
  WuxEngineCore* engine = WuxEngineCore::Get();
  EXPECT_FALSE(engine->InitializeWithDriver(nullptr, false));
  EXPECT_FALSE(engine->HasDriver());
  const std::vector<int16_t> pcm = ConstantPcm(441, 1, 1);
  MemoryBufferDescriptor descriptor{pcm.data(), 882, true, false};
  AudioFormat format{1, 44100, 16, 441};
  DataHandle data = engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &format, 0);
  EXPECT_TRUE(data.IsValid());
  EXPECT_FALSE(engine->CreateEmitterFor(data, EmitterParams()).IsValid());
  engine->SetListenerPosition(1, 2, 3);
  // Both updates must run without a driver, and must not clear the mark of a change that no driver
  // has received yet.
  engine->UpdateEmitters(0.1f);
  engine->UpdateSources();
  EXPECT_TRUE(engine->Internal()->global3D.changed[kListenerPosition]);  // kept for a driver
  data = DataHandle();
  WuxEngine::ReleaseEngine();
  // The game's own start makes the device driver (SDL2's dummy back end in tests) and plays on it
  // with both update threads running.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine = WuxEngineCore::Get();
  engine->Initialize();
  engine->Initialize();  // once only
  ASSERT_TRUE(engine->HasDriver());
  data = engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, &format, 0);
  EmitterHandle voice = engine->CreateEmitterFor(data, EmitterParams());
  EXPECT_TRUE(voice.IsValid());
  // The sound lasts only 441 / 44100 = 0.01 s. Looping keeps it playing, so the next check doesn't
  // depend on how fast the update threads run.
  engine->Play(voice, true, 0.0f);
  EXPECT_TRUE(engine->IsPlaying(voice));
  // The engine is released with the voice still playing, and `voice` and `data` are destroyed
  // after it.
  WuxEngine::ReleaseEngine();
}

// The engine's start makes the audio file system, so every file the engine and its threads open
// goes through the one object made then, not through one made by whichever thread opens first.
struct LabelHooks {
  static inline std::vector<std::string> labels;
  static void* Alloc(size_t size, int, const char*, const char* label) {
    // A std::string can't be built from a null pointer, so an allocation without a label is
    // recorded as an empty one.
    labels.emplace_back(label != nullptr ? label : "");
    return std::malloc(size);
  }
  static void Free(void* block) { std::free(block); }
};

TEST(WuxEngineStart, InitialiseCreatesTheFileSystem) {
  WuxEngine::ReleaseEngine();  // also destroys the file system
  SetAllocHooks(LabelHooks::Alloc, LabelHooks::Free);
  LabelHooks::labels.clear();
  WuxEngineCore* engine = WuxEngineCore::Get();
  ASSERT_NE(engine, nullptr);
  // Making the engine object allocates too. Only labels recorded from here on count as the start's
  // own.
  const size_t beforeStart = LabelHooks::labels.size();
  OfflineDriver driver;
  EXPECT_TRUE(engine->InitializeWithDriver(&driver, false));
  // Copied before the release, so that nothing recorded during the shutdown can pass for part of
  // the start.
  const std::vector<std::string> atStart(LabelHooks::labels.begin() + static_cast<std::ptrdiff_t>(beforeStart),
                                         LabelHooks::labels.end());
  WuxEngine::ReleaseEngine();
  SetAllocHooks(nullptr, nullptr);
  EXPECT_NE(std::find(atStart.begin(), atStart.end(), "WuxNewFileSystem"), atStart.end());
}

}  // namespace
}  // namespace wux::testing
