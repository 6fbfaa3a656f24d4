#include "libs/gameoptions/debug_reporter.h"

#include <json/json.h>

#include <cstdio>

#include "libs/gameoptions/file_manager.h"
#include "libs/zkwebtools/json_nesting.h"

namespace gameoptions {

namespace {

// Parses with comments collected after the nesting bound; the parser's messages on failure.
bool ParsePacket(const std::string& text, Json::Value* root, std::string* errors) {
  if (!zkwebtools::JsonNestingWithin(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                     CDebugReporter::kMaxPacketNesting)) {
    *errors = "* The packet nests arrays and objects deeper than " + std::to_string(CDebugReporter::kMaxPacketNesting) +
              " levels.\n";
    return false;
  }
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  builder["stackLimit"] = 1000;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), root, errors);
}

bool IsPartial(const Json::Value& root) {
  if (!root.isObject()) return false;
  const Json::Value& header = root["header"];
  if (!header.isObject()) return false;
  const Json::Value& partial = header["partial"];
  return partial.isBool() && partial.asBool();
}

}  // namespace

CDebugReporter::CDebugReporter(CContentProvider& optionValues, Utils::CColorMatrixManager* effects,
                               std::string debugFolder)
    : optionValues_(optionValues),
      effects_(effects),
      reportHost_(keys::kStagingHost),
      debugFolder_(std::move(debugFolder)) {}

void CDebugReporter::Update() {
  if (!switches_.GetBool(keys::kEnableRealtimeServer, false) || server_ == nullptr) return;
  server_->Poll();
  if (server_->GetState() != LiveTuningServer::kStatePacketReceived) return;
  const Reply reply = HandlePacket(server_->ReceivedText());
  server_->Reply(reply.code, reply.message);
}

CDebugReporter::Reply CDebugReporter::HandlePacket(const std::string& text) {
  if (text.empty()) return {kReplyNoData, "No data was received."};
  std::printf("[GODEBUG] Data received is: %s\n", text.c_str());
  Json::Value root;
  std::string errors;
  if (!ParsePacket(text, &root, &errors)) {
    std::printf("[GODEBUG] Error reading JSON from network: %s\n", errors.c_str());
    return {kReplyBadPacket, errors.substr(0, kMaxErrorReply)};
  }
  std::printf("[GODEBUG] Parsed data. \n");
  if (IsPartial(root)) {
    const int32_t notFound = ApplyValues(root);
    if (notFound == 0) return {kReplyAllFound, "All effects were found in the map."};
    return {kReplySomeNotFound, std::to_string(notFound) + " effects were not found in the map."};
  }
  std::string reason;
  if (!FileManager::SaveFile(debugFolder_ + kDebugDocumentName, text, &reason)) {
    return {kReplyBadPacket, ("The options document was not saved: " + reason).substr(0, kMaxErrorReply)};
  }
  return {kReplySaved, "Changes will take effect after game restart."};
}

int32_t CDebugReporter::ApplyValues(const Json::Value& root) {
  if (!root.isObject()) return 0;
  const Json::Value& values = root["values"];
  if (values.isNull()) return 0;
  std::printf("Values %s\n", values.toStyledString().c_str());
  int32_t notFound = 0;
  if (values.isObject()) {
    for (const std::string& name : values.getMemberNames()) {
      const Json::Value& value = values[name];
      if (value.isNull()) continue;
      if (!optionValues_.SetFromJson(name, value)) {
        std::printf("[GODEBUG] Effect key not found in map: %s\n", name.c_str());
        ++notFound;
      }
    }
  }
  if (effects_ != nullptr) effects_->UpdateAll();
  return notFound;
}

}  // namespace gameoptions
