/*
 * Keeps the profile's JSON text as a zero-terminated block inside save manager files and turns it
 * back into an object. Both readers end in ParseProfileDocument, so a file that opens but holds no
 * object is a failure like one that does not open, and Read then goes on to the backup. The main
 * save has three blocks and a restored save one, so ReadFile and ReadRestored cannot stand in for
 * each other. Size, time and removal work on the file paths directly, the rest through Manager().
 */
#include "game/profile/profile_save_files.h"

#include <json/reader.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/core/log.h"
#include "engine/stream/background_file_writer.h"
#include "libs/savemanager/save_manager.h"
#include "libs/zkwebtools/json_nesting.h"

namespace kovo::profile {

namespace {

// The result when the blocks were read without an error but their text is empty or not a JSON
// object, so callers see a failure although the save manager reported none.
constexpr int32_t kNotADocument = -1;

// One block read by the save manager, freed with the block.
struct Block {
  // Has to come from malloc, as the destructor releases it with free; null is fine there.
  // ReadBlock fills the fields through their addresses, and a Block must not be copied, or both
  // copies would free the same memory.
  uint8_t* data = nullptr;
  int32_t size = 0;
  ~Block() { std::free(data); }
};

}  // namespace

bool ParseProfileDocument(const std::string& text, Json::Value* document) {
  size_t length = text.size();
  // The writers store size() + 1 bytes, so the terminator comes back as part of the text: "{}" is
  // saved as three bytes and parsed as two. Only one zero is taken off.
  if (length > 0 && text[length - 1] == '\0') --length;
  if (length == 0) return false;
  // JsonCpp throws past its stack limit, which ends a program built without exceptions: deeper
  // documents are refused before it reads them.
  if (!zkwebtools::JsonNestingWithin(reinterpret_cast<const uint8_t*>(text.data()), length, 200)) return false;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  // Above the bound checked: the parser counts the root as a level, so a text at the bound would
  // reach its limit.
  builder["stackLimit"] = 1000;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  // Parsing goes into a local value, so a failure leaves the caller's document as it was. A valid
  // array, number or null is refused too, because the profile's readers look up members by key.
  if (!reader->parse(text.data(), text.data() + length, &value, nullptr) || !value.isObject()) return false;
  *document = std::move(value);
  return true;
}

// Initialises the manager on each access, so no public method depends on another having been
// called first.
savemanager::SaveManager* ProfileSaveFiles::Manager() {
  savemanager::SaveManager* manager = manager_ != nullptr ? manager_ : savemanager::SaveManager::GetInstance();
  manager->Initialize(kSaveClientIdentifier);
  return manager;
}

int32_t ProfileSaveFiles::ReadFile(const char* name, Json::Value* document) {
  savemanager::SaveManager* manager = Manager();
  int32_t result = manager->OpenSaveForRead(name);
  if (result != savemanager::kResultOk) return result;
  // The blocks come back in the order Write puts them: flag, stamp, text. The first two are read
  // only to get to the third; their content is not used here.
  Block flag, stamp, text;
  result = manager->ReadBlock(&flag.data, &flag.size);
  if (result == savemanager::kResultOk) result = manager->ReadBlock(&stamp.data, &stamp.size);
  if (result == savemanager::kResultOk) result = manager->ReadBlock(&text.data, &text.size);
  // Closes after a failed block as well, so the save does not stay open. The first error is the
  // one returned; the result of closing counts only when all three reads succeeded.
  const int32_t closed = manager->CloseSaveForRead();
  if (result == savemanager::kResultOk) result = closed;
  if (result != savemanager::kResultOk) return result;
  // Checked before the cast below, which would turn a negative size into a huge length.
  if (text.data == nullptr || text.size <= 0) return kNotADocument;
  const std::string content(reinterpret_cast<const char*>(text.data), static_cast<size_t>(text.size));
  return ParseProfileDocument(content, document) ? savemanager::kResultOk : kNotADocument;
}

int32_t ProfileSaveFiles::Read(Json::Value* document) {
  const int32_t result = ReadFile(savemanager::kSaveName, document);
  if (result == savemanager::kResultOk) return result;
  // kResultFile goes to the backup without a log line; other errors are logged here because the
  // backup's result replaces them.
  if (result != savemanager::kResultFile) {
    kovo::log::Print("PlayerProfile: %s cannot be read (%d), trying %s\n", savemanager::kSaveName, result,
                 savemanager::kBackupName);
  }
  return ReadFile(savemanager::kBackupName, document);
}

int32_t ProfileSaveFiles::Write(bool serverStamp, const std::string& stamp, const std::string& text) {
  // What was saved before this save (the settings store's "profile" section) lands before it.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  savemanager::SaveManager* manager = Manager();
  int32_t result = manager->BeginSave(savemanager::kSaveName);
  if (result != savemanager::kResultOk) return result;
  const uint8_t flag = serverStamp ? 1 : 0;
  result = manager->WriteBlock(&flag, 1);
  if (result == savemanager::kResultOk) {
    // The extra byte is the terminator of c_str(), so even an empty stamp makes a block of one
    // byte.
    result = manager->WriteBlock(reinterpret_cast<const uint8_t*>(stamp.c_str()), static_cast<int32_t>(stamp.size() + 1));
  }
  if (result == savemanager::kResultOk) {
    result = manager->WriteBlock(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int32_t>(text.size() + 1));
  }
  // A failed block has already dropped the save; only a complete one is committed.
  if (result != savemanager::kResultOk) return result;
  return manager->EndSave("", 0, nullptr, nullptr);
}

// Writes the text as the first and only block, the layout ReadRestored expects. ReadFile would
// take that text for the flag and then ask for two more blocks.
int32_t ProfileSaveFiles::WriteCloudSlot(const std::string& text, const std::string& description) {
  savemanager::SaveManager* manager = Manager();
  int32_t result = manager->BeginSave(savemanager::kCloudSlotName);
  if (result != savemanager::kResultOk) return result;
  result = manager->WriteBlock(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int32_t>(text.size() + 1));
  if (result != savemanager::kResultOk) return result;
  // The upload's outcome is the cloud's; nothing here waits for it.
  return manager->EndSave(description, 1, [](int32_t, savemanager::CloudSaveList*, int32_t, void*) {}, nullptr);
}

int64_t ProfileSaveFiles::CloudSlotTime() {
  struct stat status {};
  const std::string path = savemanager::GetDocumentPath(savemanager::kCloudSlotName);
  // A directory or other non-regular entry under that name counts as no slot, the same as a
  // missing file.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<int64_t>(status.st_mtime);
}

// Measures the file on disk with all its blocks, not the length of the JSON text.
int64_t ProfileSaveFiles::SaveSize() {
  struct stat status {};
  const std::string path = savemanager::GetDocumentPath(savemanager::kSaveName);
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<int64_t>(status.st_size);
}

int32_t ProfileSaveFiles::ReadRestored(const std::string& name, Json::Value* document) {
  savemanager::SaveManager* manager = Manager();
  int32_t result = manager->OpenSaveForRead(name);
  if (result != savemanager::kResultOk) return result;
  Block text;
  result = manager->ReadBlock(&text.data, &text.size);
  // Closed before the result is looked at, as in ReadFile, so a failed read does not leave the
  // save open. There is no fallback to the backup here.
  const int32_t closed = manager->CloseSaveForRead();
  if (result == savemanager::kResultOk) result = closed;
  if (result != savemanager::kResultOk) return result;
  if (text.data == nullptr || text.size <= 0) return kNotADocument;
  const std::string content(reinterpret_cast<const char*>(text.data), static_cast<size_t>(text.size));
  return ParseProfileDocument(content, document) ? savemanager::kResultOk : kNotADocument;
}

int32_t ProfileSaveFiles::ApplyRestored(const std::string& name) { return Manager()->ApplyCCSave(name); }

// The results of remove are ignored, so a file that is already gone is no error. The cloud slot
// stays. A Write that runs later creates the save again, so queued writes have to be finished
// first.
void ProfileSaveFiles::Delete() {
  std::remove(savemanager::GetDocumentPath(savemanager::kSaveName).c_str());
  std::remove(savemanager::GetDocumentPath(savemanager::kBackupName).c_str());
}

}  // namespace kovo::profile
