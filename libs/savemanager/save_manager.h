#pragma once

// The save manager: writes the player's saves as enciphered block files in the documents folder,
// reads them back block by block, keeps the previous "save.enc" as its backup, and keeps up to five
// cloud saves with their table of contents in the online storage service. Saves and loads run on
// the game thread; cloud operations run there or on the manager's three worker threads.
//
// A save is collected in memory and committed by one atomic write (temporary, sync, rename, folder
// sync), so a kill at any instant leaves the target's old or new content. One state lock is held
// from BeginSave to EndSave (or the abort) and from OpenSaveForRead to CloseSaveForRead; a restore
// takes it only for its commit, never across a network call.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "libs/savemanager/save_data.h"
#include "libs/savemanager/save_format.h"
#include "libs/zkwebtools/thread.h"

namespace savemanager {

// Cloud result codes (the local ones stand in save_format.h).
inline constexpr int32_t kResultBadTableOfContents = -13;
inline constexpr int32_t kResultSlotBusy = -15;
inline constexpr int32_t kResultBadParameters = -22;
inline constexpr int32_t kResultBadMessage = -122;
inline constexpr int32_t kResultBadVersion = -123;
inline constexpr int32_t kResultNoQuota = -126;
inline constexpr int32_t kResultRefreshFailed = -302;
inline constexpr int32_t kResultNoServerTime = -5000;
// A cloud operation stopped by Shutdown (the online client's code for a cancelled request).
inline constexpr int32_t kResultCancelled = 606;

inline constexpr char kSaveName[] = "save.enc";
inline constexpr char kCloudSlotName[] = "_";
inline constexpr char kBackupName[] = "backup_save_file.dat";
inline constexpr char kCCSaveName[] = "tempCCSave.dat";
inline constexpr char kTocKey[] = "$savegamelib.objects.TOC";
inline constexpr char kSaveKeyPrefix[] = "$savegamelib.objects.key";
inline constexpr int kCloudSlots = 5;
inline constexpr int32_t kDeviceAccount = 19;

enum OpCode : int32_t {
  kOpGetCloudSaves = 1,
  kOpUploadSave = 2,
  kOpRestoreByKey = 3,
  kOpRestoreCloudSave = 4,
  kOpCCMessage = 5,
};

using CloudSaveList = std::vector<CloudSave*>;
// Called once per queued request on its worker thread, after the operation.
using Callback = void (*)(int32_t operationCode, CloudSaveList* results, int32_t result, void* userData);

// One queued cloud operation with its parameters and outputs.
class ZKSGAsyncRequestImpl {
 public:
  ZKSGAsyncRequestImpl(OpCode code, Callback callback, void* userData)
      : userData(userData), callback(callback), operationCode(code) {}

  void* userData;
  Callback callback;
  OpCode operationCode;
  Json::Value parameters{Json::objectValue};
  CloudSaveList results;
  int32_t count = 0;
  CloudSave save;
};

// The documents folder's path of a file name (the host's documents folder, KOVO_DOCUMENTS_DIR).
std::string GetDocumentPath(const std::string& name);
// Called before every file step of a commit ("create", "write", "sync", "rename", "link", "unlink",
// "sync the folder of"), on the committing thread: lets a test stop the process between two steps.
// Null removes it.
using CommitStepHook = void (*)(const char* step);
void SetCommitStepHook(CommitStepHook hook);

// Removes what killed commits left in the documents folder: the staged "save.enc", the backup's
// second name and the temporaries of every file the manager writes. The files themselves are
// whole (old or new) after any kill, so nothing of them is lost. Run by the first Initialize.
void RemoveCommitLeftovers();

// The value of the leading decimal digits (0 without any; saturates at the largest 32-bit value).
uint32_t ParseLeadingNumber(const std::string& text);
// The 16 bytes of a Base64 ZKUID text, zero-filled when shorter; false when the text is too long
// to be one.
bool DecodeZkuid(const std::string& text, uint8_t out[16]);

class SaveManager {
 public:
  static SaveManager* GetInstance();
  // Shuts the singleton down when it was made; nothing otherwise (it is not made for that).
  static void ShutdownInstance();

  // Takes one use of the online client; Shutdown gives it back.
  SaveManager();
  ~SaveManager();
  SaveManager(const SaveManager&) = delete;
  SaveManager& operator=(const SaveManager&) = delete;

  // Always 1. The first call removes what killed commits left (RemoveCommitLeftovers) and starts
  // the online client's queued initialisation for the client identifier when the client is not
  // initialised; the process's exit then shuts the manager down (ShutdownInstance) before the
  // transfer library's own exit handlers run.
  int Initialize(const std::string& clientIdentifier);

