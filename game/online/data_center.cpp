/*
 * Reads, checks, stores and chooses data-center names. Both sources, the cache file and the
 * locator's JSON list, pass through the same name check, and an empty string stands for every kind
 * of refusal. Writing does not check the name, so callers pass one that has been checked.
 */
#include "game/online/data_center.h"

#include <cstdio>

#include "libs/zkwebtools/json.h"
#include "host/atomic_write.h"
#include "host/regular_file.h"

namespace kovo::online {

namespace {
constexpr int kMaxJsonNesting = 16;
}

std::string CheckDataCenterName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDataCenterName) return std::string();
  if (name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos) return std::string();
  // Plain ASCII ranges keep the result independent of the locale and refuse bytes above 127. A
  // line end is refused too, so a file holding "eu" and a newline counts as unknown.
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_' && c != '.') return std::string();
  }
  return std::string(name);
}

std::string ReadDataCenterFile(const std::string& path) {
  std::string bytes;
  host::RegularFileError error;
  if (!host::ReadRegularFile(path.c_str(), kMaxDataCenterFileBytes, &bytes, &error)) {
    // A missing file is the one refusal not reported.
    if (error.refusal != host::FileRefusal::kMissing) {
      std::fprintf(stderr, "OnlineManager: %s %s; it is not read\n", path.c_str(), host::DescribeRefusal(error).c_str());
    }
    return std::string();
  }
  // Without a zero byte the length is npos and substr takes the whole text.
  const size_t length = bytes.find('\0');
  return CheckDataCenterName(std::string_view(bytes).substr(0, length));
}

bool WriteDataCenterFile(const std::string& path, const std::string& name) {
  host::AtomicWriteError error;
  if (host::WriteFileAtomically(path.c_str(), name.data(), name.size(), &error)) return true;
  std::fprintf(stderr, "OnlineManager: could not write %s (%s failed)\n", path.c_str(), error.step);
  return false;
}

std::string ChoosePreferredDataCenter(const std::string& body) {
  Json::Value list;
  if (!zkwebtools::ParseJsonText(body.data(), body.data() + body.size(), &list, kMaxJsonNesting)) return std::string();
  if (!list.isArray() || list.empty()) return std::string();
  std::string found;
  for (const Json::Value& element : list) {
    if (!element.isObject()) continue;
    const Json::Value& preferred = element["preferred"];
    const Json::Value& name = element["name"];
    // The mark must be a real JSON boolean: 1 or "true" does not count.
    if (!preferred.isBool() || !preferred.asBool() || !name.isString()) continue;
    const std::string checked = CheckDataCenterName(name.asString());
    if (!checked.empty()) found = checked;
  }
  return found;
}

}  // namespace kovo::online
