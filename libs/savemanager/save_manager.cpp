/*
 * Moves saves between memory and the documents folder. A save grows in pendingUpload_ through
 * BeginSave and WriteBlock; EndSave appends the block count, commits the image through CommitImage
 * and may queue it for the cloud. A read loads the whole file into readImage_ and hands out its
 * blocks through a BlockReader until CloseSaveForRead. Beginning or opening takes a hold on the
 * state lock that the matching end, close or abort gives back, so the calls of one save or read
 * belong on one thread. verifiedSave_ spares MakeBackup from decoding bytes already known to read
 * back.
 */
#include "libs/savemanager/save_manager.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/stream/atomic_file_stream.h"
#include "libs/ostrum/source/ostrum.h"
#include "host/atomic_write.h"
#include "host/system_info.h"

namespace savemanager {
namespace {

using kovo::stream::AtomicFileStream;

// Writing, reading and the check before a backup all take their key from here, so a save made
// under one device identity does not read back under another.
void DeviceKey(uint8_t key[16]) {
  ostrum::VexmoorID record;
  ostrum::GetDeviceIdentity(record);
  std::memcpy(key, record.Bytes(), 16);
}

// The whole file, or false when it is missing or cannot be read to its end.
// maxBytes bounds the file before a byte of it is read.
bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes, uint32_t maxBytes) {
  AtomicFileStream file(path.c_str(), AtomicFileStream::kModeRead, AtomicFileStream::kPathAsGiven);
  file.SetMaxLoadBytes(maxBytes);
  bytes.clear();
  if (!file.Load(path.c_str(), AtomicFileStream::kModeRead)) return false;
  const uint32_t size = file.GetSize();
  // An empty file counts as loaded, with bytes left empty; it is refused later, when BlockReader
  // finds no room for a trailer.
  if (size != 0) {
    const auto* content = static_cast<const uint8_t*>(file.Lock(size));
    bytes.assign(content, content + size);
    file.Unlock();
  }
  return true;
}

bool WriteFile(const std::string& path, const uint8_t* bytes, size_t length) {
  AtomicFileStream file(path.c_str(), AtomicFileStream::kModeWrite, AtomicFileStream::kPathAsGiven);
  if (file.Open() == 0) return false;
  if (length != 0 && file.Write(bytes, static_cast<uint32_t>(length)) != static_cast<int32_t>(length)) {
    kovo::log::Print("SaveManager: no memory to write %s\n", path.c_str());
    file.Discard();
    return false;
  }
  // The last close commits: temporary, sync, rename over the target, folder sync.
  file.Close();
  // Asked only after the close, because the commit's own errors arise there.
  return !file.HasFailed();
}

// Tests existence alone, not permission to read. MakeBackup uses it after a failed load to tell a
// missing save from an unreadable one.
bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The complete new "save.enc" before it is renamed into place, and the backup's second name.
constexpr char kStagedSuffix[] = "_next";
// Both suffixes extend names in the documents folder, so the extra files sit beside their targets;
// neither link nor rename works across file systems.
constexpr char kLinkSuffix[] = "_link";

std::atomic<CommitStepHook> stepHook{nullptr};

void Step(const char* step) {
  // The hook is loaded once into a local, so clearing it on another thread between the test and
  // the call cannot lead to a null call.
  if (CommitStepHook hook = stepHook.load()) hook(step);
}

}  // namespace

// Two hooks are set because a commit's steps come from two places: Step reports those made here,
// the host's hook those inside an atomic write.
void SetCommitStepHook(CommitStepHook hook) {
  stepHook.store(hook);
  kovo::host::SetAtomicWriteStepHook(hook);
}

// No separator is inserted, so the documents path has to end with one.
std::string GetDocumentPath(const std::string& name) { return std::string(kovo::platform::GetDocumentsPath()) + name; }

