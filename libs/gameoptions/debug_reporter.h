#pragma once

// The options instance's debug side: its switches and, when "enable_realtime_server" is set, the
// live tuning port it serves every frame.

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

#include "libs/gameoptions/color_matrix.h"
#include "libs/gameoptions/content_provider.h"
#include "libs/gameoptions/live_tuning_server.h"

namespace gameoptions {

class CDebugReporter {
 public:
  static constexpr int32_t kReplyAllFound = 0;
  static constexpr int32_t kReplyNoData = 1;
  static constexpr int32_t kReplyBadPacket = 2;
  static constexpr int32_t kReplySomeNotFound = 3;
  static constexpr int32_t kReplySaved = 4;
  // Error texts sent back are cut to this many characters.
  static constexpr size_t kMaxErrorReply = 250;
  // Packets nested deeper are refused before parsing.
  static constexpr int kMaxPacketNesting = 256;
  static constexpr const char* kDebugDocumentName = "GameOptions_debug.json";

  // `optionValues` are the values a partial packet changes; `effects` (may be null) are rebuilt
  // after each; the debug document is saved as debugFolder + "GameOptions_debug.json".
  CDebugReporter(CContentProvider& optionValues, Utils::CColorMatrixManager* effects, std::string debugFolder);

  CContentProvider& Switches() { return switches_; }
  const CContentProvider& Switches() const { return switches_; }
  // Takes the live tuning port (made by the options' owner when "enable_realtime_server" is set).
  void SetServer(std::unique_ptr<LiveTuningServer> server) { server_ = std::move(server); }
  LiveTuningServer* GetServer() { return server_.get(); }
  const std::string& GetDebugFolder() const { return debugFolder_; }
  void SetReportHost(std::string host) { reportHost_ = std::move(host); }
  const std::string& GetReportHost() const { return reportHost_; }

  // Per frame: serves the tuning port when the real-time switch is on.
  void Update();
  // Stores the packet's "values" in the option values and rebuilds the effects; the number of
  // names that were not present before or whose values could not be stored.
  int32_t ApplyValues(const Json::Value& root);

  struct Reply {
    int32_t code = 0;
    std::string message;
  };
  // Handles one received packet: applies a partial one, saves any other, refuses what does not
  // parse; the reply to send.
  Reply HandlePacket(const std::string& text);

 private:

  CContentProvider& optionValues_;
  Utils::CColorMatrixManager* effects_;
  std::unique_ptr<LiveTuningServer> server_;
  CContentProvider switches_;
  std::string reportHost_;
  std::string debugFolder_;
};

}  // namespace gameoptions