  // Local saves (result codes of save_format.h).
  int32_t OpenSaveForRead(const std::string& name);
  // The next block in a new malloc'd buffer that the caller frees; null and 0 on failure.
  int32_t ReadBlock(uint8_t** data, int32_t* size);
  int32_t CloseSaveForRead();
  int32_t BeginSave(const std::string& name);
  int32_t WriteBlock(const uint8_t* data, int32_t size);
  // Commits; with upload 1 the image is then queued for the cloud (0, or -15 with the local file
  // committed). Any other upload value drops the image.
  int32_t EndSave(const std::string& description, int32_t upload, Callback callback, void* userData);
  // Puts a restored customer-care save in place of name: 0, or -1 with name unchanged.
  int32_t ApplyCCSave(const std::string& name);
  bool IsCCSaveWaiting() const;

  // Cloud operations: with async 1 they are queued (0 or -15), else they run here.
  int32_t GetCloudSaves(int32_t* count, CloudSaveList* saves, int async, Callback callback, void* userData);
  int32_t RestoreCloudSave(const std::string& fileName, const CloudSave& save, int async, Callback callback,
                           void* userData);
  int32_t RestoreCloudSaveByKey(const std::string& fileName, int32_t accountType, const std::string& storageKey,
                                int async, Callback callback, void* userData);
  // The out name becomes "tempCCSave.dat" first, in both forms.
  int32_t HandleCCMessage(const Json::Value& message, std::string* fileName, int async, Callback callback,
                          void* userData);

  // Cancels the storage requests, joins the three worker threads and gives back the use of the
  // online client; afterwards queueing answers -15. When Initialize started the client and nothing
  // else uses it now, the client's start-up is waited for (cancelled) and the client shut down,
  // so that none of its threads runs on. Runs once; later calls do nothing.
  void Shutdown();

  // The largest plain block and the largest decoded cloud image accepted.
  void SetLimits(uint32_t maxPlainSize, uint32_t maxImageSize);

  // Steps of the cloud operations, synchronous on the calling thread.
  int32_t GetTOC(Json::Value& toc, int32_t accountType);
  int32_t SetTOC(const Json::Value& toc, int32_t accountType);
  int32_t GetQuota(int32_t* max, int32_t* remaining, int32_t* total);
  int32_t UploadSave(CloudSave& save);
  // Downloads the image under the storage key and commits it, re-enciphered under this device's
  // ZKUID, as the file. With tryDeviceKey a first block that fails under the source key is tried
  // under the device's own.
  int32_t DownloadAndRestore(const std::string& fileName, const std::string& token, const uint8_t sourceKey[16],
                             const std::string& storageKey, bool tryDeviceKey);
  static void ThreadMain(void* manager, void* request);

 private:
  enum Slot { kListSlot = 0, kUploadSlot = 1, kRestoreSlot = 2, kSlotCount = 3 };

  void AcquireState();
  void ReleaseState();
  bool HoldsState();
  void AbortSave();
  // Writes the image over the target, first making the backup for "save.enc": 0 or -17.
  int32_t CommitImage(const std::string& name, const uint8_t* bytes, size_t length);
  bool MakeBackup();
  void RememberVerified(const std::string& name, const uint8_t* bytes, size_t length);
  int32_t Queue(ZKSGAsyncRequestImpl* request);
  bool Stopping() const;
  int32_t RunGetCloudSaves(int32_t* count, CloudSaveList* saves);
  int32_t RunRestore(const std::string& fileName, int32_t accountType, const uint8_t sourceKey[16],
                     const std::string& storageKey);
  int32_t RunCCMessage(const Json::Value& message);

  std::string saveName_;
  std::string backupName_;
  std::unique_ptr<CloudSave> pendingUpload_;
  int32_t blockCount_ = 0;
  std::atomic<bool> ccSaveWaiting_{false};
  int32_t accountType_ = kDeviceAccount;
  bool writing_ = false;
  bool reading_ = false;
  bool initialized_ = false;
  bool released_ = false;
  // Initialize started the online client's initialisation.
  bool clientStarted_ = false;
  // The largest save file read: no image holds more than twice the plain bytes it may unpack to
  // (deflate grows incompressible data by far less, block headers included).
  uint32_t MaxImageFileBytes() const { return maxPlainSize_ > UINT32_MAX / 2 ? UINT32_MAX : 2 * maxPlainSize_; }
  uint32_t maxPlainSize_ = kDefaultMaxPlainSize;
  uint32_t maxImageSize_ = 16u << 20;

  // The read state: the whole file and the reader over it.
  std::vector<uint8_t> readImage_;
  std::unique_ptr<BlockReader> reader_;
  std::string readName_;
  // The bytes of "save.enc" this process wrote or read whole: known to read back.
  std::vector<uint8_t> verifiedSave_;

  // The state lock, held by one thread across calls (a thread may hold it for reading and writing).
  mutable std::mutex stateMutex_;
  std::condition_variable stateFree_;
  std::thread::id stateOwner_;
  int stateHolds_ = 0;

  std::unique_ptr<zkwebtools::Thread> slots_[kSlotCount];
  zkwebtools::Mutex threadLock_;
  std::atomic<bool> shutDown_{false};
};

}  // namespace savemanager