// Takes no state lock, so it must not overlap a commit: it would remove the staged file that
// commit is about to rename.
void RemoveCommitLeftovers() {
  const std::string staged = GetDocumentPath(kSaveName) + kStagedSuffix;
  const std::string link = GetDocumentPath(kBackupName) + kLinkSuffix;
  for (const std::string& path : {GetDocumentPath(kSaveName), GetDocumentPath(kBackupName), GetDocumentPath(kCCSaveName),
                                  GetDocumentPath(kCloudSlotName), staged, link}) {
    kovo::host::RemoveStaleTemporaries(path.c_str());
  }
  // A staged save never renamed into place: the commit did not complete, and "save.enc" is the
  // previous save, whole. The backup's second name is a link to a file that has its own name.
  ::unlink(staged.c_str());
  ::unlink(link.c_str());
}

namespace {
// Kept apart from the once flag so that ShutdownInstance can look for an instance without making
// one.
std::atomic<SaveManager*> singleton{nullptr};
std::once_flag singletonMade;
}  // namespace

SaveManager* SaveManager::GetInstance() {
  std::call_once(singletonMade, [] { singleton.store(new SaveManager); });
  return singleton.load();
}

void SaveManager::ShutdownInstance() {
  if (SaveManager* instance = singleton.load()) instance->Shutdown();
}

SaveManager::SaveManager() { ++ostrum::Ostrum::GetInstance()->m_usageCount; }

SaveManager::~SaveManager() { Shutdown(); }

int SaveManager::Initialize(const std::string& clientIdentifier) {
  // Later calls return here, so their client identifier has no effect.
  if (initialized_) return 1;
  backupName_ = kBackupName;
  RemoveCommitLeftovers();
  if (!ostrum::Ostrum::IsInitialized()) {
    // The client starts on a worker of its own, which sets up the transfer library when it is the
    // first to use it. Set up here first, the library registers its exit handlers before this
    // manager's, which therefore runs before them: the worker is finished while the library and
    // the handlers registered since still stand.
    ostrum::Ostrum::GetZkWebTools();
    static std::once_flag exitHandler;
    std::call_once(exitHandler, [] { std::atexit([] { SaveManager::ShutdownInstance(); }); });
    clientStarted_ = true;
    ostrum::Ostrum::GetInstance()->Initialize(clientIdentifier, 1, nullptr, nullptr);
  }
  initialized_ = true;
  return 1;
}

// maxPlainSize also bounds the file size accepted by LoadFile: 64 MiB per block allows files up to
// 128 MiB. A read already open keeps the block limit its reader was built with.
void SaveManager::SetLimits(uint32_t maxPlainSize, uint32_t maxImageSize) {
  maxPlainSize_ = maxPlainSize;
  maxImageSize_ = maxImageSize;
}

bool SaveManager::IsCCSaveWaiting() const { return ccSaveWaiting_.load(); }

// ---- The state lock

void SaveManager::AcquireState() {
  // stateMutex_ guards only the owner and the count and is free again on return; the hold itself
  // is the count. A thread with an open read that begins a save goes from 1 to 2, and other
  // threads get in only when both have ended.
  std::unique_lock<std::mutex> lock(stateMutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (stateHolds_ != 0 && stateOwner_ == self) {
    ++stateHolds_;
    return;
  }
  stateFree_.wait(lock, [this] { return stateHolds_ == 0; });
  stateOwner_ = self;
  stateHolds_ = 1;
}

// The owner is not compared here, so callers must hold the state themselves. A release with no
// hold does nothing.
void SaveManager::ReleaseState() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (stateHolds_ == 0) return;
  if (--stateHolds_ == 0) {
    stateOwner_ = std::thread::id();
    stateFree_.notify_all();
  }
}

// Block calls ask this before looking at reading_ or writing_, since those flags belong to
// whichever thread holds the state.
bool SaveManager::HoldsState() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return stateHolds_ != 0 && stateOwner_ == std::this_thread::get_id();
}

// ---- Reading

