#include "libs/gameoptions/content_provider.h"

#include <cmath>
#include <limits>

namespace gameoptions {

namespace keys {
const std::string kEnableRealtimeServer = "enable_realtime_server";
const std::string kEnableDataTracking = "enable_data_tracking";
const std::string kHaveDebugJson = "have_debug_json";
const std::string kServerHost = "server_host";
const std::string kEnableProfileLogging = "enable_profile_logging";
const std::string kForceColorCorrection = "force_color_correction";
const std::string kEnableDebugOutput = "enable_debug_output";
const std::string kEnableStagingServer = "enable_staging_server";
const std::string kUserFolder = "user_folder";
const std::string kGoFile = "go.txt";
const std::string kReportPath = "/track/registerdevice/track.php";
const std::string kProductionHost = "gameoptions.kovo.games";
const std::string kStagingHost = "gameoptions-staging.kovo.games";
}  // namespace keys

bool CContentProvider::SetFromJson(const std::string& name, const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      if (!value.isInt()) return false;
      return SetInt(name, value.asInt());
    case Json::uintValue:
      // JsonCpp keeps non-negative numbers that fit a signed 32-bit integer as signed; the
      // rest is beyond the range and not stored.
      if (!value.isInt()) return false;
      return SetInt(name, value.asInt());
    case Json::realValue: {
      const double real = value.asDouble();
      // Narrowing a value beyond the float range is undefined: such a value is not stored.
      if (!(std::fabs(real) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
      return SetFloat(name, static_cast<float>(real));
    }
    case Json::stringValue:
      return SetString(name, value.asString());
    case Json::booleanValue:
      return SetBool(name, value.asBool());
    default:
      return false;
  }
}

}  // namespace gameoptions
