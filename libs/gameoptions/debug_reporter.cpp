#include "libs/gameoptions/debug_reporter.h"

#include <json/json.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>

#include "libs/gameoptions/file_manager.h"
#include "libs/zkwebtools/json_nesting.h"
#include "promo/link_encoding.h"
#include "promo/promo_connection.h"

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

// Reports go through the promotion layer's connections: asynchronous, TLS verified for https.
bool PostThroughPromoConnection(const std::string& url, const std::string& body) {
  promo::PromoRequest request;
  request.url = url;
  request.post = true;
  request.body = body;
  request.headers = {{"Accept", "text/plain"},
                     {"Accept-Language", "en-us"},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  promo::PromoConnection::Start(request, [url](const promo::PromoResponse& response) {
    if (response.failed) {
      std::printf("[GODEBUG] device report to %s failed: error %d\n", url.c_str(), response.error);
    } else {
      std::printf("[GODEBUG] device report to %s answered %d\n", url.c_str(), response.status);
    }
  });
  return true;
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
      poster_(&PostThroughPromoConnection),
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

namespace gameoptions {

namespace {

std::string SpecText(const DeviceSpecs* specs, const char* key) {
  if (specs == nullptr) return std::string();
  const auto found = specs->find(key);
  return found != specs->end() ? found->second.GetString() : std::string();
}

std::string ProfileName(const std::map<std::string, std::string>* profiles, const char* category) {
  if (profiles == nullptr) return "0";
  const auto found = profiles->find(category);
  return found != profiles->end() ? found->second : std::string("0");
}

}  // namespace

std::string CDebugReporter::GetReportUrl() const {
  if (!reportBaseUrl_.empty()) return reportBaseUrl_ + keys::kReportPath;
  return "http://" + switches_.GetString(keys::kServerHost, reportHost_) + keys::kReportPath;
}

bool CDebugReporter::MaySendReport(int32_t kind) const {
  return switches_.GetBool(keys::kEnableDataTracking, false) ||
         (kind == kReportDeviceIp && switches_.GetBool(keys::kEnableRealtimeServer, false));
}

Json::Value CDebugReporter::BuildReport(int32_t kind, const FpsReport* fps, const ReportSource& source) const {
  if (!MaySendReport(kind)) return Json::Value(Json::nullValue);
  const DeviceSpecs* specs = source.specs;
  Json::Value report(Json::objectValue);
  report["manufacturer"] = SpecText(specs, spec::kManufacturer);
  report["model"] = SpecText(specs, spec::kModel);
  report["device_id"] = SpecText(specs, spec::kDeviceId);
  report["platform"] = "ios";
  report["client_id"] = SpecText(specs, spec::kClientId);
  report["build_device"] = SpecText(specs, spec::kBuildDevice);
  report["build_product"] = SpecText(specs, spec::kBuildProduct);
  report["chipset"] = SpecText(specs, spec::kChipset);
  report["architecture"] = SpecText(specs, spec::kArchitecture);
  report["micro_architecture"] = SpecText(specs, spec::kMicroArchitecture);
  report["firmware"] = SpecText(specs, spec::kFirmware);
  if (kind == kReportDeviceIp) {
    const std::string address = OwnAddress();
    std::printf("[GODEBUG] my ip is = %s\n", address.c_str());
    report["device_ip"] = address;
  }
  if (kind == kReportFps) {
    if (fps != nullptr && fps->validity == kFpsReportValid) {
      report["average_fps"] = fps->average;
      report["m_MinFps"] = fps->minimum;
      report["m_MaxFps"] = fps->maximum;
      report["fpscheckpoint"] = fps->checkpoint;
    } else {
      std::printf("[GODEBUG] Cannot track fps because of wrong data. \n");
    }
  }
  report["memory"] = SpecText(specs, spec::kTotalMemory);
  report["gpu"] = SpecText(specs, spec::kGpu);
  report["cores"] = SpecText(specs, spec::kCores);
  report["cpufmax"] = SpecText(specs, spec::kCpuMaxFrequency);
  report["width"] = SpecText(specs, spec::kWidth);
  report["height"] = SpecText(specs, spec::kHeight);
  report["version"] = source.version;
  report["cpuprofile"] = ProfileName(source.profiles, "CPU");
  report["gpuprofile"] = ProfileName(source.profiles, "GPU");
  report["memoryprofile"] = ProfileName(source.profiles, "MEM");
  report["colorcorrectionprofile"] = ProfileName(source.profiles, "ColorCorrection");
  switch (kind) {
    case kReportDeviceIp: report["type"] = "deviceip"; break;
    case kReportDeviceSpecs: report["type"] = "devicespecs"; break;
    case kReportFps: report["type"] = switches_.GetBool(keys::kHaveDebugJson, false) ? "debugfps" : "fps"; break;
    case kReportSlider: report["type"] = "slider"; break;
    default: break;
  }
  return report;
}

std::string CDebugReporter::ReportBody(const Json::Value& report) {
  return "&json=" + promo::PercentEncodeOutside(report.toStyledString());
}

bool CDebugReporter::SendReport(int32_t kind, const FpsReport* fps, const ReportSource& source) {
  const Json::Value report = BuildReport(kind, fps, source);
  if (report.isNull() || poster_ == nullptr) return false;
  const std::string url = GetReportUrl();
  const bool started = poster_(url, ReportBody(report));
  // The host is the configured report address when there is one, else the Host header's text.
  const std::string host = !reportBaseUrl_.empty() ? reportBaseUrl_ : switches_.GetString(keys::kServerHost, reportHost_);
  if (started) {
    std::printf("[GODEBUG] sent post data to host: %s url: %s\n", host.c_str(), keys::kReportPath.c_str());
  } else {
    std::printf("[GODEBUG] could not send post data to host: %s url: %s\n", host.c_str(), keys::kReportPath.c_str());
  }
  return started;
}

std::string CDebugReporter::OwnAddress() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::string();
  std::string address;
  for (const struct ifaddrs* entry = list; entry != nullptr && address.empty(); entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) address = text;
  }
  freeifaddrs(list);
  return address;
}

}  // namespace gameoptions
