/*
 * Lists, uploads and restores saves held in cloud storage, either on the calling thread or on a
 * worker. A call with async 1 packs its arguments into a request that Queue hands to ThreadMain,
 * which runs the same work with async 0 and reports through the callback. Uploads and lists go
 * through a stored table of contents, which also gives a restore by key the ZKUID of its save. The
 * restores meet in DownloadAndRestore, which builds the whole file in memory under the device's
 * key before it commits. Workers poll Stopping between requests, so Shutdown can wait for them.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/savemanager/save_manager.h"
#include "libs/savemanager/table_of_contents.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace savemanager {
namespace {

// Longer than any Base64 text of 16 bytes with room for stray padding.
constexpr size_t kMaxZkuidText = 64;

// Ties an operation to its place in slots_ and to the name of its thread. Operations with the same
// slot exclude each other when queued.
struct SlotOf {
  OpCode code;
  int slot;
  const char* threadName;
};
// The two restores and the customer-care message share slot 2, so only one of them can be queued
// or running at a time, while a list and an upload may run beside it.
constexpr SlotOf kSlots[] = {
    {kOpGetCloudSaves, 0, "GetCloudSaves Thread"},
    {kOpUploadSave, 1, "UploadSaveToCloud Thread"},
    {kOpRestoreByKey, 2, "RestoreCloudSave Thread"},
    {kOpRestoreCloudSave, 2, "RestoreCloudSave Thread"},
    {kOpCCMessage, 2, "RestoreCloudSave Thread"},
};

// Gives null for an operation that has no row, which Queue answers with a refusal.
const SlotOf* FindSlot(OpCode code) {
  for (const SlotOf& entry : kSlots) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

ostrum::Ostrum& Client() { return *ostrum::Ostrum::GetInstance(); }

// Copies the 16 bytes out because the record they belong to is local and ends with this call.
void DeviceKey(uint8_t key[16]) {
  ostrum::VexmoorID record;
  ostrum::GetDeviceIdentity(record);
  std::memcpy(key, record.Bytes(), 16);
}

// The 16 bytes give 24 characters, the form DecodeZkuid reads back from the table of contents.
std::string ZkuidText(const CloudSave& save) {
  std::string text;
  zkwebtools::Base64Encode(save.GetZkuid().Bytes(), 16, text, 0);
  return text;
}

}  // namespace

// Stops at the first character that is not a digit, so "120abc" gives 120 and "" gives 0.
uint32_t ParseLeadingNumber(const std::string& text) {
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit: value is at most UINT32_MAX before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is. "4294967296" gives 4294967295.
    if (value > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(value);
}

bool DecodeZkuid(const std::string& text, uint8_t out[16]) {
  std::memset(out, 0, 16);
  // Must come before the decoding, since the stack buffer has a fixed size: 64 characters decode
  // to at most 48 bytes, which fit.
  if (text.size() > kMaxZkuidText) return false;
  uint8_t decoded[kMaxZkuidText];
  const uint32_t length = zkwebtools::Base64Decode(text, decoded, false);
  // A shorter result keeps the zeros set above, so "AA==" gives 16 zero bytes, and anything past
  // 16 bytes is dropped. Only a text that is too long makes the call fail.
  std::memcpy(out, decoded, length < 16 ? length : 16);
  return true;
}

// ---- Queueing and the worker threads

bool SaveManager::Stopping() const { return shutDown_.load(); }

// Owns the request from the call on: it is deleted here on each refusal, without its callback
// being called, and otherwise by ThreadMain. The caller must not touch it afterwards.
int32_t SaveManager::Queue(ZKSGAsyncRequestImpl* request) {
  const SlotOf* slot = FindSlot(request->operationCode);
  zkwebtools::MutexLock lock(threadLock_);
  // Read under threadLock_, the lock Shutdown holds while it sets the flag, so no thread enters a
  // slot once Shutdown has passed that point.
  if (slot == nullptr || shutDown_.load()) {
    delete request;
    return kResultSlotBusy;
  }
  std::unique_ptr<zkwebtools::Thread>& thread = slots_[slot->slot];
  if (thread != nullptr && thread->GetState() != zkwebtools::Thread::kStateCreated) {
    delete request;
    return kResultSlotBusy;
  }
  // The old thread object goes before the new one is made, so a slot never has two.
  thread.reset();
  thread = std::make_unique<zkwebtools::Thread>(&SaveManager::ThreadMain, this, request, slot->threadName);
  thread->Start(1);
  // ThreadMain did not run in this case, so the request is still owned here and the emptied slot
  // can be used again.
  if (thread->GetState() == zkwebtools::Thread::kStateFailed) {
    kovo::log::Print("SaveManager: the %s did not start\n", slot->threadName);
    thread.reset();
    delete request;
    return kResultSlotBusy;
  }
  return kResultOk;
}

// Runs one request on its worker and ends its life. The operations are called with async 0, which
// makes them do the work here instead of queueing again into the slot this thread occupies.
void SaveManager::ThreadMain(void* manager, void* record) {
  auto* self = static_cast<SaveManager*>(manager);
  auto* request = static_cast<ZKSGAsyncRequestImpl*>(record);
  const Json::Value& parameters = request->parameters;
  int32_t result = kResultOk;
  switch (request->operationCode) {
    case kOpGetCloudSaves:
      result = self->RunGetCloudSaves(&request->count, &request->results);
      break;
    case kOpUploadSave: {
      int32_t now = 0;
      // A negative time is refused as well, because the cast to unsigned below would turn -1 into
      // the date 4294967295.
      if (Client().GetServerTimeStamp(&now, 0, nullptr, nullptr) != 0 || now < 0) {
        result = kResultNoServerTime;
        break;
      }
      request->save.SetDate(static_cast<uint32_t>(now));
      result = self->UploadSave(request->save);
      // The list gets a pointer into the request itself, on failure too. It is good only until the
      // request is deleted below, so a callback that wants to keep the save must copy it.
      request->results.push_back(&request->save);
      break;
    }
    case kOpRestoreByKey:
      // The types are checked first because the values are converted with asString. An account
      // that is not an integer becomes 0 rather than an error.
      if (parameters["saveFileName"].isString() && parameters["pellisKeyValue"].isString()) {
        const Json::Value& account = parameters["credentials"];
        result = self->RestoreCloudSaveByKey(parameters["saveFileName"].asString(),
                                             account.isInt() ? account.asInt() : 0,
                                             parameters["pellisKeyValue"].asString(), 0, nullptr, nullptr);
      } else {
        result = kResultBadParameters;
      }
      break;
    case kOpRestoreCloudSave:
      result = parameters["saveFileName"].isString()
                   ? self->RestoreCloudSave(parameters["saveFileName"].asString(), request->save, 0, nullptr, nullptr)
                   : kResultBadParameters;
      break;
    case kOpCCMessage:
      result = parameters["CCMessage"].isObject() ? self->RunCCMessage(parameters["CCMessage"]) : kResultBadParameters;
      break;
  }
  // The callback runs on the worker, before the request goes, so the results are still there while
  // it reads them.
  if (request->callback != nullptr) {
    request->callback(request->operationCode, &request->results, result, request->userData);
  }
  delete request;
}

void SaveManager::Shutdown() {
  {
    // The lock covers only the flag. Were it held during the wait below, a callback that queues
    // another request would block on it and its worker would never end; this way the request is
    // refused. A second call returns here at once.
    zkwebtools::MutexLock lock(threadLock_);
    if (shutDown_.exchange(true)) return;
  }
  // A worker blocked in a storage request ends with it; one between two requests sees Stopping.
  for (;;) {
    bool running = false;
    for (const std::unique_ptr<zkwebtools::Thread>& thread : slots_) {
      if (thread != nullptr && thread->GetState() == zkwebtools::Thread::kStateRunning) running = true;
    }
    if (!running) break;
    // Cancelling is repeated on each 10 ms round, because a worker may have passed its Stopping
    // check and begun a new request just after the last cancellation.
    if (ostrum::Ostrum::IsInitialized()) {
      Client().GetPellisApi().CancelAllRequests(1);
      Client().GetTolvekApi().CancelAllRequests(1);
      Client().GetTessaryApi().CancelAllRequests(1);
    }
    zkwebtools::Sleep(10);
  }
  for (std::unique_ptr<zkwebtools::Thread>& thread : slots_) thread.reset();
  // The manager's share in the client's use count is given back once, and before CanShutdown is
  // asked below.
  if (!released_) {
    released_ = true;
    --ostrum::Ostrum::GetInstance()->m_usageCount;
  }
  // The client this manager started, unused now: its start-up ends (its exchange cancelled) before
  // the client goes, so that its worker, its thread and the transfer library's are all joined.
  if (clientStarted_ && ostrum::Ostrum::GetInstance()->CanShutdown() == 1) {
    ostrum::ServiceThreadPool::GetInstance()->WaitForRunningJobs(
        [] { ostrum::Ostrum::GetInstance()->CancelAllServiceRequests(); });
    ostrum::Ostrum::Shutdown();
  }
}

// ---- The table of contents and the quota

int32_t SaveManager::GetTOC(Json::Value& toc, int32_t accountType) {
  // Cleared first, so a failed request leaves no entries of an earlier table in toc.
  toc = Json::Value();
  char* data = nullptr;
  int32_t size = 0;
  const int32_t result = Client().GetPellisApi().GetData(kTocKey, &data, &size, accountType, accountType, "", 0,
                                                         nullptr, nullptr);
  // The service's own code is passed on unchanged. UploadSave relies on this to tell 404, no table
  // stored yet, from other failures.
  if (result != 0) {
    std::free(data);
    return result;
  }
  const int32_t parsed = ParseTableOfContents(data, data == nullptr ? 0 : static_cast<size_t>(size), toc);
  std::free(data);
  if (parsed != kResultOk) kovo::log::Print("SaveManager: the table of contents %s is not readable\n", kTocKey);
  return parsed;
}

int32_t SaveManager::SetTOC(const Json::Value& toc, int32_t accountType) {
  return Client().GetPellisApi().SetData(kTocKey, zkwebtools::CompactJson(toc), accountType, accountType, "me", 0, 0,
                                         nullptr, nullptr);
}

// Values the profile does not name stay at -1, meaning unknown. With
// {"@quota":{"@savegamelib":{"max":5,"total":2,"remaining":3}}} the outputs are 5, 3 and 2 in
// parameter order.
int32_t SaveManager::GetQuota(int32_t* max, int32_t* remaining, int32_t* total) {
  *max = *remaining = *total = -1;
  ostrum::Ostrum_Pellis& storage = Client().GetPellisApi();
  ostrum::Ostrum_Pellis::ResponseList answers;
  int32_t result = storage.GetProfile(accountType_, answers, "me", "", "", 0, nullptr, nullptr);
  // An account without a profile gets an empty one and is asked once more; a second 404 is
  // returned like any other failure.
  if (result == 404) {
    result = storage.SetProfile(accountType_, Json::Value(Json::objectValue), 4, "me", "", "", 0, nullptr, nullptr);
    if (result != 0) return result;
    answers.clear();
    result = storage.GetProfile(accountType_, answers, "me", "", "", 0, nullptr, nullptr);
  }
  if (result != 0) return result;
  if (answers.empty()) return kResultOk;
  const Json::Value& profile = answers.front().GetValue();
  // Each level is tested before it is indexed, since looking up a name in a JSON value that is
  // neither an object nor null is an error in the JSON library.
  const Json::Value& quota = profile.isObject() ? profile["@quota"] : Json::Value::nullSingleton();
  if (!quota.isObject() || !quota["@savegamelib"].isObject()) return kResultOk;
  const Json::Value& ours = quota["@savegamelib"];
  if (ours["max"].isInt()) *max = ours["max"].asInt();
  if (ours["total"].isInt()) *total = ours["total"].asInt();
  // A quota object without a whole number here is an error, whereas a profile with no such object
  // is kResultOk with remaining at -1.
  if (!ours["remaining"].isInt()) return kResultNoQuota;
  *remaining = ours["remaining"].asInt();
  return kResultOk;
}

// ---- Upload

int32_t SaveManager::UploadSave(CloudSave& save) {
  // Reads the table and the quota, picks a key, stores the image and then the table. The save's
  // date must be set before the call, as ThreadMain does, because it is copied into the entry.
  Json::Value toc;
  const int32_t tocResult = GetTOC(toc, accountType_);
  if (Stopping()) return kResultCancelled;
  int32_t max = -1;
  int32_t remaining = -1;
  int32_t total = -1;
  const int32_t quotaResult = GetQuota(&max, &remaining, &total);
  // No table yet is the normal state before a first upload. The null "TOC" becomes an object when
  // the entry is assigned below.
  if (tocResult == 404) {
    toc = Json::Value(Json::objectValue);
    toc["TOC"] = Json::Value(Json::nullValue);
  } else if (tocResult != kResultOk) {
    return tocResult;
  }
  if (quotaResult != kResultOk) return quotaResult;
  if (Stopping()) return kResultCancelled;

  // Only the save manager's own five keys are ever written, whatever else the table names.
  Json::Value& entries = toc["TOC"];
  std::string key;
  // The key depends on both the existing entries and the remaining quota, which is why both are
  // fetched before anything is written.
  const int32_t chosen = ChooseUploadKey(entries, remaining, key);
  if (chosen != kResultOk) return chosen;
  Json::Value entry(Json::objectValue);
  entry["Description"] = save.GetDescription();
  entry["PellisFileKey"] = key;
  // Stored as decimal text, for example "1700000000", not as a JSON number.
  entry["Date"] = std::to_string(save.GetDate());
  entry["ZKUID"] = ZkuidText(save);
  entry["Version"] = save.GetVersion();
  entries[key] = entry;
  save.AddFileKey(key);

  std::string image;
  zkwebtools::Base64Encode(save.GetImageData(), static_cast<uint32_t>(save.GetImageSize()), image, 0);
  const int32_t written =
      Client().GetPellisApi().SetData(key, image, accountType_, accountType_, "me", 0, 0, nullptr, nullptr);
  if (written != 0) return written;
  if (Stopping()) return kResultCancelled;
  // The table is written last, so a new entry is published only after its image has been stored.
  return SetTOC(toc, accountType_);
}

// ---- Lists

int32_t SaveManager::GetCloudSaves(int32_t* count, CloudSaveList* saves, int async, Callback callback,
                                   void* userData) {
  // In this form count and saves are ignored and may be null; the list reaches the caller through
  // the callback.
  if (async == 1) return Queue(new ZKSGAsyncRequestImpl(kOpGetCloudSaves, callback, userData));
  if (count == nullptr || saves == nullptr) return kResultBadParameters;
  return RunGetCloudSaves(count, saves);
}

// The listed saves are heap objects that whoever holds the list must delete. On failure count is 0
// and nothing is added.
int32_t SaveManager::RunGetCloudSaves(int32_t* count, CloudSaveList* saves) {
  *count = 0;
  Json::Value toc;
  const int32_t result = GetTOC(toc, accountType_);
  if (result != kResultOk) return result;
  *count = ListTableOfContents(toc, accountType_, *saves);
  return kResultOk;
}

// ---- Restores

int32_t SaveManager::RestoreCloudSave(const std::string& fileName, const CloudSave& save, int async,
                                      Callback callback, void* userData) {
  if (async == 1) {
    auto* request = new ZKSGAsyncRequestImpl(kOpRestoreCloudSave, callback, userData);
    request->parameters["saveFileName"] = fileName;
    // A full copy, image included, because the caller's save may be gone before the worker starts.
    request->save = save;
    return Queue(request);
  }
  return RunRestore(fileName, save.accountType, save.GetZkuid().Bytes(), save.GetLastFileKey());
}

int32_t SaveManager::RestoreCloudSaveByKey(const std::string& fileName, int32_t accountType,
                                           const std::string& storageKey, int async, Callback callback,
                                           void* userData) {
  if (async == 1) {
    auto* request = new ZKSGAsyncRequestImpl(kOpRestoreByKey, callback, userData);
    request->parameters["saveFileName"] = fileName;
    request->parameters["credentials"] = accountType;
    request->parameters["pellisKeyValue"] = storageKey;
    return Queue(request);
  }
  Json::Value toc;
  const int32_t result = GetTOC(toc, accountType);
  if (result != kResultOk) return result;
  const Json::Value& entries = toc["TOC"];
  uint8_t zkuid[16];
  // The key must name an entry in the account's table, since the ZKUID that deciphers the image
  // comes from there. An absent key or an overlong ZKUID ends the restore before any download.
  if (!entries.isObject() || !entries.isMember(storageKey) || !entries[storageKey].isObject() ||
      !entries[storageKey]["ZKUID"].isString() || !DecodeZkuid(entries[storageKey]["ZKUID"].asString(), zkuid)) {
    return kResultBadTableOfContents;
  }
  return RunRestore(fileName, accountType, zkuid, storageKey);
}

int32_t SaveManager::RunRestore(const std::string& fileName, int32_t accountType, const uint8_t sourceKey[16],
                                const std::string& storageKey) {
  if (Stopping()) return kResultCancelled;
  // Authorization comes first because the token read below belongs to this account's session.
  const int32_t authorized = Client().Authorize("storage", accountType, 0, nullptr, nullptr);
  if (authorized != 0) return authorized;
  return DownloadAndRestore(fileName, Client().GetTolvekToken(accountType), sourceKey, storageKey, true);
}

int32_t SaveManager::HandleCCMessage(const Json::Value& message, std::string* fileName, int async,
                                     Callback callback, void* userData) {
  // Set before the message is looked at, so the caller gets the name even when the message is
  // refused.
  if (fileName != nullptr) *fileName = kCCSaveName;
  if (!message.isObject()) return kResultBadMessage;
  if (async == 1) {
    auto* request = new ZKSGAsyncRequestImpl(kOpCCMessage, callback, userData);
    request->parameters["CCMessage"] = message;
    return Queue(request);
  }
  return RunCCMessage(message);
}

// Validates the head, refreshes the token if the message brings a refresh token, then validates
// the target and downloads. The message supplies its own key and ZKUID, so neither the account's
// table nor its session token is used.
int32_t SaveManager::RunCCMessage(const Json::Value& message) {
  const int32_t head = CheckCCMessageHead(message);
  if (head != kResultOk) return head;
  // The tokens go only into the calls that need them: never into a log or a file.
  std::string token = message["token"].asString();
  if (message["refresh_token"].isString()) {
    std::string answer;
    const int32_t refreshed = Client().GetTolvekApi().RefreshToken(answer, "refresh_token",
                                                                   message["refresh_token"].asString(), "", false,
                                                                   nullptr, nullptr);
    // A successful request is not enough: its answer must also yield an access token, which
    // replaces the message's own. There is no falling back to the old token.
    if (refreshed != 0 || !ReadRefreshAnswer(answer, token)) {
      kovo::log::Print("SaveManager: the customer-care restore could not refresh its token (%d)\n", refreshed);
      return kResultRefreshFailed;
    }
  }
  std::string storageKey;
  uint8_t zkuid[16];
  const int32_t target = CheckCCMessageTarget(message, storageKey, zkuid);
  if (target != kResultOk) return target;
  const int32_t result =
      DownloadAndRestore(kCCSaveName, token, zkuid, storageKey, false);
  if (result != kResultOk) return result;
  // While this is set, DownloadAndRestore stops before its commit, so a later restore cannot
  // replace the customer-care save that waits to be picked up.
  ccSaveWaiting_.store(true);
  return kResultOk;
}

// Deciphers the download block by block and enciphers each block again under this device's key.
// The file is touched only after the whole image has passed, so a failure earlier leaves it as it
// was.
int32_t SaveManager::DownloadAndRestore(const std::string& fileName, const std::string& token,
                                        const uint8_t sourceKey[16], const std::string& storageKey,
                                        bool tryDeviceKey) {
  if (Stopping()) return kResultCancelled;
  char* data = nullptr;
  int32_t size = 0;
  const int32_t downloaded = Client().GetPellisApi().GetDataWithToken(storageKey, token, &data, &size, 0, nullptr,
                                                                      nullptr);
  if (downloaded != 0) {
    std::free(data);
    return downloaded;
  }
  const std::string text(data == nullptr ? "" : data, data == nullptr ? 0 : static_cast<size_t>(size));
  std::free(data);
  // The Base64 text is checked against the cap before anything is decoded.
  if (text.size() / 4 * 3 > maxImageSize_) {
    kovo::log::Print("SaveManager: the cloud save %s is larger than a save may be\n", storageKey.c_str());
    return kResultDecipherRefused;
  }
  std::vector<uint8_t> image(zkwebtools::GetBase64DecodedSize(text, false) + 4);
  image.resize(text.empty() ? 0 : zkwebtools::Base64Decode(text, image.data(), false));

  uint8_t deviceKey[16];
  DeviceKey(deviceKey);
  const uint8_t* keys[2] = {sourceKey, deviceKey};
  // The second pass is left out when both keys are equal, as with a save made on this device,
  // because it could only fail in the same way.
  const int keyCount = tryDeviceKey && std::memcmp(sourceKey, deviceKey, 16) != 0 ? 2 : 1;
  int32_t result = kResultDecipherRefused;
  std::vector<uint8_t> restored;
  for (int k = 0; k < keyCount; ++k) {
    BlockReader reader(image.data(), image.size(), maxPlainSize_);
    // The trailer is read without a key, so a bad one ends the loop instead of leading to the
    // second key.
    result = reader.CheckTrailer();
    if (result != kResultOk) break;
    restored.clear();
    std::vector<uint8_t> plain;
    for (int32_t block = 0; block < reader.GetBlockCount() && result == kResultOk; ++block) {
      result = reader.ReadBlock(keys[k], plain);
      if (result == kResultOk) result = EncodeBlock(plain.data(), static_cast<uint32_t>(plain.size()), deviceKey, restored);
    }
    // The blocks read must end exactly at the trailer; bytes left between them mean that the count
    // does not fit the image.
    if (result == kResultOk && !reader.AtTrailer()) result = kResultBlockCount;
    if (result == kResultOk) {
      // The new file ends as the old one did, with its block count: three blocks are followed by
      // the word 3.
      AppendWord(restored, static_cast<uint32_t>(reader.GetBlockCount()));
      break;
    }
    // Only a first block that fails under the table's ZKUID is tried again under the device's.
    if (reader.GetBlocksRead() != 0) break;
  }
  if (result != kResultOk) {
    kovo::log::Print("SaveManager: the cloud save %s does not restore (%d); %s is unchanged\n", storageKey.c_str(),
                     result, fileName.c_str());
    return result;
  }
  if (Stopping()) return kResultCancelled;
  if (ccSaveWaiting_.load()) return kResultCCSaveWaiting;
  // The state is held for the commit alone, so other users of it do not wait for the download or
  // the deciphering.
  AcquireState();
  const int32_t committed = CommitImage(fileName, restored.data(), restored.size());
  ReleaseState();
  return committed;
}

}  // namespace savemanager
