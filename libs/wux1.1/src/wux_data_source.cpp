// Data sources: loading, the conversions to decoded PCM and to an in-memory copy, and the source
// tick that admits new sources, runs asynchronous loads and destroys unreferenced ones.

#include <cstring>

#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_decoder_mswav.h"
#include "libs/wux1.1/src/wux_decoder_native.h"
#include "libs/wux1.1/src/wux_decoder_raw.h"
#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"
#include "libs/wux1.1/src/wux_engine_internal.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream_cfile.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_data_source";

// The factory table holds functions of one signature, so these adapters cast the untyped
// parameters back. The caller must pass what the chosen index expects: a MemoryBufferDescriptor
// for the first, a char string for the second.
StreamInterface* MemoryBufferEntry(const void* parameters) {
  return StreamMemoryBufferFactory(static_cast<const MemoryBufferDescriptor*>(parameters));
}
StreamInterface* CFileEntry(const void* parameters) { return StreamCFileFactory(static_cast<const char*>(parameters)); }
DecoderInterface* VorbisEntry(const void*) { return CreateDecoderStbVorbis(); }

// The product is formed in 64 bits because long sounds would overflow 32. Two channels, 48000
// frames and 16 bits give 192000 bytes; an unknown length of 0 or -1 gives zero or less.
int64_t FormatBytes(const AudioFormat& format) {
  return int64_t{format.channels} * format.frames * (format.bitsPerSample / 8);
}

// Opens a stream cursor and a decoder cursor on it and reads the format; both are closed again.
bool ReadFormat(StreamInterface* stream, DecoderInterface* decoder, AudioFormat* format) {
  *format = AudioFormat{};
  // A true result only says that a decoder cursor was made. One that cannot decode its input
  // reports zeros, which FormatPlayable then turns down.
  StreamCursorInterface* streamCursor = stream->CreateNewCursor();
  if (!streamCursor) return false;
  DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
  if (cursor) *format = cursor->GetFormat();
  // The decoder cursor holds a pointer to the stream cursor, so it goes first.
  decoder->DestroyCursor(cursor);
  stream->DestroyCursor(streamCursor);
  return cursor != nullptr;
}

// A memory stream that owns `bytes`, or null (then `bytes` is freed).
StreamInterface* OwningMemoryStream(uint8_t* bytes, int64_t size) {
  // `bytes` has to come from HostAlloc. The caller gives it up here whatever the outcome and must
  // not free it again.
  MemoryBufferDescriptor descriptor;
  descriptor.data = bytes;
  descriptor.size = static_cast<int32_t>(size);
  descriptor.takeOwnership = true;
  StreamInterface* stream = StreamMemoryBufferFactory(&descriptor);
  if (!stream) HostFree(bytes);
  return stream;
}

// Reads the whole stream into a block of the hooks; null on a failed or short read.
uint8_t* ReadWhole(StreamInterface* stream, int64_t* size) {
  // A file stream knows its size once a cursor has opened it.
  StreamCursorInterface* cursor = stream->CreateNewCursor();
  *size = cursor ? cursor->GetSize() : 0;
  uint8_t* bytes = nullptr;
  if (*size >= 1 && *size <= kMaxSoundBytes) {
    bytes = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(*size), kSource, "ConvertToRamBufferSource"));
  }
  int64_t got = 0;
  // A null cursor has left the size at 0 and therefore bytes null, so this test also guards the
  // use of the cursor.
  if (bytes && cursor->Seek(0, 0) == 0) {
    // A read may return less than asked for, so the loop goes on until the full size is there. If
    // it stops earlier, the whole copy is discarded below.
    while (got < *size) {
      const int32_t n = cursor->Read(bytes + got, static_cast<int32_t>(*size - got));
      if (n <= 0) break;
      got += n;
    }
  }
  stream->DestroyCursor(cursor);
  if (bytes && got != *size) {
    HostFree(bytes);
    bytes = nullptr;
  }
  return bytes;
}

