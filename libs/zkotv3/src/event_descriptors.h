#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "libs/zkotv3/src/event.h"

namespace zkotv3 {

// The event schema the queue processor keeps and answers from: which types exist, their parameter
// names in order, which are enciphered or summed, priority and batching. Not locked: its owner
// guards it.
class EventDescriptors {
 public:
  // Which parameter names GetParameterNames gives.
  static constexpr int kAllNames = 0;
  static constexpr int kBatchingNames = 1;
  static constexpr int kEncryptedNames = 2;
  // Enciphered texts shorter than this are padded with blanks first.
  static constexpr size_t kMinEncryptedLength = 8;

  EventDescriptors();
  EventDescriptors(const EventDescriptors&) = delete;
  EventDescriptors& operator=(const EventDescriptors&) = delete;

  // Parses the schema and indexes its "events" by type number: 1 loaded, 0 when the text does not
  // parse or has no "events" object. Entries of a type the library cannot use are skipped (logged).
  // Runs once before events are accepted; the index is only read afterwards.
  int LoadDescriptors(const std::string& text);
  // The type's descriptor object, or a null value when the type is unknown.
  const JsonValue& GetDescriptor(int type) const;
  bool HasDescriptor(int type) const;
  bool IsPriority(int type) const;
  bool IsBatched(int type) const;
  // 1 unless batched with a "batch_size" of at least 2.
  uint32_t GetBatchSize(int type) const;
  // selection kAllNames, kBatchingNames or kEncryptedNames.
  std::deque<std::string> GetParameterNames(int type, int selection) const;
  // Replaces each enciphered parameter of a game event by its enciphered text when it deciphers back.
  void EncryptParameters(const EventPtr& event) const;

 private:
  bool IsSoundDescriptor(const std::string& name, const JsonValue& descriptor) const;

  JsonAllocator schemaAllocator_;
  JsonDocument schema_;
  JsonValue events_;
  std::map<std::string, const JsonValue*> descriptors_;
};

}  // namespace zkotv3