int32_t SaveManager::OpenSaveForRead(const std::string& name) {
  // Waits while another thread has a save or read open. Once past it, a set reading_ can only be
  // this thread's own: the count is then 2 or more, and the release below drops the old read's
  // share.
  AcquireState();
  if (reading_) {
    // A read left open by this thread ends here: its hold goes with it.
    reading_ = false;
    // The reader points into readImage_, so it goes before the image is loaded anew.
    reader_.reset();
    ReleaseState();
  }
  const std::string path = GetDocumentPath(name);
  // A failed open gives its hold back, here and for a bad trailer below, so no close is due after
  // it.
  if (!LoadFile(path, readImage_, MaxImageFileBytes())) {
    ReleaseState();
    return kResultFile;
  }
  reader_ = std::make_unique<BlockReader>(readImage_.data(), readImage_.size(), maxPlainSize_);
  if (reader_->CheckTrailer() != kResultOk) {
    kovo::log::Print("SaveManager: %s has no valid block count\n", path.c_str());
    reader_.reset();
    readImage_.clear();
    ReleaseState();
    return kResultDecipherRefused;
  }
  readName_ = name;
  blockCount_ = reader_->GetBlockCount();
  reading_ = true;
  return kResultOk;
}

int32_t SaveManager::ReadBlock(uint8_t** data, int32_t* size) {
  // Cleared before any check, so a caller that ignores the result finds null and 0 rather than old
  // values.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) return kResultBadParameters;
  if (!HoldsState() || !reading_) return kResultFile;
  uint8_t key[16];
  DeviceKey(key);
  std::vector<uint8_t> plain;
  const int32_t result = reader_->ReadBlock(key, plain);
  // The read stays open and the state stays held after a failure; CloseSaveForRead is still due.
  if (result != kResultOk) return result;
  // An empty block gets one byte, because malloc(0) may return null and would look like a failure.
  auto* copy = static_cast<uint8_t*>(std::malloc(plain.empty() ? 1 : plain.size()));
  if (copy == nullptr) return kResultDecipherRefused;
  if (!plain.empty()) std::memcpy(copy, plain.data(), plain.size());
  *data = copy;
  *size = static_cast<int32_t>(plain.size());
  return kResultOk;
}

int32_t SaveManager::CloseSaveForRead() {
  if (!HoldsState() || !reading_) return kResultFile;
  // Closing after two of three blocks answers kResultBlockCount, yet the read is ended all the
  // same. Remembering the image asks for more: the last block must also end at the trailer.
  const bool whole = reader_->GetBlocksRead() == reader_->GetBlockCount();
  if (whole && reader_->AtTrailer()) RememberVerified(readName_, readImage_.data(), readImage_.size());
  reading_ = false;
  reader_.reset();
  readImage_.clear();
  readImage_.shrink_to_fit();
  ReleaseState();
  return whole ? kResultOk : kResultBlockCount;
}

void SaveManager::RememberVerified(const std::string& name, const uint8_t* bytes, size_t length) {
  // Only "save.enc" has a backup, so only its bytes are worth keeping for the comparison in
  // MakeBackup.
  if (name != kSaveName) return;
  verifiedSave_.assign(bytes, bytes + length);
}

// ---- Writing

int32_t SaveManager::BeginSave(const std::string& name) {
  // Tested before the lock, so a save refused for a waiting customer-care save does not block
  // first.
  if (ccSaveWaiting_.load()) return kResultCCSaveWaiting;
  AcquireState();
  if (writing_) {
    kovo::log::Print("SaveManager: the unfinished save of %s is dropped for %s\n", saveName_.c_str(), name.c_str());
    // Drops the old save together with its hold; the hold just taken remains for the new one.
    AbortSave();
  }
  if (name.empty()) {
    ReleaseState();
    return kResultFile;
  }
  saveName_ = name;
  pendingUpload_ = std::make_unique<CloudSave>();
  writing_ = true;
  blockCount_ = 0;
  return kResultOk;
}

// Gives up one hold, so a caller must not touch the save state afterwards. Later WriteBlock and
// EndSave calls then answer kResultFile, which keeps a save with a lost block from being
// committed.
void SaveManager::AbortSave() {
  pendingUpload_.reset();
  writing_ = false;
  ReleaseState();
}

