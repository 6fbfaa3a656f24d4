#pragma once

// The framework's counted map of string parameters (score parameters, custom attributes, download
// queries), with a shared converted copy for the online client: plain or with URL-encoded values.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace socialframework {

class ParamMap {
 public:
  using Map = std::map<std::string, std::string>;

  ParamMap() = default;
  virtual ~ParamMap() = default;
  ParamMap(const ParamMap&) = delete;
  ParamMap& operator=(const ParamMap&) = delete;

  // The holder deletes the map when Release answers 0.
  int32_t AddRef() { return ++m_references; }
  int32_t Release() { return --m_references; }

  // The value under the key, created empty when missing.
  std::string& Get(const std::string& key) { return m_values[key]; }
  bool Has(const std::string& key) const { return m_values.count(key) != 0; }
  int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
  const Map& GetValues() const { return m_values; }

  // Rebuild the shared copy from the current keys and return it (valid until the next call).
  const Map& GetPlain();
  const Map& GetUrlEncoded();
  // The shared copy as last built (null before the first), for holders that keep it.
  std::shared_ptr<const Map> GetSharedCopy() const { return m_copy; }

  // Adds the other map's pairs whose keys are missing here; existing keys keep their values.
  void MergeMissing(const ParamMap& other);

 private:
  Map& RefreshedCopy();

  Map m_values;
  std::shared_ptr<Map> m_copy;
  int32_t m_references = 1;
};

}  // namespace socialframework
