#pragma once

// One record of a tuning class, written through the entity database's test writer: of the keys
// it knows (name and type) the class and the record carry those that were set; the others are
// absent.
// Loaded by the level's factory with the race keys added, then initialised and started.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/race/race_entity_keys.h"

namespace race_test {

namespace element = orlet::test::element;
using orlet::test::ParamWriter;

struct KeyDef {
  std::string name;
  uint32_t type;
};

class TuningRecord {
 public:
  TuningRecord(std::string className, std::vector<KeyDef> keys)
      : className_(std::move(className)), keys_(std::move(keys)), values_(keys_.size()), set_(keys_.size()) {}

  // Sets a key's elements; a key not in the class is an error of the test.
  TuningRecord& Set(const std::string& key, ParamWriter value) {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i].name == key) {
        values_[i] = std::move(value);
        set_[i] = true;
        return *this;
      }
    }
    missing_.push_back(key);
    return *this;
  }
  TuningRecord& SetFloat(const std::string& key, float value) { return Set(key, ParamWriter().Float(value)); }
  TuningRecord& SetString(const std::string& key, const std::string& value) {
    return Set(key, ParamWriter().Str(value));
  }
  const std::vector<std::string>& UnknownKeys() const { return missing_; }

  // Loads the record named "tuning" into fixture, in the top folder beside the others of top.
  bool Load(level_test::RecordFixture& fixture, level_test::FolderWriter top = level_test::FolderWriter("Top")) const {
    std::vector<orlet::test::LibraryFileWriter::Def> defs;
    level_test::EntityWriter entity("tuning");
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (!set_[i]) continue;
      defs.push_back({keys_[i].name, keys_[i].type});
      entity.Param(values_[i]);
    }
    fixture.library.AddClass(className_, 0, defs);
    AddRaceEntityKeys(fixture.factory);
    top.AddEntity(className_, entity);
    return fixture.Load(top);
  }

 private:
  std::string className_;
  std::vector<KeyDef> keys_;
  std::vector<ParamWriter> values_;
  std::vector<bool> set_;
  std::vector<std::string> missing_;
};

// A tuning record of `className` with `keys`, filled by `fill`, loaded through a test level; `params`
// is the loaded object of type Params (null when it did not load).
template <typename Params>
struct LoadedRecord {
  LoadedRecord(const char* className, std::vector<KeyDef> keys, const std::function<void(TuningRecord&)>& fill) {
    TuningRecord record(className, std::move(keys));
    fill(record);
    EXPECT_TRUE(record.UnknownKeys().empty());
    loaded = record.Load(fixture);
    params = fixture.FindAs<Params>("tuning");
  }
  level_test::TestLevel level;
  level_test::RecordFixture fixture;
  bool loaded = false;
  Params* params = nullptr;
};

// A process-wide instance pointer is cleared only by the object it points at, whichever of two
// goes first.
template <typename Params>
void ExpectInstanceClearedOnlyByItself() {
  for (bool newerFirst : {false, true}) {
    std::optional<Params> older(std::in_place, nullptr);
    std::optional<Params> newer(std::in_place, nullptr);
    EXPECT_EQ(Params::GetInstance(), &*newer);
    if (newerFirst) {
      newer.reset();
      EXPECT_EQ(Params::GetInstance(), nullptr);
      older.reset();
    } else {
      older.reset();
      EXPECT_EQ(Params::GetInstance(), &*newer);
      newer.reset();
    }
    EXPECT_EQ(Params::GetInstance(), nullptr);
  }
}

}  // namespace race_test