// Decodes the whole sound; *format becomes that of what was decoded (its frames). Null when
// nothing could be decoded.
uint8_t* DecodeWhole(StreamInterface* stream, DecoderInterface* decoder, AudioFormat* format, int64_t* decodedBytes) {
  StreamCursorInterface* streamCursor = stream->CreateNewCursor();
  if (!streamCursor) return nullptr;
  DecoderCursorInterface* cursor = decoder->CreateNewCursor(streamCursor);
  uint8_t* bytes = nullptr;
  *decodedBytes = 0;
  if (cursor) {
    *format = cursor->GetFormat();
    const int64_t size = FormatBytes(*format);
    const int64_t frameBytes = int64_t{format->channels} * (format->bitsPerSample / 8);
    // FormatPlayable also guarantees a frameBytes of at least 1 for the divisions below. A decoder
    // that does not know its length gives a size under 1, so its sound cannot be decoded whole.
    if (FormatPlayable(*format) && size >= 1 && size <= kMaxSoundBytes) {
      bytes = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(size), kSource, "ConvertToRawSource"));
    }
    if (bytes) {
      cursor->Seek(0);
      while (*decodedBytes < size) {
        const int32_t n = cursor->Decode(bytes + *decodedBytes, static_cast<int32_t>(size - *decodedBytes));
        if (n <= 0) break;
        *decodedBytes += n;
      }
      // A short decode plays as what it holds: whole frames of it.
      *decodedBytes -= *decodedBytes % frameBytes;
      // In 16-bit stereo a frame is 4 bytes: 10 decoded bytes are cut to 8, and frames becomes 2.
      format->frames = static_cast<int32_t>(*decodedBytes / frameBytes);
      if (*decodedBytes < 1) {
        HostFree(bytes);
        bytes = nullptr;
      }
    }
  }
  decoder->DestroyCursor(cursor);
  stream->DestroyCursor(streamCursor);
  return bytes;
}

}  // namespace

// Frames have no lower limit here, so a sound of unknown length can still be loaded; DecodeWhole
// is the one that needs a length.
bool FormatPlayable(const AudioFormat& format) {
  return format.channels >= 1 && format.sampleRate >= 1 && format.bitsPerSample >= 8 &&
         FormatBytes(format) <= kMaxSoundBytes;
}

// A table takes a registration while it holds 30 or fewer: its last slot stays empty.
void WuxEngineInternal::RegisterStreamFactory(StreamFactory factory) {
  // A registration beyond that is dropped without notice.
  if (streamFactoryCount < kMaxFactories - 1) streamFactories[streamFactoryCount++] = factory;
}

void WuxEngineInternal::RegisterDecoderFactory(DecoderFactory factory) {
  if (decoderFactoryCount < kMaxFactories - 1) decoderFactories[decoderFactoryCount++] = factory;
}

// The order matters: a decoder's position has to equal its DecoderType value, because
// ConvertToRamBufferSource uses GetType as an index into this table. CreateDecoderMPC8, registered
// fourth, lands on index 3, the value of kDecoderMusepack.
void WuxEngineInternal::RegisterDefaultFactories() {
  RegisterStreamFactory(MemoryBufferEntry);
  RegisterStreamFactory(CFileEntry);
  RegisterDecoderFactory(CreateDecoderRaw);
  RegisterDecoderFactory(CreateDecoderMSWav);
  RegisterDecoderFactory(VorbisEntry);
  RegisterDecoderFactory(CreateDecoderMPC8);
  RegisterDecoderFactory(CreateDecoderNative);
  // Sound packs also name bcwav sounds (type 5); no decoder reads them, so loading one fails.
}

namespace {

// A group that is not in use falls back to 0 instead of failing the load.
int32_t ValidGroup(WuxEngineInternal& engine, int32_t group) {
  MutexLock lock(engine.engineMutex);
  return engine.GroupUsedLocked(group) ? group : 0;
}

// Gives both parts or neither: if the decoder cannot be made, the stream is destroyed and both
// outputs are null.
bool MakeParts(WuxEngineInternal& engine, int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
               const void* decoderParams, StreamInterface** stream, DecoderInterface** decoder) {
  *stream = nullptr;
  *decoder = nullptr;
  if (streamIndex < 0 || streamIndex >= engine.streamFactoryCount || !engine.streamFactories[streamIndex]) return false;
  if (decoderIndex < 0 || decoderIndex >= engine.decoderFactoryCount || !engine.decoderFactories[decoderIndex]) {
    return false;
  }
  *stream = engine.streamFactories[streamIndex](streamParams);
  if (!*stream) return false;
  *decoder = engine.decoderFactories[decoderIndex](decoderParams);
  if (*decoder) return true;
  DestroyStream(*stream);
  *stream = nullptr;
  return false;
}

}  // namespace

