/*
 * Gives campaign tests a complete surrounding for a manager and the means to look at what it did.
 * The world structure connects a manager to the recorders, a temporary folder and the clock; the
 * recorders append to public vectors that a test reads and clears itself. The clock is one value
 * for the whole process, changed by assigning through the reference. The configuration builders
 * join text without escaping, so callers pass pieces that are already valid JSON.
 */
#pragma once

// The campaign manager's outside world in tests: a folder of its own, a recording pop-up library
// and tracking manager, a settable clock, and a writer of campaign configurations.

#include <json/json.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/ostrum/source/crm_manager.h"
#include "libs/zkwebtools/json.h"

namespace ostrum::testing {

class CrmFolder : public DocumentsFileHelper {
 public:
  CrmFolder() {
    char pattern[] = "/tmp/crm_test_XXXXXX";
    path_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~CrmFolder() override { std::filesystem::remove_all(path_); }
  std::string GetBasePath() override { return path_; }
  // A file that is absent reads as "", just like an empty one; use Exists to tell them apart.
  std::string Read(const std::string& name) {
    std::ifstream in(GetFullPath(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Replaces the whole file. The stream closes on return, so a read right after sees the full
  // text.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(GetFullPath(name), std::ios::binary | std::ios::trunc);
    out << text;
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(GetFullPath(name)); }

 private:
  std::string path_;
};

class RecordingPopups : public CrmPopupLibrary {
 public:
  bool IsShowingPopUp() override { return onScreen; }
  // Nothing is ready until a test lists its id, so by default a pop-up counts as not downloaded.
  bool IsPopUpReady(const std::string& id) override {
    for (const std::string& ready : readyIds) {
      if (ready == id) return true;
    }
    return false;
  }
  // The id is logged whatever result the test has preset.
  int32_t ShowPopUp(const std::string& id, const Json::Value&) override {
    shown.push_back(id);
    return showResult;
  }
  void DownloadPopUp(const std::string& id) override { downloads.push_back(id); }

  bool onScreen = false;
  std::vector<std::string> readyIds;
  int32_t showResult = 0;
  std::vector<std::string> shown;
  std::vector<std::string> downloads;
};

class RecordingTracking : public CrmTracking {
 public:
  struct Event {
    int32_t number;
    std::vector<CrmTrackingValue> values;
  };
  void AddEvent(int32_t number, const std::vector<CrmTrackingValue>& values) override {
    events.push_back({number, values});
  }
  void QueueLog(const std::string& category, const std::string& text) override {
    logs.push_back(category + ":" + text);
  }
  // The values as one text: numbers as digits, texts quoted.
  static std::string Describe(const Event& event) {
    // For example, number 51852 with the one text value "a, b" becomes 51852 'a, b'.
    std::string text = std::to_string(event.number);
    for (const CrmTrackingValue& value : event.values) {
      text += value.isText ? " '" + value.text + "'" : " " + std::to_string(value.number);
    }
    return text;
  }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> texts;
    for (const Event& event : events) texts.push_back(Describe(event));
    return texts;
  }
  // Looks for a part of a log text, so a test need not spell out the whole entry.
  bool Logged(const std::string& part) const {
    for (const std::string& log : logs) {
      if (log.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<Event> events;
  std::vector<std::string> logs;
};

// A static inside an inline function is one object for the whole program, so each test source that
// includes this header sees the same time.
inline int64_t& CrmTestNow() {
  static int64_t now = 1700000000;
  return now;
}
// A plain function, because the manager is given its address. It reads the value at each call, so
// a new time counts at once.
inline int64_t CrmTestClock() { return CrmTestNow(); }

// The parse result is not checked here; pass valid JSON.
inline Json::Value ParseCrmJson(const std::string& text) {
  Json::Value value;
  zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64);
  return value;
}

// {"pointcut_actions": [campaigns...]} with the given extra top-level members.
inline std::string CrmConfig(const std::vector<std::string>& campaigns, const std::string& extra = "") {
  // For example, no campaigns and the extra "tags":["t"] give
  // {"tags":["t"],"pointcut_actions":[]}.
  std::string text = "{";
  if (!extra.empty()) text += extra + ",";
  text += "\"pointcut_actions\":[";
  for (size_t i = 0; i < campaigns.size(); ++i) text += (i != 0 ? "," : "") + campaigns[i];
  return text + "]}";
}

// A campaign at "finish_mission" without conditions; extra members follow.
inline std::string CrmCampaign(const std::string& id, const std::string& type, const std::string& extra = "") {
  // Frequency 1 passes on any draw, so these campaigns are not left to chance. The extra text is a
  // list of members without a comma in front.
  std::string text = "{\"id\":\"" + id + "\",\"type\":\"" + type +
                     "\",\"frequency\":1,\"pointcuts\":[{\"name\":\"finish_mission\"}]";
  if (!extra.empty()) text += "," + extra;
  return text + "}";
}

// A seed whose first draw modulo 100 is the given number.
inline uint32_t SeedDrawing(uint32_t wanted) {
  // The wanted number must be below 100, or the search does not end. A manager seeded with the
  // result makes the wanted draw first.
  for (uint32_t seed = 1;; ++seed) {
    std::mt19937 probe(seed);
    if (probe() % 100 == wanted) return seed;
  }
}

// A manager on the fixture's folder, links and clock.
struct CrmWorld {
  CrmWorld() : manager(&popups, &tracking) {
    manager.SetFileAccess(&folder);
    manager.SetClock(&CrmTestClock);
    // An earlier test may have moved the shared time, so each world sets it back.
    CrmTestNow() = 1700000000;
  }
  CrmFolder folder;
  RecordingPopups popups;
  RecordingTracking tracking;
  // Declared last, so it is destroyed first, while the folder, pop-ups and tracking it was given
  // pointers to still exist.
  CrmManager manager;
};

}  // namespace ostrum::testing
