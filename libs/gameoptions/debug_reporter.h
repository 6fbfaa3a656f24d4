#pragma once

// The options instance's debug side: its switches and, when "enable_realtime_server" is set, the
// live tuning port it serves every frame.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "libs/gameoptions/color_matrix.h"
#include "libs/gameoptions/content_provider.h"
#include "libs/gameoptions/device_info.h"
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

  // Device report kinds.
  static constexpr int32_t kReportDeviceIp = 0;
  static constexpr int32_t kReportDeviceSpecs = 1;
  static constexpr int32_t kReportFps = 2;
  static constexpr int32_t kReportSlider = 3;
  static constexpr int32_t kFpsReportValid = 2;

  struct FpsReport {
    std::string checkpoint;
    int32_t validity = 0;
    double average = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
  };

  // What a report tells besides the switches.
  struct ReportSource {
    const DeviceSpecs* specs = nullptr;
    const std::map<std::string, std::string>* profiles = nullptr;
    int32_t version = 0;
  };

  // Posts a form body to a URL without waiting for the answer; false when it could not start.
  using ReportPoster = std::function<bool(const std::string& url, const std::string& body)>;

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
  // The scheme and host the report path is appended to; empty: "http://" + the "server_host"
  // text, else the report host.
  void SetReportBaseUrl(std::string url) { reportBaseUrl_ = std::move(url); }
  std::string GetReportUrl() const;
  void SetReportPoster(ReportPoster poster) { poster_ = std::move(poster); }

  // Whether the switches let a report of that kind go.
  bool MaySendReport(int32_t kind) const;
  // The report object of that kind (Json::nullValue when the switches forbid it).
  Json::Value BuildReport(int32_t kind, const FpsReport* fps, const ReportSource& source) const;
  // "&json=" and the percent-encoded styled report, which a form decoder turns back exactly.
  static std::string ReportBody(const Json::Value& report);
  // Builds and posts one report; false when forbidden or not started.
  bool SendReport(int32_t kind, const FpsReport* fps, const ReportSource& source);
  // The own IPv4 address in dotted decimal (the first interface up that is not loopback).
  static std::string OwnAddress();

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
  std::string reportBaseUrl_;
  ReportPoster poster_;
  std::string debugFolder_;
};

}  // namespace gameoptions