// Takes over both parts from the call on. On failure they are destroyed here and an empty handle
// comes back, so callers have nothing to clean up. The format is read at once, which makes a sound
// that cannot be opened fail here and not at playback.
DataHandle WuxEngineInternal::AdoptSource(StreamInterface* stream, DecoderInterface* decoder, int32_t group,
                                          const char* label) {
  AudioFormat format;
  DataObj* source = nullptr;
  if (ReadFormat(stream, decoder, &format) && FormatPlayable(format)) source = HostNew<DataObj>(kSource, label);
  if (!source) {
    HostDelete(decoder);
    DestroyStream(stream);
    return DataHandle();
  }
  source->group = group;
  source->format = format;
  source->stream = stream;
  source->decoder = decoder;
  return Admit(source);
}

// The new source goes into the pending map, whose lock is separate from dataLock, so the insertion
// does not wait for a long load or conversion. UpdateSources moves it to dataSources on its next
// run.
DataHandle WuxEngineInternal::Admit(DataObj* source) {
  DataHandle handle;
  BindNew(source, nextDataId.fetch_add(1), &handle, kDataKind);
  source->AddRef();
  pendingDataLock.WriteLock();
  pendingDataSources[source->id] = source;
  pendingDataLock.WriteUnlock();
  return handle;  // the caller's copy adds a reference, this one's release queues the check
}

DataHandle WuxEngineInternal::LoadDataSource(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                             const void* decoderParams, int32_t group) {
  const int32_t validGroup = ValidGroup(*this, group);
  StreamInterface* stream = nullptr;
  DecoderInterface* decoder = nullptr;
  if (!MakeParts(*this, streamIndex, streamParams, decoderIndex, decoderParams, &stream, &decoder)) {
    return DataHandle();
  }
  return AdoptSource(stream, decoder, validGroup, "LoadDataSource");
}

// Makes only the two parts; the format is not read until LoadStep opens the sound during
// UpdateSources. Mode 2 decodes it to PCM, mode 1 copies the encoded bytes to memory, and any
// other value just reads the format.
DataHandle WuxEngineInternal::LoadDataSourceAsync(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                                  const void* decoderParams, int32_t group, int32_t mode) {
  const int32_t validGroup = ValidGroup(*this, group);
  StreamInterface* stream = nullptr;
  DecoderInterface* decoder = nullptr;
  if (!MakeParts(*this, streamIndex, streamParams, decoderIndex, decoderParams, &stream, &decoder)) {
    return DataHandle();
  }
  DataObj* source = HostNew<DataObj>(kSource, "LoadDataSourceAsync");
  if (!source) {
    HostDelete(decoder);
    DestroyStream(stream);
    return DataHandle();
  }
  source->group = validGroup;
  source->stream = stream;
  source->decoder = decoder;
  // State and mode are set before Admit, which makes the source visible to other threads.
  source->state = kDataLoading;
  source->asyncMode = mode;
  DataHandle handle = Admit(source);
  // LoadStep runs only for sources taken from releaseQueue, so this entry is what starts the load.
  QueueReleaseCheck(source);
  return handle;
}

DataHandle WuxEngineInternal::ConvertToRawSource(const DataHandle& handle) {
  if (!handle.IsValid()) return DataHandle();
  AudioFormat format;
  int64_t decoded = 0;
  uint8_t* bytes = nullptr;
  int32_t group = 0;
  // The read lock is held over the whole decode. UpdateSources needs the write lock to unlink a
  // source, so this one cannot be freed meanwhile.
  dataLock.ReadLock();
  DataObj* source = FindDataSource(handle);
  bool ready = false;
  if (source) {
    // stateMutex covers only the test, since LoadStep leaves the parts of a ready source alone.
    MutexLock lock(source->stateMutex);
    ready = source->state == kDataReady && source->stream && source->decoder;
  }
  if (ready) {
    group = source->group;
    bytes = DecodeWhole(source->stream, source->decoder, &format, &decoded);
  }
  dataLock.ReadUnlock();
  if (!bytes) return DataHandle();
  // The block belongs to the stream from here on, so destroying the stream also disposes of the
  // samples.
  StreamInterface* stream = OwningMemoryStream(bytes, decoded);
  DecoderInterface* decoder = stream ? CreateDecoderRaw(&format) : nullptr;
  if (!decoder) {
    DestroyStream(stream);
    return DataHandle();
  }
  return AdoptSource(stream, decoder, ValidGroup(*this, group), "ConvertToRawSource");
}