int32_t SaveManager::WriteBlock(const uint8_t* data, int32_t size) {
  if (!HoldsState() || !writing_) return kResultFile;
  // The sign is checked before the cast below, where -1 would become 4294967295. A null pointer is
  // accepted with size 0.
  if (size < 0 || (size > 0 && data == nullptr)) {
    AbortSave();
    return kResultNotCompressed;
  }
  uint8_t key[16];
  DeviceKey(key);
  std::vector<uint8_t> block;
  const int32_t result = EncodeBlock(data, static_cast<uint32_t>(size), key, block);
  if (result != kResultOk) {
    kovo::log::Print("SaveManager: a block of %s could not be written (%d); the save is dropped\n",
                     saveName_.c_str(), result);
    AbortSave();
    return result;
  }
  // The three words and the cipher text, each as its own piece of the image.
  bool appended = true;
  for (uint32_t offset = 0; offset < kBlockHeaderSize && appended; offset += 4) {
    appended = pendingUpload_->AppendData(block.data() + offset, 4);
  }
  appended = appended && pendingUpload_->AppendData(block.data() + kBlockHeaderSize,
                                                    static_cast<int32_t>(block.size() - kBlockHeaderSize));
  if (!appended) {
    kovo::log::Print("SaveManager: no memory for the save of %s; it is dropped\n", saveName_.c_str());
    AbortSave();
    return kResultNotCompressed;
  }
  ++blockCount_;
  return kResultOk;
}

int32_t SaveManager::EndSave(const std::string& description, int32_t upload, Callback callback, void* userData) {
  if (!HoldsState() || !writing_) return kResultFile;
  pendingUpload_->SetDescription(description);
  ostrum::VexmoorID device;
  ostrum::GetDeviceIdentity(device);
  pendingUpload_->SetZkuid(device);
  std::vector<uint8_t> trailer;
  // The count goes in last, since the reader looks for it in the final four bytes of the file.
  AppendWord(trailer, static_cast<uint32_t>(blockCount_));
  if (!pendingUpload_->AppendData(trailer.data(), 4)) {
    AbortSave();
    return kResultCommitFailed;
  }
  const int32_t committed =
      CommitImage(saveName_, pendingUpload_->GetImageData(), static_cast<size_t>(pendingUpload_->GetImageSize()));
  // Moved out while the state is still held: after the release, another thread's BeginSave may put
  // its own save in pendingUpload_.
  std::unique_ptr<CloudSave> image = std::move(pendingUpload_);
  writing_ = false;
  ReleaseState();
  // A failed commit, or an upload value other than 1, returns without the callback being called;
  // the result is the only answer.
  if (committed != kResultOk) return committed;
  if (upload != 1) return kResultOk;
  auto* request = new ZKSGAsyncRequestImpl(kOpUploadSave, callback, userData);
  request->save = *image;
  return Queue(request);
}

// True means the commit may go on, not that a backup was made: a missing, unreadable or damaged
// "save.enc" leaves the old backup and still answers true.
bool SaveManager::MakeBackup() {
  const std::string target = GetDocumentPath(kSaveName);
  std::vector<uint8_t> current;
  if (!LoadFile(target, current, MaxImageFileBytes())) {
    if (FileExists(target)) {
      kovo::log::Print("SaveManager: %s cannot be read; the backup stays\n", target.c_str());
    }
    return true;
  }
  uint8_t key[16];
  DeviceKey(key);
  // Comparing bytes is tried first, and the full decode runs only when they differ. The emptiness
  // test keeps an empty file from matching a verifiedSave_ that was never filled.
  const bool known = (!verifiedSave_.empty() && current == verifiedSave_) ||
                     ImageReadsWhole(current.data(), current.size(), key, maxPlainSize_);
  if (!known) {
    kovo::log::Print("SaveManager: %s does not read back; the backup stays\n", target.c_str());
    return true;
  }
  // A second name for the current file, renamed over the backup: no bytes are copied, and the
  // backup is at every instant the previous backup or the current target.
  const std::string backup = GetDocumentPath(kBackupName);
  const std::string link = backup + kLinkSuffix;
  Step("unlink");
  ::unlink(link.c_str());
  Step("link");
  // link fails when its new name exists, hence the unlink before it. Backup and target are one
  // file from the rename below until the commit replaces the target, so the target must be
  // replaced by rename; writing into it would change the backup too.
  if (::link(target.c_str(), link.c_str()) == 0) {
    Step("rename");
    // If an earlier commit stopped after this step, both names already mean the same file; rename
    // then reports success and leaves the link name, which the next unlink clears.
    if (::rename(link.c_str(), backup.c_str()) == 0) return true;
    kovo::log::Print("SaveManager: cannot rename %s to %s: %s\n", link.c_str(), backup.c_str(), std::strerror(errno));
    ::unlink(link.c_str());
    return false;
  }
  // A file system without links gets a copy.
  return WriteFile(backup, current.data(), current.size());
}