// Keeps the sound encoded: the stream's bytes are copied unchanged, and a new decoder of the same
// type is put on the copy.
DataHandle WuxEngineInternal::ConvertToRamBufferSource(const DataHandle& handle) {
  if (!handle.IsValid()) return DataHandle();
  uint8_t* bytes = nullptr;
  int64_t size = 0;
  int32_t group = 0;
  int32_t decoderType = -1;
  AudioFormat rawFormat;
  dataLock.ReadLock();
  DataObj* source = FindDataSource(handle);
  bool ready = false;
  if (source) {
    MutexLock lock(source->stateMutex);
    ready = source->state == kDataReady && source->stream && source->decoder;
  }
  if (ready) {
    group = source->group;
    decoderType = source->decoder->GetType();
    // Raw PCM has no header to read a format from, so the record is copied for the new decoder
    // while the lock still keeps the source alive.
    if (const void* raw = source->decoder->GetParameters()) std::memcpy(&rawFormat, raw, sizeof(rawFormat));
    bytes = ReadWhole(source->stream, &size);
  }
  dataLock.ReadUnlock();
  if (!bytes) return DataHandle();
  StreamInterface* stream = OwningMemoryStream(bytes, size);
  if (!stream) return DataHandle();
  DecoderInterface* decoder = nullptr;
  if (decoderType >= 0 && decoderType < decoderFactoryCount && decoderFactories[decoderType]) {
    decoder = decoderFactories[decoderType](decoderType == kDecoderRaw ? &rawFormat : nullptr);
  }
  if (!decoder) {
    DestroyStream(stream);
    return DataHandle();
  }
  return AdoptSource(stream, decoder, ValidGroup(*this, group), "ConvertToRamBufferSource");
}

// The flag keeps a source in the queue at most once. UpdateSources may free a source after taking
// out its entry, and a second entry would then point to freed memory.
void WuxEngineInternal::QueueReleaseCheck(DataObj* source) {
  MutexLock lock(queueMutex);
  if (source->queued) return;
  source->queued = true;
  releaseQueue.push_back(source);
}

namespace {

// The asynchronous load step; 0 when ready, -1 when failed.
int LoadStep(DataObj& source) {
  // stateMutex is held for the whole load, so a thread that tests the state waits for the result
  // and does not see half-replaced parts. A source that is already ready returns at once, so one
  // queued by a release is not loaded twice.
  MutexLock lock(source.stateMutex);
  if (source.state == kDataReady) return 0;
  if (source.state != kDataLoading) return -1;
  AudioFormat format;
  bool ok = false;
  if (source.asyncMode == 2) {
    int64_t decoded = 0;
    uint8_t* bytes = DecodeWhole(source.stream, source.decoder, &format, &decoded);
    StreamInterface* stream = bytes ? OwningMemoryStream(bytes, decoded) : nullptr;
    DecoderInterface* decoder = stream ? CreateDecoderRaw(&format) : nullptr;
    if (decoder) {
      // The old parts go only once both new ones exist. On failure the source keeps them, and
      // DestroyDataSource frees them later.
      DestroyStream(source.stream);
      HostDelete(source.decoder);
      source.stream = stream;
      source.decoder = decoder;
      ok = true;
    } else {
      DestroyStream(stream);
    }
  } else if (source.asyncMode == 1) {
    int64_t size = 0;
    uint8_t* bytes = ReadWhole(source.stream, &size);
    StreamInterface* stream = bytes ? OwningMemoryStream(bytes, size) : nullptr;
    if (stream) {
      // Only the stream is replaced in this mode; the existing decoder then reads the format from
      // the memory copy.
      DestroyStream(source.stream);
      source.stream = stream;
      ok = ReadFormat(source.stream, source.decoder, &format) && FormatPlayable(format);
    }
  } else {
    ok = ReadFormat(source.stream, source.decoder, &format) && FormatPlayable(format);
  }
  if (ok) {
    // The format is stored before the state turns ready, so whoever sees kDataReady under
    // stateMutex finds it filled in.
    MutexLock formatLock(source.mutex);
    source.format = format;
  }
  source.state = ok ? kDataReady : kDataFailed;
  return ok ? 0 : -1;
}

}  // namespace