// Callers hold the state, which guards verifiedSave_. With A in place, committing B leaves B as
// "save.enc" and A as the backup; committing C then leaves C and B.
int32_t SaveManager::CommitImage(const std::string& name, const uint8_t* bytes, size_t length) {
  const std::string target = GetDocumentPath(name);
  if (name != kSaveName) return WriteFile(target, bytes, length) ? kResultOk : kResultCommitFailed;
  // "save.enc" is staged complete and synced before its backup is made, so a save that cannot be
  // written (a full disk) changes neither the target nor the backup.
  const std::string staged = target + kStagedSuffix;
  if (!WriteFile(staged, bytes, length)) return kResultCommitFailed;
  if (!MakeBackup()) {
    kovo::log::Print("SaveManager: the backup of %s failed; the save is dropped\n", target.c_str());
    Step("unlink");
    ::unlink(staged.c_str());
    return kResultCommitFailed;
  }
  Step("rename");
  // The new save counts from this rename on; every failure up to here leaves the previous one in
  // place.
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    kovo::log::Print("SaveManager: cannot rename %s to %s: %s\n", staged.c_str(), target.c_str(), std::strerror(errno));
    ::unlink(staged.c_str());
    return kResultCommitFailed;
  }
  Step("sync the folder of");
  // A failed sync is only logged, because the new save already stands under its name.
  if (!kovo::host::SyncFolder(kovo::platform::GetDocumentsPath())) {
    kovo::log::Print("SaveManager: cannot sync the folder of %s\n", target.c_str());
  }
  RememberVerified(name, bytes, length);
  return kResultOk;
}

int32_t SaveManager::ApplyCCSave(const std::string& name) {
  AcquireState();
  const std::string source = GetDocumentPath(kCCSaveName);
  std::vector<uint8_t> restored;
  uint8_t key[16];
  DeviceKey(key);
  // Stays -1 when the file is missing, does not read back or cannot be committed; the
  // customer-care file is kept in those cases.
  int32_t result = -1;
  if (!LoadFile(source, restored, MaxImageFileBytes())) {
    kovo::log::Print("SaveManager: no customer-care save %s to apply\n", source.c_str());
  } else if (!ImageReadsWhole(restored.data(), restored.size(), key, maxPlainSize_)) {
    kovo::log::Print("SaveManager: the customer-care save %s does not read back; not applied\n", source.c_str());
  } else if (CommitImage(name, restored.data(), restored.size()) == kResultOk) {
    // Removed only after the commit, so a stop in between leaves the source to apply again.
    if (::unlink(source.c_str()) != 0 && errno != ENOENT) {
      kovo::log::Print("SaveManager: cannot remove %s: %s\n", source.c_str(), std::strerror(errno));
    }
    kovo::host::SyncFolder(kovo::platform::GetDocumentsPath());
    result = 0;
  }
  // Cleared on failure too, so BeginSave accepts saves again whatever the outcome.
  ccSaveWaiting_.store(false);
  ReleaseState();
  return result;
}

}  // namespace savemanager