// Merges the pending sources, then destroys or loads each queued one. Wherever both locks are held
// here, dataLock is taken before pendingDataLock; the opposite order elsewhere could deadlock.
void WuxEngineInternal::UpdateSources() {
  dataLock.WriteLock();
  pendingDataLock.WriteLock();
  for (auto& [id, source] : pendingDataSources) dataSources[id] = source;
  pendingDataSources.clear();
  pendingDataLock.WriteUnlock();
  dataLock.WriteUnlock();

  // The count is taken once, so entries added during the loop, such as failed loads, wait for the
  // next tick and cannot prolong this one.
  size_t count = 0;
  {
    MutexLock lock(queueMutex);
    count = releaseQueue.size();
  }
  for (size_t i = 0; i < count; ++i) {
    dataLock.WriteLock();
    DataObj* source = nullptr;
    {
      MutexLock lock(queueMutex);
      if (releaseQueue.empty()) {
        dataLock.WriteUnlock();
        break;
      }
      source = releaseQueue.front();
      releaseQueue.pop_front();
      // Cleared before the load below, so that a release during the load can queue the source
      // again.
      source->queued = false;
    }
    bool unused = false;
    bool failed = false;
    {
      MutexLock lock(source->mutex);
      unused = source->emitters.empty() && source->RefCountLocked() == 0;
    }
    {
      MutexLock lock(source->stateMutex);
      failed = source->state == kDataFailed;
    }
    // An unused source has neither emitters nor references. A failed one is destroyed even while
    // handles or emitters still refer to it.
    if (unused || failed) {
      // Unlinked and made unreachable (the generation) while no lookup can run; freed after.
      dataSources.erase(source->id);
      // A source admitted since the merge above is still in the pending map, so both maps have to
      // forget it.
      pendingDataLock.WriteLock();
      pendingDataSources.erase(source->id);
      pendingDataLock.WriteUnlock();
      generations[source->cacheSlot].fetch_add(1, std::memory_order_acq_rel);
      dataLock.WriteUnlock();
      DestroyDataSource(source);
      continue;
    }
    dataLock.WriteUnlock();
    // A load can take long, so it runs under the read lock and other readers of dataSources go on.
    dataLock.ReadLock();
    // A failed load is queued once more; the next tick finds kDataFailed and destroys the source.
    if (LoadStep(*source) != 0) QueueReleaseCheck(source);
    dataLock.ReadUnlock();
  }
}

// The source must already be out of both source maps. Its emitters are destroyed first, while the
// decoder and stream they play from still exist.
void WuxEngineInternal::DestroyDataSource(DataObj* source) {
  emitterLock.WriteLock();
  std::vector<uint64_t> ids;
  {
    // The ids are copied so that source->mutex is not held while emitters are being destroyed.
    MutexLock lock(source->mutex);
    ids = source->emitters;
  }
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    EmitterObj* emitter = nullptr;
    if (auto found = emitters.find(*it); found != emitters.end()) {
      emitter = found->second;
      emitters.erase(found);
    } else {
      // An emitter not yet admitted is only in the pending map; skipping it would leave it
      // attached to a freed source.
      pendingEmitterLock.WriteLock();
      if (auto pending = pendingEmitters.find(*it); pending != pendingEmitters.end()) {
        emitter = pending->second;
        pendingEmitters.erase(pending);
      }
      pendingEmitterLock.WriteUnlock();
    }
    if (emitter) DestroyEmitter(emitter, false);
  }
  emitterLock.WriteUnlock();
  HostDelete(source->decoder);
  DestroyStream(source->stream);
  HostDelete(source);
}

}  // namespace wux
